// A fight the party cannot win, played on the real program, headless: the
// stranger's question, the fight on its backdrop, the title page after the
// defeat (the very frame of the title page reached from the in-game menu),
// and a new game from it that brings the opening box again; no error box.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "../capture_png.h"
#include "../demo_run.h"
#include "platform/glyphs.h"

namespace {

using testpng::Differing;
using testpng::Png;
using testpng::ReadFullFrame;

std::string Beside(const char* name) { return (std::filesystem::path(__FILE__).parent_path() / name).string(); }

constexpr int kHalf = 640 * 480 / 2;
int Whole(const Png& a, const Png& b) { return Differing(a, b, 0, 0, 640, 480); }

// Near-white pixels (the loading text's) inside [x0, x1) x [y0, y1).
int White(const Png& p, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t i = ((size_t)y * 640 + x) * 3;
            if (p.rgb[i] > 200 && p.rgb[i + 1] > 200 && p.rgb[i + 2] > 200) ++n;
        }
    return n;
}

}   // namespace

TEST(Defeat, LostFightEndsOnTheTitlePageAndNewGameStartsAgain)
{
    if (!FreeTypeGlyphSource()) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    demorun::Sandbox box("defeat-");
    ASSERT_TRUE(box.Made());
    ASSERT_TRUE(box.WriteDemo());

    // The title page as the in-game menu's return to title shows it.
    demorun::Options menu = box.DemoRun();
    menu.frames = 420;
    menu.input = Beside("to_title.input");
    menu.captureDir = box.dir + "/menu";
    std::filesystem::create_directories(menu.captureDir);
    menu.captureFrames = "400";
    menu.out = box.dir + "/menu-out.txt";
    menu.err = box.dir + "/menu-err.txt";
    ASSERT_EQ(demorun::Run(menu), 0);
    Png title;
    ASSERT_TRUE(ReadFullFrame(menu.captureDir + "/frame-400.png", &title));

    // The hero before the stranger, his question, the fight, the frame after
    // the defeat, and the opening box of the first and of the new game.
    demorun::Options run = box.DemoRun();
    run.frames = 1010;
    run.input = Beside("defeat.input");
    run.captureFrames = "150,555,600,700,790,1000";
    EXPECT_EQ(demorun::Run(run), 0);
    const std::string err = box.Read("err.txt");
    EXPECT_EQ(err.find('['), std::string::npos) << err;   // boxes reach stderr as "[caption] text"
    Png opening, map, question, fight, after, again;
    ASSERT_TRUE(ReadFullFrame(box.cap + "/frame-150.png", &opening));
    ASSERT_TRUE(ReadFullFrame(box.cap + "/frame-555.png", &map));
    ASSERT_TRUE(ReadFullFrame(box.cap + "/frame-600.png", &question));
    ASSERT_TRUE(ReadFullFrame(box.cap + "/frame-700.png", &fight));
    ASSERT_TRUE(ReadFullFrame(box.cap + "/frame-790.png", &after));
    ASSERT_TRUE(ReadFullFrame(box.cap + "/frame-1000.png", &again));

    // His question in a box along the bottom.
    EXPECT_GT(Differing(map, question, 20, 380, 600, 470), 5000);
    // The fight: the backdrop's sky over its field, nothing of the map.
    const size_t sky = (10 * 640 + 320) * 3, field = (300 * 640 + 320) * 3;
    EXPECT_GT(fight.rgb[sky + 2], fight.rgb[sky + 1]);
    EXPECT_GT(fight.rgb[field + 1], fight.rgb[field + 2]);
    EXPECT_GT(Whole(map, fight), kHalf);
    // After the defeat: the title page, not the map and not the fight.
    EXPECT_LT(Whole(title, after), 640 * 480 / 100);
    EXPECT_GT(Whole(map, after), kHalf);
    EXPECT_GT(Whole(fight, after), kHalf);
    // The page itself reached the screen: "Now Loading" at (440, 440) is drawn over.
    EXPECT_EQ(White(after, 430, 430, 640, 480), 0);
    // "New Game": the opening box again on the start's view (only the rain differs).
    EXPECT_LT(Differing(opening, again, 15, 10, 440, 118), 300);
    EXPECT_LT(Whole(opening, again), 640 * 480 / 20);
    EXPECT_GT(Whole(title, again), kHalf);
}
