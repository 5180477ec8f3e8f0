// The input devices beneath cDINPUT: the keyboard as 256 bytes by DirectInput
// scan-code values, the mouse as accumulated device motion plus two buttons,
// and one joystick. No SDL in this header.
//
// The device state is fed from three places: SDL events (the window's event
// pump, through an observer), the headless input script, and tests (the
// Feed calls). The reads below see whatever was fed last.
#pragma once
#include <cstdint>
#include "platform/win.h"

// Scan codes by name (the values the key bindings and action table hold).
constexpr int DIK_ESCAPE = 0x01;
constexpr int DIK_1 = 0x02;
constexpr int DIK_0 = 0x0B;
constexpr int DIK_BACK = 0x0E;
constexpr int DIK_TAB = 0x0F;
constexpr int DIK_Q = 0x10;
constexpr int DIK_RETURN = 0x1C;
constexpr int DIK_LCONTROL = 0x1D;
constexpr int DIK_A = 0x1E;
constexpr int DIK_LSHIFT = 0x2A;
constexpr int DIK_Z = 0x2C;
constexpr int DIK_RSHIFT = 0x36;
constexpr int DIK_LMENU = 0x38;
constexpr int DIK_SPACE = 0x39;
constexpr int DIK_F1 = 0x3B;
constexpr int DIK_NUMPAD7 = 0x47;
constexpr int DIK_NUMPAD8 = 0x48;
constexpr int DIK_NUMPAD9 = 0x49;
constexpr int DIK_SUBTRACT = 0x4A;
constexpr int DIK_NUMPAD4 = 0x4B;
constexpr int DIK_NUMPAD6 = 0x4D;
constexpr int DIK_ADD = 0x4E;
constexpr int DIK_NUMPAD1 = 0x4F;
constexpr int DIK_NUMPAD2 = 0x50;
constexpr int DIK_NUMPAD3 = 0x51;
constexpr int DIK_NUMPAD0 = 0x52;
constexpr int DIK_F11 = 0x57;
constexpr int DIK_F12 = 0x58;
constexpr int DIK_NUMPADENTER = 0x9C;
constexpr int DIK_RCONTROL = 0x9D;
constexpr int DIK_RMENU = 0xB8;
constexpr int DIK_HOME = 0xC7;
constexpr int DIK_UP = 0xC8;
constexpr int DIK_PRIOR = 0xC9;
constexpr int DIK_LEFT = 0xCB;
constexpr int DIK_RIGHT = 0xCD;
constexpr int DIK_END = 0xCF;
constexpr int DIK_DOWN = 0xD0;
constexpr int DIK_NEXT = 0xD1;

// The one table between SDL scancodes and scan codes (both positional).
int DikFromSdlScancode(int sdlScancode);   // 0 when the key has no scan code
int SdlScancodeFromDik(int dik);           // 0 (SDL_SCANCODE_UNKNOWN) when none
// Names used by the input script: "Esc", "Return", "A", "Numpad8", "F1", ...
const char* DikName(int dik);        // "" when the code has no name
int DikFromName(const char* name);   // case-insensitive; -1 when unknown

// Results of the device calls.
using DIResult = uint32_t;
constexpr DIResult DI_OK = 0;
constexpr DIResult DIERR_GENERIC = 0x80004005u;
constexpr DIResult DIERR_NOTACQUIRED = 0x8007000Cu;
constexpr DIResult DIERR_INPUTLOST = 0x8007001Eu;
constexpr DIResult DIERR_DEVICENOTREG = 0x80040154u;

// The mouse record as the mouse device delivers it: absolute device axes
// (accumulated motion) and the first two buttons, bit 7 = down.
struct MouseRecord {
    int32_t x = 0, y = 0, z = 0;
    uint8_t buttons[4] = {};
};

// The joystick state record: 80 bytes, x at 0, y at 4, buttons at 48.
struct JoystickStateRecord {
    int32_t x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
    int32_t slider[2] = {};
    uint32_t pov[4] = {};
    uint8_t buttons[32] = {};
};
static_assert(sizeof(JoystickStateRecord) == 80, "joystick state is 80 bytes");

enum class InputDeviceKind { Keyboard, Mouse, Joystick };
struct InputSystem;   // the input object (one in the game)
struct InputDevice;   // one device made from it
struct InputEffect;   // a force effect (does nothing)

// Each step may be made to fail (tests): the next call of that step answers code.
// clang-format off
enum class InputStep {
    Create, CreateKeyboard, KeyboardSetup, KeyboardAcquire, CreateMouse, MouseSetup,
    MouseAcquire, MouseRead, EnumJoysticks, CreateJoystick, QueryJoystick2, JoystickSetup,
    JoystickRange, JoystickPoll, JoystickRead, JoystickAcquire, Count
};
// clang-format on
void InjectInputFault(InputStep step, DIResult code);   // DI_OK clears
void ClearInputFaults();

// The input object; registers the SDL observer when a window pump exists.
InputSystem* InputCreate(HINSTANCE instance, DIResult* result);
void InputRelease(InputSystem* system);
InputDevice* InputCreateDevice(InputSystem* system, InputDeviceKind kind, DIResult* result);
// Data format and cooperative level in one (the setup step of the device).
DIResult InputSetup(InputDevice* device, HWND window);
DIResult InputAcquire(InputDevice* device);
DIResult InputUnacquire(InputDevice* device);
void InputReleaseDevice(InputDevice* device);
InputDeviceKind InputKindOf(const InputDevice* device);

// Reads: DIERR_NOTACQUIRED while not acquired (the out record is left alone).
DIResult InputGetKeyboardState(InputDevice* keyboard, uint8_t state[256]);
DIResult InputGetMouseState(InputDevice* mouse, MouseRecord* record);

// Joysticks: attached ones in order, the virtual (script, test) one first.
int InputJoystickCount();
// The enumeration: the count of attached sticks (fails only when made to).
DIResult InputEnumJoysticks(int* count);
// The polling interface of a stick (the same device; fails only when made to).
DIResult InputQueryPollInterface(InputDevice* joystick);
InputDevice* InputCreateJoystick(InputSystem* system, int index, DIResult* result);
// The range the axis at byte offset 0 (x) or 4 (y) is scaled to.
DIResult InputSetAxisRange(InputDevice* joystick, int offset, int32_t minimum, int32_t maximum);
// Fetches fresh values from the stick; the lost state shows in the read.
DIResult InputPoll(InputDevice* joystick);
// DIERR_INPUTLOST after the stick went away (or was lost) until acquired again.
DIResult InputGetJoystickState(InputDevice* joystick, JoystickStateRecord* state);
InputEffect* InputCreateConstantForce(InputDevice* joystick, int32_t magnitude);
DIResult InputStartEffect(InputEffect* effect);
void InputReleaseEffect(InputEffect* effect);

// Feeding the device state.
void InputFeedKey(int dik, bool down);
void InputFeedMouseMotion(int dx, int dy);
void InputFeedMouseButton(int button, bool down);      // 0 left, 1 right
void InputFeedJoystickPresent(bool present);           // the virtual stick
void InputFeedJoystickAxis(int axis, int value);       // 0 x, 1 y: -1000..1000
void InputFeedJoystickButton(int button, bool down);   // 0..31
void InputFeedJoystickLost();                          // the next read answers INPUTLOST
void InputResetState();                                // everything up, motion 0, no virtual stick
const uint8_t* InputKeyState();                        // the fed keyboard (256 bytes)

// Headless test tool ROVGAME_INPUT=FILE (syntax at the top of inputscript.cpp).
// The main loop calls this at the start of every frame with the frame's number.
void FeedInputScript(unsigned long frameNumber);
// Parses a script text; on error writes "line N: reason" into error and
// returns 0 (the script is then not used).
int LoadInputScriptText(const char* text, char* error, size_t errorSize);
int LoadInputScriptFile(const char* path, char* error, size_t errorSize);
void ReloadInputScriptSettings();   // re-reads ROVGAME_INPUT (tests)
size_t InputScriptEventCount();     // events loaded (tests)
void ClearInputScript();
