// The mixer through the manual back end: levels, pan, loop counts, rates,
// the decoders and damaged WAV images.
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "audio_fixture.h"

namespace {

// Each test gets a fresh 44,100 Hz, 16-bit stereo driver on the manual back end, where sound
// advances only when a test calls MixFrames. That makes frame positions exact, so the tests can
// check single output values.
class Mixer : public ::testing::Test {
protected:
    SoundDriver* drv = nullptr;
    // TearDown releases whatever is listed here. A test that releases a sample itself must also
    // take it out, or it would be released twice.
    std::vector<SoundSample*> samples;

    void SetUp() override
    {
        // The back end is chosen before AudioStartup and the driver opened after it; TearDown
        // undoes this in reverse, with samples released before the driver they came from is
        // closed.
        AudioSelectBackend(AUDIO_BACKEND_MANUAL);
        AudioSetOpenHook(nullptr);
        AudioStartup();
        ASSERT_EQ(AudioOpenDriver(&drv, 44100, 16, 2), 0);
        ASSERT_NE(drv, nullptr);
    }
    void TearDown() override
    {
        for (SoundSample* s : samples) AudioReleaseSample(s);
        AudioCloseDriver(drv);
        AudioShutdown();
    }

    // Volume 127 is full, pan 64 is the centre and loop count 0 plays without end. The sample is
    // recorded in samples before it is set up, so TearDown releases it even if a later expectation
    // fails.
    SoundSample* Start(const std::vector<uint8_t>& wav, int volume, int pan, int loops)
    {
        SoundSample* s = AudioAllocateSample(drv);
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        samples.push_back(s);
        AudioInitSample(s);
        EXPECT_EQ(AudioSetSampleFile(s, wav.data(), wav.size()), 1);
        AudioSetSampleVolume(s, volume);
        AudioSetSamplePan(s, pan);
        AudioSetSampleLoopCount(s, loops);
        AudioStartSample(s);
        return s;
    }
};

// Works on interleaved stereo: channel 0 is left, 1 is right. The range from..to counts frames and
// excludes to; the default end is cut to the buffer's length, and an empty range gives 0 instead
// of dividing by zero.
double Rms(const std::vector<int16_t>& st, int channel, size_t from = 0, size_t to = SIZE_MAX)
{
    double sum = 0;
    size_t frames = st.size() / 2, n = 0;
    for (size_t i = from; i < frames && i < to; i++, n++) sum += (double)st[2 * i + channel] * st[2 * i + channel];
    return n ? std::sqrt(sum / n) : 0;
}

// Gives the count of frames up to and including the last audible one, so 0 means silence
// throughout. The test i-- > 0 lets the unsigned index reach frame 0 without wrapping below it.
size_t LastNonZeroFrame(const std::vector<int16_t>& st)
{
    for (size_t i = st.size() / 2; i-- > 0;)
        if (st[2 * i] != 0 || st[2 * i + 1] != 0) return i + 1;
    return 0;
}

// At 441 Hz one period is 100 frames, so the usual 4410 frames hold 44.1 periods.
std::vector<uint8_t> SineWav(int frames)
{
    return datakit::MakeWav(1, 44100, 16, datakit::PcmBytes(datakit::SinePcm16(frames, 44100, 1, 441.0, 16000), 16));
}

}   // namespace

TEST_F(Mixer, VolumeScalesLinearly)
{
    std::vector<uint8_t> wav = SineWav(4410);
    Start(wav, 127, 64, 1);
    double full = Rms(MixFrames(4410), 0);
    // The first sample is released and dropped from the list, so the second measurement holds only
    // the quieter one.
    AudioReleaseSample(samples.back());
    samples.pop_back();
    Start(wav, 64, 64, 1);
    double half = Rms(MixFrames(4410), 0);
    // A sine of amplitude 16000 has an RMS of about 11314. The odd tenth of a period keeps the
    // measurement from being exact, hence the tolerance.
    EXPECT_NEAR(full, 16000 / std::sqrt(2.0), 40);
    EXPECT_NEAR(half / full, 64.0 / 127.0, 0.005);
}

TEST_F(Mixer, PanMovesEnergyBetweenSides)
{
    struct Case {
        int pan;
        double left, right;
    };
    // One side stays at full level while the other falls. Right of centre the left side is (127 -
    // pan) / 63, so pan 95 gives 32/63; left of centre the right side is pan / 64, so pan 32 gives
    // one half.
    const Case cases[] = {{0, 1.0, 0.0}, {64, 1.0, 1.0}, {127, 0.0, 1.0}, {95, 32.0 / 63.0, 1.0}, {32, 1.0, 0.5}};
    std::vector<uint8_t> wav = SineWav(4410);
    Start(wav, 127, 64, 1);
    double ref = Rms(MixFrames(4410), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        // Restarts the one sample for each case. Every pass mixes its full 4410 frames, so the
        // passes are comparable with ref.
        AudioStartSample(samples[0]);
        AudioSetSamplePan(samples[0], c.pan);
        std::vector<int16_t> out = MixFrames(4410);
        EXPECT_NEAR(Rms(out, 0) / ref, c.left, 0.01);
        EXPECT_NEAR(Rms(out, 1) / ref, c.right, 0.01);
    }
}

TEST_F(Mixer, LoopCountsAndDoneStatus)
{
    // With 1000 frames a pass, the three samples end at frame 1000, at frame 3000 and not at all.
    // Their sum of 24000 stays below the 16-bit limit, so the level tells how many still play.
    std::vector<uint8_t> wav = ConstantWav(1000, 8000);
    SoundSample* once = Start(wav, 127, 64, 1);
    SoundSample* thrice = Start(wav, 127, 64, 3);
    SoundSample* forever = Start(wav, 127, 64, 0);
    std::vector<int16_t> out = MixFrames(2000);
    EXPECT_EQ(AudioSampleStatus(once), SOUND_DONE);
    EXPECT_EQ(AudioSampleStatus(thrice), SOUND_PLAYING);
    EXPECT_EQ(out[2 * 999], 3 * 8000);    // all three
    EXPECT_EQ(out[2 * 1000], 2 * 8000);   // the single play has ended
    out = MixFrames(2000);                // frames 2000..3999
    EXPECT_EQ(AudioSampleStatus(thrice), SOUND_DONE);
    EXPECT_EQ(out[2 * 999], 2 * 8000);   // frame 2999: the third loop's last
    EXPECT_EQ(out[2 * 1000], 8000);      // frame 3000: only the endless one
    // Twenty more passes of the loop, to show that count 0 does not run out.
    for (int i = 0; i < 20; i++) MixFrames(1000);
    EXPECT_EQ(AudioSampleStatus(forever), SOUND_PLAYING);
    AudioEndSample(forever);
    EXPECT_EQ(AudioSampleStatus(forever), SOUND_DONE);
    EXPECT_EQ(LastNonZeroFrame(MixFrames(100)), 0u);
}

TEST_F(Mixer, EightBitMono11025PlaysForItsLength)
{
    std::vector<uint8_t> pcm(1102, 0xC0);   // 0.1 s of (0xC0 - 128) << 8 = 16384
    std::vector<uint8_t> wav = datakit::MakeWav(1, 11025, 8, pcm);
    SoundSample* s = Start(wav, 127, 64, 1);
    std::vector<int16_t> out = MixFrames(8000);
    EXPECT_EQ(AudioSampleStatus(s), SOUND_DONE);
    size_t n = LastNonZeroFrame(out);
    // At a quarter of the mixer's rate, 1102 frames become 4408. The end may fall up to four
    // output frames, one source frame, early but never late.
    EXPECT_GE(n, 1102u * 4 - 4);
    EXPECT_LE(n, 1102u * 4);
    EXPECT_EQ(out[2 * 100], 16384);
    EXPECT_EQ(out[2 * 100 + 1], 16384);
}

TEST_F(Mixer, SumsClampInsteadOfWrapping)
{
    // Four voices sum to 120000 or -120000, far outside 16 bits; wrapped values would not sit on
    // the limits.
    std::vector<uint8_t> wav = ConstantWav(500, 30000);
    for (int i = 0; i < 4; i++) Start(wav, 127, 64, 1);
    std::vector<int16_t> hi = MixFrames(100);
    EXPECT_EQ(hi[0], 32767);
    // The positive voices have played only 100 of their 500 frames. Left running, they would
    // cancel the negative ones to 0.
    for (SoundSample* s : samples) AudioReleaseSample(s);
    samples.clear();
    wav = ConstantWav(500, -30000);
    for (int i = 0; i < 4; i++) Start(wav, 127, 64, 1);
    EXPECT_EQ(MixFrames(100)[1], -32768);
}

TEST_F(Mixer, MasterVolumeAndPoolLimit)
{
    std::vector<uint8_t> wav = ConstantWav(500, 12700);
    Start(wav, 127, 64, 1);
    AudioSetMasterVolume(drv, 64);
    EXPECT_EQ(AudioMasterVolume(drv), 64);
    // Master volume multiplies with the sample's own: 12700 * 64 / 127 is exactly 6400, and one
    // unit is left for rounding.
    EXPECT_NEAR(MixFrames(10)[0], 12700 * 64 / 127, 1);
    AudioSetMasterVolume(drv, 127);
    while (samples.size() < (size_t)kMixerVoices) samples.push_back(AudioAllocateSample(drv));
    // The sample started above already counts towards kMixerVoices. Once the pool is full,
    // allocation returns null instead of taking a voice from a playing sample.
    EXPECT_EQ(AudioAllocateSample(drv), nullptr);
}

TEST_F(Mixer, VideoQueuePlaysAtItsVolume)
{
    ASSERT_EQ(AudioVideoOpen(drv), 1);
    // Video volume has its own scale, in which 16384 halves the level: 10000 comes out as 5000.
    AudioVideoSetVolume(16384);
    // 200 values are 100 stereo frames, and AudioVideoQueue counts in frames.
    std::vector<int16_t> frames(200, 10000);
    EXPECT_EQ(AudioVideoQueue(frames.data(), 100), 100);
    std::vector<int16_t> out = MixFrames(150);
    EXPECT_EQ(out[0], 5000);
    // The right side of the last queued frame; the frame after it is silent because the queue has
    // run dry.
    EXPECT_EQ(out[2 * 99 + 1], 5000);
    EXPECT_EQ(out[2 * 100], 0);
    AudioVideoClose();
    EXPECT_EQ(AudioVideoQueue(frames.data(), 100), 0);
}

TEST(Mp3, SilentFramesDecodeToTheirLength)
{
    std::vector<uint8_t> mp3 = datakit::MakeSilentMp3(20);
    DecodedSound snd;
    const char* err = nullptr;
    ASSERT_EQ(DecodeMp3(mp3.data(), mp3.size(), &snd, &err), 1) << (err ? err : "");
    EXPECT_EQ(snd.rate, 44100);
    EXPECT_EQ(snd.channels, 1);
    // An MP3 frame of this kind holds 1152 samples. The lower bound lets the decoder drop up to
    // two of the twenty frames.
    EXPECT_GE(snd.pcm.size(), 18u * 1152);
    EXPECT_LE(snd.pcm.size(), 20u * 1152);
    for (int16_t v : snd.pcm) ASSERT_EQ(v, 0);
    // Garbage is refused, not played.
    std::vector<uint8_t> junk(3000, 0x55);
    EXPECT_EQ(DecodeMp3(junk.data(), junk.size(), &snd, &err), 0);
    EXPECT_EQ(DecodeMp3(nullptr, 0, &snd, &err), 0);
}

TEST(Wav, DamagedImagesAreRefusedOrCut)
{
    std::vector<uint8_t> pcm(100, 0x80);
    const std::vector<uint8_t> good = datakit::MakeWav(1, 11025, 8, pcm);
    // Overwrites four bytes at an offset in a copy of the good image, low byte first as WAV stores
    // its numbers.
    auto with = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> w = good;
        for (int i = 0; i < 4; i++) w[at + i] = (uint8_t)(v >> (8 * i));
        return w;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    std::vector<uint8_t> fmtLast = good;   // data chunk before fmt
    // Renaming the first chunk means the parser meets sample data before it knows the format.
    memcpy(fmtLast.data() + 12, "data", 4);
    // Offsets in the cases follow the plain 44-byte header: RIFF size at 4, fmt size at 16, format
    // tag at 20, channels at 22, rate at 24, bits at 34, data size at 40. A cut at 94 thus leaves
    // 50 data bytes, and a cut at 36 ends just before the data chunk.
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int ok;
        size_t dataSize;
    };
    // clang-format off
    const Case cases[] = {
        {"good", good, 1, 100},
        {"data size past the end is cut", with(40, 0xFFFFFFF0u), 1, 100},
        {"RIFF size too small is ignored", with(4, 8), 1, 100},
        {"fmt size past the end", with(16, 0x7FFFFFFF), 0, 0},
        {"fmt chunk too short", with(16, 8), 0, 0},
        {"truncated inside data", cut(44 + 50), 1, 50},
        {"no data chunk", cut(36), 0, 0},
        {"head only", cut(11), 0, 0},
        {"data before fmt", fmtLast, 0, 0},
        {"not PCM", [&] { auto w = good; w[20] = 2; return w; }(), 0, 0},
        {"no channels", [&] { auto w = good; w[22] = 0; return w; }(), 0, 0},
        {"24-bit", [&] { auto w = good; w[34] = 24; return w; }(), 0, 0},
        {"rate 0", with(24, 0), 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WavInfo info;
        const char* err = nullptr;
        EXPECT_EQ(ParseWav(c.image.data(), c.image.size(), &info, &err), c.ok) << (err ? err : "");
        // After a refusal info is not read, since nothing says it was filled in. When accepted,
        // the data range must end inside the image even if the header claims more.
        if (c.ok) {
            EXPECT_EQ(info.dataSize, c.dataSize);
            EXPECT_LE(info.data + info.dataSize, c.image.data() + c.image.size());
        }
    }
}

// The SDL back end on SDL's dummy driver: the device's own thread mixes, so a
// sample finishes while this thread only sleeps.
TEST(SdlDevice, PlaysWhileTheMainThreadSleeps)
{
    // SDL reads this variable when its audio starts, so it has to be set before the driver is
    // opened.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioSelectBackend(AUDIO_BACKEND_SDL);
    AudioSetOpenHook(nullptr);
    AudioStartup();
    SoundDriver* drv = nullptr;
    if (AudioOpenDriver(&drv, 44100, 16, 2) != 0) {
        // GTEST_SKIP leaves the test at once, so the cleanup has to come first.
        AudioShutdown();
        AudioSelectBackend(AUDIO_BACKEND_MANUAL);
        GTEST_SKIP() << "no SDL audio: " << AudioLastError();
    }
    char desc[128] = {};
    AudioDriverConfiguration(drv, nullptr, nullptr, desc, sizeof desc);
    EXPECT_EQ(strstr(desc, "Emulated"), nullptr);
    SoundSample* s = AudioAllocateSample(drv);
    std::vector<uint8_t> wav = ConstantWav(441, 1000);   // 10 ms
    ASSERT_EQ(AudioSetSampleFile(s, wav.data(), wav.size()), 1);
    AudioStartSample(s);
    int status = SOUND_PLAYING;
    // Polls for up to about five seconds for a 10 ms sound; a device that never mixes fails the
    // test instead of hanging it.
    for (int i = 0; i < 500 && status == SOUND_PLAYING; i++) {
        usleep(10000);
        status = AudioSampleStatus(s);
    }
    EXPECT_EQ(status, SOUND_DONE);
    AudioReleaseSample(s);
    AudioCloseDriver(drv);
    AudioShutdown();
    // The choice of back end outlives this test, so it is put back to manual.
    AudioSelectBackend(AUDIO_BACKEND_MANUAL);
}
