// The real glyph source: Big5 through CP950, and the Ming face in the cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "graphics/GrpFont.h"
#include "platform/glyphs.h"

namespace {

TEST(Big5Mapping, Cp950CodePoints)
{
    struct Case {
        uint8_t first, second;
        uint32_t cp;
    };
    const Case cases[] = {
        {0xA4, 0xA4, 0x4E2D},                 // 中
        {0xA4, 0x40, 0x4E00},                 // 一
        {0xA3, 0xE1, 0x20AC},                 // the euro sign of CP950
        {0xA1, 0x40, 0x3000},                 // ideographic space
        {'A', 0, 'A'},        {0xA4, 0, 0},   // a lone lead byte
        {0xA4, 0x20, 0},                      // no such trail byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(Big5ToCodepoint(c.first, c.second), c.cp) << std::hex << (int)c.first << (int)c.second;
    // The drawn literals of the program are Big5 bytes.
    const char* zhong = "中";
    EXPECT_EQ(Big5ToCodepoint((uint8_t)zhong[0], (uint8_t)zhong[1]), 0x4E2Du);
}

struct Box {
    int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1, count = 0;
};

TEST(FreeTypeGlyphs, MingFaceFillsTheCell)
{
    GlyphSource* source = FreeTypeGlyphSource();
    if (!source) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    SetGlyphSource(nullptr);
    ASSERT_EQ(GetGlyphSource(), source);

    const uint16_t ink = 0x7FFF, blank = 0x0001;
    for (int size : {12, 16, 20}) {
        cGrpFont font;
        font.Init(nullptr);
        font.CreateFontFace("細明體", size);
        font.SetAdvance(size + 2);
        const int w = 100, h = 40;
        ASSERT_TRUE(font.SetTargetSize(w, h));
        std::vector<uint16_t> frame((size_t)w * h, blank);
        // 中 at (10, 10), 'A' right after it.
        font.DrawText(frame.data(), 10, 10, "中A", ink, FONT_PLAIN);
        Box han, latin;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (frame[(size_t)y * w + x] != ink) continue;
                Box& b = x < 10 + size + 2 ? han : latin;
                b.minX = std::min(b.minX, x);
                b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y);
                b.maxY = std::max(b.maxY, y);
                ++b.count;
            }
        // Both inside their cells; 中 spans most of its cell, 'A' is half-width.
        ASSERT_GT(han.count, size) << size;
        EXPECT_GE(han.minX, 10);
        EXPECT_LT(han.maxX, 10 + size);
        EXPECT_GE(han.minY, 10);
        EXPECT_LT(han.maxY, 10 + size);
        EXPECT_GE(han.maxX - han.minX + 1, size * 2 / 3) << size;
        EXPECT_GE(han.maxY - han.minY + 1, size * 2 / 3) << size;
        ASSERT_GT(latin.count, 0) << size;
        const int ax = 10 + size + 2;
        EXPECT_GE(latin.minX, ax);
        EXPECT_LE(latin.maxX, ax + size / 2) << size;
        EXPECT_LT(latin.maxY, 10 + size);
        font.Release();
    }
}

}   // namespace
