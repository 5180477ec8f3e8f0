// The dialog, cursor, sound and program-start services of the start-up: the
// launcher dialog drawn in the program's window, the project's own resource
// sounds, the system cursor, and opening a page or a file with the desktop's
// opener (xdg-open, started with an argument vector, never through a shell).
// No SDL in this header.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/win.h"

constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;

// SetWindowPos
inline constexpr PlatformWindow* HWND_TOP = nullptr;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// PlaySound
constexpr UINT SND_ASYNC = 0x0001;
constexpr UINT SND_NODEFAULT = 0x0002;
constexpr UINT SND_NOWAIT = 0x2000;
constexpr UINT SND_RESOURCE = 0x00040004;

using DLGPROC = LRESULT (*)(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// A dialog template of the program's resources. Positions are dialog units.
enum DialogControlKind { DIALOG_PICTURE = 0, DIALOG_BUTTON = 1 };
struct DialogControl {
    int id;
    DialogControlKind kind;
    int x, y, w, h;
    const char* text;   // button text; for a picture null
    int bitmap;         // picture: the bitmap resource
};
struct DialogTemplate {
    int id;
    int w, h;
    const char* caption;
    const char* font;
    const DialogControl* controls;
    int count;
};
// Null for a template the program does not have.
const DialogTemplate* FindDialogTemplate(int id);
// Dialog units become pixels at this fixed scale.
constexpr int kDialogUnitScale = 2;

// Runs dialog templateId modally: WM_INITDIALOG, then the mouse and keyboard
// until EndDialog; returns the EndDialog value (-1 when the template is
// missing). The dialog is drawn in the owner's window, which it shows at the
// dialog's size while it runs and hides again afterwards.
// ROVGAME_LAUNCHER=start|load|exit picks button 1022, 1021 or 1025 at once
// instead, without drawing. Headless, without that choice, ROVGAME_FRAMES=N
// closes the dialog after N turns of 35 ms. Without a window to draw in (no
// display) and not headless, the dialog ends at once as if it were closed.
intptr_t DialogBoxParam(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, intptr_t result);
// The command id ROVGAME_LAUNCHER names (1022, 1021, 1025), or 0.
int LauncherChoiceFromEnv();
// Tests drive the dialog themselves: the driver runs after WM_INITDIALOG in
// place of the interactive loop (it sends the dialog its messages through
// proc) and the dialog ends with its EndDialog value, or 0 without one.
using DialogDriver = void (*)(HWND dialog, DLGPROC proc, void* user);
void SetDialogDriver(DialogDriver driver, void* user);

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL UpdateWindow(HWND hwnd);
// The system cursor's display count: shown while it is 0 or more. Returns the new count.
int ShowCursor(BOOL show);
// Icon 125 and cursor 103 of the program's resources on its window.
void ApplyClassResources(HWND hwnd);

// Plays a wave resource of the program (119, 120) through the sound device
// when one can be had, else silently; a new sound replaces the one playing.
// 1 when it plays.
BOOL PlaySound(int resourceId, HINSTANCE instance, UINT flags);
// Ends the resource sounds and gives the sound device back (before the
// game's own sound opens it).
void StopResourceSounds();

namespace plat {

// Starts argv[0] (looked up in PATH) with that argument vector; no shell.
// Children that ended are reaped. 1 when it started.
int SpawnDetached(const char* const argv[]);
// xdg-open with the address or path as its one argument.
int OpenUrl(const char* url);
int OpenTextFile(const char* path);
// Tests see the argument vector in place of a start (the hook's result is returned).
using SpawnHook = int (*)(const char* const argv[], void* user);
void SetSpawnHook(SpawnHook hook, void* user);

}   // namespace plat
