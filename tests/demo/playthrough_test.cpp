// The demo played through by the input script beside this file, on the real
// program, headless: the captured frames show Mara's question, her reply to
// the second answer, the in-game menu, and the map again; no error box.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "datakit/demo.h"
#include "platform/glyphs.h"
#include "../capture_png.h"

namespace {

using testpng::Differing;
using testpng::Png;
using testpng::ReadPng;

// Share of pixels that are not black.
double Lit(const Png& p)
{
    size_t lit = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        if (p.rgb[i] || p.rgb[i + 1] || p.rgb[i + 2]) ++lit;
    return (double)lit / (640.0 * 480.0);
}

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST(Playthrough, TalkChoiceMenuAndBack)
{
    if (!FreeTypeGlyphSource()) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    char tmpl[] = "/tmp/playthrough-XXXXXX";
    const char* p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    const std::string dir = p, game = dir + "/game", xdg = dir + "/xdg", cap = dir + "/cap";
    std::filesystem::create_directories(xdg);
    std::filesystem::create_directories(cap);
    ASSERT_TRUE(datakit::WriteDemo(game));
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "playthrough.input").string();
    const std::string cmd = "cd '" + game + "' && XDG_RUNTIME_DIR='" + xdg +
                            "' ROVGAME_HEADLESS=1 ROVGAME_LAUNCHER=start ROVGAME_FIXED_CLOCK=1 ROVGAME_SEED=1"
                            " ROVGAME_FRAMES=560 ROVGAME_INPUT='" + script + "' ROVGAME_CAPTURE='" + cap +
                            ":200,345,420,490,550' '" ROVGAME_EXE "' > '" + dir + "/out.txt' 2> '" + dir + "/err.txt'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string err = ReadText(dir + "/err.txt");
    EXPECT_EQ(err.find('['), std::string::npos) << err;   // boxes reach stderr as "[caption] text"
    Png map, question, reply, menu, back;
    ASSERT_TRUE(ReadPng(cap + "/frame-200.png", &map));
    ASSERT_TRUE(ReadPng(cap + "/frame-345.png", &question));
    ASSERT_TRUE(ReadPng(cap + "/frame-420.png", &reply));
    ASSERT_TRUE(ReadPng(cap + "/frame-490.png", &menu));
    ASSERT_TRUE(ReadPng(cap + "/frame-550.png", &back));
    // Her boxes stand below her: the question, then the reply in its place.
    const int x0 = 60, y0 = 280, x1 = 480, y1 = 380;
    EXPECT_GT(Differing(map, question, x0, y0, x1, y1), 800);
    EXPECT_GT(Differing(question, reply, x0, y0, x1, y1), 800);
    EXPECT_GT(Lit(map), 0.9);
    EXPECT_GT(Differing(map, menu, 0, 0, 640, 480), 640 * 480 * 9 / 10);   // the menu's page covers the map
    EXPECT_GT(Lit(back), 0.9);   // the map again
    std::error_code ec;
    if (!HasFailure()) std::filesystem::remove_all(dir, ec);
}
