// Text styles of the GE layer (a style number gives a font, a text colour and
// an edge colour) and the screen text labels a GE script keeps on the screen.
#pragma once
#include <cstdint>

class cGrpFont;

struct TextRgb {
    uint8_t r, g, b;   // 0-255 per channel
};
constexpr int kTextColorEntries = 20;   // 16 colours; entries 16-19 black
// Table A gives text colours, table B edge colours.
extern TextRgb TextColorTableA[kTextColorEntries];
extern TextRgb TextColorTableB[kTextColorEntries];
// Fills both tables (the engine's start-up).
void InitTextColorTables();

constexpr int kTextStyleCount = 86;   // 0..85; 9 draws nothing
struct TextStyle {
    cGrpFont* font;
    uint32_t edge;   // MakeColor pixels
    uint32_t text;
};
// The style's font and colours; 0 for a style that draws nothing.
int GetTextStyle(int style, TextStyle* out);
// Draws the text at (x, y) into FramePixels in the style (FONT_WIDE_SHADOW).
void DrawStyledText(const char* text, int style, int x, int y);

// One screen text label (the record of its list node).
struct TextLabel {
    int32_t id;
    int32_t x;
    int32_t y;
    char* text;   // owned, zero-terminated
};

// A new label with a copy of the text; null when the text is null.
TextLabel* CreateTextLabel(int id, int x, int y, const char* text);
// Appends the label to the label list, which owns it from then on.
void AddTextLabel(TextLabel* label);
TextLabel* FindTextLabel(int id);
// Removes the first label with that id; 0 when there is none.
int RemoveTextLabel(int id);
// Sorts the labels by y, then x, and draws each in style 0.
void DrawTextLabels();
void FreeTextLabels();
int CountTextLabels();
