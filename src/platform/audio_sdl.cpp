// The sound device and our mixer. One output (SDL, or none, or pulled by
// tests), mixed in its callback: up to 16 samples, two file streams and the
// video's sound queue, accumulated in int32 and clamped to int16.
#include "platform/audio.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "shell/File.h"

// Control calls set up samples, streams and the video queue, and the mixer reads them under one
// lock, g_lock. For each playing sample or stream, NextFrame pulls source frames through
// SampleFetch or StreamFetch and resamples them to the driver's rate; MixLocked then scales, sums
// and clamps the result. MixLocked runs from SdlCallback when SDL drives the output, or from
// AudioMix when the caller pulls frames. A driver must be open before samples, streams or video
// sound can be had. Closing it resets the sample slots and deletes the streams, so their handles
// end with it.
struct SoundDriver {
    int rate = kDefaultMixRate;
    int bits = 16;
    int channels = 2;
    int master = 127;
    char description[128] = {};
    // Stays 0 when the open went through the test hook or the manual back end; the start and close
    // code tests this before calling SDL.
    SDL_AudioDeviceID device = 0;
};

// Linear interpolation between consecutive source frames, phase in 1/65536.
struct Resampler {
    // The output position lies between cur and next; phase says how far along it is.
    int32_t cur[2] = {0, 0};
    int32_t next[2] = {0, 0};
    uint32_t phase = 0;
    // Source frames advanced per output frame, in 1/65536: 22050 Hz into 44100 Hz gives 32768,
    // half a frame each time.
    uint32_t step = 65536;
    bool primed = false;
    // Set when the source has run out and next is a copy of cur, so the last frame is held for its
    // own span before the end is reported.
    bool ended = false;
};

struct SoundSample {
    bool allocated = false;
    DecodedSound sound;
    size_t pos = 0;   // next source frame
    int status = SOUND_FREE;
    int volume = 127;
    int pan = 64;
    // Total number of plays, not repeats; 0 loops without end.
    int loopCount = 1;
    int loopsDone = 0;
    intptr_t user[8] = {};
    Resampler rs;
};

struct SoundStream {
    // Owns the mapping that image points into, so it must stay open as long as the stream is
    // decoded.
    cFile file;
    const uint8_t* image = nullptr;
    size_t size = 0;
    bool isMp3 = false;
    WavInfo wav;
    size_t wavPos = 0;   // byte position in the data chunk
    Mp3Reader* mp3 = nullptr;
    int rate = 0;
    int channels = 0;
    int volume = 127;
    int loopCount = 1;
    int loopsDone = 0;
    int status = SOUND_STOPPED;
    intptr_t user[8] = {};
    Resampler rs;
    // Decoded frames waiting for the resampler, interleaved by the stream's channel count; room
    // for 2048 frames of two channels.
    int16_t buf[2048 * 2];
    int bufFrames = 0;
    int bufPos = 0;
};

namespace {

// Guards what the mixer touches: g_driver, the samples, the streams and the video ring. Functions
// with Locked in their name expect the caller to hold it.
std::recursive_mutex g_lock;
AudioBackendKind g_backend = AUDIO_BACKEND_SDL;
bool g_started = false;
bool g_sdlInit = false;
char g_redist[512] = {};
char g_lastError[256] = {};
int g_prefs[32] = {};
AudioOpenHook g_openHook = nullptr;
SoundDriver* g_driver = nullptr;
SoundSample g_samples[kMixerVoices];
// A null entry is a free stream slot.
SoundStream* g_streams[kMixerStreams] = {};

// The video's sound: a ring of stereo frames.
constexpr int kVideoRing = 65536;
int16_t g_videoRing[kVideoRing * 2];
// The write position is not stored: it is g_videoRead + g_videoCount, wrapped at kVideoRing.
int g_videoRead = 0;
int g_videoCount = 0;
bool g_videoOpen = false;
int g_videoVolume = 32768;

void SetError(const char* text) { snprintf(g_lastError, sizeof g_lastError, "%s", text); }

bool g_prefsSet = false;

void ResetPrefs()
{
    memset(g_prefs, 0, sizeof g_prefs);
    g_prefs[SOUND_PREF_MIXER_CHANNELS] = 24;
    g_prefsSet = true;
}

// Defaults once; a preference set before start-up is kept, not wiped by the
// next read (the driver ladder reads back what it set).
void EnsurePrefs()
{
    if (!g_prefsSet) ResetPrefs();
}

// Pan 0..127 with 64 the centre: the far side falls linearly to 0.
inline int PanLeft(int pan) { return pan <= 64 ? 64 : (127 - pan) * 64 / 63; }
// Both sides are at the full 64 in the centre. Pan 32 gives left 64 and right 32; pan 96 gives
// left 31 * 64 / 63 = 31 and right 64.
inline int PanRight(int pan) { return pan >= 64 ? 64 : pan; }

// Gain in 1/32768 for a volume 0..127, master 0..127 and a pan side 0..64.
inline int32_t Gain(int volume, int master, int side)
{
    // The product can reach about 33.8 thousand million, so it is formed in 64 bits. Full volume,
    // master and side give 32768 (unity); halving the side to 32 gives 16384.
    return (int32_t)((int64_t)volume * master * side * 32768 / (127 * 127 * 64));
}

// Source-to-output rate ratio in 1/65536. An unknown rate falls back to 65536, which plays the
// source frame for frame.
uint32_t StepFor(int srcRate, int dstRate)
{
    if (srcRate <= 0 || dstRate <= 0) return 65536;
    // The shift is done in 64 bits because a source rate of 65536 Hz or more would overflow 32.
    return (uint32_t)(((uint64_t)srcRate << 16) / (uint64_t)dstRate);
}

// One output frame from a resampler, pulling source frames through fetch
// (returns false at the end). False when the source has ended.
template <typename Fetch>
bool NextFrame(Resampler& rs, Fetch&& fetch, int32_t* l, int32_t* r)
{
    // The first call loads the pair to interpolate between. A source of a single frame still
    // plays: next copies cur and ended is set at once.
    if (!rs.primed) {
        if (!fetch(rs.cur)) return false;
        if (!fetch(rs.next)) {
            rs.next[0] = rs.cur[0];
            rs.next[1] = rs.cur[1];
            rs.ended = true;
        }
        rs.primed = true;
        rs.phase = 0;
    }
    // Runs more than once per output frame when the source is faster: 88200 Hz into 44100 Hz steps
    // by 131072, so two source frames are consumed.
    while (rs.phase >= 65536) {
        rs.phase -= 65536;
        if (rs.ended) return false;
        rs.cur[0] = rs.next[0];
        rs.cur[1] = rs.next[1];
        if (!fetch(rs.next)) {
            rs.next[0] = rs.cur[0];
            rs.next[1] = rs.cur[1];
            rs.ended = true;
        }
    }
    // With phase 32768, f is 16384, so cur 100 and next 200 give 150.
    int32_t f = (int32_t)(rs.phase >> 1);   // 0..32767
    *l = rs.cur[0] + (int32_t)(((int64_t)(rs.next[0] - rs.cur[0]) * f) >> 15);
    *r = rs.cur[1] + (int32_t)(((int64_t)(rs.next[1] - rs.cur[1]) * f) >> 15);
    // Advancing after the output makes the very first output frame equal the first source frame.
    rs.phase += rs.step;
    return true;
}

// Hands out the next source frame as a stereo pair, doubling mono. Looping happens in here, so
// NextFrame interpolates from the last frame into the first without a gap.
bool SampleFetch(SoundSample& s, int32_t* out)
{
    // Without attached sound channels is 0; the test avoids dividing by it and the sample ends at
    // once.
    size_t frames = s.sound.channels ? s.sound.pcm.size() / (size_t)s.sound.channels : 0;
    if (frames == 0) return false;
    if (s.pos >= frames) {
        s.loopsDone++;
        // loopsDone was just raised for the pass that ended, so a loopCount of 3 stops after the
        // third pass and 0 does not stop here.
        if (s.loopCount != 0 && s.loopsDone >= s.loopCount) return false;
        s.pos = 0;
    }
    const int16_t* p = s.sound.pcm.data() + s.pos * (size_t)s.sound.channels;
    out[0] = p[0];
    out[1] = s.sound.channels > 1 ? p[1] : p[0];
    s.pos++;
    return true;
}

// Refills the stream's buffer; false at its (final) end.
bool StreamRefill(SoundStream& s)
{
    // The second attempt follows a rewind. Stopping after two keeps an endlessly looped file that
    // yields no frames from spinning inside the audio callback.
    for (int attempt = 0; attempt < 2; attempt++) {
        if (s.isMp3) {
            int n = Mp3Read(s.mp3, s.buf, 2048);
            if (n > 0) {
                int rate, ch;
                // The format is read again after each piece, because a change of rate needs a new
                // step and StreamFetch walks the buffer by the channel count.
                if (Mp3Format(s.mp3, &rate, &ch)) {
                    s.channels = ch;
                    if (rate != s.rate) {
                        s.rate = rate;
                        s.rs.step = StepFor(rate, g_driver ? g_driver->rate : kDefaultMixRate);
                    }
                }
                s.bufFrames = n;
                s.bufPos = 0;
                return true;
            }
            // A decoding error ends the stream even if loops remain.
            if (n < 0) return false;
        } else {
            size_t frameBytes = (size_t)s.wav.blockAlign;
            // Counts whole frames, so a partial frame at the end of the data is dropped.
            size_t left = (s.wav.dataSize - s.wavPos) / frameBytes;
            if (left > 0) {
                int n = left > 2048 ? 2048 : (int)left;
                const uint8_t* src = s.wav.data + s.wavPos;
                int outCh = s.channels;
                // src moves by the full block size while at most two channels are copied, so
                // further channels in the file are skipped.
                for (int i = 0; i < n; i++, src += frameBytes) {
                    for (int c = 0; c < outCh; c++) {
                        // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0
                        // and 255 becomes 32512.
                        if (s.wav.bits == 8) s.buf[i * outCh + c] = (int16_t)((src[c] - 128) << 8);
                        else s.buf[i * outCh + c] = (int16_t)(src[2 * c] | (src[2 * c + 1] << 8));
                    }
                }
                s.wavPos += (size_t)n * frameBytes;
                s.bufFrames = n;
                s.bufPos = 0;
                return true;
            }
        }
        // End of the file: loop or finish.
        s.loopsDone++;
        if (s.loopCount != 0 && s.loopsDone >= s.loopCount) return false;
        if (s.isMp3) Mp3Rewind(s.mp3);
        else s.wavPos = 0;
    }
    return false;
}

bool StreamFetch(SoundStream& s, int32_t* out)
{
    // The refill runs when the buffer is used up; a false from it tells NextFrame that the stream
    // has ended.
    if (s.bufPos >= s.bufFrames && !StreamRefill(s)) return false;
    const int16_t* p = s.buf + s.bufPos * s.channels;
    out[0] = p[0];
    out[1] = s.channels > 1 ? p[1] : p[0];
    s.bufPos++;
    return true;
}

// Fills out with frames stereo frames, in blocks of up to 4096. The caller must hold g_lock, since
// voices advance and change status while being mixed.
void MixLocked(int16_t* out, int frames)
{
    // Static to keep 32 KB off the audio thread's stack; sharing it between callers relies on
    // g_lock being held.
    static int32_t acc[4096 * 2];
    int master = g_driver ? g_driver->master : 0;
    int done = 0;
    while (done < frames) {
        int n = frames - done;
        if (n > 4096) n = 4096;
        // Sources add into this block, so it starts from zero; with no driver or nothing playing
        // the output is silence.
        memset(acc, 0, sizeof(int32_t) * 2 * (size_t)n);
        if (g_driver) {
            for (SoundSample& s : g_samples) {
                if (!s.allocated || s.status != SOUND_PLAYING) continue;
                int32_t gl = Gain(s.volume, master, PanLeft(s.pan));
                int32_t gr = Gain(s.volume, master, PanRight(s.pan));
                auto fetch = [&s](int32_t* f) { return SampleFetch(s, f); };
                for (int i = 0; i < n; i++) {
                    int32_t l, r;
                    // A sample that ends partway through the block adds nothing to the rest of it,
                    // and its status tells the main thread that it has finished.
                    if (!NextFrame(s.rs, fetch, &l, &r)) {
                        s.status = SOUND_DONE;
                        break;
                    }
                    // A 16-bit value times a gain of at most 32768 fits in 32 bits. A value of
                    // 1000 with gain 16384 adds 500.
                    acc[2 * i] += (l * gl) >> 15;
                    acc[2 * i + 1] += (r * gr) >> 15;
                }
            }
            for (SoundStream* st : g_streams) {
                if (!st || st->status != SOUND_PLAYING) continue;
                // Streams have no pan: both sides use the full 64.
                int32_t gl = Gain(st->volume, master, 64);
                auto fetch = [st](int32_t* f) { return StreamFetch(*st, f); };
                for (int i = 0; i < n; i++) {
                    int32_t l, r;
                    if (!NextFrame(st->rs, fetch, &l, &r)) {
                        st->status = SOUND_DONE;
                        break;
                    }
                    acc[2 * i] += (l * gl) >> 15;
                    acc[2 * i + 1] += (r * gl) >> 15;
                }
            }
            if (g_videoOpen && g_videoCount > 0) {
                int32_t g = (int32_t)((int64_t)g_videoVolume * master / 127);
                // A queue shorter than the block leaves the remainder without video sound; the
                // queue stays open for more frames.
                int m = n < g_videoCount ? n : g_videoCount;
                for (int i = 0; i < m; i++) {
                    const int16_t* f = g_videoRing + 2 * g_videoRead;
                    acc[2 * i] += (f[0] * g) >> 15;
                    acc[2 * i + 1] += (f[1] * g) >> 15;
                    g_videoRead = (g_videoRead + 1) % kVideoRing;
                }
                g_videoCount -= m;
            }
        }
        int16_t* o = out + 2 * done;
        for (int i = 0; i < 2 * n; i++) {
            int32_t v = acc[i];
            // Clamping comes after all sources are summed, so loud sources together flatten at the
            // limits instead of wrapping round.
            o[i] = (int16_t)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
        }
        done += n;
    }
}

void SdlCallback(void*, Uint8* stream, int len)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // A stereo int16 frame is 4 bytes, so a request of 4096 bytes is 1024 frames.
    MixLocked(reinterpret_cast<int16_t*>(stream), len / 4);
}

// Fills in the device and description of d. Returns 0 on success, else 1 with the error text set.
int OpenDevice(SoundDriver* d)
{
    if (!g_sdlInit) {
        const char* headless = getenv("ROVGAME_HEADLESS");
        // A driver named in SDL_AUDIODRIVER wins over the headless choice.
        if (headless && strcmp(headless, "1") == 0 && !getenv("SDL_AUDIODRIVER"))
            SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            SetError(SDL_GetError());
            return 1;
        }
        // Remembered even if the device open below fails, so a further attempt does not initialise
        // the subsystem again and AudioShutdown quits it once.
        g_sdlInit = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = d->rate;
    want.format = AUDIO_S16SYS;
    // Fixed at stereo int16, whatever bits and channels the driver was asked for, because that is
    // what MixLocked writes.
    want.channels = 2;
    want.samples = 1024;
    want.callback = SdlCallback;
    // The final 0 allows no changes to the wanted format, so SDL converts for the hardware and the
    // callback sees exactly what was asked for.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        SetError(SDL_GetError());
        return 1;
    }
    d->device = dev;
    const char* name = SDL_GetCurrentAudioDriver();
    snprintf(d->description, sizeof d->description, "SDL %s %d Hz", name ? name : "audio", have.freq);
    return 0;
}

// Declared early because AudioCloseDriver needs it. The caller holds g_lock.
void StopStreamLocked(SoundStream* s);

}   // namespace

// ---- System ----

void AudioSelectBackend(AudioBackendKind kind) { g_backend = kind; }
AudioBackendKind AudioBackend() { return g_backend; }

void AudioSetRedistDirectory(const char* folder) { snprintf(g_redist, sizeof g_redist, "%s", folder ? folder : ""); }

int AudioStartup()
{
    if (!g_started) {
        ResetPrefs();
        g_started = true;
    }
    return 1;
}

void AudioShutdown()
{
    // The driver goes first, as its device belongs to the SDL subsystem that is shut down next. A
    // second call finds both already cleared.
    if (g_driver) AudioCloseDriver(g_driver);
    if (g_sdlInit) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_sdlInit = false;
    }
    g_started = false;
}

int AudioGetPreference(int n)
{
    EnsurePrefs();
    return n >= 0 && n < 32 ? g_prefs[n] : 0;
}

void AudioSetPreference(int n, int value)
{
    EnsurePrefs();
    if (n >= 0 && n < 32) g_prefs[n] = value;
}

const char* AudioLastError() { return g_lastError; }
void AudioSetOpenHook(AudioOpenHook hook) { g_openHook = hook; }

// ---- Driver ----

int AudioOpenDriver(SoundDriver** out, int rate, int bits, int channels)
{
    *out = nullptr;
    // One driver at a time: a second open fails and leaves the first untouched.
    if (g_driver) {
        SetError("the output is already open");
        return 1;
    }
    SoundDriver* d = new SoundDriver;
    d->rate = rate;
    d->bits = bits;
    d->channels = channels;
    int rc;
    // The test hook takes precedence over the selected back end, and no SDL device is opened.
    if (g_openHook) {
        rc = g_openHook(rate, bits, channels, AudioGetPreference(SOUND_PREF_USE_WAVEOUT), d->description,
                        sizeof d->description);
        if (rc != 0) SetError("device open refused");
    } else if (g_backend == AUDIO_BACKEND_NULL) {
        SetError("no sound device");
        rc = 1;
    } else if (g_backend == AUDIO_BACKEND_MANUAL) {
        snprintf(d->description, sizeof d->description, "manual %d Hz", rate);
        rc = 0;
    } else {
        rc = OpenDevice(d);
    }
    if (rc != 0) {
        delete d;
        return rc;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        g_driver = d;
    }
    // SDL opens devices paused. Playback starts after g_driver is set, so the first callback
    // already finds the driver.
    if (d->device) SDL_PauseAudioDevice(d->device, 0);
    *out = d;
    return 0;
}

void AudioCloseDriver(SoundDriver* driver)
{
    if (!driver || driver != g_driver) return;
    // Must come before taking g_lock: the callback takes that lock too, so waiting for it while
    // holding the lock would deadlock.
    if (driver->device) SDL_CloseAudioDevice(driver->device);   // waits for the callback
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Sample handles point into this array, so they remain valid addresses but now refer to free
    // slots.
    for (SoundSample& s : g_samples) s = SoundSample{};
    for (SoundStream*& st : g_streams) {
        if (st) {
            StopStreamLocked(st);
            delete st;
            st = nullptr;
        }
    }
    g_videoOpen = false;
    g_videoCount = 0;
    g_driver = nullptr;
    delete driver;
}

void AudioDriverConfiguration(SoundDriver* driver, int* rate, int* bits, char* description, size_t size)
{
    if (!driver) return;
    if (rate) *rate = driver->rate;
    if (bits) *bits = driver->bits;
    if (description && size) snprintf(description, size, "%s", driver->description);
}

void AudioSetMasterVolume(SoundDriver* driver, int volume)
{
    if (!driver) return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    driver->master = volume < 0 ? 0 : (volume > 127 ? 127 : volume);
}

int AudioMasterVolume(SoundDriver* driver) { return driver ? driver->master : 0; }
int AudioMixRate(SoundDriver* driver) { return driver ? driver->rate : 0; }

// Mixes on the calling thread and advances the voices just as the device callback would.
void AudioMix(int16_t* out, int frames)
{
    if (!out || frames <= 0) return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    MixLocked(out, frames);
}

// ---- Samples ----

SoundSample* AudioAllocateSample(SoundDriver* driver)
{
    if (!driver || driver != g_driver) {
        SetError("no driver");
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    for (SoundSample& s : g_samples) {
        if (!s.allocated) {
            // Starts from defaults so that nothing of the slot's previous user carries over.
            s = SoundSample{};
            s.allocated = true;
            return &s;
        }
    }
    SetError("all sample handles in use");
    return nullptr;
}

void AudioReleaseSample(SoundSample* s)
{
    if (!s) return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    *s = SoundSample{};
}

// Resets playback settings and drops the sound, but keeps the slot allocated and its user data.
void AudioInitSample(SoundSample* s)
{
    if (!s) return;
    DecodedSound old;
    {
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        // The old PCM moves into a local that outlives the inner scope, so its memory is freed
        // after the lock is released and the mixer does not wait for it.
        old.pcm.swap(s->sound.pcm);
        s->sound = DecodedSound{};
        s->pos = 0;
        s->status = SOUND_DONE;
        s->volume = 127;
        s->pan = 64;
        s->loopCount = 1;
        s->loopsDone = 0;
        s->rs = Resampler{};
    }
}

namespace {

// Takes over the decoded PCM of snd and leaves the sample ready but not playing. Volume, pan and
// loop count are kept.
int AttachDecoded(SoundSample* s, DecodedSound& snd)
{
    // Declared before the guard, so it is destroyed after the unlock and the old PCM is freed
    // outside the lock.
    DecodedSound old;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    old.pcm.swap(s->sound.pcm);
    s->sound.pcm.swap(snd.pcm);
    s->sound.channels = snd.channels;
    s->sound.rate = snd.rate;
    s->pos = 0;
    s->loopsDone = 0;
    s->status = SOUND_DONE;
    s->rs = Resampler{};
    s->rs.step = StepFor(snd.rate, g_driver ? g_driver->rate : kDefaultMixRate);
    return 1;
}

}   // namespace

int AudioSetSampleFile(SoundSample* s, const uint8_t* image, size_t size)
{
    if (!s) return 0;
    DecodedSound snd;
    const char* err = nullptr;
    // Decoding runs before the lock is taken, so the mixer keeps running; on failure the sample
    // keeps the sound it had.
    if (!DecodeWav(image, size, &snd, &err)) {
        SetError(err ? err : "bad wave image");
        return 0;
    }
    return AttachDecoded(s, snd);
}

// Chooses the decoder by the extension of nameHint, ignoring case. No name, no extension or any
// other extension is refused.
int AudioSetNamedSampleFile(SoundSample* s, const char* nameHint, const uint8_t* image, size_t size)
{
    if (!s) return 0;
    const char* ext = nameHint ? strrchr(nameHint, '.') : nullptr;
    if (ext && strcasecmp(ext, ".wav") == 0) return AudioSetSampleFile(s, image, size);
    if (!ext || strcasecmp(ext, ".mp3") != 0) {
        SetError("unknown sound kind");
        return 0;
    }
    DecodedSound snd;
    const char* err = nullptr;
    if (!DecodeMp3(image, size, &snd, &err)) {
        SetError(err ? err : "bad mp3 image");
        return 0;
    }
    return AttachDecoded(s, snd);
}

void AudioSetSampleUserData(SoundSample* s, int slot, intptr_t value)
{
    // Taken without the lock because the mixer does not read user.
    if (s && slot >= 0 && slot < 8) s->user[slot] = value;
}

intptr_t AudioSampleUserData(SoundSample* s, int slot) { return s && slot >= 0 && slot < 8 ? s->user[slot] : 0; }

void AudioSetSampleVolume(SoundSample* s, int volume)
{
    if (!s) return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    s->volume = volume < 0 ? 0 : (volume > 127 ? 127 : volume);
}

int AudioSampleVolume(SoundSample* s) { return s ? s->volume : 0; }

void AudioSetSamplePan(SoundSample* s, int pan)
{
    if (!s) return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    s->pan = pan < 0 ? 0 : (pan > 127 ? 127 : pan);
}

int AudioSamplePan(SoundSample* s) { return s ? s->pan : 0; }

void AudioSetSampleLoopCount(SoundSample* s, int count)
{
    if (!s) return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Negative counts become 0, which loops endlessly.
    s->loopCount = count < 0 ? 0 : count;
}

void AudioStartSample(SoundSample* s)
{
    if (!s) return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // With no sound attached the call does nothing and the status stays as it was.
    if (s->sound.pcm.empty()) return;
    s->pos = 0;
    s->loopsDone = 0;
    // The step was worked out when the sound was attached, so it is carried over the reset of the
    // resampler; the default would play at the wrong pitch.
    uint32_t step = s->rs.step;
    s->rs = Resampler{};
    s->rs.step = step;
    s->status = SOUND_PLAYING;
}

void AudioEndSample(SoundSample* s)
{
    if (!s) return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // A free slot keeps SOUND_FREE instead of turning into a finished sample.
    if (s->status == SOUND_PLAYING || s->status == SOUND_STOPPED) s->status = SOUND_DONE;
}

int AudioSampleStatus(SoundSample* s)
{
    if (!s) return SOUND_FREE;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return s->allocated ? s->status : SOUND_FREE;
}

// ---- Streams ----

namespace {

// The MP3 reader works on the mapped image, so it is closed before the file. The caller holds
// g_lock and deletes the stream afterwards.
void StopStreamLocked(SoundStream* s)
{
    if (s->mp3) {
        Mp3Close(s->mp3);
        s->mp3 = nullptr;
    }
    s->image = nullptr;
    s->file.Close();
}

}   // namespace

SoundStream* AudioOpenStream(SoundDriver* driver, const char* path, int)
{
    if (!driver || driver != g_driver) {
        SetError("no driver");
        return nullptr;
    }
    if (!path || !*path) {
        SetError("no file name");
        return nullptr;
    }
    // The slot is chosen here but filled at the end, which relies on streams being opened from one
    // thread; the mixer itself does not claim slots.
    int slot = -1;
    {
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        for (int i = 0; i < kMixerStreams; i++)
            if (!g_streams[i]) {
                slot = i;
                break;
            }
    }
    if (slot < 0) {
        SetError("all streams in use");
        return nullptr;
    }
    SoundStream* s = new SoundStream;
    if (!s->file.Open(path, OPEN_EXISTING, GENERIC_READ)) {
        SetError("cannot open the file");
        delete s;
        return nullptr;
    }
    int32_t size = s->file.Size();
    const uint8_t* image = nullptr;
    if (size > 0 && s->file.CreateMapping()) image = s->file.MapView(0, 0);
    if (!image) {
        SetError("cannot read the file");
        delete s;
        return nullptr;
    }
    s->image = image;
    s->size = (size_t)size;
    const char* err = nullptr;
    // Whatever does not start with RIFF is tried as MP3, regardless of the file's name.
    if (s->size >= 12 && memcmp(image, "RIFF", 4) == 0) {
        if (!ParseWav(image, s->size, &s->wav, &err)) {
            SetError(err ? err : "bad wave file");
            delete s;
            return nullptr;
        }
        s->rate = s->wav.rate;
        s->channels = s->wav.channels >= 2 ? 2 : 1;
    } else {
        s->isMp3 = true;
        s->mp3 = Mp3Open(image, s->size);
        // Decode the first piece now so that a file that is no MP3 fails here.
        int n = s->mp3 ? Mp3Read(s->mp3, s->buf, 2048) : -1;
        int rate = 0, ch = 0;
        if (n <= 0 || !Mp3Format(s->mp3, &rate, &ch)) {
            SetError("not a sound file");
            if (s->mp3) Mp3Close(s->mp3);
            s->mp3 = nullptr;
            delete s;
            return nullptr;
        }
        s->rate = rate;
        s->channels = ch;
        // The piece decoded for the test stays in the buffer and is the first to be played.
        s->bufFrames = n;
        s->bufPos = 0;
    }
    s->rs.step = StepFor(s->rate, driver->rate);
    s->status = SOUND_STOPPED;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // The stream becomes visible to the mixer once it is complete, and stays silent until
    // AudioStartStream.
    g_streams[slot] = s;
    return s;
}

void AudioCloseStream(SoundStream* s)
{
    if (!s) return;
    {
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        bool found = false;
        for (SoundStream*& st : g_streams)
            if (st == s) {
                st = nullptr;
                found = true;
            }
        // A handle that is not in the table, such as one already deleted by AudioCloseDriver, is
        // compared but not dereferenced.
        if (!found) return;
        StopStreamLocked(s);
    }
    // No longer in g_streams, so the mixer cannot reach it and the lock is not needed.
    delete s;
}

void AudioSetStreamUserData(SoundStream* s, int slot, intptr_t value)
{
    if (s && slot >= 0 && slot < 8) s->user[slot] = value;
}

intptr_t AudioStreamUserData(SoundStream* s, int slot) { return s && slot >= 0 && slot < 8 ? s->user[slot] : 0; }

void AudioSetStreamVolume(SoundStream* s, int volume)
{
    if (!s) return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    s->volume = volume < 0 ? 0 : (volume > 127 ? 127 : volume);
}

int AudioStreamVolume(SoundStream* s) { return s ? s->volume : 0; }

void AudioSetStreamLoopCount(SoundStream* s, int count)
{
    if (!s) return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    s->loopCount = count < 0 ? 0 : count;
}

void AudioStartStream(SoundStream* s)
{
    if (!s) return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Changes the status alone: unlike AudioStartSample it does not rewind the position or the
    // loop count.
    s->status = SOUND_PLAYING;
}

int AudioStreamStatus(SoundStream* s)
{
    if (!s) return SOUND_FREE;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return s->status;
}

// ---- Video sound ----

int AudioVideoOpen(SoundDriver* driver)
{
    if (!driver || driver != g_driver) return 0;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_videoOpen = true;
    // Opening discards frames left in the queue; the volume set earlier is kept.
    g_videoRead = 0;
    g_videoCount = 0;
    return 1;
}

void AudioVideoClose()
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_videoOpen = false;
    g_videoCount = 0;
}

void AudioVideoSetVolume(int volume32768)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_videoVolume = volume32768 < 0 ? 0 : (volume32768 > 32768 ? 32768 : volume32768);
}

int AudioVideoQueue(const int16_t* frames, int count)
{
    if (!frames || count <= 0) return 0;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!g_videoOpen) return 0;
    // With 65000 frames queued, 536 fit; from a call with 1024 the first 536 are taken and 536 is
    // returned.
    int room = kVideoRing - g_videoCount;
    int n = count < room ? count : room;
    for (int i = 0; i < n; i++) {
        // Wraps past the end of the ring: read position 65530 with 10 queued writes at 4.
        int at = (g_videoRead + g_videoCount) % kVideoRing;
        g_videoRing[2 * at] = frames[2 * i];
        g_videoRing[2 * at + 1] = frames[2 * i + 1];
        g_videoCount++;
    }
    return n;
}

int AudioVideoQueued()
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return g_videoCount;
}
