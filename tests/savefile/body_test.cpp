// The save body from the live state and back, the layout test and the
// crash-safe writer.
#include <fstream>
#include <iterator>

#include "../map/fixture.h"
#include "map/LzoPack.h"
#include "menu/SaveFile.h"
#include "shell/RootDlg.h"
#include "shell/memory.h"

namespace {

// A file that can't be opened gives an empty vector, not an error, so a comparison with the
// expected bytes is what reports a missing file.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The truncating open drops what the file held before, and the stream closes on return, so the
// bytes are in place before the caller goes on.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// Each test gets a freshly started demo game, and its body is skipped if the start fails. The name
// texts are freed afterwards because a test or a load may have allocated them.
class Body : public ::testing::Test {
protected:
    DemoGame game;
    void SetUp() override { ASSERT_TRUE(game.Start()); }
    void TearDown() override { FreeNameTexts(); }
};

TEST_F(Body, RoundTripRestoresEveryField)
{
    const int map = CurrentMap;
    // StoryFlags holds 2048 bytes, so 16383 is its last bit.
    for (int f : {40, 1000, 16383}) SetFlag(f);
    // Flag 3 goes into the file cleared, yet it is expected set after the load: loading turns on
    // flags 3 and 4 whatever the file says.
    ClearFlag(3);
    StoryClock = 777;
    // The values run from -7 to 254993, so storing them in 16 bits or without a sign would show.
    for (int i = 0; i < 256; ++i) TalkVars[i] = i * 1000 - 7;
    // The bytes run from 1 to 240 without a zero, so a byte the load misses can't pass for the
    // cleared memory.
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 60; ++b) PartyRecords[i][b] = (uint8_t)(i * 60 + b + 1);
    std::memcpy(HeroNameTable, "NAMES-0123", 10);
    SavePosition[0] = -5;
    SavePosition[1] = 300;
    SavePosition[2] = 2;
    SavePosition[3] = -32768;
    StoryAlarm[0].countdown = 4321;
    StoryAlarm[0].talkNumber = 12;
    for (int i = 0; i < 384; ++i) StoryBlocks[i] = (uint8_t)(i * 7);
    ShakeFrames = 3;
    ShakeCountdown = -2;
    // The filler stays in the words from index 10 on, so the test also sees whether words past the
    // ten it sets survive.
    for (int16_t& w : ShakeWords) w = (int16_t)0xCFCF;
    for (int i = 0; i < 10; ++i) ShakeWords[i] = (int16_t)(i - 5);
    // Entry 0 stays null on purpose: the load has to bring back one missing text and one present
    // text. The zero fill ends the six copied characters.
    NameTexts[1] = (uint8_t*)MEM_ALLOC_ZERO(52);
    std::memcpy(NameTexts[1], "text B", 6);
    PlaySeconds = 5000;
    // A copy is needed because the record itself is overwritten before the load.
    std::vector<uint8_t> role0(RoleRecordAt(0), RoleRecordAt(0) + 26);

    std::vector<uint8_t> body;
    ASSERT_TRUE(BuildSaveBody(&body));

    // Everything changes before the load.
    std::memset(StoryFlags, 0, sizeof StoryFlags);
    // From here each saved field gets a value that differs from the saved one, so a field the load
    // skips fails its check below.
    StoryClock = 1;
    std::memset(TalkVars, 0, sizeof TalkVars);
    std::memset(PartyRecords, 0, sizeof PartyRecords);
    std::memset(HeroNameTable, 0, sizeof HeroNameTable);
    SavePosition[0] = SavePosition[1] = SavePosition[2] = SavePosition[3] = 9;
    StoryAlarm[0] = {-1, 0};
    std::memset(StoryBlocks, 0, sizeof StoryBlocks);
    ShakeFrames = ShakeCountdown = 0;
    std::memset(ShakeWords, 0, sizeof ShakeWords);
    FreeNameTexts();
    PlaySeconds = 0;
    SetRoleRecordWord(RoleRecordAt(0), ROLE_ACT, 999);

    SaveBodyImage image;
    const char* error = nullptr;
    // Parsing fills an image first and the game state is changed by the separate apply step, so
    // the checks on the image's parts come between the two.
    ASSERT_TRUE(ParseSaveBody(body.data(), body.size(), &image, &error)) << error;
    EXPECT_TRUE(image.hasMainState && image.hasNamesClockPosition && image.hasStoryBlocks && image.hasShake &&
                image.hasNameTexts);
    ApplySaveBody(image, SaveApplyOptions{});

    EXPECT_EQ(CurrentMap, map);
    for (int f : {40, 1000, 16383, 3, 4}) EXPECT_TRUE(CheckFlag(f)) << f;
    EXPECT_EQ(StoryClock, 777);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(TalkVars[i], i * 1000 - 7) << i;
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 60; ++b) {
            // Bytes 38 to 41 of a party record come back as zero. In record 0 byte 38 held 39
            // before the save, while bytes 37 and 42 return as 38 and 43.
            const int want = (b >= 38 && b < 42) ? 0 : (uint8_t)(i * 60 + b + 1);
            ASSERT_EQ(PartyRecords[i][b], want) << i << ":" << b;
        }
    EXPECT_EQ(std::memcmp(HeroNameTable, "NAMES-0123", 10), 0);
    EXPECT_EQ(SavePosition[0], -5);
    EXPECT_EQ(SavePosition[1], 300);
    EXPECT_EQ(SavePosition[2], 2);
    EXPECT_EQ(SavePosition[3], -32768);
    EXPECT_EQ(StoryAlarm[0].countdown, 4321);
    EXPECT_EQ(StoryAlarm[0].talkNumber, 12);
    for (int i = 0; i < 384; ++i) ASSERT_EQ(StoryBlocks[i], (uint8_t)(i * 7)) << i;
    EXPECT_EQ(ShakeFrames, 3);
    EXPECT_EQ(ShakeCountdown, -2);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ShakeWords[i], i - 5);
    EXPECT_EQ(ShakeWords[10], (int16_t)0xCFCF);
    EXPECT_EQ(NameTexts[0], nullptr);
    ASSERT_NE(NameTexts[1], nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(NameTexts[1]), "text B");
    // Play time also counts clock seconds that pass while the test runs, so the total may be above
    // the 5000 set.
    EXPECT_GE(PlaySeconds, 5000u);
    EXPECT_EQ(RoleRecordWord(RoleRecordAt(0), ROLE_ACT), RoleRecordWord(role0.data(), ROLE_ACT));
}

// The role block grown by a music table of three entries and a list that
// names them out of table order: maps 5, 1 and 2 (2 with loop bit 0x800).
class Music : public Body {
protected:
    // Byte offsets of the music rows within the role block, in list order: maps 5, 1, 2.
    uint32_t entry[3] = {};
    void SetUp() override
    {
        Body::SetUp();
        // The table takes 4 rows of 8 bytes, 32 in all, so the list starts at old + 32. Its three
        // offsets need 12 of the remaining 32 bytes and the rest stay zero.
        const uint32_t old = RoleDataSize, table = old, list = old + 32;
        uint8_t* block = (uint8_t*)MEM_ALLOC_ZERO(old + 64);
        std::memcpy(block, RoleDataBlock, old);
        const uint16_t rows[4][4] = {{1, 11, 12, 1}, {2, 21, 22, 0x801}, {5, 51, 52, 2}, {0, 0, 0, 0}};
        for (int r = 0; r < 4; ++r)
            for (int w = 0; w < 4; ++w) StoreLe16(block + table + 8 * r + 2 * w, rows[r][w]);
        // The third row, map 5, comes first in the list, so writing in table order would give a
        // different result.
        entry[0] = table + 16;
        entry[1] = table;
        entry[2] = table + 8;
        for (int i = 0; i < 3; ++i) StoreLe32(block + list + 4 * i, entry[i]);
        // Section offset 2 is at byte 8 of the block, and the list offset is the second word of
        // that section.
        StoreLe32(block + LoadLe32(block + 8) + 4, list);   // section 2's list offset
        // The role table points into the block, so it is moved to the same distance in the new one
        // while the old base is still known. After the free below it would dangle.
        RoleTable = block + (RoleTable - RoleDataBlock);
        MEM_FREE(RoleDataBlock);
        RoleDataBlock = block;
        RoleDataSize = old + 64;
    }
    // Here e counts in list order, not table order: Word(2, 3) is the last word of the row for map
    // 2.
    uint16_t Word(int e, int w) const { return LoadLe16(RoleDataBlock + entry[e] + 2 * w); }
};

TEST_F(Music, EntriesAreWrittenInListOrderAndMatchedByMap)
{
    std::vector<uint8_t> body;
    ASSERT_TRUE(BuildSaveBody(&body));
    SaveBodyImage image;
    ASSERT_TRUE(ParseSaveBody(body.data(), body.size(), &image, nullptr));
    ASSERT_EQ(image.music.size(), 3u);
    EXPECT_EQ(image.music[0].map, 5);
    EXPECT_EQ(image.music[1].map, 1);
    EXPECT_EQ(image.music[2].map, 2);

    // Saved entries for maps 2, 1 and 77 (not in the table).
    image.music = {{2, 70, 71, 3}, {1, 90, 91, 2}, {77, 1, 1, 1}};
    // The order matters. The first pass must leave map 2 at 21 and 0x801; the second replaces them
    // with 70 and 3. Run the other way round, the row would already have lost bit 0x800 and its
    // old numbers.
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "map-side load" : "GE load");
        SaveApplyOptions options;
        options.keepLoopBit800 = keep;
        options.eventMusicCheck = false;
        ApplySaveBody(image, options);
        EXPECT_EQ(Word(1, 1), 90);   // map 1, found by its id
        EXPECT_EQ(Word(1, 3), 2);
        EXPECT_EQ(Word(0, 1), 51);   // map 5 was not in the file
        EXPECT_EQ(Word(2, 1), keep ? 21 : 70);
        EXPECT_EQ(Word(2, 3), keep ? 0x801 : 3);
    }
}

TEST(SaveLayout, DetectsBothLayoutsAndNothingElse)
{
    // The smallest file that counts as GE: the length word and block, 27224 bytes, then the 8-byte
    // header of the flags section, whose second word is the unpacked length 2048.
    std::vector<uint8_t> ge(27224 + 8, 0);
    StoreLe32(ge.data(), 27220);
    StoreLe32(ge.data() + 27224 + 4, 2048);
    // The map-side layout is told by twelve leading digits and the same 2048 word, here after a
    // head of 38444 bytes. At least 45 bytes must follow the head; the row with 44 is unknown.
    std::vector<uint8_t> ext(38444 + 45, 0);
    std::memcpy(ext.data(), "202612261905", 12);
    StoreLe32(ext.data() + 38444 + 4, 2048);
    std::vector<uint8_t> extLetter = ext;
    extLetter[5] = 'x';
    std::vector<uint8_t> geWrongLength = ge;
    StoreLe32(geWrongLength.data(), 27219);
    std::vector<uint8_t> geWrongFlags = ge;
    StoreLe32(geWrongFlags.data() + 27224 + 4, 2047);
    // The size is kept apart from the bytes so that one buffer can also be tested cut short.
    struct Row {
        const char* name;
        const std::vector<uint8_t>* bytes;
        size_t size;
        SaveLayout want;
    };
    const Row rows[] = {
        {"ge", &ge, ge.size(), SaveLayout::Ge},
        {"ge cut before the body", &ge, 27224, SaveLayout::Unknown},
        {"length word 27219", &geWrongLength, ge.size(), SaveLayout::Unknown},
        {"flags section 2047", &geWrongFlags, ge.size(), SaveLayout::Unknown},
        {"map side", &ext, ext.size(), SaveLayout::MapSide},
        {"map side too short", &ext, 38444 + 44, SaveLayout::Unknown},
        {"map side with a letter", &extLetter, ext.size(), SaveLayout::Unknown},
    };
    for (const Row& r : rows) EXPECT_EQ(DetectSaveLayout(r.bytes->data(), r.size), r.want) << r.name;
}

// The members are static because the hook is a plain function without a context argument. With at
// = -1 no chunk number matches and the write runs through.
struct FaultPlan {
    static int at, step;
    static int Hook(int chunk) { return chunk == at ? step : SAVE_STEP_GO; }
};
int FaultPlan::at = -1;
int FaultPlan::step = SAVE_STEP_GO;

TEST(SafeWriter, AFailedOrStoppedWriteKeepsTheOldFile)
{
    char tmpl[] = "/tmp/savewriter-XXXXXX";
    // mkdtemp writes the final name into tmpl, so it has to be a writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/7.sav";
    const std::vector<uint8_t> old = {1, 2, 3, 4};
    WriteAll(path, old);
    const uint8_t a[3] = {9, 9, 9}, b[2] = {8, 8};
    const SaveChunk chunks[2] = {{a, 3}, {b, 2}};
    SetSaveWriteHook(FaultPlan::Hook);
    for (int step : {SAVE_STEP_FAIL, SAVE_STEP_STOP})
        for (int at = 0; at <= 2; ++at) {
            FaultPlan::at = at;
            FaultPlan::step = step;
            EXPECT_FALSE(WriteFileReplacing(path.c_str(), chunks, 2)) << step << "@" << at;
            EXPECT_EQ(ReadAll(path), old) << step << "@" << at;
        }
    // This write succeeds in the same folder where the stopped ones were broken off.
    FaultPlan::at = -1;
    EXPECT_TRUE(WriteFileReplacing(path.c_str(), chunks, 2));
    EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{9, 9, 9, 8, 8}));
    // The hook is global, so it is removed before later tests write files.
    SetSaveWriteHook(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
}

}   // namespace
