// The pixel layout table: masks, shifts, halving masks, keys, converters.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "platform/display.h"

namespace {

// One row is the complete expected result for one layout. raw holds the channel masks as the
// surface reports them, and masks holds them cut to five bits: in 565 green goes from 0x07E0 to
// 0x07C0, so its shift is 6 and not 5.
struct LayoutCase {
    int code;
    uint32_t raw[3];
    uint32_t masks[3];
    uint32_t shifts[3];
    // Entry k keeps the bits that stay inside their own channel after a right shift by k. For 555
    // and k = 1 each channel keeps four bits, 01111 01111 01111 = 0x3DEF; after five shifts
    // nothing is left.
    uint32_t half[5];   // HalfMask[1..5], low half
    // The stored key 0x026B (red 0, green 19, blue 11) in this layout, repeated in both halves.
    // For 565 that is 19 << 6 | 11 = 0x04CB.
    uint32_t colorKey;
    uint32_t white;   // MakeColor(31, 31, 31)
};

const LayoutCase kCases[] = {
    {555,
     {0x7C00, 0x03E0, 0x001F},
     {0x7C00, 0x03E0, 0x001F},
     {10, 5, 0},
     {0x3DEF, 0x1CE7, 0x0C63, 0x0421, 0},
     0x026B026B,
     0x7FFF7FFF},
    {556,
     {0xF800, 0x07C0, 0x003F},
     {0xF800, 0x07C0, 0x003E},
     {11, 6, 1},
     {0x7BDE, 0x39CE, 0x18C6, 0x0842, 0},
     0x04D604D6,
     0xFFFEFFFE},
    {565,
     {0xF800, 0x07E0, 0x001F},
     {0xF800, 0x07C0, 0x001F},
     {11, 6, 0},
     {0x7BCF, 0x39C7, 0x18C3, 0x0841, 0},
     0x04CB04CB,
     0xFFDFFFDF},
    {655,
     {0xFC00, 0x03E0, 0x001F},
     {0xF800, 0x03E0, 0x001F},
     {11, 5, 0},
     {0x79EF, 0x38E7, 0x1863, 0x0821, 0},
     0x026B026B,
     0xFBFFFBFF},
};

// Holds no state, because the kernel keeps its table in globals. A test has to initialise the
// kernel before it reads any of them, or it sees the values of an earlier case.
class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, DetectionBuildsTheTable)
{
    const LayoutCase& c = GetParam();
    std::vector<uint16_t> pixels(64 * 32);
    // The pitch is in bytes: 64 pixels of two bytes give 128.
    ASSERT_EQ(DrawKernelInitRaw(pixels.data(), 64, 32, 128, c.code), 1);
    EXPECT_EQ(DisplayLayout, c.code);
    uint32_t r, g, b;
    GetPixelMasks(&r, &g, &b);
    EXPECT_EQ(r, c.raw[0]);
    EXPECT_EQ(g, c.raw[1]);
    EXPECT_EQ(b, c.raw[2]);
    EXPECT_EQ(RedMask, c.masks[0]);
    EXPECT_EQ(GreenMask, c.masks[1]);
    EXPECT_EQ(BlueMask, c.masks[2]);
    EXPECT_EQ(NotGreenMask, ~c.masks[1]);
    EXPECT_EQ(RedShift, c.shifts[0]);
    EXPECT_EQ(GreenShift, c.shifts[1]);
    EXPECT_EQ(BlueShift, c.shifts[2]);
    EXPECT_EQ(RedUnit, 1u << c.shifts[0]);
    EXPECT_EQ(GreenUnit, 1u << c.shifts[1]);
    EXPECT_EQ(BlueUnit, 1u << c.shifts[2]);
    // HalfMask counts from 1 and half from 0. The low half is repeated in the high one, so a
    // single 32-bit AND serves two pixels: 0x3DEF becomes 0x3DEF3DEF.
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(HalfMask[k], c.half[k - 1] | c.half[k - 1] << 16) << "k=" << k;
    EXPECT_EQ(ColorKey, c.colorKey);
    // These five values are the same in all four layouts. ColorKeyRaw stays in its stored 5-5-5
    // form, while ColorKey follows the display.
    EXPECT_EQ(ColorKeyRaw, 0x026Bu);
    EXPECT_EQ(AltColorKey, 0x319Fu);
    EXPECT_EQ(RleMagic, 0xFFFFu);
    EXPECT_EQ(KeyIndex8, 1u);
    EXPECT_EQ(AltKeyIndex8, 3u);
    EXPECT_EQ(MakeColor(31, 31, 31), c.white);
    // A level past 31 loses its high bit and wraps to 0; it does not saturate as the level tables
    // below do.
    EXPECT_EQ(MakeColor(32, 0, 0), 0u);
    EXPECT_EQ(MakeColor(32, 0, 0), MakeColor(0, 0, 0));
    EXPECT_EQ(ScreenPitch, 128);
    EXPECT_EQ(ScreenWidth, 64);
    EXPECT_EQ(ScreenHeight, 32);

    // Level tables clamp sums and differences.
    for (const LevelTable* t : {&RedLevels, &GreenLevels, &BlueLevels}) {
        const uint32_t unit = t == &RedLevels ? RedUnit : t == &GreenLevels ? GreenUnit : BlueUnit;
        const uint32_t mask = t == &RedLevels ? RedMask : t == &GreenLevels ? GreenMask : BlueMask;
        // Two levels of 0..31 differ by at least -31 and add up to at most 62, so the indexes -32
        // and 63 checked here enclose every such result.
        EXPECT_EQ((*t)[-32], 0u);
        EXPECT_EQ((*t)[-1], 0u);
        EXPECT_EQ((*t)[0], 0u);
        EXPECT_EQ((*t)[17], 17 * unit);
        EXPECT_EQ((*t)[31], 31 * unit);
        // Holds only because the mask is cut to five bits: for 565 green, 31 * 0x40 = 0x07C0,
        // whereas the reported 0x07E0 would need a sixth bit.
        EXPECT_EQ((*t)[31], mask);
        EXPECT_EQ((*t)[32], mask);
        EXPECT_EQ((*t)[63], mask);
    }

    // Every converted pixel keeps five bits a channel: nothing outside the masks.
    for (uint32_t p = 0; p < 0x8000; ++p) {
        uint16_t v = (uint16_t)p;
        // Converts in place, so p keeps the 5-5-5 original from which the expected levels are
        // taken.
        ConvertPixels(&v, 1);
        ASSERT_EQ(v & ~(RedMask | GreenMask | BlueMask), 0u) << std::hex << p;
        ASSERT_EQ(((v & RedMask) >> RedShift), (p >> 10) & 31) << std::hex << p;
        ASSERT_EQ(((v & GreenMask) >> GreenShift), (p >> 5) & 31) << std::hex << p;
        ASSERT_EQ(((v & BlueMask) >> BlueShift), p & 31) << std::hex << p;
    }

    // A second detection gives the same values.
    const uint32_t key = ColorKey, half2 = HalfMask[2];
    // Catches any value derived from its own previous result. In 565 a key converted twice would
    // go from 0x04CB to 0x098B.
    ASSERT_EQ(DrawKernelInitRaw(pixels.data(), 64, 32, 128, c.code), 1);
    EXPECT_EQ(ColorKey, key);
    EXPECT_EQ(HalfMask[2], half2);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "L" + std::to_string(info.param.code); });

TEST(Layout, ConverterExamplesAndRoundTrip)
{
    std::vector<uint16_t> px(8 * 8);
    // White shows the bit each layout leaves clear: bit 0 in 556, bit 5 in 565 and bit 10 in 655.
    const struct {
        int code;
        uint16_t white;
    } ex[] = {{555, 0x7FFF}, {556, 0xFFFE}, {565, 0xFFDF}, {655, 0xFBFF}};
    for (auto e : ex) {
        ASSERT_EQ(DrawKernelInitRaw(px.data(), 8, 8, 16, e.code), 1);
        uint16_t v = 0x7FFF;
        ConvertPixels(&v, 1);
        EXPECT_EQ(v, e.white) << e.code;
    }
    ASSERT_EQ(DrawKernelInitRaw(px.data(), 8, 8, 16, 565), 1);
    uint16_t back = 0xFFDF;
    ConvertPixelsBack(&back, 1);
    EXPECT_EQ(back, 0x7FFF);

    // Only these two layouts can make the round trip, since back conversion does nothing in the
    // other two.
    for (int code : {555, 565}) {
        ASSERT_EQ(DrawKernelInitRaw(px.data(), 8, 8, 16, code), 1);
        std::vector<uint16_t> all(0x8000);
        for (int i = 0; i < 0x8000; ++i) all[i] = (uint16_t)i;
        ConvertPixels(all.data(), (int)all.size());
        ConvertPixelsBack(all.data(), (int)all.size());
        for (int i = 0; i < 0x8000; ++i) ASSERT_EQ(all[i], i) << code;
    }
    // 5-6-5 drops bit 15 of a stored pixel; 5-5-5 keeps it.
    ASSERT_EQ(DrawKernelInitRaw(px.data(), 8, 8, 16, 565), 1);
    uint16_t high = 0x8000;
    ConvertPixels(&high, 1);
    EXPECT_EQ(high, 0);
    // Back conversion leaves 5-5-6 and 6-5-5 pixels as they are.
    for (int code : {556, 655}) {
        ASSERT_EQ(DrawKernelInitRaw(px.data(), 8, 8, 16, code), 1);
        uint16_t v = 0x1234;
        ConvertPixelsBack(&v, 1);
        EXPECT_EQ(v, 0x1234);
    }
}

TEST(Layout, NullSurfaceSelects555AndKeepsTheScreen)
{
    std::vector<uint16_t> px(32 * 16);
    // Starting from 565 makes the change visible: 555 afterwards can only come from the null call.
    ASSERT_EQ(DrawKernelInitRaw(px.data(), 32, 16, 64, 565), 1);
    ASSERT_EQ(DetectPixelFormatDesc(nullptr), 1);
    EXPECT_EQ(DisplayLayout, LAYOUT_555);
    EXPECT_EQ(ColorKey, 0x026B026Bu);
    EXPECT_EQ(ScreenPitch, 64);
    EXPECT_EQ(ScreenWidth, 32);
    EXPECT_EQ(ScreenHeight, 16);
    // Shows that the converter was switched along with the masks; the one for 565 would turn this
    // into 0xFFDF.
    uint16_t v = 0x7FFF;
    ConvertPixels(&v, 1);
    EXPECT_EQ(v, 0x7FFF);
    EXPECT_EQ(DetectPixelFormat(nullptr), 1);
    EXPECT_EQ(ScreenPitch, 64);
}

TEST(Layout, SurfaceDetectionAndLockFailure)
{
    for (int code : {555, 556, 565, 655}) {
        Surface* s = Surface::Create(48, 20, FormatOfLayout(code));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(DetectPixelFormat(s), 1);
        EXPECT_EQ(DisplayLayout, code);
        EXPECT_EQ(ScreenPitch, 96);
        EXPECT_EQ(ScreenWidth, 48);
        EXPECT_EQ(ScreenHeight, 20);
        s->Release();
    }
    // A lock that fails changes nothing: neither the layout nor the screen.
    Surface* s = Surface::Create(48, 20, FormatOfLayout(565));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(DetectPixelFormat(s), 1);
    // Differs from the bound surface in both size and layout, so even a partial update would show
    // up below.
    Surface* other = Surface::Create(30, 10, FormatOfLayout(555));
    other->FailNextLocks(1);
    const uint32_t key = ColorKey;
    EXPECT_EQ(DetectPixelFormat(other), 0);
    EXPECT_EQ(DisplayLayout, LAYOUT_565);
    EXPECT_EQ(ColorKey, key);
    EXPECT_EQ(ScreenWidth, 48);
    // The failing call before used up the count, so it is set again for each call that must fail.
    // The later DrawKernelInit succeeds because none is pending.
    other->FailNextLocks(1);
    EXPECT_EQ(DrawKernelInit(other), 0);
    EXPECT_EQ(ScreenWidth, 48);
    // DrawKernelInit binds the geometry and the table but leaves FramePixels.
    uint16_t* kept = FramePixels;
    ASSERT_EQ(DrawKernelInit(other), 1);
    EXPECT_EQ(FramePixels, kept);
    EXPECT_EQ(ClipRect.width, 30);
    EXPECT_EQ(ClipRect.height, 10);
    // Row offsets are in bytes: 30 pixels make a pitch of 60, so the last of the ten rows starts
    // at 540.
    EXPECT_EQ(RowOffsets[9], 9 * 60);
    uint16_t* p = LockSurface(other);
    EXPECT_EQ(p, other->Pixels());
    UnlockSurface(other, p);
    other->FailNextLocks(1);
    EXPECT_EQ(LockSurface(other), nullptr);
    s->Release();
    other->Release();
    // More rows than RowOffsets holds: refused before anything changes.
    Surface* tall = Surface::Create(4, kMaxRows + 1, FormatOfLayout(555));
    ASSERT_NE(tall, nullptr);
    const int width = ScreenWidth;
    EXPECT_EQ(DrawKernelInit(tall), 0);
    EXPECT_EQ(ScreenWidth, width);
    // Here null is an error, unlike in DetectPixelFormat, which accepts it and selects 555.
    EXPECT_EQ(DrawKernelInit(nullptr), 0);
    tall->Release();
}

TEST(Layout, UnknownMasksAreTakenAs555ByName)
{
    std::vector<uint16_t> px(16);
    // Must come first: it installs the 555 converter, which the last checks expect to find still
    // in place.
    ASSERT_EQ(DrawKernelInitRaw(px.data(), 4, 4, 8, 555), 1);
    PixelSurfaceDesc d;
    d.pixels = px.data();
    d.pitch = 8;
    d.width = 4;
    d.height = 4;
    // These are the 565 masks with red and blue exchanged, so each mask is plausible alone but the
    // set matches no layout.
    d.redMask = 0x001F;
    d.greenMask = 0x07E0;
    d.blueMask = 0xF800;   // blue high: not one of the four
    EXPECT_EQ(DetectPixelFormatDesc(&d), 1);
    EXPECT_EQ(DisplayLayout, LAYOUT_555);
    uint16_t v = 0x1234;
    ConvertPixels(&v, 1);
    // The 565 converter would have given 0x2454 (levels 4, 17, 20), so an unchanged value proves
    // which converter is active.
    EXPECT_EQ(v, 0x1234);           // the converter of the previous detection stays
    EXPECT_EQ(BlueMask, 0xF800u);   // untrimmed
}

}   // namespace
