// The Big5 text renderer: glyphs rendered once into a 1-bit cache, drawn into
// any 16-bit pixel buffer in one of five styles.
#pragma once
#include <cstdint>

class cDDRAW;

// Back colour meaning "no cell background".
constexpr uint16_t FONT_NO_BACK = 0xFFFE;

// Style flags of cGrpFont::DrawText. The style is the lowest set bit among
// the first five; the ramps may be added to any of them.
enum FontDrawFlags : uint16_t {
    FONT_PLAIN = 0x01,
    FONT_SHADOW = 0x02,
    FONT_WIDE_SHADOW = 0x04,
    FONT_OUTLINE = 0x08,
    FONT_WIDE_OUTLINE = 0x10,
    FONT_RAMP_UP = 0x80,
    FONT_RAMP_DOWN = 0x100,
};

constexpr int FONT_GLYPH_SLOTS = 2000;   // store slots, one spare for an insertion
constexpr int FONT_GLYPH_LIMIT = 1998;   // glyphs kept between calls
constexpr int FONT_MAX_SIZE = 64;

class cGrpFont {
public:
    cGrpFont();
    ~cGrpFont();
    cGrpFont(const cGrpFont&) = delete;
    cGrpFont& operator=(const cGrpFont&) = delete;

    void Init(cDDRAW* display);
    void Release();
    void CreateFontFace(const char* face, int size);
    int SetTargetSize(int rowLength, int rows);
    void SetClip(int x, int y, int w, int h);
    void SetAdvance(int pixels);
    void SetBackColor(uint16_t pixel);
    void SetEdgeColor(uint16_t pixel);
    void DrawText(uint16_t* pixels, int x, int y, const char* text, uint16_t colour, uint16_t flags);

    // Read-outs for the callers that lay text out, and for tests.
    int CellWidth() const { return cellWidth_; }
    int CellHeight() const { return cellHeight_; }
    int Advance() const { return advance_; }
    int GlyphRowBytes() const { return glyphRowBytes_; }
    int GlyphCount() const { return count_; }
    uint16_t GlyphCode(int slot) const { return (slot >= 0 && slot < FONT_GLYPH_SLOTS) ? codes_[slot] : 0; }
    const uint8_t* GlyphBitmap(int slot) const;
    int FindGlyph(uint16_t code) const;
    int TargetRowLength() const { return rowLength_; }
    int TargetHeight() const { return targetHeight_; }
    void GetClip(int* x, int* y, int* w, int* h) const;
    uint16_t BackColor() const { return backColor_; }
    uint16_t EdgeColor() const { return edgeColor_; }
    bool Ready() const { return cellBuffer_ && glyphStore_ && rowOffsets_; }

private:
    void SetCellSize(int w, int h);
    void FreeCellBuffer();
    void AllocGlyphStore();
    void FreeGlyphStore();
    void RenderGlyph(const uint8_t* pending, uint8_t* bitmap);
    int InsertGlyph(uint16_t code);
    void FillCellBackground(uint16_t* pixels, int x, int y, int w, int h, uint16_t pixel);
    void DrawGlyphPlain(uint16_t* pixels, int x, int y, int slot, uint16_t colour, uint16_t flags);
    void DrawGlyphWide(uint16_t* pixels, int x, int y, int slot, uint16_t colour, uint16_t flags);
    void DrawGlyphShadow(uint16_t* pixels, int x, int y, int slot, uint16_t colour, uint16_t flags);
    void DrawGlyphWideShadow(uint16_t* pixels, int x, int y, int slot, uint16_t colour, uint16_t flags);
    void DrawGlyphOutline(uint16_t* pixels, int x, int y, int slot, uint16_t colour, uint16_t flags);
    void DrawGlyphWideOutline(uint16_t* pixels, int x, int y, int slot, uint16_t colour, uint16_t flags);

    cDDRAW* display_ = nullptr;
    int rowLength_ = 0;
    int targetHeight_ = 0;
    int targetBytes_ = 0;
    int32_t* rowOffsets_ = nullptr;
    uint8_t* cellBuffer_ = nullptr;   // cell width x cell height, non-zero = ink
    int glyphRowBytes_ = 0;
    uint16_t codes_[FONT_GLYPH_SLOTS] = {};
    uint8_t* glyphStore_ = nullptr;
    int count_ = 0;
    uint8_t pending_[3] = {};
    int fontSize_ = 0;   // size the glyph source renders at; 0 = no font
    int cellWidth_ = 16;
    int cellHeight_ = 16;
    int advance_ = 16;
    uint16_t edgeColor_ = 0;
    uint16_t backColor_ = FONT_NO_BACK;
    int clipX_ = 0, clipY_ = 0, clipW_ = 0, clipH_ = 0;
};

extern cGrpFont FontLarge;    // 20-pixel cells
extern cGrpFont FontMedium;   // 16
extern cGrpFont FontSmall;    // 12
