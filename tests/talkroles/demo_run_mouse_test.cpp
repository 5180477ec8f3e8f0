// The program on the demo folder, headless, driven by the mouse alone: after
// the opening box, the held button walks the hero east, then a click on Mara
// starts her talk and the captured frame shows her question's box.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include "../capture_png.h"
#include "datakit/demo.h"
#include "platform/glyphs.h"

namespace {

using testpng::Differing;
using testpng::Png;
// Captures of the whole 640 x 480 frame only.
bool ReadFullFrame(const std::string& path, Png* out)
{
    return testpng::ReadPng(path, out) && out->width == 640 && out->height == 480;
}

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}   // namespace

TEST(DemoMouseRun, HeldButtonWalksAndAClickStartsATalk)
{
    if (!FreeTypeGlyphSource()) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    char tmpl[] = "/tmp/mouserun-XXXXXX";
    const char* p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    std::string dir = p, game = dir + "/game", xdg = dir + "/xdg", cap = dir + "/cap";
    std::filesystem::create_directories(xdg);
    std::filesystem::create_directories(cap);
    datakit::DemoOptions dry;
    dry.rain = false;   // the ground west of the hero must stay as it was
    dry.openingAnimation = false;
    ASSERT_TRUE(datakit::WriteDemo(game, dry));
    {
        // The pointer starts at (320, 240) and moves two pixels a mouse unit.
        std::ofstream in(dir + "/input.txt");
        in << "130 key tap Space\n"       // the opening box closes
              "145 mouse move 80 -36\n"   // (480, 168): east of the hero
              "150 mouse down left\n162 mouse up left\n"
              "180 mouse move -104 32\n"   // (272, 232): over Mara
              "185 mouse click left\n";
    }
    std::string cmd =
        "cd '" + game + "' && XDG_RUNTIME_DIR='" + xdg +
        "' ROVGAME_HEADLESS=1 ROVGAME_LAUNCHER=start ROVGAME_FIXED_CLOCK=1 ROVGAME_SEED=1 ROVGAME_FRAMES=262"
        " ROVGAME_INPUT='" +
        dir + "/input.txt' ROVGAME_CAPTURE='" + cap + ":140,178,260' '" ROVGAME_EXE "' > '" + dir + "/out.txt' 2> '" +
        dir + "/err.txt'";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string err = ReadText(dir + "/err.txt");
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
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
