// Hero character records in the save-slot block: byte positions written out
// by hand, a round trip through real objects, the skill limit, and the checks
// a block read from a file gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../fighters/fighters_fixture.h"
#include "menu/GeSaveLoad.h"

namespace {

using namespace fighters;

// Checks the 552-byte hero record from two sides. The Slots tests build live objects, pack them
// into the global block or a local buffer, unpack them again and compare words read byte by byte,
// so a wrong offset cannot cancel out between packing and unpacking. The SlotBlockCheck tests need
// no engine: they fill a private zeroed block, pass it to SanitizeSaveSlotBlock and look at the
// verdict and the values it rewrote. Slots clears the shared block before and after each test,
// because the offset tests rely on zeros around what they write.
int32_t Le32(const uint8_t* p) { return (int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24); }
void PutLe32(uint8_t* p, int32_t v)
{
    // Shifting the unsigned form keeps negative values well defined: -7 is written as F9 FF FF FF.
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)((uint32_t)v >> (8 * i));
}

// Lists the skill ids in the order the object holds them, which need not be the packed order. An
// object without a property list gives an empty result.
std::vector<int32_t> Skills(GeObject* o)
{
    std::vector<int32_t> ids;
    for (uint32_t i = 0; o->record && i < o->record->Count(); ++i) {
        // Only the low 16 bits of the group are compared, so flags above them do not hide a skill;
        // number 220 separates skills from equipment, which is 221.
        const auto* p = static_cast<const PropertyRecord*>(o->record->At(i)->record);
        if ((p->group & 0xFFFF) == 0x1001 && p->number == 220) ids.push_back(p->value);
    }
    return ids;
}

class Slots : public Fighters {
protected:
    void SetUp() override
    {
        Fighters::SetUp();
        Load({});
        ClearSaveSlotBlock();
    }
    void TearDown() override
    {
        ClearSaveSlotBlock();
        Fighters::TearDown();
    }
};

// One equipment item per slot, from each slot's id range.
const int32_t kEquipment[6] = {3251, 3201, 3151, 3301, 3051, 3101};

// Builds a hero whose values name their source: attribute n holds 1000 + n and script word w holds
// 500 + w, so a swapped field shows in the failed value. Attribute 131 and word 4 are negative to
// prove that the sign survives. The caller frees the object.
GeObject* MakeHero()
{
    GeObject* o = NewGeObject(3);
    o->id = 2003;
    const int attrs[] = {4, 5, 10, 11, 131, 16, 17, 22, 23, 29, 35, 41, 47, 53, 59, 65, 71, 77, 83, 89, 95};
    for (int n : attrs) SetAttribute(o, n, n == 131 ? -7 : 1000 + n);
    for (int32_t item : kEquipment) AddProperty(o, 0x1001, 221, item, 1);
    // The ids are added out of order, so the descending list expected in the record must come from
    // sorting in the pack step.
    for (int32_t skill : {6105, 6230, 6002}) AddProperty(o, 0x1001, 220, skill, 1);
    for (int w = 0; w < 10; ++w) o->words[w] = w == 4 ? -123456 : 500 + w;
    return o;
}

TEST_F(Slots, CharacterBytesSitAtTheirOffsets)
{
    GeObject* o = MakeHero();
    PackCharacter(o, HeroCharacterRecord(2003));
    // Hero 2003's record starts at 20 + 3 x 552 in the block.
    const uint8_t* r = SaveSlotBlock + 1676;
    struct Row {
        int byte;
        int32_t value;
    };
    // The record is 138 words: 21 attributes from byte 0, six equipment ids from 84, the skill
    // count at 108, room for 100 skills from 112 and ten script words from 512. For example, 112 +
    // 100 x 4 = 512 and 512 + 10 x 4 = 552.
    const Row rows[] = {
        {0, 1004},  {4, 1005},   {8, 1010},      {12, 1011}, {16, -7},    {20, 1016},  {24, 1017},  {28, 1022},
        {32, 1023}, {36, 1029},  {40, 1035},     {44, 1041}, {48, 1047},  {52, 1053},  {56, 1059},  {60, 1065},
        {64, 1071}, {68, 1077},  {72, 1083},     {76, 1089}, {80, 1095},  {84, 3251},  {88, 3201},  {92, 3151},
        {96, 3301}, {100, 3051}, {104, 3101},    {108, 3},   {112, 6230}, {116, 6105}, {120, 6002}, {124, 0},
        {512, 500}, {516, 501},  {528, -123456}, {548, 509},
    };
    for (const Row& row : rows) EXPECT_EQ(Le32(r + row.byte), row.value) << "byte " << row.byte;
    // Neighbouring records are untouched.
    for (int i = 1676 - 552; i < 1676; ++i) ASSERT_EQ(SaveSlotBlock[i], 0) << i;
    for (int i = 1676 + 552; i < 1676 + 1104; ++i) ASSERT_EQ(SaveSlotBlock[i], 0) << i;
    // Packing leaves the object's skills in place.
    EXPECT_EQ(Skills(o).size(), 3u);
    FreeGeObject(o);
}

TEST_F(Slots, CharacterRoundTripThroughAFreshObject)
{
    GeObject* o = MakeHero();
    uint8_t record[552] = {};
    PackCharacter(o, record);
    GeObject* back = NewGeObject(3);
    back->id = 2003;
    // A stale value is planted here, so the later comparison fails if unpacking skips attributes
    // that already exist.
    SetAttribute(back, 17, 1);
    AddProperty(back, 0x1001, 221, 3252, 1);   // replaced, not kept
    AddProperty(back, 0x1001, 220, 6999, 1);
    UnpackCharacter(back, record);
    const int attrs[] = {4, 5, 10, 11, 131, 16, 17, 22, 23, 29, 35, 41, 47, 53, 59, 65, 71, 77, 83, 89, 95};
    for (int n : attrs) EXPECT_EQ(AttributeValue(back, n), AttributeValue(o, n)) << n;
    for (int s = 0; s < 6; ++s) {
        ASSERT_NE(GetEquipped(back, s), nullptr) << s;
        EXPECT_EQ(*GetEquipped(back, s), kEquipment[s]);
    }
    std::vector<int32_t> skills = Skills(back);
    // The order in which unpacking adds skills is not part of the contract, so both sides are
    // compared sorted.
    std::sort(skills.begin(), skills.end());
    EXPECT_EQ(skills, (std::vector<int32_t>{6002, 6105, 6230}));
    for (int w = 0; w < 10; ++w) EXPECT_EQ(back->words[w], o->words[w]) << w;
    // And packed again it gives the same bytes.
    uint8_t again[552] = {};
    PackCharacter(back, again);
    // Equal bytes are possible whatever order the skills have in the object, because packing sorts
    // them.
    EXPECT_EQ(std::memcmp(record, again, sizeof record), 0);
    // Null object or record: nothing happens.
    PackCharacter(nullptr, again);
    PackCharacter(back, nullptr);
    UnpackCharacter(nullptr, record);
    UnpackCharacter(back, nullptr);
    EXPECT_EQ(AttributeValue(back, 5), 1005);
    FreeGeObject(o);
    FreeGeObject(back);
}

TEST_F(Slots, MissingAttributesAreCreatedAndStoredAsZero)
{
    GeObject* o = NewGeObject(3);
    SetAttribute(o, 5, 12);
    uint8_t record[552];
    // A fill other than zero proves that the zeros below were written by PackCharacter and were
    // not there before.
    std::memset(record, 0xEE, sizeof record);
    PackCharacter(o, record);
    EXPECT_EQ(Le32(record + 4), 12);
    EXPECT_EQ(Le32(record + 80), 0);
    // Packing changes its source: an attribute the object lacked exists afterwards.
    EXPECT_NE(GetAttribute(o, 95), nullptr);
    for (int b = 84; b < 112; b += 4) EXPECT_EQ(Le32(record + b), 0) << b;
    FreeGeObject(o);
}

TEST_F(Slots, AHundredSkillsAreStoredAndMoreAreCut)
{
    // The three counts sit around the limit. The error is already reported at exactly 100,
    // although nothing is cut until 101.
    for (int learned : {99, 100, 101}) {
        GeErrors().clear();
        GeObject* o = NewGeObject(3);
        for (int k = 0; k < learned; ++k) AddProperty(o, 0x1001, 220, 6001 + k, 1);
        uint8_t record[552] = {};
        PackCharacter(o, record);
        EXPECT_EQ(Le32(record + 108), std::min(learned, 100)) << learned;
        EXPECT_EQ(CountErrorsWith("角色個人招式種類超過上限!!"), learned >= 100 ? 1 : 0) << learned;
        // Highest first; the words after the list stay untouched.
        EXPECT_EQ(Le32(record + 112), 6000 + learned);
        // A 101st skill would land at 112 + 100 x 4 = 512, on the first script word.
        EXPECT_EQ(Le32(record + 512), 0);
        EXPECT_EQ(Skills(o).size(), (size_t)learned);
        FreeGeObject(o);
    }
}

TEST_F(Slots, UnpackNeverReadsMoreThanAHundredSkills)
{
    uint8_t record[552] = {};
    // Trusting this count would read 5000 x 4 bytes from a list that has room for 400.
    PutLe32(record + 108, 5000);
    for (int k = 0; k < 100; ++k) PutLe32(record + 112 + 4 * k, 6001 + k);
    PutLe32(record + 512, 777);   // first script word
    GeObject* o = NewGeObject(3);
    UnpackCharacter(o, record);
    // A reader going one entry too far would take the 777 as a skill and report 101.
    EXPECT_EQ(Skills(o).size(), 100u);
    EXPECT_EQ(o->words[0], 777);
    FreeGeObject(o);
}

TEST_F(Slots, LoadedMarkIsTheLevelWord)
{
    EXPECT_EQ(CharacterLoaded(2005), 0);
    // The mark has no storage of its own: 2005 is hero index 5, and 20 + 5 x 552 + 4 = 2784 is the
    // level word of that record.
    PutLe32(SaveSlotBlock + 20 + 5 * 552 + 4, 7);
    EXPECT_EQ(CharacterLoaded(2005), 7);
    SetCharacterLoaded(2005, 0);
    EXPECT_EQ(Le32(SaveSlotBlock + 20 + 5 * 552 + 4), 0);
    SetCharacterLoaded(2005, 7);
    EXPECT_EQ(CharacterLoaded(2005), 7);
    // Ids outside the twenty heroes have no record.
    for (int32_t id : {1999, 2020, -1}) {
        EXPECT_EQ(HeroCharacterRecord(id), nullptr);
        EXPECT_EQ(CharacterLoaded(id), 0);
        // Setting the mark for an id without a record must return without touching a null pointer.
        SetCharacterLoaded(id, 3);
    }
    EXPECT_EQ(HeroCharacterRecord(2019), SaveSlotBlock + 20 + 19 * 552);
}

// ---- A block read from a file -------------------------------------------------

struct Block {
    // The size matches the full slot block, whose last word starts at byte 27216.
    std::vector<uint8_t> b = std::vector<uint8_t>(27220, 0);
    void Put(int at, int32_t v) { PutLe32(b.data() + at, v); }
    int32_t Get(int at) const { return Le32(b.data() + at); }
};

TEST(SlotBlockCheck, RefusesCountsPastTheRecords)
{
    struct Row {
        const char* name;
        int at;
        int32_t value;
        bool ok;
    };
    // The twenty hero records end at 20 + 20 x 552 = 11060, where the item count stands. A count
    // outside its range refuses the whole block, while other bad values are repaired.
    const Row rows[] = {
        {"items 300", 11060, 300, true},
        {"items 301", 11060, 301, false},
        {"items -1", 11060, -1, false},
        {"items 2^31-1", 11060, INT32_MAX, false},
        {"skills 100", 20 + 108, 100, true},
        {"skills 101 (hero 0)", 20 + 108, 101, false},
        {"skills 101 (hero 19)", 20 + 19 * 552 + 108, 101, false},
        {"skills -1", 20 + 7 * 552 + 108, -1, false},
    };
    for (const Row& r : rows) {
        Block k;
        k.Put(r.at, r.value);
        EXPECT_EQ(SanitizeSaveSlotBlock(k.b.data()), r.ok) << r.name;
    }
    EXPECT_FALSE(SanitizeSaveSlotBlock(nullptr));
}

TEST(SlotBlockCheck, ClampsValuesIntoRange)
{
    Block k;
    // Six records are in use, 0 to 5, which covers the item rows below.
    k.Put(11060, 6);
    struct Row {
        const char* name;
        int at;
        int32_t in, out;
    };
    // Equipment is judged by its slot: 3251 may stay at byte 84, slot 0, but becomes 0 at byte 96,
    // slot 3. Item counts are brought into 1 to 99, and an id outside the items empties its
    // record.
    const Row rows[] = {
        {"money huge", 0, INT32_MAX, 9999999},
        {"level cap 150", 20 + 0, 150, 99},
        {"level 100", 20 + 4, 100, 99},
        {"level 42 kept", 20 + 552 + 4, 42, 42},
        {"xp negative", 20 + 12, -9, 0},
        {"equipment in its slot", 20 + 84, 3251, 3251},
        {"equipment of another slot", 20 + 96, 3251, 0},
        {"equipment naming nothing", 20 + 552 + 88, 99999, 0},
        {"item count 2^31-1", 11064 + 4, INT32_MAX, 99},
        {"item count 0", 11064 + 20 + 4, 0, 1},
        {"item count negative", 11064 + 40 + 4, -3, 1},
        {"item count 50 kept", 11064 + 60 + 4, 50, 50},
        {"item id below the items", 11064 + 80, 2500, 0},
        {"item id above the items", 11064 + 100, 7001, 0},
        {"music volume", 26808, 200, 127},
        {"effect volume", 26812, -1, 0},
        {"version kept", 26720, 718, 718},
    };
    // The first four records need valid ids, or their counts would be cleared with the record
    // instead of clamped.
    for (int i = 0; i < 4; ++i) k.Put(11064 + 20 * i, 3001 + i);
    k.Put(11064 + 100 + 4, 5);   // the count of a dropped record goes too
    for (const Row& r : rows) k.Put(r.at, r.in);
    ASSERT_TRUE(SanitizeSaveSlotBlock(k.b.data()));
    for (const Row& r : rows) EXPECT_EQ(k.Get(r.at), r.out) << r.name;
    EXPECT_EQ(k.Get(11064 + 100 + 4), 0);
    // A second block is needed because the money word at 0 already holds the too-large case.
    Block poor;
    poor.Put(0, -5);
    ASSERT_TRUE(SanitizeSaveSlotBlock(poor.b.data()));
    EXPECT_EQ(poor.Get(0), 0);
}

TEST(SlotBlockCheck, TextsGetTheirEndings)
{
    Block k;
    // Both fields are filled to the last byte with no terminator. The 12-byte text ends at 17076
    // where the 32-byte one begins, so a missing ending would let strlen run on.
    std::memset(k.b.data() + 17064, 'A', 12);
    std::memset(k.b.data() + 17076, 'B', 32);
    ASSERT_TRUE(SanitizeSaveSlotBlock(k.b.data()));
    EXPECT_EQ(std::strlen((const char*)k.b.data() + 17064), 11u);
    EXPECT_EQ(std::strlen((const char*)k.b.data() + 17076), 31u);
    // The thumbnail behind the map name is left alone.
    EXPECT_EQ(k.b[17108], 0);
}

}   // namespace
