// Command input of a fight round: every able party member is given a
// command (attribute 180) and a target (181) through the fight menu, hot
// keys or automatic choices; the group commands (defend, attack all,
// automatic skills, flee, joint attack, repeat); undo with its refunds.
#pragma once
#include <cstdint>

#include "ge/DataFile.h"

struct GeObject;

// FightCommand: what a member does at its turn (attribute 180).
constexpr int32_t kCommandUse = 100000;     // + skill or item id (use type 2)
constexpr int32_t kCommandThrow = 200000;   // + item id (use type 4)
constexpr int32_t kCommandAskAgain = -1;
constexpr int32_t kCommandPass = -2;
constexpr int32_t kCommandNone = 0xEFFF;
constexpr int32_t kActionFailedFlee = 7784;
constexpr int32_t kActionPartyFlee = 7797;
constexpr int32_t kActionItemPlain = 2;

// Command-phase words of FightState.
enum FightInputWord : int {
    FIW_TARGET_CHOICE = 428,   // 0 none, -1 a party member, -2 an enemy
    FIW_SELECTED_MEMBER = 429,
    FIW_TARGET_CURSOR = 431,
    FIW_MENU_REOPEN = 432,
    FIW_MORE_MEMBERS = 433,
    FIW_THROW_PENDING = 434,
    FIW_JOINT_COST = 435,
    FIW_REPEAT_READY = 436,
    FIW_JOINT_CHOSEN = 437,
};
inline int32_t& InputWord(FightInputWord w) { return EngineWords.word[w]; }

// 1 when the thrown item of the running turn is used (set by the turn).
extern int ThrowFlag;
// Redrawn by every ChooseAutoAction (1 at start).
extern int32_t CoinFlagA;

void CommandPhaseStep();
void CommandInputStep();
int FightCommandChoice();
int FightHotKeys();
int32_t ChooseMenuTarget(int partySide, int type);
void UndoCommand();
void DefendSelected();
void AutoAttackAll(int32_t target);
void UseAutoSkills(int32_t target);
void FleeAll(int first);
void JointAttack(int32_t target);
int32_t ChooseAutoSkill(int32_t hero);
int32_t ChooseAutoAction(int32_t hero);
int32_t JointAttackScript(GeObject* hero);
int JointAttackHitsAll(int32_t action);
int32_t JointAttackCost(GeObject* hero);
int JointAttackMembers();
int WeaponHitsAll(int32_t hero);
void ResetCommandPhase();
void FillAutoSkillTable();
// The skills ChooseAutoSkill tries for a hero, in order; null for none.
const int32_t* AutoSkillRow(int32_t hero, int* count);
