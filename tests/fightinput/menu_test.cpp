// The fight menu's pages by scripted keys, its lists, and the status panels.
#include "fightinput_fixture.h"

namespace fightinput {
namespace {

struct PageStep {
    int key;
    int page, cursor, step;
};

TEST_F(FightInput, PagesAndCursorByScriptedInput)
{
    GeObject* a = Hero(2000);
    Hero(2001);
    Monster(kMonster);
    Learn(a, kSkill);
    ASSERT_EQ(AddItem(kPotion, 0), 0);
    Frame();
    // Cancels end on step 0: the menu goes back a page, then the choice's
    // cancel leaves the list state.
    static const PageStep steps[] = {
        {DIK_DOWN, 0, 3, 0},   {DIK_RETURN, 2, 0, 0}, {DIK_UP, 2, 4, 0},     {DIK_DOWN, 2, 0, 0},
        {DIK_RETURN, 3, 0, 0}, {DIK_UP, 3, 2, 0},     {DIK_DOWN, 3, 0, 0},   {DIK_DOWN, 3, 1, 0},
        {DIK_ESCAPE, 2, 0, 0}, {DIK_ESCAPE, 0, 3, 0}, {DIK_UP, 0, 0, 0},     {DIK_LEFT, 0, 2, 0},
        {DIK_RETURN, 1, 0, 1}, {DIK_RIGHT, 1, 0, 1},  {DIK_ESCAPE, 0, 2, 0}, {DIK_DOWN, 0, 3, 0},
        {DIK_RETURN, 2, 0, 0}, {DIK_RETURN, 3, 0, 0}, {DIK_RETURN, 4, 0, 1}, {DIK_END, 4, 0, 1},
        {DIK_ESCAPE, 3, 0, 0},
    };
    for (const PageStep& s : steps) {
        SCOPED_TRACE(s.key);
        Press(s.key);
        EXPECT_EQ(FightMenuPage, s.page);
        EXPECT_EQ(FightMenuCursor, s.cursor);
        EXPECT_EQ(FightMenuStep, s.step);
    }
    EXPECT_EQ(Word(FIW_SELECTED_MEMBER), 0);
    EXPECT_EQ(Cmd(a), kCommandPass);
}

TEST_F(FightInput, PagesShowTheirPictures)
{
    GeObject* a = Hero(2000);
    Hero(2001);
    Monster(kMonster);
    Learn(a, kSkill);
    Frame();
    EXPECT_TRUE(Shown(0) && Shown(1) && Shown(2) && Shown(3));
    EXPECT_FALSE(Shown(4));   // the dimmer over the cursor
    EXPECT_TRUE(Shown(5) && Shown(6) && Shown(7));
    EXPECT_TRUE(Shown(171 + 5000));   // the commanded member's panel lit, raised
    EXPECT_FALSE(Shown(178 + 5000));
    for (int k : {DIK_DOWN, DIK_RETURN, DIK_DOWN}) Press(k);
    EXPECT_TRUE(Shown(102));
    EXPECT_FALSE(Shown(101));
    Press(DIK_ESCAPE);
    Press(DIK_LEFT);
    Press(DIK_RETURN);
    ASSERT_EQ(FightMenuPage, FMP_SKILLS);
    EXPECT_TRUE(Shown(283) && Shown(350) && Shown(710));
    EXPECT_EQ(Text(352), "5");
    EXPECT_EQ(EngineWords.word[397], 5);
    CloseFightMenu();
    EXPECT_EQ(FightMenuPage, FMP_CLOSED);
    EXPECT_FALSE(Shown(0) || Shown(710) || Shown(171 + 5000));
}

TEST_F(FightInput, ItemListEntriesAndTheEmptyList)
{
    Hero(2000);
    Monster(kMonster);
    for (int k = 0; k < 12; ++k) ASSERT_EQ(AddItem(kPotion, 0), 0);
    Frame();
    for (int k : {DIK_DOWN, DIK_RETURN, DIK_RETURN, DIK_RETURN}) Press(k);
    ASSERT_EQ(FightMenuPage, FMP_ITEMS);
    EXPECT_EQ(Text(710), "Potion     x 12");   // the name padded to ten
    EXPECT_EQ(Style(710), 76);                 // the highlighted entry blinks
    EngineFrame = 17;
    Frame();
    EXPECT_EQ(Style(710), 79);
    EngineFrame = 0;
    EXPECT_EQ(MainMenuVars[MMV_HIGHLIGHT_ID], kPotion);
    EXPECT_FALSE(Shown(711));
    // A long description keeps to its three lines, clear of the entries.
    EXPECT_EQ(FindGeObject(kFightMenuKind, 703), nullptr);
    EXPECT_EQ(Text(710), "Potion     x 12");
    // The throw list has nothing: back to the item kinds with its script.
    Press(DIK_ESCAPE);
    Press(DIK_DOWN);
    Press(DIK_RETURN);
    EXPECT_EQ(FightMenuPage, FMP_ITEM_KINDS);
    EXPECT_EQ(FightMenuCursor, 1);
    EXPECT_EQ(NowTalkID, 7792);
}

TEST_F(FightInput, ThePartyOfFourRaisesTheCross)
{
    for (int n : {3, 4}) {
        SCOPED_TRACE(n);
        TearDown();
        SetUp();
        for (int i = 0; i < n; ++i) Hero(2000 + i);
        Monster(kMonster);
        Frame();
        EXPECT_EQ(FindGeObject(kFightMenuKind, 0)->y, n == 4 ? 344 - 108 : 344);
        EXPECT_EQ(FindGeObject(kFightMenuKind, 6)->y, n == 4 ? 381 - 108 : 381);
        // Panels from the right edge: x(i) = 628 - 154 (n - i).
        EXPECT_EQ(Panel(171)->x, 628 - 154 * n);
        EXPECT_EQ(Panel(171 + 7 * (n - 1))->x, 628 - 154);
    }
}

TEST_F(FightInput, StatusPanelValuesAndMarks)
{
    GeObject* a = Hero(2000);
    GeObject* b = Hero(2001);
    SetAttribute(a, ATTR_HP, 7);
    SetAttribute(a, ATTR_MP, 123);
    SetAttribute(a, ATTR_MP_MAX, 150);
    SetAttribute(b, ATTR_HP, -4);
    SetObjFlag(a, FS_AUTOMATIC);
    SetObjFlag(a, FS_CONFUSED);
    SetObjFlag(b, FS_CANNOT_ACT_A);
    SetObjFlag(b, FS_CANNOT_ACT_B);
    Monster(kMonster);
    FightMenuPage = FMP_CLOSED;
    OpenFightMenu();
    DrawFightPanels(0);
    const int x0 = 628 - 154 * 2, x1 = 628 - 154;
    EXPECT_EQ(Text(174), "7");
    EXPECT_EQ(Panel(174)->x, x0 + 112 - 8);
    EXPECT_EQ(Panel(174)->y, 429);
    EXPECT_EQ(Style(174), 72);
    EXPECT_EQ(Text(175), "50");
    EXPECT_EQ(Panel(175)->x, x0 + 120);
    EXPECT_EQ(Text(176), "123");
    EXPECT_EQ(Panel(176)->x, x0 + 105 - 24);
    EXPECT_EQ(Panel(176)->y, 446);
    EXPECT_EQ(Style(176), 73);
    EXPECT_EQ(Text(177), "150");
    EXPECT_EQ(Text(353), "/");
    EXPECT_EQ(Panel(353)->x, x0 + 112);
    // A negative HP shows 0 and the member is down.
    EXPECT_EQ(Text(181), "0");
    EXPECT_TRUE(ObjFlag(b, FS_DOWN));
    // Marks: confused (213) then automatic (210); 211 then 212.
    EXPECT_TRUE(Shown(213) && Shown(210));
    EXPECT_FALSE(Shown(211) || Shown(212));
    EXPECT_EQ(Panel(213)->x, x0 + 74);
    EXPECT_EQ(Panel(210)->x, x0 + 102);
    EXPECT_TRUE(Shown(215) && Shown(216));
    EXPECT_EQ(Panel(215)->x, x1 + 74);
    EXPECT_EQ(Panel(216)->x, x1 + 102);
    EXPECT_FALSE(Shown(214) || Shown(217));
    // In front every panel id is raised by 5000; back again at 0.
    DrawFightPanels(1);
    EXPECT_NE(FindGeObject(kFightMenuKind, 5174), nullptr);
    EXPECT_EQ(FindGeObject(kFightMenuKind, 174), nullptr);
    DrawFightPanels(0);
    EXPECT_NE(FindGeObject(kFightMenuKind, 174), nullptr);
}

struct IconCase {
    std::vector<int> bits;
    int icon;
};

TEST_F(FightInput, StatusIconByTheFirstAilment)
{
    const IconCase cases[] = {
        {{}, 0}, {{33}, 3}, {{33, 42}, 8}, {{32, 35}, 9}, {{36, 37}, 2}, {{39}, 10}, {{38}, 11}, {{34, 33}, 6},
    };
    for (const IconCase& c : cases) {
        TearDown();
        SetUp();
        GeObject* h = Hero(2000);
        for (int bit : c.bits) SetObjFlag(h, bit);
        EXPECT_EQ(GetStatusIcon(2000), c.icon);
    }
    EXPECT_EQ(GetStatusIcon(2003), 0);   // not on the field
}

}   // namespace
}   // namespace fightinput
