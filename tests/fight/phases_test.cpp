// The round phases on a tiny data set: a won and a lost fight through the
// engine frame, triggers across rounds, victory triggers, the round without
// command input, the fight backdrop of a map cell, the counter-attack queue
// and a fight whose scripts are missing.
#include "fight_fixture.h"

#include "map/map.h"
#include "menu/menu.h"

namespace fight {
namespace {

constexpr int32_t kAttack = 650;   // the least command input's attack
constexpr int32_t kMonsterAttack = 9300;
constexpr int32_t kDefeatScript = 9400;

// The main script's check, as a command of the test: once the victory steps
// are done (phase 12) it ends the fight with a victory.
void CmdVictoryWhenDone(GeParamBlock*)
{
    if (FightPhase() == 12) GameFlags.Set(GF_VICTORY);
    NextCommand(1);
}
constexpr uint32_t kVictoryWhenDone = 0x20FE;

int RunFrames(int n, int* used = nullptr)
{
    int r = 1, i = 0;
    for (; i < n && r == 1; ++i) r = UpdateEngine();
    if (used) *used = i;
    return r;
}

class Phases : public FightTest {
protected:
    std::vector<datakit::GeRecordWriter> Scripts()
    {
        return {
            Script(kMainScript).Cmd(kVictoryWhenDone, 0, {}),
            // The hero's attack plays an act that does not exist, waits for it,
            // takes all the target's HP and settles the enemies.
            Script(kAttack)
                .Cmd(0x2004, 0, {0, 320, 240, 9999, 0, 0, 0})
                .Cmd(0x2009, 0, {})
                .Cmd(0x200B, 0, {TARGET_DEST, ATTR_HP, -1000})
                .Cmd(0x200D, 0, {8000}),
            // The monster's attack fells the hero and settles the party.
            Script(kMonsterAttack).Cmd(0x200B, 0, {2000, ATTR_HP, -1000}).Cmd(0x200C, 0, {kDefeatScript}),
            Script(kDefeatScript).Cmd(0x200F, 0, {}),
            Script(9100),
            Script(9500),
            Script(9501),
            Script(9502),
            Script(7798),
        };
    }
    void Enter()
    {
        EnterFight(Scripts());
        RegisterCommand(0x7F000000u | kVictoryWhenDone, CmdVictoryWhenDone);
    }
    // The fight entered and its set-up done by hand, for steps called directly.
    void EnterDirect()
    {
        Enter();
        LeaveScripts();
        GeInit();   // the files again
        NowTalkID = -1;
        FightMainScript = WinFightScriptID = kMainScript;
    }
};

TEST_F(Phases, WonFightRunsTheVictoryStepsAndHandsBackZero)
{
    Enter();
    GameFlags.Set(0);   // the scene is drawn: acts are stepped
    GeObject* h = Put(2000, {{ATTR_HP, 50}, {ATTR_HP_MAX, 50}, {ATTR_DEX, 20}});
    Put(1230, {{ATTR_HP, 100}, {ATTR_HP_MAX, 100}, {ATTR_DEX, 10}, {ATTR_COMMAND, 9100}});
    SetObjFlag(h, FS_DEFENDING);
    GameFlags.Set(GF_REPEAT);   // every member attacks without input
    // The hero's attack variant, the monster's first-order spread, the
    // growth of the hero's attack (its group, then the growth's own draw),
    // the fallen monster's drop roll.
    Expect({{100, 0}, {11, 0}, {5, 2}, {100, 70}, {100, 0}, {100, 50}});
    int frames = 0;
    EXPECT_EQ(RunFrames(40, &frames), 0);
    EXPECT_LT(frames, 40);
    EXPECT_EQ(FindGeObject(3, 1230), nullptr);   // the fallen monster went with the scene
    EXPECT_EQ(GeMode, 0);
    EXPECT_TRUE(CheckFlag(3001));
    EXPECT_EQ(EngineWords.enemyList, nullptr);   // the enemies' list goes with the fight
    EXPECT_EQ(FightTriggerList, nullptr);
}

TEST_F(Phases, LostFightWithoutGoingOnReturnsTwoWithTheBlockZeroed)
{
    Enter();
    Put(2000, {{ATTR_HP, 50}, {ATTR_HP_MAX, 50}, {ATTR_DEX, 10}});
    Put(1230, {{ATTR_HP, 100}, {ATTR_HP_MAX, 100}, {ATTR_DEX, 30}, {ATTR_COMMAND, kMonsterAttack}});
    std::memset(SaveSlotBlock, 0xAB, sizeof SaveSlotBlock);
    GameFlags.Set(GF_REPEAT);
    Expect({{100, 0}, {11, 0}, {5, 2}});
    EXPECT_EQ(RunFrames(40), 2);
    for (uint8_t b : SaveSlotBlock) ASSERT_EQ(b, 0);
    EXPECT_EQ(GeMode, 0);   // started again
}

TEST_F(Phases, TriggersFireByLimitOnSuccessiveRoundsEachBeforeTheRoundStarts)
{
    EnterDirect();
    GeObject* h = Put(2000, {{ATTR_HP, 5}});
    SetObjFlag(h, FS_CANNOT_ACT_A);   // each round without a trigger passes in one step
    FightSrcID = FightDesID = 2000;
    AddFightTrigger(9500, 0, 0, 0);
    AddFightTrigger(9501, 0, 2, 0);
    std::vector<std::pair<int32_t, int32_t>> fired;   // {round, script}
    for (int call = 0; call < 40 && FightRound() < 5; ++call) {
        const int32_t round = FightRound();
        FightPhaseStep();
        if (NowTalkID != -1) {
            fired.push_back({round, NowTalkID});
            EXPECT_EQ(FightPhase(), 0);   // the round start runs again after the script
            NowTalkID = -1;
        }
    }
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 9500}, {0, 9501}, {1, 9501}, {2, 9501}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(FightTriggerList->Count(), 0u);
    EXPECT_EQ(FightRound(), 5);
}

TEST_F(Phases, VictoryTriggersFireOnlyBeforeTheirRoundAndTheFlagsAreClearedAfter)
{
    for (int32_t round : {1, 3}) {
        SCOPED_TRACE(round);
        EnterDirect();
        GeObject* h = Put(2000, {{ATTR_HP, 5}, {ATTR_DEX_BONUS, 9001}});
        FightSrcID = FightDesID = 2000;
        AddFightTrigger(9502, 3, 0, 1);
        SetObjFlag(h, FS_DOWN);
        SetObjFlag(h, FS_DEFENDING);
        FightRound() = round;
        FightPhase() = 4;
        FightPhaseStep();
        if (round < 3) {
            EXPECT_EQ(NowTalkID, 9502);
            EXPECT_EQ(FightPhase(), 4);
            NowTalkID = -1;
            FightPhaseStep();
        }
        EXPECT_GE(FightPhase(), 6);   // on to the rewards
        for (uint32_t w : h->flags) EXPECT_EQ(w, 0u);
        EXPECT_EQ(AttributeValue(h, ATTR_DEX_BONUS), -999);   // 5000 taken while 4000 or more
        ReleaseEngine(1);
        ResetGe();
    }
}

TEST_F(Phases, ACommandsFighterOnTheFieldSkipsCommandInput)
{
    EnterDirect();
    GeObject* h = Put(2000, {{ATTR_HP, 5}, {ATTR_DEX, 20}, {ATTR_COMMAND, 9100}});
    GeObject* c = Put(kCommandsFighter, {{ATTR_HP, 5}});
    SetObjFlag(c, FS_CANNOT_ACT_A);
    FightPhaseStep();
    EXPECT_EQ(FightInputState(), 0);
    EXPECT_EQ(FightPhase(), 2);
    EXPECT_EQ(NowTalkID, 9100);   // its stored command, not a chosen one
    EXPECT_EQ(AttributeValue(h, ATTR_COMMAND), 9100);
}

TEST_F(Phases, RoundEndKeepsTheCommandsAndDropsTheFirstStrikeMark)
{
    EnterDirect();
    GameFlags.Set(GF_JOINT_ATTACK);
    GeObject* h = Put(2000, {{ATTR_HP, 5}, {ATTR_COMMAND, 650}, {ATTR_DEX_BONUS, 5003}});
    GeObject* m = Put(1230, {{ATTR_HP, 5}, {ATTR_TARGET, 2000}, {ATTR_HITS_TAKEN, 2}});
    h->turn = m->turn = kTurnActed;
    FightPhase() = 3;
    FightPhaseStep();
    EXPECT_EQ(FightRound(), 1);
    EXPECT_EQ(FightPhase(), 0);
    EXPECT_EQ(h->turn, 0);
    EXPECT_EQ(AttributeValue(h, ATTR_DEX_BONUS), 3);
    EXPECT_EQ(AttributeValue(h, ATTR_LAST_COMMAND), 650);
    EXPECT_EQ(AttributeValue(h, ATTR_LAST_TARGET), TARGET_OTHER_ANY);
    EXPECT_EQ(AttributeValue(h, ATTR_TARGET), -1);
    EXPECT_EQ(AttributeValue(m, ATTR_LAST_TARGET), TARGET_OWN_SIDE_UP);   // a joint attack round
    EXPECT_EQ(AttributeValue(m, ATTR_HITS_TAKEN), 0);
}

TEST_F(Phases, FightSceneOfTheMapCell)
{
    const int map = 7;
    std::vector<datakit::GeRecordWriter> s = Scripts();
    s.push_back(datakit::GeRecordWriter(datakit::kGeHeadArea, map)
                    .Cmd(0x3002, 0, {15100, 15101, 15102})
                    .Cmd(0x3002, 0, {10, 10, 20, 20, 15200, 15201, 15202})
                    .Cmd(0x3002, 0, {15, 15, 30, 30, 15300, 15301, 15302})
                    .Cmd(0x3002, 0, {15400, 15401, 15402}));   // the last default counts
    EnterFight(s);
    EXPECT_EQ(FightSceneId, kDefaultFightScene);   // the current map has no record
    struct Row {
        int32_t x, y;
        int draw;
        int32_t expected;
    };
    const Row rows[] = {{10, 10, 0, 15200}, {20, 20, 2, 15202}, {16, 16, 1, 15201},
                        {25, 16, 1, 15301}, {9, 10, 2, 15402},  {31, 31, 0, 15400}};
    for (const Row& r : rows) {
        Expect({{3, r.draw}});
        EXPECT_EQ(FindFightScene(map, r.x, r.y), r.expected) << r.x << "," << r.y;
    }
    EXPECT_EQ(FindFightScene(map + 1, 0, 0), -1);   // no record: nothing drawn
    ReleaseEngine(1);
    ResetGe();
    CurrentMap = map;
    EngineWords.word[EW_MAP_CELL_X] = EngineWords.word[EW_MAP_CELL_Y] = 12;
    Expect({{3, 1}});
    EnterFight(s);
    EXPECT_EQ(FightSceneId, 15201);
    ASSERT_NE(GeObjectAt(0, 0), nullptr);   // the backdrop leads the canvas kinds
    int act = 0;
    EXPECT_EQ(GetDrawObjectAct(GeObjectAt(0, 0)->sprites[0], &act, nullptr), 1);
    EXPECT_EQ(act, 15201);
    CurrentMap = 0;
}

TEST_F(Phases, CounterAttacksRunBeforeTheMainScript)
{
    EnterDirect();
    Put(2000, {{ATTR_HP, 5}});
    Put(1230, {{ATTR_HP, 5}});
    Put(1231, {{ATTR_HP, 5}});
    QueueMeeting(1231, 2000);
    QueueMeeting(1230, 4444);   // no such fighter: not queued
    QueueMeeting(1230, 2000);
    RemoveFighter(1231);
    RemoveGeObject(3, 1231);   // gone before its turn: skipped
    EXPECT_EQ(MeetingQueue->Count(), 2u);
    SelectScript(kAttack);
    EXPECT_EQ(ResumeFightScript(), kAttack);
    EXPECT_EQ(NowTalkID, MeetingScript);
    EXPECT_EQ(FightSrcID, 1230);
    EXPECT_EQ(FightDesID, 2000);
    ResumeFightScript();
    EXPECT_EQ(NowTalkID, kMainScript);
    ResumeFightScript();
    EXPECT_EQ(NowTalkID, -1);
    EXPECT_EQ(MeetingQueue->Count(), 0u);
}

TEST_F(Phases, MissingScriptsNeverHoldTheFight)
{
    // No main script and no attack script: the round goes on, the end comes.
    EnterFight({});
    GameFlags.Set(GF_REPEAT);
    RandomDrawHook = [](int) { return 0; };   // as many rounds as the frames give
    Put(2000, {{ATTR_HP, 50}, {ATTR_HP_MAX, 50}, {ATTR_DEX, 20}});
    GeObject* m = Put(1230, {{ATTR_HP, 100}, {ATTR_HP_MAX, 100}, {ATTR_DEX, 10}, {ATTR_COMMAND, 9100}});
    SetObjFlag(m, FS_CANNOT_ACT_A);
    EXPECT_EQ(RunFrames(10), 1);   // rounds pass with nothing to run
    EXPECT_GE(FightRound(), 2);
    EXPECT_EQ(CountErrorsWith("fight script missing: 650"), 1);   // reported once
    AddTargetAttribute(1230, ATTR_HP, -1000);
    SettleFallen(0, 8000);
    EXPECT_TRUE(ObjFlag(m, FS_DOWN));
    EXPECT_EQ(RunFrames(10), 0);   // the victory steps end without a main script
    EXPECT_EQ(CountErrorsWith("fight script missing: 9000"), 1);
}

}   // namespace
}   // namespace fight
