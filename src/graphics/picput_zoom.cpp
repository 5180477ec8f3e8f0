// Zoomed run-length blitters and the indexed run-length blitter.
#include "graphics/picput_zoom.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>   // picput_blit.h needs it
#include <type_traits>

#include "ge/ge.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_blit.h"

int ZoomAnchorX = 0;
int ZoomAnchorY = 0;
int ZoomScaleX = 1024;
int ZoomScaleY = 1024;
int ZoomShear = 0;
int ZoomColumnIndex[kZoomTableSize];
int ZoomRowIndex[kZoomTableSize];
int ZoomShearTable[kZoomTableSize];
int ZoomBuiltScaleX = kZoomNotBuilt;
int ZoomBuiltScaleY = kZoomNotBuilt;
int ZoomBuiltShear = kZoomNotBuilt;
uint16_t ZoomSolidColor = 0;

namespace {

// Products of caller values in 128 bits, so that no anchor, size, scale or
// shear can overflow; the result is kept within +-2^62.
constexpr int64_t kFar = (int64_t)1 << 62;
inline int64_t Sat(__int128 v) { return v > kFar ? kFar : v < -kFar ? -kFar : (int64_t)v; }
// (a * b) / 1024, truncated toward zero.
inline int64_t MulDiv1024(int64_t a, int64_t b) { return Sat(((__int128)a * b) / 1024); }

// Shear displacements beyond this many columns all land far off any frame.
constexpr int64_t kShearLimit = (int64_t)1 << 28;
inline int ShearValue(int64_t shear, int64_t j)
{
    int64_t v = MulDiv1024(shear, j);
    return (int)(v > kShearLimit ? kShearLimit : v < -kShearLimit ? -kShearLimit : v);
}

// table[j] = (1024 * j) / scale for a scale of 1 or more, without a division
// per entry: the quotient and remainder move on by those of 1024 / scale.
void FillScaleTable(int scale, int* table)
{
    const int64_t step = 1024 / scale, rest = 1024 % scale;
    int64_t q = 0, r = 0;
    for (int j = 0; j < kZoomTableSize; ++j) {
        table[j] = (int)q;
        q += step;
        r += rest;
        if (r >= scale) {
            r -= scale;
            ++q;
        }
    }
}

// The role drawers switch between a few scales many times a frame (each role,
// its shadow, the neutral zoom after each), so recent tables are kept.
struct CachedTable {
    int scale = 0;   // 0: empty
    unsigned used = 0;
    int v[kZoomTableSize];
};
CachedTable ScaleCache[8];
unsigned ScaleClock = 0;

void LoadScaleTable(int scale, int* table)
{
    CachedTable* victim = &ScaleCache[0];
    for (CachedTable& c : ScaleCache) {
        if (c.scale == scale) {
            c.used = ++ScaleClock;
            std::memcpy(table, c.v, sizeof c.v);
            return;
        }
        if (c.used < victim->used) victim = &c;
    }
    FillScaleTable(scale, table);
    victim->scale = scale;
    victim->used = ++ScaleClock;
    std::memcpy(victim->v, table, sizeof victim->v);
}

void BuildScaleTable(int& scale, int& built, int* table)
{
    if (scale == built) return;
    if (scale == 0) scale = 1;
    if (scale < 0 || scale == built) return;   // negative: puts refuse it, the table stays
    LoadScaleTable(scale, table);
    built = scale;
}

// table[j] = (shear * j) / 1024 toward zero, kept within +-kShearLimit, by
// steps as above (on |shear|, the sign put back, which truncates toward zero).
void FillShearTable(int shear, int* table)
{
    const int64_t a = shear < 0 ? -(int64_t)shear : shear;
    const int64_t step = a / 1024, rest = a % 1024;
    int64_t q = 0, r = 0;
    for (int j = 0; j < kZoomTableSize; ++j) {
        const int64_t v = q > kShearLimit ? kShearLimit : q;
        table[j] = (int)(shear < 0 ? -v : v);
        q += step;
        r += rest;
        if (r >= 1024) {
            r -= 1024;
            ++q;
        }
    }
}

}   // namespace

void BuildZoomTables()
{
    BuildScaleTable(ZoomScaleX, ZoomBuiltScaleX, ZoomColumnIndex);
    BuildScaleTable(ZoomScaleY, ZoomBuiltScaleY, ZoomRowIndex);
    if (ZoomShear != ZoomBuiltShear) {
        if (ZoomShear != 0) FillShearTable(ZoomShear, ZoomShearTable);
        ZoomBuiltShear = ZoomShear;
    }
}

void SetZoom(int anchorX, int anchorY, int scaleX, int scaleY) { SetZoomShear(anchorX, anchorY, scaleX, scaleY, 0); }

void SetZoomShear(int anchorX, int anchorY, int scaleX, int scaleY, int shear)
{
    ZoomAnchorX = anchorX;
    ZoomAnchorY = anchorY;
    ZoomScaleX = scaleX;
    ZoomScaleY = scaleY;
    ZoomShear = shear;
    BuildZoomTables();
}

bool ZoomMaskMatches(const void* mask, const void* source)
{
    if (!mask || !source) return false;
    const uint8_t* m = static_cast<const uint8_t*>(mask);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    if (LoadPixel(m) != kRleMagic || LoadPixel(s) != kRleMagic) return false;
    if ((LoadPixel(m + 6) & 0x7FFF) != 16 || (LoadPixel(s + 6) & 0x7FFF) != 16) return false;
    if (LoadPixel(m + 2) != LoadPixel(s + 2) || LoadPixel(m + 4) != LoadPixel(s + 4)) return false;
    if (m == s) return true;
    m += kRleHeaderBytes;
    s += kRleHeaderBytes;
    // Equal row lengths: every byte the walker reads in a source row lies in the
    // mask's row at the same offset.
    for (int row = 0; row <= 65536; ++row) {
        const int ls = LoadPixel(s) & kRunCountMask, lm = LoadPixel(m) & kRunCountMask;
        if (ls != lm) return false;
        if (ls < 4) return true;   // the source walk ends here
        s += ls;
        m += lm;
    }
    return false;
}

namespace {

// --- Channel arithmetic of one put ------------------------------------------------------------

// A channel's offset prepared once per put: the offset in levels times the
// channel's unit (offsets beyond +-32 levels saturate the same way).
struct ChanOff {
    uint32_t mask;
    uint32_t add;
    bool neg;
};
inline ChanOff MakeChanOff(uint32_t mask, uint32_t unit, int o)
{
    if (o > 32) o = 32;
    if (o < -32) o = -32;
    return ChanOff{mask, (uint32_t)((int64_t)o * (int64_t)unit), o < 0};
}
// The field plus the offset; outside the field it goes to the full value for
// an offset of 0 or more and to 0 for a negative one.
inline uint32_t Offset(uint32_t field, const ChanOff& c)
{
    uint32_t t = field + c.add;
    if (t & ~c.mask) t = c.neg ? 0 : c.mask;
    return t;
}
inline uint32_t AddSatField(uint32_t a, uint32_t b, uint32_t m)
{
    uint32_t t = (a & m) + (b & m);
    return (t & ~m) ? m : t;
}
struct Offsets3 {
    ChanOff r, g, b;
    bool zero;
};
inline Offsets3 CurrentOffsets()
{
    return Offsets3{MakeChanOff(RedMask, RedUnit, RgbOffset.r), MakeChanOff(GreenMask, GreenUnit, RgbOffset.g),
                    MakeChanOff(BlueMask, BlueUnit, RgbOffset.b),
                    RgbOffset.r == 0 && RgbOffset.g == 0 && RgbOffset.b == 0};
}

// --- The member operations: op(destination pixel, source pixel address) ----------------------

struct OpCopy {
    void operator()(uint16_t* d, const uint8_t* s) const { *d = LoadPixel(s); }
};
struct OpAdd {
    Offsets3 o;
    void operator()(uint16_t* d, const uint8_t* s) const
    {
        const uint32_t S = LoadPixel(s), D = *d;
        *d = (uint16_t)(Offset(AddSatField(S, D, RedMask), o.r) | Offset(AddSatField(S, D, GreenMask), o.g) |
                        Offset(AddSatField(S, D, BlueMask), o.b));
    }
};
struct OpTint {
    Offsets3 o;
    void operator()(uint16_t* d, const uint8_t*) const
    {
        const uint32_t D = *d;
        *d = (uint16_t)(Offset(D & RedMask, o.r) | Offset(D & GreenMask, o.g) | Offset(D & BlueMask, o.b));
    }
};
// The mask pixel's channel values as offsets: never negative, so a saturating add.
struct OpTintMask {
    ptrdiff_t maskDelta;   // mask picture minus source picture, in bytes
    void operator()(uint16_t* d, const uint8_t* s) const
    {
        const uint32_t M = LoadPixel(s + maskDelta), D = *d;
        *d = (uint16_t)(AddSatField(M, D, RedMask) | AddSatField(M, D, GreenMask) | AddSatField(M, D, BlueMask));
    }
};
template <int K>
struct OpBlend {
    void operator()(uint16_t* d, const uint8_t* s) const
    {
        *d = (uint16_t)blit::BlendOp<K>()((uint32_t)LoadPixel(s), (uint32_t)*d);
    }
};
struct OpAlphaMask {
    ptrdiff_t maskDelta;
    void operator()(uint16_t* d, const uint8_t* s) const
    {
        const uint32_t S = LoadPixel(s);
        if ((S & 31) < 4) return;
        const int level = (LoadPixel(s + maskDelta) & 31) >> 1;
        if (level == 0) return;
        *d = level >= 15 ? (uint16_t)S : (uint16_t)BlendLevel(S, *d, level);
    }
};
struct OpSolid {
    uint16_t c;
    void operator()(uint16_t* d, const uint8_t*) const { *d = c; }
};
struct OpGrey {
    void operator()(uint16_t* d, const uint8_t*) const { *d = PixelGrey(*d); }
};
struct OpSub {
    Offsets3 o;
    void operator()(uint16_t* d, const uint8_t* s) const
    {
        const uint32_t S = LoadPixel(s), D = *d;
        const uint32_t r = Offset(S & RedMask, o.r), g = Offset(S & GreenMask, o.g), b = Offset(S & BlueMask, o.b);
        *d = (uint16_t)(blit::SubSat(D & RedMask, r) | blit::SubSat(D & GreenMask, g) | blit::SubSat(D & BlueMask, b));
    }
};

// --- The zoomed walker ---------------------------------------------------------------------------

// Whether PutSource is a run-length picture of this depth, not a raw bitmap
// of the put's size (16-bit, or bytes while PutPalette is set): PicPut sends
// any source here, and modes come from data files.
inline bool SourceFits(int w, int h, int depth)
{
    if (w < 1 || h < 1) return false;
    return IsRunLengthSource(PutSource, (int64_t)w * h * (PutPalette ? 1 : 2), depth);
}

inline uint32_t ModeWord(uintptr_t param)
{
    if (!param) return 0;
    uint32_t m;
    std::memcpy(&m, reinterpret_cast<const void*>(param), 4);
    return m;
}

// Source column / row of destination column / row j (j >= 0): the table entry,
// or the same value computed past the table's end.
inline int64_t ColumnAt(int64_t j)
{
    return j < kZoomTableSize ? ZoomColumnIndex[j] : Sat(((__int128)j * 1024) / ZoomScaleX);
}
inline int64_t RowAt(int64_t k)
{
    return k < kZoomTableSize ? ZoomRowIndex[k] : Sat(((__int128)k * 1024) / ZoomScaleY);
}
inline int64_t ShearAt(int64_t r)
{
    return r >= 0 && r < kZoomTableSize ? ZoomShearTable[r] : ShearValue(ZoomShear, r);
}

template <class Op>
void ZoomWalk(int x, int y, int w, int h, uintptr_t param, const Op& op)
{
    BuildZoomTables();   // stale tables (scales written directly) are brought up to date here
    const int64_t sx = ZoomScaleX, sy = ZoomScaleY;
    if (sx < 1 || sy < 1 || ZoomBuiltScaleX != sx || ZoomBuiltScaleY != sy) return;
    if (!FramePixels || !PutSource || !SourceFits(w, h, 16)) return;
    const uint32_t mode = ModeWord(param);
    const bool mirror = mode & PUT_MIRROR, flip = mode & PUT_FLIP;
    const int64_t pictureRows = RleHeight(PutSource);

    // 1-3. Anchor, directions, the reflection about the anchor row.
    int64_t ax = ZoomAnchorX, ay = ZoomAnchorY, yy = y;
    const int dx = mirror ? -1 : 1;
    const int dy = flip ? -1 : 1;
    int64_t r0 = 0;
    if (mirror) ax = (int64_t)w - ax;
    if (flip) {
        r0 = MulDiv1024(h, sy);
        yy = (int64_t)y + 2 * ay - h;
        ay = (int64_t)h - ay;
    }
    // 4. The box.
    const int64_t x0 = x + ax - MulDiv1024(ax, sx);
    const int64_t y0 = yy + ay - MulDiv1024(ay, sy);
    const int64_t x1 = x0 + MulDiv1024(w, sx) - 1;
    const int64_t y1 = y0 + MulDiv1024(h, sy) - 1;
    const int64_t aS = MulDiv1024(ay, sy);
    // 5. Rejection against ClipRect.
    const int64_t cl = ClipRect.left, ct = ClipRect.top;
    const int64_t cr = cl + ClipRect.width, cb = ct + ClipRect.height;
    if (x0 >= cr || x1 < cl || y0 >= cb || y1 < ct) return;

    // Rows drawn: inside the clip and the destination.
    const int64_t maxRows = ScreenHeight < kMaxRows ? ScreenHeight : kMaxRows;
    const int64_t rlo = ct > 0 ? ct : 0;
    const int64_t rhi = cb < maxRows ? cb : maxRows;
    const int64_t sw = ScreenWidth;
    if (rlo >= rhi || sw < 1) return;

    // 7. First destination row and column.
    const int64_t firstY = flip ? y1 : y0;
    const int64_t firstX = mirror ? x1 : x0;
    // Destination rows k outside the clip write nothing; only the rows that land
    // inside it are visited (the source row and counters follow k directly).
    int64_t kStart, kEnd;
    if (dy > 0) {
        kStart = rlo - firstY;
        kEnd = rhi - firstY;
    } else {
        kStart = firstY - rhi + 1;
        kEnd = firstY - rlo + 1;
    }
    if (kStart < 0) kStart = 0;
    if (kEnd <= kStart) return;

    const bool shear = ZoomShear != 0;
    const int64_t shearAnchor = shear ? ShearAt(aS) : 0;
    const int64_t s = flip ? -1 : 1;
    const int64_t rStep = flip ? -1 : 1;

    const uint8_t* row = static_cast<const uint8_t*>(PutSource) + kRleHeaderBytes;
    int64_t rowIndex = 0;
    uint8_t* frame = reinterpret_cast<uint8_t*>(FramePixels);

    for (int64_t k = kStart; k < kEnd; ++k) {
        // 8. Reach source row RowAt(k) by whole row lengths; the zero header ends the draw.
        const int64_t want = RowAt(k);
        int len = 0;
        for (;;) {
            if (rowIndex >= pictureRows) return;   // where a whole picture has its zero header
            const uint16_t header = LoadPixel(row);
            len = header & kRunCountMask;
            if (header == 0 || len < 4) return;
            if (rowIndex >= want) break;
            row += len;
            ++rowIndex;
        }
        const int64_t destY = firstY + k * dy;
        uint16_t* rowPtr = reinterpret_cast<uint16_t*>(frame + RowOffsets[destY]);
        int64_t rowStart = firstX;
        if (shear) rowStart += s * (shearAnchor - ShearAt(r0 + k * rStep));
        // Destination columns j that land inside the destination row.
        int64_t jLo, jHi;
        if (dx > 0) {
            jLo = -rowStart;
            jHi = sw - rowStart;
        } else {
            jLo = rowStart - sw + 1;
            jHi = rowStart + 1;
        }
        if (jLo < 0) jLo = 0;
        if (jHi <= jLo) continue;

        const uint8_t* q = row + 2;
        const uint8_t* const rowEnd = row + len;
        int64_t c = 0;     // source column at the start of the run
        int64_t j = jLo;   // next destination column to handle
        while (rowEnd - q >= 2) {
            const uint16_t code = LoadPixel(q);
            q += 2;
            if (code == 0) break;
            int64_t n = code & kRunCountMask;
            const bool literal = (code & 0xC000) == 0;
            const uint8_t* data = q;
            bool last = false;
            if (literal) {
                const int64_t room = (rowEnd - q) / 2;
                if (n > room) {
                    n = room;
                    last = true;
                }
                q += 2 * n;
            }
            const int64_t end = c + n;
            // The destination columns of this run: j < ceil(end * sx / 1024).
            const int64_t jEnd = Sat(((__int128)end * sx + 1023) / 1024);
            if (jEnd > j) {
                if (literal) {
                    const int64_t lim = jEnd < jHi ? jEnd : jHi;
                    uint16_t* d = rowPtr + (rowStart + j * dx);
                    bool copied = false;
                    if constexpr (std::is_same_v<Op, OpCopy>) {
                        if (sx == 1024) {   // 1:1 columns: a plain run copy
                            const int n = (int)(lim - j);
                            const uint8_t* from = data + 2 * (j - c);
                            if (dx > 0) blit::CopyPixels(d, from, n);
                            else blit::CopyPixelsRev(d - (n - 1), from, n);
                            copied = true;
                        }
                    }
                    if (!copied && lim <= kZoomTableSize) {
                        const int* index = ZoomColumnIndex;
                        for (int64_t jj = j; jj < lim; ++jj, d += dx) op(d, data + 2 * (index[jj] - c));
                    } else if (!copied) {
                        for (int64_t jj = j; jj < lim; ++jj, d += dx) op(d, data + 2 * (ColumnAt(jj) - c));
                    }
                }
                j = jEnd;
                if (j >= jHi) break;
            }
            c = end;
            if (last) break;
        }
    }
}

// Whether ZoomMask serves this put (set, and matching the picture).
inline const uint8_t* UsableMask()
{
    return ZoomMaskMatches(ZoomMask, PutSource) ? static_cast<const uint8_t*>(ZoomMask) : nullptr;
}
inline ptrdiff_t MaskDelta(const uint8_t* mask) { return mask - static_cast<const uint8_t*>(PutSource); }

template <int K>
void ZoomBlend(int x, int y, int w, int h, uintptr_t param)
{
    ZoomWalk(x, y, w, h, param, OpBlend<K>());
}
using ZoomFunc = void (*)(int, int, int, int, uintptr_t);
const ZoomFunc kZoomBlend[15] = {
    nullptr,      ZoomBlend<1>, ZoomBlend<2>,  ZoomBlend<3>,  ZoomBlend<4>,  ZoomBlend<5>,  ZoomBlend<6>,  ZoomBlend<7>,
    ZoomBlend<8>, ZoomBlend<9>, ZoomBlend<10>, ZoomBlend<11>, ZoomBlend<12>, ZoomBlend<13>, ZoomBlend<14>,
};

}   // namespace

void PutZoom(int x, int y, int w, int h, uintptr_t param) { ZoomWalk(x, y, w, h, param, OpCopy()); }

void PutZoomAdd(int x, int y, int w, int h, uintptr_t param) { ZoomWalk(x, y, w, h, param, OpAdd{CurrentOffsets()}); }

void PutZoomDstTint(int x, int y, int w, int h, uintptr_t param)
{
    if (const uint8_t* mask = UsableMask()) {
        ZoomWalk(x, y, w, h, param, OpTintMask{MaskDelta(mask)});
        return;
    }
    const Offsets3 o = CurrentOffsets();
    if (o.zero) {
        BuildZoomTables();   // as its unzoomed twin: no offsets, nothing to do
        return;
    }
    ZoomWalk(x, y, w, h, param, OpTint{o});
}

void PutZoomAlpha(int x, int y, int w, int h, uintptr_t param)
{
    if (const uint8_t* mask = UsableMask()) {
        ZoomWalk(x, y, w, h, param, OpAlphaMask{MaskDelta(mask)});
        return;
    }
    const int level = AlphaLevel;   // no range rule on this path
    if (level == 0) {
        BuildZoomTables();
        return;
    }
    if (level >= 1 && level <= 14) kZoomBlend[level](x, y, w, h, param);
    else ZoomWalk(x, y, w, h, param, OpCopy());
}

void PutZoomSolid(int x, int y, int w, int h, uintptr_t param) { ZoomWalk(x, y, w, h, param, OpSolid{ZoomSolidColor}); }

void PutZoomDstGrey(int x, int y, int w, int h, uintptr_t param) { ZoomWalk(x, y, w, h, param, OpGrey()); }

void PutZoomSub(int x, int y, int w, int h, uintptr_t param) { ZoomWalk(x, y, w, h, param, OpSub{CurrentOffsets()}); }

void PutRleIndexed(int x, int y, int w, int h, uintptr_t param)
{
    if (!PutPalette || !PutSource || !FramePixels || !SourceFits(w, h, 8)) return;
    const uint32_t mode = ModeWord(param);
    const bool mirror = mode & PUT_MIRROR, flip = mode & PUT_FLIP;
    const int64_t bx0 = x, by0 = y, bx1 = (int64_t)x + w - 1, by1 = (int64_t)y + h - 1;
    const int64_t cl = ClipRect.left, ct = ClipRect.top;
    const int64_t cr = cl + ClipRect.width, cb = ct + ClipRect.height;
    if (bx0 >= cr || bx1 < cl || by0 >= cb || by1 < ct) return;
    // Pixels are written inside the clip, which is taken within the destination.
    const int64_t maxRows = ScreenHeight < kMaxRows ? ScreenHeight : kMaxRows;
    const int64_t lo = cl > 0 ? cl : 0, hi = cr < ScreenWidth ? cr : ScreenWidth;
    const int64_t rlo = ct > 0 ? ct : 0, rhi = cb < maxRows ? cb : maxRows;
    if (lo >= hi || rlo >= rhi) return;

    const uint16_t* pal = PutPalette;
    uint8_t* frame = reinterpret_cast<uint8_t*>(FramePixels);
    const uint8_t* row = static_cast<const uint8_t*>(PutSource) + kRleHeaderBytes;
    const int64_t rows = RleHeight(PutSource) < h ? RleHeight(PutSource) : h;
    for (int64_t k = 0; k < rows; ++k) {
        const uint16_t header = LoadPixel(row);
        const int len = header & kRunCountMask;
        if (header == 0 || len < 4) return;
        const int64_t destY = flip ? by1 - k : by0 + k;
        if (flip ? destY < rlo : destY >= rhi) return;   // the rest lies beyond the clip
        if (destY >= rlo && destY < rhi) {
            uint16_t* rowPtr = reinterpret_cast<uint16_t*>(frame + RowOffsets[destY]);
            const uint8_t* q = row + 2;
            const uint8_t* const rowEnd = row + len;
            int64_t c = 0;
            while (rowEnd - q >= 2) {
                const uint16_t code = LoadPixel(q);
                q += 2;
                if (code == 0) break;
                int64_t n = code & kRunCountMask;
                if ((code & 0xC000) == 0) {
                    if (n > rowEnd - q) n = rowEnd - q;
                    // Run pixel i lands on column base + i (mirrored: base - i).
                    int64_t a, b;
                    if (!mirror) {
                        const int64_t base = bx0 + c;
                        if (base >= hi) break;
                        a = lo - base;
                        b = hi - base;
                        if (a < 0) a = 0;
                        if (b > n) b = n;
                        for (int64_t i = a; i < b; ++i) rowPtr[base + i] = pal[q[i]];
                    } else {
                        const int64_t base = bx1 - c;
                        if (base < lo) break;
                        a = base - hi + 1;
                        b = base - lo + 1;
                        if (a < 0) a = 0;
                        if (b > n) b = n;
                        for (int64_t i = a; i < b; ++i) rowPtr[base - i] = pal[q[i]];
                    }
                    q += n;
                }
                c += n;
            }
        }
        row += len;
    }
}

void InstallZoomBlitters()
{
    BlitTable[SLOT_ZOOM] = PutZoom;
    BlitTable[SLOT_ZOOM_ADD] = PutZoomAdd;
    BlitTable[SLOT_ZOOM_TINT] = PutZoomDstTint;
    BlitTable[SLOT_ZOOM_ALPHA] = PutZoomAlpha;
    BlitTable[SLOT_ZOOM_SOLID] = PutZoomSolid;
    BlitTable[SLOT_ZOOM_GREY] = PutZoomDstGrey;
    BlitTable[SLOT_ZOOM_SUB] = PutZoomSub;
    BlitTable[SLOT_INDEXED] = PutRleIndexed;
    BuildZoomTables();   // the tables hold the current zoom's mapping from start-up on
}
