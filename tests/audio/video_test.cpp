// Video: clips written at test time (FFV1 in NUT), the clip object's frame
// numbers and pixels, refusals, and the main loop's video turn.
#include <unistd.h>

#include <cstring>

#include "audio_fixture.h"
#include "platform/display.h"
#include "platform/win.h"
#include "shell/DDraw.h"
#include "shell/Registry.h"
#include "shell/main.h"

namespace {

// The layout's digits are the bits of red, green and blue. In 565, frame 3 has red 24, green 231
// and blue 100, which become 3, 57 and 12 and pack to 0x1F2C. Red rises by 8 a frame, one step of
// a 5-bit channel, so neighbouring frames differ in every layout; frame numbers must stay at 31 or
// below to fit 8 bits.
uint16_t Pack(int layout, int r, int g, int b)
{
    switch (layout) {
    case 555: return (uint16_t)(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    case 556: return (uint16_t)(((r >> 3) << 11) | ((g >> 3) << 6) | (b >> 2));
    case 655: return (uint16_t)(((r >> 2) << 10) | ((g >> 3) << 5) | (b >> 3));
    default: return (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
}

// Frame k of a test clip.
uint16_t FrameColour(int layout, int k) { return Pack(layout, 8 * k, 255 - 8 * k, 100); }

// A plain global because a window procedure has no place for a test's own state; the test sets it
// to 0 before it counts.
int g_closes = 0;
// Answers every message with 0 and passes none on, so WM_CLOSE is only counted and the test
// destroys the window itself.
LRESULT CountingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CLOSE) g_closes++;
    return 0;
}

// Puts the video globals into a known state around each test: the headless display settings, the
// pixel layout, the primary surface and the clips' output.
class Video : public AudioWorld {
protected:
    // A 640 by 480 picture filled with a marker value, so pixels that a copy did not touch can be
    // recognised.
    std::vector<uint16_t> screen = std::vector<uint16_t>(640 * 480, 0x1234);

    void SetUp() override
    {
        AudioWorld::SetUp();
        setenv("ROVGAME_HEADLESS", "1", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The variables above must be in place before the settings are read again.
        ReloadHeadlessSettings();
        BinkSurfaceType = 565;
    }
    void TearDown() override
    {
        // The clip is stopped first, while the surface it draws to and the sound driver still
        // exist. The clips' output is cleared before the base class takes the sound down.
        StopVideo();
        MainFlags = 0;
        if (DDraw.Primary) {
            DDraw.Primary->Release();
            DDraw.Primary = nullptr;
        }
        DDraw.PrimaryPitch = DDraw.PrimaryHeight = 0;
        cBinkClip::SetupOutput(nullptr, 0, nullptr);
        AudioWorld::TearDown();
    }
    std::string Clip(const char* name, int w, int h, int frames, int fps, int tone = 0)
    {
        std::string path = dir + name;
        EXPECT_TRUE(datakit::WriteTestClip(path, w, h, frames, fps, tone != 0));
        return path;
    }
};

}   // namespace

TEST_F(Video, ClipCountsFramesAndKeepsTheLast)
{
    StartSound({});
    cBinkClip::SetupOutput(nullptr, 0, EffectPlayer::DriverHandle());
    std::string path = Clip("a.nut", 64, 48, 3, 1, 1);
    cBinkClip clip;
    EXPECT_EQ(clip.FrameNumber(), -1);
    EXPECT_FALSE(clip.Wait());
    // Open returns 0 here and also when it refuses a clip, so IsOpen is what tells success from
    // failure.
    EXPECT_EQ(clip.Open(path.c_str(), 0, 100, nullptr), 0);
    ASSERT_TRUE(clip.IsOpen()) << clip.ErrorText();
    EXPECT_EQ(clip.FrameNumber(), 1);
    EXPECT_FALSE(clip.Wait());   // the first frame is always due
    // DecodeFrame returns 1 while more frames follow and -1 from the last one on. The third call
    // still draws the last frame, and the fourth draws it once more instead of failing.
    const int want[] = {1, 1, -1, -1};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(clip.DecodeFrame(screen.data(), 640 * 2, 480, 0, 0), want[k]);
        int shown = k < 3 ? k : 2;
        EXPECT_EQ(screen[0], FrameColour(565, shown));
        EXPECT_EQ(screen[47 * 640 + 63], FrameColour(565, shown));
        EXPECT_EQ(screen[64], 0x1234);         // right of the picture: untouched
        EXPECT_EQ(screen[48 * 640], 0x1234);   // below it
        // Names the frame to be decoded next, counted from 1: 2 and 3 after the first two calls,
        // then held at 3.
        EXPECT_EQ(clip.FrameNumber(), k < 2 ? k + 2 : 3);
        // At one frame a second the next frame is not due yet.
        if (k == 0) {
            EXPECT_TRUE(clip.Wait());
        }
    }
    EXPECT_GT(AudioVideoQueued(), 0);   // the tone went to the mixer's video queue
    std::vector<int16_t> out = MixFrames(1000);
    EXPECT_NE(out[2 * 10], 0);
    EXPECT_EQ(clip.Close(), 1);
    // A second Close is harmless and returns 0 because nothing was open.
    EXPECT_EQ(clip.Close(), 0);
    EXPECT_EQ(clip.FrameNumber(), -1);
    EXPECT_EQ(AudioVideoQueue(out.data(), 10), 0);   // closing the clip closed its sound
}

TEST_F(Video, CopiesInEveryLayoutClippedToTheDestination)
{
    std::string path = Clip("b.nut", 64, 48, 1, 10);
    for (int layout : {555, 556, 565, 655}) {
        SCOPED_TRACE(layout);
        BinkSurfaceType = layout;
        cBinkClip clip;
        clip.Open(path.c_str(), 0, 100, nullptr);
        ASSERT_TRUE(clip.IsOpen()) << clip.ErrorText();
        // Drawn at column 8, row 10, only 32 by 20 of the 64 by 48 pixels fit. The first and last
        // visible pixels must be set, while those just left of and above the picture keep the
        // marker.
        std::vector<uint16_t> small(40 * 30, 0x1234);   // narrower and shorter than the picture
        // The clip has a single frame, so its first decode already reports the end.
        EXPECT_EQ(clip.DecodeFrame(small.data(), 40 * 2, 30, 8, 10), -1);
        EXPECT_EQ(small[10 * 40 + 8], FrameColour(layout, 0));
        EXPECT_EQ(small[29 * 40 + 39], FrameColour(layout, 0));
        EXPECT_EQ(small[10 * 40 + 7], 0x1234);
        EXPECT_EQ(small[9 * 40 + 8], 0x1234);
    }
    Surface* s555 = Surface::Create(640, 480, FormatOfLayout(555));
    cBinkClip::SetupOutput(s555, 0, nullptr);
    // The layout is taken from the surface handed over, replacing the 655 left by the loop.
    EXPECT_EQ(BinkSurfaceType, 555);
    s555->Release();
}

TEST_F(Video, BadClipsAreRefusedWithAText)
{
    // A valid clip, but 648 pixels wide, so its size is the reason for the refusal. The others are
    // noise, a missing file and a directory.
    std::string big = Clip("big.nut", 648, 480, 1, 10);
    std::string junk = dir + "junk.bik";
    ASSERT_TRUE(datakit::WriteFile(junk, std::vector<uint8_t>(5000, 0x42)));
    for (const std::string& p : {big, junk, dir + "missing.bik", dir}) {
        SCOPED_TRACE(p);
        cBinkClip clip;
        EXPECT_EQ(clip.Open(p.c_str(), 0, 100, nullptr), 0);
        EXPECT_FALSE(clip.IsOpen());
        EXPECT_NE(clip.ErrorText()[0], 0);
        // A refused clip must stay usable as an object: it never asks to wait, and decoding
        // reports the end.
        EXPECT_FALSE(clip.Wait());
        EXPECT_EQ(clip.DecodeFrame(screen.data(), 1280, 480, 0, 0), -1);
    }
    cBinkClip clip;
    EXPECT_EQ(clip.Open(nullptr, 0, 100, nullptr), 0);
    EXPECT_FALSE(clip.IsOpen());
}

namespace {

// Builds a script command: the byte 0x55, a zero byte, the name, the mark %Q, then bytes that
// belong to whatever follows. The zero is added as a character because a string literal would end
// at it.
std::vector<uint8_t> VideoCommand(const std::string& name, const char* after = "\x01\x02")
{
    std::string bytes = std::string("\x55", 1) + std::string(1, '\0') + name + "%Q" + after;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}   // namespace

TEST_F(Video, StepVideoPlaysToTheEndIntoThePrimary)
{
    DDraw.Primary = Surface::Create(640, 480, FormatOfLayout(565), true);
    ASSERT_NE(DDraw.Primary, nullptr);
    DDraw.PrimaryPitch = 1280;
    DDraw.PrimaryHeight = 480;
    cBinkClip::SetupOutput(DDraw.Primary, 0, nullptr);
    // PlayVideo looks for the name in the Video directory below InstallRoot.
    snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
    ASSERT_TRUE(datakit::MakeDirs(dir + "Video"));
    Clip("Video/intro.nut", 32, 32, 4, 200);
    std::vector<uint8_t> script = VideoCommand("INTRO.NUT");   // found ignoring case
    const uint8_t* cursor = script.data();
    int position = 0;
    EXPECT_EQ(PlayVideo(&cursor, &position, script.data() + script.size()), 1);
    // Two leading bytes, nine for the name and two for %Q make 13, which leaves the cursor on the
    // first byte after the command.
    EXPECT_EQ(position, 2 + 9 + 2);
    EXPECT_EQ(*cursor, 0x01);
    EXPECT_TRUE(MainFlags & VideoPlaying);
    EXPECT_EQ(VideoPitch, 1280);
    EXPECT_EQ(VideoFrame(), 1);
    EXPECT_TRUE(SetVideoOverlay(9001, 2));
    std::vector<int> seen;
    // The turn limit turns a clip that never ends into a failure instead of a hang. Only changes
    // are recorded, since a turn may pass before the next frame is due.
    for (int turn = 0; turn < 5000 && (MainFlags & VideoPlaying); turn++) {
        StepVideo();
        if (seen.empty() || seen.back() != VideoFrame()) seen.push_back(VideoFrame());
    }
    // Frame 1 is missing because the first step draws it and moves on to 2; -1 appears once the
    // clip is gone.
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, -1}));
    EXPECT_FALSE(MainFlags & VideoPlaying);
    EXPECT_EQ(PlayingClip, nullptr);
    // Frames are numbered from 0 in FrameColour, so the fourth and last is 3. Pixel 32 lies just
    // right of the 32-pixel picture and stays black.
    EXPECT_EQ(DDraw.Primary->Pixels()[0], FrameColour(565, 3));
    EXPECT_EQ(DDraw.Primary->Pixels()[32], 0);
    EXPECT_FALSE(SetVideoOverlay(9001, 2));
    StepVideo();   // nothing plays: nothing happens
}

TEST_F(Video, UnopenableOrEmptyNameEndsOnTheFirstStepUndrawn)
{
    DDraw.Primary = Surface::Create(640, 480, FormatOfLayout(565), true);
    snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
    DDraw.Primary->Pixels()[0] = 0x4321;
    for (const char* name : {"", "nothere.bik"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> script = VideoCommand(name);
        const uint8_t* cursor = script.data();
        int position = 0;
        PlayVideo(&cursor, &position, script.data() + script.size());
        // The cursor moves past the whole command even when no clip opens, so the script can go
        // on.
        EXPECT_EQ(position, (int)(4 + strlen(name)));
        // A failed open still counts as playing until the next step, which ends it and leaves the
        // primary's pixel as it was.
        EXPECT_TRUE(MainFlags & VideoPlaying);
        EXPECT_NE(PlayingClip->ErrorText()[0], 0);
        StepVideo();
        EXPECT_FALSE(MainFlags & VideoPlaying);
        EXPECT_EQ(VideoFrame(), -1);
        EXPECT_EQ(DDraw.Primary->Pixels()[0], 0x4321);
    }
    // A name without its "%Q" stops at the script's end.
    std::vector<uint8_t> script = {0x55, 0x00, 'a', 'b', 'c'};
    const uint8_t* cursor = script.data();
    int position = 0;
    PlayVideo(&cursor, &position, script.data() + script.size());
    EXPECT_EQ(cursor, script.data() + script.size());
    EXPECT_EQ(position, 5);
    StopVideo();
}

TEST_F(Video, StopWithTheQuitBitClosesTheWindow)
{
    MainWindow = CreatePlatformWindow("RovTest", "RovTest", 640, 480, CountingProc, nullptr);
    snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
    ASSERT_TRUE(datakit::MakeDirs(dir + "Video"));
    // 50 frames at 10 a second last five seconds, so the clip is still running when it is stopped.
    Clip("Video/a.nut", 16, 16, 50, 10);
    std::vector<uint8_t> script = VideoCommand("a.nut");
    const uint8_t* cursor = script.data();
    int position = 0;
    PlayVideo(&cursor, &position, script.data() + script.size());
    ASSERT_TRUE(PlayingClip && PlayingClip->IsOpen());
    StepVideo();   // no primary surface: the frame still advances
    EXPECT_EQ(VideoFrame(), 2);
    g_closes = 0;
    StopVideo();   // Esc
    EXPECT_EQ(g_closes, 0);
    EXPECT_FALSE(MainFlags & VideoPlaying);
    // The first PlayVideo moved the cursor past the command, so it is set back to play the same
    // one again.
    cursor = script.data();
    PlayVideo(&cursor, &position, script.data() + script.size());
    // Only this bit makes the difference: the stop before it sent no WM_CLOSE, this one sends
    // exactly one, and it has arrived by the time StopVideo returns.
    MainFlags |= MAINFLAG_QUIT;
    StopVideo();
    EXPECT_EQ(g_closes, 1);
    EXPECT_FALSE(MainFlags & VideoPlaying);
    DestroyWindow(MainWindow);
    MainWindow = nullptr;
}
