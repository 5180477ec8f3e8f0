// Program entry, the window procedure, the main loop and the main state that
// every subsystem reads.
#pragma once
#include <cstdint>
#include "platform/win.h"

// MainFlags bits; no other bit is used.
constexpr uint32_t MAINFLAG_ANIMATION = 0x02;   // full-screen animation inside the map frame
constexpr uint32_t MAINFLAG_QUIT = 0x04;        // WM_CLOSE at the end of the frame
constexpr uint32_t MAINFLAG_VIDEO = 0x20;       // a full-screen video plays
constexpr uint32_t MAINFLAG_NAMEFORM = 0x40;    // the name-entry form is open
constexpr uint32_t MAINFLAG_SWIMMING = 0x80;    // the swimming mini-game owns the frame
constexpr uint32_t VideoPlaying = MAINFLAG_VIDEO;

struct WaterRipple;

extern HWND MainWindow;
extern HINSTANCE AppInstance;
extern int GameRunning;
extern int WindowActive;
extern int Minimized;
extern uint32_t MainFlags;
extern int GeActive;
extern uint32_t FrameInterval;
extern uint32_t LastFrameTime;
extern uint32_t FrameTime;
extern int ClockStep;
extern int QuitFromTitle;
extern int MenuHotKey;
extern int EventMusicAtHandOver;
extern WaterRipple* RippleHead;
extern int TextColumnWidth;

// A WM_DESTROY that arrives while a frame or the start-up message runs is kept
// here and handled once by the main loop before its next turn, so no frame
// runs on released state. Start-up code checks it after steps that may fail.
extern int DestroyPending;
// 1 once WM_DESTROY has arrived (pending or handled): start-up steps stop there.
int DestroyRequested();

int WinMain(HINSTANCE instance, HINSTANCE prev, const char* cmdLine, int show);
LRESULT MainWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void StepStoryAlarms();   // the story alarms' step of the frame
void RunFrame();
int ActivateApp(int active);
void DrawPauseScreen();
int SoundTick();
void StartVideo(const char* name);
void UnmapMapImage();
void RemapMapImage();
void* GetRoleDataBlock();
void* GetRoleTable();

// One turn of the main loop (a MainLoopResult); LOOP_QUIT puts WM_QUIT's wParam in *exitCode.
int MainLoopTurn(int* exitCode);
// The loop itself: turns until WM_QUIT; returns its wParam.
int RunMainLoop();
// The P-key screenshot; 1 when a picture was written.
int TakeScreenshot();
// Frames that have run since start (the headless frame limit counts them).
extern long FramesRun;

// What one loop turn did.
enum MainLoopResult {
    LOOP_QUIT = 0,    // WM_QUIT: the loop ends
    LOOP_MESSAGE,     // a message was dispatched
    LOOP_DESTROY,     // a deferred WM_DESTROY was handled
    LOOP_PAUSE,       // the pause screen
    LOOP_VIDEO,       // one video step
    LOOP_MINIMIZED,   // yielded
    LOOP_FRAME,       // a frame ran
    LOOP_IDLE,        // too early for a frame
};

// The screenshot asks this whether a numbered picture exists (tests); null: the file system.
using ScreenshotProbe = int (*)(const char* path);
void SetScreenshotProbe(ScreenshotProbe probe);

// Back to the state before WinMain (tests).
void ResetMainStateForTests();
