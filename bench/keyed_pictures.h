// The pictures of the keyed run-length copy, for every suite that measures it
// beside SDL's colour-key + RLE blit.
//
// The kernel and blend suites once built their own random pictures: one with
// 35 % key stretches and no alt-key runs, drawn by SDL into a surface of its
// own, the other with 22 % key and 11 % alt-key stretches into the shared
// frame. Different run structure and a different destination gave two ratios
// for one blitter (0.77x and 1.35x of SDL). Both suites now take their
// pictures from here, and each contender draws the same pixels into the same
// frame:
//   random   one 640 x 480 picture, 22 % key and 11 % alt-key stretches of up
//            to 24 pixels (the worst case: a run boundary every 12 pixels);
//   sprites  the demo's people, as the engine loads them from the demo install
//            folder that datakit writes, tiled over the frame.
#pragma once
#include <benchmark/benchmark.h>
#include <SDL.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datakit/demo.h"
#include "datakit/picture.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/memoryer.h"
#include "graphics/picput.h"
#include "graphics/qhv.h"
#include "shell/memory.h"

namespace keyed {

struct Picture {
    int x = 0, y = 0;   // where it lands in the 640 x 480 frame
    int w = 0, h = 0;
    std::vector<uint8_t> rle;        // converted to the display layout
    std::vector<uint16_t> display;   // decoded; both keys as the display key
    SDL_Surface* sdl = nullptr;      // display, colour key + RLE
};

struct Set {
    std::vector<Picture> pictures;
    int64_t pixels = 0;   // destination pixels of one pass
};

// Decoded pixels with every key run as the display's key (SDL knows one key).
inline std::vector<uint16_t> DisplayPixels(const uint8_t* rle, int* w, int* h)
{
    int d = 0;
    void* px = DecodeRle(rle, w, h, &d);
    std::vector<uint16_t> out;
    if (!px || d != 16) std::abort();
    out.assign((uint16_t*)px, (uint16_t*)px + (size_t)*w * *h);
    MEM_FREE(px);
    for (uint16_t& p : out)
        if (p == kColorKeyRaw || p == kAltColorKey) p = (uint16_t)ColorKey;
    return out;
}

inline void MakeSurface(Picture& p)
{
    p.sdl = SDL_CreateRGBSurfaceWithFormatFrom(p.display.data(), p.w, p.h, 16, 2 * p.w, SDL_PIXELFORMAT_RGB565);
    if (!p.sdl) std::abort();
    SDL_SetSurfaceBlendMode(p.sdl, SDL_BLENDMODE_NONE);
    SDL_SetColorKey(p.sdl, SDL_TRUE, (uint16_t)ColorKey);
    SDL_SetSurfaceRLE(p.sdl, 1);
}

// Call after the drawing kernel is set up in 5-6-5.
inline Set Random()
{
    datakit::PictureMix mix;
    mix.keyPercent = 22;
    mix.altPercent = 11;
    mix.maxRun = 24;
    const datakit::Picture pic = datakit::RandomPicture(20261221, 640, 480, 16, mix);
    Picture p;
    p.rle = datakit::EncodePicture(pic);
    if (ValidateRle(p.rle.data(), p.rle.size()) != p.rle.size()) std::abort();
    ConvertRle16(p.rle.data(), nullptr, nullptr, nullptr);
    p.display = DisplayPixels(p.rle.data(), &p.w, &p.h);
    MakeSurface(p);
    Set s;
    s.pixels = (int64_t)p.w * p.h;
    s.pictures.push_back(std::move(p));
    return s;
}

// Every frame of the demo's people, loaded through the sprite cache, laid in
// rows over the frame until it is covered.
inline Set DemoSprites()
{
    char tmpl[] = "/tmp/bench-demo-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    if (!datakit::WriteDemo(dir)) std::abort();
    SetSpriteFolder(dir.c_str());
    OpenSpritePacks();
    std::vector<Picture> frames;
    for (uint16_t id = 1; id < 40 && frames.size() < 64; id++)
        for (uint16_t f = 0; f < 64 && frames.size() < 64; f++) {
            SpriteFrame* sf = GetSpriteFrame(id, f);
            if (!sf) break;
            Picture p;
            p.rle.assign((const uint8_t*)sf->image, (const uint8_t*)sf->image + sf->imageBytes);
            p.display = DisplayPixels(p.rle.data(), &p.w, &p.h);
            frames.push_back(std::move(p));
        }
    CloseSpritePacks();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (frames.empty()) std::abort();
    Set s;
    int x = 0, y = 0, rowHeight = 0;
    for (size_t i = 0;; i++) {
        Picture p = frames[i % frames.size()];
        if (x + p.w > 640) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        if (y + p.h > 480) break;
        p.x = x;
        p.y = y;
        x += p.w;
        if (p.h > rowHeight) rowHeight = p.h;
        s.pixels += (int64_t)p.w * p.h;
        s.pictures.push_back(std::move(p));
    }
    for (Picture& p : s.pictures) MakeSurface(p);   // after the moves: the surfaces point at display
    return s;
}

// The keyed copy and its peers run nine times each and report their fastest
// run (beside mean and median): on a shared machine the fastest is the one
// least disturbed, and the ratio table takes it.
inline void Repeated(benchmark::internal::Benchmark* b)
{
    b->Repetitions(9)->ReportAggregatesOnly(true)->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

inline void PutAll(const Set& s, uint32_t mode)
{
    for (const Picture& p : s.pictures) {
        PutSource = p.rle.data();
        PicPut(p.x, p.y, p.w, p.h, mode, 0);
    }
}

// The peer of the sprites: every row of every picture copied whole by memcpy
// to its place in the 640-pixel-wide frame, clear pixels and all.
inline void MemcpyRowsAll(const Set& s, uint16_t* frame)
{
    for (const Picture& p : s.pictures)
        for (int r = 0; r < p.h; ++r)
            std::memcpy(frame + (size_t)(p.y + r) * 640 + p.x, p.display.data() + (size_t)r * p.w, (size_t)p.w * 2);
}

inline void SdlBlitAll(const Set& s, SDL_Surface* dst)
{
    for (const Picture& p : s.pictures) {
        SDL_Rect r{p.x, p.y, p.w, p.h};
        SDL_BlitSurface(p.sdl, nullptr, dst, &r);
    }
}

}   // namespace keyed
