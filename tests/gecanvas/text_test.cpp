// Text styles (font, text and edge colour of each style) and the screen text
// labels, with a fake glyph source that draws one ink pixel per character and
// records the order in which characters are first drawn; plus one golden of
// styled text in the real Ming face (skipped when it is not installed).
#include "fixture.h"

#include "ge/SGText.h"
#include "graphics/GrpFont.h"
#include "platform/glyphs.h"

using namespace gecanvas;

namespace {

// Stands in for a real font so that the tests can reason about single pixels. The fonts call
// Render when they need a glyph they do not hold yet, so order lists first uses, not every draw.
class DotGlyphs : public GlyphSource {
public:
    std::string order;
    int Render(uint8_t first, uint8_t, int, int, int, uint8_t* cell) override
    {
        order.push_back((char)first);
        // A lone dot makes the spread of a style measurable: the style test finds text colour at x
        // and x + 1 and edge colour at x + 2, y + 1.
        cell[0] = 1;
        return 1;
    }
};

constexpr uint16_t kBack = Rgb(1, 2, 3);   // no style uses it

class TextTest : public GeFrame {
protected:
    // Registered by address in SetUp, so TearDown has to unregister it before the fixture object
    // dies.
    DotGlyphs dots;
    void SetUp() override
    {
        // The base class goes first: it creates the surface that Fill writes to and blackens it.
        // Filling with kBack afterwards lets black ink be told from untouched ground.
        GeFrame::SetUp();
        SetGlyphSource(&dots);
        InitFonts();
        InitTextColorTables();
        Fill(kBack);
    }
    void TearDown() override
    {
        // Labels go before the base TearDown, which compares the live memory count with the one
        // taken in SetUp.
        FreeTextLabels();
        SetGlyphSource(nullptr);
        GeFrame::TearDown();
    }
    static void InitFonts()
    {
        const struct {
            cGrpFont* f;
            int size;
        } fonts[] = {{&FontSmall, 12}, {&FontMedium, 16}, {&FontLarge, 20}};
        for (const auto& it : fonts) {
            // Release and Init drop the glyphs of an earlier case, so that FindGlyph afterwards
            // tells which font the current style used.
            it.f->Release();
            it.f->Init(nullptr);
            it.f->CreateFontFace("細明體", it.size);
            it.f->SetTargetSize(W, H);
            it.f->SetBackColor(FONT_NO_BACK);
        }
    }
    // The first pixel that is not the background, scanning rows from the top.
    bool FirstInk(int* x, int* y)
    {
        // On false, x and y keep their old values, so callers assert the result before they use
        // the position.
        for (int j = 0; j < H; ++j)
            for (int i = 0; i < W; ++i)
                if (At(i, j) != kBack) {
                    *x = i;
                    *y = j;
                    return true;
                }
        return false;
    }
};

// Takes components of 0 to 31; the 8-bit values of the colour tables must be shifted right by 3
// first, as Table does.
uint16_t Px(int r, int g, int b) { return (uint16_t)MakeColor(r, g, b); }
uint16_t Table(const TextRgb& c) { return Px(c.r >> 3, c.g >> 3, c.b >> 3); }

TEST_F(TextTest, EachStyleHasItsFontTextColourAndEdgeColour)
{
    struct Case {
        int style;
        cGrpFont* font;
        uint16_t text, edge;
    };
    // Styles 10 and 50 share table entry 0 in different fonts: 129, 229, 255 shifted by 3 gives
    // 16, 28, 31, the text colour written out for style 50.
    const Case cases[] = {
        {0, &FontSmall, Px(0, 0, 0), Px(31, 31, 31)},
        {1, &FontMedium, Px(8, 9, 13), Px(31, 31, 31)},
        {3, &FontLarge, Px(27, 27, 25), Px(6, 6, 6)},
        {4, &FontMedium, Px(31, 27, 23), Px(31, 0, 0)},
        {8, &FontLarge, Px(31, 31, 31), Px(0, 0, 0)},
        {10, &FontSmall, Px(129 >> 3, 229 >> 3, 255 >> 3), Px(0, 81 >> 3, 177 >> 3)},
        {29, &FontSmall, Px(0, 0, 0), Px(0, 0, 0)},
        {35, &FontMedium, Px(28, 28, 31), Px(36 >> 3, 79 >> 3, 44 >> 3)},
        {49, &FontMedium, Px(0, 0, 0), Px(0, 0, 0)},
        {50, &FontLarge, Px(16, 28, 31), Px(0, 10, 22)},
        {65, &FontLarge, Px(236 >> 3, 44 >> 3, 0), Px(36 >> 3, 79 >> 3, 44 >> 3)},
        {70, &FontMedium, Px(10, 14, 29), Px(16, 28, 31)},
        {71, &FontSmall, Px(31, 31, 17), Px(16, 14, 17)},
        {74, &FontLarge, Px(8, 9, 13), Px(25, 25, 25)},
        {83, &FontLarge, Px(29, 25, 31), Px(25, 25, 25)},
        {85, &FontMedium, Px(10, 14, 29), Px(28, 28, 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style);
        Fill(kBack);
        InitFonts();
        DrawStyledText("A", c.style, 40, 30);
        int x = 0, y = 0;
        ASSERT_TRUE(FirstInk(&x, &y));
        EXPECT_EQ(At(x, y), c.text);
        EXPECT_EQ(At(x + 1, y), c.text);
        EXPECT_EQ(At(x + 2, y + 1), c.edge);   // the wide shadow, one down and two across
        EXPECT_EQ(c.font->FindGlyph('A') >= 0, true);
        // A glyph in either of the other fonts would mean that the style had drawn with more than
        // its own font.
        for (cGrpFont* other : {&FontSmall, &FontMedium, &FontLarge})
            if (other != c.font) {
                EXPECT_LT(other->FindGlyph('A'), 0);
            }
    }
    // Table entries are the colours of styles 10 + n, 30 + n and 50 + n.
    TextStyle s;
    // Style 24 is 10 + 14, hence entry 14 of both tables: A holds the text colour, B the edge
    // colour.
    ASSERT_EQ(GetTextStyle(24, &s), 1);
    EXPECT_EQ((uint16_t)s.text, Table(TextColorTableA[14]));
    EXPECT_EQ((uint16_t)s.edge, Table(TextColorTableB[14]));
}

TEST_F(TextTest, StylesOutsideTheTableDrawNothing)
{
    // 9 is a gap between valid styles, 86 lies just past style 85, and the other two are far
    // outside.
    for (int style : {9, -1, 86, 1000}) {
        SCOPED_TRACE(style);
        TextStyle s;
        EXPECT_EQ(GetTextStyle(style, &s), 0);
        DrawStyledText("A", style, 10, 10);
        int x, y;
        EXPECT_FALSE(FirstInk(&x, &y));
    }
    // Style 26 (entry 16) is black on black.
    DrawStyledText("A", 26, 10, 10);
    // A black entry still counts as a style: its ink is found because black differs from kBack.
    int x = 0, y = 0;
    ASSERT_TRUE(FirstInk(&x, &y));
    EXPECT_EQ(At(x, y), Px(0, 0, 0));
    EXPECT_EQ(At(x + 2, y + 1), Px(0, 0, 0));
}

TEST_F(TextTest, LabelsAreDrawnTopToBottomThenLeftToRight)
{
    // Added out of order on purpose. By y, C (10) comes first and D (300) last; A and B share y
    // 50, so x decides and B (20) precedes A (100).
    AddTextLabel(CreateTextLabel(1, 100, 50, "A"));
    AddTextLabel(CreateTextLabel(2, 20, 50, "B"));
    AddTextLabel(CreateTextLabel(3, 0, 10, "C"));
    AddTextLabel(CreateTextLabel(4, 5, 300, "D"));
    dots.order.clear();
    DrawTextLabels();
    EXPECT_EQ(dots.order, "CBAD");
    int x = 0, y = 0;
    ASSERT_TRUE(FirstInk(&x, &y));
    EXPECT_EQ(At(x, y), Px(0, 0, 0));   // style 0
    // Drawing leaves the list as it was.
    EXPECT_EQ(CountTextLabels(), 4);
}

TEST_F(TextTest, LabelListFindRemoveAndFree)
{
    EXPECT_EQ(CreateTextLabel(1, 0, 0, nullptr), nullptr);
    char text[] = "hello";
    TextLabel* l = CreateTextLabel(7, 3, 4, text);
    ASSERT_NE(l, nullptr);
    text[0] = 'j';   // the label keeps its own copy
    AddTextLabel(l);
    AddTextLabel(CreateTextLabel(8, 0, 0, "x"));
    // Ids need not be unique. Find and remove take the earliest label added with that id, so this
    // one surfaces once the first is gone.
    AddTextLabel(CreateTextLabel(7, 9, 9, "second seven"));
    ASSERT_EQ(FindTextLabel(7), l);
    EXPECT_STREQ(FindTextLabel(7)->text, "hello");
    EXPECT_EQ(FindTextLabel(99), nullptr);
    EXPECT_EQ(RemoveTextLabel(99), 0);
    EXPECT_EQ(CountTextLabels(), 3);
    EXPECT_EQ(RemoveTextLabel(7), 1);   // the first one
    EXPECT_EQ(CountTextLabels(), 2);
    ASSERT_NE(FindTextLabel(7), nullptr);
    EXPECT_STREQ(FindTextLabel(7)->text, "second seven");
    FreeTextLabels();
    EXPECT_EQ(CountTextLabels(), 0);
    EXPECT_EQ(FindTextLabel(8), nullptr);
}

TEST_F(TextTest, StyledTextGoldenInTheMingFace)
{
    SetGlyphSource(nullptr);
    if (!FreeTypeGlyphSource()) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    // The fonts are rebuilt after the change of source, so that no dot glyph can reach the golden.
    InitFonts();
    DrawStyledText("GE 測試 123", 0, 4, 4);
    DrawStyledText("GE 測試 123", 34, 4, 24);
    DrawStyledText("GE 測試 123", 52, 4, 48);
    DrawStyledText("%d", 75, 150, 4);
    ExpectGolden(back->Pixels(), W, 0, 0, 200, 80, 0x7af2f4e4ddd1dull, "gecanvas-styled-text");
}

}   // namespace
