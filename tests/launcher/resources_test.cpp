// The program's own resources are whole pictures and playable waves.
#include <gtest/gtest.h>
#include "platform/audio.h"
#include "platform/resources.h"

// Checks the built-in resources through the same lookups the program uses: waves must parse as
// 16-bit mono PCM of a sensible length, and pictures must have their fixed sizes and enough opaque
// pixels. Numbers that name no such resource must fail visibly.
TEST(Resources, WavesParseAsShortMonoPcm)
{
    for (int id : {RES_WAVE_CLICK, RES_WAVE_JINGLE}) {
        size_t size = 0;
        const uint8_t* w = ResourceWave(id, &size);
        ASSERT_NE(w, nullptr) << id;
        WavInfo info;
        const char* error = nullptr;
        ASSERT_EQ(ParseWav(w, size, &info, &error), 1) << id;
        EXPECT_EQ(info.formatTag, 1);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.bits, 16);
        EXPECT_GT(info.dataSize, 1000u);
        // Rate times 2 bytes per sample times 2 seconds: at 22050 Hz the limit would be 88200
        // bytes.
        EXPECT_LT(info.dataSize, (size_t)info.rate * 2 * 2);   // under two seconds
    }
    // Starts at a value other than 0 to prove that a failed lookup writes the size.
    size_t size = 7;
    EXPECT_EQ(ResourceWave(121, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(Resources, PicturesHaveTheirSizes)
{
    struct Case {
        int id, w, h;
    };
    for (Case c : {Case{RES_BITMAP_LAUNCHER, 308, 146}, Case{RES_CURSOR, 32, 32}, Case{RES_ICON, 32, 32}}) {
        ResourceImage img;
        ASSERT_TRUE(ResourcePicture(c.id, &img)) << c.id;
        EXPECT_EQ(img.width, c.w);
        EXPECT_EQ(img.height, c.h);
        ASSERT_NE(img.pixels, nullptr);
        int opaque = 0;
        // Alpha is the top byte; counting fully opaque pixels catches a picture of the right size
        // that is blank.
        for (int i = 0; i < img.width * img.height; ++i) opaque += (img.pixels[i] >> 24) == 0xFF;
        EXPECT_GT(opaque, 40) << c.id;
    }
    // The cursor's tip is its hot spot.
    ResourceImage cursor;
    ResourcePicture(RES_CURSOR, &cursor);
    EXPECT_EQ(cursor.pixels[0] >> 24, 0xFFu);
    ResourceImage none;
    EXPECT_FALSE(ResourcePicture(130, &none));
}
