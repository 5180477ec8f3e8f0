// Turn order, fighter turns and the side lists.
#include "fight/SGFightTurns.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "fight/FightHooks.h"
#include "fight/SGFight.h"
#include "fight/SGFightTools.h"
#include "fight/SGItems.h"
#include "ge/GeBridge.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGDataBase.h"
#include "ge/SGDraw2D.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"
#include "graphics/SGRleSys.h"
#include "graphics/myact.h"
#include "shell/misc.h"

namespace {

// The record of a side list node is the GeObject itself, which the list only refers to.
GeObject* Member(RecordList* side, uint32_t i)
{
    RecordNode* n = side ? side->At(i) : nullptr;
    return n ? static_cast<GeObject*>(n->record) : nullptr;
}

bool IsDown(const GeObject* o) { return ObjFlag(o, FS_DOWN); }

// Counts the members that are down; 1 when the list is missing, empty or all down.
int AllDown(RecordList* side, int word)
{
    int down = 0, count = side ? (int)side->Count() : 0;
    for (int i = 0; i < count; ++i)
        if (GeObject* o = Member(side, (uint32_t)i); o && IsDown(o)) ++down;
    // The count is stored on every call, also as 0 for a missing list, so the engine word follows
    // the latest check.
    EngineWords.word[word] = down;
    return count == 0 || down == count ? 1 : 0;
}

bool Fits(const GeObject* o, int type) { return type == 0 || (type == 1 && !IsDown(o)) || (type == 2 && IsDown(o)); }

// The a-th member of the side that fits the type, a drawn uniformly.
int32_t* PickFrom(RecordList* side, int type)
{
    if (!side || side->Count() == 0) return nullptr;
    if (type < 0 || type > 2) type = 0;
    const int count = (int)side->Count();
    // Called only for its side effect, which is to bring the engine's count of downed members up
    // to date.
    AllDown(side, side == EngineWords.partyList ? EW_PARTY_DOWN : EW_ENEMY_DOWN);
    int fitting = 0;
    for (int i = 0; i < count; ++i)
        if (GeObject* o = Member(side, (uint32_t)i); o && Fits(o, type)) ++fitting;
    // When nobody fits, the choice widens to the whole side: asking for a standing member while
    // all are down still gives one of them. Type 0 returns first, so this recurses only once.
    if (fitting == 0) {
        if (type == 0) return nullptr;
        return PickFrom(side, 0);
    }
    int a = RandomBelow((unsigned)fitting);
    for (int i = 0; i < count; ++i) {
        GeObject* o = Member(side, (uint32_t)i);
        if (!o || !Fits(o, type)) continue;
        // Counts a down over the fitting members: with three fitting and a drawn as 1, the first
        // is passed over and the second returned.
        if (a-- == 0) return &o->id;
    }
    return nullptr;
}

// The test for -1 is needed because IdClass puts every id below 2000 among the monsters. Without
// an actor, the own side is therefore the party.
bool ActorOnEnemySide() { return FightSrcID != -1 && IdClass(FightSrcID) == ID_MONSTER; }

bool InAny(int32_t v, std::initializer_list<std::pair<int32_t, int32_t>> ranges)
{
    for (const auto& [lo, hi] : ranges)
        if (v >= lo && v <= hi) return true;
    return false;
}

// Takes 64 bits so that a doubled speed is clamped before it is narrowed.
int32_t ClampTurn(int64_t v) { return (int32_t)std::clamp<int64_t>(v, kTurnSlowest, kTurnFastest); }

// The act and qq of a sprite slot, or false without an act.
bool SlotAct(const GeObject* o, int* act, int* qq)
{
    // On failure the outputs stay untouched, and SetPose relies on this: its preset qq of -1 then
    // stands for no current pose.
    const DrawObject* d = o ? o->sprites[0] : nullptr;
    if (!d || d->kind != DRAW_ACT || !d->resource) return false;
    const ActRecord* a = static_cast<const ActRecord*>(d->resource);
    *act = (int)a->act;
    *qq = a->qq;
    return true;
}

void PutAct(GeObject* o, int act, int qq)
{
    if (!o || qq < 0) return;
    FreeDrawObject(o->sprites[0]);
    o->sprites[0] = NewAnimation(DRAW_ACT, act, qq);
}

// Changes the pose of a fighter and of the kind 2 object with the same id, which keeps its own act
// and gets the pose translated by MapQqCode. An unchanged pose returns early so the running
// animation is not replaced, unless again is set.
void SetPose(GeObject* f, int pose, bool again)
{
    int act = 0, qq = -1;
    if (!SlotAct(f, &act, &qq)) act = GetActorActId(f->id);
    if (qq == pose && !again) return;
    PutAct(f, act, pose);
    if (GeObject* twin = FindGeObject(2, f->id)) {
        int tact = 0, tqq = -1;
        if (!SlotAct(twin, &tact, &tqq)) tact = act;
        PutAct(twin, tact, MapQqCode(pose));
    }
}

void WriteThrowName(int32_t heroId, int32_t item)
{
    // Hero 2009 uses buffer 0 and the others their id minus 2000, so 2003 writes buffer 3. An id
    // outside the buffers leaves both the text and FollowActorFlag alone.
    const int n = heroId == 2009 ? 0 : heroId - 2000;
    if (n < 0 || n >= kMessageBuffers) return;
    GeRecord* rec = GeGetRecord(0, item);
    const char* name = rec ? GetName(rec, TEXT_NAME) : nullptr;
    // Writes the name followed by a literal %Q, and snprintf cuts whatever does not fit the
    // buffer.
    std::snprintf(MessageBuffers[n], sizeof MessageBuffers[n], "%s%%Q", name ? name : "");
    // The throw's words stand at the thrower and show its own buffer.
    FollowActorFlag = 1;
}

// Commands from 100000 carry an id to use, and those from 200000 an item to throw: 106152 uses
// 6152 with use type 2, and 204201 throws 4201 with use type 4.
void HeroUse(GeObject* f, int32_t c)
{
    ThrowFlag = 0;
    int useType = 2;
    int32_t e = c - 100000;
    if (e >= 100000) {
        ThrowFlag = 1;
        e = c - 200000;
        WriteThrowName(f->id, e);
        useType = 4;
    }
    // Only an item is taken: the turn order gave it back once this round.
    // Taking that whole item again, and the use's borrow, reset the uses
    // left: the use counted when the item was chosen is kept.
    const int32_t* left = IsItemId(e) && FindItemObject(e) ? ItemDefinitionProperty(e, ITEM_USES_LEFT) : nullptr;
    const bool counted = left != nullptr;
    const int32_t usesLeft = counted ? *left : 0;
    if (IsItemId(e)) GiveItem(e, -1);
    // The cases test the whole command, not the id, so a throw never matches them.
    switch (c) {
    case 106152:
    case 106153: GeVarOp(0, 100, PartyMoney); break;
    case 106202: GameFlags.Set(GF_GOES_ON_AFTER_DEFEAT); break;
    case 106253: ++SkillUseCount6253; break;
    default: break;
    }
    UseItem(f, e, useType);
    // Looked up afresh because the item object may be gone or replaced after the use; the saved
    // count is written back only if it is still there.
    int32_t* now = counted && FindItemObject(e) ? ItemDefinitionProperty(e, ITEM_USES_LEFT) : nullptr;
    if (now) *now = usesLeft;
}

// The alternative attack while bit 129 holds, when c is either form of the
// normal one.
int32_t AlternativeAttack(GeObject* f, int32_t c)
{
    // The bit is cleared for the first call so that it yields the normal attack, and set again
    // before the second call asks for the alternative.
    if (!ObjFlag(f, FS_ALT_ATTACKS)) return c;
    ClearObjFlag(f, FS_ALT_ATTACKS);
    const int32_t normal = ChooseAutoAction(f->id);
    SetObjFlag(f, FS_ALT_ATTACKS);
    // Accepts the two neighbouring codes that form the normal attack: with normal at 501 and
    // CoinFlagA at 1, these are 500 and 501. Any other command is passed through unchanged.
    if (c != normal - CoinFlagA && c != normal + 1 - CoinFlagA) return c;
    return ChooseAutoAction(f->id);
}

void GrowWithCommand(GeObject* f, int32_t c)
{
    // Fighters may hold kNoScript as an action, so it must not be matched against the three below.
    if (c == kNoScript) return;
    const int32_t* attack = GetAttribute(f, ATTR_ATTACK_ACTION);
    const int32_t* defend = GetAttribute(f, ATTR_DEFEND_ACTION);
    const int32_t* flee = GetAttribute(f, ATTR_FLEE_ACTION);
    // The numbers passed to GrowByUse are the group bases 12 + 6k. An attack trains HP (12) in 60
    // of 100 cases and otherwise ATT (24), defending trains DEF (36), and fleeing trains DEX (42)
    // or LUC (48) at the same odds.
    if (attack && c == *attack) {
        GrowByUse(f, RandomBelow(100) < 60 ? 12 : 24);
    } else if (defend && c == *defend) {
        // The bit set here is what makes UpdateFighterPose choose a defending pose.
        SetObjFlag(f, FS_DEFENDING);
        GrowByUse(f, 36);
    } else if (flee && c == *flee) {
        GrowByUse(f, RandomBelow(100) < 60 ? 42 : 48);
    }
}

void HeroTurn(GeObject* f, int32_t c)
{
    // A downed hero who may still act does not follow the stored command; an automatic action
    // replaces it.
    if ((IsDown(f) || AttributeValue(f, ATTR_HP) == 0) && ObjFlag(f, FS_ACTS_WHILE_DOWN)) {
        c = ChooseAutoAction(f->id);
        ShowTargetInfo(TARGET_OTHER_UP);
    }
    int32_t* t = GetAttribute(f, ATTR_TARGET);
    if (!t) {
        SetAttribute(f, ATTR_TARGET, TARGET_OTHER_ANY);
        // Fetched again because SetAttribute makes a new record.
        t = GetAttribute(f, ATTR_TARGET);
    }
    // A stored target that is no longer among the kind 3 objects is replaced in the attribute
    // itself. The unsigned comparison leaves negative values and those above 0x7EFEFFFF alone, as
    // they are not looked up as ids.
    if (t && *t != -1 && (uint32_t)*t <= 0x7EFEFFFFu && !FindGeObject(3, *t)) *t = TARGET_OTHER_UP;
    ShowTargetInfo(t ? *t : TARGET_OTHER_UP);
    GrowWithCommand(f, c);
    // Dispatches by range: -1 sets the input state to 1, -2 does nothing, values from 100000 use
    // or throw something, and other values from 0 select a script. Remaining negatives are only
    // reported.
    if (c == -1) {
        FightInputState() = 1;
    } else if (c == -2) {
        // passes
    } else if (c >= 100000) {
        HeroUse(f, c);
    } else if (c >= 0) {
        SelectFightScript(AlternativeAttack(f, c));
    } else {
        ReportUnknownFightCommand(c);
    }
}

// A percentage that rises with the target's lead in level over the monster: a lead of 5 gives 30,
// while an equal or weaker target gives 10.
int FleeChance(int64_t levelGap)
{
    if (levelGap > 7) return 60;
    if (levelGap >= 4) return 30;
    if (levelGap >= 1) return 20;
    return 10;
}

// 1 when the monster tried to flee (its turn then ends).
bool MonsterFlees(GeObject* f)
{
    const int32_t* threshold = GetAttribute(f, ATTR_FLEE_THRESHOLD);
    const int32_t* hp = GetAttribute(f, ATTR_HP);
    if (!threshold || !hp || GameFlags.Test(GF_MONSTERS_STAY)) return false;
    // A maximum of 0 would divide by zero, so the percentage is then taken as 0.
    const int32_t maxHp = AttributeValue(f, ATTR_HP_MAX);
    const int64_t percent = maxHp != 0 ? (int64_t)*hp * 100 / maxHp : 0;
    // The percentage is rounded down: 45 of 200 HP is 22, so a threshold of 25 lets the monster
    // try and one of 20 does not.
    if (*threshold < percent) return false;
    GeObject* target = FindTargetObject(TARGET_OTHER_UP);
    const int64_t gap = (int64_t)AttributeValue(target, ATTR_LEVEL) - AttributeValue(f, ATTR_LEVEL);
    if (RandomBelow(100) >= FleeChance(gap)) return false;
    // A failed escape also uses up the turn; only its script differs, and the monster's own
    // command is not run.
    SelectFightScript(EscapeContest(f, target) ? kFleeSucceeded : kFleeFailed);
    return true;
}

void MonsterTurn(GeObject* f, int32_t c)
{
    if (!GetAttribute(f, ATTR_FLEE_ACTION)) SetAttribute(f, ATTR_FLEE_ACTION, kMonsterFleeAction);
    // Rolled only while the bit is clear, so a monster already taking its extra turn cannot win
    // another one in the same go.
    if (const int32_t* again = GetAttribute(f, ATTR_ACT_AGAIN_CHANCE); again && !ObjFlag(f, FS_ACTS_AGAIN))
        if (RandomBelow(100) < *again) SetObjFlag(f, FS_ACTS_AGAIN);
    if (MonsterFlees(f)) return;
    if (!GameFlags.Test(GF_NO_SCRIPTS)) SelectFightScript(c);
}

}   // namespace

// ---- Ids ---------------------------------------------------------------------------

int WeaponKind(int32_t item)
{
    // An empty slot is stored as a negative value, so it falls into the same kind as no weapon at
    // all. Item 3410 lies between two codes of kind 1 but has a kind of its own.
    if (item <= 0) return 2;
    if (item >= 3451 && item <= 3466) return 0;
    if ((item >= 3401 && item <= 3409) || item == 3411) return 1;
    if (item >= 3301 && item <= 3304) return 3;
    if (item >= 3351 && item <= 3353) return 4;
    if (item == 3410) return 5;
    return 6;
}

bool IsFirstStrikeUse(int32_t id)
{
    return InAny(id, {{6901, 6905},
                      {4201, 4211},
                      {4251, 4254},
                      {4301, 4307},
                      {4351, 4359},
                      {4401, 4409},
                      {6201, 6203},
                      {6701, 6703},
                      {6751, 6753},
                      {6851, 6852},
                      {3951, 3959}});
}

bool IsFirstStrikeAction(int32_t action) { return action == 674 || action == 676 || action == 7797; }

// ---- Turns ---------------------------------------------------------------------------

int CanAct(GeObject* f)
{
    if (!f) return 0;
    const bool able =
        !ObjFlag(f, FS_CANNOT_ACT_A) && !ObjFlag(f, FS_CANNOT_ACT_B) && !IsDown(f) && AttributeValue(f, ATTR_HP) > 0;
    if (!able && FightPhase() == 2 && !ObjFlag(f, FS_ACTS_WHILE_DOWN)) {
        f->turn = kTurnActed;
        ClearObjFlag(f, FS_ACTS_AGAIN);
    }
    return able ? 1 : 0;
}

// Recomputes the speed of the kind 3 objects that have not acted yet and sorts them. TurnOrderDone
// tells the first pass from later ones: only the first gives chosen items back and adds the
// monsters' random share, so repeated passes do not hand out items again.
void ComputeTurnOrder()
{
    RecordList* list = GetKindList(3);
    const bool first = TurnOrderDone() == 0;
    for (uint32_t i = 0; list && i < list->Count(); ++i) {
        GeObject* f = NodeObject(list->At(i));
        if (!f) continue;
        // An extra turn takes two passes. The first raises the turn to kTurnAgain so the fighter
        // comes up once more; the next finds it already there, clears the bit and marks the
        // fighter as done.
        if (ObjFlag(f, FS_ACTS_AGAIN)) {
            if ((uint32_t)f->turn < (uint32_t)kTurnAgain) {
                f->turn = kTurnAgain;
            } else {
                ClearObjFlag(f, FS_ACTS_AGAIN);
                f->turn = kTurnActed;
            }
            continue;
        }
        if (ObjFlag(f, FS_ACTS_WHILE_DOWN)) {
            if (f->turn != kTurnActed) f->turn = kTurnWhileDown;
        } else {
            CanAct(f);
        }
        if (f->turn == kTurnActed) continue;
        int32_t* s = GetOrAddAttribute(f, ATTR_DEX_BONUS);
        int32_t* d = GetOrAddAttribute(f, ATTR_DEX);
        if (!s || !d) continue;
        const int32_t c = AttributeValue(f, ATTR_COMMAND);
        const bool hero = IdClass(f->id) == ID_HERO;
        if (c >= 100000) {
            const int32_t u = c - 100000;
            const int32_t item = u >= 100000 ? u - 100000 : u;
            if (first && hero && IsItemId(item)) {
                GiveItem(item, 1);
                // The item's own list may have moved the attributes.
                s = GetOrAddAttribute(f, ATTR_DEX_BONUS);
                d = GetOrAddAttribute(f, ATTR_DEX);
                if (!s || !d) continue;
            }
            // A throw still carries 100000 here, so 204201 gives 104201 and lies in none of the
            // ranges.
            if (IsFirstStrikeUse(u) && *s < kFirstStrikeMark) *s += kFirstStrikeMark;
        } else if (IsFirstStrikeAction(c) && *s < kFirstStrikeMark) {
            *s += kFirstStrikeMark;
        }
        // The mark is in the bonus only while the speed is summed: DEX 40 with a bonus of 5
        // becomes 40 + 5005 = 5045, and the bonus then returns to 5.
        int64_t turn = (int64_t)*d + *s;
        // Adds between -2 and +2, so monsters of equal DEX do not always act in the same order.
        if (first && IdClass(f->id) == ID_MONSTER) turn += RandomBelow(5) - 2;
        // The limit is below 5000 because a negative bonus lowers the marked value: -20 becomes
        // 4980 and must still be recognised as marked.
        if (*s >= 4000) *s -= kFirstStrikeMark;
        if (ObjFlag(f, FS_DOUBLE_SPEED)) turn *= 2;
        f->turn = ClampTurn(turn);
    }
    SortBySpeed();
    TurnOrderDone() = 1;
}

// Takes all nodes out of the list and puts the same nodes back in order, so the objects themselves
// are untouched. A node without an object counts as 0 for both keys.
void SortBySpeed()
{
    RecordList* list = GetKindList(3);
    if (!list || list->Count() < 2) return;
    std::vector<RecordNode*> nodes;
    while (RecordNode* n = list->DetachAt(0)) nodes.push_back(n);
    auto id = [](RecordNode* n) {
        GeObject* o = NodeObject(n);
        return o ? (uint32_t)o->id : 0u;
    };
    auto turn = [](RecordNode* n) {
        GeObject* o = NodeObject(n);
        return o ? (uint32_t)o->turn : 0u;
    };
    // The id is sorted first and the turn second; because the sort is stable, equal turns keep the
    // higher id in front. With turn 50 for both, 2003 acts before 2001.
    std::stable_sort(nodes.begin(), nodes.end(), [&](RecordNode* a, RecordNode* b) { return id(a) > id(b); });
    std::stable_sort(nodes.begin(), nodes.end(), [&](RecordNode* a, RecordNode* b) { return turn(a) > turn(b); });
    for (RecordNode* n : nodes) list->Insert(n, RECORD_LAST);
}

void FighterTurn(GeObject* f)
{
    if (!f || f->turn == kTurnActed) return;
    const int32_t* command = GetAttribute(f, ATTR_COMMAND);
    if (!command) {
        // Without a command the fighter passes, or the round would wait on it for ever.
        f->turn = kTurnActed;
        return;
    }
    const int32_t c = *command;
    // Must be set before the turn runs, since the side picks such as PickOwnSide judge from it
    // which side is acting.
    FightSrcID = f->id;
    if (IdClass(f->id) == ID_HERO) HeroTurn(f, c);
    else MonsterTurn(f, c);
    // With the extra turn bit set the turn value is left as it is, so the next ComputeTurnOrder
    // can raise it.
    if (!ObjFlag(f, FS_ACTS_AGAIN)) f->turn = kTurnActed;
}

// Answers 1 when e gets away from o. What counts first is whether the DEX record exists: e without
// one stays, and an opponent without one cannot hold e.
int EscapeContest(GeObject* e, GeObject* o)
{
    if (!e || !GetAttribute(e, ATTR_DEX)) return 0;
    if (!o || !GetAttribute(o, ATTR_DEX)) return 1;
    const int64_t es = GetAttributeTotal(e, ATTR_DEX), os = GetAttributeTotal(o, ATTR_DEX);
    if (IdClass(e->id) == ID_HERO) {
        // A hero must be faster to have a chance at all: a lead of 5 gives 50 percent, 15 gives
        // 70, 25 gives 80, and more than 30 is certain.
        const int64_t d = es - os;
        if (d <= 0) return 0;
        if (d > 30) return 1;
        const int chance = d > 20 ? 80 : d > 10 ? 70 : 50;
        return RandomBelow(100) < chance ? 1 : 0;
    }
    const int64_t d = os - es;
    if (d < 0) return 1;
    if (d == 0 || d > 30) return 0;
    const int chance = d <= 10 ? 75 : d <= 20 ? 50 : 25;
    return RandomBelow(100) < chance ? 1 : 0;
}

// ---- Side lists -------------------------------------------------------------------------

int AddFighter(GeObject* o)
{
    if (!o) return 0;
    // A reference to the engine's pointer, so a list created here is stored there. Every id that
    // is not a hero's goes to the enemy list.
    RecordList*& side = IdClass(o->id) == ID_HERO ? EngineWords.partyList : EngineWords.enemyList;
    if (!side) side = new RecordList;
    // Entries with the same id are taken out first, so the object appears once, at the end of the
    // list.
    for (uint32_t i = 0; i < side->Count();) {
        GeObject* m = Member(side, i);
        if (m && m->id == o->id) {
            RecordNode* n = side->DetachAt(i);
            // The list does not own the object, so the pointer is cleared before the node is
            // freed.
            if (n) n->record = nullptr;
            RecordList::FreeNode(n, false);
        } else {
            ++i;
        }
    }
    return TargetListAppend(side, o) ? 1 : 0;
}

// Searches both sides; a slot of -1 removes every entry with the id, whatever its slot.
void RemoveFighter(int32_t id, int slot)
{
    for (RecordList* side : {EngineWords.partyList, EngineWords.enemyList}) {
        for (uint32_t i = 0; side && i < side->Count();) {
            GeObject* m = Member(side, i);
            if (m && m->id == id && (slot == -1 || m->slot == slot)) {
                RecordNode* n = side->DetachAt(i);
                if (n) n->record = nullptr;
                RecordList::FreeNode(n, false);
            } else {
                ++i;
            }
        }
    }
}

// The objects are detached before the lists are deleted, so they outlive them. The null pointers
// let AddFighter start new lists.
void FreeFighterLists()
{
    for (RecordList** side : {&EngineWords.partyList, &EngineWords.enemyList}) {
        if (!*side) continue;
        (*side)->ClearDetach();
        delete *side;
        *side = nullptr;
    }
}

int AllPartyDown() { return AllDown(EngineWords.partyList, EW_PARTY_DOWN); }
int AllEnemiesDown() { return AllDown(EngineWords.enemyList, EW_ENEMY_DOWN); }

// Unlike AllPartyDown, this does not write the engine's count.
int AnyPartyDown()
{
    RecordList* side = EngineWords.partyList;
    for (uint32_t i = 0; side && i < side->Count(); ++i)
        if (GeObject* o = Member(side, i); o && IsDown(o)) return 1;
    return 0;
}

int PartyCount() { return EngineWords.partyList ? (int)EngineWords.partyList->Count() : 0; }

GeObject* PartyMember(int i)
{
    if (i < 0 || i >= PartyCount()) return nullptr;
    return Member(EngineWords.partyList, (uint32_t)i);
}

int32_t* PickPartyMember(int type) { return PickFrom(EngineWords.partyList, type); }
int32_t* PickEnemy(int type) { return PickFrom(EngineWords.enemyList, type); }
// Own and other are seen from the current actor, so a monster's own side is the enemy list. Each
// result may be null when that side has no members.
int32_t* PickOwnSide(int type) { return ActorOnEnemySide() ? PickEnemy(type) : PickPartyMember(type); }
int32_t* PickOtherSide(int type) { return ActorOnEnemySide() ? PickPartyMember(type) : PickEnemy(type); }

RecordList* GetSideList(int opposite)
{
    // The two conditions cancel out: a monster asking for the opposite side gets the party, a hero
    // asking for it gets the enemies. The list may be null.
    const bool enemies = ActorOnEnemySide() != (opposite != 0);
    return enemies ? EngineWords.enemyList : EngineWords.partyList;
}

// ---- Visuals ---------------------------------------------------------------------------

void UpdateFighterPose(GeObject* f)
{
    if (!f || IdClass(f->id) != ID_HERO) return;
    // For these two heroes the act is compared with the one GetActorActId gives now and refreshed
    // if it differs, before a pose is put on it.
    if (f->id == 2001 || f->id == 2004) {
        int act = 0, qq = 0;
        if (SlotAct(f, &act, &qq) && act != GetActorActId(f->id)) RefreshActorAct(f->id);
    }
    const int32_t hp = AttributeValue(f, ATTR_HP);
    // The third is rounded down, so with a maximum of 100 the hero is weak from 32 HP downwards
    // and not at 33.
    if (hp < AttributeValue(f, ATTR_HP_MAX) / 3) SetObjFlag(f, FS_WEAK);
    else ClearObjFlag(f, FS_WEAK);
    int pose;
    // The first condition that holds decides, so being down hides confusion, and confusion hides
    // defending. The weak pose shows only when none of these apply.
    if (IsDown(f) || hp <= 0) {
        pose = ObjFlag(f, FS_ACTS_WHILE_DOWN) ? 36 : 39;
    } else if (ObjFlag(f, FS_CONFUSED)) {
        pose = 36;
    } else if (ObjFlag(f, FS_DEFENDING) && ObjFlag(f, FS_GUARDED) && !ObjFlag(f, FS_NO_DAMAGE)) {
        pose = 58;
    } else if (ObjFlag(f, FS_DEFENDING) || ObjFlag(f, FS_NO_DAMAGE)) {
        pose = 43;
    } else if (ObjFlag(f, FS_WEAK)) {
        pose = 37;
    } else {
        int act = 0, qq = -1;
        // From phase 9 on, a hero already in pose 99 is kept in it, and the forced call replaces
        // the animation even though the pose is unchanged.
        if (FightPhase() >= 9 && SlotAct(f, &act, &qq) && qq == 99) {
            SetPose(f, 99, true);
            return;
        }
        pose = 36;
    }
    SetPose(f, pose, false);
}

void ApplyStatusEffects(GeObject* o)
{
    if (!o) return;
    // The bits are independent, so several effects can be put on the same sprite.
    for (DrawObject* d : o->sprites) {
        if (!d) continue;
        if (ObjFlag(o, FS_HIGHLIGHT)) SetDrawPulse(d);
        if (ObjFlag(o, FS_HALF_ALPHA)) SetDrawHalfAlpha(d);
        if (ObjFlag(o, FS_OWN_TINT)) SetDrawTint(d);
        if (ObjFlag(o, FS_WHITE_FLASH)) SetDrawFlash(d);
        if (ObjFlag(o, FS_RED_TINT)) SetDrawRedTint(d);
        if (ObjFlag(o, FS_ADDITIVE)) SetDrawAdditive(d);
    }
    if (o->kind != 3 || o->id > 3000) return;
    if (ObjFlag(o, FS_CONFUSED)) {
        // Gives offsets from -9 to 10. They are assigned rather than added, so a confused fighter
        // shakes around its place and does not drift away.
        o->dx = 10 - RandomBelow(20);
        o->dy = 10 - RandomBelow(20);
    }
    if (GeMode == 1 && FightPhase() == 1 && FightInputState() != 0 && IdClass(o->id) == ID_HERO) UpdateFighterPose(o);
}

// Lowers the HP of each enemy by 10000 and then selects the main fight script; no down bit is set
// here.
void DeveloperWinFight()
{
    RecordList* side = EngineWords.enemyList;
    for (uint32_t i = 0; side && i < side->Count(); ++i)
        if (GeObject* o = Member(side, i)) AddTargetAttribute(o->id, ATTR_HP, -10000);
    SelectFightScript(FightMainScript);
}
