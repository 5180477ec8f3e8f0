// Throughput of the zoomed blitters on a 640 x 480 frame in the 5-6-5 layout,
// in destination pixels per second (the scaled box), beside SDL_BlitScaled of
// the same picture (colour-keyed RGB565 surface, nearest sampling) as the peer.
//
//  BM_Zoom/S          PUT_ZOOM at scale S (512, 1024, 1536, 2048), anchored at
//                     the picture's centre, in the middle of the frame
//  BM_SdlBlitScaled/S the peer at the same destination size
//  BM_ZoomMode/...    the other members at 1536 (add, tint, alpha 8, alpha
//                     with a mask, grey, sub) and the sheared shadow
//  BM_RoleAndShadow   20 roles with their sheared, half-height shadows, the
//                     roles alternating between two scales and the zoom put
//                     back to 1:1 after each draw, so the tables rebuild
//                     several times per role; reported as puts per second
//
// The picture: 160 x 160 seeded random pixels, about a third key and alt-key
// stretches of up to 24 pixels, the same for every contender.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "datakit/picture.h"
#include "ge/ge.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_zoom.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr int kPic = 160;

struct Bench {
    std::vector<uint16_t> frame = std::vector<uint16_t>((size_t)kW * kH);
    std::vector<uint8_t> rle;        // the picture, converted to 5-6-5
    std::vector<uint8_t> mask;       // same runs, other values: an alpha mask
    std::vector<uint16_t> display;   // decoded, keys as the display key
    std::vector<uint8_t> role;       // a 48 x 96 role
    SDL_Surface* sdlDst = nullptr;
    SDL_Surface* sdlSrc = nullptr;

    Bench()
    {
        if (!DrawKernelInitRaw(frame.data(), kW, kH, 2 * kW, LAYOUT_565)) std::abort();
        if (BlitTable[SLOT_ZOOM] != PutZoom) std::abort();
        datakit::PictureMix mix;
        mix.keyPercent = 22;
        mix.altPercent = 11;
        mix.maxRun = 24;
        const datakit::Picture pic = datakit::RandomPicture(20261221, kPic, kPic, 16, mix);
        rle = datakit::EncodePicture(pic);
        ConvertRle16(rle.data(), nullptr, nullptr, nullptr);
        datakit::Picture m = pic;
        datakit::Rng rng(3);
        for (uint16_t& v : m.pixels)
            if (v != 0x026B && v != 0x319F) v = (uint16_t)(0x0010 + rng.Below(16));
        mask = datakit::EncodePicture(m);
        ConvertRle16(mask.data(), nullptr, nullptr, nullptr);
        datakit::PictureMix roleMix;
        roleMix.keyPercent = 35;
        roleMix.altPercent = 5;
        roleMix.maxRun = 12;
        role = datakit::EncodePicture(datakit::RandomPicture(99, 48, 96, 16, roleMix));
        ConvertRle16(role.data(), nullptr, nullptr, nullptr);

        display = pic.pixels;
        const uint16_t key = (uint16_t)ColorKey;
        for (uint16_t& p : display) {
            if (p == 0x026B || p == 0x319F) p = key;
            else ConvertPixels(&p, 1);
        }
        for (uint16_t& p : frame) p = (uint16_t)rng.Next();
        sdlDst = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), kW, kH, 16, 2 * kW, SDL_PIXELFORMAT_RGB565);
        sdlSrc = SDL_CreateRGBSurfaceWithFormatFrom(display.data(), kPic, kPic, 16, 2 * kPic, SDL_PIXELFORMAT_RGB565);
        if (!sdlDst || !sdlSrc) std::abort();
        SDL_SetColorKey(sdlSrc, SDL_TRUE, key);
    }
};

Bench& B()
{
    static Bench b;
    return b;
}

int Scaled(int n, int s) { return (n * s + 1023) / 1024; }

void Count(benchmark::State& state, int scale)
{
    const int64_t px = (int64_t)Scaled(kPic, scale) * Scaled(kPic, scale);
    state.SetItemsProcessed(state.iterations() * px);
    state.SetBytesProcessed(state.iterations() * px * 2);
}

void ZoomPut(benchmark::State& state, int scale, uint32_t mode, int alpha, RgbOffsets offset, const void* mask,
             int shear = 0)
{
    Bench& b = B();
    WaveAmplitude = 0;
    SetZoomShear(kPic / 2, kPic / 2, scale, scale, shear);
    for (auto _ : state) {
        PutSource = b.rle.data();
        ZoomMask = mask;
        AlphaLevel = alpha;
        RgbOffset = offset;
        PicPut(kW / 2 - kPic / 2, kH / 2 - kPic / 2, kPic, kPic, mode, 0);
        benchmark::ClobberMemory();
    }
    ZoomMask = nullptr;
    SetZoom(0, 0, 1024, 1024);
    Count(state, scale);
}

void BM_Zoom(benchmark::State& s) { ZoomPut(s, (int)s.range(0), PUT_ZOOM, 0, {0, 0, 0}, nullptr); }
void BM_ZoomMirror(benchmark::State& s) { ZoomPut(s, (int)s.range(0), PUT_ZOOM | PUT_MIRROR, 0, {0, 0, 0}, nullptr); }
void BM_ZoomAdd(benchmark::State& s) { ZoomPut(s, 1536, PUT_ZOOM | PUT_ADD, 0, {2, -3, 4}, nullptr); }
void BM_ZoomTint(benchmark::State& s) { ZoomPut(s, 1536, PUT_ZOOM | PUT_TINT, 0, {-5, -5, -5}, nullptr); }
void BM_ZoomAlpha(benchmark::State& s) { ZoomPut(s, 1536, PUT_ZOOM | PUT_ALPHA, 8, {0, 0, 0}, nullptr); }
void BM_ZoomAlphaMask(benchmark::State& s) { ZoomPut(s, 1536, PUT_ZOOM | PUT_ALPHA, 8, {0, 0, 0}, B().mask.data()); }
void BM_ZoomGrey(benchmark::State& s) { ZoomPut(s, 1536, PUT_ZOOM | PUT_GREY, 0, {0, 0, 0}, nullptr); }
void BM_ZoomSub(benchmark::State& s) { ZoomPut(s, 1536, PUT_ZOOM | PUT_SUB, 0, {1, 1, 1}, nullptr); }
void BM_ZoomShadowSheared(benchmark::State& s)
{
    ZoomPut(s, 1024, PUT_ZOOM | PUT_TINT, 0, {-5, -5, -5}, nullptr, 1024);
}

// The peer: SDL's scaled blit of the keyed surface into the same box.
void BM_SdlBlitScaled(benchmark::State& state)
{
    Bench& b = B();
    const int scale = (int)state.range(0);
    const int dw = Scaled(kPic, scale), dh = Scaled(kPic, scale);
    SDL_SetSurfaceBlendMode(b.sdlSrc, SDL_BLENDMODE_NONE);
    for (auto _ : state) {
        SDL_Rect dst{kW / 2 - dw / 2, kH / 2 - dh / 2, dw, dh};
        if (SDL_BlitScaled(b.sdlSrc, nullptr, b.sdlDst, &dst) != 0) state.SkipWithError(SDL_GetError());
        benchmark::ClobberMemory();
    }
    Count(state, scale);
}

// Roles as the map scene draws them: each role at its scale about its hot
// spot, then its shadow (full width, half height, shear +-1024, darkened),
// then the neutral zoom again. Arg 1: the roles alternate between 1024 and
// 870 (every SetZoom rebuilds a table); arg 0: all at 1024 (only the
// shadow's height and shear change).
void BM_RoleAndShadow(benchmark::State& state)
{
    Bench& b = B();
    const bool alternate = state.range(0) != 0;
    constexpr int kRoles = 20;
    WaveAmplitude = 0;
    int64_t puts = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRoles; ++i) {
            const int scale = alternate && (i & 1) ? 870 : 1024;
            const int x = 40 + (i % 10) * 58, y = 120 + (i / 10) * 180;
            PutSource = b.role.data();
            SetZoom(24, 90, scale, scale);
            PicPut(x - 24, y - 90, 48, 96, PUT_ZOOM | (i & 2 ? (uint32_t)PUT_MIRROR : 0u), 0);
            SetZoom(0, 0, 1024, 1024);
            SetZoomShear(24, 90, scale, scale / 2, i & 1 ? 1024 : -1024);
            RgbOffset = RgbOffsets{-5, -5, -5};
            PutSource = b.role.data();
            PicPut(x - 24, y - 90, 48, 96, PUT_ZOOM | PUT_TINT, 0);
            SetZoomShear(0, 0, 1024, 1024, 0);
            RgbOffset = RgbOffsets{0, 0, 0};
            puts += 2;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(puts);
    state.counters["puts"] = benchmark::Counter((double)puts, benchmark::Counter::kIsRate);
}

// The table rebuild alone: one changed scale.
void BM_BuildZoomTables(benchmark::State& state)
{
    int s = 1024;
    for (auto _ : state) {
        s = s == 1024 ? 870 : 1024;
        SetZoom(0, 0, s, s);
        benchmark::ClobberMemory();
    }
    SetZoom(0, 0, 1024, 1024);
}

}   // namespace

BENCHMARK(BM_Zoom)->Arg(512)->Arg(1024)->Arg(1536)->Arg(2048);
BENCHMARK(BM_SdlBlitScaled)->Arg(512)->Arg(1024)->Arg(1536)->Arg(2048);
BENCHMARK(BM_ZoomMirror)->Arg(1536);
BENCHMARK(BM_ZoomAdd);
BENCHMARK(BM_ZoomTint);
BENCHMARK(BM_ZoomAlpha);
BENCHMARK(BM_ZoomAlphaMask);
BENCHMARK(BM_ZoomGrey);
BENCHMARK(BM_ZoomSub);
BENCHMARK(BM_ZoomShadowSheared);
BENCHMARK(BM_RoleAndShadow)->Arg(0)->Arg(1);
BENCHMARK(BM_BuildZoomTables);

BENCHMARK_MAIN();
