// Sprite packs read through the frame cache: ids in two packs, 8- and 16-bit
// blocks, short reads, damaged entries, and the cache's eviction rules.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <map>
#include "datakit/qhv.h"
#include "fixture.h"
#include "graphics/arle.h"
#include "graphics/memoryer.h"
#include "graphics/qhv.h"
#include "map/map.h"
#include "shell/memory.h"

namespace {

using datakit::QhvFrame;

// Entry i is i * 0x0421 + 0x1234 cut to 15 bits. 0x0421 has a one at the bottom of each 5-bit
// field, so neighbouring entries differ in all three: entry 0 is 0x1234, entry 1 is 0x1655.
std::vector<uint16_t> Palette()
{
    std::vector<uint16_t> pal(256);
    for (int i = 0; i < 256; i++) pal[i] = (uint16_t)((i * 0x0421 + 0x1234) & 0x7FFF);
    return pal;
}

// The picture a 16-bit frame must come out as: encoded, then converted once.
std::vector<uint16_t> Expected16(const std::vector<uint16_t>& raw)
{
    std::vector<uint16_t> px = raw;
    // The keys are compared on the raw value, before conversion. A key that went through
    // ConvertPixels could change value and would no longer match the pixel the cache leaves alone.
    for (auto& p : px)
        if (p != kColorKeyRaw && p != kAltColorKey) ConvertPixels(&p, 1);
    return px;
}

// The 8-bit counterpart of Expected16. Indexes 1 and 3 turn into the two colour keys whatever the
// palette holds there. Any other index is looked up and then converted, with no key check on the
// looked-up colour.
std::vector<uint16_t> Expected8(const std::vector<uint8_t>& raw, const std::vector<uint16_t>& pal)
{
    std::vector<uint16_t> px(raw.size());
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i] == 1) px[i] = kColorKeyRaw;
        else if (raw[i] == 3) px[i] = kAltColorKey;
        else {
            px[i] = pal[raw[i]];
            ConvertPixels(&px[i], 1);
        }
    }
    return px;
}

// Returns an empty vector when decoding fails or the depth is not 16, so a comparison with
// expected pixels fails instead of reading a null pointer. The decoded block belongs to the caller
// and is freed here; otherwise the live count in TearDown would be off.
std::vector<uint16_t> Decoded(const SpriteFrame* f)
{
    int w = 0, h = 0, d = 0;
    void* px = DecodeRle(f->image, &w, &h, &d);
    std::vector<uint16_t> out;
    if (px && d == 16) out.assign((uint16_t*)px, (uint16_t*)px + (size_t)w * h);
    if (px) MEM_FREE(px);
    return out;
}

// The optional raw output receives the pixels before encoding and before any conversion, which is
// the form Expected16 takes.
QhvFrame Frame16(int w, int h, uint32_t seed, std::vector<uint16_t>* raw = nullptr)
{
    std::vector<uint16_t> px = datakit::RandomImage16(w, h, seed);
    if (raw) *raw = px;
    return datakit::EncodeQhvFrame(16, w, h, px.data());
}

// Gives each test its own folder, the 5-6-5 layout, the default budget and no map loader. It also
// counts live memory blocks around the test, so a test that leaks fails in TearDown even if its
// own checks pass.
class SpritePacks : public ::testing::Test {
protected:
    TempFolder dir{"sprites-"};
    int32_t liveBefore = 0;

    void SetUp() override
    {
        UseLayout565();
        CurrentMap = 1;
        SetMapPictureLoader(nullptr);
        SetSpriteCacheBudget(SPRITE_CACHE_DEFAULT_BUDGET);
        // Taken last, so that whatever the setup calls above allocate belongs to the baseline.
        liveBefore = MemLiveCount();
    }
    void TearDown() override
    {
        // Closing comes before the count below because cached frames are live blocks until they
        // are released.
        CloseSpritePacks();
        SetMapPictureLoader(nullptr);
        SetSpriteCacheBudget(SPRITE_CACHE_DEFAULT_BUDGET);
        EXPECT_EQ(MemLiveCount(), liveBefore) << "blocks left behind";
    }
    // The tests write their pack files before calling this. It may be called again in one test
    // after a pack has been rewritten, as the damage loops do.
    void Open()
    {
        SetSpriteFolder(dir.path.c_str());
        OpenSpritePacks();
    }
    // Sums all buckets, so a node filed under an unexpected bucket is still noticed.
    int CachedNodes()
    {
        int n = 0;
        for (int b = 0; b < SPRITE_CACHE_BUCKETS; b++) n += SpriteCacheBucketCount(b);
        return n;
    }
};

// A sprite id is pack index * 3000 + local id. 42 and 2999 fall in the first pack, and 3001 = 1 *
// 3000 + 1 in the second.
TEST_F(SpritePacks, IdsInTwoPacksIn16And8Bits)
{
    std::vector<uint16_t> a0, a1, z0;
    std::vector<QhvFrame> s42 = {Frame16(13, 7, 1, &a0), Frame16(5, 9, 2, &a1)};
    s42[1].secondPlane = true;   // plane 2 is there and never read
    std::vector<QhvFrame> s2999 = {Frame16(3, 3, 3, &z0)};
    ASSERT_TRUE(datakit::WriteQhvPack(dir.File("all_char.qhv"), {{42, datakit::BuildSpriteBlock(16, {}, s42)},
                                                                 {2999, datakit::BuildSpriteBlock(16, {}, s2999)}}));
    std::vector<uint16_t> pal = Palette();
    std::vector<uint8_t> r0 = datakit::RandomImage8(11, 6, 7), r1 = datakit::RandomImage8(4, 4, 8);
    std::vector<QhvFrame> s3001 = {datakit::EncodeQhvFrame(8, 11, 6, r0.data()),
                                   datakit::EncodeQhvFrame(8, 4, 4, r1.data())};
    // Upper-case name: the packs are found ignoring case.
    ASSERT_TRUE(datakit::WriteQhvPack(dir.File("ALL_ITEM.QHV"), {{1, datakit::BuildSpriteBlock(8, pal, s3001)}}));
    Open();

    SpriteFrame* f = GetSpriteFrame(42, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 13);
    EXPECT_EQ(f->height, 7);
    EXPECT_EQ(f->secondPlane, nullptr);
    EXPECT_EQ(f->palette, nullptr);
    // A 16-bit frame keeps its encoded size, since conversion changes pixel values and not the run
    // structure.
    EXPECT_EQ(f->imageBytes, s42[0].rle.size());
    EXPECT_EQ(Decoded(f), Expected16(a0));

    f = GetSpriteFrame(42, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->secondPlane, nullptr);
    EXPECT_EQ(Decoded(f), Expected16(a1));

    f = GetSpriteFrame(2999, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Decoded(f), Expected16(z0));

    // 3001 is local id 1 of the second pack, an 8-bit block.
    f = GetSpriteFrame(3001, 0);
    ASSERT_NE(f, nullptr);
    // The 8-bit picture has become a 16-bit one in the cache. The top bit of the depth word is
    // masked off before comparing.
    EXPECT_EQ(RleDepth(f->image) & 0x7FFF, 16);
    EXPECT_NE(f->palette, nullptr);
    EXPECT_EQ(f->width, 11);
    EXPECT_EQ(f->height, 6);
    EXPECT_EQ(f->imageBytes, ValidateRle(f->image, f->imageBytes)) << "image bytes are the converted size";
    EXPECT_GT(f->imageBytes, s3001[0].rle.size());
    EXPECT_EQ(Decoded(f), Expected8(r0, pal));
    f = GetSpriteFrame(3001, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Decoded(f), Expected8(r1, pal));

    // The used bytes are the image bytes of the five frames and nothing more: the palette kept
    // with the 8-bit frames is not charged. Peek is dereferenced unchecked here, which relies on
    // all five having been loaded above.
    uint32_t sum = 0;
    for (auto [id, fr] : std::vector<std::pair<int, int>>{{42, 0}, {42, 1}, {2999, 0}, {3001, 0}, {3001, 1}})
        sum += PeekSpriteFrame((uint16_t)id, (uint16_t)fr)->imageBytes;
    EXPECT_EQ(SpriteCacheUsedBytes(), sum);

    // A hit reads nothing; the same record comes back.
    uint32_t reads = SpritePackReads();
    SpriteFrame* again = GetSpriteFrame(42, 0);
    EXPECT_EQ(SpritePackReads(), reads);
    EXPECT_EQ(again, PeekSpriteFrame(42, 0));
}

TEST_F(SpritePacks, ShortReadAtTheEndOfTheFileAndTheHeadLimit)
{
    // A one-frame block as the last bytes of the file: the head read comes back short.
    std::vector<uint16_t> raw;
    std::vector<uint8_t> small = datakit::BuildSpriteBlock(16, {}, {Frame16(2, 2, 9, &raw)});
    // Guards the premise: with a block as large as the head read, the read would not come back
    // short.
    ASSERT_LT(small.size(), (size_t)QHV_HEAD_READ);
    // 330 tiny frames: records of frames 0..326 lie inside the 11,788-byte head.
    std::vector<QhvFrame> many;
    uint16_t one = 0x1234;
    for (int i = 0; i < 330; i++) many.push_back(datakit::EncodeQhvFrame(16, 1, 1, &one));
    ASSERT_TRUE(
        datakit::WriteQhvPack(dir.File("all_sys.qhv"), {{5, datakit::BuildSpriteBlock(16, {}, many)}, {6, small}}));
    Open();
    SpriteFrame* f = GetSpriteFrame(3 * 3000 + 6, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Decoded(f), Expected16(raw));
    EXPECT_NE(GetSpriteFrame(3 * 3000 + 5, 326), nullptr);
    // Frame 327 exists in the block, but its record lies beyond the head, so it is refused. Frame
    // 330 is beyond the count, whose last index is 329.
    EXPECT_EQ(GetSpriteFrame(3 * 3000 + 5, 327), nullptr);
    EXPECT_EQ(GetSpriteFrame(3 * 3000 + 5, 330), nullptr);
}

// Each damaged entry gives no frame, caches nothing, leaks nothing, and is
// tried again on the next request.
TEST_F(SpritePacks, DamagedEntriesGiveNoFrame)
{
    // Damage gets the whole pack and the offset of sprite 7's block in it, and edits the bytes in
    // place. Cases that only ask for a wrong id or frame leave the pack intact and override the
    // defaults.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>& pack, uint32_t block)> damage;
        uint16_t id = 7;
        uint16_t frame = 0;
    };
    // Field is a byte offset inside the record of frame 0, not a field index. The cases use 0 for
    // the plane offset, 4 for the packed size, 8 for the unpacked size, 32 for the width and 35
    // for the high byte of the height.
    auto rec = [](uint32_t block, int field) { return block + datakit::QhvFrameRecordOffset(16, 0) + field; };
    // Position of the block offset in the directory entry of sprite 7. Local ids start at 1, so
    // six 44-byte entries come before it: 28 + 264 + 24 = 316.
    const uint32_t entry7 = 28 + 44 * 6 + 24;
    // The cases that nudge a size read it with Le16 and write it back with Put32, which clears the
    // upper half. That works while the size fits in 16 bits, as it does for this 9 by 5 frame. Of
    // the plain id cases, 3000 leaves local id 0, 18001 is past 6 * 3000, and 6007 belongs to the
    // third pack, for which no file is written.
    std::vector<Case> cases = {
        {"bad magic", [](auto& p, uint32_t b) { p[b + 4] ^= 0xFF; }},
        {"depth 12", [](auto& p, uint32_t b) { p[b + 8] = 12; }},
        {"frame beyond the count", [](auto&, uint32_t) {}, 7, 1},
        {"unpacked size too large", [&](auto& p, uint32_t b) { Put32(p, rec(b, 8), Le16(p, rec(b, 8)) + 2); }},
        {"unpacked size too small", [&](auto& p, uint32_t b) { Put32(p, rec(b, 8), Le16(p, rec(b, 8)) - 2); }},
        {"unpacked size huge", [&](auto& p, uint32_t b) { Put32(p, rec(b, 8), 0xFFFFFFFFu); }},
        {"unpacked size 0", [&](auto& p, uint32_t b) { Put32(p, rec(b, 8), 0); }},
        {"packed size past the end", [&](auto& p, uint32_t b) { Put32(p, rec(b, 4), 0x7FFFFFF0u); }},
        {"packed size 0", [&](auto& p, uint32_t b) { Put32(p, rec(b, 4), 0); }},
        {"truncated packed data", [&](auto& p, uint32_t b) { Put32(p, rec(b, 4), Le16(p, rec(b, 4)) - 3); }},
        {"plane offset past the end", [&](auto& p, uint32_t b) { Put32(p, rec(b, 0), 0xFFFFFF00u); }},
        {"garbage packed data",
         [&](auto& p, uint32_t b) {
             // The plane offset counts from the start of the block. Its low two bytes are enough
             // for a block this small.
             uint32_t at = b + p[rec(b, 0)] + (p[rec(b, 0) + 1] << 8);
             for (int i = 0; i < 24; i++) p[at + i] = (uint8_t)(0xF1 + i * 37);
         }},
        {"record width differs", [&](auto& p, uint32_t b) { p[rec(b, 32)]++; }},
        {"record height negative", [&](auto& p, uint32_t b) { p[rec(b, 35)] = 0x80; }},
        {"directory offset 0", [&](auto& p, uint32_t) { Put32(p, entry7, 0); }},
        {"directory offset inside the directory", [&](auto& p, uint32_t) { Put32(p, entry7, 100); }},
        {"directory offset past the end", [&](auto& p, uint32_t) { Put32(p, entry7, (uint32_t)p.size() + 10); }},
        {"block cut short", [&](auto& p, uint32_t b) { p.resize(b + 20); }},
        {"local id 0", [](auto&, uint32_t) {}, 3000},
        {"id beyond the six packs", [](auto&, uint32_t) {}, 18001},
        {"pack that did not open", [](auto&, uint32_t) {}, 2 * 3000 + 7},
        {"no such sprite", [](auto&, uint32_t) {}, 8},
    };
    std::vector<uint16_t> raw;
    std::vector<uint8_t> block = datakit::BuildSpriteBlock(16, {}, {Frame16(9, 5, 11, &raw)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, uint32_t> at;
        // Built anew for every case, so damage does not add up from one to the next. BuildPack
        // reports where it put each block through the map.
        std::vector<uint8_t> pack = datakit::BuildPack({{7, block}}, &at);
        c.damage(pack, at[7]);
        ASSERT_TRUE(datakit::WriteFile(dir.File("all_char.qhv"), pack));
        Open();
        EXPECT_EQ(GetSpriteFrame(c.id, c.frame), nullptr);
        EXPECT_EQ(CachedNodes(), 0);
        EXPECT_EQ(SpriteCacheUsedBytes(), 0u);
        EXPECT_EQ(GetSpriteFrame(c.id, c.frame), nullptr) << "asked again";
        FlushSpriteCache();
        // The packs are still open at this point, so the match also shows that open packs hold no
        // counted blocks of their own.
        EXPECT_EQ(MemLiveCount(), liveBefore);
    }
}

// Damaged run-length pictures are refused where they enter the cache.
TEST_F(SpritePacks, DamagedPicturesAreRefused)
{
    std::vector<uint16_t> raw = {0x1111, 0x2222, 0x026B, 0x3333};
    QhvFrame good = datakit::EncodeQhvFrame(16, 4, 1, raw.data());
    // The cases below poke fixed offsets, so the layout is pinned first. The header takes 0 to 7,
    // the row header 8, a run of two pixels 10 to 15, the skipped key pixel 16, and the code of
    // the last run 18, with its pixel at 20. The total is 26 bytes.
    ASSERT_EQ(good.rle.size(), 8u + 2 + (2 + 4) + 2 + (2 + 2) + 2 + 2);   // header, row, end
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Offset 18 holds the code of the last run. A count of 5 there gives 2 + 1 + 5 = 8 pixels in a
    // row of 4. The row header bytes F0 3F read as 0x3FF0, far beyond the 26 bytes of the picture.
    std::vector<Case> cases = {
        {"runs longer than the width", [](auto& r) { r[8 + 2 + 6 + 2] = 0x05; }},
        {"no end word", [](auto& r) { r.resize(r.size() - 2); }},
        {"row header past the end",
         [](auto& r) {
             r[8] = 0xF0;
             r[9] = 0x3F;
         }},
        {"header width differs", [](auto& r) { r[2] = 5; }},
        {"depth word 9", [](auto& r) { r[6] = 9; }},
        {"code 0x4001",
         [](auto& r) {
             r[8 + 2 + 6 + 3] = 0x40;
             r[8 + 2 + 6 + 2] = 0x01;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QhvFrame bad = good;
        c.damage(bad.rle);
        // The picture is damaged before the block is built around it, so the fault sits in the
        // runs and not in the pack's directory or packing.
        ASSERT_TRUE(datakit::WriteQhvPack(dir.File("all_char.qhv"), {{7, datakit::BuildSpriteBlock(16, {}, {bad})}}));
        Open();
        EXPECT_EQ(GetSpriteFrame(7, 0), nullptr);
        EXPECT_EQ(CachedNodes(), 0);
        FlushSpriteCache();
    }
    // The control: the undamaged picture loads through the same steps, so the refusals above come
    // from the damage.
    ASSERT_TRUE(datakit::WriteQhvPack(dir.File("all_char.qhv"), {{7, datakit::BuildSpriteBlock(16, {}, {good})}}));
    Open();
    EXPECT_NE(GetSpriteFrame(7, 0), nullptr);
}

TEST_F(SpritePacks, PeekNeverReadsAPack)
{
    ASSERT_TRUE(
        datakit::WriteQhvPack(dir.File("all_char.qhv"), {{42, datakit::BuildSpriteBlock(16, {}, {Frame16(4, 4, 1)})}}));
    Open();
    uint32_t reads = SpritePackReads();
    EXPECT_EQ(PeekSpriteFrame(42, 0), nullptr);
    EXPECT_EQ(SpritePackReads(), reads);
    EXPECT_EQ(CachedNodes(), 0);
    SpriteFrame* f = GetSpriteFrame(42, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(PeekSpriteFrame(42, 0), f);
}

// Map pictures: a loader standing in for the map's, counting its calls.
int MapLoads = 0;
// Makes a 2 by 1 picture of one colour that depends on the number and one key pixel. The encoded
// block is handed over to the frame and is not freed here; the cache has to release it for the
// live count to match in TearDown. Returns 1 on success and 0 when encoding fails.
int FakeMapPicture(int number, SpriteFrame* frame)
{
    MapLoads++;
    uint16_t px[2] = {(uint16_t)(0x0400 + number), 0x026B};
    int bytes = 0;
    void* rle = EncodeRle(px, &bytes, 2, 1, 16);
    frame->image = (RleSprite*)rle;
    frame->imageBytes = (uint32_t)bytes;
    frame->width = 2;
    frame->height = 1;
    return rle ? 1 : 0;
}

TEST_F(SpritePacks, MapPicturesShareBucketsByNumberAndPicture6Of286IsRefused)
{
    SetMapPictureLoader(FakeMapPicture);
    MapLoads = 0;
    CurrentMap = 286;
    EXPECT_EQ(GetSpriteFrame(MAP_PICTURE_ID, 6), nullptr);
    // The refusal comes before the loader is asked.
    EXPECT_EQ(MapLoads, 0);
    EXPECT_EQ(CachedNodes(), 0);
    ASSERT_NE(GetSpriteFrame(MAP_PICTURE_ID, 3), nullptr);
    ASSERT_NE(GetSpriteFrame(MAP_PICTURE_ID, 19), nullptr);
    ASSERT_NE(GetSpriteFrame(MAP_PICTURE_ID, 22), nullptr);
    // Map pictures are filed by picture number modulo 16, not by the sprite id they share: 3 and
    // 19 land in bucket 3, and 22 in bucket 6.
    EXPECT_EQ(SpriteCacheBucketCount(3), 2);
    EXPECT_EQ(SpriteCacheBucketCount(6), 1);
    CurrentMap = 285;
    EXPECT_NE(GetSpriteFrame(MAP_PICTURE_ID, 6), nullptr);
    // Pictures 3, 19, 22 and, on map 285, 6. The refused request adds nothing.
    EXPECT_EQ(MapLoads, 4);
}

// Adds a pack whose frames all have one encoded size, so budgets can be given as multiples of
// frameBytes. The bucket of a sprite is its id modulo 16.
class SpriteCache : public SpritePacks {
protected:
    uint32_t frameBytes = 0;
    void SetUp() override
    {
        SpritePacks::SetUp();
        // Sprites 42 (bucket 10) with 8 frames and 43 (bucket 11), 58 (bucket 10), all the same size.
        std::vector<QhvFrame> frames;
        for (int i = 0; i < 8; i++) frames.push_back(Frame16(6, 6, 100));
        std::vector<uint8_t> block = datakit::BuildSpriteBlock(16, {}, frames);
        ASSERT_TRUE(datakit::WriteQhvPack(dir.File("all_char.qhv"), {{42, block}, {43, block}, {58, block}}));
        Open();
        SpriteFrame* f = GetSpriteFrame(42, 0);
        ASSERT_NE(f, nullptr);
        frameBytes = f->imageBytes;
        // Frame 0 was loaded only to learn its size. Without the flush each test would start with
        // it cached and the expected bucket contents would be wrong.
        FlushSpriteCache();
        // Same size for every frame keeps the arithmetic plain.
        for (int i = 0; i < 8; i++) ASSERT_EQ(frames[i].rle.size(), frames[0].rle.size());
    }
    // Lists a bucket in the cache's own order, most recently used first, each entry as id * 100 +
    // frame: sprite 42 frame 5 is 4205.
    std::vector<int> Bucket(int b)
    {
        uint16_t ids[64], frames[64];
        int n = SpriteCacheBucketEntries(b, ids, frames, 64);
        std::vector<int> out;
        for (int i = 0; i < n; i++) out.push_back(ids[i] * 100 + frames[i]);
        return out;
    }
};

TEST_F(SpriteCache, FramesOfOneSpriteShareABucketMostRecentFirst)
{
    GetSpriteFrame(42, 0);
    GetSpriteFrame(42, 5);
    GetSpriteFrame(43, 0);
    EXPECT_EQ(Bucket(10), (std::vector<int>{4205, 4200}));
    EXPECT_EQ(Bucket(11), (std::vector<int>{4300}));
    GetSpriteFrame(42, 0);   // a hit moves to the front
    EXPECT_EQ(Bucket(10), (std::vector<int>{4200, 4205}));
}

TEST_F(SpriteCache, AHitProtectsTheOldestFrame)
{
    SetSpriteCacheBudget(3 * frameBytes);
    GetSpriteFrame(42, 0);
    GetSpriteFrame(42, 1);
    GetSpriteFrame(42, 2);
    SpriteCacheNewFrame();
    GetSpriteFrame(42, 0);   // oldest becomes newest
    // Starts another game frame so that frame 0 is no longer held as in use. Its survival below
    // then comes from its place in the order: 0, 2, 1 before the load, so 1 goes.
    SpriteCacheNewFrame();
    GetSpriteFrame(42, 3);   // at the budget: evicts the least recently used, frame 1
    EXPECT_EQ(Bucket(10), (std::vector<int>{4203, 4200, 4202}));
    EXPECT_EQ(SpriteCacheUsedBytes(), 3 * frameBytes);
}

// The bucket is chosen by node count, and age matters only inside it. At the first eviction 43
// frame 0 is the oldest of all, yet 42 frame 0 goes, because buckets 10 and 11 both hold two and
// the lower number wins.
TEST_F(SpriteCache, EvictsFromTheFullestBucketLowestFirstOnTies)
{
    SetSpriteCacheBudget(4 * frameBytes);
    GetSpriteFrame(43, 0);
    GetSpriteFrame(43, 1);   // bucket 11: 2
    GetSpriteFrame(42, 0);
    GetSpriteFrame(58, 0);   // bucket 10: 2, tie: bucket 10 goes first
    SpriteCacheNewFrame();
    GetSpriteFrame(43, 2);
    EXPECT_EQ(Bucket(10), (std::vector<int>{5800}));
    EXPECT_EQ(Bucket(11), (std::vector<int>{4302, 4301, 4300}));
    SpriteCacheNewFrame();
    GetSpriteFrame(42, 4);   // now bucket 11 is the fullest
    EXPECT_EQ(Bucket(11), (std::vector<int>{4302, 4301}));
    EXPECT_EQ(Bucket(10), (std::vector<int>{4204, 5800}));
}

// Eviction stays within the one bucket picked as fullest and does not move on to another when that
// one runs empty.
TEST_F(SpriteCache, OneFullBucketEmptiesThenOvershoots)
{
    SetSpriteCacheBudget(4 * frameBytes);
    for (int i = 0; i < 4; i++) GetSpriteFrame(42, (uint16_t)i);
    SpriteCacheNewFrame();
    GetSpriteFrame(43, 0);   // evicts one of bucket 10 (under budget), then loads
    EXPECT_EQ(SpriteCacheBucketCount(10), 3);
    EXPECT_EQ(SpriteCacheUsedBytes(), 4 * frameBytes);
    // A budget below one frame: the fullest bucket empties, the frame loads anyway.
    SetSpriteCacheBudget(frameBytes / 2);
    SpriteCacheNewFrame();
    ASSERT_NE(GetSpriteFrame(58, 0), nullptr);
    EXPECT_EQ(SpriteCacheBucketCount(10), 1);   // 58's own node
    EXPECT_EQ(Bucket(10), (std::vector<int>{5800}));
    // Sprite 43 was free to go, but its bucket was not the fullest. Two frames therefore stay
    // cached against a budget of half a frame.
    EXPECT_EQ(SpriteCacheBucketCount(11), 1);
    EXPECT_GT(SpriteCacheUsedBytes(), GetSpriteCacheBudget());
}

// Frames fetched since the last SpriteCacheNewFrame are pinned. With a budget of two, the third
// fetch finds nothing it may evict and goes over budget instead.
TEST_F(SpriteCache, AFrameInUseIsNeverEvictedUnderTheCaller)
{
    SetSpriteCacheBudget(2 * frameBytes);
    SpriteFrame* a = GetSpriteFrame(42, 0);
    SpriteFrame* b = GetSpriteFrame(42, 1);
    std::vector<uint16_t> pa = Decoded(a), pb = Decoded(b);
    // Same game frame: over budget, yet the frames handed out stay.
    SpriteFrame* c = GetSpriteFrame(42, 2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Decoded(a), pa);
    EXPECT_EQ(Decoded(b), pb);
    EXPECT_EQ(SpriteCacheBucketCount(10), 3);
    // Next game frame they may go again.
    SpriteCacheNewFrame();
    GetSpriteFrame(42, 3);
    // Three frames were held against a budget of two, so both 0 and 1 had to go to make room for
    // frame 3.
    EXPECT_EQ(Bucket(10), (std::vector<int>{4203, 4202}));
    // A loop that never marks its frames: the pins lapse after 4,096 fetches.
    FlushSpriteCache();
    SpriteCacheNewFrame();
    GetSpriteFrame(42, 0);
    // Hits count as fetches too. Frame 1 was fetched last and keeps its pin, while the pin of
    // frame 0 is now old enough to lapse, so 0 is the one evicted.
    for (int i = 0; i < 4096; i++) GetSpriteFrame(42, 1);
    GetSpriteFrame(42, 2);
    EXPECT_EQ(Bucket(10), (std::vector<int>{4202, 4201}));
}

TEST_F(SpriteCache, FlushAndCloseReleaseEverything)
{
    for (int i = 0; i < 8; i++) GetSpriteFrame(42, (uint16_t)i);
    EXPECT_EQ(SpriteCacheUsedBytes(), 8 * frameBytes);
    FlushSpriteCache();
    EXPECT_EQ(SpriteCacheUsedBytes(), 0u);
    EXPECT_EQ(SpriteCacheBucketCount(10), 0);
    EXPECT_EQ(MemLiveCount(), liveBefore);
    // A flush leaves the packs open, so the frame loads again. It is left cached on purpose: the
    // close that follows must release it without a flush.
    ASSERT_NE(GetSpriteFrame(42, 1), nullptr);
    CloseSpritePacks();
    EXPECT_EQ(MemLiveCount(), liveBefore);
    EXPECT_EQ(GetSpriteFrame(42, 1), nullptr) << "packs closed";
}

}   // namespace

namespace {

// The ASSERT leaves only this helper when the masks are not found. The caller carries on with the
// layout that was set before.
void UseLayout(int layout)
{
    static uint16_t pixels[4 * 4];
    PixelSurfaceDesc d;
    d.pixels = pixels;
    d.pitch = 8;
    d.width = d.height = 4;
    ASSERT_EQ(PixelLayoutMasks(layout, &d.redMask, &d.greenMask, &d.blueMask), 1);
    DetectPixelFormatDesc(&d);
}

}   // namespace

// A 16-bit frame is checked and converted in one walk when it enters the
// cache: the pixels must match the layout's array converter in every layout,
// runs of every length (the walk converts four at a time).
TEST_F(SpritePacks, SixteenBitFramesConvertInEveryLayout)
{
    for (int layout : {555, 556, 565, 655}) {
        SCOPED_TRACE(layout);
        UseLayout(layout);
        std::vector<uint16_t> raw;
        std::vector<QhvFrame> frames = {Frame16(37, 11, 5 + layout, &raw)};
        ASSERT_TRUE(datakit::WriteQhvPack(dir.File("all_char.qhv"), {{42, datakit::BuildSpriteBlock(16, {}, frames)}}));
        Open();
        SpriteFrame* f = GetSpriteFrame(42, 0);
        ASSERT_NE(f, nullptr);
        // Expected16 converts with the layout now in force, so it has to run before the next
        // UseLayout.
        EXPECT_EQ(Decoded(f), Expected16(raw));
        // Also drops the cached frame. Otherwise the next round could be served sprite 42 as
        // converted for the previous layout.
        CloseSpritePacks();
    }
    // The layout is shared state outside the fixture, so it is put back for whatever runs next.
    UseLayout565();
}

// The converting check refuses exactly what the plain check refuses.
TEST_F(SpritePacks, ConvertingCheckRefusesWhatTheCheckRefuses)
{
    std::vector<uint16_t> raw = datakit::RandomImage16(19, 6, 77);
    int bytes = 0;
    void* rle = EncodeRle(raw.data(), &bytes, 19, 6, 16);
    ASSERT_NE(rle, nullptr);
    std::vector<uint8_t> good((uint8_t*)rle, (uint8_t*)rle + bytes);
    MEM_FREE(rle);
    // A fixed seed makes the same damage on every run, so a round number in a failure can be
    // reproduced.
    uint32_t s = 12345;
    int refused = 0;
    for (int round = 0; round < 2000; round++) {
        std::vector<uint8_t> bad = good;
        for (int k = 0; k < 1 + round % 3; k++) {
            s = s * 1103515245u + 12345u;
            // Flips one bit at an offset from 8 upward, leaving the 8-byte header whole. One to
            // three flips are made per round.
            bad[8 + (s >> 8) % (bad.size() - 8)] ^= (uint8_t)(1u << ((s >> 4) & 7));
        }
        // Every fifth round passes half the length, to cover pictures that are cut short.
        size_t size = round % 5 == 0 ? bad.size() / 2 : bad.size();
        // The plain check goes first because the converting one may rewrite pixels in the same
        // buffer.
        size_t plain = ValidateRleSized(bad.data(), size, 19, 6);
        size_t converting = ValidateConvertRle16(bad.data(), size, 19, 6);
        EXPECT_EQ(plain, converting) << "round " << round;
        refused += plain == 0;
    }
    // The halved rounds number 400, so passing 500 needs refusals from bit flips as well. The
    // upper bound requires some accepted rounds, so that agreement is tested on both outcomes.
    EXPECT_GT(refused, 500);   // the damage really is refused often
    EXPECT_LT(refused, 2000);
}
