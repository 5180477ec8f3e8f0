// Exact values of the channel arithmetic, the blend levels, the fade ramps,
// the wave and the span operations, against numbers worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "datakit/picture.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_blit.h"
#include "graphics/picput_tile.h"

namespace {

// A bound frame of one colour and helpers to put small pictures on it.
struct Canvas {
    int w, h;
    std::vector<uint16_t> px;
    Canvas(int layout, int width, int height, uint16_t fill) : w(width), h(height), px((size_t)width * height, fill)
    {
        EXPECT_EQ(DrawKernelInitRaw(px.data(), w, h, 2 * w, layout), 1);
        AlphaLevel = 0;
        RgbOffset = RgbOffsets{0, 0, 0};
        WaveAmplitude = 0;
        WavePhase = 0;
    }
    uint16_t at(int x, int y) const { return px[(size_t)y * w + x]; }
};

// A run-length picture in the display layout from display pixels (the keys
// given in stored form stay keys).
std::vector<uint8_t> Rle(int w, int h, const std::vector<uint16_t>& display)
{
    datakit::Picture p;
    p.width = w;
    p.height = h;
    p.pixels = display;
    std::vector<uint8_t> bytes = datakit::EncodePicture(p);
    EXPECT_EQ(ValidateRle(bytes.data(), bytes.size()), bytes.size());
    return bytes;
}

uint16_t PutOne(int layout, uint16_t src, uint16_t dst, uint32_t mode, RgbOffsets offset = {0, 0, 0}, int alpha = 0)
{
    Canvas c(layout, 4, 1, dst);
    std::vector<uint8_t> pic = Rle(1, 1, {src});
    PutSource = pic.data();
    RgbOffset = offset;
    AlphaLevel = alpha;
    PicPut(1, 0, 1, 1, mode, 0);
    EXPECT_EQ(c.at(0, 0), dst);
    EXPECT_EQ(c.at(2, 0), dst);
    return c.at(1, 0);
}

TEST(BlendValues, ChannelArithmetic)
{
    struct Case {
        int layout;
        uint16_t s, d;
        uint32_t mode;
        RgbOffsets o;
        uint16_t want;
    } cases[] = {
        {555, 0x7C00, 0x4210, PUT_ADD, {0, 0, 0}, 0x7E10},
        {555, 0x4210, 0x4210, PUT_ADD, {0, 0, 0}, 0x7FFF},
        {565, 0xF800, 0x8410, PUT_ADD, {0, 0, 0}, 0xFC10},
        {565, 0x8410, 0x8410, PUT_ADD, {0, 0, 0}, 0xFFDF},
        {555, 0x0000, 0x4210, PUT_ADD, {5, -3, 40}, 0x561F},   // source clamped first, then added
        {555, 0x0000, 0x4210, PUT_ADD | PUT_MIRROR, {5, -3, 40}, 0x561F},
        {555, 0x8000, 0x0000, PUT_ADD, {0, 0, 0}, 0x0000},    // bit 15 comes out 0
        {555, 0x1234, 0x7FFF, PUT_GREY, {0, 0, 0}, 0x5EF7},   // level 23
        {565, 0x1234, 0xFFDF, PUT_GREY, {0, 0, 0}, 0xBDD7},
        {555, 0x1234, 0x7C00, PUT_GREY, {0, 0, 0}, 0x1CE7},   // pure red: level 7
        {555, 0x1234, 0x4210, PUT_TINT, {-31, -31, -31}, 0x0000},
        {555, 0x1234, 0x4210, PUT_TINT, {31, 31, 31}, 0x7FFF},
        {555, 0x1234, 0x4210, PUT_TINT, {3, -20, 0}, 0x4C10},   // 19, 0, 16
        {555, 0x4210, 0x4210, PUT_SUB, {0, 0, 0}, 0x0000},
        {555, 0x4210, 0x2108, PUT_SUB, {0, 0, 0}, 0x0000},                // clamps at 0
        {555, 0x2108, 0x5294, PUT_SUB, {0, 0, 0}, 0x318C},                // 20 - 8 = 12
        {555, 0x2108, 0x5294, PUT_SUB, {8, 8, 8}, 0x1084},                // 20 - 16: the source offset
        {555, 0x2108, 0x5294, PUT_SUB | PUT_MIRROR, {8, 8, 8}, 0x5294},   // 28 - 8: the destination offset
    };
    for (const Case& c : cases)
        EXPECT_EQ(PutOne(c.layout, c.s, c.d, c.mode, c.o), c.want)
            << c.layout << " mode " << c.mode << " s " << std::hex << c.s << " d " << c.d;
}

TEST(BlendValues, TintWithoutOffsetDoesNothingAndKeepsThePhase)
{
    Canvas c(555, 12, 1, 0x4210);
    std::vector<uint8_t> pic = Rle(1, 1, {0x1234});
    PutSource = pic.data();
    WaveAmplitude = 5;
    WavePhase = 8;
    PicPut(4, 0, 1, 1, PUT_TINT, 0);
    EXPECT_EQ(std::count(c.px.begin(), c.px.end(), 0x4210), 12);
    EXPECT_EQ(WavePhase, 8);
    RgbOffset = RgbOffsets{1, 0, 0};
    PicPut(4, 0, 1, 1, PUT_TINT, 0);
    EXPECT_EQ(c.at(4 + 3, 0), 0x4610);   // moved by entry 3 of amplitude 5
    EXPECT_EQ(WavePhase, 12);
    WaveAmplitude = 0;
}

TEST(BlendValues, BlendLevels)
{
    ASSERT_EQ(DetectPixelFormatDesc(nullptr), 1);   // 5-5-5
    for (int k = 1; k <= 14; ++k) {
        EXPECT_EQ(BlendLevel(0, 0, k), 0u) << k;
        EXPECT_EQ(BlendLevel(0x7FFF, 0x7FFF, k), 0x6B5Au) << k;   // 15 + 7 + 3 + 1 = 26
    }
    EXPECT_EQ(BlendLevel(0x1234, 0x4321, 0), 0x4321u);
    EXPECT_EQ(BlendLevel(0x1234, 0x4321, 15), 0x1234u);
    // Level 1: 1/16 of white over black is level 1; level 8 half of 31 is 15.
    EXPECT_EQ(BlendLevel(0x7FFF, 0, 1), 0x0421u);
    EXPECT_EQ(BlendLevel(0x7FFF, 0, 8), 0x3DEFu);
    EXPECT_EQ(BlendLevel(0, 0x7FFF, 8), 0x2D6Bu);   // 7 + 3 + 1 = 11 of the destination
    // A pair blends exactly as its two pixels alone, at every level, both layouts.
    for (int layout : {555, 565}) {
        std::vector<uint16_t> px(4);
        ASSERT_EQ(DrawKernelInitRaw(px.data(), 2, 2, 4, layout), 1);
        datakit::Rng rng(layout);
        for (int i = 0; i < 2000; ++i) {
            const uint32_t s = (rng.Next() & 0xFFFF) | (rng.Next() & 0xFFFF) << 16;
            const uint32_t d = (rng.Next() & 0xFFFF) | (rng.Next() & 0xFFFF) << 16;
            const int k = rng.Range(0, 15);
            const uint32_t pair = BlendLevel(s, d, k);
            EXPECT_EQ(pair & 0xFFFF, BlendLevel(s & 0xFFFF, d & 0xFFFF, k));
            EXPECT_EQ(pair >> 16, BlendLevel(s >> 16, d >> 16, k));
        }
    }
}

// Alpha members: level 15 copies, 1 adds 1/16; the raw member runs one level lower.
TEST(BlendValues, AlphaLevelsOfTheMembers)
{
    EXPECT_EQ(PutOne(555, 0x1234, 0x4321, PUT_ALPHA, {}, 15), 0x1234);
    EXPECT_EQ(PutOne(555, 0x7FFF, 0x0000, PUT_ALPHA, {}, 1), 0x0421);
    EXPECT_EQ(PutOne(555, 0x7FFF, 0x0000, PUT_ALPHA | PUT_MIRROR, {}, 8), 0x3DEF);

    Canvas c(555, 3, 1, 0x0000);
    const uint16_t raw[3] = {0x7FFF, (uint16_t)ColorKey, 0x7FFF};
    PutSource = raw;
    AlphaLevel = 1;
    PicPut(0, 0, 3, 1, PUT_ALPHA, 0);
    EXPECT_EQ(c.at(0, 0), 0x0000);   // level 0: nothing
    AlphaLevel = 15;
    PicPut(0, 0, 3, 1, PUT_ALPHA, 0);
    EXPECT_EQ(c.at(0, 0), 0x6739);   // 14/16 of white: 15 + 7 + 3 = 25
    EXPECT_EQ(c.at(1, 0), 0x0000);   // the key pixel is never written
    EXPECT_EQ(c.at(2, 0), 0x6739);
}

// The fade of a 16-row picture: N = 2, row r at level 15 - (r + 1) / 2; with
// the top 10 rows clipped away the first drawn row (row 10) is at level 10.
TEST(BlendValues, RunLengthFadeRamp)
{
    const int levels[16] = {15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 7};
    for (int top : {0, 10}) {
        Canvas c(555, 1, 26, 0x0000);
        std::vector<uint8_t> pic = Rle(1, 16, std::vector<uint16_t>(16, 0x7FFF));
        PutSource = pic.data();
        SetClip(0, top, 1, 26);
        PicPut(0, 0, 1, 16, PUT_ALPHA | PUT_FADE, 0);
        for (int r = 0; r < 16; ++r)
            EXPECT_EQ(c.at(0, r), r < top ? 0 : BlendLevel(0x7FFF, 0, levels[r])) << "row " << r << " top " << top;
        EXPECT_EQ(c.at(0, 16), 0);
    }
    // 15 rows (N = 1): no row is copied, row 0 is at 14, the last reaches 0.
    Canvas c(555, 1, 15, 0x1234);
    std::vector<uint8_t> pic = Rle(1, 15, std::vector<uint16_t>(15, 0x7FFF));
    PutSource = pic.data();
    PicPut(0, 0, 1, 15, PUT_ALPHA | PUT_FADE, 0);
    EXPECT_EQ(c.at(0, 0), BlendLevel(0x7FFF, 0x1234, 14));
    EXPECT_EQ(c.at(0, 13), BlendLevel(0x7FFF, 0x1234, 1));
    EXPECT_EQ(c.at(0, 14), 0x1234);
}

// Raw fade of height 40 (N = 3): visible rows by threes at 15, 14, ...; a cut
// top does not change the first drawn row's level.
TEST(BlendValues, RawFadeRamp)
{
    for (int y : {0, -7}) {
        Canvas c(565, 2, 40, 0x0000);
        std::vector<uint16_t> raw(2 * 40, 0x1234);
        raw[0] = 0xFFDF;   // only the first pixel counts
        PutSource = raw.data();
        PicPut(0, y, 2, 40, PUT_FADE, 0);
        const int visible = 40 + y;
        for (int v = 0; v < visible; ++v)
            for (int col = 0; col < 2; ++col)
                EXPECT_EQ(c.at(col, v), BlendLevel(0xFFDF, 0, 15 - v / 3)) << "row " << v << " y " << y;
    }
}

TEST(BlendValues, EightBitPicturesDrawNothing)
{
    datakit::Picture p;
    p.width = 2;
    p.height = 1;
    p.depth = 8;
    p.pixels = {5, 6};
    std::vector<uint8_t> pic = datakit::EncodePicture(p);
    for (uint32_t mode : {0x00u, 0x01u, 0x04u, 0x14u, 0x15u, 0x1Cu, 0x24u, 0x28u, 0x2Cu}) {
        Canvas c(555, 4, 1, 0x1111);
        const uint32_t colour = 0x7FFF7FFF;
        PutSource = pic.data();
        AlphaLevel = 8;
        WaveAmplitude = 3;
        WavePhase = 0;
        PicPut(1, 0, 2, 1, mode, reinterpret_cast<uintptr_t>(&colour));
        for (int x = 0; x < 4; ++x) EXPECT_EQ(c.at(x, 0), 0x1111);
        // The blend members move the wave on all the same; the others do not.
        const bool blend = mode == 0x14 || mode == 0x15 || mode == 0x1C;
        EXPECT_EQ(WavePhase, blend ? 4 : 0) << "mode " << mode;
    }
    WaveAmplitude = 0;
}

// Amplitude 15, phase 0: drawn row 0 moves 3 right, drawn row 16 one left;
// PutRle moves the phase on, PutRleMirror keeps it; 33 puts come back round.
TEST(BlendValues, Wave)
{
    Canvas c(555, 40, 20, 0x0000);
    std::vector<uint8_t> pic = Rle(1, 17, std::vector<uint16_t>(17, 0x7FFF));
    PutSource = pic.data();
    WaveAmplitude = 15;
    WavePhase = 0;
    PicPut(20, 0, 1, 17, PUT_COPY, 0);
    EXPECT_EQ(c.at(23, 0), 0x7FFF);
    EXPECT_EQ(c.at(19, 16), 0x7FFF);
    EXPECT_EQ(WavePhase, 4);
    PicPut(20, 0, 1, 17, PUT_MIRROR, 0);
    EXPECT_EQ(WavePhase, 4);
    for (int i = 0; i < 32; ++i) PicPut(20, 0, 1, 17, PUT_ALPHA, 0);
    EXPECT_EQ(WavePhase, 4);   // alpha 0 draws nothing and does not reach the blitter
    for (int i = 0; i < 33; ++i) {
        AlphaLevel = 8;
        PicPut(20, 0, 1, 17, PUT_ALPHA, 0);
    }
    EXPECT_EQ(WavePhase, 4);
    WaveAmplitude = 0;
}

// Rows moved left of column 0 or right of the last column are cut there; a
// frame inside a larger buffer keeps its neighbours untouched.
TEST(BlendValues, WaveNeverLeavesTheFrame)
{
    const int W = 8, H = 33, G = 20, stride = W + 2 * G;
    std::vector<uint16_t> buf((size_t)stride * (H + 2 * G), 0xBEEF);
    uint16_t* frame = buf.data() + (size_t)G * stride + G;
    ASSERT_EQ(DrawKernelInitRaw(frame, W, H, 2 * stride, 565), 1);
    std::vector<uint8_t> pic = Rle(W, H, std::vector<uint16_t>((size_t)W * H, 0x1234));
    for (uint32_t mode : {0x00u, 0x01u, 0x04u, 0x14u, 0x1Cu, 0x24u, 0x28u, 0x2Du}) {
        for (int phase = 0; phase <= 128; phase += 4) {
            const uint32_t colour = 0x1111;
            PutSource = pic.data();
            AlphaLevel = 9;
            RgbOffset = RgbOffsets{3, 3, 3};
            WaveAmplitude = 15;
            WavePhase = phase;
            PicPut(0, 0, W, H, mode, reinterpret_cast<uintptr_t>(&colour));
        }
    }
    WaveAmplitude = 0;
    for (int y = 0; y < H + 2 * G; ++y)
        for (int x = 0; x < stride; ++x) {
            const bool inside = x >= G && x < G + W && y >= G && y < G + H;
            if (!inside) {
                ASSERT_EQ(buf[(size_t)y * stride + x], 0xBEEF) << x << "," << y;
            }
        }
}

// A solid silhouette writes the low half of the colour word, also from an odd
// pixel address; pairs of a long part take the whole word.
TEST(BlendValues, SolidColourWord)
{
    Canvas c(555, 16, 1, 0x0000);
    std::vector<uint8_t> pic = Rle(3, 1, {1, 2, 3});
    const uint32_t colour = 0x7C007C00;
    for (int x : {0, 1, 2, 3}) {
        PutSource = pic.data();
        PicPut(x, 0, 3, 1, PUT_SOLID, reinterpret_cast<uintptr_t>(&colour));
        EXPECT_EQ(c.at(x, 0), 0x7C00);
        EXPECT_EQ(c.at(x + 2, 0), 0x7C00);
    }
    // Unequal halves (only FillGreen has them): after an alignment pixel, each
    // pixel on the upper half of an aligned word gets the high half.
    Canvas d(555, 16, 1, 0x0000);
    std::vector<uint8_t> wide = Rle(7, 1, std::vector<uint16_t>(7, 1));
    const uint32_t split = 0x22221111;
    const int base = (reinterpret_cast<uintptr_t>(d.px.data()) & 3) ? 1 : 0;   // first aligned pixel
    for (uint32_t mode : {0x24u, 0x25u}) {
        for (int x : {base, base + 1}) {
            std::fill(d.px.begin(), d.px.end(), 0);
            PutSource = wide.data();
            PicPut(x, 0, 7, 1, mode, reinterpret_cast<uintptr_t>(&split));
            for (int i = 0; i < 7; ++i) {
                const bool upper = ((x + i - base) & 1) == 1 && i > 0;
                EXPECT_EQ(d.at(x + i, 0), upper ? 0x2222 : 0x1111) << "mode " << mode << " x " << x << " i " << i;
            }
        }
    }
}

TEST(BlendValues, SpanOperations)
{
    ASSERT_EQ(DetectPixelFormatDesc(nullptr), 1);   // 5-5-5
    // SpanMixColor4: 4/16 colour + 11/16 destination; an odd last pixel is left.
    std::vector<uint16_t> px(7, 0x7FFF);
    SpanMixColor4(px.data(), 0, 7);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(px[i], 0x4E73) << i;
    EXPECT_EQ(px[6], 0x7FFF);
    uint16_t black[2] = {0, 0}, white[2] = {0x7FFF, 0x7FFF};
    SpanMixColor4(black, 0x7FFF7FFF, 2);
    SpanMixColor4(white, 0x7FFF7FFF, 2);
    EXPECT_EQ(black[1], 0x1CE7);
    EXPECT_EQ(white[0], 0x6B5A);
    SpanMixColor4(white, 0, 1);
    EXPECT_EQ(white[0], 0x6B5A);

    // SpanAddRgb: (0, 0, 0) only clears the bits outside the fields; offsets clamp.
    std::vector<uint16_t> a(19);
    for (size_t i = 0; i < a.size(); ++i) a[i] = (uint16_t)(0x8000 | (i * 0x0421));
    std::vector<uint16_t> b = a;
    SpanAddRgb(a.data(), (int)a.size(), 0, 0, 0);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i] & 0x7FFF);
    uint16_t p[2] = {0x4210, 0x7C1F};
    SpanAddRgb(p, 2, 20, -20, 1);
    EXPECT_EQ(p[0], 0x7C11);   // 31, 0, 17
    EXPECT_EQ(p[1], 0x7C1F);
    SpanAddRgb(p, 0, 5, 5, 5);   // n below 1: nothing
    EXPECT_EQ(p[0], 0x7C11);

    // SpanAddBlend: per channel min(sum, 31) through the level tables.
    const uint16_t src[3] = {0x4210, 0x7C00, 0x0001};
    uint16_t dst[3] = {0x4210, 0x4210, 0x801E};
    SpanAddBlend(src, dst, 3);
    EXPECT_EQ(dst[0], 0x7FFF);
    EXPECT_EQ(dst[1], 0x7E10);
    EXPECT_EQ(dst[2], 0x001F);
    SpanAddBlend(src, dst, 0);
    EXPECT_EQ(dst[0], 0x7FFF);

    // SpanGrey: red 7, white 23.
    uint16_t g[2] = {0x7C00, 0x7FFF};
    SpanGrey(g, 2);
    EXPECT_EQ(g[0], 0x1CE7);
    EXPECT_EQ(g[1], 0x5EF7);

    // One-channel offsets keep the other bits.
    uint16_t r[3] = {0x8000 | 0x4210, 0x4210, 0x4210};
    SpanAddRed(r, 1, 20);
    EXPECT_EQ(r[0], 0x8000 | 0x7E10);
    SpanAddGreen(r + 1, 1, -40);
    EXPECT_EQ(r[1], 0x4010);
    SpanAddBlue(r + 2, 1, 3);
    EXPECT_EQ(r[2], 0x4213);
}

// Long spans go eight pixels at a time: the same per-pixel results as one by one.
TEST(BlendValues, LongSpansMatchSinglePixels)
{
    for (int layout : {555, 565}) {
        std::vector<uint16_t> frame(4);
        ASSERT_EQ(DrawKernelInitRaw(frame.data(), 2, 2, 4, layout), 1);
        datakit::Rng rng(layout * 7);
        std::vector<uint16_t> a(301), one(301);
        for (auto& v : a) v = (uint16_t)rng.Next();
        one = a;
        SpanAddRgb(a.data(), (int)a.size(), 7, -9, 33);
        for (auto& v : one) SpanAddRgb(&v, 1, 7, -9, 33);
        EXPECT_EQ(a, one);
        for (auto& v : a) v = (uint16_t)rng.Next();
        one = a;
        SpanGrey(a.data(), (int)a.size());
        for (auto& v : one) v = PixelGrey(v);
        EXPECT_EQ(a, one);
    }
}

}   // namespace

namespace {

// The scan silhouette (no slot; put into one for the test): every fourth
// drawn row from PutRowPhase is left out, the rest filled with FillGreen.
TEST(BlendValues, ScanSolidLeavesOutEveryFourthRow)
{
    for (int y : {0, 1, 2, 5}) {
        Canvas c(555, 4, 16, 0x0000);
        std::vector<uint8_t> pic = Rle(2, 10, std::vector<uint16_t>(20, 0x1234));
        BlitTable[SLOT_RLE_SOLID] = PutRleScanSolid;
        BlitTable[SLOT_RLE_SOLID_MIRROR] = PutRleScanSolidMirror;
        PutSource = pic.data();
        PicPut(0, y, 2, 10, PUT_SOLID, 0);
        PutSource = pic.data();
        PicPut(2, y, 2, 10, PUT_SOLID | PUT_MIRROR, 0);
        const int phase = (y + 480) % 3;
        for (int r = 0; r < 10; ++r) {
            const bool out = (phase + r + 1) % 4 == 0;
            EXPECT_EQ(c.at(0, y + r), out ? 0 : (uint16_t)FillGreen) << "y " << y << " row " << r;
            EXPECT_EQ(c.at(3, y + r), (uint16_t)FillGreen) << "mirrored, y " << y << " row " << r;
        }
        FillBlitTable();
    }
}

// The one-pixel helpers other blitters share give the spans' results.
TEST(BlendValues, PixelHelpersAgreeWithTheSpans)
{
    for (int layout : {555, 565, 556, 655}) {
        std::vector<uint16_t> frame(4);
        ASSERT_EQ(DrawKernelInitRaw(frame.data(), 2, 2, 4, layout), 1);
        datakit::Rng rng(layout);
        for (int i = 0; i < 3000; ++i) {
            const uint16_t s = (uint16_t)rng.Next(), d = (uint16_t)rng.Next();
            const int r = rng.Range(-40, 40), g = rng.Range(-40, 40), b = rng.Range(-40, 40);
            uint16_t p = d;
            SpanAddRgb(&p, 1, r, g, b);
            ASSERT_EQ(PixelOffset(d, r, g, b), p);
            uint16_t q = d;
            SpanAddBlend(&s, &q, 1);
            ASSERT_EQ(PixelAddSat(s, d), q);
            uint16_t sub = 0;
            for (uint32_t m : {RedMask, GreenMask, BlueMask})
                sub |= (uint16_t)((d & m) > (s & m) ? (d & m) - (s & m) : 0);
            ASSERT_EQ(PixelSubSat(d, s), sub);
        }
    }
}

}   // namespace
