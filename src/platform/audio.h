// Our sound library: one output device with our own mixer (up to 16 samples,
// two file streams and the video's sound), WAV and MP3 decoding.
// All control calls come from the main thread; mixing runs in the device's
// callback, so sound goes on while the main thread blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct SoundDriver;
struct SoundSample;
struct SoundStream;

enum AudioBackendKind {
    AUDIO_BACKEND_SDL = 0,      // the sound card (SDL; its dummy driver when headless)
    AUDIO_BACKEND_NULL = 1,     // no device: every driver open fails ("driver 0")
    AUDIO_BACKEND_MANUAL = 2,   // no thread: tests pull mixed frames with AudioMix
};

// Sample and stream status.
constexpr int SOUND_FREE = 1;
constexpr int SOUND_DONE = 2;
constexpr int SOUND_PLAYING = 4;
constexpr int SOUND_STOPPED = 8;

constexpr int kMixerVoices = 16;   // samples at once
constexpr int kMixerStreams = 2;
constexpr int kDefaultMixRate = 44100;

// Preferences: 1 mixer channels (24, so the effect pool is 16), 15 use the plain
// output rather than the preferred one.
constexpr int SOUND_PREF_MIXER_CHANNELS = 1;
constexpr int SOUND_PREF_USE_WAVEOUT = 15;

// ---- System ----
void AudioSelectBackend(AudioBackendKind kind);   // before AudioStartup; default SDL
AudioBackendKind AudioBackend();
void AudioSetRedistDirectory(const char* folder);
int AudioStartup();
void AudioShutdown();   // twice is harmless
int AudioGetPreference(int n);
void AudioSetPreference(int n, int value);
const char* AudioLastError();

// Tests replace the device open: the hook sees each attempt and answers 0 for
// success (filling the description) or non-zero for failure.
using AudioOpenHook = int (*)(int rate, int bits, int channels, int useWaveOut, char* description, size_t size);
void AudioSetOpenHook(AudioOpenHook hook);

// ---- Driver ----
// 0 on success (the library's convention), *out set; else non-zero, *out null.
int AudioOpenDriver(SoundDriver** out, int rate, int bits, int channels);
void AudioCloseDriver(SoundDriver* driver);
void AudioDriverConfiguration(SoundDriver* driver, int* rate, int* bits, char* description, size_t size);
void AudioSetMasterVolume(SoundDriver* driver, int volume);
int AudioMasterVolume(SoundDriver* driver);
int AudioMixRate(SoundDriver* driver);

// Manual back end: mixes frames (stereo int16 interleaved) as the device would.
void AudioMix(int16_t* out, int frames);

// ---- Samples ----
SoundSample* AudioAllocateSample(SoundDriver* driver);   // null when none is left
void AudioReleaseSample(SoundSample* s);
void AudioInitSample(SoundSample* s);
// Attach an in-memory image (the caller keeps it alive while the sample plays);
// 1 on success, 0 on failure (with the last error text).
int AudioSetSampleFile(SoundSample* s, const uint8_t* image, size_t size);
int AudioSetNamedSampleFile(SoundSample* s, const char* nameHint, const uint8_t* image, size_t size);
void AudioSetSampleUserData(SoundSample* s, int slot, intptr_t value);
intptr_t AudioSampleUserData(SoundSample* s, int slot);
void AudioSetSampleVolume(SoundSample* s, int volume);
int AudioSampleVolume(SoundSample* s);
void AudioSetSamplePan(SoundSample* s, int pan);
int AudioSamplePan(SoundSample* s);
void AudioSetSampleLoopCount(SoundSample* s, int count);
void AudioStartSample(SoundSample* s);
void AudioEndSample(SoundSample* s);
int AudioSampleStatus(SoundSample* s);

// ---- Streams (music files, decoded as they play) ----
SoundStream* AudioOpenStream(SoundDriver* driver, const char* path, int flags);
void AudioCloseStream(SoundStream* s);
void AudioSetStreamUserData(SoundStream* s, int slot, intptr_t value);
intptr_t AudioStreamUserData(SoundStream* s, int slot);
void AudioSetStreamVolume(SoundStream* s, int volume);
int AudioStreamVolume(SoundStream* s);
void AudioSetStreamLoopCount(SoundStream* s, int count);
void AudioStartStream(SoundStream* s);
int AudioStreamStatus(SoundStream* s);

// ---- The video's sound: a queue of stereo int16 frames at the mixer rate ----
int AudioVideoOpen(SoundDriver* driver);   // 1 when the driver can take it
void AudioVideoClose();
void AudioVideoSetVolume(int volume32768);   // 0..32768
// Queues frames; drops what exceeds the queue. Returns frames taken.
int AudioVideoQueue(const int16_t* frames, int count);
int AudioVideoQueued();

// ---- Decoders ----
// PCM decoded to int16, interleaved, 1 or 2 channels.
struct DecodedSound {
    std::vector<int16_t> pcm;
    int channels = 0;
    int rate = 0;
};
struct WavInfo {
    int formatTag = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    int blockAlign = 0;
    const uint8_t* data = nullptr;   // the PCM bytes
    size_t dataSize = 0;
};
// Lenient RIFF WAVE parse: a RIFF size past the image is cut to the image, the
// data chunk's size is cut to what remains. 1 on success, 0 with *error set.
int ParseWav(const uint8_t* image, size_t size, WavInfo* out, const char** error);
int DecodeWav(const uint8_t* image, size_t size, DecodedSound* out, const char** error);
// Whole-image MP3 decode (effects). 1 on success.
int DecodeMp3(const uint8_t* image, size_t size, DecodedSound* out, const char** error);

// Incremental MP3 decoder over a memory image (streams).
struct Mp3Reader;
Mp3Reader* Mp3Open(const uint8_t* image, size_t size);
void Mp3Close(Mp3Reader* r);
int Mp3Format(Mp3Reader* r, int* rate, int* channels);   // 1 once known
// Up to maxFrames frames into out (channels per frame as Mp3Format); 0 at the end, -1 on error.
int Mp3Read(Mp3Reader* r, int16_t* out, int maxFrames);
void Mp3Rewind(Mp3Reader* r);

// ---- Video clips (libavformat/libavcodec), decoded a frame at a time ----
struct VideoDecoder;
// The driver the clips' sound goes to (null: silent videos).
void VideoSetSoundDriver(SoundDriver* driver);
// Null with a text in error on failure; frames larger than 640 x 480 are refused.
VideoDecoder* VideoOpen(const char* path, char* error, size_t errorSize);
void VideoClose(VideoDecoder* v);
int VideoFrameCount(VideoDecoder* v);
int VideoCurrentFrame(VideoDecoder* v);   // 1-based
int VideoWidth(VideoDecoder* v);
int VideoHeight(VideoDecoder* v);
// True when it is too early to show the current frame.
int VideoIsEarly(VideoDecoder* v);
// Milliseconds until the current frame is due (0 when it is, or not started).
int VideoMsUntilDue(VideoDecoder* v);
// Decodes the current frame (once) and copies it to (x, y) of dest, a buffer of
// height rows of pitch bytes, in a 16-bit layout code (555, 556, 565, 655),
// clipped to the buffer and to 640 x 480. 1 when a picture was copied.
int VideoCopyCurrent(VideoDecoder* v, uint16_t* dest, int pitch, int height, int x, int y, int layout);
void VideoNextFrame(VideoDecoder* v);
void VideoSetVolume(VideoDecoder* v, int volume32768);
// A test clip: frames of width x height (FFV1 in NUT), frame k (0-based) filled
// with red 8k, green 255 - 8k, blue 100; with tone, a 16-bit PCM stereo track.
int VideoWriteTestClip(const char* path, int width, int height, int frames, int fps, int withTone);
