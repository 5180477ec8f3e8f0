// Turn order, the escape contest, the pickers and a fighter's turn.
#include "fight_fixture.h"

namespace fight {
namespace {

using Ids = std::vector<int32_t>;

Ids SpeedOrder()
{
    Ids ids;
    for (uint32_t i = 0; GetKindList(3) && i < GetKindList(3)->Count(); ++i) ids.push_back(GeObjectAt(3, i)->id);
    return ids;
}

class Turns : public FightTest {
protected:
    void SetUp() override
    {
        FightTest::SetUp();
        EnterFight({Script(650), Script(676), Script(677), Script(9100), Script(9101)});
        FightPhase() = 2;
        NowTalkID = -1;   // the set-up script never ran
    }
};

TEST_F(Turns, EqualSpeedsActByIdLargestFirstAndSentinelsStayApart)
{
    Put(15, {{ATTR_HP, 5}, {ATTR_DEX, 40}});
    Put(2001, {{ATTR_HP, 5}, {ATTR_DEX, 40}});
    Put(14, {{ATTR_HP, 5}, {ATTR_DEX, -50}});                         // a negative speed still sorts last
    Put(2002, {{ATTR_HP, 5}, {ATTR_DEX, 1}});                         // speed 1 must not read as "acted"
    Put(2003, {{ATTR_HP, 5}, {ATTR_DEX, 30}, {ATTR_COMMAND, 674}});   // first strike for one order
    Expect({{5, 2}, {5, 2}});                                         // the monsters' first-order spread, +0
    ComputeTurnOrder();
    EXPECT_EQ(SpeedOrder(), (Ids{2003, 2001, 15, 2002, 14}));
    EXPECT_EQ(FindGeObject(3, 2003)->turn, 5030);
    EXPECT_EQ(AttributeValue(FindGeObject(3, 2003), ATTR_DEX_BONUS), 0);
    EXPECT_EQ(FindGeObject(3, 2002)->turn, kTurnSlowest);
    EXPECT_EQ(FindGeObject(3, 14)->turn, kTurnSlowest);
    // A later order of the round draws nothing and keeps the ties by id.
    ComputeTurnOrder();
    EXPECT_EQ(SpeedOrder(), (Ids{2003, 2001, 15, 2002, 14}));
}

TEST_F(Turns, ActingAgainComesFirstOnceThenCountsAsDone)
{
    GeObject* a = Put(2000, {{ATTR_HP, 5}, {ATTR_DEX, 1}});
    Put(2001, {{ATTR_HP, 5}, {ATTR_DEX, 90}});
    GeObject* d = Put(2002, {{ATTR_HP, 5}, {ATTR_DEX, 20}});
    SetObjFlag(a, FS_ACTS_AGAIN);
    SetObjFlag(d, FS_DOUBLE_SPEED);
    ComputeTurnOrder();
    EXPECT_EQ(SpeedOrder(), (Ids{2000, 2001, 2002}));
    EXPECT_EQ(a->turn, kTurnAgain);
    EXPECT_EQ(d->turn, 40);
    ComputeTurnOrder();
    EXPECT_FALSE(ObjFlag(a, FS_ACTS_AGAIN));
    EXPECT_EQ(a->turn, kTurnActed);
}

TEST_F(Turns, FightersThatCannotActAreDoneAndTheRoundMovesOn)
{
    GeObject* down = Put(2000, {{ATTR_HP, 0}, {ATTR_DEX, 50}});
    GeObject* stunned = Put(2001, {{ATTR_HP, 9}, {ATTR_DEX, 50}});
    GeObject* noCommand = Put(2002, {{ATTR_HP, 9}, {ATTR_DEX, 50}});
    SetObjFlag(stunned, FS_CANNOT_ACT_B);
    ComputeTurnOrder();
    EXPECT_EQ(down->turn, kTurnActed);
    EXPECT_EQ(stunned->turn, kTurnActed);
    EXPECT_EQ(CanAct(noCommand), 1);
    FighterTurn(noCommand);   // no command: it passes instead of holding the round
    EXPECT_EQ(noCommand->turn, kTurnActed);
    EXPECT_EQ(NowTalkID, -1);
}

TEST_F(Turns, EscapeContestBands)
{
    struct Row {
        bool hero;
        int32_t escaper, opponent;
        int draw;   // -1: no draw
        int expected;
    };
    const Row rows[] = {
        {true, 50, 50, -1, 0},  {true, 49, 50, -1, 0},  {true, 51, 50, 49, 1},  {true, 51, 50, 50, 0},
        {true, 60, 50, 49, 1},  {true, 61, 50, 69, 1},  {true, 70, 50, 70, 0},  {true, 71, 50, 79, 1},
        {true, 80, 50, 80, 0},  {true, 81, 50, -1, 1},  {false, 51, 50, -1, 1}, {false, 50, 50, -1, 0},
        {false, 50, 51, 74, 1}, {false, 50, 60, 75, 0}, {false, 50, 61, 49, 1}, {false, 50, 70, 50, 0},
        {false, 50, 71, 24, 1}, {false, 50, 80, 25, 0}, {false, 50, 81, -1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.hero ? "hero " : "monster ") << r.escaper << " vs " << r.opponent);
        GeObject* e = Put(r.hero ? 2000 : 1230, {{ATTR_DEX, r.escaper - 1}, {ATTR_DEX_BONUS, 1}});
        GeObject* o = Put(r.hero ? 1231 : 2001, {{ATTR_DEX, r.opponent}});
        if (r.draw >= 0) Expect({{100, r.draw}});
        EXPECT_EQ(EscapeContest(e, o), r.expected);
        EXPECT_TRUE(Draws().empty());
        RemoveFighter(e->id);
        RemoveFighter(o->id);
        RemoveGeObject(3, e->id);
        RemoveGeObject(3, o->id);
    }
    GeObject* e = Put(2000, {{ATTR_DEX, 5}});
    EXPECT_EQ(EscapeContest(nullptr, e), 0);
    EXPECT_EQ(EscapeContest(e, nullptr), 1);
    EXPECT_EQ(EscapeContest(e, Put(1230, {})), 1);   // an opponent without DEX loses
    EXPECT_EQ(EscapeContest(Put(2001, {}), e), 0);   // an escaper without DEX fails
}

TEST_F(Turns, PickersDrawAmongTheFittingMembers)
{
    EXPECT_EQ(PickEnemy(1), nullptr);   // no enemies: nothing drawn
    GeObject* m1 = Put(1230, {{ATTR_HP, 0}});
    Put(1231, {{ATTR_HP, 5}});
    Put(1232, {{ATTR_HP, 5}});
    Put(2000, {{ATTR_HP, 5}});
    SetObjFlag(m1, FS_DOWN);
    struct Row {
        int type;
        Draw draw;
        int32_t expected;
    };
    const Row rows[] = {
        {0, {3, 0}, 1230}, {1, {2, 1}, 1232}, {1, {2, 0}, 1231}, {2, {1, 0}, 1230}, {7, {3, 2}, 1232},
    };
    for (const Row& r : rows) {
        if (r.draw.bound > 1) Expect({r.draw});
        int32_t* id = PickEnemy(r.type);
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(*id, r.expected) << "type " << r.type;
    }
    EXPECT_EQ(EngineWords.word[EW_ENEMY_DOWN], 1);
    // Nobody down: type 2 falls back to any member.
    EXPECT_EQ(*PickPartyMember(2), 2000);
    // All enemies down: type 1 falls back to any enemy.
    for (int32_t id : {1231, 1232}) SetObjFlag(FindGeObject(3, id), FS_DOWN);
    Expect({{3, 1}});
    EXPECT_EQ(*PickEnemy(1), 1231);
    EXPECT_EQ(AllEnemiesDown(), 1);
    EXPECT_EQ(AllPartyDown(), 0);
    // The actor's side decides which list is its own.
    FightSrcID = 1231;
    Expect({{3, 0}});
    EXPECT_EQ(*PickOtherSide(0), 2000);
    EXPECT_EQ(*PickOwnSide(0), 1230);
}

TEST_F(Turns, SideListsHoldEachIdOnceAndForgetWithoutFreeing)
{
    GeObject* a = Put(2000, {});
    GeObject* b = Put(1230, {});
    b->slot = 4;
    EXPECT_EQ(AddFighter(a), 1);   // the same id again replaces its entry
    EXPECT_EQ(PartyCount(), 1);
    EXPECT_EQ(PartyMember(0), a);
    RemoveFighter(1230, 5);   // another slot: stays
    EXPECT_EQ(EngineWords.enemyList->Count(), 1u);
    RemoveFighter(1230, 4);
    EXPECT_EQ(EngineWords.enemyList->Count(), 0u);
    FreeFighterLists();
    EXPECT_EQ(PartyCount(), 0);
    EXPECT_EQ(FindGeObject(3, 2000), a);   // the object itself lives on
}

// The item file with item 3002, "Tonic", and these properties.
bool WriteTonic(const std::string& dir, const std::vector<std::pair<int, int64_t>>& props)
{
    datakit::GeRecordWriter tonic(datakit::kGeHeadItem, 3002);
    tonic.Text(0xF000, 2, "Tonic");
    for (const auto& [n, v] : props) tonic.Cmd(0x0001, 0, {n, v});
    datakit::GeDataFile items;
    items.records.push_back(tonic);
    return datakit::WriteGeDataFile(dir + "gitem.dat", items);
}

TEST_F(Turns, ItemUseIsGivenBackOnceAndTakenAtTheTurn)
{
    ReleaseEngine(1);
    ResetGe();
    const int32_t tonic = 3002;
    ASSERT_TRUE(WriteTonic(dir, {{ITEM_TARGET_TYPE, 1}}));
    EnterFight({Script(9100)});
    FightPhase() = 2;
    NowTalkID = -1;
    AddItem(tonic, 0);
    GeObject* h = Put(2000, {{ATTR_HP, 5}, {ATTR_DEX, 10}, {ATTR_COMMAND, 100000 + tonic}});
    ComputeTurnOrder();
    EXPECT_EQ(CountItem(tonic, 0), 2);
    ComputeTurnOrder();   // not the round's first order: nothing given
    EXPECT_EQ(CountItem(tonic, 0), 2);
    FighterTurn(h);
    EXPECT_EQ(CountItem(tonic, 0), 1);
    EXPECT_EQ(h->turn, kTurnActed);
    EXPECT_EQ(ThrowFlag, 0);
    // A throw: the name for the thrower's words, which stand at the thrower.
    h->turn = 0;
    SetAttribute(h, ATTR_COMMAND, 200000 + tonic);
    FollowActorFlag = 0;
    FighterTurn(h);
    EXPECT_EQ(CountItem(tonic, 0), 0);
    EXPECT_EQ(ThrowFlag, 1);
    EXPECT_STREQ(MessageBuffers[0], "Tonic%Q");
    EXPECT_EQ(FollowActorFlag, 1);
    FollowActorFlag = 0;
    ThrowFlag = 0;
}

// An item of several uses chosen in the menu counts one use; the whole item the
// turn order lends is taken back at the turn without undoing that use.
TEST_F(Turns, ACountedUseOutlastsTheLentItem)
{
    ReleaseEngine(1);
    ResetGe();
    const int32_t tonic = 3002;
    ASSERT_TRUE(WriteTonic(dir, {{ITEM_TARGET_TYPE, 0}, {ITEM_USES_PER_ITEM, 3}}));
    EnterFight({Script(9100)});
    FightPhase() = 2;
    NowTalkID = -1;
    AddItem(tonic, 0);
    AddItem(tonic, 0);
    auto usesLeft = [&] {
        int32_t* left = GetListProperty(FindItemObject(tonic)->record, ITEM_USES_LEFT);
        return left ? *left : -1;
    };
    RemoveItem(tonic, 1);   // the choice
    ASSERT_EQ(usesLeft(), 2);
    GeObject* h = Put(2000, {{ATTR_HP, 5}, {ATTR_DEX, 10}, {ATTR_COMMAND, 100000 + tonic}});
    ComputeTurnOrder();
    EXPECT_EQ(CountItem(tonic, 0), 3);
    FighterTurn(h);
    EXPECT_EQ(CountItem(tonic, 0), 2);
    EXPECT_EQ(usesLeft(), 2);
}

// Monster turns: the flee attempt at its threshold, the contest's script, and
// the stored command otherwise.
TEST_F(Turns, MonsterFleesAtItsThresholdUnlessFleeingIsBarred)
{
    struct Row {
        const char* what;
        int32_t hp, threshold;
        int32_t heroLevel;
        bool barred;
        std::vector<Draw> draws;
        int32_t script;
    };
    // The monster is level 1 with DEX 10 against a hero with DEX 20.
    const std::vector<Row> rows = {
        {"10% at 10: gap 0, 10% chance met, contest lost", 10, 10, 1, false, {{100, 9}, {100, 80}}, 677},
        {"10% at 10: contest won", 10, 10, 1, false, {{100, 9}, {100, 74}}, 676},
        {"gap 8 gives 60%", 10, 10, 9, false, {{100, 59}, {100, 0}}, 676},
        {"gap 8, draw 60 stays", 10, 10, 9, false, {{100, 60}}, 9100},
        {"above the threshold: its command", 11, 10, 1, false, {}, 9100},
        {"flag 3 bars fleeing", 10, 10, 1, true, {}, 9100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        GeObject* h = Put(2000, {{ATTR_HP, 5}, {ATTR_DEX, 20}, {ATTR_LEVEL, r.heroLevel}});
        GeObject* m = Put(1230, {{ATTR_HP, r.hp},
                                 {ATTR_HP_MAX, 100},
                                 {ATTR_FLEE_THRESHOLD, r.threshold},
                                 {ATTR_LEVEL, 1},
                                 {ATTR_DEX, 10},
                                 {ATTR_COMMAND, 9100}});
        GameFlags.Put(GF_MONSTERS_STAY, r.barred);
        for (const Draw& d : r.draws) Draws().push_back(d);
        NowTalkID = -1;
        FighterTurn(m);
        EXPECT_EQ(NowTalkID, r.script);
        EXPECT_EQ(m->turn, kTurnActed);
        EXPECT_EQ(AttributeValue(m, ATTR_FLEE_ACTION), kMonsterFleeAction);
        EXPECT_TRUE(Draws().empty());
        for (GeObject* o : {h, m}) {
            RemoveFighter(o->id);
            RemoveGeObject(3, o->id);
        }
    }
}

TEST_F(Turns, HeroTurnTargetsAndGrowthDraws)
{
    Put(1230, {{ATTR_HP, 5}});
    GeObject* h = Put(2000, {{ATTR_HP, 5}, {ATTR_COMMAND, 650}, {ATTR_ATTACK_ACTION, 650}, {ATTR_TARGET, 1299}});
    Expect({{100, 70}, {100, 0}});   // growth by use of the attack: its group, its own draw
    FighterTurn(h);
    EXPECT_EQ(NowTalkID, 650);
    EXPECT_EQ(FightSrcID, 2000);
    EXPECT_EQ(AttributeValue(h, ATTR_TARGET), 1230);   // the gone target: a living opponent
    // A command of -1 asks for input again; -2 passes.
    h->turn = 0;
    SetAttribute(h, ATTR_COMMAND, -1);
    FightInputState() = 0;
    FighterTurn(h);
    EXPECT_EQ(FightInputState(), 1);
    h->turn = 0;
    SetAttribute(h, ATTR_COMMAND, -2);
    NowTalkID = -1;
    FighterTurn(h);
    EXPECT_EQ(NowTalkID, -1);
    EXPECT_EQ(h->turn, kTurnActed);
    // A command that means nothing passes too, reported once.
    for (int round = 0; round < 2; ++round) {
        h->turn = 0;
        SetAttribute(h, ATTR_COMMAND, -77);
        FighterTurn(h);
        EXPECT_EQ(h->turn, kTurnActed);
    }
    EXPECT_EQ(NowTalkID, -1);
    EXPECT_EQ(CountErrorsWith("fight command unknown: -77"), 1);
}

TEST_F(Turns, WeaponKinds)
{
    const std::pair<int32_t, int> rows[] = {{3451, 0}, {3466, 0}, {3401, 1}, {3409, 1}, {3411, 1}, {-1, 2},
                                            {3301, 3}, {3304, 3}, {3351, 4}, {3353, 4}, {3410, 5}, {3467, 6}};
    for (const auto& [item, kind] : rows) EXPECT_EQ(WeaponKind(item), kind) << item;
}

}   // namespace
}   // namespace fight
