// Tile and raw-bitmap blitters, and the translucent span fills.
#include "graphics/picput_tile.h"

#include <cstring>

#include "graphics/picput.h"

namespace {

constexpr int kTile = 16;

inline uint16_t* RowAt(int x, int y)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(FramePixels) + RowOffsets[y]) + x;
}

inline uint16_t* NextRow(uint16_t* row, int bytes)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(row) + bytes);
}

// Whole tile inside the destination (the renderer's promise, checked).
inline bool TileFits(int x, int y)
{
    return FramePixels && PutSource && x >= 0 && y >= 0 && x <= ScreenWidth - kTile && y <= ScreenHeight - kTile &&
           y + kTile <= kMaxRows;
}

// Eight pixels at a time as one vector (GCC/Clang vector extensions; loads and
// stores through memcpy, so any alignment is fine).
typedef uint16_t Pixels8 __attribute__((vector_size(16)));

inline Pixels8 Load8(const void* p)
{
    Pixels8 v;
    std::memcpy(&v, p, 16);
    return v;
}
inline void Store8(void* p, Pixels8 v) { std::memcpy(p, &v, 16); }

// d := s for the n pixels, except where s is the key. A row of 8 or more ends
// with one last group that may overlap the previous one: recomputing a pixel
// gives the same result, and the row needs no scalar tail.
inline void KeyedRow16(uint16_t* d, const uint8_t* s, int n, uint16_t key)
{
    const Pixels8 k = {key, key, key, key, key, key, key, key};
    if (n >= 8) {
        auto group = [&](int i) {
            const Pixels8 v = Load8(s + 2 * i);
            const Pixels8 keep = (Pixels8)(v == k);   // all ones where transparent
            Store8(d + i, (Load8(d + i) & keep) | (v & ~keep));
        };
        int i = 0;
        for (; i + 8 < n; i += 8) group(i);
        group(n - 8);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const uint16_t v = LoadPixel(s + 2 * i);
        if (v != key) d[i] = v;
    }
}

// n pixels, by size class so that a row needs no loop with a short, varying
// trip count: overlapping fixed-size moves below 33, memcpy above 63.
inline void CopyRow16(uint16_t* d, const uint8_t* s, int n)
{
    uint8_t* o = reinterpret_cast<uint8_t*>(d);
    const size_t b = (size_t)n * 2;
    if (n >= 64) {
        std::memcpy(o, s, b);
    } else if (n > 32) {
        size_t i = 0;
        for (; i + 32 < b; i += 32) std::memcpy(o + i, s + i, 32);
        std::memcpy(o + b - 32, s + b - 32, 32);
    } else if (n > 16) {
        std::memcpy(o, s, 32);
        std::memcpy(o + b - 32, s + b - 32, 32);
    } else if (n >= 8) {
        std::memcpy(o, s, 16);
        std::memcpy(o + b - 16, s + b - 16, 16);
    } else if (n >= 4) {
        std::memcpy(o, s, 8);
        std::memcpy(o + b - 8, s + b - 8, 8);
    } else if (n >= 2) {
        std::memcpy(o, s, 4);
        std::memcpy(o + b - 4, s + b - 4, 4);
    } else {
        std::memcpy(o, s, 2);
    }
}

// n pixels through the palette; indices are read before anything is written.
inline void PaletteRow(uint16_t* d, const uint8_t* s, int n, const uint16_t* pal)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint8_t idx[8];
        std::memcpy(idx, s + i, 8);
        uint16_t out[8];
        for (int k = 0; k < 8; ++k) out[k] = pal[idx[k]];
        std::memcpy(d + i, out, 16);
    }
    for (; i < n; ++i) d[i] = pal[s[i]];
}

// As PaletteRow, leaving the frame under index 1. Keys are rare inside a
// tile: a group of eight indices without one is stored whole.
inline void PaletteRowKey(uint16_t* d, const uint8_t* s, int n, const uint16_t* pal)
{
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t group;
        std::memcpy(&group, s + i, 8);
        const uint64_t t = group ^ ones * kKeyIndex8;   // a zero byte where the index is the key
        uint8_t idx[8];
        std::memcpy(idx, s + i, 8);
        if (((t - ones) & ~t & highs) == 0) {
            uint16_t out[8];
            for (int k = 0; k < 8; ++k) out[k] = pal[idx[k]];
            std::memcpy(d + i, out, 16);
        } else {
            for (int k = 0; k < 8; ++k)
                if (idx[k] != kKeyIndex8) d[i + k] = pal[idx[k]];
        }
    }
    for (; i < n; ++i)
        if (s[i] != kKeyIndex8) d[i] = pal[s[i]];
}

}   // namespace

int PutTile16(int x, int y)
{
    if (!TileFits(x, y)) return 0;
    uint16_t* d = RowAt(x, y);
    const uint8_t* s = static_cast<const uint8_t*>(PutSource);
    for (int r = 0; r < kTile; ++r) {
        std::memcpy(d, s, kTile * 2);
        d = NextRow(d, ScreenPitch);
        s += kTile * 2;
    }
    return 0;
}

int PutTile16Key(int x, int y)
{
    if (!TileFits(x, y)) return 0;
    uint16_t* d = RowAt(x, y);
    const uint8_t* s = static_cast<const uint8_t*>(PutSource);
    const Pixels8 k = Pixels8{} + (uint16_t)ColorKey;
    const int pitch = ScreenPitch;
    // Two rows per step with the frame loads of both rows first, so that they
    // are in flight together (frame rows never overlap). The source of the
    // second row is read after the first row is stored, as a row-by-row copy
    // would. A tile row is two groups of eight.
    for (int r = 0; r < kTile; r += 2) {
        uint16_t* d1 = NextRow(d, pitch);
        const Pixels8 d0 = Load8(d), e0 = Load8(d + 8), d2 = Load8(d1), e2 = Load8(d1 + 8);
        const Pixels8 s0 = Load8(s), s1 = Load8(s + 16);
        const Pixels8 m0 = (Pixels8)(s0 == k), m1 = (Pixels8)(s1 == k);
        Store8(d, (d0 & m0) | (s0 & ~m0));
        Store8(d + 8, (e0 & m1) | (s1 & ~m1));
        const Pixels8 s2 = Load8(s + 32), s3 = Load8(s + 48);
        const Pixels8 m2 = (Pixels8)(s2 == k), m3 = (Pixels8)(s3 == k);
        Store8(d1, (d2 & m2) | (s2 & ~m2));
        Store8(d1 + 8, (e2 & m3) | (s3 & ~m3));
        d = NextRow(d1, pitch);
        s += kTile * 4;
    }
    return 0;
}

int PutTile8(int x, int y)
{
    if (!TileFits(x, y) || !PutPalette) return 0;
    uint16_t* d = RowAt(x, y);
    const uint8_t* s = static_cast<const uint8_t*>(PutSource);
    const uint16_t* pal = PutPalette;
    for (int r = 0; r < kTile; ++r) {
        PaletteRow(d, s, kTile, pal);
        d = NextRow(d, ScreenPitch);
        s += kTile;
    }
    return 0;
}

int PutTile8Key(int x, int y)
{
    if (!TileFits(x, y) || !PutPalette) return 0;
    uint16_t* d = RowAt(x, y);
    const uint8_t* s = static_cast<const uint8_t*>(PutSource);
    const uint16_t* pal = PutPalette;
    for (int r = 0; r < kTile; ++r) {
        PaletteRowKey(d, s, kTile, pal);
        d = NextRow(d, ScreenPitch);
        s += kTile;
    }
    return 0;
}

// Raw bitmaps: PicPut has clipped the window; the source row stride is w pixels.

void PutRaw(int, int, int w, int, uintptr_t)
{
    uint16_t* d = PutDest;
    const int cols = PutCols, rows = PutRows, pitch = ScreenPitch;
    if (PutPalette) {
        const uint8_t* s = static_cast<const uint8_t*>(PutRawSource);
        const uint16_t* pal = PutPalette;
        for (int r = 0; r < rows; ++r) {
            PaletteRow(d, s, cols, pal);
            s += w;
            d = NextRow(d, pitch);
        }
        return;
    }
    const uint8_t* s = static_cast<const uint8_t*>(PutRawSource);
    for (int r = 0; r < rows; ++r) {
        CopyRow16(d, s, cols);
        s += (size_t)w * 2;
        d = NextRow(d, pitch);
    }
}

void PutRawKey(int, int, int w, int, uintptr_t)
{
    uint16_t* d = PutDest;
    const int cols = PutCols, rows = PutRows, pitch = ScreenPitch;
    if (PutPalette) {
        const uint8_t* s = static_cast<const uint8_t*>(PutRawSource);
        const uint16_t* pal = PutPalette;
        for (int r = 0; r < rows; ++r) {
            PaletteRowKey(d, s, cols, pal);
            s += w;
            d = NextRow(d, pitch);
        }
        return;
    }
    const uint16_t key = (uint16_t)ColorKey;
    const uint8_t* s = static_cast<const uint8_t*>(PutRawSource);
    for (int r = 0; r < rows; ++r) {
        KeyedRow16(d, s, cols, key);
        s += (size_t)w * 2;
        d = NextRow(d, pitch);
    }
}

// Mirrored: PutRawSource is the rightmost visible picture column; each row is
// read right to left. An 8-bit bitmap is drawn the same way through the
// palette (the system never asks for it; this reads only inside the bitmap).
void PutRawMirror(int, int, int w, int, uintptr_t)
{
    uint16_t* d = PutDest;
    const int cols = PutCols, rows = PutRows, pitch = ScreenPitch;
    const uint8_t* s = static_cast<const uint8_t*>(PutRawSource);
    if (PutPalette) {
        const uint16_t* pal = PutPalette;
        for (int r = 0; r < rows; ++r) {
            for (int i = 0; i < cols; ++i) d[i] = pal[s[-i]];
            s += w;
            d = NextRow(d, pitch);
        }
        return;
    }
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < cols; ++i) d[i] = LoadPixel(s - 2 * i);
        s += (size_t)w * 2;
        d = NextRow(d, pitch);
    }
}

void PutRawKeyMirror(int, int, int w, int, uintptr_t)
{
    uint16_t* d = PutDest;
    const int cols = PutCols, rows = PutRows, pitch = ScreenPitch;
    const uint8_t* s = static_cast<const uint8_t*>(PutRawSource);
    if (PutPalette) {
        const uint16_t* pal = PutPalette;
        for (int r = 0; r < rows; ++r) {
            for (int i = 0; i < cols; ++i)
                if (s[-i] != kKeyIndex8) d[i] = pal[s[-i]];
            s += w;
            d = NextRow(d, pitch);
        }
        return;
    }
    const uint16_t key = (uint16_t)ColorKey;
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < cols; ++i) {
            uint16_t v = LoadPixel(s - 2 * i);
            if (v != key) d[i] = v;
        }
        s += (size_t)w * 2;
        d = NextRow(d, pitch);
    }
}

void InstallTileBlitters()
{
    BlitTable[SLOT_RAW] = PutRaw;
    BlitTable[SLOT_RAW_MIRROR] = PutRawMirror;
    BlitTable[SLOT_RAW_KEY] = PutRawKey;
    BlitTable[SLOT_RAW_KEY_MIRROR] = PutRawKeyMirror;
}

// Span fills: every term is truncated on its own (weights add up to 15/16).

namespace {

template <int W>
inline uint32_t Mix(uint32_t d, uint32_t c, uint32_t h1, uint32_t h2, uint32_t h3, uint32_t h4)
{
    if constexpr (W == 4) return ((d >> 1) & h1) + ((c >> 2) & h2) + ((d >> 3) & h3) + ((d >> 4) & h4);
    else if constexpr (W == 8) return ((c >> 1) & h1) + ((d >> 2) & h2) + ((d >> 3) & h3) + ((d >> 4) & h4);
    else return ((c >> 1) & h1) + ((d >> 2) & h2) + ((c >> 3) & h3) + ((d >> 4) & h4);
}

template <int W>
void SpanMix(void* pixels, uint32_t colour, int n)
{
    if (!pixels || n < 2) return;
    uint8_t* p = static_cast<uint8_t*>(pixels);
    const uint32_t h1 = HalfMask[1], h2 = HalfMask[2], h3 = HalfMask[3], h4 = HalfMask[4];
    const int pairs = n / 2;
    int i = 0;
    // Four pairs per step through a small block, which the compiler turns into
    // vector code; the arithmetic per pair is the same as in the tail loop.
    for (; i + 4 <= pairs; i += 4) {
        uint32_t d[4];
        std::memcpy(d, p + 4 * i, sizeof d);
        for (uint32_t& v : d) v = Mix<W>(v, colour, h1, h2, h3, h4);
        std::memcpy(p + 4 * i, d, sizeof d);
    }
    for (; i < pairs; ++i) {
        uint32_t d = LoadPair(p + 4 * i);
        StorePair(p + 4 * i, Mix<W>(d, colour, h1, h2, h3, h4));
    }
}

}   // namespace

void SpanMixColor4(void* pixels, uint32_t colour, int n) { SpanMix<4>(pixels, colour, n); }
void SpanMixColor8(void* pixels, uint32_t colour, int n) { SpanMix<8>(pixels, colour, n); }
void SpanMixColor10(void* pixels, uint32_t colour, int n) { SpanMix<10>(pixels, colour, n); }
