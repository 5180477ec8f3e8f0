// The program's one SDL window and the translation of SDL events into the
// window messages the game handles.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include <iconv.h>
#include "platform/sdl_internal.h"

namespace {

// Keeps the list of program windows, at most one of which holds the real SDL window at a time, and
// turns SDL events into queued window messages. PumpSdlEvents drives it: observers see each event
// first, then Translate finds the target window and posts to it. ShowWindow reports its own
// changes through NoteWindowChange, so that focus losses they cause are held back for a while
// instead of reaching the game. Destroyed windows are marked dead but stay in the list, so an old
// handle still points at a record and can be recognised as dead.
std::vector<std::unique_ptr<PlatformWindow>> Windows;
// Not in Windows, so PlatformWindowAlive is false for it and calls such as ShowWindow do nothing;
// IsWindow accepts it by address.
PlatformWindow ForeignWindow;           // the window of another running copy
SDL_Window* SpareSdlWindow = nullptr;   // kept from a destroyed window, reused
bool VideoTried = false;
bool VideoUp = false;
// Whether the video driver can sleep until an event comes. SDL waits on the
// drivers without windows (dummy, offscreen) by polling every millisecond;
// their events come only from this thread, so a plain sleep does there.
bool EventsCanWake = false;
bool AudioTried = false;
bool AudioUp = false;

// Focus changes the program caused itself. The window manager answers a change
// some time later, so the quiet period starts at the first pump after it.
constexpr Uint32 kSettleMs = 750;
bool ChangePending = false;
Uint32 SettleUntil = 0;
// A focus loss was held back during the quiet period. PumpSdlEvents acts on it once the period
// ends, unless the focus returns or the window is minimised first.
bool RefocusWanted = false;

// SDL_TICKS_PASSED compares by signed difference, so this holds across a tick wrap. A pump at tick
// 1000 that finds a pending change sets SettleUntil to 1750: a loss at 1200 is held back, one at
// 1750 is reported.
bool Settling() { return ChangePending || !SDL_TICKS_PASSED(SDL_GetTicks(), SettleUntil); }

struct Observer {
    SdlEventObserver fn;
    void* user;
};
Observer Observers[8];
int ObserverCount = 0;

void CopyName(char* dest, size_t size, const char* src) { snprintf(dest, size, "%s", src ? src : ""); }

HWND WindowOfSdlId(Uint32 id)
{
    for (auto& w : Windows)
        if (w->alive && w->sdl && SDL_GetWindowID(w->sdl) == id) return w.get();
    return nullptr;
}

bool AnyLiveSdlWindow()
{
    for (auto& w : Windows)
        if (w->alive && w->sdl) return true;
    return false;
}

// Packs key data in the Windows layout, with SDL's scancode in bits 16 to 23. SDL scancode 4 gives
// 0x00040001 when pressed and 0xC0040001 when released, bits 30 and 31 marking the release. The
// cast through int32_t sign-extends, so a release is negative in a 64-bit LPARAM too.
LPARAM KeyLParam(const SDL_KeyboardEvent& k, bool up, bool alt)
{
    uint32_t lp = 1;   // repeat count
    lp |= (uint32_t)(k.keysym.scancode & 0xFF) << 16;
    if (alt) lp |= 1u << 29;
    if (k.repeat) lp |= 1u << 30;
    if (up) lp |= 0xC0000000u;
    return (LPARAM)(int32_t)lp;
}

void Translate(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT: {
        HWND w = SdlMainWindow();
        if (w) PostMessage(w, WM_CLOSE, 0, 0);
        break;
    }
    case SDL_WINDOWEVENT: {
        HWND w = WindowOfSdlId(e.window.windowID);
        if (!w) break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: PostMessage(w, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            RefocusWanted = false;
            PostMessage(w, WM_ACTIVATEAPP, 1, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // No message is posted for this loss, so the game does not react to a focus change
            // that its own ShowWindow call set off.
            if (Settling()) {
                RefocusWanted = true;
                break;
            }
            PostMessage(w, WM_ACTIVATEAPP, 0, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            w->minimized = true;
            PostMessage(w, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            w->minimized = false;
            // The size reported is a constant 640 by 480, width in the low word and height in the
            // high word, whatever size the SDL window has.
            PostMessage(w, WM_SIZE, SIZE_RESTORED, (LPARAM)((480 << 16) | 640));
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            w->minimized = false;
            PostMessage(w, WM_SIZE, SIZE_MAXIMIZED, (LPARAM)((480 << 16) | 640));
            break;
        default: break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        HWND w = WindowOfSdlId(e.key.windowID);
        // A key event may name no known window, for instance when none has the focus; the main
        // window takes it then.
        if (!w) w = SdlMainWindow();
        if (!w) break;
        WPARAM vk = VirtualKeyOf(e.key.keysym.sym);
        if (!vk) break;
        bool up = e.type == SDL_KEYUP;
        // The Alt key counts as Alt by itself, because the modifier state may already be clear
        // when its own release arrives. Press and release thus both go out as WM_SYSKEY messages.
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
        UINT msg = alt ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
        PostMessage(w, msg, vk, KeyLParam(e.key, up, alt));
        break;
    }
    case SDL_TEXTINPUT: {
        HWND w = WindowOfSdlId(e.text.windowID);
        if (!w) w = SdlMainWindow();
        if (w) PostTextMessages(w, e.text.text);
        break;
    }
    default: break;
    }
}

}   // namespace

// Compares addresses before reading anything, so a handle that is not in the list is refused
// without being dereferenced.
bool PlatformWindowAlive(HWND hwnd)
{
    if (!hwnd) return false;
    for (auto& w : Windows)
        if (w.get() == hwnd) return w->alive;
    return false;
}

// Tries once and remembers the outcome: after a failure, later calls return 0 without another
// attempt.
int EnsureSdlVideo()
{
    if (!VideoTried) {
        VideoTried = true;
        Headless();   // selects the dummy drivers first when headless
        // The game decides itself what a focus loss does to its window.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        VideoUp = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (VideoUp) SDL_DisableScreenSaver();
        const char* driver = VideoUp ? SDL_GetCurrentVideoDriver() : nullptr;
        EventsCanWake = driver && strcmp(driver, "dummy") != 0 && strcmp(driver, "offscreen") != 0;
    }
    return VideoUp ? 1 : 0;
}

int EnsureSdlAudio()
{
    if (!AudioTried) {
        AudioTried = true;
        // Must come before SDL_InitSubSystem, so that a headless run gets the dummy audio driver.
        Headless();
        AudioUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    return AudioUp ? 1 : 0;
}

SDL_Window* SdlWindowOf(HWND hwnd)
{
    if (!hwnd || hwnd->foreign || !PlatformWindowAlive(hwnd)) return nullptr;
    return hwnd->sdl;
}

HWND SdlMainWindow()
{
    for (auto& w : Windows)
        if (w->alive && w->sdl) return w.get();
    return nullptr;
}

// The function and user pointer together identify an observer. Adding the same pair again changes
// nothing, nor does adding one when all eight slots are taken.
void AddSdlEventObserver(SdlEventObserver observer, void* user)
{
    if (!observer) return;
    for (int i = 0; i < ObserverCount; ++i)
        if (Observers[i].fn == observer && Observers[i].user == user) return;
    if (ObserverCount < 8) Observers[ObserverCount++] = Observer{observer, user};
}

void RemoveSdlEventObserver(SdlEventObserver observer, void* user)
{
    for (int i = 0; i < ObserverCount; ++i) {
        if (Observers[i].fn == observer && Observers[i].user == user) {
            // Closes the gap by shifting, which keeps the remaining observers in the order they
            // were added.
            for (int j = i + 1; j < ObserverCount; ++j) Observers[j - 1] = Observers[j];
            --ObserverCount;
            return;
        }
    }
}

void NoteWindowChange() { ChangePending = true; }

// Ends the quiet period at once: with SettleUntil set to the present tick, Settling is false and
// the next focus loss is reported.
void ForgetWindowChanges()
{
    ChangePending = false;
    SettleUntil = SDL_GetTicks();
    RefocusWanted = false;
}

void PumpSdlEvents()
{
    if (!VideoUp) return;
    // Done before polling, so that focus events already waiting in SDL's queue fall inside the new
    // quiet period.
    if (ChangePending) {
        ChangePending = false;
        SettleUntil = SDL_GetTicks() + kSettleMs;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Observers may remove themselves; walk a copy.
        Observer copy[8];
        // The copy is fixed for this event: an observer added during the walk first hears the next
        // event, and one removed by an earlier observer still hears this one.
        int n = ObserverCount;
        memcpy(copy, Observers, sizeof(Observer) * (size_t)n);
        for (int i = 0; i < n; ++i) copy[i].fn(e, copy[i].user);
        Translate(e);
    }
    // The change has settled and the window is still without the focus: ask
    // for it back (a minimised or hidden window does not want it).
    if (RefocusWanted && !Settling()) {
        // Cleared whether or not the window is raised, so each held-back loss leads to at most one
        // request.
        RefocusWanted = false;
        HWND w = SdlMainWindow();
        if (w && w->visible && !w->minimized && !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_INPUT_FOCUS))
            SDL_RaiseWindow(w->sdl);
    }
}

// Unlike WaitForEvents, this does not look at the fixed clock: with video up it waits in real
// time. The null event pointer leaves the event queued for PumpSdlEvents.
void WaitSdlEvent(int ms)
{
    if (VideoUp && EventsCanWake) SDL_WaitEventTimeout(nullptr, ms);
    else if (VideoUp) SDL_Delay((Uint32)(ms > 0 ? ms : 0));   // real time, as the wait was
    else Sleep((DWORD)ms);
}

void WaitForEvents(DWORD ms)
{
    // Sleep goes through the program's own clock, which is what moves a fixed clock on by ms.
    if (ClockIsFixed() || !VideoUp) {
        Sleep(ms);
        return;
    }
    if (!EventsCanWake) {
        SDL_Delay(ms);
        return;
    }
    SDL_WaitEventTimeout(nullptr, (int)ms);
}

HWND CreatePlatformWindow(const char* className, const char* title, int width, int height, WNDPROC proc,
                          HINSTANCE instance)
{
    auto w = std::make_unique<PlatformWindow>();
    CopyName(w->className, sizeof w->className, className);
    CopyName(w->title, sizeof w->title, title);
    w->proc = proc;
    // A window made while another holds the SDL window, or when video is not available, keeps a
    // null sdl and works as a message target alone.
    w->instance = instance;
    // One real window: the first live one gets the SDL window.
    if (!AnyLiveSdlWindow() && EnsureSdlVideo()) {
        char utf8[256];
        Big5ToUtf8(w->title, utf8, sizeof utf8);
        if (SpareSdlWindow) {
            w->sdl = SpareSdlWindow;
            SpareSdlWindow = nullptr;
            SDL_SetWindowTitle(w->sdl, utf8);
        } else {
            w->sdl = SDL_CreateWindow(utf8, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width > 0 ? width : 640,
                                      height > 0 ? height : 480, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        }
    }
    // Taken before the move, which empties w. The record is on the heap, so the handle stays good
    // when the vector grows.
    HWND h = w.get();
    Windows.push_back(std::move(w));
    // The window exists before its procedure hears WM_CREATE, as the procedure expects.
    SendMessage(h, WM_CREATE, 0, 0);
    return h;
}

BOOL DestroyWindow(HWND hwnd)
{
    // The destroying flag stops recursion: a WM_DESTROY handler that calls DestroyWindow again
    // gets 0. The window still counts as alive while that handler runs.
    if (!PlatformWindowAlive(hwnd) || hwnd->destroying) return 0;
    hwnd->destroying = true;
    if (hwnd->sdl) SDL_HideWindow(hwnd->sdl);
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    hwnd->alive = false;
    hwnd->visible = false;
    // After WM_DESTROY, so that messages its handler posted to this window are covered too.
    DropMessagesOf(hwnd);
    // SDL windows are kept for the next window: the display code may still
    // hold renderer objects made for this one until its release runs.
    if (hwnd->sdl && !SpareSdlWindow) SpareSdlWindow = hwnd->sdl;
    hwnd->sdl = nullptr;
    return 1;
}

BOOL IsWindow(HWND hwnd)
{
    if (hwnd == &ForeignWindow) return 1;
    return PlatformWindowAlive(hwnd) ? 1 : 0;
}

// Returns whether the window was visible before, not whether the call worked; a dead handle also
// gives 0.
BOOL ShowWindow(HWND hwnd, int cmd)
{
    if (!PlatformWindowAlive(hwnd)) return 0;
    BOOL wasVisible = hwnd->visible ? 1 : 0;
    // Noted before the SDL calls below, so the focus events they cause are recognised as the
    // program's own.
    if (hwnd->sdl) NoteWindowChange();
    switch (cmd) {
    case SW_HIDE:
        hwnd->visible = false;
        if (hwnd->sdl) SDL_HideWindow(hwnd->sdl);
        break;
    case SW_MINIMIZE:
        hwnd->minimized = true;
        RefocusWanted = false;
        if (hwnd->sdl) SDL_MinimizeWindow(hwnd->sdl);
        break;
    case SW_RESTORE:
        hwnd->visible = true;
        hwnd->minimized = false;
        if (hwnd->sdl) {
            SDL_ShowWindow(hwnd->sdl);
            SDL_RestoreWindow(hwnd->sdl);
            SDL_RaiseWindow(hwnd->sdl);   // shown by the program, so it takes the keys
        }
        break;
    default:
        hwnd->visible = true;
        if (hwnd->sdl) {
            SDL_ShowWindow(hwnd->sdl);
            SDL_RaiseWindow(hwnd->sdl);
        }
        break;
    }
    return wasVisible;
}

BOOL IsIconic(HWND hwnd) { return PlatformWindowAlive(hwnd) && hwnd->minimized ? 1 : 0; }

bool InstanceHeldElsewhere(const char* name);   // instance.cpp

// A null name matches anything, and windows of this process are tried first. With both names null
// the other copy's window is never returned.
HWND FindWindow(const char* className, const char* title)
{
    for (auto& w : Windows) {
        if (!w->alive) continue;
        if (className && strcmp(w->className, className) != 0) continue;
        if (title && strcmp(w->title, title) != 0) continue;
        return w.get();
    }
    // The program's own window in another process answers through the lock.
    bool ours = (!className || strcmp(className, "Quorvane") == 0) && (!title || strcmp(title, "ROVGAME") == 0) &&
                (className || title);
    if (ours && InstanceHeldElsewhere(nullptr)) {
        ForeignWindow.foreign = true;
        ForeignWindow.alive = true;
        CopyName(ForeignWindow.className, sizeof ForeignWindow.className, "Quorvane");
        CopyName(ForeignWindow.title, sizeof ForeignWindow.title, "ROVGAME");
        return &ForeignWindow;
    }
    return nullptr;
}

WNDPROC GetWindowProc(HWND hwnd) { return PlatformWindowAlive(hwnd) ? hwnd->proc : nullptr; }

// The range tests rely on SDL numbering those keys consecutively: SDLK_c gives 0x43 and SDLK_F5
// gives 0x74. Keypad 0 follows keypad 9 in SDL's order, so it has its own case. A result of 0
// makes Translate drop the key.
WPARAM VirtualKeyOf(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z) return 0x41 + (WPARAM)(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return 0x30 + (WPARAM)(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (WPARAM)(key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (WPARAM)(key - SDLK_KP_1);
    switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_KP_0: return 0x60;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    default: return 0;
    }
}

void PostTextMessages(HWND hwnd, const char* utf8)
{
    if (!hwnd || !utf8) return;
    iconv_t cd = iconv_open("CP950", "UTF-8");
    if (cd == (iconv_t)-1) return;
    const unsigned char* p = (const unsigned char*)utf8;
    while (*p) {
        // One UTF-8 character at a time, so one that has no Big5 form is skipped alone.
        size_t len = 1;
        if (*p >= 0xF0) len = 4;
        else if (*p >= 0xE0) len = 3;
        else if (*p >= 0xC0) len = 2;
        // Stops at the terminator if the last character is cut short, so p cannot run past the
        // end. It is at least 1 here, so the loop advances.
        size_t avail = strnlen((const char*)p, len);
        char in[4];
        memcpy(in, p, avail);
        char out[8];
        char* ip = in;
        char* op = out;
        size_t il = avail, ol = sizeof out;
        // Resets the converter, so a failed character leaves no state behind for the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        size_t produced = sizeof out - ol;
        if (r != (size_t)-1) {
            // One byte goes out as WM_CHAR, two as a single WM_IME_CHAR with the lead byte high:
            // E4 B8 80 in UTF-8 becomes A4 40 in Big5 and is posted as 0xA440.
            if (produced == 1) PostMessage(hwnd, WM_CHAR, (WPARAM)(unsigned char)out[0], 1);
            else if (produced == 2)
                PostMessage(hwnd, WM_IME_CHAR, (WPARAM)(((unsigned char)out[0] << 8) | (unsigned char)out[1]), 1);
        }
        p += avail;
    }
    iconv_close(cd);
}
