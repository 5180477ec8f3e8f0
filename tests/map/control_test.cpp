// Player control: button records, scrolling, corner sliding, touch triggers,
// zones, addressing and the developer collision switch.
#include "ge/ge.h"
#include "map/fixture.h"

namespace {

constexpr int SC_LEFT = 203, SC_UP = 200, SC_RIGHT = 205, SC_DOWN = 208, SC_SPACE = 57;

void ReleaseAllKeys() { std::memset(DInput.KeyState, 0, sizeof DInput.KeyState); }

// One map frame as the shell runs it: the input step, control and the scene.
void Frame()
{
    FrameTime += 35;
    PollInput();
    PlayerControl();
    Render();
}

void Frames(int n)
{
    for (int i = 0; i < n; ++i) Frame();
}

struct Walk : DemoGame {
    Walk()
    {
        ReleaseAllKeys();
        FrameTime = 1000;
        EXPECT_TRUE(Start());
    }
    ~Walk() { ReleaseAllKeys(); }
    // Enters the map with the hero at a cell, facing south, and lets the keys settle.
    void EnterAt(int x, int y)
    {
        ASSERT_EQ(LoadCity(1, x, y, 1, 0, 1, 0), 1);
        IdleTalk();
        Frames(2);
    }
};

}   // namespace

TEST(Buttons, SeriesOfQuickPresses)
{
    ButtonRecord b{};
    FrameTime = 5000;
    ButtonUpdate(&b, 0);                 // the first up frame notes the release
    EXPECT_EQ(ButtonUpdate(&b, 1), 1);   // a press
    EXPECT_EQ(b.state, 1u);
    EXPECT_EQ(ButtonUpdate(&b, 1), 2);   // held
    FrameTime += 35;
    ButtonUpdate(&b, 0);
    FrameTime += 35;
    ButtonUpdate(&b, 1);   // 35 ms after the release: the second of a series
    EXPECT_EQ(b.state, 2u);
    ButtonUpdate(&b, 0);
    ButtonUpdate(&b, 1);
    EXPECT_EQ(b.state, 3u);
    FrameTime += 35;
    ButtonUpdate(&b, 0);
    FrameTime += 200;
    ButtonUpdate(&b, 0);   // long up: the series ends
    EXPECT_EQ(b.state, 0u);
    EXPECT_EQ(b.sequence, 0u);
    ButtonUpdate(&b, 1);
    EXPECT_EQ(b.state, 1u);
}

TEST(Buttons, PressedOnFirstFrameAndEveryEvenFrameFrom12)
{
    std::memset(ButtonState, 0, sizeof ButtonState);
    std::vector<int> hits;
    ButtonUpdate(&ButtonState[3], 0);
    for (int f = 1; f <= 16; ++f) {
        ButtonUpdate(&ButtonState[3], 1);
        if (ButtonPressed(3)) hits.push_back(f);
    }
    EXPECT_EQ(hits, (std::vector<int>{1, 12, 14, 16}));
}

TEST(Slide, CornerTable)
{
    // A 1 x 1 hero at (5, 5); walls around it decide the corrected move.
    struct Case {
        std::vector<std::pair<int, int>> walls;
        int dx, dy, wantX, wantY;
    } cases[] = {
        {{}, -1, 0, -1, 0},                                // open: as asked
        {{{4, 5}}, -1, 0, -1, -1},                         // gap one up: slide up-left
        {{{4, 5}, {4, 4}}, -1, 0, -1, 1},                  // gap one down
        {{{4, 5}, {4, 4}, {4, 6}}, -1, 0, 0, -1},          // gap two up: straight up
        {{{4, 3}, {4, 4}, {4, 5}, {4, 6}}, -1, 0, 0, 1},   // only two down open
        {{{4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}}, -1, 0, 0, 0},
        {{{5, 4}}, 0, -1, -1, -1},           // up into a wall with a gap left
        {{{4, 4}}, -1, -1, -1, 0},           // diagonal blocked: horizontal part... blocked too
        {{{4, 4}, {4, 5}}, -1, -1, 0, -1},   // diagonal and west blocked: vertical part
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Grid g(12, 12);
        for (auto [x, y] : c.walls) g.Wall(x, y);
        int hero = g.Place(1, 5, 5);
        int dx = c.dx, dy = c.dy;
        MoveWithSlide(hero, &dx, &dy);
        EXPECT_EQ(dx, c.wantX) << "case " << i;
        EXPECT_EQ(dy, c.wantY) << "case " << i;
    }
}

TEST(Control, HeroStaysMidScreenWhileTheViewScrolls)
{
    Walk w;
    w.EnterAt(30, 20);
    ASSERT_EQ(w.Hero().x - ViewRect.left, 304);
    ASSERT_EQ(w.Hero().y - ViewRect.top, 240);
    int startX = w.Hero().x, startLeft = ViewRect.left;
    HoldKey(SC_RIGHT, true);
    Frames(16);
    HoldKey(SC_RIGHT, false);
    Frames(8);
    EXPECT_GT(w.Hero().x, startX + 32);
    EXPECT_EQ(w.Hero().x - startX, ViewRect.left - startLeft);
    EXPECT_EQ(w.Hero().x - ViewRect.left, 304);
    EXPECT_EQ(w.Hero().x % 16, 0);
    // The footprint followed the hero.
    int cx, cy;
    ASSERT_TRUE(SlotCell(w.Hero(), &cx, &cy));
    EXPECT_EQ(cx, w.Hero().x / 16);
    EXPECT_EQ(gMap.CellGrid[cy * gMap.width + cx] & CELL_HERO, CELL_HERO);
    EXPECT_EQ(gMap.CellGrid[20 * gMap.width + 30] & CELL_HERO, 0u);
    EXPECT_EQ(HeroTrailX[0], w.Hero().x);
}

TEST(Control, HeroNearTheCornerMovesOnScreenAndStopsAtWalls)
{
    Walk w;
    w.EnterAt(3, 3);
    HoldKey(SC_LEFT, true);
    Frames(30);
    HoldKey(SC_LEFT, false);
    Frames(4);
    EXPECT_EQ(ViewRect.left, 0);
    EXPECT_EQ(w.Hero().x, 16);   // the border wall is column 0
    HoldKey(SC_UP, true);
    Frames(30);
    HoldKey(SC_UP, false);
    Frames(4);
    EXPECT_EQ(w.Hero().y, 16);
}

TEST(Control, TouchTriggerStartsItsTalkEvenWhenTheMoveIsCorrected)
{
    Walk w;
    w.EnterAt(10, 20);   // the touch role stands at (12, 20), solid
    HoldKey(SC_RIGHT, true);
    Frame();
    HoldKey(SC_RIGHT, false);
    EXPECT_EQ(TalkContext.guid, (uint16_t)datakit::kDemoTouchGuid);
    EXPECT_EQ(TalkContext.talkNumber, 4);
}

TEST(Control, BlockingZoneStopsTheHeroAndStartsItsTalk)
{
    Walk w;
    w.EnterAt(datakit::kDemoZoneCellX, datakit::kDemoZoneCellY + 1);
    MapZone* z = FindMapZone(datakit::kDemoZone);
    ASSERT_NE(z, nullptr);
    uint32_t flag = 1000;
    std::memcpy(z->data + 8, &flag, 4);
    SetFlag(1000);
    int y = w.Hero().y;
    HoldKey(SC_UP, true);
    Frames(3);
    HoldKey(SC_UP, false);
    EXPECT_EQ(w.Hero().y, y);
    EXPECT_EQ(TalkContext.talkNumber, datakit::kDemoZoneTalk);
    EXPECT_EQ(TalkContext.guid, 0xFFFD);
    EXPECT_EQ(TalkContext.y, (int16_t)(y - 64));   // facing north: b = 4
}

TEST(Control, ZoneWithoutItsFlagLetsTheHeroIn)
{
    Walk w;
    w.EnterAt(datakit::kDemoZoneCellX, datakit::kDemoZoneCellY + 1);
    int y = w.Hero().y;
    HoldKey(SC_UP, true);
    Frame();
    HoldKey(SC_UP, false);
    Frames(4);
    EXPECT_EQ(w.Hero().y, y - 16);
    EXPECT_EQ(TalkContext.talkNumber, datakit::kDemoZoneTalk);
}

TEST(Control, QuickSecondPressRuns)
{
    Walk w;
    w.EnterAt(30, 20);
    HoldKey(SC_RIGHT, true);
    Frame();
    EXPECT_EQ(w.Hero().act->qq, 8);
    EXPECT_EQ(GetMoveStep(), 4);
    HoldKey(SC_RIGHT, false);
    Frame();
    HoldKey(SC_RIGHT, true);
    Frames(4);
    EXPECT_EQ(w.Hero().act->qq, 16);
    EXPECT_EQ(GetMoveStep(), 8);
    HoldKey(SC_RIGHT, false);
    Frames(4);
    EXPECT_EQ(w.Hero().act->qq, 0);
}

TEST(Control, ConfirmAddressesTheRoleInFrontAndBothTurn)
{
    Walk w;
    w.EnterAt(16, 13);   // role 100 stands at (16, 15); the hero faces south
    HoldKey(SC_SPACE, true);
    Frame();
    HoldKey(SC_SPACE, false);
    EXPECT_EQ(TalkContext.guid, 100);
    EXPECT_EQ(TalkContext.talkNumber, 3);
    int slot = FindLiveRoleSlot(100);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(RoleSlots[slot].act->dir, 0);   // faces north, towards the hero
    EXPECT_EQ(RoleSlots[slot].act->savedDir, 1);
    EXPECT_EQ(w.Hero().act->dir, 1);
    // A running talk holds the hero.
    int x = w.Hero().x;
    HoldKey(SC_RIGHT, true);
    Frames(4);
    HoldKey(SC_RIGHT, false);
    EXPECT_EQ(w.Hero().x, x);
}

TEST(Control, AltF3TogglesWalkingThroughWalls)
{
    Walk w;
    w.EnterAt(3, 3);
    DeveloperMode = 1;
    HoldKey(0x38, true);
    HoldKey(0x3D, true);
    PlayerControl();
    EXPECT_EQ(CheckFlag(20), 1);
    PlayerControl();
    EXPECT_EQ(CheckFlag(20), 0);
    HoldKey(0x38, false);
    HoldKey(0x3D, false);
    DeveloperMode = 0;
}
