// PicPut: dispatch, alpha gate, one-shots, clip geometry, wave helpers, probes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "datakit/picture.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/reference.h"
#include "shell/memory.h"

namespace {

// --- A table of probes: every slot records that it was called and the window.
struct Call {
    int slot, x, y, w, h;
    uintptr_t param;
    uint16_t* dest;
    int step, skipRows, skipCols, cols, rows, rowPhase;
    const void* rawSource;
    uint32_t zoomMode;
};
std::vector<Call> calls;
bool readZoomWord = false;   // zoom-path calls carry a pointer to the mode word

template <int N>
void Probe(int x, int y, int w, int h, uintptr_t param)
{
    Call c{N,           x,           y,       w,       h,           param,        PutDest, PutDestStep,
           PutSkipRows, PutSkipCols, PutCols, PutRows, PutRowPhase, PutRawSource, 0};
    if (readZoomWord) c.zoomMode = *reinterpret_cast<const uint32_t*>(param);
    calls.push_back(c);
}

template <size_t... I>
void FillProbes(std::index_sequence<I...>)
{
    ((BlitTable[I] = &Probe<(int)I>), ...);
}

class PutTest : public ::testing::Test {
protected:
    static constexpr int W = 80, H = 60;
    void SetUp() override
    {
        ASSERT_EQ(frame.Bind(565), 1);
        std::memcpy(saved, BlitTable, sizeof saved);
        calls.clear();
        // A 16-bit run-length picture and a raw one, both 10 x 8.
        datakit::Picture pic = datakit::RandomPicture(5, 10, 8);
        rle = datakit::EncodePicture(pic);
        ConvertRle16(rle.data(), nullptr, nullptr, nullptr);
        raw.assign(10 * 8, 0x1234);
        PutPalette = nullptr;
        WaveAmplitude = 0;
        WavePhase = 0;
    }
    void TearDown() override
    {
        std::memcpy(BlitTable, saved, sizeof saved);
        WaveAmplitude = 0;
        WavePhase = 0;
        PutPalette = nullptr;
    }
    void Probes() { FillProbes(std::make_index_sequence<256>()); }
    uint16_t* At(int x, int y) { return frame.Inner() + (size_t)y * frame.stride + x; }

    ref::GuardedFrame frame{W, H, 20};
    BlitFunc saved[256];
    std::vector<uint8_t> rle;
    std::vector<uint16_t> raw;
};

TEST_F(PutTest, TableHoldsTheKernelSlotsAndNoStrays)
{
    // Slots this file's blitters own are always there; any other filled slot
    // must be one the mode table names.
    for (int s : {64, 65, 68, 69}) EXPECT_NE(BlitTable[s], nullptr) << s;
    for (unsigned s = 0; s < 256; ++s)
        if (BlitTable[s]) {
            EXPECT_TRUE(ref::SlotHasBlitter(s)) << "stray slot " << s;
        }
    // FillBlitTable again stores the same content.
    BlitFunc before[256];
    std::memcpy(before, BlitTable, sizeof before);
    FillBlitTable();
    EXPECT_EQ(std::memcmp(before, BlitTable, sizeof before), 0);
}

TEST_F(PutTest, ModeSelectsTheSlot)
{
    Probes();
    struct Case {
        bool isRle;
        uint32_t mode;
        int alpha;
        int slot;
    };
    const Case cases[] = {
        {true, PUT_COPY, 0, 0},
        {true, PUT_MIRROR | PUT_FLIP, 0, 3},
        {true, PUT_ADD | PUT_FLIP, 0, 6},   // an empty slot in the real table
        {true, PUT_SUB | PUT_MIRROR, 0, 45},
        {true, PUT_ALPHA + PUT_FADE, 0, 28},   // the fade ignores the gate
        {true, PUT_ALPHA | PUT_MIRROR, 7, 21},
        {true, PUT_ALPHA | PUT_FLIP, 16, 2},   // above 15: a plain copy keeping the bits
        {true, PUT_ALPHA | PUT_MIRROR, 99, 1},
        {false, PUT_COPY, 0, 64},
        {false, PUT_ADD | PUT_MIRROR, 0, 69},
        {false, PUT_ALPHA, 3, 84},
        {false, PUT_ALPHA | PUT_MIRROR, 16, 65},   // raw above 15: the copy without its key
        {false, PUT_FLIP, 0, 66},
        {false, 0x3F, 0, 64 + 0x3F},   // the highest slot of this path
    };
    for (const Case& c : cases) {
        calls.clear();
        PutSource = c.isRle ? (const void*)rle.data() : (const void*)raw.data();
        AlphaLevel = c.alpha;
        PicPut(5, 5, 10, 8, c.mode, 77);
        ASSERT_EQ(calls.size(), 1u) << std::hex << c.mode;
        EXPECT_EQ(calls[0].slot, c.slot) << std::hex << c.mode;
        EXPECT_EQ(calls[0].param, 77u);
        EXPECT_EQ(AlphaLevel, 0);
    }
}

TEST_F(PutTest, AlphaGateAndOneShots)
{
    Probes();
    PutSource = rle.data();
    for (int level : {0, -4}) {
        calls.clear();
        AlphaLevel = level;
        RgbOffset = RgbOffsets{3, 4, 5};
        PicPut(5, 5, 10, 8, PUT_ALPHA, 0);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(AlphaLevel, 0);
        EXPECT_EQ(RgbOffset.b, 0);
    }
    // Wholly outside the clip: nothing called, one-shots reset all the same.
    const int pos[4][2] = {{-10, 5}, {W, 5}, {5, -8}, {5, H}};
    for (auto& p : pos) {
        calls.clear();
        AlphaLevel = 9;
        RgbOffset = RgbOffsets{1, 2, 3};
        PicPut(p[0], p[1], 10, 8, PUT_ALPHA, 0);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(AlphaLevel, 0);
        EXPECT_EQ(RgbOffset.r, 0);
    }
    // Zero or negative sizes draw nothing.
    calls.clear();
    PicPut(5, 5, 0, 8, PUT_COPY, 0);
    PicPut(5, 5, 10, -1, PUT_COPY, 0);
    EXPECT_TRUE(calls.empty());
    // The zoom path: no clip, no reset, a pointer to the mode word.
    calls.clear();
    AlphaLevel = 6;
    RgbOffset = RgbOffsets{1, 2, 3};
    readZoomWord = true;
    PicPut(-500, -500, 10, 8, PUT_ZOOM | PUT_TINT | PUT_MIRROR, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].slot, 0x90);
    EXPECT_EQ(calls[0].zoomMode, (uint32_t)(PUT_RLE | PUT_ZOOM | PUT_TINT | PUT_MIRROR));
    EXPECT_EQ(calls[0].x, -500);
    EXPECT_EQ(AlphaLevel, 6);
    EXPECT_EQ(RgbOffset.g, 2);
    calls.clear();
    PicPut(0, 0, 10, 8, 0x100, 0);   // effect 256: nothing, nothing reset
    PicPut(0, 0, 10, 8, 0x40000000u | PUT_INDEXED, 0);
    readZoomWord = false;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].slot, 0xC0);
    EXPECT_EQ(AlphaLevel, 6);
    AlphaLevel = 0;
    RgbOffset = RgbOffsets{0, 0, 0};
}

TEST_F(PutTest, PaletteMakesARunLengthPictureRaw)
{
    Probes();
    const uint16_t palette[256] = {};
    PutSource = rle.data();
    PutPalette = palette;
    PicPut(3, 4, 10, 8, PUT_COPY, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].slot, 64);
    EXPECT_EQ(calls[0].rawSource, rle.data());
}

TEST_F(PutTest, ClipGeometry)
{
    Probes();
    PutSource = rle.data();
    SetClip(10, 10, 50, 40);   // 40 x 30

    // Exactly as wide as the clip at its left edge: drawn whole.
    calls.clear();
    PicPut(10, 12, 40, 5, PUT_COPY, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cols, 40);
    EXPECT_EQ(calls[0].skipCols, 0);

    // Taller than the clip, both ends out, flipped: rows are the clip's rows and
    // the rows skipped are those cut off below.
    calls.clear();
    const int y = 4, h = 50;   // rows 4..53, clip rows 10..39
    PicPut(12, y, 8, h, PUT_FLIP, 0);
    ASSERT_EQ(calls.size(), 1u);
    const Call& f = calls[0];
    EXPECT_EQ(f.rows, 30);
    EXPECT_EQ(f.step, -frame.PitchBytes());
    EXPECT_EQ(f.dest, At(12, 39));
    EXPECT_EQ(f.skipRows, (y + h) - (10 + 30));   // picture row shown in the clip's bottom row
    EXPECT_EQ(f.y, 10);
    EXPECT_EQ(f.rowPhase, (10 + 480) % 3);

    // Unclipped flip covers the same rows as unflipped.
    calls.clear();
    PicPut(15, 20, 10, 8, PUT_FLIP, 0);
    PicPut(15, 20, 10, 8, PUT_COPY, 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].dest, At(15, 27));
    EXPECT_EQ(calls[0].skipRows, 0);
    EXPECT_EQ(calls[1].dest, At(15, 20));
    EXPECT_EQ(calls[1].step, frame.PitchBytes());

    // Raw, mirrored, cut at the left: the first source column is w - 1 - cut.
    calls.clear();
    PutSource = raw.data();
    PicPut(7, 11, 10, 8, PUT_MIRROR, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].skipCols, 10 - 1 - 3);
    EXPECT_EQ(calls[0].rawSource, raw.data() + 6);
    EXPECT_EQ(calls[0].cols, 7);
    EXPECT_EQ(calls[0].x, 10);
    EXPECT_EQ(calls[0].w, 10);
    SetClip(0, 0, W, H);
}

TEST_F(PutTest, ClipSetters)
{
    EXPECT_EQ(SetClip(-5, -5, 700, 500), 1);
    EXPECT_EQ(ClipRect.left, 0);
    EXPECT_EQ(ClipRect.top, 0);
    EXPECT_EQ(ClipRect.width, W);
    EXPECT_EQ(ClipRect.height, H);
    RECT r{3, 4, W + 1, 20};
    EXPECT_EQ(SetClipRect(&r), 0);
    EXPECT_EQ(ClipRect.width, W);
    r = RECT{3, 4, W, 20};
    EXPECT_EQ(SetClipRect(&r), 1);
    EXPECT_EQ(ClipRect.left, 3);
    EXPECT_EQ(ClipRect.width, W - 3);
    EXPECT_EQ(ClipRect.height, 16);
    r = RECT{-1, 0, 5, 5};
    EXPECT_EQ(SetClipRect(&r), 0);
    // An inverted rectangle draws nothing.
    Probes();
    SetClip(30, 30, 20, 20);
    PutSource = rle.data();
    calls.clear();
    PicPut(25, 25, 10, 8, PUT_COPY, 0);
    EXPECT_TRUE(calls.empty());
    SetClip(0, 0, W, H);
}

TEST_F(PutTest, ClipBeyondTheFrameIsCutToIt)
{
    // A clip set directly (or by SetDrawTarget) larger than the frame never
    // lets a put outside it.
    Probes();
    PutSource = rle.data();
    ClipRect = ClipRectangle{-20, -20, W + 100, H + 100};
    calls.clear();
    PicPut(-5, H - 3, 10, 8, PUT_COPY, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].x, 0);
    EXPECT_EQ(calls[0].cols, 5);
    EXPECT_EQ(calls[0].rows, 3);
    SetClip(0, 0, W, H);
}

TEST_F(PutTest, WaveTableAndHelpers)
{
    for (int a = 1; a <= 15; ++a)
        for (int k = 0; k < 33; ++k) ASSERT_EQ(WaveTable[a - 1][k], ref::WaveEntry(a, k)) << a << "," << k;
    const int row15[11] = {0, 3, 6, 8, 10, 12, 14, 15, 15, 15, 14};
    for (int k = 0; k < 11; ++k) EXPECT_EQ(WaveTable[14][k], row15[k]);
    int counts[3] = {0, 0, 0};
    for (int k = 0; k < 33; ++k) counts[WaveTable[0][k] + 1]++;
    EXPECT_EQ(counts[0], 11);
    EXPECT_EQ(counts[2], 11);
    EXPECT_EQ(counts[1], 11);

    WaveAmplitude = 15;
    WavePhase = 0;
    EXPECT_EQ(WaveShift(0), 3);
    EXPECT_EQ(WaveShift(32), 0);
    WavePhase = 128;
    EXPECT_EQ(WaveShift(0), 0);   // entry (32 + 1) mod 33
    WaveAmplitude = 40;           // beyond the table: as 15
    EXPECT_EQ(WaveShift(1), 3);
    WaveAmplitude = -2;
    EXPECT_EQ(WaveShift(1), 0);
    WaveAmplitude = 3;
    WavePhase = 0;
    for (int i = 0; i < 33; ++i) AdvanceWavePhase();
    EXPECT_EQ(WavePhase, 0);
    AdvanceWavePhase();
    EXPECT_EQ(WavePhase, 4);
    WaveAmplitude = 0;
    AdvanceWavePhase();
    EXPECT_EQ(WavePhase, 4);

    // A row moved left of column 0 or right of the edge keeps only what is inside.
    uint16_t* row = At(0, 5);
    WaveRowWindow a = WaveCutRow(row, 0, 2, 10, -3, false);
    EXPECT_EQ(a.dest, row);
    EXPECT_EQ(a.first, 5);
    EXPECT_EQ(a.count, 7);
    WaveRowWindow m = WaveCutRow(row, 0, 2, 10, -3, true);
    EXPECT_EQ(m.dest, row);
    EXPECT_EQ(m.first, 2);
    EXPECT_EQ(m.count, 7);
    uint16_t* right = At(W - 4, 5);
    WaveRowWindow r = WaveCutRow(right, W - 4, 0, 4, 2, false);
    EXPECT_EQ(r.dest, right + 2);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.count, 2);
    WaveRowWindow rm = WaveCutRow(right, W - 4, 0, 4, 2, true);
    EXPECT_EQ(rm.first, 2);
    EXPECT_EQ(rm.count, 2);
    EXPECT_EQ(WaveCutRow(row, 0, 0, 3, -15, false).count, 0);
}

TEST_F(PutTest, ProbeRle)
{
    // 8-bit picture: row 0 = 5, key, key, 9; row 1 = alt x4.
    const uint8_t px[8] = {5, 1, 1, 9, 3, 3, 3, 3};
    int n = 0;
    void* p = EncodeRle(px, &n, 4, 2, 8);
    ASSERT_NE(p, nullptr);
    int out = 42;
    EXPECT_FALSE(ProbeRle(p, 0, 2, &out));
    EXPECT_EQ(out, 42);   // the row test leaves it
    EXPECT_TRUE(ProbeRle(p, 0, 0, &out));
    EXPECT_EQ(out, 5);
    EXPECT_TRUE(ProbeRle(p, 3, 0, &out));
    EXPECT_EQ(out, 9);
    out = 42;
    EXPECT_FALSE(ProbeRle(p, 1, 0, &out));
    EXPECT_EQ(out, 0);
    EXPECT_FALSE(ProbeRle(p, 2, 1, &out));
    EXPECT_FALSE(ProbeRle(p, 4, 0, &out));
    EXPECT_FALSE(ProbeRle(p, -1, 0, &out));
    EXPECT_FALSE(ProbeRle(p, 0, -1, &out));
    EXPECT_TRUE(ProbeRle(p, 3, 0, nullptr));
    MEM_FREE(p);
    const uint16_t wide[3] = {0x026B, 0x1357, 0x2468};
    p = EncodeRle(wide, &n, 3, 1, 16);
    EXPECT_TRUE(ProbeRle(p, 2, 0, &out));
    EXPECT_EQ(out, 0x2468);
    MEM_FREE(p);
}

TEST_F(PutTest, DrawTargetAndAddress)
{
    int rows[4] = {0, 200, 400, 600};
    ClipRectangle before = ClipRect;
    EXPECT_EQ(SetDrawTarget(rows, 30, 4, 200), 1);
    EXPECT_EQ(ScreenPitch, 200);
    EXPECT_EQ(RowOffsets[3], 600);
    EXPECT_EQ(ClipRect.width, 30);
    EXPECT_EQ(ScreenWidth, W);
    ASSERT_EQ(frame.Bind(565), 1);
    EXPECT_EQ(PixelAddress(3, 2), At(3, 2));
    EXPECT_EQ(PixelAddress(0, -1), nullptr);
    (void)before;
}

TEST_F(PutTest, InitRefusesUndrawableGeometry)
{
    std::vector<uint16_t> px(16);
    const uint16_t* kept = FramePixels;
    EXPECT_EQ(DrawKernelInitRaw(nullptr, 4, 4, 8), 0);
    EXPECT_EQ(DrawKernelInitRaw(px.data(), 4, 4, 6), 0);              // pitch below 2 x width
    EXPECT_EQ(DrawKernelInitRaw(px.data(), 4, kMaxRows + 1, 8), 0);   // more rows than RowOffsets
    EXPECT_EQ(DrawKernelInitRaw(px.data(), 0, 4, 8), 0);
    EXPECT_EQ(DrawKernelInitRaw(px.data(), 4, 4, 8, 777), 0);
    EXPECT_EQ(FramePixels, kept);
    EXPECT_EQ(ScreenWidth, W);
}

}   // namespace

// A raw bitmap may begin with the magic's value (here 5-6-5 white, or a 5-5-5
// pixel with bit 15 set). Unless its next words read as a run-length header it
// is drawn as the raw bitmap it is, and nothing past its end is read.
TEST(PutRecognition, RawBitmapStartingWithTheMagicIsDrawnRaw)
{
    for (int layout : {555, 565}) {
        ref::GuardedFrame frame(40, 30, 20);
        ASSERT_EQ(frame.Bind(layout), 1);
        frame.FillRandom(7);
        PutPalette = nullptr;
        WaveAmplitude = 0;
        const int w = 6, h = 5;
        // All white; then a bitmap whose depth word reads 16 but whose first
        // "row header" is no row length; then one with a too-long row.
        std::vector<std::vector<uint16_t>> bitmaps(3, std::vector<uint16_t>(w * h, 0xFFFF));
        bitmaps[1][1] = w, bitmaps[1][2] = h, bitmaps[1][3] = 16, bitmaps[1][4] = 2;
        bitmaps[2][1] = w, bitmaps[2][2] = h, bitmaps[2][3] = 8, bitmaps[2][4] = 0x7FFF;
        for (const auto& bitmap : bitmaps) {
            // An exact-size heap copy, so that a read past it is caught.
            std::unique_ptr<uint16_t[]> exact(new uint16_t[w * h]);
            std::memcpy(exact.get(), bitmap.data(), w * h * 2);
            PutSource = exact.get();
            PicPut(3, 4, w, h, PUT_COPY, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(frame.Inner()[(size_t)(4 + y) * frame.stride + 3 + x], bitmap[y * w + x])
                        << layout << " at " << x << "," << y;
            EXPECT_EQ(frame.GuardDamage(), "");
        }
    }
    PutSource = nullptr;
}
