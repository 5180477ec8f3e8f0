// Actors, sprites and act objects; attribute, flag, item and fight
// operations on targets.
#include "ge/SGOpTool1.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "fight/FightHooks.h"
#include "fight/SGFightTools.h"
#include "fight/SGItems.h"
#include "ge/DataFile.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGCanvas.h"
#include "ge/SGCommands.h"
#include "ge/SGDataBase.h"
#include "ge/SGDraw2D.h"
#include "ge/SGObj.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"
#include "graphics/SGLine.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "shell/misc.h"

#include "fight/SGRewards.h"
#include "ge/SGActSeq.h"
#include "menu/GeSaveLoad.h"

namespace {
// The link value is kept in the sequence's level field.
void SetSequenceLink(ActSequence* q, int link) { q->level = link; }
}   // namespace
// A list that was never made counts as nothing running.
int ActSequencesRunning() { return ActSequenceList && ActSequenceList->Count() > 0 ? 1 : 0; }

// The refining tables and the prize list, filled by the GE commands below.
RecordList* RefineMaterials = nullptr;
RecordList* RefineRules = nullptr;
RecordList* RefineRecipes = nullptr;
RecordList* PrizeList = nullptr;

// Options for the next act object. NewActObject reads them, and ActOnTargets clears both option
// words and the scale when it ends, so they hold for one ActOnTargets call. ActTint keeps its
// value, because it is read only while bit 16 of ActOptionsB is set.
uint32_t ActOptionsA = 0;
uint32_t ActOptionsB = 0;
uint8_t ActTint[3] = {};
int32_t ActScale = 0;

namespace {

const int kFighterRecordMode = GeHeaderMode((uint32_t)kFighterMode);
const int kItemRecordMode = GeHeaderMode((uint32_t)kItemMode);

// Ids from TARGET_SYMBOLIC_MIN up name a role that must be resolved; lower ids name an object
// directly.
bool IsSymbolicId(int32_t id) { return id >= TARGET_SYMBOLIC_MIN; }

// Calls fn for every target of id (a fresh list, freed after).
template <class Fn>
void ForEachTarget(int32_t id, Fn fn)
{
    // The count is read once, before the walk. A callback must not remove the targets it is given;
    // RemoveActor copies the ids first for that reason.
    TargetList* list = ResolveTargets(&id, 1);
    if (!list) return;
    const uint32_t n = list->Count();
    for (uint32_t i = 0; i < n; ++i)
        if (GeObject* t = TargetAt(list, i)) fn(t);
    FreeTargetList(list);
}

// The first concrete id the id resolves to, -1 for none.
int32_t FirstId(int32_t id)
{
    // When the list has no object at entry 0, a concrete id comes back unchanged while a symbolic
    // one becomes -1. CreateSpriteObject relies on this to make an object whose id does not exist
    // yet.
    TargetList* list = ResolveTargets(&id, 1);
    if (!list) return -1;
    GeObject* t = TargetAt(list, 0);
    const int32_t r = t ? t->id : id;
    FreeTargetList(list);
    return IsSymbolicId(r) ? -1 : r;
}

// Fighters live in kind 3. Kind 2 holds a twin sprite under the same id, which has to be moved and
// removed together with the actor.
GeObject* Actor(int32_t id) { return FindGeObject(3, id); }
bool IsHero(int32_t id) { return IdClass(id) == ID_HERO; }
bool NarrowCanvas() { return Canvas.canvasWidth == 640; }
int ClampSpriteSlot(int slot) { return slot < 0 ? 0 : (slot > 3 ? 3 : slot); }

// Three words per slot: the slot number, x and y. Slot 2 has its y at EW_FORMATION + 8. There is
// no range check here, so callers test the slot first.
int32_t& FormationWord(int slot, int i) { return EngineWords.word[EW_FORMATION + 3 * slot + i]; }

bool StoryFlag(int n) { return CheckFlag(n) != 0; }

int32_t EquippedItem(GeObject* o, int slot)
{
    // -1 stands for a missing equipment slot, so callers test for a negative value before they use
    // the item.
    int32_t* e = GetEquipped(o, slot);
    return e ? *e : -1;
}

void MoveTwin(GeObject* actor)
{
    // An actor without a twin is left alone; the twin copies the position and nothing else.
    if (GeObject* twin = FindGeObject(2, actor->id)) {
        twin->x = actor->x;
        twin->y = actor->y;
    }
}

void PutSlotAct(GeObject* o, int slot, int act, int qq)
{
    // The old sprite is freed before the new one is made, so anything needed from it, such as its
    // qq, must be read before this call.
    slot = ClampSpriteSlot(slot);
    FreeDrawObject(o->sprites[slot]);
    o->sprites[slot] = NewAnimation(DRAW_ACT, act, qq);
}

// Every slot of the object back to frame 0 and tick 0.
void RestartSlots(GeObject* o)
{
    // Act frames are held in the resource, not in the draw object, so resetting the two counters
    // alone would leave an act on its old frame.
    for (DrawObject* d : o->sprites) {
        if (!d) continue;
        d->framesPlayed = 0;
        d->tickCounter = 0;
        if (d->kind == DRAW_ACT && d->resource) SetDrawObjectFrame(d->kind, d->resource, d->first);
    }
}

void GiveSlotSprite(GeObject* o, int slot, DrawObject* d)
{
    // The object takes ownership of d, which may be null to empty the slot. It must not be the
    // sprite already in that slot, since that one is freed first. All four slots restart, so
    // layered sprites run in step from the new one's first frame.
    slot = ClampSpriteSlot(slot);
    FreeDrawObject(o->sprites[slot]);
    o->sprites[slot] = d;
    RestartSlots(o);
}

}   // namespace

// ---- Formation -----------------------------------------------------------------

int FormationX(int slot) { return slot >= 0 && slot < kFormationSlots ? FormationWord(slot, 1) : 0; }
// Both getters give 0 outside the table, so a caller that adds an offset then ends up at the bare
// offset.
int FormationY(int slot) { return slot >= 0 && slot < kFormationSlots ? FormationWord(slot, 2) : 0; }

void SetFormationSlot(int slot, int x, int y)
{
    if (slot < 0 || slot >= kFormationSlots) return;   // the words past slot 8 are not the table's
    FormationWord(slot, 0) = slot;
    FormationWord(slot, 1) = x;
    FormationWord(slot, 2) = y;
}

// ---- Actors --------------------------------------------------------------------

int GetActorActId(int32_t id)
{
    // Ten neighbouring ids share one act through the integer division: 1230 to 1239 all give 21230
    // / 10 = 2123 up to 21239 / 10 = 2123.
    if (id < 2000) return (id + 20000) / 10;
    if (id >= 3000) return 1000;
    GeObject* o = Actor(id);
    // Without an actor there is no equipment to look at, so the act follows from the id alone:
    // 2003 gives 1003, and 2009 gives 1000.
    if (!o) return id == 2009 ? 1000 : id - 1000;
    // These three have a fixed act whatever they hold: 2005 gives 1006 and 2007 gives 1008.
    if (id >= 2005 && id <= 2007) return id - 2005 + 1006;
    // Equipment slot 3 holds the weapon; its kind picks the act below.
    const int32_t weapon = EquippedItem(o, 3);
    // Unarmed actors are settled here, because WeaponKind needs a real item. Only 2001 looks at
    // the story flags in this case, and 1701 is tested before 1702.
    if (weapon < 0) {
        if (id == 2001) return StoryFlag(1701) ? 1011 : StoryFlag(1702) ? 1005 : 1001;
        return 1000;
    }
    const int kind = WeaponKind(weapon);
    switch (id) {
    case 2000:
    case 2009: return kind == 1 ? 1010 : 1000;
    case 2001:
        // The story flags win over the weapon, in the same order as in the unarmed case.
        if (StoryFlag(1701)) return 1011;
        if (StoryFlag(1702)) return 1005;
        // Item 3455 gives act 1001 whatever its weapon kind is.
        if (weapon == 3455 || kind == 0 || kind == 1) return 1001;
        return kind == 3 ? 1005 : 1000;
    case 2002: return kind == 0 ? 1002 : kind == 1 ? 1022 : kind == 4 ? 1012 : 1000;
    case 2003: return kind == 3 ? 1003 : (kind == 1 || kind == 5) ? 1013 : 1000;
    case 2004: return StoryFlag(1701) ? 1011 : kind == 3 ? 1004 : 1000;
    default: return 1000;
    }
}

int MapQqCode(int qq)
{
    // A plain shift by 36: 36 becomes 72 and 45 becomes 81. The characters below are single cases,
    // and all other values give -1, which CreateSpriteObject refuses.
    if (qq >= 36 && qq <= 45) return qq + 36;
    switch (qq) {
    case '#': return 71;
    case ':': return 79;
    case '`': return 82;
    case 'a': return 83;
    case 'c': return 86;
    default: return -1;
    }
}

int ActorQqCode(int32_t id)
{
    GeObject* o = Actor(id);
    // The resource may be read as an ActRecord only when the sprite kind is DRAW_ACT, so the kind
    // is tested before the cast below.
    if (!o || !o->sprites[0] || o->sprites[0]->kind != DRAW_ACT || !o->sprites[0]->resource) return -1;
    return MapQqCode(static_cast<ActRecord*>(o->sprites[0]->resource)->qq);
}

void RefreshActorAct(int id)
{
    GeObject* o = Actor(id);
    if (!o) return;
    const int act = GetActorActId(id);
    // The actor and its twin get the same act. The twin may be null, and objects whose slot 0 is
    // not an act are left alone.
    for (GeObject* x : {o, FindGeObject(2, id)}) {
        if (!x || !x->sprites[0] || x->sprites[0]->kind != DRAW_ACT || !x->sprites[0]->resource) continue;
        // The qq is copied out first because PutSlotAct frees the record it comes from. The new
        // act keeps that qq and starts afresh.
        const int qq = static_cast<ActRecord*>(x->sprites[0]->resource)->qq;
        PutSlotAct(x, 0, act, qq);
    }
}

void MarkTurnDone(int32_t id)
{
    ForEachTarget(id, [](GeObject* t) {
        // ActedTest reports an actor with turn 1 as having acted.
        t->turn = 1;
        ClearObjFlag(t, FS_ACTS_AGAIN);
    });
}

void PutGameFlag(int n, int set)
{
    // The flag is stored before the layout runs, since LayoutFormation does nothing while flag 0
    // is clear.
    GameFlags.Put(n, set);
    if (n == 0 && set) LayoutFormation();
}

// Makes or reuses the kind 3 actor, places it in a formation slot, enters it as a fighter and
// gives it a kind 2 twin. Returns 0 when either list is missing, the id is below 4, no record can
// be loaded or the list refuses the object; in the last two cases the new object is freed again.
int PlaceActor(int id, int slot)
{
    if (!GetKindList(2) || !GetKindList(3) || id < 4) return 0;
    // The last digit of an id below 2000 becomes the slot, so several of one sort can stand side
    // by side: 1237 placed in slot 2 becomes 1232.
    if (id < 2000) id = slot + (id / 10) * 10;
    const bool hero = IsHero(id);
    GeObject* o = Actor(id);
    // The loaded mark is read before anything changes it. For an actor already present it is
    // cleared during the placement, and the value kept here is written back at the end.
    const int loaded = hero ? CharacterLoaded(id) : 0;
    if (o) {
        if (loaded) SetCharacterLoaded(id, 0);
    } else {
        o = NewGeObject(3);
        if (!o) return 0;
        o->id = id;
        o->record = GeLoadRecord(kFighterRecordMode, id, nullptr);
        // Ids of one group may share a record: when 1232 has none of its own, the record of 1234
        // is used.
        if (!o->record && id < 2000) o->record = GeLoadRecord(kFighterRecordMode, (id / 10) * 10 + 4, nullptr);
        if (!o->record) {
            FreeGeObject(o);
            return 0;
        }
        // The list owns the object only after a successful add; until then it has to be freed
        // here.
        if (!AddGeObject(o, nullptr)) {
            FreeGeObject(o);
            return 0;
        }
        // An actor that joins while GeMode is 1 and game flag 0 is set starts with its turn marked
        // as done. It must be in the list by now, because MarkTurnDone looks it up by id.
        if (GeMode == 1 && GameFlags.Test(0)) MarkTurnDone(id);
    }
    // Called for its side effect: the three attributes exist from here on.
    for (int n : {ATTR_LEVEL, ATTR_HP, ATTR_DEF}) GetOrAddAttribute(o, n);
    o->x = FormationX(slot);
    o->y = FormationY(slot);
    AddFighter(o);
    if (hero) {
        // A hero marked as loaded gets its state back from the packed character record; otherwise
        // the equipment it holds is applied again.
        if (loaded) UnpackCharacter(o, HeroCharacterRecord(id));
        else ReapplyEquipment(o);
        // Repeated because unpacking or equipping may have changed the attribute list.
        for (int n : {ATTR_LEVEL, ATTR_HP, ATTR_DEF}) GetOrAddAttribute(o, n);
    }
    // A reused actor keeps its sprite and size. Only an empty slot 0 gets an act, and the object
    // then takes its size from it.
    if (!o->sprites[0]) {
        o->sprites[0] = NewAnimation(DRAW_ACT, GetActorActId(id), kActorQqStart);
        if (o->sprites[0] && o->sprites[0]->resource)
            GetDrawObjectSize(DRAW_ACT, o->sprites[0]->resource, &o->width, &o->height);
        SetObjFlag(o, OBJ_NO_SHADOW);
    }
    // The formation table holds positions for the wide canvas. The shift comes before the twin is
    // placed, so the twin gets the shifted position as well.
    if (NarrowCanvas()) {
        o->x += kCanvasShiftX;
        o->y += kCanvasShiftY;
    }
    if (id >= 2000 && id <= 2004) SetAttribute(o, ATTR_COMMAND, 2);
    o->slot = slot;
    if (DrawObject* d = o->sprites[0]) {
        if (d->kind == DRAW_ACT && d->resource) {
            const int frames = GetDrawObjectFrameCount(DRAW_ACT, d->resource);
            SetDrawObjectFrame(DRAW_ACT, d->resource, slot < frames ? slot : frames);
        }
    }
    // A new twin can be made only now: CreateSpriteObject looks up the kind 3 actor for the
    // position, and ActorQqCode needs its slot 0 act. When that gives -1 no twin is made.
    if (GeObject* twin = FindGeObject(2, id)) {
        twin->x = o->x;
        twin->y = o->y;
    } else {
        CreateSpriteObject(2, id, GetActorActId(id), ActorQqCode(id), o->x, o->y);
    }
    SetAttribute(o, ATTR_DEFEND_ACTION, 674);
    if (hero) {
        SetAttribute(o, ATTR_FLEE_ACTION, 7797);
        UpdateFighterPose(o);
    } else {
        SetAttribute(o, ATTR_FLEE_ACTION, 676);
    }
    // Puts back the mark cleared above for an actor that was already there.
    if (loaded) SetCharacterLoaded(id, loaded);
    return 1;
}

// Removes every actor the id resolves to, up to 64, together with its fighter entry and its twin.
void RemoveActor(int id)
{
    // Collect first: removing the actors changes the lists the targets come from.
    int32_t ids[64];
    int n = 0;
    ForEachTarget(id, [&](GeObject* t) {
        if (n < 64) ids[n++] = t->id;
    });
    for (int i = 0; i < n; ++i) {
        GeObject* t = Actor(ids[i]);
        if (!t) continue;
        // Heroes are packed before the removal, because their state goes away with the object.
        // PlaceActor can unpack it later.
        if (ids[i] >= 2000 && ids[i] <= 2019) PackCharacter(t, HeroCharacterRecord(ids[i]));
        // The fighter entry goes first, while the object it refers to still exists.
        RemoveFighter(ids[i]);
        RemoveGeObject(3, ids[i]);
        RemoveGeObject(2, ids[i]);
    }
}

// Rebuilds the formation table for the party size and moves the heroes and their twins to it.
// Needs game flag 0 and a party list.
void LayoutFormation()
{
    if (!GameFlags.Test(0)) return;
    RecordList* party = EngineWords.partyList;
    if (!party) return;
    const int count = (int)party->Count();
    // Four or more members use a wider table with slot 3; up to three use slots 0 to 2, and slot 3
    // then keeps its earlier words.
    if (count > 3) {
        SetFormationSlot(0, 544, 411);
        SetFormationSlot(1, 643, 285);
        SetFormationSlot(2, 433, 430);
        SetFormationSlot(3, 629, 368);
    } else {
        SetFormationSlot(0, 585, 384);
        SetFormationSlot(1, 643, 310);
        SetFormationSlot(2, 482, 428);
    }
    if (count == 0) return;
    auto put = [](GeObject* h, int slot) {
        h->slot = slot;
        h->x = FormationX(slot);
        h->y = FormationY(slot);
    };
    // 2009 stands in as the lead when there is no actor 2000.
    const int32_t lead = Actor(2000) ? 2000 : 2009;
    // A lone member takes slot 0, whoever it is.
    if (count == 1) {
        for (int32_t id : {lead, 2001, 2002, 2003, 2004})
            if (GeObject* h = Actor(id)) put(h, 0);
    } else {
        // The lead stands in slot 2 and the others fill 0, 1 and 3 in id order. With 2000, 2002,
        // 2003 and 2004 present, 2000 gets slot 2, 2002 slot 0, 2003 slot 1 and 2004 slot 3.
        if (GeObject* h = Actor(lead)) put(h, 2);
        int next = 0;
        for (int32_t id : {2001, 2002, 2003, 2004}) {
            GeObject* h = Actor(id);
            if (!h) continue;
            put(h, next >= 2 ? 3 : next);
            ++next;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (GeObject* m = PartyMember(i)) {
            // Runs after the positions are set, so each twin copies the final place.
            UpdateFighterPose(m);
            MoveTwin(m);
        }
    }
}

// For kind 3, s has four meanings: a table slot is stored and used, -1 uses the stored slot, a
// value below -1 uses a slot without storing it, and a value above the table names a target whose
// slot is read.
void PlaceAtSlot(int kind, int32_t id, int s, int dx, int dy)
{
    if (kind == 3) {
        // Resolved before the walk: a slot named by a target reads its first target.
        int named = -1;
        if (s > kFormationSlotMax) {
            if (GeObject* f = FindTargetObject(s)) named = f->slot;
        }
        ForEachTarget(id, [&](GeObject* t) {
            int use;
            if (s >= 0 && s <= kFormationSlotMax) {
                t->slot = s;
                use = s;
            } else if (s == -1) {
                use = t->slot;
            } else if (s < -1) {
                // -2 means slot 0 and -5 means slot 3; the actor's own slot stays as it was, so a
                // later call with -1 brings it back.
                use = -s - 2;
            } else {
                // Stays -1 when the named target was not found, which puts the actor at dx, dy
                // alone.
                use = named;
            }
            t->x = FormationX(use) + dx;
            t->y = FormationY(use) + dy;
            MoveTwin(t);
        });
        return;
    }
    GeObject* o = FindGeObject(kind, id);
    if (!o) return;
    // Other kinds store whatever s is given unless it is -1; a value outside the table then gives
    // position dx, dy.
    if (s != -1) o->slot = s;
    o->x = FormationX(o->slot) + dx;
    o->y = FormationY(o->slot) + dy;
}

// ---- Sprites ---------------------------------------------------------------------

GeObject* CreateSpriteObject(int kind, int id, int act, int qq, int x, int y)
{
    // A qq of -1 is what MapQqCode and ActorQqCode return when there is no code, so their result
    // can be passed in unchecked.
    if (kind < 0 || kind >= kGeKindCount || qq == -1) return nullptr;
    // A large act value names a target, and that target's own act is used.
    if (act > 0x7EFEFFFF) {
        if (GeObject* f = FindTargetObject(act)) act = GetActorActId(f->id);
    }
    if (kind == 2 || kind == 3) {
        // A negative act names an actor by id: -2002 gives the act that GetActorActId picks for
        // 2002.
        if (act < 0) act = GetActorActId(-act);
        id = FirstId(id);
        if (id == -1) return nullptr;
    }
    // When x names a target, its x is used and y becomes an offset from its y. When the target is
    // not found, x is 0 and y stays an absolute position.
    if (x >= TARGET_SYMBOLIC_MIN) {
        GeObject* f = FindTargetObject(x);
        if (f) {
            x = f->x;
            y += f->y;
        } else {
            x = 0;
        }
    }
    // A twin cannot exist without its actor, and the actor's position replaces whatever was passed
    // in.
    if (kind == 2) {
        GeObject* a = Actor(id);
        if (!a) return nullptr;
        x = a->x;
        y = a->y;
    }
    if (GeObject* o = FindGeObject(kind, id)) {
        // An existing object of kind 1 is returned untouched, without a move or a new act. Other
        // kinds are moved and get a new slot 0 sprite.
        if (kind == 1) return o;
        o->x = x;
        o->y = y;
        GiveSlotSprite(o, 0, NewAnimation(DRAW_ACT, act, qq));
        return o;
    }
    GeObject* o = NewGeObject(kind);
    if (!o) return nullptr;
    o->id = id;
    o->x = x;
    o->y = y;
    o->sprites[0] = NewAnimation(DRAW_ACT, act, qq);
    // A refused object still belongs to this function and is freed before the null return.
    if (!AddGeObject(o, nullptr)) {
        FreeGeObject(o);
        return nullptr;
    }
    return o;
}

void DeleteSpriteObject(int kind, int32_t id)
{
    if (kind < 0 || kind >= kGeKindCount) return;
    // Only the first target is deleted, even when the id stands for several.
    const int32_t first = FirstId(id);
    if (first == -1) return;
    RemoveGeObject(kind, first);
}

// Takes ownership of the sprite on every path: it ends up in an object's slot or is freed, so the
// caller must not use it afterwards.
void SetObjectSprite(int kind, int32_t id, int slot, DrawObject* sprite)
{
    if (kind == 3) {
        // One draw object per holder: the first target takes it, the others a copy.
        bool given = false;
        ForEachTarget(id, [&](GeObject* t) {
            DrawObject* d = given ? CopyDrawObject(sprite) : sprite;
            given = true;
            GiveSlotSprite(t, slot, d);
        });
        // No target took the sprite, so nobody else will free it.
        if (!given) FreeDrawObject(sprite);
        return;
    }
    GeObject* o = (kind >= 0 && kind < kGeKindCount) ? FindGeObject(kind, id) : nullptr;
    if (!o) {
        FreeDrawObject(sprite);
        return;
    }
    GiveSlotSprite(o, slot, sprite);
}

void FreeSpriteSlot(int32_t id, int slot)
{
    slot = ClampSpriteSlot(slot);
    ForEachTarget(id, [&](GeObject* t) {
        FreeDrawObject(t->sprites[slot]);
        // The slot must be emptied, or the object would later free the same sprite again.
        t->sprites[slot] = nullptr;
    });
}

void FastForwardSprite(int kind, int32_t id, int slot, int frame)
{
    if (kind != 2 && kind != 3) return;
    slot = ClampSpriteSlot(slot);
    auto forward = [&](GeObject* t) {
        DrawObject* d = t->sprites[slot];
        if (!d) return;
        // At most one full cycle: a frame the animation never reaches ends there.
        const int bound = d->totalTicks > 0 ? d->totalTicks : 1;
        for (int i = 0; i < bound && GetDrawObjectFrame(d->kind, d->resource) < frame; ++i) UpdateDrawObject(d);
        SetObjFlag(t, OBJ_SKIP_TICK);
    };
    // Kind 2 also goes through the actors the id resolves to, then works on the twin of each;
    // actors without a twin are passed over.
    ForEachTarget(id, [&](GeObject* t) {
        if (kind == 3) forward(t);
        else if (GeObject* twin = FindGeObject(2, t->id)) forward(twin);
    });
}

// The object keeps the position and id that NewGeObject gives it, so it suits kinds where nobody
// looks it up by id.
void AddSceneSprite(int kind, int act, int qq)
{
    if (!GetKindList(kind)) return;
    GeObject* o = NewGeObject(kind);
    if (!o) return;
    o->sprites[0] = NewAnimation(DRAW_ACT, act, qq);
    if (!AddGeObject(o, nullptr)) FreeGeObject(o);
}

// ---- Act objects -----------------------------------------------------------------

GeObject* NewActObject(int act, int qq, int first, int last)
{
    if (act > 0x7EFEFFFF) {
        GeObject* f = FindTargetObject(act);
        if (f) {
            // While game flag 96 is set, acts named after a hero target are not made.
            if (GameFlags.Test(96) && IsHero(f->id)) return nullptr;
            act = GetActorActId(f->id);
        }
    }
    int kind;
    // The kind is chosen in this order: bit 14 gives 1, bit 29 or an act below 3000 gives 3, the
    // rest give 4, and bit 4 of ActOptionsA overrides them all with 2. Act 3500 without options
    // becomes kind 4.
    if (ActOptionsB & (1u << 14)) kind = 1;
    else if ((ActOptionsB & (1u << 29)) || act < 3000) kind = 3;
    else kind = 4;
    if (ActOptionsA & (1u << 4)) kind = 2;
    GeObject* o = NewGeObject(kind);
    if (!o) return nullptr;
    SetObjFlag(o, OBJ_SHADOW_ANYWAY);
    SetObjFlag(o, OBJ_ONE_SHOT);
    DrawObject* d = NewAnimationRange(DRAW_ACT, act, qq, first, last);
    o->sprites[0] = d;
    const int overlayAct = CommandScratch[kScratchActOverlay];
    if (d && overlayAct != 0) {
        // The overlay hangs on the slot 0 sprite, so it needs one to exist.
        d->overlay = NewActRecord(overlayAct, CommandScratch[kScratchActOverlay + 1]);
    }
    if (d && (ActOptionsA & (1u << 3))) d->flags |= DRAW_FLAG_HOLD;
    // These option bits have the same numbers as the object flags, so they carry over one to one.
    // Bit 14 thus does two things: it chose kind 1 above and sets OBJ_KEEP here.
    for (int bit : {OBJ_TRAIL, OBJ_OFFSET, OBJ_NO_SHADOW, OBJ_KEEP})
        if (ActOptionsB & (1u << bit)) SetObjFlag(o, bit);
    if (ActOptionsB & (1u << 16)) {
        SetObjFlag(o, OBJ_TINTED);
        for (DrawObject* s : o->sprites) {
            if (!s) continue;
            s->effectMode = PUT_TINT;
            s->r = ActTint[0];
            s->g = ActTint[1];
            s->b = ActTint[2];
        }
    }
    // The id is built from act and qq: act 3500 with qq 36 gives 3500360. Two objects of the same
    // act and qq therefore share an id.
    o->id = act * 1000 + qq * 10;
    SetObjFlag(o, OBJ_NO_SHADOW);
    // 0 means no scale was asked for, and the object keeps its default.
    if (ActScale > 0) o->scale = ActScale;
    return o;
}

namespace {

void AddHit(GeObject* o, GeObject* target)
{
    // A null object or target is ignored, so callers need not check first.
    if (!o || !target) return;
    if (!o->hits) o->hits = new RecordList;
    // A node without a record: the aux points at the target, which the list does not own.
    RecordNode* n = RecordList::NewNode(0);
    if (!n) return;
    n->aux = target;
    o->hits->Insert(n, RECORD_LAST);
}

void Launch(GeObject* o)
{
    // Takes ownership in both outcomes. Position, path and hits have to be set before this call,
    // because a refused object is freed here.
    if (o && !AddGeObject(o, nullptr)) FreeGeObject(o);
}

int32_t ProjectileSource(int32_t targetId)
{
    // Codes with the same result, such as 0x33 and 0x38, pick the same targets but fly in opposite
    // directions; ActOnTargets decides the direction.
    switch (targetId - TARGET_BASE) {
    case 0x33:
    case 0x38: return TARGET_DEST;
    case 0x34:
    case 0x39: return TARGET_OTHER_SIDE;
    case 0x35:
    case 0x3A: return TARGET_OTHER_SIDE_UP;
    case 0x36: return TARGET_OTHER_SIDE_DOWN;
    case 0x37: return TARGET_OWN_SIDE_UP;
    default: return 0;
    }
}

}   // namespace

// Starts act objects in one of three ways, chosen by targetId: one on each target, one at a fixed
// place that hits all current targets, or one flying between two fighters per target. Without an
// actor and a current target nothing starts, but the options are still used up.
void ActOnTargets(int32_t targetId, int x1, int y1, int x2, int y2, int act, int qq, int first, int last)
{
    GeObject* actor = GetActorObject();
    GeObject* current = GetTargetObject();
    if (actor && current) {
        const int32_t rel = targetId - TARGET_BASE;
        // Codes 0x32 to 0x63 above TARGET_BASE are special; everything else is a normal target id
        // with x1, y1 as an offset from each target.
        if (targetId < TARGET_BASE || rel < 0x32 || rel > 0x63) {
            ForEachTarget(targetId, [&](GeObject* t) {
                GeObject* o = NewActObject(act, qq, first, last);
                if (!o) return;
                o->x = t->x + x1;
                o->y = t->y + y1;
                AddHit(o, t);
                Launch(o);
            });
        } else if (rel == 0x32) {
            // One object stands at x1, y1 as absolute coordinates and carries a hit for every
            // target of FightDesID.
            GeObject* o = NewActObject(act, qq, first, last);
            if (o) {
                o->x = x1;
                o->y = y1;
                ForEachTarget(FightDesID, [&](GeObject* t) { AddHit(o, t); });
                Launch(o);
            }
        } else {
            ForEachTarget(ProjectileSource(targetId), [&](GeObject* t) {
                GeObject* o = NewActObject(act, qq, first, last);
                if (!o) return;
                int ax, ay, bx, by;
                GeObject* hit;
                // Up to 0x36 the object flies from the actor to the target. 0x37 flies from each
                // own-side target to the current target, and the higher codes fly from the target
                // back to the actor. On the way back x1, y1 still belong to the actor and x2, y2
                // to the target.
                if (rel <= 0x36) {
                    ax = actor->x + x1, ay = actor->y + y1, bx = t->x + x2, by = t->y + y2, hit = t;
                } else if (rel == 0x37) {
                    ax = t->x + x1, ay = t->y + y1, bx = current->x + x2, by = current->y + y2, hit = current;
                } else {
                    ax = t->x + x2, ay = t->y + y2, bx = actor->x + x1, by = actor->y + y1, hit = actor;
                }
                const int ticks = o->sprites[0] ? o->sprites[0]->totalTicks : 0;
                // The flight is spread over the animation's length, so it arrives as the act ends.
                // With one tick or none there is nothing to spread and no path is made.
                if (ticks > 1) o->path = InterpolatePoints(ax, ay, bx, by, ticks, nullptr);
                AddHit(o, hit);
                Launch(o);
            });
        }
    }
    // Cleared even when nothing was started, or the options would leak into the next act.
    ActOptionsA = 0;
    ActOptionsB = 0;
    CommandScratch[kScratchActOverlay] = 0;
    CommandScratch[kScratchActOverlay + 1] = 0;
    ActScale = 0;
}

// ---- Other object properties ---------------------------------------------------------

void MoveTargets(int32_t id, int dx, int dy)
{
    // Id 0 means the view, where the movement adds up from call to call. For targets dx and dy
    // replace the earlier offset instead.
    if (id == 0) {
        EngineWords.word[EW_VIEW_X] += dx;
        EngineWords.word[EW_VIEW_Y] += dy;
        return;
    }
    ForEachTarget(id, [&](GeObject* t) {
        // The twin gets the same offset, or it would be drawn apart from its actor.
        for (GeObject* o : {t, FindGeObject(2, t->id)}) {
            if (!o) continue;
            SetObjFlag(o, OBJ_OFFSET);
            o->dx = dx;
            o->dy = dy;
        }
    });
}

void SetTargetEffect(int32_t id, int mode, int level, int r, int g, int b)
{
    // Works on the sprites present now; a sprite put into a slot later does not get the effect.
    // The twins are not touched.
    ForEachTarget(id, [&](GeObject* t) {
        for (DrawObject* d : t->sprites) {
            if (!d) continue;
            d->effectMode = mode;
            d->effectLevel = level;
            d->r = r;
            d->g = g;
            d->b = b;
        }
    });
}

void SetObjectScale(int kind, int32_t id, int scale)
{
    if (!GetKindList(kind)) return;
    // Kind 3 accepts target ids that may stand for several objects; other kinds take one plain id.
    if (kind == 3) ForEachTarget(id, [&](GeObject* t) { t->scale = scale; });
    else if (GeObject* o = FindGeObject(kind, id)) o->scale = scale;
}

void SetScriptWord(int kind, int32_t id, int index, int32_t value)
{
    if (!GetKindList(kind)) return;
    if (index < 0) return;
    // An index past the end writes word 9, while a negative one is ignored.
    if (index > 9) index = 9;
    if (kind == 3) ForEachTarget(id, [&](GeObject* t) { t->words[index] = value; });
    else if (GeObject* o = FindGeObject(kind, id)) o->words[index] = value;
}

// Starts a sequence from the captured screen for kind -1, or from the act in the given slot of
// each object. The link is stored only when the sequence could be made.
void StartActSequence(int kind, int id, int slot, int dx, int dy, int mode, int link)
{
    if (kind == -1) {
        // A screen sequence draws the captured screen: slot 0 packed into TransitionPicture.
        PrepareTransitionPicture();
        if (ActSequence* q = NewActSequence((uint32_t)id, dx, dy, kScreenSequenceAct, 0, mode))
            SetSequenceLink(q, link);
        return;
    }
    slot = ClampSpriteSlot(slot);
    auto start = [&](GeObject* t) {
        DrawObject* d = t->sprites[slot];
        // A sequence is built from an act and its qq, so empty slots and other sprite kinds are
        // skipped.
        if (!d || d->kind != DRAW_ACT || !d->resource) return;
        const ActRecord* a = static_cast<const ActRecord*>(d->resource);
        if (ActSequence* q = NewActSequence((uint32_t)id, t->x + dx, t->y + dy, (int)a->act, a->qq, mode))
            SetSequenceLink(q, link);
        // SettleFallen does not remove a fallen enemy while this flag is set, so the sequence can
        // finish first.
        SetObjFlag(t, OBJ_ACT_SEQUENCE);
    };
    if (kind == 3) ForEachTarget(id, start);
    else if (kind >= 0 && kind < kGeKindCount) {
        if (GeObject* o = FindGeObject(kind, id)) start(o);
    }
}

void SetViewSizeCentred(int width, int height)
{
    // The centre is taken before the size changes. With the view at x 100 and a width of 640 the
    // centre is 420; at a new width of 320 the view moves to 420 - 160 = 260. The size is read
    // back from Canvas, not from the arguments.
    const int cx = EngineWords.word[EW_VIEW_X] + Canvas.viewWidth / 2;
    const int cy = EngineWords.word[EW_VIEW_Y] + Canvas.viewHeight / 2;
    SetViewSize(width, height);
    SetView(cx - Canvas.viewWidth / 2, cy - Canvas.viewHeight / 2);
}

// ---- Attributes and flags ------------------------------------------------------------

namespace {
// Attributes come in groups of six whose last two numbers form a pair: 4 and 5, 10 and 11, 16 and
// 17. AddTargetAttribute keeps these from going below 0.
bool ValueOrMaxAttribute(int n) { return n >= 0 && ((n + 1) % 6 == 0 || (n + 2) % 6 == 0); }
}   // namespace

// Adds v to attribute n of every target and returns the change made to the last one handled, after
// all limits.
int32_t AddTargetAttribute(int32_t target, int n, int32_t v)
{
    int32_t change = 0;
    bool decoded = false;
    ForEachTarget(target, [&](GeObject* t) {
        // The amount is decoded once, on the first target, and the same number then applies to the
        // others. A percentage of 25 on an attribute of 80 becomes 20 for everyone.
        if (!decoded) {
            decoded = true;
            if (v >= GE_VAR_REF && v < PERCENT_ARG) {
                v = DecodeGeVarRef(v);
            } else if (v >= PERCENT_ARG) {
                const int64_t p = (int64_t)v - PERCENT_ARG;
                v = (int32_t)((int64_t)AttributeValue(t, n) * p / 100);
            }
        }
        // Levels are gained one at a time so that LevelUp can apply each level's record. At level
        // 58 with a cap of 60, a request for 5 gives 2; at or above the cap the loop does not run.
        if (n == ATTR_LEVEL && v > 0) {
            const int32_t level = AttributeValue(t, ATTR_LEVEL);
            int32_t ups = v;
            const int32_t cap = AttributeValue(t, ATTR_LEVEL_CAP);
            if ((int64_t)cap < (int64_t)level + ups) ups = cap - level;
            for (int32_t i = 0; i < ups; ++i) {
                const int32_t id = t->id;
                LevelUp(id);
            }
            change = AttributeValue(t, ATTR_LEVEL) - level;
            return;
        }
        int32_t* a = GetOrAddAttribute(t, n);
        if (!a) return;
        const int32_t old = *a;
        int64_t now = (int64_t)old + v;
        // HP rising from below 1 to above 0 revives the fighter. The down flag, the mark that its
        // fall script has started and flag words 1 to 4 are cleared, so SettleFallen can handle a
        // later fall from the start.
        if (n == ATTR_HP && old < 1 && now > 0) {
            ClearObjFlag(t, FS_DOWN);
            t->words[4] &= ~1;
            for (int w = 1; w <= 4; ++w) t->flags[w] = 0;
            if (IsHero(t->id)) UpdateFighterPose(t);
            a = GetOrAddAttribute(t, n);   // the pose may have changed the list
            if (!a) return;
        }
        if (n == ATTR_XP || n == ATTR_HP || n == ATTR_MP) {
            // The limit of each of these three is the attribute numbered just before it.
            const int32_t cap = AttributeValue(t, n - 1);
            if (now > cap) now = cap;
        }
        if (now > INT32_MAX) now = INT32_MAX;
        if (now < INT32_MIN) now = INT32_MIN;
        if (ValueOrMaxAttribute(n) && now < 1) now = 0;
        *a = (int32_t)now;
        // The change that really happened: 90 HP of 100 plus 30 returns 10.
        change = (int32_t)(now - old);
    });
    return change;
}

void SetTargetFlag(int32_t target, int bit, int set)
{
    if (bit < 0 || bit >= 32 * kGeObjectFlagWords) return;
    ForEachTarget(target, [&](GeObject* t) {
        if (!set) {
            ClearObjFlag(t, bit);
        } else {
            // Bits 32 to 100 cannot be set on a wearer of kNoUnequipItem; clearing them still
            // works.
            if (bit >= 32 && bit <= 100 && IsEquipped(t->id, kNoUnequipItem)) return;
            SetObjFlag(t, bit);
        }
        if (bit == 0) UpdateFighterPose(t);
    });
}

// Returns 1 only when there is at least one target and every one passes. A target without the
// attribute fails the whole test.
int TargetTest(int test, int32_t target, int n, int32_t value)
{
    TargetList* list = ResolveTargets(&target, 1);
    if (!list) return 0;
    const uint32_t count = list->Count();
    int result = count > 0 ? 1 : 0;
    GeObject* first = TargetAt(list, 0);
    if (first) {
        // The comparison value may be symbolic: -1 with HP means a third of the maximum, so 300
        // gives 100, and a large value names another attribute. It is read from the first target
        // and used for all.
        if (value == -1 && n == ATTR_HP) value = AttributeValue(first, ATTR_HP_MAX) / 3;
        else if (value > 0x7EFEFFFF) value = AttributeValue(first, value - 0x7EFEFFFF);
    }
    for (uint32_t i = 0; i < count && result; ++i) {
        GeObject* t = TargetAt(list, i);
        int32_t* a = t ? GetAttribute(t, n) : nullptr;
        if (!a) {
            result = 0;
            break;
        }
        bool pass;
        // A divisor of -1 passes without dividing, because INT32_MIN % -1 overflows.
        switch (test) {
        // A zero divisor divides nothing: the test fails.
        case 0: pass = value != 0 && (value == -1 || *a % value == 0); break;
        case 1: pass = *a < value; break;
        case 2: pass = *a > value; break;
        case 3: pass = *a == value; break;
        default: pass = false;
        }
        if (!pass) result = 0;
    }
    FreeTargetList(list);
    return result;
}

int TargetFlagTest(int32_t target, int bit, int expected)
{
    int result = 0;
    bool any = false;
    bool all = true;
    ForEachTarget(target, [&](GeObject* t) {
        any = true;
        if (ObjFlag(t, bit) != (expected != 0)) all = false;
    });
    // No targets at all gives 0, whatever was expected.
    result = any && all ? 1 : 0;
    return result;
}

int TargetHasId(int32_t target, int32_t wanted)
{
    // -1 asks whether all targets belong to the special group. With no targets this branch gives
    // 1.
    if (wanted == -1) {
        bool all = true;
        ForEachTarget(target, [&](GeObject* t) {
            if (!InSpecialMonsterGroup(t->id)) all = false;
        });
        return all ? 1 : 0;
    }
    // A symbolic id is narrowed to its first concrete id, so only that one can match.
    if (IsSymbolicId(wanted)) wanted = FirstId(wanted);
    bool found = false;
    ForEachTarget(target, [&](GeObject* t) {
        if (t->id == wanted) found = true;
    });
    return found ? 1 : 0;
}

int ActedTest(int32_t target)
{
    GeObject* t = FindTargetObject(target);
    // A missing target counts as having acted, so a script does not wait for it.
    return !t || t->turn == 1 ? 1 : 0;
}

// Fight flags start at game flag 1020: n = 3 reads flag 1023.
int FightFlagTest(int n, int expected) { return (GameFlags.Test(1020 + n) != 0) == (expected != 0) ? 1 : 0; }

int WeaponKindTest(int32_t target, int kind)
{
    bool found = false;
    ForEachTarget(target, [&](GeObject* t) {
        const int32_t w = EquippedItem(t, 3);
        // One matching target is enough. An empty hand never matches, whatever kind is asked for.
        if (w >= 0 && WeaponKind(w) == kind) found = true;
    });
    return found ? 1 : 0;
}

int IsEquipped(int32_t target, int32_t item)
{
    bool found = false;
    ForEachTarget(target, [&](GeObject* t) {
        // EquippedItem gives -1 for a missing slot, so asking for item -1 is true for a target
        // that lacks one.
        for (int s = 0; s < kEquipSlots; ++s)
            if (EquippedItem(t, s) == item) found = true;
    });
    return found ? 1 : 0;
}

int LeadHeroAtFull()
{
    GeObject* h = Actor(2000);
    if (!h) h = Actor(2009);
    // Without 2000 or 2009 the answer is 0.
    if (!h) return 0;
    return AttributeValue(h, ATTR_HP) == AttributeValue(h, ATTR_HP_MAX) &&
                   AttributeValue(h, ATTR_MP) == AttributeValue(h, ATTR_MP_MAX)
               ? 1
               : 0;
}

// ---- Fight ----------------------------------------------------------------------------

namespace {
GeObject* SideAt(RecordList* side, uint32_t i)
{
    RecordNode* n = side ? side->At(i) : nullptr;
    // In the side lists the node's record pointer is the fighter object itself, not a data block
    // that holds its address.
    return n ? static_cast<GeObject*>(n->record) : nullptr;
}
}   // namespace

// Handles the fighters of one side whose HP reached 0: rewards, fall script, removal, then the end
// of the fight. A fall script interrupts the walk, so the function has to be called again
// afterwards; FS_DOWN keeps rewards from being given twice.
void SettleFallen(int side, int32_t script)
{
    RecordList* list = side == 1 ? EngineWords.partyList : EngineWords.enemyList;
    const bool enemies = side != 1;
    // Ids first: removing a fighter changes the list under the walk.
    int32_t ids[64];
    int count = 0;
    for (uint32_t i = 0; list && i < list->Count() && count < 64; ++i)
        if (GeObject* r = SideAt(list, i)) ids[count++] = r->id;
    for (int i = 0; i < count; ++i) {
        GeObject* r = Actor(ids[i]);
        if (!r) continue;
        const int32_t hp = AttributeValue(r, ATTR_HP);
        if (hp != 0 || ObjFlag(r, FS_DOWN)) {
            // An enemy marked down by an earlier call is removed here, once no act sequence runs
            // on it.
            if (enemies && hp == 0 && ObjFlag(r, FS_DOWN) && !ObjFlag(r, OBJ_ACT_SEQUENCE)) RemoveActor(r->id);
            continue;
        }
        SetObjFlag(r, FS_DOWN);
        for (int w = 1; w <= 3; ++w) r->flags[w] = 0;
        if (enemies) {
            const int32_t xp = AttributeValue(r, ATTR_XP_GIVEN);
            // Each party member gets the full XP; it is not divided.
            for (int m = 0; m < PartyCount(); ++m) {
                GeObject* p = PartyMember(m);
                if (!p || !GetAttribute(p, ATTR_XP)) continue;
                // The snapshot is taken before the first gain and not overwritten by later ones,
                // so it keeps the XP from before the rewards.
                if (!GetAttribute(p, ATTR_XP_SNAPSHOT)) SetAttribute(p, ATTR_XP_SNAPSHOT, AttributeValue(p, ATTR_XP));
                int32_t* have = GetAttribute(p, ATTR_XP);
                const int64_t sum = (int64_t)*have + xp;
                *have = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : (int32_t)sum;
            }
            // Summed in 64 bits and held between 0 and kPartyMoneyMax.
            const int64_t won = (int64_t)EngineWords.word[EW_GOLD_WON] + TakeMonsterGold(r, 1);
            EngineWords.word[EW_GOLD_WON] = won < 0 ? 0 : won > kPartyMoneyMax ? kPartyMoneyMax : (int32_t)won;
            const int32_t item = TakeMonsterItem(r, 1);
            if (item > 0) {
                if (!EngineWords.lootList) EngineWords.lootList = new RecordList;
                RecordNode* node = RecordList::NewNode(4);
                if (node) {
                    std::memcpy(node->record, &item, 4);
                    EngineWords.lootList->Insert(node, RECORD_LAST);
                }
            }
        }
        r->turn = 1;
        int32_t* death = GetAttribute(r, ATTR_FALL_SCRIPT);
        // An enemy whose attribute holds kNoDeathScript gets script 8000 instead, so it also
        // passes through the script branch below.
        if (enemies && death && *death == kNoDeathScript) *death = 8000;
        // Bit 0 of words[4] says that the fall script has already been started; it must not start
        // again.
        if (r->words[4] & 1) {
            if (enemies && !ObjFlag(r, OBJ_ACT_SEQUENCE)) {
                RemoveActor(r->id);
                continue;
            }
        } else if (death && *death != kNoDeathScript) {
            // The fallen fighter becomes the fight source before its script is selected.
            FightSrcID = r->id;
            const int32_t s = *death;
            r->words[4] |= 1;
            SelectScript(s);
            NowTalkID = s;
            // Leaves before the next command and the end checks. The call that finds no more fall
            // scripts to start does both.
            return;
        }
        if (!enemies) {
            if (ObjFlag(r, FS_GUARDED)) {
                ClearObjFlag(r, FS_DEFENDING);
                ClearObjFlag(r, FS_GUARDED);
            }
            ClearObjFlag(r, FS_NO_DAMAGE);
            if (r->id == 2000 || r->id == 2009) {
                ClearObjFlag(r, FS_DEFENDING);
                ClearObjFlag(r, FS_GUARDED);
                UpdateFighterPose(r);
            }
            // -1 puts each fighter back at its stored slot without changing it. Both lead ids are
            // tried because either may be the one present.
            for (int32_t id : {r->id, 2000, 2009})
                if (Actor(id)) PlaceAtSlot(3, id, -1, 0, 0);
            UpdateFighterPose(r);
        }
    }
    NextCommand(1);
    bool ended = false;
    if (!enemies) {
        if (AllPartyDown()) {
            EngineWords.word[EW_FIGHT_PHASE] = 12;
            ended = true;
        }
    } else if (AllEnemiesDown()) {
        ended = true;
        for (int m = 0; m < PartyCount(); ++m) {
            GeObject* p = PartyMember(m);
            if (!p) continue;
            for (int f : {FS_DEFENDING, FS_GUARDED, FS_NO_DAMAGE}) ClearObjFlag(p, f);
            if (!GetAttribute(p, ATTR_TARGET)) SetAttribute(p, ATTR_TARGET, TARGET_OTHER_ANY);
            // The last command and target are saved once the enemies are beaten; a missing target
            // is filled in first so there is something to save.
            SetAttribute(p, ATTR_LAST_COMMAND, AttributeValue(p, ATTR_COMMAND));
            SetAttribute(p, ATTR_LAST_TARGET, AttributeValue(p, ATTR_TARGET));
        }
    }
    if (!ended) return;
    int32_t& phase = EngineWords.word[EW_FIGHT_PHASE];
    // Phase 12 is set above when the whole party is down. It selects the script passed in; any
    // other end moves a phase below 6 to 4.
    if (phase == 12) {
        SelectScript(script);
        NowTalkID = FightMainScript;
    } else if (phase < 6) {
        phase = 4;
    }
}

void RoundTest(int test, int32_t value, int32_t script)
{
    const int32_t round = EngineWords.word[EW_FIGHT_STATE + 2];
    bool pass;
    switch (test) {
    // A value of 0 or less fails instead of dividing by it. With value 3 the test passes in rounds
    // 3, 6 and 9.
    case 0: pass = value > 0 && round % value == 0; break;
    case 1: pass = round < value; break;
    case 2: pass = round > value; break;
    case 3: pass = round == value; break;
    default: pass = false;
    }
    if (pass) SelectScript(script);
}

namespace {
RecordNode* FindTrigger(int32_t target, int32_t script)
{
    // Matches the target at byte 4 and the script at byte 8 of a FightTrigger.
    return FightTriggerList ? FightTriggerList->Find2(4, (uint32_t)target, 4, 8, (uint32_t)script, 4) : nullptr;
}
}   // namespace

void AddFightTrigger(int32_t script, int32_t rounds, int32_t limit, int32_t flags)
{
    // The same script is not added twice for one target. A concrete target is also refused when
    // the script already waits for the whole upper other side.
    if (FindTrigger(FightDesID, script)) return;
    if (!IsSymbolicId(FightDesID) && FindTrigger(TARGET_OTHER_SIDE_UP, script)) return;
    if (!FightTriggerList) FightTriggerList = new RecordList;
    RecordNode* n = RecordList::NewNode(sizeof(FightTrigger));
    if (!n) return;
    // The round stored is absolute: added in round 3 with a delay of 2, the trigger holds round 5.
    const FightTrigger t{FightSrcID, FightDesID, script, EngineWords.word[EW_FIGHT_STATE + 2] + rounds,
                         0,          limit,      flags};
    std::memcpy(n->record, &t, sizeof t);
    FightTriggerList->Insert(n, RECORD_LAST);
}

void RemoveFightTrigger(int32_t script)
{
    // A successful search leaves the list cursor on the match, and the removal uses that cursor.
    // The second search must therefore run only when the first finds nothing.
    if (!FightTriggerList) return;
    // The target's own trigger first, else any trigger of that script.
    if (FindTrigger(FightDesID, script) || FightTriggerList->Find(8, (uint32_t)script, 4))
        FightTriggerList->RemoveAt(FightTriggerList->Cursor());
}

// Mode 0 tries gold from the first target and then an item; other modes go for the item first. The
// result text goes into MessageBuffers[0] before the steal script is selected.
void StealFrom(int32_t target, int mode)
{
    char* buffer = MessageBuffers[0];
    bool stolen = false;
    auto stealItem = [&]() {
        ForEachTarget(target, [&](GeObject* t) {
            // One item per attempt: after the first success the remaining targets are skipped.
            if (stolen) return;
            const int32_t item = TakeMonsterItem(t, 0);
            if (item <= 0) return;
            stolen = true;
            GeRecord* rec = GeGetRecord(kItemRecordMode, item);
            if (rec) {
                const char* name = GetName(rec, TEXT_NAME);
                // The doubled percent signs leave single ones in the text, where they start the
                // message's control codes.
                std::snprintf(buffer, sizeof MessageBuffers[0], "偷到%%C6%s%%Q", name ? name : "");
                AddItem(item, 1);
            }
        });
    };
    auto stealGold = [&](int32_t gold) {
        stolen = true;
        std::snprintf(buffer, sizeof MessageBuffers[0], "偷到%%C6%d%%C4文錢%%Q", gold);
        const int64_t m = (int64_t)PartyMoney + gold;
        PartyMoney = m > kPartyMoneyMax ? kPartyMoneyMax : (int32_t)m;
    };
    if (mode != 0) {
        stealItem();
    } else {
        GeObject* first = FindTargetObject(target);
        const int32_t gold = first ? TakeMonsterGold(first, 0) : 0;
        if (gold > 0) stealGold(gold);
        else stealItem();
    }
    // The item attempt of a monster without an item to steal may take gold.
    if (!stolen) {
        const int32_t gold = TakeStolenGold();
        if (gold > 0) stealGold(gold);
    }
    if (!stolen) std::snprintf(buffer, sizeof MessageBuffers[0], "沒偷到！！%%Q");
    NextCommand(1);
    SelectScript(kStealScript);
}

// ---- Items, skills, money, points ------------------------------------------------------

int GiveItem(int item, int count)
{
    // For this item the count is an amount of money and may be negative; the result stays between
    // 0 and INT32_MAX.
    if (item == MONEY_ITEM) {
        int64_t m = (int64_t)PartyMoney + count;
        PartyMoney = m < 0 ? 0 : (m > INT32_MAX ? INT32_MAX : (int32_t)m);
        return 0;
    }
    if (item == MONEY_REWARD_ITEM) {
        GeObject* t = FightDesID == -1 ? nullptr : FindTargetObject(FightDesID);
        int64_t amount = count;
        if (t) {
            // With a target the reward is five times its maximum HP, and count is ignored: 120 HP
            // gives 600. Without a target count is the amount and no text is written.
            amount = (int64_t)AttributeValue(t, ATTR_HP_MAX) * 5;
            std::snprintf(MessageBuffers[3], sizeof MessageBuffers[3], "得到%%C6%d%%C4文錢%%Q", (int)amount);
        }
        int64_t m = (int64_t)PartyMoney + amount;
        PartyMoney = (int32_t)(m < 0 ? 0 : (m > kMoneyCap ? kMoneyCap : m));
        return 0;
    }
    // A positive count adds and a negative one removes, one item at a time. The removal loop
    // counts in 64 bits because negating INT32_MIN overflows. The return value is that of the last
    // AddItem, or 0 when nothing was added.
    int result = 0;
    // Whole items, not counted uses.
    for (int i = 0; i < count; ++i) result = AddItem(item, 0);
    for (int64_t i = 0; i < -(int64_t)count; ++i) RemoveItem(item, 0);
    return result;
}

void RegisterItem(int32_t item)
{
    // Kind 31 holds one object per registered item. Registering an item again keeps its object but
    // sets both counters back to 0.
    GeObject* o = FindGeObject(31, item);
    if (!o) {
        o = NewGeObject(31);
        if (!o) return;
        o->id = item;
        o->record = GeLoadRecord(kItemRecordMode, item, nullptr);
        if (!o->record || !AddGeObject(o, nullptr)) {
            FreeGeObject(o);
            return;
        }
    }
    SetProperty(o, PROP_GROUP_ITEM, ITEM_COUNT, 0);
    SetProperty(o, PROP_GROUP_ITEM, ITEM_DEAL_UNITS, 0);
}

void EquipFirstSlot(int32_t target, int32_t item)
{
    ForEachTarget(target, [&](GeObject* t) {
        int32_t* slot0 = GetEquipped(t, 0);
        // The target needs a first equipment slot and the item must have an object; otherwise
        // nothing changes.
        if (!slot0 || !FindItemObject(item)) return;
        if (*slot0 >= 0) GiveItem(*slot0, 1);
        // Looked up again because giving the old item back may have changed the lists. The new
        // item is not taken out of the party's items here.
        slot0 = GetEquipped(t, 0);
        if (!slot0) return;
        *slot0 = item;
        ReapplyEquipment(t);
    });
}

void GrantSkill(int32_t target, int32_t skill)
{
    ForEachTarget(target, [&](GeObject* t) {
        if (!t->record) return;
        // A negative skill removes: -7 takes away every record of skill 7.
        if (skill < 0) {
            // A removal shifts the indexes, so the scan starts again after each one. It stops when
            // a full pass finds no match or no skill is left.
            while (FindListRecord(t->record, PROP_GROUP_FIGHTER, ATTR_SKILL)) {
                bool removed = false;
                for (uint32_t i = 0; i < t->record->Count(); ++i) {
                    RecordNode* n = t->record->At(i);
                    PropertyRecord p;
                    if (!n || n->size < sizeof p) continue;
                    std::memcpy(&p, n->record, sizeof p);
                    // Only the low 16 bits of the group are compared.
                    if ((p.group & 0xFFFF) == PROP_GROUP_FIGHTER && p.number == ATTR_SKILL && p.value == -skill) {
                        t->record->RemoveAt(i);
                        removed = true;
                        break;
                    }
                }
                if (!removed) break;
            }
            return;
        }
        for (uint32_t i = 0; i < t->record->Count(); ++i) {
            RecordNode* n = t->record->At(i);
            PropertyRecord p;
            if (!n || n->size < sizeof p) continue;
            std::memcpy(&p, n->record, sizeof p);
            // A skill already known is not added twice, so LevelUp can grant without checking.
            if ((p.group & 0xFFFF) == PROP_GROUP_FIGHTER && p.number == ATTR_SKILL && p.value == skill) return;
        }
        AddProperty(t, PROP_GROUP_FIGHTER, ATTR_SKILL, skill, 1);
    });
}

void LevelUp(int32_t target)
{
    GeObject* t = FindTargetObject(target);
    if (!t) return;
    // XP is raised to what the level needs, so a level gained by a script leaves the same XP as
    // one that was earned.
    SetAttribute(t, ATTR_XP, AttributeValue(t, ATTR_XP_NEEDED));
    // Level records are keyed by actor and new level: 2001 going from level 9 to 10 uses 200110.
    // The sum is formed in 64 bits and ids that do not fit are treated as having no record.
    const int64_t levelId = (int64_t)t->id * 100 + AttributeValue(t, ATTR_LEVEL) + 1;
    GeRecord* rec = levelId >= INT32_MIN && levelId <= INT32_MAX
                        ? GeLoadRecord(kFighterRecordMode, (int)levelId, nullptr)
                        : nullptr;
    if (!rec) {
        // Without a record the level still rises, but there are no gains.
        AddAttribute(t, ATTR_LEVEL, 1);
        return;
    }
    RollLevelGains(t, rec);
    AddLevelRecord(rec, t->record);
    const int32_t id = t->id;
    // Skills in the level record go through GrantSkill, which skips those already known.
    for (uint32_t i = 0; i < rec->Count(); ++i) {
        RecordNode* n = rec->At(i);
        PropertyRecord p;
        if (!n || n->size < sizeof p) continue;
        std::memcpy(&p, n->record, sizeof p);
        if ((p.group & 0xFFFF) == PROP_GROUP_FIGHTER && p.number == ATTR_SKILL) GrantSkill(id, p.value);
    }
    // The record was loaded for this call alone and has to be freed here.
    GeDeleteRecord(rec);
}

void AddPrize(int32_t item, int32_t points)
{
    if (!PrizeList) PrizeList = new RecordList;
    // An earlier entry for the item is dropped, so the newest points count and the item moves to
    // the end.
    PrizeList->RemoveByKey(0, (uint32_t)item, 4);
    RecordNode* n = RecordList::NewNode(sizeof(PrizeRecord));
    if (!n) return;
    const PrizeRecord r{item, points};
    std::memcpy(n->record, &r, sizeof r);
    PrizeList->Insert(n, RECORD_LAST);
}

void TransferPoints(int32_t target)
{
    ForEachTarget(target, [&](GeObject* t) {
        int32_t* p = GetPointsAttribute(t->id);
        if (!p) return;
        // The points move rather than copy: the source is set to 0 below, so a second call adds
        // nothing.
        PrizePoints += *p;
        *p = 0;
    });
}

namespace {
// Finds a record by one or two 32-bit keys at byte offsets; a negative offB means one key. Creates
// the list when missing. When nothing matches, fresh is inserted if append is set, else null is
// returned. An existing entry comes back unchanged and fresh is ignored, so the caller writes new
// values through the pointer, which is into the list's own record.
template <class Rec>
Rec* KeyedEntry(RecordList*& list, uint32_t offA, int32_t a, int64_t offB, int32_t b, bool append, const Rec& fresh)
{
    if (!list) list = new RecordList;
    RecordNode* n =
        offB < 0 ? list->Find(offA, (uint32_t)a, 4) : list->Find2(offA, (uint32_t)a, 4, (uint32_t)offB, (uint32_t)b, 4);
    if (!n && append) {
        n = RecordList::NewNode(sizeof(Rec));
        if (!n) return nullptr;
        std::memcpy(n->record, &fresh, sizeof fresh);
        list->Insert(n, RECORD_LAST);
    }
    return n && n->size >= sizeof(Rec) ? static_cast<Rec*>(n->record) : nullptr;
}
}   // namespace

RefineMaterial* RefineMaterialEntry(int32_t group, int32_t item, int32_t level, int32_t value)
{
    // Group -1 searches by item in any group and never adds an entry.
    if (group == -1) return KeyedEntry(RefineMaterials, 4, item, -1, 0, false, RefineMaterial{});
    // A level of -1 means look up only; any other level adds the entry when it is missing.
    return KeyedEntry(RefineMaterials, 0, group, 4, item, level != -1, RefineMaterial{group, item, level, value});
}

RefineRule* RefineRuleEntry(int32_t a, int32_t b, int32_t result, int32_t step)
{
    // Keyed by the pair in the order given: a, b and b, a are different rules. A result of -1 only
    // looks up.
    return KeyedEntry(RefineRules, 0, a, 4, b, result != -1, RefineRule{a, b, result, step});
}

RefineRecipe* RefineRecipeEntry(int32_t item, int32_t result)
{
    // One recipe per item; a result of -1 only looks up.
    return KeyedEntry(RefineRecipes, 0, item, -1, 0, result != -1, RefineRecipe{item, result});
}

void DeleteRefiningLists()
{
    // Walks the addresses of the globals so that each can be set to null; KeyedEntry then makes a
    // new list on its next use.
    for (RecordList** l : {&RefineMaterials, &RefineRules, &RefineRecipes}) {
        delete *l;
        *l = nullptr;
    }
}

void ClearPrizeState()
{
    delete PrizeList;
    // AddPrize makes a new list when it finds null here.
    PrizeList = nullptr;
}
