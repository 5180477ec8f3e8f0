// The inventory: counts at the cap, multi-use items, key items, skill costs
// with their story rules, use, item lists, refining, prizes and equipment.
#include "fighters_fixture.h"
#include "menu/GeMainMenu.h"
#include "menu/menu.h"

namespace fighters {
namespace {

GeRecordWriter Script(uint32_t id) { return GeRecordWriter(datakit::kGeHeadScript, id); }

class Items : public Fighters {
protected:
    void SetUp() override
    {
        Fighters::SetUp();
        std::vector<GeRecordWriter> items = {
            Item(3001, {{0, 0}, {1, 50}}),                    // menu use, one target
            Item(3002, {{0, 0}, {1, 50}, {2, 50}, {6, 3}}),   // three uses per item
            Item(3003, {{2, 50}, {8, 2}}),                    // thrown at an enemy
            Item(3004, {{4, 50}}),                            // throw only
            Item(3301, {{0, 0}, {3, 50}}),                    // a weapon
            Item(3051, {{3, 50}}),                            // armour
            Item(3601, {}),
            Item(4353, {}),
            Item(3651, {}),
            Item(3652, {}),
            Item(3653, {}),
            Item(6001, {{0, 0}, {2, 50}, {5, 5}}),
            Item(6002, {{0, 0}, {1, 50}, {5, 9999}}),
            Item(6003, {{1, 50}}),   // no cost, no target type
        };
        for (int32_t s : {6355, 6152, 6153, 6951, 6253, 6301, 6302, 6305}) items.push_back(Item(s, {{5, 7}}));
        Load(items, {Script(50), Script(7781), Script(7783)});
    }
    static int32_t UsesLeft(int32_t id)
    {
        int32_t* p = GetListProperty(FindItemObject(id)->record, ITEM_USES_LEFT);
        return p ? *p : -99;
    }
};

using V = std::vector<int32_t>;

TEST_F(Items, CountsStopAtNinetyNine)
{
    for (int i = 1; i <= 98; ++i) ASSERT_EQ(AddItem(3001, 0), 0);
    EXPECT_EQ(AddItem(3001, 0), 0);   // the 99th
    EXPECT_EQ(Count(3001), 99);
    EXPECT_EQ(AddItem(3001, 0), 1);   // the 100th
    EXPECT_EQ(Count(3001), 99);
    EXPECT_EQ(*GetListProperty(FindItemObject(3001)->record, ITEM_DEAL_UNITS), 0);
    RemoveItem(3001, 0);
    EXPECT_EQ(Count(3001), 98);
    // The last copy takes the object with it.
    AddItem(3601, 0);
    RemoveItem(3601, 0);
    EXPECT_EQ(FindItemObject(3601), nullptr);
    RemoveItem(3601, 0);   // not owned: nothing
    EXPECT_EQ(FindItemObject(3601), nullptr);
}

TEST_F(Items, MultiUseItemsCountUses)
{
    // Counted adds: a new object has one use; every third further use makes
    // a whole item.
    const V counts = {1, 1, 1, 2, 2, 2, 3};
    const V left = {1, 2, 3, 1, 2, 3, 1};
    for (size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(AddItem(3002, 1), 0);
        EXPECT_EQ(Count(3002), counts[i]) << i;
        EXPECT_EQ(UsesLeft(3002), left[i]) << i;
    }
    // Three counted uses take one item, and the uses start again.
    SetProperty(FindItemObject(3002), 1, ITEM_USES_LEFT, 3);
    RemoveItem(3002, 1);
    RemoveItem(3002, 1);
    EXPECT_EQ(Count(3002), 3);
    RemoveItem(3002, 1);
    EXPECT_EQ(Count(3002), 2);
    EXPECT_EQ(UsesLeft(3002), 3);
    // Uses left are created as the uses per item.
    DeleteProperty(FindItemObject(3002), 1, ITEM_USES_LEFT);
    RemoveItem(3002, 1);
    EXPECT_EQ(UsesLeft(3002), 2);
    EXPECT_EQ(Count(3002), 2);
    // Items without uses per item ignore counted uses once owned.
    EXPECT_EQ(AddItem(3001, 1), 0);
    EXPECT_EQ(Count(3001), 1);
    AddItem(3001, 1);
    RemoveItem(3001, 1);
    EXPECT_EQ(Count(3001), 1);
    // A skill goes whole.
    AddItem(6001, 0);
    AddItem(6001, 0);
    RemoveItem(6001, 0);
    EXPECT_EQ(FindItemObject(6001), nullptr);
}

TEST_F(Items, KeyItemsLiveInTheirListAndShowAsOne)
{
    AddItem(3001, 0);
    EXPECT_EQ(AddItem(3652, 0), 0);
    EXPECT_EQ(AddItem(3653, 0), 0);
    EXPECT_EQ(KeyEntries(), (V{3653, 3652}));
    EXPECT_EQ(Count(3652), 1);
    EXPECT_EQ(Count(3651), 2);
    RecordList* list = BuildItemList(0);
    EXPECT_EQ(ListIds(list), (V{3001, 3651}));
    delete list;
    RemoveItem(3652, 0);
    EXPECT_EQ(FindItemObject(3652), nullptr);
    EXPECT_EQ(Count(3651), 1);
    // The last key item also takes the 3651 entry away.
    RemoveItem(3653, 0);
    EXPECT_EQ(KeyEntries(), V{});
    EXPECT_EQ(FindItemObject(3651), nullptr);
    list = BuildItemList(0);
    EXPECT_EQ(ListIds(list), V{3001});
    delete list;
    // Ninety-nine entries at most.
    for (int i = 0; i < 98; ++i) ASSERT_EQ(AddItem(3652 + i % 2, 0), 0);
    EXPECT_EQ(AddItem(3653, 0), 0);
    EXPECT_EQ(KeyEntries().size(), 99u);
    EXPECT_EQ(AddItem(3653, 0), 1);
    EXPECT_EQ(KeyEntries().size(), 99u);
    EXPECT_EQ(Count(3651), 99);
}

TEST_F(Items, SkillCostsAndTheirStoryRules)
{
    GeObject* hero = AddFighter(2002);
    struct Row {
        const char* what;
        std::function<void()> setup;
        int32_t skill;
        int32_t want;
    };
    const std::vector<Row> rows = {
        {"plain cost", [] {}, 6001, 5},
        {"no cost", [] {}, 6003, 0},
        {"2002 without a staff", [] {}, 6355, CostForbidden},
        {"2002 with a staff", [hero] { AddProperty(hero, 0x1001, 221, 3352, 1); }, 6355, 7},
        {"money below 2300", [] { PartyMoney = 2299; }, 6152, CostForbidden},
        {"money 2300", [] { PartyMoney = 2300; }, 6152, 7},
        {"money below 500", [] { PartyMoney = 499; }, 6153, CostForbidden},
        {"money 500", [] { PartyMoney = 500; }, 6153, 7},
        {"story flag 1701", [] { SetFlag(1701); }, 6951, CostForbidden},
        {"flag clear", [] { ClearFlag(1701); }, 6951, 7},
        {"6253 without 4353", [] {}, 6253, CostForbidden},
        {"6253 with 4353", [] { AddItem(4353, 0); }, 6253, 7},
        {"6253 used nine times", [] { SkillUseCount6253 = 9; }, 6253, CostForbidden},
        {"6301 without 3601", [] {}, 6301, CostForbidden},
        {"6305 without 3601", [] {}, 6305, CostForbidden},
        {"6302 with 3601", [] { AddItem(3601, 0); }, 6302, 7},
        {"rules off",
         [] {
             StoryCostRules = 0;
             PartyMoney = 0;
         },
         6152, 7},
    };
    for (const Row& r : rows) {
        r.setup();
        EXPECT_EQ(GetSkillCost(r.skill), r.want) << r.what;
    }
    // Looking a cost up leaves nothing behind.
    EXPECT_EQ(FindItemObject(6001), nullptr);
    // Without 2002 on the field the staff rule does not apply.
    StoryCostRules = 1;
    RemoveGeObject(3, 2002);
    EXPECT_EQ(GetSkillCost(6355), 7);
}

TEST_F(Items, UseTakesMpOutsideAFightAndGivesTheBorrowBack)
{
    GeObject* user = AddFighter(2000);
    SetAttribute(user, ATTR_MP, 12);
    AddItem(3001, 0);
    EXPECT_EQ(UseItem(user, 6001, 2), 1);
    EXPECT_EQ(*GetAttribute(user, ATTR_MP), 7);
    EXPECT_EQ(EngineWords.word[397], 5);
    EXPECT_EQ(FindItemObject(6001), nullptr);
    EXPECT_EQ(NowTalkID, 50);   // use type 2 selects the script
    // Too little MP: the message script, no MP taken, nothing borrowed kept.
    NowTalkID = -1;
    ScriptState.command = nullptr;
    ScriptState.commands = nullptr;
    SetAttribute(user, ATTR_MP, 4);
    EXPECT_EQ(UseItem(user, 6001, 2), 0);
    EXPECT_EQ(*GetAttribute(user, ATTR_MP), 4);
    EXPECT_EQ(NowTalkID, 7781);
    EXPECT_EQ(FindItemObject(6001), nullptr);
    // A forbidden cost fails without the message.
    NowTalkID = -1;
    ScriptState.command = nullptr;
    ScriptState.commands = nullptr;
    EXPECT_EQ(UseItem(user, 6002, 1), 0);
    EXPECT_EQ(NowTalkID, -1);
    // An owned item is used and keeps its count.
    EXPECT_EQ(UseItem(user, 3001, 1), 1);
    EXPECT_EQ(Count(3001), 1);
    // At 99 the borrow is not given back.
    for (int i = 0; i < 98; ++i) AddItem(3001, 0);
    EXPECT_EQ(UseItem(user, 3001, 1), 1);
    EXPECT_EQ(Count(3001), 99);
    // Use types outside 1-4 do nothing.
    EXPECT_EQ(UseItem(user, 3001, 5), 0);
    EXPECT_EQ(UseItem(user, 3001, 0), 0);
    EXPECT_EQ(Count(3001), 99);
}

TEST_F(Items, AVariableNamesTheScriptToRun)
{
    RunVarScript(60);   // missing: created with 0, nothing selected
    ASSERT_NE(FindGeVar(60), nullptr);
    EXPECT_EQ(*FindGeVar(60), 0);
    EXPECT_EQ(NowTalkID, -1);
    GeVarOp(0, 60, 7783);
    RunVarScript(60);
    EXPECT_EQ(NowTalkID, 7783);
}

TEST_F(Items, AnEnemyItemIsRefusedFromTheMenu)
{
    AddItem(3003, 0);
    NowTalkID = -1;
    ScriptState.command = nullptr;
    ScriptState.commands = nullptr;
    EXPECT_EQ(UseItem(nullptr, 3003, 1), 0);
    EXPECT_EQ(NowTalkID, 7783);
    EXPECT_EQ(Count(3003), 1);
}

TEST_F(Items, ItemListsByTypeAndOrder)
{
    for (int32_t id : {3301, 3004, 3001, 3601, 3051, 3003, 3652}) AddItem(id, 0);
    struct Row {
        int type;
        V want;
    };
    const Row rows[] = {
        {0, {3001, 3003, 3004, 3051, 3301, 3601, 3651}},
        {1, {3001, 3003, 3004, 3601, 3651}},
        {2, {3051, 3301}},
        {3, {3601, 3651}},
    };
    for (const Row& r : rows) {
        RecordList* list = BuildItemList(r.type);
        EXPECT_EQ(ListIds(list), r.want) << r.type;
        delete list;
    }
    GeMode = 1;   // in a fight: largest first
    RecordList* list = BuildItemList(2);
    EXPECT_EQ(ListIds(list), (V{3301, 3051}));
    delete list;
    GeMode = 0;
    FreeAllObjects();
    InitObjects();
    EXPECT_EQ(BuildItemList(0), nullptr);
}

TEST_F(Items, CountingEquippedCopies)
{
    GeObject* a = AddFighter(2000);
    GeObject* b = AddFighter(2001);
    AddProperty(a, 0x1001, 221, 3301, 1);
    AddProperty(b, 0x1001, 221, 3301, 1);
    AddProperty(b, 0x1001, 221, 3051, 1);
    AddItem(3301, 0);
    EXPECT_EQ(CountItem(3301, 0), 1);
    EXPECT_EQ(CountItem(3301, 1), 3);
    EXPECT_EQ(CountItem(3051, 1), 1);
    EXPECT_EQ(CountItem(3601, 1), 0);
    EXPECT_EQ(PartyHasEquipped(3051, 0), 1);
    EXPECT_EQ(PartyHasEquipped(3051, 1), 1);
    EXPECT_EQ(PartyHasEquipped(3052, 0), 0);
}

TEST_F(Items, ReapplyEquipmentClearsBonusesAndKeepsTheOrder)
{
    GeObject* f = AddFighter(2000);
    AddProperty(f, 0x1001, 221, 3301, 1);
    SetAttribute(f, ATTR_ATT_BONUS, 30);
    AddProperty(f, 0x1001, 221, -1, 1);
    AddProperty(f, 0x1001, 221, 3051, 1);
    SetAttribute(f, ATTR_LUC, 4);
    ReapplyEquipment(f);
    EXPECT_EQ(*GetAttribute(f, ATTR_ATT_BONUS), 0);
    EXPECT_EQ(FightDesID, 2000);
    std::vector<int32_t> tail;
    for (uint32_t i = 0; i < f->record->Count(); ++i) {
        const int32_t* w = static_cast<const int32_t*>(f->record->At(i)->record);
        if (w[1] == 221) tail.push_back(w[2]);
    }
    EXPECT_EQ(tail, (V{3301, -1, 3051}));
    const int32_t* last = static_cast<const int32_t*>(f->record->At(RECORD_LAST)->record);
    EXPECT_EQ(last[2], 3051);
    EXPECT_EQ(FindItemObject(3301), nullptr);   // the equip uses borrowed nothing for good
}

RecordList* Table(std::initializer_list<std::vector<int32_t>> rows)
{
    RecordList* l = new RecordList;
    for (const auto& r : rows) {
        RecordNode* n = RecordList::NewNode((uint32_t)(4 * r.size()));
        std::memcpy(n->record, r.data(), 4 * r.size());
        l->Insert(n, RECORD_LAST);
    }
    return l;
}

TEST_F(Items, RefiningByRecipesRulesAndLevels)
{
    RefineMaterials = Table({{1, 3601, 2, 5},
                             {1, 3602, 6, 1},
                             {2, 3603, 1, 0},
                             {2, 3604, 4, 0},
                             {2, 3605, 7, 0},
                             {3, 3606, 3, 0},
                             {4, 3607, 0, 0},
                             {4, 3608, 9, 0}});
    RefineRules = Table({{1, 1, 2, 1000}, {1, 3, 4, -20}, {3, 3, 3951, 0}, {3, 1, 2, 3}});
    RefineRecipes = Table({{3652, 4201}});
    struct Row {
        const char* what;
        int32_t a, b, want;
    };
    const Row rows[] = {
        // Levels 2 and 6, step 1000: the lower one's value (5): level 11,
        // nothing from 11 down to 8, then level 7.
        {"step 1000 takes the lower level's value", 3601, 3602, 3605},
        {"step 1000 the other way round", 3602, 3601, 3605},
        {"below zero becomes level 1", 3601, 3606, 3607},
        {"a result above 10 is the item", 3606, 3606, 3951},
        {"level 3 + 3 = 6 absent: down to 4", 3606, 3601, 3604},
        {"no rule", 3603, 3603, -1},
        {"no material", 3601, 3610, -1},
        {"not refinable", 3001, 3601, -1},
        {"a key item's recipe", 3652, 3001, 4201},
        {"a key item without one", 3653, 3001, -1},
    };
    for (const Row& r : rows) EXPECT_EQ(RefineItems(r.a, r.b), r.want) << r.what;
    // Special recipes in GE variables come first.
    GeVarOp(0, 7000, 4205);
    GeVarOp(0, 7001, 3601);
    GeVarOp(0, 7002, 3602);
    GeVarOp(0, 7003, 4206);
    GeVarOp(0, 7004, 3606);
    GeVarOp(0, 7005, 3606);
    EXPECT_EQ(RefineItems(3601, 3602), 4205);
    EXPECT_EQ(RefineItems(3606, 3606), 4206);
    EXPECT_EQ(RefineItems(3602, 3601), 3605);
    // No material of the wanted level or below: the highest of the group.
    delete RefineRules;
    RefineRules = Table({{1, 1, 4, 1000}});
    delete RefineMaterials;
    RefineMaterials = Table({{1, 3601, 2, 5}, {4, 3607, 30, 0}, {1, 3602, 6, 1}, {4, 3608, 20, 0}});
    EXPECT_EQ(RefineItems(3602, 3601), 3607);
    for (RecordList** t : {&RefineMaterials, &RefineRules, &RefineRecipes}) {
        delete *t;
        *t = nullptr;
    }
}

TEST_F(Items, RedeemingPointsTakesTheBestAffordablePrize)
{
    EXPECT_EQ(RedeemPoints(), -1);
    PrizeList = Table({{3001, 500}, {3002, 100}, {3003, 300}});
    PrizePoints = 350;
    EXPECT_EQ(RedeemPoints(), 3003);
    EXPECT_EQ(PrizePoints, 50);
    // The pool is the menu's own word.
    EXPECT_EQ(MainMenuVars[MMV_PRIZE_POINTS], 50);
    EXPECT_EQ(RedeemPoints(), -1);
    EXPECT_EQ(PrizePoints, 50);
    delete PrizeList;
    PrizeList = nullptr;
}

}   // namespace
}   // namespace fighters
