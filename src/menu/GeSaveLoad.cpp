// The save-slot block, the hero character records and the thumbnail.
#include "menu/GeSaveLoad.h"

#include <algorithm>
#include <cstring>

#include "fight/SGFightTools.h"
#include "fight/SGItems.h"
#include "ge/DataFile.h"
#include "ge/GeBridge.h"
#include "ge/GeHooks.h"
#include "ge/SGAll.h"
#include "ge/SGDataBase.h"
#include "ge/SGObj.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"
#include "graphics/PixelFormat.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "map/City.h"
#include "map/PicPaint.h"
#include "map/SaveDatas.h"
#include "menu/GeMainMenu.h"
#include "shell/DDraw.h"
#include "shell/misc.h"

// Converts the live game state to and from one fixed-layout byte image held in SaveSlotBlock.
// PackGameState gathers money, party ids, heroes, items, music and overlays into the block, and
// UnpackGameState restarts the engine and reads the shared parts back. Hero records also outlive a
// single save: a hero with no live object keeps whatever its record already holds. All field
// access ends in bounds-checked word helpers, which read 0 and write nothing when out of range. A
// block read from a file must pass SanitizeSaveSlotBlock before it is unpacked.
uint8_t SaveSlotBlock[kSaveSlotBlockSize] = {};
uint16_t ScreenThumbnail[kThumbnailPixels] = {};

// Position k here is word k of a stored hero record, so reordering or inserting entries changes
// the meaning of every existing save. Position 1, attribute 5, is the level word that
// CharacterLoaded tests.
const int kSlotCharacterAttributes[kSlotCharacterAttributeCount] = {
    4, 5, 10, 11, 131, 16, 17, 22, 23, 29, 35, 41, 47, 53, 59, 65, 71, 77, 83, 89, 95,
};

namespace {

constexpr int kLevelMax = 99;
// Both ends are valid ids. SanitizeSaveSlotBlock and UnpackItems apply the same range.
constexpr int kItemIdFirst = 3000, kItemIdLast = 7000;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}   // namespace

// Zeroing the level words along with the rest makes CharacterLoaded return 0 for every hero.
void ClearSaveSlotBlock() { memset(SaveSlotBlock, 0, sizeof SaveSlotBlock); }

int32_t BlockWord(const uint8_t* block, int offset)
{
    // The whole four-byte word has to fit: in a block of 27,220 bytes the last accepted offset is
    // 27,216.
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
    // Record 5 starts at 20 + 5 * 552 = 2780; record 19 ends at 11060, exactly where the item
    // count begins.
    return block + SLOT_CHARACTERS + (size_t)i * kSlotCharacterSize;
}

// An id outside the hero range turns into an index outside 0-19, so 1999 gives -1 and therefore
// null. The word accessors accept that null, which lets callers skip the check.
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
    // The field limit keeps an index from running into the next record. Item 299, field 4 lands on
    // 11064 + 5980 + 16 = 17060, the last word before the time text.
    return BlockWord(block, SLOT_ITEMS + item * kSlotItemSize + 4 * field);
}

void SetSlotItemField(uint8_t* block, int item, int field, int32_t v)
{
    if (item < 0 || item >= kSlotItemMax || field < 0 || field > ITEM_REC_PROP11) return;
    SetBlockWord(block, SLOT_ITEMS + item * kSlotItemSize + 4 * field, v);
}

int CharacterLoaded(int32_t id) { return CharacterWord(HeroCharacterRecord(id), CHAR_ATTRIBUTES + 1); }

// This writes the level word itself: 0 marks the record empty, and a nonzero value also becomes
// the stored level.
void SetCharacterLoaded(int32_t id, int loaded)
{
    SetCharacterWord(HeroCharacterRecord(id), CHAR_ATTRIBUTES + 1, loaded);
}

// Copies attributes, equipment, skills and script words into fixed positions, so a value the hero
// lacks is written as 0 instead of leaving the previous one. The skill list is taken off the hero
// while it is read and must be handed back before returning.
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
    // Reporting does not stop the save. With 120 skills the first 100 are stored and the count
    // word says 100.
    if (count >= (uint32_t)kSlotSkillMax) GeReportError("角色個人招式種類超過上限!!");
    const int stored = (int)std::min<uint32_t>(count, kSlotSkillMax);
    SetCharacterWord(record, CHAR_SKILL_COUNT, stored);
    for (int k = 0; k < stored; ++k) {
        const RecordNode* n = skills->At((uint32_t)k);
        // The node's size is checked before its bytes are read as a PropertyRecord. An unusable
        // node still takes its position, as 0, so that the words stay in step with the count.
        const PropertyRecord* p = n && n->record && n->size >= sizeof(PropertyRecord)
                                      ? static_cast<const PropertyRecord*>(n->record)
                                      : nullptr;
        SetCharacterWord(record, CHAR_SKILLS + k, p ? p->value : 0);
    }
    RestoreRefList(hero, skills);   // takes the list
    for (int w = 0; w < 10; ++w) SetCharacterWord(record, CHAR_SCRIPT_WORDS + w, hero->words[w]);
}

// The reverse of PackCharacter. Equipment and skills are lists, so the hero's present ones are
// deleted first; otherwise the stored entries would be added to them.
void UnpackCharacter(GeObject* hero, const uint8_t* record)
{
    if (!hero || !record) return;
    for (int k = 0; k < kSlotCharacterAttributeCount; ++k)
        SetAttribute(hero, kSlotCharacterAttributes[k], CharacterWord(record, CHAR_ATTRIBUTES + k));
    delete ExtractRefList(hero->record, 0, 0);
    for (int s = 0; s < kEquipSlots; ++s) {
        const int32_t item = CharacterWord(record, CHAR_EQUIPMENT + s);
        // Empty slots are skipped. The slot number is not passed on, only the item id.
        if (item) AddProperty(hero, PROP_GROUP_FIGHTER, ATTR_EQUIPPED, item, 1);
    }
    // Called once the equipment list is complete, not once for each item.
    ReapplyEquipment(hero);
    delete ExtractRefList(hero->record, 1, 0);
    // The count is clamped again here because it drives the reads below: at most 100 skills keeps
    // them within words 28-127.
    const int count = Clamp(CharacterWord(record, CHAR_SKILL_COUNT), 0, kSlotSkillMax);
    for (int k = 0; k < count; ++k)
        AddProperty(hero, PROP_GROUP_FIGHTER, ATTR_SKILL, CharacterWord(record, CHAR_SKILLS + k), 1);
    for (int w = 0; w < 10; ++w) hero->words[w] = CharacterWord(record, CHAR_SCRIPT_WORDS + w);
}

// Works in two passes. The counts that can reject the block are all checked before the first
// write, so a refused block is left unchanged; only then are single values repaired in place.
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
        // Only negative values change here, to 0; the upper bound is the largest value the word
        // can hold.
        for (int w : {2, 3}) SetCharacterWord(r, w, Clamp(CharacterWord(r, w), 0, INT32_MAX));
        for (int s = 0; s < kEquipSlots; ++s) {
            const int32_t item = CharacterWord(r, CHAR_EQUIPMENT + s);
            // An item is kept only in the slot it belongs to. One whose EquipSlot is 2 but which
            // is stored in slot 0 is cleared, not moved.
            if (item && EquipSlot(item) != s) SetCharacterWord(r, CHAR_EQUIPMENT + s, 0);
        }
    }
    for (int i = 0; i < items; ++i) {
        const int32_t id = SlotItemField(block, i, ITEM_REC_ID);
        // A zero id is a gap that PackItems leaves for an object it skips, so it is accepted as it
        // stands.
        if (id == 0) continue;
        if (id < kItemIdFirst || id > kItemIdLast) {
            // The record is blanked in place and the item count stays the same, so later records
            // keep their positions.
            for (int f = ITEM_REC_ID; f <= ITEM_REC_PROP11; ++f) SetSlotItemField(block, i, f, 0);
            continue;
        }
        // A valid id stands for at least one item: a stored count of 0 or -5 becomes 1.
        SetSlotItemField(block, i, ITEM_REC_COUNT, Clamp(SlotItemField(block, i, ITEM_REC_COUNT), 1, kItemCountCap));
    }
    // Text may fill its field completely, so the last byte is forced to zero: byte 17075 for the
    // time, byte 17107 for the map name.
    block[SLOT_TIME + kSlotTimeSize - 1] = 0;
    block[SLOT_MAP_NAME + kSlotMapNameSize - 1] = 0;
    for (int off : {SLOT_MUSIC_VOLUME, SLOT_EFFECT_VOLUME})
        SetBlockWord(block, off, Clamp(BlockWord(block, off), 0, kSlotVolumeMax));
    return true;
}

// Output pixel (1, 1), index 81, comes from column 8 of row 8. The last one reads column 632 of
// row 472, so the frame needs at least 473 rows, which the caller must ensure because no height is
// passed.
void SampleThumbnail(const uint16_t* frame, int rowPixels, uint16_t* out)
{
    if (!frame || !out || rowPixels < 640) return;
    for (int j = 0; j < 60; ++j)
        for (int i = 0; i < 80; ++i) out[j * 80 + i] = frame[(size_t)(8 * j) * rowPixels + 8 * i];
    // The conversion runs in place over the 4,800 samples, so the source frame is not altered.
    ConvertPixelsBack(out, kThumbnailPixels);
}

// Renders the scene first, then samples the back surface. When there is no surface, no lock or too
// small a frame, the earlier thumbnail stays as it was.
void GrabThumbnail()
{
    RenderScene();
    if (!BackSurface) return;
    uint16_t* pixels = LockSurface(BackSurface);
    if (!pixels) return;
    // A frame smaller than 640 x 480 has no thumbnail to take.
    if (ScreenWidth >= 640 && ScreenHeight >= 480) SampleThumbnail(pixels, ScreenPitch / 2, ScreenThumbnail);
    // Reached for a small frame as well, so each successful lock is paired with an unlock.
    UnlockSurface(BackSurface, pixels);
}

// Clipped to the frame: a card partly off the screen writes nothing outside it.
void DrawThumbnail(const uint16_t* pixels, int x, int y)
{
    if (!pixels || !FramePixels) return;
    // The pitch is in bytes and a pixel takes two. The pixels are copied without conversion, so
    // they must already be in the frame's own format.
    const int rowLength = ScreenPitch / 2;
    for (int r = 0; r < 60; r++) {
        const int fy = y + r;
        // Skips the row instead of ending the loop, since with a negative y the later rows can
        // still be visible.
        if (fy < 0 || fy >= ScreenHeight) continue;
        for (int c = 0; c < 80; c++) {
            const int fx = x + c;
            if (fx >= 0 && fx < ScreenWidth) FramePixels[(size_t)fy * rowLength + fx] = pixels[r * 80 + c];
        }
    }
}

// ---- The whole GE state --------------------------------------------------------

namespace {

constexpr int kInventoryKind = 30;
constexpr int32_t kBundledKeyItem = 3651;   // stands for the key-item bag in the inventory

// A null object or a missing property reads as 0, so PackItems can store it directly.
int32_t ItemProp(GeObject* o, int n)
{
    const int32_t* v = o ? GetListProperty(o->record, n) : nullptr;
    return v ? *v : 0;
}

void PutItemRecord(int i, int32_t id, int32_t count, int32_t p7, int32_t p10, int32_t p11)
{
    SetSlotItemField(SaveSlotBlock, i, ITEM_REC_ID, id);
    SetSlotItemField(SaveSlotBlock, i, ITEM_REC_COUNT, count);
    SetSlotItemField(SaveSlotBlock, i, ITEM_REC_PROP7, p7);
    SetSlotItemField(SaveSlotBlock, i, ITEM_REC_PROP10, p10);
    SetSlotItemField(SaveSlotBlock, i, ITEM_REC_PROP11, p11);
}

// Writes the inventory objects first and the key items after them, one record for each key item.
// Key items met in the inventory itself are skipped, so they are not saved twice.
void PackItems()
{
    // Every record is cleared, not only the first ones: stale records past
    // the count would otherwise travel with each save.
    SetBlockWord(SaveSlotBlock, SLOT_ITEM_COUNT, 0);
    memset(SaveSlotBlock + SLOT_ITEMS, 0, (size_t)kSlotItemMax * kSlotItemSize);
    RecordList* inventory = GetKindList(kInventoryKind);
    if (!inventory) return;
    RecordList* keys = EngineWords.keyItemList;
    // This changes the live inventory, not only the saved copy: the bundled object goes when the
    // key-item list has no entry with its id. It runs before the inventory is counted.
    if (!keys || !keys->Find(0, (uint32_t)kBundledKeyItem, 4)) RemoveGeObject(kInventoryKind, kBundledKeyItem);
    if (inventory->Count() >= (uint32_t)kSlotItemMax) GeReportError("物品種類超過上限!!");
    int n = 0;
    // The record index advances for skipped objects too. If the second of three objects is a key
    // item, records 0 and 2 are filled, record 1 stays zero and the key items start at record 3.
    for (uint32_t i = 0; i < inventory->Count() && n < kSlotItemMax; ++i, ++n) {
        GeObject* o = NodeObject(inventory->At(i));
        if (!o || IsKeyItem(o->id)) continue;   // an empty record
        PutItemRecord(n, o->id, ItemProp(o, ITEM_COUNT), ItemProp(o, 7), ItemProp(o, 10), ItemProp(o, 11));
    }
    for (uint32_t i = 0; keys && i < keys->Count() && n < kSlotItemMax; ++i) {
        const RecordNode* k = keys->At(i);
        if (!k || !k->record || k->size < 4) continue;
        // Here the index moves only when a record is written, so unreadable nodes leave no gap.
        // The count and property 7 are fixed at 1.
        PutItemRecord(n++, *static_cast<const int32_t*>(k->record), 1, 1, 0, 0);
    }
    // The count covers the zero gaps as well, because UnpackItems walks records by position.
    SetBlockWord(SaveSlotBlock, SLOT_ITEM_COUNT, n);
}

// Gives the items one unit at a time through GiveItem, then puts the stored properties on the
// resulting object. Zero gaps fail the id range test and are passed over.
void UnpackItems()
{
    const int count = Clamp(BlockWord(SaveSlotBlock, SLOT_ITEM_COUNT), 0, kSlotItemMax);
    for (int i = 0; i < count; ++i) {
        const int32_t id = SlotItemField(SaveSlotBlock, i, ITEM_REC_ID);
        const int32_t n = SlotItemField(SaveSlotBlock, i, ITEM_REC_COUNT);
        if (id == kBundledKeyItem && n > 1) continue;
        // Only item and skill ids: the money ids would add money.
        if (id < kItemIdFirst || id > kItemIdLast) continue;
        // A record of a damaged block never gives more than a full stack.
        for (int c = 0; c < Clamp(n, 0, kItemCountCap); ++c) GiveItem(id, 1);
        // The lookup follows the giving, and an id without an inventory object skips the
        // properties.
        if (GeObject* o = FindItemObject(id)) {
            SetProperty(o, PROP_GROUP_ITEM, 7, SlotItemField(SaveSlotBlock, i, ITEM_REC_PROP7));
            SetProperty(o, PROP_GROUP_ITEM, 10, SlotItemField(SaveSlotBlock, i, ITEM_REC_PROP10));
            SetProperty(o, PROP_GROUP_ITEM, 11, SlotItemField(SaveSlotBlock, i, ITEM_REC_PROP11));
        }
    }
}

// Keeps the low 16 bits. An x of -5 is stored as 0xFFFB; UnpackGameState casts the value from
// GetU16 to int16_t and gets -5 again, while act and qq are read back unsigned.
void PutS16(int offset, int i, int32_t v) { StoreLe16(SaveSlotBlock + offset + 2 * i, (uint16_t)v); }
uint16_t GetU16(int offset, int i) { return LoadLe16(SaveSlotBlock + offset + 2 * i); }

}   // namespace

// Fills the global block from the live state. The time, map name and thumbnail fields are not
// touched here and keep their present bytes.
void PackGameState()
{
    SetBlockWord(SaveSlotBlock, SLOT_MONEY, PartyMoney);
    if (RecordList* party = EngineWords.partyList) {
        // All four places are cleared first, so a party that has shrunk leaves no old ids behind.
        // Without a party list the stored ids remain.
        for (int i = 0; i < kSlotPartySize; ++i) SetBlockWord(SaveSlotBlock, SLOT_PARTY + 4 * i, 0);
        for (uint32_t i = 0; i < party->Count() && i < (uint32_t)kSlotPartySize; ++i)
            if (GeObject* o = TargetAt(party, i)) SetBlockWord(SaveSlotBlock, SLOT_PARTY + 4 * (int)i, o->id);
    }
    // Only heroes that exist as objects are packed; the records of the others are carried into the
    // save unchanged.
    for (int i = 0; i < kSlotHeroes; ++i)
        if (GeObject* o = FindGeObject(3, kSlotFirstHero + i)) PackCharacter(o, SlotCharacterRecord(SaveSlotBlock, i));
    PackItems();
    SetBlockWord(SaveSlotBlock, SLOT_EVENT_MUSIC_ON, IsEventMusicOn());
    SetBlockWord(SaveSlotBlock, SLOT_EVENT_TRACK1, EventMusic.first);
    SetBlockWord(SaveSlotBlock, SLOT_EVENT_TRACK2, EventMusic.second);
    SetBlockWord(SaveSlotBlock, SLOT_VERSION, kMenuVersion);
    SetBlockWord(SaveSlotBlock, SLOT_PRIZE_POINTS, PrizePoints);
    for (int i = 0; i < kSlotOverlays; ++i) {
        PutS16(SLOT_OVERLAY_ACT, i, (int32_t)OverlayActs[i].act.act);
        PutS16(SLOT_OVERLAY_QQ, i, OverlayActs[i].act.qq);
        PutS16(SLOT_OVERLAY_X, i, OverlayActs[i].x);
        PutS16(SLOT_OVERLAY_Y, i, OverlayActs[i].y);
    }
    SetBlockWord(SaveSlotBlock, SLOT_MUSIC_VOLUME, *MusicVolumeWord());
    SetBlockWord(SaveSlotBlock, SLOT_EFFECT_VOLUME, *EffectVolumeWord());
    // Flag 1701 is tested first and gives 1 even when 1702 is set too; with neither flag the word
    // is 0.
    SetBlockWord(SaveSlotBlock, SLOT_HERO_2001_FORM, GeCheckStoryFlag(1701) ? 1 : GeCheckStoryFlag(1702) ? 2 : 0);
    SetBlockWord(SaveSlotBlock, SLOT_SKILL_6253_USES, SkillUseCount6253);
    // Never written with a value: zeroed so no leftover bytes reach the file.
    memset(SaveSlotBlock + SLOT_UNUSED_TAIL, 0, kSaveSlotBlockSize - SLOT_UNUSED_TAIL);
}

// Sets up the engine before restoring any value. The hero records and party ids are not read in
// this function directly.
void UnpackGameState()
{
    InitEngine();
    FirstStart = 0;
    GeInit();
    PartyMoney = Clamp(BlockWord(SaveSlotBlock, SLOT_MONEY), 0, kPartyMoneyMax);
    SyncPartyObjects();
    if (EngineWords.partyList) EngineWords.partyList->SortAscending(0, 4);   // object id
    UnpackItems();
    EventMusic.first = BlockWord(SaveSlotBlock, SLOT_EVENT_TRACK1);
    EventMusic.second = BlockWord(SaveSlotBlock, SLOT_EVENT_TRACK2);
    if (BlockWord(SaveSlotBlock, SLOT_EVENT_MUSIC_ON)) {
        // Both tracks and this flag are set before the restart is called.
        EventMusicRestored = 1;
        RestartEventMusic();
    } else {
        EventMusicRestored = 0;
    }
    PrizePoints = BlockWord(SaveSlotBlock, SLOT_PRIZE_POINTS);
    for (int i = 0; i < kSlotOverlays; ++i) {
        memset((void*)&OverlayActs[i], 0, sizeof OverlayActs[i]);
        const uint16_t act = GetU16(SLOT_OVERLAY_ACT, i);
        // The reset runs only for an overlay with an act, and before act and qq are assigned, so
        // it cannot overwrite them.
        if (act) ResetActRecord(&OverlayActs[i].act);
        OverlayActs[i].act.act = act;
        OverlayActs[i].act.qq = GetU16(SLOT_OVERLAY_QQ, i);
        OverlayActs[i].x = (int16_t)GetU16(SLOT_OVERLAY_X, i);
        OverlayActs[i].y = (int16_t)GetU16(SLOT_OVERLAY_Y, i);
    }
    *MusicVolumeWord() = Clamp(BlockWord(SaveSlotBlock, SLOT_MUSIC_VOLUME), 0, kSlotVolumeMax);
    *EffectVolumeWord() = Clamp(BlockWord(SaveSlotBlock, SLOT_EFFECT_VOLUME), 0, kSlotVolumeMax);
    // The clamped volume words are written first, then passed to the setters.
    SetMusicVolume(*MusicVolumeWord());
    SetEffectVolume(*EffectVolumeWord());
    SkillUseCount6253 = BlockWord(SaveSlotBlock, SLOT_SKILL_6253_USES);
    GeCloseFiles();
}
