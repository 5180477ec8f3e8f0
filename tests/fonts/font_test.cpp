// cGrpFont against a fake glyph source: pen layout, the glyph cache and its
// cap, the five styles, ramps, clipping and backgrounds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "graphics/GrpFont.h"
#include "platform/glyphs.h"

namespace {

using Ink = std::vector<std::pair<int, int>>;

// Draws each character as the ink pixels its pattern gives; counts renders.
class FakeGlyphs : public GlyphSource {
public:
    std::function<Ink(uint8_t, uint8_t)> pattern = [](uint8_t, uint8_t) { return Ink{{0, 0}}; };
    std::map<uint16_t, int> renders;
    int total = 0;
    int lastSize = 0;

    int Render(uint8_t first, uint8_t second, int pixelSize, int cellWidth, int cellHeight, uint8_t* cell) override
    {
        ++renders[(uint16_t)(first | second << 8)];
        ++total;
        lastSize = pixelSize;
        for (auto [x, y] : pattern(first, second))
            if (x >= 0 && y >= 0 && x < cellWidth && y < cellHeight) cell[y * cellWidth + x] = 1;
        return 1;
    }
};

constexpr uint16_t kBlank = 0x1111;
constexpr uint16_t kText = 0x7C00;
constexpr uint16_t kEdge = 0x001F;
constexpr uint16_t kBack = 0x03E0;

class FontTest : public ::testing::Test {
protected:
    void SetUp() override { SetGlyphSource(&fake); }
    void TearDown() override
    {
        font.Release();
        SetGlyphSource(nullptr);
    }

    // A font of the given cell on a w x h target filled with kBlank.
    void Make(int cell, int advance, int w, int h)
    {
        font.Init(nullptr);
        font.CreateFontFace("細明體", cell);
        font.SetAdvance(advance);
        font.SetBackColor(FONT_NO_BACK);
        font.SetEdgeColor(kEdge);
        ASSERT_TRUE(font.SetTargetSize(w, h));
        width = w;
        height = h;
        frame.assign((size_t)w * h, kBlank);
    }

    uint16_t At(int x, int y) const { return frame[(size_t)y * width + x]; }

    // Every pixel that is no longer kBlank, as (x, y, value).
    std::set<std::tuple<int, int, uint16_t>> Written() const
    {
        std::set<std::tuple<int, int, uint16_t>> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != kBlank) out.insert({x, y, At(x, y)});
        return out;
    }

    FakeGlyphs fake;
    cGrpFont font;
    std::vector<uint16_t> frame;
    int width = 0, height = 0;
};

using Pixels = std::set<std::tuple<int, int, uint16_t>>;

TEST_F(FontTest, InitBuildsSixteenPixelFontAndCreateFontFaceResizes)
{
    font.Init(nullptr);
    EXPECT_EQ(font.CellWidth(), 16);
    EXPECT_EQ(font.Advance(), 16);
    EXPECT_EQ(font.TargetRowLength(), 640);
    EXPECT_EQ(font.TargetHeight(), 480);
    EXPECT_EQ(font.BackColor(), FONT_NO_BACK);
    EXPECT_EQ(font.EdgeColor(), 0);

    const int sizes[][2] = {{20, 3}, {16, 2}, {12, 2}, {8, 1}, {100, 8}};
    for (auto [size, rowBytes] : sizes) {
        font.CreateFontFace("細明體", size);
        const int expect = size > 64 ? 64 : size;
        EXPECT_EQ(font.CellWidth(), expect) << size;
        EXPECT_EQ(font.CellHeight(), expect) << size;
        EXPECT_EQ(font.Advance(), expect) << size;
        EXPECT_EQ(font.GlyphRowBytes(), rowBytes) << size;
        EXPECT_EQ(font.GlyphCount(), 0) << size;
    }
    EXPECT_EQ(font.SetTargetSize(0, 10), 0);
    EXPECT_FALSE(font.Ready());
}

TEST_F(FontTest, PenLayout)
{
    // advance 22 on a 20-pixel font: one-byte characters step 11, two-byte 22.
    Make(20, 22, 200, 24);
    font.DrawText(frame.data(), 10, 2, "AB", kText, FONT_PLAIN);
    EXPECT_EQ(Written(), (Pixels{{10, 2, kText}, {21, 2, kText}}));

    frame.assign(frame.size(), kBlank);
    font.DrawText(frame.data(), 10, 2,
                  "\xA4\xA4"
                  "A"
                  "\xA4\x40",
                  kText, FONT_PLAIN);
    EXPECT_EQ(Written(), (Pixels{{10, 2, kText}, {32, 2, kText}, {43, 2, kText}}));

    // advances 18 and 16 give one-byte steps of 9 and 8.
    for (auto [advance, step] : {std::pair{18, 9}, std::pair{16, 8}}) {
        font.SetAdvance(advance);
        frame.assign(frame.size(), kBlank);
        font.DrawText(frame.data(), 0, 0, "ab", kText, FONT_PLAIN);
        EXPECT_EQ(Written(), (Pixels{{0, 0, kText}, {step, 0, kText}})) << advance;
    }
}

TEST_F(FontTest, TrailingLeadByteIsDrawnAloneAndNothingPastTheEnd)
{
    Make(20, 22, 200, 24);
    font.SetBackColor(kBack);
    // Bytes after the terminator must never be read or drawn.
    const char text[] = {'A', (char)0xA4, 0, 'Z', 'Z', 0};
    font.DrawText(frame.data(), 0, 0, text, kText, FONT_PLAIN);
    EXPECT_EQ(fake.renders.count('Z'), 0u);
    EXPECT_EQ(fake.renders.count(0x00A4), 1u);   // code: lead byte, second byte 0
    EXPECT_GE(font.FindGlyph(0x00A4), 0);
    // 'A' gets the advance (not last); the lead byte gets the advance too (not
    // counted as last), at pen 11.
    int backInRow = 0;
    for (int x = 0; x < width; ++x) backInRow += At(x, 10) == kBack;
    EXPECT_EQ(backInRow, 11 + 22);
    EXPECT_EQ(At(32, 10), kBack);
    EXPECT_EQ(At(33, 10), kBlank);
    EXPECT_EQ(At(11, 0), kText);   // the lone lead byte's ink at the pen after 'A'
}

TEST_F(FontTest, CachedGlyphsRenderOnceAndDrawTheSame)
{
    fake.pattern = [](uint8_t a, uint8_t b) { return Ink{{a & 7, b & 7}, {3, 9}}; };
    Make(16, 18, 120, 20);
    font.DrawText(frame.data(), 1, 1,
                  "\xA4\xA4\xA4\xA4"
                  "ab",
                  kText, FONT_SHADOW);
    const auto first = frame;
    EXPECT_EQ(fake.total, 3);
    EXPECT_EQ(font.GlyphCount(), 3);
    EXPECT_EQ(fake.lastSize, 16);

    frame.assign(frame.size(), kBlank);
    font.SetAdvance(22);
    font.SetAdvance(18);
    font.DrawText(frame.data(), 1, 1,
                  "\xA4\xA4\xA4\xA4"
                  "ab",
                  kText, FONT_SHADOW);
    EXPECT_EQ(fake.total, 3);
    EXPECT_EQ(frame, first);
    for (auto& [code, n] : fake.renders) EXPECT_EQ(n, 1) << code;

    // The codes are kept sorted by value, first byte in the low 8 bits.
    EXPECT_EQ(font.GlyphCode(0), 'a');
    EXPECT_EQ(font.GlyphCode(1), 'b');
    EXPECT_EQ(font.GlyphCode(2), 0xA4A4);

    // Only a re-init empties the cache.
    font.Init(nullptr);
    EXPECT_EQ(font.GlyphCount(), 0);
}

TEST_F(FontTest, EmptyTextAndStylelessFlags)
{
    Make(20, 22, 100, 24);
    font.SetBackColor(kBack);
    font.DrawText(frame.data(), 0, 0, "", kText, FONT_PLAIN);
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(font.GlyphCount(), 0);

    // No style bit: no ink, but background and pen still apply.
    font.DrawText(frame.data(), 0, 0, "AB", kText, 0x80 | 0x20 | 0x40);
    for (int x = 0; x < width; ++x) EXPECT_NE(At(x, 0), kText);
    int back = 0;
    for (int x = 0; x < width; ++x) back += At(x, 0) == kBack;
    EXPECT_EQ(back, 22);   // B's cell - 11 + 2 lies inside A's advance
}

TEST_F(FontTest, BackgroundWidthsAndClampToTarget)
{
    // Advance 24 on a 20-pixel cell tells the last character's width apart.
    Make(20, 24, 300, 30);
    font.SetBackColor(kBack);
    struct Case {
        const char* text;
        int x, y;
        int cols;   // background pixels on row y + 2 (or row 2 when y < 0)
        int rows;   // background rows in column x + 1 (or 1)
    };
    // clang-format off
    const Case cases[] = {
        {"A", 0, 0, 10, 20},                           // last one-byte: cell - 12 + 2
        {"\xA4\xA4" "A", 0, 0, 24 + 10, 20},
        {"\xA4\xA4\xA4\xA4", 0, 0, 24 + 22, 20},       // last two-byte: cell + 2
        {"A\xA4\xA4", 0, 0, 12 + 22, 20},
        {"\xA4\xA4" "A", -10, 0, 24, 20},               // cut at the left edge
        {"\xA4\xA4" "A", 280, 0, 20, 20},               // cut at the right edge
        {"\xA4\xA4" "A", 0, -15, 34, 5},                // cut at the top
        {"\xA4\xA4" "A", 0, 25, 34, 5},                 // cut at the bottom
    };
    // clang-format on
    for (const Case& c : cases) {
        frame.assign(frame.size(), kBlank);
        font.DrawText(frame.data(), c.x, c.y, c.text, kText, 0);
        const int row = c.y < 0 ? 2 : c.y + 2;
        int cols = 0;
        for (int x = 0; x < width; ++x) cols += At(x, row) == kBack;
        const int col = c.x < 0 ? 1 : c.x + 1;
        int rows = 0;
        for (int y = 0; y < height; ++y) rows += At(col, y) == kBack;
        EXPECT_EQ(cols, c.cols) << c.text << " at " << c.x << "," << c.y;
        EXPECT_EQ(rows, c.rows) << c.text << " at " << c.x << "," << c.y;
    }
    // Wholly outside: nothing.
    for (auto [x, y] : {std::pair{-60, 0}, std::pair{400, 0}, std::pair{0, -40}, std::pair{0, 40}}) {
        frame.assign(frame.size(), kBlank);
        font.DrawText(frame.data(), x, y, "AB", kText, 0);
        EXPECT_TRUE(Written().empty()) << x << "," << y;
    }
    // The background ignores the clip rectangle; ink does not.
    frame.assign(frame.size(), kBlank);
    font.SetClip(100, 0, 10, 10);
    font.DrawText(frame.data(), 0, 0, "AB", kText, FONT_PLAIN);
    EXPECT_EQ(At(0, 0), kBack);
    EXPECT_EQ(At(21, 19), kBack);
}

// The writes of one ink pixel at (4, 4) of an 8-pixel cell drawn at (0, 0),
// then of two pixels where a later row covers an earlier row's shadow.
TEST_F(FontTest, StyleGoldens)
{
    struct Case {
        uint16_t flags;
        Ink ink;
        Pixels expect;
    };
    const uint16_t T = kText, E = kEdge;
    const Case cases[] = {
        {FONT_PLAIN, {{4, 4}}, {{4, 4, T}}},
        {FONT_SHADOW, {{4, 4}}, {{4, 4, T}, {4, 5, E}, {5, 5, E}}},
        {FONT_WIDE_SHADOW, {{4, 4}}, {{4, 4, T}, {5, 4, T}, {5, 5, E}, {6, 5, E}}},
        {FONT_OUTLINE, {{4, 4}}, {{4, 3, E}, {3, 4, E}, {4, 4, T}, {3, 5, E}, {4, 5, E}, {5, 5, E}}},
        {FONT_WIDE_OUTLINE,
         {{4, 4}},
         {{4, 3, E}, {3, 4, E}, {4, 4, T}, {5, 4, T}, {6, 4, E}, {3, 5, E}, {4, 5, E}, {5, 5, E}, {6, 5, E}}},
        // The style is the lowest of the five bits.
        {FONT_SHADOW | FONT_OUTLINE | FONT_WIDE_OUTLINE, {{4, 4}}, {{4, 4, T}, {4, 5, E}, {5, 5, E}}},
        // Text of the row below covers the shadow cast on it.
        {FONT_SHADOW, {{4, 4}, {4, 5}}, {{4, 4, T}, {4, 5, T}, {5, 5, E}, {4, 6, E}, {5, 6, E}}},
        {FONT_WIDE_SHADOW, {{4, 4}, {5, 5}}, {{4, 4, T}, {5, 4, T}, {5, 5, T}, {6, 5, T}, {6, 6, E}, {7, 6, E}}},
        // Neighbours: the text pass follows the whole outline pass.
        {FONT_OUTLINE,
         {{4, 4}, {5, 4}},
         {{4, 3, E}, {5, 3, E}, {3, 4, E}, {4, 4, T}, {5, 4, T}, {3, 5, E}, {4, 5, E}, {5, 5, E}, {6, 5, E}}},
    };
    for (const Case& c : cases) {
        fake.pattern = [&](uint8_t, uint8_t) { return c.ink; };
        Make(8, 8, 16, 16);
        font.DrawText(frame.data(), 0, 0, "A", kText, c.flags);
        EXPECT_EQ(Written(), c.expect) << "flags " << c.flags << " ink " << c.ink.size();
        font.Release();
    }
}

TEST_F(FontTest, ColourRamps)
{
    fake.pattern = [](uint8_t, uint8_t) {
        Ink ink;
        for (int y = 1; y < 6; ++y) ink.push_back({3, y});
        return ink;
    };
    Make(8, 8, 16, 16);
    const uint16_t c = 0x4000;
    struct Case {
        uint16_t flags;
        int step;
        int textDx;   // text pixels at dx = 0 (and 1 for the wide styles)
    };
    const Case cases[] = {
        {FONT_PLAIN | FONT_RAMP_UP, 1, 1},
        {FONT_PLAIN | FONT_RAMP_DOWN, -1, 1},
        {FONT_PLAIN | FONT_RAMP_UP | FONT_RAMP_DOWN, -1, 1},
        {0x84, 1, 2},
        {0x184, -1, 2},
        {FONT_OUTLINE | FONT_RAMP_UP, 1, 1},
        {FONT_WIDE_OUTLINE | FONT_RAMP_UP, 1, 2},
    };
    for (const Case& cs : cases) {
        frame.assign(frame.size(), kBlank);
        font.DrawText(frame.data(), 0, 0, "A", c, cs.flags);
        for (int y = 1; y < 6; ++y)
            for (int dx = 0; dx < cs.textDx; ++dx)
                EXPECT_EQ(At(3 + dx, y), (uint16_t)(c + y * cs.step)) << cs.flags << " row " << y;
        if (cs.flags & (FONT_OUTLINE | FONT_WIDE_OUTLINE)) {
            EXPECT_EQ(At(3, 0), kEdge) << cs.flags;
            EXPECT_EQ(At(2, 3), kEdge) << cs.flags;
            EXPECT_EQ(At(3, 6), kEdge) << cs.flags;
        }
        if (cs.textDx == 2 && !(cs.flags & FONT_WIDE_OUTLINE)) {
            EXPECT_EQ(At(5, 6), kEdge) << cs.flags;
        }
    }
    // The ramp wraps as a 16-bit value.
    frame.assign(frame.size(), kBlank);
    font.DrawText(frame.data(), 0, 0, "A", 0x0002, FONT_PLAIN | FONT_RAMP_DOWN);
    EXPECT_EQ(At(3, 3), 0xFFFF);
}

TEST_F(FontTest, ClipEdges)
{
    // Ink in every column and row of the cell.
    fake.pattern = [](uint8_t, uint8_t) {
        Ink ink;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ink.push_back({x, y});
        return ink;
    };
    Make(8, 8, 16, 8);
    // Plain: the right-most column of the clip is never inked.
    font.DrawText(frame.data(), 8, 0, "A", kText, FONT_PLAIN);
    EXPECT_EQ(At(14, 3), kText);
    EXPECT_EQ(At(15, 3), kBlank);
    EXPECT_EQ(At(8, 0), kText);
    EXPECT_EQ(At(8, 7), kText);

    // Wide: the last two columns stay clear.
    frame.assign(frame.size(), kBlank);
    font.DrawText(frame.data(), 8, 0, "A", kText, FONT_WIDE_OUTLINE);
    EXPECT_EQ(At(14, 3), kText);   // from the ink at 13
    EXPECT_EQ(At(15, 3), kEdge);   // its outline on the right
    EXPECT_EQ(At(15, 0), kBlank);

    // Shadow: ink on the clip's last row is not drawn at all.
    frame.assign(frame.size(), kBlank);
    font.DrawText(frame.data(), 0, 0, "A", kText, FONT_SHADOW);
    EXPECT_EQ(At(0, 6), kText);
    EXPECT_EQ(At(0, 7), kEdge);

    // A clip reaching outside the target is cut to it.
    frame.assign(frame.size(), kBlank);
    font.SetClip(-5, -5, 100, 100);
    int x, y, w, h;
    font.GetClip(&x, &y, &w, &h);
    EXPECT_EQ(std::tie(x, y, w, h), std::make_tuple(0, 0, 16, 8));
    font.DrawText(frame.data(), 12, 4, "A", kText, FONT_PLAIN);
    EXPECT_EQ(At(14, 7), kText);

    // An inner clip.
    frame.assign(frame.size(), kBlank);
    font.SetClip(2, 2, 4, 3);
    font.DrawText(frame.data(), 0, 0, "A", kText, FONT_PLAIN);
    Pixels expect;
    for (int yy = 2; yy < 5; ++yy)
        for (int xx = 2; xx < 5; ++xx) expect.insert({xx, yy, kText});
    EXPECT_EQ(Written(), expect);

    // Outline: none for ink in column 0, row 0 or the clip's last row.
    fake.pattern = [](uint8_t, uint8_t) { return Ink{{0, 0}, {0, 3}, {3, 0}, {3, 3}, {3, 7}}; };
    font.Release();
    Make(8, 8, 16, 8);
    font.DrawText(frame.data(), 0, 0, "A", kText, FONT_OUTLINE);
    const uint16_t T = kText, E = kEdge;
    EXPECT_EQ(Written(), (Pixels{{0, 0, T},
                                 {0, 3, T},
                                 {3, 0, T},
                                 {3, 3, T},
                                 {3, 7, T},
                                 {3, 2, E},
                                 {2, 3, E},
                                 {2, 4, E},
                                 {3, 4, E},
                                 {4, 4, E}}));
}

TEST_F(FontTest, CacheCapDropsTheHighestCode)
{
    fake.pattern = [](uint8_t a, uint8_t b) { return Ink{{a & 7, b & 7}}; };
    Make(8, 8, 64, 8);
    // 1,998 two-byte characters with second bytes 0x40..0x7E and 0xA1..0xFE.
    std::vector<std::string> chars;
    for (int second = 0x40; second <= 0xFE && chars.size() < 1998; ++second) {
        if (second > 0x7E && second < 0xA1) continue;
        for (int first = 0x81; first <= 0xFE && chars.size() < 1998; ++first) {
            if (second == 0xFE && first >= 0xF0) continue;   // keep room above for a higher code
            chars.push_back(std::string{(char)first, (char)second});
        }
    }
    ASSERT_EQ(chars.size(), 1998u);
    for (size_t i = 0; i < chars.size(); i += 4) {
        std::string text;
        for (size_t k = i; k < i + 4 && k < chars.size(); ++k) text += chars[k];
        font.DrawText(frame.data(), 0, 0, text.c_str(), kText, FONT_PLAIN);
    }
    ASSERT_EQ(font.GlyphCount(), 1998);
    for (int s = 1; s < 1998; ++s) ASSERT_LT(font.GlyphCode(s - 1), font.GlyphCode(s));
    const uint16_t highest = font.GlyphCode(1997);

    // Higher than every cached code: drawn right, then not kept.
    frame.assign(frame.size(), kBlank);
    const char high[] = {(char)0xF5, (char)0xFE, 0};   // code 0xFEF5
    ASSERT_GT(0xFEF5, highest);
    font.DrawText(frame.data(), 0, 0, high, kText, FONT_PLAIN);
    EXPECT_EQ(Written(), (Pixels{{0xF5 & 7, 0xFE & 7, kText}}));
    EXPECT_EQ(font.GlyphCount(), 1998);
    EXPECT_EQ(font.FindGlyph(0xFEF5), -1);
    EXPECT_EQ(font.FindGlyph(highest), 1997);

    // Lower: kept, and the highest code goes.
    frame.assign(frame.size(), kBlank);
    font.DrawText(frame.data(), 0, 0, "Q", kText, FONT_PLAIN);
    EXPECT_EQ(Written(), (Pixels{{'Q' & 7, 0, kText}}));
    EXPECT_EQ(font.GlyphCount(), 1998);
    EXPECT_EQ(font.FindGlyph('Q'), 0);
    EXPECT_EQ(font.FindGlyph(highest), -1);

    // A dropped glyph comes back through the source, drawn right again.
    const int before = fake.renders[highest];
    frame.assign(frame.size(), kBlank);
    const char again[] = {(char)(highest & 0xFF), (char)(highest >> 8), 0};
    font.DrawText(frame.data(), 0, 0, again, kText, FONT_PLAIN);
    EXPECT_EQ(fake.renders[highest], before + 1);
    EXPECT_EQ(Written(), (Pixels{{(highest & 0xFF) & 7, (highest >> 8) & 7, kText}}));
    EXPECT_EQ(font.GlyphCount(), 1998);
}

TEST_F(FontTest, ReleasedFontDrawsNothing)
{
    Make(16, 18, 64, 20);
    font.Release();
    font.Release();   // twice is harmless
    frame.assign(frame.size(), kBlank);
    font.DrawText(frame.data(), 0, 0, "AB", kText, FONT_PLAIN);
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(fake.total, 0);
    font.DrawText(nullptr, 0, 0, "AB", kText, FONT_PLAIN);
    font.Init(nullptr);
    font.DrawText(frame.data(), 0, 0, nullptr, kText, FONT_PLAIN);
}

TEST_F(FontTest, NoGlyphSourceGivesBlankGlyphs)
{
    Make(16, 18, 64, 20);
    struct NullSource : GlyphSource {
        int Render(uint8_t, uint8_t, int, int, int, uint8_t*) override { return 0; }
    } none;
    SetGlyphSource(&none);
    font.SetBackColor(kBack);
    font.DrawText(frame.data(), 0, 0, "A", kText, FONT_PLAIN);
    EXPECT_EQ(font.GlyphCount(), 1);   // cached as a blank glyph
    for (int x = 0; x < width; ++x) EXPECT_NE(At(x, 0), kText);
    SetGlyphSource(&fake);
}

}   // namespace
