// The effect bank and the effect player: the bank's records, the sample pool,
// reaping, the driver ladder and damaged directory entries.
#include <cstring>

#include "audio_fixture.h"
#include "shell/memory.h"

namespace {

// The tests write a small sound bank into the temporary folder, start the sound system on it and
// play effects by number. Results are read from play counts, the count of active samples and the
// number of live memory blocks. On the manual back end, time passes only when MixFrames pulls
// frames, and a finished sample is released at the next Tick, so the order is play, mix, tick,
// check. The driver tests install an open hook that logs each attempt in g_attempts, which
// outlives a test and has to be cleared before each start.
std::vector<uint8_t> Le32(uint32_t v)
{
    return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
}

// Makes a kind 1 entry holding a whole WAV. The default 200 frames last about 4.5 ms at 44,100 Hz,
// so mixing 1,000 frames is enough to finish it.
datakit::SoundBankEntry WavEffect(int n, int frames = 200)
{
    datakit::SoundBankEntry e;
    e.effect = n;
    e.kind = 1;
    e.bytes = ConstantWav(frames, 1000);
    return e;
}

// Gives the tests a suite name of their own; set-up and tear-down come from AudioWorld.
class Effects : public AudioWorld {};

}   // namespace

TEST_F(Effects, Kind0RecordIsRebuiltToRiffByteForByte)
{
    std::vector<uint8_t> pcm(100);
    // The values wrap at 256 (i = 37 gives 259, stored as 3), so neighbouring bytes differ and a
    // shifted copy would show.
    for (int i = 0; i < 100; i++) pcm[i] = (uint8_t)(i * 7);
    datakit::SoundBankEntry e;
    e.effect = 7;
    e.kind = 0;
    e.bytes = datakit::MakeKind0Record(1, 11025, 8, pcm);
    // 24 bytes of header and 100 samples.
    ASSERT_EQ(e.bytes.size(), 124u);
    StartSound({e});
    uint32_t size = 0;
    uint8_t* img = EffectPlayer::LoadEffect(7, &size);
    ASSERT_NE(img, nullptr);
    // 44 bytes of RIFF header, 100 samples and 4 bytes of padding.
    ASSERT_EQ(size, 148u);
    std::vector<uint8_t> want;
    auto add = [&](const std::vector<uint8_t>& v) { want.insert(want.end(), v.begin(), v.end()); };
    add({'R', 'I', 'F', 'F'});
    add(Le32(124));   // the record's length, as stored
    add({'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    add(Le32(16));
    add({1, 0, 1, 0});   // PCM, mono
    add(Le32(11025));
    // Bytes per second equal the sample rate here, since a mono 8-bit frame is one byte.
    add(Le32(11025));
    add({1, 0, 8, 0});   // block align 1, 8 bits
    add({'d', 'a', 't', 'a'});
    add(Le32(100));   // length - 24: every sample
    add(pcm);
    add({0, 0, 0, 0});   // the writer's pad
    EXPECT_EQ(std::vector<uint8_t>(img, img + size), want);
    WavInfo info;
    ASSERT_EQ(ParseWav(img, size, &info, nullptr), 1);
    // The four padding bytes lie outside the data chunk and must not be counted as sound.
    EXPECT_EQ(info.dataSize, 100u);
    // LoadEffect hands the image over to the caller, who has to free it.
    MEM_FREE(img);
    // And it plays.
    EffectPlayer::Play(7, 127, 0, 1);
    EXPECT_EQ(EffectPlayer::ActiveCount(), 1);
}

TEST_F(Effects, Kind1RecordWithoutRiffPlaysAsMp3)
{
    datakit::SoundBankEntry e;
    e.effect = 8;
    e.bytes = datakit::MakeSilentMp3(6);
    StartSound({e});
    EffectPlayer::Play(8, 127, 0, 1);
    EXPECT_EQ(EffectPlayer::ActiveCount(), 1);
    MixFrames(3000);
    Tick();
    EXPECT_EQ(EffectPlayer::ActiveCount(), 1);   // 6 x 1,152 frames: still playing
    // 8,000 frames have been mixed by now, more than the 6 x 1,152 = 6,912 of the sound, so the
    // tick can release it.
    MixFrames(5000);
    Tick();
    EXPECT_TRUE(EffectPlayer::IsDone(8));
}

TEST_F(Effects, OverlappingPlaysShareOneBufferAndStopHitsTheNewest)
{
    StartSound({WavEffect(5)});
    ASSERT_TRUE(EffectPlayer::IsOpen());
    // Number 0 asks about all effects together: true while nothing plays, false as soon as one
    // does.
    EXPECT_TRUE(EffectPlayer::IsDone(0));
    EffectPlayer::Play(5, 100, 0, 0);   // endless
    const uint8_t* first = EffectPlayer::BankEntry(5)->data;
    EffectPlayer::Play(5, 100, 0, 1);   // once, the newest
    EXPECT_EQ(EffectPlayer::BankEntry(5)->playCount, 2);
    // The second play must use the buffer already loaded; playCount tells how many samples still
    // need it.
    EXPECT_EQ(EffectPlayer::BankEntry(5)->data, first);
    EXPECT_FALSE(EffectPlayer::IsDone(0));
    EffectPlayer::Stop(5);
    EXPECT_EQ(EffectPlayer::BankEntry(5)->playCount, 1);
    EXPECT_NE(EffectPlayer::BankEntry(5)->data, nullptr);
    // Far more than the 200 frames of the effect, so a play-once sample would have ended and been
    // released.
    MixFrames(5000);
    Tick();
    // The endless one was kept: the newest was stopped, and loops are never reaped.
    EXPECT_EQ(EffectPlayer::ActiveCount(), 1);
    EXPECT_FALSE(EffectPlayer::IsDone(5));
    EffectPlayer::Stop(5);
    // The last stop brings the count to 0, and only then is the shared buffer freed.
    EXPECT_EQ(EffectPlayer::BankEntry(5)->data, nullptr);
    EXPECT_TRUE(EffectPlayer::IsDone(5));
}

TEST_F(Effects, FinishedSamplesAreReapedAndFreed)
{
    StartSound({WavEffect(5), WavEffect(6)});
    // Counted after the start, so that only the effect buffers can change the number.
    int32_t live = MemLiveCount();
    EffectPlayer::Play(5, 100, 0, 1);
    EffectPlayer::Play(5, 100, 0, 1);
    EffectPlayer::Play(6, 100, 0, 1);
    // Nothing has been mixed yet, so this tick must not release any of the three.
    Tick();
    EXPECT_EQ(EffectPlayer::ActiveCount(), 3);
    MixFrames(1000);
    Tick();
    EXPECT_EQ(EffectPlayer::ActiveCount(), 0);
    EXPECT_EQ(EffectPlayer::BankEntry(5)->playCount, 0);
    EXPECT_EQ(EffectPlayer::BankEntry(5)->data, nullptr);
    EXPECT_EQ(MemLiveCount(), live);
    EXPECT_TRUE(SGAllSoundsDone());
}

TEST_F(Effects, PoolOfSixteenDropsTheSeventeenth)
{
    StartSound({WavEffect(5), WavEffect(9)});
    EXPECT_EQ(EffectPlayer::SampleCount(), 16);
    // Endless plays, so that no sample in the pool comes free by itself.
    for (int i = 0; i < 16; i++) EffectPlayer::Play(5, 100, 0, 0);
    EffectPlayer::Play(9, 100, 0, 0);
    EXPECT_EQ(EffectPlayer::ActiveCount(), 16);
    EXPECT_TRUE(EffectPlayer::IsDone(9));
    // A play that finds no free sample must not leave its loaded data behind.
    EXPECT_EQ(EffectPlayer::BankEntry(9)->data, nullptr);
    EXPECT_EQ(HighestEffectNumber, 9);   // raised even though the play failed
    StopAllEffects();
    EXPECT_EQ(EffectPlayer::ActiveCount(), 0);
    EXPECT_EQ(EffectPlayer::BankEntry(5)->playCount, 0);
    EXPECT_EQ(EffectPlayer::BankEntry(5)->data, nullptr);
}

TEST_F(Effects, BadNumbersAndDamagedEntriesPlayNothing)
{
    datakit::SoundBankEntry pastEnd = WavEffect(10);
    // The directory entry points far beyond the end of the bank.
    pastEnd.forceOffset = 0x7FFFFF00;
    datakit::SoundBankEntry tooLong = WavEffect(11);
    // Here the start is right, but the length runs past the end of the bank.
    tooLong.forceLength = 0x03FFFFFF;
    datakit::SoundBankEntry shortKind0;
    shortKind0.effect = 12;
    shortKind0.kind = 0;
    // 22 bytes are less than the 24-byte header of a kind 0 record.
    shortKind0.bytes.assign(22, 1);
    datakit::SoundBankEntry kind2 = WavEffect(13);
    kind2.kind = 2;
    datakit::SoundBankEntry notSound;
    notSound.effect = 14;
    notSound.bytes.assign(500, 0x42);   // kind 1 without "RIFF": tried as MP3, refused
    StartSound({pastEnd, tooLong, shortKind0, kind2, notSound, WavEffect(3000)});
    int32_t live = MemLiveCount();
    for (int n : {0, -1, 3001, 100000}) EffectPlayer::Play(n, 100, 0, 1);
    // Numbers outside 1 to 3000 are turned away before the highest number is raised; the numbers
    // in the next loop do raise it, although they fail too.
    EXPECT_EQ(HighestEffectNumber, 0);
    // 15 was not put in the bank, so it stands for an empty directory entry.
    for (int n : {10, 11, 12, 13, 14, 15}) {
        SCOPED_TRACE(n);
        EffectPlayer::Play(n, 100, 0, 1);
        EXPECT_EQ(EffectPlayer::ActiveCount(), 0);
        EXPECT_EQ(EffectPlayer::BankEntry(n)->playCount, 0);
    }
    // Five damaged records and one empty entry were tried, and none may leave memory behind.
    EXPECT_EQ(MemLiveCount(), live);
    EXPECT_EQ(HighestEffectNumber, 15);
    EffectPlayer::Play(3000, 100, 0, 1);
    EXPECT_EQ(EffectPlayer::ActiveCount(), 1);
    EXPECT_EQ(EffectPlayer::BankEntry(3001), nullptr);
    // There is no entry for 3001, so this call and the next must simply return.
    EffectPlayer::Stop(3001);
    EffectPlayer::SetVolume(3001, 5);
}

TEST_F(Effects, ShortBankTakesMissingEntriesAsEmpty)
{
    // StartSound would write a complete bank, so the steps are done by hand around the shortened
    // one.
    SoundSystem::Startup(dir.c_str());
    std::vector<uint8_t> bank = datakit::MakeSoundBank({WavEffect(1)});
    bank.resize(28 + 44 * 10);   // directory cut after ten entries (the record is gone too)
    ASSERT_TRUE(datakit::WriteFile(dir + "all.snd", bank));
    ASSERT_EQ(EffectPlayer::Init(dir.c_str()), 1);
    EffectPlayer::Play(1, 100, 0, 1);   // its record lies past the end now
    // The entry for 2000 would lie beyond the cut, so it is read as empty.
    EffectPlayer::Play(2000, 100, 0, 1);
    EXPECT_EQ(EffectPlayer::ActiveCount(), 0);
}

TEST_F(Effects, MissingBankStopsTheStartButNotTheGame)
{
    SoundSystem::Startup(dir.c_str());
    EXPECT_EQ(EffectPlayer::Init(dir.c_str()), 0);
    EXPECT_STREQ(EffectPlayer::LastError(), "SFX file connot open.");
    EXPECT_EQ(EffectPlayer::DriverHandle(), nullptr);
    StreamPlayer::Init(EffectPlayer::DriverHandle());
    EXPECT_EQ(StreamPlayer::Play((dir + "x.wav").c_str(), 1, 100, 1), 0);
    PlayEffect(5, 6);
    // Without a driver the play returns before the highest number is raised; with an open driver a
    // failed play still raises it.
    EXPECT_EQ(HighestEffectNumber, 0);
}

namespace {

struct Attempt {
    int rate, bits, useWaveOut;
};
std::vector<Attempt> g_attempts;
const char* g_acceptDescription = nullptr;   // null: refuse every attempt

// Open hook that logs the attempt, then refuses it with 1, or accepts it with 0 and reports
// g_acceptDescription as the driver's name.
int RecordAttempt(int rate, int bits, int, int useWaveOut, char* description, size_t size)
{
    g_attempts.push_back({rate, bits, useWaveOut});
    if (!g_acceptDescription) return 1;
    snprintf(description, size, "%s", g_acceptDescription);
    return 0;
}

// EXPECT_EQ on two vectors of Attempt needs this comparison.
bool operator==(const Attempt& a, const Attempt& b)
{
    return a.rate == b.rate && a.bits == b.bits && a.useWaveOut == b.useWaveOut;
}

}   // namespace

TEST_F(Effects, DriverLadderTriesEachFormatThenGoesSilent)
{
    g_attempts.clear();
    g_acceptDescription = nullptr;
    AudioSetOpenHook(RecordAttempt);
    StartSound({WavEffect(5)});
    // One attempt without waveOut, then waveOut at falling rates, first with 16 bits and then with
    // 8.
    const std::vector<Attempt> want = {{44100, 16, 0}, {44100, 16, 1}, {22050, 16, 1}, {11025, 16, 1},
                                       {44100, 8, 1},  {22050, 8, 1},  {11025, 8, 1}};
    EXPECT_EQ(g_attempts, want);
    EXPECT_EQ(EffectPlayer::DriverHandle(), nullptr);
    EXPECT_FALSE(EffectPlayer::IsOpen());
    EffectPlayer::Play(5, 100, 0, 1);
    EXPECT_EQ(HighestEffectNumber, 0);
    EXPECT_TRUE(EffectPlayer::IsDone(0));
}

namespace {

size_t g_acceptAt = 0;   // the attempt that opens

// RecordAttempt has already logged this call when the size is compared. With g_acceptAt = 2 the
// third call sees a size of 3 and returns 0. The result of RecordAttempt is ignored.
int AcceptNth(int rate, int bits, int channels, int useWaveOut, char* description, size_t size)
{
    RecordAttempt(rate, bits, channels, useWaveOut, description, size);
    snprintf(description, size, "plain output");
    return g_attempts.size() == g_acceptAt + 1 ? 0 : 1;
}

}   // namespace

TEST_F(Effects, DriverLadderStopsAtTheFirstFormatThatOpens)
{
    const std::vector<Attempt> ladder = {{44100, 16, 0}, {44100, 16, 1}, {22050, 16, 1}, {11025, 16, 1},
                                         {44100, 8, 1},  {22050, 8, 1},  {11025, 8, 1}};
    g_acceptDescription = nullptr;
    for (size_t k = 0; k < ladder.size(); k++) {
        SCOPED_TRACE(k);
        g_attempts.clear();
        g_acceptAt = k;
        AudioSetOpenHook(AcceptNth);
        StartSound({WavEffect(5)});
        // The rungs up to and including k were tried, and none after the one that opened.
        EXPECT_EQ(g_attempts, std::vector<Attempt>(ladder.begin(), ladder.begin() + (long)k + 1));
        ASSERT_NE(EffectPlayer::DriverHandle(), nullptr);
        EXPECT_EQ(AudioMixRate(EffectPlayer::DriverHandle()), ladder[k].rate);
        EffectPlayer::Play(5, 100, 0, 1);
        EXPECT_EQ(EffectPlayer::ActiveCount(), 1);
        // Each round needs a fresh start, so everything is shut down in the order TearDown uses.
        StreamPlayer::Shutdown();
        EffectPlayer::Shutdown();
        SoundSystem::Shutdown();
    }
}

TEST_F(Effects, EmulatedDriverIsRetriedOnThePlainOutput)
{
    g_attempts.clear();
    g_acceptDescription = "Emulated output";
    AudioSetOpenHook(RecordAttempt);
    StartSound({WavEffect(5)});
    // The name makes the player try once more with waveOut. That attempt reports the same name but
    // is kept, so there are two attempts, not an endless retry.
    const std::vector<Attempt> want = {{44100, 16, 0}, {44100, 16, 1}};
    EXPECT_EQ(g_attempts, want);
    EXPECT_NE(EffectPlayer::DriverHandle(), nullptr);
    EXPECT_EQ(EffectPlayer::SampleCount(), 16);
    // The global outlives this test, so it goes back to refusing.
    g_acceptDescription = nullptr;
}

TEST_F(Effects, LadderEndsAlsoWithoutTheLibraryStarted)
{
    // Preferences read back as set even before start-up, so the ladder moves on.
    AudioShutdown();
    AudioSelectBackend(AUDIO_BACKEND_NULL);
    ASSERT_TRUE(datakit::WriteSoundBank(dir + "all.snd", {WavEffect(5)}));
    EXPECT_EQ(EffectPlayer::Init(dir.c_str()), 0);
    EXPECT_EQ(EffectPlayer::DriverHandle(), nullptr);
    // The waveOut rungs have left the preference at 1, which shows that the ladder got past its
    // first rung.
    EXPECT_EQ(AudioGetPreference(SOUND_PREF_USE_WAVEOUT), 1);
}

TEST_F(Effects, NullBackendIsDriverZero)
{
    AudioSelectBackend(AUDIO_BACKEND_NULL);
    StartSound({WavEffect(5)});
    EXPECT_EQ(EffectPlayer::DriverHandle(), nullptr);
    EffectPlayer::Play(5, 100, 0, 1);
    EXPECT_EQ(HighestEffectNumber, 0);
    // With no driver the volume call returns 0 instead of the level asked for.
    EXPECT_EQ(EffectPlayer::SetMasterVolume(100), 0);
}

TEST_F(Effects, ShutdownTwiceAndLeakFree)
{
    // Taken before the start, so the memory used by the start itself must be given back too.
    int32_t before = MemLiveCount();
    StartSound({WavEffect(5)});
    // Left playing without end, so that the shutdown has to release a busy sample and its buffer.
    EffectPlayer::Play(5, 100, 0, 0);
    // The master volume is limited to 127.
    EXPECT_EQ(EffectPlayer::SetMasterVolume(200), 127);
    StreamPlayer::Shutdown();
    EffectPlayer::Shutdown();
    // The second shutdown finds nothing left to release; TearDown calls it once more after the
    // test.
    EffectPlayer::Shutdown();
    SoundSystem::Shutdown();
    SoundSystem::Shutdown();
    EXPECT_EQ(MemLiveCount(), before);
}
