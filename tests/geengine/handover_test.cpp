// The main frame handing the frame to the GE engine and taking it back, run
// through RunFrame over a real main window on the fixed clock.
#include "engine_fixture.h"
#include "ge/SGText.h"
#include "map/map.h"
#include "platform/input.h"
#include "shell/DInput.h"
#include "talk/talk.h"

namespace geengine {
namespace {

constexpr int kEsc = 0x01, kLetterS = 0x1F;

class HandOver : public Engine {
protected:
    void SetUp() override
    {
        Engine::SetUp();
        ResetMainStateForTests();
        ResetMessageQueue();
        SetClockOverride(true, 1000);
        ASSERT_NE(CreatePlatformWindow("Quorvane", "ROVGAME", 640, 480, MainWndProc, nullptr), nullptr);
        WindowActive = 1;
        GameRunning = 1;
        FrameInterval = 35;
        LastFrameTime = 1000 - 35;
        // A restarted game of an earlier test may have asked for a talk.
        std::memset(&TalkContext, 0xFF, sizeof TalkContext);
        ModalUiOpen = 0;
        SaveLoadUiMode = 0;
        InputResetState();
        ASSERT_EQ(DInput.Init(nullptr, nullptr), 0);
        WriteStandardScripts();
        InitEngine();
        MenuAllowed = 1;
    }
    void TearDown() override
    {
        InputResetState();
        DInput.Release();
        // The engine goes first: closing the window stops the allocator's
        // registry. A started game would be released with the window; the
        // test's surfaces are its own.
        ResetEngineState();
        std::memset(StoryFlags, 0, sizeof StoryFlags);
        MainFlags = 0;
        if (IsWindow(MainWindow)) DestroyWindow(MainWindow);
        ResetMessageQueue();
        ResetMainStateForTests();
        SetClockOverride(false, 0);
        MenuAllowed = 0;
        Engine::TearDown();
    }
    // One frame of the main loop; the clock the frame itself spent sleeping.
    uint32_t Frame()
    {
        AdvanceFixedClock(35);
        const uint32_t before = timeGetTime();
        const long ran = FramesRun;
        MenuAllowed = 1;   // the map's player control allows the menu
        RunFrame();
        EXPECT_EQ(FramesRun, ran + 1) << "no frame ran";
        return timeGetTime() - before;
    }
};

TEST_F(HandOver, FightRequestBelow58000StartsTheFight)
{
    FightRequest = 2800;
    Frame();
    EXPECT_EQ(GeMode, 1);
    EXPECT_EQ(GeActive, 1);
    EXPECT_EQ(NowTalkID, 2800);
    EXPECT_EQ(FightRequest, -1);
    Frame();   // the engine keeps the frame
    EXPECT_EQ(GeActive, 1);
}

TEST_F(HandOver, RequestFrom58000RunsTheScriptAndOpensTheMenu)
{
    FightRequest = 58000;
    Frame();
    EXPECT_TRUE(CheckFlag(500));
    EXPECT_EQ(GeMode, 2);
    EXPECT_EQ(MainMenuPage, 11);
    EXPECT_EQ(GeActive, 1);
}

TEST_F(HandOver, FightAndCancelInOneFrameSwitchTheFightFirst)
{
    FightRequest = 2800;
    InputFeedKey(kEsc, true);
    Frame();
    EXPECT_EQ(GeMode, 2);   // the menu's switch came second
    EXPECT_EQ(PreviousMode, 1);
    EXPECT_NE(FindSavedScene(1), nullptr);   // over the suspended fight
    EXPECT_EQ(MainMenuVars[38], 0);
    EXPECT_EQ(GeActive, 1);
}

TEST_F(HandOver, Flag1700BarsTheCancelMenuButNotAHotLetter)
{
    SetFlag(1700);
    InputFeedKey(kEsc, true);
    Frame();
    EXPECT_EQ(GeActive, 0);
    EXPECT_EQ(GeMode, 0);
    InputFeedKey(kEsc, false);
    Frame();
    InputFeedKey(kLetterS, true);
    Frame();
    EXPECT_EQ(GeActive, 1);
    EXPECT_EQ(GeMode, 2);
    EXPECT_EQ(MainMenuPage, 1);   // S opens the status page
    EXPECT_EQ(MenuHotKey, 0);
}

TEST_F(HandOver, VictoryHandsTheFrameBackAfterTheWait)
{
    FightRequest = 2510;
    EXPECT_EQ(Frame(), 300u);   // handed back in the same frame
    EXPECT_EQ(GeActive, 0);
    EXPECT_EQ(GeMode, 0);
    EXPECT_EQ(TextColumnWidth, 11);
    EXPECT_EQ(Frame(), 0u);   // and not handed over again
    EXPECT_EQ(GeActive, 0);
}

TEST_F(HandOver, DefeatRestartsOnTheTitlePage)
{
    std::memset(SaveSlotBlock, 0xAB, sizeof SaveSlotBlock);
    FightRequest = 2600;
    Frame();
    for (uint8_t b : SaveSlotBlock) ASSERT_EQ(b, 0);
    EXPECT_EQ(GeActive, 1);
    EXPECT_EQ(GeMode, 2);
    EXPECT_EQ(MainMenuVars[38], 14);
}

void LeaveFromIdle() { LeaveScene(); }

TEST_F(HandOver, MenuClosingItselfGivesTheFrameBack)
{
    InputFeedKey(kEsc, true);
    Frame();
    ASSERT_EQ(GeActive, 1);
    InputFeedKey(kEsc, false);
    SetSceneIdleHook(LeaveFromIdle);
    EXPECT_EQ(Frame(), 0u);   // result 4: no wait, no remap
    EXPECT_EQ(GeActive, 0);
    EXPECT_EQ(GeMode, 0);
}

TEST_F(HandOver, RequestThatStartsNothingIsNotRepeated)
{
    ReleaseEngine(1);
    ResetGe();
    FightRequest = 2500;
    EXPECT_EQ(Frame(), 300u);
    EXPECT_EQ(FightRequest, -1);
    EXPECT_EQ(GeActive, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(), 0u);
}

TEST_F(HandOver, DemoSceneRunsAndHandsTheFrameBack)
{
    ReleaseEngine(1);
    ResetGe();
    ASSERT_TRUE(datakit::WriteGeDemo(dir));
    InitEngine();
    FightRequest = datakit::kGeDemoScene;
    Frame();
    ASSERT_EQ(GeActive, 1);
    EXPECT_TRUE(GameFlags.Test(0));   // the scene is drawn
    int frames = 1;
    while (!FindTextLabel(0) && frames < 100) {
        Frame();
        ++frames;
    }
    EXPECT_GE(frames, 36);   // after the second's wait
    ASSERT_NE(FindTextLabel(0), nullptr);
    EXPECT_STREQ(FindTextLabel(0)->text, "GE demo");
    EXPECT_EQ(GeActive, 1);
    InputFeedKey(0x1C, true);
    for (int i = 0; i < 3 && GeActive; ++i) Frame();
    EXPECT_EQ(GeActive, 0);   // the scene ended itself
    EXPECT_EQ(FindTextLabel(0), nullptr);
    EXPECT_EQ(GeMode, 0);
}

}   // namespace
}   // namespace geengine
