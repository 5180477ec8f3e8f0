// The keyboard and mouse wrapper and the joystick with its silent force effect.
#include "shell/DInput.h"
#include <cstring>

cDINPUT DInput;

InputSystem* JoyInput = nullptr;
InputDevice* JoyDevice = nullptr;
InputDevice* JoyDevice2 = nullptr;
InputEffect* JoyEffect = nullptr;
JoystickStateRecord JoystickState;

cDINPUT::cDINPUT()
{
    DirectInput = nullptr;
    Keyboard = nullptr;
    Mouse = nullptr;
    MouseSpeed = 10;
    memset(KeyState, 0, sizeof KeyState);
    MouseOrigin[0] = MouseOrigin[1] = 0;
}

cDINPUT::~cDINPUT() { Release(); }

int cDINPUT::Init(HINSTANCE instance, HWND window)
{
    DIResult r = DI_OK;
    DirectInput = InputCreate(instance, &r);
    if (!DirectInput) {
        MessageBox(window, "Direct Input Failure!", "cDINPUT", MB_OK);
        return 1;
    }
    Keyboard = InputCreateDevice(DirectInput, InputDeviceKind::Keyboard, &r);
    if (!Keyboard || InputSetup(Keyboard, window) != DI_OK || InputAcquire(Keyboard) != DI_OK) {
        Release();
        return 1;
    }
    Mouse = InputCreateDevice(DirectInput, InputDeviceKind::Mouse, &r);
    if (!Mouse || InputSetup(Mouse, window) != DI_OK) {
        Release();
        return 1;
    }
    // The buffered mouse data and its notification event are never read, so
    // neither is set up.
    if (InputAcquire(Mouse) != DI_OK) {
        Release();
        return 1;
    }
    MouseRecord record;
    InputGetMouseState(Mouse, &record);
    MouseOrigin[0] = record.x;
    MouseOrigin[1] = record.y;
    return 0;
}

int cDINPUT::ReadKeyboard()
{
    // A failed read keeps the previous state.
    if (Keyboard) InputGetKeyboardState(Keyboard, KeyState);
    return 1;
}

int cDINPUT::KeyDown(int code) const
{
    if (code < 0 || code > 255) return 0;
    return KeyState[code] & 0x80;
}

void cDINPUT::PressKey(int code)
{
    if (code >= 0 && code <= 255) KeyState[code] |= 0x80;
}

int cDINPUT::ReadMouse(int* x, int* y)
{
    MouseRecord record;
    record = MouseRecord{};
    if (Mouse) InputGetMouseState(Mouse, &record);
    const int32_t speed = MouseSpeed >= 1 ? MouseSpeed : 1;
    // Products of device distance and speed are taken in 64 bits and cut back
    // to the 32-bit result.
    int32_t px = (int32_t)(((int64_t)(int32_t)((uint32_t)record.x - (uint32_t)MouseOrigin[0]) * speed) / 10);
    int32_t py = (int32_t)(((int64_t)(int32_t)((uint32_t)record.y - (uint32_t)MouseOrigin[1]) * speed) / 10);
    int buttons = 0;
    if (record.buttons[0] & 0x80) buttons |= 1;
    if (record.buttons[1] & 0x80) buttons |= 2;
    if (px < 0) {
        px = 0;
        MouseOrigin[0] = record.x;
    } else if (px > 639) {
        MouseOrigin[0] = record.x - 6390 / speed;
        px = 639;
    }
    if (py < 0) {
        py = 0;
        MouseOrigin[1] = record.y;
    } else if (py > 479) {
        MouseOrigin[1] = record.y - 4790 / speed;
        py = 479;
    }
    if (x) *x = px;
    if (y) *y = py;
    return buttons;
}

void cDINPUT::SetMousePos(int x, int y)
{
    if (x >= 640) x = 639;
    else if (x <= 0) x = 0;
    if (y >= 480) y = 479;
    else if (y <= 0) y = 0;
    MouseRecord record;
    if (Mouse) InputGetMouseState(Mouse, &record);
    const int32_t speed = MouseSpeed >= 1 ? MouseSpeed : 1;
    MouseOrigin[0] = record.x - (x / speed) * 10;
    MouseOrigin[1] = record.y - (y / speed) * 10;
}

void cDINPUT::SetMouseSpeed(double factor)
{
    // The reads divide by the speed: below 0.1 it is held at 0.1.
    int32_t speed = (int32_t)(factor * 10.0);
    MouseSpeed = speed >= 1 ? speed : 1;
}

void cDINPUT::Release()
{
    if (!DirectInput) return;
    if (Keyboard) {
        InputUnacquire(Keyboard);
        InputReleaseDevice(Keyboard);
        Keyboard = nullptr;
    }
    if (Mouse) {
        InputUnacquire(Mouse);
        InputReleaseDevice(Mouse);
        Mouse = nullptr;
    }
    // The joystick was made from this object; it cannot outlive it.
    if (JoyInput == DirectInput) ReleaseForceFeedback();
    InputRelease(DirectInput);
    DirectInput = nullptr;
}

int cDINPUT::FirstKeyDown() const
{
    for (int i = 0; i < 256; ++i)
        if (KeyState[i] & 0x80) return i;
    return 0;
}

// ---- The joystick ------------------------------------------------------------------

int JoystickEnumCallback(int deviceIndex, void*)
{
    DIResult r = DI_OK;
    InputDevice* d = InputCreateJoystick(JoyInput, deviceIndex, &r);
    if (!d) return 1;   // on to the next device
    JoyDevice = d;
    // The polling interface of the same device.
    JoyDevice2 = InputQueryPollInterface(d) == DI_OK ? d : nullptr;
    return 0;
}

int InitForceFeedback(HWND window, InputSystem* directInput)
{
    if (!directInput) return 0;
    JoyInput = directInput;
    int count = 0;
    if (InputEnumJoysticks(&count) != DI_OK) return 0;
    for (int i = 0; i < count; ++i)
        if (!JoystickEnumCallback(i, nullptr)) break;
    if (!JoyDevice) return 0;
    if (!JoyDevice2) {
        InputReleaseDevice(JoyDevice);
        JoyDevice = nullptr;
        return 0;
    }
    if (InputSetup(JoyDevice, window) != DI_OK) return 0;
    if (InputSetAxisRange(JoyDevice, 0, -1000, 1000) != DI_OK) return 0;
    if (InputSetAxisRange(JoyDevice, 4, -1000, 1000) != DI_OK) return 0;
    JoyEffect = InputCreateConstantForce(JoyDevice2, 0);   // magnitude 0: it never pushes
    return AcquireForceFeedback();
}

int AcquireForceFeedback()
{
    if (!JoyDevice) return 0;
    InputAcquire(JoyDevice);
    if (JoyEffect) InputStartEffect(JoyEffect);
    return 1;
}

int PollForceFeedback()
{
    if (!JoyDevice) return 1;
    DIResult last = DIERR_INPUTLOST;
    // One re-acquire per poll at most: after it the loop ends without a read.
    while (last == DIERR_INPUTLOST) {
        if (InputPoll(JoyDevice2) != DI_OK) return 0;
        last = InputGetJoystickState(JoyDevice, &JoystickState);
        if (last == DIERR_INPUTLOST) {
            DIResult a = InputAcquire(JoyDevice);
            if (a != DI_OK) return 0;
            last = a;
        }
    }
    return last == DI_OK ? 1 : 0;
}

void ReleaseForceFeedback()
{
    if (JoyEffect) {
        InputReleaseEffect(JoyEffect);
        JoyEffect = nullptr;
    }
    if (JoyDevice) {
        InputUnacquire(JoyDevice);
        InputReleaseDevice(JoyDevice);
        JoyDevice = nullptr;
    }
    JoyDevice2 = nullptr;   // the same device, already gone
    JoyInput = nullptr;
}
