// The 80 x 60 thumbnail: taken from a known frame, and drawn back clipped.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "menu/GeSaveLoad.h"

namespace {

// A 5:6:5 pixel of the frame at (x, y), green's low bit clear.
uint16_t FramePixel(int x, int y)
{
    return (uint16_t)(((x * 7 + y) & 0x1F) << 11 | ((x + 3 * y) & 0x1F) << 6 | ((x ^ y) & 0x1F));
}
// Its stored 5:5:5 form: red and green move down one bit, blue stays.
uint16_t Stored(uint16_t v) { return (uint16_t)(((v & 0xFFC0) >> 1) | (v & 0x1F)); }

TEST(Thumbnail, EveryEighthPixelOfEveryEighthRowInStoredForm)
{
    std::vector<uint16_t> frame(704 * 480);
    PixelSurfaceDesc d;
    d.pixels = frame.data();
    d.pitch = 704 * 2;
    d.width = 640;
    d.height = 480;
    d.redMask = 0xF800;
    d.greenMask = 0x07E0;
    d.blueMask = 0x001F;
    ASSERT_EQ(DetectPixelFormatDesc(&d), 1);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 704; ++x) frame[y * 704 + x] = FramePixel(x, y);
    std::vector<uint16_t> out(80 * 60, 0xDEAD);
    SampleThumbnail(frame.data(), 704, out.data());
    EXPECT_EQ(out[0], Stored(FramePixel(0, 0)));
    EXPECT_EQ(out[1], Stored(FramePixel(8, 0)));
    EXPECT_EQ(out[80], Stored(FramePixel(0, 8)));
    EXPECT_EQ(out[4799], Stored(FramePixel(632, 472)));
    for (int j = 0; j < 60; ++j)
        for (int i = 0; i < 80; ++i) ASSERT_EQ(out[j * 80 + i], Stored(FramePixel(8 * i, 8 * j))) << i << "," << j;
    // A row narrower than the frame is refused.
    std::vector<uint16_t> untouched(80 * 60, 0xBEEF);
    SampleThumbnail(frame.data(), 639, untouched.data());
    EXPECT_EQ(untouched[0], 0xBEEF);
}

TEST(Thumbnail, DrawnRowByRowAndClippedToTheFrame)
{
    // A 100 x 70 frame with a guard row after it.
    const int w = 100, h = 70;
    std::vector<uint16_t> frame(w * (h + 1), 0x1111);
    PixelSurfaceDesc d;
    d.pixels = frame.data();
    d.pitch = w * 2;
    d.width = w;
    d.height = h;
    d.redMask = 0x7C00;
    d.greenMask = 0x03E0;
    d.blueMask = 0x001F;
    ASSERT_EQ(DetectPixelFormatDesc(&d), 1);
    uint16_t* savedFrame = FramePixels;
    FramePixels = frame.data();
    std::vector<uint16_t> pic(80 * 60);
    for (int i = 0; i < 80 * 60; ++i) pic[i] = (uint16_t)(i + 1);
    DrawThumbnail(pic.data(), 5, 3);
    EXPECT_EQ(frame[3 * w + 5], 1);
    EXPECT_EQ(frame[3 * w + 84], 80);
    EXPECT_EQ(frame[62 * w + 84], 4800);
    EXPECT_EQ(frame[3 * w + 4], 0x1111);
    EXPECT_EQ(frame[2 * w + 5], 0x1111);
    EXPECT_EQ(frame[63 * w + 5], 0x1111);
    // Partly outside: only the frame's pixels change.
    DrawThumbnail(pic.data(), 50, 40);
    EXPECT_EQ(frame[40 * w + 50], 1);
    EXPECT_EQ(frame[69 * w + 99], (uint16_t)(29 * 80 + 49 + 1));
    for (int x = 0; x < w; ++x) ASSERT_EQ(frame[h * w + x], 0x1111) << x;
    DrawThumbnail(pic.data(), -30, -20);
    EXPECT_EQ(frame[0], (uint16_t)(20 * 80 + 30 + 1));
    DrawThumbnail(nullptr, 0, 0);
    EXPECT_EQ(frame[0], (uint16_t)(20 * 80 + 30 + 1));
    FramePixels = savedFrame;
}

}   // namespace
