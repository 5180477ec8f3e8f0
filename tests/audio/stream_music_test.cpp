// The stream player's fades and limits, the music manager's modes, and the
// front ends' volume scales.
#include <cmath>

#include "audio_fixture.h"
#include "map/map.h"
#include "shell/memory.h"

namespace {

// Adds track files and a frame counter to the audio fixture. Fades advance with
// StreamPlayer::Update and playback with MixFrames, so a test can move either one without the
// other.
class Streams : public AudioWorld {
protected:
    // The default length is one second at 44,100 Hz.
    std::string Track(const char* name, int frames = 44100)
    {
        std::string path = dir + name;
        EXPECT_TRUE(datakit::WriteFile(path, ConstantWav(frames, 5000)));
        return path;
    }
    // Frames until the stream player's update closes id, at most limit.
    int FramesUntilClosed(int id, int limit)
    {
        // Counts from 1 and tests after the update, so 1 means the very next update closed the
        // stream; -1 means it outlasted the limit. Nothing is mixed here, so the track cannot end
        // by itself and the fade alone decides the count.
        for (int i = 1; i <= limit; i++) {
            StreamPlayer::Update();
            if (StreamPlayer::IsDone(id)) return i;
        }
        return -1;
    }
};

}   // namespace

TEST_F(Streams, FadesCloseOnTheCountedFrame)
{
    StartSound({});
    std::string a = Track("a.wav"), b = Track("b.wav");
    ASSERT_EQ(StreamPlayer::Play(a.c_str(), 7, 127, 1), 7);
    ASSERT_EQ(StreamPlayer::FadeOut(7, 15), 7);
    // Levels are kept in sixteenths: 127 is 2032, and over 15 frames the step is 2032 / 15 = 135.
    // After 14 steps 142 is left, after 15 only 7, and a level below 16 closes the stream.
    EXPECT_EQ(FramesUntilClosed(7, 100), 15);

    ASSERT_EQ(StreamPlayer::Play(a.c_str(), 1, 127, 1), 1);
    ASSERT_EQ(StreamPlayer::Play(b.c_str(), 2, 127, 1), 2);
    EXPECT_EQ(StreamPlayer::NewestId(), 2);
    ASSERT_TRUE(StreamPlayer::FadeAll());
    // The count fits a step of 10 sixteenths: 201 steps leave 22, and the 202nd leaves 12, which
    // is below 16. Both streams start at the same volume, so they close on the same update.
    EXPECT_EQ(FramesUntilClosed(1, 300), 202);
    EXPECT_TRUE(StreamPlayer::IsDone(2));
    EXPECT_EQ(StreamPlayer::NewestId(), 0);

    struct Case {
        int volume, frames, closesAfter;
    };
    // Zero frames and a volume already at zero both close on the next update. For volume 64 over 3
    // frames the step is 1024 / 3 = 341: two steps leave 342, the third leaves 1.
    const Case cases[] = {{127, 0, 1}, {0, 30, 1}, {1, 1, 1}, {127, 1, 1}, {64, 3, 3}};
    for (const Case& c : cases) {
        // Packs the case into one number for the failure message: volume 64 over 3 frames shows as
        // 64003.
        SCOPED_TRACE(c.volume * 1000 + c.frames);
        // Id 3 can be used again because the case before waited until its stream had closed.
        ASSERT_EQ(StreamPlayer::Play(a.c_str(), 3, c.volume, 1), 3);
        StreamPlayer::FadeOut(3, c.frames);
        EXPECT_EQ(FramesUntilClosed(3, 100), c.closesAfter);
    }
}

TEST_F(Streams, SetVolumeWhileFadingKeepsTheStep)
{
    StartSound({});
    std::string a = Track("a.wav");
    ASSERT_EQ(StreamPlayer::Play(a.c_str(), 4, 127, 1), 4);
    StreamPlayer::FadeOut(4, 15);   // step 135
    StreamPlayer::Update();
    EXPECT_EQ(StreamPlayer::Volume16(4), 2032 - 135);
    // A new volume during a fade replaces the level but does not cancel the fade or work out a new
    // step; the next update takes 135 off 1600.
    EXPECT_EQ(StreamPlayer::SetVolume(4, 100), 100);
    EXPECT_EQ(StreamPlayer::Volume16(4), 1600);
    StreamPlayer::Update();
    EXPECT_EQ(StreamPlayer::Volume16(4), 1600 - 135);
    EXPECT_EQ(FramesUntilClosed(4, 100), 11);   // 1465 - 11 * 135 < 16
    // An id that no longer plays gives -1 from SetVolume but 0 from FadeOut. Id 0 is not a stream
    // either.
    EXPECT_EQ(StreamPlayer::SetVolume(4, 50), -1);
    EXPECT_EQ(StreamPlayer::FadeOut(4, 5), 0);
    EXPECT_EQ(StreamPlayer::FadeOut(0, 5), 0);
}

TEST_F(Streams, TwoAtMostNoDuplicatesNoBadFiles)
{
    StartSound({});
    std::string a = Track("a.wav"), b = Track("b.wav"), c = Track("c.wav");
    std::string junk = dir + "junk.mp3";
    ASSERT_TRUE(datakit::WriteFile(junk, std::vector<uint8_t>(4000, 0x33)));
    EXPECT_EQ(StreamPlayer::Play(a.c_str(), 0, 127, 1), 0);
    // A file that cannot be opened or decoded must leave neither its id nor a stream taken: id 1
    // is used for both failures and still works just below.
    EXPECT_EQ(StreamPlayer::Play((dir + "missing.wav").c_str(), 1, 127, 1), 0);
    EXPECT_EQ(StreamPlayer::Play(junk.c_str(), 1, 127, 1), 0);
    ASSERT_EQ(StreamPlayer::Play(a.c_str(), 1, 127, 1), 1);
    EXPECT_EQ(StreamPlayer::Play(b.c_str(), 1, 127, 1), 0);   // the id is playing
    ASSERT_EQ(StreamPlayer::Play(b.c_str(), 2, 127, 1), 2);
    EXPECT_EQ(StreamPlayer::Play(c.c_str(), 3, 127, 1), 0);   // no third stream
    // The refused calls have not changed which stream counts as newest.
    EXPECT_EQ(StreamPlayer::NewestId(), 2);
}

TEST_F(Streams, FinishedStreamClosesAndMixes)
{
    StartSound({});
    std::string a = dir + "short.wav";
    // 3000 frames at 22,050 Hz last 6000 frames at the mixer's rate.
    ASSERT_TRUE(datakit::WriteFile(a, ConstantWav(3000, 6000, 22050)));
    std::string m = dir + "quiet.mp3";
    // Being silent, the MP3 adds nothing to the output, so the values checked below come from the
    // wave alone.
    ASSERT_TRUE(datakit::WriteFile(m, datakit::MakeSilentMp3(20)));
    ASSERT_EQ(StreamPlayer::Play(a.c_str(), 1, 127, 1), 1);
    ASSERT_EQ(StreamPlayer::Play(m.c_str(), 2, 127, 2), 2);
    std::vector<int16_t> out = MixFrames(5000);
    EXPECT_EQ(out[2 * 100], 6000);   // 22,050 Hz stretched to the mixer's rate
    // The index works out to 5999, the right side of frame 2999.
    EXPECT_EQ(out[2 * 5999 / 2], 6000);
    out = MixFrames(2000);   // frames 5000..6999: the wave ended near 6000
    EXPECT_EQ(out[2 * 1999], 0);
    // Mixing past the end does not close a stream by itself; the update notices that it has
    // finished.
    StreamPlayer::Update();
    EXPECT_TRUE(StreamPlayer::IsDone(1));
    EXPECT_FALSE(StreamPlayer::IsDone(2));   // twice about 23,000 frames of silence
    // Frame 27000 in total: past the first pass of the MP3, so a stream still open shows that the
    // second pass is running. The next 25000 frames go beyond both passes, about 46,000 frames.
    MixFrames(20000);
    StreamPlayer::Update();
    EXPECT_FALSE(StreamPlayer::IsDone(2));
    MixFrames(25000);
    StreamPlayer::Update();
    EXPECT_TRUE(StreamPlayer::IsDone(2));
}

namespace {

class Music : public Streams {
protected:
    // Ends whatever plays: mixes past its end; the stream closes in one sound
    // tick (after the manager's step) and the manager moves on in the next.
    void EndTrack()
    {
        // Enough only for tracks with fewer than 2000 frames left, which is why the tests that
        // call this use short ones.
        MixFrames(2000);
        Tick();
        Tick();
    }
    // 0 when no stream is open, as when the current slot is empty or holds a sequence.
    int PlayingId() { return StreamPlayer::NewestId(); }
};

}   // namespace

TEST_F(Music, RequestsSetLoopTypesAndSlots)
{
    struct Case {
        int mode, loopType;
        int loop1, loop2, loop3;
    };
    // A request sets the loop type of its own mode only, and type 7 ends up as 1. Requests 0 and 4
    // put modes 1 and 2 back to type 1 and leave mode 3 alone.
    const Case cases[] = {
        {1, 7, 1, 2, 2}, {2, 2, 2, 2, 2}, {3, 1, 2, 2, 1}, {0, 2, 1, 1, 2}, {4, 1, 1, 1, 2},
    };
    StartSound({});
    MusicManager::RequestMode(3, 2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.loopType);
        // These three requests set every mode to loop type 2 first, so that a value of 1
        // afterwards can only come from the request under test. No tick runs, so this checks what
        // the request itself changes.
        MusicManager::RequestMode(1, 2, 1);
        MusicManager::RequestMode(2, 2, 1);
        MusicManager::RequestMode(3, 2, 1);
        MusicManager::RequestMode(c.mode, c.loopType, 5);
        EXPECT_EQ(MusicManager::RequestedMode(), c.mode);
        EXPECT_EQ(MusicManager::LoopType(1), c.loop1);
        EXPECT_EQ(MusicManager::LoopType(2), c.loop2);
        EXPECT_EQ(MusicManager::LoopType(3), c.loop3);
    }
}

TEST_F(Music, ModesAlternateGoSilentAndRestart)
{
    StartSound({});
    std::string a = Track("M1.wav", 500), b = Track("M2.wav", 500), x = Track("M3.xmi.mp3", 10);
    // The manager starts with mode 4 and settles in mode 0 on its first tick.
    EXPECT_EQ(MusicManager::CurrentMode(), 4);
    Tick();
    EXPECT_EQ(MusicManager::CurrentMode(), 0);

    MusicManager::SetTrack(a.c_str(), 11, 0, 1);
    MusicManager::SetTrack(b.c_str(), 12, 1, 1);
    // A plain .xmi name becomes kind 2, which takes its turn in the slots but opens no stream.
    MusicManager::SetTrack("song.xmi", 13, 0, 2);
    MusicManager::SetTrack(x.c_str(), 14, 1, 2);
    MusicManager::SetTrack(a.c_str(), 0, 0, 3);    // ignored: id 0
    MusicManager::SetTrack(a.c_str(), 15, 2, 3);   // ignored: slot 2
    MusicManager::SetTrack(a.c_str(), 15, 0, 5);   // ignored: mode 5
    EXPECT_EQ(MusicManager::Slot(2, 0)->kind, 2);
    EXPECT_EQ(MusicManager::Slot(2, 1)->kind, 1);   // "xmi" and "mp3": a stream
    EXPECT_EQ(MusicManager::Slot(3, 0)->name, nullptr);

    // Nothing is playing, so there is nothing to fade and the switch happens on the first tick,
    // despite the fade length of 10.
    MusicManager::RequestMode(1, 1, 10);
    Tick();
    EXPECT_EQ(MusicManager::CurrentMode(), 1);
    EXPECT_EQ(PlayingId(), 11);
    EndTrack();
    EXPECT_EQ(PlayingId(), 12);
    EndTrack();
    EXPECT_EQ(PlayingId(), 11);   // loop type 1 alternates

    // A request fades the track; the switch comes one frame after it closed.
    MusicManager::RequestMode(2, 2, 3);
    // The request asks for three fade frames. Mode 1 has to stay current through all of them, and
    // the switch waits for the fourth tick.
    Tick();
    Tick();
    EXPECT_EQ(MusicManager::CurrentMode(), 1);
    Tick();   // third fade step closes the stream
    EXPECT_EQ(MusicManager::CurrentMode(), 1);
    Tick();
    EXPECT_EQ(MusicManager::CurrentMode(), 2);
    EXPECT_EQ(MusicManager::CurrentTrack()->kind, 2);   // the sequence never sounds
    // The sequence holds its slot for a single tick, then slot 1 starts.
    Tick();
    EXPECT_EQ(PlayingId(), 14);
    // Both slots of mode 2 have now had their turn, so loop type 2 stops here where type 1 would
    // go back to slot 0.
    EndTrack();
    Tick();
    EXPECT_EQ(MusicManager::CurrentMode(), 2);   // loop type 2: silent, mode kept
    EXPECT_EQ(PlayingId(), 0);

    // The same mode again starts over from slot 0.
    MusicManager::RequestMode(2, 1, 0);
    Tick();
    EXPECT_EQ(MusicManager::CurrentTrack()->id, 13);
    Tick();
    EXPECT_EQ(PlayingId(), 14);

    // Request 0: after the fade the mode stays and its next slot plays.
    MusicManager::RequestMode(0, 1, 0);
    // A fade length of 0 still takes a tick: the first closes track 14, the second moves on to
    // slot 0 again.
    Tick();
    Tick();
    EXPECT_EQ(MusicManager::CurrentMode(), 2);
    EXPECT_EQ(MusicManager::CurrentTrack()->id, 13);
    // Request 4: silence.
    Tick();
    // Request 4 ends in mode 0, not in a mode 4, the same state the manager reached after its
    // first tick.
    MusicManager::RequestMode(4, 1, 0);
    Tick();
    Tick();
    EXPECT_EQ(MusicManager::CurrentMode(), 0);
    EXPECT_EQ(PlayingId(), 0);
}

TEST_F(Music, MissingFileSkipsItsSlotAndVolumeReachesTheStream)
{
    StartSound({});
    std::string b = Track("M2.wav", 44100);
    MusicManager::SetTrack((dir + "nothere.wav").c_str(), 21, 0, 1);
    MusicManager::SetTrack(b.c_str(), 22, 1, 1);
    // Set before anything plays, so the volume has to be kept and applied when the stream opens:
    // 90 * 16 = 1440.
    MusicManager::SetVolume(90);
    MusicManager::RequestMode(1, 1, 0);
    Tick();
    // The file that cannot be opened costs one tick of silence; the next tick goes on to slot 1.
    EXPECT_EQ(PlayingId(), 0);
    Tick();
    EXPECT_EQ(PlayingId(), 22);
    EXPECT_EQ(StreamPlayer::Volume16(22), 90 * 16);
    // Reaches the open stream at once, without a tick. With MusicVolume at 6 this is 6 * 127 / 11
    // = 69, or 1104 in sixteenths.
    MusicManager::SetVolume(MusicVolume * 127 / 11);
    EXPECT_EQ(StreamPlayer::Volume16(22), (6 * 127 / 11) * 16);
    // Clearing a mode has to give memory back as well as empty its slots, so the count of live
    // blocks must drop.
    int32_t live = MemLiveCount();
    MusicManager::ClearMode(1);
    EXPECT_LT(MemLiveCount(), live);
    EXPECT_EQ(MusicManager::Slot(1, 1)->name, nullptr);
}

TEST_F(Music, OnlySlotOneFilledRepeatsWithAGap)
{
    StartSound({});
    std::string b = Track("M2.wav", 500);
    MusicManager::SetTrack(b.c_str(), 22, 1, 1);
    MusicManager::RequestMode(1, 1, 0);
    Tick();
    EXPECT_EQ(PlayingId(), 0);   // slot 0 empty
    Tick();
    EXPECT_EQ(PlayingId(), 22);
    EndTrack();   // closes it; slot 0 again: nothing
    EXPECT_EQ(PlayingId(), 0);
    Tick();
    EXPECT_EQ(PlayingId(), 22);
}

namespace {

// 20000 frames are far more than these tests mix, so an effect plays until it is stopped.
datakit::SoundBankEntry Effect(int n)
{
    datakit::SoundBankEntry e;
    e.effect = n;
    e.bytes = ConstantWav(20000, 100);
    return e;
}

}   // namespace

TEST_F(Streams, VolumeScalesOfTheFrontEnds)
{
    StartSound({Effect(1), Effect(2), Effect(3)});
    struct Case {
        int level, volume;
    };
    // Levels run from 0 to 11 and become level * 127 / 11, so 6 gives 69; anything above 11 is
    // held at 127. The front ends centre at pan 63.
    const Case levels[] = {{0, 0}, {6, 69}, {11, 127}, {80, 127}};
    for (const Case& c : levels) {
        SCOPED_TRACE(c.level);
        PlayEffect(1, c.level);
        EXPECT_EQ(EffectPlayer::NewestVolume(1), c.volume);
        EXPECT_EQ(EffectPlayer::NewestPan(1), 63);
    }
    StopAllEffects();

    EffectVolume = 11;
    struct Pos {
        int x, y, volume, pan;
    };
    // The values fit volume 127 - 127 * distance / 512 and pan 63 + dx / 8 in whole numbers. At
    // 256 to the right that is 127 - 63 = 64 and 63 + 32 = 95; at 300 below, 127 - 74 = 53 with
    // the pan unmoved.
    const Pos pos[] = {{1000 + 511, 500, 1, 63 + 63},
                       {1000 + 256, 500, 64, 95},
                       {1000 - 256, 500, 64, 31},
                       {1000, 500 + 300, 53, 63},
                       {1000, 500, 127, 63}};
    for (const Pos& p : pos) {
        SCOPED_TRACE(p.x * 10000 + p.y);
        PlayPositionalEffectAt(2, p.x, p.y, 1000, 500);
        EXPECT_EQ(EffectPlayer::NewestVolume(2), p.volume);
        EXPECT_EQ(EffectPlayer::NewestPan(2), p.pan);
        StopEffect(2);
    }
    // Distance 512 is already out of range. In the second call neither offset reaches 512, but
    // together they do, so no sample starts for either.
    PlayPositionalEffectAt(3, 1000 + 512, 500, 1000, 500);
    PlayPositionalEffectAt(3, 1000 + 400, 500 + 400, 1000, 500);
    EXPECT_TRUE(EffectPlayer::IsDone(3));

    // The listener is the hero's role slot.
    int keptHero = HeroSlot;
    // The hero's slot number and the slot itself are globals shared with other tests, so both are
    // saved here and put back below.
    RoleSlot keptSlot = RoleSlots[5];
    HeroSlot = 5;
    RoleSlots[5].x = 1000;
    RoleSlots[5].y = 500;
    PlayPositionalEffect(2, 1000 - 256, 500);
    EXPECT_EQ(EffectPlayer::NewestVolume(2), 64);
    EXPECT_EQ(EffectPlayer::NewestPan(2), 31);
    StopEffect(2);
    PlayPositionalEffect(2, 1000, 500 + 512);
    EXPECT_TRUE(EffectPlayer::IsDone(2));
    // With no hero there is no listener, and a positional effect is dropped even at distance 0.
    HeroSlot = -1;
    PlayPositionalEffect(2, 1000, 500);
    EXPECT_TRUE(EffectPlayer::IsDone(2));
    HeroSlot = keptHero;
    RoleSlots[5] = keptSlot;

    EffectVolume = 6;
    SoundRecord rec{3, 0, 0};
    SGPlaySoundRecord(&rec);
    // Playing a record writes the current EffectVolume into it, over the 0 it started with.
    EXPECT_EQ(rec.volume, 6);
    EXPECT_EQ(EffectPlayer::NewestVolume(3), 69);
    EXPECT_FALSE(SGIsSoundRecordDone(&rec));
    EXPECT_TRUE(SGIsSoundRecordDone(nullptr));
    SGPlaySound(3);   // restarts: still one sample
    EXPECT_EQ(EffectPlayer::ActiveCount(), 1);
    SoundRecord off{3, 1, 0};
    // Clears the earlier play of effect 3, so that the done check below speaks for this record
    // alone. Its second value of 1 keeps it from sounding, yet its volume is still filled in.
    StopAllEffects();
    SGPlaySoundRecord(&off);
    EXPECT_EQ(off.volume, 6);
    EXPECT_TRUE(SGIsSoundDone(3));
    SGPlaySoundRecord(nullptr);
}

TEST_F(Streams, AllSoundsDoneBeforeAnyPlay)
{
    StartSound({Effect(1)});
    EXPECT_TRUE(SGAllSoundsDone());
    PlayEffect(1, 6);
    EXPECT_FALSE(SGAllSoundsDone());
}
