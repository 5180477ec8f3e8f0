// Map archives "HUGE.lmf": the input is the whole archive; map 1 and map 2 are
// loaded from it with LoadMap3, which also unpacks the tile set through the
// image cache ("data\mcache.dat" and its slot files, cleared every run).
#include <filesystem>

#include "datakit/mapfiles.h"
#include "datakit/picture.h"
#include "fuzz_common.h"
#include "map/MapArchive.h"
#include "map/MapCache.h"
#include "map/RoleSlots.h"
#include "map/Scale.h"
#include "platform/win.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/misc.h"

// Each run wipes the cache folder, writes the archive and takes maps 1 and 2 in turn through
// reset, load, tile look-up and release on one set of global map state. The archive and the
// per-map data are released after each map, while the pixel mapping is closed here only after
// both, so map 2 is loaded on top of what map 1 left there. The seeds are a map with pictures,
// objects, a backdrop, a zone and a row scale, then two archives of plainer maps.
static fuzz::Seeds FuzzSeeds()
{
    datakit::MapDef full = datakit::SmallMap(1);
    full.style = 3;
    datakit::PictureDef still;
    still.index = 5;
    still.data = datakit::EncodePicture(datakit::RandomPicture(3, 8, 6, 16));
    datakit::PictureDef anim;
    anim.index = 6;
    anim.flags = 0x100;
    anim.data = std::vector<uint8_t>(16, 0);
    anim.data[0] = 0x29;
    anim.data[1] = 0x23;
    anim.data[2] = 2;
    full.pictures = {still, anim};
    full.objects = {{5, 100, 40, 60, 0x0123}, {6, 200, 80, 90, 0x0000}};
    datakit::BackdropDef b;
    b.picture = datakit::EncodePicture(datakit::RandomPicture(9, 10, 4, 16));
    // Three values share this word: 2 in the lowest bits, 3 from bit 3 and 5 from bit 7, so 2 + 24
    // + 640 = 666.
    b.flags = (3 << 3) | (5 << 7) | 2;
    full.backdrops = {b};
    full.zones.push_back({1, 0x8003, 40, 41, "zone"});
    full.rowScale = datakit::RowScaleSection(2, {1024, 900, 800, 700});
    datakit::MapDef two = datakit::SmallMap(2);
    two.tileImage = datakit::TileSet16(40, 7);
    two.blockBytes = 4096;
    return {datakit::LmfBytes({full}), datakit::LmfBytes({datakit::SmallMap(1), two}),
            datakit::LmfBytes({datakit::SmallMap(1)}, false)};
}
FUZZ_SEEDS_INIT(FuzzSeeds)

static int QuietBox(const char*, const char*, UINT) { return IDOK; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = fuzz::ScratchDir();
    static bool ready = [] {
        SetMessageBoxHook(QuietBox);
        return true;
    }();
    (void)ready;
    std::snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
    std::error_code ec;
    // Cache files left by the previous input would turn misses into hits and make a result depend
    // on run order. The error code overloads keep a file system failure from throwing.
    std::filesystem::remove_all(dir + "data", ec);
    std::filesystem::create_directory(dir + "data", ec);
    if (!fuzz::PutFile(dir + "HUGE.lmf", data, size)) return 0;

    ClearFlag(34);
    MainFlags = 0;
    MapCacheMB = 60;
    RoleCount = 1;
    for (int code : {1, 2}) {
        ResetMapData();
        ResetSceneRows(36);
        LoadMap3(code);
        for (int f = 0; f < 2; f++) MapTileAt(f, 3, 3);
        FreeMapZones();
        FreeMapBackdrops();
        FreeSceneRows();
        MapScales.Reset();
        MapArchiveFile.Close();
    }
    ResetMapData();
    PixelMapping.Close();
    return 0;
}
