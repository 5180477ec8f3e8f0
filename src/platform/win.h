// The small system API that the shell and the subsystems call in place of
// the original platform's: window messages, time, message boxes.
// Values of message, key and command constants are those the program uses.
#pragma once
#include <cstddef>
#include <cstdint>

using BOOL = int;
using UINT = uint32_t;
using DWORD = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct PlatformWindow;   // one window, owned by the platform layer
using HWND = PlatformWindow*;
using HINSTANCE = void*;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
};

// Messages
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_IME_CHAR = 0x0286;
constexpr UINT WM_USER = 0x0400;

// WM_SIZE kinds
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
constexpr WPARAM SIZE_MAXSHOW = 3;
constexpr WPARAM SIZE_MAXHIDE = 4;

// WM_SYSCOMMAND codes
constexpr WPARAM SC_MOUSEMENU = 0xF090;
constexpr WPARAM SC_TASKLIST = 0xF130;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;

// Virtual keys
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_F1 = 0x70;
constexpr WPARAM VK_F8 = 0x77;
constexpr WPARAM VK_F12 = 0x7B;

// ShowWindow
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// MessageBox
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr int IDOK = 1;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Message queue. SendMessage calls the window procedure directly.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void PostQuitMessage(int code);
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
// Pumps the platform's events into the queue first, then looks at its head.
BOOL PeekMessage(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
// Blocks (pumping events) until a message is there; 0 for WM_QUIT.
BOOL GetMessage(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// WM_CLOSE destroys the window (which sends WM_DESTROY); everything else returns 0.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Drops every queued message (tests).
void ResetMessageQueue();
size_t QueuedMessageCount();

// Windows. The platform has one real window; more may be made for tests.
HWND CreatePlatformWindow(const char* className, const char* title, int width, int height, WNDPROC proc,
                          HINSTANCE instance);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
// 1 while the window is minimised (by ShowWindow or by the desktop).
BOOL IsIconic(HWND hwnd);
// The window of that class and title, if one exists in this process.
HWND FindWindow(const char* className, const char* title);
WNDPROC GetWindowProc(HWND hwnd);

// Time: milliseconds since start, unsigned, wraps. ROVGAME_FIXED_CLOCK makes
// it advance only through AdvanceFixedClock (35 ms a frame).
DWORD timeGetTime();
void Sleep(DWORD ms);
// Waits up to ms for the next frame: returns early when an input event arrives;
// with the fixed clock it only moves the clock on by ms.
void WaitForEvents(DWORD ms);
void SetClockOverride(bool fixed, DWORD startValue);   // tests and headless runs
void AdvanceFixedClock(DWORD ms);

// Message boxes: text and caption are Big5; shown as UTF-8. Headless: written to
// stderr, answered at once with the first button's result (or the test hook's).
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
using MessageBoxHook = int (*)(const char* text, const char* caption, UINT type);
void SetMessageBoxHook(MessageBoxHook hook);
void MessageBeep(UINT type);

// Headless mode and its settings (environment, read once).
struct HeadlessSettings {
    bool headless = false;     // ROVGAME_HEADLESS=1
    long frames = -1;          // ROVGAME_FRAMES=N, -1 = no limit
    bool fixedClock = false;   // ROVGAME_FIXED_CLOCK=1
    bool haveSeed = false;     // ROVGAME_SEED=N
    uint32_t seed = 0;
    long memWatch = 0;   // ROVGAME_MEMWATCH=N: the allocator's figures every N frames
};
const HeadlessSettings& Headless();
void ReloadHeadlessSettings();   // tests change the environment

// Single instance: a lock file in the user's runtime folder; 0 when another copy holds it.
BOOL AcquireInstanceLock(const char* name);
void ReleaseInstanceLock();

// Big5 text to UTF-8 at the platform's edges (message boxes, stderr, window title).
size_t Big5ToUtf8(const char* big5, char* out, size_t outSize);
