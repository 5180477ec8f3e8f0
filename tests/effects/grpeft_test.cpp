// The effect object: the direction table, the clip fitting and the ghost image
// of DrawRotated (placement, scaling, mirror, keys, add, bounds).
#include <gtest/gtest.h>

#include <vector>

#include "frame.h"
#include "graphics/GrpEft.h"
#include "graphics/picput_blit.h"
#include "shell/memory.h"

namespace {

// A source image whose pixel (c, r) is 1 + c + 32 r: each pixel tells where it came from.
std::vector<uint16_t> Numbered(int w, int h)
{
    std::vector<uint16_t> px((size_t)w * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) px[(size_t)r * w + c] = (uint16_t)(1 + c + 32 * r);
    return px;
}

// Fills in an unscaled request by default values of the tests: 1024 is full size and 2048 half
// size, and fields not named here stay zero. The request only points at the pixels, so the vector
// must outlive it and must not be resized before the draw. An odd width rounds down in halfWidth,
// 7 giving 3.
RotateRequest Request(std::vector<uint16_t>& px, int w, int h, int x, int y, int scale, uint16_t flags = 0)
{
    RotateRequest q{};
    q.pixels = px.data();
    q.width = (uint16_t)w;
    q.height = (uint16_t)h;
    q.halfWidth = w / 2;
    q.rows = h;
    q.x = x;
    q.y = y;
    q.scaleX = q.scaleY = scale;
    q.flags = flags;
    q.angle = 90;
    return q;
}

// Compares the count of live memory blocks before and after each test. The effects are locals of
// the test bodies, so their destructors have already run when TearDown counts, and a table or
// scratch image left behind fails the test.
class Effect : public ::testing::Test {
protected:
    int32_t live = 0;
    void SetUp() override { live = MemLiveCount(); }
    void TearDown() override { EXPECT_EQ(MemLiveCount(), live); }
};

TEST_F(Effect, DirectionTable)
{
    cGrpEft e;
    EXPECT_EQ(DirectionTangent(0), 0);
    EXPECT_EQ(DirectionTangent(45), 999);
    EXPECT_EQ(DirectionTangent(89), 54816);
    struct Case {
        int angle, x, y;
    } cases[] = {{0, -1000, 0},       {45, -1000, -999}, {89, -1000, -54816}, {90, 0, -100000},   {91, 1000, -28010},
                 {179, 1000, 0},      {180, 100000, 0},  {181, 1000, 17},     {269, 1000, 54816}, {270, 0, 100000},
                 {271, -1000, 28010}, {178, 1000, -17},  {358, -1000, 17},    {359, -1000, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(e.dirX[c.angle], c.x) << c.angle;
        EXPECT_EQ(e.dirY[c.angle], c.y) << c.angle;
    }
    EXPECT_EQ(e.targetLength, 640);
    EXPECT_EQ(e.targetHeight, 480);
    EXPECT_EQ(e.sourceLength, 1280);
    ASSERT_NE(e.targetRows, nullptr);
    // Each entry is the pixel offset of its row, y times the target length, so the last of the 480
    // rows starts at 306560.
    EXPECT_EQ(e.targetRows[479], 479 * 640);
}

TEST_F(Effect, SetClipMovesAtTheRightAndCutsAtTheLeft)
{
    cGrpEft e;
    // 600 + 100 passes the right edge at 640, so the box moves left to 540 and keeps its width of
    // 100. The right and bottom limits are exclusive.
    e.SetClip(600, 0, 100, 50);
    EXPECT_EQ(e.clipLeft, 540);
    EXPECT_EQ(e.clipRight, 640);
    EXPECT_EQ(e.clipBottom, 50);
    // A negative start is cut instead: 10 of the 100 columns and 5 of the 50 rows are lost,
    // leaving 90 and 45.
    e.SetClip(-10, -5, 100, 50);
    EXPECT_EQ(e.clipLeft, 0);
    EXPECT_EQ(e.clipRight, 90);
    EXPECT_EQ(e.clipTop, 0);
    EXPECT_EQ(e.clipBottom, 45);
    // The bottom edge behaves like the right one: 470 + 20 passes 480, so the top moves up to 460.
    e.SetClip(10, 470, 20, 20);
    EXPECT_EQ(e.clipTop, 460);
    EXPECT_EQ(e.clipBottom, 480);
}

TEST_F(Effect, FullSizeComesOutUpright)
{
    GuardedFrame f(640, 480, 0, LAYOUT_565, true);
    cGrpEft e;
    std::vector<uint16_t> px = Numbered(10, 10);
    RotateRequest q = Request(px, 10, 10, 100, 50, 1024);
    // The offsets must reach the global RgbOffset, yet with no flags set the pixels below still
    // come out exactly as in the source.
    q.red = q.green = q.blue = 5;
    e.DrawRotated(f.inner(), &q);
    EXPECT_EQ(RgbOffset.r, 5);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) ASSERT_EQ(f.at(100 + c, 51 + r), 1 + c + 32 * r) << c << "," << r;
    // The image starts one row below the requested y: with y = 50 it fills rows 51 to 60, so rows
    // 50 and 61 must stay untouched.
    EXPECT_EQ(f.at(100, 50), 0);
    EXPECT_EQ(f.at(100, 61), 0);
    EXPECT_EQ(f.at(110, 55), 0);
    EXPECT_EQ(f.at(99, 55), 0);
    EXPECT_TRUE(f.BorderIntact());
}

TEST_F(Effect, HalfScaleSamplesFromTheBottomRowAndLeftColumn)
{
    GuardedFrame f(640, 480, 0, LAYOUT_565, true);
    cGrpEft e;
    std::vector<uint16_t> px = Numbered(7, 5);
    // A scale of 2048 steps two source pixels for each target pixel. Target row 2 gets 129, 131,
    // 133 from source row 4, and target row 1 gets 65, 67, 69 from source row 2.
    RotateRequest q = Request(px, 7, 5, 0, 0, 2048);
    e.DrawRotated(f.inner(), &q);
    // cols = 3, rows = 2: output row r takes source row 4 - 2r onto target row 2 - r.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(f.at(c, 2 - r), 1 + 2 * c + 32 * (4 - 2 * r)) << c << "," << r;
    EXPECT_EQ(f.at(3, 1), 0);
    EXPECT_EQ(f.at(0, 0), 0);
    EXPECT_EQ(f.at(0, 3), 0);
}

TEST_F(Effect, MirrorKeysAndAdd)
{
    GuardedFrame f(640, 480, 0, LAYOUT_565, true);
    cGrpEft e;
    std::vector<uint16_t> px = Numbered(4, 1);
    RotateRequest q = Request(px, 4, 1, 10, 10, 1024, ROTATE_MIRROR);
    e.DrawRotated(f.inner(), &q);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(f.at(10 + c, 11), 4 - c);

    // Both transparent values leave the target; the rest is added, saturating.
    const uint16_t dst = (uint16_t)MakeColor(20, 10, 30);
    std::vector<uint16_t> src = {kColorKeyRaw, kAltColorKey, (uint16_t)MakeColor(20, 3, 1)};
    for (int c = 0; c < 3; ++c) f.at(c, 21) = dst;
    RotateRequest a = Request(src, 3, 1, 0, 20, 1024, 0x16);
    e.DrawRotated(f.inner(), &a);
    EXPECT_EQ(f.at(0, 21), dst);
    EXPECT_EQ(f.at(1, 21), dst);
    // Red 20 + 20 is capped at 31, green is 10 + 3 = 13 and blue 30 + 1 just reaches 31.
    EXPECT_EQ(f.at(2, 21), (uint16_t)MakeColor(31, 13, 31));
    // 0x16 is these three bits together; here each must select adding by itself. The target pixel
    // is reset on every pass, since a second add on the old result would raise green from 13 to
    // 16.
    for (uint16_t bit : {0x02, 0x04, 0x10}) {
        f.at(2, 31) = dst;
        RotateRequest b = Request(src, 3, 1, 0, 30, 1024, bit);
        e.DrawRotated(f.inner(), &b);
        EXPECT_EQ(f.at(2, 31), (uint16_t)MakeColor(31, 13, 31)) << bit;
    }
    f.at(2, 41) = dst;
    // Flag 0x08 alone does not add: the source pixel replaces the target.
    RotateRequest copy = Request(src, 3, 1, 0, 40, 1024, 0x08);
    e.DrawRotated(f.inner(), &copy);
    EXPECT_EQ(f.at(2, 41), (uint16_t)MakeColor(20, 3, 1));
}

TEST_F(Effect, StaysInsideTheTargetAndTheImage)
{
    GuardedFrame f(640, 480, 0, LAYOUT_565, true);
    cGrpEft e;
    std::vector<uint16_t> px = Numbered(30, 30);
    struct Case {
        int x, y, sx, sy;
        uint16_t flags;
    } cases[] = {
        {-15, -20, 1024, 1024, 0}, {620, 465, 1024, 1024, 1}, {-40, 10, 1024, 1024, 0}, {630, 470, 300, 77, 0x10},
        {-3000, -3000, 1, 1, 1},   {0, 0, 0, 1024, 0},        {0, 0, -5, -5, 0},        {100, 100, 1028, 1028, 0x17},
    };
    // Most cases only have to leave the guard border intact. They cross the edges, enlarge each
    // source pixel 1024 times (scale 1), or pass zero and negative scales, which must not break
    // the division or the loops.
    for (const Case& c : cases) {
        RotateRequest q = Request(px, 30, 30, c.x, c.y, 1024, c.flags);
        q.scaleX = c.sx;
        q.scaleY = c.sy;
        e.DrawRotated(f.inner(), &q);
        // At (-15, -20) the image's columns 15.. land at 0.., its row 20 on row 1.
        if (c.x == -15) {
            EXPECT_EQ(f.at(0, 1), 1 + 15 + 32 * 20);
        }
    }
    EXPECT_TRUE(f.BorderIntact());
    // A table smaller than the kernel frame bounds the drawing; no table draws nothing.
    GuardedFrame g(16, 8, 0, LAYOUT_565, true);
    cGrpEft s;
    s.SetTargetSize(16, 8);
    RotateRequest q = Request(px, 30, 30, -5, -10, 1024);
    s.DrawRotated(g.inner(), &q);
    EXPECT_TRUE(g.BorderIntact());
    // Source column 5 lands on x = 0, and source row 9 on row 0 because of the one-row shift: -10
    // + 1 + 9.
    EXPECT_EQ(g.at(0, 0), 1 + 5 + 32 * 9);
    // The two draws after this only have to return. The destructor later meets an object already
    // released, and the live count must still balance.
    s.Release();
    s.DrawRotated(g.inner(), &q);
    s.DrawRotated(g.inner(), nullptr);
}

TEST_F(Effect, WalkersStepLikeBresenham)
{
    cGrpEft e;
    EftWalker w{};
    w.angle = 180;   // right
    e.StepDirection(&w);
    EXPECT_EQ(w.x, 1);
    EXPECT_EQ(w.y, 0);
    w = EftWalker{};
    w.angle = 90;   // up
    e.StepDirection(&w);
    EXPECT_EQ(w.y, -1);
    w = EftWalker{};
    w.x1 = 4;
    w.y1 = 2;
    // The cap of 20 keeps a walk that misses its end point from hanging the test.
    int steps = 0;
    while (!e.StepLine(&w) && steps < 20) ++steps;
    EXPECT_EQ(w.x, 4);
    EXPECT_EQ(w.y, 2);
    EXPECT_EQ(steps, 3);   // four steps, the last one reports the end
}

TEST_F(Effect, ScratchImageScrollsWithWrap)
{
    cGrpEft e;
    e.SetSourceSize(3, 2);
    ASSERT_EQ(e.AllocScratch(3, 2), 1);
    // The rows start as 0 1 2 and 3 4 5. The left scroll gives 1 2 0 and 4 5 3, and the upward
    // scroll works on that result, giving 4 5 3 and 1 2 0.
    for (int i = 0; i < 6; ++i) e.scratch[i] = (uint16_t)i;
    e.ScrollScratch(2, 1);   // left: each row's first pixel moves to its end
    EXPECT_EQ(e.scratch[0], 1);
    EXPECT_EQ(e.scratch[2], 0);
    e.ScrollScratch(0, 1);   // up: the first row moves to the bottom
    EXPECT_EQ(e.scratch[0], 4);
    EXPECT_EQ(e.scratch[3], 1);
    e.PrepareScratch(11);
    // The width is 1280 although the source size was set to 3 x 2 above.
    EXPECT_EQ(e.scratchWidth, 1280);
}

}   // namespace

namespace {

TEST(EffectTables, AFailedTableKeepsTheOldSizesAndDrawsNothing)
{
    cGrpEft e;
    e.SetTargetRows(0, 0);   // refused: the table stays null, the sizes stay
    EXPECT_EQ(e.targetRows, nullptr);
    EXPECT_EQ(e.targetLength, 640);
    EXPECT_EQ(e.targetHeight, 480);
    GuardedFrame f(640, 480, 0, LAYOUT_565, true);
    std::vector<uint16_t> px(4, 0x1234);
    RotateRequest q{};
    q.pixels = px.data();
    q.width = q.height = 2;
    q.scaleX = q.scaleY = 1024;
    e.DrawRotated(f.inner(), &q);
    EXPECT_EQ(f.at(0, 1), 0);
    // The object stays usable after a refusal: a valid size builds the table with the new row
    // length.
    e.SetTargetRows(320, 240);
    EXPECT_EQ(e.targetRows[239], 239 * 320);
}

}   // namespace
