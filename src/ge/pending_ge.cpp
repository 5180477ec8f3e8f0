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
#include "ge/SGOpTool1.h"
#include "shell/memory.h"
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

// ---- Fight and save-slot services of the object toolkit ---------------------------

RecordList* FightTriggerList = nullptr;
int32_t FightMainScript = -1;

namespace {
RecordList*& SideListOf(int32_t id)
{
    return IdClass(id) == ID_HERO ? EngineWords.partyList : EngineWords.enemyList;
}
bool OnList(RecordList* list, GeObject* o)
{
    for (uint32_t i = 0; list && i < list->Count(); ++i)
        if (list->At(i)->record == o) return true;
    return false;
}
bool AllDown(RecordList* list)
{
    if (!list) return true;
    for (uint32_t i = 0; i < list->Count(); ++i) {
        GeObject* o = static_cast<GeObject*>(list->At(i)->record);
        if (o && !ObjFlag(o, FS_DOWN)) return false;
    }
    return true;
}
}  // namespace

// Appends the fighter to its side (heroes the party, monsters the enemies) once.
int AddFighter(GeObject* o)
{
    if (!o || IdClass(o->id) == ID_OTHER) return 0;
    RecordList*& side = SideListOf(o->id);
    if (!side) side = new RecordList;
    if (OnList(side, o)) return 1;
    return TargetListAppend(side, o) ? 1 : 0;
}
// The side lists do not own their objects: only the node goes.
void RemoveFighter(int32_t id)
{
    RecordList* side = IdClass(id) == ID_OTHER ? nullptr : SideListOf(id);
    for (uint32_t i = 0; side && i < side->Count(); ++i) {
        GeObject* o = static_cast<GeObject*>(side->At(i)->record);
        if (!o || o->id != id) continue;
        RecordNode* n = side->DetachAt(i);
        if (n) n->record = nullptr;
        RecordList::FreeNode(n, false);
        return;
    }
}
int WeaponKind(int32_t) { return -1; }
int AllPartyDown() { return AllDown(EngineWords.partyList) ? 1 : 0; }
int AllEnemiesDown() { return AllDown(EngineWords.enemyList) ? 1 : 0; }

// ---- GE variables, items and attributes ------------------------------------------

int32_t PrizePoints = 0;

// ---- The fight ----------------------------------------------------------------

// Without a fight's main script, the end of any script leaves no current
// script, and ending a fight does the same.
void StartFight() {}
void EndFight() { NowTalkID = -1; }
void FightPhaseStep() {}
void FightFrameHook() {}
void ResumeFightScript() { NowTalkID = -1; }
void ApplyStatusEffects(GeObject*) {}
void UpdateFighterPose(GeObject*) {}
// The side lists hold the fighters' objects without owning them: only the
// nodes and the lists go.
void FreeFighterLists()
{
    for (RecordList** side : {&EngineWords.partyList, &EngineWords.enemyList}) {
        if (!*side) continue;
        (*side)->ClearDetach();
        delete *side;
        *side = nullptr;
    }
}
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
