// The program on the demo folder, headless: "Start Game" enters the map, the
// frames draw it and the run ends cleanly without a message box.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "map/fixture.h"

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST(DemoRun, StartGameEntersAndDrawsTheMap)
{
    char tmpl[] = "/tmp/mapscene-run-XXXXXX";
    const char* p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    std::string dir = p;
    std::string game = dir + "/game", xdg = dir + "/xdg", cap = dir + "/cap";
    ASSERT_TRUE(datakit::WriteDemo(game));
    mkdir(xdg.c_str(), 0700);
    mkdir(cap.c_str(), 0755);
    {
        std::ofstream in(dir + "/input.txt");
        in << "5 key down Right\n30 key up Right\n32 key tap Down\n";
    }
    std::string cmd = "cd '" + game + "' && XDG_RUNTIME_DIR='" + xdg +
                      "' ROVGAME_HEADLESS=1 ROVGAME_LAUNCHER=start ROVGAME_FIXED_CLOCK=1 ROVGAME_FRAMES=40"
                      " ROVGAME_INPUT='" + dir + "/input.txt' ROVGAME_CAPTURE='" + cap + ":2,40' '" ROVGAME_EXE
                      "' > '" + dir + "/out.txt' 2> '" + dir + "/err.txt'";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string err = ReadText(dir + "/err.txt");
    // Boxes reach stderr as UTF-8.
    for (const char8_t* bad : {u8"Act Err", u8"載入地圖", u8"遊戲初始", u8"ZRN3", u8"讀取地圖名稱"})
        EXPECT_EQ(err.find(reinterpret_cast<const char*>(bad)), std::string::npos) << "box in: " << err;
    for (const char* name : {"/frame-2.png", "/frame-40.png"}) {
        std::error_code ec;
        auto size = std::filesystem::file_size(cap + name, ec);
        EXPECT_FALSE(ec) << name;
        // A drawn map compresses far worse than a black frame.
        EXPECT_GT(size, 20000u) << name;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The game runs inside the demo folder, so "Env.dat" must name it absolutely
// even when the folder was given relative to where datakit ran.
TEST(DemoRun, RelativeFolderIsWrittenAsAnAbsoluteInstallPath)
{
    std::filesystem::path base = std::filesystem::temp_directory_path() / ("demo-rel-" + std::to_string(getpid()));
    std::filesystem::create_directories(base);
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(base);
    ASSERT_TRUE(datakit::WriteDemo("build/demo"));
    std::filesystem::current_path(old);
    std::ifstream in(base / "build/demo/Env.dat", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expect = (base / "build/demo").string() + "/";
    EXPECT_NE(bytes.find(expect + '\0'), std::string::npos);
    std::filesystem::remove_all(base);
}
