// Soft edges: the coverage of BuildSoftEdgeMask, the weights and clipping of
// PutSoftEdge, its refusals, and the tie between a mask and its picture; and
// DrawLine's pixels and its refusal of lines that leave the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_softedge.h"
#include "graphics/reference.h"
#include "shell/memory.h"

namespace {

constexpr int W = 640, H = 480;
constexpr uint16_t K = kColorKeyRaw;
constexpr uint16_t kBack = 0x0000;

std::vector<uint8_t> Rle(int w, int h, const std::vector<uint16_t>& px, int depth = 16)
{
    int bytes = 0;
    void* p;
    std::vector<uint8_t> idx;
    if (depth == 8) {
        idx.assign(px.begin(), px.end());
        p = EncodeRle(idx.data(), &bytes, (unsigned)w, (unsigned)h, 8);
    } else {
        p = EncodeRle(px.data(), &bytes, (unsigned)w, (unsigned)h, 16);
    }
    std::vector<uint8_t> out((uint8_t*)p, (uint8_t*)p + bytes);
    MEM_FREE(p);
    return out;
}

// A w x h picture with opaque pixels where `opaque` says so (value v + index).
std::vector<uint8_t> Shape(int w, int h, const std::vector<int>& opaque, uint16_t v = 0x1000)
{
    std::vector<uint16_t> px((size_t)w * h, K);
    for (int i = 0; i < w * h; ++i)
        if (opaque[i]) px[i] = (uint16_t)(v + i % 0x400);
    return Rle(w, h, px);
}

struct Mask {
    uint8_t* p = nullptr;
    explicit Mask(const std::vector<uint8_t>& pic) : p(BuildSoftEdgeMask(pic.data())) {}
    ~Mask()
    {
        if (p) MEM_FREE(p);
    }
    int at(int w, int i, int j) const { return SoftEdgeCoverage(p)[(size_t)j * w + i]; }
};

class SoftEdge : public ::testing::Test {
protected:
    ref::GuardedFrame frame{W, H, 8};
    void SetUp() override
    {
        ASSERT_EQ(frame.Bind(555), 1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) At(x, y) = kBack;
        SetSoftEdgeMask(nullptr);
    }
    void TearDown() override
    {
        EXPECT_EQ(frame.GuardDamage(), "");
        SetSoftEdgeMask(nullptr);
        SetClip(0, 0, W, H);
    }
    uint16_t& At(int x, int y) { return frame.Inner()[(size_t)y * frame.stride + x]; }
};

TEST_F(SoftEdge, OpaquePictureHasFullCoverageAndDrawsItsPixels)
{
    const int w = 7, h = 5;
    const auto pic = Shape(w, h, std::vector<int>(w * h, 1));
    Mask m(pic);
    ASSERT_NE(m.p, nullptr);
    ASSERT_TRUE(SoftEdgeMaskFits(m.p, w, h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) ASSERT_EQ(m.at(w, i, j), 15);
    SetSoftEdgeMask(m.p);
    EXPECT_EQ(PutSoftEdge(100, 50, pic.data()), 1);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) EXPECT_EQ(At(100 + i, 50 + j), 0x1000 + j * w + i);
    EXPECT_EQ(At(99, 50), kBack);
    EXPECT_EQ(At(107, 50), kBack);
}

TEST_F(SoftEdge, CoverageCountsTransparentCellsOfTheDiamond)
{
    // A lone opaque pixel among transparent ones, all inside the picture: 3.
    {
        const int w = 5, h = 5;
        std::vector<int> op(w * h, 0);
        op[2 * w + 2] = 1;
        const auto pic = Shape(w, h, op);
        Mask m(pic);
        EXPECT_EQ(m.at(w, 2, 2), 3);
        EXPECT_EQ(m.at(w, 0, 0), 15 - 6);   // corner: its diamond holds 6 picture cells
        SetSoftEdgeMask(m.p);
        EXPECT_EQ(PutSoftEdge(10, 10, pic.data()), 1);
        for (int y = 10; y < 15; ++y)
            for (int x = 10; x < 15; ++x) EXPECT_EQ(At(x, y), kBack);
    }
    // Transparent left half, opaque right half: 11, 14, 15 from the edge in.
    {
        const int w = 8, h = 6;
        std::vector<int> op(w * h, 0);
        for (int j = 0; j < h; ++j)
            for (int i = 4; i < w; ++i) op[j * w + i] = 1;
        const auto pic = Shape(w, h, op, 0x7FFF & ~0x3FF);   // bright red-ish values
        Mask m(pic);
        for (int j = 2; j < h - 2; ++j) {
            EXPECT_EQ(m.at(w, 4, j), 11);
            EXPECT_EQ(m.at(w, 5, j), 14);
            EXPECT_EQ(m.at(w, 6, j), 15);
            EXPECT_EQ(m.at(w, 7, j), 15);
        }
        SetSoftEdgeMask(m.p);
        EXPECT_EQ(PutSoftEdge(20, 20, pic.data()), 1);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < 4; ++i) EXPECT_EQ(At(20 + i, 20 + j), kBack);
        EXPECT_EQ(At(26, 22), 0x7C00 + 2 * w + 6);   // coverage 15: copied
        EXPECT_NE(At(24, 22), kBack);                // 11: blended
    }
    // A pixel whose value is the marker counts as transparent.
    {
        const auto pic = Rle(3, 1, {0x1234, SoftEdgeMarker, 0x1234});
        Mask m(pic);
        EXPECT_EQ(m.at(3, 0, 0), 14);
        EXPECT_EQ(m.at(3, 1, 0), 14);
    }
}

// The six weights: white over black at each coverage, through a hand-made mask.
TEST_F(SoftEdge, CoverageWeights)
{
    const int w = 17;
    const auto pic = Rle(w, 1, std::vector<uint16_t>(w, 0x7FFF));
    std::vector<uint8_t> block(kSoftEdgeMaskHeadBytes + w);
    const SoftEdgeMaskHead head{kSoftEdgeMaskMagic, w, 1, 0};
    std::memcpy(block.data(), &head, sizeof head);
    for (int i = 0; i < w; ++i) block[kSoftEdgeMaskHeadBytes + i] = (uint8_t)i;
    SetSoftEdgeMask(block.data());
    ASSERT_EQ(PutSoftEdge(0, 0, pic.data()), 1);
    // Levels per channel: >>1 15, >>2 7, >>3 3, >>4 1 of the white source.
    const int want[17] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, 3, 7, 10, 16, 19, 23, 31, -1};
    for (int i = 0; i < w; ++i) {
        const uint16_t v = want[i] < 0 ? kBack : (uint16_t)((want[i] << 10) | (want[i] << 5) | want[i]);
        EXPECT_EQ(At(i, 0), v) << "coverage " << i;
    }
}

TEST_F(SoftEdge, ClipsToTheScreenNotTheClipRect)
{
    const int w = 30, h = 4;
    std::vector<uint16_t> px((size_t)w * h);
    for (int i = 0; i < w * h; ++i) px[i] = (uint16_t)(0x2000 + i);
    const auto pic = Rle(w, h, px);
    Mask m(pic);
    SetSoftEdgeMask(m.p);
    // 10 pixels left of the screen: columns 10 and on, each with its own byte.
    EXPECT_EQ(PutSoftEdge(-10, 0, pic.data()), 1);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(At(i, 1), 0x2000 + w + 10 + i) << i;   // row 1: coverage 15 inside
    }
    // Reaching past x = 639 is cut at 639 whatever ClipRect says.
    SetClip(0, 0, 100, 100);
    EXPECT_EQ(PutSoftEdge(W - 5, 10, pic.data()), 1);
    EXPECT_EQ(At(W - 1, 11), 0x2000 + w + 4);
    // Off the bottom and top.
    EXPECT_EQ(PutSoftEdge(50, H - 2, pic.data()), 1);
    EXPECT_EQ(At(51, H - 1), 0x2000 + w + 1);
    EXPECT_EQ(PutSoftEdge(80, -3, pic.data()), 1);
    EXPECT_EQ(At(81, 0), 0x2000 + 3 * w + 1);
    // The refusals.
    EXPECT_EQ(PutSoftEdge(W, 0, pic.data()), -3);
    EXPECT_EQ(PutSoftEdge(0, H, pic.data()), -3);
    EXPECT_EQ(PutSoftEdge(-w, 0, pic.data()), -3);
    EXPECT_EQ(PutSoftEdge(0, -h, pic.data()), -3);
    EXPECT_EQ(PutSoftEdge(0, 0, nullptr), -1);
    const auto eight = Rle(3, 1, {5, 6, 7}, 8);
    EXPECT_EQ(PutSoftEdge(0, 0, eight.data()), -2);
}

// The clip test's own arithmetic (cut columns, cut rows, visible columns, rows).
TEST_F(SoftEdge, ClipTestTable)
{
    struct Case {
        int x, y, w, h, result, cutC, cutR, visC, visR;
    };
    const Case cases[] = {
        {0, 0, 640, 480, 2, 0, 0, 640, 480},   {-10, 5, 30, 4, 1, 10, 0, 20, 4}, {630, 470, 30, 20, 1, 0, 0, 10, 10},
        {-5, -5, 700, 500, 1, 5, 5, 640, 480}, {640, 0, 1, 1, 0, 0, 0, 0, 0},    {-1, 0, 1, 1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SoftEdgeRect = SoftEdgeRectangle{c.x, c.y, c.x + c.w - 1, c.y + c.h - 1};
        ASSERT_EQ(SoftEdgeClipTest(c.w, c.h), c.result) << c.x << "," << c.y;
        if (c.result) {
            EXPECT_EQ(SoftEdgeRect.left, c.cutC);
            EXPECT_EQ(SoftEdgeRect.top, c.cutR);
            EXPECT_EQ(SoftEdgeRect.right, c.visC);
            EXPECT_EQ(SoftEdgeRect.bottom, c.visR);
        }
    }
}

// A destination smaller than the screen clips further, to its own size.
TEST_F(SoftEdge, ASmallerDestinationClipsFurther)
{
    ref::GuardedFrame small(80, 60, 8);
    ASSERT_EQ(small.Bind(565), 1);
    const auto pic = Rle(30, 30, std::vector<uint16_t>(900, 0x1234));
    Mask m(pic);
    SetSoftEdgeMask(m.p);
    EXPECT_EQ(PutSoftEdge(70, 50, pic.data()), 1);
    EXPECT_EQ(PutSoftEdge(-20, -25, pic.data()), 1);
    EXPECT_EQ(PutSoftEdge(80, 0, pic.data()), -3);
    EXPECT_EQ(small.GuardDamage(), "");
    EXPECT_EQ(small.Snapshot().px[59 * 80 + 79], 0x1234);
    EXPECT_EQ(DrawLine(0, 0, 79, 59, 0, 0x7FFF), 80);
    EXPECT_EQ(DrawLine(0, 0, 80, 59, 0, 0x7FFF), 0);
    EXPECT_EQ(small.GuardDamage(), "");
    ASSERT_EQ(frame.Bind(555), 1);
}

// A mask is read only with a picture of the size it was built for; a picture
// without a mask is not drawn.
TEST_F(SoftEdge, MaskBelongsToItsPicture)
{
    const auto small = Rle(2, 2, {0x1111, 0x1111, 0x1111, 0x1111});
    const auto big = Rle(40, 40, std::vector<uint16_t>(1600, 0x2222));
    Mask m(small);
    SetSoftEdgeMask(m.p);
    EXPECT_EQ(PutSoftEdge(10, 10, big.data()), 0);
    EXPECT_EQ(At(10, 10), kBack);
    SetSoftEdgeMask(nullptr);
    EXPECT_EQ(PutSoftEdge(10, 10, small.data()), 0);
    EXPECT_EQ(At(10, 10), kBack);
    // Something that is not a mask block.
    std::vector<uint8_t> junk(64, 15);
    SetSoftEdgeMask(junk.data());
    EXPECT_EQ(PutSoftEdge(10, 10, small.data()), 0);
    EXPECT_EQ(SetSoftEdgeMask(m.p), m.p);
    EXPECT_EQ(PutSoftEdge(10, 10, small.data()), 1);
    EXPECT_EQ(At(11, 11), 0x1111);
    EXPECT_EQ(BuildSoftEdgeMask(nullptr), nullptr);
}

// Building a mask leaves the kernel's state alone and gives its memory back.
TEST_F(SoftEdge, BuildingLeavesTheKernelAlone)
{
    const int live = MemLiveCount();
    uint16_t* frameBefore = FramePixels;
    SetClip(5, 5, 20, 20);
    WaveAmplitude = 7;
    std::vector<uint16_t> px(700 * 3, 0x3333);   // wider than a frame row
    px[5] = K;
    const auto pic = Rle(700, 3, px);
    uint8_t* m = BuildSoftEdgeMask(pic.data());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MemLiveCount(), live + 1);
    EXPECT_EQ(FramePixels, frameBefore);
    EXPECT_EQ(ClipRect.left, 5);
    EXPECT_EQ(ClipRect.width, 15);
    EXPECT_EQ(SoftEdgeCoverage(m)[699], 15);   // the far end was copied
    EXPECT_EQ(SoftEdgeCoverage(m)[5], 14);     // its own diamond holds one transparent pixel, itself
    MEM_FREE(m);
    EXPECT_EQ(MemLiveCount(), live);
    WaveAmplitude = 0;
}

// --- DrawLine ----------------------------------------------------------------------------------

class Line : public SoftEdge {
protected:
    std::set<std::pair<int, int>> Lit(uint16_t c)
    {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (At(x, y) == c) s.insert({x, y});
        return s;
    }
};

TEST_F(Line, PlotsBothEnds)
{
    EXPECT_EQ(DrawLine(0, 0, 10, 5, 0, 0x7FFF), 11);
    const std::set<std::pair<int, int>> want = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3},
                                                {6, 3}, {7, 4}, {8, 4}, {9, 5}, {10, 5}};
    EXPECT_EQ(Lit(0x7FFF), want);
    EXPECT_EQ(DrawLine(20, 0, 20, 3, 0, 0x1111), 4);
    EXPECT_EQ(Lit(0x1111), (std::set<std::pair<int, int>>{{20, 0}, {20, 1}, {20, 2}, {20, 3}}));
    EXPECT_EQ(DrawLine(30, 30, 30, 30, 0, 0x2222), 1);
    EXPECT_EQ(Lit(0x2222), (std::set<std::pair<int, int>>{{30, 30}}));
    // Right to left and upwards: from (x0, y0) to (x1, y1).
    EXPECT_EQ(DrawLine(60, 40, 50, 35, 0, 0x3333), 11);
    auto up = Lit(0x3333);
    EXPECT_TRUE(up.count({60, 40}) && up.count({50, 35}));
    // A frame row length of its own: rows of 100 pixels.
    EXPECT_EQ(DrawLine(0, 0, 0, 2, 100, 0x4444), 3);
    EXPECT_EQ(Lit(0x4444), (std::set<std::pair<int, int>>{{0, 0}, {100, 0}, {200, 0}}));
}

TEST_F(Line, LinesLeavingTheFrameAreRefused)
{
    const int cases[][4] = {{-1, 0, 10, 0}, {0, 0, W, 0},         {0, 0, 0, H},
                            {5, -3, 5, 3},  {0, 0, INT32_MAX, 2}, {INT32_MIN, 0, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(DrawLine(c[0], c[1], c[2], c[3], 0, 0x7FFF), 0);
    EXPECT_TRUE(Lit(0x7FFF).empty());
    EXPECT_EQ(DrawLine(0, 0, 5, 0, -3, 0x7FFF), 0);
    EXPECT_EQ(DrawLine(W - 1, H - 1, 0, 0, 0, 0x5555), W);   // the frame's diagonal corner to corner
    EXPECT_EQ(DrawLine(0, 0, 150, 0, 100, 0x6666), 0);       // wider than its own rows
}

}   // namespace
