// Save-game files: the SaveBody both layouts share (built from the map side's
// state, parsed and checked into an image, applied to the state), the layout
// test, one crash-safe file writer, and the GE menu's layout on top of them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "map/SaveDatas.h"
#include "menu/menu.h"

// ---- Layouts ---------------------------------------------------------------------

// The GE layout: u32 27220, the SaveSlotBlock, then the body.
constexpr uint32_t kSaveBlockLength = kSaveSlotBlockSize;
constexpr size_t kSaveGeBodyOffset = 4 + (size_t)kSaveSlotBlockSize;   // 27224
// The map-side layout: 12 digits, a 160 x 120 thumbnail, the map name, then the body.
constexpr size_t kSaveExtDigits = 12;
constexpr size_t kSaveExtThumbnail = 12;
constexpr size_t kSaveExtMapName = 38412;
constexpr size_t kSaveExtBodyOffset = 38444;
constexpr int kSaveSlots = 100;

enum class SaveLayout { Unknown, Ge, MapSide };
// Neither layout carries a tag: a GE file starts with the length word 27220
// (byte 'T', never a digit); a map-side file with twelve ASCII digits. The
// first body section must unpack to the 2048 story-flag bytes.
SaveLayout DetectSaveLayout(const uint8_t* data, size_t size);

// ---- The body ---------------------------------------------------------------------

constexpr uint32_t kStoryFlagBytes = 2048;
constexpr uint32_t kMainStateFixedBytes = 1270;   // section 4 without its music entries
constexpr uint32_t kNameTextsBytes = 104;         // section 11: two 52-byte texts
constexpr int kSaveNamesBytes = 128;              // section 5
constexpr int kSavePositionBytes = 64;            // section 7
constexpr int kSaveShakeBytes = 132;              // section 10
// Role tables longer than this are not a role table of any database.
constexpr uint32_t kSaveRoleTableMax = 26u * 65536u;

// Every field of a body, parsed and checked; the later sections are present
// only when the file held them (an older, shorter file simply ends).
struct SaveBodyImage {
    uint8_t storyFlags[kStoryFlagBytes] = {};
    std::vector<uint8_t> roles;   // whole 26-byte RoleRecords
    uint32_t heroGuid = 0, map = 0, cellX = 0, cellY = 0, act = 0, qq = 0, dir = 0;

    bool hasMainState = false;
    int32_t storyClock = 0;
    int32_t talkVars[256] = {};
    uint8_t party[4][60] = {};
    std::vector<MapMusicEntry> music;   // up to the u16 0

    bool hasNamesClockPosition = false;   // sections 5, 6 and 7 together
    uint8_t names[kSaveNamesBytes] = {};
    uint32_t playSeconds = 0;
    int16_t position[4] = {};
    uint32_t alarmCountdown = 0, alarmTalk = 0;

    bool hasStoryBlocks = false;
    uint8_t storyBlocks[384] = {};

    bool hasShake = false;
    int16_t shakeHold = 0, shakeCountdown = 0;
    uint8_t shakeTable[128] = {};

    bool hasNameTexts = false;
    uint8_t nameTexts[kNameTextsBytes] = {};
};

// The eleven sections from the live state, appended to out. Adds the seconds
// played since PlayClockStart to the total and restarts the clock. False when
// packing fails (nothing usable was made).
bool BuildSaveBody(std::vector<uint8_t>* out);

// Parses and checks a whole body (data[0..size) from the body's first byte)
// without touching any state. False with *error set for a damaged body.
// A later section that runs past the end is not read: the body ends before it.
bool ParseSaveBody(const uint8_t* data, size_t size, SaveBodyImage* image, const char** error);

struct SaveApplyOptions {
    // The map-side load: a directory entry whose loop word has bit 0x800 set
    // keeps its value.
    bool keepLoopBit800 = false;
    // The GE load: event music left playing without a restored one gives way
    // to the map's music.
    bool eventMusicCheck = true;
};
// Applies a parsed body as a full load does, from the story flags to entering
// the saved map (LoadCity) and the map flags the file wins on.
void ApplySaveBody(const SaveBodyImage& image, const SaveApplyOptions& options);

// "%d:%d" of an hour and a minute, no leading zeros, into 12 bytes.
void FormatSaveTime(char* out12, int hour, int minute);

// ---- Play clock ---------------------------------------------------------------------

// Seconds of a steady clock; PlayClockStart holds one of its readings.
int64_t PlayClockNow();
// Tests: a clock in place of the steady one (null: the steady clock).
void SetPlayClockSource(int64_t (*source)());
// The play total with the current stretch added (never less than the total).
uint32_t PlaySecondsNow();

// ---- Files --------------------------------------------------------------------------

// "%ssave\%d.sav" under the install folder, resolved ignoring case.
std::string SaveFilePath(int slot);
// The whole file, read (never mapped). False when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out);

// Writes the pieces as one new file at path: a temporary file in the same
// folder, every write checked, fsync, then renamed over the old file. On any
// failure the old file is left as it was and false is returned.
struct SaveChunk {
    const void* data;
    size_t size;
};
bool WriteFileReplacing(const char* path, const SaveChunk* chunks, int count);

// Tests: called before chunk k is written (k = count before the rename).
enum SaveWriteStep { SAVE_STEP_GO = 0, SAVE_STEP_FAIL, SAVE_STEP_STOP };
using SaveWriteHook = int (*)(int chunk);
void SetSaveWriteHook(SaveWriteHook hook);

// ---- The GE layout --------------------------------------------------------------------

// Writes slot 0-99 from a filled 27220-byte block. False when the save did not
// reach the disk (the old file is then kept).
bool WriteSaveFile(int slot, uint8_t* block);
// full = 0: only the length word and the block (slot cards); full = 1: the whole
// game. Returns 1 when read (and, with full = 1, loaded); 0 otherwise, with the
// running game untouched and *why (when given) naming the reason.
int ReadSaveFile(int slot, uint8_t* block, int full, const char** why = nullptr);
// Reads and checks a slot's whole file as a full load would, changing nothing:
// true when a full load would proceed, else false with *why set.
bool CheckSaveFile(int slot, const char** why);
// "%sFame.dat": 1024 zero bytes. False when it could not be written.
bool WriteFame();
// What a slot's file holds.
SaveLayout SlotLayout(int slot);
bool SlotFileExists(int slot);

// ---- The map-side save screen's state that the GE reader and writer reset
// (that screen owns it).
extern int SaveScreenSlot;      // its current slot
extern int SaveScreenConfirm;   // its confirmation state
extern int SaveScreenActions;   // its action counter
