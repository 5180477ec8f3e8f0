// Input actions: 256 slots bound to scan codes or joystick codes, polled once a
// frame into fired / repeat / double-press states, and the logical queries.
#pragma once
#include <cstdint>
#include "platform/win.h"

struct ActionSlot {
    int32_t code;   // scan code 1..255, JoyCode 10000..10013, 0 unbound
    int32_t fired;
    int32_t repeatDelay;
    uint32_t holdCount;
    uint32_t releaseCount;
    int32_t armed;
    int32_t doublePress;
};

constexpr int JOY_LEFT = 10000, JOY_UP = 10001, JOY_RIGHT = 10002, JOY_DOWN = 10003;
constexpr int JOY_BUTTON0 = 10004;   // .. 10013 for button 9

extern ActionSlot ActionTable[256];
extern int InputQueryMode;   // 0 fired, 1 double press, 2 released after a single press
extern int ActionsReady;
extern int AnyActionFired;
extern int JoystickOpen;
extern int ActionMouseX, ActionMouseY, ActionMouseButtons;
extern int32_t JoyAxisX, JoyAxisY;
extern int JoyButtons[10];
extern int WinmmJoystickId;

// Of the GE engine: its window copy and mode.
extern HWND EngineWindow;
extern int GeMode;

void InitInputActions();
void OpenJoystick();
void CloseJoystick();
void SetRepeatDelay(int frames);
void SetNavigationRepeat(int frames);
void SetPagingRepeat(int frames);
void SetInputQueryMode(int mode);
int PollInputActions();
int QueryInputAction(int code);

int IsLeftAction();
int IsUpAction();
int IsRightAction();
int IsDownAction();
int IsConfirmAction();
int IsCancelAction();
int IsHomeAction();
int IsEndAction();
int IsPageUpAction();
int IsPageDownAction();
int IsPlusAction();
int IsMinusAction();
int IsJoyButton6Action();
int IsJoyButton7Action();
int IsJoyButton8Action();
int IsJoyButton9Action();
int IsDigitAction(int n);
int IsLetterAction(int n);
int IsJoyButtonAction(int n);
int IsConfirmOrButton8();
int IsBackAction();
int IsMouseLeft();
int IsMouseRight();
int GetMouseX();
int GetMouseY();
void InputMessageHook(UINT message, WPARAM wParam, LPARAM lParam);
