// Services the attributes, targets and inventory call in the fight flow,
// the actor operations and the menus. Each is owned by its own module; until
// that lands its body is a least one (pending_fight.cpp).
#pragma once
#include "ge/GeBridge.h"
#include <cstdint>

#include "ge/SGData.h"
#include "fight/SGFight.h"
#include "fight/SGFightTurns.h"

struct GeObject;

// (Pickers, side lists and counter-attacks: fight/SGFightTurns.h, fight/SGFight.h.)
// Every able party member attacks the target automatically.
void AutoAttackAll(int32_t target);
// Counts one use of an attribute group (growth by use).
void GrowByUse(GeObject* fighter, int useCounter);

// Command input of the round: one step of the input phase, the fight menu's
// opening, the automatic skill table, the reset at the fight's end; the
// automatic attack of a hero, the coin of its variant and the throw mark.
void CommandPhaseStep();
void OpenFightMenu();
void FillAutoSkillTable();
void ResetCommandPhase();
int32_t ChooseAutoAction(int32_t heroId);
extern int32_t CoinFlagA;
extern int ThrowFlag;

// The victory steps: each returns 1 when its phase is done.
int GiveFightRewards();
int LootStep();
void BuildStatGains();
int StatGainStep();
int LevelUpStep();
void PostFightRecovery();
int LearnedSkillStep();

// The GE commands of fight control.
void RegisterFightCommands();

// The fight menu's item page: 0 none, 1 the item page, 2 the throw page.
int FightItemPage();

// Refining tables (16-byte materials and rules, 8-byte recipes) and the
// points prizes {i32 item, i32 threshold}; null until filled.
extern RecordList* RefineMaterials;
extern RecordList* RefineRules;
extern RecordList* RefineRecipes;
extern RecordList* PrizeList;

// The ten message texts shown by the dialogue command: ge/GeBridge.h.
