// The program on the demo, headless, twice: the first run walks, saves into
// slot 3 through the menu and quits; the second starts with the launcher's
// "Load Game", loads slot 3 and shows the hero where he was saved.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "capture_png.h"
#include "datakit/demo.h"
#include "demo_run.h"

namespace {

using testpng::Differing;
using testpng::Png;
using testpng::ReadPng;

std::string Here(const char* name) { return (std::filesystem::path(__FILE__).parent_path() / name).string(); }

// One run in game/ with the script beside this file; its output in <log>.out and <log>.err.
int RunGame(const demorun::Sandbox& box, const char* launcher, int frames, const char* script,
            const std::string& captureDir, const char* captures, const std::string& log)
{
    demorun::Options run = box.DemoRun();
    run.launcher = launcher;
    run.frames = frames;
    run.input = Here(script);
    run.captureDir = captureDir;
    run.captureFrames = captures;
    run.out = box.dir + "/" + log + ".out";
    run.err = box.dir + "/" + log + ".err";
    return demorun::Run(run);
}

TEST(DemoSave, SaveInSlotThreeThenLoadItFromTheLauncher)
{
    demorun::Sandbox box("demosave-");
    ASSERT_TRUE(box.Made());
    const std::string game = box.game, cap = box.cap;
    std::filesystem::create_directories(cap + "/save");
    std::filesystem::create_directories(cap + "/load");
    datakit::DemoOptions options;
    options.openingAnimation = false;
    options.walkers = false;   // nothing else moves between the two frames compared
    options.rain = false;
    ASSERT_TRUE(box.WriteDemo(options));

    EXPECT_EQ(RunGame(box, "start", 380, "save_run.input", cap + "/save", "135,199,370", "save"), 0);
    ASSERT_TRUE(std::filesystem::exists(game + "/Save/3.sav"));
    EXPECT_FALSE(std::filesystem::exists(game + "/Save/0.sav"));

    EXPECT_EQ(RunGame(box, "load", 160, "load_run.input", cap + "/load", "150", "load"), 0);
    const std::string err = box.Read("save.err") + box.Read("load.err");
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
}

}   // namespace
