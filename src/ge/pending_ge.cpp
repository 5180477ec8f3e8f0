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

int GeMode = -1;
int32_t FightRequest = -1;
int DeveloperMode = 0;
HWND EngineWindow = nullptr;
const void* ZoomMask = nullptr;

void InitEngine()
{
    EngineWindow = MainWindow;
    InitInputActions();
    InitRleSys();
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

void LeaveScene() { SetNavigationRepeat(0); }

void ReleaseEngine(int)
{
    FreeRleScratchBuffer();
    SetNavigationRepeat(0);
    CloseJoystick();
    GeMode = -1;
}
void ClearTalkContext(int) {}
void RestoreTalkContext(int) {}
int IsEventMusicOn() { return 0; }
void CountFrames() {}
int ScriptFinished(int) { return 1; }
int StepActSequence(int) { return 1; }
void CaptureScreen(int) {}
void StartSceneTransition() {}
void EndSceneTransition() {}
void GeSoundTick() { SoundTick(); }
void RestartEventMusic() { SoundTick(); }

int TestBit(const int32_t* bits, int n)
{
    if (!bits) return 0;
    n &= 255;
    return ((uint32_t)bits[n >> 5] >> (n & 31)) & 1;
}

int32_t PartyMoney = 100;
void GeInit() {}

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
