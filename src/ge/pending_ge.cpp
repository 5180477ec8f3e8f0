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
void CountFrames() {}
void SyncPartyObjects() {}
int StepActSequence(int) { return 1; }
void CaptureScreen(int) {}
void StartSceneTransition() {}
void EndSceneTransition() {}

// The command handlers come with the command set; until then no command runs.
void RegisterGeCommands() {}

int32_t PartyMoney = 100;

// The actor objects come with the GE object and target modules; until then
// no actor has a screen point.
int ActorScreenPoint(int32_t, int*, int*) { return 0; }
