// Program entry, the main window's procedure, the main loop and the frame
// dispatcher that gives each frame to the map engine or to the GE engine.
#include "shell/main.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include "audio/audio.h"
#include "ge/ge.h"
#include "graphics/GrpFont.h"
#include "graphics/PixelFormat.h"
#include "graphics/Water.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "map/Swimming.h"
#include "map/map.h"
#include "menu/menu.h"
#include "platform/display.h"
#include "platform/input.h"
#include "shell/DDraw.h"
#include "shell/DInput.h"
#include "shell/File.h"
#include "shell/Ime.h"
#include "shell/InputActions.h"
#include "shell/Random.h"
#include "shell/Registry.h"
#include "shell/RootDlg.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "shell/miscdraw.h"
#include "talk/FrameWindow.h"
#include "talk/talk.h"

// Runs the game from process entry to exit: WinMain takes the instance lock, creates the window,
// sends the start-up message and then turns the main loop until the quit message arrives. A loop
// turn handles one thing, be it a pending destroy, a window message, a pause, a video step or a
// frame. RunFrame passes the frame to swimming, the save/load screen or MapMode, which chooses
// between the map and the GE engine by GeActive. The window procedure changes the same globals, so
// focus, pause and close take effect on a later turn. Release happens outside frames and start-up,
// through DestroyPending.
HWND MainWindow = nullptr;
HINSTANCE AppInstance = nullptr;
int GameRunning = 0;
int WindowActive = 0;
int Minimized = 0;
uint32_t MainFlags = 0;
// While this is 1, MapMode gives its frames to UpdateEngine and the map steps stand still. The map
// image is unmapped at hand-over and mapped again when the engine gives control back.
int GeActive = 0;
uint32_t FrameInterval = 0;
uint32_t LastFrameTime = 0;
uint32_t FrameTime = 0;
// Runs from 0 to 20 and moves StoryClock on when it wraps, so the story clock advances once in 21
// map steps.
int ClockStep = 0;
int QuitFromTitle = 0;
int MenuHotKey = 0;
int EventMusicAtHandOver = 0;
WaterRipple* RippleHead = nullptr;
int TextColumnWidth = 0;
int DestroyPending = 0;
// Counts frames that passed the interval test and showings of the pause screen. Input scripts,
// captures, the memory watch and the frame limit all go by this number.
long FramesRun = 0;

namespace {

// Story flags this file reads or writes.
constexpr int FLAG_GAME_STARTED = 1;
constexpr int FLAG_NO_MAP_FIGHTS = 13;
constexpr int FLAG_ALARM0_ARMED = 16;
constexpr int FLAG_ALARM0_DONE = 17;
constexpr int FLAG_ALARM0_TALK = 18;
constexpr int FLAG_ALARM1_ARMED = 74;
constexpr int FLAG_ALARM1_DONE = 75;
constexpr int FLAG_IME_OPEN = 80;
constexpr int FLAG_NO_CANCEL_MENU = 1700;

constexpr WPARAM VK_P = 0x50;
constexpr int32_t GE_SCRIPT_BASE = 58000;   // fight requests from here on are GE scripts
constexpr int kScreenshotLimit = 99998;
// ActivateApp waits for the display to hand the desktop back; it is bounded here.
constexpr int kGdiWaitLimit = 100;

constexpr uint32_t kFrameMs = 35;

int FrameDepth = 0;        // RunFrame is running
bool PauseShown = false;   // the pause screen was shown at LastPauseTime
uint32_t LastPauseTime = 0;
int StartupDepth = 0;   // the start-up message is running
bool DestroyHandled = false;
ScreenshotProbe Probe = nullptr;

// Counts nested entries for as long as the guard lives. The destructor lowers the count on early
// returns too, such as RunFrame's return after a GE frame; a count left raised would make
// WM_DESTROY wait as if a frame were still running.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

// Soak runs read the allocator's figures from stderr, one line a window.
void WatchMemory()
{
    // Zero or a negative value turns the watch off, and testing it first also keeps the remainder
    // from dividing by zero. A value of 100 reports at frames 100, 200 and so on.
    long every = Headless().memWatch;
    if (every <= 0 || FramesRun % every != 0) return;
    fprintf(stderr, "memwatch frame %ld live %d peak %d\n", FramesRun, (int)MemLiveBytes(), (int)MemTakeWindowPeak());
}

bool FrameLimitReached()
{
    // A negative limit means no limit. The count is raised before this test, so a limit of 3 is
    // reached during the third frame.
    long limit = Headless().frames;
    return limit >= 0 && FramesRun >= limit;
}

void RecreateFonts(bool advances)
{
    CreateTextFonts(&FontLarge, 640, 480, 20, "細明體");
    CreateTextFonts(&FontMedium, 640, 480, 16, "細明體");
    CreateTextFonts(&FontSmall, 640, 480, 12, "細明體");
    // Without advances the new fonts keep the spacing CreateTextFonts gave them until the map step
    // sets 22, 18 and 16 again before Render.
    if (advances) {
        FontLarge.SetAdvance(22);
        FontMedium.SetAdvance(18);
        FontSmall.SetAdvance(16);
    }
}

// Does the release once, however often it is asked for. The allocator stops after the game data
// and ripples are gone, and the posted quit message is what finally ends RunMainLoop.
void HandleDestroy()
{
    if (DestroyHandled) return;
    DestroyHandled = true;
    if (CheckFlag(FLAG_GAME_STARTED) || (MainFlags & MAINFLAG_QUIT)) ReleaseGame();
    if (RippleHead) {
        // Ripples still running behind the head go with it.
        ClearRipples(RippleHead);
        delete RippleHead;
        RippleHead = nullptr;
    }
    MemStop();
    PostQuitMessage(0);
}

// Turns alarm 0 into a conversation: it disarms the alarm, clears overlays, effects and dialogs,
// ends the talks of the other roles and points TalkContext at the start of the alarm's talk.
// Nothing is spoken here; TalkStep runs the talk from the map step.
void StartStoryAlarmTalk()
{
    StoryAlarm[0].countdown = -1;
    ClearFlag(FLAG_ALARM0_ARMED);
    ClearFlag(FLAG_ALARM0_TALK);
    SetFlag(FLAG_ALARM0_DONE);
    FreeActOverlays();
    FreeRegionEffects();
    FreeTopObjects();
    FreeRoleHeads();
    FreeChoiceZones();
    FreeDialogList();
    int count = RoleCount < kRoleSlotCount ? RoleCount : kRoleSlotCount;
    // Slot 0 is left out. The bound is the smaller of RoleCount and kRoleSlotCount, so a large
    // count cannot run past the slot table.
    for (int slot = 1; slot < count; ++slot) {
        Talkend(slot);
        RoleSlots[slot].dialogState = 0;
    }
    TalkContext.scriptOffset = 0;
    TalkContext.pc = 0;
    TalkContext.talkNumber = StoryAlarm[0].talkNumber;
    // A guid other than 0xFFFF marks the context as taken; StepStoryAlarms tests for 0xFFFF before
    // it starts a talk.
    TalkContext.guid = (uint16_t)PlayerGuid;
    TalkContext.flags = 0;
    TalkContext.x = 0;
    TalkContext.y = 0;
}

void CountDown(int32_t& countdown)
{
    // An expired alarm 0 can go on counting below zero while it waits for its talk to be allowed.
    // Stopping at INT32_MIN avoids signed overflow, which is undefined and could make the alarm
    // look unexpired.
    if (countdown > INT32_MIN) --countdown;
}

}   // namespace

void StepStoryAlarms()
{
    if (CheckFlag(FLAG_ALARM0_ARMED)) {
        // Alarm 0 stands still while the GE engine is active, whereas alarm 1 below keeps
        // counting.
        if (!GeActive) CountDown(StoryAlarm[0].countdown);
        // An expired alarm stays armed until no talk, modal window or save/load screen is in the
        // way, so its talk is delayed and not lost.
        if (StoryAlarm[0].countdown < 0 && TalkContext.guid == 0xFFFF && !ModalUiOpen && !SaveLoadUiMode)
            StartStoryAlarmTalk();
    }
    if (CheckFlag(FLAG_ALARM1_ARMED)) {
        CountDown(StoryAlarm[1].countdown);
        // The alarm fires below zero, not at zero: a countdown of 3 goes 2, 1, 0, -1 and fires on
        // the fourth step.
        if (StoryAlarm[1].countdown < 0) {
            StoryAlarm[1].countdown = -1;
            ClearFlag(FLAG_ALARM1_ARMED);
            SetFlag(FLAG_ALARM1_DONE);
        }
    }
}

namespace {

void HandOverToMenu()
{
    SGPlaySound(MainMenuVars[18]);
    GrabThumbnail();
    SwitchScene(-2);
    GeActive = 1;
    UnmapMapImage();
}

bool DeveloperChord() { return DeveloperMode && DInput.KeyDown(0x21) && DInput.KeyDown(0x38) && DInput.KeyDown(0xB8); }

bool HotLetterHeld()
{
    return IsLetterAction(18) || IsJoyButton6Action() || IsLetterAction(22) || IsJoyButton7Action() ||
           IsLetterAction(19) || IsJoyButton8Action() || IsLetterAction(4) || IsJoyButton9Action();
}

// The map-mode branch; true when the GE engine had the frame (no end-of-frame step).
bool MapMode()
{
    // The top bit marks a request and the other bits carry its value. 0x80000005 becomes 5 and
    // starts the hand-over; 0x80000000 becomes 0 and starts nothing.
    if (!GeActive && !CheckFlag(FLAG_NO_MAP_FIGHTS) && (MapFightRequest & 0x80000000u)) {
        MapFightRequest &= 0x7FFFFFFFu;
        if (MapFightRequest) {
            SoundStopHook();
            StopAllEffects();
            CloseActPacks();
            FlushSpriteCache();
            UnmapMapImage();
            GeActive = 1;
            int count = RoleCount < kRoleSlotCount ? RoleCount : kRoleSlotCount;
            for (int slot = 1; slot < count; ++slot) RoleSlots[slot].flags &= ~(1u << 24);
        }
    }
    // Cleared whether or not it was taken, so a request that was blocked in this frame does not
    // wait for a later one.
    MapFightRequest = 0;
    CountFrames();

    if (!GeActive && ScriptFinished(1)) {
        if (FightRequest != -1 || DeveloperChord()) {
            // The developer keys can get here with no fight requested; -1 then becomes 0, so that
            // SwitchScene is given a scene number.
            if (FightRequest == -1) FightRequest = 0;
            // Requests below 58000 get the captured-screen transition: 57999 has it, 58000 does
            // not.
            if (FightRequest < GE_SCRIPT_BASE) {
                EndSceneTransition();
                CaptureScreen(0);
                StartSceneTransition();
            }
            EventMusicAtHandOver = IsEventMusicOn() ? 1 : 0;
            GrabThumbnail();
            SwitchScene(FightRequest);
            GeActive = 1;
            UnmapMapImage();
        }
        if (IsCancelAction() && MenuAllowed && !CheckFlag(FLAG_NO_CANCEL_MENU)) HandOverToMenu();
        // StepActSequence stands last in the condition, so it is not stepped unless the menu is
        // allowed and one of the hot inputs is held.
        if (MenuAllowed && HotLetterHeld() && StepActSequence(1000)) {
            MenuHotKey = 1;
            HandOverToMenu();
        }
    }

    // Tested again because the hand-overs above may just have set it; the engine then gets its
    // first step in the same frame.
    if (GeActive) {
        // Result 0 goes back to the map and 2 starts new game data. Results 1 and 4 leave the talk
        // context and the map image alone, while other values restore the context and unmap the
        // image before the cases below are looked at.
        int c = UpdateEngine();
        if (c != 1 && c != 4) {
            RestoreTalkContext(0);
            UnmapMapImage();
        }
        if (c == 0) {
            MapFightRequest = 0;
            GeActive = 0;
            RecreateFonts(true);
            TextColumnWidth = 11;
            // The old view and mapping were closed above, so this creates a fresh pair. Pixel is
            // null if mapping failed, hence the log line after it.
            RemapMapImage();
            if (!gMap.Pixel) DebugLog("After fight ,Remapping map fail!");
            SoundStopHook();
            Sleep(300);
        } else if (c == 2) {
            ClearFlag(FLAG_ALARM0_ARMED);
            ClearFlag(FLAG_ALARM0_TALK);
            SetFlag(FLAG_ALARM0_DONE);
            GeActive = 0;
            MapFightRequest = 0;
            RecreateFonts(false);
            TextColumnWidth = 11;
            RemapMapImage();
            // Runs with the map image mapped and GeActive at 0. The GE engine is switched on again
            // afterwards for scene -9, so control does not pass to the map step in this frame.
            StartGameData(1);
            ClearTalkContext(0);
            GeActive = 1;
            SwitchScene(-9);
        }
        SoundTick();
        // Makes RunFrame return before its limit and quit tests. With a limit of 100 and the GE
        // engine active throughout, MainLoopTurn closes the window after frame 101.
        return true;
    }

    if (ModalUiOpen) {
        IdleFrames = 1024;
        IdleFade = 16;
    } else {
        MouseActiveStory();
        PlayerControl();
        // Tested after the mouse and player steps, so a window, hand-over or pause they bring
        // about stops the story in this same frame.
        if (GameRunning == 1 && !Minimized && !ModalUiOpen && !GeActive && !SaveLoadUiMode) {
            if (++ClockStep > 20) ClockStep = 0;
            if (ClockStep == 0 && ++StoryClock > 1000) StoryClock = 0;
            TalkStep(&TalkContext);
            // The talk step may ask to quit or start a video; roles and drawing are then skipped,
            // so the map is not drawn over the clip's first picture.
            if (!(MainFlags & (MAINFLAG_QUIT | VideoPlaying))) {
                UpdateRoles();
                // ActivateApp recreates the fonts without advances, so the spacing is set anew
                // before each map drawing.
                FontLarge.SetAdvance(22);
                FontMedium.SetAdvance(18);
                FontSmall.SetAdvance(16);
                Render();
            }
        }
    }
    SoundTick();
    return false;
}

}   // namespace

// ---- The frame ------------------------------------------------------------------

void RunFrame()
{
    if (!WindowActive) {
        WaitForEvents(kFrameMs);   // nothing to draw: asleep until something happens
        return;
    }
    FrameTime = timeGetTime();
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x13
    // gives 35, which is enough for a 35 ms interval. An early call returns before anything is
    // counted.
    if ((uint32_t)(FrameTime - LastFrameTime) < FrameInterval) return;
    LastFrameTime = FrameTime;

    // From here a WM_DESTROY is put off until the frame has returned, since its code still uses
    // what a release frees.
    DepthGuard guard(FrameDepth);
    ++FramesRun;
    FeedInputScript((unsigned long)FramesRun);
    SpriteCacheNewFrame();

    if (!ModalUiOpen) StepStoryAlarms();

    DInput.ReadKeyboard();
    PollInput();
    if (CursorAct) CursorAct->qq = 13;

    if (MainFlags & MAINFLAG_SWIMMING) {
        // Without a game the bit would hold the frame for ever.
        if (StepSwimming() == 1 || !SwimState) MainFlags &= ~MAINFLAG_SWIMMING;
        SoundTick();
    } else if (SaveLoadUiMode) {
        IdleFrames = 1024;
        IdleFade = 16;
        SaveLoadScreen();
        SoundTick();
    } else if (MapMode()) {
        return;
    }

    // A headless run ends after its frames by the ordinary quit path.
    if (FrameLimitReached()) MainFlags |= MAINFLAG_QUIT;
    // The default handling of WM_CLOSE destroys the window. WM_DESTROY then arrives while
    // FrameDepth is raised, so it sets DestroyPending and the next loop turn does the release.
    if (MainFlags & MAINFLAG_QUIT) SendMessage(MainWindow, WM_CLOSE, 0, 0);
}

int SoundTick()
{
    MusicManager::Update();
    StreamPlayer::Update();
    EffectPlayer::Update();
    return 1;
}

// ---- Focus ------------------------------------------------------------------------

namespace {

// Sets Minimized even when the window stays in place, because that flag is what keeps the main
// loop from running frames. The released fonts are made again by ActivateApp.
void Deactivate(bool minimise)
{
    SoundStopHook();
    StopAllEffects();
    FontLarge.Release();
    FontMedium.Release();
    FontSmall.Release();
    WindowActive = 0;
    Minimized = 1;
    if (minimise) ShowWindow(MainWindow, SW_MINIMIZE);
}

}   // namespace

int ActivateApp(int active)
{
    ClearFrameInterval();
    if (!active) {
        Deactivate(true);
        return 0;
    }
    ShowWindow(MainWindow, SW_RESTORE);
    WindowActive = 1;
    Surface* primary = DDraw.GetSurface(SURFACE_PRIMARY);
    if (primary) primary->Restore();
    if (BackSurface) {
        BackSurface->Restore();
        DrawKernelInit(BackSurface);
    }
    RecreateFonts(false);
    Minimized = 0;
    DisplayDevice* display = DDraw.GetDirectDraw();
    // Presents until the display reports the primary surface as its GDI surface, at most 100
    // times, so a display that never does so cannot hang the switch back.
    for (int i = 0; i < kGdiWaitLimit && display && DDraw.GetSurface(SURFACE_PRIMARY) &&
                    display->GetGDISurface() != DDraw.GetSurface(SURFACE_PRIMARY);
         ++i)
        DDraw.Present(MainWindow);
    SetFrameInterval(35);
    return 0;
}

// ---- Pause screen, screenshot, video ------------------------------------------------

void DrawPauseScreen()
{
    char* text = (char*)MEM_ALLOC_ZERO(64);
    if (!text) return;
    snprintf(text, 64, "%s", "遊戲暫停  按F8繼續遊戲");
    // Counts byte pairs, each given a 22-pixel column, and centres them on x 320. A 22-byte text
    // gives 11 pairs, x 199 and a panel 242 wide.
    int half = (int)strlen(text) / 2;
    int x = 320 - half * 11;
    DrawPanel(x, 229, half * 22, 22, 0, 0, 0, 0);
    // Nothing to draw into before the frame surface exists.
    if (FramePixels) FontLarge.DrawText(FramePixels, x, 229, text, (uint16_t)MakeColor(25, 23, 17), FONT_WIDE_SHADOW);
    MEM_FREE(text);
    Surface* primary = DDraw.GetSurface(SURFACE_PRIMARY);
    if (primary && BackSurface) primary->Blt(nullptr, BackSurface, nullptr, 0);
}

void SetScreenshotProbe(ScreenshotProbe probe) { Probe = probe; }

int TakeScreenshot()
{
    if (DiskFreeMB() <= 64) return 0;
    char* path = (char*)MEM_ALLOC_ZERO(2048);
    if (!path) return 0;
    MessageBeep(0);
    cFile file;
    int n = 0;
    // Looks for the first free number: a file that cannot be opened, or a probe that answers
    // false, ends the search with its name still in path. Number 7 gives "00007.bmp".
    for (; n < kScreenshotLimit; ++n) {
        snprintf(path, 2048, "%sScrnShot\\%05d.bmp", InstallRoot, n);
        if (Probe) {
            if (!Probe(path)) break;
            continue;
        }
        if (!file.Open(path, OPEN_EXISTING, GENERIC_READ)) break;
        file.Close();
    }
    int written = 0;
    // When all numbers are taken the loop ends at the limit; path then names an existing file,
    // which must not be overwritten, and the result stays 0.
    if (n < kScreenshotLimit) written = WriteBmpFile(FramePixels, 640, 480, path);
    file.Close();
    MEM_FREE(path);
    return written;
}

void StartVideo(const char* name)
{
    if (FramePixels && BackSurface)
        memset(FramePixels, 0, (size_t)BackSurface->Pitch() * (size_t)BackSurface->Height());
    Surface* primary = DDraw.GetSurface(SURFACE_PRIMARY);
    if (primary && BackSurface) primary->Blt(nullptr, BackSurface, nullptr, DDBLT_WAIT);
    cBinkClip* clip = new cBinkClip();
    clip->Open(name, 0, 100, MainWindow);
    if (!clip->IsOpen()) {
        // A clip that does not open is not played: the loop would step nothing.
        delete clip;
        return;
    }
    // The earlier clip is deleted once the new one is open. If opening fails, PlayingClip and the
    // flag stay as they were, though the screen has already been blanked.
    delete PlayingClip;
    PlayingClip = clip;
    MainFlags |= VideoPlaying;
    int32_t height = 0;
    DDraw.GetPrimaryGeometry(&VideoPitch, &height);
}

// ---- Map image around hand-overs ---------------------------------------------------

void UnmapMapImage()
{
    // The view is closed before the mapping it belongs to, and Pixel is set to null so that no
    // stale address is kept.
    if (!PixelMapping.CloseView(gMap.Pixel)) DebugLog("into story fight CloseView fail ,%s", PixelMapping.LastError());
    gMap.Pixel = nullptr;
    PixelMapping.CloseMapping();
}

void RemapMapImage()
{
    PixelMapping.CreateMapping();
    gMap.Pixel = PixelMapping.MapView(0, 0);
}

void* GetRoleDataBlock() { return RoleDataBlock; }

void* GetRoleTable() { return RoleTable; }

// ---- Window procedure --------------------------------------------------------------

LRESULT MainWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (CheckFlag(FLAG_IME_OPEN) && ActiveIme) {
        // A result of 0 means the input method took the message; neither the input hook nor the
        // cases below see it then.
        if (ActiveIme->OnMessage(hwnd, msg, wp, lp) == 0) return 1;
    }
    InputMessageHook(msg, wp, lp);

    switch (msg) {
    case WM_CREATE: MainWindow = hwnd; break;
    case WM_DESTROY:
        // Inside a frame or the start-up the caller still runs on the state a
        // release would free; the loop handles it before its next turn.
        if (FrameDepth > 0 || StartupDepth > 0) DestroyPending = 1;
        else HandleDestroy();
        break;
    case WM_SIZE:
        if (CheckFlag(FLAG_GAME_STARTED) && !QuitFromTitle) {
            if (wp == SIZE_MINIMIZED || wp == SIZE_MAXSHOW || wp == SIZE_MAXHIDE) ActivateApp(0);
            else if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) ActivateApp(1);
        }
        break;
    case WM_ACTIVATEAPP:
        if (!CheckFlag(FLAG_GAME_STARTED)) break;
        if (wp & 0xFFFF) {
            ActivateApp(1);
        } else if (DisplayWindowed()) {
            // A window shares the desktop: it stops its sound and fonts but
            // stays where it is. Minimising is for the full screen.
            ClearFrameInterval();
            Deactivate(false);
        } else {
            ActivateApp(0);
        }
        break;
    case WM_KEYUP:
        // F8 switches between running and paused; while this is 0 the main loop calls PauseTurn in
        // place of RunFrame.
        if (wp == VK_F8) GameRunning = GameRunning == 0 ? 1 : 0;
        if (wp == VK_ESCAPE && (MainFlags & VideoPlaying)) StopVideo();
        if (wp == VK_P && CheckFlag(FLAG_GAME_STARTED)) TakeScreenshot();
        break;
    case WM_SYSKEYDOWN:
        if ((wp & 0xFF) == VK_RETURN) ActivateApp(WindowActive == 1 ? 0 : 1);
        break;
    case WM_SYSCOMMAND:
        // Returning here keeps these commands from DefWindowProc, so the screen saver and monitor
        // power-down do not start from them.
        if (wp == SC_MOUSEMENU || wp == SC_TASKLIST || wp == SC_SCREENSAVE || wp == SC_MONITORPOWER) return 1;
        break;
    case WM_USER + 4: {
        DepthGuard guard(StartupDepth);
        StartupMessage();
        break;
    }
    default: break;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

// ---- Main loop ------------------------------------------------------------------------

int DestroyRequested() { return DestroyPending || DestroyHandled ? 1 : 0; }

namespace {

// The pause screen is shown once a frame's time, not as fast as the loop
// turns; each showing counts as a frame for input scripts, captures and the
// frame limit of unattended runs.
void PauseTurn()
{
    uint32_t now = timeGetTime();
    uint32_t passed = now - LastPauseTime;
    // PauseShown lets the first showing through at once. After that, a call 10 ms after the last
    // showing waits up to 25 ms and returns without drawing.
    if (PauseShown && passed < kFrameMs) {
        WaitForEvents(kFrameMs - passed);
        return;
    }
    PauseShown = true;
    LastPauseTime = now;
    ++FramesRun;
    FeedInputScript((unsigned long)FramesRun);
    DrawPauseScreen();
    CaptureAfterFrame((unsigned long)FramesRun);
    WatchMemory();
    if (FrameLimitReached() && IsWindow(MainWindow) && !DestroyPending) SendMessage(MainWindow, WM_CLOSE, 0, 0);
}

}   // namespace

// Handles one thing and reports which. The order matters: a pending destroy comes before all else,
// messages come before frames, and pause comes before video and minimised waiting. exitCode is
// written on LOOP_QUIT alone and may be null.
int MainLoopTurn(int* exitCode)
{
    if (DestroyPending) {
        DestroyPending = 0;
        HandleDestroy();
        return LOOP_DESTROY;
    }
    MSG m;
    // Peeking first keeps GetMessage from blocking on an empty queue, which would stop the frames.
    if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
        // GetMessage gives 0 for the quit message, whose wParam is the exit code; HandleDestroy
        // posts 0.
        if (!GetMessage(&m, nullptr, 0, 0)) {
            if (exitCode) *exitCode = (int)m.wParam;
            return LOOP_QUIT;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
        return LOOP_MESSAGE;
    }
    // Released: only the quit message is left to come.
    if (DestroyHandled) {
        WaitForEvents(10);
        return LOOP_MINIMIZED;
    }
    if (!GameRunning) {
        PauseTurn();
        return LOOP_PAUSE;
    }
    if (MainFlags & VideoPlaying) {
        StepVideo();
        return LOOP_VIDEO;
    }
    if (Minimized) {
        // Yield until something happens rather than spinning while out of sight.
        WaitForEvents(10);
        return LOOP_MINIMIZED;
    }
    // RunFrame can return without running a frame, when inactive or too early. The changed count
    // tells whether there is a frame to capture.
    long before = FramesRun;
    RunFrame();
    if (FramesRun != before) {
        CaptureAfterFrame((unsigned long)FramesRun);
        WatchMemory();
        // The GE frame has no quit step of its own; end a limited run anyway.
        if (FrameLimitReached() && FramesRun > Headless().frames && IsWindow(MainWindow) && !DestroyPending)
            SendMessage(MainWindow, WM_CLOSE, 0, 0);
        return LOOP_FRAME;
    }
    // Between frames: wait for the next frame's deadline instead of spinning.
    if (WindowActive && FrameInterval > 0) {
        uint32_t passed = timeGetTime() - LastFrameTime;
        if (passed < FrameInterval) WaitForEvents(FrameInterval - passed);
    }
    return LOOP_IDLE;
}

int RunMainLoop()
{
    int code = 0;
    while (MainLoopTurn(&code) != LOOP_QUIT) {}
    return code;
}

// ---- Entry ----------------------------------------------------------------------------

int WinMain(HINSTANCE instance, HINSTANCE, const char* cmdLine, int)
{
    const HeadlessSettings& headless = Headless();   // before SDL: picks the dummy drivers
    // The lock comes before the allocator: a second copy must not empty the
    // running copy's "_memDbg.txt".
    if (!AcquireInstanceLock("rovgame")) return 0;
    MemStart();
    if (FindWindow("Quorvane", "ROVGAME")) return 0;
    if (HWND companion = FindWindow("QvZrn3eg", "Ghost")) {
        SendMessage(companion, WM_USER + 1, 0, 0);
        Sleep(1000);
    }
    // 1 ends the program with success and a negative result with exit code 1; other results go on
    // to start the game.
    int installed = InstallFromCommandLine(cmdLine);
    if (installed == 1) return 0;
    if (installed < 0) return 1;   // the reason is on stderr

    AppInstance = instance;
    MainWindow = CreatePlatformWindow("Quorvane", "ROVGAME", 640, 480, MainWndProc, instance);
    if (!MainWindow) return 0;
    // SendMessage returns after the window procedure has finished, so the launcher and start-up
    // are over before the loop begins. A destroy during that time is held in DestroyPending for
    // the first turn.
    SendMessage(MainWindow, WM_USER + 4, 0, 0);

    // A given seed makes an unattended run repeatable; both the C library's generator and the
    // game's own get the same value.
    uint32_t seed = headless.haveSeed ? headless.seed : (uint32_t)time(nullptr);
    srand(seed);
    SeedRandom(seed);
    GameRunning = 1;
    int code = RunMainLoop();
    ReleaseInstanceLock();
    return code;
}

// Puts this file's state back to its starting values without freeing anything: RippleHead is
// merely set to null, so a test that made ripples must release them first.
void ResetMainStateForTests()
{
    MainWindow = nullptr;
    AppInstance = nullptr;
    GameRunning = 0;
    WindowActive = 0;
    Minimized = 0;
    MainFlags = 0;
    GeActive = 0;
    FrameInterval = 0;
    LastFrameTime = 0;
    FrameTime = 0;
    ClockStep = 0;
    QuitFromTitle = 0;
    MenuHotKey = 0;
    EventMusicAtHandOver = 0;
    RippleHead = nullptr;
    TextColumnWidth = 0;
    DestroyPending = 0;
    FramesRun = 0;
    FrameDepth = 0;
    StartupDepth = 0;
    DestroyHandled = false;
    Probe = nullptr;
    PauseShown = false;
    LastPauseTime = 0;
}
