// The role database "maps.dat": the input is the whole file, read beside a
// fixed set of path files; every look-up is made on it.
#include <cstring>

#include "datakit/mapfiles.h"
#include "fuzz_common.h"
#include "map/SaveDatas.h"
#include "platform/win.h"
#include "shell/Registry.h"

// The input goes through the load, and on success through the look-ups by index, by map number, by
// list offset and by path number, several of them asked for something beyond what exists. The
// teardown stands outside the success branch, so a refused file releases the same globals as an
// accepted one and the next run starts level.
static fuzz::Seeds FuzzSeeds()
{
    return fuzz::Seeds{datakit::MapsDatBytes(datakit::RichMapsDat()), datakit::MapsDatBytes(datakit::MapsDat{})};
}
FUZZ_SEEDS_INIT(FuzzSeeds)

static int QuietBox(const char*, const char*, UINT) { return IDOK; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = fuzz::ScratchDir();
    static bool ready = [&] {
        SetMessageBoxHook(QuietBox);
        // The path files do not depend on the input, so they are written once per process. Only
        // paths 1 and 2500 get a script.
        return datakit::WritePathFiles(dir, {{1, {0x1111, 2, 3, 0xFFFF}}, {2500, {4, 5}}});
    }();
    if (!ready) __builtin_trap();
    std::snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
    if (!fuzz::PutFile(dir + "maps.dat", data, size)) return 0;

    OpenDataBases();
    if (LoadRoleDataBlock()) {
        // The extra step asks for the index just past the last record, which the look-up has to
        // cope with.
        for (int i = 0; i < RoleRecordCount() + 1; i++) RoleRecordAt(i);
        uint32_t bytes = 0;
        for (int k = 0; k < 26; k++) RoleSection(k, &bytes);
        MapEntry entry;
        StartRecord start;
        MapMusicEntry music;
        ReadStartRecord(&start);
        char name[32];
        uint8_t party[60];
        int16_t at[2];
        for (int map = 0; map < 4; map++) {
            FindMapEntry(map, &entry);
            FindMapMusic(map, &music);
            GetMapName(map, name, sizeof name);
            FirstVisitFlag(map);
            RespawnPosition(map, at);
        }
        for (int n = 0; n < 4; n++) {
            // The name must come back non-null for any index, and the strlen walks it so that a
            // missing terminator shows up as a read past its end.
            const char* track = GetMusicName(n);
            if (!track) __builtin_trap();
            (void)std::strlen(track);
            CopyPartyTemplate(n, party);
            LoadRoleSound(n);
        }
        BuildEncounterZones(&EncounterAreas);
        for (EncounterZone* z = EncounterAreas; z; z = z->next) {
            int n = EncounterCount(z->listOffset);
            uint16_t v;
            // The bound is inclusive: with a count of 3 the indices 0 to 3 are asked for, the last
            // being one too many.
            for (int i = 0; i <= n; i++) EncounterValue(z->listOffset, i, &v);
        }
        for (int path : {1, 2, 2500}) {
            uint32_t n = 0;
            PathScript(path, &n);
            PathWordAt(1, PathScriptOffset(path));
        }
    }
    FreeEncounterZones(&EncounterAreas);
    CloseDataBases();
    FreeRoleDataBlock();
    FreeBattleGroups();
    return 0;
}
