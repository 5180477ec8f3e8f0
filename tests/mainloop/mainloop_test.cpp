#include <vector>
#include "ge/ge.h"
#include "mainloop_fixture.h"
#include "map/map.h"
#include "menu/menu.h"
#include "talk/talk.h"

std::string TempCwd::dir;
static ::testing::Environment* const TempEnv = ::testing::AddGlobalTestEnvironment(new TempCwd);

namespace {

TEST_F(MainLoop, PacingAtZeroThirtyFourAndThirtyFiveMs)
{
    LastFrameTime = timeGetTime();
    EXPECT_FALSE(Frame());   // 0 ms
    AdvanceFixedClock(34);
    EXPECT_FALSE(Frame());   // 34 ms
    AdvanceFixedClock(1);
    EXPECT_TRUE(Frame());   // 35 ms
    EXPECT_EQ(LastFrameTime, timeGetTime());
    EXPECT_EQ(FrameTime, timeGetTime());
    EXPECT_FALSE(Frame());
    FrameInterval = 0;   // loading: every call is a frame
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(Frame());
}

TEST_F(MainLoop, PacingAcrossTheClockWrap)
{
    SetClockOverride(true, 0xFFFFFFF0u);
    LastFrameTime = 0xFFFFFFF0u;
    AdvanceFixedClock(34);   // the clock now reads 0x12
    EXPECT_FALSE(Frame());
    AdvanceFixedClock(1);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(LastFrameTime, 0x13u);
}

TEST_F(MainLoop, InactiveWindowRunsNoFrame)
{
    WindowActive = 0;
    AdvanceFixedClock(1000);
    EXPECT_FALSE(Frame());
}

TEST_F(MainLoop, LoopTurnPriorities)
{
    HWND other = CreatePlatformWindow(
        "Probe", "Probe", 8, 8, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
    // A waiting message beats everything, even the pause.
    GameRunning = 0;
    MainFlags |= VideoPlaying;
    Minimized = 1;
    PostMessage(other, WM_USER + 20, 0, 0);
    int code = -1;
    EXPECT_EQ(MainLoopTurn(&code), LOOP_MESSAGE);
    // Paused beats the video (F8 during a video shows the pause screen).
    EXPECT_EQ(MainLoopTurn(&code), LOOP_PAUSE);
    GameRunning = 1;
    EXPECT_EQ(MainLoopTurn(&code), LOOP_VIDEO);
    MainFlags &= ~VideoPlaying;
    EXPECT_EQ(MainLoopTurn(&code), LOOP_MINIMIZED);
    Minimized = 0;
    AdvanceFixedClock(35);
    EXPECT_EQ(MainLoopTurn(&code), LOOP_FRAME);
    DestroyWindow(other);
}

TEST_F(MainLoop, BetweenFramesTheLoopWaitsForTheDeadline)
{
    AdvanceFixedClock(35);
    int code = 0;
    ASSERT_EQ(MainLoopTurn(&code), LOOP_FRAME);
    uint32_t frameAt = LastFrameTime;
    EXPECT_EQ(MainLoopTurn(&code), LOOP_IDLE);
    EXPECT_EQ(timeGetTime() - frameAt, 35u);   // slept to the next deadline, no spinning
    EXPECT_EQ(MainLoopTurn(&code), LOOP_FRAME);
}

TEST_F(MainLoop, QuitBitEndsTheFrameWithCloseAndDestroyIsDeferredToTheLoop)
{
    MainFlags |= MAINFLAG_QUIT;
    AdvanceFixedClock(35);
    int code = -1;
    ASSERT_EQ(MainLoopTurn(&code), LOOP_FRAME);
    // The window is gone, but the release waits for the loop.
    EXPECT_FALSE(IsWindow(MainWindow));
    EXPECT_EQ(DestroyPending, 1);
    EXPECT_EQ(QueuedMessageCount(), 0u);
    EXPECT_EQ(MainLoopTurn(&code), LOOP_DESTROY);
    EXPECT_EQ(DestroyPending, 0);
    EXPECT_EQ(MainLoopTurn(&code), LOOP_QUIT);
    EXPECT_EQ(code, 0);
    // Handled once: a further WM_DESTROY posts no second quit, and no frame runs.
    MainLoopTurn(&code);
    EXPECT_EQ(QueuedMessageCount(), 0u);
    AdvanceFixedClock(35);
    EXPECT_NE(MainLoopTurn(&code), LOOP_FRAME);
    MemStart();   // the fixture's TearDown stops it again
}

TEST_F(MainLoop, DestroyOutsideAFrameIsHandledAtOnce)
{
    SendMessage(MainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(DestroyPending, 0);
    int code = -1;
    EXPECT_EQ(MainLoopTurn(&code), LOOP_QUIT);
    MemStart();
}

TEST_F(MainLoop, StoryAlarmsByFrameKind)
{
    SetFlag(16);
    SetFlag(18);
    StoryAlarm[0] = {1, 42};
    SetFlag(74);
    StoryAlarm[1] = {1, 0};
    PlayerGuid = 0x1234;
    TalkContext.guid = 0xFFFF;

    // A GE frame: alarm 1 counts, alarm 0 does not.
    GeActive = 1;
    AdvanceFixedClock(35);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(StoryAlarm[0].countdown, 1);
    EXPECT_EQ(StoryAlarm[1].countdown, 0);
    EXPECT_EQ(GeActive, 0);   // the idle engine handed the frame back

    // A modal screen stops both.
    ModalUiOpen = 1;
    AdvanceFixedClock(35);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(StoryAlarm[0].countdown, 1);
    EXPECT_EQ(StoryAlarm[1].countdown, 0);
    EXPECT_EQ(IdleFrames, 1024);
    EXPECT_EQ(IdleFade, 16);
    ModalUiOpen = 0;

    // Map-frame alarm steps (a whole frame's talk step would take the request):
    // alarm 1 goes off below 0; alarm 0 waits while a talk is requested.
    TalkContext.guid = 7;
    for (int i = 0; i < 3; ++i) StepStoryAlarms();
    EXPECT_FALSE(CheckFlag(74));
    EXPECT_TRUE(CheckFlag(75));
    EXPECT_EQ(StoryAlarm[1].countdown, -1);
    EXPECT_EQ(StoryAlarm[0].countdown, -2);
    EXPECT_TRUE(CheckFlag(16));

    TalkContext.guid = 0xFFFF;
    RoleCount = 3;
    RoleSlots[1].dialogState = 2;
    RoleSlots[2].dialogState = 1;
    // The alarm step alone: in a whole frame the talk step would take the request at once.
    StepStoryAlarms();
    EXPECT_FALSE(CheckFlag(16));
    EXPECT_FALSE(CheckFlag(18));
    EXPECT_TRUE(CheckFlag(17));
    EXPECT_EQ(StoryAlarm[0].countdown, -1);
    EXPECT_EQ(TalkContext.talkNumber, 42);
    EXPECT_EQ(TalkContext.guid, 0x1234);
    EXPECT_EQ(TalkContext.scriptOffset, 0u);
    EXPECT_EQ(TalkContext.pc, 0);
    EXPECT_EQ(RoleSlots[1].dialogState, 0);
    EXPECT_EQ(RoleSlots[2].dialogState, 0);
    RoleCount = 1;
    memset(&TalkContext, 0xFF, sizeof TalkContext);
}

TEST_F(MainLoop, StoryClockAdvancesEveryTwentyOneMapFramesAndWraps)
{
    StoryClock = 1000;
    ClockStep = 19;
    AdvanceFixedClock(35);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(ClockStep, 20);
    EXPECT_EQ(StoryClock, 1000);
    AdvanceFixedClock(35);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(ClockStep, 0);
    EXPECT_EQ(StoryClock, 0);
    // Paused by a story command: player control runs, the clock does not.
    GameRunning = 0;
    AdvanceFixedClock(35);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(ClockStep, 0);
    StoryClock = 0;
}

TEST_F(MainLoop, MapFightRequestIsTakenOrDroppedInTheFrameThatSeesIt)
{
    RoleCount = 3;
    RoleSlots[1].flags = 0x01000001u;
    RoleSlots[2].flags = 0x01000000u;
    SetFlag(13);   // held back: dropped
    MapFightRequest = 0x80000005u;
    AdvanceFixedClock(35);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(MapFightRequest, 0u);
    EXPECT_EQ(RoleSlots[1].flags, 0x01000001u);
    ClearFlag(13);
    MapFightRequest = 0x80000005u;
    AdvanceFixedClock(35);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(MapFightRequest, 0u);
    EXPECT_EQ(RoleSlots[1].flags, 0x00000001u);
    EXPECT_EQ(RoleSlots[2].flags, 0u);
    EXPECT_EQ(GeActive, 0);   // handed back in the same frame
    EXPECT_EQ(TextColumnWidth, 11);
    RoleCount = 1;
    RoleSlots[1].flags = RoleSlots[2].flags = 0;
}

TEST_F(MainLoop, SwimmingEndsWhenTheMiniGameSaysSo)
{
    MainFlags |= MAINFLAG_SWIMMING;
    AdvanceFixedClock(35);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(MainFlags & MAINFLAG_SWIMMING, 0u);
}

TEST_F(MainLoop, HeadlessFrameLimitEndsByTheQuitPath)
{
    setenv("ROVGAME_FRAMES", "3", 1);
    ReloadHeadlessSettings();
    int code = -1;
    int turns = 0, frames = 0;
    for (int r; (r = MainLoopTurn(&code)) != LOOP_QUIT && turns < 1000; ++turns)
        if (r == LOOP_FRAME) ++frames;
    EXPECT_EQ(frames, 3);
    EXPECT_NE(MainFlags & MAINFLAG_QUIT, 0u);
    EXPECT_FALSE(IsWindow(MainWindow));
    unsetenv("ROVGAME_FRAMES");
    ReloadHeadlessSettings();
    MemStart();
}

}   // namespace
