// Property lists, attribute numbers and totals, bonuses, equipment records
// and the id classes, against the tables of the fighter attributes.
#include "fighters_fixture.h"

namespace fighters {
namespace {

// Every (group 0x1001, number, value) record in list order.
std::vector<std::pair<int32_t, int32_t>> Attributes(GeObject* o)
{
    // Reads the raw list instead of calling GetAttribute, so duplicates and moved records stay
    // visible to the tests that compare order. An object without a list gives an empty vector.
    std::vector<std::pair<int32_t, int32_t>> out;
    for (uint32_t i = 0; o->record && i < o->record->Count(); ++i) {
        RecordNode* n = o->record->At(i);
        // The code below reads three 4-byte words, so a record under 12 bytes would be read past
        // its end.
        if (n->size < 12) continue;
        const int32_t* w = static_cast<const int32_t*>(n->record);
        // The mask drops the upper half of the group word, as the lookups do, so a record stored
        // as 0xABCD1001 counts as well.
        if ((w[0] & 0xFFFF) == 0x1001) out.push_back({w[1], w[2]});
    }
    return out;
}

class Attrs : public Fighters {};

// The stat groups: value, bonus and (HP and MP) maximum numbers.
TEST_F(Attrs, TotalsAddTheBonusThreeBelowEachValue)
{
    struct Row {
        const char* name;
        int value, bonus;
    };
    // Values run 17, 23, ... 95 in steps of 6 and each bonus is its value minus 3. The two series
    // never meet, so all rows can share one object without overwriting each other.
    const Row rows[] = {
        {"HP", 17, 14},  {"MP", 23, 20},  {"ATT", 29, 26}, {"SPP", 35, 32},   {"DEF", 41, 38},
        {"DEX", 47, 44}, {"LUC", 53, 50}, {"R1", 59, 56},  {"R2", 65, 62},    {"R3", 71, 68},
        {"R4", 77, 74},  {"R5", 83, 80},  {"R6", 89, 86},  {"magic", 95, 92},
    };
    GeObject* o = NewGeObject(3);
    for (const Row& r : rows) {
        SetAttribute(o, r.value, r.value * 10);
        SetAttribute(o, r.bonus, 7);
        // For HP: 17 * 10 = 170 in number 17, plus 7 in number 14, gives 177.
        EXPECT_EQ(GetAttributeTotal(o, r.value), r.value * 10 + 7) << r.name;
    }
    // The maximum sits one below its value: 17 - 1 for HP, 23 - 1 for MP.
    EXPECT_EQ(ATTR_HP_MAX, 16);
    EXPECT_EQ(ATTR_MP_MAX, 22);
    // Without its bonus record a stat totals its value alone.
    GeObject* bare = NewGeObject(3);
    SetAttribute(bare, 47, 33);
    EXPECT_EQ(GetAttributeTotal(bare, 47), 33);
    // With neither value nor bonus recorded the total is 0, so a caller can't tell a missing stat
    // from a zero one.
    EXPECT_EQ(GetAttributeTotal(bare, 29), 0);
    FreeGeObject(o);
    FreeGeObject(bare);
}

TEST_F(Attrs, SetMovesTheRecordToTheEndAndLookupsTakeTheFirst)
{
    GeObject* o = NewGeObject(3);
    SetAttribute(o, 17, 1);
    SetAttribute(o, 23, 2);
    SetAttribute(o, 29, 3);
    // Setting 17 again leaves a single record, now behind 23 and 29: list order follows the latest
    // set, not the first.
    SetAttribute(o, 17, 9);
    EXPECT_EQ(Attributes(o), (std::vector<std::pair<int32_t, int32_t>>{{23, 2}, {29, 3}, {17, 9}}));
    // Add without append changes the first match; with append adds a record.
    AddProperty(o, 0x1001, 220, 6001, 1);
    AddProperty(o, 0x1001, 220, 6002, 1);
    // 23 already holds 2, so the addition gives 7 in place.
    AddAttribute(o, 23, 5);
    EXPECT_EQ(*GetAttribute(o, 220), 6001);
    EXPECT_EQ(*GetAttribute(o, 23), 7);
    AddAttribute(o, 41, 4);   // created with the value
    EXPECT_EQ(*GetAttribute(o, 41), 4);
    // Only the low 16 bits of the group word count.
    RecordNode* n = NewPropertyNode(0xABCD1001, 131, 77);
    o->record->Insert(n, RECORD_LAST);
    EXPECT_EQ(*GetAttribute(o, 131), 77);
    // Only the first match goes; the second 220 record then answers the lookup.
    RemoveAttribute(o, 220);
    EXPECT_EQ(*GetAttribute(o, 220), 6002);
    FreeGeObject(o);
}

TEST_F(Attrs, ThreeHundredAnswersTheObjectItself)
{
    GeObject* o = NewGeObject(3);
    o->id = 2003;
    ASSERT_EQ(o->record, nullptr);
    // Number 300 is answered even while the object has no list. Reading the id through the
    // returned pointer works only while id is the object's first member.
    int32_t* self = GetAttribute(o, 300);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(static_cast<void*>(self), static_cast<void*>(o));
    EXPECT_EQ(*self, 2003);
    EXPECT_EQ(GetAttribute(o, 17), nullptr);
    EXPECT_EQ(GetAttribute(nullptr, 300), nullptr);
    EXPECT_EQ(AttributeValue(nullptr, 17), 0);
    FreeGeObject(o);
}

TEST_F(Attrs, ClearBonusesKeepsTheFirstStrikeMark)
{
    GeObject* o = NewGeObject(3);
    // 5003 is the mark of 5000 plus an ordinary bonus of 3; clearing must take off the 3 alone.
    SetAttribute(o, 44, 5003);
    SetAttribute(o, 26, 12);
    SetAttribute(o, 17, 40);
    ClearBonuses(o);
    EXPECT_EQ(*GetAttribute(o, 44), 5000);
    EXPECT_EQ(*GetAttribute(o, 26), 0);
    EXPECT_EQ(*GetAttribute(o, 17), 40);
    // 14, 13, 19 and the bonuses 20 + 6i all exist afterwards.
    std::vector<int> cleared = {14, 13, 19};
    for (int i = 0; i <= 12; ++i) cleared.push_back(20 + 6 * i);
    for (int n : cleared) {
        ASSERT_NE(GetAttribute(o, n), nullptr) << n;
        // The bound is 5000 and not 0 because 44 = 20 + 6 * 4 is among these numbers and still
        // carries the mark.
        EXPECT_LE(*GetAttribute(o, n), 5000) << n;
    }
    // 26 and 44 are already among the 16 cleared numbers, so the HP value 17 is the one extra
    // record.
    EXPECT_EQ(Attributes(o).size(), cleared.size() + 1);
    FreeGeObject(o);
}

TEST_F(Attrs, GetEquippedDropsEmptyRecordsAndKeepsTheOrder)
{
    GeObject* o = NewGeObject(3);
    SetAttribute(o, 17, 10);
    AddProperty(o, 0x1001, 221, 3301, 1);
    AddProperty(o, 0x1001, 221, -1, 1);
    AddProperty(o, 0x1001, 221, 3051, 1);
    SetAttribute(o, 23, 5);
    // The lookup also changes the list: the -1 record is dropped and the equipment records move
    // behind the others, 3301 still ahead of 3051.
    int32_t* weapon = GetEquipped(o, 3);
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(*weapon, 3301);
    EXPECT_EQ(Attributes(o), (std::vector<std::pair<int32_t, int32_t>>{{17, 10}, {23, 5}, {221, 3301}, {221, 3051}}));
    EXPECT_EQ(*GetEquipped(o, 4), 3051);
    EXPECT_EQ(GetEquipped(o, 0), nullptr);
    // The last of two items of one slot answers.
    AddProperty(o, 0x1001, 221, 3305, 1);
    EXPECT_EQ(*GetEquipped(o, 3), 3305);
    FreeGeObject(o);
}

TEST_F(Attrs, ExtractRefListSortsLargestFirstAndCanKeepFlaggedItems)
{
    // Both items have property 8, with values 2 and 0, so it is the value that marks 3301 as
    // flagged, not the property's presence.
    Load({Item(3301, {{8, 2}}), Item(3051, {{8, 0}})});
    GeObject* o = NewGeObject(3);
    AddProperty(o, 0x1001, 221, 3051, 1);
    SetAttribute(o, 17, 1);
    AddProperty(o, 0x1001, 221, 3301, 1);
    AddProperty(o, 0x1001, 220, 6001, 1);
    AddProperty(o, 0x1001, 220, 6009, 1);
    // A second argument of 1 takes out the 220 records, 0 the 221 records. 6009 comes first
    // although it was added last.
    RecordList* skills = ExtractRefList(o->record, 1, 0);
    ASSERT_NE(skills, nullptr);
    ASSERT_EQ(skills->Count(), 2u);
    EXPECT_EQ(static_cast<int32_t*>(skills->At(0)->record)[2], 6009);
    EXPECT_EQ(GetAttribute(o, 220), nullptr);
    RecordList* kept = ExtractRefList(o->record, 0, 1);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->Count(), 1u);
    EXPECT_EQ(static_cast<int32_t*>(kept->At(0)->record)[2], 3051);
    EXPECT_EQ(*GetAttribute(o, 221), 3301);   // flagged: back in the list
    // Restoring appends, so the skills come back in their sorted order and the original positions
    // are lost.
    RestoreRefList(o, skills);
    RestoreRefList(o, kept);
    EXPECT_EQ(Attributes(o),
              (std::vector<std::pair<int32_t, int32_t>>{{17, 1}, {221, 3301}, {220, 6009}, {220, 6001}, {221, 3051}}));
    RecordList* again = ExtractRefList(o->record, 1, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Count(), 2u);
    RestoreRefList(o, again);
    GeObject* none = NewGeObject(3);
    SetAttribute(none, 17, 1);
    // Nothing to extract gives a null pointer, not an empty list, so check before counting.
    EXPECT_EQ(ExtractRefList(none->record, 1, 0), nullptr);
    FreeGeObject(none);
    FreeGeObject(o);
}

// A fighter definition assembled byte by byte: header, name text at an odd
// length, two attribute records and the end keyword.
TEST_F(Attrs, DefinitionReadFromHandMadeBytes)
{
    std::vector<uint8_t> b = Head();
    Word(b, 0x7F101000);
    Word(b, 2005);
    Word(b, 0x7FF2F000);
    // "Wolf" and its two percent signs take 6 bytes, so the words after them do not lie a multiple
    // of 4 from the text's start. The signs end the text and are not part of the name.
    for (char c : std::string("Wolf")) b.push_back((uint8_t)c);
    b.push_back('%');
    b.push_back('%');
    Word(b, 0x7F201001);
    Word(b, 17);
    Word(b, 321);
    Word(b, 0x7F201001);
    Word(b, 16);
    Word(b, 400);
    Word(b, 0x7F200001);   // an item property in the same list
    Word(b, 5);
    Word(b, 12);
    Word(b, 0x7F00FFFF);
    WriteRaw(4, b);
    InitInterpreter();
    GeInit();
    GeObject* o = NewGeObject(3);
    o->record = GeLoadRecord(1, 2005, nullptr);
    ASSERT_NE(o->record, nullptr);
    EXPECT_EQ(*GetAttribute(o, 17), 321);
    EXPECT_EQ(GetAttributeTotal(o, 17), 321);
    EXPECT_EQ(*GetAttribute(o, 16), 400);
    EXPECT_EQ(*GetListProperty(o->record, 5), 12);
    // The group keeps equal numbers apart: property 5 belongs to group 0x0001, so the attribute
    // lookup in 0x1001 must miss it.
    EXPECT_EQ(GetAttribute(o, 5), nullptr);
    EXPECT_EQ(GetRecordCode(o->record), 2005);
    EXPECT_EQ(*GetProperty(o, 0x1001, 300), 2005);
    ASSERT_NE(GetName(o->record, 0x7FF2F000), nullptr);
    EXPECT_STREQ(GetName(o->record, 0x7FF2F000), "Wolf");
    EXPECT_EQ(GetName(o->record, 0x7FF2F001), nullptr);
    EXPECT_EQ(GetRecordCode(nullptr), 0);
    RecordList headless;
    // No list gives 0, a list without a head record gives -1.
    EXPECT_EQ(GetRecordCode(&headless), -1);
    FreeGeObject(o);
}

TEST(IdClasses, TablesOfClassesRangesAndSlots)
{
    struct Row {
        int32_t id;
        int cls;
        bool item, skill, key;
        int slot;
    };
    // Most rows sit on the edges of a range: items 3000 to 4500, key items 3651 to 3663, skills
    // 6000 to 7000. Class 2 is wider than items and skills together: 4501 and 5999 have it but are
    // neither.
    const Row rows[] = {
        {-1, 1, false, false, false, -1},   {1999, 1, false, false, false, -1},
        {2000, 0, false, false, false, -1}, {2999, 0, false, false, false, -1},
        {3000, 2, true, false, false, -1},  {0x7EFF1005, 2, false, false, false, -1},
        {3050, 2, true, false, false, -1},  {3051, 2, true, false, false, 4},
        {3075, 2, true, false, false, 4},   {3101, 2, true, false, false, 5},
        {3113, 2, true, false, false, 5},   {3114, 2, true, false, false, -1},
        {3151, 2, true, false, false, 2},   {3167, 2, true, false, false, 2},
        {3201, 2, true, false, false, 1},   {3210, 2, true, false, false, 1},
        {3251, 2, true, false, false, 0},   {3262, 2, true, false, false, 0},
        {3263, 2, true, false, false, -1},  {3301, 2, true, false, false, 3},
        {3467, 2, true, false, false, 3},   {3468, 2, true, false, false, -1},
        {3650, 2, true, false, false, -1},  {3651, 2, true, false, true, -1},
        {3663, 2, true, false, true, -1},   {3664, 2, true, false, false, -1},
        {4500, 2, true, false, false, -1},  {4501, 2, false, false, false, -1},
        {5999, 2, false, false, false, -1}, {6000, 2, false, true, false, -1},
        {7000, 2, false, true, false, -1},  {7001, 2, false, false, false, -1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(IdClass(r.id), r.cls) << r.id;
        EXPECT_EQ(IsItemId(r.id), r.item) << r.id;
        EXPECT_EQ(IsSkillId(r.id), r.skill) << r.id;
        EXPECT_EQ(IsKeyItem(r.id), r.key) << r.id;
        EXPECT_EQ(EquipSlot(r.id), r.slot) << r.id;
        // Slot 0 is a real slot (3251 to 3262), so equipment is told by a slot of at least 0, not
        // by a nonzero one.
        EXPECT_EQ(IsEquipment(r.id), r.slot >= 0) << r.id;
    }
    // The group has gaps: 345 belongs and 350 does not, 388 belongs and 390 does not, 419 belongs
    // and 420 does not.
    for (int32_t id : {330, 339, 345, 361, 377, 388, 400, 419, 445, 571, 959})
        EXPECT_TRUE(InSpecialMonsterGroup(id)) << id;
    for (int32_t id : {329, 350, 390, 420, 560, 960, 3300}) EXPECT_FALSE(InSpecialMonsterGroup(id)) << id;
}

}   // namespace
}   // namespace fighters
