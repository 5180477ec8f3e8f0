// The program on the demo folder, headless, with an input script: a click on
// the swimmer starts her talk, her box closes, the swimming game takes the
// frame, the hero strokes upward, confirm ends the game, and the map comes
// back with the rest of her talk.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include "capture_png.h"
#include "datakit/demo.h"
#include "datakit/demo_story.h"
#include "demo_run.h"
#include "platform/glyphs.h"

namespace {

using testpng::Differing;
using testpng::Png;

using testpng::ReadFullFrame;

// The red of a pixel.
int Red(const Png& p, int x, int y) { return p.rgb[((size_t)y * p.width + x) * 3]; }

}   // namespace

TEST(DemoSwimRun, TheSwimmersTalkPlaysTheGameToItsEnd)
{
    if (!FreeTypeGlyphSource()) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    demorun::Sandbox box("swimrun-");
    ASSERT_TRUE(box.Made());
    const std::string& cap = box.cap;
    datakit::DemoOptions options;
    options.openingAnimation = false;   // the input is timed from the first map frame
    ASSERT_TRUE(box.WriteDemo(options));
    // The swimmer's screen point: her cell's left edge plus 16, 8 above her cell row.
    const int sx = datakit::kDemoSwimmerCellX * 16 + 16, sy = datakit::kDemoSwimmerCellY * 16 - 8;
    std::ostringstream in;
    // The pointer starts at (320, 240) and moves two pixels a mouse unit.
    in << "130 key tap Space\n"   // the opening box closes
       << "145 mouse move " << (sx - 320) / 2 << " " << (sy - 240) / 2 << "\n"
       << "150 mouse click left\n"                                   // her talk starts
       << "230 key tap Space\n";                                     // her box closes
    for (int f = 250; f < 330; f += 4) in << f << " key tap Up\n";   // strokes upward
    in << "340 key tap Space\n";                                     // out of the water
    demorun::Options run = box.DemoRun();
    run.frames = 460;
    run.input = box.Write("input.txt", in.str());
    run.captureFrames = "140,200,260,330,345,400";
    EXPECT_EQ(demorun::Run(run), 0);
    std::string err = box.Read("err.txt");
    EXPECT_EQ(err.find('['), std::string::npos) << err;
    Png map, firstBox, swim, risen, darkening, lastBox;
    ASSERT_TRUE(ReadFullFrame(cap + "/frame-140.png", &map));
    ASSERT_TRUE(ReadFullFrame(cap + "/frame-200.png", &firstBox));
    ASSERT_TRUE(ReadFullFrame(cap + "/frame-260.png", &swim));
    ASSERT_TRUE(ReadFullFrame(cap + "/frame-330.png", &risen));
    ASSERT_TRUE(ReadFullFrame(cap + "/frame-345.png", &darkening));
    ASSERT_TRUE(ReadFullFrame(cap + "/frame-400.png", &lastBox));
    // Her first box over the map, then the game in place of the whole map.
    EXPECT_GT(Differing(map, firstBox, 180, 390, 610, 475), 3000);
    EXPECT_GT(Differing(map, swim, 0, 0, 640, 480), 250000);
    // The depth gauge's middle band is drawn brightened over the water on every row.
    int bright = 0;
    for (int y = 64; y < 264; ++y) bright += Red(swim, 38, y) > 90;
    EXPECT_EQ(bright, 200);
    // The strokes carried the hero up: the water scrolled and the depth marker rose.
    EXPECT_GT(Differing(swim, risen, 80, 0, 640, 480), 10000);
    EXPECT_GT(Differing(swim, risen, 20, 64, 32, 270), 0);
    // Confirm: the last frames darken.
    long before = 0, after = 0;
    for (size_t i = 0; i < risen.rgb.size(); ++i) {
        before += risen.rgb[i];
        after += darkening.rgb[i];
    }
    EXPECT_LT(after, before);
    // The map is back, with her second box in place of the first.
    EXPECT_GT(Differing(swim, lastBox, 0, 0, 640, 480), 250000);
    EXPECT_GT(Differing(firstBox, lastBox, 180, 390, 610, 475), 500);
    EXPECT_LT(Differing(map, lastBox, 0, 200, 160, 380), 2000) << "the map's west side as before";
}
