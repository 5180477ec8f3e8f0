// Fighter, item and skill property lists: the records of an object's GE
// definition (group 0x1001 fighter attributes, 0x0001 item and skill
// properties, 0x1000 the header, and the name and description texts), the
// attribute numbers, the fighter status bits, and the id classes and ranges
// that the fight, the menus and the GE commands share.
#pragma once
#include <cstdint>

#include "ge/SGData.h"

struct GeObject;

// One record of a property list (12 bytes, owned by the list). Only the low
// 16 bits of group are compared.
struct PropertyRecord {
    uint32_t group;
    int32_t number;
    int32_t value;
};
static_assert(sizeof(PropertyRecord) == 12, "property records are 12-byte list records");

constexpr uint32_t PROP_GROUP_ITEM = 0x0001;      // item or skill property
constexpr uint32_t PROP_GROUP_HEADER = 0x1000;    // header: second word the record code
constexpr uint32_t PROP_GROUP_FIGHTER = 0x1001;   // fighter attribute
constexpr uint32_t TEXT_NAME = 0x7FF2F000;
constexpr uint32_t TEXT_DESCRIPTION = 0x7FF2F001;

// Fighter attributes (group 0x1001). Groups k = 0..13 at base 12 + 6k: use
// counter b, pending increase b+1, bonus b+2, maximum b+4 (HP, MP), value b+5.
enum AttributeId : int {
    ATTR_LEVEL_CAP = 4,
    ATTR_LEVEL = 5,
    ATTR_XP_SNAPSHOT = 9,
    ATTR_XP_NEEDED = 10,
    ATTR_XP = 11,
    ATTR_GROUP_FIRST = 12,
    ATTR_HP_USES = 12,
    ATTR_HP_BONUS = 14,
    ATTR_HP_MAX = 16,
    ATTR_HP = 17,
    ATTR_MP_USES = 18,
    ATTR_MP_BONUS = 20,
    ATTR_MP_MAX = 22,
    ATTR_MP = 23,
    ATTR_ATT_BONUS = 26,
    ATTR_ATT = 29,
    ATTR_SPP_BONUS = 32,
    ATTR_SPP = 35,
    ATTR_DEF_BONUS = 38,
    ATTR_DEF = 41,
    ATTR_DEX_BONUS = 44,
    ATTR_DEX = 47,
    ATTR_LUC_BONUS = 50,
    ATTR_LUC = 53,
    ATTR_RESIST_FIRST = 59,   // six resistances, 59 + 6i, bonus 56 + 6i
    ATTR_MAGIC_BONUS = 92,
    ATTR_MAGIC = 95,
    ATTR_FLEE_THRESHOLD = 101,
    ATTR_ACT_AGAIN_CHANCE = 107,
    ATTR_POINTS = 125,
    ATTR_XP_STEP = 131,
    ATTR_COMMAND = 180,
    ATTR_TARGET = 181,
    ATTR_FALL_SCRIPT = 182,
    ATTR_HITS_TAKEN = 183,
    ATTR_LAST_COMMAND = 184,
    ATTR_LAST_TARGET = 185,
    ATTR_ATTACK_ACTION = 187,
    ATTR_DEFEND_ACTION = 188,
    ATTR_FLEE_ACTION = 189,
    ATTR_XP_GIVEN = 190,
    ATTR_STEAL_GOLD = 203,   // with 201, 202
    ATTR_STEAL_COUNT = 205,
    ATTR_STEAL_ITEM = 206,
    ATTR_DROP1_COUNT = 208,
    ATTR_DROP1_ITEM = 209,
    ATTR_DROP2_COUNT = 211,
    ATTR_DROP2_ITEM = 212,
    ATTR_GOLD_GIVEN = 219,
    ATTR_SKILL = 220,      // one record per learned skill
    ATTR_EQUIPPED = 221,   // one record per equipped item; negative = empty
    ATTR_SELF = 300,       // GetAttribute answers the object itself
};
constexpr int kFirstStrikeMark = 5000;   // added to the DEX bonus for one turn order

// Item and skill properties (group 0x0001).
enum ItemProperty : int {
    ITEM_TARGET_TYPE = 0,
    ITEM_SCRIPT_MENU = 1,    // use type 1
    ITEM_SCRIPT_FIGHT = 2,   // use type 2
    ITEM_SCRIPT_EQUIP = 3,   // use type 3
    ITEM_SCRIPT_THROW = 4,   // use type 4
    ITEM_MP_COST = 5,
    ITEM_USES_PER_ITEM = 6,
    ITEM_USES_LEFT = 7,
    ITEM_FLAGS = 8,   // bit 1: targets an enemy
    ITEM_COUNT = 20,
    ITEM_DEAL_UNITS = 21,
};
constexpr int32_t kNoScript = 0xEFFF;
constexpr int32_t ITEM_FLAG_ENEMY = 1 << 1;

// The object flag bits the fight sets and tests.
enum FighterStatus : int {
    FS_DOWN = 2,
    FS_HIGHLIGHT = 3,
    FS_ACTS_AGAIN = 9,
    FS_HALF_ALPHA = 10,
    FS_WHITE_FLASH = 11,
    FS_RED_TINT = 12,
    FS_ADDITIVE = 13,
    FS_OWN_TINT = 16,
    FS_WEAK = 19,
    FS_DEALS_HALF = 20,
    FS_TAKES_DOUBLE = 21,
    FS_DEALS_DOUBLE = 22,
    FS_TAKES_HALF = 23,
    FS_DOUBLE_SPEED = 24,
    FS_ABSORBS = 25,
    FS_COUNTERS = 26,
    FS_STAYS_DOWN = 27,
    FS_GUARDED = 28,
    FS_NO_DAMAGE = 30,
    FS_HALF_DAMAGE = 31,
    FS_AILMENT_FIRST = 32,
    FS_AILMENT_LAST = 42,
    FS_AUTOMATIC = 64,
    FS_CONFUSED = 65,
    FS_CANNOT_ACT_A = 66,
    FS_CANNOT_ACT_B = 67,
    FS_DEFENDING = 68,
    FS_ACTS_WHILE_DOWN = 98,
    FS_HARM_HEALS = 128,
    FS_ALT_ATTACKS = 129,
};

// Property access (a null object or list yields null or 0).
int32_t* GetProperty(GeObject* object, uint32_t group, int32_t number);
void AddProperty(GeObject* object, uint32_t group, int32_t number, int32_t value, int append);
void SetProperty(GeObject* object, uint32_t group, int32_t number, int32_t value);
void DeleteProperty(GeObject* object, uint32_t group, int32_t number);
int32_t* GetListProperty(RecordList* list, int32_t number);
int32_t* FindListRecord(RecordList* list, uint32_t group, int32_t number);
int32_t GetRecordCode(RecordList* list);
const char* GetName(RecordList* list, uint32_t textCode);
RecordNode* NewPropertyNode(uint32_t group, int32_t number, int32_t value);

// Attribute access (group 0x1001).
int32_t* GetAttribute(GeObject* object, int n);
int32_t* GetOrAddAttribute(GeObject* object, int n);
// The value, 0 when missing (not a lookup of its own: a reading convenience).
int32_t AttributeValue(GeObject* object, int n);
int32_t GetAttributeTotal(GeObject* object, int n);
void AddAttribute(GeObject* object, int n, int32_t v);
void SetAttribute(GeObject* object, int n, int32_t v);
void RemoveAttribute(GeObject* object, int n);
void ClearBonuses(GeObject* object);
int32_t* GetPointsAttribute(int32_t id);

// Id classes and ranges.
enum IdClassKind : int { ID_HERO = 0, ID_MONSTER = 1, ID_OTHER = 2 };
constexpr int32_t KeyItemFirst = 3651;
constexpr int32_t KeyItemCount = 13;
int IdClass(int32_t id);
bool IsItemId(int32_t id);
bool IsSkillId(int32_t id);
bool IsKeyItem(int32_t id);
bool IsEquipment(int32_t id);
int EquipSlot(int32_t id);   // 0-5, -1 none
bool InSpecialMonsterGroup(int32_t id);
constexpr int kEquipSlots = 6;

// Reference lists: learned skills (220) and equipped items (221).
RecordList* ExtractRefList(RecordList* list, int skills, int dropFlagged);
void AppendRecords(RecordList* list, RecordList* other);
void RestoreRefList(GeObject* object, RecordList* other);
int32_t* GetEquipped(GeObject* object, int slot);
