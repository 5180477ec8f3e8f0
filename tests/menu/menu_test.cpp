// The in-game menu's state machine driven by scripted key presses through
// the engine frame: navigation, the cancel rules, volumes, the veto and the
// hand-back when the menu closes.
#include "menu_fixture.h"

namespace menutest {
namespace {

struct Step {
    int key;
    int page, cursor, cursor2, sub;
};

TEST_F(Menu, NavigationByScriptedInput)
{
    Party({2001, 2000});
    Open(-2);
    StockLists();
    ASSERT_EQ(MainMenuPage, 0);
    ASSERT_EQ(PartyMember(0)->id, 2000);   // sorted by id
    static const Step steps[] = {
        {kDown, 0, 1, 0, 0},    {kUp, 0, 0, 0, 0},      {kUp, 0, 3, 0, 0},      // entries wrap
        {kDown, 0, 0, 0, 0},    {kRight, 0, 0, 1, 0},   {kRight, 0, 0, 1, 0},   // members do not
        {kLeft, 0, 0, 0, 0},    {kConfirm, 1, 0, 0, 0}, {kRight, 1, 0, 1, 0},   // status
        {kRight, 1, 0, 0, 0},   {kUp, 1, 5, 0, 0},      {kDown, 1, 0, 0, 0},
        {kCancel, 0, 0, 0, 0},  {kDown, 0, 1, 0, 0},    {kConfirm, 2, 0, 0, 1},   // skills: member choice
        {kRight, 2, 0, 1, 1},   {kConfirm, 2, 0, 1, 3}, {kCancel, 2, 0, 1, 1},
        {kCancel, 0, 1, 0, 0},  {kDown, 0, 2, 0, 0},    {kConfirm, 3, 0, 0, 0},   // item kinds
        {kDown, 3, 1, 0, 0},    {kConfirm, 5, 0, 0, 1}, {kCancel, 3, 1, 0, 0},
        {kUp, 3, 0, 0, 0},      {kConfirm, 4, 0, 0, 1}, {kCancel, 3, 0, 0, 0},
        {kCancel, 0, 2, 0, 0},  {kDown, 0, 3, 0, 0},    {kConfirm, 6, 0, 0, 0},   // options
        {kConfirm, 7, 0, 1, 0}, {kCancel, 6, 0, 0, 0},  {kDown, 6, 1, 0, 0},      // save page: choosing
        {kConfirm, 8, 0, 0, 0}, {kCancel, 6, 1, 0, 0},  {kUp, 6, 0, 0, 0},
        {kUp, 6, 4, 0, 0},      {kConfirm, 9, 0, 1, 0}, {kLeft, 9, 0, 0, 0},   // to the title: no lit
        {kRight, 9, 0, 1, 0},   {kConfirm, 6, 4, 0, 0}, {kCancel, 0, 3, 0, 0},
    };
    int row = 0;
    for (const Step& s : steps) {
        Press(s.key);
        SCOPED_TRACE(row++);
        ASSERT_EQ(GeMode, 2);
        EXPECT_EQ(MainMenuPage, s.page);
        EXPECT_EQ(MainMenuVars[MMV_CURSOR], s.cursor);
        EXPECT_EQ(MainMenuVars[MMV_CURSOR2], s.cursor2);
        EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], s.sub);
        EXPECT_FALSE(GameFlags.Test(2));
    }
    // Cancel on the top page leaves: the frame goes back to the map.
    Press(kCancel);
    EXPECT_EQ(lastResult, 0);
    EXPECT_EQ(GeMode, 0);
    EXPECT_EQ(MainMenuPage, PAGE_CLOSED);
    EXPECT_EQ(SceneHooks.idle, nullptr);
}

TEST_F(Menu, PagesShowTheirObjects)
{
    Party({2000});
    Open(-2);
    EXPECT_FALSE(Hidden(0));
    EXPECT_FALSE(Hidden(4));
    EXPECT_TRUE(Hidden(1));
    Press(kDown);
    EXPECT_FALSE(Hidden(1));   // the highlighted entry
    EXPECT_TRUE(Hidden(2));
    Press(kDown);
    Press(kDown);
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, 6);
    EXPECT_FALSE(Hidden(110));
    EXPECT_TRUE(Hidden(111));
    EXPECT_FALSE(Hidden(115));
    EXPECT_TRUE(Hidden(4));
    Press(kUp);
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, 9);
    EXPECT_FALSE(Hidden(118));   // the "no" pair
    EXPECT_FALSE(Hidden(119));
    EXPECT_TRUE(Hidden(117));
}

TEST_F(Menu, DirectPagesCancelToTheTopThenLeave)
{
    struct Case {
        int code, page;
    };
    Party({2000});
    for (const Case c : {Case{-3, 1}, Case{-4, 5}, Case{-7, 6}}) {
        SCOPED_TRACE(c.code);
        AddItem(3301, 0);
        Open(c.code);
        ASSERT_EQ(MainMenuPage, c.page);
        ASSERT_EQ(MainMenuVars[MMV_REQUESTED], c.page);
        Press(kCancel);
        EXPECT_EQ(MainMenuPage, 0);
        EXPECT_EQ(MainMenuVars[MMV_REQUESTED], 0);
        EXPECT_EQ(GeMode, 2);
        Press(kCancel);
        EXPECT_EQ(lastResult, 0);
        EXPECT_EQ(GeMode, 0);
    }
}

TEST_F(Menu, HotKeyPageCancelsToTheTopPage)
{
    Party({2000, 2001});
    InputFeedKey(kLetterS, true);
    DInput.ReadKeyboard();
    PollInputActions();
    MenuHotKey = 1;
    Open(-2);
    InputFeedKey(kLetterS, false);
    ASSERT_EQ(MainMenuPage, 1);
    Press(kCancel);
    EXPECT_EQ(MainMenuPage, 0);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR], 0);
    EXPECT_EQ(GeMode, 2);
    Press(kCancel);
    EXPECT_EQ(GeMode, 0);
}

TEST_F(Menu, VolumesStepByThirteenWithinTheScale)
{
    Party({2000});
    MusicVolume = 80;
    EffectVolume = 119;
    Open(-7);
    Press(kDown);
    Press(kDown);
    ASSERT_EQ(MainMenuVars[MMV_CURSOR], 2);
    for (int expected : {67, 54, 41, 28, 15, 2, 0, 0}) {
        Press(kLeft);
        EXPECT_EQ(MusicVolume, expected);
    }
    EXPECT_EQ(FindGeObject(0, 115)->x, 153);
    Press(kRight);
    EXPECT_EQ(MusicVolume, 13);
    EXPECT_EQ(FindGeObject(0, 115)->x, 153 + 13 / 2);
    Press(kDown);
    Press(kRight);
    EXPECT_EQ(EffectVolume, 127);
    EXPECT_EQ(FindGeObject(0, 116)->x, 153 + 127 / 2);
    EXPECT_EQ(MusicVolume, 13);
    Press(kDown);   // entry 4: left and right change nothing
    Press(kLeft);
    EXPECT_EQ(EffectVolume, 127);
    MusicVolume = EffectVolume = 6;
}

TEST_F(Menu, SaveIsRefusedWhileStoryFlag18IsSet)
{
    Party({2000});
    SetFlag(18);
    Open(-7);
    Press(kConfirm);
    EXPECT_EQ(MainMenuPage, 6);
    EXPECT_EQ(NowTalkID, 7799);
    ClearFlag(18);
}

TEST_F(Menu, SkillCancelWithOneMemberGoesToTheTop)
{
    Party({2000});
    Open(-2);
    StockLists();
    Press(kDown);
    Press(kConfirm);   // one member: straight to the skill list
    ASSERT_EQ(MainMenuPage, 2);
    EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], 3);
    EXPECT_EQ(MainMenuVars[MMV_MEMBER], 0);
    Press(kCancel);
    EXPECT_EQ(MainMenuPage, 0);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR], 1);
}

TEST_F(Menu, CancelRulesOfTheContexts)
{
    Party({2000});
    // Opened from a fight: cancel leaves at once, from any page.
    Open(-2);
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, 1);
    MainMenuVars[MMV_FROM_FIGHT] = 1;
    Press(kCancel);
    EXPECT_EQ(lastResult, 0);   // left in the same frame
    EXPECT_EQ(GeMode, 0);
    EXPECT_EQ(MainMenuVars[MMV_REQUESTED], 0);
    EXPECT_EQ(MainMenuVars[MMV_FROM_FIGHT], 0);

    // From the fight menu's equipment entry: the sub-state drops first.
    AddItem(3301, 0);
    Open(-4);
    FightMenuPage = 3;
    FightMenuCursor = 2;
    MainMenuVars[MMV_SUBSTATE] = 2;
    Press(kCancel);
    EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], 1);
    EXPECT_EQ(GeMode, 2);
    Press(kCancel);
    EXPECT_EQ(GeMode, 0);
    FightMenuPage = -1;

    // Title mode: cancel goes back to the title page on the load entry.
    Open(-7);
    MainMenuVars[MMV_TITLE_MODE] = 1;
    Press(kCancel);
    EXPECT_EQ(MainMenuPage, 14);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR], 1);
    Press(kCancel);   // on the title page itself it stays
    EXPECT_EQ(MainMenuPage, 14);
    EXPECT_FALSE(GameFlags.Test(2));
}

TEST_F(Menu, SaveCancelWaitsForTheOverwriteQuestion)
{
    Party({2000});
    Open(-7);
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, 7);
    MainMenuVars[MMV_CURSOR2] = 3;   // the question is open
    Press(kCancel);
    EXPECT_EQ(MainMenuPage, 7);
    MainMenuVars[MMV_CURSOR2] = 1;
    Press(kCancel);
    EXPECT_EQ(MainMenuPage, 6);
}

TEST_F(Menu, ReturnToTitleRestartsOnTheTitlePage)
{
    Party({2000});
    Open(-7);
    Press(kUp);
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, 9);
    Press(kLeft);
    Press(kConfirm);   // yes
    EXPECT_EQ(GeMode, 2);
    EXPECT_EQ(MainMenuPage, 14);
    EXPECT_EQ(MainMenuVars[MMV_REQUESTED], 14);
    EXPECT_EQ(MainMenuVars[MMV_TITLE_MODE], 1);
    EXPECT_FALSE(GameFlags.Test(2));
}

TEST_F(Menu, TitlePageEntriesAndItsQuestion)
{
    Party({2000});
    Open(-9);
    ASSERT_EQ(MainMenuPage, 14);
    EXPECT_FALSE(Hidden(1000));
    EXPECT_FALSE(Hidden(1001));
    static const Step steps[] = {
        {kDown, 14, 1, 0, 0}, {kDown, 14, 2, 0, 0},   {kDown, 14, 0, 0, 0},
        {kUp, 14, 2, 0, 0},   {kCancel, 14, 2, 0, 0},   // nothing to close: the title page stays
    };
    for (const Step& st : steps) {
        Press(st.key);
        EXPECT_EQ(MainMenuPage, st.page);
        EXPECT_EQ(MainMenuVars[MMV_CURSOR], st.cursor);
        EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], st.sub);
    }
    EXPECT_FALSE(Hidden(1003));
    MainMenuVars[MMV_SUBSTATE] = 1;   // the quit question is open
    Press(kLeft);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR2], 0);
    EXPECT_FALSE(Hidden(1117));
    Press(kDown);   // the entries do not move under the question
    EXPECT_EQ(MainMenuVars[MMV_CURSOR], 2);
    Press(kRight);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR2], 1);
    EXPECT_FALSE(Hidden(1118));
    EXPECT_TRUE(Hidden(1117));
    Press(kCancel);
    EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], 0);
    EXPECT_EQ(GeMode, 2);
    EXPECT_FALSE(GameFlags.Test(2));
}

TEST_F(Menu, VetoWhileOnAPageOtherThanTheRequestedOne)
{
    struct Case {
        int page, requested, veto;
    };
    for (const Case c : {Case{-1, 0, 0}, Case{0, 3, 0}, Case{3, 3, 0}, Case{3, 0, 1}, Case{7, 6, 1}}) {
        MainMenuPage = c.page;
        MainMenuVars[MMV_REQUESTED] = c.requested;
        EXPECT_EQ(MenuVetoesSwitch(), c.veto) << c.page << " " << c.requested;
    }
    Party({2000});
    Open(-2);
    Press(kDown);
    Press(kDown);
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, 3);
    SwitchScene(-1);   // to the fight: refused
    EXPECT_EQ(GeMode, 2);
    EXPECT_EQ(FindSavedScene(2), nullptr);
    EXPECT_EQ(MainMenuPage, 3);
}

TEST_F(Menu, SceneHooksLabelsAndClose)
{
    Party({2000});
    PartyMoney = 1234;
    Open(-2);
    EXPECT_EQ(SceneHooks.idle, &MainMenuInput);
    EXPECT_EQ(SceneHooks.switched, &OpenMenuPage);
    EXPECT_EQ(SceneHooks.veto, &MenuVetoesSwitch);
    EXPECT_EQ(SceneHooks.frame, nullptr);
    EXPECT_TRUE(GameFlags.Test(0));
    EXPECT_EQ(KindSortMode[0], 3);
    EXPECT_STREQ(LabelText(1006), "");
    UpdateEngine();
    EXPECT_STREQ(LabelText(4), "1234");
    EXPECT_EQ(FindGeObject(0, 4)->x, 42 + (72 - 36) / 2);
    PartyMoney = 9999999;
    UpdateEngine();
    EXPECT_STREQ(LabelText(4), "9999999");
    EXPECT_EQ(FindGeObject(0, 4)->x, 42 + (72 - 63) / 2);

    // The highlighted row blinks 76..79, five frames each; a greyed one is 80.
    MenuPointers.blinkLabel = 65;
    MainMenuVars[MMV_ROW_CHOOSABLE] = 1;
    EngineFrame = 9;   // the frame counts to 10
    UpdateEngine();
    EXPECT_EQ(GetLabelData(FindGeObject(0, 65))->style, 78);
    MainMenuVars[MMV_ROW_CHOOSABLE] = 0;
    UpdateEngine();
    EXPECT_EQ(GetLabelData(FindGeObject(0, 65))->style, 80);

    CloseMainMenu();
    EXPECT_EQ(MainMenuPage, PAGE_CLOSED);
    EXPECT_EQ(SceneHooks.idle, nullptr);
    EXPECT_EQ(SceneHooks.veto, nullptr);
    EXPECT_EQ(MenuPointers.blinkLabel, -1);
}

TEST_F(Menu, VersionLabelAfterTheAccessCode)
{
    Party({2000});
    DeveloperCodeUsed = 1;
    Open(-2);
    EXPECT_STREQ(LabelText(1006), "VER 718C");
}

TEST_F(Menu, ConfirmOnTheRequestedPageDoesNotRebuild)
{
    Party({2000});
    Open(-7);
    MainMenuVars[MMV_CURSOR] = 3;
    InputFeedKey(kConfirm, true);
    DInput.ReadKeyboard();
    PollInputActions();
    OpenMenuPage();
    EXPECT_EQ(MainMenuVars[MMV_CURSOR], 3);
    InputFeedKey(kConfirm, false);
    DInput.ReadKeyboard();
    PollInputActions();
    MainMenuPage = 1;   // another page: the request is taken, cursors kept
    OpenMenuPage();
    EXPECT_EQ(MainMenuPage, 6);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR], 3);
}

TEST_F(Menu, PlaceholderHeroWithoutPartyAndNoInputWithoutList)
{
    Open(-2);
    ASSERT_EQ(PartyCount(), 1);
    EXPECT_EQ(PartyMember(0)->id, 2009);
    Press(kDown);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR], 1);
    FreeFighterLists();
    Press(kDown);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR], 1);
    Press(kCancel);
    EXPECT_EQ(GeMode, 2);
}

}   // namespace
// The developer aid: L turns the nudge mode on, the arrows move the chosen
// object a pixel (the page's own input pauses), L again turns it off.
TEST_F(Menu, NudgeModeMovesTheChosenObjectOnly)
{
    Party({2000});
    Open(-2);
    StockLists();
    ASSERT_EQ(MainMenuPage, 0);
    Press(0x26);   // L
    ASSERT_EQ(MainMenuVars[MMV_NUDGE], 1);
    GeObject* o = GeObjectAt(0, 0);
    ASSERT_NE(o, nullptr);
    const int x = o->x, y = o->y, cursor = MainMenuVars[39];
    Press(kRight);
    Press(kDown);
    EXPECT_EQ(o->x, x + 1);
    EXPECT_EQ(o->y, y + 1);
    EXPECT_EQ(MainMenuVars[39], cursor);   // the menu's cursor stayed
    NudgeSprite(0, 1 << 20);               // an index past the list moves nothing
    Press(0x26);
    EXPECT_EQ(MainMenuVars[MMV_NUDGE], 0);
    Press(kDown);
    EXPECT_EQ(o->y, y + 1);
}

}   // namespace menutest
