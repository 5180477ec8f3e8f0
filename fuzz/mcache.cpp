// The map image cache index "data\mcache.dat": the input is the index; an
// archive of two maps and the slot files a clean run made for them are laid
// down anew before every run, then both maps are loaded (hits, misses and
// evictions by what the index says) and the mapped tile set is read to the
// limit the loader reports.
#include <filesystem>

#include "datakit/mapfiles.h"
#include "fuzz_common.h"
#include "map/MapArchive.h"
#include "map/MapCache.h"
#include "map/RoleSlots.h"
#include "map/Scale.h"
#include "platform/win.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/misc.h"

namespace {

namespace fs = std::filesystem;

std::vector<datakit::MapDef> Maps()
{
    datakit::MapDef two = datakit::SmallMap(2);
    two.tileImage = datakit::TileSet16(40, 7);
    two.blockBytes = 4096;
    return {datakit::SmallMap(1), two};
}

int QuietBox(const char*, const char*, UINT) { return IDOK; }

volatile uint8_t Sink;

void LoadBoth()
{
    ClearFlag(34);
    MainFlags = 0;
    RoleCount = 1;
    for (int code : {1, 2, 1}) {
        ResetMapData();
        ResetSceneRows(36);
        LoadMap3(code);
        // Every tile the loader says the mapping holds must be readable.
        if (gMap.Pixel) {
            uint32_t bytes = MapTileLimit() * (gMapState.bpp == 8 ? 256u : 512u);
            uint8_t x = 0;
            for (uint32_t i = 0; i < bytes; i += 61) x ^= gMap.Pixel[i];
            if (bytes) x ^= gMap.Pixel[bytes - 1];
            Sink = x;
        }
        FreeMapZones();
        FreeMapBackdrops();
        FreeSceneRows();
        MapScales.Reset();
        MapArchiveFile.Close();
    }
    ResetMapData();
    PixelMapping.Close();
    gMap.Pixel = nullptr;
}

}   // namespace

static fuzz::Seeds FuzzSeeds()
{
    using datakit::CacheEntryRec;
    return {datakit::McacheBytes({{1, 6144, 0, 0}, {2, 20480, 3, 1}, {-1, 0, 0, 2}}),
            datakit::McacheBytes({{2, 20480, 0, 0}, {7, 0xFFFFFFF0u, 0xFFFFFFFFu, 1}}),
            datakit::McacheBytes({{1, 1, 0, 0}, {1, 99, 0, 1}}),
            {}};
}
FUZZ_SEEDS_INIT(FuzzSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = fuzz::ScratchDir();
    const std::string saved = dir + "clean/";
    static bool ready = [&] {
        SetMessageBoxHook(QuietBox);
        MapCacheMB = 1;
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
        std::error_code ec;
        fs::create_directory(dir + "data", ec);
        if (!datakit::WriteLmf(dir + "HUGE.lmf", Maps())) return false;
        LoadBoth();
        fs::remove_all(saved, ec);
        fs::copy(dir + "data", saved, ec);
        return !ec;
    }();
    if (!ready) __builtin_trap();
    std::snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
    std::error_code ec;
    fs::remove_all(dir + "data", ec);
    fs::copy(saved, dir + "data", ec);
    if (ec || !fuzz::PutFile(dir + "data/mcache.dat", data, size)) return 0;
    MapCacheMB = 1;
    LoadBoth();
    return 0;
}
