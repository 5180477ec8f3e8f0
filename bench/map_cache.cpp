// GetCachedMap on an 8 MB tile set: a cold lookup (LZO, ConvertPixels, slot
// file write, mapping) and a cached one (index update and one mapping),
// beside liblzo2's own decompress loop over the same blocks.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <lzo/lzo1x.h>
#include <sys/stat.h>
#include "datakit/bytes.h"
#include "datakit/mapfiles.h"
#include "datakit/picture.h"
#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "map/MapArchive.h"
#include "map/MapCache.h"
#include "shell/Registry.h"

namespace {

// Each tile is 512 bytes, and 125 * 65,536 is exactly 8,192,000, so the last block is full.
constexpr int kTiles = 16000;   // 8,192,000 bytes, 125 blocks of 64 KiB

struct Install {
    std::string dir;
    // The archive's bytes stay in memory so that the LZO peer unpacks the very blocks that
    // GetCachedMap reads from disk.
    std::vector<uint8_t> file;
    std::vector<datakit::RecordLayout> layout;
    datakit::MapDef map;
    Install()
    {
        char tmpl[] = "/tmp/bench-mapcache-XXXXXX";
        dir = mkdtemp(tmpl);
        mkdir((dir + "/data").c_str(), 0755);
        map = datakit::SmallMap(1);
        // Tiles with some texture, so the blocks pack as real ground does.
        map.tileImage = datakit::TileSet16(kTiles, 3);
        datakit::Rng rng(11);
        // Steps over two-byte pixels and changes only the low five bits of the first byte, in
        // about one pixel of four. The fixed seed gives the same tiles on every run.
        for (size_t i = 0; i + 1 < map.tileImage.size(); i += 2)
            if (rng.Below(4) == 0) map.tileImage[i] ^= (uint8_t)rng.Below(32);
        file = datakit::LmfBytes({map}, true, &layout);
        datakit::WriteFile(dir + "/HUGE.lmf", file);
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s/", dir.c_str());
        MapArchiveFile.Open((dir + "/HUGE.lmf").c_str(), OPEN_EXISTING, GENERIC_READ);
        gMapState.bpp = 16;
        MapCacheMB = 60;
        // Static, so the pixels outlive the constructor for as long as the kernel may point at
        // them. The pitch of 8 is 4 pixels of 2 bytes.
        static uint16_t px[16];   // a frame of 4 x 4: only the 5-6-5 layout matters
        DrawKernelInitRaw(px, 4, 4, 8, LAYOUT_565);
    }
    ~Install()
    {
        // The view and the archive are closed before their folder is deleted.
        PixelMapping.Close();
        MapArchiveFile.Close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    const uint8_t* Get() { return GetCachedMap(1, layout[0].record, layout[0].imageOffset); }
    // Deletes the cache index and the first slot file, so the next Get has to unpack again. A file
    // that does not exist yet is no error to remove.
    void Forget()
    {
        std::filesystem::remove(dir + "/data/mcache.dat");
        std::filesystem::remove(dir + "/data/0.cm");
    }
};

Install& Shared()
{
    static Install install;
    return install;
}

void BM_GetCachedMapCold(benchmark::State& state)
{
    Install& in = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        // Closing the mapping and deleting the files happen while the clock is paused; only the
        // lookup is timed.
        PixelMapping.Close();
        in.Forget();
        state.ResumeTiming();
        const uint8_t* view = in.Get();
        benchmark::DoNotOptimize(view);
        if (!view) state.SkipWithError("no view");
    }
    // Counts unpacked bytes, as the LZO loop does, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * (int64_t)in.map.tileImage.size());
}
BENCHMARK(BM_GetCachedMapCold)->Unit(benchmark::kMillisecond);

void BM_GetCachedMapHit(benchmark::State& state)
{
    Install& in = Shared();
    // Starts from an empty cache and fills it once untimed, so the result does not depend on which
    // benchmark ran before.
    in.Forget();
    in.Get();
    for (auto _ : state) {
        const uint8_t* view = in.Get();
        benchmark::DoNotOptimize(view);
        if (!view) state.SkipWithError("no view");
    }
}
BENCHMARK(BM_GetCachedMapHit)->Unit(benchmark::kMicrosecond);

// The peer: the blocks straight from memory through lzo1x_decompress_safe.
void BM_LzoDecompressLoop(benchmark::State& state)
{
    Install& in = Shared();
    lzo_init();
    const uint8_t* head = in.file.data() + in.layout[0].record + in.layout[0].imageOffset;
    // Reads a little-endian 32-bit value byte by byte, so the address need not be aligned.
    auto u32 = [](const uint8_t* p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; };
    const uint32_t b = u32(head + 4), t = u32(head + 8);
    // Rounds up, so a partly filled last block counts too: 8,192,000 bytes in 65,536-byte blocks
    // give 125, and one byte more would give 126.
    const uint32_t blocks = (t + b - 1) / b;
    std::vector<uint8_t> out(b);
    for (auto _ : state) {
        for (uint32_t k = 0; k < blocks; ++k) {
            // Table entries are 8 bytes, starting 16 past the image header: an offset, then the
            // packed size. For k = 2 they lie at head + 32 and head + 36. The offset counts from
            // the record's start, not from head.
            const uint8_t* src = in.file.data() + in.layout[0].record + u32(head + 16 + 8 * k);
            // Holds the room in out on entry and the unpacked length on return, so it must be set
            // again for each block.
            lzo_uint n = b;
            lzo1x_decompress_safe(src, u32(head + 20 + 8 * k), out.data(), &n, nullptr);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)t);
}
BENCHMARK(BM_LzoDecompressLoop)->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
