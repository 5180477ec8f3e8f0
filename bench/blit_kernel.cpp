// Drawing kernel throughput on a 640 x 480 5-6-5 frame, in destination pixels
// per second, each beside its peers in the same run: memcpy of the same bytes
// (the bandwidth limit) and SDL_BlitSurface on RGB565 surfaces.
//
//   PicPut raw copy          vs memcpy, SDL plain blit
//   PicPut keyed raw copy    vs SDL colour-key blit
//   PicPut run-length copy   vs SDL colour-key blit with RLE acceleration, on
//                            the pictures of keyed_pictures.h (random, demo sprites)
//   tiles (1,200 16x16)      vs memcpy, SDL blit of the same 1,200 tiles
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "datakit/picture.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_tile.h"
#include "keyed_pictures.h"
#include "shell/memory.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr int64_t kFramePixels = (int64_t)kW * kH;

struct World {
    std::vector<uint16_t> frame = std::vector<uint16_t>(kFramePixels);
    std::vector<uint16_t> rawFull;   // 640 x 480 display pixels, ~35 % ColorKey
    std::vector<uint16_t> tiles16;   // 64 tiles of 256 pixels (keyed ones ~25 % key)
    std::vector<uint8_t> tiles8;     // 64 tiles of 256 indices
    std::vector<uint16_t> palette = std::vector<uint16_t>(256);

    World()
    {
        DrawKernelInitRaw(frame.data(), kW, kH, kW * 2, LAYOUT_565);
        datakit::PictureMix mix;
        mix.keyPercent = 35;
        mix.altPercent = 0;
        mix.maxRun = 24;
        datakit::Picture pic = datakit::RandomPicture(7, kW, kH, 16, mix);
        rawFull = pic.pixels;
        ConvertPixels(rawFull.data(), (int)rawFull.size());
        datakit::Rng rng(11);
        tiles16.resize(64 * 256);
        for (auto& p : tiles16) p = rng.Below(4) == 0 ? (uint16_t)ColorKey : (uint16_t)(rng.Next() & 0xFFDF);
        tiles8.resize(64 * 256);
        for (auto& p : tiles8) p = (uint8_t)rng.Below(256);
        for (auto& c : palette) c = (uint16_t)(rng.Next() & 0xFFDF);
    }
};

World& TheWorld()
{
    static World w;
    return w;
}

void Report(benchmark::State& state, int64_t pixels)
{
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(state.iterations() * pixels * 2);
}

// --- Full-frame copies -------------------------------------------------------------------

void BM_Memcpy_Frame(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        std::memcpy(w.frame.data(), w.rawFull.data(), kFramePixels * 2);
        benchmark::ClobberMemory();
    }
    Report(state, kFramePixels);
}
// The keyed copy and its peers repeat (see keyed::Repeated).
BENCHMARK(BM_Memcpy_Frame)->Apply(keyed::Repeated);

// The whole raw frame through PicPut: plain copy, then keyed.
template <uint32_t Mode>
void BM_PicPut_Raw(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        PutSource = w.rawFull.data();
        PicPut(0, 0, kW, kH, Mode, 0);
        benchmark::ClobberMemory();
    }
    Report(state, kFramePixels);
}
BENCHMARK_TEMPLATE(BM_PicPut_Raw, PUT_COPY)->Name("BM_PicPut_RawCopy");
BENCHMARK_TEMPLATE(BM_PicPut_Raw, PUT_ADD)->Name("BM_PicPut_RawKey");

// Keyed run-length copy, ours and SDL's, on the same pictures into the same frame.
const keyed::Set& KeyedSet(int which)
{
    TheWorld();
    static keyed::Set random = keyed::Random();
    static keyed::Set sprites = keyed::DemoSprites();
    return which == 0 ? random : sprites;
}

void ReportKeyed(benchmark::State& state, const keyed::Set& set)
{
    Report(state, set.pixels);
    state.SetLabel(state.range(0) == 0 ? "random" : "demo sprites");
}

void BM_PicPut_RleCopy(benchmark::State& state)
{
    const keyed::Set& set = KeyedSet((int)state.range(0));
    for (auto _ : state) {
        keyed::PutAll(set, PUT_COPY);
        benchmark::ClobberMemory();
    }
    ReportKeyed(state, set);
}
BENCHMARK(BM_PicPut_RleCopy)->Arg(0)->Arg(1)->Apply(keyed::Repeated);

void BM_SDL_KeyedRle(benchmark::State& state)
{
    World& w = TheWorld();
    const keyed::Set& set = KeyedSet((int)state.range(0));
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormatFrom(w.frame.data(), kW, kH, 16, 2 * kW, SDL_PIXELFORMAT_RGB565);
    keyed::SdlBlitAll(set, dst);   // SDL encodes its RLE form on the first blit
    for (auto _ : state) {
        keyed::SdlBlitAll(set, dst);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(dst);
    ReportKeyed(state, set);
}
BENCHMARK(BM_SDL_KeyedRle)->Arg(0)->Arg(1)->Apply(keyed::Repeated);

// memcpy of the same pictures' rows, whole, into the same frame.
void BM_Memcpy_KeyedRows(benchmark::State& state)
{
    World& w = TheWorld();
    const keyed::Set& set = KeyedSet((int)state.range(0));
    for (auto _ : state) {
        keyed::MemcpyRowsAll(set, w.frame.data());
        benchmark::ClobberMemory();
    }
    ReportKeyed(state, set);
}
BENCHMARK(BM_Memcpy_KeyedRows)->Arg(0)->Arg(1)->Apply(keyed::Repeated);

// SDL peers on RGB565 surfaces: plain, colour key, colour key with RLE.
struct SdlPair {
    SDL_Surface* src = nullptr;
    SDL_Surface* dst = nullptr;
    SdlPair(const uint16_t* pixels, int width, int height, int mode)
    {
        src = SDL_CreateRGBSurfaceWithFormat(0, width, height, 16, SDL_PIXELFORMAT_RGB565);
        dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565);
        for (int y = 0; y < height; ++y)
            std::memcpy((uint8_t*)src->pixels + (size_t)y * src->pitch, pixels + (size_t)y * width, (size_t)width * 2);
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
        if (mode >= 1) SDL_SetColorKey(src, SDL_TRUE, (uint16_t)ColorKey);
        if (mode >= 2) SDL_SetSurfaceRLE(src, 1);
    }
    ~SdlPair()
    {
        SDL_FreeSurface(src);
        SDL_FreeSurface(dst);
    }
};

void BM_SDL_Blit(benchmark::State& state)
{
    World& w = TheWorld();
    SdlPair s(w.rawFull.data(), kW, kH, (int)state.range(0));
    for (auto _ : state) {
        SDL_BlitSurface(s.src, nullptr, s.dst, nullptr);
        benchmark::ClobberMemory();
    }
    Report(state, kFramePixels);
    state.SetLabel(state.range(0) == 0 ? "plain" : "colour key");
}
BENCHMARK(BM_SDL_Blit)->Arg(0)->Arg(1);

// --- Tiles: a full screen of 16 x 16 tiles (40 x 30) --------------------------------------

template <int (*Tile)(int, int), bool Eight>
void BM_Tiles(benchmark::State& state)
{
    World& w = TheWorld();
    PutPalette = Eight ? w.palette.data() : nullptr;
    for (auto _ : state) {
        int t = 0;
        for (int ty = 0; ty < kH; ty += 16) {
            for (int tx = 0; tx < kW; tx += 16) {
                PutSource = Eight ? (const void*)(w.tiles8.data() + (t & 63) * 256)
                                  : (const void*)(w.tiles16.data() + (t & 63) * 256);
                Tile(tx, ty);
                ++t;
            }
        }
        benchmark::ClobberMemory();
    }
    PutPalette = nullptr;
    Report(state, kFramePixels);
}
BENCHMARK_TEMPLATE(BM_Tiles, PutTile16, false)->Name("BM_Tiles/PutTile16");
BENCHMARK_TEMPLATE(BM_Tiles, PutTile16Key, false)->Name("BM_Tiles/PutTile16Key");
BENCHMARK_TEMPLATE(BM_Tiles, PutTile8, true)->Name("BM_Tiles/PutTile8");
BENCHMARK_TEMPLATE(BM_Tiles, PutTile8Key, true)->Name("BM_Tiles/PutTile8Key");

// The same 1,200 tiles as 16 x 16 raw bitmaps through PicPut (the edge-tile path).
void BM_Tiles_PicPutRaw(benchmark::State& state)
{
    World& w = TheWorld();
    const uint32_t mode = state.range(0) ? PUT_ADD : PUT_COPY;
    for (auto _ : state) {
        int t = 0;
        for (int ty = 0; ty < kH; ty += 16)
            for (int tx = 0; tx < kW; tx += 16) {
                PutSource = w.tiles16.data() + (t++ & 63) * 256;
                PicPut(tx, ty, 16, 16, mode, 0);
            }
        benchmark::ClobberMemory();
    }
    Report(state, kFramePixels);
    state.SetLabel(state.range(0) ? "keyed" : "copy");
}
BENCHMARK(BM_Tiles_PicPutRaw)->Arg(0)->Arg(1);

// SDL: each tile its own RGB565 surface, blitted 1,200 times a frame.
void BM_SDL_Tiles(benchmark::State& state)
{
    World& w = TheWorld();
    std::vector<SDL_Surface*> tiles(64);
    for (int i = 0; i < 64; ++i) {
        tiles[i] = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 16, SDL_PIXELFORMAT_RGB565);
        for (int y = 0; y < 16; ++y)
            std::memcpy((uint8_t*)tiles[i]->pixels + y * tiles[i]->pitch, w.tiles16.data() + i * 256 + y * 16, 32);
        SDL_SetSurfaceBlendMode(tiles[i], SDL_BLENDMODE_NONE);
        if (state.range(0)) SDL_SetColorKey(tiles[i], SDL_TRUE, (uint16_t)ColorKey);
    }
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565);
    for (auto _ : state) {
        int t = 0;
        for (int ty = 0; ty < kH; ty += 16)
            for (int tx = 0; tx < kW; tx += 16) {
                SDL_Rect r{tx, ty, 16, 16};
                SDL_BlitSurface(tiles[t++ & 63], nullptr, dst, &r);
            }
        benchmark::ClobberMemory();
    }
    for (SDL_Surface* s : tiles) SDL_FreeSurface(s);
    SDL_FreeSurface(dst);
    Report(state, kFramePixels);
    state.SetLabel(state.range(0) ? "colour key" : "plain");
}
BENCHMARK(BM_SDL_Tiles)->Arg(0)->Arg(1);

// memcpy of the same tile bytes, row by row (32 bytes a row, as the tiles move them).
void BM_Memcpy_TileRows(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        int t = 0;
        for (int ty = 0; ty < kH; ty += 16)
            for (int tx = 0; tx < kW; tx += 16) {
                const uint16_t* s = w.tiles16.data() + (t++ & 63) * 256;
                uint16_t* d = w.frame.data() + (size_t)ty * kW + tx;
                for (int r = 0; r < 16; ++r) std::memcpy(d + (size_t)r * kW, s + r * 16, 32);
            }
        benchmark::ClobberMemory();
    }
    Report(state, kFramePixels);
}
BENCHMARK(BM_Memcpy_TileRows);

}   // namespace

BENCHMARK_MAIN();
