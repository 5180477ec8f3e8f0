// The sparring fight played through by the input script beside this file, on
// the real program, headless: Bram's question, the fight on its backdrop with
// a bandit falling and the reward box after it, and the map again with his
// words after the fight; no error box.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "../capture_png.h"
#include "../demo_run.h"
#include "platform/glyphs.h"

namespace {

using testpng::Differing;
using testpng::Png;
using testpng::ReadPng;

// The pixel's red, green and blue.
struct Rgb8 {
    int r, g, b;
};
Rgb8 At(const Png& p, int x, int y)
{
    const size_t i = ((size_t)y * 640 + x) * 3;
    return {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
}

}   // namespace

TEST(Sparring, TalkFightAndBackOnTheMap)
{
    if (!FreeTypeGlyphSource()) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    demorun::Sandbox box("sparring-");
    ASSERT_TRUE(box.Made());
    ASSERT_TRUE(box.WriteDemo());
    const std::string& cap = box.cap;
    demorun::Options o = box.DemoRun();
    o.frames = 870;
    o.input = (std::filesystem::path(__FILE__).parent_path() / "sparring.input").string();
    o.captureFrames = "300,360,550,600,665,850";
    EXPECT_EQ(demorun::Run(o), 0);
    const std::string err = box.Read("err.txt");
    EXPECT_EQ(err.find('['), std::string::npos) << err;   // boxes reach stderr as "[caption] text"
    Png map, question, fight, later, reward, back;
    ASSERT_TRUE(ReadPng(cap + "/frame-300.png", &map));
    ASSERT_TRUE(ReadPng(cap + "/frame-360.png", &question));
    ASSERT_TRUE(ReadPng(cap + "/frame-550.png", &fight));
    ASSERT_TRUE(ReadPng(cap + "/frame-600.png", &later));
    ASSERT_TRUE(ReadPng(cap + "/frame-665.png", &reward));
    ASSERT_TRUE(ReadPng(cap + "/frame-850.png", &back));
    // His question in a box below him.
    const int x0 = 200, y0 = 260, x1 = 560, y1 = 370;
    EXPECT_GT(Differing(map, question, x0, y0, x1, y1), 800);
    // The fight: the backdrop's sky over its field, the two bandits, then one fewer.
    const Rgb8 sky = At(fight, 320, 10), field = At(fight, 320, 300);
    EXPECT_GT(sky.b, sky.g);
    EXPECT_GT(field.g, field.b);
    EXPECT_GT(Differing(map, fight, 0, 0, 640, 480), 640 * 480 / 2);
    EXPECT_GT(Differing(fight, later, 160, 150, 280, 285), 100);    // a bandit fell
    EXPECT_GT(Differing(later, reward, 100, 280, 540, 330), 800);   // the victory's reward box
    // The map again, and Bram's words after the fight in a box of their own.
    EXPECT_LT(Differing(question, back, 0, 0, 640, 120), 640 * 120 / 4);
    EXPECT_GT(Differing(question, back, x0, y0, x1, y1), 800);
}
