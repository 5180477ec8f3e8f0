// Sixteen-level blend blitters: run-length pictures at AlphaLevel (plain and
// mirrored) and fading out downwards, raw bitmaps at AlphaLevel - 1 with the
// colour key, and the downward fade of one colour over the frame.
//
// The level is never decided per pixel: the alpha members pick one instance of
// the whole walk per level from a table, the fades one span blender per row.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "graphics/picput.h"
#include "graphics/picput_blit.h"

using blit::Bc;

namespace {

// --- Span blenders, one instance per level ------------------------------------------------------

template <int K>
void BlendSpan(uint16_t* dst, const void* src, int n)
{
    if constexpr (K == 15) blit::CopyPixels(dst, static_cast<const uint8_t*>(src), n);
    else if constexpr (K > 0) blit::ApplyFwd(dst, static_cast<const uint8_t*>(src), n, blit::BlendOp<K>{});
}

template <int K>
void BlendSpanRev(uint16_t* dst, const uint8_t* src, int n)
{
    if constexpr (K == 15) blit::CopyPixelsRev(dst, src, n);
    else if constexpr (K > 0) blit::ApplyRev(dst, src, n, blit::BlendOp<K>{});
}

// One colour at level K over n pixels.
template <int K>
void BlendConst(uint16_t* dst, uint16_t c, int n)
{
    if constexpr (K == 15) blit::FillPixels(dst, c, n);
    else if constexpr (K > 0) blit::ApplyConst(dst, c, n, blit::BlendOp<K>{});
}

// Level K where the source is not the colour key; the destination stays under key pixels.
template <int K>
struct KeyedBlendOp {
    uint16_t key;
    blit::BlendOp<K> blend;
    template <class T>
    T operator()(T s, T d) const
    {
        return blit::SelectNe(s, Bc<T>(key), blend(s, d), d);
    }
};

template <int K>
uint32_t BlendOne(uint32_t s, uint32_t d)
{
    return BlendLevelT<K>(s, d);
}

// --- Run-length members ----------------------------------------------------------------------------

template <int K>
struct AlphaBody : blit::AllRows {
    void Fwd(uint16_t* d, const uint8_t* s, int n) const { BlendSpan<K>(d, s, n); }
    void Rev(uint16_t* d, const uint8_t* s, int n) const { BlendSpanRev<K>(d, s, n); }
};

template <int K, bool Mirror>
void AlphaWalk(int x, int w)
{
    if constexpr (K > 0) {
        AlphaBody<K> body;
        blit::WalkRle<Mirror>(x, w, PutDestStep, body);
    }
}

using WalkFunc = void (*)(int x, int w);

template <bool Mirror, int... K>
constexpr std::array<WalkFunc, 16> AlphaWalks(std::integer_sequence<int, K...>)
{
    return {AlphaWalk<K, Mirror>...};
}
constexpr std::array<WalkFunc, 16> kAlphaWalk = AlphaWalks<false>(std::make_integer_sequence<int, 16>{});
constexpr std::array<WalkFunc, 16> kAlphaWalkMirror = AlphaWalks<true>(std::make_integer_sequence<int, 16>{});

using ConstFunc = void (*)(uint16_t* dst, uint16_t c, int n);
template <int... K>
constexpr std::array<ConstFunc, 16> ConstFuncs(std::integer_sequence<int, K...>)
{
    return {BlendConst<K>...};
}
constexpr std::array<ConstFunc, 16> kBlendConst = ConstFuncs(std::make_integer_sequence<int, 16>{});

using RawRowsFunc = void (*)(int w);
template <int K>
void RawAlphaRows(int w)
{
    if constexpr (K > 0) {
        const KeyedBlendOp<K> op{(uint16_t)(ColorKey & 0xFFFF), {}};
        const uint8_t* src = static_cast<const uint8_t*>(PutRawSource);
        const ptrdiff_t pitchPixels = ScreenPitch / 2;
        for (int r = 0; r < PutRows; ++r)
            blit::ApplyFwd(PutDest + r * pitchPixels, src + (ptrdiff_t)r * 2 * w, PutCols, op);
    }
}
template <int... K>
constexpr std::array<RawRowsFunc, 16> RawAlphaFuncs(std::integer_sequence<int, K...>)
{
    return {RawAlphaRows<K>...};
}
constexpr std::array<RawRowsFunc, 16> kRawAlpha = RawAlphaFuncs(std::make_integer_sequence<int, 16>{});

using PairFunc = uint32_t (*)(uint32_t s, uint32_t d);
template <int... K>
constexpr std::array<PairFunc, 16> PairFuncs(std::integer_sequence<int, K...>)
{
    return {BlendOne<K>...};
}
constexpr std::array<PairFunc, 16> kBlendOne = PairFuncs(std::make_integer_sequence<int, 16>{});

int ClampLevel(int k) { return k < 0 ? 0 : k > 15 ? 15 : k; }

// The fade's rows: picture row r (counted from the picture's top, rows cut
// above the clip included) is at level 15 - (r + 1) / N, N = h / 16 + 1.
struct FadeBody {
    int skip, groups;
    BlendSpanFunc span = nullptr;
    bool Row(int r)
    {
        span = BlendSpanFuncs[ClampLevel(15 - (skip + r + 1) / groups)];
        return true;
    }
    void Fwd(uint16_t* d, const uint8_t* s, int n) const { span(d, s, n); }
    void Rev(uint16_t* d, const uint8_t* s, int n) const { span(d, s, n); }   // never mirrored
};

int FadeGroups(int h) { return (h > 0 ? h / 16 : 0) + 1; }

}   // namespace

const BlendSpanFunc BlendSpanFuncs[16] = {
#define S(k) BlendSpan<k>
    S(0), S(1), S(2), S(3), S(4), S(5), S(6), S(7), S(8), S(9), S(10), S(11), S(12), S(13), S(14), S(15),
#undef S
};

uint32_t BlendLevel(uint32_t s, uint32_t d, int k) { return kBlendOne[ClampLevel(k)](s, d); }

// --- The blitters ----------------------------------------------------------------------------------

void PutRleAlpha(int x, int, int w, int, uintptr_t)
{
    if (blit::RleIs16Bit()) kAlphaWalk[ClampLevel(AlphaLevel)](x, w);
    AdvanceWavePhase();   // drawn or not
}

void PutRleAlphaMirror(int x, int, int w, int, uintptr_t)
{
    if (blit::RleIs16Bit()) kAlphaWalkMirror[ClampLevel(AlphaLevel)](x, w);
    AdvanceWavePhase();
}

void PutRleFade(int x, int, int w, int h, uintptr_t)
{
    if (blit::RleIs16Bit()) {
        FadeBody body{PutSkipRows, FadeGroups(h)};
        blit::WalkRle<false>(x, w, ScreenPitch, body);
    }
    AdvanceWavePhase();
}

// A raw bitmap of 16-bit pixels; with a palette set the bitmap is bytes and
// nothing is drawn (the 16-bit reads would run past it).
void PutRawAlpha(int, int, int w, int, uintptr_t)
{
    if (PutPalette || !PutRawSource) return;
    kRawAlpha[ClampLevel(AlphaLevel - 1)](w);
}

// The bitmap's top-left pixel laid over the window, level 15 for the first N
// visible rows, then one level fainter every N rows.
void PutRawFade(int, int, int, int h, uintptr_t)
{
    if (PutPalette || !PutSource) return;
    const uint16_t colour = LoadPixel(PutSource);
    const int groups = FadeGroups(h);
    const ptrdiff_t pitchPixels = ScreenPitch / 2;
    for (int r = 0; r < PutRows; ++r)
        kBlendConst[ClampLevel(15 - r / groups)](PutDest + r * pitchPixels, colour, PutCols);
}

void InstallBlendBlitters()
{
    BlitTable[SLOT_RLE_ALPHA] = PutRleAlpha;
    BlitTable[SLOT_RLE_ALPHA_FLIP] = PutRleAlpha;
    BlitTable[SLOT_RLE_ALPHA_MIRROR] = PutRleAlphaMirror;
    BlitTable[SLOT_RLE_ALPHA_MIRROR_FLIP] = PutRleAlphaMirror;
    BlitTable[SLOT_RLE_FADE] = PutRleFade;
    BlitTable[SLOT_RAW_FADE] = PutRawFade;
    BlitTable[SLOT_RAW_ALPHA] = PutRawAlpha;
}
