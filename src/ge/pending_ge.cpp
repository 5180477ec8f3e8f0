// Least bodies of the GE engine's services until the GE subsystem lands: the
// engine stays idle, so every frame it is given goes straight back to the map.
#include "ge/ge.h"
#include <initializer_list>
#include "audio/audio.h"
#include "map/RoleSlots.h"
#include "map/map.h"
#include "talk/talk.h"
#include "shell/main.h"
#include "shell/misc.h"
#include "shell/InputActions.h"
#include "graphics/SGRleSys.h"
#include "graphics/GrpFont.h"
#include "ge/GeBridge.h"
#include "ge/GeScript.h"
#include "ge/SGActSeq.h"
#include "ge/SGText.h"
#include "map/KeyCole.h"
#include "platform/display.h"
#include "talk/talk.h"

int GeMode = -1;
int32_t FightRequest = -1;
int DeveloperMode = 0;
HWND EngineWindow = nullptr;

void InitEngine()
{
    EngineWindow = MainWindow;
    InitInputActions();
    InitRleSys();
    InitTextColorTables();
    CreateSceneEmitter();
    GeMode = 0;
}

int UpdateEngine()
{
    // Idle: no scene runs, the frame goes back at once.
    SetFlag(3001);
    return 0;
}

void SwitchScene(int)
{
    MenuHotKey = 0;
    SetNavigationRepeat(10);
}

void LeaveScene()
{
    DeleteSceneEmitter();
    FreeCaptures();
    SetNavigationRepeat(0);
}

void ReleaseEngine(int)
{
    // The talk side opens the GE data: its index and cache go with the engine.
    ReleaseInterpreter(1);
    FreeRleScratchBuffer();
    FreeActSequences();
    DeleteSceneEmitter();
    FreeCaptures();
    SetNavigationRepeat(0);
    CloseJoystick();
    GeMode = -1;
}
void ClearTalkContext(int) {}
void RestoreTalkContext(int) {}
int IsEventMusicOn() { return 0; }
void CountFrames() {}
void GeSoundTick() { SoundTick(); }
void RestartEventMusic() { SoundTick(); }


// The command handlers come with the command set; until then no command runs.
void RegisterGeCommands() {}

int TalkIdle() { return (TalkContext.guid == 0xFFFF || CheckFlag(16)) ? 1 : 0; }
int NoDialogueBox() { return DialogBoxesOpen() ? 0 : 1; }

void ResizeFontsToSurface(Surface* surface)
{
    if (!surface) return;
    FontLarge.SetTargetSize(surface->Width(), surface->Height());
    FontMedium.SetTargetSize(surface->Width(), surface->Height());
    FontSmall.SetTargetSize(surface->Width(), surface->Height());
}

int32_t PartyMoney = 100;

void StopSceneEffects()
{
    for (int n : {103, 104, 105, 106, 107, 116, 117}) EffectPlayer::Stop(n);
}

void ResetDialogueState()
{
    ResetNextBoxOptions();
    // Every box closes; each speaker's dialogue state goes back to 0.
    while (DialogBox* b = DialogBoxList.next) {
        if (b->speakerSlot == kNoSpeaker) TalkContext.dialogState = 0;
        else if (b->speakerSlot < kRoleSlotCount) RoleSlots[b->speakerSlot].dialogState = 0;
        RemoveDialogBox(b);
        if (TalkState & TALK_STATE_COUNT) --TalkState;
    }
    FreeRegionEffects();
    FreeRoleHeads();
}

// No GE objects yet: nothing moves.
int AllMoversDone() { return 1; }

// Only the screen sequences (kind -1) until the actors land: the picture is
// prepared from capture 0 and the sequence started under the id.
void StartActSequence(int kind, int id, int, int dx, int dy, int mode, int link)
{
    if (kind != -1) return;
    PrepareTransitionPicture();
    ActSequence* q = NewActSequence((uint32_t)id, dx, dy, kScreenSequenceAct, 0, mode);
    if (q) q->level = link;
}

// No GE music plays before the bridge lands: nothing to silence.
void StopGeMusic() {}

EventMusicRecord EventMusic = {};
int MusicRequestWord = 0, MusicRequestFade = 0;
int GeIsEffectDone(int n) { return EffectPlayer::IsDone(n); }
// No GE variables and no inventory until the GE layer lands.
int GeVarValue(int, int32_t*) { return 0; }
int GiveItem(int, int) { return 0; }
