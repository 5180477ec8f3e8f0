// The start of a new game on a small hand-made install: the start record's
// hero cell and the battle groups of the database.
#include "datakit/bytes.h"
#include "datakit/mapfiles.h"
#include "map/fixture.h"

namespace {

// Sets process-wide state (InstallRoot, the box hook, the draw target), so only one may be alive
// at a time. The constructor stops after opening the databases; each test calls StartGameData
// itself.
struct SmallInstall {
    std::string dir;
    std::vector<uint16_t> frame = std::vector<uint16_t>(640 * 480, 0);
    explicit SmallInstall(const datakit::MapsDat& m)
    {
        char tmpl[] = "/tmp/mapstart-XXXXXX";
        const char* p = mkdtemp(tmpl);
        dir = p ? p : "";
        EXPECT_TRUE(datakit::MakeDirs(dir + "/data"));
        EXPECT_TRUE(datakit::WriteMapsDat(dir + "/maps.dat", m));
        EXPECT_TRUE(datakit::WritePathFiles(dir + "/", {}));
        EXPECT_TRUE(datakit::WriteLmf(dir + "/HUGE.lmf", {datakit::SmallMap(1)}));
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s/", dir.c_str());
        SetMessageBoxHook(RecordMapBox);
        // Cleared before the databases open, so Boxes() also counts what opening them reports.
        MapBoxes().clear();
        // The pitch is in bytes: 640 pixels of 2 bytes make 1280.
        DrawKernelInitRaw(frame.data(), 640, 480, 1280, LAYOUT_565);
        OpenDataBases();
    }
    ~SmallInstall()
    {
        ResetMapData();
        FreeRoleSlots();
        FreeSceneRows();
        CloseDataBases();
        SetMessageBoxHook(nullptr);
        InstallRoot[0] = 0;
        // The frame vector is freed right after this body, so the global pointer must not outlive
        // it.
        FramePixels = nullptr;
        std::error_code ec;
        // The error_code overload reports a failure without throwing, which a destructor must not
        // do.
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    int Boxes(const std::string& caption) const
    {
        int n = 0;
        for (const MapBox& b : MapBoxes()) n += b.caption == caption;
        return n;
    }
};

// The hero gets no cell here and the start record is left to each test.
datakit::MapsDat Database()
{
    datakit::MapsDat m;
    datakit::RoleRec hero;
    hero.guid = 1;
    datakit::RoleRec other;
    other.guid = 50;
    other.cellX = 3;
    other.cellY = 3;
    other.flags = 0x9000;
    m.roles = {hero, other};
    m.maps.push_back(datakit::MapEntryRec{});
    m.names.push_back({1, "start"});
    return m;
}

}   // namespace

TEST(StartGame, StartRecordCellOutsideTheMapStillPlacesTheHero)
{
    datakit::MapsDat m = Database();
    m.start = datakit::StartRec{1, 200, 12, 0, 0, 1, 1, 1};   // the map is 48 cells wide
    SmallInstall install(m);
    ASSERT_EQ(StartGameData(1), 1);
    IdleTalk();
    ASSERT_GT(HeroSlot, 0);
    EXPECT_EQ(RoleSlots[HeroSlot].guid, 1);
    // Column 200 is pulled back to the last one, 47, so x is 752; row 12 is kept, so y is 192.
    EXPECT_EQ(RoleSlots[HeroSlot].x, 47 * 16);
    EXPECT_EQ(RoleSlots[HeroSlot].y, 12 * 16);
    int other = FindLiveRoleSlot(50);
    ASSERT_GT(other, 0);
    EXPECT_NE(other, HeroSlot);
}

TEST(StartGame, BattleGroupsAreBuiltOnceAStart)
{
    datakit::MapsDat m = Database();
    m.start = datakit::StartRec{1, 10, 10, 0, 0, 1, 1, 1};
    m.battleWords.assign(12, 5);   // not a multiple of 8
    SmallInstall install(m);
    ASSERT_EQ(StartGameData(1), 1);
    IdleTalk();
    // 12 words are one run of 8 and 4 left over: the start still succeeds, and building the groups
    // twice would show a second box.
    EXPECT_EQ(install.Boxes("戰鬥機率讀取"), 1);
    ASSERT_NE(BattleGroups, nullptr);
    EXPECT_EQ(BattleGroups[0], 1);
    EXPECT_EQ(BattleGroups[1], 0);
}
