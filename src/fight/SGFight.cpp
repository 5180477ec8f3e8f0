// Fight start, the round phases and the return to the fight's main script.
#include "fight/SGFight.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fight/FightHooks.h"
#include "fight/SGFightTools.h"
#include "fight/SGFightTurns.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGDataBase.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "graphics/SGRleSys.h"
#include "map/map.h"
#include "menu/GeMainMenu.h"
#include "shell/InputActions.h"

// Runs a fight as a numbered phase machine driven from the scene's idle hook. StartFight clears
// the shared fight words and installs the hooks; FightPhaseStep then cycles through round start,
// commands, actions and round end, while phases 4 to 12 handle victory triggers, rewards and the
// final script. Phases and scripts take turns: a step does nothing while the main or the
// counter-attack script is current, and ResumeFightScript runs queued counter-attacks before going
// back to the main script. EndFight removes the hooks and frees the per-fight lists, so StartFight
// must come before any phase step.
int32_t FightSrcID = -1;
int32_t FightDesID = -1;
int32_t FightMainScript = -1;
// Doubles as a marker: damage code treats a hit as a counter-attack while this script is current.
int32_t MeetingScript = 7798;
int32_t FightSceneId = -1;
RecordList* FightTriggerList = nullptr;
// Created by the first QueueMeeting; EndFight empties it but keeps the list for the next fight.
RecordList* MeetingQueue = nullptr;
RecordList* LevelUpRecord = nullptr;

namespace {

constexpr int kLetterA = 0;
constexpr int kLetterI = 8;
// Holds a fighter's id, not a list index, so it still points at the same fighter when the sides
// change; -1 selects nobody.
int PlacementCursor = -1;

// A missing script or an unknown command is reported once per id and fight,
// so a damaged data set does not flood the log while the fight goes on.
struct Seen {
    // Compared by address, not by text, so repeated reports must pass the very same string
    // constant.
    const char* what;
    int32_t id;
};
Seen reported[64];
int reportedCount = 0;

void ReportOnce(const char* what, int32_t id)
{
    int& count = reportedCount;
    for (int i = 0; i < count; ++i)
        if (reported[i].what == what && reported[i].id == id) return;
    // Once 64 entries are stored, new faults are still reported but no longer remembered, so they
    // repeat.
    if (count < 64) reported[count++] = {what, id};
    char text[96];
    std::snprintf(text, sizeof text, "ge error:fight %s %d", what, (int)id);
    GeReportError(text);
}

constexpr const char* kMissingScript = "script missing:";
void ReportMissingScript(int32_t id) { ReportOnce(kMissingScript, id); }

bool RunFightScript(int32_t id) { return SelectFightScript(id) != 0; }

FightTrigger* TriggerAt(uint32_t i)
{
    RecordNode* n = FightTriggerList ? FightTriggerList->At(i) : nullptr;
    // A record too short for a FightTrigger counts as absent, which keeps the callers from reading
    // past its end.
    return n && n->size >= sizeof(FightTrigger) ? static_cast<FightTrigger*>(n->record) : nullptr;
}

GeObject* Member(RecordList* side, uint32_t i)
{
    RecordNode* n = side ? side->At(i) : nullptr;
    return n ? static_cast<GeObject*>(n->record) : nullptr;
}

template <typename Fn>
void ForEachOn(RecordList* side, Fn fn)
{
    // The count is read again on each pass, but fn must not remove entries, or the one that moves
    // up would be skipped.
    for (uint32_t i = 0; side && i < side->Count(); ++i)
        if (GeObject* o = Member(side, i)) fn(o);
}

void DropDexMark(GeObject* o)
{
    // Takes off a single mark; VictoryTriggers repeats the subtraction until the bonus is below
    // 4000.
    if (int32_t* s = GetAttribute(o, ATTR_DEX_BONUS); s && *s >= 4000) *s -= kFirstStrikeMark;
}

void SortPartyById()
{
    RecordList* party = EngineWords.partyList;
    if (!party || party->Count() < 2) return;
    // The nodes themselves are taken out and put back, so the fighter objects stay where they are
    // and pointers to them remain good. Equal ids keep their order.
    std::vector<RecordNode*> nodes;
    while (RecordNode* n = party->DetachAt(0)) nodes.push_back(n);
    auto id = [](RecordNode* n) { return n->record ? static_cast<GeObject*>(n->record)->id : 0; };
    std::stable_sort(nodes.begin(), nodes.end(), [&](RecordNode* a, RecordNode* b) { return id(a) < id(b); });
    for (RecordNode* n : nodes) party->Insert(n, RECORD_LAST);
}

bool HasEquipped(GeObject* o, int32_t item)
{
    for (int s = 0; s < kEquipSlots; ++s)
        if (int32_t* e = GetEquipped(o, s); e && *e == item) return true;
    return false;
}

// Phase 0: the first due trigger, else the round item's script; 1 when a
// script was started (the round start then runs again after it).
bool RoundStartScripts()
{
    // The index moves on only past triggers that are kept, because removing one brings the next to
    // the same place.
    for (uint32_t i = 0; FightTriggerList && i < FightTriggerList->Count();) {
        FightTrigger* t = TriggerAt(i);
        if (!t || t->round > FightRound()) {
            ++i;
            continue;
        }
        FightSrcID = t->source;
        FightDesID = t->target;
        // A source that is gone is replaced by a pick from its own side, or by -1; a trigger whose
        // target is gone is dropped.
        if (!FindTargetObject(t->source)) {
            const int32_t* src = PickOwnSide(1);
            FightSrcID = src ? *src : -1;
        }
        if (!FindTargetObject(t->target)) {
            FightTriggerList->RemoveAt(i);
            continue;
        }
        RunFightScript(t->script);
        // Moved to the next round so that the repeated round start does not fire it again at once.
        // Limit 0 runs it once; limit 2 runs it in three rounds.
        t->round = FightRound() + 1;
        if (t->repeat >= t->limit) FightTriggerList->RemoveAt(i);
        else ++t->repeat;
        return true;
    }
    // The word lets the item script run once per round: it is set on the first pass, and
    // RoundStart clears it when a later pass starts nothing.
    if (EngineWords.word[EW_ROUND_ITEM_RAN] != 0) return false;
    bool ran = false;
    ForEachOn(EngineWords.partyList, [&](GeObject* m) {
        if (!HasEquipped(m, kRoundItem)) return;
        EngineWords.word[EW_ROUND_ITEM_RAN] = 1;
        ShowTargetInfo(m->id);
        RunFightScript(kRoundItemScript);
        ran = true;
    });
    return ran;
}

void RoundStart()
{
    TurnOrderDone() = 0;
    // The phase stays 0, so the next step comes back here until no trigger or item script is left
    // to start.
    if (RoundStartScripts()) return;
    EngineWords.word[EW_ROUND_ITEM_RAN] = 0;
    // With this fighter present the player gives no commands and the round goes straight to the
    // actions.
    if (FindGeObject(3, kCommandsFighter)) {
        FightPhase() = 2;
        FightInputState() = 0;
        return;
    }
    FightPhase() = 1;
    SortPartyById();
    const int n = PartyCount();
    // Members before the first one able to act are passed over with turn 0. If nobody can act, the
    // selection ends one past the last member.
    int first = 0;
    while (first < n && !CanAct(PartyMember(first))) ++first;
    for (int i = 0; i < first; ++i)
        if (GeObject* m = PartyMember(i)) m->turn = 0;
    SelectedMember() = first;
    FightInputState() = 2;
}

void CommandInput()
{
    if (FightInputState() != 0) {
        if (FightMenuPage == -1) OpenFightMenu();
        CommandPhaseStep();
    }
    // Tested again because CommandPhaseStep can finish the input within this same step.
    if (FightInputState() == 0) FightPhase() = 2;
}

void Actions()
{
    RecordList* list = GetKindList(3);
    if (!list || list->Count() == 0) {
        FightPhase() = 3;
        return;
    }
    // Open command input goes first; no turn is worked out until it closes.
    if (FightInputState() != 0) {
        CommandPhaseStep();
        return;
    }
    ComputeTurnOrder();
    GeObject* head = GeObjectAt(3, 0);
    // The order is recomputed on every step, so the head is the next fighter due. If even the head
    // has acted, the round is over; otherwise its turn waits for the running script to finish.
    if (!head || head->turn == kTurnActed) FightPhase() = 3;
    else if (ScriptFinished(1)) FighterTurn(head);
    SortGeObjectKind(3);
}

void RoundEnd()
{
    const bool defeat = GameFlags.Test(GF_DEFEAT) != 0;
    ForEachOn(EngineWords.partyList, [&](GeObject* m) {
        m->turn = 0;
        // words[0] is where HitTarget gathers absorbed harm; it is dropped on defeat.
        if (defeat) m->words[0] = 0;
        DropDexMark(m);
        // Gives a member without a target a default, so that the copy into ATTR_LAST_TARGET below
        // has something to keep. The copies must come before the reset to -1.
        if (!GetAttribute(m, ATTR_TARGET)) SetAttribute(m, ATTR_TARGET, TARGET_OTHER_ANY);
        SetAttribute(m, ATTR_LAST_COMMAND, AttributeValue(m, ATTR_COMMAND));
        SetAttribute(m, ATTR_LAST_TARGET, AttributeValue(m, ATTR_TARGET));
        SetAttribute(m, ATTR_TARGET, -1);
    });
    const bool joint = GameFlags.Test(GF_JOINT_ATTACK) != 0;
    ForEachOn(EngineWords.enemyList, [&](GeObject* e) {
        e->turn = 0;
        if (defeat) e->words[0] = 0;
        DropDexMark(e);
        // Done before the copy, so a joint attack's changed target is also what is remembered as
        // the last one.
        if (int32_t* t = GetAttribute(e, ATTR_TARGET); t && joint && *t != 0) *t = TARGET_OWN_SIDE_UP;
        SetAttribute(e, ATTR_LAST_TARGET, AttributeValue(e, ATTR_TARGET));
        SetAttribute(e, ATTR_TARGET, -1);
        // ComputeDamage counts the hits heroes land on a monster, so the count covers one round.
        SetAttribute(e, ATTR_HITS_TAKEN, 0);
    });
    ++FightRound();
    FightSrcID = FightDesID = -1;
    FightPhase() = 0;
}

void VictoryTriggers()
{
    for (uint32_t i = 0; FightTriggerList && i < FightTriggerList->Count(); ++i) {
        FightTrigger* t = TriggerAt(i);
        // Picks triggers that were still waiting for a later round and have bit 0 set, so their
        // scripts are not lost when the fight ends early.
        if (!t || t->round <= FightRound() || !(t->flags & 1)) continue;
        FightSrcID = t->source;
        FightDesID = t->target;
        // Saved first because t points into the node that the next line removes. One script starts
        // per call and the phase stays 4, so the rest follow on later steps.
        const int32_t script = t->script;
        FightTriggerList->RemoveAt(i);
        RunFightScript(script);
        return;
    }
    FightPhase() = 6;
    EngineWords.word[EW_REWARD_SHOWN] = 0;
    FreeLevelUpRecord();
    EngineWords.word[EW_REWARD_CURSOR] = 0;
    ForEachOn(EngineWords.partyList, [](GeObject* m) {
        // All state bits of the party go, so nothing from the fight carries over into the reward
        // phases.
        std::memset(m->flags, 0, sizeof m->flags);
        m->turn = 0;
        if (int32_t* s = GetAttribute(m, ATTR_DEX_BONUS))
            while (*s >= 4000) *s -= kFirstStrikeMark;
    });
}

// Phase 12 idle with no end flag: the main script that should have ended the
// fight is missing or ended without it. The fight ends as its sides stand.
void SettleStalledEnd()
{
    // Any end flag means the script did its work, and the outcome is left as it is.
    if (GameFlags.Test(GF_VICTORY) || GameFlags.Test(GF_DEFEAT) || GameFlags.Test(GF_ESCAPE)) return;
    ReportMissingScript(FightMainScript);
    GameFlags.Set(AllPartyDown() ? GF_DEFEAT : GF_VICTORY);
}

void PlacementTool()
{
    if (IsLetterAction(kLetterI)) {
        EngineWords.word[EW_PLACEMENT_MODE] = !EngineWords.word[EW_PLACEMENT_MODE];
        if (!EngineWords.word[EW_PLACEMENT_MODE]) {
            // Leaving the mode takes the highlight off the selected fighter, which would otherwise
            // stay marked.
            if (GeObject* o = FindGeObject(3, PlacementCursor >= 0 ? PlacementCursor : -1))
                ClearObjFlag(o, FS_HIGHLIGHT);
            PlacementCursor = -1;
        }
    }
    if (!EngineWords.word[EW_PLACEMENT_MODE]) return;
    std::vector<GeObject*> all;
    ForEachOn(EngineWords.partyList, [&](GeObject* o) { all.push_back(o); });
    ForEachOn(EngineWords.enemyList, [&](GeObject* o) { all.push_back(o); });
    if (all.empty()) return;
    int index = -1;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->id == PlacementCursor) index = (int)i;
    const int n = (int)all.size();
    if (IsPlusAction() || IsMinusAction()) {
        if (index >= 0) ClearObjFlag(all[index], FS_HIGHLIGHT);
        // Wraps at both ends. With three fighters, plus goes from 2 to 0 and minus from 0 to 2;
        // with none selected, plus starts at the first and minus at the last.
        index = IsPlusAction() ? (index + 1) % n : (index <= 0 ? n - 1 : index - 1);
        PlacementCursor = all[index]->id;
        // The second counter picks the screen sprite (kind 6) the arrows move too.
        MainMenuVars[MMV_NUDGE_INDEX] += IsPlusAction() ? 1 : -1;
    }
    // Runs even with no fighter selected, so the sprite can be moved on its own.
    NudgeSprite(6, MainMenuVars[MMV_NUDGE_INDEX]);
    if (index < 0) return;
    GeObject* f = all[index];
    SetObjFlag(f, FS_HIGHLIGHT);
    f->x += IsRightAction() - IsLeftAction();
    f->y += IsDownAction() - IsUpAction();
    SortGeObjectKind(3);
}

}   // namespace

int SelectFightScript(int32_t id)
{
    // Both values mean that no script is wanted, so they return 0 without a report.
    if (id == -1 || id == kNoScript) return 0;
    if (SelectScript(id)) return 1;
    ReportMissingScript(id);
    return 0;
}

void ReportUnknownFightCommand(int32_t command) { ReportOnce("command unknown:", command); }

void FreeLevelUpRecord()
{
    // The pointer is cleared afterwards, so a second call does nothing.
    if (LevelUpRecord) GeDeleteRecord(LevelUpRecord);
    LevelUpRecord = nullptr;
}

void SetFightFlag(int n) { GameFlags.Set(GF_FIGHT_FLAG_BASE + n); }
void ClearFightFlag(int n) { GameFlags.Clear(GF_FIGHT_FLAG_BASE + n); }
int TestFightFlag(int n) { return GameFlags.Test(GF_FIGHT_FLAG_BASE + n) ? 1 : 0; }

int32_t FindFightScene(int32_t mapId, int32_t cellX, int32_t cellY)
{
    GeRecord* rec = GeGetRecord(3, mapId);
    if (!rec) return -1;
    GeRecordPin pin(rec);
    // Drawn once for the whole scan, so the map-wide entry and the areas use the same variant
    // 0..2.
    const int r = RandomBelow(3);
    int32_t fallback = -1, found = -1;
    for (uint32_t i = 0; i < rec->Count(); ++i) {
        RecordNode* node = rec->At(i);
        if ((GeNodeKeyword(node) & 0xFFFF) != kFightAreaCommand) continue;
        GeParamBlock p{};
        GeUnpackParams(node, &p);
        // Three parameters are the map-wide scenes, and the last such entry wins. Seven or more
        // are x1, y1, x2, y2 and three scenes, with borders included, and the first match wins:
        // for 10, 20, 30, 40, 5, 6, 7 the cell (15, 25) with r = 1 gives scene 6.
        if (p.count == 3) {
            fallback = GeParam(r, &p);
        } else if (p.count >= 7 && found == -1) {
            if (GeParam(0, &p) <= cellX && cellX <= GeParam(2, &p) && GeParam(1, &p) <= cellY &&
                cellY <= GeParam(3, &p))
                found = GeParam(4 + r, &p);
        }
    }
    return found != -1 ? found : fallback;
}

void StartFight()
{
    // Leftovers from the previous fight would otherwise steer the new one, above all the phase and
    // the round number.
    for (int w : {EW_FIGHT_PHASE, EW_PLACEMENT_MODE, EW_FIGHT_ROUND, EW_PARTY_DOWN, EW_ENEMY_DOWN, EW_REWARD_CURSOR,
                  EW_EFFECT_KIND, EW_EFFECT_VALUE, EW_LAST_MP_COST, EW_GOLD_WON})
        EngineWords.word[w] = 0;
    FightSrcID = FightDesID = -1;
    FightMainScript = WinFightScriptID = -1;
    FightSceneId = FindFightScene(CurrentMap, EngineWords.word[EW_MAP_CELL_X], EngineWords.word[EW_MAP_CELL_Y]);
    if (FightSceneId < 0) FightSceneId = kDefaultFightScene;
    AddSceneSprite(0, FightSceneId, 0);
    // The 64-bit one keeps the mask wide enough for the whole of KindVisible.
    for (int k = 20; k <= 24; ++k) KindVisible &= ~(uint64_t{1} << k);
    if (FightTriggerList) FightTriggerList->Clear();
    else FightTriggerList = new RecordList;
    for (int n = 1000; n <= 1999; ++n) GameFlags.Clear(n);
    SetSceneFrameHook(FightFrameHook);
    SetSceneIdleHook(FightPhaseStep);
    for (int n : {4, 3, 0}) PutGameFlag(n, 0);
    // An existing party list is kept with its members; the enemy list is normally new, since
    // EndFight deletes it.
    if (!EngineWords.partyList) EngineWords.partyList = new RecordList;
    if (!EngineWords.enemyList) EngineWords.enemyList = new RecordList;
    PlacementCursor = -1;
    // Lets faults already reported in an earlier fight be reported again in this one.
    reportedCount = 0;
    FillAutoSkillTable();
    TurnOrderDone() = 0;
}

void EndFight()
{
    TurnOrderDone() = 0;
    FightPhase() = 0;
    if (MeetingQueue) MeetingQueue->Clear();
    if (EngineWords.lootList) EngineWords.lootList->Clear();
    FightSceneId = -1;
    EngineWords.word[EW_GOLD_WON] = 0;
    ResetCommandPhase();
    EngineWords.word[EW_PARTY_DOWN] = EngineWords.word[EW_ENEMY_DOWN] = 0;
    // From here on the scene no longer calls the phase step or the frame hook, so the lists below
    // can go.
    SceneHooks = {};
    FightMainScript = WinFightScriptID = -1;
    NowTalkID = -1;
    if (EngineWords.enemyList) {
        // Emptied by detaching before the list is deleted, and the pointer is nulled so that the
        // next StartFight makes a new one.
        EngineWords.enemyList->ClearDetach();
        delete EngineWords.enemyList;
        EngineWords.enemyList = nullptr;
    }
    delete FightTriggerList;
    FightTriggerList = nullptr;
    FreeLevelUpRecord();
    for (int n : {GF_JOINT_ATTACK, GF_PARTY_FLED, GF_FIRST_STRIKE, GF_REPEAT}) GameFlags.Clear(n);
}

void FightPhaseStep()
{
    if (NowTalkID != -1 && (NowTalkID == FightMainScript || NowTalkID == MeetingScript)) return;
    // These are separate tests, not an else chain, so a phase that finishes hands over within the
    // same step: a round start that sets 1 goes straight on to command input. Only the return from
    // 3 to 0 waits for the next step.
    if (FightPhase() == 0) RoundStart();
    if (FightPhase() == 1) CommandInput();
    if (FightPhase() == 2) Actions();
    if (FightPhase() == 3) RoundEnd();
    if (FightPhase() == 4) VictoryTriggers();
    // Each reward stage is called on every step until it returns non-zero.
    if (FightPhase() == 6 && GiveFightRewards()) FightPhase() = 7;
    if (FightPhase() == 7 && LootStep()) {
        FightPhase() = 8;
        // Built once on entering phase 8, before StatGainStep first runs.
        BuildStatGains();
    }
    if (FightPhase() == 8 && StatGainStep()) FightPhase() = 9;
    if (FightPhase() == 9 && LevelUpStep()) {
        PostFightRecovery();
        FightPhase() = 10;
    }
    if (FightPhase() == 10 && LearnedSkillStep()) FightPhase() = 11;
    if (FightPhase() == 11) {
        // Set before the script starts, so the main script is started only once and later steps
        // just watch for its end.
        FightPhase() = 12;
        if (!RunFightScript(FightMainScript)) SettleStalledEnd();
        return;
    }
    if (FightPhase() == 12 && ScriptFinished(1) && NowTalkID == -1) SettleStalledEnd();
}

void FightFrameHook()
{
    // Any action other than the letter A stops the repeat mode.
    if (AnyActionFired && !IsLetterAction(kLetterA) && GameFlags.Test(GF_REPEAT)) GameFlags.Clear(GF_REPEAT);
    PlacementTool();
}

int32_t ResumeFightScript()
{
    const int32_t left = NowTalkID;
    // When the main script itself has ended there is nothing to go back to, so no script is left
    // current. The return value is the script that was current on entry.
    if (NowTalkID == -1 || FightMainScript == -1 || NowTalkID == FightMainScript) {
        NowTalkID = -1;
        return left;
    }
    // Waiting counter-attacks come first; the main script follows once the queue has nothing left
    // to run.
    if (RunNextMeeting()) return left;
    // A main script that cannot start must not leave the ended script current
    // for ever: the idle step would never run again.
    if (!RunFightScript(FightMainScript)) NowTalkID = -1;
    return left;
}

void QueueMeeting(int32_t source, int32_t target)
{
    if (!FindGeObject(3, source) || !FindGeObject(3, target)) return;
    if (!MeetingQueue) MeetingQueue = new RecordList;
    RecordNode* n = RecordList::NewNode(sizeof(MeetingRecord));
    if (!n || !n->record) {
        RecordList::FreeNode(n, false);
        return;
    }
    // The script id is stored with the pair, so a later change of MeetingScript does not affect
    // counter-attacks already queued.
    const MeetingRecord m{source, target, MeetingScript};
    std::memcpy(n->record, &m, sizeof m);
    MeetingQueue->Insert(n, RECORD_LAST);
}

int RunNextMeeting()
{
    while (MeetingQueue && MeetingQueue->Count() > 0) {
        RecordNode* n = MeetingQueue->At(0);
        MeetingRecord m{-1, -1, -1};
        if (n && n->record && n->size >= sizeof m) std::memcpy(&m, n->record, sizeof m);
        // Removed before it is run, so an entry that cannot start is not tried again; its data was
        // copied out above.
        MeetingQueue->RemoveAt(0);
        // Either fighter may have left the fight since the entry was queued; such entries are
        // dropped and the next one is tried.
        if (!FindGeObject(3, m.source) || !FindGeObject(3, m.target)) continue;
        FightSrcID = m.source;
        FightDesID = m.target;
        if (RunFightScript(m.script)) return 1;
    }
    return 0;
}
