// One whole round on a tiny data set, every random draw scripted: the hero
// strikes first, the monster falls, the victory steps give XP and gold and a
// level, and the fight hands back 0. The hit frame is struck by a command of
// the test (the data set has no act pack).
#include "fight_fixture.h"

#include <string>

#include "fight/SGDamage.h"
#include "ge/SGDraw2D.h"
#include "platform/input.h"
#include "shell/DInput.h"
#include "shell/InputActions.h"

namespace fight {
namespace {

constexpr int32_t kHero = 2000, kMonster = 1230;
constexpr int32_t kAttack = 650, kVictory = 9401, kDefeat = 9400;
constexpr uint32_t kStrike = 0x20FD, kSnapshot = 0x20FC;
constexpr int kReturn = 0x1C;

std::string Buffer0, Buffer1;
int32_t HitHp = -1, HitTarget = -1, HitsTaken = -1;

// One hit frame of an effect on the current target, as an act's hit cue gives it.
void CmdStrike(GeParamBlock*)
{
    GeObject* effect = NewGeObject(4);
    effect->sprites[0] = NewLabelDrawObject(0);
    effect->sprites[0]->flags = DRAW_FLAG_EVENT1;
    effect->hits = new RecordList;
    RecordNode* n = RecordList::NewNode(0);
    n->aux = GetTargetObject();
    effect->hits->Insert(n, RECORD_LAST);
    ApplyHitFrame(effect);
    FreeGeObject(effect);
    GeObject* t = GetTargetObject();
    HitHp = AttributeValue(t, ATTR_HP);
    HitTarget = AttributeValue(t, ATTR_TARGET);
    HitsTaken = AttributeValue(t, ATTR_HITS_TAKEN);
    NextCommand(1);
}

// The reward message's texts as it opens.
void CmdSnapshot(GeParamBlock*)
{
    Buffer0 = MessageBuffers[0];
    Buffer1 = MessageBuffers[1];
    NextCommand(1);
}

class Round : public FightTest {};

TEST_F(Round, HeroFellsTheMonsterAndLevelsUp)
{
    datakit::GeRecordWriter levelRecord(datakit::kGeHeadObject, 200002);   // hero 2000's record for level 2
    levelRecord.Cmd(0x1001, 0, {ATTR_LEVEL, 1})
        .Cmd(0x1001, 0, {ATTR_LEVEL_CAP, 0})
        .Cmd(0x1001, 0, {ATTR_XP_NEEDED, 150});
    EnterFight({
        Script(kMainScript).Cmd(0x200C, 0, {kDefeat}).Cmd(0x200D, 0, {kVictory}),
        Script(kVictory).Cmd(0x200E, 0, {}),
        Script(kDefeat).Cmd(0x200F, 0, {}),
        Script(kAttack)
            .Cmd(0x2015, 0, {1, 0})
            .Cmd(0x2007, 0, {TARGET_DEST})
            .Cmd(kStrike, 0, {})
            .Cmd(0x200D, 0, {kVictory}),
        Script(8000),
        Script(8002).Cmd(kSnapshot, 0, {}),
        Script(8003),
        Script(8004),
        Script(8005),
        levelRecord,
    });
    RegisterCommand(0x7F000000u | kStrike, CmdStrike);
    RegisterCommand(0x7F000000u | kSnapshot, CmdSnapshot);
    Buffer0.clear();
    Buffer1.clear();
    HitHp = HitTarget = HitsTaken = -1;
    Put(kHero, {{ATTR_HP, 50},
                {ATTR_HP_MAX, 50},
                {ATTR_ATT, 100},
                {ATTR_DEX, 20},
                {ATTR_XP, 0},
                {ATTR_XP_NEEDED, 100},
                {ATTR_LEVEL, 1},
                {ATTR_LEVEL_CAP, 10},
                {ATTR_COMMAND, kAttack},
                {ATTR_ATTACK_ACTION, kAttack},
                {ATTR_TARGET, kMonster}});
    Put(kMonster, {{ATTR_HP, 100},
                   {ATTR_HP_MAX, 100},
                   {ATTR_DEF, 20},
                   {ATTR_DEX, 10},
                   {ATTR_XP_GIVEN, 120},
                   {ATTR_GOLD_GIVEN, 30},
                   {ATTR_FALL_SCRIPT, kNoScript}});
    FightPhase() = 2;
    FightInputState() = 0;
    PartyMoney = 100;
    InputResetState();
    ASSERT_EQ(DInput.Init(nullptr, nullptr), 0);
    // The spread (+0: the hero goes first), the ATT group, the growth's own
    // draw, the hit's variance (r = 3: -114), the loot roll.
    Expect({{5, 2}, {100, 70}, {100, 99}, {11, 2}, {100, 99}});
    int result = 1;
    int32_t level = 0, xp = 0, needed = 0;
    for (int frame = 0; frame < 300 && result == 1; ++frame) {
        // The level-up screen waits for the confirm key.
        InputFeedKey(kReturn, FightPhase() == 9 && !LevelUpRecord && EngineWords.word[EW_REWARD_SHOWN] == 1);
        if (FightPhase() == 4) {
            EXPECT_EQ(EngineWords.word[EW_GOLD_WON], 30);
        }
        // The hero as the fight leaves it (its object goes with the scene).
        if (GeObject* h = FindGeObject(3, kHero)) {
            level = AttributeValue(h, ATTR_LEVEL);
            xp = AttributeValue(h, ATTR_XP);
            needed = AttributeValue(h, ATTR_XP_NEEDED);
        }
        result = UpdateEngine();
    }
    EXPECT_EQ(FightPhase(), 0) << "left in phase " << FightPhase();   // the fight ended
    // The hit: 114 of 100 HP, and the monster remembers its attacker.
    EXPECT_EQ(HitHp, 0);
    EXPECT_EQ(HitTarget, kHero);
    EXPECT_EQ(HitsTaken, 1);
    InputFeedKey(kReturn, false);
    InputResetState();
    DInput.Release();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Buffer0, "Gained %C6120 XP%Q");
    EXPECT_EQ(Buffer1, "Obtained  %C630%C4  Gold%Q");
    EXPECT_EQ(PartyMoney, 130);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(xp, 20);
    EXPECT_EQ(needed, 150);
    EXPECT_EQ(GeMode, 0);
}

}   // namespace
}   // namespace fight
