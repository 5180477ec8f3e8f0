// The map image cache: first run, hits, ages, eviction and damaged images.
#include "fixture.h"
#include "graphics/PixelFormat.h"
#include "map/LzoPack.h"
#include "map/MapArchive.h"
#include "map/MapCache.h"
#include "shell/memory.h"

namespace {

using datakit::CacheEntryRec;

// Calls GetCachedMap directly on a two-map archive and checks the returned view, the index in
// data/mcache.dat and the slot files data/N.cm. Rewrite turns the map definitions into archive
// bytes plus layout, WriteArchive puts the bytes on disk and reopens MapArchiveFile, and Get
// passes the offsets from layout. Tests alter maps, archive or the index between these steps, so a
// change to maps takes effect only after the bytes are built and written again. Budget, bit depth,
// the open archive and the mapped view are globals, which SetUp prepares and TearDown puts back.
class Cache : public ::testing::Test {
protected:
    Install dir;
    std::vector<uint8_t> archive;
    std::vector<datakit::RecordLayout> layout;
    std::vector<datakit::MapDef> maps;

    void SetUp() override
    {
        MapCacheMB = 60;
        // No map is loaded here, so the depth that LoadMap3 would set has to be given by hand. The
        // tests expect 16-bit pixels converted to the display layout.
        gMapState.bpp = 16;
        // Map 1: 4 tiles in one block; map 2: 40 tiles in blocks of 4,096 bytes.
        maps = {datakit::SmallMap(1), datakit::SmallMap(2)};
        maps[1].tileImage = datakit::TileSet16(40, 7);
        maps[1].blockBytes = 4096;
        Rewrite();
    }
    void TearDown() override
    {
        PixelMapping.Close();
        // The pointer would otherwise refer to a view that has just been closed.
        gMap.Pixel = nullptr;
        MapArchiveFile.Close();
        MapCacheMB = 60;
        gMapState = MapState{};
    }
    void Rewrite()
    {
        archive = datakit::LmfBytes(maps, true, &layout);
        WriteArchive();
    }
    void WriteArchive()
    {
        ASSERT_TRUE(dir.Write("HUGE.lmf", archive));
        // Reopened so that reads go to the file as just written and not through a handle from
        // before the change.
        MapArchiveFile.Close();
        ASSERT_TRUE(MapArchiveFile.Open(dir.File("HUGE.lmf").c_str(), OPEN_EXISTING, GENERIC_READ));
    }
    const uint8_t* Get(int i, int code = 0)
    {
        // The image offset counts from the record, not from the start of the file.
        return GetCachedMap(code ? code : (int)maps[i].code, layout[i].record, layout[i].imageOffset);
    }
    std::vector<CacheEntryRec> Index()
    {
        std::vector<uint8_t> b;
        EXPECT_TRUE(datakit::ReadWholeFile(dir.File("data/mcache.dat"), &b));
        return datakit::ParseMcache(b);
    }
    void WriteIndex(const std::vector<CacheEntryRec>& e)
    {
        ASSERT_TRUE(dir.Write("data/mcache.dat", datakit::McacheBytes(e)));
    }
    std::vector<uint8_t> Converted(int i)
    {
        std::vector<uint8_t> v = maps[i].tileImage;
        // Puts the source pixels through the same conversion the cached copy gets, so the
        // comparison holds for whatever display layout is set.
        ConvertPixels((uint16_t*)v.data(), (int)v.size() / 2);
        return v;
    }
    // A full index of used entries with these byte counts and ages.
    static std::vector<CacheEntryRec> Full(uint32_t bytes)
    {
        std::vector<CacheEntryRec> e;
        // Codes 100 to 123 match neither map of the fixture, so a lookup against this index is a
        // miss with no free entry.
        for (uint32_t i = 0; i < 24; ++i) e.push_back({(int32_t)(100 + i), bytes, 0, i});
        return e;
    }
    uintmax_t SlotSize(int slot)
    {
        return std::filesystem::file_size(dir.File("data/" + std::to_string(slot) + ".cm"));
    }
};

TEST_F(Cache, FirstRunMakesTheIndex)
{
    const uint8_t* view = Get(1);
    ASSERT_NE(view, nullptr);
    std::vector<uint8_t> expect = Converted(1);
    ASSERT_EQ(PixelMapping.ViewSize(), expect.size());
    EXPECT_EQ(0, memcmp(view, expect.data(), expect.size()));
    std::vector<CacheEntryRec> e = Index();
    ASSERT_EQ(e.size(), 24u);
    EXPECT_EQ(e[0].code, 2);
    EXPECT_EQ(e[0].bytes, expect.size());
    EXPECT_EQ(e[0].age, 0u);
    for (uint32_t i = 1; i < 24; ++i) {
        // Unused entries are marked by code -1 but already carry their slot number.
        EXPECT_EQ(e[i].code, -1);
        EXPECT_EQ(e[i].slot, i);
    }
    EXPECT_NE(strstr(CachedSlotPath, "0.cm"), nullptr);
}

TEST_F(Cache, HitsWriteTheAgesBack)
{
    ASSERT_NE(Get(0), nullptr);   // slot 0
    ASSERT_NE(Get(1), nullptr);   // slot 1
    // The image file is read no more on a hit: break it.
    std::vector<uint8_t> broken = archive;
    // Overwrites everything from map 1's image to the end of the archive. If the second Get(0)
    // read the archive, its pixels would come out wrong or not at all.
    for (size_t i = layout[0].record + layout[0].imageOffset; i < broken.size(); ++i) broken[i] = 0xEE;
    archive = broken;
    WriteArchive();
    const uint8_t* view = Get(0);
    ASSERT_NE(view, nullptr);
    std::vector<uint8_t> expect = Converted(0);
    EXPECT_EQ(0, memcmp(view, expect.data(), expect.size()));
    std::vector<CacheEntryRec> e = Index();
    ASSERT_EQ(e.size(), 24u);
    // The first Get creates the index with ages of 0, and the two later ones add 1 to the entries
    // they do not use. Slot 1, filled by the second, ends at 1, and slot 0 is back at 0 through
    // its hit.
    EXPECT_EQ(e[0].age, 0u);
    EXPECT_EQ(e[1].age, 1u);
    EXPECT_EQ(e[2].age, 2u);   // free entries age too
    EXPECT_EQ(e[23].age, 2u);
}

TEST_F(Cache, AgeLimitAndSmallestVictim)
{
    // 60 MB: the age limit is 15; a stored age of 15 becomes 16 at the lookup.
    struct Case {
        // Stored 15 becomes 16, over the limit, so entry 3 goes. Stored 14 becomes 15, still
        // within it, so the smallest entry, 5, goes instead. The largest value must stay old when
        // aged and not wrap round to 0.
        uint32_t storedAge;
        int victim;
    } cases[] = {{15, 3}, {14, 5}, {0xFFFFFFFF, 3}};
    for (const Case& c : cases) {
        std::vector<CacheEntryRec> e = Full(1000);
        e[5].bytes = 10;   // the smallest
        e[3].age = c.storedAge;
        WriteIndex(e);
        // Gives the victim's slot an old file of 100 bytes, so the size check at the end shows
        // that it was replaced by the new image.
        ASSERT_TRUE(dir.Write("data/" + std::to_string(c.victim) + ".cm", std::vector<uint8_t>(100, 1)));
        // The total fits the budget, yet a full index still evicts one entry.
        ASSERT_NE(Get(0), nullptr) << c.storedAge;
        std::vector<CacheEntryRec> after = Index();
        ASSERT_EQ(after.size(), 24u);
        EXPECT_EQ(after[c.victim].code, 1) << c.storedAge;
        EXPECT_EQ(after[c.victim].age, 0u);
        int used = 0;
        // Still 24 used entries, so just one was evicted and its place was taken by the new map.
        for (const CacheEntryRec& r : after) used += r.code != -1;
        EXPECT_EQ(used, 24);
        EXPECT_EQ(SlotSize(c.victim), maps[0].tileImage.size());
    }
}

TEST_F(Cache, EvictedSlotFilesAreCutTo16Bytes)
{
    MapCacheMB = 1;   // 1 MiB, age limit 0
    std::vector<CacheEntryRec> e(24);
    for (uint32_t i = 0; i < 24; ++i) e[i] = {-1, 0, 0, i};
    // This entry alone fills the 1 MiB budget, so no further image fits beside it.
    e[5] = {50, 1u << 20, 0, 5};
    WriteIndex(e);
    ASSERT_TRUE(dir.Write("data/5.cm", std::vector<uint8_t>(5000, 1)));
    ASSERT_NE(Get(0), nullptr);
    std::vector<CacheEntryRec> after = Index();
    // Entry 5 went (its file cut, not deleted); the new image takes the first free entry.
    EXPECT_EQ(after[5].code, -1);
    EXPECT_EQ(after[0].code, 1);
    EXPECT_EQ(SlotSize(5), 16u);
    EXPECT_EQ(SlotSize(0), maps[0].tileImage.size());
}

TEST_F(Cache, ExactBudgetEvictsNothing)
{
    MapCacheMB = 1;
    const uint32_t t = (uint32_t)maps[0].tileImage.size();
    // With extra 0 the old entry and the new image add up to exactly 1 MiB and both stay. One byte
    // more and the old entry goes. Its age passes the limit of 0 in both runs, so age alone does
    // not cause an eviction.
    for (uint32_t extra : {0u, 1u}) {
        std::vector<CacheEntryRec> e(24);
        for (uint32_t i = 0; i < 24; ++i) e[i] = {-1, 0, 0, i};
        e[0] = {50, (1u << 20) - t + extra, 0, 0};
        WriteIndex(e);
        ASSERT_NE(Get(0), nullptr);
        std::vector<CacheEntryRec> after = Index();
        if (extra == 0) {
            EXPECT_EQ(after[0].code, 50);
            EXPECT_EQ(after[1].code, 1);
        } else {
            // The evicted entry 0 is now the first free one, so the new image lands there and
            // entry 1 stays unused.
            EXPECT_EQ(after[0].code, 1);
            EXPECT_EQ(after[1].code, -1);
        }
    }
}

TEST_F(Cache, ImageLargerThanTheBudget)
{
    // No image fits a budget of zero. The cache then empties all the entries and still stores the
    // new image, so the map can be shown.
    MapCacheMB = 0;
    WriteIndex(Full(7));
    ASSERT_NE(Get(1), nullptr);
    std::vector<CacheEntryRec> after = Index();
    ASSERT_EQ(after.size(), 24u);
    EXPECT_EQ(after[0].code, 2);
    for (size_t i = 1; i < after.size(); ++i) EXPECT_EQ(after[i].code, -1);
}

TEST_F(Cache, DamagedIndexes)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t entriesAfter;
    };
    // The stored slots 77 and 99 are deliberately wrong; they must be replaced by 0 and 1.
    std::vector<uint8_t> two = datakit::McacheBytes({{100, 5, 0, 77}, {101, 9, 0, 99}});
    two.resize(40, 0xAB);   // two whole entries and a tail
    // An index shorter than one 16-byte entry or with far too many is replaced by a fresh one of
    // 24. Two whole entries are kept as an index of two; both are in use, so the new map has to
    // evict one.
    std::vector<Case> cases = {
        {"7 bytes", std::vector<uint8_t>(7, 0xFF), 24},
        {"two entries and a tail, full", two, 2},
        {"too many entries", std::vector<uint8_t>(16 * 5000, 0), 24},
    };
    for (const Case& c : cases) {
        // The map loader closes the view before it asks the cache.
        PixelMapping.Close();
        ASSERT_TRUE(dir.Write("data/mcache.dat", c.bytes));
        ASSERT_NE(Get(0), nullptr) << c.what;
        std::vector<CacheEntryRec> after = Index();
        EXPECT_EQ(after.size(), c.entriesAfter) << c.what;
        int found = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].slot, i) << c.what;   // the slot is the index, whatever was stored
            found += after[i].code == 1;
        }
        EXPECT_EQ(found, 1) << c.what;
    }
}

TEST_F(Cache, DamagedImagesAreNotCached)
{
    // Field patches of map 2's image head (offsets from the head). None of
    // these images can be written whole: no view, no entry, and a box.
    struct Case {
        const char* what;
        // In the head, B (bytes per block) is at 4 and T (total bytes) at 8. Pairs of block offset
        // and packed size follow from 16, 8 bytes apart, so 16 + 8 and 20 + 8 are the second
        // block's.
        uint32_t field;
        uint32_t value;
    } cases[] = {
        {"B zero", 4, 0},
        {"T zero", 8, 0},
        {"more bytes than 126 blocks hold", 8, 4096u * 126 + 2},
        {"B huge", 4, 0xFFFFFFFF},
        {"block past EOF", 16 + 8, 0x7FFFFF00},
        {"block larger than B", 20 + 8, 9000},
        {"block size zero", 20, 0},
        {"block garbage", 16, 0},
        {"T past the blocks", 8, 40 * 512 + 4096},
    };
    for (bool freshIndex : {true, false}) {
        for (const Case& c : cases) {
            // Rebuilt for each case, so the patches do not add up.
            archive = datakit::LmfBytes(maps, true, &layout);
            Put32(archive, layout[1].record + layout[1].imageOffset + c.field, c.value);
            WriteArchive();
            // The retry at the end of a case caches map 2. With that entry still in the index the
            // next case would hit it and never read the damaged head.
            std::filesystem::remove(dir.File("data/mcache.dat"));
            if (!freshIndex) {
                std::vector<CacheEntryRec> e(24);
                for (uint32_t i = 0; i < 24; ++i) e[i] = {-1, 0, 0, i};
                // An entry of another map, which a failed build must leave in place.
                e[0] = {1, 2048, 0, 0};
                WriteIndex(e);
            }
            MapBoxes().clear();
            EXPECT_EQ(Get(1), nullptr) << c.what;
            std::vector<CacheEntryRec> after = Index();
            ASSERT_EQ(after.size(), 24u) << c.what;
            // A failed build must not leave an entry for map 2, since the next visit would take it
            // for a hit.
            for (const CacheEntryRec& r : after) EXPECT_NE(r.code, 2) << c.what;
            if (!freshIndex) {
                EXPECT_EQ(after[0].code, 1) << c.what;
            }
            ASSERT_EQ(MapBoxes().size(), 1u) << c.what;
            EXPECT_EQ(MapBoxes()[0].caption, "地圖快取製作") << c.what;
            EXPECT_EQ(MapBoxes()[0].text, "地圖[2]的圖塊資料損壞") << c.what;
            // The next visit tries again instead of hitting an empty slot.
            archive = datakit::LmfBytes(maps, true, &layout);
            WriteArchive();
            const uint8_t* view = Get(1);
            ASSERT_NE(view, nullptr) << c.what;
            std::vector<uint8_t> expect = Converted(1);
            ASSERT_EQ(PixelMapping.ViewSize(), expect.size()) << c.what;
            EXPECT_EQ(0, memcmp(view, expect.data(), expect.size())) << c.what;
            PixelMapping.Close();
        }
    }
}

TEST_F(Cache, BlocksShorterThanBAreReadUntilTheImageIsWhole)
{
    // A head assembled here: B = 4,096 but blocks of 2,048 bytes, ten pairs
    // where T / B would suggest five. Appended after the archive's directory.
    const std::vector<uint8_t>& image = maps[1].tileImage;
    ASSERT_EQ(image.size(), 20480u);
    const uint32_t r = layout[1].record;
    // The new head goes behind the existing bytes, so the offsets in layout remain valid.
    const uint32_t head = (uint32_t)archive.size();
    // Room for the 16-byte start and 126 pairs of 8 bytes: 16 + 1008 = 1024. The zero fill leaves
    // the unused pairs with size 0, which marks the end of the list.
    archive.resize(head + 1024, 0);
    Put32(archive, head + 4, 4096);
    Put32(archive, head + 8, (uint32_t)image.size());
    for (uint32_t k = 0; k < 10; ++k) {
        uint32_t n = 0;
        uint8_t* p = LzoPack(image.data() + 2048 * k, 2048, &n);
        ASSERT_NE(p, nullptr);
        // Block offsets count from the record, like the image offset passed to GetCachedMap below.
        Put32(archive, head + 16 + 8 * k, (uint32_t)archive.size() - r);
        Put32(archive, head + 20 + 8 * k, n);
        archive.insert(archive.end(), p, p + n);
        MEM_FREE(p);
    }
    WriteArchive();
    const uint8_t* view = GetCachedMap((int)maps[1].code, r, head - r);
    ASSERT_NE(view, nullptr);
    std::vector<uint8_t> expect = Converted(1);
    ASSERT_EQ(PixelMapping.ViewSize(), expect.size());
    EXPECT_EQ(0, memcmp(view, expect.data(), expect.size()));
    // The index holds the size of the unpacked image, 20480, not that of the packed blocks.
    EXPECT_EQ(Index()[0].bytes, expect.size());
}

TEST_F(Cache, DatakitStoresNoisyTileSetsInBlocksTheReaderAccepts)
{
    // 128 KiB of noise in blocks of 64 KiB: packed, each block would be larger
    // than B + B / 1024.
    datakit::MapDef& m = maps[1];
    m.tileImage.resize(128 * 1024);
    uint32_t x = 12345;
    for (uint8_t& b : m.tileImage) {
        x = x * 1103515245u + 12345u;
        // Takes bits 23 to 30, because the low bits of such a generator repeat after a short
        // period and would let the data be packed.
        b = (uint8_t)(x >> 23);
    }
    m.blockBytes = 65536;
    Rewrite();
    ASSERT_FALSE(archive.empty());
    const size_t h = layout[1].record + layout[1].imageOffset;
    EXPECT_EQ(Get32(archive, h + 4), 65536u);
    EXPECT_EQ(Get32(archive, h + 8), 128u * 1024);
    int pairs = 0;
    for (; pairs < 126 && Get32(archive, h + 20 + 8 * pairs) != 0; ++pairs)
        EXPECT_LE(Get32(archive, h + 20 + 8 * pairs), 65536u + 64) << pairs;
    // Two blocks of 64 KiB would cover the 128 KiB, so a higher count shows that the writer split
    // the data further to stay under the limit.
    EXPECT_GT(pairs, 2);
    const uint8_t* view = Get(1);
    ASSERT_NE(view, nullptr);
    std::vector<uint8_t> expect = Converted(1);
    ASSERT_EQ(PixelMapping.ViewSize(), expect.size());
    EXPECT_EQ(0, memcmp(view, expect.data(), expect.size()));
    EXPECT_TRUE(MapBoxes().empty());
}

TEST_F(Cache, DatakitRefusesATileSetOfMoreThan126Blocks)
{
    datakit::MapDef m = datakit::SmallMap(3);
    // One 16-bit tile of 16 * 16 pixels is 512 bytes, so blocks and tiles correspond: 126 tiles
    // just fill the table and 127 are refused, with empty bytes and a false result.
    m.blockBytes = 512;
    for (size_t tiles : {126u, 127u}) {
        m.tileImage = datakit::TileSet16((int)tiles, 3);
        std::vector<datakit::RecordLayout> l;
        std::vector<uint8_t> bytes = datakit::LmfBytes({m}, true, &l);
        EXPECT_EQ(bytes.empty(), tiles > 126) << tiles;
        EXPECT_EQ(datakit::WriteLmf(dir.File("other.lmf"), {m}), tiles <= 126) << tiles;
    }
}

TEST_F(Cache, OldFormatRecordGetsItsBox)
{
    MapBoxes().clear();
    // An image offset of 0 marks a record without a tile image in this form. The call gives up
    // before it touches the index, so no index file appears.
    EXPECT_EQ(GetCachedMap(1, layout[0].record, 0), nullptr);
    ASSERT_EQ(MapBoxes().size(), 1u);
    EXPECT_EQ(MapBoxes()[0].caption, "地圖快取製作");
    EXPECT_EQ(MapBoxes()[0].text, "這地圖是舊格式");
    EXPECT_FALSE(std::filesystem::exists(dir.File("data/mcache.dat")));
}

}   // namespace
