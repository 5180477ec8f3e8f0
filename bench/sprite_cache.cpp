// GetSpriteFrame: cache hits against a hash-map lookup, misses (pack read,
// LZO, check, conversion) against a bare pread + lzo1x_decompress_safe +
// pixel conversion of the whole plane. Two sprites: random runs of 1 to 7
// pixels (the worst case for a run walk) and a figure on a keyed background,
// shaped like the game's sprites.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>
#include <fcntl.h>
#include <lzo/lzo1x.h>
#include <unistd.h>
#include "datakit/bytes.h"
#include "datakit/qhv.h"
#include "graphics/PixelFormat.h"
#include "graphics/memoryer.h"
#include "graphics/picput.h"
#include "graphics/qhv.h"

namespace {

constexpr int kFrames = 64;   // one sprite of 48 x 96 frames, about a third key pixels

struct Packs {
    std::string dir;
    std::vector<uint8_t> file;
    std::map<int, uint32_t> blocks;
    // An ellipse of shaded bands on the key colour, leaning with the frame.
    static std::vector<uint16_t> Figure(int w, int h, int frame)
    {
        std::vector<uint16_t> px((size_t)w * h, 0x026B);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int dx = 2 * x - w + (frame % 8) - 4, dy = 2 * y - h;
                if (dx * dx * h * h + dy * dy * w * w > w * w * h * h * 3 / 4) continue;
                px[(size_t)y * w + x] = (uint16_t)(((y / 6) * 0x0842 + (x / 12) * 0x0421 + frame) & 0x7BDE);
            }
        return px;
    }
    Packs()
    {
        char tmpl[] = "/tmp/bench-sprites-XXXXXX";
        dir = mkdtemp(tmpl);
        std::vector<datakit::QhvFrame> frames, figures;
        for (int i = 0; i < kFrames; i++) {
            std::vector<uint16_t> px = datakit::RandomImage16(48, 96, 1 + i);
            frames.push_back(datakit::EncodeQhvFrame(16, 48, 96, px.data()));
            std::vector<uint16_t> fig = Figure(48, 96, i);
            figures.push_back(datakit::EncodeQhvFrame(16, 48, 96, fig.data()));
        }
        std::map<int, uint32_t> at;
        file = datakit::BuildPack(
            {{42, datakit::BuildSpriteBlock(16, {}, frames)}, {43, datakit::BuildSpriteBlock(16, {}, figures)}}, &at);
        blocks[42] = at[42];
        blocks[43] = at[43];
        datakit::WriteFile(dir + "/all_char.qhv", file);
        static uint16_t px[16];   // a frame of 4 x 4: only the 5-6-5 layout matters
        DrawKernelInitRaw(px, 4, 4, 8, LAYOUT_565);
        SetSpriteFolder(dir.c_str());
        OpenSpritePacks();
    }
    ~Packs()
    {
        CloseSpritePacks();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    uint32_t Get32(size_t at) const
    {
        return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | (uint32_t)file[at + 3] << 24;
    }
};

Packs& P()
{
    static Packs p;
    return p;
}

void BM_GetSpriteFrameHit(benchmark::State& state)
{
    P();
    SetSpriteCacheBudget(64u << 20);
    for (int i = 0; i < kFrames; i++) GetSpriteFrame(42, (uint16_t)i);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetSpriteFrame(42, (uint16_t)i));
        i = (i + 7) & (kFrames - 1);
    }
    state.SetItemsProcessed(state.iterations());
    FlushSpriteCache();
}
BENCHMARK(BM_GetSpriteFrameHit);

void BM_PeerHashMapHit(benchmark::State& state)
{
    std::unordered_map<uint32_t, SpriteFrame> map;
    for (int i = 0; i < kFrames; i++) map[42u << 16 | i] = SpriteFrame{};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&map.find(42u << 16 | i)->second);
        i = (i + 7) & (kFrames - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeerHashMapHit);

void BM_GetSpriteFrameMiss(benchmark::State& state)
{
    P();
    const uint16_t id = (uint16_t)state.range(0);
    SetSpriteCacheBudget(0);   // every request evicts the last one and reads again
    int i = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        SpriteCacheNewFrame();
        SpriteFrame* f = GetSpriteFrame(id, (uint16_t)i);
        if (!f) {
            state.SkipWithError("frame not loaded");
            break;
        }
        bytes += f->imageBytes;
        i = (i + 1) & (kFrames - 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
    FlushSpriteCache();
    SetSpriteCacheBudget(SPRITE_CACHE_DEFAULT_BUDGET);
}
BENCHMARK(BM_GetSpriteFrameMiss)->Arg(42)->Arg(43)->ArgName("sprite");

// The floor of a miss: read the packed plane, decompress it and convert it
// to the display layout as if every word were a pixel; nothing else.
void BM_PeerPreadLzo(benchmark::State& state)
{
    Packs& p = P();
    const uint32_t block = p.blocks[(int)state.range(0)];
    lzo_init();
    int fd = open((p.dir + "/all_char.qhv").c_str(), O_RDONLY);
    std::vector<uint8_t> packed, out;
    int i = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        size_t rec = block + datakit::QhvFrameRecordOffset(16, i);
        uint32_t off = p.Get32(rec), size = p.Get32(rec + 4), unpacked = p.Get32(rec + 8);
        packed.resize(size);
        out.resize(unpacked);
        if (pread(fd, packed.data(), size, block + off) != (ssize_t)size) break;
        lzo_uint n = unpacked;
        lzo1x_decompress_safe(packed.data(), size, out.data(), &n, nullptr);
        ConvertPixels(reinterpret_cast<uint16_t*>(out.data()), (int)(n / 2));
        benchmark::DoNotOptimize(out.data());
        bytes += n;
        i = (i + 1) & (kFrames - 1);
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PeerPreadLzo)->Arg(42)->Arg(43)->ArgName("sprite");

}   // namespace

BENCHMARK_MAIN();
