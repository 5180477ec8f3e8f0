// The GE menu's save file on the demo: a whole save and load, the bytes at
// their offsets, a file assembled by hand, damaged files, failed writes and
// the play clock.
#include "save_fixture.h"

#include <regex>

namespace savetest {
namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class SaveFile : public SaveGame {};

TEST_F(SaveFile, SaveThenLoadRestoresTheGame)
{
    ASSERT_EQ(CurrentMap, 1);
    MoveHero(12, 14);
    RoleSlots[HeroSlot].act->qq = 3;
    RoleSlots[HeroSlot].act->dir = 2;
    PartyMoney = 4321;
    // The values run from -100 to 665, so the sign is tested too.
    for (int i = 0; i < 256; ++i) TalkVars[i] = 3 * i - 100;
    StoryClock = 512;
    SetFlag(22);
    ClearFlag(8);   // the demo map's rain sets it on entry
    SetFlag(3333);
    std::memcpy(HeroNameTable + 32, "Kai", 4);
    NameTexts[0] = (uint8_t*)MEM_ALLOC_ZERO(52);
    std::memcpy(NameTexts[0], "first", 6);
    StoryAlarm[0] = {900, 7};
    // A zero in word 2 makes the load fill all four words from the hero: 12, 14, map 1 and 0. The
    // file assembled by hand below has 2 there, and its words come back as stored.
    SavePosition[2] = 0;   // rebuilt from the hero on load
    // The money reaches the file through the slot block, so packing must come after the values are
    // set and before the write.
    PackGameState();
    ASSERT_TRUE(WriteSaveFile(3, SaveSlotBlock));
    ASSERT_EQ(Le32At(ReadBytes(SlotPath(3)), 0), 27220u);

    // Elsewhere in another state.
    LoadCity(kDemoRoomMap, 5, 5, 0, 0, 0, 0);
    // The load has to change the map as well, so the test makes sure it is elsewhere first.
    ASSERT_EQ(CurrentMap, kDemoRoomMap);
    PartyMoney = 1;
    std::memset(TalkVars, 0, sizeof TalkVars);
    StoryClock = 0;
    ClearFlag(3333);
    std::memset(HeroNameTable + 32, 0, 32);
    FreeNameTexts();
    StoryAlarm[0] = {-1, 0};

    const char* why = nullptr;
    // The load enters the saved map, so the hero's cell, pose and direction are checked on his
    // live slot and not just in the file.
    ASSERT_EQ(ReadSaveFile(3, SaveSlotBlock, 1, &why), 1) << why;
    EXPECT_EQ(CurrentMap, 1);
    EXPECT_EQ(HeroCellX(), 12);
    EXPECT_EQ(HeroCellY(), 14);
    EXPECT_EQ(RoleSlots[HeroSlot].act->qq, 3);
    EXPECT_EQ(RoleSlots[HeroSlot].act->dir, 2);
    EXPECT_EQ(PartyMoney, 4321);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(TalkVars[i], 3 * i - 100) << i;
    EXPECT_EQ(StoryClock, 512);
    EXPECT_TRUE(CheckFlag(3333));
    // The map flags are the file's, whatever entering the map did.
    EXPECT_TRUE(CheckFlag(22));
    // Flag 8 is set by entering the map but was clear in the file, so the file's flags must have
    // the last word.
    EXPECT_FALSE(CheckFlag(8));
    EXPECT_FALSE(CheckFlag(10));
    EXPECT_STREQ(reinterpret_cast<const char*>(HeroNameTable + 32), "Kai");
    ASSERT_NE(NameTexts[0], nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(NameTexts[0]), "first");
    EXPECT_EQ(NameTexts[1], nullptr);
    EXPECT_EQ(StoryAlarm[0].countdown, 900);
    EXPECT_EQ(StoryAlarm[0].talkNumber, 7);
    EXPECT_EQ(SavePosition[0], 12);
    EXPECT_EQ(SavePosition[1], 14);
    EXPECT_EQ(SavePosition[2], 1);
    EXPECT_EQ(SavePosition[3], 0);
    // The load also ends whatever talk and menu state was open, which is not part of the file.
    EXPECT_EQ(TalkContext.guid, 0xFFFF);
    EXPECT_EQ(SaveLoadUiMode, 0);
    EXPECT_EQ(EventMusicRestored, 0);
}

// The file's bytes found by offsets written out here, apart from the codec.
TEST_F(SaveFile, BytesSitAtTheirOffsets)
{
    MoveHero(20, 9);
    PartyMoney = 777;
    TalkVars[5] = -12345;
    StoryClock = 999;
    // The top value is 0xA0 + 59 = 0xDB, so the bytes don't wrap and no two are alike.
    for (int b = 0; b < 60; ++b) PartyRecords[2][b] = (uint8_t)(0xA0 + b);
    SavePosition[0] = -1;
    SavePosition[1] = -2;
    SavePosition[2] = 1;
    SavePosition[3] = 4;
    StoryAlarm[0] = {-1, 300};
    StoryBlocks[0] = 0x5A;
    StoryBlocks[383] = 0xA5;
    ShakeFrames = 6;
    ShakeCountdown = 2;
    ShakeWords[0] = -3;
    ShakeWords[1] = 4;
    NameTexts[1] = (uint8_t*)MEM_ALLOC_ZERO(52);
    std::memcpy(NameTexts[1], "second", 7);
    PlaySeconds = 10;
    // The clock is a fake one: 25 seconds after the start of the count, on top of the 10 already
    // played, must give 35 in the file.
    FakeClock = PlayClockStart + 25;
    ScreenThumbnail[0] = 0x1234;
    // The last of 4800 two-byte pixels; with the first one it pins both ends of the thumbnail.
    ScreenThumbnail[4799] = 0x7C1F;
    PackGameState();
    ASSERT_TRUE(WriteSaveFile(4, SaveSlotBlock));
    const std::vector<uint8_t> f = ReadBytes(SlotPath(4));
    ASSERT_GT(f.size(), 27224u);

    // 27220 is 0x6A54, stored low byte first.
    EXPECT_EQ(f[0], 0x54);
    EXPECT_EQ(f[1], 0x6A);
    EXPECT_EQ(f[2], 0x00);
    EXPECT_EQ(f[3], 0x00);
    EXPECT_EQ(Le32At(f, 4), 777u);   // money, block offset 0
    const std::string time(reinterpret_cast<const char*>(&f[4 + 17064]));
    EXPECT_TRUE(std::regex_match(time, std::regex("([0-9]|1[0-9]|2[0-3]):([0-9]|[1-5][0-9])"))) << time;
    EXPECT_STREQ(reinterpret_cast<const char*>(&f[4 + 17076]), "Demo");
    EXPECT_EQ(Le16At(f, 4 + 17108), 0x1234);   // the thumbnail, stored form
    EXPECT_EQ(Le16At(f, 4 + 17108 + 2 * 4799), 0x7C1F);
    EXPECT_EQ(Le32At(f, 4 + 26720), 718u);   // version

    // From here at moves through the body section by section. Unpack returns the plain bytes and
    // sets at to the start of the next section, so the reads must stay in file order.
    size_t at = 27224;
    EXPECT_EQ(Le32At(f, at + 4), 2048u);
    const std::vector<uint8_t> flags = Unpack(f, at, &at);
    EXPECT_EQ(std::memcmp(flags.data(), StoryFlags, 2048), 0);
    // The unpacked length is checked before unpacking: 26 bytes for each role record.
    EXPECT_EQ(Le32At(f, at + 4), (uint32_t)RoleRecordCount() * 26u);
    const std::vector<uint8_t> roles = Unpack(f, at, &at);
    ASSERT_EQ(roles.size(), (size_t)RoleRecordCount() * 26u);
    EXPECT_EQ(std::memcmp(roles.data(), RoleRecordAt(0), roles.size()), 0);
    // The hero section is seven 32-bit words. The second is the map number, followed by cell x and
    // y, then the three values of his act record.
    const uint32_t hero[7] = {1,
                              1,
                              20,
                              9,
                              RoleSlots[HeroSlot].act->act,
                              (uint32_t)RoleSlots[HeroSlot].act->qq,
                              (uint32_t)RoleSlots[HeroSlot].act->dir};
    for (int w = 0; w < 7; ++w) EXPECT_EQ(Le32At(f, at + 4 * w), hero[w]) << "hero word " << w;
    at += 28;
    const std::vector<uint8_t> story = Unpack(f, at, &at);
    // The fixed part is 4 bytes of clock, 256 talk variables of 4 bytes and 4 party records of 60,
    // which makes 1268, plus the 2-byte end of the music list. Music entries add 8 bytes each.
    ASSERT_GE(story.size(), 1270u);
    EXPECT_EQ((story.size() - 1270) % 8, 0u);
    EXPECT_EQ(Le32At(story, 0), 999u);
    EXPECT_EQ((int32_t)Le32At(story, 4 + 4 * 5), -12345);
    for (int b = 0; b < 60; ++b) {
        // Bytes 38 to 41 are already zero in the file, so they are dropped in saving. The third
        // party record starts at 1028 + 2 * 60.
        const int want = (b >= 38 && b < 42) ? 0 : 0xA0 + b;
        EXPECT_EQ(story[1028 + 120 + b], want) << "party byte " << b;
    }
    // A zero map number ends the music list and with it the section.
    EXPECT_EQ(Le16At(story, story.size() - 2), 0);
    EXPECT_EQ(std::memcmp(&f[at], HeroNameTable, 128), 0);
    at += 128;
    EXPECT_EQ(Le32At(f, at), 35u);   // 10 + 25 seconds
    at += 4;
    EXPECT_EQ((int16_t)Le16At(f, at), -1);
    EXPECT_EQ((int16_t)Le16At(f, at + 2), -2);
    EXPECT_EQ(Le16At(f, at + 4), 1);
    EXPECT_EQ(Le16At(f, at + 6), 4);
    EXPECT_EQ(Le32At(f, at + 8), 0xFFFFFFFFu);
    EXPECT_EQ(Le32At(f, at + 12), 300u);
    // The position takes 8 bytes and the alarm 8; the other 48 of the 64 must be zero.
    for (int i = 16; i < 64; ++i) EXPECT_EQ(f[at + i], 0) << i;
    at += 64;
    EXPECT_EQ(f[at], 0x5A);
    EXPECT_EQ(f[at + 383], 0xA5);
    at += 384;
    EXPECT_EQ(Le32At(f, at), 0u);   // the opaque section, empty
    at += 4;
    EXPECT_EQ(Le16At(f, at), 6);
    EXPECT_EQ(Le16At(f, at + 2), 2);
    EXPECT_EQ((int16_t)Le16At(f, at + 4), -3);
    EXPECT_EQ(Le16At(f, at + 6), 4);
    at += 132;
    EXPECT_EQ(Le32At(f, at + 4), 104u);
    const std::vector<uint8_t> texts = Unpack(f, at, &at);
    // A missing text is stored as 52 zero bytes, so the second text keeps its place at byte 52.
    for (int i = 0; i < 52; ++i) EXPECT_EQ(texts[i], 0) << i;
    EXPECT_STREQ(reinterpret_cast<const char*>(&texts[52]), "second");
    // Ending exactly here proves that no section is longer than expected and nothing follows the
    // last one.
    EXPECT_EQ(at, f.size());
}

// Every body section built here from the byte layout, then loaded.
TEST_F(SaveFile, HandAssembledFileLoads)
{
    std::vector<uint8_t> f(4 + 27220, 0);
    StoreLe32(&f[0], 27220);
    StoreLe32(&f[4 + 0], 5555);   // money
    std::memcpy(&f[4 + 17076], "Hand", 5);
    StoreLe32(&f[4 + 26808], 64);   // music volume
    StoreLe32(&f[4 + 26812], 32);   // effect volume

    std::vector<uint8_t> flags(2048, 0);
    // Flags count from the low bit of each byte: 1200 is bit 0 of byte 150, and 19 is bit 3 of
    // byte 2.
    flags[1200 / 8] |= 1 << (1200 % 8);
    flags[19 / 8] |= 1 << (19 % 8);
    const std::vector<uint8_t> s1 = Pack(flags);
    f.insert(f.end(), s1.begin(), s1.end());

    // The talk role (GUID 100) moves in its record.
    std::vector<uint8_t> roles(RoleRecordAt(0), RoleRecordAt(0) + 26 * RoleRecordCount());
    // The record is searched by the GUID at its byte 2, so the test does not depend on the table's
    // order. Without a match the index would stay -1 and the stores below would miss the buffer,
    // hence the assertion.
    int talkRole = -1;
    for (int i = 0; i < RoleRecordCount(); ++i)
        if (Le16At(roles, 26 * i + 2) == kDemoTalkGuid) talkRole = i;
    ASSERT_GE(talkRole, 0);
    // Bytes 10 and 12 of a role record are its cell x and y.
    StoreLe16(&roles[26 * talkRole + 10], 17);
    StoreLe16(&roles[26 * talkRole + 12], 18);
    roles[26 * talkRole + 22] = 42;   // role value 1
    const std::vector<uint8_t> s2 = Pack(roles);
    f.insert(f.end(), s2.begin(), s2.end());

    // Same order as the hero section checked above: 1, map, x, y, act, qq, dir. The buffer grows
    // by 4 before each store, which then fills its end.
    for (uint32_t w : {1u, (uint32_t)kDemoRoomMap, 7u, 8u, (uint32_t)RoleSlots[HeroSlot].act->act, 0u, 1u}) {
        f.resize(f.size() + 4);
        StoreLe32(&f[f.size() - 4], w);
    }

    std::vector<uint8_t> story(1270 + 8, 0);
    StoreLe32(&story[0], 321);
    StoreLe32(&story[4 + 4 * 9], 0xFFFFFFF0u);   // talk variable 9 = -16
    for (int b = 0; b < 60; ++b) story[1028 + b] = (uint8_t)(b + 1);
    StoreLe16(&story[1268], 0);   // no music entry: the list ends
    // Without music entries the section has its smallest length, 1268 + 2 = 1270.
    story.resize(1270);
    const std::vector<uint8_t> s4 = Pack(story);
    f.insert(f.end(), s4.begin(), s4.end());

    // Six unpacked sections in one buffer, starting at 0 (names), 128 (seconds), 132 (position and
    // alarm), 196 (story blocks), 580 (opaque) and 584 (shake).
    std::vector<uint8_t> rest(128 + 4 + 64 + 384 + 4 + 132, 0);
    std::memcpy(&rest[0], "Hand-names", 10);
    StoreLe32(&rest[128], 3600);
    StoreLe16(&rest[132], 0xFFFB);   // -5
    StoreLe16(&rest[134], 6);
    StoreLe16(&rest[136], 2);
    StoreLe16(&rest[138], 1);
    StoreLe32(&rest[140], 50);
    StoreLe32(&rest[144], 9);
    rest[196] = 0x11;           // story blocks
    StoreLe32(&rest[580], 0);   // opaque
    StoreLe16(&rest[584], 4);
    // Read back as a signed word, this countdown is -1.
    StoreLe16(&rest[586], 0xFFFF);
    StoreLe16(&rest[588], 0xFFFE);   // first shake dx = -2
    f.insert(f.end(), rest.begin(), rest.end());
    std::vector<uint8_t> texts(104, 0);
    // The first 52 bytes stay zero, so the load must leave text 0 null and create text 1.
    std::memcpy(&texts[52], "bee", 4);
    const std::vector<uint8_t> s11 = Pack(texts);
    f.insert(f.end(), s11.begin(), s11.end());
    WriteBytes(SlotPath(9), f);

    EXPECT_EQ(SlotLayout(9), SaveLayout::Ge);
    const char* why = nullptr;
    ASSERT_EQ(ReadSaveFile(9, SaveSlotBlock, 1, &why), 1) << why;
    EXPECT_EQ(PartyMoney, 5555);
    EXPECT_EQ(CurrentMap, kDemoRoomMap);
    EXPECT_EQ(HeroCellX(), 7);
    EXPECT_EQ(HeroCellY(), 8);
    EXPECT_EQ(RoleSlots[HeroSlot].act->dir, 1);
    EXPECT_TRUE(CheckFlag(1200));
    EXPECT_TRUE(CheckFlag(19));
    // Flags 3 and 4 are not set in the file built above; the load adds them.
    EXPECT_TRUE(CheckFlag(3));
    EXPECT_TRUE(CheckFlag(4));
    // The talk role's changes are looked up in the role table, where the load puts the file's
    // records.
    const uint8_t* rec = FindRoleRecord(kDemoTalkGuid);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_CELL_X), 17);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_CELL_Y), 18);
    EXPECT_EQ(RoleRecordValue(rec, 1), 42);
    EXPECT_EQ(StoryClock, 321);
    EXPECT_EQ(TalkVars[9], -16);
    EXPECT_EQ(PartyRecords[0][0], 1);
    // The file held 39 in byte 38. It is cleared on loading as well, so a file that carries
    // something there can't bring it in; byte 42 keeps its 43.
    EXPECT_EQ(PartyRecords[0][38], 0);
    EXPECT_EQ(PartyRecords[0][42], 43);
    EXPECT_EQ(std::memcmp(HeroNameTable, "Hand-names", 10), 0);
    // Exact, because the fake clock stands still during the load.
    EXPECT_EQ(PlaySeconds, 3600u);
    EXPECT_EQ(SavePosition[0], -5);
    EXPECT_EQ(SavePosition[1], 6);
    EXPECT_EQ(SavePosition[2], 2);
    EXPECT_EQ(SavePosition[3], 1);
    EXPECT_EQ(StoryAlarm[0].countdown, 50);
    EXPECT_EQ(StoryAlarm[0].talkNumber, 9);
    EXPECT_EQ(StoryBlocks[0], 0x11);
    EXPECT_EQ(ShakeFrames, 4);
    EXPECT_EQ(ShakeCountdown, -1);
    EXPECT_EQ(ShakeWords[0], -2);
    EXPECT_EQ(NameTexts[0], nullptr);
    ASSERT_NE(NameTexts[1], nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(NameTexts[1]), "bee");
    EXPECT_STREQ(reinterpret_cast<const char*>(SaveSlotBlock + SLOT_MAP_NAME), "Hand");
}

TEST_F(SaveFile, AFailedWriteKeepsTheOldSave)
{
    PartyMoney = 100;
    PackGameState();
    ASSERT_TRUE(WriteSaveFile(5, SaveSlotBlock));
    const std::vector<uint8_t> old = ReadBytes(SlotPath(5));
    PartyMoney = 200;
    PackGameState();
    // The hook is asked four times in a save to a slot, with 0 to 3, and a failure at any of them
    // must leave the old file as it was.
    for (int at = 0; at <= 3; ++at) {
        // A lambda that captures nothing can be passed as a plain function, and it may still read
        // a static variable.
        static int failAt;
        failAt = at;
        SetSaveWriteHook([](int chunk) { return chunk == failAt ? (int)SAVE_STEP_FAIL : (int)SAVE_STEP_GO; });
        EXPECT_FALSE(WriteSaveFile(5, SaveSlotBlock)) << at;
        EXPECT_EQ(ReadBytes(SlotPath(5)), old) << at;
    }
    // A stop breaks the write off where it is, unlike a failure, and may leave a partial file
    // behind.
    SetSaveWriteHook([](int chunk) { return chunk == 2 ? (int)SAVE_STEP_STOP : (int)SAVE_STEP_GO; });
    EXPECT_FALSE(WriteSaveFile(5, SaveSlotBlock));
    EXPECT_EQ(ReadBytes(SlotPath(5)), old);
    SetSaveWriteHook(nullptr);
    // The half-written file of the stop is never taken for the save.
    ASSERT_EQ(ReadSaveFile(5, SaveSlotBlock, 1), 1);
    // The live money was 200, so 100 can only have come from the old file.
    EXPECT_EQ(PartyMoney, 100);
}

TEST_F(SaveFile, TwoSavesAHundredSecondsApartAddAHundred)
{
    PlaySeconds = 40;
    PackGameState();
    ASSERT_TRUE(WriteSaveFile(6, SaveSlotBlock));
    // Taken after the first save, because saving itself adds the seconds since the count began to
    // the total.
    const uint32_t first = PlaySeconds;
    FakeClock += 100;
    // The count restarts at each save, so this one adds the 100 new seconds and not the earlier
    // ones again. No packing is needed in between, as the time is added in the write.
    ASSERT_TRUE(WriteSaveFile(6, SaveSlotBlock));
    EXPECT_EQ(PlaySeconds, first + 100);
    // A clock that runs backwards never makes the total smaller.
    FakeClock -= 5000;
    // The time since the last save would be -5000 here; it has to count as nothing.
    ASSERT_TRUE(WriteSaveFile(6, SaveSlotBlock));
    EXPECT_EQ(PlaySeconds, first + 100);
}

TEST(SaveTime, HourAndMinuteWithoutLeadingZeros)
{
    // Twelve bytes, the same size as the time field of the slot block; the longest time needs six
    // with its end.
    char t[12];
    FormatSaveTime(t, 9, 5);
    EXPECT_STREQ(t, "9:5");
    FormatSaveTime(t, 23, 59);
    EXPECT_STREQ(t, "23:59");
}

}   // namespace
}   // namespace savetest
