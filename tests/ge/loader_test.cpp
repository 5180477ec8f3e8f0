// The GE data files: parsing, the index with duplicates, "GeIndex.dat" against
// parsing, the record cache, parameters, and the library beneath them.
#include <fcntl.h>
#include <unistd.h>
#include "datakit/demo_defeat.h"
#include "datakit/demo_fight.h"

#include <algorithm>

#include "ge/DataFile.h"
#include "ge_fixture.h"

using datakit::GeDataFile;
using datakit::GeRecordWriter;

namespace {

// ---- Data files, bits, flags, digits -------------------------------------------------------

TEST(GeLibrary, DataFileIsReadOnlyAndChecksItsReads)
{
    char tmpl[] = "/tmp/gedatafile-XXXXXX";
    std::string dir = std::string(mkdtemp(tmpl)) + "/";
    DataFile f;
    // A missing file is neither opened nor created.
    EXPECT_EQ(f.Open((dir + "missing.dat").c_str()), 0);
    EXPECT_NE(f.lastError, 0u);
    EXPECT_FALSE(std::filesystem::exists(dir + "missing.dat"));

    ASSERT_TRUE(datakit::WriteFile(dir + "empty.dat", {}));
    // The same object is opened again without a Close between, so the size and the reads that
    // follow must belong to the new file.
    ASSERT_EQ(f.Open((dir + "empty.dat").c_str()), 1);
    EXPECT_EQ(f.size, 0u);
    uint8_t buf[4] = {1, 2, 3, 4};
    uint32_t count = 4;
    // Even one byte is too much for an empty file. The refused read must leave the buffer as it
    // was, hence the distinct start values.
    EXPECT_EQ(f.ReadAt(buf, 0, &count), 0);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[3], 4);

    ASSERT_TRUE(datakit::WriteFile(dir + "six.dat", {9, 8, 7, 6, 5, 4}));
    EXPECT_EQ(f.Exists((dir + "six.dat").c_str()), 1);
    EXPECT_EQ(f.Exists((dir + "none.dat").c_str()), 0);
    ASSERT_EQ(f.Open((dir + "six.dat").c_str()), 1);
    // The count goes in as the bytes wanted and comes back as the bytes read. It is set anew
    // before each read, so nothing depends on what a refused read leaves in it.
    count = 3;
    EXPECT_EQ(f.ReadAt(buf, 4, &count), 0);   // 4 + 3 > 6
    count = 2;
    ASSERT_EQ(f.ReadAt(buf, 4, &count), 1);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(buf[1], 4);
    // Opening read-only: a write through the descriptor fails.
    EXPECT_LT(::write(f.handle, buf, 1), 0);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    std::filesystem::remove_all(dir);
}

TEST(GeLibrary, BitsFlagsAndDigits)
{
    int32_t bits[8] = {};
    // Eight words hold bits 0 to 255 and a higher number wraps around: 260 - 256 = 4, which is bit
    // 4 of word 0.
    SetBit(bits, 260);
    EXPECT_EQ(bits[0], 1 << 4);
    SetBit(bits, 31);
    // TestBit gives the masked word, not 0 or 1. For bit 31 that is the sign bit, so the
    // comparison is made unsigned.
    EXPECT_EQ((uint32_t)TestBit(bits, 31), 0x80000000u);
    ClearBit(bits, 4);
    EXPECT_EQ((uint32_t)bits[0], 0x80000000u);
    SetBit(bits, 255);
    EXPECT_EQ((uint32_t)bits[7], 0x80000000u);

    ClearGameFlags();
    GameFlags.Set(1001);
    // The flags lie in the engine's words, 32 to a word: 1001 = 31 * 32 + 9, so bit 9 of word 31.
    EXPECT_EQ((uint32_t)EngineWords.word[31], 1u << 9);
    EXPECT_NE(GameFlags.Test(1001), 0u);
    // Bit numbers from scripts past the flags never reach the words behind them.
    EngineWords.word[256] = 0;
    // 8192 = 256 * 32 would be the first bit of word 256, just behind the flags. Unlike SetBit
    // above, the number is refused and not wrapped.
    GameFlags.Set(8192);
    GameFlags.Set(-1);
    EXPECT_EQ(EngineWords.word[256], 0);
    EXPECT_EQ(GameFlags.Test(8192), 0u);
    ClearGameFlags();
    EXPECT_EQ(EngineWords.word[31], 0);

    // Positions count from the left, and a minus sign takes a place of its own that reads as 0:
    // -405 has four places, with 0 at place 0 and the real zero at place 2. A position past the
    // end reads the last digit, so 4096 at 9 gives 6.
    struct {
        int32_t value;
        int position;
        int count, digit;
    } cases[] = {{-405, 0, 4, 0}, {4096, 9, 4, 6}, {4096, 0, 4, 4}, {0, 0, 1, 0}, {-405, 2, 4, 0}, {123, 1, 3, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(CountDigits(c.value), c.count) << c.value;
        EXPECT_EQ(DigitAt(c.value, c.position), c.digit) << c.value << " at " << c.position;
    }
}

TEST(GeKeywords, FieldsOfAWord)
{
    // Take 0x7FF1F002 apart: 7F marks a keyword, the next F a text, 1 is the width class (two
    // bytes), the second F the mode. Classes 0, 1 and 2 mean 4, 2 and 1 bytes, others 0. The width
    // is read even from a word that is no keyword: 5 has class 0 and gives 4, 0x7EFFFFFF has class
    // F and gives 0.
    struct {
        uint32_t word;
        int header, mode, width;
        bool text;
    } cases[] = {
        {0x7F100000, 0, 0, 4, false},  {0x7F102000, 2, 2, 4, false},   {0x7F103000, 3, 3, 4, false},
        {0x7F002001, -1, 2, 4, false}, {0x7F00FFFF, -1, 15, 4, false}, {0x7F00F027, -1, 15, 4, false},
        {0x7FF2F027, -1, 15, 1, true}, {0x7FF1F002, -1, 15, 2, true},  {0x7F030004, -1, 0, 0, false},
        {5, -1, -1, 4, false},         {0x80000000, -1, -1, 4, false}, {0x7EFFFFFF, -1, -1, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GeHeaderMode(c.word), c.header) << std::hex << c.word;
        EXPECT_EQ(GeKeywordMode(c.word), c.mode) << std::hex << c.word;
        EXPECT_EQ(GeParamWidth(c.word), c.width) << std::hex << c.word;
        EXPECT_EQ(GeIsTextCommand(c.word), c.text) << std::hex << c.word;
    }
}

// ---- Parsing --------------------------------------------------------------------------------

class GeParse : public GeFolder {
protected:
    // Parses the record at offset of a file holding the given bytes after the head.
    GeRecord* Parse(const std::vector<uint8_t>& body, uint32_t offset = 0, uint32_t* length = nullptr)
    {
        // Offsets count from the end of the 512-byte head, so offset 0 is file byte 512. Each call
        // rewrites file 0 and opens it again; the caller has to delete the record it gets.
        std::vector<uint8_t> b(512 + body.size(), 0);
        std::copy(body.begin(), body.end(), b.begin() + 512);
        WriteRaw(0, b);
        file.Open(Path(0).c_str());
        return GeParseRecord(&file, offset, length);
    }
    DataFile file;
};

// One file put together from the byte offsets alone: the head, then a record
// with a 1-byte-class command and a text ending at an odd offset.
TEST_F(GeParse, HandAssembledRecordWithOddText)
{
    // Six words take 24 bytes and the text six more, so the end keyword starts at body byte 30.
    // That is no multiple of four: a parser going on in whole words after the text would miss it.
    std::vector<uint8_t> b;
    Word(b, 0x7F100000);   // header, mode 0
    Word(b, 500);          // id
    Word(b, 0x7F220005);   // two parameters, width class 2
    Word(b, 0x1FF);
    Word(b, 0xFFFFFFFF);
    Word(b, 0x7FF2F000);   // text command
    for (char c : std::string("Hero%%")) b.push_back((uint8_t)c);
    Word(b, 0x7F00FFFF);   // at an odd offset
    uint32_t length = 0;
    GeRecord* rec = Parse(b, 0, &length);
    ASSERT_NE(rec, nullptr);
    // The length covers the end keyword as well: 24 + 6 + 4 = 34 bytes. The indexer needs it to
    // find the next record.
    EXPECT_EQ(length, (uint32_t)b.size());
    ASSERT_EQ(rec->Count(), 4u);

    RecordNode* head = rec->At(0);
    EXPECT_EQ(NodeU32(head, 0), 0x7F100000u);
    EXPECT_EQ(NodeU32(head, 4), 500u);

    // While indexing (the loader not yet initialised) parameters stay 4 bytes.
    RecordNode* cmd = rec->At(1);
    EXPECT_EQ(cmd->size, 12u);

    RecordNode* text = rec->At(2);
    // Keyword, the four letters, then two zeros where the file has its two percent signs.
    ASSERT_EQ(text->size, 4u + 4u + 2u);
    EXPECT_EQ(std::memcmp((uint8_t*)text->record + 4, "Hero\0\0", 6), 0);
    EXPECT_EQ(NodeU32(rec->At(3), 0), 0x7F00FFFFu);
    GeDeleteRecord(rec);
    file.Close();

    // The writer spells the same record byte for byte.
    GeRecordWriter w(datakit::kGeHeadItem, 500);
    // The 2 in both calls is the width class. The writer adds the parameter count to the keyword,
    // the closing percent signs to the text and the end keyword to the record.
    w.Cmd(0x0005, 2, {0x1FF, -1}).Text(0xF000, 2, "Hero");
    EXPECT_EQ(w.Bytes(), b);

    // Loaded through the index, the class-2 parameters keep one byte each.
    GeInit();
    // File 0 is still the one Parse wrote. With the loader initialised, the same command shrinks
    // from 12 bytes to 4 + 1 + 1 = 6, and both 0x1FF and -1 become 0xFF.
    GeRecord* loaded = GeGetRecord(0, 500);
    ASSERT_NE(loaded, nullptr);
    RecordNode* narrow = loaded->At(1);
    ASSERT_EQ(narrow->size, 6u);
    EXPECT_EQ(((uint8_t*)narrow->record)[4], 0xFF);
    EXPECT_EQ(((uint8_t*)narrow->record)[5], 0xFF);
}

TEST_F(GeParse, RejectsBadStartsAndUnendedRecords)
{
    auto words = [](std::initializer_list<uint32_t> ws) {
        std::vector<uint8_t> b;
        for (uint32_t w : ws) Word(b, w);
        return b;
    };
    // A single percent sign does not end a text, so the search runs into the end of the file.
    std::vector<uint8_t> unendedText = words({0x7F102000, 1, 0x7FF1F002});
    for (char c : std::string("no end mark%")) unendedText.push_back((uint8_t)c);
    struct {
        const char* what;
        std::vector<uint8_t> body;
        const char* message;   // ASCII part of the report, or null
    } cases[] = {
        {"first keyword with a command number", words({0x7F002001, 1, 0x7F00FFFF}), "GeData0.dat"},
        {"first keyword is the end", words({0x7F00FFFF, 0x7F00FFFF}), "GeData0.dat"},
        {"first word is a parameter", words({5, 0x7F100000, 1, 0x7F00FFFF}), "GeData0.dat"},
        {"no end keyword", words({0x7F102000, 1, 0x7F102012}), nullptr},
        {"end cut off", words({0x7F102000, 1, 0x7F102012, 7}), nullptr},
        {"text without %%", unendedText, nullptr},
        {"empty", {}, nullptr},
    };
    for (const auto& c : cases) {
        GeErrors().clear();
        // Starts at 99 to show that a failed parse really writes 0 and does not just leave the
        // length alone.
        uint32_t length = 99;
        GeRecord* rec = Parse(c.body, 0, &length);
        EXPECT_EQ(rec, nullptr) << c.what;
        EXPECT_EQ(length, 0u) << c.what;
        // A null message means only that the wording is not checked for this case, not that the
        // parser stays silent.
        if (c.message) {
            EXPECT_EQ(CountErrorsWith(c.message), 1) << c.what;
        }
        GeDeleteRecord(rec);
    }
}

TEST_F(GeParse, KeywordInParameterPlaceStartsTheNextCommand)
{
    std::vector<uint8_t> b;
    Word(b, 0x7F102000);
    Word(b, 7);
    Word(b, 0x7F302013);   // declares three parameters
    Word(b, 1);
    Word(b, 0x7F123456);   // meant as a parameter, read as a keyword
    Word(b, 0x7F00FFFF);
    GeRecord* rec = Parse(b);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(rec->Count(), 4u);
    // The keyword and the one parameter that came before the next keyword, 4 + 4 bytes, although
    // three were declared. The command is kept short and not padded.
    EXPECT_EQ(rec->At(1)->size, 8u);
    EXPECT_EQ(NodeU32(rec->At(2), 0), 0x7F123456u);
    EXPECT_EQ(CountErrorsWith("7f302013"), 1);   // too few parameters
    GeDeleteRecord(rec);
}

// ---- Indexing, the cache and parameters ------------------------------------------------------

std::map<int, GeDataFile> TwoFilesWithDuplicates()
{
    // Id 500 stands in mode 0 of both files with different texts, so the text tells which copy the
    // index chose. Files 1 and 2 are left out on purpose: a gap in the numbers must not stop the
    // loader.
    std::map<int, GeDataFile> files;
    GeRecordWriter a(datakit::kGeHeadItem, 500);
    a.Text(0xF000, 2, "first");
    GeRecordWriter b(datakit::kGeHeadItem, 501);
    b.Cmd(0x0005, 2, {0x1FF, -1}).Cmd(0x0006, 0, {-7, 3, 9}).Cmd(0x0007, 0, {}).Text(0xF001, 1, "abc");
    GeRecordWriter s(datakit::kGeHeadScript, 40);
    s.Cmd(0x2012, 0, {});
    files[0].records = {a, b, s};
    GeRecordWriter dup(datakit::kGeHeadItem, 500);
    dup.Text(0xF000, 2, "second");
    GeRecordWriter c(datakit::kGeHeadObject, 2000);
    c.Cmd(0x1001, 0, {5, 1});
    files[3].records = {dup, c};
    return files;
}

std::string TextOf(GeRecord* rec, uint32_t index)
{
    RecordNode* n = rec ? rec->At(index) : nullptr;
    if (!n || n->size < 6) return "";
    // Leaves out the four keyword bytes in front and the two zeros behind. An empty text and a
    // missing node both come back as "".
    return std::string((const char*)n->record + 4, n->size - 6);
}

class GeLoader : public GeFolder {};

TEST_F(GeLoader, DuplicatesAcrossFilesKeepTheLowerFile)
{
    WriteFiles(TwoFilesWithDuplicates());
    GeInit();
    ASSERT_TRUE(GeLoaderInitialised());
    EXPECT_EQ(CountErrorsWith("Mode0"), 1);
    ASSERT_NE(GeModeList(0), nullptr);
    // Ids 500 and 501; the second 500 is reported and gets no entry.
    EXPECT_EQ(GeModeList(0)->Count(), 2u);
    EXPECT_EQ(TextOf(GeGetRecord(0, 500), 1), "first");
    EXPECT_NE(GeGetRecord(1, 2000), nullptr);
    // Ids belong to their mode: 500 exists in mode 0 only. The two calls after this use modes
    // outside 0 to 15, which must give null and not read past the table.
    EXPECT_EQ(GeGetRecord(1, 500), nullptr);
    EXPECT_EQ(GeGetRecord(16, 500), nullptr);
    EXPECT_EQ(GeGetRecord(-1, 500), nullptr);
}

TEST_F(GeLoader, ParametersAtTheirWidthAndClamped)
{
    WriteFiles(TwoFilesWithDuplicates());
    GeInit();
    GeRecord* rec = GeGetRecord(0, 501);
    ASSERT_NE(rec, nullptr);
    // One block serves all the commands below, so every unpack has to replace what the last one
    // left. After three parameters, the command without any must bring the count back to 0.
    GeParamBlock p{};
    // Class 2: 0x1FF and -1 both keep their low byte.
    GeUnpackParams(rec->At(1), &p);
    EXPECT_EQ(p.width, 1u);
    EXPECT_EQ(p.count, 2u);
    EXPECT_EQ(GeParam(0, &p), 255);
    EXPECT_EQ(GeParam(1, &p), 255);
    // Class 0: signed words; an index past the last reads the last.
    GeUnpackParams(rec->At(2), &p);
    EXPECT_EQ(p.count, 3u);
    EXPECT_EQ(GeParam(0, &p), -7);
    EXPECT_EQ(GeParam(7, &p), 9);
    EXPECT_EQ(GeParam(-2, &p), -7);
    // No parameters, no block.
    GeUnpackParams(rec->At(3), &p);
    EXPECT_EQ(p.count, 0u);
    EXPECT_EQ(GeParam(0, &p), 0);
    EXPECT_EQ(GeParam(0, nullptr), 0);
    // A text: its bytes and two zeros.
    GeUnpackParams(rec->At(4), &p);
    // The text was written with width class 1, yet its bytes stay as they are: three letters and
    // two zeros.
    EXPECT_EQ(std::memcmp(p.data, "abc\0\0", 5), 0);
}

TEST_F(GeLoader, BadWidthClassReadsMinusOne)
{
    std::vector<uint8_t> b = Head();
    Word(b, 0x7F100000);
    Word(b, 9);
    Word(b, 0x7F130004);   // width class 3
    Word(b, 77);
    Word(b, 0x7F00FFFF);
    WriteRaw(0, b);
    GeInit();
    GeRecord* rec = GeGetRecord(0, 9);
    ASSERT_NE(rec, nullptr);
    GeParamBlock p{};
    GeUnpackParams(rec->At(1), &p);
    EXPECT_EQ(p.count, 1u);
    // Cleared here so that the one report counted below comes from GeParam and not from loading
    // the file.
    GeErrors().clear();
    EXPECT_EQ(GeParam(0, &p), -1);
    EXPECT_EQ(GeErrors().size(), 1u);
}

TEST_F(GeLoader, AFailedRecordEndsItsFileWithoutReparsing)
{
    // The middle header ends in 001 and is refused. A failed parse gives length 0, so there is no
    // start for a next record: record 1 stays indexed and record 3 is never reached. The single
    // report shows that the file is not tried twice.
    std::vector<uint8_t> b = Head();
    for (uint32_t w : {0x7F100000u, 1u, 0x7F00FFFFu, 0x7F100001u, 2u, 0x7F00FFFFu, 0x7F100000u, 3u, 0x7F00FFFFu})
        Word(b, w);
    WriteRaw(2, b);
    GeInit();
    ASSERT_NE(GeModeList(0), nullptr);
    EXPECT_EQ(GeModeList(0)->Count(), 1u);
    EXPECT_EQ(CountErrorsWith("GeData2.dat"), 1);
    EXPECT_NE(GeGetRecord(0, 1), nullptr);
    EXPECT_EQ(GeGetRecord(0, 3), nullptr);
}

TEST_F(GeLoader, CacheEvictsTheLeastRecentlyUsedAndKeepsCursors)
{
    std::map<int, GeDataFile> files;
    for (uint32_t id = 1; id <= 82; ++id) {
        GeRecordWriter r(datakit::kGeHeadItem, id);
        r.Cmd(0x0001, 0, {(int64_t)id});
        files[0].records.push_back(r);
    }
    WriteFiles(files);
    GeInit();
    for (int id = 1; id <= 80; ++id) {
        GeRecord* r = GeGetRecord(0, id);
        ASSERT_NE(r, nullptr);
        // At moves the cursor, and a freshly parsed record has it at 0. A cursor of 1 therefore
        // proves a cache hit in the checks below.
        r->At(1);   // a user leaves the cursor on the command
    }
    EXPECT_EQ(GeCacheCount(), 80u);
    ASSERT_NE(GeGetRecord(0, 81), nullptr);   // record 1 goes
    EXPECT_EQ(GeCacheCount(), 80u);
    // The order of these four calls matters, as each one changes which record is oldest. Fetching
    // 2 first makes 3 the oldest, so loading 1 drops 3, and loading 3 then drops 4.
    EXPECT_EQ(GeGetRecord(0, 2)->Cursor(), 1u);   // a hit: not parsed again, moved to the front
    EXPECT_EQ(GeGetRecord(0, 1)->Cursor(), 0u);   // parsed again; record 3 goes
    EXPECT_EQ(GeGetRecord(0, 3)->Cursor(), 0u);
    EXPECT_EQ(GeGetRecord(0, 5)->Cursor(), 1u);   // record 4 went for 3
}

TEST_F(GeLoader, PinnedRecordOutlivesTheCache)
{
    std::map<int, GeDataFile> files;
    for (uint32_t id = 1; id <= 90; ++id) {
        GeRecordWriter r(datakit::kGeHeadItem, id);
        r.Cmd(0x0001, 0, {(int64_t)id * 10});
        files[0].records.push_back(r);
    }
    WriteFiles(files);
    GeInit();
    GeRecord* kept = GeGetRecord(0, 1);
    ASSERT_NE(kept, nullptr);
    {
        GeRecordPin pin(kept);
        // 89 more records pass through a cache of 80, which alone would push record 1 out;
        // GeFreeCache then empties the rest. Only the pin keeps the record, so it is not touched
        // after this block.
        for (int id = 2; id <= 90; ++id) GeGetRecord(0, id);
        GeFreeCache();
        EXPECT_EQ(GeCacheCount(), 0u);
        // Still whole (the address sanitizer watches this read).
        GeParamBlock p{};
        GeUnpackParams(kept->At(1), &p);
        EXPECT_EQ(GeParam(0, &p), 10);
    }
    // A record loaded for keeps belongs to its caller.
    uint32_t consumed = 0;
    GeRecord* own = GeLoadRecord(0, 5, &consumed);
    ASSERT_NE(own, nullptr);
    // Five words: header, id, keyword, one parameter and the end keyword. The record bypasses the
    // cache, so the test deletes it itself.
    EXPECT_EQ(consumed, 20u);
    EXPECT_EQ(own->Cursor(), 0u);
    GeDeleteRecord(own);
}

// ---- "GeIndex.dat" against parsing -----------------------------------------------------------

struct IndexSnapshot {
    // Order counts in the comparison, so two snapshots are equal only if the lists are sorted
    // alike too.
    std::vector<uint32_t> keywords;
    std::vector<std::vector<uint32_t>> modes;   // four words per entry
    bool operator==(const IndexSnapshot&) const = default;
};

IndexSnapshot Snapshot()
{
    IndexSnapshot s;
    if (RecordList* k = GeKeywordList())
        for (uint32_t i = 0; i < k->Count(); ++i) s.keywords.push_back(NodeU32(k->At(i), 0));
    // Each mode adds a vector even when it has no list, so the position in modes is the mode
    // number. A missing list and an empty one look the same here.
    for (int m = 0; m < GE_MODE_COUNT; ++m) {
        std::vector<uint32_t> words;
        if (RecordList* l = GeModeList(m))
            for (uint32_t i = 0; i < l->Count(); ++i)
                for (uint32_t w = 0; w < 4; ++w) words.push_back(NodeU32(l->At(i), 4 * w));
        s.modes.push_back(words);
    }
    return s;
}

class GeIndexFile : public GeFolder {
protected:
    std::map<int, GeDataFile> files;
    IndexSnapshot parsed;
    void SetUp() override
    {
        GeFolder::SetUp();
        files = TwoFilesWithDuplicates();
        // Unsorted ids inside one run, a second header keyword in mode 2.
        GeRecordWriter late(datakit::kGeHeadScript, 10);
        late.Cmd(0x2013, 0, {0, 1});
        GeRecordWriter other(0x7F1F2000, 5);
        files[0].records.push_back(late);
        files[3].records.push_back(other);
        WriteFiles(files);
        // No "GeIndex.dat" exists yet, so this call has to parse the data files. Its result is
        // what every index test compares with.
        GeInit();
        parsed = Snapshot();
        // Drops the parsed index, so that the next GeInit starts from nothing. The duplicate
        // report from this parse stays in GeErrors; tests that count reports clear it first.
        ResetGe();
        std::snprintf(GeDataFolder, sizeof GeDataFolder, "%s", dir.c_str());
    }
    void WriteIndex(const std::vector<uint8_t>& b) { ASSERT_TRUE(datakit::WriteFile(dir + "GeIndex.dat", b)); }
};

TEST_F(GeIndexFile, ValidIndexGivesWhatParsingGives)
{
    ASSERT_FALSE(parsed.keywords.empty());
    // Three entries of four words: words 1 and 5 are the ids of the first two, word 8 the keyword
    // of the third. Script 40 was written before script 10, so the order below comes from sorting.
    ASSERT_EQ(parsed.modes[2].size(), 12u);
    // Mode 2: the run of 0x7F102000 sorted by id, then the other keyword.
    EXPECT_EQ(parsed.modes[2][1], 10u);
    EXPECT_EQ(parsed.modes[2][5], 40u);
    EXPECT_EQ(parsed.modes[2][8], 0x7F1F2000u);

    WriteIndex(datakit::BuildGeIndex(files));
    GeInit();
    EXPECT_EQ(Snapshot(), parsed);
    // The first call read only the index; the next one opens the data files.
    EXPECT_EQ(GeFile(0), nullptr);
    // The index does hold this id; the null comes from the data file not being open yet.
    EXPECT_EQ(GeGetRecord(0, 500), nullptr);
    GeInit();
    EXPECT_EQ(TextOf(GeGetRecord(0, 500), 1), "first");
}

TEST_F(GeIndexFile, MalformedIndexFallsBackToParsing)
{
    // Writes the size as given and does not check it against the words. Where a case asks for 8 or
    // 20, the index builder adds the extra word, so the bytes agree with the size and only the
    // size itself can be refused.
    auto entry = [](std::vector<uint8_t>& b, uint32_t size, std::initializer_list<uint32_t> ws) {
        Word(b, size);
        for (uint32_t w : ws) Word(b, w);
    };
    // A keyword section of one keyword, then m and the mode sections.
    auto index = [&](int32_t m, uint32_t kwSize, uint32_t entrySize, uint32_t file, int32_t k) {
        std::vector<uint8_t> b;
        Word(b, 1);
        entry(b, kwSize, {0x7F102012});
        if (kwSize == 8) Word(b, 0);
        Word(b, (uint32_t)m);
        // The mode count is written as asked, but at most 16 sections follow, and none for a
        // negative count.
        for (int32_t i = 0; i < std::min(m, 16); ++i) {
            Word(b, i == 0 ? (uint32_t)k : 0);
            if (i == 0)
                for (int32_t e = 0; e < std::min(k, 2); ++e) {
                    entry(b, entrySize, {0x7F100000, 500, 0, file});
                    if (entrySize == 20) Word(b, 0);
                }
        }
        return b;
    };
    // The large entry count is picked for its product: 0x10000000 entries of 16 bytes are 2^32
    // bytes, which is 0 in 32 bits, so a size check done in 32 bits would let it pass.
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"17 modes", index(17, 4, 16, 0, 1)},
        {"negative mode count", index(-1, 4, 16, 0, 1)},
        {"keyword entries of 8 bytes", index(16, 8, 16, 0, 1)},
        {"index entries of 20 bytes", index(16, 4, 20, 0, 1)},
        {"file number 10", index(16, 4, 16, 10, 1)},
        {"more entries than bytes", index(16, 4, 16, 0, 0x10000000)},
        {"negative entry count", index(16, 4, 16, 0, -3)},
        {"cut short", std::vector<uint8_t>{1, 0, 0, 0, 4, 0}},
    };
    for (const auto& c : cases) {
        WriteIndex(c.bytes);
        GeErrors().clear();
        GeInit();
        EXPECT_EQ(CountErrorsWith("GeIndex.dat"), 1) << c.what;
        EXPECT_EQ(Snapshot(), parsed) << c.what;
        // One GeInit is enough here, unlike with a valid index: falling back to parsing has
        // already opened the data files.
        EXPECT_EQ(TextOf(GeGetRecord(0, 500), 1), "first") << c.what;
        ResetGe();
        std::snprintf(GeDataFolder, sizeof GeDataFolder, "%s", dir.c_str());
    }
    // The same builder with sound values is taken.
    WriteIndex(index(16, 4, 16, 0, 1));
    // This index lists one record of mode 0 while parsing would find two, so a count of 1 proves
    // that the index was used.
    GeInit();
    ASSERT_NE(GeModeList(0), nullptr);
    EXPECT_EQ(GeModeList(0)->Count(), 1u);
}

TEST_F(GeIndexFile, DemoFilesLoadThroughTheirIndex)
{
    ResetGe();
    GeErrors().clear();
    ASSERT_TRUE(datakit::WriteGeDemo(dir));
    // Unlike the plain copy into GeDataFolder, this call also fills GeFileNames, so the loader
    // looks for those names and not for the "GeData" files the fixture left in the same folder.
    GeSetDataFolder(dir.c_str());
    GeInit();
    IndexSnapshot fromIndex = Snapshot();
    ASSERT_NE(GeModeList(2), nullptr);
    // Scenes 100 and 101, the fight, the title, the tale, the shop, the reward
    // messages 8002, 8004 and 8005, the sparring fight's and the lost fight's.
    EXPECT_EQ(GeModeList(2)->Count(), 9u + datakit::kDemoSparScripts + datakit::kDemoDefeatScripts);
    GeInit();
    GeRecord* scene = GeGetRecord(2, datakit::kGeDemoScene);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(NodeU32(scene->At(2), 0), 0x7F702004u);
    EXPECT_EQ(TextOf(scene, 4), "GE demo");
    EXPECT_NE(GeGetRecord(1, 2000), nullptr);
    EXPECT_NE(GeGetRecord(1, 1234), nullptr);
    EXPECT_NE(GeGetRecord(1, datakit::kGeDemoMonsterGroup), nullptr);
    EXPECT_NE(GeGetRecord(0, 3001), nullptr);
    EXPECT_TRUE(GeErrors().empty());

    ResetGe();
    // Without its index the same data must be parsed, and the equal snapshot shows that the index
    // written with the demo matches its files.
    std::filesystem::remove(dir + "GeIndex.dat");
    GeSetDataFolder(dir.c_str());
    GeInit();
    EXPECT_EQ(Snapshot(), fromIndex);
    EXPECT_TRUE(GeErrors().empty());   // every command has its declared count
}

// ---- The file set ----------------------------------------------------------------------------

TEST_F(GeLoader, FilesAreOnlyReadAndReopenedWhenClosed)
{
    WriteFiles(TwoFilesWithDuplicates());
    std::vector<std::string> before = Listing();
    GeInit();
    EXPECT_EQ(Listing(), before);   // the eight missing files are not created
    ASSERT_NE(GeFile(0), nullptr);
    int fd = GeFile(0)->handle;
    ASSERT_GE(fd, 0);
    GeInit();
    EXPECT_EQ(GeFile(0)->handle, fd);   // left open, not opened again
    GeCloseFiles();
    EXPECT_EQ(GeFile(0), nullptr);
    // Record 501 was not asked for before, so the cache cannot answer in place of the closed file.
    EXPECT_EQ(GeGetRecord(0, 501), nullptr);   // no open file
    GeInit();
    EXPECT_NE(GeGetRecord(0, 501), nullptr);
}

TEST_F(GeLoader, DataFolderNamesTheFightFiles)
{
    // With no "gfight.dat" the fight files are numbered from 1, so entry 3 is "gfight4.dat".
    GeSetDataFolder(dir.c_str());
    EXPECT_STREQ(GeFileNames[0], "gfight1.dat");
    EXPECT_STREQ(GeFileNames[3], "gfight4.dat");
    EXPECT_STREQ(GeFileNames[9], "gmap.dat");
    // An unreadable "gfight.dat" still names the set and is left in place.
    ASSERT_TRUE(datakit::WriteFile(dir + "gfight.dat", {1, 2, 3}));
    chmod((dir + "gfight.dat").c_str(), 0);
    GeSetDataFolder(dir.c_str());
    // Root can read a file even with mode 0, so the expected name depends on what this user may
    // really do.
    bool readable = ::access((dir + "gfight.dat").c_str(), R_OK) == 0;
    EXPECT_STREQ(GeFileNames[0], readable ? "gfight.dat" : "gfight1.dat");
    EXPECT_TRUE(std::filesystem::exists(dir + "gfight.dat"));
    chmod((dir + "gfight.dat").c_str(), 0644);
    GeSetDataFolder(dir.c_str());
    // Once "gfight.dat" can be read it leads the set, and the next file is told apart by a letter
    // instead of a number.
    EXPECT_STREQ(GeFileNames[0], "gfight.dat");
    EXPECT_STREQ(GeFileNames[1], "gfighta.dat");
}

}   // namespace
