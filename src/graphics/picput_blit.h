// Run-length blitters, the sixteen-level blend blitters, the span operations
// and the per-pixel channel arithmetic they share with the other blitter files.
//
// Channel arithmetic works on the masked five-bit fields in place (no field is
// shifted down, nothing is multiplied per pixel) with the masks of
// PixelFormat.h; a result pixel is the OR of its three fields, so bits outside
// the masks come out 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"

// --- Run-length blitters (BlitTable slots 0-5, 16, 17, 36-45) ---------------------------
void PutRle(int x, int y, int w, int h, uintptr_t param);
void PutRleMirror(int x, int y, int w, int h, uintptr_t param);
void PutRleAdd(int x, int y, int w, int h, uintptr_t param);
void PutRleAddMirror(int x, int y, int w, int h, uintptr_t param);
void PutRleDstTint(int x, int y, int w, int h, uintptr_t param);
void PutRleDstTintMirror(int x, int y, int w, int h, uintptr_t param);
void PutRleSolid(int x, int y, int w, int h, uintptr_t param);   // param: const uint32_t* colour
void PutRleSolidMirror(int x, int y, int w, int h, uintptr_t param);
void PutRleDstGrey(int x, int y, int w, int h, uintptr_t param);
void PutRleDstGreyMirror(int x, int y, int w, int h, uintptr_t param);
void PutRleSub(int x, int y, int w, int h, uintptr_t param);
void PutRleSubMirror(int x, int y, int w, int h, uintptr_t param);
// Whether the plain copies (PutRle, PutRleMirror) take the masked-vector path:
// set at start from the CPU; false gives the portable path (tests run both).
extern bool RleWideCopies;
// FillGreen silhouettes; no slot (nothing draws with them).
void PutRleScanSolid(int x, int y, int w, int h, uintptr_t param);
void PutRleScanSolidMirror(int x, int y, int w, int h, uintptr_t param);

// --- Sixteen-level blend blitters (slots 20-23, 28, 72, 84) ----------------------------
void PutRleAlpha(int x, int y, int w, int h, uintptr_t param);
void PutRleAlphaMirror(int x, int y, int w, int h, uintptr_t param);
void PutRleFade(int x, int y, int w, int h, uintptr_t param);
void PutRawAlpha(int x, int y, int w, int h, uintptr_t param);
void PutRawFade(int x, int y, int w, int h, uintptr_t param);

// --- Span operations (direct calls) -----------------------------------------------------
// Per channel, the level plus a signed offset clamped to 0..31. n < 1 does nothing.
void SpanAddRgb(uint16_t* pixels, int n, int r, int g, int b);
// dst[i] := per channel min(level src[i] + level dst[i], 31), through the level tables.
void SpanAddBlend(const uint16_t* src, uint16_t* dst, unsigned count);
// Each pixel grey: (r + g + b) >> 2 in all three channels. n < 1 does nothing.
void SpanGrey(uint16_t* pixels, int n);
// One channel offset, the other channels and bits kept. Nothing calls them.
void SpanAddRed(uint16_t* pixels, int n, int offset);
void SpanAddGreen(uint16_t* pixels, int n, int offset);
void SpanAddBlue(uint16_t* pixels, int n, int offset);

// --- Channel arithmetic, one pixel at a time ------------------------------------------------
// min(level a + level b, 31) per channel.
inline uint16_t PixelAddSat(uint32_t a, uint32_t b)
{
    uint32_t r = 0;
    for (uint32_t m : {RedMask, GreenMask, BlueMask}) {
        uint32_t t = (a & m) + (b & m);
        r |= (t & ~m) ? m : t;
    }
    return (uint16_t)r;
}
// max(level a - level b, 0) per channel.
inline uint16_t PixelSubSat(uint32_t a, uint32_t b)
{
    uint32_t r = 0;
    for (uint32_t m : {RedMask, GreenMask, BlueMask}) {
        uint32_t fa = a & m, fb = b & m;
        r |= fa > fb ? fa - fb : 0;
    }
    return (uint16_t)r;
}
// Per channel the level plus the offset, clamped to 0..31.
inline uint16_t PixelOffset(uint32_t p, int r, int g, int b)
{
    uint32_t out = 0;
    const uint32_t masks[3] = {RedMask, GreenMask, BlueMask};
    const uint32_t shifts[3] = {RedShift, GreenShift, BlueShift};
    const int offs[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        int o = offs[c] < -32 ? -32 : offs[c] > 32 ? 32 : offs[c];
        int level = (int)((p & masks[c]) >> shifts[c]) + o;
        level = level < 0 ? 0 : level > 31 ? 31 : level;
        out |= ((uint32_t)level << shifts[c]) & masks[c];
    }
    return (uint16_t)out;
}
// (red + green + blue levels) >> 2 in every channel.
inline uint16_t PixelGrey(uint32_t d)
{
    uint32_t v = (((d & RedMask) >> RedShift) + ((d & GreenMask) >> GreenShift) + ((d & BlueMask) >> BlueShift)) >> 2;
    return (uint16_t)(((v << RedShift) & RedMask) | ((v << GreenShift) & GreenMask) | ((v << BlueShift) & BlueMask));
}

// --- BlendLevel --------------------------------------------------------------------------------
// Level k (0..15) of source s over destination d: 0 keeps d, 15 gives s, k in
// 1..14 sums four shift-and-mask terms, term n (shift n) taking s when bit
// (4 - n) of k is set, else d. s and d are one pixel or a pair of pixels in one
// 32-bit word (the doubled HalfMask keeps the pair exact).
template <int K>
inline uint32_t BlendLevelT(uint32_t s, uint32_t d)
{
    static_assert(K >= 0 && K <= 15, "blend level");
    if constexpr (K == 0) return d;
    else if constexpr (K == 15) return s;
    else
        return (((K & 8 ? s : d) >> 1) & HalfMask[1]) + (((K & 4 ? s : d) >> 2) & HalfMask[2]) +
               (((K & 2 ? s : d) >> 3) & HalfMask[3]) + (((K & 1 ? s : d) >> 4) & HalfMask[4]);
}
// The same with the level chosen at run time (for callers that pick it per
// pixel); levels outside 0..15 are clamped.
uint32_t BlendLevel(uint32_t s, uint32_t d, int k);

// Span blenders, one per level: dst[i] := BlendLevel(src[i], dst[i], k) for n
// pixels; src may be unaligned (read with memcpy).
using BlendSpanFunc = void (*)(uint16_t* dst, const void* src, int n);
extern const BlendSpanFunc BlendSpanFuncs[16];

// --- Shared machinery of the blitter files ---------------------------------------------------
// Lane helpers: the per-pixel operations below are written once as templates
// over a lane type, uint32_t (one pixel in the low half) or V8 (eight pixels of
// 16 bits), so that long runs go eight pixels per step with exactly the
// per-pixel result. Every load and store goes through memcpy.
namespace blit {

typedef uint16_t V8 __attribute__((vector_size(16)));
typedef uint32_t V4W __attribute__((vector_size(16)));

inline V8 Splat(uint16_t v) { return V8{v, v, v, v, v, v, v, v}; }
inline V8 LoadV(const void* p)
{
    V8 v;
    std::memcpy(&v, p, 16);
    return v;
}
inline void StoreV(void* p, V8 v) { std::memcpy(p, &v, 16); }
// Lane order reversed: swap the halves of each 32-bit word, then the words.
inline V8 Reverse(V8 v)
{
    V4W t;
    std::memcpy(&t, &v, 16);
    t = (t >> 16) | (t << 16);
    t = __builtin_shufflevector(t, t, 3, 2, 1, 0);
    std::memcpy(&v, &t, 16);
    return v;
}
inline V8 SelectNe(V8 s, V8 key, V8 a, V8 b) { return s != key ? a : b; }
inline uint32_t SelectNe(uint32_t s, uint32_t key, uint32_t a, uint32_t b) { return s != key ? a : b; }
// max(a - b, 0)
inline uint32_t SubSat(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }
inline V8 SubSat(V8 a, V8 b)
{
#if defined(__SSE2__)
    __m128i x, y;
    std::memcpy(&x, &a, 16);
    std::memcpy(&y, &b, 16);
    x = _mm_subs_epu16(x, y);
    std::memcpy(&a, &x, 16);
    return a;
#else
    return a > b ? a - b : V8{};
#endif
}

// A 16-bit constant in every lane.
template <class T>
inline T Bc(uint32_t v);
template <>
inline uint32_t Bc<uint32_t>(uint32_t v)
{
    return v & 0xFFFF;
}
template <>
inline V8 Bc<V8>(uint32_t v)
{
    return Splat((uint16_t)v);
}

// The loops below go eight pixels per step; a part of eight or more pixels
// ends with one step on its last eight pixels, computed from the pixels as
// they were before the part was touched, so it may overlap the previous step.

// dst[j] := op(source pixel j, dst[j]) for n pixels.
// The op is copied into a local first: the stores go through memcpy and could
// alias anything, so constants read through a reference would be reloaded and
// re-splatted on every step.
template <class Op>
inline void ApplyFwd(uint16_t* dst, const uint8_t* src, int n, const Op& opRef)
{
    const Op op = opRef;
    if (n >= 8) {
        const V8 last = op(LoadV(src + 2 * (n - 8)), LoadV(dst + (n - 8)));
        for (int j = 0; j + 8 <= n; j += 8) StoreV(dst + j, op(LoadV(src + 2 * j), LoadV(dst + j)));
        StoreV(dst + (n - 8), last);
        return;
    }
    for (int j = 0; j < n; ++j) dst[j] = (uint16_t)op((uint32_t)LoadPixel(src + 2 * j), (uint32_t)dst[j]);
}
// Mirrored: dst is the leftmost pixel written, source pixel j goes to dst[n - 1 - j].
template <class Op>
inline void ApplyRev(uint16_t* dst, const uint8_t* src, int n, const Op& opRef)
{
    const Op op = opRef;
    if (n >= 8) {
        const V8 last = op(Reverse(LoadV(src + 2 * (n - 8))), LoadV(dst));
        for (int j = 0; j + 8 <= n; j += 8) {
            uint16_t* d = dst + (n - 8 - j);
            StoreV(d, op(Reverse(LoadV(src + 2 * j)), LoadV(d)));
        }
        StoreV(dst, last);
        return;
    }
    for (int j = 0; j < n; ++j) {
        uint16_t* d = dst + (n - 1 - j);
        *d = (uint16_t)op((uint32_t)LoadPixel(src + 2 * j), (uint32_t)*d);
    }
}
// dst[j] := op(c, dst[j]) with one source colour c.
template <class Op>
inline void ApplyConst(uint16_t* dst, uint16_t c, int n, const Op& opRef)
{
    const Op op = opRef;
    const V8 cv = Splat(c);
    if (n >= 8) {
        const V8 last = op(cv, LoadV(dst + (n - 8)));
        for (int j = 0; j + 8 <= n; j += 8) StoreV(dst + j, op(cv, LoadV(dst + j)));
        StoreV(dst + (n - 8), last);
        return;
    }
    for (int j = 0; j < n; ++j) dst[j] = (uint16_t)op((uint32_t)c, (uint32_t)dst[j]);
}
// Plain copies of n pixels, forwards and mirrored, and a fill.
inline void CopyPixels(uint16_t* dst, const uint8_t* src, int n)
{
    if (n > 16) {
        for (int j = 0; j + 8 <= n; j += 8) std::memcpy(dst + j, src + 2 * j, 16);
        std::memcpy(dst + (n - 8), src + 2 * (n - 8), 16);
    } else if (n >= 8) {
        // two moves that may overlap, no loop
        V8 a = LoadV(src), b = LoadV(src + 2 * (n - 8));
        StoreV(dst, a);
        StoreV(dst + (n - 8), b);
    } else if (n >= 4) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + (n - 4), src + 2 * (n - 4), 8);
    } else if (n >= 2) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + (n - 2), src + 2 * (n - 2), 4);
    } else if (n == 1) {
        std::memcpy(dst, src, 2);
    }
}
inline void CopyPixelsRev(uint16_t* dst, const uint8_t* src, int n)
{
    if (n >= 8) {
        for (int j = 0; j + 8 <= n; j += 8) StoreV(dst + (n - 8 - j), Reverse(LoadV(src + 2 * j)));
        StoreV(dst, Reverse(LoadV(src + 2 * (n - 8))));
        return;
    }
    for (int j = 0; j < n; ++j) dst[n - 1 - j] = LoadPixel(src + 2 * j);
}
inline void FillPixels(uint16_t* dst, uint16_t c, int n)
{
    if (n >= 8) {
        const V8 cv = Splat(c);
        for (int j = 0; j + 8 <= n; j += 8) StoreV(dst + j, cv);
        StoreV(dst + (n - 8), cv);
        return;
    }
    for (int j = 0; j < n; ++j) dst[j] = c;
}

struct TakeSource {
    template <class T>
    T operator()(T s, T) const
    {
        return s;
    }
};

// The blend of level K (1..14) on lanes.
template <int K>
struct BlendOp {
    uint32_t h1 = HalfMask[1], h2 = HalfMask[2], h3 = HalfMask[3], h4 = HalfMask[4];
    template <class T>
    T operator()(T s, T d) const
    {
        return (((K & 8 ? s : d) >> 1) & Bc<T>(h1)) + (((K & 4 ? s : d) >> 2) & Bc<T>(h2)) +
               (((K & 2 ? s : d) >> 3) & Bc<T>(h3)) + (((K & 1 ? s : d) >> 4) & Bc<T>(h4));
    }
};

// Walks one row of a 16-bit run-length picture (p: its first run code) and
// hands each literal part inside picture columns [L, R) to the body. Unmirrored,
// column c lands on dest[c - L]; mirrored on dest[R - 1 - c]. Transparent runs
// (key, alt-key and the never-written 0x4000 kind) only advance the column.
template <bool Mirror, class Body>
inline void WalkRleRow(const uint8_t* p, int L, int R, uint16_t* dest, Body& body)
{
    int c = 0;
    for (;;) {
        const uint16_t code = LoadPixel(p);
        p += 2;
        const int n = code & 0x3FFF;
        if (n == 0) return;
        if (code & 0xC000) {
            c += n;
        } else {
            const int a = c > L ? c : L;
            const int b = c + n < R ? c + n : R;
            if (a < b) {
                const uint8_t* s = p + 2 * (a - c);
                if (Mirror) body.Rev(dest + (R - b), s, b - a);
                else body.Fwd(dest + (a - L), s, b - a);
            }
            p += 2 * n;
            c += n;
        }
        if (c >= R) return;
    }
}

// The same for a row whose window holds the whole picture width (the usual
// case): no column bookkeeping. Unmirrored, dest is where column 0 lands;
// mirrored, dest is one past where column 0 lands. A literal run is never
// followed by another (validation refuses such pictures), so the code after
// one is taken as a transparent run or the row's end.
template <bool Mirror, class Body>
inline void WalkRleRowWhole(const uint8_t* p, uint16_t* dest, Body& body)
{
    for (;;) {
        uint16_t code = LoadPixel(p);
        p += 2;
        int n = code & 0x3FFF;
        if (n == 0) return;
        if (!(code & 0xC000)) {
            if (Mirror) {
                dest -= n;
                body.Rev(dest, p, n);
            } else {
                body.Fwd(dest, p, n);
                dest += n;
            }
            p += 2 * n;
            code = LoadPixel(p);
            p += 2;
            n = code & 0x3FFF;
            if (n == 0) return;
        }
        dest += Mirror ? -n : n;
    }
}

// One step of a whole row (as WalkRleRowWhole): a literal run with the
// transparent run after it, or a transparent run alone; c is the next code, d
// the next pixel (mirrored, one past it). False at the row's end. A literal
// code is its own length (its kind bits are 0), so the next code's place is
// taken from it unmasked.
template <bool Mirror, class Body>
inline bool WalkRleStep(const uint8_t*& c, uint16_t*& d, const Body& body)
{
    unsigned code = LoadPixel(c);
    c += 2;
    if (code < 0x4000) {
        if (code == 0) return false;
        if (Mirror) {
            d -= code;
            body.Rev(d, c, (int)code);
        } else {
            body.Fwd(d, c, (int)code);
            d += code;
        }
        c += 2 * code;
        code = LoadPixel(c);
        c += 2;
    }
    const unsigned n = code & 0x3FFF;
    if (n == 0) return false;
    d += Mirror ? -(ptrdiff_t)n : (ptrdiff_t)n;
    return true;
}

// Rows that lie whole in the window, without a wave, two at a time (p: the
// first row's header; a zero header ends the picture; dest: where row 0's
// column 0 lands, mirrored one past it). Each code's place hangs on the code
// before, so one row alone is a chain of loads; the two rows' chains overlap.
template <bool Mirror, class Body>
inline void WalkRleRowPairs(const uint8_t* p, int rows, uint16_t* dest, ptrdiff_t step, const Body& body)
{
    int r = 0;
    for (; r + 1 < rows; r += 2) {
        const uint16_t ha = LoadPixel(p);
        if (ha == 0) return;
        const uint8_t* q = p + (ha & 0x7FFF);
        const uint16_t hb = LoadPixel(q);
        if (hb == 0) break;   // row r alone, below
        const uint8_t *ca = p + 2, *cb = q + 2;
        uint16_t *da = dest + r * step, *db = da + step;
        for (;;) {
            if (!WalkRleStep<Mirror>(ca, da, body)) {
                while (WalkRleStep<Mirror>(cb, db, body)) {}
                break;
            }
            if (!WalkRleStep<Mirror>(cb, db, body)) {
                while (WalkRleStep<Mirror>(ca, da, body)) {}
                break;
            }
        }
        p = q + (hb & 0x7FFF);
    }
    if (r < rows && LoadPixel(p) != 0) {
        const uint8_t* c = p + 2;
        uint16_t* d = dest + r * step;
        while (WalkRleStep<Mirror>(c, d, body)) {}
    }
}

// The row walker of every unscaled run-length blitter, on the put that PicPut
// has clipped: skips PutSkipRows rows by their lengths, then draws up to
// PutRows rows (a zero row header ends the picture early), each moved by the
// wave and cut to the destination's columns, the destination stepping by
// rowStep bytes. body.Row(r) may leave drawn row r out (its wave step stays).
template <bool Mirror, class Body>
void WalkRle(int x, int w, int rowStep, Body& body)
{
    const uint8_t* p = static_cast<const uint8_t*>(PutSource) + kRleHeaderBytes;
    for (int i = 0; i < PutSkipRows; ++i) p += LoadPixel(p) & 0x7FFF;   // a zero header stays put
    const int cols = PutCols;
    const int first = Mirror ? w - PutSkipCols - cols : PutSkipCols;
    const ptrdiff_t stepPixels = rowStep / 2;
    const bool wave = WaveAmplitude > 0;
    // A validated picture's runs cover at most its width.
    const bool whole = first == 0 && cols >= (int)LoadPixel(static_cast<const uint8_t*>(PutSource) + 2);
    // Bodies that draw every row (and are cheap enough per pixel for the walk
    // to count) take whole rows two at a time.
    if constexpr (requires { requires Body::kRowPairs; }) {
        if (!wave && whole) {
            WalkRleRowPairs<Mirror>(p, PutRows, Mirror ? PutDest + cols : PutDest, stepPixels, body);
            return;
        }
    }
    for (int r = 0; r < PutRows; ++r) {
        const uint16_t header = LoadPixel(p);
        if (header == 0) break;
        if (body.Row(r)) {
            uint16_t* rowDest = PutDest + r * stepPixels;
            if (wave) {
                const WaveRowWindow cut = WaveCutRow(rowDest, x, first, cols, WaveShift(r), Mirror);
                if (cut.count > 0) WalkRleRow<Mirror>(p + 2, cut.first, cut.first + cut.count, cut.dest, body);
            } else if (whole) {
                WalkRleRowWhole<Mirror>(p + 2, Mirror ? rowDest + cols : rowDest, body);
            } else {
                WalkRleRow<Mirror>(p + 2, first, first + cols, rowDest, body);
            }
        }
        p += header & 0x7FFF;
    }
}

// Whether the picture at PutSource has 16-bit pixels (bit 4 of its depth word).
inline bool RleIs16Bit() { return PutSource && (LoadPixel(static_cast<const uint8_t*>(PutSource) + 6) & 0x10); }

// Lets every row through.
struct AllRows {
    bool Row(int) const { return true; }
};

}   // namespace blit
