// The refining page (10) and the shop's buying (11) and selling (12) pages
// of the in-game menu.
#pragma once
#include <cstdint>

#include "menu/MenuPages.h"

struct GeObject;

// The two refining slots (item ids, 0 empty) and the frames left of the
// result animation (kRefineAtRest while none runs).
constexpr int kRefineAtRest = 10;
extern int32_t RefineSlotA;
extern int32_t RefineSlotB;
extern int32_t RefineCounter;
// Gives back what the slots hold and empties them.
void ReturnRefineSlots();

// The shop's comparison of the nine visible rows: ATT, DEF and DEX of up to
// three members now and with the row's item worn.
struct ShopCompareEntry {
    int32_t member;   // the member's id, 0 while not filled
    int32_t now[3];
    int32_t after[3];
};
extern ShopCompareEntry ShopCompareCache[9][3];
void ShopCompare(GeObject* member, int32_t item, int row, int index);

void BuildSellList();
void CommitShopDeal();
