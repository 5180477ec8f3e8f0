// The sparring fight played through by the input script beside this file, on
// the real program, headless: Bram's question, the fight on its backdrop with
// a bandit falling and the reward box after it, and the map again with his
// words after the fight; no error box.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include "../capture_png.h"
#include "datakit/demo.h"
#include "platform/glyphs.h"

namespace {

using testpng::Differing;
using testpng::Png;
using testpng::ReadPng;

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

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
    char tmpl[] = "/tmp/sparring-XXXXXX";
    const char* p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    const std::string dir = p, game = dir + "/game", xdg = dir + "/xdg", cap = dir + "/cap";
    std::filesystem::create_directories(xdg);
    std::filesystem::create_directories(cap);
    ASSERT_TRUE(datakit::WriteDemo(game));
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "sparring.input").string();
    const std::string cmd = "cd '" + game + "' && XDG_RUNTIME_DIR='" + xdg +
                            "' ROVGAME_HEADLESS=1 ROVGAME_LAUNCHER=start ROVGAME_FIXED_CLOCK=1 ROVGAME_SEED=1"
                            " ROVGAME_FRAMES=870 ROVGAME_INPUT='" +
                            script + "' ROVGAME_CAPTURE='" + cap + ":300,360,550,600,665,850' '" ROVGAME_EXE "' > '" +
                            dir + "/out.txt' 2> '" + dir + "/err.txt'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string err = ReadText(dir + "/err.txt");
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
    std::error_code ec;
    if (!HasFailure()) std::filesystem::remove_all(dir, ec);
}
