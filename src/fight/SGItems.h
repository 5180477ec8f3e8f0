// The party's inventory: every owned item or known skill is a kind-30 object
// whose property list is its GE definition. Adding, removing and using items,
// skill costs with their story rules, the key items (owned through one list,
// shown as one entry), item lists for the menus, equipment re-application,
// refining and the points prizes.
#pragma once
#include <cstdint>

#include "fight/SGFightTools.h"

constexpr int kItemCountCap = 99;
constexpr int kKeyItemCap = 99;
constexpr int32_t CostForbidden = 9999;

// KeyItemList is EngineWords.keyItemList: 4-byte {id} records, newest first.
extern int32_t SkillUseCount6253;
extern int StoryCostRules;   // 1 at start

// A new kind-30 object with the item's definition (mode 0) as its list, or
// null when the record does not exist. The caller adds it.
GeObject* LoadObjectDefinition(int32_t id);
GeObject* FindItemObject(int32_t id);
// 1 when full for it (count capped at 99, or 99 key items), else 0.
int AddItem(int32_t id, int countUse);
void RemoveItem(int32_t id, int countUse);
int UseItem(GeObject* user, int32_t id, int useType);
int32_t GetSkillCost(int32_t skill);
// Count owned, plus the copies equipped by kind-3 objects when asked.
int CountItem(int32_t id, int withEquipped = 1);
// 1 when a party member (kind-3 hero) has the item in one of its six slots;
// with ownSlot, only in the item's own equipment slot.
int PartyHasEquipped(int32_t item, int ownSlot);
int HasMenuUse(int32_t id);
int IsRefinable(int32_t id);
int32_t RefineItems(int32_t a, int32_t b);
// Type 0 all, 1 usable, 2 equipment, 3 refinable or key items; null when the
// inventory is empty.
RecordList* BuildItemList(int type);
void ReapplyEquipment(GeObject* fighter);
int32_t RedeemPoints();
// Empties the key-item list (the engine's release).
void ClearKeyItemList();
// The item property n of an item or skill definition (GeGetRecord mode 0), or
// null; scripts read kNoScript when missing.
int32_t* ItemDefinitionProperty(int32_t id, int n);
