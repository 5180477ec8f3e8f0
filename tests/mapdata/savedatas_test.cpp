// "maps.dat" and the path files written by datakit and read back, whole and damaged.
#include <cstdlib>
#include "fixture.h"
#include "map/SaveDatas.h"
#include "shell/memory.h"

namespace {

// datakit::RichMapsDat() fills every section; the values checked below are its own.
class RoleDb : public ::testing::Test {
protected:
    Install dir;
    // The open files, the block, the battle groups and the encounter list are globals that outlive
    // the fixture. Without this, the next test could read data left by the one before.
    void TearDown() override
    {
        CloseDataBases();
        FreeRoleDataBlock();
        FreeBattleGroups();
        FreeEncounterZones(&EncounterAreas);
    }
    // Path files are written even when no script is given, since opening the data bases fails if
    // one is missing. A failed ASSERT here returns from this helper only; the calling test goes
    // on.
    void WriteAll(const datakit::MapsDat& m, const std::map<int, std::vector<uint16_t>>& paths = {})
    {
        ASSERT_TRUE(datakit::WriteMapsDat(dir.File("maps.dat"), m));
        ASSERT_TRUE(datakit::WritePathFiles(dir.path, paths));
    }
    // The block, then the battle groups as the new-game state builds them.
    void Open()
    {
        // The order matters: the block is loaded from the files opened here, and the battle groups
        // are built from the block.
        OpenDataBases();
        ASSERT_TRUE(LoadRoleDataBlock());
        BuildBattleGroups();
    }
};

TEST_F(RoleDb, ReadsEverySection)
{
    WriteAll(datakit::RichMapsDat());
    Open();
    EXPECT_TRUE(MapBoxes().empty());

    ASSERT_EQ(RoleRecordCount(), 3);
    // Three records of 26 bytes each: eleven 16-bit words, then four single bytes.
    EXPECT_EQ(RoleTableBytes, 78u);
    uint8_t* r = RoleRecordAt(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RoleRecordAt(3), nullptr);
    EXPECT_EQ(RoleRecordWord(r, ROLE_GUID), 100);
    EXPECT_EQ(RoleRecordWord(r, ROLE_CELL_X), 14);
    EXPECT_EQ(RoleRecordWord(r, ROLE_TALK), 2);
    EXPECT_EQ(RoleRecordWord(r, ROLE_FLAGS), 0xE000);
    EXPECT_EQ(RoleRecordValue(r, 1), 7);
    EXPECT_EQ(RoleRecordValue(r, 2), 9);
    // The wait is a signed byte and the counter beside it an unsigned one, so 0x85 must read back
    // as 133, not as a negative number.
    EXPECT_EQ(RoleRecordRespawnWait(r), -3);
    EXPECT_EQ(RoleRecordRespawnCounter(r), 0x85);
    // Writes land at their byte offsets, little-endian.
    SetRoleRecordWord(r, ROLE_PATH_POS, 0x1234);
    SetRoleRecordRespawnWait(r, 5);
    // The path position is the tenth word, so it sits at byte 2 * 9 = 18. The wait is the third of
    // the bytes that follow the 22 bytes of words, at 22 + 2 = 24.
    EXPECT_EQ(r[18], 0x34);
    EXPECT_EQ(r[19], 0x12);
    EXPECT_EQ(r[24], 5);
    EXPECT_EQ(RoleRecordWord(RoleRecordAt(2), ROLE_PATH), 1);

    MapEntry e;
    ASSERT_TRUE(FindMapEntry(2, &e));
    EXPECT_EQ(e.code, 7);
    EXPECT_EQ(e.flags, 0x10);
    EXPECT_EQ(e.word6, 0x1238);
    EXPECT_EQ(e.battleGroup, 1);
    EXPECT_EQ(e.extra, 0x8000);
    EXPECT_FALSE(FindMapEntry(9, &e));

    StartRecord s;
    ASSERT_TRUE(ReadStartRecord(&s));
    EXPECT_EQ(s.map, 1);
    EXPECT_EQ(s.act, 5);
    EXPECT_EQ(s.heroGuid, 1);
    EXPECT_EQ(s.openingTalk, 1);

    EXPECT_STREQ(GetMusicName(1), "town.mp3");
    EXPECT_STREQ(GetMusicName(0), "m0.mp3");
    MapMusicEntry mm;
    ASSERT_TRUE(FindMapMusic(2, &mm));
    EXPECT_EQ(mm.track2, 1);
    EXPECT_EQ(mm.loop, 1);

    char name[32];
    EXPECT_TRUE(GetMapName(1, name));
    EXPECT_STREQ(name, "Test");
    EXPECT_TRUE(GetMapName(3, name));   // capped at 31 + NUL
    EXPECT_EQ(std::string(name), std::string(31, 'n'));
    EXPECT_TRUE(GetMapName(2, name));   // "%Q" inside a name ends it
    EXPECT_STREQ(name, "A");
    EXPECT_FALSE(GetMapName(5, name));
    // The buffer still held "A" from the look-up before, so a failed look-up must empty it and not
    // just return false.
    EXPECT_STREQ(name, "");

    uint8_t party[60] = {};
    ASSERT_TRUE(CopyPartyTemplate(1, party));
    // Templates are 52 bytes each, so template 1 starts 52 bytes into section 6.
    const uint8_t* src = RoleSection(6, nullptr) + 52;
    EXPECT_EQ(party[0], src[0]);
    // The copy is not straight: source bytes 4 to 9 land at 10, and source bytes 10 to 15 land at
    // 4.
    EXPECT_EQ(party[10], src[4]);
    EXPECT_EQ(party[4], src[10]);
    EXPECT_EQ(party[42], src[32]);
    EXPECT_EQ(party[32], src[34]);
    EXPECT_EQ(party[33], src[35]);
    EXPECT_EQ(party[34], 0);
    // The last source byte, 51, lands at 53 and is repeated at 54 and 55.
    EXPECT_EQ(party[53], src[51]);
    EXPECT_EQ(party[54], src[51]);
    EXPECT_EQ(party[55], src[51]);
    EXPECT_FALSE(CopyPartyTemplate(4, party));

    RoleSlots[5].guid = 100;
    ASSERT_TRUE(LoadRoleSound(5));
    EXPECT_EQ(RoleSlots[5].emitterSound, 33);
    // The record's one time value, 12, fills both the high and the low half of the timer.
    EXPECT_EQ(RoleSlots[5].emitterTimer, (12u << 16) | 12u);
    RoleSlots[5].guid = 101;
    EXPECT_FALSE(LoadRoleSound(5));
    // The slot count itself is one past the last valid slot index and must be refused.
    EXPECT_FALSE(LoadRoleSound(kRoleSlotCount));
    RoleSlots[5] = RoleSlot{};

    EXPECT_EQ(FirstVisitFlag(2), 501);
    EXPECT_EQ(FirstVisitFlag(3), -1);
    // A map with two records has both, in table order.
    EXPECT_EQ(FirstVisitFlag(1, 0), 500);
    EXPECT_EQ(FirstVisitFlag(1, 1), 502);
    EXPECT_EQ(FirstVisitFlag(1, 2), -1);

    // The builder takes no map number; it picks the zones of CurrentMap, so this must be set
    // before the call.
    CurrentMap = 1;
    BuildEncounterZones(&EncounterAreas);
    ASSERT_NE(EncounterAreas, nullptr);
    // Pushed at the front: the later record comes first.
    EXPECT_EQ(EncounterAreas->left, 6u);
    ASSERT_NE(EncounterAreas->next, nullptr);
    EXPECT_EQ(EncounterAreas->next->right, 5u);
    EXPECT_EQ(EncounterAreas->next->next, nullptr);
    EXPECT_EQ(EncounterCount(EncounterAreas->next->listOffset), 3);
    uint16_t v = 0;
    EXPECT_TRUE(EncounterValue(EncounterAreas->next->listOffset, 2, &v));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(EncounterValue(EncounterAreas->next->listOffset, 3, &v));
    CurrentMap = 0;

    ASSERT_NE(BattleGroups, nullptr);
    // Word 0 holds the number of groups and the values follow, eight to a group. Group g, counted
    // from 0, starts at 1 + 8 * g, so index 16 is the last value of the second group.
    EXPECT_EQ(BattleGroups[0], 2);
    EXPECT_EQ(BattleGroups[1], 10);
    EXPECT_EQ(BattleGroups[8], 80);
    EXPECT_EQ(BattleGroups[16], 8);
    EXPECT_EQ(BattleGroupWords, 32u);
}

TEST_F(RoleDb, Respawns)
{
    WriteAll(datakit::RichMapsDat());
    Open();
    int16_t out[2] = {-100, -100};
    // One pair always yields that pair.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(RespawnPosition(1, out));
        EXPECT_EQ(out[0], 3);
        EXPECT_EQ(out[1], 4);
    }
    // A fixed seed makes the 40 picks repeatable. If both pairs are equally likely, missing the
    // second one 40 times has a chance of 1 in 2^40.
    srand(1);
    bool sawSecond = false;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(RespawnPosition(2, out));
        // Both coordinates are checked together, so a pick that mixes the x of one pair with the y
        // of the other fails.
        EXPECT_TRUE((out[0] == 1 && out[1] == 2) || (out[0] == 5 && out[1] == -6));
        sawSecond |= out[0] == 5;
    }
    EXPECT_TRUE(sawSecond);
    EXPECT_TRUE(MapBoxes().empty());
    // An odd list shows its box; with no whole pair nothing is picked.
    out[0] = out[1] = 42;
    EXPECT_FALSE(RespawnPosition(3, out));
    ASSERT_EQ(MapBoxes().size(), 1u);
    EXPECT_EQ(MapBoxes()[0].caption, "2k");
    EXPECT_EQ(MapBoxes()[0].text, "迸出資料有問題 位置不完整");
    // A list without a pair, and a map without a list, leave out unchanged.
    EXPECT_FALSE(RespawnPosition(4, out));
    EXPECT_FALSE(RespawnPosition(9, out));
    EXPECT_EQ(out[0], 42);
}

TEST_F(RoleDb, BattleSectionNotInEights)
{
    datakit::MapsDat m = datakit::RichMapsDat();
    // Twelve words make one whole group and a half. The box appears, the count is 12 / 8 = 1, and
    // the values are expected to stay zero.
    m.battleWords.resize(12, 5);
    WriteAll(m);
    Open();
    ASSERT_EQ(MapBoxes().size(), 1u);
    EXPECT_EQ(MapBoxes()[0].caption, "戰鬥機率讀取");
    EXPECT_EQ(MapBoxes()[0].text, "設定數質量必須是 8 的倍數");
    ASSERT_NE(BattleGroups, nullptr);
    EXPECT_EQ(BattleGroups[0], 1);
    for (uint32_t i = 1; i < BattleGroupWords; ++i) EXPECT_EQ(BattleGroups[i], 0) << i;
}

// File 1 holds paths 1 to 2000 and files 2 to 10 hold 300 each, which ends at 2000 + 9 * 300 =
// 4700. For 2301, (2301 - 2001) / 300 = 1 gives file 2 + 1 = 3, and remainder 0 gives entry 1. A
// file of 0 in the table marks a number that must be refused.
TEST(PathNumbers, ToFileAndEntry)
{
    struct Case {
        int path, file, entry;
    } cases[] = {{1, 1, 1},       {2000, 1, 2000}, {2001, 2, 1}, {2300, 2, 300}, {2301, 3, 1}, {2600, 3, 300},
                 {4700, 10, 300}, {4701, 0, 0},    {0, 0, 0},    {-5, 0, 0},     {65535, 0, 0}};
    for (const Case& c : cases) {
        int f = -1, e = -1;
        int ok = PathFileOf(c.path, &f, &e);
        EXPECT_EQ(ok, c.file != 0) << c.path;
        if (ok) {
            EXPECT_EQ(f, c.file) << c.path;
            EXPECT_EQ(e, c.entry) << c.path;
        }
    }
}

TEST_F(RoleDb, PathScriptsByNumber)
{
    std::map<int, std::vector<uint16_t>> paths = {
        {1, {7, 20, 12, 8, 7, 10, 12, 8, 0}}, {2000, {1, 2}}, {2001, {3}}, {2300, {4}}, {2301, {5}}, {4700, {6}}};
    WriteAll(datakit::RichMapsDat(), paths);
    Open();
    for (const auto& [p, words] : paths) {
        uint32_t bytes = 0;
        const uint8_t* s = PathScript(p, &bytes);
        ASSERT_NE(s, nullptr) << p;
        ASSERT_GE(bytes, words.size() * 2) << p;
        for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(LoadLe16(s + 2 * i), words[i]) << p;
    }
    // Path 1 is the first script of file 1: right after the 2,001 offsets.
    EXPECT_EQ(PathScriptOffset(1), 8004u);
    // The offset counts bytes, so 8004 + 2 is the script's second word, 20.
    EXPECT_EQ(PathWordAt(1, 8004 + 2), 20);
    EXPECT_EQ(PathScript(2, nullptr), nullptr);      // offset 0: no script
    EXPECT_EQ(PathScript(4701, nullptr), nullptr);   // no such file
    EXPECT_EQ(PathWordAt(11, 0), 0);
}

TEST_F(RoleDb, MissingOrShortFilesStopTheStart)
{
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {{"no maps.dat", "RoleDataBase init Failed."},
                 {"short maps.dat", "RoleDataBase init Failed."},
                 {"no path7.dat", "PathDataBase init Failed."}};
    for (const Case& c : cases) {
        // Each case starts from a complete set of files, so its own damage is the only reason the
        // open can fail.
        std::filesystem::remove_all(dir.path);
        std::filesystem::create_directories(dir.path);
        WriteAll(datakit::RichMapsDat());
        std::string w = c.what;
        if (w == "no maps.dat") std::filesystem::remove(dir.File("maps.dat"));
        // 512 bytes are just the unread head of the file, with nothing left for the block.
        if (w == "short maps.dat") dir.Write("maps.dat", std::vector<uint8_t>(512, 0));
        if (w == "no path7.dat") std::filesystem::remove(dir.File("path7.dat"));
        MapBoxes().clear();
        EXPECT_EQ(OpenDataBases(), 0);
        ASSERT_EQ(MapBoxes().size(), 1u) << w;
        EXPECT_EQ(MapBoxes()[0].caption, "ZRN3");
        EXPECT_EQ(MapBoxes()[0].text, c.text) << w;
        CloseDataBases();
    }
}

// An empty path file is not a missing one: the data bases open without a box, and only the
// look-ups in that file fail.
TEST_F(RoleDb, EmptyPathFileHasNoScripts)
{
    WriteAll(datakit::RichMapsDat(), {{2001, {3}}});
    dir.Write("path2.dat", {});
    Open();
    EXPECT_TRUE(MapBoxes().empty());
    EXPECT_EQ(PathScript(2001, nullptr), nullptr);
}

TEST_F(RoleDb, DamagedPathFiles)
{
    WriteAll(datakit::RichMapsDat(), {{1, {7, 20}}, {5, {1}}, {2001, {3}}});
    std::vector<uint8_t> one = datakit::PathFileBytes(1, {{1, {7, 20}}, {5, {1}}});
    // Offsets start after the 512-byte head, four bytes per entry, and count from the end of that
    // head. Entries 2 and 3 are spoiled here; 1 and 5 must still be found.
    Put32(one, 512 + 4 * 2, 0x7FFFFFF0);                         // past the end
    Put32(one, 512 + 4 * 3, (uint32_t)(one.size() - 512 - 1));   // half a word before the end
    dir.Write("path1.dat", one);
    // The keys here are entries within the file, so entry 1 of file 2 is path 2001.
    std::vector<uint8_t> two = datakit::PathFileBytes(2, {{1, {3}}});
    // 600 - 512 leaves 88 bytes, or 22 offsets. The offset of path 2001 survives but its script is
    // gone; for path 2100, entry 100, even the offset is cut off.
    two.resize(600);   // the offset table cut short
    dir.Write("path2.dat", two);
    Open();
    EXPECT_NE(PathScript(1, nullptr), nullptr);
    EXPECT_EQ(PathScript(2, nullptr), nullptr);
    EXPECT_EQ(PathScript(3, nullptr), nullptr);
    EXPECT_NE(PathScript(5, nullptr), nullptr);
    EXPECT_EQ(PathScript(2001, nullptr), nullptr);
    EXPECT_EQ(PathScript(2100, nullptr), nullptr);
    // Adding the 512-byte head to this offset wraps in 32 bits to 496, which lies inside the file,
    // so a bounds check on that sum alone would let it through.
    EXPECT_EQ(PathWordAt(1, 0xFFFFFFF0u), 0);
}

// Every look-up over damaged blocks: cut short at each length, and each
// section offset pointed near or past the end. Nothing reads outside the block.
TEST_F(RoleDb, DamagedBlocksNeverReadOutside)
{
    datakit::MapsDat m = datakit::RichMapsDat();
    std::vector<uint32_t> offsets;
    const std::vector<uint8_t> good = datakit::MapsDatBytes(m, &offsets);
    ASSERT_TRUE(datakit::WritePathFiles(dir.path, {}));

    // Most results are ignored on purpose, because a damaged block may give any answer. What
    // counts is that each call returns.
    auto exercise = [&]() {
        char name[32];
        int16_t out[2];
        MapEntry e;
        StartRecord s;
        MapMusicEntry mm;
        uint8_t party[60];
        for (int id = 0; id < 5; ++id) {
            GetMapName(id, name);
            RespawnPosition(id, out);
            FindMapEntry(id, &e);
            FindMapMusic(id, &mm);
            FirstVisitFlag(id);
            CopyPartyTemplate(id, party);
        }
        // strlen walks each name to its end, so a null pointer or a name without its NUL would
        // show, also for track numbers out of range.
        for (int n = -1; n < 4; ++n) (void)strlen(GetMusicName(n));
        ReadStartRecord(&s);
        RoleSlots[3].guid = 100;
        LoadRoleSound(3);
        RoleSlots[3] = RoleSlot{};
        CurrentMap = 1;
        BuildEncounterZones(&EncounterAreas);
        for (EncounterZone* z = EncounterAreas; z; z = z->next) {
            uint16_t v;
            // Count and value must agree: each index below the reported count has to be readable,
            // even when the list's own count word claims more than the block holds.
            for (int i = 0; i < EncounterCount(z->listOffset); ++i) ASSERT_TRUE(EncounterValue(z->listOffset, i, &v));
        }
        FreeEncounterZones(&EncounterAreas);
        CurrentMap = 0;
        for (int i = 0; i < RoleRecordCount(); ++i) ASSERT_NE(RoleRecordAt(i), nullptr);
    };

    std::vector<std::vector<uint8_t>> variants;
    // 513 is the shortest file with any block at all. The odd step makes the cuts fall at every
    // alignment: 513, 520, 527 and 534 leave remainders 1, 0, 3 and 2 when divided by 4.
    for (size_t len = 513; len < good.size(); len += 7) variants.emplace_back(good.begin(), good.begin() + len);
    for (int k : {1, 2, 3, 4, 6, 7, 8, 18, 20, 21, 25}) {
        // The first two leave one byte and three bytes of the block, so a word or a record starts
        // inside and ends outside. The third wraps past zero once 16 or more is added.
        for (uint32_t bad : {(uint32_t)(good.size() - 512 - 1), (uint32_t)(good.size() - 512 - 3), 0xFFFFFFF0u}) {
            std::vector<uint8_t> v = good;
            Put32(v, 512 + 4 * k, bad);
            variants.push_back(v);
        }
    }
    // Music offsets and the track table pointing outside.
    {
        std::vector<uint8_t> v = good;
        Put32(v, 512 + offsets[2], 0xFFFFFF00u);
        Put32(v, 512 + offsets[2] + 4, 0xFFFFFF00u);
        variants.push_back(v);
    }
    // Names without their end code, respawn lists without their end.
    {
        std::vector<uint8_t> v(good.begin(), good.begin() + 512 + offsets[20] + 6);
        variants.push_back(v);
        // Five bytes keep the map number, one coordinate and half of the next.
        std::vector<uint8_t> w(good.begin(), good.begin() + 512 + offsets[8] + 5);
        variants.push_back(w);
    }
    for (size_t i = 0; i < variants.size(); ++i) {
        ASSERT_TRUE(dir.Write("maps.dat", variants[i]));
        CloseDataBases();
        // The results of opening and loading go unchecked, since a variant may be refused; the
        // look-ups must cope either way.
        OpenDataBases();
        LoadRoleDataBlock();
        exercise();
    }
}

}   // namespace
