// Least bodies of the services the GE engine calls in modules that are not
// built yet: the game-side bridge, act sequences and transitions, the object
// toolkit, the GE variables, items and attributes, and the fight. Each does
// the least that keeps the engine frame sound.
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

// ---- The game-side bridge ----------------------------------------------------

void ClearTalkContext(int) {}
void RestoreTalkContext(int) {}
int IsEventMusicOn() { return 0; }
void GeSoundTick() { SoundTick(); }
void RestartEventMusic() { SoundTick(); }
void ApplySoundSettings() {}
void LeaveGeMusic() {}
void PlayGeMusic(const char*, const char*, int) {}
void StopGeMusic() {}
void SilenceMapMusic() {}
void GePlaySound(int effect) { SGPlaySound(effect); }
void RedrawDialogues() {}
void CountDialogueConfirms() {}
void GeSoundService() {}
void RequestStoryScript(int) {}
int GeCheckStoryFlag(int flag) { return CheckFlag(flag); }
void GePutStoryFlag(int flag, int set) { set ? SetFlag(flag) : ClearFlag(flag); }
void GeTakeScreenshot() { TakeScreenshot(); }
void SetMusicVolume(int volume) { MusicManager::SetVolume(volume); }
void SetEffectVolume(int volume)
{
    for (int n = 0; n <= HighestEffectNumber; ++n) EffectPlayer::SetVolume(n, volume);
}

int TalkIdle() { return (TalkContext.guid == 0xFFFF || CheckFlag(16)) ? 1 : 0; }
int NoDialogueBox() { return DialogBoxesOpen() ? 0 : 1; }

void ResizeFontsToSurface(Surface* surface)
{
    if (!surface) return;
    FontLarge.SetTargetSize(surface->Width(), surface->Height());
    FontMedium.SetTargetSize(surface->Width(), surface->Height());
    FontSmall.SetTargetSize(surface->Width(), surface->Height());
}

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

int IdClass(int32_t id)
{
    if (id >= 2000 && id <= 2999) return 0;
    return id < 2000 ? 1 : 2;
}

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
// Until the actors land, a placed hero is a bare kind-3 object in the party
// list (the list's nodes point at the objects without owning them).
int PlaceActor(int id, int slot)
{
    if (IdClass(id) != 0 || !KindList[3]) return 0;
    GeObject* o = CreateSpriteObject(3, id, 0, 0, 0, 0);
    if (!o) return 0;
    o->slot = slot;
    if (!EngineWords.partyList) EngineWords.partyList = new RecordList;
    if (EngineWords.partyList->Find(0, (uint32_t)id, 4)) return 1;
    RecordNode* n = RecordList::NewNode(0);
    if (!n) return 0;
    n->record = o;
    n->size = sizeof(GeObject);
    EngineWords.partyList->Insert(n, RECORD_LAST);
    return 1;
}

namespace {
void DropPartyNode(RecordNode* n)
{
    n->record = nullptr;   // not the node's to free
    n->size = 0;
    RecordList::FreeNode(n, false);
}
}  // namespace

void RemoveActor(int id)
{
    if (IdClass(id) != 0) return;
    if (EngineWords.partyList)
        if (RecordNode* n = EngineWords.partyList->DetachByKey(0, (uint32_t)id, 4)) DropPartyNode(n);
    RemoveGeObject(3, id);
}
void LayoutFormation() {}
void RefreshActorAct(int) {}
void FreeSharedTargetList() {}

// ---- GE variables, items and attributes ------------------------------------------

void NewGeVar(int32_t) {}
void GeVarOp(int, int32_t, int32_t) {}
int GeVarCompare(int, int32_t, int32_t) { return 0; }
void FreeGeVars() {}
int32_t PrizePoints = 0;
void GiveItem(int, int) {}
int32_t GetAttribute(GeObject*, int) { return 0; }
void SetAttribute(GeObject*, int, int32_t) {}
int32_t GetAttributeTotal(GeObject* object, int attribute)
{
    return GetAttribute(object, attribute) + GetAttribute(object, attribute - 3);
}
void AddTargetAttribute(int32_t, int, int32_t) {}
void ClearPrizeState() {}
void DeleteRefiningLists() {}
void ClearLootList() {}
void ClearKeyItemList() {}
void ReapplyEquipment(GeObject*) {}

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
int FightMenuPage = -1;
int FightMenuCursor = 0;
void ApplyStatusEffects(GeObject*) {}
void ApplyHitFrame(GeObject*) {}
void UpdateFighterPose(GeObject*) {}
void FreeFighterLists()
{
    if (!EngineWords.partyList) return;
    while (RecordNode* n = EngineWords.partyList->DetachAt(RECORD_LAST)) DropPartyNode(n);
    delete EngineWords.partyList;
    EngineWords.partyList = nullptr;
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
