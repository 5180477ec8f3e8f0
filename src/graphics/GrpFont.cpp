// The Big5 text renderer. A character is rendered once by the glyph source,
// packed into a sorted 1-bit cache, and from then on drawn from the cache.
#include "graphics/GrpFont.h"

#include <cstring>

#include "platform/glyphs.h"
#include "shell/DDraw.h"
#include "shell/memory.h"

// Draws Big5 strings into a 16-bit pixel buffer. DrawText splits the string into one- and two-byte
// characters and finds each in the cache by binary search; on a miss it opens a slot in sorted
// order and renders the glyph there. One or two passes then walk the glyph's bits and write pixels
// inside the clip. codes_ and glyphStore_ are parallel: slot n of one belongs to slot n of the
// other. Target size, cell size and glyph store must be set up before drawing, which Init does.
cGrpFont FontLarge;
cGrpFont FontMedium;
cGrpFont FontSmall;

namespace {
constexpr const char* kDefaultFace = "細明體";

// The back buffer's pitch in bytes and its height, which size the target.
int FontTargetGeometry(cDDRAW* display, int* pitch, int* height)
{
    *pitch = 0;
    *height = 0;
    if (!display) return 0;
    int32_t p = 0, h = 0;
    display->GetBackGeometry(&p, &h);
    *pitch = p;
    *height = h;
    return 1;
}
}   // namespace

cGrpFont::cGrpFont() = default;

cGrpFont::~cGrpFont()
{
    FreeCellBuffer();
    FreeGlyphStore();
    if (rowOffsets_) {
        MEM_FREE(rowOffsets_);
        rowOffsets_ = nullptr;
    }
}

void cGrpFont::Init(cDDRAW* display)
{
    display_ = display;
    int pitch = 0, height = 0;
    // Without a display (tests, tools) the target is the 640 x 480 frame.
    if (!FontTargetGeometry(display, &pitch, &height) || pitch <= 0 || height <= 0) {
        pitch = 1280;
        height = 480;
    }
    // From bytes to 16-bit pixels: the fallback pitch of 1280 gives rows of 640.
    SetTargetSize(pitch / 2, height);
    SetCellSize(16, 16);
    // Uses the cell width just set as the font size, sets the cell again and allocates the store
    // for it.
    CreateFontFace(kDefaultFace, cellWidth_);
    SetAdvance(cellWidth_);
    backColor_ = FONT_NO_BACK;
    edgeColor_ = 0;
    memset(codes_, 0, sizeof codes_);
    count_ = 0;
}

// Safe to call twice: the focus code may release before anything was set up.
void cGrpFont::Release()
{
    // codes_ and count_ keep their values here; the next successful AllocGlyphStore clears them.
    // SetTargetSize has to rebuild the row table before text can be drawn again.
    fontSize_ = 0;
    FreeCellBuffer();
    FreeGlyphStore();
    if (rowOffsets_) {
        MEM_FREE(rowOffsets_);
        rowOffsets_ = nullptr;
    }
}

void cGrpFont::CreateFontFace(const char* face, int size)
{
    (void)face;   // the glyph source stands in its own Ming face for the Big5 one
    if (size > FONT_MAX_SIZE) size = FONT_MAX_SIZE;
    if (size < 1) size = 1;
    fontSize_ = size;
    // The cell comes first because AllocGlyphStore computes its slot size from it. This also
    // resets the advance to the size, so a different SetAdvance belongs after this call.
    SetCellSize(size, size);
    AllocGlyphStore();
}

void cGrpFont::SetCellSize(int w, int h)
{
    // The slot layout depends on the cell, so a new cell size needs AllocGlyphStore afterwards, as
    // in CreateFontFace. A refused size leaves no cell buffer and the old dimensions.
    FreeCellBuffer();
    if (w < 1 || h < 1 || w > FONT_MAX_SIZE || h > FONT_MAX_SIZE) return;
    cellBuffer_ = (uint8_t*)MEM_ALLOC(w * h);
    if (!cellBuffer_) return;
    cellWidth_ = w;
    cellHeight_ = h;
    advance_ = w;
}

void cGrpFont::FreeCellBuffer()
{
    if (cellBuffer_) {
        MEM_FREE(cellBuffer_);
        cellBuffer_ = nullptr;
    }
}

void cGrpFont::AllocGlyphStore()
{
    FreeGlyphStore();
    // Rounded up to whole bytes: a 16-pixel row takes 2 bytes, a 20-pixel row 3. A 16 x 16 glyph
    // therefore fills 32 bytes.
    glyphRowBytes_ = (cellWidth_ + 7) / 8;
    const int bytes = cellHeight_ * glyphRowBytes_ * FONT_GLYPH_SLOTS;
    glyphStore_ = (uint8_t*)MEM_ALLOC(bytes);
    if (!glyphStore_) return;
    // A new store holds no glyphs, so the codes are dropped with it; otherwise FindGlyph would
    // return slots that are blank.
    memset(codes_, 0, sizeof codes_);
    count_ = 0;
    memset(glyphStore_, 0, (size_t)bytes);
}

void cGrpFont::FreeGlyphStore()
{
    if (glyphStore_) {
        MEM_FREE(glyphStore_);
        glyphStore_ = nullptr;
    }
}

int cGrpFont::SetTargetSize(int rowLength, int rows)
{
    if (rowOffsets_) {
        MEM_FREE(rowOffsets_);
        rowOffsets_ = nullptr;
    }
    // The limit keeps targetBytes_, twice the pixel count, within an int.
    if (rowLength <= 0 || rows <= 0 || (int64_t)rowLength * rows > 0x3FFFFFFF) return 0;
    rowOffsets_ = (int32_t*)MEM_ALLOC((int64_t)rows * (int64_t)sizeof(int32_t));
    if (!rowOffsets_) return 0;
    rowLength_ = rowLength;
    targetHeight_ = rows;
    targetBytes_ = rowLength * rows * 2;
    for (int r = 0; r < rows; ++r) rowOffsets_[r] = r * rowLength;
    // Discards any earlier clip. It has to follow the new rowLength_ and targetHeight_, which
    // SetClip cuts against.
    SetClip(0, 0, rowLength, rows);
    return 1;
}

// Kept inside the target: the passes write wherever the clip lets them.
void cGrpFont::SetClip(int x, int y, int w, int h)
{
    // Added up in 64 bits so that x + w cannot overflow. On a 640 target, x -10 with w 100 becomes
    // 0-90, and x 700 with w 50 ends up with width 0, which draws no ink.
    int64_t x0 = x, y0 = y, x1 = (int64_t)x + w, y1 = (int64_t)y + h;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > rowLength_) x1 = rowLength_;
    if (y1 > targetHeight_) y1 = targetHeight_;
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
    clipX_ = (int)x0;
    clipY_ = (int)y0;
    clipW_ = (int)(x1 - x0);
    clipH_ = (int)(y1 - y0);
}

void cGrpFont::GetClip(int* x, int* y, int* w, int* h) const
{
    // Gives the rectangle as cut by SetClip; handing it back to SetClip restores the same clip
    // while the target size is unchanged. Null pointers are skipped.
    if (x) *x = clipX_;
    if (y) *y = clipY_;
    if (w) *w = clipW_;
    if (h) *h = clipH_;
}

// The step of a two-byte character; a one-byte character moves the pen by half of it, rounded up.
void cGrpFont::SetAdvance(int pixels) { advance_ = pixels; }
// FONT_NO_BACK switches the background fill off.
void cGrpFont::SetBackColor(uint16_t pixel) { backColor_ = pixel; }
void cGrpFont::SetEdgeColor(uint16_t pixel) { edgeColor_ = pixel; }

const uint8_t* cGrpFont::GlyphBitmap(int slot) const
{
    if (!glyphStore_ || slot < 0 || slot >= FONT_GLYPH_SLOTS) return nullptr;
    // Slots lie one after another without gaps: with 32-byte glyphs, slot 3 starts at byte 96.
    return glyphStore_ + (size_t)slot * cellHeight_ * glyphRowBytes_;
}

void cGrpFont::RenderGlyph(const uint8_t* pending, uint8_t* bitmap)
{
    const int w = cellWidth_, h = cellHeight_;
    // The glyph source writes one byte per pixel here. Without a source the buffer stays zero, and
    // the character is cached as a blank.
    memset(cellBuffer_, 0, (size_t)w * (size_t)h);
    if (GlyphSource* source = GetGlyphSource())
        source->Render(pending[0], pending[1], fontSize_ > 0 ? fontSize_ : w, w, h, cellBuffer_);
    memset(bitmap, 0, (size_t)h * (size_t)glyphRowBytes_);
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < glyphRowBytes_; ++j) {
            uint8_t byte = 0;
            // Any non-zero byte counts as ink, leftmost pixel in bit 7: pixel 10 sets 0x20 in byte
            // 1. The test against w leaves the padding bits of the last byte clear and stops the
            // read from running into the next row.
            for (int k = 0; k < 8 && j * 8 + k < w; ++k)
                if (cellBuffer_[i * w + j * 8 + k] != 0) byte |= (uint8_t)(0x80 >> k);
            bitmap[i * glyphRowBytes_ + j] = byte;
        }
    }
}

int cGrpFont::FindGlyph(uint16_t code) const
{
    // Relies on codes_ ascending over the first count_ entries. An empty cache starts with hi = -1
    // and goes straight to the miss.
    int lo = 0, hi = count_ - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const uint16_t c = codes_[mid];
        if (code < c) hi = mid - 1;
        else if (code > c) lo = mid + 1;
        else return mid;
    }
    return -1;
}

int cGrpFont::InsertGlyph(uint16_t code)
{
    // Makes room but leaves count_ alone; DrawText raises it after drawing. Both arrays need space
    // for one entry beyond count_.
    const size_t glyphBytes = (size_t)cellHeight_ * glyphRowBytes_;
    if (count_ == 0) {
        codes_[0] = code;
        return 0;
    }
    int j = 0;
    while (j < count_ && codes_[j] < code) ++j;
    // Codes and bitmaps shift together to stay parallel: putting 7 between 5 and 9 moves 9 from
    // slot 1 to slot 2. Slot numbers obtained before an insertion may therefore be stale.
    if (count_ > j) {
        memmove(&codes_[j + 1], &codes_[j], (size_t)(count_ - j) * sizeof codes_[0]);
        memmove(glyphStore_ + (j + 1) * glyphBytes, glyphStore_ + j * glyphBytes, (size_t)(count_ - j) * glyphBytes);
    }
    codes_[j] = code;
    memset(glyphStore_ + j * glyphBytes, 0, glyphBytes);
    return j;
}

void cGrpFont::FillCellBackground(uint16_t* pixels, int x, int y, int w, int h, uint16_t pixel)
{
    // Cut against the whole target, not the clip rectangle.
    int64_t x0 = x, y0 = y, x1 = (int64_t)x + w, y1 = (int64_t)y + h;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > rowLength_) x1 = rowLength_;
    if (y1 > targetHeight_) y1 = targetHeight_;
    if (x0 >= x1 || y0 >= y1) return;
    uint16_t* top = pixels + rowOffsets_[y0] + x0;
    const int cols = (int)(x1 - x0);
    // The first row is filled pixel by pixel and then copied to the rows below.
    for (int c = 0; c < cols; ++c) top[c] = pixel;
    for (int64_t r = y0 + 1; r < y1; ++r) memcpy(pixels + rowOffsets_[r] + x0, top, (size_t)cols * 2);
}

namespace {

inline int RampStep(uint16_t flags)
{
    // Down wins when both ramp flags are set.
    if (flags & FONT_RAMP_DOWN) return -1;
    if (flags & FONT_RAMP_UP) return 1;
    return 0;
}

// Calls ink(px, py, rowColour) for every ink pixel of a glyph, rows top to
// bottom, bit 7 first. The ramp advances on every row, drawn or not.
template <class Ink>
inline void WalkGlyph(const uint8_t* bitmap, int rowBytes, int rows, int x, int y, uint16_t colour, uint16_t flags,
                      Ink ink)
{
    const int step = RampStep(flags);
    for (int i = 0; i < rows; ++i) {
        // The ramp adds to the raw 16-bit pixel value: 0x001F ramping down is 0x001A on row 5.
        const uint16_t rowColour = (uint16_t)(colour + i * step);
        const uint8_t* row = bitmap + i * rowBytes;
        for (int j = 0; j < rowBytes; ++j) {
            const uint8_t b = row[j];
            if (!b) continue;
            for (int k = 0; k < 8; ++k)
                if (b & (0x80 >> k)) ink(x + 8 * j + k, y + i, rowColour);
        }
    }
}

}   // namespace

void cGrpFont::DrawGlyphPlain(uint16_t* pixels, int x, int y, int slot, uint16_t colour, uint16_t flags)
{
    // A slot equal to count_ must pass: a new glyph that sorts last sits exactly there, because
    // count_ is raised only after the drawing.
    if (slot > count_) return;
    const int top = clipY_, bottom = clipY_ + clipH_, left = clipX_, right = clipX_ + clipW_;
    const int32_t* rows = rowOffsets_;
    WalkGlyph(GlyphBitmap(slot), glyphRowBytes_, cellHeight_, x, y, colour, flags, [&](int px, int py, uint16_t c) {
        // Needs one free column to the right as well: with right at 640, the last column drawn is
        // 638.
        if (py < top || py >= bottom || px < left || px + 1 >= right) return;
        pixels[rows[py] + px] = c;
    });
}

void cGrpFont::DrawGlyphWide(uint16_t* pixels, int x, int y, int slot, uint16_t colour, uint16_t flags)
{
    if (slot > count_) return;
    const int top = clipY_, bottom = clipY_ + clipH_, left = clipX_, right = clipX_ + clipW_;
    const int32_t* rows = rowOffsets_;
    WalkGlyph(GlyphBitmap(slot), glyphRowBytes_, cellHeight_, x, y, colour, flags, [&](int px, int py, uint16_t c) {
        // Each ink pixel is doubled to the right, so the margin grows by one column.
        if (py < top || py >= bottom || px < left || px + 2 >= right) return;
        uint16_t* p = pixels + rows[py] + px;
        p[0] = c;
        p[1] = c;
    });
}

void cGrpFont::DrawGlyphShadow(uint16_t* pixels, int x, int y, int slot, uint16_t colour, uint16_t flags)
{
    if (slot > count_) return;
    const int top = clipY_, bottom = clipY_ + clipH_, left = clipX_, right = clipX_ + clipW_;
    const int32_t* rows = rowOffsets_;
    const uint16_t edge = edgeColor_;
    WalkGlyph(GlyphBitmap(slot), glyphRowBytes_, cellHeight_, x, y, colour, flags, [&](int px, int py, uint16_t c) {
        // The shadow goes one row lower, so that row must be inside the clip too; otherwise the
        // ink pixel is dropped along with its shadow.
        if (py < top || py + 1 >= bottom || px < left || px + 1 >= right) return;
        pixels[rows[py] + px] = c;
        uint16_t* below = pixels + rows[py + 1] + px;
        // Rows run top to bottom, so ink in the next row overwrites this edge colour. That is why
        // text and shadow can share one pass.
        below[0] = edge;
        below[1] = edge;
    });
}

void cGrpFont::DrawGlyphWideShadow(uint16_t* pixels, int x, int y, int slot, uint16_t colour, uint16_t flags)
{
    if (slot > count_) return;
    const int top = clipY_, bottom = clipY_ + clipH_, left = clipX_, right = clipX_ + clipW_;
    const int32_t* rows = rowOffsets_;
    const uint16_t edge = edgeColor_;
    WalkGlyph(GlyphBitmap(slot), glyphRowBytes_, cellHeight_, x, y, colour, flags, [&](int px, int py, uint16_t c) {
        // The shadow of the doubled pixel reaches px + 2 on the row below, which sets both limits.
        if (py < top || py + 1 >= bottom || px < left || px + 2 >= right) return;
        uint16_t* p = pixels + rows[py] + px;
        p[0] = c;
        p[1] = c;
        uint16_t* below = pixels + rows[py + 1] + px;
        below[1] = edge;
        below[2] = edge;
    });
}

// The outline half of FONT_OUTLINE; the text pass follows it.
void cGrpFont::DrawGlyphOutline(uint16_t* pixels, int x, int y, int slot, uint16_t colour, uint16_t flags)
{
    if (slot > count_) return;
    const int top = clipY_, bottom = clipY_ + clipH_, left = clipX_, right = clipX_ + clipW_;
    const int32_t* rows = rowOffsets_;
    const uint16_t edge = edgeColor_;
    WalkGlyph(GlyphBitmap(slot), glyphRowBytes_, cellHeight_, x, y, colour, flags, [&](int px, int py, uint16_t) {
        // All neighbours must fit, so ink in the clip's first or last row, or its first or last
        // column, gets no outline.
        if (py <= top || py + 1 >= bottom || px - 1 < left || px + 1 >= right) return;
        uint16_t* above = pixels + rows[py - 1] + px;
        uint16_t* at = pixels + rows[py] + px;
        uint16_t* below = pixels + rows[py + 1] + px;
        above[0] = edge;
        at[-1] = edge;
        at[0] = edge;
        below[-1] = edge;
        below[0] = edge;
        below[1] = edge;
    });
}

// The outline half of FONT_WIDE_OUTLINE; the wide text pass follows it.
void cGrpFont::DrawGlyphWideOutline(uint16_t* pixels, int x, int y, int slot, uint16_t colour, uint16_t flags)
{
    if (slot > count_) return;
    const int top = clipY_, bottom = clipY_ + clipH_, left = clipX_, right = clipX_ + clipW_;
    const int32_t* rows = rowOffsets_;
    const uint16_t edge = edgeColor_;
    WalkGlyph(GlyphBitmap(slot), glyphRowBytes_, cellHeight_, x, y, colour, flags, [&](int px, int py, uint16_t) {
        // Checks for px + 2 because the outline lies to the right of a doubled pixel. The two ink
        // pixels themselves are left to the wide pass.
        if (py <= top || py + 1 >= bottom || px - 1 < left || px + 2 >= right) return;
        uint16_t* above = pixels + rows[py - 1] + px;
        uint16_t* at = pixels + rows[py] + px;
        uint16_t* below = pixels + rows[py + 1] + px;
        above[0] = edge;
        at[-1] = edge;
        at[2] = edge;
        below[-1] = edge;
        below[0] = edge;
        below[1] = edge;
        below[2] = edge;
    });
}

void cGrpFont::DrawText(uint16_t* pixels, int x, int y, const char* text, uint16_t colour, uint16_t flags)
{
    // A font whose set-up failed draws nothing.
    if (!pixels || !text || !Ready()) return;
    const uint16_t styles = flags & 0x1F;
    // Keeps the lowest set style bit, so just one style is drawn: 0x06 becomes 0x02.
    const uint16_t style = styles & (uint16_t)(~styles + 1);
    const uint8_t* p = (const uint8_t*)text;
    int pen = 0;
    while (*p) {
        int d;
        bool last;
        int bytes;
        if (*p >= 0x80) {
            pending_[0] = p[0];
            if (p[1] == 0) {
                // A lead byte at the very end: drawn alone, and the walk stops
                // at the terminator instead of stepping over it.
                pending_[1] = 0;
                last = false;
                bytes = 1;
            } else {
                pending_[1] = p[1];
                last = p[2] == 0;
                bytes = 2;
            }
            d = 0;
        } else {
            pending_[0] = p[0];
            pending_[1] = 0;
            // d is what a one-byte character saves: an advance of 16 moves the pen 8, and 15 also
            // moves it 8 (15 - 7).
            d = advance_ / 2;
            last = p[1] == 0;
            bytes = 1;
        }
        pending_[2] = 0;
        // The first byte goes into the low half, so bytes A4 40 make 0x40A4. Cache order follows
        // this value, not Big5 order.
        const uint16_t code = (uint16_t)(pending_[0] | pending_[1] << 8);
        int slot = FindGlyph(code);
        const bool miss = slot < 0;
        if (miss) {
            slot = InsertGlyph(code);
            RenderGlyph(pending_, glyphStore_ + (size_t)slot * cellHeight_ * glyphRowBytes_);
        }
        // Painted before the glyph. Inner characters fill a full advance, and the next character
        // paints over any excess. The last one gets its cell plus 2: with a 16-pixel cell and
        // advance, 18 for a two-byte character and 10 for a one-byte one.
        if (backColor_ != FONT_NO_BACK)
            FillCellBackground(pixels, x + pen, y, last ? cellWidth_ - d + 2 : advance_, cellHeight_, backColor_);
        switch (style) {
        case FONT_PLAIN: DrawGlyphPlain(pixels, x + pen, y, slot, colour, flags); break;
        case FONT_SHADOW: DrawGlyphShadow(pixels, x + pen, y, slot, colour, flags); break;
        case FONT_WIDE_SHADOW: DrawGlyphWideShadow(pixels, x + pen, y, slot, colour, flags); break;
        case FONT_OUTLINE:
            // The outline must come first, since it also writes edge colour over neighbouring ink
            // pixels.
            DrawGlyphOutline(pixels, x + pen, y, slot, colour, flags);
            DrawGlyphPlain(pixels, x + pen, y, slot, colour, flags);
            break;
        case FONT_WIDE_OUTLINE:
            DrawGlyphWideOutline(pixels, x + pen, y, slot, colour, flags);
            DrawGlyphWide(pixels, x + pen, y, slot, colour, flags);
            break;
        default: break;
        }
        if (miss) {
            // Counted only after drawing, because the trim below may erase the very glyph just
            // inserted.
            ++count_;
            if (count_ >= FONT_GLYPH_LIMIT + 1) {
                // When full, the cache drops the highest code, not the oldest. A new character
                // that sorts last is drawn, dropped at once and rendered again next time.
                count_ = FONT_GLYPH_LIMIT;
                memset(glyphStore_ + (size_t)FONT_GLYPH_LIMIT * cellHeight_ * glyphRowBytes_, 0,
                       (size_t)cellHeight_ * glyphRowBytes_);
            }
        }
        // Uses advance_ and not the cell width, so SetAdvance can space characters wider or
        // tighter than their cells.
        pen += advance_ - d;
        p += bytes;
    }
}
