// Run-length blitters (copy, add, tint, solid, grey, subtract, each with a
// mirrored twin) and the span operations that share their channel arithmetic.
//
// All of them run the one row walker of picput_blit.h and differ only in what
// they do to a destination pixel under an opaque source pixel. Channel results
// are computed on the masked fields in place, with saturating-subtract forms
// (a -sat b = max(a - b, 0)) that give the clamped level without a branch:
//   saturating add  M - ((M - (d & M)) -sat (s & M))      = min(sum, M)
//   offset          f := (p & M) -sat down; M - ((M - f) -sat up), where the
//                   offset is a level count times the unit, up or down,
//                   clamped to 31 levels once per put
//   saturating sub  (d & M) -sat (s & M)
#include <algorithm>
#include <cstring>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ROV_RLE_WIDE_COPIES 1
#endif

#include "graphics/picput.h"
#include "graphics/picput_blit.h"

using blit::Bc;

namespace {

// --- Channel operations on lanes -------------------------------------------------------------

struct Masks {
    uint32_t m[3];
    static Masks Current() { return Masks{{RedMask, GreenMask, BlueMask}}; }
};

// An offset per channel, as fields: exactly one of up and down is non-zero
// unless the offset is 0.
struct Offsets {
    uint32_t m[3], up[3], down[3];
    bool zero;
};

// One channel's offset as fields, clamped to 31 levels.
inline void SetOffset(Offsets& o, int c, int offset, uint32_t mask, uint32_t unit)
{
    const int v = std::clamp(offset, -31, 31);
    const uint32_t field = (uint32_t)(v < 0 ? -v : v) * unit & mask;
    o.m[c] = mask;
    o.up[c] = v > 0 ? field : 0;
    o.down[c] = v < 0 ? field : 0;
}

// Made once per put or span (the rain makes one per drop pixel): each field
// written once, no table walked.
Offsets MakeOffsets(int r, int g, int b)
{
    Offsets o;
    o.zero = (r | g | b) == 0;
    SetOffset(o, 0, r, RedMask, RedUnit);
    SetOffset(o, 1, g, GreenMask, GreenUnit);
    SetOffset(o, 2, b, BlueMask, BlueUnit);
    return o;
}

// One channel's field moved by a clamped offset: down, then up (one of them 0).
template <class T>
inline T OffsetField(T p, T m, T up, T down)
{
    return m - blit::SubSat(T(m - blit::SubSat(T(p & m), down)), up);
}

template <class T>
inline T OffsetPixel(const Offsets& o, T p)
{
    return OffsetField(p, Bc<T>(o.m[0]), Bc<T>(o.up[0]), Bc<T>(o.down[0])) |
           OffsetField(p, Bc<T>(o.m[1]), Bc<T>(o.up[1]), Bc<T>(o.down[1])) |
           OffsetField(p, Bc<T>(o.m[2]), Bc<T>(o.up[2]), Bc<T>(o.down[2]));
}

template <class T>
inline T AddSatField(T s, T d, T m)
{
    return m - blit::SubSat(T(m - (d & m)), T(s & m));
}

template <class T>
inline T AddSatPixel(const Masks& k, T s, T d)
{
    return AddSatField(s, d, Bc<T>(k.m[0])) | AddSatField(s, d, Bc<T>(k.m[1])) | AddSatField(s, d, Bc<T>(k.m[2]));
}

template <class T>
inline T SubSatPixel(const Masks& k, T d, T s)
{
    const T r = Bc<T>(k.m[0]), g = Bc<T>(k.m[1]), b = Bc<T>(k.m[2]);
    return blit::SubSat(T(d & r), T(s & r)) | blit::SubSat(T(d & g), T(s & g)) | blit::SubSat(T(d & b), T(s & b));
}

struct Grey {
    uint32_t rm, gm, bm, rs, gs, bs;
    static Grey Current() { return Grey{RedMask, GreenMask, BlueMask, RedShift, GreenShift, BlueShift}; }
    template <class T>
    T operator()(T d) const
    {
        const T v = (((d & Bc<T>(rm)) >> rs) + ((d & Bc<T>(gm)) >> gs) + ((d & Bc<T>(bm)) >> bs)) >> 2;
        return (v << rs) | (v << gs) | (v << bs);
    }
};

// --- Operations of the members: op(s, d) gives the new destination pixel ---------------------

struct AddOp {
    Masks k;
    template <class T>
    T operator()(T s, T d) const
    {
        return AddSatPixel(k, s, d);
    }
};
struct AddOffsetOp {
    Masks k;
    Offsets o;
    template <class T>
    T operator()(T s, T d) const
    {
        return AddSatPixel(k, OffsetPixel(o, s), d);
    }
};
struct TintOp {
    Offsets o;
    template <class T>
    T operator()(T, T d) const
    {
        return OffsetPixel(o, d);
    }
};
struct GreyOp {
    Grey g;
    template <class T>
    T operator()(T, T d) const
    {
        return g(d);
    }
};
// Unmirrored: the offset goes on the source before it is subtracted.
struct SubOp {
    Masks k;
    Offsets o;
    template <class T>
    T operator()(T s, T d) const
    {
        return SubSatPixel(k, d, OffsetPixel(o, s));
    }
};
struct PlainSubOp {
    Masks k;
    template <class T>
    T operator()(T s, T d) const
    {
        return SubSatPixel(k, d, s);
    }
};
// Mirrored: the offset goes on the destination.
struct SubMirrorOp {
    Masks k;
    Offsets o;
    template <class T>
    T operator()(T s, T d) const
    {
        return SubSatPixel(k, OffsetPixel(o, d), s);
    }
};

// --- Bodies for the walker ----------------------------------------------------------------------

template <class Op>
struct OpBody : blit::AllRows {
    Op op;
    void Fwd(uint16_t* d, const uint8_t* s, int n) const { blit::ApplyFwd(d, s, n, op); }
    void Rev(uint16_t* d, const uint8_t* s, int n) const { blit::ApplyRev(d, s, n, op); }
};

// The copies take whole rows two at a time (the walk is most of their cost).
struct CopyBody : blit::AllRows {
    static constexpr bool kRowPairs = true;
    void Fwd(uint16_t* d, const uint8_t* s, int n) const { blit::CopyPixels(d, s, n); }
    void Rev(uint16_t* d, const uint8_t* s, int n) const { blit::CopyPixelsRev(d, s, n); }
};

#if ROV_RLE_WIDE_COPIES
// Copies on CPUs with 16-bit lane masks (AVX-512BW and VL), on 256-bit vectors
// (the 512-bit ones slow some CPUs' clocks and gained nothing here). A part of
// up to 16 pixels is one masked load and one masked store whatever its length,
// so the short parts sprites are made of cost no branch on the length; longer
// parts go 16 pixels a step and end with one step on their last 16 pixels.
// Masked-off lanes are neither read nor written (nor can they fault).
#define ROV_WIDE_TARGET __attribute__((target("avx2,avx512f,avx512bw,avx512vl,bmi2")))
struct WideCopyBody : blit::AllRows {
    static constexpr bool kRowPairs = true;
    ROV_WIDE_TARGET static __m256i Load(const uint8_t* s) { return _mm256_loadu_si256((const __m256i*)s); }
    ROV_WIDE_TARGET static void Store(uint16_t* d, __m256i v) { _mm256_storeu_si256((__m256i*)d, v); }

    ROV_WIDE_TARGET void Fwd(uint16_t* d, const uint8_t* s, int n) const
    {
        if (n <= 16) {
            const __mmask16 m = (__mmask16)_bzhi_u32(0xFFFFu, (unsigned)n);
            _mm256_mask_storeu_epi16(d, m, _mm256_maskz_loadu_epi16(m, s));
            return;
        }
        const __m256i last = Load(s + 2 * (n - 16));
        for (int j = 0; j + 16 < n; j += 16) Store(d + j, Load(s + 2 * j));
        Store(d + (n - 16), last);
    }
    // Source pixel j goes to d[n - 1 - j]: lanes reversed by a permutation
    // that takes lane n - 1 - k to lane k.
    ROV_WIDE_TARGET void Rev(uint16_t* d, const uint8_t* s, int n) const
    {
        const __m256i lane = _mm256_set_epi16(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        if (n <= 16) {
            const __mmask16 m = (__mmask16)_bzhi_u32(0xFFFFu, (unsigned)n);
            const __m256i idx = _mm256_sub_epi16(_mm256_set1_epi16((short)(n - 1)), lane);
            _mm256_mask_storeu_epi16(d, m, _mm256_permutexvar_epi16(idx, _mm256_maskz_loadu_epi16(m, s)));
            return;
        }
        const __m256i rev = _mm256_sub_epi16(_mm256_set1_epi16(15), lane);
        const __m256i last = _mm256_permutexvar_epi16(rev, Load(s + 2 * (n - 16)));
        for (int j = 0; j + 16 < n; j += 16) Store(d + (n - 16 - j), _mm256_permutexvar_epi16(rev, Load(s + 2 * j)));
        Store(d, last);
    }
};
#endif

// A silhouette. Single pixels take the low half of the colour word; a part of
// more than four pixels goes as 32-bit pairs after one alignment pixel, so a
// pixel on the upper half of an aligned word gets the high half (the two halves
// are equal for every MakeColor colour).
struct SolidFill {
    uint16_t lo, hi;
    void Fill(uint16_t* d, int n) const
    {
        blit::FillPixels(d, lo, n);
        if (n > 4 && hi != lo)
            for (int j = 1; j < n; ++j)
                if ((reinterpret_cast<uintptr_t>(d + j) & 3) == 2) d[j] = hi;
    }
    void Fwd(uint16_t* d, const uint8_t*, int n) const { Fill(d, n); }
    void Rev(uint16_t* d, const uint8_t*, int n) const { Fill(d, n); }
};
struct SolidBody : SolidFill, blit::AllRows {};

// Leaves out every drawn row whose counter (from PutRowPhase, one up per row)
// is a multiple of four.
struct ScanSolidBody : SolidFill {
    int phase;
    bool Row(int r) const { return (phase + r + 1) % 4 != 0; }
};

SolidFill ColourOf(uint32_t word) { return SolidFill{(uint16_t)(word & 0xFFFF), (uint16_t)(word >> 16)}; }

// Runs a member: nothing for an 8-bit picture (the wave phase untouched then),
// else the walk and, for the members that move it, the wave phase.
template <bool Mirror, class Body>
void RunMember(int x, int w, int rowStep, Body& body, bool advancesPhase)
{
    if (!blit::RleIs16Bit()) return;
    blit::WalkRle<Mirror>(x, w, rowStep, body);
    if (advancesPhase) AdvanceWavePhase();
}

template <bool Mirror>
void RunAdd(int x, int w)
{
    const Offsets o = MakeOffsets(RgbOffset.r, RgbOffset.g, RgbOffset.b);
    if (o.zero) {
        OpBody<AddOp> body{{}, {Masks::Current()}};
        RunMember<Mirror>(x, w, ScreenPitch, body, true);
    } else {
        OpBody<AddOffsetOp> body{{}, {Masks::Current(), o}};
        RunMember<Mirror>(x, w, ScreenPitch, body, true);
    }
}

template <bool Mirror>
void RunTint(int x, int w)
{
    const Offsets o = MakeOffsets(RgbOffset.r, RgbOffset.g, RgbOffset.b);
    if (o.zero) return;   // nothing at all, the wave phase included
    OpBody<TintOp> body{{}, {o}};
    RunMember<Mirror>(x, w, ScreenPitch, body, true);
}

bool SolidColour(uintptr_t param, uint32_t* word)
{
    if (!param) return false;
    std::memcpy(word, reinterpret_cast<const void*>(param), 4);
    return true;
}

}   // namespace

// --- The blitters --------------------------------------------------------------------------------

#if ROV_RLE_WIDE_COPIES
namespace {

// The whole walk compiled for the wide copies, the body's calls inlined.
template <bool Mirror>
ROV_WIDE_TARGET __attribute__((flatten)) void WideCopy(int x, int w)
{
    WideCopyBody body;
    RunMember<Mirror>(x, w, PutDestStep, body, !Mirror);
}

bool CpuHasWideCopies()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
}

}   // namespace

bool RleWideCopies = CpuHasWideCopies();
#else
bool RleWideCopies = false;
#endif

void PutRle(int x, int, int w, int, uintptr_t)
{
#if ROV_RLE_WIDE_COPIES
    if (RleWideCopies) return WideCopy<false>(x, w);
#endif
    CopyBody body;
    RunMember<false>(x, w, PutDestStep, body, true);
}

void PutRleMirror(int x, int, int w, int, uintptr_t)
{
#if ROV_RLE_WIDE_COPIES
    if (RleWideCopies) return WideCopy<true>(x, w);
#endif
    CopyBody body;
    RunMember<true>(x, w, PutDestStep, body, false);
}

void PutRleAdd(int x, int, int w, int, uintptr_t) { RunAdd<false>(x, w); }
void PutRleAddMirror(int x, int, int w, int, uintptr_t) { RunAdd<true>(x, w); }
void PutRleDstTint(int x, int, int w, int, uintptr_t) { RunTint<false>(x, w); }
void PutRleDstTintMirror(int x, int, int w, int, uintptr_t) { RunTint<true>(x, w); }

void PutRleSolid(int x, int, int w, int, uintptr_t param)
{
    uint32_t word;
    if (!SolidColour(param, &word)) return;
    SolidBody body{ColourOf(word), {}};
    RunMember<false>(x, w, PutDestStep, body, true);
}

void PutRleSolidMirror(int x, int, int w, int, uintptr_t param)
{
    uint32_t word;
    if (!SolidColour(param, &word)) return;
    SolidBody body{ColourOf(word), {}};
    RunMember<true>(x, w, PutDestStep, body, false);
}

void PutRleDstGrey(int x, int, int w, int, uintptr_t)
{
    OpBody<GreyOp> body{{}, {Grey::Current()}};
    RunMember<false>(x, w, PutDestStep, body, true);
}

void PutRleDstGreyMirror(int x, int, int w, int, uintptr_t)
{
    OpBody<GreyOp> body{{}, {Grey::Current()}};
    RunMember<true>(x, w, PutDestStep, body, true);
}

namespace {

// Without offsets both subtractive members subtract the source from the
// destination; the plain form is chosen once per put.
template <bool Mirror>
void RunSub(int x, int w)
{
    const Offsets o = MakeOffsets(RgbOffset.r, RgbOffset.g, RgbOffset.b);
    if (o.zero) {
        OpBody<PlainSubOp> body{{}, {Masks::Current()}};
        RunMember<Mirror>(x, w, ScreenPitch, body, true);
    } else if (Mirror) {
        OpBody<SubMirrorOp> body{{}, {Masks::Current(), o}};
        RunMember<Mirror>(x, w, ScreenPitch, body, true);
    } else {
        OpBody<SubOp> body{{}, {Masks::Current(), o}};
        RunMember<Mirror>(x, w, ScreenPitch, body, true);
    }
}

}   // namespace

void PutRleSub(int x, int, int w, int, uintptr_t) { RunSub<false>(x, w); }
void PutRleSubMirror(int x, int, int w, int, uintptr_t) { RunSub<true>(x, w); }

void PutRleScanSolid(int x, int, int w, int, uintptr_t)
{
    ScanSolidBody body{ColourOf(FillGreen), PutRowPhase};
    RunMember<false>(x, w, PutDestStep, body, true);
}

void PutRleScanSolidMirror(int x, int, int w, int, uintptr_t)
{
    SolidBody body{ColourOf(FillGreen), {}};
    RunMember<true>(x, w, PutDestStep, body, false);
}

void InstallRleBlitters()
{
    BlitTable[SLOT_RLE] = PutRle;
    BlitTable[SLOT_RLE_FLIP] = PutRle;
    BlitTable[SLOT_RLE_MIRROR] = PutRleMirror;
    BlitTable[SLOT_RLE_MIRROR_FLIP] = PutRleMirror;
    BlitTable[SLOT_RLE_ADD] = PutRleAdd;
    BlitTable[SLOT_RLE_ADD_MIRROR] = PutRleAddMirror;
    BlitTable[SLOT_RLE_TINT] = PutRleDstTint;
    BlitTable[SLOT_RLE_TINT_MIRROR] = PutRleDstTintMirror;
    BlitTable[SLOT_RLE_SOLID] = PutRleSolid;
    BlitTable[SLOT_RLE_SOLID_FLIP] = PutRleSolid;
    BlitTable[SLOT_RLE_SOLID_MIRROR] = PutRleSolidMirror;
    BlitTable[SLOT_RLE_SOLID_MIRROR_FLIP] = PutRleSolidMirror;
    BlitTable[SLOT_RLE_GREY] = PutRleDstGrey;
    BlitTable[SLOT_RLE_GREY_FLIP] = PutRleDstGrey;
    BlitTable[SLOT_RLE_GREY_MIRROR] = PutRleDstGreyMirror;
    BlitTable[SLOT_RLE_GREY_MIRROR_FLIP] = PutRleDstGreyMirror;
    BlitTable[SLOT_RLE_SUB] = PutRleSub;
    BlitTable[SLOT_RLE_SUB_MIRROR] = PutRleSubMirror;
}

// --- Span operations ------------------------------------------------------------------------------

namespace {

// p := op(p) over n pixels in place.
template <class Op>
void ApplySelf(uint16_t* p, int n, const Op& opRef)
{
    const Op op = opRef;   // a local: see ApplyFwd
    int j = 0;
    for (; j + 8 <= n; j += 8) blit::StoreV(p + j, op(blit::LoadV(p + j)));
    for (; j < n; ++j) p[j] = (uint16_t)op((uint32_t)p[j]);
}

struct OffsetSelf {
    Offsets o;
    template <class T>
    T operator()(T p) const
    {
        return OffsetPixel(o, p);
    }
};

// One channel moved by an offset, every other bit of the pixel kept.
struct OneChannelSelf {
    Offsets o;   // only channel 0 is used
    template <class T>
    T operator()(T p) const
    {
        const T m = Bc<T>(o.m[0]);
        return (p & ~m) | OffsetField(p, m, Bc<T>(o.up[0]), Bc<T>(o.down[0]));
    }
};

Offsets OneChannel(uint32_t mask, uint32_t unit, int offset)
{
    Offsets o{};
    const int v = std::clamp(offset, -31, 31);
    o.m[0] = mask;
    const uint32_t field = (uint32_t)(v < 0 ? -v : v) * unit & mask;
    (v < 0 ? o.down[0] : o.up[0]) = field;
    o.zero = v == 0;
    return o;
}

}   // namespace

void SpanAddRgb(uint16_t* pixels, int n, int r, int g, int b)
{
    if (!pixels || n < 1) return;
    ApplySelf(pixels, n, OffsetSelf{MakeOffsets(r, g, b)});
}

void SpanAddBlend(const uint16_t* src, uint16_t* dst, unsigned count)
{
    if (!src || !dst) return;
    const uint32_t rm = RedMask, gm = GreenMask, bm = BlueMask;
    const uint32_t rs = RedShift, gs = GreenShift, bs = BlueShift;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t s = src[i], d = dst[i];
        dst[i] =
            (uint16_t)(RedLevels[(int)(((s & rm) + (d & rm)) >> rs)] + GreenLevels[(int)(((s & gm) + (d & gm)) >> gs)] +
                       BlueLevels[(int)(((s & bm) + (d & bm)) >> bs)]);
    }
}

void SpanGrey(uint16_t* pixels, int n)
{
    if (!pixels || n < 1) return;
    const Grey g = Grey::Current();
    ApplySelf(pixels, n, [g](auto p) { return g(p); });
}

void SpanAddRed(uint16_t* pixels, int n, int offset)
{
    if (!pixels || n < 1) return;
    ApplySelf(pixels, n, OneChannelSelf{OneChannel(RedMask, RedUnit, offset)});
}

// Two pixels per step in the original; each pixel's field is treated on its
// own, so an odd last pixel is simply done alone.
void SpanAddGreen(uint16_t* pixels, int n, int offset)
{
    if (!pixels || n < 1) return;
    ApplySelf(pixels, n, OneChannelSelf{OneChannel(GreenMask, GreenUnit, offset)});
}

void SpanAddBlue(uint16_t* pixels, int n, int offset)
{
    if (!pixels || n < 1) return;
    ApplySelf(pixels, n, OneChannelSelf{OneChannel(BlueMask, BlueUnit, offset)});
}
