// The engine's scene switch, its frame results, suspended scenes and the frame counter.
#include "engine_fixture.h"

#include "fight/SGItems.h"
#include "graphics/GrpFont.h"
#include "platform/input.h"
#include "shell/DInput.h"

namespace geengine {
namespace {

// PartyMoney is 0 after the fixture's reset, so the 100 at the end comes from the engine itself.
// Flag 3001 marks a frame handed back and is cleared in between, to show that the idle engine sets
// it again.
TEST_F(Engine, IdleOrUnstartedEngineHandsTheFrameBack)
{
    WriteStandardScripts();
    EXPECT_EQ(UpdateEngine(), 0);   // never started
    EXPECT_TRUE(CheckFlag(3001));
    Start();
    ClearFlag(3001);
    EXPECT_EQ(UpdateEngine(), 0);   // idle
    EXPECT_TRUE(CheckFlag(3001));
    EXPECT_EQ(PartyMoney, 100);
}

// One scene code and what SwitchScene must make of it. Zero and positive codes name scripts;
// negative ones choose a mode or a menu page.
struct CodeCase {
    int code;
    int mode;
    int page;   // -1: not a menu
    int flag;   // story flag the code's script sets, 0 none
};

TEST_F(Engine, SceneCodesGiveTheirModeAndPage)
{
    WriteStandardScripts();
    // Code -7 opens the menu (mode 2) on page 6, while -12 and -40 become modes 12 and 40, the
    // code without its sign. Code -5 sets flag 500, as script 58000 does.
    const CodeCase cases[] = {
        {2500, 1, -1, 0}, {-1, 1, -1, 0}, {58000, 2, 11, 500}, {58123, 2, 11, 501}, {-2, 2, 0, 0},
        {-3, 2, 1, 0},    {-4, 2, 5, 0},  {-5, 2, 11, 500},    {-6, 2, 12, 0},      {-7, 2, 6, 0},
        {-8, 2, 10, 0},   {-9, 2, 14, 0}, {-12, 12, -1, 0},    {-40, 40, -1, 0},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.code);
        Start();
        // Flag 500 is expected by more than one row, so a value left by an earlier one must not
        // satisfy a later one.
        std::memset(StoryFlags, 0, sizeof StoryFlags);
        // No page is -1, so a page left from the row before cannot pass for this row's result.
        MainMenuVars[38] = -1;
        AddItem(3301, 0);   // the equipment and refining pages list something
        AddItem(3601, 0);
        SwitchScene(c.code);
        EXPECT_EQ(GeMode, c.mode);
        if (c.page >= 0) {
            EXPECT_EQ(MainMenuVars[38], c.page);
            EXPECT_EQ(MainMenuPage, c.page);   // the menu was opened on it
        }
        if (c.flag) {
            EXPECT_TRUE(CheckFlag(c.flag));
        }
        EXPECT_TRUE(GameFlags.Test(6));
        EXPECT_EQ(FightRequest, -1);
    }
}

TEST_F(Engine, FirstSwitchRunsTheStartupScriptOnce)
{
    WriteStandardScripts();
    Start();
    SwitchScene(-9);
    EXPECT_TRUE(CheckFlag(777));
    EXPECT_EQ(FirstStart, 0);
    // With the flag cleared, a second run of the startup script would set it again. FirstStart
    // stays 0 across LeaveScene, so the next switch skips that script.
    ClearFlag(777);
    LeaveScene();
    SwitchScene(-2);
    EXPECT_FALSE(CheckFlag(777));
}

TEST_F(Engine, FightCodeZeroFallsBackToScript2213)
{
    // There is no script 0 here, which forces the fallback. Script 2213 waits 50 frames, so it is
    // still the current one when NowTalkID is read.
    WriteStandardScripts({Script(2000).Cmd(0x2012, 0, {}), Script(2213).Cmd(0x2051, 0, {50})});
    Start();
    SwitchScene(0);
    EXPECT_EQ(GeMode, 1);
    EXPECT_EQ(NowTalkID, 2213);
}

TEST_F(Engine, FightCodeZeroKeepsScriptZeroWhenItExists)
{
    WriteStandardScripts({Script(0).Cmd(0x2051, 0, {50}), Script(2000).Cmd(0x2012, 0, {})});
    Start();
    SwitchScene(0);
    EXPECT_EQ(NowTalkID, 0);
}

TEST_F(Engine, SwitchWithoutAStartedEngineConsumesTheRequest)
{
    // Start is left out on purpose: the mode must stay -1, yet the pending request is cleared, so
    // it cannot be served later.
    WriteStandardScripts();
    FightRequest = 2500;
    SwitchScene(2500);
    EXPECT_EQ(GeMode, -1);
    EXPECT_EQ(FightRequest, -1);
}

// Runs frames until the result is not 1 (at most n); the last result.
int RunUntilHandBack(int n)
{
    // Starting at 1 lets the loop run at all. A returned 1 therefore means that n frames passed
    // without the engine giving the frame back.
    int r = 1;
    for (int i = 0; i < n && r == 1; ++i) r = UpdateEngine();
    return r;
}

TEST_F(Engine, VictoryIsHandedBackOnlyAtPhase12)
{
    WriteStandardScripts();
    Start();
    SwitchScene(2500);
    ASSERT_EQ(GeMode, 1);
    // The test drives the phase by hand. In phase 5 the script sets victory flag 1000, but the
    // frame is kept; only phase 12 lets the result through.
    EngineWords.word[EW_FIGHT_PHASE] = 5;
    EXPECT_EQ(UpdateEngine(), 1);
    EXPECT_TRUE(GameFlags.Test(1000));
    EXPECT_EQ(UpdateEngine(), 1);
    EngineWords.word[EW_FIGHT_PHASE] = 12;
    ClearFlag(3001);
    EXPECT_EQ(UpdateEngine(), 0);
    EXPECT_TRUE(CheckFlag(3001));
    EXPECT_EQ(GeMode, 0);
}

TEST_F(Engine, DefeatEndsTheGameWithAZeroedSaveSlotBlock)
{
    WriteStandardScripts();
    Start();
    // The filler makes the zeroing visible; a block that was zero already would prove nothing.
    std::memset(SaveSlotBlock, 0xAB, sizeof SaveSlotBlock);
    SwitchScene(2600);
    EXPECT_EQ(RunUntilHandBack(5), 2);
    for (uint8_t b : SaveSlotBlock) ASSERT_EQ(b, 0);
    EXPECT_EQ(GeMode, 0);   // started again
    EXPECT_EQ(PartyMoney, 100);
}

TEST_F(Engine, DefeatWithStoryGoingOnAndEscapeHandBackZero)
{
    WriteStandardScripts();
    // Script 2601 sets game flag 4 before defeat flag 1001, which turns the result 2 of a plain
    // defeat into 0. That takes two script steps, well within the limit of 5 frames. In both cases
    // the save block keeps its filler.
    for (int script : {2601, 2700}) {
        SCOPED_TRACE(script);
        Start();
        std::memset(SaveSlotBlock, 0xAB, sizeof SaveSlotBlock);
        SwitchScene(script);
        EXPECT_EQ(RunUntilHandBack(5), 0);
        EXPECT_EQ(SaveSlotBlock[0], 0xAB);
        EXPECT_EQ(GeMode, 0);
    }
}

// Leaves the scene from inside UpdateEngine, so the mode drops to 0 while the frame is still being
// worked on.
void LeaveFromIdle() { LeaveScene(); }

TEST_F(Engine, MenuThatClosesItselfGivesFourAndClearsGeActive)
{
    WriteStandardScripts();
    Start();
    SwitchScene(-2);
    GeActive = 1;
    SetSceneIdleHook(LeaveFromIdle);
    EXPECT_EQ(UpdateEngine(), 4);
    EXPECT_EQ(GeActive, 0);
    EXPECT_EQ(GeMode, 0);
}

TEST_F(Engine, SceneOfItsOwnKeepsTheFrame)
{
    WriteStandardScripts();
    Start();
    SwitchScene(-12);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(UpdateEngine(), 1);
}

TEST_F(Engine, EndFlagWithoutPreviousModeLeavesTheScene)
{
    WriteStandardScripts({Script(3100).Cmd(0x2013, 0, {2, 1})});
    Start();
    SwitchScene(-12);
    // The script is selected after the switch because the switch opens the data files. It sets
    // game flag 2, the end flag; with PreviousMode 0 there is no scene to return to, so the engine
    // goes idle.
    SelectScript(3100);
    EXPECT_EQ(RunUntilHandBack(5), 0);
    EXPECT_EQ(GeMode, 0);
}

TEST_F(Engine, FrameCounterWrapsAfter3000)
{
    WriteStandardScripts();
    Start();
    SwitchScene(-12);
    // The counter takes the values 0 to 3000, so one full round is 3001 frames.
    EngineFrame = 2999;
    UpdateEngine();
    EXPECT_EQ(EngineFrame, 3000);
    UpdateEngine();
    EXPECT_EQ(EngineFrame, 0);
}

TEST_F(Engine, PartyMoneyIsClampedEveryFrame)
{
    WriteStandardScripts();
    Start();
    SwitchScene(-12);
    PartyMoney = -5;
    UpdateEngine();
    EXPECT_EQ(PartyMoney, 0);
    PartyMoney = 12345678;
    UpdateEngine();
    EXPECT_EQ(PartyMoney, kPartyMoneyMax);
}

// A veto hook returning nonzero stops a scene switch, and 0 allows it. The hooks are plain
// functions without arguments, so they count in globals that a test must zero before it relies on
// them.
int Refuse() { return 1; }
int VetoCalls = 0;
int CountingAllow()
{
    ++VetoCalls;
    return 0;
}
int SwitchedCalls = 0;
void CountSwitched() { ++SwitchedCalls; }
int FightFrames = 0;
void FightFrame() { ++FightFrames; }

GeObject* AddObject(int kind, int id, int x, int y)
{
    // The id is filled in before the object is added, since FindGeObject looks it up by kind and
    // id. The returned pointer lets tests check that the very same object comes back.
    GeObject* o = NewGeObject(kind);
    o->id = id;
    o->x = x;
    o->y = y;
    EXPECT_EQ(AddGeObject(o, nullptr), 1);
    return o;
}

TEST_F(Engine, FightSuspendedUnderTheMenuAndResumed)
{
    WriteStandardScripts();
    Start();
    // Script 2800 waits 1000 frames, so the fight does not end by itself during the test.
    SwitchScene(2800);
    ASSERT_EQ(GeMode, 1);
    GeObject* effect = AddObject(4, 3001, 10, 20);
    GeObject* actor = AddObject(3, 2000, 30, 40);
    GameFlags.Set(77);
    KindSortMode[4] = 3;
    EngineWords.word[EW_VIEW_X] = 0;
    SetSceneFrameHook(FightFrame);
    SetSceneVetoHook(CountingAllow);
    VetoCalls = 0;

    SwitchScene(-7);   // the menu over the fight
    EXPECT_EQ(VetoCalls, 1);
    EXPECT_EQ(GeMode, 2);
    EXPECT_EQ(PreviousMode, 1);
    EXPECT_EQ(MainMenuVars[38], 6);
    EXPECT_EQ(FindGeObject(4, 3001), nullptr);   // parked with the fight
    EXPECT_EQ(FindGeObject(3, 2000), actor);     // actors stay live
    // The flags are parked along with the fight: 77 reads clear in the menu and is set again after
    // the return.
    EXPECT_FALSE(GameFlags.Test(77));
    EXPECT_EQ(SceneHooks.frame, nullptr);
    // Parked scenes are found by their mode, here 1 for the fight.
    SavedScene* saved = FindSavedScene(1);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->sortModes[4], 3);

    SwitchedCalls = 0;
    SetSceneSwitchHook(CountSwitched);
    SwitchScene(-1);   // back to the fight
    EXPECT_EQ(GeMode, 1);
    EXPECT_EQ(PreviousMode, 2);
    // The same pointer comes back, so the object was moved aside and not built again.
    EXPECT_EQ(FindGeObject(4, 3001), effect);
    EXPECT_TRUE(GameFlags.Test(77));
    EXPECT_EQ(KindSortMode[4], 3);
    EXPECT_EQ(SceneHooks.frame, FightFrame);
    // Resuming uses up the parked copy, so a mode is not both running and saved.
    EXPECT_EQ(FindSavedScene(1), nullptr);
    EXPECT_NE(FindSavedScene(2), nullptr);   // the menu is parked now
    FightFrames = 0;
    UpdateEngine();
    EXPECT_EQ(FightFrames, 1);
}

TEST_F(Engine, VetoLeavesTheSceneRunningAndNothingSuspended)
{
    WriteStandardScripts();
    Start();
    SwitchScene(-2);
    GeObject* widget = AddObject(0, 5, 0, 0);
    SetSceneVetoHook(Refuse);
    // The veto has to be asked before anything is parked. After a refusal the mode, the widget and
    // the hook are as before, and no saved copy of the menu exists.
    SwitchScene(2500);
    EXPECT_EQ(GeMode, 2);
    EXPECT_EQ(FindSavedScene(2), nullptr);
    EXPECT_EQ(FindGeObject(0, 5), widget);
    EXPECT_EQ(SceneHooks.veto, Refuse);
}

TEST_F(Engine, EndFlagWithAPreviousModeSwitchesBack)
{
    WriteStandardScripts({Script(3100).Cmd(0x2013, 0, {2, 1})});
    Start();
    SwitchScene(2800);
    AddObject(4, 3001, 0, 0);
    SwitchScene(-2);
    ASSERT_EQ(PreviousMode, 1);
    SelectScript(3100);
    // The end flag takes effect one frame late: the script sets it in this frame, which still
    // returns 1, and the next frame switches back to the fight with its parked object.
    EXPECT_EQ(UpdateEngine(), 1);   // the flag is set this frame
    UpdateEngine();
    EXPECT_EQ(GeMode, 1);
    EXPECT_NE(FindGeObject(4, 3001), nullptr);
}

TEST_F(Engine, SaveWaitGoesThroughTheInjectedSleep)
{
    WriteStandardScripts();
    Start();
    SwitchScene(-12);
    // This flag together with menu variable 65 requests the save wait. The fixture's recorder
    // takes the 500 ms, so the test does not really sleep.
    GameFlags.Set(0);
    MainMenuVars[65] = 1;
    UpdateEngine();
    ASSERT_EQ(Sleeps().size(), 1u);
    EXPECT_EQ(Sleeps()[0], 500u);
    EXPECT_EQ(MainMenuPage, 6);
    EXPECT_EQ(MainMenuVars[65], 0);
}

TEST_F(Engine, LeaveSceneZeroesTheSceneState)
{
    WriteStandardScripts();
    Start();
    SwitchScene(-12);
    // Flag, sort mode and hook are given nonzero values first, so that finding them empty
    // afterwards proves they were reset.
    GameFlags.Set(300);
    KindSortMode[6] = 3;
    SetSceneIdleHook(LeaveFromIdle);
    LeaveScene();
    EXPECT_EQ(GeMode, 0);
    EXPECT_FALSE(GameFlags.Test(300));
    EXPECT_EQ(KindSortMode[6], 0);
    EXPECT_EQ(KindVisible, 0u);
    EXPECT_EQ(SceneHooks.idle, nullptr);
}

TEST_F(Engine, ReleaseAndRestartLeaveNothingBehind)
{
    WriteStandardScripts();
    // The fonts' row tables follow the draw target (the fight's backdrop gives
    // a canvas); they belong to the fonts, so they are sized before counting.
    for (cGrpFont* f : {&FontLarge, &FontMedium, &FontSmall}) f->SetTargetSize(640, 480);
    const int32_t before = MemLiveCount();
    Start();
    SwitchScene(2800);
    // The objects are spread over the parked fight and the running menu, so the release has to
    // free both the saved and the live lists.
    AddObject(4, 3001, 0, 0);
    AddObject(3, 2000, 0, 0);
    SwitchScene(-2);
    AddObject(0, 7, 0, 0);
    ReleaseEngine(1);
    EXPECT_EQ(GeMode, -1);
    EXPECT_EQ(SavedScenes, nullptr);
    for (RecordList* l : KindList) EXPECT_EQ(l, nullptr);
    // The block count is compared only after ResetGe too, the same pair of calls the fixture uses
    // between tests.
    ResetGe();
    EXPECT_EQ(MemLiveCount(), before);
}

TEST_F(Engine, CountFramesMeasuresPerClockSecond)
{
    // Static, so the lambda can read it without a capture and still convert to the plain function
    // pointer of the clock.
    static int now = 99;
    int (*real)() = GeClockSeconds;
    GeClockSeconds = [] { return now; };
    CountFrames();
    now = 100;
    CountFrames();   // a new second: the count starts again
    // The call that opens a second is not counted, so these 30 calls give exactly 30 once the
    // clock moves to 101.
    for (int i = 0; i < 30; ++i) CountFrames();
    now = 101;
    CountFrames();
    EXPECT_EQ(FPS, 30);
    EXPECT_EQ(LowFrameRate, 0);
    for (int i = 0; i < 7; ++i) CountFrames();
    // Seven frames over two seconds give 7 / 2 = 3 in whole numbers, which counts as a low rate.
    // The 20 frames in the following second clear the mark.
    now = 103;   // over two seconds
    CountFrames();
    EXPECT_EQ(FPS, 3);
    EXPECT_EQ(LowFrameRate, 1);
    EXPECT_NE(std::strstr(LowFrameRateText, "3 frames/sec"), nullptr);
    for (int i = 0; i < 20; ++i) CountFrames();
    now = 104;
    CountFrames();
    EXPECT_EQ(LowFrameRate, 0);
    // The fixture does not reset the clock function, so it is put back here for the tests that
    // follow.
    GeClockSeconds = real;
}

}   // namespace
}   // namespace geengine

namespace geengine {
namespace {

// Feeds key states through the real input path into DigitEntry. The engine is started with story
// flag 82 set and a known access code, so each test begins with an empty buffer and entry enabled.
class Digits : public Engine {
protected:
    void SetUp() override
    {
        Engine::SetUp();
        InputResetState();
        ASSERT_EQ(DInput.Init(nullptr, nullptr), 0);
        WriteStandardScripts();
        Start();
        SetFlag(82);
        DeveloperAccessCode = 4321;
        DigitLength = 0;
        DigitBuffer[0] = 0;
    }
    void TearDown() override
    {
        DeveloperAccessCode = -1;
        DeveloperMode = 0;
        DeveloperCodeUsed = 0;
        DigitLength = 0;
        InputResetState();
        // The keyboard is released before the base class runs, because that one compares the live
        // block count with the value taken before DInput.Init.
        DInput.Release();
        Engine::TearDown();
    }
    void Poll()
    {
        // Each stage reads what the one before produced: key states, then actions, then digits.
        DInput.ReadKeyboard();
        PollInputActions();
        DigitEntry();
    }
    // One press of a key (with Z held for digits), then its release.
    void Press(int dik, bool withZ)
    {
        InputFeedKey(0x2C, withZ);
        InputFeedKey(dik, true);
        // Two polls per press, one with the key down and one with it up, so that typing the same
        // digit twice counts as two presses.
        Poll();
        InputFeedKey(dik, false);
        InputFeedKey(0x2C, false);
        Poll();
    }
    // The keys for 1 to 9 are 0x02 to 0x0A, with 0 after them at 0x0B; digit 4 gives 0x05.
    static int DigitKey(int d) { return d == 0 ? 0x0B : 0x01 + d; }
    void Type(const char* digits)
    {
        for (const char* p = digits; *p; ++p) Press(DigitKey(*p - '0'), true);
    }
};

TEST_F(Digits, AccessCodeTogglesDeveloperMode)
{
    Type("4321");
    EXPECT_STREQ(DigitBuffer, "4321");
    // Key 0x1C submits the number. A match flips the mode and empties the buffer, so the same code
    // entered again switches it off.
    Press(0x1C, false);
    EXPECT_EQ(DeveloperMode, 1);
    EXPECT_EQ(DeveloperCodeUsed, 1);
    EXPECT_EQ(DigitLength, 0);
    Type("4321");
    Press(0x1C, false);
    EXPECT_EQ(DeveloperMode, 0);
}

TEST_F(Digits, EntryNeedsZAndStaysBounded)
{
    Press(DigitKey(5), false);   // no Z: nothing
    EXPECT_EQ(DigitLength, 0);
    Type("12345678901234567890");
    // A digit is still taken with four held, which makes five; the remaining 15 are ignored.
    EXPECT_EQ(DigitLength, 5);   // scanning stops once more than four are held
    EXPECT_EQ((int)std::strlen(DigitBuffer), DigitLength);
    Press(0xCB, false);   // left removes the last one
    // The length is read back after the removal, and one more digit must then fit again.
    const int after = DigitLength;
    Type("9");
    EXPECT_EQ(DigitLength, after + 1);
    Press(0x1C, false);
    EXPECT_EQ(DeveloperMode, 0);   // a wrong number
    EXPECT_EQ(DigitLength, 0);
}

TEST_F(Digits, NothingWithoutStoryFlag82)
{
    ClearFlag(82);
    Type("4321");
    EXPECT_EQ(DigitLength, 0);
}

}   // namespace
}   // namespace geengine
