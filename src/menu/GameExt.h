// The map engine's own save and load screen: three slot cards to a screen out
// of 99 slots, the second save layout (SaveFileExt) it writes under the same
// file names as the GE menu's saves, and the story-flag editor on its page 0.
#pragma once
#include <cstddef>
#include <cstdint>

// SaveFileExt, by byte offset. The SaveBody follows the head unchanged.
enum SaveFileExtOffset : int {
    EXT_DATE = 0,           // twelve ASCII digits YYYYMMDDhhmm, no terminator
    EXT_THUMBNAIL = 12,     // 160 x 120 stored 5:5:5 pixels, rows top down
    EXT_MAP_NAME = 38412,   // 32 bytes, NUL-terminated, zero-filled
    EXT_BODY = 38444,
};
constexpr int kExtDateSize = 12;
constexpr int kExtThumbWidth = 160, kExtThumbHeight = 120;
constexpr int kExtThumbPixels = kExtThumbWidth * kExtThumbHeight;
constexpr int kExtMapNameSize = 32;
static_assert(EXT_THUMBNAIL + kExtThumbPixels * 2 == EXT_MAP_NAME);
static_assert(EXT_MAP_NAME + kExtMapNameSize == EXT_BODY);

constexpr int kExtSlotCount = 99;        // slots 0-98
constexpr int kSlotCardCount = 3;        // cards on a screen
constexpr int kFlagEditorFlags = 8192;   // the editor reaches flags 0-8191
constexpr int kFlagEditorPage = 120;     // 20 rows of 6

// SaveLoadUiMode (menu.h): 0 closed, 3 just opened, 1 running.
// SaveScreenPage (0 flag editor, 1 slots) and SaveScreenLoad (0 save, 1 load)
// are declared with the map's player control, which opens the screen.
enum SaveConfirmState : int { CONFIRM_NONE = 0, CONFIRM_YES = 5, CONFIRM_NO = 6, CONFIRM_PERFORM = 7 };
extern int SaveScreenSlot;               // slot cursor 0-98; the screen shows 3 x (cursor / 3) to + 2
extern int SaveScreenConfirm;            // SaveConfirmState
extern int SaveScreenActions;            // frames since opening; saves and loads need more than 10
extern int SaveKeyPause;                 // frames the mouse is ignored after a key
extern int SaveUpArrow, SaveDownArrow;   // 3 after a step up / down, counting down per frame
extern int FlagCursor;                   // the editor's story flag, 0-8191

enum SlotCardState : int {
    CARD_UNREAD = 0,
    CARD_NO_FILE = 1,
    CARD_READ = 2,
    CARD_OTHER_LAYOUT = 3,   // a save of the GE menu in the same slot: shown, never loaded
    CARD_DAMAGED = 4,        // a map-side file that does not read back whole
};

struct SlotCard {
    int state;
    int slot;
    int present[4];   // party members 0-3 (story flags 30-33)
    int level[4];
    int16_t partyWords[4][3];   // party record words at offsets 10, 12 and 14
    int map;
    int32_t money;         // talk variable 0
    int chapter;           // 3 when story flag 83 is set, else 2
    char date[17];         // "YYYY/MM/DD hh:mm"
    uint16_t* thumbnail;   // 160 x 120, display layout (MemAlloc), null without a file
    char mapName[kExtMapNameSize];
    char names[4][32];
    char playTime[32];   // "%02d時%02d分%02d秒"
};
extern SlotCard SlotCards[kSlotCardCount];

void ResetSaveScreen();
void SaveLoadScreen();
void LeaveSaveScreen();
void FreeSlotCards();
// 1 when the slot's file cannot be opened for reading and writing. Never creates it.
int SlotIsFree(int slot);
// Fills a card from the slot's file; the card's state says what it found.
int ReadSlotCard(SlotCard* card, int slot);

// The head of a SaveFileExt image (EXT_BODY bytes): the date digits of the
// given local time, the thumbnail (stored form) and the map name.
void BuildSaveFileExtHead(uint8_t* head, int year, int month, int day, int hour, int minute, const uint16_t* thumbnail,
                          const char* mapName);
// The save and the load of the slot page; 1 done, 0 refused or failed, in
// which case the game (and for a load, every piece of its state) is unchanged.
int SaveExtSlot(int slot);
int LoadExtSlot(int slot);
