// The demo's fight menu pictures as datakit writes them, read back through
// the act and sprite packs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "datakit/demo.h"
#include "ge/SGDraw2D.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/qhv.h"

namespace {

// act and qq select the picture; w and h are the size it must report.
struct Size {
    int act, qq, w, h;
};

TEST(FightMenuArt, DemoPicturesHaveTheirSizes)
{
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/fightart-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = std::string(tmpl) + "/";
    datakit::DemoOptions options;
    ASSERT_TRUE(datakit::WriteDemo(dir, options));
    // Acts and sprites are both read from the folder just written, and its path ends in a slash.
    SetActFolder(dir.c_str());
    SelectActLoader(1);
    SetSpriteFolder(dir.c_str());
    ASSERT_TRUE(OpenSpritePacks());
    const Size sizes[] =
        {
            {10002, 0, 44, 36},    {10002, 3, 44, 36},   {10002, 4, 44, 36},    {10002, 5, 14, 10},
            {10002, 12, 120, 142}, {10002, 17, 110, 90}, {10002, 31, 20, 20},   {10002, 99, 44, 36},
            {10000, 6, 146, 100},  {10000, 20, 154, 84}, {10000, 33, 600, 374}, {10000, 34, 124, 64},
            {10000, 45, 24, 24},   {10000, 99, 16, 16},   // not the fight menu's: the menu's box stays
        };
    for (const Size& s : sizes) {
        // Names the row in any failure below, for example "10002 qq 12", which must measure 120 by
        // 142.
        SCOPED_TRACE(std::to_string(s.act) + " qq " + std::to_string(s.qq));
        DrawObject* d = NewAnimation(DRAW_ACT, s.act, s.qq);
        ASSERT_NE(d, nullptr);
        // Starting from 0 keeps a size left by the previous row from passing as this one's.
        int w = 0, h = 0;
        EXPECT_EQ(GetDrawObjectSize(DRAW_ACT, d->resource, &w, &h), 1);
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
        FreeDrawObject(d);
    }
    // These settings are global to the test program, so the loader and folder are reset and the
    // packs closed before their files are deleted.
    CloseActPacks();
    SelectActLoader(0);
    SetActFolder("");
    FlushSpriteCache();
    CloseSpritePacks();
    std::filesystem::remove_all(dir);
}

}   // namespace
