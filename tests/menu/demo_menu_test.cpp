// The program on the demo, headless, by the input script kept beside this
// test: Esc opens the menu over the map and Esc closes it again.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "capture_png.h"
#include "datakit/demo.h"
#include "demo_run.h"

namespace {

using testpng::Png;

double Lit(const Png& f)
{
    long lit = 0;
    for (size_t i = 0; i + 2 < f.rgb.size(); i += 3)
        if (f.rgb[i] || f.rgb[i + 1] || f.rgb[i + 2]) ++lit;
    return (double)lit / (640.0 * 480.0);
}

// The share of pixels two frames have alike.
double Same(const Png& a, const Png& b)
{
    long same = 0;
    for (size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3)
        if (a.rgb[i] == b.rgb[i] && a.rgb[i + 1] == b.rgb[i + 1] && a.rgb[i + 2] == b.rgb[i + 2]) ++same;
    return (double)same / (640.0 * 480.0);
}

TEST(DemoMenu, EscOpensTheMenuOnTheMapAndEscClosesIt)
{
    demorun::Sandbox box("rovmenu");
    ASSERT_TRUE(box.Made());
    datakit::DemoOptions options;
    options.openingAnimation = false;   // the script's frames count from the map's first
    ASSERT_TRUE(box.WriteDemo(options));
    demorun::Options run = box.DemoRun();
    run.frames = 230;
    run.input = (std::filesystem::path(__FILE__).parent_path() / "esc_menu.input").string();
    run.captureFrames = "155,175,225";
    run.seconds = 60;
    EXPECT_EQ(demorun::Run(run), 0);
    Png map, menu, back;
    ASSERT_TRUE(testpng::ReadFullFrame(box.cap + "/frame-155.png", &map));
    ASSERT_TRUE(testpng::ReadFullFrame(box.cap + "/frame-175.png", &menu));
    ASSERT_TRUE(testpng::ReadFullFrame(box.cap + "/frame-225.png", &back));
    EXPECT_GT(Lit(map), 0.9);          // the map fills the screen
    EXPECT_LT(Same(map, menu), 0.1);   // the menu's page covers the map
    EXPECT_GT(Lit(menu), 0.9);
    EXPECT_GT(Lit(back), 0.9);   // the map again
}

}   // namespace
