// Talk commands that hand the frame to the GE engine: story fights and GE
// scenes, GE scripts run at once, map fights, the save point and the way back
// to the title page.
#include "ge/DataFile.h"
#include "ge/GeBridge.h"
#include "ge/GeScript.h"
#include "ge/SGOpTool1.h"
#include "ge/ge.h"
#include "map/KeyCole.h"
#include "map/map.h"
#include "menu/menu.h"
#include "shell/main.h"
#include "talk/talk.h"

namespace {

constexpr int kGeSceneBase = 58000;
constexpr int kRestScript = 8001;   // the party rests when it is not at full strength
constexpr int kTitleScene = -9;     // loading notice, then the title page

// A GE script run inside this frame, with the fight request it sees while it runs.
void RunGeScriptNow(int id)
{
    FightRequest = id;
    SyncPartyObjects();
    RunScript(id);
    FightRequest = -1;
}

// 777: a GE scene or fight for the map frame to start, or a GE script run at
// once; a talk that hands over is parked after this command.
void RequestGe(TalkCommand& c)
{
    int id = c.W(0);
    FightRequest = id == 59006 ? -6 : id;
    c.Advance(false);
    if (id < kGeSceneBase && (id < 2000 || id > 3000)) {
        SyncPartyObjects();
        RunScript(id);
        ClearGameFlags();
        FightRequest = -1;
    }
    if (FightRequest != -1) SaveTalkContext(0);
}

// 778: the party rests unless the lead hero is at full strength; the story
// flag tells which.
void RestUnlessFull(TalkCommand& c)
{
    int flag = c.W(0);
    int full = 1;
    if (!LeadHeroAtFull()) {
        RunGeScriptNow(kRestScript);
        full = 0;
    }
    GePutStoryFlag(flag, full);
    c.Advance(false);
}

// 88: a fight of an encounter group, started by the map frame.
void RequestMapFight(TalkCommand& c)
{
    FreeRegionEffects();
    FreeRoleHeads();
    MapFightRequest = (uint32_t)c.W(0) | 0x80000000u;
    c.Advance(false);
}

// 135: the story's save point, the map-side save screen on its slot page.
void OpenSavePoint(TalkCommand& c)
{
    SaveScreenPage = 1;
    SaveScreenLoad = 0;
    SaveLoadUiMode = 3;
    ResetSaveScreen();
    c.Advance(false);
}

// 133: the map's control and alarms pause until the save screen closes.
void HoldMap(TalkCommand& c)
{
    ModalUiOpen = (int)0x80000002u;
    c.Advance(false);
}

}   // namespace

void ReturnToTitle()
{
    InitEngine();
    ClearTalkContext(0);
    GeActive = 1;
    SwitchScene(kTitleScene);
}

int RunTalkHandOverCommand(TalkCommand& c)
{
    switch (c.op) {
    case 777: RequestGe(c); return 1;
    case 778: RestUnlessFull(c); return 1;
    case 88: RequestMapFight(c); return 1;
    case 135: OpenSavePoint(c); return 1;
    case 133: HoldMap(c); return 1;
    case 144:
        c.Advance(false);
        ReturnToTitle();
        return 1;
    default: return RunTalkPartyCommand(c);
    }
}
