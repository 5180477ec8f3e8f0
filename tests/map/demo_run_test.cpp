// The program on the demo folder, headless: "Start Game" enters the map, the
// frames draw it and the run ends cleanly without a message box.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include "capture_png.h"
#include "demo_run.h"
#include "map/fixture.h"

namespace {

using testpng::Png;

bool Same(const Png& a, const Png& b, int x, int y)
{
    return memcmp(&a.rgb[((size_t)y * 640 + x) * 3], &b.rgb[((size_t)y * 640 + x) * 3], 3) == 0;
}

struct Box {
    int left = 640, top = 480, right = -1, bottom = -1;   // inclusive; empty while right < left
    bool Empty() const { return right < left; }
    void Add(int x, int y)
    {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// Where two frames differ, within the rows top..bottom.
Box Difference(const Png& a, const Png& b, int top = 0, int bottom = 479)
{
    Box box;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < 640; ++x)
            if (!Same(a, b, x, y)) box.Add(x, y);
    return box;
}

}   // namespace

// The opening box is closed at frame 130 (the story holds the hero until then);
// Right is held from frame 150 to 175, Down tapped at 177. The hero stands
// still between the box and the keys; then it walks right along its row (the
// rows where it turns at the Down tap), and the frames are a drawn map. The
// demo is written without the roles that walk near the hero, the companion
// who trails it and the rain.
TEST(DemoRun, StartGameEntersAndDrawsTheMap)
{
    demorun::Sandbox box("mapscene-run-");
    ASSERT_TRUE(box.Made());
    const std::string& cap = box.cap;
    datakit::DemoOptions still;
    still.walkers = false;
    still.rain = false;
    still.openingAnimation = false;   // input and captures are timed from the first map frame
    ASSERT_TRUE(box.WriteDemo(still));
    demorun::Options run = box.DemoRun();
    run.frames = 185;
    run.input = box.Write("input.txt", "130 key tap Space\n150 key down Right\n175 key up Right\n177 key tap Down\n");
    run.captureFrames = "140,148,175,185";
    EXPECT_EQ(demorun::Run(run), 0);
    std::string err = box.Read("err.txt");
    // Boxes reach stderr as UTF-8.
    for (const char8_t* bad : {u8"Act Err", u8"載入地圖", u8"遊戲初始", u8"ZRN3", u8"讀取地圖名稱"})
        EXPECT_EQ(err.find(reinterpret_cast<const char*>(bad)), std::string::npos) << "box in: " << err;

    Png f2, f4, f30, f40;
    ASSERT_TRUE(testpng::ReadFullFrame(cap + "/frame-140.png", &f2));
    ASSERT_TRUE(testpng::ReadFullFrame(cap + "/frame-148.png", &f4));
    ASSERT_TRUE(testpng::ReadFullFrame(cap + "/frame-175.png", &f30));
    ASSERT_TRUE(testpng::ReadFullFrame(cap + "/frame-185.png", &f40));

    // A map: many colours, hardly any black, everywhere drawn.
    for (const Png* f : {&f2, &f30}) {
        std::set<uint32_t> colours;
        long black = 0;
        for (size_t i = 0; i + 2 < f->rgb.size(); i += 3) {
            colours.insert((uint32_t)f->rgb[i] << 16 | (uint32_t)f->rgb[i + 1] << 8 | f->rgb[i + 2]);
            if (f->rgb[i] < 16 && f->rgb[i + 1] < 16 && f->rgb[i + 2] < 16) ++black;
        }
        EXPECT_GE(colours.size(), 24u);
        EXPECT_LT(black, 640 * 480 / 20);
    }
    // The hero's rows: nothing else stands or walks there (the demo's path-1
    // role walks its own row further down).
    const int top = 16 * datakit::kDemoHeroCellY - 64, bottom = 16 * datakit::kDemoHeroCellY + 23;
    EXPECT_TRUE(Difference(f2, f4, top, bottom).Empty()) << "the hero moved before any key";

    // The Down tap turns the hero where Right left it: that box is the hero in frame 175.
    Box hero = Difference(f30, f40, top, bottom);
    ASSERT_FALSE(hero.Empty()) << "the Down tap changed nothing";
    EXPECT_LE(hero.right - hero.left, 64);
    EXPECT_LE(hero.bottom - hero.top, 64);
    // Along the hero's rows, frames 4 and 30 differ from where it stood to where it stands.
    Box walk = Difference(f4, f30, hero.top, hero.bottom);
    ASSERT_FALSE(walk.Empty()) << "the hero did not move";
    EXPECT_GT(walk.right, (hero.left + hero.right) / 2) << "the hero did not end where it turned";
    EXPECT_LE(walk.right, hero.right);
    int moved = hero.left - walk.left;
    EXPECT_GE(moved, 32) << "the hero moved " << moved << " pixels right";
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
