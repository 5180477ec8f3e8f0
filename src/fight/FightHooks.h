// Services the attributes, targets and inventory call in the fight flow,
// the actor operations and the menus. Each is owned by its own module; until
// that lands its body is a least one (pending_fight.cpp).
#pragma once
#include "ge/GeBridge.h"
#include <cstdint>

#include "ge/SGData.h"

struct GeObject;

// Fighter pickers: a pointer to the chosen fighter's id, type 0 any, 1 not
// down, 2 down (falling back to any); null without a member.
int32_t* PickPartyMember(int type);
int32_t* PickEnemy(int type);
int32_t* PickOwnSide(int type);
int32_t* PickOtherSide(int type);
// Every able party member attacks the target automatically.
void AutoAttackAll(int32_t target);
// 1 when the fighter has none of bits 66, 67, 2 and HP above 0.
int CanAct(GeObject* fighter);
int AnyPartyDown();
// 1 when the escaper gets away from the opponent.
int EscapeContest(GeObject* escaper, GeObject* opponent);
// Counts one use of an attribute group (growth by use).
void GrowByUse(GeObject* fighter, int useCounter);
// The counter-attack script, and a counter-attack queued for after the
// running action (source attacks target).
extern int32_t MeetingScript;
void QueueMeeting(int32_t source, int32_t target);
// The fight menu's item page: 0 none, 1 the item page, 2 the throw page.
int FightItemPage();
// A hero's attack action for the automatic command.
int32_t ChooseAutoAction(int32_t heroId);
// The item or skill picked in a fight menu list.
extern int32_t FightMenuChoice;

// Refining tables (16-byte materials and rules, 8-byte recipes) and the
// points prizes {i32 item, i32 threshold}; null until filled.
extern RecordList* RefineMaterials;
extern RecordList* RefineRules;
extern RecordList* RefineRecipes;
extern RecordList* PrizeList;

// The ten message texts shown by the dialogue command: ge/GeBridge.h.
