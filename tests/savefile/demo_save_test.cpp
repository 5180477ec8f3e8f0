// The program on the demo, headless, twice: the first run walks, saves into
// slot 3 through the menu and quits; the second starts with the launcher's
// "Load Game", loads slot 3 and shows the hero where he was saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../capture_png.h"
#include "datakit/demo.h"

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

std::string Here(const char* name) { return (std::filesystem::path(__FILE__).parent_path() / name).string(); }

int RunGame(const std::string& dir, const std::string& game, const char* launcher, int frames, const char* script,
            const std::string& capture, const char* log)
{
    const std::string xdg = dir + "/xdg-" + log;
    std::filesystem::create_directories(xdg);
    const std::string cmd = "cd '" + game + "' && XDG_RUNTIME_DIR='" + xdg +
                            "' ROVGAME_HEADLESS=1 ROVGAME_LAUNCHER=" + launcher +
                            " ROVGAME_FIXED_CLOCK=1 ROVGAME_SEED=1 ROVGAME_FRAMES=" + std::to_string(frames) +
                            " ROVGAME_INPUT='" + Here(script) + "' ROVGAME_CAPTURE='" + capture +
                            "' '" ROVGAME_EXE "' > '" + dir + "/" + log + ".out' 2> '" + dir + "/" + log + ".err'";
    return std::system(cmd.c_str());
}

TEST(DemoSave, SaveInSlotThreeThenLoadItFromTheLauncher)
{
    char tmpl[] = "/tmp/demosave-XXXXXX";
    const char* p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    const std::string dir = p, game = dir + "/game", cap = dir + "/cap";
    std::filesystem::create_directories(cap + "/save");
    std::filesystem::create_directories(cap + "/load");
    datakit::DemoOptions options;
    options.openingAnimation = false;
    options.walkers = false;   // nothing else moves between the two frames compared
    options.rain = false;
    ASSERT_TRUE(datakit::WriteDemo(game, options));

    int status = RunGame(dir, game, "start", 380, "save_run.input", cap + "/save:135,199,370", "save");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(std::filesystem::exists(game + "/Save/3.sav"));
    EXPECT_FALSE(std::filesystem::exists(game + "/Save/0.sav"));

    status = RunGame(dir, game, "load", 160, "load_run.input", cap + "/load:150", "load");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string err = ReadText(dir + "/save.err") + ReadText(dir + "/load.err");
    EXPECT_EQ(err.find('['), std::string::npos) << err;   // no error box

    Png start, walked, back, loaded;
    ASSERT_TRUE(ReadPng(cap + "/save/frame-135.png", &start));
    ASSERT_TRUE(ReadPng(cap + "/save/frame-199.png", &walked));
    ASSERT_TRUE(ReadPng(cap + "/save/frame-370.png", &back));
    ASSERT_TRUE(ReadPng(cap + "/load/frame-150.png", &loaded));
    // The hero walked from the first box to the second; the loaded game
    // shows him at the second again and nobody at the first.
    const int fx0 = 155, fy0 = 125, fx1 = 205, fy1 = 180;
    const int sx0 = 250, sy0 = 170, sx1 = 300, sy1 = 215;
    EXPECT_GT(Differing(start, walked, fx0, fy0, fx1, fy1), 200);
    EXPECT_GT(Differing(start, walked, sx0, sy0, sx1, sy1), 200);
    for (const Png* later : {&back, &loaded}) {
        EXPECT_LT(Differing(walked, *later, fx0, fy0, fx1, fy1), 20);
        EXPECT_LT(Differing(walked, *later, sx0, sy0, sx1, sy1), 20);
    }
    std::error_code ec;
    if (!HasFailure()) std::filesystem::remove_all(dir, ec);
}

}   // namespace
