// Target ids resolved into actor lists, small ids, the target text, and the
// GE variable operations and tests.
#include "fighters_fixture.h"
#include "shell/Random.h"

namespace fighters {
namespace {

class Targets : public Fighters {
protected:
    GeObject *h0, *h1, *h2, *m1, *m2, *m3;
    void SetUp() override
    {
        Fighters::SetUp();
        GeMode = 1;
        // Every random pick takes the first fitting fighter.
        RandomDrawHook = [](int) { return 0; };
        h0 = AddFighter(2000, 50, 0);
        h1 = AddFighter(2001, 50, 1);
        h2 = AddFighter(2002, 50, 2);
        m1 = AddFighter(101, 30, 4);
        m2 = AddFighter(102, 30, 5);
        m3 = AddFighter(103, 30, 6);
    }
    void TearDown() override
    {
        RandomDrawHook = nullptr;
        Fighters::TearDown();
    }
    std::vector<int32_t> Fresh(int32_t id, int32_t* out = nullptr)
    {
        TargetList* list = ResolveTargets(&id, 1);
        std::vector<int32_t> ids = Ids(list);
        FreeTargetList(list);
        if (out) *out = id;
        return ids;
    }
};

using V = std::vector<int32_t>;

TEST_F(Targets, SideRangesFollowTheActorsSide)
{
    struct Row {
        const char* what;
        int32_t src;
        int32_t id;
        V want;
    };
    const Row rows[] = {
        {"own side, hero actor", 2001, 0x7EFF1014, {2000, 2001, 2002}},
        {"other side, hero actor", 2001, 0x7EFF1015, {101, 102, 103}},
        {"own side, monster actor", 102, 0x7EFF1014, {101, 102, 103}},
        {"other side, monster actor", 102, 0x7EFF1015, {2000, 2001, 2002}},
        {"own side, no actor", -1, 0x7EFF1020, {2000, 2001, 2002}},
        {"other side, odd id", 2000, 0x7EFF1027, {101, 102, 103}},
        {"other living", 2000, 0x7EFF1017, {101, 103}},
        {"other down", 2000, 0x7EFF1019, {102}},
        {"own down falls back to a living opponent", 2000, 0x7EFF1018, {101}},
        {"first healthy opponent", 2000, 0x7EFF1009, {103}},
        {"first opponent without bit 64", 2000, 0x7EFF100A, {101}},
        {"first opponent without bit 65", 2000, 0x7EFF100B, {103}},
        {"first opponent not down", 2000, 0x7EFF1010, {101}},
        {"actor", 2002, 0x7EFF1000, {2002}},
        {"own any", 2002, 0x7EFF1002, {2000}},
        {"other living pick", 2002, 0x7EFF1005, {101}},
        {"other down pick", 2002, 0x7EFF1007, {102}},
        {"slot 5", 2000, 0x7EFF1028 + 5, {102}},
        {"slot 1", 2000, 0x7EFF1028 + 1, {2001}},
        {"concrete", 2000, 103, {103}},
        {"small id", 2000, 2, {2002}},
        {"party pick", 2000, 0x7EFF100D, {2000}},
        {"enemy pick", 2000, 0x7EFF100E, {101}},
    };
    SetObjFlag(m2, FS_DOWN);
    SetObjFlag(m1, 40);
    SetObjFlag(m2, 64);
    SetObjFlag(m1, 65);
    for (const Row& r : rows) {
        FightSrcID = r.src;
        FightDesID = 101;
        EXPECT_EQ(Fresh(r.id), r.want) << r.what;
    }
    // A whole side with nobody down falls back to one living opponent.
    ClearObjFlag(m2, FS_DOWN);
    FightSrcID = 2000;
    EXPECT_EQ(Fresh(0x7EFF1019), V{101});
}

TEST_F(Targets, NothingFoundGivesNullAndMinusOne)
{
    FightSrcID = 2000;
    FightDesID = 101;
    int32_t id = 0;
    EXPECT_EQ(Fresh(0x7EFF1028 + 8, &id), V{});
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Fresh(0x7EFF1384 + 12, &id), V{});   // no such GE variable
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Fresh(0x7EFF0500, &id), V{});   // symbolic, below the table
    EXPECT_EQ(id, -1);
    // Without an enemy list a side id adds nothing.
    EngineWords.enemyList->ClearDetach();
    delete EngineWords.enemyList;
    EngineWords.enemyList = nullptr;
    int32_t side = 0x7EFF1015;
    EXPECT_EQ(ResolveTargets(&side, 1), nullptr);
    EXPECT_EQ(side, -1);
}

TEST_F(Targets, VariablesAndTheCurrentTargetAreFollowed)
{
    FightSrcID = 2000;
    NewGeVar(12);
    GeVarOp(0, 12, 103);
    int32_t id = 0;
    EXPECT_EQ(Fresh(0x7EFF1384 + 12, &id), V{103});
    EXPECT_EQ(id, 103);
    GeVarOp(0, 12, 0x7EFF1015);
    EXPECT_EQ(Fresh(0x7EFF1384 + 12), (V{101, 102, 103}));
    FightDesID = 0x7EFF1017;
    EXPECT_EQ(Fresh(0x7EFF1001), (V{101, 102, 103}));
    // A target that names itself stops after three passes with nothing.
    FightDesID = 0x7EFF1001;
    EXPECT_EQ(Fresh(0x7EFF1001, &id), V{});
    EXPECT_EQ(id, -1);
    // The previous target of a monster target, when it is a hero.
    FightDesID = 102;
    SetAttribute(m2, ATTR_LAST_TARGET, 2002);
    EXPECT_EQ(Fresh(0x7EFF1008), V{2002});
    SetAttribute(m2, ATTR_LAST_TARGET, 103);   // a monster's: the default target
    EXPECT_EQ(Fresh(0x7EFF1008), V{101});
}

TEST_F(Targets, HighestAndLowestAttributeOnTheTargetsSide)
{
    SetAttribute(m1, 47, 9);
    SetAttribute(m2, 47, 12);
    SetAttribute(m3, 47, 12);
    SetAttribute(h0, 47, 99);
    FightSrcID = 2000;
    FightDesID = 101;
    EXPECT_EQ(Fresh(0x7EFF1064 + 47), V{103});   // the last of the equal highest
    SetAttribute(m1, 47, 12);
    EXPECT_EQ(Fresh(0x7EFF11F4 + 47), V{101});   // the first of the equal lowest
    SetAttribute(m2, 47, 3);
    EXPECT_EQ(Fresh(0x7EFF11F4 + 47), V{102});
    // Fighters at 0 HP do not count.
    SetAttribute(m2, ATTR_HP, 0);
    EXPECT_EQ(Fresh(0x7EFF11F4 + 47), V{101});
    // The target's side decides: a hero target looks at the party.
    FightDesID = 2001;
    EXPECT_EQ(Fresh(0x7EFF1064 + 47), V{2000});
    // A current target naming the range itself resolves to nothing.
    FightDesID = 0x7EFF1064 + 47;
    int32_t id = 0;
    EXPECT_EQ(Fresh(0x7EFF1064 + 47, &id), V{});
    EXPECT_EQ(id, -1);
}

TEST_F(Targets, SharedModeRemembersTheChoiceAndReplacesAFighterThatLeft)
{
    FightSrcID = 2000;
    int32_t id = 0x7EFF1010;
    TargetList* list = ResolveTargets(&id, 0);
    EXPECT_EQ(list, SharedTargetList());
    EXPECT_EQ(Ids(list), V{101});
    EXPECT_EQ(FightDesID, 0x7EFF1010);   // the symbolic id itself
    id = 102;
    ResolveTargets(&id, 0);
    EXPECT_EQ(FightDesID, 102);
    // A concrete id with no actor becomes a living opponent.
    RecordNode* gone = EngineWords.enemyList->DetachByKey(0, 103, 4);
    ASSERT_NE(gone, nullptr);
    gone->record = nullptr;   // the side list does not own its fighter
    RecordList::FreeNode(gone, false);
    RemoveGeObject(3, 103);
    id = 103;
    list = ResolveTargets(&id, 0);
    EXPECT_EQ(Ids(list), V{101});
    EXPECT_EQ(id, 101);
    EXPECT_EQ(FightDesID, 101);
    // A missing actor is picked first.
    FightSrcID = -1;
    FightDesID = -1;
    id = 0x7EFF1000;
    ResolveTargets(&id, 0);
    EXPECT_EQ(id, 2000);
    EXPECT_EQ(FightSrcID, 2000);
}

TEST_F(Targets, SmallIdsMapThroughTheSortedParty)
{
    // Reorder the party: mapping sorts it by id for good.
    EngineWords.partyList->Insert(EngineWords.partyList->DetachAt(0), RECORD_LAST);
    int32_t id = 0;
    MapSmallId(&id);
    EXPECT_EQ(id, 2000);
    EXPECT_EQ(TargetAt(EngineWords.partyList, 0)->id, 2000);
    for (auto [in, out] :
         std::vector<std::pair<int32_t, int32_t>>{{1, 2001}, {2, 2002}, {3, -1}, {-4, -1}, {10, 10}, {2001, 2001}}) {
        int32_t v = in;
        MapSmallId(&v);
        EXPECT_EQ(v, out) << in;
    }
    EngineWords.partyList->ClearDetach();
    for (auto [in, out] : std::vector<std::pair<int32_t, int32_t>>{{0, 2000}, {1, -1}, {-1, -1}}) {
        int32_t v = in;
        MapSmallId(&v);
        EXPECT_EQ(v, out) << in;
    }
}

TEST_F(Targets, TargetInfoOfAMonster)
{
    RecordNode* name = RecordList::NewNode(4 + 6);
    uint32_t code = 0x7FF2F000;
    std::memcpy(name->record, &code, 4);
    std::memcpy(static_cast<char*>(name->record) + 4, "Ogre", 5);
    m2->record->Insert(name, 0);
    SetAttribute(m2, ATTR_HP, 12345);
    SetAttribute(m2, ATTR_HP_MAX, 20000);
    SetObjFlag(m1, FS_DOWN);
    SetObjFlag(m3, FS_DOWN);
    FightSrcID = 2001;
    ShowTargetInfo(0x7EFF1017);
    EXPECT_EQ(FightDesID, 102);
    EXPECT_STREQ(MessageBuffers[0], "%C6Ogre%C4 目前體力︰%C6？2345%C4 最大體力︰%C6？0%C4 %Q");
    EXPECT_EQ(*GetAttribute(h1, ATTR_TARGET), 102);
    // Two or more: the symbolic id is kept.
    ClearObjFlag(m1, FS_DOWN);
    ShowTargetInfo(0x7EFF1017);
    EXPECT_EQ(FightDesID, 0x7EFF1017);
    // 2000 and 2009 stand for each other.
    RemoveGeObject(3, 2000);
    ShowTargetInfo(2000);
    EXPECT_EQ(FightDesID, 2009);
}

TEST_F(Fighters, GeVariableOperations)
{
    struct Row {
        int op;
        int32_t start;
        int32_t value;
        int32_t want;
    };
    const Row rows[] = {
        {0, 5, 9, 9},  {1, 5, 9, 14},  {2, 5, 9, -4},    {3, 5, 9, 45},
        {4, 20, 6, 3}, {4, 0, 6, 0},   {4, -20, 6, -20}, {4, 20, 0, 0},
        {5, 20, 6, 2}, {5, -7, 3, -7}, {5, 20, 0, 0},    {6, 5, 0, 0},
        {6, 5, -3, 0}, {7, 5, 1, 5},   {9, 5, 1, 5},     {1, 0x7FFFFFFF, 1, INT32_MIN},
    };
    for (const Row& r : rows) {
        NewGeVar(40);
        GeVarOp(0, 40, r.start);
        GeVarOp(r.op, 40, r.value);
        EXPECT_EQ(*FindGeVar(40), r.want) << r.op << " " << r.start << " " << r.value;
    }
    for (int i = 0; i < 50; ++i) {
        GeVarOp(6, 41, 4);
        EXPECT_GE(*FindGeVar(41), 0);
        EXPECT_LT(*FindGeVar(41), 4);
    }
    // A missing variable is created with 0 first; GeVarRef reads another one.
    GeVarOp(1, 42, 0x7EFFF000 + 40);
    EXPECT_EQ(*FindGeVar(42), INT32_MIN);
    GeVarOp(0, 43, 0x7EFFF000 + 99);   // missing: 0
    EXPECT_EQ(*FindGeVar(43), 0);
    // Negative numbers are talk variables.
    GeVarOp(0, -7, 70);
    EXPECT_EQ(TalkVars[7], 70);
    GeVarOp(1, -255, 3);
    EXPECT_EQ(TalkVars[255], 3);
    GeVarOp(0, -256, 1);   // outside the talk variables: nothing
    EXPECT_EQ(FindGeVar(-256), nullptr);
    // 10 + n: attribute n of the object.
    GeObject* o = AddFighter(2004, 66);
    GeVarOp(10 + ATTR_HP, 44, 2004);
    EXPECT_EQ(*FindGeVar(44), 66);
    GeVarOp(10 + 29, 44, 2004);   // no such attribute: unchanged
    EXPECT_EQ(*FindGeVar(44), 66);
    (void)o;
    // New variables replace old ones; negative ids make none.
    NewGeVar(44);
    EXPECT_EQ(*FindGeVar(44), 0);
    EXPECT_EQ(GeVars->Count(), 5u);
    NewGeVar(-3);
    EXPECT_EQ(GeVars->Count(), 5u);
}

TEST_F(Fighters, GeVariableTests)
{
    GeVarOp(0, 50, 12);
    TalkVars[9] = -4;
    struct Row {
        int test;
        int32_t var;
        int32_t value;
        int want;
    };
    const Row rows[] = {
        {0, 50, 4, 1},  {0, 50, 5, 0},  {0, 50, 0, 0},  {0, 50, -1, 1}, {1, 50, 13, 1},
        {1, 50, 12, 0}, {2, 50, 11, 1}, {2, 50, 12, 0}, {3, 50, 12, 1}, {3, 50, 0x7EFFF000 + 50, 1},
        {4, 50, 12, 0}, {3, 51, 0, 1},  {1, 51, 1, 1},  {3, -9, -4, 1}, {1, -9, 0, 1},
        {0, 51, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GeVarCompare(r.test, r.var, r.value), r.want) << r.test << " " << r.var << " " << r.value;
    EXPECT_EQ(FindGeVar(51), nullptr);   // a test creates nothing
}

}   // namespace
}   // namespace fighters
