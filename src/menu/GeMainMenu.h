// The in-game menu: one GE scene mode whose pages are kind-0 objects, opened
// by the engine's scene switch and driven by the idle hook once a frame.
#pragma once
#include <cstdint>

#include "menu/menu.h"

struct RecordList;

// Menu pages (MainMenuPage).
enum MainMenuPageId : int {
    PAGE_CLOSED = -1,
    PAGE_TOP = 0,
    PAGE_STATUS = 1,
    PAGE_SKILLS = 2,
    PAGE_ITEM_KIND = 3,
    PAGE_ITEMS = 4,
    PAGE_EQUIPMENT = 5,
    PAGE_OPTIONS = 6,
    PAGE_SAVE = 7,
    PAGE_LOAD = 8,
    PAGE_TO_TITLE = 9,
    PAGE_REFINE = 10,
    PAGE_SHOP_BUY = 11,
    PAGE_SHOP_SELL = 12,
    PAGE_TITLE = 14,
};

// Words of MainMenuVars (shared with the fight menus; keep the indices).
enum MainMenuVar : int {
    MMV_ROW_FIRST = 0,   // 0-17: a visible row can be chosen
    MMV_SOUND_HAND_OVER = 18,
    MMV_SOUND_LEAVE = 19,
    MMV_SOUND_TOP_CURSOR = 20,
    MMV_SOUND_CONFIRM = 21,
    MMV_SOUND_CURSOR = 22,
    MMV_SOUND_MEMBER = 23,
    MMV_SOUND_CANCEL = 24,
    MMV_SOUND_LIST = 25,
    MMV_SOUND_SLOT = 26,
    MMV_SOUND_SAVED = 27,
    MMV_REQUESTED = 38,
    MMV_CURSOR = 39,
    MMV_CURSOR2 = 40,
    MMV_SUBSTATE = 41,
    MMV_NUDGE = 42,
    MMV_NUDGE_INDEX = 43,
    MMV_PRIZE_POINTS = 44,
    MMV_MUSIC_VOLUME = 45,    // a pointer in the original: MenuPointers.musicVolume
    MMV_EFFECT_VOLUME = 46,   // MenuPointers.effectVolume
    MMV_HIGHLIGHT_ID = 47,
    MMV_MEMBER = 48,
    MMV_FIRST_ROW = 49,
    MMV_SHOP_TOTAL = 50,
    MMV_SKILL_LIST = 51,   // MenuPointers.skillList
    MMV_FROM_FIGHT = 52,
    MMV_TITLE_MODE = 53,
    MMV_BLINK_LABEL = 54,   // MenuPointers.blinkLabel (an object id here)
    MMV_ROW_CHOOSABLE = 55,
    MMV_REFINE_CURSOR = 56,
    MMV_REFINE_RUNNING = 57,
    MMV_ITEM_USED = 58,
    MMV_LAST_ITEM = 59,
    MMV_LAST_EQUIPMENT = 60,
    MMV_ITEM_3901_USED = 64,
    MMV_SAVED = 65,
    MMV_SHOP_LOOP = 66,
};

// The words that hold pointers in the original layout, typed.
struct MenuState {
    int* musicVolume;        // 0..127
    int* effectVolume;       // 0..127
    RecordList* skillList;   // the skills page's temporary list (owned)
    int32_t blinkLabel;      // kind-0 id of the highlighted row label, -1 none
};
extern MenuState MenuPointers;
// The words the two volume pointers point at (bound on first use).
int* MusicVolumeWord();
int* EffectVolumeWord();

constexpr int kVolumeStep = 13;
constexpr int kVolumeMax = 127;
constexpr int kMenuVersion = 718;
constexpr int kSaveRefusedScript = 7799;
constexpr int kNoSaveFlag = 18;   // story flag: saving is refused

int MenuVetoesSwitch();
void BuildMenuScene();
// Frees the skills page's list.
void FreeMenuSkillList();
// A page with its cursor (second cursor and sub-state 0), and leaving the
// menu: the top page, and the scene ends when no script runs.
void SetMenuPage(int page, int cursor);
void LeaveMainMenu();
// Developer aid: the object at index of the kind's list moves by the
// direction actions, 1 pixel, or 100 while confirm is held.
void NudgeSprite(int kind, int index);
