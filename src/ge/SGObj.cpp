// The object manager: kind lists, the node pool, insertion, removal, sorting,
// the per-frame object pass and the one-shot completion test.
#include "ge/SGObj.h"

#include <cstring>

#include "ge/DataFile.h"
#include "ge/GeHooks.h"
#include "ge/SGCanvas.h"
#include "ge/SGDataBase.h"
#include "ge/ge.h"
#include "graphics/picput.h"
#include "shell/memory.h"

// Keeps game objects in one list per kind and updates, draws and retires them frame by frame.
// AddGeObject binds an object to a list node through a GeObjectUpdater, which owns the object; a
// retired node goes back to ObjectPool while there is room. UpdateSceneObjects walks the kinds and
// runs the callbacks through UpdateAt and RunUpdate, which cope with callbacks that remove objects
// or replace lists. KindPending counts unfinished one-shots: AddGeObject raises it, UpdateAt
// lowers it, and AllMoversDone waits until it is 0 for kinds 0 to 9 before it clears them up.
RecordList* KindList[kGeKindCount] = {};
// Selects the order in SortGeObjectKind, 0 to 4; another value leaves the list unsorted.
int32_t KindSortMode[kGeKindCount] = {};
uint64_t KindVisible = 0;
int32_t KindPending[kGeKindCount] = {};
RecordList* ObjectPool = nullptr;
// Mode 0 means no tint. UpdateGeObject applies it to the object of kind 0 with id 0.
SceneTintRec SceneTint = {0, 0, 0, 0};

namespace {

// Byte offsets into GeObject for the list sorts, which read their keys from the node's record.
// They must follow any change to the layout of GeObject.
constexpr uint32_t kOffId = 0, kOffX = 8, kOffY = 12;

// The object an update callback is running for. Removing it from inside its
// own update (a hit frame, a script command) must not free it under the
// caller: the free waits until the callback has returned.
GeObject* Updating = nullptr;
// Set by ReleaseHeldObject in place of a free, and read by RunUpdate once the callback is back.
bool UpdatingRemoved = false;

bool ValidKind(int kind) { return kind >= 0 && kind < kGeKindCount; }

GeObjectUpdater* UpdaterOf(const RecordNode* node) { return node ? static_cast<GeObjectUpdater*>(node->aux) : nullptr; }

void ReleaseHeldObject(GeObjectUpdater* u)
{
    if (!u || !u->object) return;
    GeObject* o = u->object;
    // The updater lets go before the object is freed, so NodeObject already returns null for this
    // node.
    u->object = nullptr;
    if (o == Updating) UpdatingRemoved = true;
    else FreeGeObject(o);
}

void DestroyUpdater(GeObjectUpdater* u)
{
    if (!u) return;
    ReleaseHeldObject(u);
    MEM_FREE(u);
}

void BindObjectNode(RecordNode* node, GeObject* o, GeUpdateFn callback)
{
    // A node from the pool brings its old updater along, which is used again; a new node gets one
    // here. If that allocation fails, aux stays null, and AddGeObject tests for this.
    GeObjectUpdater* u = UpdaterOf(node);
    if (u) ReleaseHeldObject(u);
    else {
        u = static_cast<GeObjectUpdater*>(MEM_ALLOC_ZERO(sizeof(GeObjectUpdater)));
        node->aux = u;
    }
    if (!u) return;
    u->object = o;
    u->callback = callback;
    DrawObject* s0 = o->sprites[0];
    if (s0 && s0->kind == DRAW_ACT && s0->resource) {
        int w = 0, h = 0;
        // The object takes the size of its slot 0 act. AddGeObject needs it straight afterwards to
        // size the canvas for the first object of kind 0.
        if (GetDrawObjectSize(DRAW_ACT, s0->resource, &w, &h)) {
            o->width = w;
            o->height = h;
        }
    }
    // The record is a second pointer to the object, there for the sorts. The updater is the owner,
    // so the record must be cleared whenever the object goes.
    node->record = o;
    node->size = sizeof(GeObject);
}

// Unlinks the node at index and frees its object; the node goes to the pool
// while it has room, else it is freed with its updater.
void RetireNode(RecordNode* node)
{
    if (!node) return;
    // The caller has already detached the node. A pooled node keeps its updater but holds no
    // object, record or neighbours, so nothing in it points at freed memory.
    if (ObjectPool && ObjectPool->Count() < (uint32_t)kObjectPoolLimit) {
        ReleaseHeldObject(UpdaterOf(node));
        node->record = nullptr;
        node->size = 0;
        node->lower = node->higher = nullptr;
        ObjectPool->Insert(node, RECORD_LAST);
        return;
    }
    DestroyObjectNode(node);
}

uint32_t IndexOfId(RecordList* list, int id, RecordNode** out)
{
    uint32_t n = list->Count();
    // The first match wins, so of several objects with one id only the one nearest the front is
    // found. RECORD_LAST stands for not found.
    for (uint32_t i = 0; i < n; ++i) {
        RecordNode* node = list->At(i);
        GeObject* o = NodeObject(node);
        if (o && o->id == id) {
            if (out) *out = node;
            return i;
        }
    }
    if (out) *out = nullptr;
    return RECORD_LAST;
}

bool HasSprite(const GeObject* o, int s) { return o->sprites[s] != nullptr; }

bool HoldsLastFrame(const DrawObject* d) { return d && ((d->flags & DRAW_FLAG_HOLD) || d->tickCounter >= kHoldTicks); }

// Draws a slot darkened for this frame (twins and trails).
int DrawDarkened(DrawObject* d, int x, int y, int scale)
{
    // The dimming lives only in the shared override, so nothing may be drawn between these two
    // calls.
    SetDrawDim(d);
    return DrawDrawObject(d, x, y, scale);
}

void DrawTrail(GeObject* o, int n, bool shadow)
{
    // The extra draws must not advance the act, so the step flag is cleared first. The loop leaves
    // the object at the last trail point, and the caller then sets the real position.
    if (o->sprites[0]) o->sprites[0]->flags &= ~DRAW_FLAG_STEP;
    for (int i = 0; i < n; ++i) {
        RecordNode* p = o->path->At((uint32_t)i);
        if (!p || !p->record || p->size < sizeof(GePathPoint)) continue;
        GePathPoint pt;
        std::memcpy(&pt, p->record, sizeof pt);
        o->x = pt.x;
        o->y = pt.y;
        for (int s = 0; s < 4; ++s) {
            if (!HasSprite(o, s)) continue;
            if (shadow) DrawDrawObjectShadow(o->sprites[s], o->x + o->dx, o->y + o->dy, o->scale);
            else DrawDarkened(o->sprites[s], o->x + o->dx, o->y + o->dy, o->scale);
        }
    }
}

bool HasOverlay(const GeObject* o) { return o->sprites[0] && o->sprites[0]->overlay; }

// Calls the callback of the node at index; true when the object is still in
// the list afterwards (it may have been removed by what its update did).
int RunUpdate(RecordNode* node, bool* gone)
{
    GeObjectUpdater* u = UpdaterOf(node);
    *gone = false;
    if (!u || !u->object || !u->callback) return 0;
    GeObject* o = u->object;
    // Callbacks can nest, so the outer object and its mark are saved and put back around the call.
    GeObject* outer = Updating;
    bool outerRemoved = UpdatingRemoved;
    Updating = o;
    UpdatingRemoved = false;
    int r = u->callback(o);
    bool removed = UpdatingRemoved;
    Updating = outer;
    UpdatingRemoved = outerRemoved;
    if (removed) {
        // Only now is nothing in the callback using the object any more. The caller must not touch
        // it once gone is true.
        FreeGeObject(o);
        *gone = true;
    }
    return r;
}

// One object of the pass: its update and, for a one-shot, the completion
// bookkeeping. Returns true when the object at index is gone (the loop stays
// on the index).
bool UpdateAt(int kind, RecordList* list, uint32_t index)
{
    RecordNode* node = list->At(index);
    GeObject* o = NodeObject(node);
    if (!o) return false;
    bool gone = false;
    int r = RunUpdate(node, &gone);
    if (gone) {
        // Its node may still sit in the list with no object; drop it.
        if (list == KindList[kind] && index < list->Count() && list->At(index) == node && !NodeObject(node)) {
            RetireNode(list->DetachAt(index));
        }
        return true;
    }
    // The callback may have replaced the list or moved the node by adding and sorting. The index
    // then no longer belongs to this object, so the completion is not handled here.
    if (list != KindList[kind] || index >= list->Count() || list->At(index) != node) return false;
    if (ObjFlag(o, OBJ_ONE_SHOT) && (r & UPDATE_COMPLETED)) {
        // A holding object completes at each draw, but its counter is exactly kHoldTicks only the
        // first time and higher after that, so it is counted once. One that does not hold has its
        // counter back at 0 and is removed below. Kind 5 is left out, as in AddGeObject.
        if (kind != 5 && o->sprites[0] && o->sprites[0]->tickCounter <= kHoldTicks && KindPending[kind] > 0)
            --KindPending[kind];
        if (!(r & UPDATE_HOLDING)) {
            RemoveGeObjectAt(kind, (int)index);
            return true;
        }
    }
    return false;
}

void UpdateKind(int kind)
{
    RecordList* list = KindList[kind];
    if (!list) return;
    // The list is compared on each round because a callback may delete or replace it. After a
    // removal the index stays, since the next object has moved into it.
    for (uint32_t i = 0; list == KindList[kind] && i < list->Count();) {
        if (!UpdateAt(kind, list, i)) ++i;
    }
}

void ShadowPass()
{
    RecordList* actors = KindList[3];
    if (!actors) return;
    if (KindPending[3] > 0) SortGeObjectKind(3);
    for (uint32_t i = 0; actors == KindList[3] && i < actors->Count(); ++i) {
        RecordNode* node = actors->At(i);
        GeObject* o = NodeObject(node);
        if (!o) continue;
        bool gone = false;
        if (ObjFlag(o, OBJ_HIDDEN)) {
            // A hidden object gets its callback but no shadow flag; UpdateGeObject still steps a
            // running act sequence for it and otherwise draws nothing.
            RunUpdate(node, &gone);
            continue;
        }
        // An object of kind 2 with the same id suppresses the shadow, unless OBJ_SHADOW_ANYWAY is
        // set.
        bool twin = FindGeObject(2, o->id) != nullptr;
        if ((twin && !ObjFlag(o, OBJ_SHADOW_ANYWAY)) || ObjFlag(o, OBJ_NO_SHADOW)) continue;
        // The flag sends UpdateGeObject down its shadow branch. It is cleared only while the
        // object still exists.
        SetObjFlag(o, OBJ_SHADOW_PASS);
        RunUpdate(node, &gone);
        if (!gone) ClearObjFlag(o, OBJ_SHADOW_PASS);
    }
}

void UpdateTwinsAndShadows()
{
    RecordList* twins = KindList[2];
    for (uint32_t i = 0; twins && twins == KindList[2] && i < twins->Count();) {
        GeObject* o = NodeObject(twins->At(i));
        // A twin is skipped, without a tick, while the kind 3 object with its id is hidden.
        GeObject* actor = o ? FindGeObject(3, o->id) : nullptr;
        if (actor && ObjFlag(actor, OBJ_HIDDEN)) {
            ++i;
            continue;
        }
        if (!UpdateAt(2, twins, i)) ++i;
    }
    // The shadows are drawn during the turn of kind 2, so they lie under the kind 3 objects that
    // follow.
    ShadowPass();
}

}   // namespace

GeObject* NodeObject(const RecordNode* node)
{
    GeObjectUpdater* u = UpdaterOf(node);
    return u ? u->object : nullptr;
}

GeObject* GeObjectAt(int kind, uint32_t index)
{
    RecordList* l = GetKindList(kind);
    if (!l || index >= l->Count()) return nullptr;
    return NodeObject(l->At(index));
}

GeObject* NewGeObject(int kind)
{
    GeObject* o = static_cast<GeObject*>(MEM_ALLOC_ZERO(sizeof(GeObject)));
    if (!o) return nullptr;
    o->kind = kind;
    o->scale = 1024;
    o->slot = -1;
    return o;
}

void FreeGeObject(GeObject* o)
{
    // Frees all that the object owns. An object still bound to a node must go through RetireNode
    // or DestroyObjectNode instead, or its updater would keep a dead pointer.
    if (!o) return;
    if (o->path) delete o->path;
    if (o->record) GeDeleteRecord(o->record);
    for (DrawObject*& d : o->sprites) {
        FreeDrawObject(d);
        d = nullptr;
    }
    if (o->sound) MEM_FREE(o->sound);
    if (o->hits) {
        o->hits->ClearDetach();
        delete o->hits;
    }
    MEM_FREE(o);
}

void DestroyObjectNode(RecordNode* node)
{
    if (!node) return;
    // The updater frees the object, so record is cleared before FreeNode sees the node. The node
    // must already be out of its list.
    DestroyUpdater(UpdaterOf(node));
    node->aux = nullptr;
    node->record = nullptr;
    node->size = 0;
    RecordList::FreeNode(node, false);
}

int AddGeObject(GeObject* o, GeUpdateFn callback)
{
    // On 1 the list owns the object; on 0 it still belongs to the caller.
    if (!o || !ValidKind(o->kind)) return 0;
    const int kind = o->kind;
    if (!KindList[kind]) KindList[kind] = new RecordList;
    RecordNode* node = nullptr;
    if (ObjectPool && ObjectPool->Count() > 0) node = ObjectPool->DetachAt(RECORD_LAST);
    if (!node) node = RecordList::NewNode(0);
    if (!node) return 0;
    BindObjectNode(node, o, callback ? callback : UpdateGeObject);
    if (!UpdaterOf(node)) {
        node->record = nullptr;
        node->size = 0;
        RecordList::FreeNode(node, false);
        return 0;
    }
    // This must come after the binding, which fills in width and height, and before the insertion,
    // which ends the empty state tested here.
    if (kind == 0 && KindList[0]->Count() == 0) CreateCanvas(o->width, o->height);
    KindList[kind]->Insert(node, RECORD_LAST);
    SortGeObjectKind(kind);
    if (kind != 5 && ObjFlag(o, OBJ_ONE_SHOT)) {
        // The start position becomes a key for AllMoversDone to find duplicates: x 320 and y 240
        // give 32000240.
        if (ObjFlag(o, OBJ_KEEP)) o->slot = o->x * 100000 + o->y;
        ++KindPending[kind];
    }
    return 1;
}

void RemoveGeObjectAt(int kind, int index)
{
    if (!ValidKind(kind) || !KindList[kind]) return;
    RecordList* l = KindList[kind];
    if (l->Count() == 0) return;
    // An index of -1 skips the range check and is passed on as 0xFFFFFFFF, for the last node.
    if (index != -1 && (index < 0 || (uint32_t)index >= l->Count())) return;
    RetireNode(l->DetachAt((uint32_t)index));
}

void RemoveGeObject(int kind, int id)
{
    if (!ValidKind(kind) || !KindList[kind]) return;
    uint32_t at = IndexOfId(KindList[kind], id, nullptr);
    if (at == RECORD_LAST) return;
    RetireNode(KindList[kind]->DetachAt(at));
}

RecordNode* FindGeObjectNode(int kind, int id)
{
    if (!ValidKind(kind) || !KindList[kind]) return nullptr;
    RecordNode* node = nullptr;
    IndexOfId(KindList[kind], id, &node);
    return node;
}

GeObject* FindGeObject(int kind, int id) { return NodeObject(FindGeObjectNode(kind, id)); }

RecordList* GetKindList(int kind) { return ValidKind(kind) ? KindList[kind] : nullptr; }

void SortGeObjectKind(int kind)
{
    // Kind 1 keeps its insertion order.
    if (!ValidKind(kind) || kind == 1) return;
    RecordList* l = KindList[kind];
    if (!l || l->Count() <= 1) return;
    switch (KindSortMode[kind]) {
    case 0:
        // Objects are drawn in list order, so a larger y covers a smaller one, and equal y is
        // ordered by x. The points (5,10), (2,10) and (9,3) end as (9,3), (2,10), (5,10).
        l->SortAscending(kOffY, 4);
        l->SortRunsAscending(kOffY, 4, kOffX, 4);
        break;
    case 1:
        l->SortDescending(kOffY, 4);
        l->SortRunsAscending(kOffY, 4, kOffX, 4);
        break;
    case 2:
        l->SortAscending(kOffX, 4);
        l->SortRunsDescending(kOffX, 4, kOffY, 4);
        break;
    case 3: l->SortAscending(kOffId, 4); break;
    case 4: l->SortDescending(kOffId, 4); break;
    default: break;
    }
}

int UpdateGeObject(GeObject* o)
{
    if (!o) return 0;
    if (ObjFlag(o, OBJ_ACT_SEQUENCE)) {
        // While the sequence runs, this callback does nothing else for the object; the flag is
        // dropped when the step reports the end.
        if (StepActSequence(o->id)) ClearObjFlag(o, OBJ_ACT_SEQUENCE);
        return 0;
    }
    if (GameFlags.Test(96) && IdClass(o->id) == 0) return 0;
    if (ObjFlag(o, OBJ_HIDDEN) || !o->sprites[0]) return 0;
    // An actor is called twice in a frame, for its shadow and for its picture. This flag lets only
    // the first call tick the sprites; UpdateSceneObjects clears it at the end of the frame.
    if (!ObjFlag(o, OBJ_STARTED)) {
        for (int s = 0; s < 4; ++s) {
            if (!HasSprite(o, s)) continue;
            if (ObjFlag(o, OBJ_SKIP_TICK)) ClearObjFlag(o, OBJ_SKIP_TICK);
            else UpdateDrawObject(o->sprites[s]);
        }
        SetObjFlag(o, OBJ_STARTED);
    }
    const bool shadow = ObjFlag(o, OBJ_SHADOW_PASS);
    if (o->path && o->path->Count() > 0) {
        const int32_t n = (int32_t)o->path->Count();
        const int32_t tick = o->sprites[0]->tickCounter;
        int32_t index = n - 1;
        // Tick 1 is point 0. With 5 points tick 5 gives 4, tick 6 wraps to 0, and tick 0 gives 4
        // instead of a negative index. A holding sprite stays on the last point.
        if (tick < kHoldTicks) index = (int32_t)(((int64_t)tick - 1) % n + n) % n;
        if (ObjFlag(o, OBJ_TRAIL)) DrawTrail(o, index, shadow);
        RecordNode* p = o->path->At((uint32_t)index);
        if (p && p->record && p->size >= sizeof(GePathPoint)) {
            GePathPoint pt;
            std::memcpy(&pt, p->record, sizeof pt);
            o->x = pt.x;
            o->y = pt.y;
        }
    }
    // This has to follow the tick, because UpdateDrawObject would clear the flag of an effect set
    // before it.
    ApplyStatusEffects(o);
    int result = 0;
    if (shadow) {
        if (ObjFlag(o, OBJ_SHADOW_ANYWAY) && HasOverlay(o)) return 0;
        for (int s = 0; s < 4; ++s)
            if (HasSprite(o, s)) DrawDrawObjectShadow(o->sprites[s], o->x + o->dx, o->y + o->dy, o->scale);
    } else {
        // Only the visible pass reaches this, so a hit frame is not applied a second time by the
        // shadow pass.
        if (GeMode == 1) ApplyHitFrame(o);
        DrawObject* s0 = o->sprites[0];
        if (!s0) return 0;   // the hit frame may have taken the picture
        // Makes DrawDrawObject hold the last frame instead of starting the range again.
        if (ObjFlag(o, OBJ_KEEP)) s0->flags |= DRAW_FLAG_HOLD;
        if (o->kind == 0 && o->id == 0 && SceneTint.mode != 0) {
            // Written anew each frame because the draw resets effectMode.
            s0->effectMode = SceneTint.mode;
            s0->r = SceneTint.r;
            s0->g = SceneTint.g;
            s0->b = SceneTint.b;
        }
        const bool dark = o->kind == 2;
        // Slot 0 alone decides whether the object is complete; the results of slots 1 to 3 are
        // ignored.
        int done = dark ? DrawDarkened(s0, o->x + o->dx, o->y + o->dy, o->scale)
                        : DrawDrawObject(s0, o->x + o->dx, o->y + o->dy, o->scale);
        if (done) {
            result |= UPDATE_COMPLETED;
            if (HoldsLastFrame(s0)) result |= UPDATE_HOLDING;
        }
        for (int s = 1; s < 4; ++s) {
            if (!HasSprite(o, s)) continue;
            if (dark) DrawDarkened(o->sprites[s], o->x + o->dx, o->y + o->dy, o->scale);
            else DrawDrawObject(o->sprites[s], o->x + o->dx, o->y + o->dy, o->scale);
        }
        // The offset lasts one frame. The shadow branch leaves it in place so that shadow and
        // picture shift together.
        o->dx = 0;
        o->dy = 0;
    }
    // A label rises by its step at each update; a step of 0 keeps it in place.
    if (DrawLabel* l = GetLabelData(o)) o->y -= l->step;
    return result;
}

void UpdateSceneObjects()
{
    UseCanvas();
    ViewRelative = 1;
    bool any = false;
    for (int kind = 0; kind < 10; ++kind) {
        if (!KindList[kind] || !KindShown(kind)) continue;
        if (KindList[kind]->Count() > 0) any = true;
        // One-shots may be moving along a path, so their kind is sorted again each frame until
        // they are done.
        if (KindPending[kind] > 0) SortGeObjectKind(kind);
        if (kind == 2) UpdateTwinsAndShadows();
        else UpdateKind(kind);
    }
    // With no object to draw over it, the canvas would still show the previous picture.
    if (!any) FillDrawTarget(0);
    UseScreen();
    ViewRelative = 0;
    // The view is read after kinds 0 to 9 have run, so a callback that moves it already affects
    // this frame. Kinds 10 and up are then drawn straight onto the screen, over the view.
    const int vx = EngineWords.word[EW_VIEW_X], vy = EngineWords.word[EW_VIEW_Y];
    Canvas.viewSource = RECT{vx, vy, vx + Canvas.viewWidth, vy + Canvas.viewHeight};
    Canvas.viewDest = RECT{0, 0, Canvas.viewWidth, Canvas.viewHeight};
    BlitViewToScreen();
    for (int kind = 10; kind < kGeKindCount; ++kind)
        if (KindList[kind] && KindShown(kind)) UpdateKind(kind);
    for (int kind = 0; kind < kGeKindCount; ++kind) {
        RecordList* l = KindList[kind];
        if (!l) continue;
        for (uint32_t i = 0; i < l->Count(); ++i)
            if (GeObject* o = NodeObject(l->At(i))) ClearObjFlag(o, OBJ_STARTED);
    }
}

int AllMoversDone()
{
    // Only kinds 0 to 9 are waited for, but the clean-up below covers the higher kinds as well. A
    // return of 1 therefore also means that finished one-shots were removed or turned into
    // ordinary objects.
    for (int kind = 0; kind < 10; ++kind)
        if (KindPending[kind] > 0) return 0;
    for (int kind = 0; kind < kGeKindCount; ++kind) {
        RecordList* l = KindList[kind];
        if (!l || kind == 5) continue;
        for (uint32_t i = 0; i < l->Count();) {
            GeObject* o = NodeObject(l->At(i));
            if (!o || !ObjFlag(o, OBJ_ONE_SHOT)) {
                ++i;
                continue;
            }
            // Read before the flags are cleared, as it decides below whether the object stays.
            bool keep = ObjFlag(o, OBJ_KEEP);
            ClearObjFlag(o, OBJ_KEEP);
            ClearObjFlag(o, OBJ_ONE_SHOT);
            ClearObjFlag(o, OBJ_SHADOW_ANYWAY);
            bool duplicate = false;
            if (keep) {
                for (uint32_t j = 0; j < l->Count() && !duplicate; ++j) {
                    GeObject* other = NodeObject(l->At(j));
                    // Two kept objects with one id and one start position count as the same. The
                    // earlier one is removed, and the later one then finds no partner and stays.
                    duplicate = j != i && other && other->id == o->id && other->slot == o->slot;
                }
            }
            if (duplicate || !keep) RemoveGeObjectAt(kind, (int)i);
            else ++i;
        }
    }
    return 1;
}

void InitObjects()
{
    KindVisible = ~0ull;
    // Lists that already exist keep their objects, so this can be called again.
    for (RecordList*& l : KindList)
        if (!l) l = new RecordList;
    if (!ObjectPool) ObjectPool = new RecordList;
}

void ReleaseObjects(int all)
{
    // The pool goes first on a full release, so that RetireNode below finds none and destroys the
    // nodes instead of storing them.
    if (all && ObjectPool) {
        while (RecordNode* n = ObjectPool->DetachAt(RECORD_LAST)) DestroyObjectNode(n);
        delete ObjectPool;
        ObjectPool = nullptr;
    }
    for (int kind = 0; kind < kGeKindCount; ++kind) {
        RecordList* l = KindList[kind];
        if (!l) continue;
        // Kept objects move to the front one by one from the last, so they
        // end in their old order.
        uint32_t kept = 0;
        for (uint32_t visited = 0, n = l->Count(); visited < n; ++visited) {
            // Take A, b, C with b to be dropped: C goes to the front, b is retired, then A goes to
            // the front, leaving A, C. The kept ones gather at the front and the walk stops when
            // it meets them.
            uint32_t at = l->Count() - 1;
            if (at < kept) break;
            GeObject* o = NodeObject(l->At(at));
            bool stay = !all && o && (((kind == 2 || kind == 3) && IdClass(o->id) == 0) || kind == 30 || kind == 31);
            if (stay) {
                l->Insert(l->DetachAt(at), 0);
                ++kept;
            } else {
                RetireNode(l->DetachAt(at));
            }
        }
        if (l->Count() == 0) {
            delete l;
            // AddGeObject makes a new list when the kind is next used.
            KindList[kind] = nullptr;
        }
    }
}

void FreeAllObjects()
{
    for (RecordList*& l : KindList) {
        if (!l) continue;
        while (RecordNode* n = l->DetachAt(RECORD_LAST)) DestroyObjectNode(n);
        delete l;
        l = nullptr;
    }
    if (ObjectPool) {
        while (RecordNode* n = ObjectPool->DetachAt(RECORD_LAST)) DestroyObjectNode(n);
        delete ObjectPool;
        ObjectPool = nullptr;
    }
    std::memset(KindPending, 0, sizeof KindPending);
}

void SetSceneTint(int r, int g, int b)
{
    SceneTint.mode = PUT_TINT;
    SceneTint.r = r;
    SceneTint.g = g;
    SceneTint.b = b;
}

namespace {
GeObject* SlotZeroObject(int kind, int id, int x, int y, DrawObject* d)
{
    if (!d) return nullptr;
    GeObject* o = CreateSpriteObject(kind, id, -1, 0, x, y);
    if (!o) {
        FreeDrawObject(d);
        return nullptr;
    }
    // The new object's own slot 0 sprite is freed to make room. This function owns d from the call
    // on and frees it when no object can be made.
    FreeDrawObject(o->sprites[0]);
    o->sprites[0] = d;
    return o;
}
}   // namespace

GeObject* CreateLabelObject(int kind, int id, int bytes, int x, int y)
{
    // With bytes at 0 or below there is no text buffer, and the label shows its number.
    return SlotZeroObject(kind, id, x, y, NewLabelDrawObject(bytes));
}

DrawLabel* GetLabelData(GeObject* o)
{
    if (!o || !o->sprites[0] || o->sprites[0]->kind != DRAW_LABEL) return nullptr;
    return static_cast<DrawLabel*>(o->sprites[0]->resource);
}

GeObject* CreateImageObject(int kind, int id, int bytes, int x, int y)
{
    // DrawDrawObject shows the image only from 80 * 60 * 2 = 9600 bytes upwards.
    return SlotZeroObject(kind, id, x, y, NewImageDrawObject(bytes));
}

DrawImage* GetImageData(GeObject* o)
{
    if (!o || !o->sprites[0] || o->sprites[0]->kind != DRAW_IMAGE) return nullptr;
    return static_cast<DrawImage*>(o->sprites[0]->resource);
}

void MoveKindObjects(RecordList* from, RecordList* to)
{
    if (!from || !to || from == to) return;
    while (RecordNode* n = from->DetachAt(0)) to->Insert(n, RECORD_LAST);
}
