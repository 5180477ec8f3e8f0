// DrawText of 40 Big5 characters (two lines of 20 in the 20-pixel font),
// beside a memcpy of the same rectangle as the bandwidth peer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/GrpFont.h"
#include "platform/glyphs.h"

namespace {

// Stands in when no Ming face is installed: a solid block per character.
class BlockGlyphs : public GlyphSource {
public:
    int Render(uint8_t, uint8_t, int, int w, int h, uint8_t* cell) override
    {
        for (int y = 2; y < h - 2; ++y)
            for (int x = 2; x < w - 2; x += 2) cell[y * w + x] = 1;
        return 1;
    }
};

BlockGlyphs gBlocks;

// 20 common characters, Big5.
const char* kLine = "我們在這裡等待你的歸來天空中有一道光明照亮大地";

std::string Line20()
{
    std::string s(kLine);
    return s.substr(0, 40);
}

struct Setup {
    cGrpFont font;
    std::vector<uint16_t> frame = std::vector<uint16_t>(640 * 480, 0x1234);
    std::string line = Line20();
    Setup()
    {
        SetGlyphSource(FreeTypeGlyphSource() ? nullptr : &gBlocks);
        font.Init(nullptr);
        font.CreateFontFace("細明體", 20);
        font.SetAdvance(22);
        font.SetEdgeColor(0);
        font.SetTargetSize(640, 480);
    }
    ~Setup()
    {
        font.Release();
        SetGlyphSource(nullptr);
    }
};

void DrawTextCached(benchmark::State& state)
{
    Setup s;
    const uint16_t flags = (uint16_t)state.range(0);
    s.font.DrawText(s.frame.data(), 10, 100, s.line.c_str(), 0x7FFF, flags);   // warm the cache
    for (auto _ : state) {
        s.font.DrawText(s.frame.data(), 10, 100, s.line.c_str(), 0x7FFF, flags);
        s.font.DrawText(s.frame.data(), 10, 130, s.line.c_str(), 0x7FFF, flags);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 40);
    state.SetLabel(FreeTypeGlyphSource() ? "Ming face" : "block glyphs");
}
BENCHMARK(DrawTextCached)->ArgName("flags")->Arg(FONT_PLAIN)->Arg(FONT_WIDE_SHADOW)->Arg(FONT_WIDE_OUTLINE);

// Every character a cache miss: the glyph source renders all 40.
void DrawTextUncached(benchmark::State& state)
{
    Setup s;
    for (auto _ : state) {
        state.PauseTiming();
        s.font.CreateFontFace("細明體", 20);
        s.font.SetAdvance(22);
        state.ResumeTiming();
        s.font.DrawText(s.frame.data(), 10, 100, s.line.c_str(), 0x7FFF, FONT_WIDE_SHADOW);
        s.font.DrawText(s.frame.data(), 10, 130, s.line.c_str(), 0x7FFF, FONT_WIDE_SHADOW);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(DrawTextUncached);

// Peer: copying the two 440 x 20 text rectangles.
void CopyTextRectangles(benchmark::State& state)
{
    std::vector<uint16_t> src(640 * 480, 0x4321), dst(640 * 480, 0);
    for (auto _ : state) {
        for (int line = 0; line < 2; ++line)
            for (int y = 0; y < 20; ++y) {
                const size_t at = (size_t)(100 + line * 30 + y) * 640 + 10;
                memcpy(&dst[at], &src[at], 440 * 2);
            }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(CopyTextRectangles);

}   // namespace

BENCHMARK_MAIN();
