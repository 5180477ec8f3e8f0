// A mode that does not fit its source, and a source that does not fit its
// blitter: PicPut refuses modes past the run-length and raw slots, the zoomed
// and indexed blitters refuse sources that are not run-length pictures of
// their depth, and a bad row table for SetDrawTarget is refused. Sources are
// exact-size heap copies, so that a read past one shows under the address
// sanitizer; without it the frames show what was drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "datakit/picture.h"
#include "ge/ge.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_zoom.h"
#include "graphics/reference.h"

namespace {

struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    const void* get() const { return bytes.get(); }
};
Block Exact(const void* data, size_t n)
{
    Block b;
    b.bytes.reset(new uint8_t[n]);
    std::memcpy(b.bytes.get(), data, n);
    b.size = n;
    return b;
}
template <class T>
Block Exact(const std::vector<T>& v)
{
    return Exact(v.data(), v.size() * sizeof(T));
}

// A run-length picture with no transparent pixels, in the display layout when 16-bit.
std::vector<uint8_t> OpaquePicture(uint32_t seed, int w, int h, int depth)
{
    datakit::PictureMix mix;
    mix.keyPercent = 0;
    mix.altPercent = 0;
    std::vector<uint8_t> b = datakit::EncodePicture(datakit::RandomPicture(seed, w, h, depth, mix));
    if (depth == 16) ConvertRle16(b.data(), nullptr, nullptr, nullptr);
    return b;
}

class Dispatch : public ::testing::Test {
protected:
    static constexpr int W = 64, H = 48;
    void SetUp() override
    {
        ASSERT_EQ(frame.Bind(565), 1);
        frame.FillRandom(3);
        PutPalette = nullptr;
        ZoomMask = nullptr;
        WaveAmplitude = 0;
        WavePhase = 0;
        SetZoom(0, 0, 1024, 1024);
        for (int i = 0; i < 256; ++i) palette[i] = (uint16_t)(0x0841 * (i & 31) + i);
    }
    void TearDown() override
    {
        PutPalette = nullptr;
        PutSource = nullptr;
        AlphaLevel = 0;
        RgbOffset = RgbOffsets{0, 0, 0};
    }
    // Puts the source with a fresh frame; whether the frame changed. The guard
    // must be intact either way.
    bool Drew(const void* source, const uint16_t* pal, int w, int h, uint32_t mode, int alpha = 8)
    {
        frame.FillRandom(3);
        const ref::Frame before = frame.Snapshot();
        PutSource = source;
        PutPalette = pal;
        AlphaLevel = alpha;
        RgbOffset = RgbOffsets{-3, 2, 5};
        uint32_t solid = 0x12341234u;
        PicPut(10, 10, w, h, mode, (uintptr_t)&solid);
        PutPalette = nullptr;
        EXPECT_EQ(frame.GuardDamage(), "") << std::hex << "mode 0x" << mode;
        return frame.Snapshot().px != before.px;
    }
    uint16_t* At(int x, int y) { return frame.Inner() + (size_t)y * frame.stride + x; }

    ref::GuardedFrame frame{W, H, 20};
    uint16_t palette[256];
};

TEST_F(Dispatch, RunLengthPictureWithARawSlotModeDrawsNothing)
{
    // Modes 0x40 and up would reach the raw slots, which read PutRawSource:
    // for a run-length picture PicPut never sets it, so it is stale.
    const Block pic = Exact(OpaquePicture(11, 6, 5, 16));
    const Block stale = Exact(std::vector<uint16_t>{0x1234});
    for (uint32_t mode : {0x40u, 0x41u, 0x44u, 0x45u, 0x48u, 0x54u, 0x7Cu, 0x7Fu}) {
        PutRawSource = stale.get();
        EXPECT_FALSE(Drew(pic.get(), nullptr, 6, 5, mode)) << std::hex << mode;
        EXPECT_EQ(AlphaLevel, 0) << "the normal path resets the one-shots";
        EXPECT_EQ(RgbOffset.b, 0);
    }
    EXPECT_TRUE(Drew(pic.get(), nullptr, 6, 5, PUT_COPY));
}

TEST_F(Dispatch, RawBitmapWithAZoomSlotModeDrawsNothing)
{
    // Raw modes 0x40..0x7F would reach slots 128..191: the zoomed blitters,
    // which take param for a pointer and walk the bitmap as runs.
    const Block raw = Exact(std::vector<uint16_t>(16, 0x0100));
    for (uint32_t mode = 0x40; mode <= 0x7F; ++mode) {
        EXPECT_FALSE(Drew(raw.get(), nullptr, 4, 4, mode)) << std::hex << mode;
        EXPECT_EQ(AlphaLevel, 0);
    }
    EXPECT_TRUE(Drew(raw.get(), nullptr, 4, 4, PUT_COPY));
}

TEST_F(Dispatch, ACallersRunLengthBitMustNameARunLengthPicture)
{
    std::vector<uint16_t> px(16, 0x0100);
    px[3] = 16;   // where a picture's depth word would be
    const Block raw = Exact(px);
    EXPECT_FALSE(Drew(raw.get(), nullptr, 4, 4, PUT_RLE | PUT_COPY));
    EXPECT_FALSE(Drew(raw.get(), palette, 4, 4, PUT_RLE | PUT_MIRROR));
    const Block pic = Exact(OpaquePicture(12, 6, 5, 16));
    EXPECT_TRUE(Drew(pic.get(), nullptr, 6, 5, PUT_RLE | PUT_COPY));
}

TEST_F(Dispatch, ZoomedAndIndexedSlotsTakeOnlyRunLengthPicturesOfTheirDepth)
{
    const Block raw16 = Exact(std::vector<uint16_t>(16, 0x0100));
    const Block raw8 = Exact(std::vector<uint8_t>(16, 0x40));
    // The magic, then no run-length depth word.
    const Block magic16 = Exact(std::vector<uint16_t>{0xFFFF, 4, 4, 0x1234, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100,
                                                      0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100});
    const Block rle16 = Exact(OpaquePicture(13, 6, 5, 16));
    const Block rle8 = Exact(OpaquePicture(14, 6, 5, 8));
    struct Case {
        const char* what;
        const Block* source;
        bool paletted;
        int w, h;
        uint32_t mode;
    };
    const Case refused[] = {
        {"4 x 4 raw, zoom", &raw16, false, 4, 4, PUT_ZOOM},
        {"4 x 4 raw, zoom add", &raw16, false, 4, 4, PUT_ZOOM | PUT_ADD},
        {"4 x 4 raw, zoom tint", &raw16, false, 4, 4, PUT_ZOOM | PUT_TINT},
        {"4 x 4 raw, zoom alpha", &raw16, false, 4, 4, PUT_ZOOM | PUT_ALPHA | PUT_MIRROR},
        {"4 x 4 raw, zoom solid", &raw16, false, 4, 4, PUT_ZOOM | PUT_SOLID},
        {"4 x 4 raw, zoom grey", &raw16, false, 4, 4, PUT_ZOOM | PUT_GREY | PUT_FLIP},
        {"4 x 4 raw, zoom sub", &raw16, false, 4, 4, PUT_ZOOM | PUT_SUB},
        {"4 x 4 raw with a palette, zoom", &raw8, true, 4, 4, PUT_ZOOM},
        {"magic without a depth, zoom", &magic16, false, 4, 4, PUT_ZOOM},
        {"8-bit picture, zoom", &rle8, false, 6, 5, PUT_ZOOM},
        {"4 x 4 raw bytes, indexed", &raw8, true, 4, 4, PUT_INDEXED},
        {"16-bit picture, indexed", &rle16, true, 6, 5, PUT_INDEXED | PUT_MIRROR},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(Drew(c.source->get(), c.paletted ? palette : nullptr, c.w, c.h, c.mode)) << c.what;
        EXPECT_EQ(AlphaLevel, 8) << "the zoom path keeps the one-shots: " << c.what;
    }
    // Their own pictures are drawn, the 16-bit one also while a palette is set.
    EXPECT_TRUE(Drew(rle16.get(), nullptr, 6, 5, PUT_ZOOM));
    EXPECT_TRUE(Drew(rle16.get(), palette, 6, 5, PUT_ZOOM | PUT_MIRROR));
    EXPECT_TRUE(Drew(rle8.get(), palette, 6, 5, PUT_INDEXED));
}

TEST_F(Dispatch, ZoomedAndIndexedWalksStopAtThePicturesHeight)
{
    // Rows past the header's height are not the picture's, whatever follows.
    for (int depth : {16, 8}) {
        std::vector<uint8_t> bytes = OpaquePicture(15, 6, 5, depth);
        bytes[4] = 2;   // height 2 of the 5 rows stored
        const Block pic = Exact(bytes);
        frame.FillRandom(3);
        const ref::Frame before = frame.Snapshot();
        PutSource = pic.get();
        PutPalette = depth == 8 ? palette : nullptr;
        PicPut(10, 10, 6, 5, depth == 8 ? PUT_INDEXED : PUT_ZOOM, 0);
        PutPalette = nullptr;
        const ref::Frame after = frame.Snapshot();
        for (int y = 10; y < 15; ++y) {
            bool changed = false;
            for (int x = 10; x < 16; ++x) changed |= after.px[(size_t)y * W + x] != before.px[(size_t)y * W + x];
            EXPECT_EQ(changed, y < 12) << "depth " << depth << " row " << y;
        }
    }
}

TEST_F(Dispatch, SmallRawBitmapsStartingWithTheMagicAreDrawnRaw)
{
    // Four pixels hold the magic and the depth word, and 0x9ABC is no depth.
    const std::vector<uint16_t> px = {0xFFFF, 0x1234, 0x5678, 0x9ABC};
    const int sizes[][2] = {{2, 2}, {4, 1}, {1, 4}};
    for (auto& s : sizes) {
        const Block raw = Exact(px);
        frame.FillRandom(3);
        PutSource = raw.get();
        PicPut(10, 10, s[0], s[1], PUT_COPY, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(*At(10 + i % s[0], 10 + i / s[0]), px[i]) << s[0] << "x" << s[1] << " pixel " << i;
        EXPECT_EQ(frame.GuardDamage(), "");
    }
    // A run-length picture of that size is still one.
    for (auto& s : sizes) {
        const std::vector<uint8_t> bytes = OpaquePicture(16, s[0], s[1], 16);
        const Block pic = Exact(bytes);
        frame.FillRandom(3);
        PutSource = pic.get();
        PicPut(10, 10, s[0], s[1], PUT_COPY, 0);
        int probe = -1;
        ASSERT_TRUE(ProbeRle(pic.get(), 0, 0, &probe));
        EXPECT_EQ(*At(10, 10), probe) << s[0] << "x" << s[1];
    }
}

TEST_F(Dispatch, DrawTargetRowsMustStayInsideTheDestination)
{
    const int pitch = frame.PitchBytes();
    std::vector<int> line(H);
    auto Line = [&](int first, int step) {
        for (int i = 0; i < H; ++i) line[i] = first + i * step;
        return line.data();
    };
    struct Case {
        const char* what;
        std::vector<int> rows;
        int pitch;
    };
    std::vector<int> gap(Line(0, pitch), Line(0, pitch) + H);
    gap[5] += pitch;
    const Case refused[] = {
        {"rows below the destination",
         std::vector<int>(Line((H + 40) * pitch, pitch), Line((H + 40) * pitch, pitch) + 4), pitch},
        {"a row above it", std::vector<int>(Line(-pitch, pitch), Line(-pitch, pitch) + 4), pitch},
        {"a table with a gap", gap, pitch},
        {"rows wider apart than the destination's, carried on", std::vector<int>{0, 2 * pitch, 4 * pitch}, 2 * pitch},
        {"rows between pixels", std::vector<int>(Line(1, pitch), Line(1, pitch) + 4), pitch},
        {"an odd pitch", std::vector<int>(Line(0, pitch - 1), Line(0, pitch - 1) + 4), pitch - 1},
    };
    const ClipRectangle clip = ClipRect;
    const Block raw16x4 = Exact(std::vector<uint16_t>(16 * 4, 0x0F0F));
    for (const Case& c : refused) {
        EXPECT_EQ(SetDrawTarget(c.rows.data(), 16, (int)c.rows.size(), c.pitch), 0) << c.what;
        // A put in the target's first rows lands in the frame's.
        frame.FillRandom(3);
        PutSource = raw16x4.get();
        PicPut(0, 0, 16, 4, PUT_COPY, 0);
        ASSERT_EQ(frame.GuardDamage(), "") << c.what;
        EXPECT_EQ(*At(15, 3), 0x0F0F) << c.what;
        EXPECT_EQ(ScreenPitch, pitch) << c.what;
        EXPECT_EQ(ClipRect.width, clip.width) << c.what;
        int moved = 0;
        for (int i = 0; i < H; ++i) moved += RowOffsets[i] != i * pitch;
        ASSERT_EQ(moved, 0) << c.what;
    }
    EXPECT_EQ(SetDrawTarget(nullptr, 16, 4, pitch), 0);

    // Bottom up is inside: row 0 is the destination's last row.
    ASSERT_EQ(SetDrawTarget(Line((H - 1) * pitch, -pitch), W, H, -pitch), 1);
    frame.FillRandom(3);
    const Block raw = Exact(std::vector<uint16_t>{1, 2, 3, 4});
    PutSource = raw.get();
    PicPut(3, 0, 2, 2, PUT_COPY, 0);
    EXPECT_EQ(*At(3, H - 1), 1);
    EXPECT_EQ(*At(4, H - 1), 2);
    EXPECT_EQ(*At(3, H - 2), 3);
    EXPECT_EQ(frame.GuardDamage(), "");
    ASSERT_EQ(frame.Bind(565), 1);
}

}   // namespace
