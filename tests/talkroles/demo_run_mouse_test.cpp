// The program on the demo folder, headless, driven by the mouse alone: after
// the opening box, the held button walks the hero east, then a click on Mara
// starts her talk and the captured frame shows her question's box.
#include <gtest/gtest.h>
#include <string>
#include "capture_png.h"
#include "datakit/demo.h"
#include "demo_run.h"
#include "platform/glyphs.h"

using testpng::Differing;
using testpng::Png;
using testpng::ReadFullFrame;

TEST(DemoMouseRun, HeldButtonWalksAndAClickStartsATalk)
{
    if (!FreeTypeGlyphSource()) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    demorun::Sandbox box("mouserun-");
    ASSERT_TRUE(box.Made());
    const std::string& cap = box.cap;
    datakit::DemoOptions dry;
    dry.rain = false;   // the ground west of the hero must stay as it was
    dry.openingAnimation = false;
    ASSERT_TRUE(box.WriteDemo(dry));
    demorun::Options run = box.DemoRun();
    run.frames = 262;
    // The pointer starts at (320, 240) and moves two pixels a mouse unit.
    run.input = box.Write("input.txt",
                          "130 key tap Space\n"       // the opening box closes
                          "145 mouse move 80 -36\n"   // (480, 168): east of the hero
                          "150 mouse down left\n162 mouse up left\n"
                          "180 mouse move -104 32\n"   // (272, 232): over Mara
                          "185 mouse click left\n");
    run.captureFrames = "140,178,260";
    EXPECT_EQ(demorun::Run(run), 0);
    std::string err = box.Read("err.txt");
    EXPECT_EQ(err.find('['), std::string::npos) << err;
    Png idle, walked, talking;
    ASSERT_TRUE(ReadFullFrame(cap + "/frame-140.png", &idle));
    ASSERT_TRUE(ReadFullFrame(cap + "/frame-178.png", &walked));
    ASSERT_TRUE(ReadFullFrame(cap + "/frame-260.png", &talking));
    // The hero (drawn from (160, 128), 32 x 48) has left his cell eastward;
    // the ground west of him is as it was.
    EXPECT_GT(Differing(idle, walked, 160, 128, 192, 176), 100);
    EXPECT_GT(Differing(idle, walked, 192, 128, 256, 176), 100);
    EXPECT_EQ(Differing(idle, walked, 0, 100, 150, 200), 0);
    // Her question's box stands below her.
    EXPECT_GT(Differing(walked, talking, 60, 270, 480, 380), 800);
}
