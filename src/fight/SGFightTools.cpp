// Property lists of fighters, items and skills, and the id classes.
#include "fight/SGFightTools.h"

#include <cstring>

#include "fight/SGItems.h"
#include "ge/SGDataBase.h"
#include "ge/SGObj.h"

namespace {

// The size test comes before any cast, so a short record is never read as three words. A text
// record of 12 bytes or more also passes, and only its group tells it apart from a property.
bool IsPropertyNode(const RecordNode* n) { return n && n->record && n->size >= sizeof(PropertyRecord); }

PropertyRecord* AsProperty(RecordNode* n)
{
    return IsPropertyNode(n) ? static_cast<PropertyRecord*>(n->record) : nullptr;
}

// Only the low 16 bits of the group count, so a stored 0x00051001 matches group 0x1001. The number
// must match exactly.
bool Matches(const RecordNode* n, uint32_t group, int32_t number)
{
    if (!IsPropertyNode(n)) return false;
    const PropertyRecord* p = static_cast<const PropertyRecord*>(n->record);
    return (p->group & 0xFFFF) == (group & 0xFFFF) && p->number == number;
}

// Index of the first matching record, or -1.
int64_t FindIndex(RecordList* list, uint32_t group, int32_t number)
{
    if (!list) return -1;
    uint32_t count = list->Count();
    for (uint32_t i = 0; i < count; ++i)
        if (Matches(list->At(i), group, number)) return i;
    return -1;
}

// Gives an object without a record list a new one and stores it in the object, so appending works
// on an object that had no properties. Only a null object yields null.
RecordList* EnsureList(GeObject* object)
{
    if (!object) return nullptr;
    if (!object->record) object->record = new GeRecord;
    return object->record;
}

void AppendProperty(GeObject* object, uint32_t group, int32_t number, int32_t value)
{
    RecordList* list = EnsureList(object);
    if (!list) return;
    if (RecordNode* n = NewPropertyNode(group, number, value)) list->Insert(n, RECORD_LAST);
}

}   // namespace

// The node is not linked to a list yet; the caller has to insert it.
RecordNode* NewPropertyNode(uint32_t group, int32_t number, int32_t value)
{
    RecordNode* n = RecordList::NewNode(sizeof(PropertyRecord));
    if (!n || !n->record) return n;
    PropertyRecord* p = static_cast<PropertyRecord*>(n->record);
    p->group = group;
    p->number = number;
    p->value = value;
    return n;
}

// The result points into the record itself, so writing through it changes the property. The
// pointer goes stale once that record is deleted, which SetProperty also does. AsProperty cannot
// yield null here because FindIndex applied the same size test.
int32_t* FindListRecord(RecordList* list, uint32_t group, int32_t number)
{
    int64_t i = FindIndex(list, group, number);
    if (i < 0) return nullptr;
    return &AsProperty(list->At((uint32_t)i))->value;
}

// Number 300 of the fighter group has no property record of its own. Here it resolves to the
// record code in the header, while GetAttribute answers the object's id for the same number.
int32_t* GetProperty(GeObject* object, uint32_t group, int32_t number)
{
    if (!object) return nullptr;
    if ((group & 0xFFFF) == PROP_GROUP_FIGHTER && number == ATTR_SELF) {
        // The record code lives in the header's second word.
        RecordList* list = object->record;
        if (!list) return nullptr;
        uint32_t count = list->Count();
        for (uint32_t i = 0; i < count; ++i) {
            RecordNode* n = list->At(i);
            if (n && n->record && n->size >= 8 && (ReadKeyValue(n->record, 4) & 0xFFFF) == PROP_GROUP_HEADER)
                return static_cast<int32_t*>(n->record) + 1;
        }
        return nullptr;
    }
    return FindListRecord(object->record, group, number);
}

// With append set the search is skipped and a further record with the same group and number is
// added. Lookups stop at the first match, so they do not see the later ones.
void AddProperty(GeObject* object, uint32_t group, int32_t number, int32_t value, int append)
{
    if (!object) return;
    if (!append) {
        // The sum is made unsigned so that an overflow wraps round instead of being undefined.
        if (int32_t* v = FindListRecord(object->record, group, number)) {
            *v = (int32_t)((uint32_t)*v + (uint32_t)value);
            return;
        }
    }
    AppendProperty(object, group, number, value);
}

// Removes the first match only; further records with the same key stay. An index of 0 or more also
// proves that the object has a list, since FindIndex answers -1 for a null one.
void DeleteProperty(GeObject* object, uint32_t group, int32_t number)
{
    if (!object) return;
    int64_t i = FindIndex(object->record, group, number);
    if (i >= 0) object->record->RemoveAt((uint32_t)i);
}

// The new record goes to the end of the list instead of replacing the value in place, so positions
// shift and earlier pointers to the old value must not be used.
void SetProperty(GeObject* object, uint32_t group, int32_t number, int32_t value)
{
    if (!object) return;
    DeleteProperty(object, group, number);
    AppendProperty(object, group, number, value);
}

int32_t* GetListProperty(RecordList* list, int32_t number) { return FindListRecord(list, PROP_GROUP_ITEM, number); }

// A missing list gives 0, while a list without a header record gives -1.
int32_t GetRecordCode(RecordList* list)
{
    if (!list) return 0;
    uint32_t count = list->Count();
    for (uint32_t i = 0; i < count; ++i) {
        RecordNode* n = list->At(i);
        if (n && n->record && n->size >= 8 && (ReadKeyValue(n->record, 4) & 0xFFFF) == PROP_GROUP_HEADER)
            return (int32_t)ReadKeyValue(static_cast<uint8_t*>(n->record) + 4, 4);
    }
    return -1;
}

// The text code is compared in all 32 bits, unlike property groups. The result points into the
// record and lives only as long as it does.
const char* GetName(RecordList* list, uint32_t textCode)
{
    if (!list) return nullptr;
    uint32_t count = list->Count();
    for (uint32_t i = 0; i < count; ++i) {
        RecordNode* n = list->At(i);
        if (!n || !n->record || n->size < 4 || ReadKeyValue(n->record, 4) != textCode) continue;
        // The text must end inside its record.
        const char* text = static_cast<const char*>(n->record) + 4;
        if (!memchr(text, 0, n->size - 4)) return nullptr;
        return text;
    }
    return nullptr;
}

// ---- Attributes ------------------------------------------------------------------------------

int32_t* GetAttribute(GeObject* object, int n)
{
    if (!object) return nullptr;
    if (n == ATTR_SELF) return &object->id;
    return FindListRecord(object->record, PROP_GROUP_FIGHTER, n);
}

int32_t* GetOrAddAttribute(GeObject* object, int n)
{
    if (!object) return nullptr;
    if (int32_t* v = GetAttribute(object, n)) return v;
    AppendProperty(object, PROP_GROUP_FIGHTER, n, 0);
    return GetAttribute(object, n);
}

int32_t AttributeValue(GeObject* object, int n)
{
    int32_t* v = GetAttribute(object, n);
    return v ? *v : 0;
}

// The bonus sits three numbers below its value: DEX is 47 and its bonus 44, HP is 17 and its bonus
// 14. A missing record counts as 0.
int32_t GetAttributeTotal(GeObject* object, int n)
{
    return (int32_t)((uint32_t)AttributeValue(object, n) + (uint32_t)AttributeValue(object, n - 3));
}

void AddAttribute(GeObject* object, int n, int32_t v) { AddProperty(object, PROP_GROUP_FIGHTER, n, v, 0); }
void SetAttribute(GeObject* object, int n, int32_t v) { SetProperty(object, PROP_GROUP_FIGHTER, n, v); }
void RemoveAttribute(GeObject* object, int n) { DeleteProperty(object, PROP_GROUP_FIGHTER, n); }

void ClearBonuses(GeObject* object)
{
    if (!object) return;
    // A first strike mark survives the clearing without the bonus on top of it: 5012 becomes 5000,
    // while 12 or -8 becomes 0. Missing records are created with 0.
    auto clear = [object](int n) {
        int32_t* v = GetOrAddAttribute(object, n);
        if (v) *v = *v >= kFirstStrikeMark ? kFirstStrikeMark : 0;
    };
    clear(14);
    clear(13);
    clear(19);
    // Runs over 20, 26 and so on up to 92, the bonuses of groups 1 to 13. The HP bonus 14 and the
    // pending increases 13 and 19 are handled above.
    for (int i = 0; i <= 12; ++i) clear(20 + 6 * i);
}

int32_t* GetPointsAttribute(int32_t id) { return GetOrAddAttribute(FindGeObject(3, id), ATTR_POINTS); }

// ---- Ids -------------------------------------------------------------------------------------

int IdClass(int32_t id)
{
    if (id >= 2000 && id <= 2999) return ID_HERO;
    return id < 2000 ? ID_MONSTER : ID_OTHER;
}

bool IsItemId(int32_t id) { return id >= 3000 && id <= 4500; }
bool IsSkillId(int32_t id) { return id >= 6000 && id <= 7000; }
bool IsKeyItem(int32_t id) { return id >= KeyItemFirst && id < KeyItemFirst + KeyItemCount; }
bool IsEquipment(int32_t id) { return EquipSlot(id) >= 0; }

// The slot is the row of the table. The ranges include both ends and do not overlap, and an id in
// a gap, such as 3263, is no equipment.
int EquipSlot(int32_t id)
{
    struct Range {
        int32_t first, last;
    };
    static const Range slots[kEquipSlots] = {
        {3251, 3262}, {3201, 3210}, {3151, 3167}, {3301, 3467}, {3051, 3075}, {3101, 3113},
    };
    for (int s = 0; s < kEquipSlots; ++s)
        if (id >= slots[s].first && id <= slots[s].last) return s;
    return -1;
}

bool InSpecialMonsterGroup(int32_t id)
{
    if (IdClass(id) != ID_MONSTER) return false;
    static const int32_t groups[] = {330, 340, 360, 370, 380, 400, 410, 440, 570, 950};
    // Rounds down to the ten, so 330 to 339 all match the entry 330.
    int32_t tens = id / 10 * 10;
    for (int32_t g : groups)
        if (tens == g) return true;
    return false;
}

// ---- Reference lists -------------------------------------------------------------------------

RecordList* ExtractRefList(RecordList* list, int skills, int dropFlagged)
{
    if (!list) return nullptr;
    int32_t number = skills ? ATTR_SKILL : ATTR_EQUIPPED;
    RecordList* out = nullptr;
    for (uint32_t i = 0; i < list->Count();) {
        if (!Matches(list->At(i), PROP_GROUP_FIGHTER, number)) {
            ++i;
            continue;
        }
        RecordNode* n = list->DetachAt(i);
        if (!out) out = new RecordList;
        out->Insert(n, RECORD_LAST);
    }
    if (!out) return nullptr;
    // Byte 8 with length 4 is the value field of PropertyRecord, so the ids come out highest
    // first.
    out->SortDescending(8, 4);
    if (dropFlagged) {
        // Flagged entries go back to the end of the source list and are not destroyed. An entry
        // without a flags property stays in the result.
        for (uint32_t i = 0; i < out->Count();) {
            PropertyRecord* p = AsProperty(out->At(i));
            int32_t* flags = p ? ItemDefinitionProperty(p->value, ITEM_FLAGS) : nullptr;
            if (flags && (*flags & ITEM_FLAG_ENEMY)) {
                list->Insert(out->DetachAt(i), RECORD_LAST);
                continue;
            }
            ++i;
        }
        if (out->Count() == 0) {
            delete out;
            return nullptr;
        }
    }
    return out;
}

// Takes over the other list and deletes it in every case, so the caller must not touch it
// afterwards. Taking from the front keeps the order.
void AppendRecords(RecordList* list, RecordList* other)
{
    if (!other) return;
    if (list)
        while (other->Count() > 0) list->Insert(other->DetachAt(0), RECORD_LAST);
    delete other;
}

void RestoreRefList(GeObject* object, RecordList* other)
{
    if (!other) return;
    AppendRecords(EnsureList(object), other);
}

// This is more than a lookup: it frees the negative, empty records and moves the remaining ones to
// the end of the list, so indexes held across the call are no longer valid. If several items fit
// the slot, the last one wins.
int32_t* GetEquipped(GeObject* object, int slot)
{
    if (!object || !object->record) return nullptr;
    RecordList* list = object->record;
    RecordList taken;
    for (uint32_t i = 0; i < list->Count();) {
        if (Matches(list->At(i), PROP_GROUP_FIGHTER, ATTR_EQUIPPED)) taken.Insert(list->DetachAt(i), RECORD_LAST);
        else ++i;
    }
    int32_t* found = nullptr;
    while (taken.Count() > 0) {
        RecordNode* n = taken.DetachAt(0);
        PropertyRecord* p = AsProperty(n);
        if (p->value < 0) {
            RecordList::FreeNode(n, true);
            continue;
        }
        list->Insert(n, RECORD_LAST);
        if (EquipSlot(p->value) == slot) found = &p->value;
    }
    return found;
}
