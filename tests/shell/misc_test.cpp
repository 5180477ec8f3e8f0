// Story flags, angles and facings, the error box, the resets and the name texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/statvfs.h>

#include "datakit/bytes.h"
#include "graphics/myact.h"
#include "platform/fs.h"
#include "platform/win.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "shell/shell_util.h"

namespace {

// Checks the game's small shared helpers against literal tables: flag bits, angles, message boxes,
// resets, name texts, and the choice and map zone lists. Many of them work on globals such as
// StoryFlags, InstallRoot, MouseX and HeroSlot, so tests set these first and put them back or
// clear them at the end; skipping that would leak state into later tests. Where a helper
// allocates, MemLiveCount is compared before and after. Name texts are read from a namex.dat that
// the tests write themselves into a temporary folder.
TEST(StoryFlags, BitsAndEdges)
{
    std::memset(StoryFlags, 0, sizeof StoryFlags);
    SetFlag(0);
    EXPECT_EQ(StoryFlags[0], 0x01);
    SetFlag(16383);
    EXPECT_EQ(StoryFlags[2047], 0x80);
    EXPECT_EQ(CheckFlag(16383), 1);
    // Flag n is bit n & 7 of byte n >> 3: 13 is bit 5 of byte 1, hence 0x20, and 16383 is the top
    // bit of byte 2047, the last one.
    SetFlag(13);
    EXPECT_EQ(StoryFlags[1], 0x20);
    PutFlag(13, 2);   // anything but 1 clears
    EXPECT_EQ(CheckFlag(13), 0);
    PutFlag(13, 1);
    EXPECT_EQ(CheckFlag(13), 1);
    ClearFlag(0);
    EXPECT_EQ(StoryFlags[0], 0);

    // Numbers outside the table read as clear and write nothing.
    uint8_t before[2048];
    std::memcpy(before, StoryFlags, sizeof before);
    // The values sit on both sides of the table. 16384 and 16391 are the first and last bit of the
    // byte just behind it, and -1 could land in byte 0 if the index were divided with truncation.
    for (int n : {-1, -8, 16384, 16391, 1 << 30}) {
        SetFlag(n);
        PutFlag(n, 1);
        ClearFlag(n);
        EXPECT_EQ(CheckFlag(n), 0) << n;
    }
    EXPECT_EQ(std::memcmp(before, StoryFlags, sizeof before), 0);
    std::memset(StoryFlags, 0, sizeof StoryFlags);
}

// The angle is that of the first point seen from the second, with y growing downwards, in steps of
// 5 degrees. The sine is taken over the truncated distance, which shifts diagonals: for (7, 7) the
// distance 9.89 becomes 9, 7/9 = 0.778 lies nearest the sine of 50, and 360 - 50 gives 310 rather
// than 315.
TEST(Angles, AngleBetweenTable)
{
    struct Case {
        int x1, y1, x2, y2, angle, distance;
    };
    const Case cases[] = {
        {10, 0, 0, 0, 355, 10},                             // right
        {0, 0, 10, 0, 180, 10},                             // left
        {0, 10, 0, 0, 270, 10},                             // down
        {0, -10, 0, 0, 85, 10},                             // up
        {5, 5, 5, 5, 0, 0},                                 // the same point
        {3, -4, 0, 0, 55, 5},                               // up-right: sine 0.8 lies nearest the 55 entry
        {-7, -7, 0, 0, 130, 9},                             // up-left, with the distance truncated to 9
        {7, 7, 0, 0, 310, 9},                               // down-right
        {2000000000, 0, -2000000000, 0, 355, 2147483647},   // no overflow
    };
    for (const Case& c : cases) {
        // Starting from -1 exposes a call that leaves the distance unwritten, even where 0 is the
        // right answer.
        int d = -1;
        EXPECT_EQ(AngleBetween(c.x1, c.y1, c.x2, c.y2, &d), c.angle) << c.x1 << "," << c.y1;
        EXPECT_EQ(d, c.distance) << c.x1 << "," << c.y1;
    }
    EXPECT_EQ(AngleBetween(1, 0, 0, 0, nullptr), 355);
}

// Facings are 45-degree sectors centred on the axes and diagonals, so right (3) runs from 338
// through 0 to 22, and 23 already belongs to 7. AngleBetween's slightly odd 355 for right and 85
// for up still fall in the proper sectors. Angles outside one turn are folded first: -90 becomes
// 270, and 725 becomes 5.
TEST(Angles, DirFromAngleTable)
{
    struct Case {
        int angle, dir;
    };
    const Case cases[] = {{355, 3}, {0, 3},   {22, 3},  {23, 7},  {85, 0},  {90, 0},
                          {112, 0}, {113, 4}, {180, 2}, {270, 1}, {315, 5}, {337, 5},
                          {338, 3}, {359, 3}, {360, 3}, {-5, 3},  {-90, 1}, {725, 3}};   // outside one turn: folded
    for (const Case& c : cases) EXPECT_EQ(DirFromAngle(c.angle), c.dir) << c.angle;
}

// Entries are the sine times 8192 with the fraction dropped: one degree gives 142.97, stored as
// 142.
TEST(Angles, SineTableValues)
{
    EXPECT_EQ(SineTable[0], 0);
    EXPECT_EQ(SineTable[1], 142);
    EXPECT_EQ(SineTable[30], 4096);
    EXPECT_EQ(SineTable[45], 5792);
    EXPECT_EQ(SineTable[89], 8190);
    EXPECT_EQ(SineTable[90], 8192);
}

std::string BoxText, BoxCaption;
// Stands in for the real message box, so the test needs no user. It keeps the last text and
// caption, and its IDOK is what ErrorBox hands back.
int RecordBox(const char* text, const char* caption, UINT)
{
    BoxText = text;
    BoxCaption = caption;
    return IDOK;
}

TEST(Messages, ErrorBoxLogsAndShows)
{
    shelltest::TempDir dir(true);
    MemStart();
    SetMessageBoxHook(RecordBox);
    EXPECT_EQ(ErrorBox("Act Err(Misc::DrawActData)", "設定錯誤 \nact[%d] qq[%d] dir[%d]", 1, 2, 3), IDOK);
    EXPECT_EQ(BoxCaption, "Act Err(Misc::DrawActData)");
    EXPECT_EQ(BoxText, "設定錯誤 \nact[1] qq[2] dir[3]");
    std::string longer(3000, 'y');
    ErrorBox("c", "%s", longer.c_str());
    EXPECT_EQ(BoxText, std::string(1023, 'y'));
    SetMessageBoxHook(nullptr);
    // DebugLog returns 0 and adds nothing to the log: the expected text below goes straight from
    // the second ErrorBox message to the statistics.
    EXPECT_EQ(DebugLog("GetCacheMapUnit ,can't open %s", "x"), 0);
    MemStop();
    // The texts go to the log unchanged, with no line end of their own.
    std::string log = shelltest::ReadText("_memDbg.txt");
    std::string sep = "\n" + std::string(80, '#') + "\n\n";
    std::string stats =
        "\n記憶體狀態統計::最大總配置量 0KB\n                單一最大配置量 0KB\n"
        "                最多存在配置數 0\n\n";
    EXPECT_EQ(log, sep + "設定錯誤 \nact[1] qq[2] dir[3]" + std::string(1023, 'y') + stats);
}

TEST(Shell, FrameIntervalMoveStepAndDisk)
{
    uint32_t saved = FrameInterval;
    EXPECT_EQ(SetFrameInterval(70), 1);
    EXPECT_EQ(FrameInterval, 70u);
    EXPECT_EQ(ClearFrameInterval(), 1);
    EXPECT_EQ(FrameInterval, 0u);
    FrameInterval = saved;
    SetMoveStep(32);
    EXPECT_EQ(GetMoveStep(), 32);
    SetMoveStep(16);
    // The live count around DiskFreeMB shows that the call leaves no tracked block behind.
    int live = MemLiveCount();
    EXPECT_GE(DiskFreeMB(), 0);
    EXPECT_EQ(MemLiveCount(), live);
    ShowNotice("啟動快速模式", 0);
}

// The free space is the install folder's, wherever the program stands.
TEST(Shell, DiskFreeMeasuresTheInstallFolder)
{
    auto freeMB = [](const char* path) {
        struct statvfs vs;
        if (statvfs(path, &vs) != 0) return (int64_t)-1;
        // The product is formed in 64 bits and then shifted by 20, from bytes to megabytes.
        return (int64_t)((unsigned long long)vs.f_bavail * vs.f_frsize >> 20);
    };
    shelltest::TempDir here(true);
    int64_t cwd = freeMB(".");
    int64_t shm = freeMB("/dev/shm");
    // The test can tell the two folders apart only if their free space differs clearly. With at
    // least 64 MB between them, a reading of the current folder would miss the 16 MB tolerance
    // below, which allows for other programs writing meanwhile.
    if (shm < 0 || std::llabs(shm - cwd) < 64) GTEST_SKIP() << "no second file system of another size";
    char saved[PATH_CAPACITY];
    std::memcpy(saved, InstallRoot, sizeof saved);
    std::snprintf(InstallRoot, sizeof InstallRoot, "%s", "/dev/shm\\");
    int64_t got = DiskFreeMB();
    // InstallRoot is restored before the check, so a failure cannot leave the changed path to
    // later tests.
    std::memcpy(InstallRoot, saved, sizeof saved);
    EXPECT_LE(std::llabs(got - shm), 16) << "measured " << got << " MB; install folder " << shm << ", current " << cwd;
}

TEST(Shell, Resets)
{
    ActRecord r;
    // The 0x5A filling differs from both reset values, 0 and -1, so a field that was skipped shows
    // up, and so does one that was wrongly cleared.
    std::memset(&r, 0x5A, sizeof r);
    ResetActRecord(&r);
    EXPECT_EQ(r.savedAct, -1);
    EXPECT_EQ(r.savedQq, -1);
    EXPECT_EQ(r.savedDir, -1);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(r.delayCounter, 0);
    EXPECT_EQ(r.delay, 0);
    EXPECT_EQ(r.delayOverride, 0);
    EXPECT_EQ(r.hold, 0);
    EXPECT_EQ(r.act, 0x5A5A5A5Au);   // nothing else is touched
    EXPECT_EQ(r.qq, 0x5A5A5A5A);
    ResetActRecord(nullptr);

    // Two bytes more than the 540 that are filled, to catch a write past the end.
    uint8_t path[542];
    std::memset(path, 0, sizeof path);
    ClearWalkPath(path);
    for (int i = 0; i < 540; ++i) ASSERT_EQ(path[i], 0xFF) << i;
    EXPECT_EQ(path[540], 0);
    ClearWalkPath(nullptr);
}

// "namex.dat": a 512-byte head, u32 offsets at 512 + 4n, texts at 512 + offset.
void WriteNamex(const std::string& path, const std::vector<std::string>& texts, size_t tableEntries)
{
    datakit::Bytes b;
    b.zeros(512);
    size_t table = b.size();
    b.zeros(4 * tableEntries);
    for (size_t i = 0; i < texts.size(); ++i) {
        // The offset counts from the end of the head, so with five entries the first text has
        // offset 20, right after the table. Entries without a text stay zero.
        if (i < tableEntries) b.put32(table + 4 * i, static_cast<uint32_t>(b.size() - 512));
        // Texts follow each other with no zero byte between them; the reader has to find their end
        // by the terminator.
        b.str(texts[i]);
    }
    ASSERT_TRUE(datakit::WriteFile(path, b.data));
}

class NameTextTest : public ::testing::Test {
protected:
    NameTextTest() : dir_(true) {}
    // The root ends in a backslash because file names are appended to it directly.
    void SetUp() override { std::snprintf(InstallRoot, sizeof InstallRoot, "%s\\", dir_.path().c_str()); }
    void TearDown() override { InstallRoot[0] = 0; }
    shelltest::TempDir dir_;
};

TEST_F(NameTextTest, ReadsCutsAndBounds)
{
    WriteNamex(dir_.file("namex.dat"), {"abc%Q", "李逍遙%Q", std::string(40, 'L') + "%Q", "no end", "x%"}, 5);
    char dest[40];
    // The return value is the length in bytes without the terminator, which is also cut from the
    // text.
    EXPECT_EQ(ReadNameText(0, 32, dest, "%Q"), 3);
    EXPECT_STREQ(dest, "abc");
    EXPECT_EQ(ReadNameText(1, 32, dest, "%Q"), 6);   // three Big5 characters
    EXPECT_STREQ(dest, "李逍遙");

    // No terminator among the bytes read: cut inside the destination.
    std::memset(dest, '#', sizeof dest);
    // A maximum of 32 includes the closing zero, so 31 of the 40 letters fit.
    EXPECT_EQ(ReadNameText(2, 32, dest, "%Q"), 31);
    EXPECT_EQ(std::string(dest), std::string(31, 'L'));
    EXPECT_EQ(dest[32], '#');   // nothing written past max bytes

    // Texts without a terminator run to the file's end; one split by the end.
    EXPECT_EQ(ReadNameText(3, 32, dest, "%Q"), 8);
    EXPECT_STREQ(dest, "no endx%");
    // The file ends after the first half of "%Q". A lone '%' is no terminator and stays in the
    // text.
    EXPECT_EQ(ReadNameText(4, 32, dest, "%Q"), 2);
    EXPECT_STREQ(dest, "x%");

    // An entry past the file, bad arguments.
    EXPECT_EQ(ReadNameText(100000, 32, dest, "%Q"), 0);
    EXPECT_STREQ(dest, "");
    EXPECT_EQ(ReadNameText(-1, 32, dest, "%Q"), 0);
    EXPECT_EQ(ReadNameText(0, 0, dest, "%Q"), 0);
    EXPECT_EQ(ReadNameText(0, 32, nullptr, "%Q"), 0);
    // Room for one byte holds just the closing zero.
    EXPECT_EQ(ReadNameText(0, 1, dest, "%Q"), 0);
    EXPECT_STREQ(dest, "");
}

TEST_F(NameTextTest, HostileOffsetsAndMissingFile)
{
    // The old contents show that a failed read empties the destination rather than leaving stale
    // text.
    char dest[32] = "old";
    EXPECT_EQ(ReadNameText(0, 32, dest, "%Q"), 0);
    EXPECT_STREQ(dest, "");
    EXPECT_TRUE(plat::FileExists(dir_.file("namex.dat").c_str()));   // created empty, as ever
    EXPECT_EQ(shelltest::ReadText(dir_.file("namex.dat")), "");

    datakit::Bytes b;
    b.zeros(512);
    b.u32(0xFFFFFFF0u);   // far past the end
    b.u32(0x7FFFFFFFu);   // past what a seek can reach
    // Three entries of 4 bytes make the table 12 bytes long, so offset 12 leads to file position
    // 524, where "hi%Q" begins.
    b.u32(12);            // the text after the table
    b.str("hi%Q");
    ASSERT_TRUE(datakit::WriteFile(dir_.file("namex.dat"), b.data));
    EXPECT_EQ(ReadNameText(0, 32, dest, "%Q"), 0);
    EXPECT_EQ(ReadNameText(1, 32, dest, "%Q"), 0);
    EXPECT_EQ(ReadNameText(2, 32, dest, "%Q"), 2);
    EXPECT_STREQ(dest, "hi");
    // With no terminator given nothing is cut off, and all four bytes "hi%Q" count.
    EXPECT_EQ(ReadNameText(2, 32, dest, nullptr), 4);

    // A file shorter than its head.
    shelltest::WriteText(dir_.file("namex.dat"), "short");
    EXPECT_EQ(ReadNameText(0, 32, dest, "%Q"), 0);
    EXPECT_STREQ(dest, "");
}

}   // namespace

#include "map/map.h"
#include "talk/talk.h"

namespace {

ChoiceZone* NewZone(uint16_t l, uint16_t t, uint16_t r, uint16_t b)
{
    // Zeroed memory leaves next null, so a new zone ends its list until it is linked. It comes
    // from the tracked heap, which lets MemLiveCount prove that FreeChoiceZones released it.
    auto* z = static_cast<ChoiceZone*>(MEM_ALLOC_ZERO(sizeof(ChoiceZone)));
    z->word = 1;
    z->left = l;
    z->top = t;
    z->right = r;
    z->bottom = b;
    return z;
}

TEST(Zones, ChoiceZonesHitOnlyStrictlyInside)
{
    std::memset(&ChoiceZones, 0, sizeof ChoiceZones);
    ChoiceZones.word = 0x1000;
    FreeChoiceZones();   // an empty list: only the head is cleared
    EXPECT_EQ(ChoiceZones.word, 0u);
    EXPECT_EQ(CountChoiceZones(), 0);

    int live = MemLiveCount();
    ChoiceZone* a = NewZone(100, 200, 300, 220);
    ChoiceZone* b = NewZone(100, 220, 300, 240);
    ChoiceZones.next = a;
    a->next = b;
    ChoiceZones.word = 0x1000;
    EXPECT_EQ(CountChoiceZones(), 2);

    struct Case {
        int x, y, index;
        ChoiceZone* zone;
    };
    const Case cases[] = {
        {150, 210, 0, a},       {150, 230, 1, b}, {100, 210, 2, nullptr},   // on the left edge
        {300, 210, 2, nullptr},                                             // on the right edge
        {150, 220, 2, nullptr},                                             // on the shared edge: inside neither
        {101, 221, 1, b},
    };
    for (const Case& c : cases) {
        MouseX = c.x;
        MouseY = c.y;
        // A non-null start value proves that a miss really writes null.
        ChoiceZone* z = reinterpret_cast<ChoiceZone*>(1);
        EXPECT_EQ(ChoiceZoneAtMouse(&z), c.index) << c.x << "," << c.y;
        EXPECT_EQ(z, c.zone) << c.x << "," << c.y;
    }
    MouseX = MouseY = 0;
    FreeChoiceZones();
    EXPECT_EQ(ChoiceZones.next, nullptr);
    EXPECT_EQ(ChoiceZones.word, 0u);
    EXPECT_EQ(MemLiveCount(), live);
}

TEST(Zones, FindMapZoneTakesTheFirstMatch)
{
    MapZone older{}, newer{}, other{};
    older.zone = 7;
    newer.zone = 7;
    other.zone = 3;
    // The list runs newer, other, older. Both ends carry number 7, so the search must stop at the
    // first match.
    newer.next = &other;
    other.next = &older;
    MapZones = &newer;
    EXPECT_EQ(FindMapZone(7), &newer);
    EXPECT_EQ(FindMapZone(3), &other);
    EXPECT_EQ(FindMapZone(9), nullptr);
    // The zones are locals of this test, so the global list must let go of them before it returns.
    MapZones = nullptr;
    EXPECT_EQ(FindMapZone(7), nullptr);
}

TEST(Zones, HeroDirectionFacesTheHero)
{
    ActRecord act{};
    // Footprint sizes count in units of 16 pixels, and half is added to the position: 100 + 2 * 8
    // = 116 and 100 + 4 * 8 = 132.
    act.whWidth = 2;
    act.whHeight = 4;
    int savedHero = HeroSlot;
    HeroSlot = 1;
    RoleSlots[1].x = 100;
    RoleSlots[1].y = 100;
    RoleSlots[1].act = &act;
    // The footprint's centre is (116, 132).
    EXPECT_EQ(HeroDirectionTo(16, 132), 3);    // hero to the right of the point
    EXPECT_EQ(HeroDirectionTo(216, 132), 2);   // to the left
    EXPECT_EQ(HeroDirectionTo(116, 232), 0);   // above
    EXPECT_EQ(HeroDirectionTo(116, 32), 1);    // below
    // A hero without an act record still gets an answer: at x = 100 he is to the right of (0,
    // 100).
    RoleSlots[1].act = nullptr;
    EXPECT_EQ(HeroDirectionTo(0, 100), 3);
    // The slot is cleared because it belongs to the shared table.
    RoleSlots[1] = RoleSlot{};
    HeroSlot = savedHero;
}

}   // namespace
