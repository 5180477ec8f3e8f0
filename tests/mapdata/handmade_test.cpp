// An "MSF3" record in an archive and a "maps.dat", each laid out byte by byte
// here from the formats' offsets (not by datakit), read by the engine and
// checked field by field: a misreading shared by datakit and the engine shows.
#include "fixture.h"
#include "graphics/PixelFormat.h"
#include "graphics/myact.h"
#include "map/LzoPack.h"
#include "map/MapArchive.h"
#include "map/MapCache.h"
#include "map/RoleSlots.h"
#include "map/SaveDatas.h"
#include "map/Scale.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"

namespace {

// Little-endian bytes at explicit offsets; grows as needed.
struct Image {
    std::vector<uint8_t> b;
    void At16(size_t at, uint16_t v)
    {
        if (b.size() < at + 2) b.resize(at + 2, 0);
        Put16(b, at, v);
    }
    void At32(size_t at, uint32_t v)
    {
        if (b.size() < at + 4) b.resize(at + 4, 0);
        Put32(b, at, v);
    }
    void AtBytes(size_t at, const void* p, size_t n)
    {
        if (b.size() < at + n) b.resize(at + n, 0);
        std::memcpy(b.data() + at, p, n);
    }
    size_t End() const { return b.size(); }
};

std::vector<uint8_t> Lzo(const void* p, uint32_t n)
{
    uint32_t packed = 0;
    uint8_t* out = LzoPack(p, n, &packed);
    std::vector<uint8_t> v;
    if (out) v.assign(out, out + packed);
    MEM_FREE(out);
    return v;
}

}   // namespace

TEST(Handmade, Msf3RecordReadFieldByField)
{
    Install dir;
    MapCacheMB = 60;
    ResetMapData();
    RoleCount = 1;
    ResetSceneRows(2);
    ClearFlag(34);

    // The archive: D at 0, the record at R = 32, the directory after it.
    const size_t R = 32;
    Image f;
    f.At32(0, 0);
    auto rec = [&](size_t off) { return R + off; };
    f.AtBytes(rec(0), "MSF3", 4);
    f.At16(rec(260), 3);        // width
    f.At16(rec(262), 2);        // height
    f.At16(rec(264), 16);       // bits per pixel
    f.At16(rec(266), 0x4242);   // kept, not read
    f.At16(rec(268), 2);        // animation frames
    f.At16(rec(272), 5);        // MapStyle
    // Tile layers from +280: frame 0 then frame 1, row by row; high halves dropped.
    for (uint32_t i = 0; i < 12; ++i) f.At32(rec(280 + 4 * i), 0xBEEF0000u | (i % 2));
    f.At32(rec(1024), 0);   // the header runs to +1027
    size_t at = f.End() - R;

    // CellGrid: 3 x 2 words, packed.
    const uint32_t cells[6] = {0x40000000u, 7, 0x0800 | 0x3000, 0, 0x04000000u, 0x08000007u};
    std::vector<uint8_t> grid = Lzo(cells, sizeof cells);
    ASSERT_FALSE(grid.empty());
    f.At32(rec(12), (uint32_t)at);
    f.At32(rec(16), (uint32_t)grid.size());
    f.AtBytes(rec(at), grid.data(), grid.size());
    at += grid.size();

    // Zone list: count, then 48-byte entries.
    f.At32(rec(20), (uint32_t)at);
    f.At32(rec(24), 4 + 48);
    f.At32(rec(at), 1);
    f.At32(rec(at + 4), 7);        // zone number
    f.At32(rec(at + 8), 0x8005);   // talk (low 15 bits)
    f.At32(rec(at + 12), 41);      // mouse flag
    f.At32(rec(at + 16), 42);      // blocking flag
    f.AtBytes(rec(at + 20), "gate", 5);
    at += 4 + 48;

    // Picture table: u16 count, entries from +8: an animated picture 9 whose
    // data is a 16-byte act descriptor (act 9001, qq 4).
    const size_t descriptor = at;
    f.At16(rec(at), 9001);
    f.At16(rec(at + 2), 4);
    f.At32(rec(at + 12), 0);
    at += 16;
    f.At32(rec(28), (uint32_t)at);
    f.At32(rec(32), 8 + 16);
    f.At16(rec(at), 1);
    f.At32(rec(at + 8), (uint32_t)descriptor);
    f.At32(rec(at + 12), 16);
    f.At32(rec(at + 16), 16);
    f.At16(rec(at + 20), 9);
    f.At16(rec(at + 22), 0x100);
    at += 8 + 16;

    // Object list: u16 count, entries from +8; the second lies more than 640
    // pixels right of the map and takes no slot.
    f.At32(rec(36), (uint32_t)at);
    f.At32(rec(40), 8 + 2 * 16);
    f.At16(rec(at), 2);
    const uint16_t objects[2][6] = {{9, 20, 4, 0xAAAA, 30, 0x0153}, {9, 3 * 16 + 641, 0, 0, 10, 0}};
    for (int i = 0; i < 2; ++i)
        for (int w = 0; w < 6; ++w) f.At16(rec(at + 8 + 16 * i + 2 * w), objects[i][w]);
    at += 8 + 2 * 16;

    // Tile set image: its own 1,024-byte head, one block of two tiles.
    std::vector<uint8_t> tiles(1024);
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = (uint8_t)(i * 7 + 3);
    std::vector<uint8_t> block = Lzo(tiles.data(), (uint32_t)tiles.size());
    const size_t head = at;
    f.At32(rec(60), (uint32_t)head);
    f.At32(rec(head + 4), 1024);
    f.At32(rec(head + 8), 1024);
    f.At32(rec(head + 16), (uint32_t)(head + 1024));
    f.At32(rec(head + 20), (uint32_t)block.size());
    f.AtBytes(rec(head + 1024), block.data(), block.size());
    at = head + 1024 + block.size();

    // Row scale section: packed; type 2, two entries from +16.
    Image rows;
    rows.At32(0, 2);
    rows.At32(4, 2);
    rows.At32(16, 1024);
    rows.At32(20, 512);
    std::vector<uint8_t> rowPacked = Lzo(rows.b.data(), (uint32_t)rows.b.size());
    f.At32(rec(76), (uint32_t)at);
    f.At32(rec(80), (uint32_t)rowPacked.size());
    f.At32(rec(84), (uint32_t)rows.b.size());
    f.AtBytes(rec(at), rowPacked.data(), rowPacked.size());

    // Directory: {record offset, -, map code, -}, and one byte after it.
    const size_t d = f.End();
    f.At32(0, (uint32_t)d);
    f.At32(d, (uint32_t)R);
    f.At32(d + 8, 77);
    f.At32(d + 12, 0);
    f.b.push_back(0);
    ASSERT_TRUE(dir.Write("HUGE.lmf", f.b));

    ASSERT_EQ(LoadMap3(77), 1);
    EXPECT_TRUE(MapBoxes().empty());
    EXPECT_EQ(MapRecordBase, R);
    EXPECT_EQ(gMap.width, 3);
    EXPECT_EQ(gMap.height, 2);
    EXPECT_EQ(gMapState.bpp, 16u);
    EXPECT_EQ(gMapState.headerWord, 0x4242u);
    EXPECT_EQ(gMapState.frames, 2u);
    EXPECT_EQ(gMapState.style, 5u);
    for (int frame = 0; frame < 2; ++frame)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(MapTileAt(frame, c, r), (frame * 6 + r * 3 + c) % 2);
    ASSERT_NE(gMap.CellGrid, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(gMap.CellGrid[i], cells[i]) << i;

    MapZone* z = FindMapZone(7);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(MapZoneTalk(z), 5u);
    EXPECT_EQ(MapZoneMouseFlag(z), 41u);
    EXPECT_EQ(MapZoneBlockFlag(z), 42u);
    EXPECT_STREQ(MapZoneName(z), "gate");
    EXPECT_EQ(z->next, nullptr);

    EXPECT_EQ(MapPictureDir[0][9], descriptor);
    EXPECT_EQ(MapPictureDir[1][9], 16u);
    EXPECT_EQ(MapPictureDir[2][9], 16u);
    EXPECT_EQ(MapPictureFlags[9], 0x100);

    ASSERT_EQ(RoleCount, 2);
    const RoleSlot& o = RoleSlots[1];
    EXPECT_EQ(o.x, 20);
    EXPECT_EQ(o.y, 30);
    EXPECT_EQ(o.guid, 0xFFFF);
    EXPECT_EQ(o.flags, 0x9000u);   // depth class 1: layer 0
    EXPECT_EQ(o.xShift, 5);
    EXPECT_EQ(o.yShift, 3);
    ASSERT_NE(o.act, nullptr);
    EXPECT_EQ(o.act->act, 9001u);
    EXPECT_EQ(o.act->qq, 4);

    ASSERT_NE(gMap.Pixel, nullptr);
    std::vector<uint8_t> expect = tiles;
    ConvertPixels((uint16_t*)expect.data(), (int)expect.size() / 2);
    ASSERT_EQ(PixelMapping.ViewSize(), expect.size());
    EXPECT_EQ(0, memcmp(gMap.Pixel, expect.data(), expect.size()));

    EXPECT_EQ(MapScales.Mode(), 2);
    EXPECT_EQ(RoleScaleAt(10, 16 + 8), 768);   // 1024 + (512 - 1024) * 8 / 16

    MEM_FREE(RoleSlots[1].act);
    RoleSlots[1].act = nullptr;
    ResetMapData();
    FreeMapZones();
    FreeMapBackdrops();
    FreeSceneRows();
    MapScales.Reset();
    MapArchiveFile.Close();
    RoleCount = 1;
}

TEST(Handmade, MapsDatReadFieldByField)
{
    Install dir;
    // 512 bytes that are not read, then the block: the section offsets first.
    Image f;
    f.b.assign(512, 0xEE);
    const size_t B = 512;
    auto section = [&](int k, size_t blockOffset) { f.At32(B + 4 * k, (uint32_t)blockOffset); };
    size_t at = 26 * 4;

    // 1: two role records and the end mark.
    section(1, at);
    const uint16_t roleWords[2][11] = {{3, 1, 5, 6, 1, 10, 11, 12, 13, 14, 0xD100},
                                       {3, 60, 2, 0, 3, 4, 5, 9, 2001, 7, 0x9008}};
    const uint8_t roleBytes[2][4] = {{7, 9, 0xFD, 0x85}, {0, 1, 2, 3}};
    for (int r = 0; r < 2; ++r) {
        for (int w = 0; w < 11; ++w) f.At16(B + at + 26 * r + 2 * w, roleWords[r][w]);
        f.AtBytes(B + at + 26 * r + 22, roleBytes[r], 4);
    }
    f.At16(B + at + 52, 0xFFFF);
    at += 52 + 26;

    // 2: music directory {track-name table, music-table list}.
    section(2, at);
    const size_t names = at + 8, track0 = names + 8, track1 = track0 + 4 + 6, list = track1 + 4 + 9, table = list + 8;
    f.At32(B + at, (uint32_t)names);
    f.At32(B + at + 4, (uint32_t)list);
    f.At32(B + names, (uint32_t)track0);
    f.At32(B + names + 4, (uint32_t)track1);
    f.At32(B + track0, 0xCCCCCCCC);
    f.AtBytes(B + track0 + 4, "a.mp3", 6);
    f.At32(B + track1, 0xCCCCCCCC);
    f.AtBytes(B + track1 + 4, "town.mp3", 9);
    f.At32(B + list, (uint32_t)table);
    f.At32(B + list + 4, 0);
    const uint16_t music[8] = {3, 1, 0, 0x802, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) f.At16(B + table + 2 * i, music[i]);
    at = table + 16;

    // 3: one map entry and the end mark.
    section(3, at);
    const uint16_t entry[7] = {3, 77, 0x4215, 0x5A38, 6, 1, 0x8000};
    for (int i = 0; i < 7; ++i) f.At16(B + at + 2 * i, entry[i]);
    f.At16(B + at + 14, 0xFFFF);
    at += 28;

    // 4: the start record.
    section(4, at);
    const uint16_t start[8] = {3, 10, 11, 5, 6, 1, 1, 8};
    for (int i = 0; i < 8; ++i) f.At16(B + at + 2 * i, start[i]);
    at += 16;

    // 6: four 52-byte party templates, every byte its own value.
    section(6, at);
    f.At32(B + at + 204, 0);
    for (int i = 0; i < 208; ++i) f.b[B + at + i] = (uint8_t)(i * 3 + 1);
    const size_t party = at;
    at += 208;

    // 7: an encounter zone, its list after the end mark.
    section(7, at);
    const size_t encounters = at + 14 + 14;
    const uint16_t zone[5] = {3, 1, 2, 8, 9};
    for (int i = 0; i < 5; ++i) f.At16(B + at + 2 * i, zone[i]);
    f.At32(B + at + 10, (uint32_t)encounters);
    f.At16(B + at + 14, 0xFFFF);
    f.At16(B + encounters, 2);
    f.At16(B + encounters + 2, 31);
    f.At16(B + encounters + 4, 32);
    at = encounters + 6;

    // 8: respawn lists: map 3 with one pair, then the u32 end.
    section(8, at);
    f.At16(B + at, 3);
    f.At16(B + at + 2, 4);
    f.At16(B + at + 4, (uint16_t)-5);
    f.At16(B + at + 6, 0xFFFF);
    f.At32(B + at + 8, 0xFFFFFFFF);
    at += 12;

    // 18: one battle group of four pairs.
    section(18, at);
    const uint16_t battle[9] = {10, 50, 20, 60, 30, 70, 40, 80, 0xFFFF};
    for (int i = 0; i < 9; ++i) f.At16(B + at + 2 * i, battle[i]);
    at += 18;

    // 20: map names "Town%Q", then the end mark.
    section(20, at);
    f.At16(B + at, 3);
    f.AtBytes(B + at + 2, "Town%Q", 6);
    f.At16(B + at + 8, 0xFFFF);
    at += 10;

    // 21: a role sound, then the 0 GUID.
    section(21, at);
    const uint16_t sound[6] = {60, 7, 9, 0, 0, 0};
    for (int i = 0; i < 6; ++i) f.At16(B + at + 2 * i, sound[i]);
    at += 12;

    // 25: a first-visit record, then the 0 map.
    section(25, at);
    f.At16(B + at, 3);
    f.At16(B + at + 2, 700);
    f.At32(B + at + 4, 0);
    ASSERT_TRUE(dir.Write("maps.dat", f.b));
    ASSERT_TRUE(datakit::WritePathFiles(dir.path, {}));

    OpenDataBases();
    ASSERT_TRUE(LoadRoleDataBlock());
    BuildBattleGroups();
    EXPECT_TRUE(MapBoxes().empty());

    ASSERT_EQ(RoleRecordCount(), 2);
    const RoleRecordField fields[11] = {ROLE_MAP,    ROLE_GUID, ROLE_ACT,  ROLE_QQ,       ROLE_DIR,  ROLE_CELL_X,
                                        ROLE_CELL_Y, ROLE_TALK, ROLE_PATH, ROLE_PATH_POS, ROLE_FLAGS};
    for (int r = 0; r < 2; ++r) {
        const uint8_t* rec = RoleRecordAt(r);
        ASSERT_NE(rec, nullptr);
        for (int w = 0; w < 11; ++w) EXPECT_EQ(RoleRecordWord(rec, fields[w]), roleWords[r][w]) << r << "," << w;
        EXPECT_EQ(RoleRecordValue(rec, 1), roleBytes[r][0]);
        EXPECT_EQ(RoleRecordValue(rec, 2), roleBytes[r][1]);
        EXPECT_EQ(RoleRecordRespawnWait(rec), (int8_t)roleBytes[r][2]);
        EXPECT_EQ(RoleRecordRespawnCounter(rec), roleBytes[r][3]);
    }

    EXPECT_STREQ(GetMusicName(0), "a.mp3");
    EXPECT_STREQ(GetMusicName(1), "town.mp3");
    MapMusicEntry mm{};
    ASSERT_TRUE(FindMapMusic(3, &mm));
    EXPECT_EQ(mm.track1, 1);
    EXPECT_EQ(mm.track2, 0);
    EXPECT_EQ(mm.loop, 0x802);
    EXPECT_FALSE(FindMapMusic(4, &mm));

    MapEntry e{};
    ASSERT_TRUE(FindMapEntry(3, &e));
    EXPECT_EQ(e.code, 77);
    EXPECT_EQ(e.flags, 0x4215);
    EXPECT_EQ(e.word6, 0x5A38);
    EXPECT_EQ(e.animPeriod, 6);
    EXPECT_EQ(e.battleGroup, 1);
    EXPECT_EQ(e.extra, 0x8000);

    StartRecord s{};
    ASSERT_TRUE(ReadStartRecord(&s));
    EXPECT_EQ(s.map, 3);
    EXPECT_EQ(s.cellX, 10);
    EXPECT_EQ(s.cellY, 11);
    EXPECT_EQ(s.act, 5);
    EXPECT_EQ(s.qq, 6);
    EXPECT_EQ(s.dir, 1);
    EXPECT_EQ(s.heroGuid, 1);
    EXPECT_EQ(s.openingTalk, 8);

    // Party template 2, copied field by field into the 60-byte record.
    uint8_t p[60];
    std::memset(p, 0x55, sizeof p);
    ASSERT_TRUE(CopyPartyTemplate(2, p));
    const uint8_t* src = f.b.data() + B + party + 104;
    auto same = [&](int dst, int from, int bytes) {
        for (int i = 0; i < bytes; ++i) EXPECT_EQ(p[dst + i], src[from + i]) << dst << " <- " << from;
    };
    same(0, 0, 4);
    same(10, 4, 6);
    same(4, 10, 6);
    same(16, 16, 16);
    same(42, 32, 2);
    same(32, 34, 2);
    EXPECT_EQ(p[34], 0);
    EXPECT_EQ(p[35], 0);
    same(36, 36, 6);
    same(44, 42, 10);
    EXPECT_EQ(p[54], src[51]);
    EXPECT_EQ(p[55], src[51]);

    CurrentMap = 3;
    BuildEncounterZones(&EncounterAreas);
    ASSERT_NE(EncounterAreas, nullptr);
    EXPECT_EQ(EncounterAreas->left, 1u);
    EXPECT_EQ(EncounterAreas->top, 2u);
    EXPECT_EQ(EncounterAreas->right, 8u);
    EXPECT_EQ(EncounterAreas->bottom, 9u);
    EXPECT_EQ(EncounterAreas->listOffset, encounters);
    EXPECT_EQ(EncounterCount(EncounterAreas->listOffset), 2);
    uint16_t v = 0;
    EXPECT_TRUE(EncounterValue(EncounterAreas->listOffset, 1, &v));
    EXPECT_EQ(v, 32);
    EXPECT_EQ(EncounterAreas->next, nullptr);
    FreeEncounterZones(&EncounterAreas);
    CurrentMap = 0;

    int16_t cell[2] = {0, 0};
    ASSERT_TRUE(RespawnPosition(3, cell));
    EXPECT_EQ(cell[0], 4);
    EXPECT_EQ(cell[1], -5);

    ASSERT_NE(BattleGroups, nullptr);
    EXPECT_EQ(BattleGroups[0], 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(BattleGroups[1 + i], battle[i]) << i;

    char name[32];
    ASSERT_TRUE(GetMapName(3, name));
    EXPECT_STREQ(name, "Town");

    RoleSlots[5].guid = 60;
    ASSERT_TRUE(LoadRoleSound(5));
    EXPECT_EQ(RoleSlots[5].emitterSound, 7);
    EXPECT_EQ(RoleSlots[5].emitterTimer, (9u << 16) | 9u);
    RoleSlots[5] = RoleSlot{};

    EXPECT_EQ(FirstVisitFlag(3), 700);
    EXPECT_EQ(FirstVisitFlag(3, 1), -1);

    CloseDataBases();
    FreeRoleDataBlock();
    FreeBattleGroups();
}
