// Text styles and the screen text labels.
#include "ge/SGText.h"

#include <cstddef>
#include <cstring>

#include "ge/SGData.h"
#include "graphics/GrpFont.h"
#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "shell/memory.h"

// Turns a style number into a font with text and edge colours, draws strings in it, and keeps a
// list of labels that are redrawn from their own copies of the text. InitTextColorTables has to
// run before the table-based styles show their colours. A label passes from CreateTextLabel to
// AddTextLabel, after which the list owns it, and DrawTextLabels paints the list through
// DrawStyledText. Each label owns a separate text block, so the removal paths free that block
// before the list drops the label.
TextRgb TextColorTableA[kTextColorEntries];
TextRgb TextColorTableB[kTextColorEntries];

namespace {

// Copied into the first 16 of the 20 entries of TextColorTableA, in 8-bit channels.
const TextRgb kTableA[16] = {
    {129, 229, 255}, {255, 218, 185}, {252, 254, 163}, {233, 207, 172}, {123, 87, 44}, {230, 230, 255},
    {255, 128, 0},   {237, 200, 255}, {181, 207, 133}, {0, 0, 128},     {96, 96, 96},  {123, 87, 44},
    {192, 200, 233}, {233, 207, 172}, {236, 49, 13},   {236, 44, 0},
};
const TextRgb kTableB[16] = {
    {0, 81, 177}, {229, 103, 115}, {225, 129, 0},   {100, 77, 51}, {174, 169, 125}, {36, 79, 44},
    {128, 48, 0}, {140, 126, 203}, {100, 118, 74},  {0, 0, 255},   {96, 96, 96},    {174, 169, 125},
    {36, 79, 44}, {100, 77, 51},   {174, 169, 125}, {36, 79, 44},
};

enum FontPick : uint8_t { SMALL, MEDIUM, LARGE };
struct FixedStyle {
    int style;
    FontPick font;
    // Channels run 0-31 and go to MakeColor unshifted, unlike the 8-bit table entries.
    uint8_t edge[3];
    uint8_t text[3];
};
// The styles that are not drawn from the colour tables (5-bit channels).
const FixedStyle kFixed[] = {
    {0, SMALL, {31, 31, 31}, {0, 0, 0}},      {1, MEDIUM, {31, 31, 31}, {8, 9, 13}},
    {2, LARGE, {31, 31, 31}, {8, 9, 13}},     {3, LARGE, {6, 6, 6}, {27, 27, 25}},
    {4, MEDIUM, {31, 0, 0}, {31, 27, 23}},    {5, MEDIUM, {0, 0, 0}, {28, 16, 0}},
    {6, MEDIUM, {0, 10, 22}, {16, 28, 31}},   {7, MEDIUM, {7, 13, 8}, {21, 29, 20}},
    {8, LARGE, {0, 0, 0}, {31, 31, 31}},      {70, MEDIUM, {16, 28, 31}, {10, 14, 29}},
    {71, SMALL, {16, 14, 17}, {31, 31, 17}},  {72, SMALL, {31, 31, 20}, {28, 12, 14}},
    {73, SMALL, {28, 28, 17}, {10, 14, 29}},  {74, LARGE, {25, 25, 25}, {8, 9, 13}},
    {75, LARGE, {25, 25, 25}, {20, 12, 12}},  {76, LARGE, {25, 25, 25}, {0, 10, 9}},
    {77, LARGE, {25, 25, 25}, {28, 16, 0}},   {78, LARGE, {25, 25, 25}, {7, 13, 8}},
    {79, LARGE, {25, 25, 25}, {17, 15, 25}},  {80, LARGE, {25, 25, 25}, {28, 12, 14}},
    {81, LARGE, {25, 25, 25}, {29, 25, 28}},  {82, LARGE, {25, 25, 25}, {17, 15, 25}},
    {83, LARGE, {25, 25, 25}, {29, 25, 31}},  {84, MEDIUM, {31, 31, 20}, {28, 12, 14}},
    {85, MEDIUM, {28, 28, 17}, {10, 14, 29}},
};

// Returns a shared global font, so callers must not free it, and an edge colour set on it stays
// until the next one.
cGrpFont* FontOf(FontPick f)
{
    switch (f) {
    case SMALL: return &FontSmall;
    case MEDIUM: return &FontMedium;
    default: return &FontLarge;
    }
}

// Drops the low three bits to get 5-bit channels: {237, 200, 255} becomes 29, 25, 31.
uint32_t TableColor(const TextRgb& c) { return MakeColor(c.r >> 3, c.g >> 3, c.b >> 3); }

// The label list; each node's record is the label itself.
RecordList& Labels()
{
    // Built on first use, so it does not depend on the start-up order of other globals.
    static RecordList list;
    return list;
}

// The list finds and sorts by raw byte offset into the record, so these must follow the layout of
// TextLabel.
constexpr uint32_t kIdOffset = offsetof(TextLabel, id);
constexpr uint32_t kXOffset = offsetof(TextLabel, x);
constexpr uint32_t kYOffset = offsetof(TextLabel, y);
static_assert(kIdOffset == 0 && kXOffset == 4 && kYOffset == 8, "label keys are the leading words");

// Gives null for a missing node, an empty record or one too short to hold a label, so callers test
// only the result.
TextLabel* LabelOf(RecordNode* node)
{
    if (!node || !node->record || node->size < sizeof(TextLabel)) return nullptr;
    return static_cast<TextLabel*>(node->record);
}

}   // namespace

void InitTextColorTables()
{
    // The copies below fill 16 entries; clearing first keeps 16-19 black even when the tables are
    // filled again.
    std::memset(TextColorTableA, 0, sizeof TextColorTableA);
    std::memset(TextColorTableB, 0, sizeof TextColorTableB);
    std::memcpy(TextColorTableA, kTableA, sizeof kTableA);
    std::memcpy(TextColorTableB, kTableB, sizeof kTableB);
}

int GetTextStyle(int style, TextStyle* out)
{
    if (!out || style < 0 || style >= kTextStyleCount) return 0;
    if (style >= 10 && style <= 69) {
        // Three bands of 20 styles share the same colours and differ in font. Style 37 gives 27 /
        // 20 = band 1, the medium font, and entry 7; style 69 gives band 2 and entry 19, which is
        // black on black.
        const int band = (style - 10) / 20;
        const int entry = (style - 10) % 20;
        out->font = FontOf(band == 0 ? SMALL : band == 1 ? MEDIUM : LARGE);
        out->edge = TableColor(TextColorTableB[entry]);
        out->text = TableColor(TextColorTableA[entry]);
        return 1;
    }
    // Covers 0-8 and 70-85. Style 9 is in neither group, so it falls through to 0 and leaves the
    // output untouched.
    for (const FixedStyle& f : kFixed) {
        if (f.style != style) continue;
        out->font = FontOf(f.font);
        out->edge = MakeColor(f.edge[0], f.edge[1], f.edge[2]);
        out->text = MakeColor(f.text[0], f.text[1], f.text[2]);
        return 1;
    }
    return 0;
}

void DrawStyledText(const char* text, int style, int x, int y)
{
    TextStyle s;
    if (!text || !FramePixels || !GetTextStyle(style, &s)) return;
    // The font is shared between styles, so the edge colour is set again before every draw.
    s.font->SetEdgeColor((uint16_t)s.edge);
    s.font->DrawText(FramePixels, x, y, text, (uint16_t)s.text, FONT_WIDE_SHADOW);
}

TextLabel* CreateTextLabel(int id, int x, int y, const char* text)
{
    if (!text) return nullptr;
    TextLabel* label = static_cast<TextLabel*>(MEM_ALLOC_ZERO(sizeof(TextLabel)));
    if (!label) return nullptr;
    // Counts the terminator, so the copy below brings it along.
    const size_t n = std::strlen(text) + 1;
    label->text = static_cast<char*>(MEM_ALLOC(n));
    if (!label->text) {
        // A label without its text is never handed out; the half-built one is released here.
        MEM_FREE(label);
        return nullptr;
    }
    std::memcpy(label->text, text, n);
    label->id = id;
    label->x = x;
    label->y = y;
    return label;
}

void AddTextLabel(TextLabel* label)
{
    if (!label) return;
    // The node is made without a record of its own, because the label itself becomes the record.
    RecordNode* node = RecordList::NewNode(0);
    if (!node) {
        // Ownership passes even on failure: the label is freed here, so the caller must not use
        // its pointer after this call.
        MEM_FREE(label->text);
        MEM_FREE(label);
        return;
    }
    node->record = label;
    // LabelOf rejects records smaller than a label, so without this size the label would never be
    // found or drawn.
    node->size = sizeof(TextLabel);
    // Ids are not checked for duplicates; a second label with the same id is kept beside the
    // first.
    Labels().Insert(node, RECORD_LAST);
}

TextLabel* FindTextLabel(int id) { return LabelOf(Labels().Find(kIdOffset, (uint32_t)id, 4)); }

int RemoveTextLabel(int id)
{
    RecordList& list = Labels();
    // Find also leaves the list cursor on the match, which the removal below relies on; nothing in
    // between may move it.
    TextLabel* label = LabelOf(list.Find(kIdOffset, (uint32_t)id, 4));
    if (!label) return 0;
    // The list frees the record but knows nothing of the text it points to, so the text goes
    // first.
    MEM_FREE(label->text);
    label->text = nullptr;
    list.RemoveAt(list.Cursor());
    return 1;
}

void DrawTextLabels()
{
    RecordList& list = Labels();
    // Sorts the list itself, so among labels with the same id, the one found first can change
    // after a draw.
    list.SortAscending(kYOffset, 4);
    // Orders by x only within runs of equal y, so it needs the sort above. Labels at (50,20),
    // (10,20) and (90,5) come out as (90,5), (10,20), (50,20).
    list.SortRunsAscending(kYOffset, 4, kXOffset, 4);
    const uint32_t n = list.Count();
    for (uint32_t i = 0; i < n; ++i) {
        TextLabel* label = LabelOf(list.At(i));
        if (label && label->text) DrawStyledText(label->text, 0, label->x, label->y);
    }
}

void FreeTextLabels()
{
    RecordList& list = Labels();
    const uint32_t n = list.Count();
    for (uint32_t i = 0; i < n; ++i) {
        TextLabel* label = LabelOf(list.At(i));
        if (label) {
            MEM_FREE(label->text);
            label->text = nullptr;
        }
    }
    // Frees nodes and labels together; the list stays usable for new labels.
    list.Clear();
}

int CountTextLabels() { return (int)Labels().Count(); }
