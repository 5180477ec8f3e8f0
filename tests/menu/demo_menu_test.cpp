// The program on the demo, headless, by the input script kept beside this
// test: Esc opens the menu over the map and Esc closes it again.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datakit/demo.h"

namespace {

std::string MakeTemp()
{
    char tmpl[] = "/tmp/rovmenuXXXXXX";
    return mkdtemp(tmpl) ? std::string(tmpl) : std::string();
}

// RGB pixels of a captured frame, empty when it cannot be read.
std::vector<uint8_t> ReadFrame(const std::string& path)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    const bool ok =
        img.width == 640 && img.height == 480 && png_image_finish_read(&img, nullptr, px.data(), 0, nullptr);
    png_image_free(&img);
    return ok ? px : std::vector<uint8_t>();
}

double Lit(const std::vector<uint8_t>& f)
{
    long lit = 0;
    for (size_t i = 0; i + 2 < f.size(); i += 3)
        if (f[i] || f[i + 1] || f[i + 2]) ++lit;
    return (double)lit / (640.0 * 480.0);
}

// The share of pixels two frames have alike.
double Same(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    long same = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2]) ++same;
    return (double)same / (640.0 * 480.0);
}

TEST(DemoMenu, EscOpensTheMenuOnTheMapAndEscClosesIt)
{
    const std::string dir = MakeTemp(), lockDir = MakeTemp();
    ASSERT_FALSE(dir.empty());
    ASSERT_FALSE(lockDir.empty());
    const std::string game = dir + "/game", cap = dir + "/cap";
    datakit::DemoOptions options;
    options.openingAnimation = false;   // the script's frames count from the map's first
    ASSERT_TRUE(datakit::WriteDemo(game, options));
    std::filesystem::create_directories(cap);
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "esc_menu.input").string();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(game.c_str()) != 0) _exit(120);
        setenv("ROVGAME_HEADLESS", "1", 1);
        setenv("XDG_RUNTIME_DIR", lockDir.c_str(), 1);
        setenv("ROVGAME_LAUNCHER", "start", 1);
        setenv("ROVGAME_FIXED_CLOCK", "1", 1);
        setenv("ROVGAME_SEED", "1", 1);
        setenv("ROVGAME_FRAMES", "230", 1);
        setenv("ROVGAME_INPUT", script.c_str(), 1);
        setenv("ROVGAME_CAPTURE", (cap + ":155,175,225").c_str(), 1);
        execl(ROVGAME_EXE, ROVGAME_EXE, (char*)nullptr);
        _exit(121);
    }
    ASSERT_GT(pid, 0);
    int status = -1;
    for (int i = 0; i < 6000 && waitpid(pid, &status, WNOHANG) != pid; ++i) usleep(10000);
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto map = ReadFrame(cap + "/frame-155.png"), menu = ReadFrame(cap + "/frame-175.png"),
               back = ReadFrame(cap + "/frame-225.png");
    ASSERT_FALSE(map.empty());
    ASSERT_FALSE(menu.empty());
    ASSERT_FALSE(back.empty());
    EXPECT_GT(Lit(map), 0.9);          // the map fills the screen
    EXPECT_LT(Same(map, menu), 0.1);   // the menu's page covers the map
    EXPECT_GT(Lit(menu), 0.9);
    EXPECT_GT(Lit(back), 0.9);   // the map again
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(lockDir);
}

}   // namespace
