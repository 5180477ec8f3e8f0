// Small goldens of the zoomed and indexed blitters: the sampling, box, mirror,
// flip, shear and clip cases, the member operations at their edges, the zoom
// mask rules, and the safe forms (refused scales, stale tables, masks that do
// not belong to the picture, the indexed put without a palette).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ge/ge.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_zoom.h"
#include "graphics/reference.h"
#include "shell/memory.h"

namespace {

constexpr int W = 200, H = 120;
constexpr uint16_t kBack = 0x0421;     // frame background, never a test pixel
constexpr uint16_t K = kColorKeyRaw;   // a transparent pixel in the pictures below

// A 16-bit run-length picture in the 5-5-5 layout from rows of stored pixels.
std::vector<uint8_t> Rle(int w, int h, const std::vector<uint16_t>& px)
{
    int bytes = 0;
    void* p = EncodeRle(px.data(), &bytes, (unsigned)w, (unsigned)h, 16);
    std::vector<uint8_t> out((uint8_t*)p, (uint8_t*)p + bytes);
    MEM_FREE(p);
    ConvertRle16(out.data(), nullptr, nullptr, nullptr);
    return out;
}
// Picture pixel (c, r) of a w-column picture: a distinct value per column and row.
uint16_t Pix(int c, int r) { return (uint16_t)(((r & 31) << 5) | ((c + 1) & 31) | 0x4000); }
std::vector<uint8_t> Ramp(int w, int h)
{
    std::vector<uint16_t> px((size_t)w * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) px[(size_t)r * w + c] = Pix(c, r);
    return Rle(w, h, px);
}

class ZoomGolden : public ::testing::Test {
protected:
    ref::GuardedFrame frame{W, H, 16};
    void SetUp() override
    {
        ASSERT_EQ(frame.Bind(555), 1);
        Clear();
        SetZoom(0, 0, 1024, 1024);
        ZoomMask = nullptr;
        ZoomSolidColor = 0;
        AlphaLevel = 0;
        RgbOffset = RgbOffsets{0, 0, 0};
        WaveAmplitude = 0;
        PutPalette = nullptr;
    }
    void TearDown() override
    {
        EXPECT_EQ(frame.GuardDamage(), "");
        SetZoom(0, 0, 1024, 1024);
        ZoomMask = nullptr;
        PutPalette = nullptr;
        SetClip(0, 0, W, H);
    }
    void Clear()
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) At(x, y) = kBack;
    }
    uint16_t& At(int x, int y) { return frame.Inner()[(size_t)y * frame.stride + x]; }
    void Put(const std::vector<uint8_t>& pic, int x, int y, uint32_t mode)
    {
        PutSource = pic.data();
        PicPut(x, y, RleWidth(pic.data()), RleHeight(pic.data()), mode, 0);
    }
    // Columns of row y that were written, as [first, last]; {-1, -1} when none.
    std::pair<int, int> Span(int y)
    {
        int a = -1, b = -1;
        for (int x = 0; x < W; ++x)
            if (At(x, y) != kBack) {
                if (a < 0) a = x;
                b = x;
            }
        return {a, b};
    }
    std::pair<int, int> Rows()
    {
        int a = -1, b = -1;
        for (int y = 0; y < H; ++y)
            if (Span(y).first >= 0) {
                if (a < 0) a = y;
                b = y;
            }
        return {a, b};
    }
};

// Source column of destination column x of row y, read back from the ramp.
int SourceColumn(uint16_t v) { return (v & 31) - 1; }
int SourceRow(uint16_t v) { return (v >> 5) & 31; }

TEST_F(ZoomGolden, Scale2048AboutAnchorColumn10)
{
    const auto pic = Ramp(20, 2);
    SetZoom(10, 0, 2048, 1024);
    Put(pic, 100, 10, PUT_ZOOM);
    EXPECT_EQ(Span(10), std::make_pair(90, 129));
    EXPECT_EQ(SourceColumn(At(110, 10)), 10);
    EXPECT_EQ(SourceColumn(At(111, 10)), 10);
    EXPECT_EQ(SourceColumn(At(90, 10)), 0);
    EXPECT_EQ(SourceColumn(At(129, 10)), 19);
}

TEST_F(ZoomGolden, SamplingTruncatesTheSourceIndex)
{
    struct Case {
        int w, scale;
        std::vector<int> cols;
    };
    const Case cases[] = {
        {9, 512, {0, 2, 4, 6, 8}},    // 9 columns become 5
        {3, 1536, {0, 0, 1, 2, 2}},   // 5 columns, one more than the box
        {4, 1024, {0, 1, 2, 3}},
        {5, 1, {0}},   // the smallest scale keeps column 0
    };
    for (const Case& c : cases) {
        Clear();
        const auto pic = Ramp(c.w, 1);
        SetZoom(0, 0, c.scale, 1024);
        Put(pic, 20, 5, PUT_ZOOM);
        ASSERT_EQ(Span(5), std::make_pair(20, 20 + (int)c.cols.size() - 1)) << "scale " << c.scale;
        for (size_t i = 0; i < c.cols.size(); ++i) EXPECT_EQ(SourceColumn(At(20 + (int)i, 5)), c.cols[i]);
    }
}

TEST_F(ZoomGolden, ScaleZeroIsOneAndNegativeScalesAreRefused)
{
    const auto pic = Ramp(30, 3);
    SetZoom(0, 0, 0, 1024);
    EXPECT_EQ(ZoomScaleX, 1);
    Put(pic, 40, 5, PUT_ZOOM);
    EXPECT_EQ(Span(5), std::make_pair(40, 40));
    Clear();
    for (auto s : {std::make_pair(-1024, 1024), std::make_pair(1024, -1), std::make_pair(INT32_MIN, INT32_MIN)}) {
        SetZoom(0, 0, s.first, s.second);
        Put(pic, 40, 5, PUT_ZOOM);
        Put(pic, 40, 5, PUT_ZOOM | PUT_ALPHA);
        EXPECT_EQ(Rows().first, -1) << s.first << "," << s.second;
    }
    // A refused scale leaves its table as last built (x: 1024 by the second call).
    EXPECT_EQ(ZoomBuiltScaleX, 1024);
    EXPECT_EQ(ZoomBuiltScaleY, 1024);
    EXPECT_EQ(ZoomColumnIndex[3], 3);
}

TEST_F(ZoomGolden, MirrorAt1024KeepsTheBox)
{
    const auto pic = Ramp(7, 1);
    SetZoom(2, 0, 1024, 1024);
    Put(pic, 50, 3, PUT_ZOOM | PUT_MIRROR);
    EXPECT_EQ(Span(3), std::make_pair(50, 56));
    for (int c = 0; c < 7; ++c) EXPECT_EQ(SourceColumn(At(50 + 7 - 1 - c, 3)), c);
}

TEST_F(ZoomGolden, FlipReflectsAboutTheAnchorRow)
{
    const auto pic = Ramp(3, 40);
    const int y = 10;
    SetZoom(0, 30, 1024, 1024);
    Put(pic, 5, y, PUT_ZOOM | PUT_FLIP);
    EXPECT_EQ(Rows(), std::make_pair(y + 20, y + 59));
    EXPECT_EQ(SourceRow(At(5, y + 30)), 29);
    EXPECT_EQ(SourceRow(At(5, y + 29)), 30);
    EXPECT_EQ(SourceRow(At(5, y + 59)), 0);
}

TEST_F(ZoomGolden, ShearLeansAboutTheScaledAnchorRow)
{
    const auto pic = Ramp(4, 21);
    for (int shear : {1024, -1024}) {
        Clear();
        SetZoomShear(0, 10, 1024, 1024, shear);   // scaled anchor row 10
        Put(pic, 60, 20, PUT_ZOOM);
        const int dir = shear > 0 ? 1 : -1;
        EXPECT_EQ(Span(20).first, 60 + 10 * dir) << shear;   // row 0
        EXPECT_EQ(Span(30).first, 60) << shear;              // the anchor row stays
        EXPECT_EQ(Span(40).first, 60 - 10 * dir) << shear;   // row 20
        EXPECT_EQ(SourceRow(At(Span(40).first, 40)), 20);
    }
    // Under a flip the lean follows the reflected rows: the anchor row stays.
    Clear();
    SetZoomShear(0, 10, 1024, 1024, 1024);
    Put(pic, 60, 20, PUT_ZOOM | PUT_FLIP);
    // Reflected about row 10: picture row 10 lands on 20 + 2 * 10 - 1 - 10 = 29.
    EXPECT_EQ(SourceRow(At(60, 29)), 10);
    EXPECT_EQ(Span(29).first, 60);
}

TEST_F(ZoomGolden, ClipRowsCutColumnsReachTheScreenEdges)
{
    const auto pic = Ramp(30, 30);
    SetClip(50, 40, 100, 80);
    // Wholly outside the clip: nothing.
    Put(pic, 0, 0, PUT_ZOOM);
    Put(pic, 150, 50, PUT_ZOOM);
    EXPECT_EQ(Rows().first, -1);
    // Crossing the clip's top and left edges: rows from the clip's top, columns
    // out to the screen's left edge.
    Put(pic, 30, 25, PUT_ZOOM);
    EXPECT_EQ(Rows(), std::make_pair(40, 54));
    EXPECT_EQ(Span(40), std::make_pair(30, 59));
    EXPECT_EQ(SourceRow(At(30, 40)), 15);
    // A picture inside the clip's columns but past the screen's right edge is
    // cut at the screen (the guard band stays).
    Clear();
    SetClip(0, 0, W, H);
    SetZoom(0, 0, 4096, 1024);
    Put(pic, W - 20, 10, PUT_ZOOM);
    EXPECT_EQ(Span(10), std::make_pair(W - 20, W - 1));
}

TEST_F(ZoomGolden, OneShotsAndWaveAreLeftAlone)
{
    const auto pic = Ramp(8, 8);
    AlphaLevel = 7;
    RgbOffset = RgbOffsets{3, -4, 5};
    WaveAmplitude = 9;
    WavePhase = 40;
    Put(pic, 10, 10, PUT_ZOOM | PUT_ALPHA);
    EXPECT_EQ(AlphaLevel, 7);
    EXPECT_EQ(RgbOffset.g, -4);
    EXPECT_EQ(WavePhase, 40);
    EXPECT_EQ(Span(10), std::make_pair(10, 17));   // no row moved by the wave
    WaveAmplitude = 0;
    // Effect values with no blitter draw nothing.
    Clear();
    Put(pic, 10, 10, PUT_ZOOM | PUT_FADE);
    Put(pic, 10, 10, 0x9C);
    EXPECT_EQ(Rows().first, -1);
}

// The member operations at the edges their tables name (5-5-5, one pixel).
TEST_F(ZoomGolden, MemberOperations)
{
    auto one = [](uint16_t v) { return Rle(1, 1, {v}); };
    auto lv = [](int r, int g, int b) { return (uint16_t)((r << 10) | (g << 5) | b); };
    struct Case {
        const char* name;
        uint32_t mode;
        uint16_t src, dst;
        int alpha, r, g, b;
        uint16_t want;
    };
    const Case cases[] = {
        {"copy", 0x80, lv(1, 2, 3), lv(9, 9, 9), 0, 0, 0, 0, lv(1, 2, 3)},
        // Red: 20 + 20 saturates at 31, then -10 gives 21 (the offset goes on the sum).
        {"add, negative red", 0x84, lv(20, 4, 0), lv(20, 4, 31), 0, -10, 0, 0, lv(21, 8, 31)},
        {"add, offsets clamp", 0x84, lv(0, 0, 0), lv(16, 16, 16), 0, 5, -40, 40, lv(21, 0, 31)},
        {"tint", 0x90, lv(31, 31, 31), lv(10, 10, 10), 0, 3, -20, 40, lv(13, 0, 31)},
        {"tint, no offsets", 0x90, lv(31, 31, 31), 0xFFFF, 0, 0, 0, 0, 0xFFFF},
        {"alpha 0", 0x94, lv(31, 31, 31), lv(0, 0, 0), 0, 0, 0, 0, lv(0, 0, 0)},
        {"alpha 15", 0x94, lv(31, 0, 7), lv(0, 9, 0), 15, 0, 0, 0, lv(31, 0, 7)},
        {"alpha 40 copies", 0x94, lv(31, 0, 7), lv(0, 9, 0), 40, 0, 0, 0, lv(31, 0, 7)},
        {"alpha -2 copies", 0x94, lv(31, 0, 7), lv(0, 9, 0), -2, 0, 0, 0, lv(31, 0, 7)},
        {"alpha 8", 0x94, lv(31, 31, 31), lv(0, 0, 0), 8, 0, 0, 0, lv(15, 15, 15)},
        {"solid", 0xA4, lv(31, 31, 31), lv(3, 3, 3), 0, 0, 0, 0, 0},
        {"grey", 0xA8, lv(0, 0, 0), lv(31, 31, 31), 0, 0, 0, 0, lv(23, 23, 23)},
        {"sub", 0xAC, lv(10, 2, 0), lv(20, 20, 20), 0, 0, 30, -5, lv(10, 0, 20)},
    };
    for (const Case& c : cases) {
        const auto pic = one(c.src);
        At(5, 5) = c.dst;
        AlphaLevel = c.alpha;
        RgbOffset = RgbOffsets{c.r, c.g, c.b};
        Put(pic, 5, 5, c.mode);
        EXPECT_EQ(At(5, 5), c.want) << c.name;
    }
    ZoomSolidColor = lv(4, 5, 6);
    const auto pic = one(lv(31, 31, 31));
    Put(pic, 5, 5, PUT_ZOOM | PUT_SOLID);
    EXPECT_EQ(At(5, 5), lv(4, 5, 6));
}

// ZoomMask: per-pixel alpha and light from a picture with the same runs.
TEST_F(ZoomGolden, ZoomMaskRules)
{
    const uint16_t white = 0x7FFF;
    // Source pixels: white, and one whose low five bits are 3.
    const auto src = Rle(4, 1, {white, white, white, 0x7C03});
    // Mask pixels: low five bits 31, 0, 1, 31.
    const auto mask = Rle(4, 1, {0x001F, 0x0000, 0x0001, 0x001F});
    ZoomMask = mask.data();
    AlphaLevel = 0;   // the mask decides, not AlphaLevel
    Put(src, 10, 10, PUT_ZOOM | PUT_ALPHA);
    EXPECT_EQ(At(10, 10), white);   // 31: copied
    EXPECT_EQ(At(11, 10), kBack);   // 0: left
    EXPECT_EQ(At(12, 10), kBack);   // 1: level 0, left
    EXPECT_EQ(At(13, 10), kBack);   // low bits 3 in the source: never drawn
    // Light map: the mask's channel values are added to the destination.
    const auto light = Rle(4, 1, {(uint16_t)((2 << 10) | (3 << 5) | 31), 0, 0x7FFF, 0});
    ZoomMask = light.data();
    At(20, 10) = (uint16_t)((10 << 10) | (10 << 5) | 10);
    RgbOffset = RgbOffsets{-31, -31, -31};   // ignored while the mask serves
    Put(src, 20, 10, PUT_ZOOM | PUT_TINT);
    EXPECT_EQ(At(20, 10), (uint16_t)((12 << 10) | (13 << 5) | 31));
    EXPECT_EQ(At(21, 10), kBack);    // a zero mask pixel adds nothing
    EXPECT_EQ(At(22, 10), 0x7FFF);   // a white one makes white
    ZoomMask = nullptr;
}

// A mask that does not belong to the picture (other size, other runs, an
// 8-bit picture) is not used: the put takes AlphaLevel / RgbOffset.
TEST_F(ZoomGolden, AForeignMaskIsIgnored)
{
    const uint16_t white = 0x7FFF;
    const auto src = Rle(4, 2, {white, white, white, white, white, white, white, white});
    const std::vector<std::vector<uint8_t>> foreign = {
        Rle(5, 2, std::vector<uint16_t>(10, 0x001F)),                             // wider
        Rle(4, 1, std::vector<uint16_t>(4, 0x001F)),                              // shorter
        Rle(4, 2, {0x001F, K, 0x001F, 0x001F, 0x001F, 0x001F, 0x001F, 0x001F}),   // other runs
    };
    for (const auto& m : foreign) {
        Clear();
        ZoomMask = m.data();
        AlphaLevel = 0;
        Put(src, 10, 10, PUT_ZOOM | PUT_ALPHA);
        EXPECT_EQ(Rows().first, -1);   // AlphaLevel 0: nothing
        AlphaLevel = 15;
        Put(src, 10, 10, PUT_ZOOM | PUT_ALPHA);
        EXPECT_EQ(At(11, 10), white);
        EXPECT_EQ(At(13, 11), white);
    }
    EXPECT_FALSE(ZoomMaskMatches(nullptr, src.data()));
    EXPECT_TRUE(ZoomMaskMatches(src.data(), src.data()));
    ZoomMask = nullptr;
}

// Code that writes the scales directly (as the GE act-sequence player does)
// gets the pixel mapping of the values it wrote: the tables are brought up to
// date by the put.
TEST_F(ZoomGolden, StaleTablesAreRebuiltAtDrawTime)
{
    const auto pic = Ramp(10, 1);
    SetZoom(0, 0, 1024, 1024);
    ZoomScaleX = 2048;   // no SetZoom
    Put(pic, 10, 4, PUT_ZOOM);
    EXPECT_EQ(Span(4), std::make_pair(10, 29));
    for (int j = 0; j < 20; ++j) EXPECT_EQ(SourceColumn(At(10 + j, 4)), j / 2) << j;
    EXPECT_EQ(ZoomBuiltScaleX, 2048);
    // Alternating scales rebuild each time they change.
    for (int s : {1024, 512, 1024}) {
        Clear();
        ZoomScaleX = s;
        Put(pic, 10, 4, PUT_ZOOM);
        EXPECT_EQ(Span(4).second, 10 + (10 * s + 1023) / 1024 - 1) << s;
    }
}

// The tables hold exactly the truncated quotients, whatever the scale or
// shear, also when scales come back after others (kept tables) and when
// more scales pass than are kept.
TEST_F(ZoomGolden, TablesHoldTheTruncatedQuotients)
{
    const int scales[] = {1, 3, 7, 1000, 1023, 1024, 1025, 2048, 5000, 1 << 30, INT32_MAX, 870, 3, 1024, 7, 9999};
    const int shears[] = {1, -1, 1023, -1025, 1024, -1024, 4097, INT32_MAX, INT32_MIN, -3, 1023};
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < sizeof scales / sizeof scales[0]; ++i) {
            const int sx = scales[i], sy = scales[(i + 5) % (sizeof scales / sizeof scales[0])];
            const int shear = shears[i % (sizeof shears / sizeof shears[0])];
            SetZoomShear(0, 0, sx, sy, shear);
            for (int j = 0; j < kZoomTableSize; ++j) {
                ASSERT_EQ(ZoomColumnIndex[j], (int)((int64_t)j * 1024 / sx)) << sx << " " << j;
                ASSERT_EQ(ZoomRowIndex[j], (int)((int64_t)j * 1024 / sy)) << sy << " " << j;
                int64_t v = (int64_t)shear * j / 1024;
                v = v > (1 << 28) ? (1 << 28) : v < -(1 << 28) ? -(1 << 28) : v;
                ASSERT_EQ(ZoomShearTable[j], (int)v) << shear << " " << j;
            }
        }
    }
}

// The indexed blitter: unscaled, through PutPalette, clipped to ClipRect.
TEST_F(ZoomGolden, IndexedPut)
{
    // 8-bit rows: 5, key, key, 6, 7 / 8, 9, key, 10, key.
    const std::vector<uint16_t> idx = {5, 1, 1, 6, 7, 8, 9, 1, 10, 1};
    const std::vector<uint8_t> idxBytes(idx.begin(), idx.end());
    int bytes = 0;
    void* p = EncodeRle(idxBytes.data(), &bytes, 5, 2, 8);
    ASSERT_NE(p, nullptr);
    std::vector<uint8_t> pic((uint8_t*)p, (uint8_t*)p + bytes);
    MEM_FREE(p);
    std::vector<uint16_t> pal(256);
    for (int i = 0; i < 256; ++i) pal[i] = (uint16_t)(0x1000 + i);
    PutSource = pic.data();
    // No palette: nothing.
    PicPut(10, 10, 5, 2, PUT_INDEXED, 0);
    EXPECT_EQ(Rows().first, -1);
    PutPalette = pal.data();
    AlphaLevel = 3;
    PicPut(10, 10, 5, 2, PUT_INDEXED, 0);
    EXPECT_EQ(AlphaLevel, 3);   // zoom path: no reset
    const uint16_t B = kBack;
    auto row = [&](int y, int x) {
        std::vector<uint16_t> v;
        for (int i = 0; i < 5; ++i) v.push_back(At(x + i, y));
        return v;
    };
    EXPECT_EQ(row(10, 10), (std::vector<uint16_t>{0x1005, B, B, 0x1006, 0x1007}));
    EXPECT_EQ(row(11, 10), (std::vector<uint16_t>{0x1008, 0x1009, B, 0x100A, B}));
    // Mirrored: the gaps in the same places, reversed.
    PicPut(30, 10, 5, 2, PUT_INDEXED | PUT_MIRROR, 0);
    EXPECT_EQ(row(10, 30), (std::vector<uint16_t>{0x1007, 0x1006, B, B, 0x1005}));
    EXPECT_EQ(row(11, 30), (std::vector<uint16_t>{B, 0x100A, B, 0x1009, 0x1008}));
    // Flipped: rows from the bottom up, the box in place.
    PicPut(50, 10, 5, 2, PUT_INDEXED | PUT_FLIP, 0);
    EXPECT_EQ(row(11, 50), (std::vector<uint16_t>{0x1005, B, B, 0x1006, 0x1007}));
    // Clipped to ClipRect's columns (unlike the zoomed modes).
    SetClip(72, 0, 74, H);
    PicPut(70, 10, 5, 2, PUT_INDEXED, 0);
    EXPECT_EQ(row(10, 70), (std::vector<uint16_t>{B, B, B, 0x1006, B}));
    SetClip(0, 0, W, H);
    // Off the screen's edges: the guard band stays (TearDown checks it).
    PicPut(-3, -1, 5, 2, PUT_INDEXED, 0);
    PicPut(W - 2, H - 1, 5, 2, PUT_INDEXED | PUT_MIRROR | PUT_FLIP, 0);
    EXPECT_EQ(At(0, 0), 0x100A);
    EXPECT_EQ(At(W - 1, H - 1), 0x100A);
    PutPalette = nullptr;
}

}   // namespace
