// Player control on the map: the button records, walking one cell at a time
// with collision and corner sliding, addressing roles, touch triggers and zones.
#pragma once
#include <cstdint>
#include "map/map.h"

// One map button: state 0 up, 1..3 the press number of a quick series.
struct ButtonRecord {
    uint32_t state;
    uint32_t releaseTime;   // frame time of the last release, 0 while held
    uint32_t sequence;      // state of the previous press
    uint32_t held;          // frames since the press began, 1 on the first
};
constexpr int kButtons = 32;
extern ButtonRecord ButtonState[kButtons];
static_assert(sizeof(ButtonState) == 512, "the button table is cleared as 512 bytes");

// clang-format off
enum MapButton : int {
    BTN_CANCEL = 0, BTN_CONFIRM = 1, BTN_SHIFT = 2, BTN_LEFT = 3, BTN_UP = 4, BTN_RIGHT = 5, BTN_DOWN = 6,
    BTN_PAGE_UP = 7, BTN_PAGE_DOWN = 8, BTN_CTRL = 9, BTN_END = 10, BTN_CONFIRM_COPY = 12,
    BTN_MOUSE_A = 14, BTN_MOUSE_B = 15, BTN_RUN = 16, BTN_A = 17, BTN_G = 18, BTN_F1 = 19,
};
// clang-format on

// Movement requests (-1, 0, 1), applied by the scene update.
extern int32_t HeroMoveX, HeroMoveY, ViewScrollX, ViewScrollY;
extern int RunningFlag;

// Of the talk system and the save screen.
extern int TalkInputCountdown;   // frames the talk system holds input
extern int DialogAdvanceCount;   // confirm presses for open dialogue boxes
extern int FastTextMode;
extern int SaveScreenPage, SaveScreenLoad;
void ResetSaveScreen();
int DialogBoxesOpen();
void MoveChoiceCursor(int delta);

// Time source of the button records (ms); the frame time by default.
uint32_t ButtonClock();

void PollInput();
int ButtonUpdate(ButtonRecord* b, int down);
bool ButtonPressed(int i);
void PlayerControl();
void MoveWithSlide(int slot, int* dx, int* dy);
int SideOpenings(int slot, int dx, int dy);
int TouchTest(int slot, int dx, int dy, int* role);
int FindTalkTarget(int slot, int fx, int fy);
int RoleAtCell(int x, int y);
int TouchRoleAtCell(int x, int y);
// The random-encounter roll of a step; non-zero: an encounter value.
int EncounterRoll(int steps);
