// The keyboard and mouse wrapper, and the joystick with its (silent) force effect.
#pragma once
#include <cstdint>
#include "platform/input.h"
#include "platform/win.h"

class cDINPUT {
public:
    cDINPUT();
    ~cDINPUT();

    int Init(HINSTANCE instance, HWND window);   // 0 on success, 1 on failure
    int ReadKeyboard();
    int KeyDown(int code) const;   // 0x80 while down, else 0
    void PressKey(int code);
    int ReadMouse(int* x, int* y);   // returns button bits 1 left, 2 right
    void SetMousePos(int x, int y);
    void SetMouseSpeed(double factor);
    void Release();
    int FirstKeyDown() const;

    uint8_t KeyState[256];
    InputSystem* DirectInput;
    InputDevice* Keyboard;
    InputDevice* Mouse;
    int32_t MouseOrigin[2];
    int32_t MouseSpeed;   // the speed factor times ten
};

extern cDINPUT DInput;

// The joystick, opened by the input actions.
extern InputSystem* JoyInput;
extern InputDevice* JoyDevice;
extern InputDevice* JoyDevice2;
extern InputEffect* JoyEffect;
extern JoystickStateRecord JoystickState;

int InitForceFeedback(HWND window, InputSystem* directInput);
// Enumeration step: 1 to go on with the next device, 0 to stop.
int JoystickEnumCallback(int deviceIndex, void* context);
int AcquireForceFeedback();
int PollForceFeedback();
void ReleaseForceFeedback();
