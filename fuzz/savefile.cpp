// Save-game files: the input is a whole slot file, told apart by
// DetectSaveLayout. A GE file goes through the card read and the full check
// a load makes; the body of a map-side file is parsed. A small role database
// written by datakit is loaded first, so the map check has a map table.
#include <cstring>

#include "datakit/mapfiles.h"
#include "fuzz_common.h"
#include "map/SaveDatas.h"
#include "menu/GeSaveLoad.h"
#include "menu/SaveFile.h"
#include "platform/win.h"
#include "shell/Registry.h"

namespace {

datakit::MapsDat Database()
{
    datakit::MapsDat m;
    datakit::RoleRec hero;
    hero.guid = 1;
    hero.cellX = 3;
    hero.cellY = 4;
    datakit::RoleRec other;
    other.guid = 100;
    other.talk = 2;
    m.roles = {hero, other};
    m.tracks = {"m0.mp3", "town.mp3"};
    m.music = {{1, 1, 0, 2}, {2, 0, 1, 0x801}};
    m.maps = {{1, 1, 0, 0x0004, 8, 0, 0}, {2, 7, 0x10, 0x1238, 0, 1, 0}};
    m.names = {{1, "Test"}, {2, "Other"}};
    return m;
}

bool LoadDatabase(const std::string& dir)
{
    if (!datakit::WriteMapsDat(dir + "maps.dat", Database())) return false;
    if (!datakit::WritePathFiles(dir, {})) return false;
    std::snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
    OpenDataBases();
    return LoadRoleDataBlock() == 1;
}

int QuietBox(const char*, const char*, UINT) { return IDOK; }

}   // namespace

static fuzz::Seeds FuzzSeeds()
{
    fuzz::Seeds seeds;
    if (!LoadDatabase(fuzz::ScratchDir())) return seeds;
    std::vector<uint8_t> body;
    if (!BuildSaveBody(&body)) return seeds;
    std::vector<uint8_t> ge(4 + kSaveSlotBlockSize, 0);
    StoreLe32(ge.data(), kSaveBlockLength);
    std::memcpy(ge.data() + 4 + SLOT_MAP_NAME, "Test", 5);
    ge.insert(ge.end(), body.begin(), body.end());
    seeds.push_back(ge);
    std::vector<uint8_t> ext(kSaveExtBodyOffset, 0);
    std::memcpy(ext.data(), "202612261905", kSaveExtDigits);
    ext.insert(ext.end(), body.begin(), body.end());
    seeds.push_back(ext);
    // A file cut after the hero.
    ge.resize(4 + kSaveSlotBlockSize + body.size() / 2);
    seeds.push_back(ge);
    return seeds;
}
FUZZ_SEEDS_INIT(FuzzSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = fuzz::ScratchDir();
    static bool ready = [&] {
        SetMessageBoxHook(QuietBox);
        return LoadDatabase(dir) && datakit::MakeDirs(dir + "save");
    }();
    if (!ready) __builtin_trap();

    SaveBodyImage image;
    switch (DetectSaveLayout(data, size)) {
    case SaveLayout::Ge: {
        if (!fuzz::PutFile(dir + "save/0.sav", data, size)) return 0;
        static uint8_t block[kSaveSlotBlockSize];
        if (ReadSaveFile(0, block, 0) == 1) {
            // The card's texts end inside their fields.
            if (!memchr(block + SLOT_TIME, 0, kSlotTimeSize)) __builtin_trap();
            if (!memchr(block + SLOT_MAP_NAME, 0, kSlotMapNameSize)) __builtin_trap();
        }
        (void)CheckSaveFile(0, nullptr);
        break;
    }
    case SaveLayout::MapSide:
        if (ParseSaveBody(data + kSaveExtBodyOffset, size - kSaveExtBodyOffset, &image, nullptr)) {
            if (image.roles.size() % kRoleRecordSize != 0) __builtin_trap();
            if (image.hasNameTexts && (image.nameTexts[51] || image.nameTexts[103])) __builtin_trap();
        }
        break;
    case SaveLayout::Unknown:
        // Whatever it is, a GE card read refuses it and leaves the block alone.
        if (size >= 4) {
            if (!fuzz::PutFile(dir + "save/0.sav", data, size)) return 0;
            static uint8_t untouched[kSaveSlotBlockSize];
            untouched[0] = 0xA5;
            if (ReadSaveFile(0, untouched, 0) == 0 && untouched[0] != 0xA5) __builtin_trap();
        }
        break;
    }
    return 0;
}
