/*
 * Builds a whole animation file in memory and can draw a demo one to put in it. MakeAniFile packs
 * the frames first, because the head and the trailer behind each frame announce the size of the
 * frame that comes next. Palettes follow the last frame in 8-bit files. DemoOpeningAni fills the
 * same AniLayout with computed pictures, which WriteSceneDemo hands on to be written.
 */
#include "datakit/ani.h"
#include <cmath>
#include "datakit/bytes.h"

namespace datakit {

namespace {

std::vector<uint8_t> Unpacked(const AniFrame& f, int bpp)
{
    Bytes b;
    for (const AniSegment& s : f.segments) {
        uint32_t n = bpp == 8 ? (uint32_t)s.indexes.size() : (uint32_t)s.pixels.size() * 2;
        // The length counts its own 8 bytes of head: a row of 640 16-bit pixels gives 1280 + 8 =
        // 1288.
        b.u32(n + 8);
        b.u32(s.offset);
        if (bpp == 8) b.raw(s.indexes.data(), s.indexes.size());
        else
            for (uint16_t v : s.pixels) b.u16(v);
    }
    return b.data;
}

}   // namespace

std::vector<uint8_t> MakeAniFile(const AniLayout& desc)
{
    std::vector<std::vector<uint8_t>> packed;
    for (const AniFrame& f : desc.frames) packed.push_back(LzoPacked(Unpacked(f, desc.bpp)));
    // A record is the packed frame plus the 12 bytes of trailer after it. Past the last frame both
    // lambdas give 0, so the final trailer announces nothing more.
    auto recordSize = [&](size_t k) { return k < packed.size() ? (uint32_t)packed[k].size() + 12 : 0u; };
    auto segments = [&](size_t k) { return k < desc.frames.size() ? (uint32_t)desc.frames[k].segments.size() : 0u; };

    bool table = desc.bpp == 8 && (desc.paletteTable || desc.palettes.size() > 1);
    Bytes b;
    b.u32(0);
    b.u32((uint32_t)desc.frames.size());
    b.u16((uint16_t)desc.bpp);
    b.zeros(4);
    b.u16(desc.active);
    b.u16((uint16_t)desc.height);
    b.u16(0);
    b.u16(table ? (uint16_t)desc.palettes.size() : 0);
    b.u16(0);
    b.u32(0);   // trailer of frame 0: unused word
    b.u32(segments(0));
    b.u32(recordSize(0));
    for (size_t k = 0; k < packed.size(); ++k) {
        b.raw(packed[k].data(), packed[k].size());
        b.u32(0);
        b.u32(segments(k + 1));
        b.u32(recordSize(k + 1));
    }
    if (desc.bpp == 8) {
        for (const auto& p : desc.palettes) b.raw(p.data(), p.size());
        if (table) {
            // The table has a fixed 512 words whatever the number of palettes; starts beyond that
            // are dropped and unused words stay 0.
            std::vector<uint16_t> t(512, 0);
            for (size_t i = 0; i < desc.paletteStarts.size() && i < t.size(); ++i) t[i] = desc.paletteStarts[i];
            for (uint16_t v : t) b.u16(v);
        }
    }
    return b.data;
}

bool WriteAniFile(const std::string& path, const AniLayout& desc) { return WriteFile(path, MakeAniFile(desc)); }

AniLayout DemoOpeningAni(int frames, int height)
{
    AniLayout desc;
    desc.bpp = 16;
    desc.height = height;
    auto c5 = [](double v) { return v < 0 ? 0 : v > 31 ? 31 : (int)v; };
    for (int k = 0; k < frames; ++k) {
        AniFrame f;
        // t runs from 0 on the first frame to 1 on the last; a single frame shows the end state,
        // which also avoids a division by zero.
        double t = frames > 1 ? (double)k / (frames - 1) : 1.0;
        double sunX = 200 + 240 * t, sunY = height * (0.95 - 0.6 * t);
        for (int y = 0; y < height; ++y) {
            AniSegment s;
            // One segment per row, 640 pixels of 2 bytes, so row 2 starts at 2560.
            s.offset = (uint32_t)y * 1280;
            s.pixels.resize(640);
            for (int x = 0; x < 640; ++x) {
                double hill = height * 0.70 + 14 * std::sin(x / 70.0) + 8 * std::sin(x / 23.0);
                double dx = x - sunX, dy = y - sunY;
                double d = std::sqrt(dx * dx + dy * dy);
                int r, g, b;
                if (y > hill) {
                    r = c5(2 + 6 * t);
                    g = c5(5 + 8 * t);
                    b = c5(3 + 2 * t);
                } else if (d < 26) {
                    r = 31;
                    g = c5(24 + 6 * t);
                    b = c5(10 + 10 * t);
                } else {
                    double glow = 28.0 / (1.0 + d / 60.0);
                    r = c5(4 + 14 * t + glow * 0.8);
                    g = c5(3 + 12 * t + glow * 0.5);
                    b = c5(10 + 14 * t + (double)y / height * 4);
                }
                s.pixels[(size_t)x] = (uint16_t)(r << 10 | g << 5 | b);
            }
            f.segments.push_back(std::move(s));
        }
        desc.frames.push_back(std::move(f));
    }
    return desc;
}

bool WriteSceneDemo(const std::string& root)
{
    return WriteAniFile(root + "Video/opening.ani", DemoOpeningAni(24, 376));
}

}   // namespace datakit
