// Inside the platform layer and the device code: the SDL window behind an HWND
// and a look at the raw SDL events as the pump takes them. The only header that
// includes SDL; never include it from a header outside src/platform.
#pragma once
#include <SDL.h>
#include "platform/win.h"

// A window of the platform layer. Destroyed windows stay allocated (marked
// dead) until exit so that stale handles compare and test safely.
struct PlatformWindow {
    char className[64] = {};
    char title[64] = {};
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    SDL_Window* sdl = nullptr;
    bool alive = true;
    bool destroying = false;   // WM_DESTROY is being sent
    bool visible = false;
    bool minimized = false;
    bool foreign = false;   // stands for the window of another process
};

// The SDL window of hwnd; null for windows without one (tests, before creation).
SDL_Window* SdlWindowOf(HWND hwnd);

// The one SDL-backed window of the process, or null.
HWND SdlMainWindow();

// Observers see every SDL event the pump takes (keyboard, mouse, joystick,
// window, text) before it becomes a message. They may not pump events
// themselves. Up to 8 observers; adding the same one twice is ignored.
using SdlEventObserver = void (*)(const SDL_Event& event, void* user);
void AddSdlEventObserver(SdlEventObserver observer, void* user);
void RemoveSdlEventObserver(SdlEventObserver observer, void* user);

// Video and audio subsystems started once, with the headless drivers chosen
// first when ROVGAME_HEADLESS is set. 1 when SDL video is usable.
int EnsureSdlVideo();
int EnsureSdlAudio();

// Pumps SDL's events into the message queue (PeekMessage and GetMessage call it).
void PumpSdlEvents();

// Waits up to ms for an SDL event (without taking it); returns at once when
// SDL video is not running.
void WaitSdlEvent(int ms);

// The program itself is about to change its window (show, hide, size, full
// screen, a box over it). The focus the window manager takes away because of
// it is no focus loss of the player's: it is not reported, and the window asks
// for the focus back once the change has settled.
void NoteWindowChange();
// Tests: no change of the program's is settling any more.
void ForgetWindowChanges();

// Inside the platform layer.
bool ClockIsFixed();
bool PlatformWindowAlive(HWND hwnd);
void DropMessagesOf(HWND hwnd);
// The virtual-key code of an SDL key (0 for keys the program has no code for).
WPARAM VirtualKeyOf(SDL_Keycode key);
// Typed UTF-8 text to the character messages of hwnd: single Big5 bytes as
// WM_CHAR, two-byte Big5 characters as WM_IME_CHAR (lead byte in bits 8..15).
void PostTextMessages(HWND hwnd, const char* utf8);
