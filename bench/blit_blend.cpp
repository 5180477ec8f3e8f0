// Throughput of the run-length and blend blitters on a 640 x 480 frame in the
// 5-6-5 layout, in destination pixels per second, each beside its peer of the
// same run: memcpy of the frame's bytes (the bandwidth limit), and SDL's
// blitter on RGB565 surfaces (colour key with RLE acceleration for the keyed
// copy, surface alpha with BLEND for alpha, ADD for additive).
//
// The picture covers the whole frame: seeded random pixels with about a third
// key and alt-key stretches of up to 24 pixels, the same for every contender.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "datakit/picture.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_blit.h"
#include "graphics/picput_tile.h"
#include "keyed_pictures.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr int64_t kPixels = (int64_t)kW * kH;

struct Bench {
    std::vector<uint16_t> frame = std::vector<uint16_t>(kPixels);
    std::vector<uint16_t> copy = std::vector<uint16_t>(kPixels);
    std::vector<uint8_t> rle;        // the picture, converted to 5-6-5
    std::vector<uint16_t> display;   // the same, decoded, keys as the display key
    SDL_Surface* sdlDst = nullptr;
    SDL_Surface* sdlSrc = nullptr;

    Bench()
    {
        DrawKernelInitRaw(frame.data(), kW, kH, 2 * kW, LAYOUT_565);
        // The blitters must be in their slots (this also links them in).
        if (BlitTable[SLOT_RLE] != PutRle || BlitTable[SLOT_RLE_ALPHA] != PutRleAlpha) std::abort();
        datakit::PictureMix mix;
        mix.keyPercent = 22;
        mix.altPercent = 11;
        mix.maxRun = 24;
        const datakit::Picture pic = datakit::RandomPicture(20261221, kW, kH, 16, mix);
        rle = datakit::EncodePicture(pic);
        if (ValidateRle(rle.data(), rle.size()) != rle.size()) std::abort();
        ConvertRle16(rle.data(), nullptr, nullptr, nullptr);
        display = pic.pixels;
        const uint16_t key = (uint16_t)ColorKey;
        for (uint16_t& p : display) {
            if (p == 0x026B || p == 0x319F) p = key;
            else ConvertPixels(&p, 1);
        }
        datakit::Rng rng(7);
        for (uint16_t& p : frame) p = (uint16_t)rng.Next();

        sdlDst = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), kW, kH, 16, 2 * kW, SDL_PIXELFORMAT_RGB565);
        sdlSrc = SDL_CreateRGBSurfaceWithFormatFrom(display.data(), kW, kH, 16, 2 * kW, SDL_PIXELFORMAT_RGB565);
        if (!sdlDst || !sdlSrc) std::abort();
        SDL_SetColorKey(sdlSrc, SDL_TRUE, key);
        SDL_SetSurfaceRLE(sdlSrc, 1);
    }
};

Bench& B()
{
    static Bench b;
    return b;
}

void Count(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kPixels * 2);
}

// --- Ours -------------------------------------------------------------------------------

void Put(benchmark::State& state, uint32_t mode, int alpha, RgbOffsets offset)
{
    Bench& b = B();
    const uint32_t colour = MakeColor(4, 20, 28);
    WaveAmplitude = 0;
    for (auto _ : state) {
        PutSource = b.rle.data();
        AlphaLevel = alpha;
        RgbOffset = offset;
        PicPut(0, 0, kW, kH, mode, reinterpret_cast<uintptr_t>(&colour));
        benchmark::ClobberMemory();
    }
    Count(state);
}

void BM_KeyedCopy(benchmark::State& s) { Put(s, PUT_COPY, 0, {0, 0, 0}); }
void BM_KeyedCopyMirror(benchmark::State& s) { Put(s, PUT_MIRROR, 0, {0, 0, 0}); }
void BM_Additive(benchmark::State& s) { Put(s, PUT_ADD, 0, {0, 0, 0}); }
void BM_AdditiveOffset(benchmark::State& s) { Put(s, PUT_ADD, 0, {3, -2, 5}); }
void BM_Tint(benchmark::State& s) { Put(s, PUT_TINT, 0, {-6, 2, 9}); }
void BM_Alpha(benchmark::State& s) { Put(s, PUT_ALPHA, (int)s.range(0), {0, 0, 0}); }
void BM_AlphaMirror(benchmark::State& s) { Put(s, PUT_ALPHA | PUT_MIRROR, (int)s.range(0), {0, 0, 0}); }
void BM_Fade(benchmark::State& s) { Put(s, PUT_ALPHA | PUT_FADE, 0, {0, 0, 0}); }
void BM_Solid(benchmark::State& s) { Put(s, PUT_SOLID, 0, {0, 0, 0}); }
void BM_Grey(benchmark::State& s) { Put(s, PUT_GREY, 0, {0, 0, 0}); }
void BM_Sub(benchmark::State& s) { Put(s, PUT_SUB, 0, {0, 0, 0}); }

void BM_SpanMixColor4(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state) {
        SpanMixColor4(b.frame.data(), 0, (int)kPixels);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void BM_SpanAddRgb(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state) {
        SpanAddRgb(b.frame.data(), (int)kPixels, -1, -1, -1);
        benchmark::ClobberMemory();
    }
    Count(state);
}

// --- Peers ------------------------------------------------------------------------------

void BM_Memcpy(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state) {
        std::memcpy(b.frame.data(), b.copy.data(), kPixels * 2);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void SdlBlit(benchmark::State& state, SDL_BlendMode blend, int alpha)
{
    Bench& b = B();
    SDL_SetSurfaceBlendMode(b.sdlSrc, blend);
    SDL_SetSurfaceAlphaMod(b.sdlSrc, (Uint8)alpha);
    SDL_Rect dst{0, 0, kW, kH};
    SDL_BlitSurface(b.sdlSrc, nullptr, b.sdlDst, &dst);   // encodes the RLE form once, outside the loop
    for (auto _ : state) {
        dst = SDL_Rect{0, 0, kW, kH};
        if (SDL_BlitSurface(b.sdlSrc, nullptr, b.sdlDst, &dst) != 0) state.SkipWithError(SDL_GetError());
        benchmark::ClobberMemory();
    }
    Count(state);
}

void BM_SdlKeyedRle(benchmark::State& s) { SdlBlit(s, SDL_BLENDMODE_NONE, 255); }

// The keyed copy on the demo's sprites, ours and SDL's, into the same frame.
const keyed::Set& Sprites()
{
    B();
    static keyed::Set set = keyed::DemoSprites();
    return set;
}

void BM_KeyedCopySprites(benchmark::State& state)
{
    const keyed::Set& set = Sprites();
    for (auto _ : state) {
        keyed::PutAll(set, PUT_COPY);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * set.pixels);
    state.SetBytesProcessed(state.iterations() * set.pixels * 2);
}

void BM_MemcpySpriteRows(benchmark::State& state)
{
    const keyed::Set& set = Sprites();
    for (auto _ : state) {
        keyed::MemcpyRowsAll(set, B().frame.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * set.pixels);
    state.SetBytesProcessed(state.iterations() * set.pixels * 2);
}

void BM_SdlKeyedRleSprites(benchmark::State& state)
{
    const keyed::Set& set = Sprites();
    keyed::SdlBlitAll(set, B().sdlDst);
    for (auto _ : state) {
        keyed::SdlBlitAll(set, B().sdlDst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * set.pixels);
    state.SetBytesProcessed(state.iterations() * set.pixels * 2);
}
// SDL's alpha is 0..255; level k of 16 is about k x 16.
void BM_SdlAlphaBlend(benchmark::State& s) { SdlBlit(s, SDL_BLENDMODE_BLEND, (int)s.range(0) * 16 + 8); }
void BM_SdlAdd(benchmark::State& s) { SdlBlit(s, SDL_BLENDMODE_ADD, 255); }

}   // namespace

BENCHMARK(BM_Memcpy)->Apply(keyed::Repeated);
BENCHMARK(BM_KeyedCopy)->Apply(keyed::Repeated);
BENCHMARK(BM_KeyedCopyMirror);
BENCHMARK(BM_SdlKeyedRle)->Apply(keyed::Repeated);
BENCHMARK(BM_KeyedCopySprites)->Apply(keyed::Repeated);
BENCHMARK(BM_SdlKeyedRleSprites)->Apply(keyed::Repeated);
BENCHMARK(BM_MemcpySpriteRows)->Apply(keyed::Repeated);
BENCHMARK(BM_Additive);
BENCHMARK(BM_AdditiveOffset);
BENCHMARK(BM_SdlAdd);
BENCHMARK(BM_Alpha)->Arg(1)->Arg(8)->Arg(15);
BENCHMARK(BM_AlphaMirror)->Arg(8);
BENCHMARK(BM_SdlAlphaBlend)->Arg(1)->Arg(8)->Arg(15);
BENCHMARK(BM_Fade);
BENCHMARK(BM_Tint);
BENCHMARK(BM_Solid);
BENCHMARK(BM_Grey);
BENCHMARK(BM_Sub);
BENCHMARK(BM_SpanMixColor4);
BENCHMARK(BM_SpanAddRgb);

BENCHMARK_MAIN();
