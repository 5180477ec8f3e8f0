// Everything that runs inside the start-up message and the release: the
// launcher, the settings and folders, the fixed orders of initialisation and
// release, the map-cache check, the run marker and the hero names.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/win.h"

// 1 until the launcher has been left; "Load Game" makes it 0 first.
extern int NewGameFlag;
// The maker's page "Visit Website" opens; ROVGAME_WEBADDRESS replaces it.
constexpr size_t WEB_ADDRESS_CAPACITY = 512;
extern char WebAddress[WEB_ADDRESS_CAPACITY];
// Four 32-byte hero entries: family name (6 bytes), given name (6), nickname (20).
constexpr size_t HERO_NAME_TABLE_BYTES = 128;
extern uint8_t HeroNameTable[HERO_NAME_TABLE_BYTES];
extern uint8_t HeroNameTable2[HERO_NAME_TABLE_BYTES];

// Launcher command ids and results.
constexpr int LAUNCHER_LOAD = 1021;
constexpr int LAUNCHER_START = 1022;
constexpr int LAUNCHER_WEB = 1023;
constexpr int LAUNCHER_README = 1024;
constexpr int LAUNCHER_EXIT = 1025;
constexpr int LAUNCH_RESULT_LOAD = 1;
constexpr int LAUNCH_RESULT_START = 2;
constexpr int LAUNCH_RESULT_EXIT = 6;

// The start-up message (WM_USER+4): jingle, settings, launcher, start.
void StartupMessage();
LRESULT LauncherDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
int OpenWebPage(const char* address);
int ShowReadme(const char* path);
void LoadStartupSettings();
int MakeFolder(const char* name);
int StartOrLoadGame();
int InitGame(HWND window);
int InitDevices();
uint32_t CheckMapCache(int when);
uint32_t MapCacheSize();
void SetRunFlag(int value);
void HeroNames();
int ReleaseGame();
// The disk check of the start-up: 1 when the warning was shown.
int CheckDiskSpace();

// The browser command cut after its last blank (the blank kept); a command
// without a blank is kept whole. Returns the length written (out is always
// terminated, cut to its size).
size_t CutBrowserCommand(const char* command, char* out, size_t outSize);
// The command line "Visit Website" starts: the cut command, a blank, the address.
size_t BrowserCommandLine(const char* command, const char* address, char* out, size_t outSize);
// The system's browser command (the desktop's opener).
const char* BrowserCommand();

// Tests: every step of the start-up and release orders is reported by name.
using StartupTrace = void (*)(const char* step, void* user);
void SetStartupTrace(StartupTrace trace, void* user);
// Tests: the free disk space in MB in place of the measured one (null: measure).
using DiskFreeSource = int (*)();
void SetDiskFreeSource(DiskFreeSource source);
