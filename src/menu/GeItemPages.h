// The item and equipment pages of the in-game menu, the stat comparison of
// a piece of equipment, and the list routines the skills, refining and shop
// pages and the fight's item list share: page arrows, description lines,
// item flags and properties, names and row texts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "menu/MenuPages.h"

struct GeObject;
class RecordList;

constexpr int kListRows = 18;            // rows of a list screen (6 rows of 3)
constexpr int kItemRowLabel = 730;       // 730-747
constexpr int kDescriptionLabel = 700;   // 700-702
constexpr int kItemPicture = 770;
constexpr int kPageArrowFirst = 294;   // + PageArrows
constexpr int32_t kRefiningStone = 3906;
constexpr int32_t kPrizeToken = 3905;
constexpr int32_t kStoryItem3901 = 3901;
constexpr int kStatCount = 5;   // ATT, SPP, DEF, DEX, LUC

// Item flags (property 8): bit 0 sellable, bit 1 not usable from the menu,
// bit 7 - k hero 2000 + k may wear it.
constexpr int ITEM_FLAG_SELLABLE = 0;
constexpr int ITEM_FLAG_NO_MENU_USE = 1;
constexpr int ITEM_PRICE = 9;

// One party member's comparison: the names of the six equipped items ("無"
// for an empty slot), the five totals now and with the item worn.
struct CompareRecord {
    char names[6][32];
    int32_t now[kStatCount];
    int32_t after[kStatCount];
};
static_assert(sizeof(CompareRecord) == 232, "six names and ten totals");
extern CompareRecord MenuCompare[4];
extern const int kStatAttributes[kStatCount];   // 29, 35, 41, 47, 53

// 1 when the item's flag bit is in the state answer (1 set, 0 clear).
int TestItemFlagBit(GeObject* item, int bit, int answer);
// Bit 1 of the item's flags; property n of group 1 (0xEFFF when missing).
// Both borrow one of the item while it is not owned.
int TestItemFlag1(int32_t id);
int32_t GetItemProperty(int32_t id, int n);
int CanEquip(int32_t memberId, int32_t itemId);
// The first member who can wear the highlighted item into MainMenuVars 48.
int FindEquipper();
void CompareStats(GeObject* member, int32_t item, CompareRecord* record);
void DrawEquipCompare();

// Shared by the list pages.
// The item's name or description from the owned object, the shop's object
// or the definition record; "" when none.
const char* ItemName(int32_t id);
const char* ItemDescription(int32_t id);
// Property 20 of the owned object (the key items' entry counts every one).
int32_t OwnedCount(int32_t id);
// "name padded to 10 x count" as the list rows show it.
void ItemRowText(char* out, size_t size, int32_t id, int32_t count);
// The kind-0 label of that id (made with 64 bytes when missing) with the
// text, placed, styled (style < 0 keeps it) and shown.
GeObject* PutMenuLabel(int id, int x, int y, const char* text, int style);
void ShowMenuObject(int id);
void HideMenuObject(int id);
// A kind-0 sprite shown at (x, y); its act and frame are replaced only when
// they differ.
GeObject* PutMenuSprite(int id, int act, int qq, int x, int y);
// The ids of a list (4-byte id records); count and the id at i (0 outside).
int ListCount(RecordList* list);
int32_t ListId(RecordList* list, int i);
