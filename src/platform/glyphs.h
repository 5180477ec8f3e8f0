// Glyph rasters for the text renderer. The renderer caches 1-bit glyphs and
// asks a glyph source only on a cache miss; the source turns one Big5
// character into a monochrome cell. The default source is FreeType with a
// Ming face; tests put a fake source of their own in its place.
#pragma once
#include <cstdint>

class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // Renders the character whose bytes are first and second (second 0 for a
    // one-byte character or a lone lead byte) as the font of pixelSize would
    // show it with its cell's top-left corner at (0, 0). cell holds
    // cellWidth x cellHeight bytes, row after row, all 0 on entry; the source
    // sets a byte to non-zero for every ink pixel. Whatever falls outside the
    // cell is lost. Returns 1 when the character was rendered (blank counts),
    // 0 when the source could not render at all (the cell stays blank).
    virtual int Render(uint8_t first, uint8_t second, int pixelSize, int cellWidth, int cellHeight, uint8_t* cell) = 0;
};

// The source the text renderer uses: the one set with SetGlyphSource, or
// else the FreeType source (null when no face can be opened).
GlyphSource* GetGlyphSource();
// Puts a source in place of the default (tests); null goes back to the default.
void SetGlyphSource(GlyphSource* source);

// The FreeType source: the face named by ROVGAME_FONT, else fontconfig's
// "AR PL UMing TW", else the Debian path. Null when none opens. Opened once.
GlyphSource* FreeTypeGlyphSource();
// The file and face index that the FreeType source opened; null before or
// when none opened.
const char* GlyphFacePath(int* faceIndex);

// A Big5 character to its Unicode code point through the CP950 table (BIG5
// when the C library lacks it). One-byte characters below 0x80 map to
// themselves. 0 when the bytes have no mapping (lone lead bytes, unassigned
// or user-defined codes).
uint32_t Big5ToCodepoint(uint8_t first, uint8_t second);
