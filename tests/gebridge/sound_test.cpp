// The GE layer's music and effect calls and the screenshot key.
#include <sys/stat.h>

#include <filesystem>

#include "audio/audio_fixture.h"
#include "ge/GeBridge.h"
#include "ge/GeHooks.h"
#include "ge/ge.h"
#include "graphics/picput.h"
#include "map/map.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/misc.h"

namespace {

class GeSound : public AudioWorld {
protected:
    void SetUp() override
    {
        AudioWorld::SetUp();
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
        mkdir((dir + "Music").c_str(), 0755);
        MusicFade = 0;
        EventMusicAtHandOver = 0;
    }
    void TearDown() override
    {
        MusicManager::Reset();
        InstallRoot[0] = 0;
        AudioWorld::TearDown();
    }
    void Track(const char* name) { ASSERT_TRUE(datakit::WriteFile(dir + "Music/" + name, ConstantWav(44100, 3000))); }
    // Sound ticks until the manager has a current track, at most n.
    void TickUntilPlaying(int n)
    {
        for (int i = 0; i < n && !MusicManager::CurrentTrack()->name; ++i) Tick();
    }
};

datakit::SoundBankEntry Effect(int n)
{
    datakit::SoundBankEntry e;
    e.effect = n;
    e.bytes = ConstantWav(20000, 100);
    return e;
}

}   // namespace

// A one-name request, as the title page makes, plays its track.
TEST_F(GeSound, SingleNameRequestPlays)
{
    StartSound({});
    Track("M001.wav");
    PlayGeMusic("M001.wav", "", 1);
    const MusicTrack* slot0 = MusicManager::Slot(MUSIC_GE, 0);
    ASSERT_NE(slot0, nullptr);
    ASSERT_NE(slot0->name, nullptr);
    EXPECT_GT(slot0->id, 0);
    EXPECT_EQ(MusicManager::Slot(MUSIC_GE, 1)->name, nullptr);
    TickUntilPlaying(4);
    EXPECT_EQ(MusicManager::CurrentMode(), MUSIC_GE);
    ASSERT_NE(MusicManager::CurrentTrack()->name, nullptr);
    EXPECT_NE(std::string(MusicManager::CurrentTrack()->name).find("M001.wav"), std::string::npos);
    EXPECT_EQ(StreamPlayer::NewestId(), slot0->id);
    EXPECT_FALSE(StreamPlayer::IsDone(slot0->id));
    EXPECT_EQ(MusicManager::LoopType(MUSIC_GE), 1);

    // Two names fill both slots under different ids; no loop flag plays them once.
    Track("F1.wav");
    Track("F2.wav");
    ASSERT_EQ(PlayMusicTracks("F1.wav", "F2.wav", 0, MUSIC_GE), 1);
    EXPECT_GT(MusicManager::Slot(MUSIC_GE, 1)->id, 0);
    EXPECT_NE(MusicManager::Slot(MUSIC_GE, 0)->id, MusicManager::Slot(MUSIC_GE, 1)->id);
    EXPECT_EQ(MusicManager::LoopType(MUSIC_GE), 2);
    // An empty first name does nothing.
    EXPECT_EQ(PlayMusicTracks("", "F2.wav", 1, MUSIC_GE), 0);
    EXPECT_NE(MusicManager::Slot(MUSIC_GE, 0)->name, nullptr);
}

TEST_F(GeSound, LeavingGeMusicGoesBackToTheMapOrTheEvent)
{
    StartSound({});
    Track("M001.wav");
    PlayGeMusic("M001.wav", "M001.wav", 1);
    TickUntilPlaying(4);
    ASSERT_EQ(MusicManager::CurrentMode(), MUSIC_GE);
    // No map music entry: the map mode is requested in its place.
    LeaveGeMusic();
    EXPECT_EQ(MusicManager::Slot(MUSIC_GE, 0)->name, nullptr);
    EXPECT_EQ(MusicManager::RequestedMode(), MUSIC_MAP);

    // Event music at the hand-over comes back with the flag set and the fade spent.
    PlayGeMusic("M001.wav", "", 1);
    for (int i = 0; i < 400 && MusicManager::CurrentMode() != MUSIC_GE; ++i) Tick();
    ASSERT_EQ(MusicManager::CurrentMode(), MUSIC_GE);
    EventMusicAtHandOver = 1;
    EventMusic = {0, 1, 2};
    MusicFade = 9;
    LeaveGeMusic();
    EXPECT_EQ(EventMusic.on, 1);
    EXPECT_EQ(MusicFade, 0);
    EXPECT_EQ(MusicManager::RequestedMode(), MUSIC_EVENT);
    EXPECT_GT(MusicManager::Slot(MUSIC_EVENT, 0)->id, 0);
    for (int i = 0; i < 400 && MusicManager::CurrentMode() == MUSIC_GE; ++i) Tick();
    EXPECT_EQ(MusicManager::CurrentMode(), MUSIC_EVENT);
    EventMusic = {};
    EventMusicAtHandOver = 0;

    // Not in GE music: nothing happens.
    MusicManager::RequestMode(MUSIC_SILENCE_REQUEST, 1, 0);
    LeaveGeMusic();
    EXPECT_EQ(MusicManager::RequestedMode(), MUSIC_SILENCE_REQUEST);
}

// A new game from the title page silences the map music: its slots are cleared
// and the map mode is requested again, so the track fades into silence.
TEST_F(GeSound, SilencingMapMusicClearsItsSlots)
{
    StartSound({});
    Track("M002.wav");
    ASSERT_EQ(PlayMusicTracks("M002.wav", "", 1, MUSIC_MAP), 1);
    TickUntilPlaying(4);
    ASSERT_EQ(MusicManager::CurrentMode(), MUSIC_MAP);
    ASSERT_NE(MusicManager::Slot(MUSIC_MAP, 0)->name, nullptr);
    SilenceMapMusic();
    EXPECT_EQ(MusicManager::Slot(MUSIC_MAP, 0)->name, nullptr);
    EXPECT_EQ(MusicManager::RequestedMode(), MUSIC_MAP);
    for (int i = 0; i < 400 && MusicManager::CurrentTrack()->name; ++i) Tick();
    EXPECT_EQ(MusicManager::CurrentTrack()->name, nullptr);
}

TEST_F(GeSound, EffectLevelsAndSettings)
{
    StartSound({Effect(1), Effect(2)});
    struct Case {
        int level, volume;
    };
    for (const Case& c : {Case{0, 0}, Case{6, 69}, Case{11, 127}}) {
        SCOPED_TRACE(c.level);
        GePlayEffect(1, c.level);
        EXPECT_EQ(EffectPlayer::NewestVolume(1), c.volume);
        EXPECT_EQ(EffectPlayer::NewestPan(1), 63);
        EXPECT_EQ(GeIsEffectDone(1), 0);
        GeStopEffect(1);
        EXPECT_EQ(GeIsEffectDone(1), 1);
    }
    EXPECT_EQ(GeSoundsIdle(), 1);
    GePlaySound(2);
    EXPECT_EQ(GeSoundsIdle(), 0);

    // The settings bind to their own words holding 80 and apply to every effect.
    GeMusicVolume = GeEffectVolume = nullptr;
    int kept = GeMode;
    GeMode = -1;
    ApplySoundSettings();
    ASSERT_NE(GeMusicVolume, nullptr);
    ASSERT_NE(GeEffectVolume, nullptr);
    EXPECT_EQ(*GeMusicVolume, 80);
    EXPECT_EQ(MusicManager::Volume(), 80);
    EXPECT_EQ(EffectPlayer::NewestVolume(2), 80);
    EXPECT_EQ(GeSoundsIdle(), 0);   // the engine had not started: nothing stops
    *GeMusicVolume = 30;
    GeMode = 0;
    ApplySoundSettings();
    EXPECT_EQ(MusicManager::Volume(), 30);
    EXPECT_EQ(GeSoundsIdle(), 1);   // started: effects stop, GE music falls silent
    EXPECT_EQ(MusicManager::RequestedMode(), MUSIC_GE);
    GeMode = kept;
}

TEST(GeScreenshot, NextFreeNumberIsWritten)
{
    char tmpl[] = "/tmp/geshot-XXXXXX";
    const char* p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    std::string dir = std::string(p) + "/";
    std::snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
    mkdir((dir + "ScrnShot").c_str(), 0755);
    for (int n = 0; n < 5; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "ScrnShot/%05d.bmp", n);
        ASSERT_TRUE(datakit::WriteFile(dir + name, std::vector<uint8_t>(10, 1)));
    }
    std::vector<uint16_t> frame(640 * 480, 0x7FFF);
    uint16_t* kept = FramePixels;
    FramePixels = frame.data();
    int written = TakeScreenshot();
    FramePixels = kept;
    std::error_code ec;
    if (DiskFreeMB() <= 64) {
        std::filesystem::remove_all(dir, ec);
        GTEST_SKIP() << "too little free disk for a screenshot";
    }
    EXPECT_EQ(written, 1);
    EXPECT_EQ(std::filesystem::file_size(dir + "ScrnShot/00005.bmp", ec), 54u + 640u * 480u * 3u);
    EXPECT_EQ(std::filesystem::file_size(dir + "ScrnShot/00004.bmp", ec), 10u);
    InstallRoot[0] = 0;
    std::filesystem::remove_all(dir, ec);
}
