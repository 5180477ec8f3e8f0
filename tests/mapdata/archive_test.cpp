// Map archives written by datakit and loaded by LoadMap3, whole and damaged.
#include "datakit/picture.h"
#include "fixture.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/myact.h"
#include "map/MapArchive.h"
#include "map/MapCache.h"
#include "map/RoleSlots.h"
#include "map/Scale.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/talk.h"

namespace {

// Builds map archives with datakit, loads them through LoadMap3 and checks the globals the loader
// fills: grid, tiles, zones, pictures, role slots, backdrops and scales. FullMap supplies a record
// with the optional sections filled in, and the damage tests patch bytes of that record before
// loading it. The Archive fixture points the loader at a temporary folder and resets the shared
// globals around a test. Those globals outlive a load, so DamagedRecords, which loads many times
// in one test, resets the slots and backdrops itself between cases. ScaleTables needs no archive
// and feeds scale sections straight to MapScales.
std::vector<uint8_t> Sprite(int w, int h, int depth, uint32_t seed)
{
    return datakit::EncodePicture(datakit::RandomPicture(seed, w, h, depth));
}

// The dir member is built before SetUp and destroyed after TearDown, so the install root is valid
// while both run.
class Archive : public ::testing::Test {
protected:
    Install dir;
    void SetUp() override
    {
        // Flag 34 changes which archive is searched first, so a value left set by another test
        // would alter the lookups here.
        ClearFlag(34);
        MainFlags = 0;
        MapCacheMB = 60;
        ClearMap();
        // Must follow ClearMap, which leaves RoleCount at 0. Loaded objects are appended from
        // RoleCount on, so starting at 1 keeps slot 0 out of it and makes the first object slot 1.
        RoleCount = 1;
        ResetSceneRows(36);
    }
    void TearDown() override
    {
        ClearMap();
        FreeMapZones();
        FreeMapBackdrops();
        FreeSceneRows();
        MapScales.Reset();
        // A load leaves the archive open, so it is closed here, before the temporary folder goes
        // away with dir.
        MapArchiveFile.Close();
        ClearFlag(34);
        MainFlags = 0;
        RoleCount = 1;
    }
    static void ClearMap() { ResetMapData(); }
};

// Extends SmallMap(1), a 48 by 36 map of 16-bit tiles, with one or more entries for each section
// the tests look at. The values are picked so that packed fields come back as distinct numbers,
// and swapped bits or fields would show.
datakit::MapDef FullMap()
{
    datakit::MapDef m = datakit::SmallMap(1);
    m.style = 3;
    m.headerWord = 77;
    // Picture 5 still, picture 6 animated (act 9001, qq 2).
    datakit::PictureDef still;
    still.index = 5;
    still.data = Sprite(8, 6, 16, 3);
    datakit::PictureDef anim;
    anim.index = 6;
    anim.flags = 0x100;
    // An animated picture stores a 16-byte block instead of pixels. Its act number is low byte
    // first: 0x29 + 0x23 * 256 = 9001.
    anim.data = std::vector<uint8_t>(16, 0);
    anim.data[0] = 0x29;   // 9001
    anim.data[1] = 0x23;
    anim.data[2] = 2;
    m.pictures = {still, anim};
    // The first object's 40 and 60 come back as y = 60 and pictureTop = 60 - 40 = 20. In its flags
    // 0x0123 the lowest hex digit is the y shift 3, the next the x shift 2, and the one above the
    // depth 1.
    m.objects = {{5, 100, 40, 60, 0x0123},            // depth 1 -> layer 0, shifts 2/3
                 {6, 200, 80, 90, 0x0000},            // depth 0 -> layer 2, animated
                 {5, 48 * 16 + 641, 0, 10, 0x200},    // more than 640 px past the edge: dropped
                 {5, 48 * 16 + 640, 0, 20, 0x200}};   // exactly 640 px: kept, layer 1
    datakit::BackdropDef b;
    b.picture = Sprite(10, 4, 16, 9);
    // Three fields in one word: the low bits give flagBits 2, the bits from 3 up hFactor 3, and
    // the bits from 7 up vFactor 5.
    b.flags = (3 << 3) | (5 << 7) | 2;
    // The edges are stored in cells of 16 pixels: left 1 loads as 16 and bottom 4 as 64.
    b.left = 1;
    b.top = 2;
    b.right = 3;
    b.bottom = 4;
    m.backdrops = {b};
    // SmallMap already has a zone numbered 1, so this makes a duplicate and lets the test see
    // which of the two a lookup finds.
    m.zones.push_back({1, 0x8003, 40, 41, "later"});
    m.rowScale = datakit::RowScaleSection(2, {1024, 900, 800, 700});
    return m;
}

TEST_F(Archive, LoadsEveryPartOfARecord)
{
    datakit::MapDef m = FullMap();
    ASSERT_TRUE(datakit::WriteLmf(dir.File("HUGE.lmf"), {m}));
    ASSERT_EQ(LoadMap3(1), 1);
    EXPECT_TRUE(MapBoxes().empty());
    EXPECT_EQ(gMap.width, 48);
    EXPECT_EQ(gMap.height, 36);
    EXPECT_EQ(gMapState.bpp, 16u);
    EXPECT_EQ(gMapState.frames, 1u);
    EXPECT_EQ(gMapState.style, 3u);
    EXPECT_EQ(gMapState.headerWord, 77u);

    ASSERT_NE(gMap.CellGrid, nullptr);
    EXPECT_EQ(gMap.CellGrid[0], 0x40000000u);
    EXPECT_EQ(gMap.CellGrid[6 * 48 + 21] & 0xFF, 1u);
    for (int y = 0; y < 36; y += 5)
        for (int x = 0; x < 48; x += 7) EXPECT_EQ(MapTileAt(0, x, y), (x + y) % 4);
    // The map has one frame and columns 0 to 47, so frame 1 and x = 48 are each one past the end
    // and give -1.
    EXPECT_EQ(MapTileAt(1, 0, 0), -1);
    EXPECT_EQ(MapTileAt(0, 48, 0), -1);

    // The tile set comes mapped from the cache, in the display layout.
    ASSERT_NE(gMap.Pixel, nullptr);
    ASSERT_EQ(PixelMapping.ViewSize(), m.tileImage.size());
    EXPECT_EQ(MapTileLimit(), 4u);
    std::vector<uint8_t> expect = m.tileImage;
    // The count is in 16-bit pixels, hence half the byte size.
    ConvertPixels((uint16_t*)expect.data(), (int)expect.size() / 2);
    EXPECT_EQ(0, memcmp(gMap.Pixel, expect.data(), expect.size()));

    // Zones: pushed at the head, so the later entry of a number is found first.
    MapZone* z = FindMapZone(1);
    ASSERT_NE(z, nullptr);
    // Stored as 0x8003 but read as 3: the top bit is not part of the talk number.
    EXPECT_EQ(MapZoneTalk(z), 3u);
    EXPECT_EQ(MapZoneMouseFlag(z), 40u);
    EXPECT_EQ(MapZoneBlockFlag(z), 41u);
    EXPECT_STREQ(MapZoneName(z), "later");
    ASSERT_NE(z->next, nullptr);
    EXPECT_EQ(MapZoneTalk(z->next), 2u);

    EXPECT_NE(MapPictureDir[0][5], 0u);
    EXPECT_EQ(MapPictureDir[2][5], m.pictures[0].data.size());
    EXPECT_EQ(MapPictureFlags[6], 0x100);

    // Objects 1..3 (the one 641 px past the edge took no slot).
    ASSERT_EQ(RoleCount, 4);
    const RoleSlot& a = RoleSlots[1];
    EXPECT_EQ(a.x, 100);
    EXPECT_EQ(a.y, 60);
    // The low bits of flags hold the layer. Depth 1 gives layer 0 here, depth 0 gives layer 2
    // (0x9002) and depth 2 gives layer 1 (0x9001).
    EXPECT_EQ(a.flags, 0x9000u);
    EXPECT_EQ(a.guid, 0xFFFF);
    EXPECT_EQ(a.xShift, 2);
    EXPECT_EQ(a.yShift, 3);
    EXPECT_EQ(a.pictureMode, 1);
    EXPECT_EQ(a.pictureIndex, 5);
    EXPECT_EQ(a.pictureTop, 20);
    EXPECT_EQ(a.act, nullptr);
    const RoleSlot& b = RoleSlots[2];
    EXPECT_EQ(b.flags, 0x9002u);
    ASSERT_NE(b.act, nullptr);
    EXPECT_EQ(b.act->act, 9001u);
    EXPECT_EQ(b.act->qq, 2);
    EXPECT_EQ(RoleSlots[3].x, 48 * 16 + 640);
    EXPECT_EQ(RoleSlots[3].flags, 0x9001u);
    // The act was allocated during the load and the test releases it itself. Clearing the pointer
    // keeps the slot from referring to freed memory.
    MEM_FREE(RoleSlots[2].act);
    RoleSlots[2].act = nullptr;

    ASSERT_NE(MapBackdrops, nullptr);
    EXPECT_EQ(MapBackdrops->width, 10);
    EXPECT_EQ(MapBackdrops->height, 4);
    EXPECT_EQ(MapBackdrops->flagBits, 2);
    EXPECT_EQ(MapBackdrops->hFactor, 3);
    EXPECT_EQ(MapBackdrops->vFactor, 5);
    EXPECT_EQ(MapBackdrops->left, 16);
    EXPECT_EQ(MapBackdrops->bottom, 64);

    EXPECT_EQ(MapScales.Mode(), 2);
    EXPECT_EQ(RoleScaleAt(10, 16 + 8), 962);   // 1024 + (900 - 1024) * 8 / 16
    EXPECT_EQ(RoleScaleAt(10, 100), 1024);     // past the table's rows
}

TEST_F(Archive, EightBitTileSetsStayAsStored)
{
    datakit::MapDef m = datakit::SmallMap(1);
    m.bpp = 8;
    m.frames = 2;
    // Growing the vector keeps the tiles of frame 0 and gives the new second frame tile 3
    // throughout, which the lookup of its last cell (47, 35) checks.
    m.tiles.resize((size_t)m.width * m.height * 2, 3);
    // 512 leading bytes, then six tiles of 16 * 16 = 256 bytes. MapTileLimit has to leave out the
    // leading part: (2048 - 512) / 256 = 6.
    m.tileImage.assign(512 + 256 * 6, 0);
    for (size_t i = 0; i < m.tileImage.size(); ++i) m.tileImage[i] = (uint8_t)(i * 13);
    ASSERT_TRUE(datakit::WriteLmf(dir.File("HUGE.lmf"), {m}));
    ASSERT_EQ(LoadMap3(1), 1);
    EXPECT_EQ(gMapState.bpp, 8u);
    EXPECT_EQ(gMapState.frames, 2u);
    EXPECT_EQ(MapTileLimit(), 6u);
    EXPECT_EQ(MapTileAt(1, 47, 35), 3);
    ASSERT_NE(gMap.Pixel, nullptr);
    EXPECT_EQ(0, memcmp(gMap.Pixel, m.tileImage.data(), m.tileImage.size()));

    // ResetMapData lets go of all of it.
    ResetMapData();
    EXPECT_EQ(gMap.Pixel, nullptr);
    EXPECT_EQ(gMap.CellGrid, nullptr);
    EXPECT_EQ(gMap.TileLayers, nullptr);
    EXPECT_EQ(gMap.width, 0);
    EXPECT_EQ(gMapState.bpp, 0u);
    // Zero, not the 1 that SetUp establishes, so code that loads after a reset has to set
    // RoleCount first.
    EXPECT_EQ(RoleCount, 0);
    EXPECT_EQ(MapTileLimit(), 0u);
    EXPECT_EQ(MapTileAt(0, 0, 0), -1);
    EXPECT_EQ(TalkContext.guid, 0xFFFF);
    EXPECT_EQ(PathWalks[71].slot, 0xFFFF);
    EXPECT_EQ(PathWalks[0].dirs[511], 0xFF);
}

TEST_F(Archive, NoScalesMeansNaturalSize)
{
    ASSERT_TRUE(datakit::WriteLmf(dir.File("HUGE.lmf"), {datakit::SmallMap(1)}));
    ASSERT_EQ(LoadMap3(1), 1);
    EXPECT_EQ(MapScales.Mode(), 0);
    EXPECT_EQ(MapBackdrops, nullptr);
    for (int y : {0, 15, 16, 300}) EXPECT_EQ(RoleScaleAt(50, y), 1024);
}

TEST_F(Archive, DirectoryWithoutPadByteHidesItsLastEntry)
{
    // The last argument decides whether the pad byte is written. Without it map 2, the last
    // directory entry, is not found while map 1 still loads; with it map 2 loads as well.
    ASSERT_TRUE(datakit::WriteLmf(dir.File("HUGE.lmf"), {datakit::SmallMap(1), datakit::SmallMap(2)}, false));
    EXPECT_EQ(LoadMap3(2), 0);
    EXPECT_EQ(LoadMap3(1), 1);
    ASSERT_TRUE(datakit::WriteLmf(dir.File("HUGE.lmf"), {datakit::SmallMap(1), datakit::SmallMap(2)}, true));
    EXPECT_EQ(LoadMap3(2), 1);
}

TEST_F(Archive, SecondArchiveFallbackAndBack)
{
    ASSERT_TRUE(datakit::WriteLmf(dir.File("HUGE.lmf"), {datakit::SmallMap(1)}));
    datakit::MapDef five = datakit::SmallMap(5);
    five.width = 20;
    five.height = 10;
    // Cells and tiles must match the new size, 20 * 10 = 200 entries each.
    five.cells.assign(200, 0);
    five.tiles.assign(200, 1);
    ASSERT_TRUE(datakit::WriteLmf(dir.File("HUGE2.lmf"), {five}));
    ASSERT_EQ(LoadMap3(5), 1);
    EXPECT_EQ(gMap.width, 20);
    EXPECT_NE(strstr(MapArchiveFile.Name(), "HUGE2.lmf"), nullptr);   // kept open for the pictures
    ASSERT_EQ(LoadMap3(1), 1);
    EXPECT_EQ(gMap.width, 48);
    EXPECT_NE(strstr(MapArchiveFile.Name(), "HUGE.lmf"), nullptr);
    // Story flag 34 searches the second archive first.
    SetFlag(34);
    // Map 1 is not in HUGE2.lmf, so with the flag set the search has to go on to HUGE.lmf, and the
    // miss in the first file searched must not raise the quit bit.
    ASSERT_EQ(LoadMap3(1), 1);
    EXPECT_EQ(gMap.width, 48);
    EXPECT_EQ(MainFlags & MAINFLAG_QUIT, 0u);
    // In neither: the quit bit.
    EXPECT_EQ(LoadMap3(9), 0);
    EXPECT_NE(MainFlags & MAINFLAG_QUIT, 0u);
}

TEST_F(Archive, MissingArchive)
{
    // With no archive file at all the load fails without the quit bit, unlike a map number that is
    // absent from archives that do exist.
    EXPECT_EQ(LoadMap3(1), 0);
    EXPECT_EQ(MainFlags & MAINFLAG_QUIT, 0u);
    EXPECT_EQ(gMap.CellGrid, nullptr);
}

// One field of the record header (offset from R) set to a value.
struct Damage {
    const char* what;
    uint32_t field;
    uint32_t value;
    int bytes;         // 2 or 4
    int result;        // LoadMap3's result
    const char* box;   // the caption of the box shown, "" none
};

TEST_F(Archive, DamagedRecords)
{
    // The cases fall into groups. Bad dimensions, depth or grid refuse the map with a LoadMap3
    // box. A bad optional section is dropped silently and the map still loads. A bad tile image
    // also lets the map load, but with the cache's box and no pixels. The old magic only brings up
    // a box.
    const Damage cases[] = {
        {"old magic", 0, 0x3246534D, 4, 1, "LoadMap3"},
        {"zero width", 260, 0, 2, 0, "LoadMap3"},
        {"zero height", 262, 0, 2, 0, "LoadMap3"},
        {"zero frames", 268, 0, 2, 0, "LoadMap3"},
        {"frames past the file", 268, 65535, 2, 0, "LoadMap3"},
        {"huge map", 260, 65535, 2, 0, "LoadMap3"},
        {"bad depth", 264, 12, 2, 0, "LoadMap3"},
        {"grid offset past EOF", 12, 0x7FFFFF00, 4, 0, "LoadMap3"},
        {"grid size short", 16, 3, 4, 0, "LoadMap3"},
        {"zone list past EOF", 20, 0xFFFFFF00, 4, 1, ""},
        {"zone list too large", 24, 0x7FFFFFFF, 4, 1, ""},
        {"picture table past EOF", 28, 0x7FFFFF00, 4, 1, ""},
        {"object list past EOF", 36, 0xFFFFFFF0, 4, 1, ""},
        {"backdrops past EOF", 44, 0x7FFFFFF0, 4, 1, ""},
        {"no tile image", 60, 0, 4, 1, "地圖快取製作"},
        {"tile image past EOF", 60, 0x7FFFFF00, 4, 1, "地圖快取製作"},
        {"row scale unpacked size wrong", 84, 12, 4, 1, ""},
        {"row scale past EOF", 76, 0xFFFFFFF0, 4, 1, ""},
    };
    datakit::MapDef m = FullMap();
    std::vector<datakit::RecordLayout> layout;
    const std::vector<uint8_t> good = datakit::LmfBytes({m}, true, &layout);
    const uint32_t r = layout[0].record;
    for (const Damage& c : cases) {
        // Starts from the undamaged bytes, so a case has just its own field wrong.
        std::vector<uint8_t> v = good;
        if (c.bytes == 2) Put16(v, r + c.field, (uint16_t)c.value);
        else Put32(v, r + c.field, c.value);
        ASSERT_TRUE(dir.Write("HUGE.lmf", v));
        // A cache hit does not read the tile image, so an entry left by an earlier case would hide
        // the two tile image cases.
        std::filesystem::remove(dir.File("data/mcache.dat"));
        MapBoxes().clear();
        // Without this the objects of successive cases would pile up behind one another in the
        // slots.
        RoleCount = 1;
        EXPECT_EQ(LoadMap3(1), c.result) << c.what;
        if (*c.box) {
            ASSERT_FALSE(MapBoxes().empty()) << c.what;
            EXPECT_EQ(MapBoxes()[0].caption, c.box) << c.what;
        } else {
            EXPECT_TRUE(MapBoxes().empty()) << c.what;
        }
        if (std::string(c.what) == "old magic") {
            EXPECT_EQ(MapBoxes()[0].text, "地圖[1]是舊格式");
        }
        if (std::string(c.what) == "no tile image" || std::string(c.what) == "tile image past EOF") {
            EXPECT_EQ(gMap.Pixel, nullptr) << c.what;
        }
        if (std::string(c.what) == "row scale unpacked size wrong") {
            EXPECT_EQ(MapScales.Mode(), 0);
        }
        // Releases the acts this case loaded before the next one reuses the same slots. After a
        // load that leaves RoleCount at 1 or less the loop does nothing.
        for (int i = 1; i < RoleCount; ++i) {
            MEM_FREE(RoleSlots[i].act);
            RoleSlots[i].act = nullptr;
        }
        FreeMapBackdrops();
    }
}

// Sections whose counts run past their sizes, and bad entries inside them.
TEST_F(Archive, CountsBeyondTheirSections)
{
    datakit::MapDef m = FullMap();
    m.pictures.push_back({800, 0, Sprite(2, 2, 16, 1)});   // index past 767: ignored
    m.objects.push_back({800, 10, 0, 10, 0});              // names no picture: dropped
    std::vector<datakit::RecordLayout> layout;
    std::vector<uint8_t> v = datakit::LmfBytes({m}, true, &layout);
    const uint32_t r = layout[0].record;
    // Section offsets in the record count from the record's start, so the absolute position is r
    // plus the stored value. The patches below overwrite the entry count at the head of a section
    // and leave its size alone.
    auto section = [&](uint32_t field) { return r + Get32(v, r + field); };
    Put32(v, section(20), 100000);   // zones
    Put16(v, section(28), 60000);    // pictures
    Put16(v, section(36), 60000);    // objects
    Put16(v, section(44), 60000);    // backdrops
    ASSERT_TRUE(dir.Write("HUGE.lmf", v));
    ASSERT_EQ(LoadMap3(1), 1);
    int zones = 0;
    for (MapZone* z = MapZones; z; z = z->next) ++zones;
    // One zone from SmallMap and one from FullMap: reading ends with the section, not with the
    // count of 100000.
    EXPECT_EQ(zones, 2);
    // Five objects are stored, but the one 641 pixels out and the one naming picture 800 are
    // dropped. Three remain, in slots 1 to 3.
    EXPECT_EQ(RoleCount, 4);
    int backdrops = 0;
    for (MapBackdrop* b = MapBackdrops; b; b = b->next) ++backdrops;
    EXPECT_EQ(backdrops, 1);
    MEM_FREE(RoleSlots[2].act);
    RoleSlots[2].act = nullptr;
}

TEST_F(Archive, ObjectsStopAtTheLastSlot)
{
    datakit::MapDef m = datakit::SmallMap(1);
    m.pictures = {{5, 0, Sprite(2, 2, 16, 1)}};
    m.objects.assign(10, {5, 10, 0, 10, 0});
    ASSERT_TRUE(datakit::WriteLmf(dir.File("HUGE.lmf"), {m}));
    // Leaves room for three of the ten objects; the other seven must be dropped without writing
    // past the array.
    RoleCount = kRoleSlotCount - 3;
    ASSERT_EQ(LoadMap3(1), 1);
    EXPECT_EQ(RoleCount, kRoleSlotCount);
}

TEST_F(Archive, ScaleTables)
{
    // Row mode: type 2 with count 0 gives 1024 everywhere.
    std::vector<uint8_t> rows = datakit::RowScaleSection(2, {});
    MapScales.LoadRows(rows.data(), rows.size());
    EXPECT_EQ(MapScales.Mode(), 2);
    EXPECT_EQ(RoleScaleAt(0, 40), 1024);
    // The row index divides toward zero: only y = 0 looks at a missing row
    // above (the default), and at a row's first pixel the row above still holds.
    rows = datakit::RowScaleSection(2, {512, 2048});
    MapScales.LoadRows(rows.data(), rows.size());
    EXPECT_EQ(RoleScaleAt(0, 0), 1024);
    EXPECT_EQ(RoleScaleAt(0, 4), 512);
    EXPECT_EQ(RoleScaleAt(0, 16), 512);
    // Halfway through the second row: 512 + 1536 / 2 = 1280.
    EXPECT_EQ(RoleScaleAt(0, 24), 512 + (2048 - 512) * 8 / 16);
    EXPECT_EQ(RoleScaleAt(0, 40), 2048 + (1024 - 2048) * 8 / 16);   // below the last row
    // A count past the section's end is refused.
    Put32(rows, 4, 1000);
    MapScales.LoadRows(rows.data(), rows.size());
    EXPECT_EQ(MapScales.Mode(), 0);
    // A zone section alone keeps mode 0.
    MapScales.Reset();
    datakit::Picture zm;
    zm.width = 4;
    zm.height = 2;
    zm.depth = 8;
    // Two rows of four pixels, zone 7 in the left half and zone 9 in the right.
    zm.pixels = {7, 7, 9, 9, 7, 7, 9, 9};
    std::vector<int16_t> scales(256, 1024);
    scales[7] = 9;
    scales[9] = 300;
    std::vector<uint8_t> zones = datakit::ZoneScaleSection(scales, datakit::EncodePicture(zm));
    MapScales.LoadZones(zones.data(), zones.size());
    EXPECT_NE(MapScales.ZoneMap(), nullptr);
    EXPECT_EQ(RoleScaleAt(0, 0), 1024);
    // Type 1 turns on zone mode; the zone's scale passes through the table again.
    std::vector<uint32_t> words(256, 5);
    rows = datakit::RowScaleSection(1, words);
    MapScales.LoadRows(rows.data(), rows.size());
    EXPECT_EQ(MapScales.Mode(), 1);
    EXPECT_EQ(RoleScaleAt(0, 0), 300);    // 7 -> 9 -> 300
    EXPECT_EQ(RoleScaleAt(2, 0), 1024);   // 9 -> 300 -> out of range
    EXPECT_EQ(RoleScaleAt(-1, 0), 1024);
    EXPECT_EQ(RoleScaleAt(100, 100), 1024);
    // A damaged zone map is not kept.
    zones[512] = 0;   // the magic
    MapScales.LoadZones(zones.data(), zones.size());
    EXPECT_EQ(MapScales.ZoneMap(), nullptr);
    EXPECT_EQ(RoleScaleAt(0, 0), 1024);
    MapScales.Reset();
}

}   // namespace
