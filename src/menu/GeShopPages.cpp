// Refining two materials into a new item, and the shop: goods in GE kind 31,
// money moved live while quantities change, the deal committed on confirm
// and undone when the menu is left.
#include "menu/GeShopPages.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "fight/FightHooks.h"
#include "fight/SGItems.h"
#include "ge/DataFile.h"
#include "ge/GeBridge.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"
#include "menu/GeItemPages.h"
#include "menu/GeMainMenu.h"
#include "shell/InputActions.h"
#include "shell/misc.h"

// Drives the refining pages and the shop pages from menu variables that persist between draws, so
// each call reads the input, advances one step and redraws. In refining, a chosen material leaves
// the inventory at once and is held in RefineSlotA or RefineSlotB until it is combined or
// cancelled. In the shop, AdjustRow changes counts, money and the running total together;
// CommitShopDeal makes them final, while UndoShopDeal uses the pending units and the total to
// reverse them. Every exit must therefore go through the matching cancel or undo step, or held
// items and uncommitted units stay unsettled.
int32_t RefineSlotA = 0;
int32_t RefineSlotB = 0;
// StepRefineResult counts this down while the animation runs. Reaching 0 tells DrawRefineSlots to
// produce the result, after which it returns to kRefineAtRest.
int32_t RefineCounter = kRefineAtRest;
// Indexed by visible row, not by item, and then by party position. A member id of 0 marks an entry
// not yet computed, so zeroing the array is enough to invalidate it.
ShopCompareEntry ShopCompareCache[9][3] = {};

namespace {

constexpr int kMenuKind = 0;
constexpr int kInventoryKind = 30;
constexpr int kShopKind = 31;
constexpr int kMenuAct = 10000;
constexpr int kRefineAct = 10003;
constexpr int kPromptFrame = 1600;
constexpr int kFailFrame = 1601;
constexpr int kPictureA = 1602;
constexpr int kPictureB = 1603;
constexpr int kBarFrame = 170;
constexpr int kAdditiveFlag = 13;
constexpr int kScriptNoMaterials = 8009;
constexpr int kScriptNoResult = 8010;
constexpr int kScriptRefined = 8013;
constexpr int kShopRows = 9;
constexpr int kMaxOwned = 99;
// Shop label ids: row k's name, price or stock, pending units, owned count.
constexpr int kRowName = 830, kRowPrice = 840, kRowPending = 850, kRowOwned = 860;
constexpr int kCompareLabel = 900;   // 900 + 6i + j: now / after of ATT, DEF, DEX
constexpr int kCompareArrow = 920;   // 920 + 3i + j

int32_t& Var(int i) { return MainMenuVars[i]; }
void Sound(int var) { GePlaySound(MainMenuVars[var]); }

void SetPage(int page, int cursor) { SetMenuPage(page, cursor); }

// The result is narrowed to 32 bits, so both bounds must fit in that range.
int32_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return (int32_t)(v < lo ? lo : (v > hi ? hi : v)); }

// A key item stands for the newest of the key-item list.
int32_t MaterialId(int32_t id)
{
    if (id != KeyItemFirst) return id;
    RecordList* keys = EngineWords.keyItemList;
    RecordNode* n = keys ? keys->At(0) : nullptr;
    // With an empty list, or a node too short to hold an id, the id passed in is returned
    // unchanged.
    return n && n->record && n->size >= 4 ? *static_cast<const int32_t*>(n->record) : id;
}

void SetAdditive(int id, bool on)
{
    if (GeObject* o = FindGeObject(kMenuKind, id)) on ? SetObjFlag(o, kAdditiveFlag) : ClearObjFlag(o, kAdditiveFlag);
}

// The highlighted list row, its description lines and picture.
void ShowRows(RecordList* list, int count, int cursor)
{
    // The first entry of the list page holding the cursor. The caller must pass a nonempty list
    // and a cursor already within it.
    const int first = kListRows * (cursor / kListRows);
    ShowMenuObject(283);
    ShowMenuObject(kPageArrowFirst + PageArrows(count, kListRows, cursor));
    for (int k = 0; k < kListRows && first + k < count; ++k) {
        const int32_t id = ListId(list, first + k);
        Var(MMV_ROW_FIRST + k) = 1;
        char text[64];
        ItemRowText(text, sizeof text, id, OwnedCount(id));
        PutMenuLabel(kItemRowLabel + k, 186 * (k % 3) + 46, 32 * (k / 3) + 182, text, 74);
    }
    const int32_t id = ListId(list, cursor);
    Var(MMV_HIGHLIGHT_ID) = id;
    MenuPointers.blinkLabel = kItemRowLabel + cursor - first;
    Var(MMV_ROW_CHOOSABLE) = 1;
    // Blank labels go in first, so a short description does not leave lines of the previous item
    // on screen.
    for (int j = 0; j < 3; ++j) PutMenuLabel(kDescriptionLabel + j, 198, 42 + 24 * j, "", 74);
    SplitTextLabels(ItemDescription(id), 26, kMenuKind, kDescriptionLabel);
    PutMenuSprite(kItemPicture, id, 0, -47, 3);
}

}   // namespace

// Gives back whatever is held and empties both slots, so a second call gives nothing twice.
void ReturnRefineSlots()
{
    if (RefineSlotB > 0) GiveItem(RefineSlotB, 1);
    if (RefineSlotA > 0) GiveItem(RefineSlotA, 1);
    RefineSlotA = RefineSlotB = 0;
}

// Lets the player choose a material. MMV_SUBSTATE goes from 0 to 1 for browsing, to 2 while the
// first choice awaits a second confirm, and to 3 once an item is placed. With slot A already
// filled, a confirm in substate 1 places the second material directly.
void DrawRefineList()
{
    RecordList* list = BuildItemList(3);
    const int count = ListCount(list);
    if (count == 0) {
        delete list;
        // With no materials, the page changes only after the running script has finished. Until
        // then each call returns without drawing anything.
        if (ScriptFinished(0)) {
            SetPage(PAGE_ITEMS, 0);
            DrawMainMenu();
            SelectScript(kScriptNoMaterials);
        }
        return;
    }
    int cursor = Var(MMV_CURSOR);
    // The list can shrink after a material is taken, so the cursor is pulled back into range
    // before it is used as an index.
    cursor = cursor >= count ? count - 1 : (cursor < 0 ? 0 : cursor);
    Var(MMV_CURSOR) = cursor;
    Var(MMV_FIRST_ROW) = kListRows * (cursor / kListRows);
    DrawPartyBar(0);
    ShowRows(list, count, cursor);
    // The id is worked out before the list is deleted, and a key-item row becomes an actual key
    // item here.
    const int32_t id = MaterialId(ListId(list, cursor));
    delete list;
    Var(MMV_CURSOR2) = 0;
    // The substate is read once, so one confirm moves the page on by a single step.
    const int sub = Var(MMV_SUBSTATE);
    if (IsConfirmAction()) {
        if (sub == 0) {
            Var(MMV_SUBSTATE) = 1;
        } else if (sub == 1 && RefineSlotA == 0) {
            Var(MMV_SUBSTATE) = 2;
        } else if (sub == 1 || sub == 2) {
            if (RefineSlotA != 0) RefineSlotB = id;
            else RefineSlotA = id;
            // The unit leaves the inventory on placement, so it cannot be chosen again for the
            // other slot. RefineCancel or ReturnRefineSlots gives it back.
            GiveItem(id, -1);
            Var(MMV_SUBSTATE) = 3;
            DrawMainMenu();
            // Returns because the redraw has already shown the new state; the rest of this call
            // works from the old one.
            return;
        }
    }
    // Reads the variable again, so the prompt appears in the same call that enters substate 2.
    if (Var(MMV_SUBSTATE) == 2) PutMenuSprite(kPromptFrame, kRefineAct, 51, 2, 354);
}

// Shows the held materials and handles their confirm steps. When the counter has run out it first
// turns the two slots into the result.
void DrawRefineSlots()
{
    const bool confirm = IsConfirmAction() != 0;
    if (RefineCounter <= 0) {
        // The recipe is looked up again here, as the earlier call only decided whether to start
        // the animation. The result replaces slot A and B is emptied; neither material needs
        // removing, since both left the inventory when placed.
        const int32_t result = RefineItems(RefineSlotA, RefineSlotB);
        RefineCounter = kRefineAtRest;
        if (result > 0) {
            RefineSlotA = result;
            RefineSlotB = 0;
            // Doubled percent signs come out as single ones, so the message keeps its %C6 and %Q
            // codes and only the item name is filled in.
            std::snprintf(MessageBuffers[0], sizeof MessageBuffers[0], "煉成%%C6%s%%Q", ItemName(result));
            SelectScript(kScriptRefined);
            Sound(MMV_SOUND_SAVED);
        }
        DrawMainMenu();
        return;
    }
    DrawPartyBar(0);
    PutMenuSprite(kPictureA, RefineSlotA, 0, 200, 158);
    if (RefineSlotB) {
        // One material sits at x = 200; with two, the first moves to 40 and the second stands at
        // 360.
        if (GeObject* a = FindGeObject(kMenuKind, kPictureA)) a->x = 40;
        PutMenuSprite(kPictureB, RefineSlotB, 0, 360, 158);
        Var(MMV_CURSOR2) = 1;
    } else if (!IsKeyItem(RefineSlotA)) {
        Var(MMV_CURSOR2) = 0;
    }
    // Taken before the last line of this function can turn 3 into 4, so the confirm that makes
    // that change cannot also start refining. A further confirm is needed.
    const int sub = Var(MMV_SUBSTATE);
    if (RefineSlotB) {
        if (confirm && sub == 4) {
            const int32_t result = RefineItems(RefineSlotA, RefineSlotB);
            if (result <= 0) {
                SelectScript(kScriptNoResult);
                PutMenuSprite(kFailFrame, kRefineAct, 52, 2, 354);
            } else if (RefineCounter == kRefineAtRest) {
                Var(MMV_REFINE_RUNNING) = 1;
            }
        }
    } else if (confirm && sub == 4 && ScriptFinished(0)) {
        // Only slot A is filled, so this goes back to the list for a second material, and A stays
        // held.
        Var(MMV_SUBSTATE) = 0;
        DrawMainMenu();
        return;
    } else {
        PutMenuSprite(kPromptFrame, kRefineAct, 51, 2, 354);
    }
    if (sub == 3 && confirm) Var(MMV_SUBSTATE) = 4;
}

// Advances the animation by one step for each call. The pictures close in on x = 200: at counter
// 10 they stand at 40 and 360, at counter 1 at 184 and 216.
void StepRefineResult()
{
    if (RefineCounter > 0) {
        SetAdditive(kPromptFrame, true);
        SetAdditive(kFailFrame, true);
        if (RefineSlotB) {
            if (GeObject* a = FindGeObject(kMenuKind, kPictureA)) a->x = 200 - 16 * RefineCounter;
            if (GeObject* b = FindGeObject(kMenuKind, kPictureB)) b->x = 200 + 16 * RefineCounter;
            SetAdditive(kPictureB, true);
        }
        SetAdditive(kPictureA, true);
        // The bar lights up only for the last two steps, counters 2 and 1.
        if (RefineCounter <= 2) SetAdditive(kBarFrame, true);
        --RefineCounter;
        return;
    }
    // Reached with the counter at 0. The highlights are cleared before the redraw, and the counter
    // stays at 0 so that DrawRefineSlots delivers the result.
    for (int id : {kPromptFrame, kFailFrame, kPictureA, kPictureB, kBarFrame}) SetAdditive(id, false);
    Var(MMV_REFINE_RUNNING) = 0;
    DrawMainMenu();
}

// Steps back one stage at a time: the second material is returned first, the first one on the next
// cancel, and only then is the page left.
void RefineCancel()
{
    const int sub = Var(MMV_SUBSTATE);
    // Leaving the list while slot A is held returns to the slot view and gives nothing back yet.
    if (sub == 1 && RefineSlotA && !RefineSlotB) {
        Var(MMV_SUBSTATE) = 4;
    } else if (sub == 3 || sub == 4) {
        if (RefineSlotB) {
            GiveItem(RefineSlotB, 1);
            RefineSlotB = 0;
        } else {
            if (RefineSlotA) GiveItem(RefineSlotA, 1);
            RefineSlotA = 0;
            Var(MMV_SUBSTATE) = 1;
        }
    } else if (sub == 2) {
        Var(MMV_SUBSTATE) = 1;
    } else {
        // Whatever the slots hold goes back: nothing is lost on the way out.
        ReturnRefineSlots();
        // Refining reached through the fight menu's stone goes to the top page, not to the item
        // list.
        if (FightMenuPage == 4 && FightMenuChoice == kRefiningStone) {
            SetPage(PAGE_TOP, 0);
            Var(MMV_REQUESTED) = PAGE_TOP;
            GameFlags.Set(2);
            return;
        }
        SetPage(PAGE_ITEMS, Var(MMV_REFINE_CURSOR));
        Var(MMV_SUBSTATE) = 1;
    }
}

// ---- The shop ----

namespace {

// Returns a pointer to the live property value, so callers can change it in place. Only the deal
// units and the count are created, at 0, when missing; other properties give null.
int32_t* ShopProp(GeObject* o, int n)
{
    if (!o) return nullptr;
    if (int32_t* p = GetListProperty(o->record, n)) return p;
    if (n != ITEM_DEAL_UNITS && n != ITEM_COUNT) return nullptr;
    AddProperty(o, PROP_GROUP_ITEM, n, 0, 1);
    return GetListProperty(o->record, n);
}

// A price from the data, kept where the arithmetic stays exact.
int64_t PriceOf(GeObject* o)
{
    int32_t* p = o ? GetListProperty(o->record, ITEM_PRICE) : nullptr;
    return p ? Clamp64(*p, 0, kPartyMoneyMax) : 0;
}

// Multiplies before dividing and drops the fraction: a price of 10 sells for 30 / 4 = 7.
int64_t SalePrice(GeObject* o) { return 3 * PriceOf(o) / 4; }

// The count the buying page shows: the owned item's, else the goods' own.
int32_t* OwnedWord(GeObject* goods)
{
    // For goods not yet owned, their own count word stands in until CommitShopDeal creates the
    // inventory item.
    if (GeObject* owned = FindItemObject(goods->id)) return ShopProp(owned, ITEM_COUNT);
    return ShopProp(goods, ITEM_COUNT);
}

// Makes the same choice as OwnedWord but only reads, so drawing a row adds no missing count
// property.
int32_t OwnedValue(GeObject* goods)
{
    if (GeObject* owned = FindItemObject(goods->id)) {
        int32_t* c = GetListProperty(owned->record, ITEM_COUNT);
        return c ? *c : 0;
    }
    int32_t* c = GetListProperty(goods->record, ITEM_COUNT);
    return c ? *c : 0;
}

// The object moves, with its node, to the end of another kind.
void MoveToKind(GeObject* o, int to)
{
    RecordList* from = GetKindList(o->kind);
    if (!from || to < 0 || to >= kGeKindCount) return;
    for (uint32_t i = 0; i < from->Count(); ++i) {
        if (NodeObject(from->At(i)) != o) continue;
        // Detaching keeps the node and its object, which are then linked into the other list. The
        // object's kind has to change with it, because the next move looks up the source list by
        // that field.
        RecordNode* node = from->DetachAt(i);
        if (!KindList[to]) KindList[to] = new RecordList;
        o->kind = to;
        KindList[to]->Insert(node, RECORD_LAST);
        return;
    }
}

void SortById(int kind)
{
    if (RecordList* l = GetKindList(kind)) l->SortAscending(0, 4);
}

int Money() { return PartyMoney; }

// Moves the money and the deal's total together; refused when the money
// would leave 0..its cap, so that undoing restores it exactly.
bool MoveMoney(int64_t toPlayer)
{
    // The sum is made in 64 bits, so a large amount is refused by the range test instead of
    // wrapping.
    const int64_t money = (int64_t)PartyMoney + toPlayer;
    if (money < 0 || money > kPartyMoneyMax) return false;
    // Only the party money changes here. A caller that gets true must record the amount with
    // AddTotal, since the undo relies on that total.
    PartyMoney = (int32_t)money;
    return true;
}

// Held at the 32-bit limits, so a very long deal cannot wrap round.
void AddTotal(int64_t v) { Var(MMV_SHOP_TOTAL) = Clamp64((int64_t)Var(MMV_SHOP_TOTAL) + v, INT32_MIN, INT32_MAX); }

// Moves one unit for each call. MoveMoney comes last in each condition, so money moves only when
// the counts allow it, and the counts change only when the money has moved.
void AdjustRow(GeObject* o, bool selling)
{
    int32_t* pending = ShopProp(o, ITEM_DEAL_UNITS);
    if (!pending) return;
    if (selling) {
        int32_t* stock = ShopProp(o, ITEM_COUNT);
        // Selling at a price of 100: right takes one from stock, adds one pending unit, and puts
        // 75 on both the money and the total. Left reverses all four.
        const int64_t gain = SalePrice(o);
        if (IsLeftAction() && *pending > 0 && MoveMoney(-gain)) {
            *pending -= 1;
            *stock += 1;
            AddTotal(-gain);
        } else if (IsRightAction() && *stock > 0 && MoveMoney(gain)) {
            *stock -= 1;
            *pending += 1;
            AddTotal(gain);
        }
        return;
    }
    int32_t* owned = OwnedWord(o);
    // Buying at 100 with 250 in hand: two units pass, leaving 50 and a total of 200, and the third
    // is refused. The owned count is raised at once, so the limit of 99 includes pending units.
    const int64_t price = PriceOf(o);
    if (!owned) return;
    if (IsLeftAction() && *pending > 0 && MoveMoney(price)) {
        *pending -= 1;
        *owned -= 1;
        AddTotal(-price);
    } else if (IsRightAction() && Money() >= price && *owned < kMaxOwned && MoveMoney(-price)) {
        *owned += 1;
        *pending += 1;
        AddTotal(price);
    }
}

void RightAligned(int id, int edge, int y, int32_t value, int style)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", (int)value);
    // Counts 12 pixels to a character: 250 against the edge 478 starts at 478 - 36 = 442.
    PutMenuLabel(id, edge - 12 * (int)std::strlen(text), y, text, style);
}

void Centred(int id, int x, int y, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", (int)value);
    const int w = 12 * (int)std::strlen(text);
    // Centres within 90 pixels: 250 is 36 wide, so it starts 27 to the right of x.
    PutMenuLabel(id, x + (90 - w) / 2, y, text, 74);
}

// Hero 2000 uses frame 80, and so on upwards. Hero 2001 switches to 85 or 86 by story flag, with
// 1701 taking precedence.
int PortraitFrame(int32_t id)
{
    if (id == 2001 && CheckFlag(1701)) return 85;
    if (id == 2001 && CheckFlag(1702)) return 86;
    return id - 1920;
}

// No list page starts at -1, so the first draw always clears the comparison cache.
int CacheFirstRow = -1;

void ShowComparison(int32_t item, int row)
{
    for (int i = 0, n = PartyCount(); i < n && i < 3; ++i) {
        GeObject* m = PartyMember(i);
        if (!m) continue;
        ShopCompareEntry& e = ShopCompareCache[row][i];
        // Computed only when the entry belongs to another member or was cleared, so redrawing the
        // same row reuses the figures.
        if (e.member != m->id) ShopCompare(m, item, row, i);
        PutMenuSprite(890 + i, kMenuAct, PortraitFrame(m->id), 0, 114 * i);
        for (int j = 0; j < 3; ++j) {
            // Each member takes a band of 114 pixels: the third figure of the second member is at
            // 114 + 40 + 44 = 198.
            const int y = 114 * i + 40 + 22 * j;
            RightAligned(kCompareLabel + 6 * i + 2 * j, 150, y, e.now[j], 74);
            RightAligned(kCompareLabel + 6 * i + 2 * j + 1, 230, y, e.after[j], 74);
            if (e.after[j] > e.now[j]) PutMenuSprite(kCompareArrow + 3 * i + j, kMenuAct, 25, 236, y);
        }
    }
}

}   // namespace

void ShopCompare(GeObject* member, int32_t item, int row, int index)
{
    if (!member || row < 0 || row >= kShopRows || index < 0 || index >= 3) return;
    ShopCompareEntry& e = ShopCompareCache[row][index];
    e.member = member->id;
    CompareRecord r;
    // A member who cannot equip the item is compared with -1 in place of the item id.
    CompareStats(member, CanEquip(member->id, item) ? item : -1, &r);
    // Positions in the CompareRecord arrays; position 1 is not shown in the shop.
    static const int kTaken[3] = {0, 2, 3};   // ATT, DEF, DEX
    for (int j = 0; j < 3; ++j) {
        e.now[j] = r.now[kTaken[j]];
        e.after[j] = r.after[kTaken[j]];
    }
}

int ShopEntryCount()
{
    RecordList* l = GetKindList(kShopKind);
    return l ? (int)l->Count() : 0;
}

// Moves the live inventory objects themselves, not copies, so sellable items are missing from the
// inventory until UndoShopDeal returns them.
void BuildSellList()
{
    RecordList* inventory = GetKindList(kInventoryKind);
    // The index advances only past items that stay. A move closes the gap, bringing the next
    // object to the same index.
    for (uint32_t i = 0; inventory && i < inventory->Count();) {
        GeObject* o = GeObjectAt(kInventoryKind, i);
        // Of the key items, only KeyItemFirst can be offered.
        const bool sellable =
            o && TestItemFlagBit(o, ITEM_FLAG_SELLABLE, 1) && (!IsKeyItem(o->id) || o->id == KeyItemFirst);
        if (!sellable) {
            ++i;
            continue;
        }
        MoveToKind(o, kShopKind);
    }
    SortById(kShopKind);
}

// Makes the pending units final. Money and counts were already changed by AdjustRow, so what
// remains is to remove sold-out goods, create newly bought items and clear the pending words.
void CommitShopDeal()
{
    const bool selling = MainMenuPage == PAGE_SHOP_SELL;
    for (uint32_t i = 0; i < (uint32_t)ShopEntryCount();) {
        GeObject* o = GeObjectAt(kShopKind, i);
        int32_t* pending = ShopProp(o, ITEM_DEAL_UNITS);
        if (!o || !pending) {
            ++i;
            continue;
        }
        if (selling) {
            int32_t* stock = ShopProp(o, ITEM_COUNT);
            if (stock && *stock <= 0) {
                // The next object slides into this index, so i must not advance.
                RemoveGeObjectAt(kShopKind, (int)i);   // sold out
                continue;
            }
        } else if (*pending > 0 && !FindItemObject(o->id)) {
            // Reached only for goods the party did not own; for owned ones the count already
            // includes the new units. The item is added with 0 and then set to the pending number.
            const int32_t units = *pending;
            AddItem(o->id, 0);
            if (GeObject* owned = FindItemObject(o->id)) SetProperty(owned, PROP_GROUP_ITEM, ITEM_COUNT, units);
            if (int32_t* shown = ShopProp(o, ITEM_COUNT)) *shown = 0;
        }
        *pending = 0;
        ++i;
    }
}

// Reverses uncommitted changes and closes the deal. MainMenuPage must still be the shop page,
// because it decides which counts are put back and which way the money goes.
void UndoShopDeal()
{
    const int page = MainMenuPage;
    // The number of turns is fixed beforehand. When buying, each object goes to the end of the
    // same list, so it never empties; three goods take three turns and end in their original
    // order.
    for (int left = ShopEntryCount(); left > 0; --left) {
        GeObject* o = GeObjectAt(kShopKind, 0);
        if (!o) break;
        if (int32_t* pending = ShopProp(o, ITEM_DEAL_UNITS)) {
            if (page == PAGE_SHOP_SELL) {
                if (int32_t* stock = ShopProp(o, ITEM_COUNT)) *stock += *pending;
            } else if (int32_t* owned = OwnedWord(o)) {
                *owned -= *pending;
            }
            *pending = 0;
        }
        MoveToKind(o, page == PAGE_SHOP_SELL ? kInventoryKind : kShopKind);
    }
    // A committed deal has a total of 0, so nothing is reversed. Otherwise 1075 after 75 of sales
    // returns to 1000, and 800 after 200 of purchases does too.
    const int64_t total = Var(MMV_SHOP_TOTAL);
    Var(MMV_SHOP_TOTAL) = 0;
    if (page == PAGE_SHOP_SELL) {
        PartyMoney = Clamp64((int64_t)PartyMoney - total, 0, kPartyMoneyMax);
    } else if (page == PAGE_SHOP_BUY) {
        PartyMoney = Clamp64((int64_t)PartyMoney + total, 0, kPartyMoneyMax);
        while (ShopEntryCount() > 0) RemoveGeObjectAt(kShopKind, 0);
    }
    // Returned goods were appended at the end, so the inventory is put back in id order.
    SortById(kInventoryKind);
}

// Draws the buying or selling page and applies this call's input. Quantities change before the
// rows are drawn, so the new figures show at once. A nonzero rebuild discards cached comparisons
// and ignores left and right.
void DrawShopPage(int rebuild)
{
    const int page = MainMenuPage;
    if (page != PAGE_SHOP_BUY && page != PAGE_SHOP_SELL) return;
    const bool selling = page == PAGE_SHOP_SELL;
    ShowMenuObject(kBarFrame);
    if (!selling) {
        PutMenuSprite(800, kMenuAct, 77, 258, 307);
    } else {
        // The missing sprite 801 marks the first draw of the selling page, so the list is built
        // once and before the sprite is created.
        if (!FindGeObject(kMenuKind, 801)) BuildSellList();
        PutMenuSprite(801, kMenuAct, 75, 258, 307);
    }
    for (int k = 0; k < 4; ++k)
        if (!FindGeObject(kMenuKind, 802 + k)) PutMenuSprite(802 + k, kMenuAct, 70 + k, 247, -3);
    for (int k = 0; k < 4; ++k) HideMenuObject(802 + k);
    const int count = ShopEntryCount();
    int cursor = Var(MMV_CURSOR);
    // The upper bound comes first: an empty shop gives -1, which the next line raises to 0.
    cursor = cursor >= count ? count - 1 : cursor;
    cursor = cursor < 0 ? 0 : cursor;
    Var(MMV_CURSOR) = cursor;
    // Cursor 13 gives first = 9, so the highlight is on visible row 4, at y = 26 * 4 + 56 = 160.
    const int first = kShopRows * (cursor / kShopRows);
    // Cache rows are screen rows, so another list page would show the figures of different items
    // unless they are cleared.
    if (first != CacheFirstRow || rebuild) std::memset(ShopCompareCache, 0, sizeof ShopCompareCache);
    CacheFirstRow = first;
    ShowMenuObject(802 + PageArrows(count, kShopRows, cursor));
    PutMenuSprite(806, kMenuAct, 33, 85, 325);
    PutMenuSprite(807, kMenuAct, 34, 488, 274);
    if (selling) PutMenuSprite(808, kMenuAct, 74, 258, 307);

    GeObject* highlighted = GeObjectAt(kShopKind, (uint32_t)cursor);
    // Skipped on a rebuild, so the redraw after a commit does not apply the same key press again.
    if (!rebuild && highlighted && (IsLeftAction() || IsRightAction())) AdjustRow(highlighted, selling);
    for (int k = 0; k < kShopRows && first + k < count; ++k) {
        GeObject* o = GeObjectAt(kShopKind, (uint32_t)(first + k));
        if (!o) continue;
        const int y = 26 * (k % kShopRows) + 56;
        int32_t* pending = ShopProp(o, ITEM_DEAL_UNITS);
        int32_t* stock = ShopProp(o, ITEM_COUNT);
        const int32_t owned = OwnedValue(o);
        // When selling, a row needs stock left; when buying, enough money for one more unit and
        // fewer than 99 owned.
        const bool choosable = selling ? (stock && *stock > 0) : (Money() >= PriceOf(o) && owned < kMaxOwned);
        Var(MMV_ROW_FIRST + k) = choosable ? 1 : 0;
        const int style = choosable ? 74 : 75;
        PutMenuLabel(kRowName + k, 286, y, ItemName(o->id), style);
        RightAligned(kRowPrice + k, 478, y, selling ? (stock ? *stock : 0) : (int32_t)PriceOf(o), style);
        RightAligned(kRowPending + k, selling ? 554 : 530, y, pending ? *pending : 0, style);
        if (!selling) RightAligned(kRowOwned + k, 586, y, owned, style);
    }
    if (highlighted) {
        const int row = cursor - first;
        const int y = 26 * row + 56;
        MenuPointers.blinkLabel = kRowName + row;
        Var(MMV_ROW_CHOOSABLE) = Var(MMV_ROW_FIRST + row);
        Var(MMV_HIGHLIGHT_ID) = highlighted->id;
        PutMenuSprite(882, kMenuAct, 79, selling ? 509 : 485, y);
        if (IsEquipment(highlighted->id)) ShowComparison(highlighted->id, row);
        else if (!selling) PutMenuSprite(809, kMenuAct, 76, 0, 0);
        for (int j = 0; j < 3; ++j) PutMenuLabel(820 + j, 258, 390 + 24 * j, "", 74);
        SplitTextLabels(ItemDescription(highlighted->id), 26, kMenuKind, 820);
        PutMenuSprite(812, highlighted->id, 0, 2, 340);
    } else {
        // With no goods there is no label to blink, and the old index must not remain.
        MenuPointers.blinkLabel = -1;
    }
    if (IsConfirmAction() && Var(MMV_SHOP_TOTAL) != 0) {
        // Clearing the total first keeps a later undo from refunding a finished deal. It also ends
        // the recursion below, since the inner call finds nothing to commit.
        Var(MMV_SHOP_TOTAL) = 0;
        CommitShopDeal();
        DrawShopPage(1);
        return;
    }
    Centred(880, 323, 338, Var(MMV_SHOP_TOTAL));
    Centred(881, 452, 338, PartyMoney);
}
