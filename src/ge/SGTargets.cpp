// Target ids resolved into lists of kind-3 objects, and the GE variables.
#include "ge/SGTargets.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "fight/FightHooks.h"
#include "fight/SGFightTools.h"
#include "ge/DataFile.h"
#include "ge/GeScript.h"
#include "ge/SGObj.h"
#include "ge/ge.h"
#include "graphics/SGRleSys.h"
#include "talk/talk.h"

// Turns a target id into a list of fighters and keeps the numbered variables that scripts
// calculate with. ResolveTargets passes ids to Resolve, which tests symbolic ids range by range
// until one branch yields a fighter id or -1. A shared call replaces the one shared list and may
// move FightDesID, while a fresh call gives the caller a list of its own to free. Lists borrow
// their objects, so they must be detached before deletion. The variable operations can read
// fighters' attributes through the same resolver, and a symbolic id can in turn name a variable
// that holds the target.
RecordList* GeVars = nullptr;

namespace {

// Null until the first shared resolution; after that each shared call frees the old list, so a
// pointer obtained earlier must not be kept across one.
TargetList* gShared = nullptr;

constexpr int kResolvePasses = 3;
constexpr int kResolveNesting = 4;

bool IsSymbolic(int32_t id) { return id >= TARGET_SYMBOLIC_MIN; }

GeObject* Actor(int32_t id) { return FindGeObject(3, id); }

// The actor's own side is the enemies only when the actor is a monster.
bool ActorIsMonster() { return FightSrcID != -1 && IdClass(FightSrcID) == ID_MONSTER; }

GeObject* SideMember(RecordList* side, uint32_t i)
{
    RecordNode* n = side ? side->At(i) : nullptr;
    return n ? static_cast<GeObject*>(n->record) : nullptr;
}

// Both ends are tested: 32 to 63 covers 32 bits.
bool HasAnyBit(const GeObject* o, int first, int last)
{
    for (int b = first; b <= last; ++b)
        if (ObjFlag(o, b)) return true;
    return false;
}

void AddActor(TargetList* list, int32_t id)
{
    if (GeObject* o = Actor(id)) TargetListAppend(list, o);
}

// The tail shared by the concrete results: small ids mapped, the object
// added, and in shared mode the choice remembered.
void AddConcrete(TargetList* list, int32_t* id, int fresh)
{
    MapSmallId(id);
    AddActor(list, *id);
    // The id is remembered even when no such actor was found; ResolveTargets checks for that
    // afterwards and picks a substitute.
    if (!fresh) FightDesID = *id;
}

// The caller has already chosen the side; this only filters its members by state. Ids without a
// case of their own accept fighters who are not down below TARGET_OWN_SIDE, and everyone from
// there on.
bool SidePasses(int32_t sym, const GeObject* o)
{
    bool down = ObjFlag(o, FS_DOWN);
    switch (sym) {
    case TARGET_FIRST_HEALTHY: return !down && !HasAnyBit(o, 32, 63);
    case 0x7EFF100A: return !down && !ObjFlag(o, FS_AUTOMATIC);
    case 0x7EFF100B: return !down && !ObjFlag(o, FS_CONFUSED);
    case 0x7EFF100C: return !down && !ObjFlag(o, FS_CANNOT_ACT_A);
    case TARGET_OWN_SIDE_UP:
    case TARGET_OTHER_SIDE_UP: return !down;
    case TARGET_OWN_SIDE_DOWN:
    case TARGET_OTHER_SIDE_DOWN: return down;
    default: return sym < TARGET_OWN_SIDE ? !down : true;
    }
}

// Steps 9 and 11 for 0x7EFF1009-0x7EFF1027.
void ResolveSide(TargetList* list, int32_t* id, int fresh)
{
    int32_t sym = *id;
    bool monster = ActorIsMonster();
    RecordList* side;
    if (sym < TARGET_OWN_SIDE) {
        side = monster ? EngineWords.partyList : EngineWords.enemyList;
    } else {
        bool even = (sym & 1) == 0;
        // Even ids mean the actor's own side and odd ids the opposing one. For a hero, even gives
        // the party; for a monster, even != monster is false, so the same id gives the enemies.
        side = (even != monster) ? EngineWords.partyList : EngineWords.enemyList;
    }
    // Outside GeMode 1 a missing or empty side is replaced by the party, so even an id for the
    // enemies can yield party members.
    if (GeMode != 1 && (!side || side->Count() == 0)) side = EngineWords.partyList;
    if (side) {
        bool firstOnly = sym < TARGET_OWN_SIDE;
        bool any = false;
        uint32_t count = side->Count();
        for (uint32_t i = 0; i < count; ++i) {
            GeObject* o = SideMember(side, i);
            if (!o || !SidePasses(sym, o)) continue;
            TargetListAppend(list, o);
            any = true;
            if (firstOnly) break;
        }
        // When nobody passes, one fighter picked from the other side stands in. That pick is not
        // run through SidePasses, so a caller cannot assume it has the requested state.
        if (!any) {
            int32_t* pick = PickOtherSide(1);
            if (!pick) pick = PickOtherSide(0);
            if (pick) AddActor(list, *pick);
        }
    }
    if (list->Count() == 0) {
        *id = -1;
        return;
    }
    // The symbol itself is stored, not the fighter found, so the next use of FightDesID chooses
    // again from the state at that time. Whole-side ids leave FightDesID alone here.
    if (!fresh && sym < TARGET_OWN_SIDE) FightDesID = sym;
    *id = TargetAt(list, 0)->id;
}

// Step 8: the side member with the highest or lowest attribute.
void ResolveExtreme(TargetList* list, int32_t* id, int fresh)
{
    bool highest = *id < TARGET_LOWEST;
    int n = highest ? *id - TARGET_HIGHEST : *id - TARGET_LOWEST;
    *id = -1;
    GeObject* target = FindTargetObject(FightDesID);
    RecordList* side = target ? GetSideOf(target->id) : nullptr;
    if (!side) return;
    struct Entry {
        int32_t id, value;
    };
    std::vector<Entry> entries;
    uint32_t count = side->Count();
    for (uint32_t i = 0; i < count; ++i) {
        GeObject* o = SideMember(side, i);
        // Fighters with no HP left are passed over, so a fallen one cannot win as the lowest.
        if (!o || AttributeValue(o, ATTR_HP) == 0) continue;
        entries.push_back({o->id, AttributeValue(o, n)});
    }
    if (entries.empty()) return;
    // The stable sort keeps list order among equals, which settles ties: with values 30, 50, 50
    // the highest is the third member, and with 30, 30, 50 the lowest is the first.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.value < b.value; });
    *id = highest ? entries.back().id : entries.front().id;
    AddConcrete(list, id, fresh);
}

// Branch order matters: a variable or TARGET_LAST_OF_DEST may be replaced by another symbolic id,
// which then falls through to the range tests below it. Moving those two further down would leave
// such replacements unresolved.
void Resolve(TargetList* list, int32_t* id, int fresh, int pass)
{
    if (!IsSymbolic(*id)) {
        AddConcrete(list, id, fresh);
        return;
    }
    // Unset source and target are filled in before any symbolic id is worked out, in fresh mode
    // too, so a fresh call can still change these two globals.
    if (FightSrcID == -1)
        if (int32_t* p = PickPartyMember(0)) FightSrcID = *p;
    if (FightDesID == -1)
        if (int32_t* p = PickEnemy(0)) FightDesID = *p;

    if (*id == TARGET_PARTY_PICK || *id == TARGET_ENEMY_PICK) {
        int32_t* p = *id == TARGET_PARTY_PICK ? PickPartyMember(0) : PickEnemy(0);
        *id = p ? *p : -1;
        AddActor(list, *id);
        if (!fresh) FightDesID = *id;
        return;
    }
    if (*id >= TARGET_VAR) {
        int32_t* v = FindGeVar(*id - TARGET_VAR);
        // A variable whose value lies in the variable range again is refused, so references cannot
        // chain or loop.
        if (!v || *v >= TARGET_VAR) {
            *id = -1;
            return;
        }
        *id = *v;
        if (!fresh) FightDesID = *id;
        if (!IsSymbolic(*id)) {
            AddConcrete(list, id, fresh);
            return;
        }
    }
    if (*id == TARGET_LAST_OF_DEST) {
        // The default stands unless the current target is a monster whose own last target is a
        // concrete id outside the monster class.
        int32_t replaced = TARGET_OTHER_UP;
        if (!IsSymbolic(FightDesID) && IdClass(FightDesID) == ID_MONSTER) {
            int32_t* last = GetLastTarget(FightDesID);
            if (last && !IsSymbolic(*last) && IdClass(*last) != ID_MONSTER) replaced = *last;
        }
        *id = replaced;
        if (!IsSymbolic(*id)) {
            AddConcrete(list, id, fresh);
            return;
        }
    }
    if (*id >= TARGET_SLOT && *id < TARGET_HIGHEST) {
        GeObject* o = FindSlotFighter(*id - TARGET_SLOT);
        *id = o ? o->id : -1;
        if (o) {
            TargetListAppend(list, o);
            if (!fresh) FightDesID = *id;
        }
        return;
    }
    if (*id >= TARGET_HIGHEST && *id < TARGET_VAR) {
        ResolveExtreme(list, id, fresh);
        return;
    }
    if (*id >= TARGET_FIRST_HEALTHY && *id <= TARGET_SIDE_LAST) {
        ResolveSide(list, id, fresh);
        return;
    }
    if (*id >= TARGET_SOURCE && *id <= TARGET_OTHER_DOWN) {
        int32_t r = -1;
        if (*id == TARGET_SOURCE) {
            r = FightSrcID;
        } else if (*id == TARGET_DEST) {
            r = FightDesID;
            if (IsSymbolic(r)) {
                // The target may itself be symbolic: resolve it in its turn,
                // three passes in all.
                *id = r;
                // The pass count ends self-reference: if FightDesID is TARGET_DEST itself, passes
                // 0, 1 and 2 each find the same symbol and the last one gives -1.
                if (pass + 1 < kResolvePasses) Resolve(list, id, fresh, pass + 1);
                else *id = -1;
                return;
            }
        } else if (FightSrcID != -1) {
            // The low bit selects the side and the rest the type: k = 3 is odd, so it calls
            // PickOtherSide(1), while k = 4 calls PickOwnSide(2).
            int k = *id - TARGET_OWN_ANY;   // 0..5: own/other for types 0, 1, 2
            int32_t* p = (k & 1) ? PickOtherSide(k / 2) : PickOwnSide(k / 2);
            r = p ? *p : -1;
        }
        if (IsSymbolic(r)) r = -1;
        *id = r;
        if (r == -1) return;
        AddConcrete(list, id, fresh);
        return;
    }
    // Symbolic ids below the table.
    *id = -1;
}

}   // namespace

// The node is made without storage and pointed at the live object, so the list owns its nodes but
// not the records. Appending at the end keeps the first match at index 0, which callers take as
// the main target.
RecordNode* TargetListAppend(TargetList* list, GeObject* object)
{
    if (!list || !object) return nullptr;
    RecordNode* n = RecordList::NewNode(0);
    if (!n) return nullptr;
    n->record = object;
    n->size = sizeof(GeObject);
    list->Insert(n, RECORD_LAST);
    return n;
}

GeObject* TargetAt(TargetList* list, uint32_t index)
{
    if (!list || index >= list->Count()) return nullptr;
    RecordNode* n = list->At(index);
    return n ? static_cast<GeObject*>(n->record) : nullptr;
}

TargetList* SharedTargetList() { return gShared; }

void FreeTargetList(TargetList* list)
{
    if (!list) return;
    list->ClearDetach();   // the objects belong to their kind lists
    delete list;
}

void FreeSharedTargetList()
{
    FreeTargetList(gShared);
    gShared = nullptr;
}

// On return *id holds the first listed object's id when it is concrete and the list has entries.
// Null goes with an *id of -1, but a non-null list can still be empty when a concrete id has no
// actor in fresh mode. Fresh lists must go to FreeTargetList; shared ones must not be freed by the
// caller.
TargetList* ResolveTargets(int32_t* id, int fresh)
{
    if (!id) return nullptr;
    // The highest/lowest ranges resolve the current target first, which a
    // script may have pointed at such a range again: nesting is bounded.
    static int depth = 0;
    if (depth >= kResolveNesting) {
        *id = -1;
        return nullptr;
    }
    // The destructor lowers the depth on every way out, so an early return cannot leave the count
    // raised and block later calls.
    struct Nest {
        Nest() { ++depth; }
        ~Nest() { --depth; }
    } nest;
    TargetList* list;
    if (fresh) {
        list = new TargetList;
    } else {
        FreeSharedTargetList();
        gShared = list = new TargetList;
    }
    Resolve(list, id, fresh, 0);
    if (!IsSymbolic(*id) && *id != -1 && list->Count() > 0) *id = TargetAt(list, 0)->id;
    if (!fresh && *id != -1 && !IsSymbolic(*id) && !Actor(*id)) {
        // The chosen fighter has left the field: pick a living opponent, once.
        *id = TARGET_OTHER_UP;
        list->ClearDetach();
        Resolve(list, id, fresh, 0);
        // Reached only after a substitute was picked, and then only for a hero as source with game
        // flag 1014 set.
        if (*id != -1 && FightSrcID != -1 && IdClass(FightSrcID) == ID_HERO && GameFlags.Test(1014)) AutoAttackAll(*id);
    }
    if (*id == -1 || (fresh && list->Count() == 0 && IsSymbolic(*id))) {
        *id = -1;
        if (fresh) delete list;
        return nullptr;
    }
    return list;
}

// Resolves in fresh mode because ResolveExtreme calls it while the shared list is still being
// filled; a shared call would free that list under it. The parameter is a copy, so the caller's id
// stays symbolic.
GeObject* FindTargetObject(int32_t id)
{
    TargetList* list = ResolveTargets(&id, 1);
    if (!list) return nullptr;
    GeObject* o = TargetAt(list, 0);
    FreeTargetList(list);
    return o ? Actor(o->id) : nullptr;
}

GeObject* GetActorObject() { return FightSrcID == -1 ? nullptr : Actor(FightSrcID); }

GeObject* GetTargetObject() { return FightDesID == -1 ? nullptr : FindTargetObject(FightDesID); }

// Judged from the id's class alone; it does not check that the fighter is actually in the list
// returned.
RecordList* GetSideOf(int32_t id)
{
    switch (IdClass(id)) {
    case ID_HERO: return EngineWords.partyList;
    case ID_MONSTER: return EngineWords.enemyList;
    default: return nullptr;
    }
}

// The party is searched first, so it wins if both sides hold a fighter with the same slot number.
GeObject* FindSlotFighter(int n)
{
    for (RecordList* side : {EngineWords.partyList, EngineWords.enemyList}) {
        if (!side) continue;
        uint32_t count = side->Count();
        for (uint32_t i = 0; i < count; ++i) {
            GeObject* o = SideMember(side, i);
            if (o && o->slot == n) return o;
        }
    }
    return nullptr;
}

int32_t* GetLastTarget(int32_t id) { return GetAttribute(Actor(id), ATTR_LAST_TARGET); }

// Ids below 10 are positions in the party after sorting it on the four bytes at offset 0; 10 and
// above pass unchanged. Negative or too large positions become -1. With no party, 0 becomes 2000
// and the rest -1.
void MapSmallId(int32_t* id)
{
    if (!id || *id >= 10) return;
    RecordList* party = EngineWords.partyList;
    if (party && party->Count() > 0) {
        party->SortAscending(0, 4);
        GeObject* o = *id >= 0 && (uint32_t)*id < party->Count() ? SideMember(party, (uint32_t)*id) : nullptr;
        *id = o ? o->id : -1;
        return;
    }
    *id = *id == 0 ? 2000 : -1;
}

namespace {
// From 10000 up only the last four digits follow the question mark: 9999 prints as is, 12345 as
// ？2345.
void FormatPoints(char* out, size_t size, int32_t v)
{
    if (v >= 10000) snprintf(out, size, "？%d", v % 10000);
    else snprintf(out, size, "%d", v);
}
}   // namespace

void ShowTargetInfo(int32_t v)
{
    if (!GetKindList(3)) return;
    if (IsSymbolic(v)) {
        int32_t r = v;
        TargetList* list = ResolveTargets(&r, 0);
        uint32_t count = list ? list->Count() : 0;
        // A single result is stored as a concrete id, and monsters also get a line of text with
        // their HP. A group keeps its symbol in FightDesID, so that it resolves to the whole group
        // again later.
        if (count < 2 && r != -1) {
            FightDesID = r;
            GeObject* o = Actor(r);
            const char* name = o ? GetName(o->record, TEXT_NAME) : nullptr;
            int32_t* hp = GetAttribute(o, ATTR_HP);
            int32_t* maxHp = GetAttribute(o, ATTR_HP_MAX);
            if (IdClass(r) == ID_MONSTER && name && hp && maxHp) {
                char a[16], b[16];
                FormatPoints(a, sizeof a, *hp);
                FormatPoints(b, sizeof b, *maxHp);
                snprintf(MessageBuffers[0], sizeof MessageBuffers[0],
                         "%%C6%s%%C4 目前體力︰%%C6%s%%C4 最大體力︰%%C6%s%%C4 %%Q", name, a, b);
            }
        } else if (count >= 2) {
            FightDesID = v;
        }
    } else {
        // 2000 and 2009 stand in for each other when the one asked for is not on the field.
        if (v == 2000 && !Actor(2000)) v = 2009;
        else if (v == 2009 && !Actor(2009)) v = 2000;
        MapSmallId(&v);
        FightDesID = v;
    }
    // The acting hero also keeps the choice in its own ATTR_TARGET attribute.
    if (FightSrcID > 0 && !IsSymbolic(FightSrcID) && IdClass(FightSrcID) == ID_HERO)
        if (GeObject* hero = Actor(FightSrcID)) SetAttribute(hero, ATTR_TARGET, FightDesID);
}

// ---- GE variables ------------------------------------------------------------------------------

namespace {
RecordList* Vars()
{
    if (!GeVars) GeVars = new RecordList;
    return GeVars;
}

// Does not look for an existing record, so callers first check that the id is absent or remove it;
// otherwise the list would hold duplicates.
int32_t* AddVar(int32_t id)
{
    RecordNode* n = RecordList::NewNode(sizeof(GeVarRecord));
    if (!n || !n->record) return nullptr;
    static_cast<GeVarRecord*>(n->record)->id = (uint32_t)id;
    Vars()->Insert(n, RECORD_LAST);
    return &static_cast<GeVarRecord*>(n->record)->value;
}
}   // namespace

// Negative ids index the fixed talk array, so -5 is TalkVars[5]; zero and above are looked up in
// GeVars. The result points into the storage itself, and for a GeVars entry it dies when that
// record is removed.
int32_t* FindGeVar(int32_t id)
{
    if (id < 0) {
        // Talk variable n for -n; numbers outside 1-255 name nothing.
        return id >= -(kTalkVars - 1) ? &TalkVars[-id] : nullptr;
    }
    if (!GeVars) return nullptr;
    RecordNode* n = GeVars->Find(0, (uint32_t)id, 4);
    return n && n->size >= sizeof(GeVarRecord) ? &static_cast<GeVarRecord*>(n->record)->value : nullptr;
}

// Drops the old record before adding a new one, so pointers from an earlier FindGeVar on this id
// become invalid. Talk variables are a fixed array and are left alone.
void NewGeVar(int32_t id)
{
    if (id < 0) return;
    Vars()->RemoveByKey(0, (uint32_t)id, 4);
    AddVar(id);
}

// A variable that does not exist yet is only created; its script is selected on a later call, once
// it has a value.
void RunVarScript(int32_t id)
{
    int32_t* v = FindGeVar(id);
    if (!v) {
        if (id >= 0) AddVar(id);
        return;
    }
    SelectScript(*v);
}

// Follows one step only: GE_VAR_REF + 7 reads variable 7, and a missing variable counts as 0.
// Values outside the reference range are returned as literals.
int32_t DecodeGeVarRef(int32_t value)
{
    if (value >= GE_VAR_REF && value < PERCENT_ARG) {
        int32_t* v = FindGeVar(value - GE_VAR_REF);
        return v ? *v : 0;
    }
    return value;
}

void GeVarOp(int op, int32_t var, int32_t value)
{
    value = DecodeGeVarRef(value);
    int32_t* v = FindGeVar(var);
    // The variable is created before the operation is examined, so even an op that does nothing
    // leaves a record behind.
    if (!v && var >= 0) v = AddVar(var);
    if (!v) return;
    // Add, subtract and multiply run on unsigned copies so that overflow wraps instead of being
    // undefined.
    uint32_t a = (uint32_t)*v, b = (uint32_t)value;
    switch (op) {
    case 0: *v = value; break;
    case 1: *v = (int32_t)(a + b); break;
    case 2: *v = (int32_t)(a - b); break;
    case 3: *v = (int32_t)(a * b); break;
    case 4:
        // A zero divisor gives 0.
        if (*v > 0) *v = value == 0 ? 0 : *v / value;
        break;
    case 5:
        if (*v > 0) *v = value == 0 ? 0 : *v % value;
        break;
    case 6:
        // Bounded so the random draw stays a small range; 0 and below give 0.
        *v = value <= 0 ? 0 : RandomBelow((unsigned)std::min(value, 65535));
        break;
    default:
        // Here value is a target id and op - 10 the attribute: op 12 copies attribute 2. If the
        // fighter or attribute is not found, the variable keeps its value.
        if (op >= 10) {
            GeObject* o = FindTargetObject(value);
            if (int32_t* attr = GetAttribute(o, op - 10)) *v = *attr;
        }
        break;
    }
}

// A missing variable compares as 0 and, unlike in GeVarOp, is not created.
int GeVarCompare(int test, int32_t var, int32_t value)
{
    value = DecodeGeVarRef(value);
    int32_t* p = FindGeVar(var);
    int32_t v = p ? *p : 0;
    switch (test) {
    case 0:
        if (value == 0) return 0;   // nothing is divisible by zero
        // Everything is divisible by -1, and answering early avoids the overflow of the smallest
        // int32_t % -1.
        if (value == -1) return 1;
        return v % value == 0 ? 1 : 0;
    case 1: return v < value ? 1 : 0;
    case 2: return v > value ? 1 : 0;
    case 3: return v == value ? 1 : 0;
    default: return 0;
    }
}

// The pointer is cleared so that Vars() builds a new list on the next write and lookups until then
// find nothing.
void FreeGeVars()
{
    delete GeVars;
    GeVars = nullptr;
}
