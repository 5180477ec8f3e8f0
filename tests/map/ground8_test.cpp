// An 8-bit (paletted) tile set: LoadCity converts its palette and the ground
// draws each tile through it.
#include "datakit/bytes.h"
#include "datakit/mapfiles.h"
#include "map/fixture.h"

TEST(Ground, PalettedTileSetDrawsThroughTheConvertedPalette)
{
    char tmpl[] = "/tmp/mapscene8-XXXXXX";
    const char* p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    std::string dir = p;
    ASSERT_TRUE(datakit::MakeDirs(dir + "/data"));
    datakit::MapsDat m;
    datakit::RoleRec hero;
    hero.guid = 1;
    hero.cellX = 5;
    hero.cellY = 5;
    m.roles.push_back(hero);
    m.maps.push_back(datakit::MapEntryRec{});
    m.start = datakit::StartRec{1, 5, 5, 0, 0, 1, 1, 1};
    m.names.push_back({1, "eight"});
    ASSERT_TRUE(datakit::WriteMapsDat(dir + "/maps.dat", m));
    ASSERT_TRUE(datakit::WritePathFiles(dir + "/", {}));
    datakit::MapDef d = datakit::SmallMap(1);
    d.bpp = 8;
    datakit::Bytes img;
    std::vector<uint16_t> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = (uint16_t)((i & 31) << 10 | ((i * 3) & 31) << 5 | ((i * 7) & 31));
    for (uint16_t c : palette) img.u16(c);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 256; ++i) img.u8((uint8_t)(i == 0 ? 1 : t + 2));
    d.tileImage = img.data;
    ASSERT_TRUE(datakit::WriteLmf(dir + "/HUGE.lmf", {d}));

    std::vector<uint16_t> frame(640 * 480, 0);
    std::snprintf(InstallRoot, sizeof InstallRoot, "%s/", dir.c_str());
    SetMessageBoxHook(RecordMapBox);
    DrawKernelInitRaw(frame.data(), 640, 480, 1280, LAYOUT_565);
    OpenDataBases();
    ASSERT_EQ(StartGameData(1), 1);
    IdleTalk();
    ASSERT_NE(MapPalette, nullptr);
    ASSERT_NE(gMap.Pixel, nullptr);
    uint16_t want[6];
    for (int i = 0; i < 6; ++i) want[i] = palette[i];
    ConvertPixels(want, 6);
    EXPECT_EQ(MapPalette[2], want[2]);
    // Cell (2, 2) holds tile (2 + 2) % 4 = 0: index 2, its first pixel the key index.
    SetClip(0, 0, 640, 480);
    DrawGround();
    EXPECT_EQ(frame[32 * 640 + 33], want[2]);
    EXPECT_EQ(frame[32 * 640 + 48 + 1], want[3]);   // cell (3, 2): tile 1
    EXPECT_EQ(frame[32 * 640 + 32], want[1]);       // plain put: index 1 drawn
    // The palette is the ground's only: later puts take run-length pictures as such.
    EXPECT_EQ(PutPalette, nullptr);
    ResetMapData();
    FreeRoleSlots();
    FreeSceneRows();
    CloseDataBases();
    SetMessageBoxHook(nullptr);
    InstallRoot[0] = 0;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
