// The save-slot block, the hero character records and the thumbnail.
#include "menu/GeSaveLoad.h"

#include <algorithm>
#include <cstring>

#include "fight/SGFightTools.h"
#include "fight/SGItems.h"
#include "ge/SGAll.h"
#include "ge/SGObj.h"
#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "map/PicPaint.h"
#include "ge/SGDataBase.h"
#include "shell/DDraw.h"
#include "map/SaveDatas.h"

uint8_t SaveSlotBlock[kSaveSlotBlockSize] = {};
uint16_t ScreenThumbnail[kThumbnailPixels] = {};

const int kSlotCharacterAttributes[kSlotCharacterAttributeCount] = {
    4, 5, 10, 11, 131, 16, 17, 22, 23, 29, 35, 41, 47, 53, 59, 65, 71, 77, 83, 89, 95,
};

namespace {

constexpr int kLevelMax = 99;
constexpr int kItemIdFirst = 3000, kItemIdLast = 7000;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void ClearSaveSlotBlock() { memset(SaveSlotBlock, 0, sizeof SaveSlotBlock); }

int32_t BlockWord(const uint8_t* block, int offset)
{
    if (!block || offset < 0 || offset > kSaveSlotBlockSize - 4) return 0;
    return (int32_t)LoadLe32(block + offset);
}

void SetBlockWord(uint8_t* block, int offset, int32_t v)
{
    if (!block || offset < 0 || offset > kSaveSlotBlockSize - 4) return;
    StoreLe32(block + offset, (uint32_t)v);
}

uint8_t* SlotCharacterRecord(uint8_t* block, int i)
{
    if (!block || i < 0 || i >= kSlotHeroes) return nullptr;
    return block + SLOT_CHARACTERS + (size_t)i * kSlotCharacterSize;
}

uint8_t* HeroCharacterRecord(int32_t id) { return SlotCharacterRecord(SaveSlotBlock, id - kSlotFirstHero); }

int32_t CharacterWord(const uint8_t* record, int word)
{
    if (!record || word < 0 || word >= kSlotCharacterWords) return 0;
    return (int32_t)LoadLe32(record + 4 * word);
}

void SetCharacterWord(uint8_t* record, int word, int32_t v)
{
    if (!record || word < 0 || word >= kSlotCharacterWords) return;
    StoreLe32(record + 4 * word, (uint32_t)v);
}

int32_t SlotItemField(const uint8_t* block, int item, int field)
{
    if (item < 0 || item >= kSlotItemMax || field < 0 || field > ITEM_REC_PROP11) return 0;
    return BlockWord(block, SLOT_ITEMS + item * kSlotItemSize + 4 * field);
}

void SetSlotItemField(uint8_t* block, int item, int field, int32_t v)
{
    if (item < 0 || item >= kSlotItemMax || field < 0 || field > ITEM_REC_PROP11) return;
    SetBlockWord(block, SLOT_ITEMS + item * kSlotItemSize + 4 * field, v);
}

int CharacterLoaded(int32_t id) { return CharacterWord(HeroCharacterRecord(id), CHAR_ATTRIBUTES + 1); }

void SetCharacterLoaded(int32_t id, int loaded) { SetCharacterWord(HeroCharacterRecord(id), CHAR_ATTRIBUTES + 1, loaded); }

void PackCharacter(GeObject* hero, uint8_t* record)
{
    if (!hero || !record) return;
    for (int k = 0; k < kSlotCharacterAttributeCount; ++k) {
        const int32_t* v = GetOrAddAttribute(hero, kSlotCharacterAttributes[k]);
        SetCharacterWord(record, CHAR_ATTRIBUTES + k, v ? *v : 0);
    }
    for (int s = 0; s < kEquipSlots; ++s) {
        const int32_t* item = GetEquipped(hero, s);
        SetCharacterWord(record, CHAR_EQUIPMENT + s, item ? *item : 0);
    }
    // The count never exceeds what the record holds, so a reload reads no
    // words past the skill list.
    RecordList* skills = ExtractRefList(hero->record, 1, 0);
    const uint32_t count = skills ? skills->Count() : 0;
    if (count >= (uint32_t)kSlotSkillMax) GeReportError("角色個人招式種類超過上限!!");
    const int stored = (int)std::min<uint32_t>(count, kSlotSkillMax);
    SetCharacterWord(record, CHAR_SKILL_COUNT, stored);
    for (int k = 0; k < stored; ++k) {
        const RecordNode* n = skills->At((uint32_t)k);
        const PropertyRecord* p = n && n->record && n->size >= sizeof(PropertyRecord)
                                      ? static_cast<const PropertyRecord*>(n->record) : nullptr;
        SetCharacterWord(record, CHAR_SKILLS + k, p ? p->value : 0);
    }
    RestoreRefList(hero, skills);   // takes the list
    for (int w = 0; w < 10; ++w) SetCharacterWord(record, CHAR_SCRIPT_WORDS + w, hero->words[w]);
}

void UnpackCharacter(GeObject* hero, const uint8_t* record)
{
    if (!hero || !record) return;
    for (int k = 0; k < kSlotCharacterAttributeCount; ++k)
        SetAttribute(hero, kSlotCharacterAttributes[k], CharacterWord(record, CHAR_ATTRIBUTES + k));
    delete ExtractRefList(hero->record, 0, 0);
    for (int s = 0; s < kEquipSlots; ++s) {
        const int32_t item = CharacterWord(record, CHAR_EQUIPMENT + s);
        if (item) AddProperty(hero, PROP_GROUP_FIGHTER, ATTR_EQUIPPED, item, 1);
    }
    ReapplyEquipment(hero);
    delete ExtractRefList(hero->record, 1, 0);
    const int count = Clamp(CharacterWord(record, CHAR_SKILL_COUNT), 0, kSlotSkillMax);
    for (int k = 0; k < count; ++k)
        AddProperty(hero, PROP_GROUP_FIGHTER, ATTR_SKILL, CharacterWord(record, CHAR_SKILLS + k), 1);
    for (int w = 0; w < 10; ++w) hero->words[w] = CharacterWord(record, CHAR_SCRIPT_WORDS + w);
}

bool SanitizeSaveSlotBlock(uint8_t* block)
{
    if (!block) return false;
    const int32_t items = BlockWord(block, SLOT_ITEM_COUNT);
    if (items < 0 || items > kSlotItemMax) return false;
    for (int i = 0; i < kSlotHeroes; ++i) {
        const int32_t skills = CharacterWord(SlotCharacterRecord(block, i), CHAR_SKILL_COUNT);
        if (skills < 0 || skills > kSlotSkillMax) return false;
    }
    SetBlockWord(block, SLOT_MONEY, Clamp(BlockWord(block, SLOT_MONEY), 0, kPartyMoneyMax));
    for (int i = 0; i < kSlotHeroes; ++i) {
        uint8_t* r = SlotCharacterRecord(block, i);
        // Words 0 and 1 are the level cap and the level; 2 and 3 the XP needed and the XP.
        for (int w : {0, 1}) SetCharacterWord(r, w, Clamp(CharacterWord(r, w), 0, kLevelMax));
        for (int w : {2, 3}) SetCharacterWord(r, w, Clamp(CharacterWord(r, w), 0, INT32_MAX));
        for (int s = 0; s < kEquipSlots; ++s) {
            const int32_t item = CharacterWord(r, CHAR_EQUIPMENT + s);
            if (item && EquipSlot(item) != s) SetCharacterWord(r, CHAR_EQUIPMENT + s, 0);
        }
    }
    for (int i = 0; i < items; ++i) {
        const int32_t id = SlotItemField(block, i, ITEM_REC_ID);
        if (id == 0) continue;
        if (id < kItemIdFirst || id > kItemIdLast) {
            for (int f = ITEM_REC_ID; f <= ITEM_REC_PROP11; ++f) SetSlotItemField(block, i, f, 0);
            continue;
        }
        SetSlotItemField(block, i, ITEM_REC_COUNT, Clamp(SlotItemField(block, i, ITEM_REC_COUNT), 1, kItemCountCap));
    }
    block[SLOT_TIME + kSlotTimeSize - 1] = 0;
    block[SLOT_MAP_NAME + kSlotMapNameSize - 1] = 0;
    for (int off : {SLOT_MUSIC_VOLUME, SLOT_EFFECT_VOLUME})
        SetBlockWord(block, off, Clamp(BlockWord(block, off), 0, kSlotVolumeMax));
    return true;
}

void SampleThumbnail(const uint16_t* frame, int rowPixels, uint16_t* out)
{
    if (!frame || !out || rowPixels < 640) return;
    for (int j = 0; j < 60; ++j)
        for (int i = 0; i < 80; ++i) out[j * 80 + i] = frame[(size_t)(8 * j) * rowPixels + 8 * i];
    ConvertPixelsBack(out, kThumbnailPixels);
}

void GrabThumbnail()
{
    RenderScene();
    if (!BackSurface) return;
    uint16_t* pixels = LockSurface(BackSurface);
    if (!pixels) return;
    // A frame smaller than 640 x 480 has no thumbnail to take.
    if (ScreenWidth >= 640 && ScreenHeight >= 480) SampleThumbnail(pixels, ScreenPitch / 2, ScreenThumbnail);
    UnlockSurface(BackSurface, pixels);
}

// Clipped to the frame: a card partly off the screen writes nothing outside it.
void DrawThumbnail(const uint16_t* pixels, int x, int y)
{
    if (!pixels || !FramePixels) return;
    const int rowLength = ScreenPitch / 2;
    for (int r = 0; r < 60; r++) {
        const int fy = y + r;
        if (fy < 0 || fy >= ScreenHeight) continue;
        for (int c = 0; c < 80; c++) {
            const int fx = x + c;
            if (fx >= 0 && fx < ScreenWidth) FramePixels[(size_t)fy * rowLength + fx] = pixels[r * 80 + c];
        }
    }
}
