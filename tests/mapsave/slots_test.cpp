// The slot page of the map-side save screen and its save layout over the demo
// game: a save and a load of the same slot, a file assembled by hand from the
// layout's byte offsets, damaged files, the GE menu's layout in a slot, and
// the page's keys.
#include <lzo/lzo1x.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "datakit/mapfiles.h"
#include "map/fixture.h"
#include "mapsave/mapsave_fixture.h"
#include "menu/GeSaveLoad.h"
#include "menu/SaveFile.h"
#include "shell/memory.h"

using namespace mapsave;

namespace {

// A path that cannot be opened gives an empty vector, not an error, so SaveAndLoadOfTheSameSlot
// asserts the size before it indexes into the bytes.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncating matters for the damaged files: a shorter copy leaves no tail of the longer file it
// replaces. The stream closes on return, so a read straight afterwards sees all the bytes.
void PutFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// Puts the bytes together lowest first, so the host's byte order plays no part: 00 08 00 00 reads
// as 2048. There is no bounds check; at + 4 must lie within f.
uint32_t Le32(const std::vector<uint8_t>& f, size_t at)
{
    return (uint32_t)f[at] | (uint32_t)f[at + 1] << 8 | (uint32_t)f[at + 2] << 16 | (uint32_t)f[at + 3] << 24;
}
// Overwrites four bytes in place and never grows the vector; 2047 becomes FF 07 00 00.
void SetLe32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) f[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}
void Append32(std::vector<uint8_t>& f, uint32_t v)
{
    f.resize(f.size() + 4);
    SetLe32(f, f.size() - 4, v);
}

// u32 packed length, u32 raw length, LZO1X-1 bytes.
void AppendLzoSection(std::vector<uint8_t>& f, const std::vector<uint8_t>& raw)
{
    // LZO must be initialised before its other calls; the static does this once per process. A
    // failed ASSERT returns from this helper only, and the calling test runs on with the section
    // missing.
    static bool ready = lzo_init() == LZO_E_OK;
    ASSERT_TRUE(ready);
    // Data that does not compress grows, so the buffer takes LZO1X's worst case: for 2048 raw
    // bytes, 2048 + 128 + 64 + 3 = 2243.
    std::vector<uint8_t> packed(raw.size() + raw.size() / 16 + 64 + 3);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint n = 0;
    ASSERT_EQ(lzo1x_1_compress(raw.data(), raw.size(), packed.data(), &n, work.data()), LZO_E_OK);
    // Only the n bytes really produced go into the file, so the next section starts 8 + n bytes
    // after this one.
    Append32(f, (uint32_t)n);
    Append32(f, (uint32_t)raw.size());
    f.insert(f.end(), packed.begin(), packed.begin() + (long)n);
}

// Starts the demo game for each test and puts back the globals that the save screen works on,
// since they outlive a single test. Tests either call SaveExtSlot and LoadExtSlot directly or open
// the screen and feed it keys.
struct Slots : ::testing::Test {
    DemoGame game;
    void SetUp() override
    {
        SetClockOverride(true, 1000);
        ReleaseKeys();
        FrameTime = 1000;
        ASSERT_TRUE(game.Start());
        SaveScreenSlot = 0;
        SaveScreenActions = 0;
        SaveLoadUiMode = 0;
        MapBoxes().clear();
    }
    // Several tests end with the screen still open, so its mode is cleared here and not left to
    // the next test.
    void TearDown() override
    {
        ReleaseKeys();
        SaveLoadUiMode = 0;
        ModalUiOpen = 0;
        FreeSlotCards();
    }
    static std::string Path(int slot) { return SaveFilePath(slot); }
    // Roles stand at pixel positions and a cell is 16 pixels wide, so x from 192 to 207 is cell
    // 12.
    static int HeroCellX() { return RoleSlots[HeroSlot].x / 16; }
    static int HeroCellY() { return RoleSlots[HeroSlot].y / 16; }
    // Runs the open screen past the frames in which saving and loading do nothing.
    static void SettleScreen()
    {
        for (int i = 0; i < 12; ++i) ScreenFrame();
    }
};

// A card read into a local record, its buffer freed with it.
struct Card {
    SlotCard c{};
    explicit Card(int slot) { ReadSlotCard(&c, slot); }
    // The pointer may be null here, as for a GE menu save, whose card has no thumbnail. A copied
    // Card would free the same buffer twice, so each one stays in the scope that made it.
    ~Card() { MemFree(c.thumbnail, __FILE__, __LINE__); }
};

}   // namespace

TEST_F(Slots, SaveAndLoadOfTheSameSlot)
{
    ASSERT_EQ(LoadCity(1, 12, 14, 1, 0, 1, 0), 1);
    IdleTalk();
    // Flags 30 to 33 mark party members 0 to 3 as present, so 30 and 32 give {1, 0, 1, 0} on the
    // card. Flag 83 goes with chapter 3, and flag 4000 is there for the load to bring back.
    SetFlag(30);
    SetFlag(32);
    SetFlag(83);
    SetFlag(4000);
    // Talk variable 0 is what the card shows as money; the negative value in 77 checks that the
    // sign survives the file.
    TalkVars[0] = 12345;
    TalkVars[77] = -5;
    PartyRecords[0][44] = 7;
    PartyRecords[2][44] = 9;
    ASSERT_EQ(SaveExtSlot(4), 1);

    const std::vector<uint8_t> f = FileBytes(Path(4));
    // The head is 12 date digits, 160 * 120 pixels of two bytes and a 32-byte map name: 12 + 38400
    // + 32 = 38444. The 8 more are the first section's two length words, read below.
    ASSERT_GT(f.size(), 38444u + 8);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(f[(size_t)i] >= '0' && f[(size_t)i] <= '9') << i;
    EXPECT_STREQ(reinterpret_cast<const char*>(&f[38412]), gMapState.name);
    EXPECT_EQ(Le32(f, 38444 + 4), 2048u);   // the body's first section: the story flags
    // The thumbnail is every 4th pixel of every 4th row of the scene, stored 5:5:5.
    for (int at : {0, 161, 19199}) {
        // Index 161 is x 1, y 1 and so frame pixel (4, 4); 19199 is the last one, x 159, y 119,
        // from frame pixel (636, 476).
        const int x = at % 160, y = at / 160;
        uint16_t p = game.frame[(size_t)(4 * y) * 640 + (size_t)(4 * x)];
        ConvertPixelsBack(&p, 1);
        EXPECT_EQ(f[12 + 2 * (size_t)at] | f[13 + 2 * (size_t)at] << 8, p) << at;
    }

    {
        Card card(4);
        EXPECT_EQ(card.c.state, CARD_READ);
        EXPECT_STREQ(card.c.mapName, gMapState.name);
        // Only the shape of the date is checked here, 16 characters as in "2026/12/25 14:30"; the
        // hand-made file checks the full text.
        EXPECT_EQ(std::string(card.c.date).size(), 16u);
        EXPECT_EQ(card.c.date[4], '/');
        EXPECT_EQ(card.c.date[13], ':');
        EXPECT_EQ(std::vector<int>(card.c.present, card.c.present + 4), (std::vector<int>{1, 0, 1, 0}));
        EXPECT_EQ(card.c.level[0], 7);
        EXPECT_EQ(card.c.level[2], 9);
        EXPECT_EQ(card.c.money, 12345);
        EXPECT_EQ(card.c.chapter, 3);
        EXPECT_EQ(card.c.map, 1);
        ASSERT_NE(card.c.thumbnail, nullptr);
        // The card's pixel went to the stored form and back, so the expected one takes the same
        // round trip; a bit lost on the way is then lost in both.
        uint16_t p = game.frame[0];
        ConvertPixelsBack(&p, 1);
        ConvertPixels(&p, 1);
        EXPECT_EQ(card.c.thumbnail[0], p);
    }

    // Every value checked after the load is first changed, and the hero is moved to cell 20, 20,
    // so a load that did nothing would fail the checks.
    ClearFlag(4000);
    TalkVars[0] = 1;
    TalkVars[77] = 0;
    ASSERT_EQ(LoadCity(1, 20, 20, 1, 0, 1, 0), 1);
    ASSERT_EQ(LoadExtSlot(4), 1);
    EXPECT_EQ(CheckFlag(4000), 1);
    EXPECT_EQ(TalkVars[0], 12345);
    EXPECT_EQ(TalkVars[77], -5);
    EXPECT_EQ(CurrentMap, 1);
    EXPECT_EQ(HeroCellX(), 12);
    EXPECT_EQ(HeroCellY(), 14);
    EXPECT_TRUE(MapBoxes().empty());
}

TEST_F(Slots, FileAssembledByHandReadsAtItsOffsets)
{
    std::vector<uint8_t> f(38444, 0);
    std::memcpy(f.data(), "202612251430", 12);
    // Each pixel holds i * 37 cut to 15 bits, low byte first, so neighbours differ and a shifted
    // read shows. Pixel 19199 gives 710363, which is 22235 after the cut, stored as DB 56.
    for (int i = 0; i < 160 * 120; ++i) {
        f[12 + 2 * (size_t)i] = (uint8_t)(i * 37);
        f[13 + 2 * (size_t)i] = (uint8_t)((i * 37) >> 8 & 0x7F);
    }
    // Eight bytes, so the terminating zero is copied too.
    std::memcpy(&f[38412], "Harbour", 8);

    std::vector<uint8_t> flags(2048, 0);
    // Flag n is bit n & 7 of byte n >> 3: 30 and 31 are bits 6 and 7 of byte 3, and 83 is bit 3 of
    // byte 10.
    for (int n : {30, 31, 83}) flags[(size_t)n >> 3] |= (uint8_t)(1 << (n & 7));
    AppendLzoSection(f, flags);
    AppendLzoSection(f, std::vector<uint8_t>(26, 0xFF));
    // Seven plain words, 28 bytes with no length in front. The second is the map number, the word
    // that the "unknown map" row below overwrites.
    for (uint32_t w : {1u, 1u, 10u, 10u, 1u, 0u, 1u}) Append32(f, w);
    std::vector<uint8_t> state(1270, 0);
    // Offsets count within the unpacked section. Party records start at 1028 and take 60 bytes
    // each, so the two levels lie at 1072 and 1132.
    SetLe32(state, 4, 4321);      // talk variable 0
    state[1028 + 44] = 11;        // party record 0, level
    state[1028 + 60 + 44] = 22;   // party record 1
    AppendLzoSection(f, state);
    std::vector<uint8_t> names(128, 0);
    std::memcpy(names.data(), "Ayla", 5);
    f.insert(f.end(), names.begin(), names.end());
    // 3725 = 3600 + 2 * 60 + 5, shown on the card as 1 hour, 2 minutes, 5 seconds.
    Append32(f, 3725);   // play seconds
    f.resize(f.size() + 64, 0);
    PutFile(Path(7), f);

    Card card(7);
    ASSERT_EQ(card.c.state, CARD_READ);
    EXPECT_STREQ(card.c.date, "2026/12/25 14:30");
    EXPECT_STREQ(card.c.mapName, "Harbour");
    EXPECT_STREQ(card.c.names[0], "Ayla");
    EXPECT_STREQ(card.c.playTime, "01時02分05秒");
    EXPECT_EQ(card.c.money, 4321);
    EXPECT_EQ(std::vector<int>(card.c.present, card.c.present + 4), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(card.c.level[0], 11);
    EXPECT_EQ(card.c.level[1], 22);
    EXPECT_EQ(card.c.chapter, 3);
    ASSERT_NE(card.c.thumbnail, nullptr);
    for (int i : {0, 1, 19199}) {
        uint16_t p = (uint16_t)((i * 37) & 0x7FFF);
        ConvertPixels(&p, 1);
        EXPECT_EQ(card.c.thumbnail[i], p) << i;
    }
}

TEST_F(Slots, DamagedFilesAreRefusedWithTheGameUntouched)
{
    ASSERT_EQ(SaveExtSlot(5), 1);
    const std::vector<uint8_t> good = FileBytes(Path(5));
    // Packed lengths vary with the content, so the offsets are walked from the intact file: each
    // section takes 8 bytes of lengths plus its packed bytes. If the flags packed to 40 bytes, s2
    // would be 38444 + 48 = 38492.
    const size_t body = 38444, s2 = body + 8 + Le32(good, body), s3 = s2 + 8 + Le32(good, s2);
    // Makes sure that data follows the 28 bytes of hero words, so that the cuts below really
    // remove something.
    ASSERT_LT(s3 + 28, good.size());

    struct Row {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        int card;
    };
    // Each row damages a fresh copy in one place, with offsets taken from the intact file. The
    // length 0x7FFFFFF0 fits a signed 32-bit number, but adding the section's offset to it passes
    // that limit, so an end computed that way would wrap.
    const Row rows[] = {
        {"empty file", [](auto& f) { f.clear(); }, CARD_DAMAGED},
        {"cut inside the head", [](auto& f) { f.resize(30000); }, CARD_DAMAGED},
        {"date not digits", [](auto& f) { f[3] = 'x'; }, CARD_DAMAGED},
        {"cut inside the flags", [&](auto& f) { f.resize(body + 8 + Le32(good, body) / 2); }, CARD_DAMAGED},
        {"flags packed past the end", [&](auto& f) { SetLe32(f, body, 0x7FFFFFF0u); }, CARD_DAMAGED},
        {"flags raw length 2047", [&](auto& f) { SetLe32(f, body + 4, 2047); }, CARD_DAMAGED},
        {"flags not LZO", [&](auto& f) { std::memset(&f[body + 8], 0xFF, Le32(good, body)); }, CARD_DAMAGED},
        {"role table not whole records", [&](auto& f) { SetLe32(f, s2 + 4, Le32(good, s2 + 4) - 1); }, CARD_DAMAGED},
        {"cut inside the hero words", [&](auto& f) { f.resize(s3 + 10); }, CARD_DAMAGED},
        {"unknown map", [&](auto& f) { SetLe32(f, s3 + 4, 999); }, CARD_DAMAGED},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> f = good;
        row.damage(f);
        PutFile(Path(5), f);
        {
            Card card(5);
            EXPECT_EQ(card.c.state, row.card) << row.name;
        }
        // These marks are set after the save, so the file does not hold them; a load that restored
        // even part of its state before refusing would wipe them.
        TalkVars[9] = 999;
        SetFlag(4444);
        const int map = CurrentMap, x = HeroCellX(), y = HeroCellY();
        // Cleared in every round, because each refused load must put up exactly one message box.
        MapBoxes().clear();
        EXPECT_EQ(LoadExtSlot(5), 0) << row.name;
        EXPECT_EQ(TalkVars[9], 999) << row.name;
        EXPECT_EQ(CheckFlag(4444), 1) << row.name;
        EXPECT_EQ(CurrentMap, map) << row.name;
        EXPECT_EQ(HeroCellX(), x) << row.name;
        EXPECT_EQ(HeroCellY(), y) << row.name;
        EXPECT_EQ(MapBoxes().size(), 1u) << row.name;
    }
}

TEST_F(Slots, FileCutAfterTheHeroWordsLoadsAndKeepsTheLaterState)
{
    TalkVars[9] = 5;
    ASSERT_EQ(SaveExtSlot(5), 1);
    std::vector<uint8_t> f = FileBytes(Path(5));
    const size_t body = 38444, s2 = body + 8 + Le32(f, body), s3 = s2 + 8 + Le32(f, s2);
    // The file ends exactly after the seven hero words. Ten bytes into them it counts as damaged,
    // but from here on the missing sections are optional.
    f.resize(s3 + 28);
    PutFile(Path(5), f);
    {
        Card card(5);
        EXPECT_EQ(card.c.state, CARD_READ);
    }
    TalkVars[9] = 999;
    ASSERT_EQ(LoadExtSlot(5), 1);
    // The saved 5 went with the cut section, so the value from before the load stays.
    EXPECT_EQ(TalkVars[9], 999);
    EXPECT_EQ(CurrentMap, 1);
}

TEST_F(Slots, GeMenuSaveShowsAsTheOtherLayoutAndDoesNotLoad)
{
    ClearSaveSlotBlock();
    // Both save menus use the same file for a slot, so the card reader has to tell the layouts
    // apart by content.
    ASSERT_TRUE(WriteSaveFile(6, SaveSlotBlock));
    {
        Card card(6);
        EXPECT_EQ(card.c.state, CARD_OTHER_LAYOUT);
        EXPECT_EQ(card.c.thumbnail, nullptr);
    }
    const std::vector<uint8_t> before = FileBytes(Path(6));
    // The second argument picks the direction: 1 opens the screen for loading, 0 for saving.
    OpenScreen(1, 1);
    SaveScreenSlot = 6;
    SettleScreen();
    TalkVars[9] = 999;
    Press({kSpace});
    EXPECT_EQ(SaveLoadUiMode, 1);   // refused: the screen stays open
    EXPECT_EQ(TalkVars[9], 999);
    EXPECT_EQ(FileBytes(Path(6)), before);
    // SlotCards holds the three cards of the cursor's screen, so slot 6 is entry 0, as slot 4 is
    // entry 1.
    EXPECT_EQ(SlotCards[0].state, CARD_OTHER_LAYOUT);
}

TEST_F(Slots, KeysMoveTheSlotCursorWithinTheNinetyNineSlots)
{
    struct Row {
        int from;
        int key;
        int to;
    };
    // Slots run from 0 to 98 and the cursor stops at both ends without wrapping. A page is three
    // slots: 50 goes to 53, while 97 + 3 and 1 - 3 are held at 98 and 0.
    const Row rows[] = {
        {98, kDown, 98}, {98, kRight, 98}, {97, kPageDown, 98}, {50, kPageDown, 53}, {0, kUp, 0},
        {1, kPageUp, 0}, {4, kRight, 5},   {5, kLeft, 4},       {3, kUp, 2},
    };
    OpenScreen(1, 0);
    for (const Row& r : rows) {
        SaveScreenSlot = r.from;
        Press({r.key});
        EXPECT_EQ(SaveScreenSlot, r.to) << "from " << r.from << " key " << r.key;
    }
    // The cards follow the cursor's screen.
    EXPECT_EQ(SlotCards[0].slot, 0);
    // The last row leaves the cursor on slot 2, so the screen shows slots 0 to 2.
    EXPECT_EQ(SlotCards[2].slot, 2);
    EXPECT_EQ(SaveLoadUiMode, 1);
}

TEST_F(Slots, SaveWaitsTenFramesThenAsksBeforeOverwriting)
{
    OpenScreen(1, 0);
    SaveScreenSlot = 2;
    Press({kSpace});   // within the first frames: nothing happens
    EXPECT_FALSE(std::filesystem::exists(Path(2)));
    EXPECT_EQ(SaveLoadUiMode, 1);
    SettleScreen();
    Press({kSpace});   // a free slot saves at once and closes the screen
    ASSERT_TRUE(std::filesystem::exists(Path(2)));
    EXPECT_EQ(SaveLoadUiMode, 0);
    EXPECT_EQ(SaveScreenActions, 0);

    // A mark in the unused end of the map name's field tells an overwrite apart.
    std::vector<uint8_t> f = FileBytes(Path(2));
    // Byte 30 lies inside the 32-byte name field, and a new save writes zero there. A 'Z' still
    // present means the file was not rewritten.
    f[38412 + 30] = 'Z';
    PutFile(Path(2), f);

    OpenScreen(1, 0);
    SettleScreen();
    Press({kSpace});
    EXPECT_EQ(SaveScreenConfirm, CONFIRM_YES);
    Press({kRight});
    EXPECT_EQ(SaveScreenConfirm, CONFIRM_NO);
    // While the question is open it takes the arrow keys; otherwise Right would have moved the
    // cursor to slot 3.
    EXPECT_EQ(SaveScreenSlot, 2);
    Press({kSpace});   // no: the question closes, the file stays
    EXPECT_EQ(SaveScreenConfirm, CONFIRM_NONE);
    EXPECT_EQ(FileBytes(Path(2))[38412 + 30], 'Z');
    EXPECT_EQ(SaveLoadUiMode, 1);

    Press({kSpace});
    Press({kLeft});
    EXPECT_EQ(SaveScreenConfirm, CONFIRM_YES);
    Press({kSpace});   // yes: written over
    EXPECT_EQ(FileBytes(Path(2))[38412 + 30], 0);
    EXPECT_EQ(SaveLoadUiMode, 0);
}

TEST_F(Slots, SavedMusicEntryComesBackUnlessTheDatabaseMarksIt)
{
    // Role databases whose music table starts with map 1's entry, the entry the
    // music-table list points at; in the second its loop word carries bit 0x800.
    for (uint16_t loop : {1, 0x801}) {
        datakit::MapsDat d;
        datakit::RoleRec hero;
        hero.guid = datakit::kDemoHeroGuid;
        hero.act = 1;
        hero.dir = 1;
        hero.cellX = datakit::kDemoHeroCellX;
        hero.cellY = datakit::kDemoHeroCellY;
        hero.flags = 0xD100;
        d.roles.push_back(hero);
        datakit::MapEntryRec first, room;
        room.map = room.code = 2;
        d.maps = {first, room};
        d.start.act = 1;
        d.start.openingTalk = 0;
        d.names = {{1, "Demo"}, {2, "Room"}};
        // Tracks 1 to 3 share one file, so only the track numbers in the entry can tell which
        // state came back.
        d.tracks = {"", datakit::kDemoMusicFile, datakit::kDemoMusicFile, datakit::kDemoMusicFile};
        // The fields are map, first track, second track and loop word.
        d.music = {{1, 1, 1, loop}, {2, 2, 3, 1}};
        ASSERT_TRUE(datakit::WriteMapsDat(game.path + "/maps.dat", d));
        // The databases are already open from SetUp, so they are reopened to take in the new file,
        // and the game is started again on them.
        CloseDataBases();
        OpenDataBases();
        ASSERT_TRUE(game.Start());

        // The story changed the entry, the game was saved here, then it changed again.
        SetMapMusic(1, 3, 2, loop);
        ASSERT_EQ(SaveExtSlot(3), 1);
        // Three different track pairs are now in play: 1, 1 in the database, 3, 2 in the save and
        // 2, 2 live. The result after the load therefore names its source.
        SetMapMusic(1, 2, 2, loop);
        ASSERT_EQ(LoadExtSlot(3), 1);

        MapMusicEntry e{};
        ASSERT_EQ(FindMapMusic(1, &e), 1);
        if (loop & 0x800) {
            EXPECT_EQ(e.track1, 1);   // the database's own entry stays
            EXPECT_EQ(e.track2, 1);
        } else {
            EXPECT_EQ(e.track1, 3);   // the saved entry replaces it
            EXPECT_EQ(e.track2, 2);
        }
    }
}

TEST_F(Slots, LoadByConfirmRestoresTheSaveAndClosesTheScreen)
{
    TalkVars[9] = 31;
    ASSERT_EQ(SaveExtSlot(4), 1);
    TalkVars[9] = 999;
    ModalUiOpen = 1;
    OpenScreen(1, 1);
    SaveScreenSlot = 4;
    Press({kSpace});   // within the first frames: nothing happens
    EXPECT_EQ(TalkVars[9], 999);
    EXPECT_EQ(SaveLoadUiMode, 1);
    SettleScreen();
    Press({kSpace});
    EXPECT_EQ(TalkVars[9], 31);
    EXPECT_EQ(SaveLoadUiMode, 0);
    EXPECT_EQ(ModalUiOpen, 1);   // a finished load leaves it as it was
    // Closing the screen drops its cards, including the one for slot 4.
    EXPECT_EQ(SlotCards[1].state, CARD_UNREAD);
}

TEST_F(Slots, PagesDrawIntoTheFrame)
{
    // The slot page darkens the cursor's card box to 1/8 and the others to 1/4.
    std::fill(game.frame.begin(), game.frame.end(), 0xFFFF);
    OpenScreen(1, 0);
    SaveScreenSlot = 0;
    ScreenFrame();
    // Row 60 falls in the first card's box and row 200 in another's. The frame starts all white,
    // so every colour channel is darker in the cursor's card and the whole pixels can be compared
    // as numbers.
    const uint16_t cursorCard = game.frame[60 * 640 + 300], otherCard = game.frame[200 * 640 + 300];
    EXPECT_LT(cursorCard, otherCard);
    EXPECT_LT(otherCard, 0xFFFF);
    EXPECT_EQ(game.frame[10 * 640 + 100], 0xFFFF);   // above the cards nothing is drawn

    // The flag editor clears the frame to black first.
    SaveScreenPage = 0;
    ScreenFrame();
    // The very last pixel, and then one above the cards where the slot page draws nothing, so the
    // black can only come from clearing the whole frame.
    EXPECT_EQ(game.frame[479 * 640 + 639], 0);
    EXPECT_EQ(game.frame[5 * 640 + 300], 0);
}

TEST_F(Slots, FailedWriteKeepsTheOldSaveAndTheScreenOpen)
{
    TalkVars[9] = 31;
    ASSERT_EQ(SaveExtSlot(8), 1);
    const std::vector<uint8_t> before = FileBytes(Path(8));
    // Differs from the saved 31, so a write that got through would change the file's bytes.
    TalkVars[9] = 62;
    // Every write of a second piece fails: the body after the head.
    SetSaveWriteHook([](int chunk) { return chunk == 1 ? (int)SAVE_STEP_FAIL : (int)SAVE_STEP_GO; });
    OpenScreen(1, 0);
    SaveScreenSlot = 8;
    SettleScreen();
    MapBoxes().clear();
    Press({kSpace});
    EXPECT_EQ(SaveScreenConfirm, CONFIRM_YES);
    Press({kSpace});
    // The hook is global and would make later saves fail too, so it goes before the checks.
    SetSaveWriteHook(nullptr);
    EXPECT_EQ(FileBytes(Path(8)), before);
    EXPECT_EQ(SaveLoadUiMode, 1);
    EXPECT_EQ(SaveScreenConfirm, CONFIRM_NONE);
    EXPECT_EQ(MapBoxes().size(), 1u);
    // Beyond having equal bytes, the old file must still load, and its 31 replaces the 62 in
    // memory.
    ASSERT_EQ(LoadExtSlot(8), 1);
    EXPECT_EQ(TalkVars[9], 31);
}
