// Talk commands that hand the frame to the GE engine.
#include "ge/DataFile.h"
#include "ge/GeBridge.h"
#include "ge/GeScript.h"
#include "ge/ge.h"
#include "talk/talk.h"

namespace {

constexpr int kGeSceneBase = 58000;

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

}  // namespace

int RunTalkHandOverCommand(TalkCommand& c)
{
    switch (c.op) {
    case 777: RequestGe(c); return 1;
    default: return 0;
    }
}
