// Input actions: per-frame fired, repeat and double-press states of 256 slots.
#include "shell/InputActions.h"
#include <cstring>
#include <initializer_list>
#include "shell/DInput.h"

// Turns raw keyboard, mouse and joystick readings into per-slot press states and answers questions
// about them. InitInputActions must bind the slots first; until then polling and code queries
// return 0. PollInputActions then runs once a frame, copying device state into the globals and
// advancing the counters of each bound slot. The named actions combine slot queries, and the
// shared InputQueryMode decides which state those queries report.
ActionSlot ActionTable[256];
int InputQueryMode = 0;
int ActionsReady = 0;
int AnyActionFired = 0;
int JoystickOpen = 0;
int ActionMouseX = 0, ActionMouseY = 0, ActionMouseButtons = 0;
int32_t JoyAxisX = 0, JoyAxisY = 0;
int JoyButtons[10];
int WinmmJoystickId = 0;

namespace {

struct Binding {
    int slot;
    int code;
};

// Slot numbers are fixed by the query functions, so the order matters: digits 0 to 9 sit in
// 10..19, letters A to Z in 20..45 and joystick buttons in 52..61. Slots left out keep code 0 and
// are skipped by the poll.
const Binding Bindings[] = {
    {0, 203},    {1, 200},    {2, 205},    {3, 208},                             // arrows
    {4, 28},     {5, 57},     {6, 1},      {7, 78},     {8, 74},     {9, 207},   // Return Space Esc + - End
    {10, 11},    {11, 2},     {12, 3},     {13, 4},     {14, 5},     {15, 6},     {16, 7},     {17, 8},
    {18, 9},     {19, 10},    {20, 30},    {21, 48},    {22, 46},    {23, 32},    {24, 18},    {25, 33},
    {26, 34},    {27, 35},    {28, 23},    {29, 36},    {30, 37},    {31, 38},    {32, 50},    {33, 49},
    {34, 24},    {35, 25},    {36, 16},    {37, 19},    {38, 31},    {39, 20},    {40, 22},    {41, 47},
    {42, 17},    {43, 45},    {44, 21},    {45, 44},    {46, 201},   {47, 209},   // Page Up, Page Down
    {48, 10000}, {49, 10001}, {50, 10002}, {51, 10003},                           // joystick directions
    {52, 10004}, {53, 10005}, {54, 10006}, {55, 10007}, {56, 10008}, {57, 10009}, {58, 10010}, {59, 10011},
    {60, 10012}, {61, 10013}, {66, 75},    {67, 72},    {68, 77},    {69, 80},   // numpad 4 8 6 2
    {70, 156},   {71, 82},    {72, 14},    {73, 199},   // numpad Enter, numpad 0, Backspace, Home
    {74, 71},    {75, 79},    {76, 73},    {77, 81},    // numpad 7 1 9 3
    {78, 29},    {79, 157},                             // left and right Ctrl
};

// The axes have a dead zone: 300 is still at rest, 301 counts as pressed. While the joystick is
// closed each code reads as up, whatever the globals last held.
bool JoyCodeDown(int code)
{
    if (!JoystickOpen) return false;
    switch (code) {
    case JOY_LEFT: return JoyAxisX < -300;
    case JOY_UP: return JoyAxisY < -300;
    case JOY_RIGHT: return JoyAxisX > 300;
    case JOY_DOWN: return JoyAxisY > 300;
    default:
        if (code >= JOY_BUTTON0 && code < JOY_BUTTON0 + 10) return JoyButtons[code - JOY_BUTTON0] == 1;
        return false;
    }
}

// The query of the code bound in a slot (whatever it holds now).
int SlotQuery(int slot) { return QueryInputAction(ActionTable[slot].code); }

int AnyOf(std::initializer_list<int> slots)
{
    int r = 0;
    for (int s : slots) r |= SlotQuery(s);   // every slot is asked
    return r;
}

}   // namespace

// Does nothing without a window or DirectInput, or when already open, so it can be called again
// later.
void OpenJoystick()
{
    if (JoystickOpen || !EngineWindow || !DInput.DirectInput) return;
    JoystickOpen = InitForceFeedback(EngineWindow, DInput.DirectInput);
}

void CloseJoystick()
{
    JoystickOpen = 0;
    ReleaseForceFeedback();
}

// Overwrites the delay of all 256 slots, so the narrower setters below must be called after it.
void SetRepeatDelay(int frames)
{
    for (ActionSlot& s : ActionTable) s.repeatDelay = frames;
}

void SetPagingRepeat(int frames)
{
    for (int s : {9, 46, 47, 73, 74, 75, 76, 77}) ActionTable[s].repeatDelay = frames;
}

// This also sets the paging slots; a different paging delay has to be set afterwards.
void SetNavigationRepeat(int frames)
{
    for (int s : {0, 1, 2, 3, 48, 49, 50, 51, 66, 67, 68, 69}) ActionTable[s].repeatDelay = frames;
    SetPagingRepeat(frames);
}

void SetInputQueryMode(int mode) { InputQueryMode = mode; }

// The table is cleared before delays and codes go in, since clearing would wipe them. Navigation
// keys end with delay 0 and the others with 10. A second call resets all press states.
void InitInputActions()
{
    OpenJoystick();
    memset(ActionTable, 0, sizeof ActionTable);
    SetRepeatDelay(10);
    SetInputQueryMode(0);
    for (const Binding& b : Bindings) ActionTable[b.slot].code = b.code;
    SetNavigationRepeat(0);
    ActionsReady = 1;
}

int PollInputActions()
{
    AnyActionFired = 0;
    if (!ActionsReady) return 0;
    ActionMouseButtons = DInput.ReadMouse(&ActionMouseX, &ActionMouseY);
    DInput.ReadKeyboard();
    PollForceFeedback();
    if (JoystickOpen) {
        JoyAxisX = JoystickState.x;
        JoyAxisY = JoystickState.y;
        for (int i = 0; i < 10; ++i) JoyButtons[i] = (JoystickState.buttons[i] & 0x80) ? 1 : 0;
    }
    for (ActionSlot& s : ActionTable) {
        if (!s.code) continue;
        const bool down = s.code < 10000 ? DInput.KeyDown(s.code) != 0 : JoyCodeDown(s.code);
        s.doublePress = 0;
        // Clearing holdCount makes the next press fire at once; releaseCount measures the gap for
        // double presses.
        if (!down) {
            s.fired = 0;
            s.holdCount = 0;
            s.releaseCount = s.releaseCount + 1u;
            continue;
        }
        // A press after 1 to 3 polls up counts as double; after 4 or more it is a new first press.
        // Down, up for two polls, down again sets doublePress for that one poll.
        if (s.releaseCount > 3 && s.armed) {
            s.armed = 0;
        } else if (s.releaseCount > 0 && s.armed) {
            s.doublePress = 1;
            s.armed = 0;
        }
        s.holdCount = s.holdCount + 1u;
        if (s.holdCount == 1) {
            s.fired = 1;
            AnyActionFired = 1;
        } else {
            // With delay 10 a held key fires on polls 1, 12 and 23: the count reaches 11, drops to
            // 0 and starts again. With delay 0 fired stays set for the whole hold, though
            // AnyActionFired is raised only on every second poll.
            if (s.repeatDelay > 0) s.fired = 0;
            if (s.holdCount > (uint32_t)s.repeatDelay) s.holdCount = 0;
        }
        s.releaseCount = 0;
        // The poll that reports a double press leaves the slot unarmed; holding the key one poll
        // longer arms it again.
        if (!s.doublePress) s.armed = 1;
    }
    return AnyActionFired;
}

int QueryInputAction(int code)
{
    if (!ActionsReady) return 0;
    // Code 0 asks whether any slot fired in the last poll, which is also what an unbound slot's
    // code would ask.
    if (code == 0) return AnyActionFired;
    // The first slot with this code answers, so a second slot bound to it would never be reached.
    for (const ActionSlot& s : ActionTable) {
        if (s.code != code) continue;
        switch (InputQueryMode) {
        case 0: return s.fired ? 1 : 0;
        case 1: return s.doublePress ? 1 : 0;
        // True only on the first poll that finds the key up, and only while the slot is still
        // armed.
        case 2: return (s.releaseCount == 1 && s.armed) ? 1 : 0;
        default: return 0;
        }
    }
    // Keys without a slot have no counters, so they report the plain key state in every query
    // mode.
    if (code > 0 && code <= 255) return DInput.KeyDown(code);
    return 0;
}

// Each direction joins the arrow key, the joystick axis and the numpad key, here slots 0, 48 and
// 66.
int IsLeftAction() { return AnyOf({0, 48, 66}); }
int IsUpAction() { return AnyOf({1, 49, 67}); }
int IsRightAction() { return AnyOf({2, 50, 68}); }
int IsDownAction() { return AnyOf({3, 51, 69}); }
int IsConfirmAction() { return AnyOf({4, 5, 52, 70}); }
int IsCancelAction() { return AnyOf({6, 53, 71, 78, 79}); }

// A nonzero GeMode adds joystick button 6 here, and buttons 7, 8 and 9 to End, Page Up and Page
// Down.
int IsHomeAction()
{
    int r = AnyOf({73, 74});
    if (GeMode != 0) r |= SlotQuery(58);
    return r;
}

int IsEndAction()
{
    int r = AnyOf({9, 75});
    if (GeMode != 0) r |= SlotQuery(59);
    return r;
}

int IsPageUpAction()
{
    int r = AnyOf({46, 76});
    if (GeMode != 0) r |= SlotQuery(60);
    return r;
}

int IsPageDownAction()
{
    int r = AnyOf({47, 77});
    if (GeMode != 0) r |= SlotQuery(61);
    return r;
}

int IsPlusAction() { return SlotQuery(7); }
int IsMinusAction() { return SlotQuery(8); }
int IsJoyButton6Action() { return SlotQuery(58); }
int IsJoyButton7Action() { return SlotQuery(59); }
int IsJoyButton8Action() { return SlotQuery(60); }
int IsJoyButton9Action() { return SlotQuery(61); }

// Indices outside the table's ranges are a caller's error; they answer 0
// rather than reading a neighbouring slot.
int IsDigitAction(int n) { return (n >= 0 && n <= 9) ? SlotQuery(10 + n) : 0; }
// Slots follow the alphabet, not the scan codes: n = 2 is slot 22, code 46, the C key.
int IsLetterAction(int n) { return (n >= 0 && n <= 25) ? SlotQuery(20 + n) : 0; }
int IsJoyButtonAction(int n) { return (n >= 0 && n <= 9) ? SlotQuery(52 + n) : 0; }

// Button 8 counts here in any GeMode; when that is nonzero, the same press also answers
// IsPageUpAction.
int IsConfirmOrButton8() { return AnyOf({4, 5, 52, 60}); }
int IsBackAction() { return SlotQuery(72); }

// Mouse answers are the button state at the last poll, untouched by repeat delays and the query
// mode.
int IsMouseLeft() { return (ActionMouseButtons & 1) ? 1 : 0; }
int IsMouseRight() { return (ActionMouseButtons & 2) ? 1 : 0; }
int GetMouseX() { return ActionMouseX; }
int GetMouseY() { return ActionMouseY; }

void InputMessageHook(UINT, WPARAM, LPARAM) {}
