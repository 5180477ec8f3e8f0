// The map-cache check, the run marker, the disk warning and the fixed
// orders of start-up and release.
#include <algorithm>
#include "datakit/env.h"
#include "graphics/PixelFormat.h"
#include "launcher/launcher_fixture.h"
#include "platform/display.h"
#include "platform/input.h"
#include "shell/main.h"
#include "shell/misc.h"
#include "shell/miscdraw.h"

using namespace launchertest;

namespace {

// Runs the map-cache check, the disk warning, start-up and release against real files in the
// temporary folder. Tests write "Env.dat" and the 24 cache slots, call the shell, then read the
// bytes back. For the orders, a trace hook notes each step's name together with the run marker on
// disk at that moment, which ties the sequence to its effect on the file. Startup builds on
// MapCache, which builds on LauncherTest, so each SetUp calls its base first and each TearDown its
// base last.
uint32_t Le32(const std::string& s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16 |
           (uint32_t)(uint8_t)s[at + 3] << 24;
}

class MapCache : public LauncherTest {
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        std::filesystem::create_directories(dir + "/data");
        DetectPixelFormatDesc(nullptr);   // the display's masks: 5-5-5
    }
    // Puts the masks both in the file and in DisplayMasks, the state the shell would be in after
    // reading that file.
    void WriteEnv(uint8_t marker, uint16_t r, uint16_t g, uint16_t b)
    {
        datakit::EnvSettings e;
        e.installPath = root;
        e.runMarker = marker;
        e.masks[0] = r, e.masks[1] = g, e.masks[2] = b;
        ASSERT_TRUE(datakit::WriteEnvFile(dir + "/Env.dat", e));
        DisplayMasks[0] = r, DisplayMasks[1] = g, DisplayMasks[2] = b;
    }
    // The index gets 1000 bytes, unlike the 384 of a reset one, so its size alone tells whether a
    // reset took place.
    void FillSlots(size_t bytes)
    {
        for (int i = 0; i < 24; ++i) WriteFile(dir + "/data/" + std::to_string(i) + ".cm", std::string(bytes, 'x'));
        WriteFile(dir + "/data/mcache.dat", std::string(1000, '\x55'));
    }
    // A reset empties the slots but keeps their files, and rewrites the index as 24 records of 16
    // bytes. Record 5 starts at byte 80 and holds its own number at byte 92.
    void ExpectReset()
    {
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(std::filesystem::file_size(dir + "/data/" + std::to_string(i) + ".cm"), 0u) << i;
        std::string index = ReadFile(dir + "/data/mcache.dat");
        ASSERT_EQ(index.size(), 384u);
        for (uint32_t i = 0; i < 24; ++i) {
            EXPECT_EQ(Le32(index, i * 16), 0xFFFFFFFFu);
            EXPECT_EQ(Le32(index, i * 16 + 4), 0u);
            EXPECT_EQ(Le32(index, i * 16 + 8), 0u);
            EXPECT_EQ(Le32(index, i * 16 + 12), i);
        }
    }
    // Needs a file that exists and is not empty, since it takes the last byte unchecked.
    uint8_t Marker() { return (uint8_t)ReadFile(dir + "/Env.dat").back(); }
};

TEST_F(MapCache, StaleRunMarkerResetsTheCacheAndClearsTheMarker)
{
    WriteEnv(1, 0x7C00, 0x03E0, 0x001F);
    FillSlots(10);
    // With argument 0 the check looks at the run marker; 0 bytes is the size left after the reset.
    EXPECT_EQ(CheckMapCache(0), 0u);
    ExpectReset();
    EXPECT_EQ(Marker(), 0);
    // A clean marker leaves the cache alone and reports its size.
    FillSlots(10);
    // 24 slots of 10 bytes make 240; the index is not counted.
    EXPECT_EQ(CheckMapCache(0), 240u);
    EXPECT_EQ(std::filesystem::file_size(dir + "/data/mcache.dat"), 1000u);
}

TEST_F(MapCache, OtherDisplayMasksResetTheCacheAndAreStored)
{
    WriteEnv(0, 0xF800, 0x07E0, 0x001F);
    FillSlots(3);
    std::string before = ReadFile(dir + "/Env.dat");
    // With argument 1 the check compares masks: the file says 5-6-5 while the display has 5-5-5.
    EXPECT_EQ(CheckMapCache(1), 0u);
    ExpectReset();
    std::string after = ReadFile(dir + "/Env.dat");
    ASSERT_EQ(after.size(), before.size());
    // The masks are three little-endian 16-bit values from byte 30 on, so 0x7C00 is stored as 00
    // 7C. The length is given because the literal contains zero bytes.
    EXPECT_EQ(after.substr(30, 6), std::string("\x00\x7C\xE0\x03\x1F\x00", 6));
    EXPECT_EQ(after.substr(0, 30), before.substr(0, 30));
    EXPECT_EQ(after.substr(36), before.substr(36));
    // The globals keep what the file said.
    EXPECT_EQ(DisplayMasks[0], 0xF800);
    // Matching masks: nothing happens.
    DisplayMasks[0] = 0x7C00, DisplayMasks[1] = 0x03E0, DisplayMasks[2] = 0x001F;
    FillSlots(3);
    EXPECT_EQ(CheckMapCache(1), 72u);
}

TEST_F(MapCache, WithoutASettingsFileNothingIsReset)
{
    FillSlots(5);
    // Only the numbered slots count: the total stays 24 * 5 = 120, without these 2 bytes.
    WriteFile(dir + "/data/junk.cm", "zz");
    EXPECT_EQ(CheckMapCache(0), 120u);
    EXPECT_EQ(CheckMapCache(1), 120u);
    EXPECT_EQ(MapCacheSize(), 120u);
    // Setting the flag must not create a settings file where there was none.
    SetRunFlag(1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/Env.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/env.dat"));
}

TEST_F(MapCache, RunFlagIsTheLastByte)
{
    WriteEnv(0, 0, 0, 0);
    size_t size = ReadFile(dir + "/Env.dat").size();
    SetRunFlag(1);
    EXPECT_EQ(Marker(), 1);
    SetRunFlag(0);
    EXPECT_EQ(Marker(), 0);
    // The marker is overwritten in place, so the file does not grow.
    EXPECT_EQ(ReadFile(dir + "/Env.dat").size(), size);
}

// The disk source is a plain function without a user pointer, so the test hands it the value
// through this global.
int FreeMB = 0;
int FakeFree() { return FreeMB; }

TEST_F(MapCache, DiskWarningAtTheReserveOnly)
{
    SetDiskFreeSource(FakeFree);
    MapCacheMB = 60;
    DisplayMasks[0] = 0x7C00, DisplayMasks[1] = 0x03E0, DisplayMasks[2] = 0x001F;
    struct Case {
        size_t slotBytes;   // in slot 0
        int free;
        bool warned;
        int reserve;
    };
    // reserve = MapCacheMB - the cache in whole MB, rounded up + 64
    for (Case c : {Case{0, 124, true, 124}, Case{0, 125, false, 0}, Case{0, 10, true, 124}, Case{1, 123, true, 123},
                   Case{1, 124, false, 0}}) {
        WriteFile(dir + "/data/0.cm", std::string(c.slotBytes, 'x'));
        Boxes().clear();
        FreeMB = c.free;
        EXPECT_EQ(CheckDiskSpace(), c.warned ? 1 : 0) << c.free;
        ASSERT_EQ(Boxes().size(), c.warned ? 1u : 0u) << c.free;
        if (c.warned) {
            EXPECT_EQ(Boxes()[0].caption, "!!! 注意 !!!");
            char text[128];
            snprintf(text, sizeof text, "遊戲過程中,磁碟空間不足\n請確認至少剩餘 %dM磁碟空間.", c.reserve);
            EXPECT_EQ(Boxes()[0].text, text);
        }
    }
    MapCacheMB = 60;
}

// ---- Orders -------------------------------------------------------------------------------

struct Recorded {
    std::vector<std::string> steps;
    std::vector<int> markers;   // the settings file's last byte as each step begins (-1: none)
    std::string envPath;
};

// Reads the file as the step begins, so a marker shows what the earlier steps did, not this one.
void Record(const char* step, void* user)
{
    auto* r = static_cast<Recorded*>(user);
    r->steps.push_back(step);
    std::string env = ReadFile(r->envPath);
    r->markers.push_back(env.empty() ? -1 : (uint8_t)env.back());
}

// The marker is cleared late in the order: a release cut short before that step leaves it at 1,
// and the next start then resets the map cache.
const std::vector<std::string> kReleaseOrder = {
    "ReleaseEngine", "FreeGhostSpring", "ReleaseFonts",     "FreeSlotCards", "EncounterAreas", "FreeMapLists",
    "MapImageList",  "FreeNodePool",    "SceneRows",        "CloseActPacks", "BattleGroups",   "ReleaseDisplay",
    "RoleHandle",    "PathHandle",      "TalkHandle",       "PixelMapping",  "FreeBuffers",    "MapZones",
    "SetRunFlag(0)", "ShowCursor",      "CloseSpritePacks", "SoundShutdown",
};

TEST_F(MapCache, ReleaseRunsItsOrderOnNothingOpen)
{
    WriteEnv(1, 0, 0, 0);
    Recorded r{{}, {}, dir + "/Env.dat"};
    SetStartupTrace(Record, &r);
    // No start-up ran before this, so every release step has to cope with things that were never
    // opened.
    EXPECT_EQ(ReleaseGame(), 1);
    EXPECT_EQ(r.steps, kReleaseOrder);
    EXPECT_EQ(Marker(), 0);
    // Twice is harmless.
    r.steps.clear();
    EXPECT_EQ(ReleaseGame(), 1);
    EXPECT_EQ(r.steps, kReleaseOrder);
}

// Adds a clean shell state around whole start-ups. The start changes globals that outlive a test,
// such as the story flags and the colour tables, so SetUp saves or clears them and TearDown puts
// them back.
class Startup : public MapCache {
protected:
    void SetUp() override
    {
        MapCache::SetUp();
        ResetMainStateForTests();
        ResetMessageQueue();
        memset(StoryFlags, 0, sizeof StoryFlags);
        InstallRoot[0] = 0;   // the start-up finds it in "Env.dat"
        // A start converts the text colours in place; each test gets the stored ones.
        memcpy(savedText, TextColors, sizeof savedText);
        memcpy(savedEdge, TextEdgeColors, sizeof savedEdge);
    }
    void TearDown() override
    {
        // The window goes before the queue is reset, so that nothing it leaves there reaches the
        // next test.
        if (IsWindow(MainWindow)) DestroyWindow(MainWindow);
        ResetMessageQueue();
        ResetMainStateForTests();
        memset(StoryFlags, 0, sizeof StoryFlags);
        MainFlags = 0;
        NewGameFlag = 1;
        memcpy(TextColors, savedText, sizeof savedText);
        memcpy(TextEdgeColors, savedEdge, sizeof savedEdge);
        MapCache::TearDown();
    }
    uint32_t savedText[16], savedEdge[16];
    // WinMain's part: the window, the start-up message, then loop turns until the quit.
    int Run(const char* choice)
    {
        setenv("ROVGAME_LAUNCHER", choice, 1);
        EXPECT_NE(CreatePlatformWindow("Quorvane", "ROVGAME", 640, 480, MainWndProc, nullptr), nullptr);
        SendMessage(MainWindow, WM_USER + 4, 0, 0);
        int code = -1, turns = 0;
        // The count grows only after a turn that did not quit: quitting on the third turn returns
        // 2, and 20 means the loop never quit.
        while (MainLoopTurn(&code) != LOOP_QUIT && ++turns < 20) {}
        return turns;
    }
};

TEST_F(Startup, ExitReleasesNothingButTheAllocator)
{
    WriteEnv(1, 0, 0, 0);
    FillSlots(4);
    Recorded r{{}, {}, dir + "/Env.dat"};
    SetStartupTrace(Record, &r);
    EXPECT_LT(Run("exit"), 20);
    const std::vector<std::string> expected = {
        "NewWaterRipple",   "PlayJingle", "SetDefaultKeys",  "Defaults",      "ReadEnv",  "SizeMemoryPools",
        "CheckMapCache(0)", "MakeFolder", "OpenSpritePacks", "AnySaveExists", "Launcher", "ExitGame",
    };
    // The list ends at "ExitGame" with no step of kReleaseOrder after it.
    EXPECT_EQ(r.steps, expected);
    EXPECT_STREQ(InstallRoot, root.c_str());
    // "data" was there already: the folder is found whatever its case.
    for (const char* f : {"Save", "data", "Music", "ScrnShot", "Video"})
        EXPECT_TRUE(std::filesystem::is_directory(dir + "/" + f)) << f;
    EXPECT_FALSE(std::filesystem::exists(dir + "/Data"));
    // The marker was 1 in the file, so the cache check during this start emptied the 4-byte slots.
    ExpectReset();
    EXPECT_EQ(Marker(), 0);
    std::string log = ReadFile(dir + "/_memDbg.txt");
    EXPECT_EQ(log.find("Leak::"), std::string::npos);
}

TEST_F(Startup, StartWithoutDatabasesShowsItsBoxAndEndsThroughTheReleaseOrder)
{
    WriteEnv(0, 0, 0, 0);
    Recorded r{{}, {}, dir + "/Env.dat"};
    SetStartupTrace(Record, &r);
    EXPECT_LT(Run("start"), 20);
    // clang-format off
    std::vector<std::string> expected = {
        "NewWaterRipple", "PlayJingle", "SetDefaultKeys", "Defaults", "ReadEnv", "SizeMemoryPools",
        "CheckMapCache(0)", "MakeFolder", "OpenSpritePacks", "AnySaveExists", "Launcher", "HeroNames",
        "InitGame", "SoundSystem::Startup", "EffectPlayer::Init", "StreamPlayer::Init", "DInput.Init",
        "DDraw.Init", "CreateOffscreenSurface", "cBinkClip::SetupOutput", "SetMouse", "MusicVolume",
        "DrawKernelInit", "DiskSpace", "SetRunFlag(1)", "FramePixels", "DisplayMasks", "CreateTextFonts",
        "SetClipRect", "TextColors", "SetFrameInterval", "OpenDataBases",
    };
    // clang-format on
    expected.insert(expected.end(), kReleaseOrder.begin(), kReleaseOrder.end());
    EXPECT_EQ(r.steps, expected);
    ASSERT_EQ(r.markers.size(), r.steps.size());
    for (size_t i = 0; i < r.steps.size(); ++i) {
        // The marker is 1 from the start-up's write until the release clears it.
        bool running = r.steps[i] == "FramePixels" || r.steps[i] == "SetRunFlag(0)";
        if (running) {
            EXPECT_EQ(r.markers[i], 1) << r.steps[i];
        }
        // The marker is read before the step acts, so the step that sets it still sees 0;
        // "FramePixels", two steps after "DiskSpace", is the first to see 1.
        if (r.steps[i] == "SetRunFlag(1)") {
            EXPECT_EQ(r.markers[i], 0);
        }
    }
    EXPECT_EQ(Marker(), 0);
    bool sawBox = false;
    // Other boxes may appear as well; one match is enough.
    for (const Box& b : Boxes()) sawBox |= b.caption == "ZRN3" && b.text == "RoleDataBase init Failed.";
    EXPECT_TRUE(sawBox);
    EXPECT_EQ(ReadFile(dir + "/_memDbg.txt").find("Leak::"), std::string::npos);
}

TEST_F(Startup, TextColoursBecomeDoubledDisplayPixels)
{
    WriteEnv(0, 0, 0, 0);
    Run("start");
    // The stored values are 0x00BBGGRR: red is the low byte.
    struct Case {
        const uint32_t* table;
        int index;
        uint16_t rgb555;
    };
    // Each channel keeps its top five bits: 129, 229, 255 become 16, 28, 31, and 16 << 10 | 28 <<
    // 5 | 31 is 0x439F.
    const Case cases[] = {
        {TextColors, 0, 0x439F},       // 129, 229, 255
        {TextColors, 6, 0x7E00},       // 255, 128, 0
        {TextColors, 9, 0x0010},       // 0, 0, 128
        {TextEdgeColors, 0, 0x0156},   // 0, 81, 177
        {TextEdgeColors, 9, 0x001F},   // 0, 0, 255
    };
    for (const Case& c : cases) {
        uint16_t p = c.rgb555;
        ConvertPixels(&p, 1);
        // The converted pixel fills both halves of the 32-bit entry: a pixel of 0x7E00 would be
        // stored as 0x7E007E00.
        EXPECT_EQ(c.table[c.index], (uint32_t)p | (uint32_t)p << 16) << c.index;
    }
}

TEST_F(Startup, DeviceFailuresShowTheirBoxesAndEndThroughTheReleaseOrder)
{
    struct Case {
        const char* name;
        void (*inject)();
        const char* text;
        const char* caption;
        const char* lastStartStep;
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointers the
    // table holds.
    const Case cases[] = {
        {"input", [] { InjectInputFault(InputStep::Create, DIERR_GENERIC); }, "DirectInput 初始化錯誤%n", "ROVGAME",
         "DInput.Init"},
        {"display", [] { InjectDisplayFault(DisplayStep::Create, DDERR_GENERIC); }, "ROVGAME", "DDraw init Failed.",
         "DDraw.Init"},
        {"frame surface", [] { InjectDisplayFault(DisplayStep::CreateOffscreen, DDERR_OUTOFMEMORY); }, "ROVGAME",
         "DrawKernel init Failed.", "DrawKernelInit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteEnv(0, 0, 0, 0);
        Boxes().clear();
        Recorded r{{}, {}, dir + "/Env.dat"};
        SetStartupTrace(Record, &r);
        c.inject();
        Run("start");
        // Faults are cleared after each run so that one case cannot fail the device of the next.
        ClearInputFaults();
        ClearDisplayFaults();
        bool sawBox = false;
        for (const Box& b : Boxes()) sawBox |= b.text == c.text && b.caption == c.caption;
        EXPECT_TRUE(sawBox);
        auto at = std::find(r.steps.begin(), r.steps.end(), c.lastStartStep);
        ASSERT_NE(at, r.steps.end());
        // Comparing everything after the failing step proves both that no further start step ran
        // and that the release was complete.
        EXPECT_EQ(std::vector<std::string>(at + 1, r.steps.end()), kReleaseOrder);
        EXPECT_EQ(Marker(), 0);
        // Ready for the next case: a new window and a new allocator.
        if (IsWindow(MainWindow)) DestroyWindow(MainWindow);
        ResetMessageQueue();
        ResetMainStateForTests();
        memset(StoryFlags, 0, sizeof StoryFlags);
        // Emptied again so that the next start has to take the folder from "Env.dat".
        InstallRoot[0] = 0;
        MemStart();
    }
}

TEST_F(Startup, HeroNamesFillBothTables)
{
    // The filler has no zero bytes, so a terminator found below must have been written by
    // HeroNames.
    memset(HeroNameTable, 0x55, sizeof HeroNameTable);
    HeroNames();
    for (int hero = 0; hero < 4; ++hero) {
        // An entry is 32 bytes with text fields of 6, 6 and 20. Hero 1 starts at byte 32, with its
        // fields at 32, 38 and 44.
        const char* e = (const char*)HeroNameTable + hero * 32;
        EXPECT_GT(strlen(e), 0u);
        // strnlen returns the limit when it finds no terminator, so a smaller result means the
        // text ends inside its field.
        EXPECT_LT(strnlen(e, 6), 6u);
        EXPECT_LT(strnlen(e + 6, 6), 6u);
        EXPECT_LT(strnlen(e + 12, 20), 20u);
        bool differs = memcmp(e, HeroNameTable2 + hero * 32, 6) != 0;
        // The two tables differ only in the first field, and only for heroes 0 and 1; the other 26
        // bytes must match for all four.
        EXPECT_EQ(differs, hero < 2) << hero;
        EXPECT_EQ(memcmp(e + 6, HeroNameTable2 + hero * 32 + 6, 26), 0);
    }
}

}   // namespace
