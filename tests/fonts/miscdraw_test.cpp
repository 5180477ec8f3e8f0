// The shell's drawing utilities on small frames, with packs and a map
// archive written at test time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "datakit/act.h"
#include "datakit/bytes.h"
#include "datakit/qhv.h"
#include "graphics/GrpFont.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "graphics/qhv.h"
#include "map/LzoPack.h"
#include "map/map.h"
#include "platform/glyphs.h"
#include "platform/win.h"
#include "shell/File.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "shell/miscdraw.h"

namespace {

// Owns one scratch directory per test. mkdtemp rewrites the X's of its argument in place, which is
// why the template is a local array and not a literal. If it fails, path stays empty and the
// destructor removes nothing.
struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/miscdraw-XXXXXX";
        const char* p = mkdtemp(tmpl);
        path = p ? p : "";
    }
    ~TempDir()
    {
        // The error_code overload reports failure through ec and does not throw, which matters
        // inside a destructor.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
};

// Packs three 5-bit channels without masking, so each argument must lie in 0..31; a larger one
// would spill into its neighbour. Rgb(20, 12, 9) is 0x5189.
uint16_t Rgb(int r, int g, int b) { return (uint16_t)(r << 10 | g << 5 | b); }

// A w x h frame bound to the drawing kernel (5-5-5 unless asked otherwise).
struct Frame {
    // The kernel keeps drawing into px after construction, so px must not be resized while the
    // frame is the target. When a test makes several frames, the one constructed last receives the
    // drawing.
    int w, h;
    std::vector<uint16_t> px;
    Frame(int width, int height, uint16_t fill, int layout = LAYOUT_555)
        : w(width), h(height), px((size_t)width * height, fill)
    {
        // The row pitch is given in bytes, hence w * 2 for 16-bit pixels. EXPECT is used because
        // the ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_EQ(DrawKernelInitRaw(px.data(), w, h, w * 2, layout), 1);
    }
    uint16_t& At(int x, int y) { return px[(size_t)y * w + x]; }
};

TEST(PaintRect, Kinds)
{
    // Three different channels, so that a swapped or leaking channel shows up. They also fix the
    // rounding: a quarter of 9 is 2 and an eighth of 12 is 1, both cut down.
    const uint16_t p = Rgb(20, 12, 9);
    {
        // Kind 2 on five pixels: two pairs darkened, the fifth kept.
        Frame f(16, 4, p);
        PaintRect(0, 0, 5, 1, 0, 0, 0, PAINT_QUARTER);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(f.At(x, 0), Rgb(5, 3, 2)) << x;
        EXPECT_EQ(f.At(4, 0), p);
        EXPECT_EQ(f.At(0, 1), p);
    }
    {
        Frame f(16, 4, p);
        // 20, 12 and 9 divided by eight give 2, 1 and 1. The width is even, so here no column is
        // left over.
        PaintRect(0, 0, 4, 2, 0, 0, 0, PAINT_EIGHTH);
        EXPECT_EQ(f.At(3, 1), Rgb(2, 1, 1));
        EXPECT_EQ(f.At(4, 1), p);
        PaintRect(0, 2, 1, 1, 0, 0, 0, PAINT_EIGHTH);   // width 1 changes nothing
        EXPECT_EQ(f.At(0, 2), p);
    }
    {
        // Kind 0: white washed with black is 11/16 white.
        Frame f(16, 4, 0x7FFF);
        // 0x4E73 is 19 in each channel, down from 31. Three pixels make one pair and a leftover,
        // so the third stays white.
        PaintRect(0, 0, 3, 1, 0, 0, 0, PAINT_WASH);
        EXPECT_EQ(f.At(0, 0), 0x4E73);
        EXPECT_EQ(f.At(1, 0), 0x4E73);
        EXPECT_EQ(f.At(2, 0), 0x7FFF);
    }
    {
        Frame f(16, 4, p);
        // The offsets are signed and each channel saturates by itself: 20 + 5 = 25, 12 - 20 stops
        // at 0, 9 + 40 stops at 31. Unlike the darkening kinds this one works pixel by pixel, so
        // the odd third pixel at x = 3 changes too.
        PaintRect(1, 1, 3, 1, 5, -20, 40, PAINT_ADD);
        EXPECT_EQ(f.At(1, 1), Rgb(25, 0, 31));
        EXPECT_EQ(f.At(3, 1), Rgb(25, 0, 31));
        EXPECT_EQ(f.At(4, 1), p);
        // A single pixel is enough for this kind as well. The sum 41 shifted right by two gives
        // 10, a little below the true mean of 13.
        PaintRect(0, 3, 1, 1, 0, 0, 0, PAINT_GREY);
        EXPECT_EQ(f.At(0, 3), Rgb(10, 10, 10));   // (20 + 12 + 9) >> 2
        PaintRect(0, 0, 16, 4, 9, 9, 9, 6);       // no such kind
        EXPECT_EQ(f.At(0, 0), p);
    }
}

// The ramp starts at zero on the top and bottom rows and grows towards the middle. With n rows per
// half, row k from an edge gets k * offset / n, so height 4 and red 20 give 0 and 10, mirrored
// below.
TEST(PaintRect, RampFromBothEdges)
{
    {
        Frame f(4, 4, 0);
        PaintRect(0, 0, 4, 4, 20, 0, 0, PAINT_RAMP);
        const int red[] = {0, 10, 10, 0};
        for (int y = 0; y < 4; ++y) EXPECT_EQ(f.At(2, y), Rgb(red[y], 0, 0)) << y;
    }
    {
        // Odd height: the middle row is both and gets the offsets twice.
        Frame f(4, 5, 0);
        // Row 2 is the last of both halves: red gets 20 + 20 and saturates at 31, green gets 6 + 6
        // = 12.
        PaintRect(0, 0, 4, 5, 30, 9, 0, PAINT_RAMP);
        // n = 3: offsets 0, 10, 20 (red) and 0, 3, 6 (green)
        const int red[] = {0, 10, 31, 10, 0}, green[] = {0, 3, 12, 3, 0};
        for (int y = 0; y < 5; ++y) EXPECT_EQ(f.At(0, y), Rgb(red[y], green[y], 0)) << y;
    }
}

// A rectangle outside the clip must leave the frame untouched, and one that overlaps it is cut
// down to the common part.
TEST(PaintRect, ClippedToClipRect)
{
    const uint16_t p = Rgb(8, 8, 8);
    Frame f(16, 8, p);
    SetClip(4, 2, 16, 8);
    PaintRect(0, 0, 3, 8, 0, 0, 0, PAINT_QUARTER);   // wholly left of the clip
    PaintRect(4, 0, 8, 2, 0, 0, 0, PAINT_QUARTER);   // wholly above it
    for (uint16_t v : f.px) ASSERT_EQ(v, p);
    // The rectangle spans x 2..5 and y 1..3; with the clip starting at (4, 2) only x 4..5 and y
    // 2..3 remain. Those two columns still form a pair, so both darken from 8 to 2.
    PaintRect(2, 1, 4, 3, 0, 0, 0, PAINT_QUARTER);   // over the top-left corner
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool in = x >= 4 && x < 6 && y >= 2 && y < 4;
            EXPECT_EQ(f.At(x, y), in ? Rgb(2, 2, 2) : p) << x << "," << y;
        }
}

// The outline runs clockwise from the top-left corner, and the grey level falls by one with each
// pixel. Each drawn call moves CyclePhase on by one, so the levels appear to travel. The level at
// step k is (31 - CyclePhase - k) modulo 32.
TEST(DrawCyclingRect, RampRunsAroundAndMoves)
{
    std::vector<uint16_t> buf(640 * 480, 0x1234);
    DetectPixelFormat(nullptr);   // 5-5-5
    auto at = [&](int x, int y) { return buf[(size_t)y * 640 + x]; };
    auto grey = [](int l) { return Rgb(l, l, l); };

    // The outline includes column x + w and row y + h, so a sum equal to the screen size is
    // already one too far. These calls must draw nothing.
    DrawCyclingRect(buf.data(), 600, 10, 40, 5, 640);   // x + w = 640
    DrawCyclingRect(buf.data(), 10, 470, 5, 10, 640);   // y + h = 480
    DrawCyclingRect(buf.data(), -1, 10, 5, 5, 640);
    for (uint16_t v : buf) ASSERT_EQ(v, 0x1234);

    // CyclePhase is global and keeps its value between calls, so it is set here to make the
    // expected levels independent of earlier drawing.
    CyclePhase = 0;
    DrawCyclingRect(buf.data(), 10, 20, 3, 2, 640);
    // Width 3 and height 2 reach from (10, 20) to (13, 22) inclusive, which makes 2 * (3 + 2) = 10
    // pixels. The pixel (11, 21) lies inside and must keep its value.
    const int path[][2] = {{10, 20}, {11, 20}, {12, 20}, {13, 20}, {13, 21},
                           {13, 22}, {12, 22}, {11, 22}, {10, 22}, {10, 21}};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(at(path[k][0], path[k][1]), grey(31 - k)) << k;
    EXPECT_EQ(at(11, 21), 0x1234);
    EXPECT_EQ(CyclePhase, 1);
    DrawCyclingRect(buf.data(), 10, 20, 3, 2, 640);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(at(path[k][0], path[k][1]), grey(30 - k)) << k;

    // After 32 steps the ramp is white again.
    CyclePhase = 31;
    // With phase 31 the first pixel has level 0 and the next wraps round to 31. The phase itself
    // wraps to 0 after the call.
    DrawCyclingRect(buf.data(), 10, 20, 3, 2, 640);
    EXPECT_EQ(at(10, 20), grey(0));
    EXPECT_EQ(at(11, 20), grey(31));
    EXPECT_EQ(CyclePhase, 0);
}

// The 160 x 120 result is packed at the start of the same buffer, with rows of 160 pixels. Target
// index j * 160 + i never passes source index 4 * j * 640 + 4 * i, so a forward pass does not
// overwrite pixels it has yet to read.
TEST(ShrinkToThumbnail, EveryFourthPixelInPlace)
{
    std::vector<uint16_t> buf(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) buf[(size_t)y * 640 + x] = (uint16_t)(x * 7 + y * 131);
    ShrinkToThumbnail(buf.data());
    // The expected value is computed again from the fill formula because the start of the source
    // has been overwritten. Both sides are cut to 16 bits, since values near the bottom right
    // exceed 65535.
    for (int j = 0; j < 120; ++j)
        for (int i = 0; i < 160; ++i)
            ASSERT_EQ(buf[(size_t)j * 160 + i], (uint16_t)(4 * i * 7 + 4 * j * 131)) << i << "," << j;
}

// Packs with the sprites and acts the utilities draw: digits 0..9 as sprite
// 9079 (digit d: d + 3 wide, colour 100 + d), sprite 9045 (6 x 4, colour 7),
// act 9011 (the panel frame) and act 9012 (hot spot 3, 2 over sprite 9045).
class SpriteDrawing : public ::testing::Test {
protected:
    // The packs must be on disk before they are opened. The number inside a pack is the id less
    // 9000: 79 serves sprite 9079, and 11 serves act 9011.
    void SetUp() override
    {
        std::vector<datakit::QhvFrame> digits;
        for (int d = 0; d < 10; ++d) {
            // Width and colour both depend on the digit, so a test can tell from the pixels which
            // digit was drawn and where it starts.
            std::vector<uint16_t> img((size_t)(d + 3) * 5, (uint16_t)(100 + d));
            digits.push_back(datakit::EncodeQhvFrame(16, d + 3, 5, img.data()));
        }
        std::vector<uint16_t> tail(6 * 4, 7);
        ASSERT_TRUE(datakit::WriteQhvPack(
            dir.File("all_sys.qhv"),
            {{79, datakit::BuildSpriteBlock(16, {}, digits)},
             {45, datakit::BuildSpriteBlock(16, {}, {datakit::EncodeQhvFrame(16, 6, 4, tail.data())})}}));
        std::string error;
        auto panel = datakit::AssembleAct("RF 9045 PA 0 ED", &error);
        auto hot = datakit::AssembleAct("XY 3 2 RF 9045 PA 0 ED", &error);
        ASSERT_FALSE(panel.empty()) << error;
        ASSERT_TRUE(datakit::WriteActPack(dir.File("all_sys.act"),
                                          {{11, datakit::BuildActSet({panel})}, {12, datakit::BuildActSet({hot})}}));
        SetSpriteFolder(dir.path.c_str());
        OpenSpritePacks();
        // Act packs are closed before the folder changes, and none is opened here: the drawing
        // calls have to find them through the new folder.
        CloseActPacks();
        SetActFolder((dir.path + "/").c_str());
    }
    // Undoes the global state the tests share, including the message box hook that one of them
    // installs. The packs are closed here because the directory member is destroyed, and its files
    // deleted, only after this returns.
    void TearDown() override
    {
        FlushSpriteCache();
        CloseSpritePacks();
        CloseActPacks();
        SetActFolder("");
        SetMessageBoxHook(nullptr);
    }
    TempDir dir;
};

TEST_F(SpriteDrawing, DigitsRightAlignedThenTail)
{
    Frame f(128, 16, 0);
    IdleFade = 16;   // above 15: a plain copy
    // The x given is the exclusive right edge: the 5 takes 92..99 and column 100 stays empty. Each
    // further digit ends where the previous one starts.
    DrawDigits(100, 4, 0, 305);
    // 5 (8 wide) at 92, 0 (3 wide) at 89, 3 (6 wide) at 83, all one row down;
    // the tail 24 left of the 3, on the row given.
    struct Span {
        int x0, x1;
        uint16_t colour;
    };
    const Span spans[] = {{59, 65, 7}, {83, 89, 103}, {89, 92, 100}, {92, 100, 105}};
    for (const Span& s : spans)
        for (int x = s.x0; x < s.x1; ++x) EXPECT_EQ(f.At(x, 6), s.colour) << x;
    EXPECT_EQ(f.At(100, 6), 0);
    EXPECT_EQ(f.At(83, 4), 0);   // digits start one row lower
    EXPECT_EQ(f.At(83, 5), 103);
    EXPECT_EQ(f.At(59, 4), 7);   // the tail does not
    EXPECT_EQ(f.At(65, 6), 0);

    Frame z(128, 16, 0);
    // Zero still draws one digit. It is 3 wide and so starts at 47, and the tail at 47 - 24 = 23.
    DrawDigits(50, 0, 0, 0);   // a single 0
    EXPECT_EQ(z.At(47, 1), 100);
    EXPECT_EQ(z.At(46, 1), 0);
    EXPECT_EQ(z.At(23, 0), 7);

    Frame none(128, 16, 0);
    IdleFade = 0;   // fully faded: nothing
    DrawDigits(100, 4, 0, 305);
    for (uint16_t v : none.px) ASSERT_EQ(v, 0);
    // IdleFade is global, so it is put back to the plain copy for whatever draws next.
    IdleFade = 16;
}

TEST_F(SpriteDrawing, ActDataDrawsAtHotSpotOrReports)
{
    Frame f(64, 64, 0);
    ActRecord rec{};
    ResetActRecord(&rec);
    rec.act = 9012;
    // The hot spot is subtracted from the position: 20 - 3 = 17 and 30 - 2 = 28. The 6 x 4 sprite
    // then covers x 17..22 and y 28..31, and the checks touch two corners and the columns just
    // outside.
    DrawActData(&rec, 20, 30);
    EXPECT_EQ(f.At(17, 28), 7);
    EXPECT_EQ(f.At(22, 31), 7);
    EXPECT_EQ(f.At(23, 31), 0);
    EXPECT_EQ(f.At(16, 28), 0);

    // Static, so that the hook below can reach them without a capture. They outlive the test,
    // hence the explicit clear for a repeated run.
    static std::string caption, text;
    caption.clear();
    text.clear();
    SetMessageBoxHook([](const char* t, const char* c, UINT) {
        text = t;
        caption = c;
        return IDOK;
    });
    Frame g(64, 64, 0);
    ActRecord bad{};
    ResetActRecord(&bad);
    bad.act = 9013;   // not in the pack
    bad.qq = 2;
    bad.dir = 3;
    DrawActData(&bad, 20, 30);
    EXPECT_EQ(caption, "Act Err(Misc::DrawActData)");
    EXPECT_EQ(text, "設定錯誤 \nact[9013] qq[2] dir[3]");
    for (uint16_t v : g.px) ASSERT_EQ(v, 0);

    // Both calls take the top-left corner directly, with no hot spot. Sprite 9045 covers (2, 3) to
    // (7, 6), and digit 9, which is 12 x 5, covers (40, 40) to (51, 44).
    PutSpriteFrame(9045, 0, 2, 3);
    DrawSpriteFrame(9079, 9, 40, 40);
    EXPECT_EQ(g.At(2, 3), 7);
    EXPECT_EQ(g.At(7, 6), 7);
    EXPECT_EQ(g.At(40, 40), 109);
    EXPECT_EQ(g.At(51, 44), 109);
}

TEST_F(SpriteDrawing, PanelWashAndFrameAct)
{
    Frame f(40, 40, 0x7FFF);
    // The grown rectangle is 10 + 16 = 26 wide, an even number, so the wash leaves no unpainted
    // last column. The loop accepts just two colours, so it also requires that the frame act
    // leaves no pixel of colour 7 here; the act is checked through PanelAct instead.
    DrawPanel(12, 12, 10, 8, PAINT_WASH, 0, 0, 0);
    // The wash covers the rectangle grown by 8 on every side: (4, 4)-(30, 28).
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool in = x >= 4 && x < 30 && y >= 4 && y < 28;
            ASSERT_EQ(f.At(x, y), in ? 0x4E73 : 0x7FFF) << x << "," << y;
        }
    // The frame comes from act 9011's sprite set.
    EXPECT_EQ(PanelAct.act, 9011u);
    EXPECT_EQ(PanelAct.qq, 0);
    EXPECT_EQ(PanelAct.spriteId, 9045);
}

// A map archive: 100 bytes of something else, then the map record with its
// packed pictures.
class MapPictures : public ::testing::Test {
protected:
    // The kernel is bound to a 5-6-5 target while the test pictures are made as 5-5-5, so loading
    // has to convert them. The count of live blocks is taken before any picture is built, as the
    // baseline for TearDown.
    void SetUp() override
    {
        DrawKernelInitRaw(scratch, 4, 4, 8, LAYOUT_565);
        memset(MapPictureDir, 0, sizeof MapPictureDir);
        liveBefore = MemLiveCount();
    }
    void TearDown() override
    {
        // The archive is closed before the directory member deletes the file.
        MapArchiveFile.Close();
        memset(MapPictureDir, 0, sizeof MapPictureDir);
        MapRecordBase = 0;
        // Checks every test for leaks, so a test must free each picture it loads, and the helpers
        // must free what the packer and the codec hand out.
        EXPECT_EQ(MemLiveCount(), liveBefore);
    }
    // Adds picture n (packed with LZO) to the record.
    void Add(int n, const std::vector<uint8_t>& unpacked)
    {
        uint32_t packedLength = 0;
        uint8_t* packed = LzoPack(unpacked.data(), (uint32_t)unpacked.size(), &packedLength);
        ASSERT_NE(packed, nullptr);
        // The directory has three rows: offset from the start of the record, packed length,
        // unpacked length. The offset is taken before the append, while the record's size is still
        // the start of the new picture.
        MapPictureDir[0][n] = (uint32_t)record.size();
        MapPictureDir[1][n] = packedLength;
        MapPictureDir[2][n] = (uint32_t)unpacked.size();
        record.insert(record.end(), packed, packed + packedLength);
        MEM_FREE(packed);
    }
    // Call it after the last Add, since the file is a snapshot of the record. MapRecordBase is set
    // to the 100 filler bytes, so a picture with offset 0 is read from file byte 100.
    void Write()
    {
        std::vector<uint8_t> file(100 + record.size(), 0xEE);
        if (!record.empty()) memcpy(file.data() + 100, record.data(), record.size());
        ASSERT_TRUE(datakit::WriteFile(dir.File("HUGE.lmf"), file));
        MapRecordBase = 100;
        ASSERT_EQ(MapArchiveFile.Open(dir.File("HUGE.lmf").c_str(), OPEN_EXISTING, GENERIC_READ), 1);
    }
    // The SpriteFrame belongs to the caller and only its image is on the heap. Clearing the
    // pointer makes a second call do nothing.
    static void Free(SpriteFrame* f)
    {
        if (f->image) MEM_FREE(f->image);
        f->image = nullptr;
    }
    // Pixels of the loaded picture, decoded.
    static std::vector<uint16_t> Pixels(const SpriteFrame& f)
    {
        int w = 0, h = 0, d = 0;
        uint16_t* raw = (uint16_t*)DecodeRle(f.image, &w, &h, &d);
        std::vector<uint16_t> out;
        // A failed decode gives an empty vector, which then differs from any expected picture.
        if (raw) {
            out.assign(raw, raw + (size_t)w * h);
            MEM_FREE(raw);
        }
        return out;
    }

    TempDir dir;
    std::vector<uint8_t> record;
    // The drawing target of the fixture: 4 x 4 pixels with a pitch of 8 bytes. It is a member so
    // that it lives as long as the test that has the kernel bound to it.
    uint16_t scratch[16] = {};
    int liveBefore = 0;
};

// The same seed gives the same pixels on each run. Values are kept to 15 bits, and the two listed
// ones are drawn again until another comes up.
std::vector<uint16_t> NoisePixels(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint16_t> px(n);
    for (auto& p : px) {
        do p = (uint16_t)(rng() & 0x7FFF);
        while (p == 0x026B || p == 0x319F);
    }
    return px;
}

// Copies the encoded picture into a vector and frees the encoder's block at once, which keeps the
// live count of the fixture balanced.
std::vector<uint8_t> Rle(const void* pixels, int w, int h, int depth)
{
    int bytes = 0;
    uint8_t* rle = (uint8_t*)EncodeRle(pixels, &bytes, w, h, depth);
    std::vector<uint8_t> out(rle, rle + bytes);
    MEM_FREE(rle);
    return out;
}

TEST_F(MapPictures, SixteenBitAndPalettedPictures)
{
    // Random pixels in one row: a picture that packs larger than it is.
    const int w = 300, h = 1;
    std::vector<uint16_t> noise;
    // Tries seeds until one packs to more bytes than it started with. This covers a loader that
    // must not assume the packed size is the smaller one. If no seed did, the assertion after Add
    // would stop the test.
    for (uint32_t seed = 1; seed < 64; ++seed) {
        noise = NoisePixels(w * h, seed);
        std::vector<uint8_t> rle = Rle(noise.data(), w, h, 16);
        uint32_t packedLength = 0;
        uint8_t* packed = LzoPack(rle.data(), (uint32_t)rle.size(), &packedLength);
        MEM_FREE(packed);
        if (packedLength > rle.size()) break;
    }
    Add(3, Rle(noise.data(), w, h, 16));
    ASSERT_GT(MapPictureDir[1][3], MapPictureDir[2][3]);

    std::vector<uint8_t> indices(w * h);
    // The indices stay within a byte: i % 251 + 4 gives 4..254, and every seventh pixel uses 2.
    for (int i = 0; i < w * h; ++i) indices[i] = (uint8_t)(i % 7 == 1 ? 2 : i % 251 + 4);
    std::vector<uint16_t> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = (uint16_t)(i * 97 & 0x7FFF);
    // A paletted picture is 256 colours of two bytes, low byte first, followed by the 8-bit
    // run-length data. That puts the picture itself at byte 512.
    std::vector<uint8_t> paletted(512);
    for (int i = 0; i < 256; ++i) {
        paletted[2 * i] = (uint8_t)palette[i];
        paletted[2 * i + 1] = (uint8_t)(palette[i] >> 8);
    }
    const std::vector<uint8_t> rle8 = Rle(indices.data(), w, h, 8);
    paletted.insert(paletted.end(), rle8.begin(), rle8.end());
    // 767 is the last slot of the table, so this also covers its upper end.
    Add(767, paletted);
    // Saved before loading, because the loader writes the number of bytes it read back into this
    // entry.
    const uint32_t packed3 = MapPictureDir[1][3];
    Write();

    SpriteFrame f{};
    ASSERT_EQ(LoadMapPicture(3, &f), 1);
    EXPECT_EQ(f.width, w);
    EXPECT_EQ(f.height, h);
    EXPECT_EQ(MapPictureDir[1][3], packed3);   // the bytes actually read
    std::vector<uint16_t> expect = noise;
    // The source colours are 5-5-5, so the expected pixels go through the same conversion to the
    // target's layout as the loaded ones.
    ConvertPixels(expect.data(), (int)expect.size());
    EXPECT_EQ(Pixels(f), expect);
    Free(&f);

    ASSERT_EQ(LoadMapPicture(767, &f), 1);
    EXPECT_EQ(f.width, w);
    EXPECT_EQ(f.height, h);
    expect.assign(w * h, 0);
    // The palette is applied first and the conversion second, as the palette entries are 5-5-5
    // colours too.
    for (int i = 0; i < w * h; ++i) expect[i] = palette[indices[i]];
    ConvertPixels(expect.data(), (int)expect.size());
    EXPECT_EQ(Pixels(f), expect);
    Free(&f);
}

// Each kind of damage must give a return of 0 and a null image, and must leave the archive usable
// for the next load. The leak check in TearDown also covers the blocks a failed load had already
// taken.
TEST_F(MapPictures, DamagedEntriesGiveNoPicture)
{
    const std::vector<uint16_t> noise = NoisePixels(16 * 4, 9);
    const std::vector<uint8_t> rle = Rle(noise.data(), 16, 4, 16);
    Add(0, rle);
    Add(1, rle);
    Add(2, std::vector<uint8_t>(rle.size(), 0x55));   // packs fine, is no picture
    std::vector<uint8_t> broken = rle;
    broken[8] = 0x00;   // a row header that lies
    broken[9] = 0x7F;
    // The damage is done before packing, so this entry unpacks without error and can be rejected
    // only by a check of the picture data.
    Add(4, broken);
    const uint32_t junkAt = (uint32_t)record.size();
    record.insert(record.end(), 64, 0xFF);   // bytes that are no LZO stream
    Write();
    const uint32_t good[3] = {MapPictureDir[0][1], MapPictureDir[1][1], MapPictureDir[2][1]};

    struct Case {
        const char* what;
        int number;
        uint32_t offset, packed, unpacked;
    };
    // Offsets count from the start of the record, so its size is the end of the file in the same
    // terms. Starting at fileEnd - 4 leaves four bytes to read.
    const uint32_t fileEnd = (uint32_t)record.size();
    const Case cases[] = {
        {"number below the table", -1, 0, 0, 0},
        {"number past the table", 768, 0, 0, 0},
        {"no packed bytes", 1, good[0], 0, good[2]},
        {"packed bytes past the file", 1, fileEnd - 4, good[1], good[2]},
        {"offset far past the file", 1, 0xFFFFFF00u, good[1], good[2]},
        {"truncated packing", 1, good[0], good[1] - 6, good[2]},
        {"unpacked size too small", 1, good[0], good[1], good[2] / 2},
        {"huge unpacked size", 1, good[0], good[1], 0xFFFFFFF0u},
        {"no LZO data", 1, junkAt, 64, good[2]},
    };
    for (const Case& c : cases) {
        // Numbers -1 and 768 have no slot, so the table is written only for numbers inside it.
        if (c.number >= 0 && c.number < 768) {
            MapPictureDir[0][c.number] = c.offset;
            MapPictureDir[1][c.number] = c.packed;
            MapPictureDir[2][c.number] = c.unpacked;
        }
        SpriteFrame f{};
        f.image = (RleSprite*)this;   // must be cleared, never freed
        EXPECT_EQ(LoadMapPicture(c.number, &f), 0) << c.what;
        EXPECT_EQ(f.image, nullptr) << c.what;
        if (c.number == 1) {
            // Restores the good entry, including the packed length that the loader may have
            // changed.
            MapPictureDir[0][1] = good[0];
            MapPictureDir[1][1] = good[1];
            MapPictureDir[2][1] = good[2];
        }
    }
    SpriteFrame f{};
    EXPECT_EQ(LoadMapPicture(2, &f), 0);
    EXPECT_EQ(LoadMapPicture(4, &f), 0);
    // An intact picture still loads after all the failures before it.
    ASSERT_EQ(LoadMapPicture(0, &f), 1);
    Free(&f);
}

class TextFonts : public ::testing::Test {
protected:
    // A stand-alone glyph source that inks only the top-left pixel of a cell, so a test can read
    // the start of a glyph from a single pixel and needs no installed font.
    struct Dot : GlyphSource {
        int Render(uint8_t, uint8_t, int, int, int, uint8_t* cell) override
        {
            cell[0] = 1;
            return 1;
        }
    } dot;
    void SetUp() override { SetGlyphSource(&dot); }
    // The font code holds a pointer to the dot member, so it must be dropped before the fixture is
    // destroyed.
    void TearDown() override { SetGlyphSource(nullptr); }
};

TEST_F(TextFonts, CreateTextFontsSetsSizeAdvanceAndColours)
{
    cGrpFont font;
    const int table[][2] = {{20, 24}, {16, 18}, {12, 12}};
    for (auto [size, advance] : table) {
        // Both colours are set to something else first, to show that creating the fonts resets
        // them. The same font object serves all rounds, so the glyph count of 0 also shows that
        // the glyphs of the previous size are gone.
        font.SetBackColor(0x1234);
        font.SetEdgeColor(0x4321);
        CreateTextFonts(&font, 800, 600, size, "whatever");
        EXPECT_EQ(font.CellWidth(), size);
        EXPECT_EQ(font.Advance(), advance) << size;
        EXPECT_EQ(font.TargetRowLength(), 640);
        EXPECT_EQ(font.TargetHeight(), 480);
        EXPECT_EQ(font.BackColor(), FONT_NO_BACK);
        EXPECT_EQ(font.EdgeColor(), 0);
        EXPECT_EQ(font.GlyphCount(), 0);
        std::vector<uint16_t> frame(640 * 480, 0);
        font.DrawText(frame.data(), 0, 0, "AA", 9, FONT_PLAIN);
        // A Latin letter advances by half a cell, so the second A begins at 12, 9 and 6 for
        // advances 24, 18 and 12. Its dot must be there on the first row.
        EXPECT_EQ(frame[advance - advance / 2], 9);
    }
    font.Release();
    // A second release of the same font has to be harmless.
    font.Release();
}

}   // namespace
