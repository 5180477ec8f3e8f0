// Keyboard, mouse and joystick state from SDL events, the input script and
// tests, and the device objects the input wrapper reads it through.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include "platform/display.h"
#include "platform/input.h"
#include "platform/sdl_internal.h"

// ---- The scan-code table -----------------------------------------------------

namespace {

// Keeps one shared input state and lets device objects read it. SDL events arrive through Observe,
// while the input script and tests call the InputFeed functions directly; both end in the same
// static key, mouse and stick variables. A device is created, set up and acquired, and its reads
// then copy or scale that state; a real joystick is instead read from SDL. Losing a stick drops
// its acquisition, and the caller must acquire it again before reads succeed. Most device steps
// first consult a table of injected faults, so tests can make them fail.
struct KeyEntry {
    int dik;
    SDL_Scancode sdl;
    const char* name;
};

// Both sides are positional codes, so the bindings hold on any keyboard layout.
// clang-format off
const KeyEntry Keys[] = {
    {0x01, SDL_SCANCODE_ESCAPE, "Esc"},
    {0x02, SDL_SCANCODE_1, "1"}, {0x03, SDL_SCANCODE_2, "2"}, {0x04, SDL_SCANCODE_3, "3"},
    {0x05, SDL_SCANCODE_4, "4"}, {0x06, SDL_SCANCODE_5, "5"}, {0x07, SDL_SCANCODE_6, "6"},
    {0x08, SDL_SCANCODE_7, "7"}, {0x09, SDL_SCANCODE_8, "8"}, {0x0A, SDL_SCANCODE_9, "9"},
    {0x0B, SDL_SCANCODE_0, "0"},
    {0x0C, SDL_SCANCODE_MINUS, "Minus"}, {0x0D, SDL_SCANCODE_EQUALS, "Equals"},
    {0x0E, SDL_SCANCODE_BACKSPACE, "Backspace"}, {0x0F, SDL_SCANCODE_TAB, "Tab"},
    {0x10, SDL_SCANCODE_Q, "Q"}, {0x11, SDL_SCANCODE_W, "W"}, {0x12, SDL_SCANCODE_E, "E"},
    {0x13, SDL_SCANCODE_R, "R"}, {0x14, SDL_SCANCODE_T, "T"}, {0x15, SDL_SCANCODE_Y, "Y"},
    {0x16, SDL_SCANCODE_U, "U"}, {0x17, SDL_SCANCODE_I, "I"}, {0x18, SDL_SCANCODE_O, "O"},
    {0x19, SDL_SCANCODE_P, "P"},
    {0x1A, SDL_SCANCODE_LEFTBRACKET, "LBracket"}, {0x1B, SDL_SCANCODE_RIGHTBRACKET, "RBracket"},
    {0x1C, SDL_SCANCODE_RETURN, "Return"}, {0x1D, SDL_SCANCODE_LCTRL, "LCtrl"},
    {0x1E, SDL_SCANCODE_A, "A"}, {0x1F, SDL_SCANCODE_S, "S"}, {0x20, SDL_SCANCODE_D, "D"},
    {0x21, SDL_SCANCODE_F, "F"}, {0x22, SDL_SCANCODE_G, "G"}, {0x23, SDL_SCANCODE_H, "H"},
    {0x24, SDL_SCANCODE_J, "J"}, {0x25, SDL_SCANCODE_K, "K"}, {0x26, SDL_SCANCODE_L, "L"},
    {0x27, SDL_SCANCODE_SEMICOLON, "Semicolon"}, {0x28, SDL_SCANCODE_APOSTROPHE, "Apostrophe"},
    {0x29, SDL_SCANCODE_GRAVE, "Grave"}, {0x2A, SDL_SCANCODE_LSHIFT, "LShift"},
    {0x2B, SDL_SCANCODE_BACKSLASH, "Backslash"},
    {0x2C, SDL_SCANCODE_Z, "Z"}, {0x2D, SDL_SCANCODE_X, "X"}, {0x2E, SDL_SCANCODE_C, "C"},
    {0x2F, SDL_SCANCODE_V, "V"}, {0x30, SDL_SCANCODE_B, "B"}, {0x31, SDL_SCANCODE_N, "N"},
    {0x32, SDL_SCANCODE_M, "M"},
    {0x33, SDL_SCANCODE_COMMA, "Comma"}, {0x34, SDL_SCANCODE_PERIOD, "Period"},
    {0x35, SDL_SCANCODE_SLASH, "Slash"}, {0x36, SDL_SCANCODE_RSHIFT, "RShift"},
    {0x37, SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"}, {0x38, SDL_SCANCODE_LALT, "LAlt"},
    {0x39, SDL_SCANCODE_SPACE, "Space"}, {0x3A, SDL_SCANCODE_CAPSLOCK, "CapsLock"},
    {0x3B, SDL_SCANCODE_F1, "F1"}, {0x3C, SDL_SCANCODE_F2, "F2"}, {0x3D, SDL_SCANCODE_F3, "F3"},
    {0x3E, SDL_SCANCODE_F4, "F4"}, {0x3F, SDL_SCANCODE_F5, "F5"}, {0x40, SDL_SCANCODE_F6, "F6"},
    {0x41, SDL_SCANCODE_F7, "F7"}, {0x42, SDL_SCANCODE_F8, "F8"}, {0x43, SDL_SCANCODE_F9, "F9"},
    {0x44, SDL_SCANCODE_F10, "F10"},
    {0x45, SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"}, {0x46, SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
    {0x47, SDL_SCANCODE_KP_7, "Numpad7"}, {0x48, SDL_SCANCODE_KP_8, "Numpad8"},
    {0x49, SDL_SCANCODE_KP_9, "Numpad9"}, {0x4A, SDL_SCANCODE_KP_MINUS, "NumpadMinus"},
    {0x4B, SDL_SCANCODE_KP_4, "Numpad4"}, {0x4C, SDL_SCANCODE_KP_5, "Numpad5"},
    {0x4D, SDL_SCANCODE_KP_6, "Numpad6"}, {0x4E, SDL_SCANCODE_KP_PLUS, "NumpadPlus"},
    {0x4F, SDL_SCANCODE_KP_1, "Numpad1"}, {0x50, SDL_SCANCODE_KP_2, "Numpad2"},
    {0x51, SDL_SCANCODE_KP_3, "Numpad3"}, {0x52, SDL_SCANCODE_KP_0, "Numpad0"},
    {0x53, SDL_SCANCODE_KP_PERIOD, "NumpadPeriod"}, {0x56, SDL_SCANCODE_NONUSBACKSLASH, "Oem102"},
    {0x57, SDL_SCANCODE_F11, "F11"}, {0x58, SDL_SCANCODE_F12, "F12"},
    {0x9C, SDL_SCANCODE_KP_ENTER, "NumpadEnter"}, {0x9D, SDL_SCANCODE_RCTRL, "RCtrl"},
    {0xB5, SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"}, {0xB7, SDL_SCANCODE_PRINTSCREEN, "PrintScreen"},
    {0xB8, SDL_SCANCODE_RALT, "RAlt"}, {0xC5, SDL_SCANCODE_PAUSE, "Pause"},
    {0xC7, SDL_SCANCODE_HOME, "Home"}, {0xC8, SDL_SCANCODE_UP, "Up"},
    {0xC9, SDL_SCANCODE_PAGEUP, "PageUp"}, {0xCB, SDL_SCANCODE_LEFT, "Left"},
    {0xCD, SDL_SCANCODE_RIGHT, "Right"}, {0xCF, SDL_SCANCODE_END, "End"},
    {0xD0, SDL_SCANCODE_DOWN, "Down"}, {0xD1, SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {0xD2, SDL_SCANCODE_INSERT, "Insert"}, {0xD3, SDL_SCANCODE_DELETE, "Delete"},
    {0xDB, SDL_SCANCODE_LGUI, "LWin"}, {0xDC, SDL_SCANCODE_RGUI, "RWin"},
    {0xDD, SDL_SCANCODE_APPLICATION, "Menu"},
};
// clang-format on

const struct {
    // Second names for codes already in Keys. They work for lookup by name only; DikName answers
    // with the Keys spelling, so "Enter" finds 0x1C but 0x1C is named "Return".
    const char* alias;
    int dik;
} Aliases[] = {
    {"Escape", 0x01}, {"Enter", 0x1C}, {"PgUp", 0xC9}, {"PgDn", 0xD1},  {"Prior", 0xC9},
    {"Next", 0xD1},   {"Ctrl", 0x1D},  {"Alt", 0x38},  {"Shift", 0x2A}, {"KpEnter", 0x9C},
};

}   // namespace

int DikFromSdlScancode(int sdlScancode)
{
    for (const KeyEntry& k : Keys)
        if ((int)k.sdl == sdlScancode) return k.dik;
    // Safe to pass straight to InputFeedKey, which ignores code 0, so a key missing from the table
    // changes nothing.
    return 0;
}

int SdlScancodeFromDik(int dik)
{
    for (const KeyEntry& k : Keys)
        if (k.dik == dik) return (int)k.sdl;
    return (int)SDL_SCANCODE_UNKNOWN;
}

const char* DikName(int dik)
{
    for (const KeyEntry& k : Keys)
        if (k.dik == dik) return k.name;
    return "";
}

// The main names are searched before the aliases, so an alias equal to a name in Keys would never
// be reached.
int DikFromName(const char* name)
{
    if (!name || !*name) return -1;
    for (const KeyEntry& k : Keys)
        if (strcasecmp(k.name, name) == 0) return k.dik;
    for (const auto& a : Aliases)
        if (strcasecmp(a.alias, name) == 0) return a.dik;
    return -1;
}

// ---- The fed state -----------------------------------------------------------------

namespace {

// Indexed by scan code; 0x80 means down and 0 means up, the form in which InputGetKeyboardState
// hands the bytes out.
uint8_t KeyBytes[256];
// Running totals that reads do not reset. A caller that wants the motion since its last read must
// subtract the earlier record.
int32_t MouseAccumX = 0, MouseAccumY = 0;
uint8_t MouseButtonBytes[2];

// The stick driven by the script and tests. There is one such state, shared by every device
// created with virtualStick set.
struct VirtualStick {
    bool present = false;
    int axis[2] = {};   // -1000..1000
    uint8_t buttons[32] = {};
    // A loss not yet reported. The next read of a virtual device takes it and moves it into that
    // device's own lost flag.
    bool lostPending = false;
} Stick;

// One pending result for each step. Static storage starts at zero, which is DI_OK, so nothing
// fails until a fault is injected.
DIResult Faults[(int)InputStep::Count];

// Takes the pending result and clears it, so an injected fault hits exactly one call. Call it once
// per operation, since a second call would answer DI_OK.
DIResult Fault(InputStep step)
{
    DIResult r = Faults[(int)step];
    Faults[(int)step] = DI_OK;
    return r;
}

}   // namespace

void InjectInputFault(InputStep step, DIResult code)
{
    // Count is the table's size and not a step, so it must not be used as an index.
    if (step < InputStep::Count) Faults[(int)step] = code;
}

void ClearInputFaults()
{
    for (auto& f : Faults) f = DI_OK;
}

void InputFeedKey(int dik, bool down)
{
    if (dik > 0 && dik < 256) KeyBytes[dik] = down ? 0x80 : 0;
}

// Adds in unsigned arithmetic because signed overflow is undefined in C++. From 2147483647, a
// motion of 1 gives -2147483648, and a wrapping subtraction of two readings still yields 1.
void InputFeedMouseMotion(int dx, int dy)
{
    // The device axes wrap like the 32-bit values they are.
    MouseAccumX = (int32_t)((uint32_t)MouseAccumX + (uint32_t)dx);
    MouseAccumY = (int32_t)((uint32_t)MouseAccumY + (uint32_t)dy);
}

void InputFeedMouseButton(int button, bool down)
{
    if (button >= 0 && button < 2) MouseButtonBytes[button] = down ? 0x80 : 0;
}

void InputFeedJoystickPresent(bool present)
{
    // Remember the unplugging itself. If the stick is detached and attached again between two
    // reads, present is true once more, and only this flag makes the next read report the loss.
    if (Stick.present && !present) Stick.lostPending = true;
    Stick.present = present;
}

void InputFeedJoystickAxis(int axis, int value)
{
    if (axis < 0 || axis > 1) return;
    // Clamping to the range that Scale is given keeps the scaled result between the device's
    // minimum and maximum.
    if (value < -1000) value = -1000;
    if (value > 1000) value = 1000;
    Stick.axis[axis] = value;
}

void InputFeedJoystickButton(int button, bool down)
{
    if (button >= 0 && button < 32) Stick.buttons[button] = down ? 0x80 : 0;
}

void InputFeedJoystickLost() { Stick.lostPending = true; }

// Clears the fed state only. Device objects keep their acquired and lost flags, and injected
// faults stay until used or cleared by ClearInputFaults.
void InputResetState()
{
    memset(KeyBytes, 0, sizeof KeyBytes);
    MouseAccumX = MouseAccumY = 0;
    memset(MouseButtonBytes, 0, sizeof MouseButtonBytes);
    Stick = VirtualStick{};
}

// Returns the live array, not a copy, so later feeds show through the pointer.
const uint8_t* InputKeyState() { return KeyBytes; }

// ---- SDL events ----------------------------------------------------------------------

// Events the input script pushes carry a mark: their state is set when the
// script plays them, so the observer must not count them a second time.
constexpr Uint8 ScriptKeyMark2 = 0x5C, ScriptKeyMark3 = 0xA7;
constexpr Uint32 ScriptMouseId = 0x5CA70001u;

// Both functions have external linkage because the input script declares and calls MarkScriptEvent
// from its own file. Observe needs IsScriptEvent before its definition below.
bool IsScriptEvent(const SDL_Event& e);
void MarkScriptEvent(SDL_Event* e);

// Key events have no device id to mark, so two padding bytes carry the mark; mouse events use
// their which field. Other event types, such as typed text, are left unchanged.
void MarkScriptEvent(SDL_Event* e)
{
    if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) {
        e->key.padding2 = ScriptKeyMark2;
        e->key.padding3 = ScriptKeyMark3;
    } else if (e->type == SDL_MOUSEMOTION) {
        e->motion.which = ScriptMouseId;
    } else if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
        e->button.which = ScriptMouseId;
    }
}

namespace {

// Runs for events passed to the SDL observer. A repeated key-down only writes 0x80 again, so key
// repeat needs no special case.
void Observe(const SDL_Event& e, void*)
{
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (IsScriptEvent(e)) break;   // the script has already set the state
        InputFeedKey(DikFromSdlScancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        // SDL can make mouse events out of touches; these carry SDL_TOUCH_MOUSEID and must not
        // move the device axes.
        if (e.motion.which == SDL_TOUCH_MOUSEID || e.motion.which == ScriptMouseId) break;
        InputFeedMouseMotion(e.motion.xrel, e.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.which == ScriptMouseId) break;
        // Only left and right have a place in the fed state; other buttons fall through both
        // tests.
        if (e.button.button == SDL_BUTTON_LEFT) InputFeedMouseButton(0, e.type == SDL_MOUSEBUTTONDOWN);
        if (e.button.button == SDL_BUTTON_RIGHT) InputFeedMouseButton(1, e.type == SDL_MOUSEBUTTONDOWN);
        break;
    default: break;
    }
}

// True once SDL's joystick subsystem has started here. While it is false, real sticks are neither
// counted nor opened.
bool JoystickSubsystem = false;

}   // namespace

bool IsScriptEvent(const SDL_Event& e)
{
    // SDL_Event is a union, so the type must be checked before the key padding is read; in another
    // event those bytes mean something else.
    return (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.padding2 == ScriptKeyMark2 &&
           e.key.padding3 == ScriptKeyMark3;
}

// ---- Devices ------------------------------------------------------------------------

struct InputSystem {
    int devices = 0;
};

struct InputDevice {
    InputDeviceKind kind = InputDeviceKind::Keyboard;
    bool setup = false;
    bool acquired = false;
    bool virtualStick = false;
    bool lost = false;
    SDL_Joystick* sdl = nullptr;
    int32_t rangeMin[2] = {0, 0};
    int32_t rangeMax[2] = {65535, 65535};
};

struct InputEffect {
    InputDevice* device = nullptr;
};

InputSystem* InputCreate(HINSTANCE, DIResult* result)
{
    DIResult r = Fault(InputStep::Create);
    // The fault is tested before anything is registered, so a failed create leaves no observer
    // behind.
    if (result) *result = r;
    if (r != DI_OK) return nullptr;
    AddSdlEventObserver(Observe, nullptr);
    // Real sticks only outside headless runs, so unattended runs stay repeatable.
    if (!Headless().headless && !JoystickSubsystem) JoystickSubsystem = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return new InputSystem;
}

void InputRelease(InputSystem* system)
{
    if (!system) return;
    // The function and user pointer are the same pair that InputCreate registered.
    RemoveSdlEventObserver(Observe, nullptr);
    delete system;
}

InputDevice* InputCreateDevice(InputSystem* system, InputDeviceKind kind, DIResult* result)
{
    DIResult r = DIERR_GENERIC;
    if (system) {
        r = Fault(kind == InputDeviceKind::Mouse ? InputStep::CreateMouse : InputStep::CreateKeyboard);
        // Replaces the result taken above, so a joystick request always fails here; sticks need an
        // index, which this call does not have.
        if (kind == InputDeviceKind::Joystick) r = DIERR_DEVICENOTREG;   // sticks through InputCreateJoystick
    }
    if (result) *result = r;
    if (r != DI_OK) return nullptr;
    InputDevice* d = new InputDevice;
    d->kind = kind;
    ++system->devices;
    return d;
}

DIResult InputSetup(InputDevice* device, HWND)
{
    if (!device) return DIERR_GENERIC;
    InputStep step = device->kind == InputDeviceKind::Keyboard ? InputStep::KeyboardSetup
                     : device->kind == InputDeviceKind::Mouse  ? InputStep::MouseSetup
                                                               : InputStep::JoystickSetup;
    DIResult r = Fault(step);
    if (r == DI_OK) device->setup = true;
    return r;
}

namespace {

bool StickAttached(const InputDevice* d)
{
    if (d->virtualStick) return Stick.present;
    // A device without an SDL handle that is not the virtual stick counts as detached.
    return d->sdl && SDL_JoystickGetAttached(d->sdl);
}

}   // namespace

DIResult InputAcquire(InputDevice* device)
{
    if (!device) return DIERR_GENERIC;
    InputStep step = device->kind == InputDeviceKind::Keyboard ? InputStep::KeyboardAcquire
                     : device->kind == InputDeviceKind::Mouse  ? InputStep::MouseAcquire
                                                               : InputStep::JoystickAcquire;
    DIResult r = Fault(step);
    if (r != DI_OK) return r;
    if (device->kind == InputDeviceKind::Joystick) {
        // A failed acquire leaves the lost flag set, so reads go on answering DIERR_INPUTLOST
        // until the stick is back and acquired.
        if (!StickAttached(device)) return DIERR_INPUTLOST;
        device->lost = false;
    }
    // Full screen, the pointer is captured so that motion past the screen's
    // edge still counts; in a window it stays free to leave.
    if (device->kind == InputDeviceKind::Mouse && !Headless().headless && SdlMainWindow() && !DisplayWindowed())
        SDL_SetRelativeMouseMode(SDL_TRUE);
    device->acquired = true;
    return DI_OK;
}

// Frees the pointer only if this mouse was acquired. Unacquiring twice is harmless and also
// answers DI_OK.
DIResult InputUnacquire(InputDevice* device)
{
    if (!device) return DIERR_GENERIC;
    if (device->kind == InputDeviceKind::Mouse && device->acquired && SdlMainWindow())
        SDL_SetRelativeMouseMode(SDL_FALSE);
    device->acquired = false;
    return DI_OK;
}

void InputReleaseDevice(InputDevice* device)
{
    if (!device) return;
    // Unacquire first, so that a captured pointer is let go before the device disappears.
    if (device->acquired) InputUnacquire(device);
    if (device->sdl) SDL_JoystickClose(device->sdl);
    delete device;
}

InputDeviceKind InputKindOf(const InputDevice* device) { return device ? device->kind : InputDeviceKind::Keyboard; }

DIResult InputGetKeyboardState(InputDevice* keyboard, uint8_t state[256])
{
    if (!keyboard || keyboard->kind != InputDeviceKind::Keyboard || !state) return DIERR_GENERIC;
    if (!keyboard->acquired) return DIERR_NOTACQUIRED;
    memcpy(state, KeyBytes, 256);
    return DI_OK;
}

DIResult InputGetMouseState(InputDevice* mouse, MouseRecord* record)
{
    if (!mouse || mouse->kind != InputDeviceKind::Mouse || !record) return DIERR_GENERIC;
    // The fault comes before the acquired test, so an injected read error shows even on a mouse
    // that is not acquired.
    DIResult r = Fault(InputStep::MouseRead);
    if (r != DI_OK) return r;
    if (!mouse->acquired) return DIERR_NOTACQUIRED;
    record->x = MouseAccumX;
    record->y = MouseAccumY;
    record->z = 0;
    record->buttons[0] = MouseButtonBytes[0];
    record->buttons[1] = MouseButtonBytes[1];
    record->buttons[2] = record->buttons[3] = 0;
    return DI_OK;
}

int InputJoystickCount()
{
    int n = Stick.present ? 1 : 0;
    if (JoystickSubsystem) {
        int real = SDL_NumJoysticks();
        if (real > 0) n += real;
    }
    return n;
}

DIResult InputEnumJoysticks(int* count)
{
    DIResult r = Fault(InputStep::EnumJoysticks);
    // The count is written on failure too, as 0, so the caller never sees an old value.
    if (count) *count = r == DI_OK ? InputJoystickCount() : 0;
    return r;
}

DIResult InputQueryPollInterface(InputDevice* joystick)
{
    if (!joystick || joystick->kind != InputDeviceKind::Joystick) return DIERR_GENERIC;
    return Fault(InputStep::QueryJoystick2);
}

InputDevice* InputCreateJoystick(InputSystem* system, int index, DIResult* result)
{
    DIResult r = system ? Fault(InputStep::CreateJoystick) : DIERR_GENERIC;
    InputDevice* d = nullptr;
    if (r == DI_OK) {
        // The virtual stick, when present, takes index 0 and moves the real ones up by one. Index
        // 2 then opens SDL stick 1; without it, index 2 opens SDL stick 2.
        if (Stick.present && index == 0) {
            d = new InputDevice;
            d->virtualStick = true;
            // A loss from before this device existed must not fail its first read.
            Stick.lostPending = false;
        } else {
            int real = index - (Stick.present ? 1 : 0);
            SDL_Joystick* j =
                (JoystickSubsystem && real >= 0 && real < SDL_NumJoysticks()) ? SDL_JoystickOpen(real) : nullptr;
            if (j) {
                d = new InputDevice;
                d->sdl = j;
            } else {
                r = DIERR_DEVICENOTREG;
            }
        }
    }
    if (d) d->kind = InputDeviceKind::Joystick;
    if (result) *result = r;
    return d;
}

DIResult InputSetAxisRange(InputDevice* joystick, int offset, int32_t minimum, int32_t maximum)
{
    if (!joystick || joystick->kind != InputDeviceKind::Joystick) return DIERR_GENERIC;
    DIResult r = Fault(InputStep::JoystickRange);
    if (r != DI_OK) return r;
    // The offsets are those of x and y in JoystickStateRecord. Other offsets, and a minimum not
    // below the maximum, are refused and leave the old range in place.
    int axis = offset == 0 ? 0 : offset == 4 ? 1 : -1;
    if (axis < 0 || minimum >= maximum) return DIERR_GENERIC;
    joystick->rangeMin[axis] = minimum;
    joystick->rangeMax[axis] = maximum;
    return DI_OK;
}

DIResult InputPoll(InputDevice* joystick)
{
    if (!joystick || joystick->kind != InputDeviceKind::Joystick) return DIERR_GENERIC;
    DIResult r = Fault(InputStep::JoystickPoll);
    if (r != DI_OK) return r;
    // Refreshes SDL's joystick values for the read that follows. The virtual stick needs no
    // refresh, because its reads use the fed state directly.
    if (joystick->sdl) SDL_JoystickUpdate();
    return DI_OK;
}

namespace {

// Maps lo..hi linearly onto minimum..maximum, dropping the fraction of the quotient. A stick value
// of 500 in -1000..1000 with range 0..65535 gives 1500 * 65535 / 2000 = 49151. The product is
// 64-bit because a full-scale value times a wide range overflows 32 bits.
int32_t Scale(int64_t value, int64_t lo, int64_t hi, int32_t minimum, int32_t maximum)
{
    return (int32_t)(minimum + (value - lo) * ((int64_t)maximum - minimum) / (hi - lo));
}

}   // namespace

DIResult InputGetJoystickState(InputDevice* joystick, JoystickStateRecord* state)
{
    if (!joystick || joystick->kind != InputDeviceKind::Joystick || !state) return DIERR_GENERIC;
    DIResult r = Fault(InputStep::JoystickRead);
    if (r != DI_OK) return r;
    // Turns the one-time event into this device's lasting lost flag, which only a successful
    // InputAcquire clears.
    if (joystick->virtualStick && Stick.lostPending) {
        Stick.lostPending = false;
        joystick->lost = true;
    }
    if (!StickAttached(joystick)) joystick->lost = true;
    // Checked before the acquired test: losing the stick also clears acquired, and the caller must
    // keep seeing DIERR_INPUTLOST rather than DIERR_NOTACQUIRED. The out record stays untouched on
    // either error.
    if (joystick->lost) {
        joystick->acquired = false;
        return DIERR_INPUTLOST;
    }
    if (!joystick->acquired) return DIERR_NOTACQUIRED;
    *state = JoystickStateRecord{};
    if (joystick->virtualStick) {
        for (int a = 0; a < 2; ++a) {
            int32_t v = Scale(Stick.axis[a], -1000, 1000, joystick->rangeMin[a], joystick->rangeMax[a]);
            (a == 0 ? state->x : state->y) = v;
        }
        memcpy(state->buttons, Stick.buttons, sizeof state->buttons);
    } else {
        for (int a = 0; a < 2; ++a) {
            int32_t v = Scale(SDL_JoystickGetAxis(joystick->sdl, a), -32768, 32767, joystick->rangeMin[a],
                              joystick->rangeMax[a]);
            (a == 0 ? state->x : state->y) = v;
        }
        int n = SDL_JoystickNumButtons(joystick->sdl);
        // The record holds 32 buttons, so further ones are dropped; those the stick lacks stay 0
        // from the reset above.
        for (int b = 0; b < n && b < 32; ++b) state->buttons[b] = SDL_JoystickGetButton(joystick->sdl, b) ? 0x80 : 0;
    }
    return DI_OK;
}

InputEffect* InputCreateConstantForce(InputDevice* joystick, int32_t)
{
    // Force feedback is not driven; the effect is a handle that does nothing.
    if (!joystick || joystick->kind != InputDeviceKind::Joystick) return nullptr;
    InputEffect* e = new InputEffect;
    // Only a reference: releasing the effect frees the handle and leaves the joystick device
    // alone.
    e->device = joystick;
    return e;
}

DIResult InputStartEffect(InputEffect* effect) { return effect ? DI_OK : DIERR_GENERIC; }

void InputReleaseEffect(InputEffect* effect) { delete effect; }
