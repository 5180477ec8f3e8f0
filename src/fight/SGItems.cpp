// The inventory of kind-30 objects, key items, skill costs, item lists,
// equipment, refining and the points prizes.
#include "fight/SGItems.h"

#include <algorithm>
#include <vector>

#include "fight/FightHooks.h"
#include "ge/DataFile.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGDataBase.h"
#include "ge/SGObj.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"
#include "shell/misc.h"

// GetSkillCost forbids skill 6253 once this count reaches 9.
int32_t SkillUseCount6253 = 0;
// Nonzero enables the per-skill conditions in GetSkillCost; with 0 the cost comes from the item
// property alone.
int StoryCostRules = 1;

namespace {

constexpr int kInventoryKind = 30;
constexpr int kActorKind = 3;
constexpr int kScriptRefused = 7783;   // the item cannot be used from the menu
constexpr int kScriptNoMp = 7781;      // not enough MP

// Gives a pointer to the live value inside the object's record, so writes through it change the
// object. A null object gives null, which lets lookups such as Prop(FindItemObject(id), n) go
// unchecked.
int32_t* Prop(GeObject* o, int n) { return o ? GetListProperty(o->record, n) : nullptr; }

// := on an item property: written in place, appended when missing.
void PutProp(GeObject* o, int n, int32_t v)
{
    if (int32_t* p = Prop(o, n)) *p = v;
    else AddProperty(o, PROP_GROUP_ITEM, n, v, 1);
}

// A missing property and the value kNoScript both count as having no script.
bool HasScript(int32_t id, int useType)
{
    int32_t* s = ItemDefinitionProperty(id, useType);
    return s && *s != kNoScript;
}

// Creates the list on first use. RemoveItem reads EngineWords.keyItemList directly instead, so
// removing from a list that does not exist does not create one.
RecordList* KeyItems()
{
    if (!EngineWords.keyItemList) EngineWords.keyItemList = new RecordList;
    return EngineWords.keyItemList;
}

// The owned object of an id, created (from its definition when there is
// one) and added to the inventory when missing. *created tells which.
GeObject* EnsureItemObject(int32_t id, bool* created)
{
    if (created) *created = false;
    if (GeObject* o = FindItemObject(id)) return o;
    GeObject* o = LoadObjectDefinition(id);
    if (!o) {
        o = NewGeObject(kInventoryKind);
        if (!o) return nullptr;
        o->id = id;
    }
    // Until it is added, the new object belongs to this function, so a failed add must free it.
    if (!AddGeObject(o, nullptr)) {
        FreeGeObject(o);
        return nullptr;
    }
    if (created) *created = true;
    return FindItemObject(id);
}

// The KeyItemFirst object stands for the whole key item list: its count is the number of entries,
// duplicates included. Call this after each change to the list.
void SetKeyItemFirstCount()
{
    GeObject* first = EnsureItemObject(KeyItemFirst, nullptr);
    PutProp(first, ITEM_COUNT, (int32_t)KeyItems()->Count());
}

// Looks in the slot EquipSlot assigns to the item, while EquippedAnySlot walks slots 0 to
// kEquipSlots - 1.
bool Wears(GeObject* fighter, int32_t item)
{
    int32_t* p = GetEquipped(fighter, EquipSlot(item));
    return p && *p == item;
}

bool EquippedAnySlot(GeObject* fighter, int32_t item)
{
    for (int s = 0; s < kEquipSlots; ++s) {
        int32_t* p = GetEquipped(fighter, s);
        if (p && *p == item) return true;
    }
    return false;
}

// The node's record pointer is the object itself, not a copy of it, so the result must not be
// freed through the list.
GeObject* ListObject(RecordList* list, uint32_t i)
{
    RecordNode* n = list ? list->At(i) : nullptr;
    return n ? static_cast<GeObject*>(n->record) : nullptr;
}

// Four 32-bit words, at byte offsets 0, 4, 8 and 12. The Find and sort calls on RefineMaterials
// use these offsets as keys, so the field order must not change. RefineItems also reads its rules
// into this layout.
struct Material {
    int32_t group, item, level, value;
};

// Copies the words out, so the result stays valid when the table is sorted later. A missing or
// short record returns false and leaves *m untouched.
bool ReadMaterial(RecordNode* n, Material* m)
{
    if (!n || !n->record || n->size < sizeof(Material)) return false;
    const int32_t* w = static_cast<const int32_t*>(n->record);
    *m = {w[0], w[1], w[2], w[3]};
    return true;
}

// Searches by item id at byte offset 4. If an item has several entries, the table's current order
// decides which one is found.
bool FirstMaterialOf(int32_t item, Material* m)
{
    if (!RefineMaterials) return false;
    return ReadMaterial(RefineMaterials->Find(4, (uint32_t)item, 4), m);
}

}   // namespace

// An owned object wins over the stored definition. If it lacks the property the result is null,
// without falling back to the definition.
int32_t* ItemDefinitionProperty(int32_t id, int n)
{
    if (GeObject* o = FindItemObject(id)) return Prop(o, n);
    return GetListProperty(GeGetRecord(0, id), n);
}

// The returned object owns the loaded record but is in no list yet; the caller must add it or free
// it. If no object can be made, the record is deleted here.
GeObject* LoadObjectDefinition(int32_t id)
{
    GeRecord* rec = GeLoadRecord(0, id, nullptr);
    if (!rec) return nullptr;
    GeObject* o = NewGeObject(kInventoryKind);
    if (!o) {
        GeDeleteRecord(rec);
        return nullptr;
    }
    o->id = id;
    o->record = rec;
    return o;
}

GeObject* FindItemObject(int32_t id) { return FindGeObject(kInventoryKind, id); }

// Returns 1 when nothing was gained because the key list or the item count is at its cap. UseItem
// and GetSkillCost rely on this to know whether they have a copy to give back.
int AddItem(int32_t id, int countUse)
{
    if (IsKeyItem(id)) {
        RecordList* keys = KeyItems();
        if (keys->Count() > kKeyItemCap - 1) return 1;
        RecordNode* n = RecordList::NewNode(4);
        if (!n || !n->record) return 1;
        *static_cast<int32_t*>(n->record) = id;
        keys->Insert(n, 0);
        // The order matters if id is KeyItemFirst itself: its count is first set to 1 and then
        // overwritten with the list total.
        PutProp(EnsureItemObject(id, nullptr), ITEM_COUNT, 1);
        SetKeyItemFirstCount();
        return 0;
    }
    bool created = false;
    GeObject* o = EnsureItemObject(id, &created);
    if (!o) return 0;
    bool whole = !countUse;
    if (countUse) {
        // With 3 uses per item, a new object starts at 1 use left; further calls raise it to 2 and
        // 3 without touching the count. The next would make 4, so uses restart at 1 and one more
        // whole item is counted.
        if (int32_t* perItem = Prop(o, ITEM_USES_PER_ITEM)) {
            int32_t per = *perItem;
            if (created) {
                PutProp(o, ITEM_USES_LEFT, 1);
            } else {
                int32_t left = Prop(o, ITEM_USES_LEFT) ? *Prop(o, ITEM_USES_LEFT) + 1 : 1;
                if (left > per) {
                    left = 1;
                    whole = true;
                }
                PutProp(o, ITEM_USES_LEFT, left);
            }
        }
    }
    // Adding a use to an object already owned stops here unless it completed a new item. A newly
    // created object goes on, to receive its first count.
    if (!whole && !created) return 0;
    AddProperty(o, PROP_GROUP_ITEM, ITEM_COUNT, 1, 0);
    PutProp(o, ITEM_DEAL_UNITS, 0);
    int32_t* count = Prop(o, ITEM_COUNT);
    if (count && *count >= kItemCountCap + 1) {
        *count = kItemCountCap;
        return 1;
    }
    return 0;
}

void RemoveItem(int32_t id, int countUse)
{
    if (IsKeyItem(id)) {
        RecordList* keys = EngineWords.keyItemList;
        if (!keys) return;
        keys->RemoveByKey(0, (uint32_t)id, 4);
        // Another copy of the same key may still be in the list, so its object goes only with the
        // last one. KeyItemFirst is spared here because it carries the total, and is removed once
        // the list is empty.
        if (id != KeyItemFirst && !keys->Find(0, (uint32_t)id, 4)) RemoveGeObject(kInventoryKind, id);
        if (keys->Count() == 0) RemoveGeObject(kInventoryKind, KeyItemFirst);
        else SetKeyItemFirstCount();
        return;
    }
    GeObject* o = FindItemObject(id);
    if (!o) return;
    // Skills are dropped whole, whatever their count.
    if (IsSkillId(id)) {
        RemoveGeObject(kInventoryKind, id);
        return;
    }
    int32_t* perItem = Prop(o, ITEM_USES_PER_ITEM);
    int32_t* left = Prop(o, ITEM_USES_LEFT);
    // Using up one use: a missing counter starts at the full number. With 3 uses per item and 1
    // left, the counter reaches 0, is refilled to 3 below, and one item is taken from the count.
    if (countUse) {
        if (!perItem) return;
        if (!left) {
            AddProperty(o, PROP_GROUP_ITEM, ITEM_USES_LEFT, *perItem, 1);
            left = Prop(o, ITEM_USES_LEFT);
        }
        *left -= 1;
        if (*left > 0) return;
    }
    if (left && perItem) *left = *perItem;
    int32_t* count = Prop(o, ITEM_COUNT);
    if (!count || *count <= 1) {
        RemoveGeObject(kInventoryKind, id);
        return;
    }
    *count -= 1;
}

// Returns 1 even when the item has no script or the script was not started; 0 means a bad use
// type, an item refused from the menu, or too little MP.
int UseItem(GeObject* user, int32_t id, int useType)
{
    // Property 0 is the target type, not a script: only use types 1-4 exist.
    if (useType >= 5 || useType < 1) return 0;
    if (useType == 1) {
        int32_t* flags = ItemDefinitionProperty(id, ITEM_FLAGS);
        if (flags && (*flags & ITEM_FLAG_ENEMY) && !HasMenuUse(id)) {
            if (ScriptFinished(0)) SelectScript(kScriptRefused);
            return 0;
        }
    }
    // Borrows one copy so that the properties can be read from an object even if the item is not
    // owned. At the count cap nothing is added, and removing one afterwards would cost the player
    // a real item.
    int full = AddItem(id, 0);
    GeObject* o = FindItemObject(id);
    int32_t* script = Prop(o, useType);
    if (script) {
        int32_t s = *script;
        bool hasTargetType = Prop(o, ITEM_TARGET_TYPE) != nullptr;
        if (int32_t* costp = Prop(o, ITEM_MP_COST)) {
            int32_t cost = *costp;
            if (GeMode == 1 && EngineWords.word[EW_FIGHT_PHASE] == 2 && user) GrowByUse(user, ATTR_MP_USES);
            EngineWords.word[397] = cost;   // LastMpCost
            // With GeMode 1 the cost is only stored in word 397 and no MP is taken here. In other
            // modes MP is checked and deducted at once; CostForbidden is refused without the
            // message.
            if (GeMode != 1 && user) {
                if (AttributeValue(user, ATTR_MP) < cost) {
                    if (cost != CostForbidden && ScriptFinished(0)) SelectScript(kScriptNoMp);
                    // A refused use gives the borrowed copy back too.
                    if (!full) RemoveItem(id, 0);
                    return 0;
                }
                int32_t* mp = GetOrAddAttribute(user, ATTR_MP);
                *mp = (int32_t)((uint32_t)*mp - (uint32_t)cost);
            }
        }
        // Without a target type, a script starts only in mode 1 with FightDesID set. Use types 1
        // and 3 go through RunScript, 2 and 4 through SelectScript.
        if ((GeMode == 1 && FightDesID != -1) || hasTargetType) {
            if (useType == 1 || useType == 3) RunScript(s);
            else SelectScript(s);
        }
    }
    if (!full) RemoveItem(id, 0);
    return 1;
}

// Returns CostForbidden when a condition fails, otherwise the MP cost, or 0 if none is defined.
// The skill is borrowed through AddItem as in UseItem.
int32_t GetSkillCost(int32_t skill)
{
    if (StoryCostRules) {
        switch (skill) {
        case 6355:
            // If no actor 2002 exists, the equipment condition is skipped and the normal cost
            // applies.
            if (GeObject* hero = FindGeObject(kActorKind, 2002))
                if (!Wears(hero, 3351) && !Wears(hero, 3352) && !Wears(hero, 3353)) return CostForbidden;
            break;
        case 6152:
            if (PartyMoney < 2300) return CostForbidden;
            break;
        case 6153:
            if (PartyMoney < 500) return CostForbidden;
            break;
        case 6951:
            if (CheckFlag(1701)) return CostForbidden;
            break;
        case 6253:
            if (!FindItemObject(4353) || SkillUseCount6253 >= 9) return CostForbidden;
            break;
        case 6301:
        case 6302:
        case 6305:
            if (!FindItemObject(3601)) return CostForbidden;
            break;
        default: break;
        }
    }
    int full = AddItem(skill, 0);
    int32_t* cost = Prop(FindItemObject(skill), ITEM_MP_COST);
    int32_t result = cost ? *cost : 0;
    if (!full) RemoveItem(skill, 0);
    return result;
}

// With withEquipped, the slots of each kind-3 object are counted, not just the party's. Two in the
// inventory and one worn by each of two fighters gives 4.
int CountItem(int32_t id, int withEquipped)
{
    int32_t* count = Prop(FindItemObject(id), ITEM_COUNT);
    int n = count ? *count : 0;
    if (withEquipped) {
        RecordList* actors = GetKindList(kActorKind);
        uint32_t total = actors ? actors->Count() : 0;
        for (uint32_t i = 0; i < total; ++i) {
            GeObject* a = GeObjectAt(kActorKind, i);
            for (int s = 0; a && s < kEquipSlots; ++s) {
                int32_t* p = GetEquipped(a, s);
                if (p && *p == id) ++n;
            }
        }
    }
    return n;
}

int PartyHasEquipped(int32_t item, int ownSlot)
{
    RecordList* party = EngineWords.partyList;
    uint32_t total = party ? party->Count() : 0;
    for (uint32_t i = 0; i < total; ++i) {
        GeObject* m = ListObject(party, i);
        if (!m) continue;
        // ownSlot can change the answer only if EquipSlot returns a slot outside the range
        // EquippedAnySlot walks.
        if (EquippedAnySlot(m, item) || (ownSlot && Wears(m, item))) return 1;
    }
    return 0;
}

int HasMenuUse(int32_t id)
{
    if (!((id >= 3001 && id <= 3904) || id == 3907)) return 0;
    return HasScript(id, ITEM_SCRIPT_MENU) ? 1 : 0;
}

int IsRefinable(int32_t id)
{
    struct Range {
        int32_t first, last;
    };
    // Both ends are inclusive, and the gaps are deliberate exclusions: 4206 and 4404, for example,
    // give 0.
    static const Range ranges[] = {
        {3601, 3626}, {3901, 3904}, {3951, 3959}, {4201, 4205}, {4208, 4211}, {4251, 4254},
        {4301, 4307}, {4351, 4359}, {4401, 4403}, {4405, 4406}, {4408, 4409},
    };
    for (const Range& r : ranges)
        if (id >= r.first && id <= r.last) return 1;
    return 0;
}

int32_t RefineItems(int32_t a, int32_t b)
{
    // A key item is looked up alone: b is ignored and the second word of the recipe is the result.
    if (IsKeyItem(a)) {
        RecordNode* n = RefineRecipes ? RefineRecipes->Find(0, (uint32_t)a, 4) : nullptr;
        if (!n || !n->record || n->size < 8) return -1;
        return static_cast<const int32_t*>(n->record)[1];
    }
    if (!IsRefinable(a) || !IsRefinable(b)) return -1;
    // Fixed recipes sit in GE variables as triples: 7000 result, 7001 first item, 7002 second,
    // then 7003 and so on. They take precedence over the rules below. The first missing or
    // non-positive result ends the search, and the pair matches only in the given order.
    for (int32_t m = 7000;; m += 3) {
        int32_t* result = FindGeVar(m);
        if (!result || *result <= 0) break;
        int32_t* va = FindGeVar(m + 1);
        int32_t* vb = FindGeVar(m + 2);
        if (va && vb && *va == a && *vb == b) return *result;
    }
    Material ma, mb;
    if (!FirstMaterialOf(a, &ma) || !FirstMaterialOf(b, &mb) || !RefineRules) return -1;
    RecordNode* rn = RefineRules->Find2(0, (uint32_t)ma.group, 4, 4, (uint32_t)mb.group, 4);
    Material rule;   // {group A, group B, result, level step}
    if (!ReadMaterial(rn, &rule)) return -1;
    // A result above 10 is already an item id; 10 or less names the material group to search.
    if (rule.level > 10) return rule.level;
    int32_t group = rule.level;
    int32_t step = rule.value;
    // A step of 1000 or -1000 is replaced by the value of the lower-level material, or by that of
    // a when the levels are equal.
    if (step == 1000 || step == -1000) step = ma.level > mb.level ? mb.value : ma.value;
    int64_t wanted = (int64_t)std::max(ma.level, mb.level) + step;
    if (wanted < 0) wanted = 1;
    // Takes the nearest existing level at or below the wanted one. Levels 3 and 5 with step 1 want
    // 6; if the group has no 6, it tries 5, then 4, down to 0. The 64-bit sum cannot overflow.
    for (int64_t level = wanted; level >= 0; --level) {
        Material m;
        if (ReadMaterial(RefineMaterials->Find2(0, (uint32_t)group, 4, 8, (uint32_t)level, 4), &m)) return m.item;
        if (wanted - level > 100000) break;   // levels are small; never walk far
    }
    // Nothing was found going down, so take the group's first entry after sorting by group and
    // then by level, highest first. This reorders the shared table, and the new order remains for
    // later calls.
    RefineMaterials->SortAscending(0, 4);
    RefineMaterials->SortRunsDescending(0, 4, 8, 4);
    Material m;
    if (ReadMaterial(RefineMaterials->Find(0, (uint32_t)group, 4), &m)) return m.item;
    return -1;
}

// The caller owns the list of 4-byte ids. An empty inventory gives null, while an inventory with
// no matching item gives an empty list.
RecordList* BuildItemList(int type)
{
    RecordList* inventory = GetKindList(kInventoryKind);
    if (!inventory || inventory->Count() == 0) return nullptr;
    int page = GeMode == 1 ? FightItemPage() : 0;
    std::vector<int32_t> ids;
    bool keyKept = false;
    uint32_t total = inventory->Count();
    for (uint32_t i = 0; i < total; ++i) {
        GeObject* o = GeObjectAt(kInventoryKind, i);
        if (!o) continue;
        int32_t id = o->id;
        bool keep;
        switch (type) {
        case 0: keep = true; break;
        case 1:
            if (page == 1) keep = !IsEquipment(id) && HasScript(id, ITEM_SCRIPT_FIGHT);
            else if (page == 2) keep = HasScript(id, ITEM_SCRIPT_THROW);
            else keep = !IsEquipment(id) || HasScript(id, ITEM_SCRIPT_MENU);
            break;
        case 2: keep = IsEquipment(id); break;
        case 3: keep = IsRefinable(id) || IsKeyItem(id); break;
        default: keep = false; break;
        }
        if (!keep) continue;
        if (IsKeyItem(id)) {
            keyKept = true;
            continue;
        }
        ids.push_back(id);
    }
    // However many key items were kept, they appear as one KeyItemFirst entry. Its object may be
    // created here, so this must wait until the walk over the inventory is done.
    if (keyKept) {
        SetKeyItemFirstCount();
        ids.push_back(KeyItemFirst);
    }
    RecordList* list = new RecordList;
    for (int32_t id : ids) {
        RecordNode* n = RecordList::NewNode(4);
        if (!n || !n->record) continue;
        *static_cast<int32_t*>(n->record) = id;
        list->Insert(n, RECORD_LAST);
    }
    if (GeMode == 1) list->SortDescending(0, 4);
    else list->SortAscending(0, 4);
    return list;
}

// Rebuilds the bonuses from nothing: the equipped entries are taken out, the bonuses cleared, and
// each item's equip script run again before its entry goes back.
void ReapplyEquipment(GeObject* fighter)
{
    if (!fighter) return;
    RecordList taken;
    if (RecordList* list = fighter->record) {
        for (uint32_t i = 0; i < list->Count();) {
            RecordNode* n = list->At(i);
            const PropertyRecord* p = n && n->record && n->size >= sizeof(PropertyRecord)
                                          ? static_cast<const PropertyRecord*>(n->record)
                                          : nullptr;
            // Detaching moves the next node into position i, so i advances only when the node
            // stays.
            if (p && (p->group & 0xFFFF) == PROP_GROUP_FIGHTER && p->number == ATTR_EQUIPPED)
                taken.Insert(list->DetachAt(i), RECORD_LAST);
            else ++i;
        }
    }
    ClearBonuses(fighter);
    FightDesID = fighter->id;
    // An equip script may remove a listed fighter: check it is still there.
    const int kind = fighter->kind, id = fighter->id;
    const bool listed = FindGeObject(kind, id) == fighter;
    auto present = [&] { return !listed || FindGeObject(kind, id) == fighter; };
    while (taken.Count() > 0) {
        RecordNode* n = taken.DetachAt(0);
        int32_t item = static_cast<const PropertyRecord*>(n->record)->value;
        // A negative value means no item to run, but the entry is still put back.
        if (item >= 0 && present()) UseItem(fighter, item, ITEM_SCRIPT_EQUIP);
        if (!present()) {
            RecordList::FreeNode(n, true);
            continue;
        }
        if (!fighter->record) fighter->record = new GeRecord;
        fighter->record->Insert(n, RECORD_LAST);
    }
}

// Picks the dearest prize the points can pay for and deducts its price. With 120 points and prizes
// at 50, 100 and 200, it returns the one at 100 and leaves 20. Giving the item is up to the
// caller; -1 leaves the points unchanged.
int32_t RedeemPoints()
{
    if (!PrizeList || PrizeList->Count() == 0) return -1;
    PrizeList->SortAscending(4, 4);
    int32_t item = -1, threshold = 0;
    uint32_t total = PrizeList->Count();
    for (uint32_t i = 0; i < total; ++i) {
        RecordNode* n = PrizeList->At(i);
        if (!n || !n->record || n->size < 8) continue;
        const int32_t* w = static_cast<const int32_t*>(n->record);
        if (w[1] <= PrizePoints) {
            item = w[0];
            threshold = w[1];
        }
    }
    if (item == -1) return -1;
    PrizePoints -= threshold;
    return item;
}

// The null lets KeyItems create a fresh list later. The key objects in the inventory are not
// removed here.
void ClearKeyItemList()
{
    delete EngineWords.keyItemList;
    EngineWords.keyItemList = nullptr;
}
