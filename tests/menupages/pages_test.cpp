// The skills, item, equipment, refining and shop pages driven by scripted
// key presses through the engine frame.
#include "pages_fixture.h"

namespace menupages {
namespace {

using namespace menutest;

struct Step {
    int key;
    int page, cursor, cursor2, sub;
};

void Walk(Pages* t, const Step* steps, size_t n, void (*press)(Pages*, int))
{
    for (size_t row = 0; row < n; ++row) {
        const Step& s = steps[row];
        press(t, s.key);
        SCOPED_TRACE(row);
        ASSERT_EQ(GeMode, 2);
        EXPECT_EQ(MainMenuPage, s.page);
        EXPECT_EQ(MainMenuVars[MMV_CURSOR], s.cursor);
        EXPECT_EQ(MainMenuVars[MMV_CURSOR2], s.cursor2);
        EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], s.sub);
    }
}

class PagesNav : public Pages {
public:
    void PressKey(int k) { Press(k); }
};

TEST_F(PagesNav, SkillsItemsEquipmentAndRefiningByScriptedInput)
{
    Party({2000, 2001});
    Open(-2);
    for (int32_t id : {kTonic, kStone, kSword, kOre, kGem, kRefiningStone}) AddItem(id, 0);
    for (int i = 0; i < 2; ++i) AddProperty(Member(i), PROP_GROUP_FIGHTER, ATTR_SKILL, kMend, 1);
    // clang-format off
    static const Step steps[] = {
        // Skills: member choice, the list (one skill: the cursor stays), back.
        {kDown, 0, 1, 0, 0},      {kConfirm, 2, 0, 0, 1},   {kConfirm, 2, 0, 0, 3},
        {kRight, 2, 0, 0, 3},     {kCancel, 2, 0, 0, 1},    {kCancel, 0, 1, 0, 0},
        // Items: stone, ore, gem, refiner, tonic on the grid of three.
        {kDown, 0, 2, 0, 0},      {kConfirm, 3, 0, 0, 0},   {kConfirm, 4, 0, 0, 1},
        {kRight, 4, 1, 0, 1},     {kDown, 4, 4, 0, 1},      {kDown, 4, 4, 0, 1},
        {kUp, 4, 1, 0, 1},        {kLeft, 4, 0, 0, 1},      {kLeft, 4, 0, 0, 1},
        // The tonic on the second member; the list then ends on the refiner.
        {kDown, 4, 3, 0, 1},      {kRight, 4, 4, 0, 1},     {kConfirm, 4, 4, 0, 2},
        {kRight, 4, 4, 1, 2},     {kRight, 4, 4, 1, 2},     {kConfirm, 4, 3, 1, 1},
        {kCancel, 3, 0, 0, 0},
        // Equipment: the comparison opens on the first who can wear it.
        {kDown, 3, 1, 0, 0},      {kConfirm, 5, 0, 0, 1},   {kDown, 5, 0, 0, 1},
        {kConfirm, 5, 0, 0, 2},   {kCancel, 5, 0, 0, 1},    {kCancel, 3, 1, 0, 0},
        // Back on the items the last highlighted row is kept; the refining
        // stone opens page 10 and its cancel comes back to it.
        {kUp, 3, 0, 0, 0},        {kConfirm, 4, 3, 0, 1},   {kDown, 4, 3, 0, 1},
        {kConfirm, 10, 0, 0, 1},  {kCancel, 4, 3, 0, 1},
    };
    // clang-format on
    Walk(this, steps, sizeof steps / sizeof steps[0], [](Pages* t, int k) { static_cast<PagesNav*>(t)->PressKey(k); });
    EXPECT_EQ(AttributeValue(Member(1), ATTR_HP), 10);   // the tonic's script on member 1
    EXPECT_EQ(AttributeValue(Member(0), ATTR_HP), 0);
    EXPECT_EQ(Count(kTonic), 0);
    EXPECT_EQ(MainMenuVars[MMV_REFINE_CURSOR], 3);
}

TEST_F(Pages, ItemRowsShowNamesCountsAndWhatCannotBeUsed)
{
    Party({2000});
    for (int i = 0; i < 12; ++i) AddItem(kHerb, 0);
    AddItem(kStone, 0);
    Open(-2);
    Press(kDown);
    Press(kDown);
    Press(kConfirm);
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, 4);
    EXPECT_STREQ(LabelText(730), "Herb       x 12");
    EXPECT_STREQ(LabelText(731), "Stone      x  1");
    EXPECT_EQ(FindGeObject(0, 731)->x, 186 + 46);
    EXPECT_EQ(MainMenuVars[MMV_ROW_FIRST + 0], 1);
    EXPECT_EQ(MainMenuVars[MMV_ROW_FIRST + 1], 0);   // no menu script
    EXPECT_STREQ(LabelText(700), "Herb of the test.");
    EXPECT_FALSE(Hidden(770));
    Press(kRight);
    Press(kConfirm);   // the stone: refused with 7783
    EXPECT_TRUE(CheckFlag(7783));
    EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], 1);
    EXPECT_EQ(Count(kStone), 1);
}

TEST_F(Pages, PrizeTokenKeepsTheCursorOnTheToken)
{
    Party({2000});
    AddItem(kPrizeToken, 0);
    AddItem(kTonic, 0);
    AddPrize(kStone, 10);
    AddPrize(3909, 5);
    PrizePoints = 15;
    Open(-2);
    Press(kDown);
    Press(kDown);
    Press(kConfirm);
    Press(kConfirm);
    Press(kLeft);   // the token, the first row
    ASSERT_EQ(MainMenuVars[MMV_HIGHLIGHT_ID], kPrizeToken);
    struct Row {
        int32_t prize, points;
        int cursor;
    };
    // 15 points: the stone (10) sorts before the token and pushes it down;
    // 5 left: 3909 sorts after it.
    for (const Row r : {Row{kStone, 5, 1}, Row{3909, 0, 1}}) {
        Press(kConfirm);
        EXPECT_EQ(Count(r.prize), 1);
        EXPECT_EQ(PrizePoints, r.points);
        EXPECT_EQ(MainMenuVars[MMV_CURSOR], r.cursor);
        EXPECT_EQ(MainMenuVars[MMV_HIGHLIGHT_ID], kPrizeToken);
        EXPECT_TRUE(CheckFlag(8004));
        ClearFlag(8004);
    }
    EXPECT_STREQ(MessageBuffers[0], "煉得%C6%Q");   // 3909 has no record, no name
    Press(kConfirm);                                // nothing left to redeem
    EXPECT_TRUE(CheckFlag(8012));
    EXPECT_EQ(Count(kPrizeToken), 1);
}

// A herb (an item of its own map use) from the list: confirm uses it and
// leaves the menu, after a move or right after the list opens (its first
// frame passes without a key).
class HerbFromTheList : public Pages, public ::testing::WithParamInterface<bool> {};

TEST_P(HerbFromTheList, ConfirmUsesItAndLeavesTheMenu)
{
    Party({2000});
    AddItem(kHerb, 0);
    AddItem(kHerb, 0);
    Open(-2);
    Press(kDown);
    Press(kDown);
    Press(kConfirm);
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, PAGE_ITEMS);
    if (GetParam()) Press(kLeft);
    ASSERT_EQ(MainMenuVars[MMV_HIGHLIGHT_ID], kHerb);
    Press(kConfirm);
    EXPECT_EQ(GeMode, 0);
    EXPECT_EQ(Count(kHerb), 1);
}

INSTANTIATE_TEST_SUITE_P(MoveFirst, HerbFromTheList, ::testing::Bool());

TEST_F(Pages, AMemberActingOnItsOwnCannotUseSkills)
{
    Party({2000});
    Open(-2);
    AddProperty(Member(0), PROP_GROUP_FIGHTER, ATTR_SKILL, kMend, 1);
    SetObjFlag(Member(0), FS_AUTOMATIC);
    Press(kDown);
    Press(kConfirm);
    EXPECT_EQ(MainMenuPage, PAGE_SKILLS);
    EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], 0);
    EXPECT_TRUE(CheckFlag(7788));
}

TEST_F(Pages, EquippingShowsTheTotalsAndSwapsTheWornPiece)
{
    Party({2000, 2001});
    SetFlag(1702);   // hero 2001 may then wear swords (weapon kind 3)
    AddItem(kSword, 0);
    AddItem(kBlade, 0);
    Open(-4);
    SetAttribute(Member(0), ATTR_ATT, 10);
    Press(kConfirm);   // the sword: compared on hero 2000
    ASSERT_EQ(MainMenuVars[MMV_SUBSTATE], 2);
    EXPECT_EQ(MainMenuVars[MMV_MEMBER], 0);
    EXPECT_STREQ(LabelText(316), "10");
    EXPECT_STREQ(LabelText(317), "15");
    EXPECT_STREQ(LabelText(313), "無");   // slot 3 is empty
    EXPECT_FALSE(Hidden(300));
    EXPECT_TRUE(Hidden(302));   // DEF does not change
    EXPECT_FALSE(Hidden(299));
    EXPECT_EQ(Total(0, ATTR_ATT), 10);   // comparing changes nothing
    Press(kRight);                       // hero 2001 may wear it too
    EXPECT_EQ(MainMenuVars[MMV_MEMBER], 1);
    EXPECT_STREQ(LabelText(316), "0");
    EXPECT_STREQ(LabelText(317), "5");
    Press(kLeft);
    Press(kConfirm);   // into the empty slot: back to the list
    EXPECT_EQ(MainMenuPage, 5);
    EXPECT_LT(MainMenuVars[MMV_SUBSTATE], 2);
    EXPECT_EQ(Total(0, ATTR_ATT), 15);
    EXPECT_EQ(Count(kSword), 0);
    EXPECT_EQ(*GetEquipped(Member(0), 3), kSword);

    Press(kDown);
    Press(kConfirm);   // the blade, which only hero 2000 may wear
    ASSERT_EQ(MainMenuVars[MMV_HIGHLIGHT_ID], kBlade);
    EXPECT_STREQ(LabelText(316), "15");
    EXPECT_STREQ(LabelText(317), "19");
    EXPECT_STREQ(LabelText(313), "Sword");
    Press(kRight);   // nobody else: the cursor stays on hero 2000
    EXPECT_EQ(MainMenuVars[MMV_MEMBER], 0);
    Press(kConfirm);   // into the worn slot: the sword comes back and is highlighted
    EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], 2);
    EXPECT_EQ(MainMenuVars[MMV_HIGHLIGHT_ID], kSword);
    EXPECT_EQ(*GetEquipped(Member(0), 3), kBlade);
    EXPECT_EQ(Count(kSword), 1);
    EXPECT_EQ(Count(kBlade), 0);
    EXPECT_EQ(Total(0, ATTR_ATT), 19);
    EXPECT_STREQ(LabelText(317), "15");   // the sword again would be lower
    EXPECT_EQ(FindGeObject(0, 300)->words[9], 22 + 1);
}

TEST_F(Pages, NobodyCanWearItAndScript7782Runs)
{
    Party({2001});
    AddItem(kBlade, 0);
    Open(-4);
    Press(kConfirm);
    EXPECT_EQ(MainMenuVars[MMV_MEMBER], -1);
    EXPECT_TRUE(CheckFlag(7782));
    Press(kConfirm);   // nothing is worn
    EXPECT_EQ(Count(kBlade), 1);
    EXPECT_EQ(GetEquipped(Member(0), 3), nullptr);
}

TEST_F(Pages, SkillListsEachSkillOnceAndChecksTheCost)
{
    Party({2000});
    Open(-2);
    for (int k = 0; k < 2; ++k) AddProperty(Member(0), PROP_GROUP_FIGHTER, ATTR_SKILL, kMend, 1);
    Press(kDown);
    Press(kConfirm);   // one member: the list
    ASSERT_EQ(MainMenuVars[MMV_SUBSTATE], 3);
    int learned = 0;
    for (uint32_t i = 0; i < Member(0)->record->Count(); ++i) {
        const auto* p = static_cast<const PropertyRecord*>(Member(0)->record->At(i)->record);
        learned += p->number == ATTR_SKILL;
    }
    EXPECT_EQ(learned, 1);   // the duplicate record is dropped
    EXPECT_STREQ(LabelText(710), "Mend");
    EXPECT_EQ(MainMenuVars[MMV_ROW_FIRST], 0);   // no MP
    EXPECT_EQ(MainMenuVars[MMV_ROW_CHOOSABLE], 0);
    EXPECT_STREQ(LabelText(352), "3");
    EXPECT_FALSE(Hidden(284 + 1));   // the icon of skills 615x
    Press(kConfirm);
    EXPECT_TRUE(CheckFlag(7794));
    EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], 3);

    SetAttribute(Member(0), ATTR_MP, 10);
    Press(kConfirm);   // a member target: the bar opens
    ASSERT_EQ(MainMenuVars[MMV_SUBSTATE], 4);
    Press(kConfirm);
    EXPECT_EQ(AttributeValue(Member(0), ATTR_MP), 7);
    EXPECT_EQ(AttributeValue(Member(0), ATTR_HP), 7);
    EXPECT_GE(MainMenuVars[MMV_SUBSTATE], 2);
    EXPECT_LE(MainMenuVars[MMV_SUBSTATE], 3);
}

TEST_F(Pages, SellingPaysThreeQuartersAndSellingBackTakesIt)
{
    Party({2000});
    AddItem(kHerb, 0);
    AddItem(kStone, 0);   // not sellable
    PartyMoney = 100;
    Open(-6);
    ASSERT_EQ(MainMenuPage, 12);
    ASSERT_EQ(ShopEntryCount(), 1);
    EXPECT_EQ(FindItemObject(kHerb), nullptr);   // on the sell list now
    EXPECT_NE(FindItemObject(kStone), nullptr);
    struct Row {
        int key;
        int32_t money, total;
    };
    for (const Row r :
         {Row{kRight, 107, 7}, Row{kRight, 107, 7}, Row{kLeft, 100, 0}, Row{kLeft, 100, 0}, Row{kRight, 107, 7}}) {
        Press(r.key);
        EXPECT_EQ(PartyMoney, r.money);
        EXPECT_EQ(MainMenuVars[MMV_SHOP_TOTAL], r.total);
    }
    EXPECT_STREQ(LabelText(880), "7");
    Press(kConfirm);   // sold: the herb is gone
    EXPECT_EQ(MainMenuVars[MMV_SHOP_TOTAL], 0);
    EXPECT_EQ(ShopEntryCount(), 0);
    Press(kCancel);
    EXPECT_EQ(GeMode, 0);
    EXPECT_EQ(PartyMoney, 107);
    EXPECT_EQ(FindItemObject(kHerb), nullptr);
    EXPECT_NE(FindItemObject(kStone), nullptr);
}

TEST_F(Pages, CancellingASaleRestoresTheCountAndTheMoney)
{
    Party({2000});
    for (int i = 0; i < 3; ++i) AddItem(kHerb, 0);
    PartyMoney = 50;
    Open(-6);
    Press(kRight);
    Press(kRight);
    EXPECT_EQ(PartyMoney, 64);
    Press(kCancel);
    EXPECT_EQ(GeMode, 0);
    EXPECT_EQ(PartyMoney, 50);
    EXPECT_EQ(Count(kHerb), 3);
    EXPECT_EQ(ShopEntryCount(), 0);
}

TEST_F(Pages, BuyingMovesMoneyLiveAndCancelUndoesIt)
{
    Party({2000});
    PartyMoney = 25;
    Open(58010);
    ASSERT_EQ(MainMenuPage, 11);
    ASSERT_EQ(ShopEntryCount(), 2);
    ASSERT_EQ(GeObjectAt(31, 0)->id, kHerb);
    for (int k = 0; k < 3; ++k) Press(kRight);   // the third is refused: 5 left
    EXPECT_EQ(PartyMoney, 5);
    EXPECT_EQ(MainMenuVars[MMV_SHOP_TOTAL], 20);
    EXPECT_STREQ(LabelText(850), "2");
    EXPECT_EQ(MainMenuVars[MMV_ROW_FIRST + 0], 0);   // greyed: too dear now
    Press(kDown);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR], 1);
    EXPECT_FALSE(Hidden(890));   // the sword: the comparison of the member
    Press(kUp);
    Press(kCancel);   // undone
    EXPECT_EQ(GeMode, 0);
    EXPECT_EQ(PartyMoney, 25);
    EXPECT_EQ(FindItemObject(kHerb), nullptr);
    EXPECT_EQ(ShopEntryCount(), 0);
    EXPECT_EQ(MainMenuVars[MMV_SHOP_TOTAL], 0);

    Open(58010);
    Press(kRight);
    Press(kConfirm);   // kept
    EXPECT_EQ(Count(kHerb), 1);
    EXPECT_EQ(MainMenuVars[MMV_SHOP_TOTAL], 0);
    Press(kCancel);
    EXPECT_EQ(PartyMoney, 15);
    EXPECT_EQ(Count(kHerb), 1);
}

TEST_F(Pages, BuyingStopsAtNinetyNineOwned)
{
    Party({2000});
    AddItem(kHerb, 0);
    SetProperty(FindItemObject(kHerb), PROP_GROUP_ITEM, ITEM_COUNT, 98);
    PartyMoney = 1000;
    Open(58010);
    Press(kRight);
    Press(kRight);
    EXPECT_EQ(Count(kHerb), 99);
    EXPECT_EQ(PartyMoney, 990);
    Press(kCancel);
    EXPECT_EQ(Count(kHerb), 98);
    EXPECT_EQ(PartyMoney, 1000);
}

TEST_F(Pages, RefiningTwoMaterialsGivesTheRecipesItem)
{
    Party({2000});
    AddItem(kOre, 0);
    AddItem(kGem, 0);
    Open(-8);
    ASSERT_EQ(MainMenuPage, 10);
    Press(kConfirm);   // first frame
    Press(kConfirm);   // the prompt
    EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], 2);
    EXPECT_FALSE(Hidden(1600));
    Press(kConfirm);   // ore into slot A
    EXPECT_EQ(RefineSlotA, kOre);
    EXPECT_EQ(Count(kOre), 0);
    EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], 4);
    Press(kConfirm);   // back to the list for the second
    Press(kConfirm);   // gem into slot B
    EXPECT_EQ(RefineSlotB, kGem);
    EXPECT_EQ(FindGeObject(0, 1602)->x, 40);
    EXPECT_EQ(FindGeObject(0, 1603)->x, 360);
    Press(kConfirm);   // refine: the animation runs
    EXPECT_NE(MainMenuVars[MMV_REFINE_RUNNING], 0);
    RunRefining();
    EXPECT_EQ(MainMenuVars[MMV_REFINE_RUNNING], 0);
    EXPECT_EQ(RefineSlotA, kAlloy);
    EXPECT_EQ(RefineSlotB, 0);
    EXPECT_STREQ(MessageBuffers[0], "煉成%C6Alloy%Q");
    EXPECT_TRUE(CheckFlag(8013));
    Press(kCancel);   // the result goes to the inventory
    EXPECT_EQ(RefineSlotA, 0);
    EXPECT_EQ(Count(kAlloy), 1);
    EXPECT_EQ(Count(kOre) + Count(kGem), 0);
}

TEST_F(Pages, AFailedRefineKeepsBothAndCancelReturnsThemOneAtATime)
{
    Party({2000});
    AddItem(kSand, 0);
    AddItem(kClay, 0);
    Open(-8);
    for (int k = 0; k < 5; ++k) Press(kConfirm);   // sand into A, clay into B
    ASSERT_EQ(RefineSlotA, kSand);
    ASSERT_EQ(RefineSlotB, kClay);
    Press(kConfirm);   // no recipe
    EXPECT_TRUE(CheckFlag(8010));
    EXPECT_EQ(MainMenuVars[MMV_REFINE_RUNNING], 0);
    EXPECT_EQ(RefineSlotA, kSand);
    EXPECT_EQ(RefineSlotB, kClay);
    Press(kCancel);
    EXPECT_EQ(RefineSlotB, 0);
    EXPECT_EQ(Count(kClay), 1);
    EXPECT_EQ(RefineSlotA, kSand);
    Press(kCancel);
    EXPECT_EQ(RefineSlotA, 0);
    EXPECT_EQ(Count(kSand), 1);
    EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], 1);
}

TEST_F(Pages, LeavingForTheFightGivesTheMaterialsBack)
{
    Party({2000});
    AddItem(kOre, 0);
    AddItem(kGem, 0);
    Open(-8);
    for (int k = 0; k < 3; ++k) Press(kConfirm);   // ore into slot A
    ASSERT_EQ(RefineSlotA, kOre);
    ASSERT_EQ(Count(kOre), 0);
    MainMenuVars[MMV_FROM_FIGHT] = 1;
    Press(kCancel);
    EXPECT_EQ(GeMode, 0);
    EXPECT_EQ(RefineSlotA, 0);
    EXPECT_EQ(Count(kOre), 1);
}

TEST(ListRoutines, PageArrowsOfAListScreen)
{
    struct Case {
        int count, per, position, bits;
    };
    for (const Case c : {Case{18, 18, 0, 0}, Case{18, 18, 17, 0}, Case{19, 18, 0, 2}, Case{19, 18, 18, 1},
                         Case{40, 18, 20, 3}, Case{0, 9, 0, 0}, Case{10, 9, 9, 1}, Case{5, 0, 0, 0}}) {
        EXPECT_EQ(PageArrows(c.count, c.per, c.position), c.bits) << c.count << " " << c.position;
    }
}

}   // namespace
}   // namespace menupages
