// The save-slot block: the GE state a save file carries behind its length
// word, and the live store of the twenty heroes (ids 2000-2019) between GE
// scenes. The block is a byte image: every field goes through the
// little-endian accessors below at its fixed offset.
#pragma once
#include <cstddef>
#include <cstdint>

#include "menu/menu.h"

struct GeObject;

// Offsets from the start of the block.
enum SaveSlotOffset : int {
    SLOT_MONEY = 0,
    SLOT_PARTY = 4,         // four s32 object ids, 0 = none
    SLOT_CHARACTERS = 20,   // 20 SlotCharacter records
    SLOT_ITEM_COUNT = 11060,
    SLOT_ITEMS = 11064,       // 300 SlotItem records
    SLOT_TIME = 17064,        // "%d:%d", NUL-terminated
    SLOT_MAP_NAME = 17076,    // NUL-terminated
    SLOT_THUMBNAIL = 17108,   // 80 x 60 stored 5:5:5 pixels
    SLOT_EVENT_MUSIC_ON = 26708,
    SLOT_EVENT_TRACK1 = 26712,
    SLOT_EVENT_TRACK2 = 26716,
    SLOT_VERSION = 26720,
    SLOT_PRIZE_POINTS = 26724,
    SLOT_OVERLAY_ACT = 26728,   // ten u16
    SLOT_OVERLAY_QQ = 26748,    // ten u16
    SLOT_OVERLAY_X = 26768,     // ten s16
    SLOT_OVERLAY_Y = 26788,     // ten s16
    SLOT_MUSIC_VOLUME = 26808,
    SLOT_EFFECT_VOLUME = 26812,
    SLOT_HERO_2001_FORM = 26816,
    SLOT_SKILL_6253_USES = 26820,
    SLOT_UNUSED_TAIL = 26824,
};

constexpr int kSlotPartySize = 4;
constexpr int kSlotHeroes = 20;
constexpr int32_t kSlotFirstHero = 2000;
constexpr int kSlotItemMax = 300;
constexpr int kSlotItemSize = 20;
constexpr int kSlotTimeSize = 12;
constexpr int kSlotMapNameSize = 32;
constexpr int kSlotOverlays = 10;
constexpr int kSlotVolumeMax = 127;
constexpr int kThumbnailPixels = 80 * 60;

// SlotCharacter: 138 s32 words.
constexpr int kSlotCharacterWords = 138;
constexpr int kSlotCharacterSize = kSlotCharacterWords * 4;
enum SlotCharacterWord : int {
    CHAR_ATTRIBUTES = 0,   // words 0-20: kSlotCharacterAttributes
    CHAR_EQUIPMENT = 21,   // words 21-26: equipment slots 0-5
    CHAR_SKILL_COUNT = 27,
    CHAR_SKILLS = 28,          // words 28-127
    CHAR_SCRIPT_WORDS = 128,   // words 128-137
};
constexpr int kSlotCharacterAttributeCount = 21;
constexpr int kSlotSkillMax = 100;
extern const int kSlotCharacterAttributes[kSlotCharacterAttributeCount];

// SlotItem: five s32 {id, count, properties 7, 10, 11}.
enum SlotItemField : int {
    ITEM_REC_ID = 0,
    ITEM_REC_COUNT = 1,
    ITEM_REC_PROP7 = 2,
    ITEM_REC_PROP10 = 3,
    ITEM_REC_PROP11 = 4
};

static_assert(SLOT_CHARACTERS + kSlotHeroes * kSlotCharacterSize == SLOT_ITEM_COUNT);
static_assert(SLOT_ITEMS + kSlotItemMax * kSlotItemSize == SLOT_TIME);
static_assert(SLOT_THUMBNAIL + kThumbnailPixels * 2 == SLOT_EVENT_MUSIC_ON);
static_assert(SLOT_UNUSED_TAIL + 396 == kSaveSlotBlockSize);

// The map screen's thumbnail, stored 5:5:5, kept by GrabThumbnail.
extern uint16_t ScreenThumbnail[kThumbnailPixels];

// Little-endian field access on a block image (any 27,220-byte buffer).
int32_t BlockWord(const uint8_t* block, int offset);
void SetBlockWord(uint8_t* block, int offset, int32_t v);
// Record i (0-19) of the block, or null out of range.
uint8_t* SlotCharacterRecord(uint8_t* block, int i);
// The record of hero id 2000-2019 in the global block, or null.
uint8_t* HeroCharacterRecord(int32_t id);
int32_t CharacterWord(const uint8_t* record, int word);
void SetCharacterWord(uint8_t* record, int word, int32_t v);
int32_t SlotItemField(const uint8_t* block, int item, int field);
void SetSlotItemField(uint8_t* block, int item, int field, int32_t v);

// The hero's record holds a stored character while its level word is not 0
// (a stored hero is level 1 or more; a cleared block holds none).
int CharacterLoaded(int32_t id);
void SetCharacterLoaded(int32_t id, int loaded);
// A SlotCharacter from a hero object and back; nothing when either is null.
void PackCharacter(GeObject* hero, uint8_t* record);
void UnpackCharacter(GeObject* hero, const uint8_t* record);

void PackGameState();
void UnpackGameState();

// Brings a block read from a file into range before it is used: false (block
// unusable) for item counts above 300 or a skill count above 100; otherwise
// clamps money, levels, experience, item counts, volumes and forces the texts'
// NUL endings, and drops item ids and equipment words that name nothing.
bool SanitizeSaveSlotBlock(uint8_t* block);

// Every 8th pixel of every 8th row of a 640 x 480 frame (rowPixels pixels per
// row), converted to the stored form.
void SampleThumbnail(const uint16_t* frame, int rowPixels, uint16_t* out);
