// A small drawing surface of stored 5-5-5 pixels for the demo's pictures,
// keyed where nothing is drawn.
#pragma once
#include <cstdint>
#include <vector>

#include "datakit/qhv.h"

namespace datakit {

constexpr uint16_t kKey = 0x026B;

// A stored 5-5-5 colour that is never one of the two key values.
inline uint16_t Rgb(int r, int g, int b)
{
    auto c5 = [](int v) { return v < 0 ? 0 : v > 31 ? 31 : v; };
    uint16_t v = (uint16_t)(c5(r) << 10 | c5(g) << 5 | c5(b));
    if (v == 0x026B || v == 0x319F) v ^= 1;
    return v;
}

struct Canvas {
    int w, h;
    std::vector<uint16_t> px;
    Canvas(int width, int height, uint16_t fill = kKey) : w(width), h(height), px((size_t)width * height, fill) {}
    void Set(int x, int y, uint16_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h) px[(size_t)y * w + x] = c;
    }
    void Rect(int x, int y, int rw, int rh, uint16_t c)
    {
        for (int j = 0; j < rh; ++j)
            for (int i = 0; i < rw; ++i) Set(x + i, y + j, c);
    }
    void Ellipse(int cx, int cy, int rx, int ry, uint16_t c)
    {
        for (int j = -ry; j <= ry; ++j)
            for (int i = -rx; i <= rx; ++i)
                if ((double)i * i / ((double)rx * rx + 0.5) + (double)j * j / ((double)ry * ry + 0.5) <= 1.0)
                    Set(cx + i, cy + j, c);
    }
    std::vector<uint8_t> Bytes16() const
    {
        std::vector<uint8_t> b;
        b.reserve(px.size() * 2);
        for (uint16_t v : px) {
            b.push_back((uint8_t)v);
            b.push_back((uint8_t)(v >> 8));
        }
        return b;
    }
    QhvFrame Frame() const { return EncodeQhvFrame(16, w, h, px.data()); }
};

}   // namespace datakit
