// Scene overlays: their lifecycles and where they fall in the draw order.
#include "datakit/ani.h"
#include "ge/ge.h"
#include "map/Ani.h"
#include "map/Overlay.h"
#include "map/Weather.h"
#include "map/fixture.h"
#include "shell/miscdraw.h"

namespace {

// Steps the global overlay lists by calling their draw functions directly and checks when a node
// moves, stays or is freed, then samples a pixel of rendered frames to learn which layer lies on
// top. The first fixture starts no game: its tests create nodes, call one draw function per frame
// and look at the list heads. DrawOrder starts the demo game and reads the same pixel after each
// RenderScene, so two equal samples mean the same picture is uppermost. The lists, flags and view
// are globals that outlive a test, which is why both fixtures empty or reset them in TearDown.
struct OverlayLists : ::testing::Test {
    void TearDown() override
    {
        FreeActOverlays();
        FreeTopObjects();
        FreeRoleHeads();
    }
};

TEST_F(OverlayLists, RoleHeadFliesOutAndIsFreed)
{
    // The last argument is the starting step, and the step triples each frame: 600 + 4 = 604, + 12
    // = 616, + 36 = 652, + 108 = 760.
    RoleHead* h = NewRoleHead(0, 0, 600, 100, 600, 4);
    ASSERT_NE(h, nullptr);
    std::vector<int> xs;
    for (int i = 0; i < 3; ++i) {
        drawRoleHead();
        xs.push_back(h->x);
    }
    EXPECT_EQ(xs, (std::vector<int>{604, 616, 652}));
    // The fourth draw frees the node, so h dangles from here on. That is why the loop above stops
    // at three and the result is read from the list head.
    drawRoleHead();   // 760 is outside
    EXPECT_EQ(RoleHeads, nullptr);
}

TEST_F(OverlayLists, RoleHeadSlidesInToItsTarget)
{
    // The step 0x8000 is a mark, not a distance: the head moves toward its target and remains
    // there instead of speeding away.
    RoleHead* h = NewRoleHead(0, 0, -120, 100, 200, (int16_t)0x8000);
    ASSERT_NE(h, nullptr);
    std::vector<int> xs;
    for (int i = 0; i < 8; ++i) {
        drawRoleHead();
        xs.push_back(h->x);
    }
    // The first frame covers two thirds of the way in whole pixels: 320 * 2 / 3 = 213, so x goes
    // from -120 to 93.
    EXPECT_EQ(xs[0], -120 + 320 * 2 / 3);
    EXPECT_EQ(xs.back(), 200);
    EXPECT_EQ(RoleHeadCount(), 1) << "a head that arrived stays";
}

TEST_F(OverlayLists, TopObjectsFreedOnlyNearTheirTarget)
{
    ViewRect = {0, 0, 640, 480};
    // Passes 40 pixels beside its target: never freed here.
    TopObject* past = NewTopObject(0, 0, 0, 0, 200, 40, 10, 0);
    // Flies level at 10 pixels a frame straight at (200, 0). The other object makes the same
    // flight with its target 40 pixels lower, so its distance never falls below 32.
    TopObject* hit = NewTopObject(0, 0, 0, 0, 200, 0, 10, 0);
    ASSERT_TRUE(past && hit);
    int frames = 0;
    while (RoleHeadCount() == 0 && frames < 60) {
        DrawTObj();
        ++frames;
        bool hitAlive = false;
        // The node may already be freed, so its address is compared with the list's nodes and
        // never followed.
        for (TopObject* t = TopObjects; t; t = t->next) hitAlive |= t == hit;
        if (!hitAlive) break;
    }
    // After 16 frames x is 160, still 40 away; after 17 it is 170 and 30 away, which is under 32.
    EXPECT_EQ(frames, 17) << "x 170 is the first point strictly within 32 of 200";
    // At 10 pixels a frame these draws carry the other object far beyond x 200, so passing the
    // target's column alone must not free it.
    for (int i = 0; i < 60; ++i) DrawTObj();
    ASSERT_EQ(TopObjects, past);
    EXPECT_EQ(past->next, nullptr);
    // A frozen one does not move.
    past->act.hold = 1;
    // An exact float comparison is right here, because a held object must get no addition at all.
    float x = past->x;
    DrawTObj();
    EXPECT_EQ(past->x, x);
}

TEST_F(OverlayLists, FinishedOverlayIsFreedAndListsAreBounded)
{
    ActOverlay* done = NewActOverlay(&ActOverlaysA, 10, 10, 0, 0);
    ActOverlay* going = NewActOverlay(&ActOverlaysA, 20, 20, 0, 0);
    ASSERT_TRUE(done && going);
    done->act.finished = 1;
    // Frees the finished node and relinks the list. The pointer done must not be used after this
    // call.
    PlayAct(&ActOverlaysA);
    EXPECT_EQ(ActOverlaysA, going);
    EXPECT_EQ(going->next, nullptr);
    // Starts at 1 because the surviving node already counts toward the bound. The next request
    // must then be refused with null.
    for (int i = 1; i < kMaxOverlayNodes; ++i) ASSERT_NE(NewActOverlay(&ActOverlaysA, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(NewActOverlay(&ActOverlaysA, 0, 0, 0, 0), nullptr);
    EXPECT_NE(NewActOverlay(&ActOverlaysB, 0, 0, 0, 0), nullptr) << "each list has its own bound";
}

TEST_F(OverlayLists, CornerIndicatorSlidesInWhileStill)
{
    CornerSlide = 2;
    CornerStillFrames = 0;
    ModalUiOpen = 0;
    ViewScrollX = ViewScrollY = 0;
    CursorAct = nullptr;
    std::vector<int> at;
    // The slide waits for 16 still frames and moves on the 17th, from 2 to 1. One pixel a frame
    // for frames 17 to 50 is 34 steps, which gives 2 - 34 = -32, and frame 60 shows that it stops
    // there.
    for (int i = 1; i <= 60; ++i) {
        RefrashCursor();
        if (i == 16 || i == 17 || i == 50 || i == 60) at.push_back(CornerSlide);
    }
    EXPECT_EQ(at, (std::vector<int>{2, 1, -32, -32}));
    // A single scrolling frame turns the slide back by one pixel, from -32 to -31, without a
    // waiting time.
    ViewScrollX = 1;
    RefrashCursor();
    EXPECT_EQ(CornerSlide, -31);
    ViewScrollX = 0;
}

// The draw order of RenderScene on the demo map, sampled at one point.
struct DrawOrder : ::testing::Test {
    DemoGame game;
    void SetUp() override
    {
        ASSERT_TRUE(game.Start());
        // Flag 8 switches the rain on, and a streak across the sampled pixel would spoil the
        // comparisons.
        ClearFlag(8);
        ResetScreenEffects();
        ViewRect = {0, 0, 640, 480};
    }
    void TearDown() override
    {
        FreeActOverlays();
        FreeRoleHeads();
        FreeRegionEffects();
        DeveloperMode = 0;
        ClearFlag(10);
    }
    // Pixel (151, 131) lies inside everything the tests place: the dot at (150, 130), the 400 x 76
    // picture at (100, 100) and the 40 x 40 region at (140, 120). An overlay moved elsewhere must
    // still cover it.
    uint16_t Sample()
    {
        RenderScene();
        return game.frame[(size_t)131 * 640 + 151];
    }
};

TEST_F(DrawOrder, LaterLayersCoverEarlierOnes)
{
    const uint16_t ground = Sample();
    NewActOverlay(&ActOverlaysA, 150, 130, 9003, 0);   // a 4 x 4 dot
    const uint16_t dot = Sample();
    FreeActOverlays();
    NewActOverlay(&ActOverlaysA, 100, 100, 9002, 79);   // the 400 x 76 loading picture
    const uint16_t panel = Sample();
    // The three colours must differ, or the equalities below would hold whichever layer was on
    // top.
    ASSERT_NE(dot, ground);
    ASSERT_NE(panel, ground);
    ASSERT_NE(dot, panel);

    NewActOverlay(&ActOverlaysB, 150, 130, 9003, 0);
    EXPECT_EQ(Sample(), dot) << "list B over list A";
    FreeActOverlays();
    // The same two pictures with their lists swapped. This shows that the list decides the order,
    // not the picture.
    NewActOverlay(&ActOverlaysA, 150, 130, 9003, 0);
    NewActOverlay(&ActOverlaysB, 100, 100, 9002, 79);
    EXPECT_EQ(Sample(), panel);

    // Start and target are both 150, so the head is already in place and covers the sampled pixel
    // in the first frame.
    NewRoleHead(9003, 0, 150, 130, 150, 0x8000);
    EXPECT_EQ(Sample(), dot) << "role heads over the lists";

    // The 32-bit entry holds the same 16-bit colour in both halves. The region effect below picks
    // it by index 2.
    TextColors[2] = 0x7C1F7C1F;
    RegionEffect* e = NewRegionEffect(140, 120, 40, 40, (REGION_SHOWN << 8) | 1, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Sample(), dot) << "the role head over the region effect";
    FreeRoleHeads();
    // The region blends with what lies under it, so the test asks only that the colour differs
    // from the layers below.
    uint16_t mixed = Sample();
    EXPECT_NE(mixed, panel) << "the region effect over the lists";
    EXPECT_NE(mixed, ground);

    // The cursor comes last, only in developer mode with story flag 10.
    FreeRegionEffects();
    MouseX = 150;
    MouseY = 125;
    CursorAct = &MouseActs[0];
    // Taken with the cursor already placed but its two switches still off, so the switches are the
    // sole difference between the two samples.
    uint16_t without = Sample();
    SetFlag(10);
    DeveloperMode = 1;
    EXPECT_NE(Sample(), without);
}

TEST_F(DrawOrder, AnAnimationReplacesTheMapAndTheLists)
{
    NewActOverlay(&ActOverlaysA, 150, 130, 9003, 0);
    const uint16_t dot = Sample();
    // A black full-screen frame.
    datakit::AniLayout desc;
    desc.height = 480;
    datakit::AniFrame f;
    datakit::AniSegment s;
    // One segment from offset 0 with 640 * 480 zero pixels covers the whole frame, so nothing
    // drawn earlier can show through.
    s.offset = 0;
    s.pixels.assign(640 * 480, 0);
    f.segments.push_back(s);
    desc.frames.push_back(f);
    ASSERT_TRUE(datakit::WriteAniFile(game.path + "/Video/black.ani", desc));
    ASSERT_EQ(AniOpen("black.ani", ANI_NO_BARS), 1);
    // The dot is still in list A. A black sample therefore means that the list was left out, not
    // that it was empty.
    EXPECT_EQ(Sample(), 0);
    NewRoleHead(9003, 0, 150, 130, 150, 0x8000);
    EXPECT_EQ(Sample(), dot) << "role heads stay over the paused animation";
    // TearDown does not close animations, so the test must do it or the next one would start with
    // this one open.
    AniClose();
}

}   // namespace
