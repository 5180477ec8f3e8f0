// The engine's life, its scene switch and its frame.
#include "ge/SGAll.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "audio/audio.h"
#include "ge/DataFile.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGActSeq.h"
#include "ge/SGCanvas.h"
#include "ge/SGDataBase.h"
#include "ge/SGText.h"
#include "ge/ge.h"
#include "graphics/SGRleSys.h"
#include "map/RoleSlots.h"
#include "map/map.h"
#include "menu/menu.h"
#include "platform/display.h"
#include "shell/DDraw.h"
#include "shell/InputActions.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"

// Runs the engine as a state machine on GeMode: -1 released, 0 no scene open, 1 a fight, 2 the
// menu. InitEngine brings it to 0, SwitchScene opens a scene, UpdateEngine carries it through one
// frame and LeaveScene closes it back to 0. A change between two open modes goes through
// SuspendScene and ResumeScene, which move objects, flags, view and hooks into and out of
// SavedScenes; PreviousMode remembers where to return. UpdateEngine's result tells the caller what
// happened: 1 the scene goes on, 0 none is open or it ended, 2 or 4 the engine was restarted or
// closed.
int GeMode = -1;
int32_t FightRequest = -1;
int DeveloperMode = 0;
HWND EngineWindow = nullptr;

int PreviousMode = 0;
SceneHooksRec SceneHooks = {};
RecordList* SavedScenes = nullptr;
int32_t PartyMoney = 0;
int EngineFrame = 0;
int FPS = 0;
int FirstStart = 1;
int DeveloperCodeUsed = 0;
int32_t DeveloperAccessCode = -1;
char DigitBuffer[kDigitEntrySize] = {};
int DigitLength = 0;
int FightStoryNote = 0;
int LowFrameRate = 0;
char LowFrameRateText[64] = {};

namespace {

void RealSleep(uint32_t ms) { Sleep(ms); }

int LocalSeconds()
{
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

constexpr int kFightVictory = 1000, kFightDefeat = 1001, kFightEscape = 1002;

bool FightEndFlagSet()
{
    return GameFlags.Test(kFightVictory) || GameFlags.Test(kFightDefeat) || GameFlags.Test(kFightEscape);
}

// Wipes the live copies, game flags included, so SuspendScene and LeaveScene have to save what
// they want to keep before calling it.
void ZeroKindState()
{
    std::memset(KindPending, 0, sizeof KindPending);
    std::memset(KindSortMode, 0, sizeof KindSortMode);
    KindVisible = 0;
    ClearGameFlags();
}

// Turns codes -3 to -9 into a menu page request. Nothing is opened here: SwitchScene rewrites the
// code to -2 afterwards and carries on as for the plain menu.
void PageCode(int code)
{
    switch (code) {
    case -3: RequestMenuPage(1); break;
    case -4: RequestMenuPage(5); break;
    case -5:
        RequestMenuPage(11);
        RunScript(58000);
        break;
    case -6: RequestMenuPage(12); break;
    case -7: RequestMenuPage(6); break;
    case -8: RequestMenuPage(10); break;
    case -9:
        if (BackSurface) {
            DrawStyledText("Now Loading．．．", 3, 440, 440);
            PresentGeFrame();
        }
        ApplySoundSettings();
        RequestMenuPage(14);
        break;
    default: break;
    }
}

// The hot letter the map side asked the menu for picks its page.
void OpenHotKeyPage()
{
    if (!MenuHotKey) return;
    // Consumed before the keys are looked at, so a request with no matching key held is dropped
    // and not tried again next time. When several keys are held, the first match in the chain
    // wins.
    MenuHotKey = 0;
    int page = -1;
    if (IsLetterAction(18) || IsJoyButton6Action()) page = 1;
    else if (IsLetterAction(22) || IsJoyButton7Action()) page = 5;
    else if (IsLetterAction(19) || IsJoyButton8Action()) page = 2;
    else if (IsLetterAction(4) || IsJoyButton9Action()) page = 4;
    if (page < 0) return;
    MainMenuPage = page;
    MainMenuVars[39] = MainMenuVars[40] = MainMenuVars[41] = 0;
    if (page == 2 && PartyCount() < 2) MainMenuVars[41] = 1;
    DrawMainMenu();
}

void StartTitleMusic()
{
    char path[PATH_CAPACITY + 32];
    std::snprintf(path, sizeof path, "%sMusic\\M001.wav", InstallRoot);
    cFile probe;
    if (probe.Open(path, OPEN_EXISTING, GENERIC_READ)) {
        probe.Close();
        PlayGeMusic("M001.wav", "M001.wav", 1);
    } else {
        PlayGeMusic("M001.mp3", "M001.mp3", 1);
    }
}

// The count is read once before the loop, so fn must not add or remove party members. Empty places
// are skipped.
void ForEachPartyMember(void (*fn)(GeObject*))
{
    for (int i = 0, n = PartyCount(); i < n; ++i)
        if (GeObject* o = PartyMember(i)) fn(o);
}

void DefeatWithRecovery(GeObject* o)
{
    o->words[0] = 0;
    // Takes one 5000 off when it is there: 5012 becomes 12, while 4999 stays.
    int32_t a44 = AttributeValue(o, 44);
    if (a44 > 4999) SetAttribute(o, 44, a44 - 5000);
    // Attributes 180 and 181 are copied to 184 and 185 first, because 181 is overwritten with -1
    // right after.
    SetAttribute(o, 184, AttributeValue(o, 180));
    SetAttribute(o, 185, AttributeValue(o, 181));
    SetAttribute(o, 181, -1);
    SetAttribute(o, 11, AttributeValue(o, 9));
}

void EscapeRestore(GeObject* o)
{
    // A zero in attribute 9 leaves attribute 11 as it was, unlike DefeatWithRecovery, which copies
    // it regardless.
    if (AttributeValue(o, 9) != 0) SetAttribute(o, 11, AttributeValue(o, 9));
}

void AfterScene(GeObject* o)
{
    std::memset(o->flags, 0, sizeof o->flags);
    o->turn = 0;
    int32_t a44 = AttributeValue(o, 44);
    if (a44 > 3999) SetAttribute(o, 44, a44 - 5000);
    if (AttributeValue(o, 17) < 1) SetAttribute(o, 17, 1);
}

void DropSavedScenesUpTo10()
{
    for (int m = 0; m <= 10; ++m) DropSavedScene(m);
}

// Destroys the objects still held by a suspended scene, then their lists, then the record itself.
// A list that ResumeScene has already handed back is null and skipped. The list node is not
// touched, so callers clear its aux themselves.
void FreeSavedSceneRecord(SavedScene* s)
{
    if (!s) return;
    for (RecordList*& l : s->kinds) {
        if (!l) continue;
        while (RecordNode* n = l->DetachAt(RECORD_LAST)) DestroyObjectNode(n);
        delete l;
        l = nullptr;
    }
    MEM_FREE(s);
}

bool HeroPresent(uint16_t guid)
{
    int slot = FindLiveRoleSlot(guid);
    if (slot < 0) return false;
    // The player's role, or a role walking with the company.
    return RoleSlots[slot].guid == PlayerGuid || (RoleSlots[slot].flags & 0x80u);
}

}   // namespace

void (*GeSleep)(uint32_t ms) = RealSleep;
int (*GeClockSeconds)() = LocalSeconds;

// Negative codes name a mode directly (-1 gives 1, -2 gives 2); zero and up are script ids and
// mean a fight, so 2213 gives 1. Menu scripts from 58000 up must therefore be rewritten to -2
// before they get here.
int GeStateOfMode(int code) { return code < 0 ? -code : 1; }
int EngineStarted() { return GeMode != -1 ? 1 : 0; }
void SetSceneFrameHook(void (*hook)()) { SceneHooks.frame = hook; }
void SetSceneIdleHook(void (*hook)()) { SceneHooks.idle = hook; }
void SetSceneSwitchHook(void (*hook)()) { SceneHooks.switched = hook; }
void SetSceneVetoHook(int (*hook)()) { SceneHooks.veto = hook; }

// Starts the engine, or restarts it: a running one is first released with 0, which keeps what only
// a full release forgets. GeMode leaves -1 only after the objects and commands are set up. Hooks
// installed before this call are lost.
void InitEngine()
{
    if (GeMode != -1) ReleaseEngine(0);
    EngineWindow = MainWindow;
    GeSetDataFolder(InstallRoot);
    InitInterpreter();
    InitRleSys();
    InitInputActions();
    ApplySoundSettings();
    // Words 18 to 26 receive 1 to 9. LeaveScene plays the sound whose number is in word 19, so
    // that starts as 2.
    for (int i = 0; i < 9; ++i) MainMenuVars[18 + i] = i + 1;
    MainMenuVars[27] = 67;
    InitObjects();
    CreateSceneEmitter();
    RegisterGeCommands();
    GeMode = 0;
    PreviousMode = 0;
    SceneHooks = {};
    InitTextColorTables();
    // Formation slots 4-8 (slot, x, y).
    static const int32_t kFormation[5][2] = {{149, 248}, {240, 190}, {167, 316}, {268, 268}, {366, 216}};
    // Three words per slot, indexed by the slot number itself: slot 5 fills offsets 15, 16 and 17
    // with 5, 240 and 190.
    for (int s = 4; s <= 8; ++s) {
        EngineWords.word[EW_FORMATION + 3 * s] = s;
        EngineWords.word[EW_FORMATION + 3 * s + 1] = kFormation[s - 4][0];
        EngineWords.word[EW_FORMATION + 3 * s + 2] = kFormation[s - 4][1];
    }
    FirstStart = 1;
    PartyMoney = 100;
    PrizePoints = 0;
    SetSceneTint(0, 0, 0);
}

// Opens a scene or changes the open one. Zero and up is a fight script, -1 the fight mode itself,
// -2 the menu, -3 to -9 a certain menu page, and 58000 or more a script run on menu page 11. On a
// released engine the request is just dropped.
void SwitchScene(int code)
{
    if (GeMode == -1) {
        FightRequest = -1;
        return;
    }
    InitObjects();
    // Fills both surfaces with 0, canvas first, and ends with the screen as target. Without a
    // canvas the swaps do nothing and both fills reach the same surface.
    UseCanvas();
    FillDrawTarget(0);
    UseScreen();
    FillDrawTarget(0);
    GeInit();
    // Script 0 is replaced by 2213 only when loading 0 returns zero and loading 2000 does not.
    if (code == 0) {
        if (!LoadScript(0) && LoadScript(2000)) code = 2213;
    }
    // Flag 2 is what makes UpdateEngine end a scene. It is cleared before SuspendScene copies the
    // flags; otherwise the scene would be saved with the request still set and end again once
    // resumed.
    GameFlags.Clear(2);
    if (code >= 58000) {
        RequestMenuPage(11);
        RunScript(code);
        code = -2;
    } else if (code == -2) {
        RequestMenuPage(0);
    } else if (code <= -3 && code >= -9) {
        PageCode(code);
        code = -2;
    }
    if (GeMode != 0) {
        const int mode = GeStateOfMode(code);
        // Another mode parks the open scene and comes back to it later. The same mode again closes
        // the open scene and starts a new one below.
        if (mode != GeMode) {
            // A veto leaves the open scene running, but the page request and the clearing of flag
            // 2 above have already taken effect.
            if (SceneHooks.veto && SceneHooks.veto() == 1) return;
            // Kept aside because SuspendScene sets GeMode to 0 and ResumeScene replaces
            // PreviousMode with the saved scene's own value.
            const int old = GeMode;
            SuspendScene();
            ResumeScene(code);
            PreviousMode = old;
            // These are the hooks of the scene just entered: SuspendScene moved the old scene's
            // hooks into its record.
            if (SceneHooks.switched) SceneHooks.switched();
            if (GeMode == 1 && FightShowsItemList()) DrawFightItemList(1);
            return;
        }
        LeaveScene();
    }
    GeMode = GeStateOfMode(code);
    // PreviousMode is 1 when a fight has just been suspended for this scene; its party objects are
    // then left as they are.
    if (PreviousMode != 1) SyncPartyObjects();
    if (GeMode == 1) {
        ApplySoundSettings();
        int hero = -1;
        // The role's position is divided down to cells of 16, so x 328 gives cell 20. A missing
        // role, or one in slot 0, leaves the cell words unchanged.
        if (FindRoleSlot((uint16_t)PlayerGuid, &hero) && hero > 0 && hero < kRoleSlotCount) {
            EngineWords.word[EW_MAP_CELL_X] = RoleSlots[hero].x / 16;
            EngineWords.word[EW_MAP_CELL_Y] = RoleSlots[hero].y / 16;
        }
        StartFight();
    } else if (GeMode == 2) {
        // A menu suspended earlier is not resumed: it starts afresh.
        DropSavedScene(2);
        OpenMenuPage();
    }
    OpenHotKeyPage();
    SetNavigationRepeat(10);
    // Runs for the first scene opened after each InitEngine, which sets FirstStart again.
    if (FirstStart) {
        if (MainMenuVars[38] == 14) {
            ClearSaveSlotBlock();
            SyncPartyObjects();
            StartTitleMusic();
        }
        RunScript(kStartupScript);
        FirstStart = 0;
    }
    if (ScriptState.scriptNode && ScriptState.commands) ScriptState.command = ScriptState.commands->At(RECORD_LAST);
    // Results of the previous fight must be gone before the next UpdateEngine, which would
    // otherwise end this fight because of them.
    GameFlags.Clear(kFightVictory);
    GameFlags.Clear(kFightDefeat);
    GameFlags.Clear(kFightEscape);
    if (code >= 0) {
        // Remembers which of the two flags was set, 1701 first, so that LeaveScene can put it back
        // after the fight.
        if (GeMode == 1) FightStoryNote = CheckFlag(1701) ? 1701 : (CheckFlag(1702) ? 1702 : 0);
        SelectScript(code);
    }
    GameFlags.Set(6);
    // The request is consumed even when nothing started: a request left
    // standing would hand the frame over again on every map frame.
    if (GeMode <= 0) FightRequest = -1;
}

// One frame: input, script and hooks first, then a requested scene end, then drawing, then the
// fight's outcome. The order matters because scripts and hooks can change GeMode, the flags and
// the objects that the later steps read.
int UpdateEngine()
{
    if (GeMode == -1 || GeMode == 0) {
        SetFlag(3001);
        return 0;
    }
    // The counter runs from 0 to 3000 inclusive. Both ends divide by 60, so the joystick check
    // below can pass on two frames in a row at the wrap.
    if (++EngineFrame > kEngineFrameWrap) EngineFrame = 0;
    if (PartyMoney < 0) PartyMoney = 0;
    if (PartyMoney > kPartyMoneyMax) PartyMoney = kPartyMoneyMax;
    FightRequest = -1;
    if (EngineFrame % 60 == 0 && FPS >= 25) OpenJoystick();
    PollInputActions();
    if (SceneHooks.frame) SceneHooks.frame();
    StepScript();
    if (GameFlags.Test(7)) GameFlags.Clear(96);
    if (GeMode == 1 && EngineWords.word[EW_FIGHT_PHASE] == 1 && EngineWords.word[EW_INPUT_STATE] != 0 &&
        (!ScriptFinished(0) || NowTalkID != -1) && FightMenuState() == 0)
        CloseFightMenu();
    // The idle hook waits until script, moving objects and dialogue are all at rest, so it cannot
    // cut into a running event.
    if (ScriptFinished(1) && AllMoversDone() && NowTalkID == -1) {
        if (DeveloperMode && GeMode == 1 && EngineWords.enemyList &&
            ((IsHomeAction() && IsEndAction()) || (IsConfirmAction() && IsCancelAction())))
            DeveloperWinFight();
        if (SceneHooks.idle) SceneHooks.idle();
    }
    if (MainMenuPage == 7 && MainMenuVars[40] > 1 && !ScriptFinished(0)) MainMenuInput();
    CountDialogueConfirms();
    GeSoundService();
    // The end request waits for the script and the moving objects. With no mode to return to, the
    // scene closes; otherwise -PreviousMode is the code, so 1 gives -1, which resumes the
    // suspended fight, and the frame goes on with that scene.
    if (GameFlags.Test(2) && ScriptFinished(0) && AllMoversDone()) {
        if (PreviousMode == 0) {
            // Tested before LeaveScene, which zeroes this word.
            if (MainMenuVars[53]) {
                ClearTalkContext(0);
                SilenceMapMusic();
                StartGameData(1);
                InitEngine();
                return 4;
            }
            SetFlag(3001);
            LeaveScene();
            return 0;
        }
        SwitchScene(-PreviousMode);
        if (FightMenuState() == 2)
            for (int i = 0, n = PartyCount(); i < n; ++i)
                if (GeObject* o = PartyMember(i)) RefreshActorAct(o->id);
    }
    // Later calls draw over earlier ones: objects, dialogues, labels, the transition, then the
    // typed digits. Once a fight result is set, nothing more is drawn or presented here.
    if (!FightEndFlagSet() && GameFlags.Test(0)) {
        UpdateSceneObjects();
        RedrawDialogues();
        DrawTextLabels();
        StepSceneTransition();
        DigitEntry();
        PresentGeFrame();
        if (MainMenuVars[65]) {
            // The wait comes after the present, so the finished frame stays visible for the half
            // second before page 6 replaces it.
            GeSleep(500);
            MainMenuPage = 6;
            MainMenuVars[39] = MainMenuVars[40] = MainMenuVars[41] = 0;
            DrawMainMenu();
            MainMenuVars[65] = 0;
        }
    }
    if (IsLetterAction(15)) GeTakeScreenshot();
    // GeMode was not 0 at the top of the frame, so 0 here means that something during the frame
    // closed the scene.
    if (GeMode == 0) {
        LeaveScene();
        GeActive = 0;
        return 4;
    }
    if (GeMode != 1) return 1;
    ClearFlag(3001);
    // The victory flag alone is not enough: until the fight reaches phase 12 the function keeps
    // returning 1.
    if (GameFlags.Test(kFightVictory) && EngineWords.word[EW_FIGHT_PHASE] == 12) {
        SetFlag(3001);
        LeaveScene();
        return 0;
    }
    if (GameFlags.Test(kFightDefeat)) {
        // Flag 4 decides what a defeat means: clear, the whole engine restarts and 2 is returned;
        // set, the party recovers and just this scene ends.
        if (!GameFlags.Test(4)) {
            // The release inside InitEngine packs the fallen party into the
            // block again: the block is cleared after it.
            InitEngine();
            ClearSaveSlotBlock();
            return 2;
        }
        EngineWords.word[EW_FIGHT_PHASE] = 3;
        FightPhaseStep();
        ForEachPartyMember(DefeatWithRecovery);
        LeaveScene();
        return 0;
    }
    if (GameFlags.Test(kFightEscape)) {
        ForEachPartyMember(EscapeRestore);
        LeaveScene();
        return 0;
    }
    return 1;
}

// Closes the open scene and returns to mode 0. A fight is left behind as a captured picture for
// the transition, and a menu as a suspended record.
void LeaveScene()
{
    if (GeMode == -1) return;
    const bool fight = GeMode == 1;
    if (fight) {
        // Puts the two flags back as noted at the start of the fight: with a note of 1702, 1701
        // ends clear and 1702 set, whatever the fight did to them.
        ClearFlag(1701);
        ClearFlag(1702);
        if (FightStoryNote) SetFlag(FightStoryNote);
    }
    SetSceneTint(0, 0, 0);
    GePlaySound(MainMenuVars[19]);
    MainMenuVars[53] = 0;
    SyncPartyObjects();
    FreeSharedTargetList();
    ResetDialogueState();
    LeaveGeMusic();
    SetViewSize(640, 480);
    // Has to come before the menu is suspended below, since mode 2 is among those dropped.
    DropSavedScenesUpTo10();
    // The menu's objects are kept on the stack, saved before the kind state
    // and the flags are zeroed so that a resumed menu is drawn as it was.
    if (GeMode == 2) SuspendScene();
    else ReleaseObjects(0);
    ZeroKindState();
    EndFight();
    CloseMainMenu();
    CloseFightMenu();
    LeaveScripts();
    SceneHooks = {};
    ClearLootList();
    ReleaseCanvas();
    SetNavigationRepeat(0);
    DeleteSceneEmitter();
    FreeCaptures();
    ForEachPartyMember(AfterScene);
    // The capture follows FreeCaptures, which would throw the picture away, and ReleaseCanvas,
    // which points drawing back at the frame surface. The emitter is deleted earlier for the same
    // reason: the transition makes its own.
    if (fight) {
        CaptureScreen(0);
        StartSceneTransition();
    }
    GeMode = 0;
    PreviousMode = 0;
}

// Takes the engine down to -1; a second call does nothing. With full set it also forgets the save
// slot block, refining lists, prize state and GE variables, which a restart through InitEngine
// keeps.
void ReleaseEngine(int full)
{
    if (GeMode == -1) return;
    SetSceneTint(0, 0, 0);
    if (full) {
        ClearSaveSlotBlock();
        DeleteRefiningLists();
        ClearPrizeState();
    }
    EngineWords.word[436] = 0;
    EngineWords.word[437] = 0;
    MainMenuVars[53] = 0;
    SyncPartyObjects();
    SetNavigationRepeat(0);
    EndFight();
    CloseMainMenu();
    CloseFightMenu();
    FreeSharedTargetList();
    FreeFighterLists();
    DropSavedScenesUpTo10();
    ZeroKindState();
    // Catches records of modes above 10, which the call above leaves behind. Each aux is cleared
    // because its record has just been freed.
    if (SavedScenes) {
        while (RecordNode* n = SavedScenes->DetachAt(RECORD_LAST)) {
            FreeSavedSceneRecord(static_cast<SavedScene*>(n->aux));
            n->aux = nullptr;
            RecordList::FreeNode(n, false);
        }
        delete SavedScenes;
        SavedScenes = nullptr;
    }
    ReleaseInterpreter(full);
    ReleaseObjects(1);
    FreeAllObjects();
    FreeScriptCache();
    FreeRleScratchBuffer();
    CloseJoystick();
    LeaveGeMusic();
    FreeTextLabels();
    ClearLootList();
    if (full) FreeGeVars();
    ClearKeyItemList();
    ReleaseCanvas();
    GeMode = -1;
    PreviousMode = 0;
    FreeActSequences();
    DeleteSceneEmitter();
    FreeCaptures();
    GameFlags.Clear(0);
}

// The list keeps ownership: the pointer is good until that mode is dropped or resumed. Null when
// the mode is not suspended.
SavedScene* FindSavedScene(int mode)
{
    if (!SavedScenes) return nullptr;
    RecordNode* n = SavedScenes->Find(0, (uint32_t)mode, 4);
    return n ? static_cast<SavedScene*>(n->aux) : nullptr;
}

void DropSavedScene(int mode)
{
    if (!SavedScenes) return;
    RecordNode* n = SavedScenes->DetachByKey(0, (uint32_t)mode, 4);
    if (!n) return;
    FreeSavedSceneRecord(static_cast<SavedScene*>(n->aux));
    n->aux = nullptr;
    RecordList::FreeNode(n, false);
}

// Moves the open scene into a record keyed by its mode and leaves GeMode at 0. An older record of
// the same mode is destroyed first, so a mode has one at most.
void SuspendScene()
{
    if (GeMode == 0) return;
    if (!SavedScenes) SavedScenes = new RecordList;
    DropSavedScene(GeMode);
    SavedScene* s = static_cast<SavedScene*>(MEM_ALLOC_ZERO(sizeof(SavedScene)));
    RecordNode* node = RecordList::NewNode(4);
    // Both allocations are checked before the live state is touched, so on failure the open scene
    // remains as it was.
    if (!s || !node || node->size != 4) {
        if (s) MEM_FREE(s);
        RecordList::FreeNode(node, false);
        return;
    }
    s->previousMode = PreviousMode;
    PreviousMode = GeMode;
    s->mode = GeMode;
    GeMode = 0;
    for (int k = 0; k < kGeKindCount; ++k) {
        // The objects change lists; they are not copied. The emptied live list stays in KindList,
        // ready for the next scene.
        if (k == 3 || k == 30 || k == 31 || !KindList[k]) continue;
        s->kinds[k] = new RecordList;
        MoveKindObjects(KindList[k], s->kinds[k]);
    }
    std::memcpy(s->pending, KindPending, sizeof KindPending);
    std::memcpy(s->sortModes, KindSortMode, sizeof KindSortMode);
    s->visible = KindVisible;
    std::memcpy(s->flags, GameFlags.Words(), sizeof s->flags);
    ZeroKindState();
    s->viewX = EngineWords.word[EW_VIEW_X];
    s->viewY = EngineWords.word[EW_VIEW_Y];
    s->canvasWidth = Canvas.requestedWidth;
    s->canvasHeight = Canvas.requestedHeight;
    s->hooks = SceneHooks;
    EngineWords.word[EW_VIEW_X] = EngineWords.word[EW_VIEW_Y] = 0;
    SceneHooks = {};
    // The mode is the node's 4-byte key, which the find and detach calls compare.
    std::memcpy(node->record, &s->mode, 4);
    node->aux = s;
    SavedScenes->Insert(node, RECORD_LAST);
}

// Brings back the suspended scene of the code's mode, or starts that mode afresh when there is
// none.
void ResumeScene(int code)
{
    if (!SavedScenes) return;
    const int mode = GeStateOfMode(code);
    RecordNode* node = SavedScenes->DetachByKey(0, (uint32_t)mode, 4);
    if (!node) {
        // With GeMode at 0, SwitchScene takes its opening path and does not try to suspend and
        // resume again.
        GeMode = 0;
        // SwitchScene(-2) asks for page 0, which would lose the page already requested. It is put
        // back and opened, unless a hot key was pending; that is read beforehand because
        // SwitchScene consumes it.
        const int32_t page = MainMenuVars[38];
        const int hotKey = MenuHotKey;
        SwitchScene(code);
        if (code == -2) {
            MainMenuVars[38] = page;
            if (!hotKey) OpenMenuPage();
        }
        return;
    }
    SavedScene* s = static_cast<SavedScene*>(node->aux);
    node->aux = nullptr;
    RecordList::FreeNode(node, false);
    GeMode = s->mode;
    PreviousMode = s->previousMode;
    for (int k = 0; k < kGeKindCount; ++k) {
        if (!s->kinds[k]) continue;
        if (!KindList[k]) KindList[k] = new RecordList;
        MoveKindObjects(s->kinds[k], KindList[k]);
        delete s->kinds[k];
        s->kinds[k] = nullptr;
    }
    std::memcpy(KindPending, s->pending, sizeof KindPending);
    std::memcpy(KindSortMode, s->sortModes, sizeof KindSortMode);
    KindVisible = s->visible;
    std::memcpy(GameFlags.Words(), s->flags, sizeof s->flags);
    // Requested sizes are compared, since the real canvas may have been limited or enlarged.
    // SetView follows because CreateCanvas centres the view.
    if (s->canvasWidth != Canvas.requestedWidth || s->canvasHeight != Canvas.requestedHeight ||
        !EngineWords.canvasSurface)
        CreateCanvas(s->canvasWidth, s->canvasHeight);
    SetView(s->viewX, s->viewY);
    SceneHooks = s->hooks;
    MEM_FREE(s);
}

void SyncPartyObjects()
{
    // Role ids 1 to 20 map to actors 2000 to 2019. Id 10 is i 9: actor 2009, placed with 0 instead
    // of 9. An empty party gets that same actor below.
    for (int i = 0; i < 20; ++i) {
        if (HeroPresent((uint16_t)(i + 1))) PlaceActor(2000 + i, i == 9 ? 0 : i);
        else RemoveActor(2000 + i);
    }
    if (HeroPresent(90)) PlaceActor(2004, 20);
    else RemoveActor(2004);
    if (PartyCount() == 0) PlaceActor(2009, 0);
    else ForEachPartyMember(UpdateFighterPose);
}

// Counts calls until the clock second changes, then divides by the seconds passed: 120 calls over
// 2 seconds give 60. The call that sees the change is not counted.
void CountFrames()
{
    static int lastSecond = -1;
    static uint32_t frames = 0;
    const int now = GeClockSeconds();
    if (lastSecond < 0) lastSecond = now;
    if (now == lastSecond) {
        if (frames < 0xFFFF) ++frames;
        return;
    }
    int elapsed = now - lastSecond;
    // From 86399 to 0 the difference is -86399, and adding a day makes it 1.
    if (elapsed <= 0) elapsed += 86400;   // across midnight
    FPS = (int)(frames / (uint32_t)elapsed);
    lastSecond = now;
    frames = 0;
    if (FPS >= 10) {
        LowFrameRate = 0;
    } else if (FPS != 0 && !LowFrameRate) {
        LowFrameRate = 1;
        std::snprintf(LowFrameRateText, sizeof LowFrameRateText, "系統更新速度不足!!%d frames/sec", FPS);
    }
}

void DigitEntry()
{
    if (!CheckFlag(82)) return;
    // Key repeat is off while the keys are read here and goes back to 10 at the end, so a new
    // early return has to restore it.
    SetNavigationRepeat(0);
    for (int d = 0; d <= 9; ++d) {
        // Input stops at five digits, before the limit of 8 is reached. Several digit keys held in
        // one frame are taken in ascending order.
        if (DigitLength > 4) break;
        if (IsLetterAction(25) && IsDigitAction(d) && DigitLength < kDigitEntryLimit) {
            DigitBuffer[DigitLength++] = (char)('0' + d);
            DigitBuffer[DigitLength] = 0;
        }
    }
    if (IsLeftAction() && DigitLength > 0) DigitBuffer[--DigitLength] = 0;
    if (DigitLength > 0) DrawStyledText(DigitBuffer, 2, 300, 200);
    if (IsConfirmAction()) {
        // Fewer than four digits are just discarded. From four on, the number is also passed to
        // GiveItem, whether or not it matched the access code; a code of -1 never matches.
        if (DigitLength >= 4) {
            const int n = std::atoi(DigitBuffer);
            if (DeveloperAccessCode >= 0 && n == DeveloperAccessCode) {
                DeveloperMode = DeveloperMode ? 0 : 1;
                DeveloperCodeUsed = 1;
            }
            GiveItem(n, 1);
        }
        DigitLength = 0;
        DigitBuffer[0] = 0;
    }
    SetNavigationRepeat(10);
}
