// A small frame to put checked pictures into (the loaders promise that what
// they hand out may be drawn).
#pragma once
#include <cstdint>

#include "graphics/picput.h"

namespace fuzz {

inline void DrawChecked(const void* picture, int w, int h)
{
    constexpr int kW = 40, kH = 30;
    static uint16_t frame[kW * kH];
    static bool ready = DrawKernelInitRaw(frame, kW, kH, kW * 2) != 0;
    if (!ready || !picture) return;
    const uint32_t modes[] = {PUT_COPY, PUT_MIRROR, PUT_FLIP, PUT_ADD, PUT_GREY};
    const int spots[][2] = {{-2, -1}, {3, 2}, {kW - 3, kH - 2}};
    for (uint32_t mode : modes) {
        for (auto& s : spots) {
            PutSource = picture;
            PutPalette = nullptr;
            PicPut(s[0], s[1], w, h, mode, 0);
        }
    }
}

}   // namespace fuzz
