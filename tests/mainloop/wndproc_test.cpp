#include <vector>
#include <sys/stat.h>
#include "graphics/picput.h"
#include "mainloop_fixture.h"
#include "platform/display.h"
#include "shell/Registry.h"

namespace {

LRESULT Send(UINT msg, WPARAM wp, LPARAM lp = 0) { return SendMessage(MainWindow, msg, wp, lp); }

TEST_F(MainLoop, F8ReleaseTogglesThePause)
{
    Send(WM_KEYUP, VK_F8);
    EXPECT_EQ(GameRunning, 0);
    Send(WM_KEYUP, VK_F8);
    EXPECT_EQ(GameRunning, 1);
    Send(WM_KEYDOWN, VK_F8);   // only the release counts
    EXPECT_EQ(GameRunning, 1);
}

TEST_F(MainLoop, EscapeStopsOnlyAPlayingVideo)
{
    MainFlags |= VideoPlaying;
    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_NE(MainFlags & VideoPlaying, 0u);
    Send(WM_KEYUP, VK_ESCAPE);
    EXPECT_EQ(MainFlags & VideoPlaying, 0u);
    Send(WM_KEYUP, VK_ESCAPE);   // no video: nothing happens
    EXPECT_EQ(MainFlags, 0u);
    EXPECT_TRUE(IsWindow(MainWindow));
}

TEST_F(MainLoop, AltEnterTogglesFocusStateWithoutTheStoryGate)
{
    ASSERT_FALSE(CheckFlag(1));
    Send(WM_SYSKEYDOWN, VK_RETURN);
    EXPECT_EQ(WindowActive, 0);
    EXPECT_EQ(Minimized, 1);
    EXPECT_EQ(FrameInterval, 0u);
    Send(WM_SYSKEYDOWN, 0x100 | VK_RETURN);   // only the low byte is the key
    EXPECT_EQ(WindowActive, 1);
    EXPECT_EQ(Minimized, 0);
    EXPECT_EQ(FrameInterval, 35u);
    Send(WM_SYSKEYDOWN, VK_F8);
    EXPECT_EQ(WindowActive, 1);
}

struct GateCase {
    UINT msg;
    WPARAM wp;
    int flag1;
    int quitFromTitle;
    int activeAfter;   // starting active
};

TEST_F(MainLoop, SizeAndActivateAppAreGatedByStoryFlagOne)
{
    const GateCase cases[] = {
        {WM_ACTIVATEAPP, 0, 0, 0, 1},       {WM_ACTIVATEAPP, 0, 1, 0, 0},
        {WM_ACTIVATEAPP, 0x10000, 1, 0, 0},   // only the low 16 bits count
        {WM_ACTIVATEAPP, 0, 1, 1, 0},         // QuitFromTitle gates only WM_SIZE
        {WM_SIZE, SIZE_MINIMIZED, 0, 0, 1}, {WM_SIZE, SIZE_MINIMIZED, 1, 0, 0},
        {WM_SIZE, SIZE_MAXSHOW, 1, 0, 0},   {WM_SIZE, SIZE_MAXHIDE, 1, 0, 0},
        {WM_SIZE, SIZE_MINIMIZED, 1, 1, 1}, {WM_SIZE, 7, 1, 0, 1},
    };
    for (const GateCase& c : cases) {
        WindowActive = 1;
        Minimized = 0;
        PutFlag(1, c.flag1);
        QuitFromTitle = c.quitFromTitle;
        Send(c.msg, c.wp);
        EXPECT_EQ(WindowActive, c.activeAfter) << c.msg << " " << c.wp << " " << c.flag1;
    }
    // And back: restore and maximise activate, with the flag.
    for (WPARAM kind : {SIZE_RESTORED, SIZE_MAXIMIZED}) {
        WindowActive = 0;
        Minimized = 1;
        QuitFromTitle = 0;
        SetFlag(1);
        Send(WM_SIZE, kind);
        EXPECT_EQ(WindowActive, 1);
        EXPECT_EQ(Minimized, 0);
    }
    WindowActive = 0;
    Send(WM_ACTIVATEAPP, 1);
    EXPECT_EQ(WindowActive, 1);
    ClearFlag(1);
}

TEST_F(MainLoop, TheFourSystemCommandsAreSwallowed)
{
    for (WPARAM sc : {SC_MOUSEMENU, SC_TASKLIST, SC_SCREENSAVE, SC_MONITORPOWER})
        EXPECT_EQ(Send(WM_SYSCOMMAND, sc), 1) << sc;
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_MOUSEMENU + 1), 0);
    EXPECT_EQ(Send(WM_SYSCOMMAND, 0xF060), 0);
}

std::vector<std::string> Asked;
int Present = 0;
int Probe(const char* path)
{
    Asked.push_back(path);
    return (int)Asked.size() <= Present;
}

TEST_F(MainLoop, ScreenshotNeedsStoryFlagOneAndTakesTheNextFreeNumber)
{
    static uint16_t frame[640 * 480];
    for (int i = 0; i < 640 * 480; ++i) frame[i] = (uint16_t)i;
    uint16_t* savedPixels = FramePixels;
    FramePixels = frame;
    std::string root = TempCwd::dir + "/game/";
    mkdir(root.c_str(), 0755);
    mkdir((root + "ScrnShot").c_str(), 0755);
    snprintf(InstallRoot, sizeof InstallRoot, "%s", root.c_str());
    Asked.clear();
    Present = 2;
    SetScreenshotProbe(Probe);

    Send(WM_KEYUP, 0x50);
    EXPECT_TRUE(Asked.empty());   // not initialised: no screenshot

    SetFlag(1);
    Send(WM_KEYUP, 0x50);
    ASSERT_EQ(Asked.size(), 3u);
    EXPECT_EQ(Asked[0], root + "ScrnShot\\00000.bmp");
    EXPECT_EQ(Asked[2], root + "ScrnShot\\00002.bmp");
    struct stat st;
    ASSERT_EQ(stat((root + "ScrnShot/00002.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 54 + 640 * 480 * 3);

    // Every number taken: nothing is written or replaced.
    Asked.clear();
    Present = 1 << 30;
    EXPECT_EQ(TakeScreenshot(), 0);
    EXPECT_EQ(Asked.size(), 99998u);
    EXPECT_EQ(Asked.back(), root + "ScrnShot\\99997.bmp");

    // Without the probe the files themselves count.
    SetScreenshotProbe(nullptr);
    EXPECT_EQ(TakeScreenshot(), 1);
    EXPECT_EQ(stat((root + "ScrnShot/00000.bmp").c_str(), &st), 0);
    EXPECT_EQ(TakeScreenshot(), 1);
    EXPECT_EQ(stat((root + "ScrnShot/00001.bmp").c_str(), &st), 0);
    FramePixels = savedPixels;
    InstallRoot[0] = 0;
}

// Paused, the loop shows the pause screen once a frame's time and waits in
// between; each showing counts as a frame (scripts, captures, the frame
// limit) but runs none of the game.
TEST_F(MainLoop, PauseScreenIsPacedLikeAFrame)
{
    GameRunning = 0;
    AdvanceFixedClock(1000);
    int code = 0;
    uint32_t start = timeGetTime();
    long before = FramesRun;
    uint32_t lastFrame = LastFrameTime;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(MainLoopTurn(&code), LOOP_PAUSE);
    uint32_t passed = timeGetTime() - start;
    long shown = FramesRun - before;
    EXPECT_GE(shown, 40);
    EXPECT_LE(shown, 51);
    EXPECT_GE(passed, (uint32_t)(shown - 1) * 35u);   // no showing comes early
    EXPECT_EQ(LastFrameTime, lastFrame);              // no game frame ran
    EXPECT_EQ(ClockStep, 0);
    EXPECT_EQ(MemLiveCount(), 0);   // its text buffer goes back each time
}

TEST_F(MainLoop, FrameLimitEndsAPausedRun)
{
    setenv("ROVGAME_FRAMES", "5", 1);
    ReloadHeadlessSettings();
    GameRunning = 0;
    int code = -1, turns = 0;
    while (MainLoopTurn(&code) != LOOP_QUIT && turns < 1000) ++turns;
    EXPECT_LT(turns, 1000);
    EXPECT_EQ(FramesRun, 5);
    EXPECT_FALSE(IsWindow(MainWindow));
    unsetenv("ROVGAME_FRAMES");
    ReloadHeadlessSettings();
    MemStart();   // the fixture's TearDown stops it again
}

// In a window the desktop is shared: losing the focus stops the sound and
// the fonts but leaves the window where it is; full screen it is minimised.
TEST_F(MainLoop, FocusLossMinimisesOnlyTheFullScreen)
{
    SetFlag(1);
    for (bool windowed : {true, false}) {
        SCOPED_TRACE(windowed ? "window" : "full screen");
        SetDisplayWindowed(windowed);
        ShowWindow(MainWindow, SW_RESTORE);
        WindowActive = 1;
        Minimized = 0;
        FrameInterval = 35;
        Send(WM_ACTIVATEAPP, 0);
        EXPECT_EQ(WindowActive, 0);
        EXPECT_EQ(Minimized, 1);
        EXPECT_EQ(FrameInterval, 0u);
        EXPECT_EQ(IsIconic(MainWindow), windowed ? 0 : 1);
        Send(WM_ACTIVATEAPP, 1);
        EXPECT_EQ(WindowActive, 1);
        EXPECT_EQ(Minimized, 0);
        EXPECT_EQ(IsIconic(MainWindow), 0);
        // Alt+Enter is the player's own request: it minimises in a window too.
        Send(WM_SYSKEYDOWN, VK_RETURN);
        EXPECT_EQ(IsIconic(MainWindow), 1);
        Send(WM_SYSKEYDOWN, VK_RETURN);
    }
    SetDisplayWindowed(false);
    ClearFlag(1);
}

}   // namespace
