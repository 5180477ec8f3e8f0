// Kind lists, sorting, the node pool, the object pass and one-shot completion.
#include <gtest/gtest.h>

#include <vector>

#include "../gecanvas/fixture.h"
#include "ge/GeHooks.h"
#include "ge/SGObj.h"

namespace geengine {
namespace {

using gecanvas::GeFrame;

// Object lists, sort modes and tint are globals that outlive a test, so they are cleared on both
// sides: before it against leftovers, after it so that the next suite finds none.
class Objects : public GeFrame {
protected:
    void SetUp() override
    {
        GeFrame::SetUp();
        FreeAllObjects();
        std::memset(KindSortMode, 0, sizeof KindSortMode);
        SceneTint = {};
        InitObjects();
    }
    void TearDown() override
    {
        FreeAllObjects();
        std::memset(KindSortMode, 0, sizeof KindSortMode);
        GeFrame::TearDown();
    }
    // Id and position are set before the add because the list is ordered, and the one-shot
    // bookkeeping done, at that moment. The list then owns the object, and the returned pointer is
    // good only while it stays listed.
    GeObject* Add(int kind, int id, int x = 0, int y = 0, GeUpdateFn fn = nullptr)
    {
        GeObject* o = NewGeObject(kind);
        o->id = id;
        o->x = x;
        o->y = y;
        EXPECT_EQ(AddGeObject(o, fn), 1);
        return o;
    }
    // A label in slot 0 that completes on its n-th draw.
    static DrawLabel* GiveLabel(GeObject* o, int n, int step = 1)
    {
        o->sprites[0] = NewLabelDrawObject(8);
        DrawLabel* l = static_cast<DrawLabel*>(o->sprites[0]->resource);
        // The timer grows by step on each draw, so the limit must be n steps away: n = 2 with step
        // 3 gives 6, reached as 3, then 6.
        l->limit = n * step;
        l->step = step;
        return l;
    }
    // Reads the ids in list order. A kind without a list also gives an empty vector, so a released
    // list has to be checked through GetKindList.
    std::vector<int> Ids(int kind)
    {
        std::vector<int> ids;
        RecordList* l = GetKindList(kind);
        for (uint32_t i = 0; l && i < l->Count(); ++i) ids.push_back(NodeObject(l->At(i))->id);
        return ids;
    }
};

TEST_F(Objects, FirstKindZeroObjectSizesTheCanvas)
{
    GeObject* a = NewGeObject(0);
    a->width = 700;
    a->height = 500;
    AddGeObject(a, nullptr);
    EXPECT_EQ(Canvas.requestedWidth, 700);
    EXPECT_EQ(Canvas.requestedHeight, 500);
    ASSERT_NE(EngineWords.canvasSurface, nullptr);
    // Smaller than the first in both directions, so a canvas resized on every add would show up as
    // 300.
    GeObject* b = NewGeObject(0);
    b->width = 300;
    b->height = 200;
    AddGeObject(b, nullptr);
    EXPECT_EQ(Canvas.requestedWidth, 700);
}

TEST_F(Objects, RefusedObjectsAndMissingLookups)
{
    EXPECT_EQ(AddGeObject(nullptr, nullptr), 0);
    // Kinds run from 0 to 63, one bit each in KindVisible, which makes 64 the first one out of
    // range.
    GeObject* bad = NewGeObject(64);
    EXPECT_EQ(AddGeObject(bad, nullptr), 0);
    // A refused object is in no list, so FreeAllObjects would not reach it and the caller still
    // has to free it.
    FreeGeObject(bad);
    EXPECT_EQ(FindGeObject(64, 0), nullptr);
    EXPECT_EQ(FindGeObject(-1, 0), nullptr);
    RemoveGeObject(70, 1);
    RemoveGeObjectAt(4, 5);   // nothing there
    GeObject* o = Add(4, 9);
    EXPECT_EQ(FindGeObject(4, 9), o);
    EXPECT_EQ(o->scale, 1024);
    // A plain object keeps slot -1; one added with OBJ_KEEP gets a slot made from its position.
    EXPECT_EQ(o->slot, -1);
}

struct SortCase {
    int mode;
    std::vector<int> ids;
};

TEST_F(Objects, SortModesOrderTheKind)
{
    // id, x, y
    const int objects[][3] = {{3, 20, 10}, {1, 10, 30}, {4, 10, 10}, {2, 30, 30}, {5, 10, 20}};
    // The objects go in as 3, 1, 4, 2, 5. In mode 0 the two at y 10 lead, 4 (x 10) before 3 (x
    // 20), then 5 at y 20, then 1 and 2 at y 30. Modes 3 and 4 go by id, up and down; 9 keeps the
    // order of adding.
    const SortCase cases[] = {
        {0, {4, 3, 5, 1, 2}},                                               // y up, x up
        {1, {1, 2, 5, 4, 3}},                                               // y down, x up
        {2, {1, 5, 4, 3, 2}},                                               // x up, y down
        {3, {1, 2, 3, 4, 5}}, {4, {5, 4, 3, 2, 1}}, {9, {3, 1, 4, 2, 5}},   // unsorted
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.mode);
        FreeAllObjects();
        InitObjects();
        // The mode has to be in place before the adds: the order is read back without an object
        // pass in between.
        KindSortMode[6] = c.mode;
        KindSortMode[1] = c.mode;
        for (const auto& o : objects) {
            Add(6, o[0], o[1], o[2]);
            Add(1, o[0], o[1], o[2]);
        }
        EXPECT_EQ(Ids(6), c.ids);
        EXPECT_EQ(Ids(1), (std::vector<int>{3, 1, 4, 2, 5}));   // kind 1 is never sorted
    }
}

TEST_F(Objects, PoolKeepsAtMostAHundredNodes)
{
    for (int i = 0; i < 120; ++i) Add(4, i);
    // Each call with index -1 takes one object out. The first 100 freed nodes fill the pool and
    // the last 20 are not kept.
    for (int i = 0; i < 120; ++i) RemoveGeObjectAt(4, -1);
    EXPECT_EQ(ObjectPool->Count(), 100u);
    EXPECT_EQ(GetKindList(4)->Count(), 0u);
    GeObject* again = Add(4, 7);   // takes a pooled node
    EXPECT_EQ(ObjectPool->Count(), 99u);
    EXPECT_EQ(FindGeObject(4, 7), again);
}

TEST_F(Objects, OneShotIsCountedUntilItCompletesThenRemoved)
{
    GeObject* o = NewGeObject(4);
    o->id = 3100;
    // Set before the add, which is where the pending count goes up.
    SetObjFlag(o, OBJ_ONE_SHOT);
    GiveLabel(o, 3);
    AddGeObject(o, nullptr);
    EXPECT_EQ(KindPending[4], 1);
    EXPECT_EQ(AllMoversDone(), 0);
    UpdateSceneObjects();
    UpdateSceneObjects();
    EXPECT_NE(FindGeObject(4, 3100), nullptr);
    // The label's third draw completes it; the same pass removes the object and lowers the count,
    // which lets AllMoversDone report 1.
    UpdateSceneObjects();
    EXPECT_EQ(FindGeObject(4, 3100), nullptr);
    EXPECT_EQ(KindPending[4], 0);
    EXPECT_EQ(AllMoversDone(), 1);
}

TEST_F(Objects, KeptOneShotsStayUnlessDuplicated)
{
    for (int i = 0; i < 2; ++i) {
        GeObject* o = NewGeObject(4);
        o->id = 3200;
        o->x = 10;
        o->y = 20;
        SetObjFlag(o, OBJ_ONE_SHOT);
        SetObjFlag(o, OBJ_KEEP);
        GiveLabel(o, 1);
        AddGeObject(o, nullptr);
        // The slot packs the position into one number: x 10, y 20 gives 1000020. Both objects of
        // id 3200 share it, which makes them duplicates.
        EXPECT_EQ(o->slot, 10 * 100000 + 20);
    }
    GeObject* lone = NewGeObject(4);
    lone->id = 3201;
    SetObjFlag(lone, OBJ_ONE_SHOT);
    SetObjFlag(lone, OBJ_KEEP);
    GiveLabel(lone, 1);
    AddGeObject(lone, nullptr);
    EXPECT_EQ(KindPending[4], 3);
    UpdateSceneObjects();
    EXPECT_EQ(KindPending[4], 0);
    EXPECT_EQ(GetKindList(4)->Count(), 3u);   // holding, still shown
    // This call also changes the list: it holds three objects before and two after, as one of the
    // two sharing a slot is dropped. The count above must therefore be checked first.
    EXPECT_EQ(AllMoversDone(), 1);
    EXPECT_EQ(Ids(4), (std::vector<int>{3201, 3200}));   // by y: the lone one is at 0
    EXPECT_FALSE(ObjFlag(lone, OBJ_ONE_SHOT));
    EXPECT_FALSE(ObjFlag(lone, OBJ_KEEP));
}

TEST_F(Objects, FloatingNumbersAreNeverPending)
{
    GeObject* o = NewGeObject(5);
    SetObjFlag(o, OBJ_ONE_SHOT);
    // Limit 6 at step 3: the first draw lifts y from 100 to 97, the second completes the label and
    // the object goes, though it was never counted as pending.
    GiveLabel(o, 2, 3);
    o->y = 100;
    AddGeObject(o, nullptr);
    EXPECT_EQ(KindPending[5], 0);
    UpdateSceneObjects();
    EXPECT_EQ(o->y, 97);   // rises by its step
    UpdateSceneObjects();
    EXPECT_EQ(GetKindList(5)->Count(), 0u);
}

// A twin is the kind 2 object with the same id as a kind 3 actor. The label's timer moves only
// when drawn, so a timer still at 0 proves the twin was skipped.
TEST_F(Objects, HiddenActorHidesItsTwin)
{
    GeObject* actor = Add(3, 2000);
    SetObjFlag(actor, OBJ_HIDDEN);
    GeObject* twin = NewGeObject(2);
    twin->id = 2000;
    DrawLabel* l = GiveLabel(twin, 10);
    AddGeObject(twin, nullptr);
    UpdateSceneObjects();
    EXPECT_EQ(l->timer, 0);
    ClearObjFlag(actor, OBJ_HIDDEN);
    UpdateSceneObjects();
    EXPECT_EQ(l->timer, 1);
}

struct Call {
    int id;
    bool shadow;
};
// The record lives as long as the program, so a test clears it before the pass it wants to look
// at.
std::vector<Call>& Calls()
{
    static std::vector<Call> c;
    return c;
}
int Recorder(GeObject* o)
{
    // The pass raises this flag on the object only while drawing its shadow, which is how one
    // callback can tell the two calls apart.
    Calls().push_back({o->id, ObjFlag(o, OBJ_SHADOW_PASS)});
    return 0;
}
int ShadowCalls(int id)
{
    int n = 0;
    for (const Call& c : Calls()) n += c.id == id && c.shadow;
    return n;
}

TEST_F(Objects, ShadowPassChoosesItsActors)
{
    Add(3, 1, 0, 0, Recorder);   // no twin: shadowed
    Add(3, 2, 0, 0, Recorder);   // twin, no flag 15: not shadowed
    Add(2, 2);
    GeObject* anyway = Add(3, 3, 0, 0, Recorder);   // twin with flag 15
    SetObjFlag(anyway, OBJ_SHADOW_ANYWAY);
    Add(2, 3);
    GeObject* none = Add(3, 4, 0, 0, Recorder);   // flag 8
    SetObjFlag(none, OBJ_NO_SHADOW);
    Calls().clear();
    UpdateSceneObjects();
    EXPECT_EQ(ShadowCalls(1), 1);
    EXPECT_EQ(ShadowCalls(2), 0);
    EXPECT_EQ(ShadowCalls(3), 1);
    EXPECT_EQ(ShadowCalls(4), 0);
    EXPECT_EQ(Calls().size(), 4u + 2u);   // every actor once more in its own pass
    EXPECT_FALSE(ObjFlag(anyway, OBJ_SHADOW_PASS));
}

TEST_F(Objects, InvisibleKindIsLeftAlone)
{
    GeObject* o = NewGeObject(4);
    SetObjFlag(o, OBJ_ONE_SHOT);
    DrawLabel* l = GiveLabel(o, 1);
    AddGeObject(o, nullptr);
    // With its bit cleared the kind is neither drawn nor completed. A label that would finish on
    // its first draw stays at 0 over three passes, and its one-shot remains pending.
    KindVisible &= ~(1ull << 4);
    for (int i = 0; i < 3; ++i) UpdateSceneObjects();
    EXPECT_EQ(l->timer, 0);
    EXPECT_EQ(GetKindList(4)->Count(), 1u);
    EXPECT_EQ(KindPending[4], 1);
}

TEST_F(Objects, ReleaseBetweenFightsKeepsHeroesAndItems)
{
    for (int id : {2001, 5, 2000, 3001}) Add(3, id);
    // Mode 9 does not sort, so the second batch lands behind the first and shows that every object
    // of a kept id survives, not just the first found.
    KindSortMode[3] = 9;
    for (int id : {2001, 5, 2000}) Add(3, id);   // same ids again, after them
    Add(2, 2001);
    Add(2, 7);
    Add(30, 3500);
    Add(31, 3600);
    Add(4, 3002);
    // With 0, kinds 2 and 3 keep only ids 2000 and 2001, kinds 30 and 31 keep their objects, and
    // kind 4 loses its whole list. With 1, below, the kept actors and the node pool go too.
    ReleaseObjects(0);
    EXPECT_EQ(Ids(3), (std::vector<int>{2001, 2000, 2001, 2000}));
    EXPECT_EQ(Ids(2), (std::vector<int>{2001}));
    EXPECT_EQ(Ids(30), (std::vector<int>{3500}));
    EXPECT_EQ(Ids(31), (std::vector<int>{3600}));
    EXPECT_EQ(GetKindList(4), nullptr);
    ReleaseObjects(1);
    EXPECT_EQ(GetKindList(3), nullptr);
    EXPECT_EQ(ObjectPool, nullptr);
}

int RemoveSelfCalls = 0;
int RemoveSelf(GeObject* o)
{
    ++RemoveSelfCalls;
    // Takes the object off its list while the pass is still working on it, so its memory has to
    // last until the pass has read the result.
    RemoveGeObject(o->kind, o->id);
    return UPDATE_COMPLETED;   // read after the removal by the pass
}

TEST_F(Objects, ObjectRemovedInItsOwnUpdateIsFreedAfterIt)
{
    // One removed object is a one-shot and the next is not: completion must not remove the first a
    // second time.
    GeObject* a = Add(12, 1, 0, 0, RemoveSelf);
    SetObjFlag(a, OBJ_ONE_SHOT);
    Add(12, 2, 0, 0, RemoveSelf);
    Add(12, 3, 0, 0, Recorder);
    Calls().clear();
    RemoveSelfCalls = 0;
    UpdateSceneObjects();
    EXPECT_EQ(RemoveSelfCalls, 2);
    ASSERT_EQ(Calls().size(), 1u);   // the pass went on with the next object
    EXPECT_EQ(Ids(12), (std::vector<int>{3}));
}

TEST_F(Objects, ImagesReachTheScreenDirectlyAndThroughTheCanvas)
{
    const uint16_t red = gecanvas::Rgb(31, 0, 0), blue = gecanvas::Rgb(0, 0, 31);
    GeObject* backdrop = NewGeObject(0);
    backdrop->width = 640;
    backdrop->height = 480;
    // Added before the images because the first kind 0 object sizes the canvas; otherwise the
    // small image would.
    AddGeObject(backdrop, nullptr);
    GeObject* onCanvas = CreateImageObject(0, 1, kThumbnailWidth * kThumbnailHeight * 2, 100, 50);
    GeObject* onScreen = CreateImageObject(10, 1, kThumbnailWidth * kThumbnailHeight * 2, 300, 200);
    ASSERT_NE(onCanvas, nullptr);
    ASSERT_NE(onScreen, nullptr);
    DrawImage* a = GetImageData(onCanvas);
    DrawImage* b = GetImageData(onScreen);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLabelData(onCanvas), nullptr);
    for (int i = 0; i < kThumbnailWidth * kThumbnailHeight; ++i) {
        a->pixels[i] = red;
        b->pixels[i] = blue;
    }
    UpdateSceneObjects();
    EXPECT_EQ(At(100, 50), red);
    // The far corner of an 80 x 60 image at (100, 50): 100 + 79 and 50 + 59. The checks at x 99
    // and 299 make sure nothing spills over the left edge.
    EXPECT_EQ(At(179, 109), red);
    EXPECT_EQ(At(300, 200), blue);
    EXPECT_EQ(At(99, 50), 0);
    EXPECT_EQ(At(299, 200), 0);
}

TEST_F(Objects, LabelObjectIsReusedById)
{
    GeObject* a = CreateLabelObject(6, 40, 32, 10, 10);
    ASSERT_NE(a, nullptr);
    DrawLabel* l = GetLabelData(a);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->textSize, 32);
    // The same kind and id give back the existing object with its text size and position
    // overwritten, so the list does not grow.
    GeObject* b = CreateLabelObject(6, 40, 16, 20, 30);
    EXPECT_EQ(b, a);
    EXPECT_EQ(GetLabelData(b)->textSize, 16);
    EXPECT_EQ(b->x, 20);
    EXPECT_EQ(GetKindList(6)->Count(), 1u);
}

}   // namespace
}   // namespace geengine
