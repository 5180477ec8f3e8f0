// Pages 4 (items) and 5 (equipment), the equipment comparison and the list
// routines the other list pages share.
#include "menu/GeItemPages.h"

#include <cstdio>
#include <cstring>

#include "fight/FightHooks.h"
#include "fight/SGItems.h"
#include "ge/DataFile.h"
#include "ge/GeBridge.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGDataBase.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"
#include "menu/GeMainMenu.h"
#include "shell/InputActions.h"
#include "shell/misc.h"

// Draws the menu's item and equipment lists, acts on the chosen row, and lends label, sprite,
// paging and property helpers to other list pages. ListPageInput moves the cursors kept in
// MainMenuVars; DrawItemPage then builds a fresh id list, clamps the cursor, draws one screen of
// rows and handles confirm by sub-state. For equipment in sub-state 2 it hands over to
// DrawEquipCompare, which picks a wearer, swaps the item and shows the totals CompareStats left in
// MenuCompare, one record per party position. Menu objects are found again by id on each call, so
// nothing here holds on to object pointers between frames.
CompareRecord MenuCompare[4] = {};
const int kStatAttributes[kStatCount] = {ATTR_ATT, ATTR_SPP, ATTR_DEF, ATTR_DEX, ATTR_LUC};

namespace {

constexpr int kMenuKind = 0;
constexpr int kInventoryKind = 30;
constexpr int kShopKind = 31;
constexpr int kLabelBytes = 64;
constexpr int kSpriteActWord = 8;   // script words of a menu sprite: its act and frame + 1
constexpr int kSpriteQqWord = 9;
constexpr int kMenuAct = 10000;
constexpr int kCompareFrame = 299;
constexpr int kSlotMarker = 305;
constexpr int kScriptNoItems = 7790;
constexpr int kScriptNoEquipment = 7791;
constexpr int kScriptNobodyWears = 7782;
constexpr int kScriptNotFromMenu = 7783;
constexpr int kScriptCannotUse = 7794;
constexpr int kScriptNoPrize = 8012;
constexpr int kScriptPrize = 8004;

int32_t& Var(int i) { return MainMenuVars[i]; }
void Sound(int var) { GePlaySound(MainMenuVars[var]); }

void SetPage(int page, int cursor) { SetMenuPage(page, cursor); }

void LeaveMenu() { LeaveMainMenu(); }

// The definition list of an item: the owned object's, the shop's, else the
// record of the item file.
RecordList* DefinitionOf(int32_t id)
{
    if (GeObject* o = FindItemObject(id)) return o->record;
    if (GeObject* o = FindGeObject(kShopKind, id)) return o->record;
    return GeGetRecord(0, id);
}

// A missing flags property reads as 0, so each bit then counts as clear.
int32_t FlagsOf(GeObject* item)
{
    int32_t* f = item ? GetListProperty(item->record, ITEM_FLAGS) : nullptr;
    return f ? *f : 0;
}

// Runs fn with one of the item borrowed while it is not owned.
template <class Fn>
auto Borrowed(int32_t id, Fn fn)
{
    // Ownership is noted before the loan, because after AddItem the lookup can no longer tell a
    // borrowed item from an owned one. The matching RemoveItem must undo nothing but our own
    // AddItem.
    const bool owned = FindItemObject(id) != nullptr;
    if (!owned) AddItem(id, 0);
    // The lookup may still give null, so fn has to check. Its result is held by value while the
    // item is given back, so fn must not return a pointer into the object.
    auto result = fn(FindItemObject(id));
    if (!owned) RemoveItem(id, 0);
    return result;
}

// The one property record the comparison added to the member.
void RemoveAddedEquipment(GeObject* m, int32_t item)
{
    RecordList* list = m ? m->record : nullptr;
    // The test compares before it decrements, so the unsigned index runs from Count() - 1 down to
    // 0 and an empty list skips the loop. Of several equal records the last one goes.
    for (uint32_t i = list ? list->Count() : 0; i-- > 0;) {
        RecordNode* n = list->At(i);
        if (!n || !n->record || n->size < sizeof(PropertyRecord)) continue;
        const PropertyRecord* p = static_cast<const PropertyRecord*>(n->record);
        // The high half of the group word is ignored in the match. Group, number and value must
        // all fit, so other worn items stay.
        if ((p->group & 0xFFFF) == PROP_GROUP_FIGHTER && p->number == ATTR_EQUIPPED && p->value == item) {
            list->RemoveAt(i);
            return;
        }
    }
}

void ReadTotals(GeObject* m, int32_t* out)
{
    for (int k = 0; k < kStatCount; ++k) out[k] = GetAttributeTotal(m, kStatAttributes[k]);
}

// Takes the first-strike mark off a total that carries it, leaving the plain number for display.
int32_t ShownDex(int32_t v) { return v >= kFirstStrikeMark ? v - kFirstStrikeMark : v; }

bool ItemRowChoosable(int page, int32_t id)
{
    // Equipment rows are choosable without a test, and so is an item with a menu use of its own.
    // Other items need flag bit 1 clear and a menu script.
    if (page != PAGE_ITEMS || HasMenuUse(id)) return true;
    return !TestItemFlag1(id) && GetItemProperty(id, ITEM_SCRIPT_MENU) != kNoScript;
}

}   // namespace

// ---- Shared list routines ----

int ListCount(RecordList* list) { return list ? (int)list->Count() : 0; }

int32_t ListId(RecordList* list, int i)
{
    if (!list || i < 0 || i >= (int)list->Count()) return 0;
    RecordNode* n = list->At((uint32_t)i);
    // A missing or too short record gives 0, the same answer as an index outside the list.
    return n && n->record && n->size >= 4 ? *static_cast<const int32_t*>(n->record) : 0;
}

const char* ItemName(int32_t id)
{
    const char* s = GetName(DefinitionOf(id), TEXT_NAME);
    return s ? s : "";
}

const char* ItemDescription(int32_t id)
{
    const char* s = GetName(DefinitionOf(id), TEXT_DESCRIPTION);
    return s ? s : "";
}

int32_t OwnedCount(int32_t id)
{
    GeObject* o = FindItemObject(id);
    int32_t* c = o ? GetListProperty(o->record, ITEM_COUNT) : nullptr;
    return c ? *c : 0;
}

void ItemRowText(char* out, size_t size, int32_t id, int32_t count)
{
    // Counts up to 9 get a second blank so the digits line up: 7 gives "x  7" and 12 gives "x 12".
    // The name is padded to ten bytes but a longer one is not cut, which shifts its count to the
    // right.
    std::snprintf(out, size, count > 9 ? "%-10s x %d" : "%-10s x  %d", ItemName(id), (int)count);
}

void ShowMenuObject(int id)
{
    if (GeObject* o = FindGeObject(kMenuKind, id)) ClearObjFlag(o, OBJ_HIDDEN);
}

void HideMenuObject(int id)
{
    if (GeObject* o = FindGeObject(kMenuKind, id)) SetObjFlag(o, OBJ_HIDDEN);
}

GeObject* PutMenuLabel(int id, int x, int y, const char* text, int style)
{
    GeObject* o = FindGeObject(kMenuKind, id);
    if (!o) {
        o = CreateLabelObject(kMenuKind, id, kLabelBytes, x, y);
        // A new label starts in style 74, which remains when the caller passes a negative style.
        if (DrawLabel* l = GetLabelData(o)) l->style = 74;
    }
    DrawLabel* l = GetLabelData(o);
    if (!l) return nullptr;
    if (style >= 0) l->style = style;
    // The label's own size limits the copy, and a null text is written as an empty one.
    if (l->text && l->textSize > 0) std::snprintf(l->text, (size_t)l->textSize, "%s", text ? text : "");
    o->x = x;
    o->y = y;
    ClearObjFlag(o, OBJ_HIDDEN);
    return o;
}

GeObject* PutMenuSprite(int id, int act, int qq, int x, int y)
{
    GeObject* o = FindGeObject(kMenuKind, id);
    // The two words remember what the sprite was made with. The frame is stored plus one, so frame
    // 0 is kept as 1 and a zero word cannot pass for it.
    if (!o || o->words[kSpriteActWord] != act || o->words[kSpriteQqWord] != qq + 1) {
        o = CreateSpriteObject(kMenuKind, id, act, qq, x, y);
        if (!o) return nullptr;
        o->words[kSpriteActWord] = act;
        o->words[kSpriteQqWord] = qq + 1;
    }
    o->x = x;
    o->y = y;
    ClearObjFlag(o, OBJ_HIDDEN);
    return o;
}

int PageArrows(int count, int perScreen, int position)
{
    // One screen holds the whole list, so no arrows; the first test also keeps the divisions below
    // from dividing by zero.
    if (perScreen <= 0 || count <= perScreen) return 0;
    int bits = 0;
    // Bit 0 means a screen before this one, bit 1 a screen after it. With 40 entries and 18 per
    // screen, position 0 gives 2, position 20 gives 3 (1 > 0 and 36 < 40) and position 36 gives 1.
    if (position / perScreen > 0) bits |= 1;
    if ((position / perScreen + 1) * perScreen < count) bits |= 2;
    return bits;
}

// Pieces of n bytes; a two-byte character is never cut in half, so a piece
// may end one byte early.
void SplitTextLabels(const char* text, int n, int kind, int firstId)
{
    // A piece must have room for one two-byte character, so a width below 2 is refused.
    if (!text || n <= 1) return;
    const size_t length = std::strlen(text);
    size_t at = 0;
    for (int id = firstId; at < length; ++id) {
        size_t take = 0;
        while (take < (size_t)n && at + take < length) {
            const unsigned char c = (unsigned char)text[at + take];
            // A byte from 0x81 up is taken as the first half of a two-byte character unless it is
            // the last byte of the text. With n = 26 and 25 single bytes before such a pair, 25 +
            // 2 exceeds 26 and the piece ends at 25.
            const size_t width = c >= 0x81 && at + take + 1 < length ? 2 : 1;
            if (take + width > (size_t)n) break;
            take += width;
        }
        // The position has to advance each round, or the outer loop would never end.
        if (take == 0) take = 1;
        char piece[kLabelBytes] = "";
        // Keep n below kLabelBytes: a longer piece would be cut here while the position still
        // moved past all of it. The item page uses 26.
        std::snprintf(piece, sizeof piece, "%.*s", (int)take, text + at);
        GeObject* o = FindGeObject(kind, id);
        if (!o) o = CreateLabelObject(kind, id, kLabelBytes, 0, 0);
        if (DrawLabel* l = GetLabelData(o))
            if (l->text && l->textSize > 0) std::snprintf(l->text, (size_t)l->textSize, "%s", piece);
        at += take;
    }
}

// ---- Item flags and properties ----

int TestItemFlagBit(GeObject* item, int bit, int answer)
{
    // A null item or a bit outside 0 to 31 answers 0 whichever state was asked for, so 0 does not
    // prove the opposite state.
    if (!item || bit < 0 || bit > 31) return 0;
    const int set = (int)(((uint32_t)FlagsOf(item) >> bit) & 1u);
    return set == (answer ? 1 : 0) ? 1 : 0;
}

int TestItemFlag1(int32_t id)
{
    return Borrowed(id, [](GeObject* o) { return TestItemFlagBit(o, ITEM_FLAG_NO_MENU_USE, 1); });
}

int32_t GetItemProperty(int32_t id, int n)
{
    return Borrowed(id, [n](GeObject* o) {
        int32_t* p = o ? GetListProperty(o->record, n) : nullptr;
        return p ? *p : kNoScript;
    });
}

int CanEquip(int32_t memberId, int32_t itemId)
{
    // Unlike GetItemProperty this borrows nothing: an item that is neither owned nor in the shop
    // cannot be worn by anyone.
    GeObject* item = FindItemObject(itemId);
    if (!item) item = FindGeObject(kShopKind, itemId);
    if (!item) return 0;
    // Member 2009 shares the wear bit of hero 2000. Then 2000 maps to bit 7, 2001 to bit 6 and
    // 2007 to bit 0, while 2008 gives -1 and is refused.
    const int32_t hero = memberId == 2009 ? 2000 : memberId;
    const int bit = 2007 - hero;
    if (bit < 0 || bit > 7) return 0;
    if (!TestItemFlagBit(item, bit, 1)) return 0;
    // For member 2001, flag 1702 decides between two weapon kinds: kind 0 is refused while it is
    // set, kind 3 while it is clear.
    if (memberId == 2001) {
        const int kind = WeaponKind(itemId);
        if (kind == 0 && CheckFlag(1702)) return 0;
        if (kind == 3 && !CheckFlag(1702)) return 0;
    }
    return 1;
}

int FindEquipper()
{
    const int32_t item = Var(MMV_HIGHLIGHT_ID);
    for (int i = 0, n = PartyCount(); i < n; ++i) {
        GeObject* m = PartyMember(i);
        if (m && CanEquip(m->id, item)) {
            Var(MMV_MEMBER) = i;
            return 1;
        }
    }
    // -1 stands for nobody, and DrawEquipCompare then shows no comparison labels. The message
    // waits until ScriptFinished(0) reports true.
    Var(MMV_MEMBER) = -1;
    if (ScriptFinished(0)) SelectScript(kScriptNobodyWears);
    return 0;
}

void CompareStats(GeObject* m, int32_t item, CompareRecord* r)
{
    if (!r) return;
    // Clearing first means a null member leaves empty names and zero totals rather than those of
    // an earlier call.
    std::memset(r, 0, sizeof *r);
    if (!m) return;
    for (int s = 0; s < kEquipSlots; ++s) {
        const int32_t* p = GetEquipped(m, s);
        std::snprintf(r->names[s], sizeof r->names[s], "%s", p ? ItemName(*p) : "無");
    }
    const int slot = item == -1 ? -1 : EquipSlot(item);
    if (slot >= 0) {
        // The trial puts the item on the real member, reads the totals, then puts the old state
        // back. Whether the slot was filled decides how to undo it, so both facts are saved before
        // anything is written.
        int32_t* p = GetEquipped(m, slot);
        const bool had = p != nullptr;
        const int32_t old = had ? *p : -1;
        if (had) *p = item;
        else AddProperty(m, PROP_GROUP_FIGHTER, ATTR_EQUIPPED, item, 1);
        ReapplyEquipment(m);
        ReadTotals(m, r->after);
        if (had) {
            // The slot is looked up again instead of reusing the pointer taken before
            // ReapplyEquipment.
            if (int32_t* q = GetEquipped(m, slot)) *q = old;
        } else {
            RemoveAddedEquipment(m, item);
        }
        // Without this second pass the member would keep the totals of the trial. The current
        // totals are read after it, so they belong to the restored equipment.
        ReapplyEquipment(m);
        ReadTotals(m, r->now);
        return;
    }
    ReadTotals(m, r->now);
    // With no item, or one that has no slot, both columns are equal and no arrow appears.
    std::memcpy(r->after, r->now, sizeof r->now);
}

// ---- List input ----

void ListPageInput(int page)
{
    const int sub = Var(MMV_SUBSTATE);
    bool members = false, slots = false;
    switch (page) {
    // Below sub-state 2 the member choice is the state machine's own.
    case PAGE_SKILLS:
        // SkillsMemberChoice moves the member cursor in this sub-state, so handling the keys here
        // too would move it twice.
        if (sub == 1) return;
        members = sub == 0 || sub == 4;
        break;
    case PAGE_ITEMS:
    case PAGE_EQUIPMENT: members = sub == 2; break;
    case PAGE_REFINE: slots = sub >= 2; break;
    default: return;
    }
    if (members) {
        if (IsLeftAction() || IsRightAction()) {
            int c = Var(MMV_CURSOR2) + (IsLeftAction() ? -1 : 1);
            const int last = PartyCount() - 1;
            // The upper limit comes first and zero last, so even an empty party, where last is -1,
            // ends at 0.
            c = c > last ? last : c;
            Var(MMV_CURSOR2) = c < 0 ? 0 : c;
            Sound(MMV_SOUND_MEMBER);
        }
        return;
    }
    if (slots) {
        if (IsUpAction() || IsDownAction()) {
            Var(MMV_CURSOR2) = IsUpAction() ? 0 : 1;
            Sound(MMV_SOUND_LIST);
        }
        return;
    }
    // Only the lower end is limited here. End jumps to 2000 and DrawItemPage pulls that back to
    // the last entry; Up in the first row of three leaves the cursor where it is.
    int c = Var(MMV_CURSOR);
    bool moved = true;
    if (IsUpAction()) {
        if (c > 2) c -= 3;
    } else if (IsDownAction()) c += 3;
    else if (IsLeftAction()) {
        if (c > 0) c -= 1;
    } else if (IsRightAction()) c += 1;
    else if (IsPageUpAction()) c -= kListRows;
    else if (IsPageDownAction()) c += kListRows;
    else if (IsHomeAction()) c = 0;
    else if (IsEndAction()) c = 2000;
    else moved = false;
    if (!moved) return;
    Var(MMV_CURSOR) = c < 0 ? 0 : c;
    Sound(MMV_SOUND_LIST);
}

// ---- Items and equipment ----

namespace {

// The picture and description lines of the highlighted item.
void ShowItemDetails(int32_t id, int descriptionX)
{
    // SplitTextLabels writes only as many labels as the text needs and does not unhide them. A
    // description of 40 single-byte characters fills two labels, 26 and 14 bytes, so the third
    // must be blanked here or it would keep the previous item's line.
    for (int j = 0; j < 3; ++j) PutMenuLabel(kDescriptionLabel + j, descriptionX, 42 + 24 * j, "", 74);
    SplitTextLabels(ItemDescription(id), 26, kMenuKind, kDescriptionLabel);
    PutMenuSprite(kItemPicture, id, 0, -47, 3);
}

int IndexOf(RecordList* list, int32_t id)
{
    for (int i = 0, n = ListCount(list); i < n; ++i)
        if (ListId(list, i) == id) return i;
    return -1;
}

void EquipLabels(GeObject* m, int32_t item)
{
    const int idx = Var(MMV_MEMBER);
    // MenuCompare has four records, so a position outside 0 to 3 must not index it.
    if (!m || idx < 0 || idx > 3) return;
    const CompareRecord& r = MenuCompare[idx];
    static const int kSlotLabel[kEquipSlots] = {310, 311, 312, 313, 314, 315};
    // Indexed by slot, not by height on screen: slot 4 at 346 is drawn below slot 5 at 316.
    static const int kSlotY[kEquipSlots] = {188, 219, 250, 283, 346, 316};
    for (int s = 0; s < kEquipSlots; ++s) PutMenuLabel(kSlotLabel[s], 153, kSlotY[s], r.names[s], 74);
    const int slot = EquipSlot(item);
    if (slot >= 0) PutMenuSprite(kSlotMarker, kMenuAct, 50, 129, kSlotY[slot] - 12);
    static const int kStatY[kStatCount] = {188, 219, 250, 283, 316};
    for (int k = 0; k < kStatCount; ++k) {
        int32_t now = r.now[k], after = r.after[k];
        // Only the fourth stat carries the mark. It is removed before the comparison below, so the
        // arrow agrees with the two numbers shown.
        if (k == 3) now = ShownDex(now), after = ShownDex(after);
        char text[16];
        std::snprintf(text, sizeof text, "%d", (int)now);
        // Each stat owns a pair of label ids: stat 2 uses 320 for the current total and 321 for
        // the one with the item worn.
        PutMenuLabel(316 + 2 * k, 450, kStatY[k], text, 74);
        std::snprintf(text, sizeof text, "%d", (int)after);
        PutMenuLabel(317 + 2 * k, 540, kStatY[k], text, 74);
        if (after != now) PutMenuSprite(300 + k, kMenuAct, after > now ? 24 : 22, 510, kStatY[k]);
        else HideMenuObject(300 + k);
    }
}

// The chosen member's act and automatic action follow what it wears.
void AfterEquipping(GeObject* m)
{
    RefreshActorAct(m->id);
    if (int32_t* a = GetAttribute(m, ATTR_LAST_COMMAND)) *a = ChooseAutoAction(m->id);
    if (int32_t* t = GetAttribute(m, ATTR_LAST_TARGET)) *t = TARGET_OTHER_UP;
}

}   // namespace

void DrawEquipCompare()
{
    int32_t t = Var(MMV_HIGHLIGHT_ID);
    const int n = PartyCount();
    const bool confirm = IsConfirmAction() != 0;
    // The confirm that opens the comparison arrives here in the same frame with the member still
    // -1. That keeps it from equipping at once; a later confirm does the exchange.
    if (confirm && Var(MMV_MEMBER) >= 0) {
        GeObject* m = PartyMember(Var(MMV_MEMBER));
        const int slot = EquipSlot(t);
        if (m && slot >= 0 && OwnedCount(t) > 0) {
            int32_t* p = GetEquipped(m, slot);
            if (!p) {
                // An empty slot gets a new property and one copy leaves the bag. SetPage resets
                // the sub-state, so the redraw shows the list again instead of the comparison.
                RemoveItem(t, 0);
                AddProperty(m, PROP_GROUP_FIGHTER, ATTR_EQUIPPED, t, 1);
                ReapplyEquipment(m);
                AfterEquipping(m);
                SetPage(PAGE_EQUIPMENT, 0);
                DrawMainMenu();
                return;
            }
            // The old item is read before its slot is overwritten, since it goes back to the bag.
            const int32_t u = *p;
            RemoveItem(t, 0);
            AddItem(u, 0);
            *p = t;
            ReapplyEquipment(m);
            AfterEquipping(m);
            t = u;
            // The item just taken off becomes the highlighted one, so another confirm would swap
            // it back. The list is rebuilt because the exchange may have added or dropped a row,
            // and the cursor follows the item.
            Var(MMV_HIGHLIGHT_ID) = Var(MMV_LAST_EQUIPMENT) = u;
            RecordList* list = BuildItemList(2);
            const int at = IndexOf(list, u);
            if (at >= 0) Var(MMV_CURSOR) = at;
            delete list;
        }
    }
    DrawPartyBar(1);
    ShowMenuObject(kCompareFrame);
    ShowItemDetails(t, 204);
    // The member: the cursor's when it can wear the item, else the next one
    // in the pressed direction, else the first who can.
    const int c = Var(MMV_CURSOR2);
    GeObject* cm = PartyMember(c);
    if (cm && CanEquip(cm->id, t)) {
        Var(MMV_MEMBER) = c;
    } else if (Var(MMV_MEMBER) == -1) {
        FindEquipper();
    } else {
        const int step = IsRightAction() ? 1 : (IsLeftAction() ? -1 : 0);
        int found = -1;
        // The step test sits in the loop condition because a zero step would never leave the loop.
        // With four members, the cursor at 1 and Right pressed, positions 1, 2 and 3 are tried.
        for (int i = c + step; step != 0 && i >= 0 && i < n; i += step) {
            GeObject* m = PartyMember(i);
            if (m && CanEquip(m->id, t)) {
                found = i;
                break;
            }
        }
        if (found >= 0) {
            Var(MMV_MEMBER) = found;
            Sound(MMV_SOUND_MEMBER);
        } else {
            FindEquipper();
        }
    }
    const int chosen = Var(MMV_MEMBER);
    if (chosen >= 0) {
        // The cursor may rest on somebody who cannot wear the item, so it is moved to the chosen
        // member and the bar drawn again to match.
        Var(MMV_CURSOR2) = chosen;
        DrawPartyBar(1);
    }
    // Computing all four members on confirm lets Left and Right switch between finished records
    // without another trial.
    if (confirm)
        for (int i = 0; i < n && i < 4; ++i) CompareStats(PartyMember(i), chosen >= 0 ? t : -1, &MenuCompare[i]);
    if (chosen >= 0) EquipLabels(PartyMember(chosen), t);
}

void DrawItemPage(int kind, int rebuild)
{
    const int page = kind == 1 ? PAGE_ITEMS : PAGE_EQUIPMENT;
    // The list belongs to this method, and each way out has to delete it.
    RecordList* list = BuildItemList(kind == 1 ? 1 : 2);
    const int count = ListCount(list);
    if (count == 0) {
        delete list;
        // For a page entered from this fight menu position there is no kind page to fall back to,
        // so the menu closes.
        if (kind == 2 && FightMenuPage == 3 && FightMenuCursor == 2) {
            SelectScript(kScriptNoEquipment);
            LeaveMenu();
            return;
        }
        SelectScript(kind == 1 ? kScriptNoItems : kScriptNoEquipment);
        SetPage(PAGE_ITEM_KIND, kind == 1 ? 0 : 1);
        DrawMainMenu();
        return;
    }
    const int lastVar = kind == 1 ? MMV_LAST_ITEM : MMV_LAST_EQUIPMENT;
    if (Var(MMV_SUBSTATE) == 0) {
        // The sub-state stays 0 while confirm is active, so the key press that opened the page
        // cannot also choose a row.
        if (!IsConfirmAction()) Var(MMV_SUBSTATE) = 1;
        // A move pressed right after the page opened is kept.
        const bool moved = IsUpAction() || IsDownAction() || IsLeftAction() || IsRightAction() || IsPageUpAction() ||
                           IsPageDownAction() || IsHomeAction() || IsEndAction();
        const int at = moved ? -1 : IndexOf(list, Var(lastVar));
        if (at >= 0) Var(MMV_CURSOR) = at;
    }
    int cursor = Var(MMV_CURSOR);
    if (cursor >= count) cursor = count - 1;
    if (cursor < 0) cursor = 0;
    Var(MMV_CURSOR) = cursor;
    // The cursor is rounded down to the start of its screen: 20 gives 18. A new first row forces
    // the old rows to be hidden, as the last screen may have fewer.
    const int first = kListRows * (cursor / kListRows);
    if (first != Var(MMV_FIRST_ROW)) rebuild = 1;
    Var(MMV_FIRST_ROW) = first;
    const int sub = Var(MMV_SUBSTATE);
    DrawPartyBar(sub == 2 ? 1 : 0);
    // DrawMainMenu has hidden everything before it calls here, but the confirm step below calls
    // this method directly and depends on this clearing.
    if (rebuild) {
        for (int k = 0; k < kListRows; ++k) HideMenuObject(kItemRowLabel + k);
        for (int j = 0; j < 3; ++j) HideMenuObject(kDescriptionLabel + j);
    }
    if (page == PAGE_EQUIPMENT && sub >= 2) {
        for (int id = kPageArrowFirst; id < kPageArrowFirst + 4; ++id) HideMenuObject(id);
        delete list;
        DrawEquipCompare();
        return;
    }
    ShowMenuObject(283);
    ShowMenuObject(kPageArrowFirst + PageArrows(count, kListRows, cursor));
    for (int k = 0; k < kListRows && first + k < count; ++k) {
        const int32_t id = ListId(list, first + k);
        const bool choosable = ItemRowChoosable(page, id);
        Var(MMV_ROW_FIRST + k) = choosable ? 1 : 0;
        char text[kLabelBytes];
        ItemRowText(text, sizeof text, id, OwnedCount(id));
        // Three columns to a row: k = 4 lands at x 232, y 214. Style 75 marks a row that cannot be
        // chosen.
        PutMenuLabel(kItemRowLabel + k, 186 * (k % 3) + 46, 32 * (k / 3) + 182, text, choosable ? 74 : 75);
    }
    const int row = cursor - first;
    const int32_t id = ListId(list, cursor);
    delete list;
    Var(MMV_HIGHLIGHT_ID) = id;
    Var(lastVar) = id;
    // BlinkRow recolours this label each frame, using the choosable state stored next.
    MenuPointers.blinkLabel = kItemRowLabel + row;
    Var(MMV_ROW_CHOOSABLE) = Var(MMV_ROW_FIRST + row);
    ShowItemDetails(id, 198);

    // The redraw after a use comes back here with confirm still active, and this mark stops it
    // from using a second item.
    if (!IsConfirmAction() || Var(MMV_ITEM_USED)) return;
    if (sub == 1) {
        if (page == PAGE_ITEMS && HasMenuUse(id)) {
            if (id == kStoryItem3901) Var(MMV_ITEM_3901_USED) = 1;
            // Leaving first sets another page, so the redraw at the end is skipped.
            LeaveMenu();
            Var(MMV_ITEM_USED) = 1;
            UseItem(nullptr, id, ITEM_SCRIPT_MENU);
            RemoveItem(id, 0);
        } else if (page == PAGE_ITEMS && id == kRefiningStone) {
            if (!ScriptFinished(0)) return;
            Sound(MMV_SOUND_CONFIRM);
            Var(MMV_REFINE_CURSOR) = cursor;
            SetPage(PAGE_REFINE, 0);
            DrawMainMenu();
            return;
        } else if (page == PAGE_ITEMS && id == kPrizeToken) {
            if (!ScriptFinished(0)) return;
            const int32_t prize = RedeemPoints();
            if (prize == -1) {
                SelectScript(kScriptNoPrize);
                return;
            }
            // A new item listed before the token pushes it one row down.
            if (!FindItemObject(prize) && prize < kPrizeToken && IsItemId(prize)) Var(MMV_CURSOR) += 1;
            GiveItem(prize, 1);
            std::snprintf(MessageBuffers[0], sizeof MessageBuffers[0], "煉得%%C6%s%%Q", ItemName(prize));
            SelectScript(kScriptPrize);
            Var(MMV_ITEM_USED) = 1;
        } else if (page == PAGE_ITEMS && !Var(MMV_ROW_CHOOSABLE)) {
            Sound(MMV_SOUND_CONFIRM);
            SelectScript(kScriptNotFromMenu);
            return;
        } else if (page == PAGE_EQUIPMENT || GetItemProperty(id, ITEM_SCRIPT_MENU) != kNoScript) {
            Sound(MMV_SOUND_CONFIRM);
            Var(MMV_CURSOR2) = 0;
            Var(MMV_SUBSTATE) = 2;
            DrawPartyBar(1);
            if (page == PAGE_EQUIPMENT) {
                // With no member chosen, the direct redraw compares without equipping. It cannot
                // recurse further, because sub-state 2 goes straight to the comparison.
                Var(MMV_MEMBER) = -1;
                DrawItemPage(kind, 1);
            }
            return;
        } else {
            Sound(MMV_SOUND_CONFIRM);
            SelectScript(kScriptCannotUse);
            return;
        }
    } else if (sub == 2 && page == PAGE_ITEMS) {
        GeObject* target = PartyMember(Var(MMV_CURSOR2));
        // The target is set before UseItem runs, with -1 when the cursor has no member.
        FightDesID = target ? target->id : -1;
        Var(MMV_ITEM_USED) = 1;
        UseItem(nullptr, id, ITEM_SCRIPT_MENU);
        RemoveItem(id, 0);
        DrawPartyBar(0);
        Var(MMV_SUBSTATE) = 0;
    } else {
        return;
    }
    // Drawn again after a use: the page may have changed.
    if (MainMenuPage == page) DrawMainMenu();
    // Cleared only after the redraw, which relies on it.
    Var(MMV_ITEM_USED) = 0;
}
