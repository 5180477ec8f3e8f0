// Least bodies of the services the GE engine calls in modules that are not
// built yet: the map music's silencing and the frame's sound service, act
// sequences and transitions, the object toolkit, the GE variables, items and
// attributes, and the fight. Each does the least that keeps the engine frame
// sound.
#include <cstring>
#include <initializer_list>

#include "audio/audio.h"
#include "ge/GeBridge.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGActSeq.h"
#include "ge/SGObj.h"
#include "ge/SGText.h"
#include "ge/ge.h"
#include "graphics/GrpFont.h"
#include "map/KeyCole.h"
#include "platform/display.h"
#include "shell/main.h"
#include "shell/misc.h"
#include "talk/talk.h"

// ---- Beside the game-side bridge ----------------------------------------------

void SilenceMapMusic() {}
void GeSoundService() {}
// The engine frame's names for the bridge's calls.
void RedrawDialogues() { RedrawDialogue(); }
void CountDialogueConfirms() { CountDialogueAdvance(); }
void GeTakeScreenshot() { TakeScreenshot(); }

// ---- Act sequences, captures and transitions ----------------------------------

// Only the screen sequences (kind -1) until the actors land: the picture is
// prepared from capture 0 and the sequence started under the id.
void StartActSequence(int kind, int id, int, int dx, int dy, int mode, int link)
{
    if (kind != -1) return;
    PrepareTransitionPicture();
    ActSequence* q = NewActSequence((uint32_t)id, dx, dy, kScreenSequenceAct, 0, mode);
    if (q) q->level = link;
}


// ---- Object toolkit -----------------------------------------------------------

// The object of that kind and id, moved to (x, y), or a new one there with
// nothing in its slots.
GeObject* CreateSpriteObject(int kind, int id, int, int, int x, int y)
{
    if (kind < 0 || kind >= kGeKindCount) return nullptr;
    if (GeObject* o = FindGeObject(kind, id)) {
        o->x = x;
        o->y = y;
        return o;
    }
    GeObject* o = NewGeObject(kind);
    if (!o) return nullptr;
    o->id = id;
    o->x = x;
    o->y = y;
    if (!AddGeObject(o, nullptr)) {
        FreeGeObject(o);
        return nullptr;
    }
    return o;
}
int PlaceActor(int, int) { return 0; }
void RemoveActor(int) {}
void LayoutFormation() {}
void RefreshActorAct(int) {}

// ---- GE variables, items and attributes ------------------------------------------

int32_t PrizePoints = 0;
void GiveItem(int, int) {}
int32_t AddTargetAttribute(int32_t, int, int32_t) { return 0; }
void ClearPrizeState() {}
void DeleteRefiningLists() {}
void ClearLootList() {}

// ---- The fight ----------------------------------------------------------------

// Without a fight's main script, the end of any script leaves no current
// script, and ending a fight does the same.
void StartFight() {}
void EndFight() { NowTalkID = -1; }
void FightPhaseStep() {}
void FightFrameHook() {}
void ResumeFightScript() { NowTalkID = -1; }
int FightFlagTest(int n, int expected) { return (GameFlags.Test(1020 + n) != 0) == (expected != 0) ? 1 : 0; }
void CloseFightMenu() {}
void DrawFightItemList(int) {}
int FightMenuState() { return 0; }
int FightShowsItemList() { return 0; }
void ApplyStatusEffects(GeObject*) {}
void UpdateFighterPose(GeObject*) {}
void FreeFighterLists() {}
void DeveloperWinFight() {}

// The party list's nodes hold the fighters' objects (not owned).
int PartyCount() { return EngineWords.partyList ? (int)EngineWords.partyList->Count() : 0; }
GeObject* PartyMember(int i)
{
    if (i < 0 || i >= PartyCount()) return nullptr;
    RecordNode* n = EngineWords.partyList->At((uint32_t)i);
    return n ? static_cast<GeObject*>(n->record) : nullptr;
}

// The actor objects come with the target module; until then no actor has a
// screen point.
int ActorScreenPoint(int32_t, int*, int*) { return 0; }
