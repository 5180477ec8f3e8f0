// A destination frame with a canary border: the kernel is bound to the inner
// w x h part (row length w + 2 x kGuard), and the border must stay untouched.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/PixelFormat.h"
#include "graphics/picput.h"

struct GuardedFrame {
    static constexpr int kGuard = 8;
    static constexpr uint16_t kCanary = 0xA5A5;
    int w, h, row;
    std::vector<uint16_t> buf;

    GuardedFrame(int width, int height, uint16_t fill, int layout = LAYOUT_565, bool tight = false)
        : w(width), h(height), row(tight ? width : width + 2 * kGuard),
          buf((size_t)row * (height + 2 * kGuard) + (tight ? 2 * kGuard : 0), kCanary)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) at(x, y) = fill;
        EXPECT_EQ(DrawKernelInitRaw(inner(), w, h, 2 * row, layout), 1);
        FramePixels = inner();
    }
    uint16_t* inner() { return buf.data() + (size_t)kGuard * row + (row == w ? 0 : kGuard); }
    uint16_t& at(int x, int y) { return inner()[(size_t)y * row + x]; }
    // Every pixel outside the inner frame still holds the canary.
    bool BorderIntact()
    {
        const uint16_t* first = inner();
        const uint16_t* begin = buf.data();
        for (size_t i = 0; i < buf.size(); ++i) {
            const ptrdiff_t off = (begin + i) - first;
            bool inside = false;
            if (off >= 0) {
                const ptrdiff_t y = off / row, x = off % row;
                inside = y < h && x < w;
            }
            if (!inside && buf[i] != kCanary) return false;
        }
        return true;
    }
};
