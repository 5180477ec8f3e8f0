// Tile blitters, raw-bitmap goldens and the translucent span fills.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "graphics/picput_tile.h"
#include "graphics/reference.h"

namespace {

class TileTest : public ::testing::Test {
protected:
    static constexpr int W = 64, H = 48;
    void SetUp() override
    {
        ASSERT_EQ(frame.Bind(565), 1);
        frame.FillRandom(3);
        key = (uint16_t)ColorKey;
        for (int i = 0; i < 256; ++i) {
            tile16[i] = (i % 5 == 0) ? key : (uint16_t)(0x1000 + i);
            tile8[i] = (uint8_t)(i % 7);   // index 1 is the key, 0 is drawn
            palette[i] = (uint16_t)(0x2000 + i);
        }
        PutPalette = nullptr;
    }
    void TearDown() override { PutPalette = nullptr; }
    uint16_t& At(int x, int y) { return frame.Inner()[(size_t)y * frame.stride + x]; }

    ref::GuardedFrame frame{W, H, 20};
    uint16_t key = 0;
    uint16_t tile16[256];
    uint8_t tile8[256];
    uint16_t palette[256];
};

TEST_F(TileTest, TheFourTileBlitters)
{
    const ref::Frame before = frame.Snapshot();
    PutSource = tile16;
    PutTile16(16, 8);
    PutTile16Key(32, 8);
    PutSource = tile8;
    PutPalette = palette;
    PutTile8(0, 30);
    PutTile8Key(48, 32);
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            const int i = r * 16 + c;
            EXPECT_EQ(At(16 + c, 8 + r), tile16[i]);
            EXPECT_EQ(At(32 + c, 8 + r), tile16[i] == key ? before.px[(8 + r) * W + 32 + c] : tile16[i]);
            EXPECT_EQ(At(0 + c, 30 + r), palette[tile8[i]]);
            EXPECT_EQ(At(48 + c, 32 + r), tile8[i] == 1 ? before.px[(32 + r) * W + 48 + c] : palette[tile8[i]]);
        }
    }
    EXPECT_EQ(frame.GuardDamage(), "");
}

TEST_F(TileTest, PositionsOffTheFrameAreRefused)
{
    const ref::Frame before = frame.Snapshot();
    PutSource = tile16;
    PutPalette = palette;
    const int pos[][2] = {{-1, 0}, {0, -1}, {W - 15, 0}, {0, H - 15}, {-100000, 5}, {5, 1 << 30}};
    for (auto& p : pos) {
        EXPECT_EQ(PutTile16(p[0], p[1]), 0);
        PutTile16Key(p[0], p[1]);
        PutTile8(p[0], p[1]);
        PutTile8Key(p[0], p[1]);
    }
    EXPECT_EQ(frame.Snapshot().px, before.px);
    EXPECT_EQ(frame.GuardDamage(), "");
    // The last whole position is drawn.
    PutTile16(W - 16, H - 16);
    EXPECT_EQ(At(W - 1, H - 1), tile16[255]);
    EXPECT_EQ(frame.GuardDamage(), "");
}

TEST_F(TileTest, RawGoldens)
{
    // A 16 x 16 raw tile at x = -5 shows its columns 5..15 in columns 0..10.
    PutSource = tile16;
    PicPut(-5, 2, 16, 16, PUT_COPY, 0);
    for (int c = 0; c < 11; ++c) EXPECT_EQ(At(c, 2), tile16[5 + c]);
    // Mirrored 3-wide (a, b, c) writes c, b, a; cut by one at the clip, b, a.
    const uint16_t abc[3] = {0x0A0A, 0x0B0B, 0x0C0C};
    PutSource = abc;
    PicPut(20, 20, 3, 1, PUT_MIRROR, 0);
    EXPECT_EQ(At(20, 20), 0x0C0C);
    EXPECT_EQ(At(21, 20), 0x0B0B);
    EXPECT_EQ(At(22, 20), 0x0A0A);
    At(30, 21) = 0x1111;
    SetClip(31, 0, W, H);
    PicPut(30, 21, 3, 1, PUT_MIRROR, 0);
    EXPECT_EQ(At(30, 21), 0x1111);
    EXPECT_EQ(At(31, 21), 0x0B0B);
    EXPECT_EQ(At(32, 21), 0x0A0A);
    SetClip(0, 0, W, H);
    // Keyed mirror keeps the frame under key pixels.
    const uint16_t keyed[3] = {0x0A0A, key, 0x0C0C};
    At(41, 22) = 0x7777;
    PutSource = keyed;
    PicPut(40, 22, 3, 1, PUT_ADD | PUT_MIRROR, 0);
    EXPECT_EQ(At(40, 22), 0x0C0C);
    EXPECT_EQ(At(41, 22), 0x7777);
    EXPECT_EQ(At(42, 22), 0x0A0A);
    // Alpha 16 copies a raw bitmap without its key.
    AlphaLevel = 16;
    PicPut(40, 23, 3, 1, PUT_ALPHA, 0);
    EXPECT_EQ(At(41, 23), key);
    EXPECT_EQ(frame.GuardDamage(), "");
}

TEST_F(TileTest, WideRawBitmapIsCutAndStillAdvancesByItsWidth)
{
    // 100-wide bitmap at (40, 0): 24 columns drawn, rows 100 pixels apart.
    std::vector<uint16_t> bmp(100 * 3);
    for (size_t i = 0; i < bmp.size(); ++i) bmp[i] = (uint16_t)i;
    PutSource = bmp.data();
    PicPut(40, 0, 100, 3, PUT_COPY, 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 24; ++c) ASSERT_EQ(At(40 + c, r), bmp[r * 100 + c]);
    EXPECT_EQ(frame.GuardDamage(), "");
}

TEST_F(TileTest, SpanMixGoldens)
{
    ASSERT_EQ(frame.Bind(555), 1);
    struct Case {
        uint16_t d;
        uint32_t c;
        uint16_t want;
    };
    const Case cases[] = {
        {0x7FFF, 0x00000000, 0x4E73},   // level 19 = 15 + 3 + 1
        {0x0000, 0x7FFF7FFF, 0x1CE7},   // level 7
        {0x7FFF, 0x7FFF7FFF, 0x6B5A},   // level 26
    };
    for (const Case& c : cases) {
        uint16_t px[7] = {c.d, c.d, c.d, c.d, c.d, c.d, c.d};
        SpanMixColor4(px, c.c, 7);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(px[i], c.want);
        EXPECT_EQ(px[6], c.d);   // an odd last pixel is left
        uint16_t one = c.d;
        SpanMixColor4(&one, c.c, 1);
        EXPECT_EQ(one, c.d);
    }
    // Unaligned start: the pair straddles a 4-byte boundary.
    uint16_t buf[5] = {0, 0x7FFF, 0x7FFF, 0x7FFF, 0};
    SpanMixColor4(buf + 1, 0, 2);
    EXPECT_EQ(buf[1], 0x4E73);
    EXPECT_EQ(buf[2], 0x4E73);
    EXPECT_EQ(buf[3], 0x7FFF);
    // The 8/16 and 10/16 fills over white with black: 7 + 3 + 1 ... per channel.
    uint16_t w8[2] = {0x7FFF, 0x7FFF}, w10[2] = {0x7FFF, 0x7FFF};
    SpanMixColor8(w8, 0, 2);
    SpanMixColor10(w10, 0, 2);
    EXPECT_EQ(w8[0], (uint16_t)((7 + 3 + 1) * 0x0421));
    EXPECT_EQ(w10[0], (uint16_t)((7 + 1) * 0x0421));
}

// Long spans take the fast path; every pixel must match the one-pixel terms,
// whatever the start alignment and length, and the pixels past the span stay.
TEST_F(TileTest, SpanMixLongSpansMatchThePixelTerms)
{
    using Fill = void (*)(void*, uint32_t, int);
    struct Member {
        Fill fill;
        bool colourAt[4];
    };   // which of the >>1..>>4 terms take the colour
    const Member members[] = {{SpanMixColor4, {false, true, false, false}},
                              {SpanMixColor8, {true, false, false, false}},
                              {SpanMixColor10, {true, false, true, false}}};
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (uint16_t)(seed >> 8); };
    for (int layout : {555, 565}) {
        ASSERT_EQ(frame.Bind(layout), 1);
        for (const Member& m : members) {
            for (int start : {0, 1}) {
                for (int n : {2, 3, 9, 16, 17, 31, 640}) {
                    std::vector<uint16_t> px(start + n + 2);
                    for (uint16_t& v : px) v = next();
                    const std::vector<uint16_t> before = px;
                    const uint16_t c = next();
                    m.fill(px.data() + start, (uint32_t)c * 0x10001u, n);
                    for (size_t i = 0; i < px.size(); ++i) {
                        uint16_t want = before[i];
                        if ((int)i >= start && (int)i < start + n / 2 * 2) {
                            want = 0;
                            for (int k = 1; k <= 4; ++k)
                                want += (uint16_t)(((m.colourAt[k - 1] ? c : before[i]) >> k) & HalfMask[k]);
                        }
                        ASSERT_EQ(px[i], want) << layout << " n " << n << " start " << start << " at " << i;
                    }
                }
            }
        }
    }
}

}   // namespace
