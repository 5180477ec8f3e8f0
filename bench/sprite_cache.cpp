// GetSpriteFrame: cache hits against a hash-map lookup, misses (pack read,
// LZO, check, conversion) against a bare pread + lzo1x_decompress_safe.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include "datakit/bytes.h"
#include "datakit/qhv.h"
#include "graphics/PixelFormat.h"
#include "graphics/memoryer.h"
#include "graphics/qhv.h"

namespace {

constexpr int kFrames = 64;   // one sprite of 48 x 96 frames, about a third key pixels

struct Packs {
    std::string dir;
    std::vector<uint8_t> file;
    uint32_t block = 0;
    Packs()
    {
        char tmpl[] = "/tmp/bench-sprites-XXXXXX";
        dir = mkdtemp(tmpl);
        std::vector<datakit::QhvFrame> frames;
        for (int i = 0; i < kFrames; i++) {
            std::vector<uint16_t> px = datakit::RandomImage16(48, 96, 1 + i);
            frames.push_back(datakit::EncodeQhvFrame(16, 48, 96, px.data()));
        }
        std::map<int, uint32_t> at;
        file = datakit::BuildPack({{42, datakit::BuildSpriteBlock(16, {}, frames)}}, &at);
        block = at[42];
        datakit::WriteFile(dir + "/all_char.qhv", file);
        static uint16_t px[16];
        PixelSurfaceDesc d;
        d.pixels = px;
        d.pitch = 8;
        d.width = d.height = 4;
        d.redMask = 0xF800;
        d.greenMask = 0x07E0;
        d.blueMask = 0x001F;
        DetectPixelFormatDesc(&d);
        SetSpriteFolder(dir.c_str());
        OpenSpritePacks();
    }
    ~Packs()
    {
        CloseSpritePacks();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    uint32_t Get32(size_t at) const { return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | (uint32_t)file[at + 3] << 24; }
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
    SetSpriteCacheBudget(0);   // every request evicts the last one and reads again
    int i = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        SpriteCacheNewFrame();
        SpriteFrame* f = GetSpriteFrame(42, (uint16_t)i);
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
BENCHMARK(BM_GetSpriteFrameMiss);

// The floor of a miss: read the packed plane and decompress it, nothing else.
void BM_PeerPreadLzo(benchmark::State& state)
{
    Packs& p = P();
    lzo_init();
    int fd = open((p.dir + "/all_char.qhv").c_str(), O_RDONLY);
    std::vector<uint8_t> packed, out;
    int i = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        size_t rec = p.block + datakit::QhvFrameRecordOffset(16, i);
        uint32_t off = p.Get32(rec), size = p.Get32(rec + 4), unpacked = p.Get32(rec + 8);
        packed.resize(size);
        out.resize(unpacked);
        if (pread(fd, packed.data(), size, p.block + off) != (ssize_t)size) break;
        lzo_uint n = unpacked;
        lzo1x_decompress_safe(packed.data(), size, out.data(), &n, nullptr);
        benchmark::DoNotOptimize(out.data());
        bytes += n;
        i = (i + 1) & (kFrames - 1);
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PeerPreadLzo);

}  // namespace

BENCHMARK_MAIN();
