// Water ripples: the cone, the step and its damping, the rendered area, the
// ripple list's life, and hostile rectangles and depths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "frame.h"
#include "graphics/Water.h"
#include "shell/memory.h"

namespace {

class Ripples : public ::testing::Test {
protected:
    int32_t live = 0;
    void SetUp() override { live = MemLiveCount(); }
    void TearDown() override { EXPECT_EQ(MemLiveCount(), live) << "blocks left behind"; }
};

int16_t& Cell(WaterRipple& r, int page, int col, int row) { return r.Page(page)[(size_t)row * r.width + col]; }

TEST_F(Ripples, ConeOfRadius24AtTheCentre)
{
    // r = 10: the cone is cut at the interior edge of the 20 x 20 rectangle.
    WaterRipple small(640, 480, 90, 90, 20, 20);
    small.DropCone(10, 10, 24, 3);
    EXPECT_EQ(Cell(small, 0, 10, 10), 72);   // 24 x 3 at the centre
    EXPECT_EQ(Cell(small, 0, 1, 1), (int)((24 - std::sqrt(162.0)) * 3));
    EXPECT_EQ(Cell(small, 0, 0, 5), 0);   // the border ring stays 0
    EXPECT_EQ(Cell(small, 0, 19, 5), 0);
    EXPECT_EQ(Cell(small, 0, 5, 19), 0);
    EXPECT_EQ(Cell(small, 1, 10, 10), 0);   // only the current page

    // r = 30: a cone in the middle with flat water around it.
    WaterRipple big(640, 480, 0, 0, 60, 60);
    big.DropCone(30, 30, 24, -2);
    EXPECT_EQ(Cell(big, 0, 30, 30), -48);
    EXPECT_EQ(Cell(big, 0, 30, 7), (int)((24 - 23.0) * -2));   // i = -23
    EXPECT_EQ(Cell(big, 0, 30, 6), 0);                         // d2 = 576 is not inside
    EXPECT_EQ(Cell(big, 0, 5, 30), 0);
    EXPECT_EQ(Cell(big, 0, 53, 30), (int)((24 - 23.0) * -2));   // j = +23, the last of [-r, r)
    EXPECT_EQ(Cell(big, 0, 30, 54), 0);                         // i = +24 is not visited
}

TEST_F(Ripples, ALoneHeightSpreadsToItsNeighbours)
{
    WaterRipple r(640, 480, 0, 0, 9, 9);
    Cell(r, 0, 4, 4) = 8;
    EXPECT_EQ(r.Step(), 0);
    EXPECT_EQ(r.page, 1);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) EXPECT_EQ(Cell(r, 1, 4 + dx, 4 + dy), (dx || dy) ? 2 : 0) << dx << dy;
    EXPECT_EQ(Cell(r, 1, 2, 4), 0);

    // A cell whose neighbours and older value are 0 stays 0.
    WaterRipple flat(640, 480, 0, 0, 5, 5);
    EXPECT_EQ(flat.Step(), 1);
}

TEST_F(Ripples, DampingRoundsTowardMinusInfinity)
{
    // With zero neighbours the new value is -(its value two steps before), then damped.
    struct Case {
        int older, want;
    } cases[] = {{1, 0}, {16, -15}, {-1, 1}, {-15, 15}, {-16, 15}, {32, -30}, {0, 0}};
    for (const Case& c : cases) {
        WaterRipple r(640, 480, 0, 0, 5, 5);
        Cell(r, 1, 2, 2) = (int16_t)c.older;
        EXPECT_EQ(r.Step(), c.want == 0 ? 1 : 0) << c.older;
        EXPECT_EQ(Cell(r, 1, 2, 2), c.want) << c.older;
    }
    // Heights wrap at 16 bits: (8 x 20000) >> 2 = 40000, less 2500, stored as 37500 - 65536.
    WaterRipple w(640, 480, 0, 0, 5, 5);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) Cell(w, 0, 2 + dx, 2 + dy) = 20000;
    w.Step();
    EXPECT_EQ(Cell(w, 1, 2, 2), (int16_t)(37500 - 65536));
}

TEST_F(Ripples, RenderWritesOnlyTheInterior)
{
    for (int w : {8, 9}) {
        GuardedFrame f(640, 480, 0, LAYOUT_565, true);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) f.at(x, y) = (uint16_t)(x + 7 * y);
        WaterRipple r(640, 480, 100, 50, w, 6);
        r.TakeBackground(f.inner());
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) f.at(x, y) = 0xFFFF;
        r.Render(f.inner());
        // Columns x .. x + w - 3, plus x + w - 2 when w - 2 is odd; rows y + 1 .. y + h - 2.
        const int lastCol = 100 + ((w - 2) % 2 ? w - 2 : w - 3);
        for (int y = 45; y < 62; ++y)
            for (int x = 95; x < 115; ++x) {
                const bool inside = x >= 100 && x <= lastCol && y >= 51 && y <= 54;
                ASSERT_EQ(f.at(x, y), inside ? (uint16_t)(x + 7 * y) : 0xFFFF) << w << ": " << x << "," << y;
            }
        EXPECT_TRUE(f.BorderIntact());
    }
}

TEST_F(Ripples, SlopesDisplaceTheFetch)
{
    GuardedFrame f(640, 480, 0, LAYOUT_565, true);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) f.at(x, y) = (uint16_t)(x + 1000 * (y % 8));
    WaterRipple r(640, 480, 200, 100, 8, 8);
    r.TakeBackground(f.inner());
    // Cell (3, 3): right neighbour 8 below it, lower neighbour 16 below: dx 1, dy 2.
    Cell(r, 0, 3, 3) = 24;
    Cell(r, 0, 4, 3) = 16;
    Cell(r, 0, 3, 4) = 8;
    r.Render(f.inner());
    // Screen position (x + 3 - 1, y + 3) takes the background at (+1, +2).
    EXPECT_EQ(f.at(202, 103), (uint16_t)(203 + 1000 * (105 % 8)));
    // Negative slopes shift the other way, rounding down: (0 - 1) >> 3 = -1.
    Cell(r, 0, 5, 5) = -1;
    r.Render(f.inner());
    EXPECT_EQ(f.at(204, 105), (uint16_t)(203 + 1000 * (104 % 8)));
}

TEST_F(Ripples, ARippleOfDepthZeroLivesOneFrame)
{
    GuardedFrame f(640, 480, 0x1234, LAYOUT_565, true);
    WaterRipple* head = new WaterRipple(1, 1, 0, 0, 1, 1);
    WaterRipple* rp = StartRipple(head, 320, 240, 24, 0);
    ASSERT_NE(rp, nullptr);
    EXPECT_EQ(head->next, rp);
    EXPECT_EQ(rp->x, 296);
    EXPECT_EQ(rp->width, 48);
    RunRipples(head, f.inner());
    EXPECT_EQ(head->next, nullptr);   // drawn (an unchanged copy) and deleted
    EXPECT_EQ(f.at(320, 240), 0x1234);

    StartRipple(head, 100, 100, 30, 5);
    StartRipple(head, 400, 300, 24, -3);
    RunRipples(head, f.inner());
    ASSERT_NE(head->next, nullptr);
    ASSERT_NE(head->next->next, nullptr);
    EXPECT_EQ(head->next->x, 400 - 24);   // the newest first
    ClearRipples(head);
    EXPECT_EQ(head->next, nullptr);
    delete head;
}

TEST_F(Ripples, HostileRectanglesAndDepthsStayInsideTheFrame)
{
    GuardedFrame f(640, 480, 0x0F0F, LAYOUT_565, true);
    WaterRipple head(1, 1, 0, 0, 1, 1);
    const int cases[][4] = {{5, 5, 24, 100},     {635, 475, 24, -100}, {-50, 240, 40, 100},
                            {320, 600, 24, 100}, {320, 240, 400, 100}, {320, 240, 1, 7},
                            {320, 240, 0, 5},    {320, 240, -8, 5},    {20000, -20000, 24, 32767}};
    for (const auto& c : cases) StartRipple(&head, c[0], c[1], c[2], c[3]);
    for (int frame = 0; frame < 12; ++frame) RunRipples(&head, f.inner());
    EXPECT_TRUE(f.BorderIntact());
    ClearRipples(&head);

    // A random centre with no room for the cone is placed without dividing by zero.
    WaterRipple tiny(640, 480, 0, 0, 10, 10);
    tiny.DropCone(-1, -1, 24, 3);
    tiny.DropBump(-1, -1, 3, 100);
    WaterRipple roomy(640, 480, 0, 0, 100, 100);
    roomy.DropCone(-1, -1, 10, 3);
    roomy.MoveTo(600, 460);
    EXPECT_EQ(roomy.x, 640 - 100 - 1);
    EXPECT_EQ(roomy.y, 480 - 100 - 1);
}

TEST_F(Ripples, AFrameSmallerThanTheRippleIsLeftAlone)
{
    // The kernel's frame is 32 x 16 here: a 640 x 480 ripple must not copy or draw it.
    GuardedFrame f(32, 16, 0x5555, LAYOUT_565, true);
    WaterRipple r(640, 480, 0, 0, 16, 8);
    r.DropCone(8, 4, 24, 50);
    r.TakeBackground(f.inner());
    r.Render(f.inner());
    EXPECT_EQ(f.at(5, 3), 0x5555);
    EXPECT_TRUE(f.BorderIntact());
}

}   // namespace
