/*
 * Feeds made-up key, mouse and joystick events to the input action layer and checks what its table
 * and queries answer. A test sets device state, calls PollInputActions once for each simulated
 * frame, then asks a query or reads ActionTable directly. InitInputActions has to run before a
 * poll can report anything. The layer's state is global, so the fixture resets it on both sides of
 * a test, and a key fed as down stays down over later polls until it is fed as up.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>
#include "shell/DInput.h"
#include "shell/InputActions.h"

namespace {

// A stand-in window for the joystick's cooperative level.
PlatformWindow* const FakeWindow = reinterpret_cast<PlatformWindow*>(&JoyButtons);

class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable is set before the reload so that the reload can pick it up.
        setenv("ROVGAME_HEADLESS", "1", 1);
        ReloadHeadlessSettings();
        InputResetState();
        ClearInputFaults();
        CloseJoystick();
        ActionsReady = 0;
        EngineWindow = nullptr;
        GeMode = 0;
        ASSERT_EQ(DInput.Init(nullptr, nullptr), 0);
    }
    void TearDown() override
    {
        CloseJoystick();
        DInput.Release();
        ActionsReady = 0;
        EngineWindow = nullptr;
        GeMode = -1;
        InputResetState();
    }
    // Polls n times with the key held (or not) and records a query's answers.
    std::vector<int> Hold(int dik, bool down, int polls, int (*query)())
    {
        // The key is fed once, since its state lasts over the polls. It is still in that state on
        // return, so a caller that held a key releases it with a second call.
        InputFeedKey(dik, down);
        std::vector<int> out;
        for (int i = 0; i < polls; ++i) {
            PollInputActions();
            // Without a query the answer is AnyActionFired as this poll left it.
            out.push_back(query ? query() : AnyActionFired);
        }
        return out;
    }
};

// Turns answers into the numbers of the polls that fired, counted from 1: {1, 0, 1} gives {1, 3}.
std::vector<int> PollsWhere(const std::vector<int>& answers)
{
    std::vector<int> polls;
    for (size_t i = 0; i < answers.size(); ++i)
        if (answers[i]) polls.push_back((int)i + 1);
    return polls;
}

TEST_F(ActionsTest, NothingBeforeInit)
{
    // SetUp left ActionsReady at 0, so even a key that is really down goes unreported.
    InputFeedKey(DIK_RETURN, true);
    EXPECT_EQ(PollInputActions(), 0);
    EXPECT_EQ(QueryInputAction(0), 0);
    EXPECT_EQ(QueryInputAction(DIK_RETURN), 0);
    EXPECT_EQ(IsConfirmAction(), 0);
    EXPECT_EQ(IsLetterAction(3), 0);
}

TEST_F(ActionsTest, DefaultTable)
{
    InitInputActions();
    EXPECT_EQ(ActionsReady, 1);
    EXPECT_EQ(ActionTable[0].code, 203);
    EXPECT_EQ(ActionTable[45].code, 44);   // Z
    EXPECT_EQ(ActionTable[61].code, 10013);
    EXPECT_EQ(ActionTable[62].code, 0);
    EXPECT_EQ(ActionTable[79].code, 157);
    EXPECT_EQ(ActionTable[80].code, 0);
    // These slots fire on every poll while held; the ones in the next line wait 10 polls between
    // repeats.
    for (int s : {0, 3, 9, 46, 47, 48, 51, 66, 69, 73, 77}) EXPECT_EQ(ActionTable[s].repeatDelay, 0) << s;
    for (int s : {4, 5, 6, 10, 20, 52, 72, 78, 200}) EXPECT_EQ(ActionTable[s].repeatDelay, 10) << s;
}

TEST_F(ActionsTest, HoldAndRepeat)
{
    InitInputActions();
    ActionTable[2].repeatDelay = 10;
    // The first poll fires at once, then ten silent polls pass before the next: the period is the
    // delay plus one, so 1, 12, 23.
    EXPECT_EQ(PollsWhere(Hold(DIK_RIGHT, true, 23, IsRightAction)), (std::vector<int>{1, 12, 23}));
    // One poll with the key up ends the hold, so the next one starts as a new press.
    Hold(DIK_RIGHT, false, 1, nullptr);

    ActionTable[2].repeatDelay = 0;
    std::vector<int> all = Hold(DIK_RIGHT, true, 23, IsRightAction);
    EXPECT_EQ(PollsWhere(all).size(), 23u);
    Hold(DIK_RIGHT, false, 1, nullptr);

    // With delay 0 the slot fires every poll but restarts its count every other one.
    EXPECT_EQ(PollsWhere(Hold(DIK_RIGHT, true, 7, nullptr)), (std::vector<int>{1, 3, 5, 7}));
}

TEST_F(ActionsTest, AnyFiredAsksForACountRestart)
{
    InitInputActions();
    // Held delay-0 Left: the count restarts in odd polls.
    InputFeedKey(DIK_LEFT, true);
    PollInputActions();
    EXPECT_EQ(QueryInputAction(0), 1);
    PollInputActions();
    EXPECT_EQ(QueryInputAction(0), 0);
    PollInputActions();
    EXPECT_EQ(QueryInputAction(0), 1);
    InputFeedKey(DIK_LEFT, false);
    // Held delay-10 Return between repeats: nothing fired.
    InputFeedKey(DIK_RETURN, true);
    PollInputActions();
    EXPECT_EQ(QueryInputAction(0), 1);
    PollInputActions();
    EXPECT_EQ(QueryInputAction(0), 0);
}

// A press is doubled when the key was up for at most three polls before it. With three: down in
// poll 1, up in 2 to 4, down again in 5 sets doublePress; a fourth poll up makes it a single
// press.
TEST_F(ActionsTest, DoublePress)
{
    InitInputActions();
    struct Case {
        int releasedPolls;
        bool doubled;
    };
    for (Case c : {Case{1, true}, Case{2, true}, Case{3, true}, Case{4, false}, Case{9, false}}) {
        SCOPED_TRACE(c.releasedPolls);
        // The previous case ends with the key up for just one poll, which could turn this case's
        // first press into a double one, so the table is set up anew.
        InitInputActions();
        Hold(DIK_RETURN, true, 1, nullptr);
        Hold(DIK_RETURN, false, c.releasedPolls, nullptr);
        InputFeedKey(DIK_RETURN, true);
        PollInputActions();
        EXPECT_EQ(ActionTable[4].doublePress, c.doubled ? 1 : 0);
        // In mode 1 the query answers for double presses. The mode is global and must go back to
        // 0, or later queries would answer the wrong question.
        SetInputQueryMode(1);
        EXPECT_EQ(QueryInputAction(DIK_RETURN), c.doubled ? 1 : 0);
        SetInputQueryMode(0);
        EXPECT_EQ(ActionTable[4].armed, c.doubled ? 0 : 1);
        // The flag lasts one poll; held on, the slot arms again.
        PollInputActions();
        EXPECT_EQ(ActionTable[4].doublePress, 0);
        EXPECT_EQ(ActionTable[4].armed, 1);
        Hold(DIK_RETURN, false, 1, nullptr);
    }
}

TEST_F(ActionsTest, ReleasedAfterSinglePressMode)
{
    InitInputActions();
    Hold(DIK_SPACE, true, 1, nullptr);
    Hold(DIK_SPACE, false, 1, nullptr);
    // Mode 2 answers once a press has ended without a second one: 1 in the poll that saw the
    // release, 0 in the next.
    SetInputQueryMode(2);
    EXPECT_EQ(QueryInputAction(DIK_SPACE), 1);
    PollInputActions();
    EXPECT_EQ(QueryInputAction(DIK_SPACE), 0);
    SetInputQueryMode(0);
}

TEST_F(ActionsTest, UnboundCodesAndIndices)
{
    InitInputActions();
    InputFeedKey(42, true);   // left Shift: bound to no slot
    PollInputActions();
    // A code without a slot falls through to the raw key state, so a held key gives 0x80 here and
    // not 1.
    EXPECT_EQ(QueryInputAction(42), 0x80);
    EXPECT_EQ(QueryInputAction(10020), 0);
    EXPECT_EQ(QueryInputAction(300), 0);
    // Each index here lies just outside its range and must give 0 rather than read another slot.
    EXPECT_EQ(IsDigitAction(10), 0);
    EXPECT_EQ(IsLetterAction(-1), 0);
    EXPECT_EQ(IsJoyButtonAction(10), 0);

    InputFeedKey(DIK_Z, true);
    InputFeedKey(DIK_0, true);
    PollInputActions();
    EXPECT_EQ(IsLetterAction(25), 1);
    EXPECT_EQ(IsLetterAction(0), 0);
    EXPECT_EQ(IsDigitAction(0), 1);
}

TEST_F(ActionsTest, LogicalQueriesCombineTheirSlots)
{
    InitInputActions();
    struct Case {
        int dik;
        int (*query)();
    };
    const Case cases[] = {
        {DIK_NUMPAD4, IsLeftAction},        {DIK_NUMPAD8, IsUpAction},
        {DIK_NUMPAD6, IsRightAction},       {DIK_NUMPAD2, IsDownAction},
        {DIK_NUMPADENTER, IsConfirmAction}, {DIK_SPACE, IsConfirmAction},
        {DIK_RCONTROL, IsCancelAction},     {DIK_NUMPAD0, IsCancelAction},
        {DIK_ESCAPE, IsCancelAction},       {DIK_NUMPAD7, IsHomeAction},
        {DIK_NUMPAD1, IsEndAction},         {DIK_NUMPAD9, IsPageUpAction},
        {DIK_NUMPAD3, IsPageDownAction},    {DIK_ADD, IsPlusAction},
        {DIK_SUBTRACT, IsMinusAction},      {DIK_BACK, IsBackAction},
    };
    // One key is down at a time, so a query's 1 can come from that key alone, and the poll after
    // the release clears it for the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dik);
        InputFeedKey(c.dik, true);
        PollInputActions();
        EXPECT_EQ(c.query(), 1);
        InputFeedKey(c.dik, false);
        PollInputActions();
        EXPECT_EQ(c.query(), 0);
    }
}

TEST_F(ActionsTest, JoystickCodesAndGeModeGate)
{
    InputFeedJoystickPresent(true);
    // The window must be set before InitInputActions, which otherwise leaves the joystick closed
    // even when one is present.
    EngineWindow = FakeWindow;
    InitInputActions();
    ASSERT_EQ(JoystickOpen, 1);
    // The dead zone reaches to 300 inclusive: -301 counts as Left, -300 does not.
    InputFeedJoystickAxis(0, -301);
    InputFeedJoystickButton(6, true);
    GeMode = 0;
    PollInputActions();
    EXPECT_EQ(JoyAxisX, -301);
    EXPECT_EQ(JoyButtons[6], 1);
    EXPECT_EQ(IsLeftAction(), 1);
    EXPECT_EQ(IsJoyButton6Action(), 1);
    EXPECT_EQ(IsHomeAction(), 0);   // button 6 is Home only outside the idle mode
    GeMode = 2;
    // GeMode is looked at when the query is asked, so the answer changes without another poll.
    EXPECT_EQ(IsHomeAction(), 1);
    InputFeedJoystickAxis(0, -300);   // the dead zone's edge
    InputFeedJoystickButton(6, false);
    InputFeedJoystickButton(1, true);
    PollInputActions();
    EXPECT_EQ(IsLeftAction(), 0);
    EXPECT_EQ(IsCancelAction(), 1);
    EXPECT_EQ(IsJoyButtonAction(1), 1);

    // Closed: the globals keep their values but no joystick code is down.
    CloseJoystick();
    JoyAxisX = -1000;
    JoyButtons[0] = 1;
    InputFeedJoystickButton(1, false);
    PollInputActions();
    PollInputActions();
    for (int s = 48; s <= 61; ++s) EXPECT_EQ(ActionTable[s].fired, 0) << s;
    EXPECT_EQ(JoyAxisX, -1000);

    // OpenJoystick opens it again; a second call does nothing.
    OpenJoystick();
    EXPECT_EQ(JoystickOpen, 1);
    InputDevice* d = JoyDevice;
    OpenJoystick();
    EXPECT_EQ(JoyDevice, d);
}

TEST_F(ActionsTest, NoJoystickWithoutEngineWindow)
{
    InputFeedJoystickPresent(true);
    InitInputActions();
    EXPECT_EQ(JoystickOpen, 0);
}

TEST_F(ActionsTest, MouseThroughThePoll)
{
    InitInputActions();
    DInput.SetMouseSpeed(1.0);
    DInput.SetMousePos(100, 50);
    InputFeedMouseMotion(7, 3);
    InputFeedMouseButton(0, true);
    PollInputActions();
    // At speed 1.0 the motion is added unscaled: 100 + 7 and 50 + 3.
    EXPECT_EQ(GetMouseX(), 107);
    EXPECT_EQ(GetMouseY(), 53);
    EXPECT_EQ(IsMouseLeft(), 1);
    EXPECT_EQ(IsMouseRight(), 0);
    InputMessageHook(WM_KEYDOWN, 0, 0);   // does nothing
}

}   // namespace
