// Run-length pictures: the entry check, the decoder, the conversions, and
// every unscaled (and, unless FUZZ_NO_ZOOM=1, scaled) put of a checked
// picture into a small frame at clipped positions. The input is the picture.
#include <cstring>
#include <vector>

#include "datakit/picture.h"
#include "fuzz_common.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_zoom.h"
#include "shell/memory.h"

// A picture is first measured by the entry check, and only one that passes reaches the decoder,
// the probes and the puts. A 16-bit picture is drawn as it is; one of another depth is first
// widened through the palette, and the result is checked again before drawing. The drawing code
// works through global settings, so they are set before each put and the wave and zoom are put
// back afterwards.
static fuzz::Seeds FuzzSeeds()
{
    fuzz::Seeds seeds;
    const int sizes[][2] = {{1, 1}, {7, 5}, {33, 9}, {64, 3}};
    uint32_t seed = 1;
    for (auto& s : sizes) {
        for (int depth : {16, 8}) {
            datakit::Picture p = datakit::RandomPicture(seed++, s[0], s[1], depth);
            std::vector<uint8_t> rle = datakit::EncodePicture(p);
            if (!rle.empty()) seeds.push_back(rle);
        }
    }
    return seeds;
}
FUZZ_SEEDS_INIT(FuzzSeeds)

namespace {

constexpr int kFrameW = 48, kFrameH = 40;
uint16_t Frame[kFrameH * kFrameW];
uint16_t Palette[256];

// clang-format off
const uint32_t kModes[] = {
    PUT_COPY, PUT_MIRROR, PUT_FLIP, PUT_MIRROR | PUT_FLIP, PUT_ADD, PUT_ADD | PUT_MIRROR,
    PUT_TINT, PUT_TINT | PUT_MIRROR, PUT_ALPHA, PUT_ALPHA | PUT_MIRROR, PUT_ALPHA | PUT_FLIP,
    PUT_ALPHA | PUT_MIRROR | PUT_FLIP, PUT_FADE, PUT_SOLID, PUT_SOLID | PUT_MIRROR, PUT_SOLID | PUT_FLIP,
    PUT_GREY, PUT_GREY | PUT_MIRROR, PUT_SUB, PUT_SUB | PUT_MIRROR,
};
// clang-format on
const uint32_t kZoomModes[] = {0x80, 0x84, 0x90, 0x94, 0xA4, 0xA8, 0xAC, 0x81};

void PutEverywhere(const void* picture)
{
    const int w = RleWidth(picture), h = RleHeight(picture);
    // The spots cross the top left corner, start inside the frame, leave 4 columns and 3 rows at
    // the bottom right, and leave a single pixel at the top left: a 7 by 5 picture goes to (-6,
    // -4), so only its last column and row land on (0, 0).
    const int spots[][2] = {{-3, -2}, {5, 4}, {kFrameW - 4, kFrameH - 3}, {-w + 1, -h + 1}};
    static const uint32_t solid = 0x07E007E0;
    for (int wave : {0, 7}) {
        WaveAmplitude = wave;
        for (uint32_t mode : kModes) {
            for (auto& s : spots) {
                // Set again for each put, so that nothing one put changes can leak into the next.
                PutSource = picture;
                PutPalette = nullptr;
                AlphaLevel = 9;
                RgbOffset = {3, -4, 5};
                // The solid modes take the address of a colour as last argument, the others 0. The
                // mask drops the two lowest bits before the comparison.
                PicPut(s[0], s[1], w, h, mode, (mode & 0xFFFC) == PUT_SOLID ? (uintptr_t)&solid : 0);
            }
        }
    }
    WaveAmplitude = 0;
    // Read once per process; only a value starting with 1 turns the scaled puts off.
    static const bool zoom = !(std::getenv("FUZZ_NO_ZOOM") && std::getenv("FUZZ_NO_ZOOM")[0] == '1');
    if (!zoom) return;
    const int scales[][2] = {{512, 1024}, {2048, 3000}, {1024, 1024}};
    for (auto& sc : scales) {
        // Only the middle pair of scales, the one starting with 2048, is also sheared.
        SetZoomShear(w / 2, h / 2, sc[0], sc[1], sc[0] == 2048 ? 300 : 0);
        for (uint32_t mode : kZoomModes) {
            for (auto& s : spots) {
                PutSource = picture;
                PutPalette = nullptr;
                AlphaLevel = 9;
                PicPut(s[0], s[1], w, h, mode, 0);
            }
        }
    }
    SetZoom(0, 0, 1024, 1024);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        // The product is cut to 16 bits: entry 32 is 66592, stored as 1056.
        for (int i = 0; i < 256; i++) Palette[i] = (uint16_t)(i * 0x0821);
        return DrawKernelInitRaw(Frame, kFrameW, kFrameH, kFrameW * 2) != 0;
    }();
    if (!ready) __builtin_trap();

    // The picture in a block of exactly its size, so reads past it are seen.
    uint8_t* picture = (uint8_t*)std::malloc(size ? size : 1);
    std::memcpy(picture, data, size);
    size_t valid = ValidateRle(picture, size);
    // The check returns 0 for a refused picture, otherwise a length that can never exceed the
    // input.
    if (valid > size) __builtin_trap();

    if (valid) {
        // The decoder trusts its picture (it has no size): checked ones only.
        int dw = -1, dh = -1, dd = -1;
        void* raw = DecodeRle(picture, &dw, &dh, &dd);
        if (raw) MEM_FREE(raw);
        // The top bit is masked off, so a depth stored as 0x8010 still counts as 16.
        const uint16_t depth = RleDepth(picture) & 0x7FFF;
        ProbeRle(picture, 0, 0, nullptr);
        int probe = 0;
        ProbeRle(picture, RleWidth(picture) - 1, RleHeight(picture) - 1, &probe);
        if (depth == 16) {
            uint16_t w, h, d;
            ConvertRle16(picture, &w, &h, &d);
            PutEverywhere(picture);
        } else {
            int bytes = 0;
            void* wide = ConvertRle8To16(picture, Palette, &bytes);
            if (wide) {
                // What the conversion makes must pass the entry check itself.
                if (ValidateRle(wide, (size_t)bytes) == 0) __builtin_trap();
                PutEverywhere(wide);
                MEM_FREE(wide);
            }
        }
    }
    std::free(picture);
    return 0;
}
