// Path scripts: the input is the tail of path file 1 after its offset table,
// its first six bytes placing the scripts of paths 1 to 3 in it. Three roles
// run them for 48 frames on a small walled map beside the hero and a
// follower, with the walk and company steps of the scene in between.
#include <cstring>
#include <vector>

#include "datakit/bytes.h"
#include "fuzz_common.h"
#include "graphics/myact.h"
#include "map/City.h"
#include "map/Company.h"
#include "map/PathWalk.h"
#include "map/PicPaint.h"
#include "map/RoleSlots.h"
#include "map/SaveDatas.h"
#include "shell/misc.h"
#include "talk/talk.h"

namespace {

// Each run builds a path file and a map in local buffers, points the game's globals at them,
// places five roles and steps the scene. The order matters: map and scene rows come before the
// roles, and the roles before the hero, company and trail that refer to their slots. After the
// frames, the roles are written back and respawns updated, then the globals are cleared because
// the buffers die with the function.
constexpr int kW = 24, kH = 20;
// A 512-byte head and 2001 four-byte offsets, so the scripts begin at byte 8516. Stored offsets
// count from byte 512, which makes the first script byte offset 8004.
constexpr uint32_t kTable = 512 + 4 * 2001;

// The three leading zero words are the placing bytes. Zero sends paths 2 and 3 to the start of the
// tail, while path 1 starts at the given words.
std::vector<uint8_t> Script(std::initializer_list<uint16_t> words)
{
    datakit::Bytes b;
    b.u16(0);
    b.u16(0);
    b.u16(0);
    for (uint16_t w : words) b.u16(w);
    return b.data;
}

}   // namespace

static fuzz::Seeds FuzzSeeds()
{
    // 8004 + 6 = 8010, which fits in 16 bits, so the high halves written below are zero.
    uint32_t t = kTable - 512 + 6;   // path offset of the first word after the placing bytes
    fuzz::Seeds seeds;
    seeds.push_back(Script({7, 12, 5, 8, 3, 1, 4, 3, 5, 7, 3, 9, 8, 0}));
    seeds.push_back(Script({30}));
    seeds.push_back(Script({34, 2, 'H' | 'i' << 8,         '%' | 'Q' << 8,      36, 1,      1, 2, 8, 20, 4, 1,
                            13, 9, (uint16_t)(t & 0xFFFF), (uint16_t)(t >> 16), 24, 0xFFF0, 2, 60}));
    seeds.push_back(Script({15,
                            3,
                            4,
                            0xFFFF,
                            (uint16_t)t,
                            (uint16_t)(t >> 16),
                            38,
                            2,
                            (uint16_t)t,
                            (uint16_t)(t >> 16),
                            (uint16_t)(t + 4),
                            (uint16_t)((t + 4) >> 16),
                            44,
                            0xFFF0,
                            1,
                            (uint16_t)t,
                            (uint16_t)(t >> 16),
                            0xFF00,
                            0xFF00,
                            27,
                            71,
                            28,
                            71,
                            29,
                            3,
                            3,
                            49,
                            1,
                            1}));
    return seeds;
}
FUZZ_SEEDS_INIT(FuzzSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Six bytes are needed for the placing words, and this also keeps the modulo below from
    // dividing by zero.
    if (size < 6 || size > 1 << 16) return 0;
    std::vector<uint8_t> file(kTable, 0);
    file.insert(file.end(), data, data + size);
    for (int e = 1; e <= 3; ++e) {
        // The modulo keeps a start inside the tail: with 100 bytes of input, a placing word of 301
        // gives 1, stored as offset 8005. Path 1 ignores its word and starts at 6, which is the
        // very end of the file when the input is six bytes long.
        uint32_t at = (uint32_t)(data[2 * (e - 1)] | data[2 * (e - 1) + 1] << 8) % (uint32_t)size;
        uint32_t off = kTable - 512 + (e == 1 ? 6 : at);
        std::memcpy(&file[512 + 4 * e], &off, 4);
    }
    PathView[0] = file.data();
    PathViewSize[0] = (uint32_t)file.size();

    std::vector<uint32_t> cells((size_t)kW * kH, 0);
    // A closed ring of wall surrounds the map, and the piece at column 9, rows 4 to 11, stands
    // between the roles placed at (5, 6) and (14, 8).
    for (int x = 0; x < kW; ++x) cells[x] = cells[(size_t)(kH - 1) * kW + x] = CELL_WALL;
    for (int y = 0; y < kH; ++y) cells[(size_t)y * kW] = cells[(size_t)y * kW + kW - 1] = CELL_WALL;
    for (int y = 4; y < 12; ++y) cells[(size_t)y * kW + 9] = CELL_WALL;
    gMap = MapRecord{};
    gMap.width = kW;
    gMap.height = kH;
    gMap.CellGrid = cells.data();
    std::memset(RoleSlots, 0, sizeof RoleSlots);
    for (auto& w : PathWalks) ClearWalkPath(&w);
    for (auto& w : CompanyWalks) ClearWalkPath(&w);
    ResetSceneRows(kH);
    std::memset(&TalkContext, 0xFF, sizeof TalkContext);
    std::vector<uint8_t> records(6 * kRoleRecordSize, 0);
    ActRecord acts[6] = {};
    PlayerGuid = 1;
    RoleCount = 1;
    const int spots[5][2] = {{3, 3}, {5, 6}, {14, 8}, {18, 15}, {4, 15}};
    for (int r = 0; r < 5; ++r) {
        // Slot 0 stays empty, so role r sits in slot r + 1: the hero is slot 1, slots 2 to 4 run
        // paths 1 to 3, and slot 5 has no path.
        int slot = RoleCount++;
        RoleSlot& s = RoleSlots[slot];
        acts[r].whWidth = 1 + (r & 1);
        acts[r].whHeight = 1;
        s.act = &acts[r];
        s.guid = (uint16_t)(r == 0 ? 1 : 69 + r);
        s.x = (uint16_t)(spots[r][0] * 16);
        s.y = (uint16_t)(spots[r][1] * 16);
        s.flags = ROLE_ACTIVE | ROLE_SOLID;
        s.pathNumber = (uint16_t)(r >= 1 && r <= 3 ? r : 0);
        s.respawnWait = (int16_t)(r - 1);
        StoreLe16(&records[(size_t)r * kRoleRecordSize + ROLE_GUID], s.guid);
        SetSlotCellFromPosition(s);
        SetFootprint(slot);
        InsertSceneObject(slot, 0);
    }
    // The sixth record carries guid 111, which none of the five slots has, so the table also holds
    // a role that is not in the scene.
    StoreLe16(&records[5 * kRoleRecordSize + ROLE_GUID], 71 + 40);
    RoleTable = records.data();
    RoleTableBytes = (uint32_t)records.size();
    HeroSlot = 1;
    for (int& c : CompanyList) c = -1;
    CompanyList[0] = HeroSlot;
    CompanyCount = 1;
    BeginScriptedWalk(5);
    for (int t = 0; t < kTrailLength; ++t) {
        // 48 is cell 3 times 16, the hero's starting position, so the trail begins with the hero
        // standing still.
        HeroTrailX[t] = 48;
        HeroTrailY[t] = 48;
    }
    ViewRect = {0, 0, 640, 480};
    for (int frame = 0; frame < 48; ++frame) {
        UpdateRoles();
        PathMove();
        CompanyMove();
    }
    WriteBackRoles(2, 2);
    UpdateRespawns();
    for (int i = 1; i < RoleCount; ++i) {
        // The texts must be freed before the memset below wipes the slots, or their pointers would
        // be lost.
        MEM_FREE(RoleSlots[i].text);
        RoleSlots[i].text = nullptr;
    }
    FreeSceneRows();
    std::memset(RoleSlots, 0, sizeof RoleSlots);
    RoleCount = 1;
    RoleTable = nullptr;
    RoleTableBytes = 0;
    PathView[0] = nullptr;
    PathViewSize[0] = 0;
    gMap = MapRecord{};
    return 0;
}
