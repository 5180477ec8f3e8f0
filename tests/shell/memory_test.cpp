// The debug allocator's log, byte for byte. Raw blocks come from an arena at
// chosen addresses, so each block's bucket (address bits 8..13) is known.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <deque>
#include <string>

#include "shell/memory.h"
#include "shell/shell_util.h"

namespace {

// These tests drive the debug allocator through MemStart, allocations, frees and MemStop, then
// compare the log file with text built by Separator, Stats and DumpLines. The fixture routes raw
// blocks through ArenaAlloc and ArenaFree, so a test that fills NextRaw decides where its blocks
// land, while the others get malloc memory. The log must be read at the right moment: leaks and
// statistics appear in it after MemStop, and MemStart begins it afresh. Tests that stop the
// allocator themselves therefore start it again for TearDown.
alignas(65536) uint8_t Arena[64 * 16384];
std::deque<uint8_t*> NextRaw;   // addresses handed out in order; empty = malloc

void* ArenaAlloc(size_t n)
{
    if (NextRaw.empty()) return std::malloc(n);
    uint8_t* p = NextRaw.front();
    NextRaw.pop_front();
    return p;
}

void ArenaFree(void* p)
{
    uint8_t* b = static_cast<uint8_t*>(p);
    // Arena blocks lie inside a static array, so passing one to std::free would be undefined; they
    // are simply dropped. Malloc blocks fall through.
    if (b >= Arena && b < Arena + sizeof Arena) return;
    std::free(p);
}

// A raw address in the given bucket; distinct slots never overlap (16 KiB apart).
uint8_t* RawIn(int bucket, int slot) { return Arena + slot * 16384 + bucket * 256; }

const std::string Separator = "\n" + std::string(80, '#') + "\n\n";

std::string Stats(const std::string& total, const std::string& single, const std::string& count)
{
    return "\n記憶體狀態統計::最大總配置量 " + total + "KB\n                單一最大配置量 " + single +
           "KB\n                最多存在配置數 " + count + "\n\n";
}

// Builds the dump of one 64-byte guard zone: four rows of 16 bytes, then a blank line. A row takes
// 55 characters plus the terminator, well within line[80].
std::string DumpLines(const uint8_t* zone)
{
    std::string out;
    char line[80];
    for (int r = 0; r < 4; ++r) {
        const uint8_t* p = zone + 16 * r;
        std::snprintf(line, sizeof line,
                      "    %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x\n", p[0],
                      p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
        out += line;
    }
    return out + "\n";
}

class MemLogTest : public ::testing::Test {
protected:
    MemLogTest() : dir_(true) {}
    void SetUp() override
    {
        NextRaw.clear();
        // The heap hooks go in before MemStart and come out after MemStop, because MemStop
        // reclaims leaked blocks and those must go back through ArenaFree, the partner of the
        // function that supplied them.
        MemSetRawHeap(ArenaAlloc, ArenaFree);
        MemStart();
    }
    void TearDown() override
    {
        MemStop();
        MemSetRawHeap(nullptr, nullptr);
        NextRaw.clear();
    }
    std::string Log() const { return shelltest::ReadText("_memDbg.txt"); }
    shelltest::TempDir dir_;
};

TEST_F(MemLogTest, StartReplacesOldLogAndCleanRunHasOnlyStatistics)
{
    // SetUp has already started a log, so it is stopped before the file is overwritten with the
    // stale text.
    MemStop();
    shelltest::WriteText("_memDbg.txt", "old contents of an earlier run\n");
    MemStart();
    EXPECT_EQ(Log(), Separator);
    MemStop();
    EXPECT_EQ(Log(), Separator + Stats("0", "0", "0"));
    MemStart();   // TearDown stops it again
}

TEST_F(MemLogTest, NullFreeWritesNothingAndDoubleFreeNamesSecondCall)
{
    MemFree(nullptr, "x.cpp", 1);
    void* p = MemAlloc(10, 0, "a.cpp", 5);
    ASSERT_NE(p, nullptr);
    MemFree(p, "b.cpp", 6);
    // The first free removed the block from the register, so this lookup fails and the report
    // carries this call's place, c.cpp(7), not that of the earlier free.
    MemFree(p, "c.cpp", 7);
    EXPECT_EQ(Log(), Separator + "FreeFail::c.cpp(7) ,沒有這筆資料\n");
    EXPECT_EQ(MemLiveCount(), 0);
}

TEST_F(MemLogTest, GuardReportsNameTheDamagedZone)
{
    struct Case {
        const char* name;
        bool front, back;
        const char* title;
    };
    const Case cases[] = {
        {"back", false, true, "Check::資料寫入不合法位置(後端)\n"},
        {"front", true, false, "Check::資料寫入不合法位置(前端)\n"},
        {"both", true, true, "Check::資料寫入不合法位置(前端)\n"},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A restart per case empties the log and sets the allocation serial back to 1, which is
        // why the report reads (~1) each time.
        MemStop();
        MemStart();
        serial = 1;
        uint8_t* p = static_cast<uint8_t*>(MemAlloc(24, 0, "game.cpp", 40));
        ASSERT_NE(p, nullptr);
        if (c.front) p[-1] = 0x42;
        if (c.back) p[24] = 0x41;
        MemFree(p, "free.cpp", 77);
        uint8_t zone[64];
        std::memset(zone, 0xCE, sizeof zone);
        if (c.front) zone[63] = 0x42;   // the byte just before the user bytes ends the front zone
        else zone[0] = 0x41;            // the byte just after them starts the back zone
        std::string expect = Separator + c.title + "    配置game.cpp(40)(~" + std::to_string(serial) +
                             ") size==24\n    釋放free.cpp(77)\n" + DumpLines(zone);
        EXPECT_EQ(Log(), expect);
        EXPECT_EQ(MemLiveCount(), 0);
    }
}

TEST_F(MemLogTest, LeaksByBucketNewestFirstThenStatistics)
{
    // Buckets are walked upwards, and within a bucket the newest block comes first: b in bucket 2,
    // then c before a in bucket 5. Block d in bucket 63 is freed and so is absent, yet it still
    // counts towards the peak of 4.
    NextRaw = {RawIn(5, 0), RawIn(2, 1), RawIn(5, 2), RawIn(63, 3)};
    void* a = MemAlloc(100, 0, "a.cpp", 1);
    void* b = MemAlloc(200, 0, "b.cpp", 2);
    void* c = MemAlloc(300, 0, "c.cpp", 3);
    void* d = MemAlloc(50, 0, "d.cpp", 4);
    ASSERT_TRUE(a && b && c && d);
    // The user pointer sits 64 bytes into the raw block, after the front guard zone.
    EXPECT_EQ(static_cast<uint8_t*>(a) - 64, RawIn(5, 0));
    MemFree(d, "d.cpp", 9);
    EXPECT_EQ(MemLiveCount(), 3);
    MemStop();
    EXPECT_EQ(Log(), Separator +
                         "Leak::b.cpp(2)(~2) ,size==200\n"
                         "Leak::c.cpp(3)(~3) ,size==300\n"
                         "Leak::a.cpp(1)(~1) ,size==100\n" +
                         Stats("0", "0", "4"));
    EXPECT_EQ(MemLiveCount(), 0);   // the report reclaims them
    MemStart();
}

TEST_F(MemLogTest, StatisticsKeepThePeaks)
{
    // The peak comes here, with 1500 + 1500 + 1400 = 4400 bytes in three blocks. Dividing the sum
    // by 1024 gives 4 KB; rounding block by block would give 3. The largest block, 1500 bytes,
    // gives 1 KB. Later only 1400 + 1000 bytes are live, which must not lower the figures.
    void* a = MemAlloc(1500, 0, "s.cpp", 1);
    void* b = MemAlloc(1500, 0, "s.cpp", 2);
    void* c = MemAlloc(1400, 0, "s.cpp", 3);
    MemFree(b, "s.cpp", 4);
    MemFree(a, "s.cpp", 5);
    void* d = MemAlloc(1000, 0, "s.cpp", 6);
    MemFree(c, "s.cpp", 7);
    MemFree(d, "s.cpp", 8);
    MemStop();
    EXPECT_EQ(Log(), Separator + Stats("4", "1", "3"));
    MemStart();
}

TEST_F(MemLogTest, BadSizesAreReportedAndRefused)
{
    EXPECT_EQ(MemAlloc(-5, 0, "n.cpp", 3), nullptr);
    // A positive size can be refused too: two 64-byte guard zones on top of 2147483647 no longer
    // fit a 32-bit int. The refused calls use up no serial, so the zero-size block below is (~1).
    EXPECT_EQ(MemAllocZero(INT32_MAX, 0, "o.cpp", 4), nullptr);
    void* zero = MemAlloc(0, 0, "z.cpp", 5);   // a registered block with no usable bytes
    EXPECT_NE(zero, nullptr);
    EXPECT_EQ(MemLiveCount(), 1);
    MemStop();
    EXPECT_EQ(Log(), Separator +
                         "AllocFail::配置大小<=0 ,n.cpp(3) ,size==-5\n\n"
                         "AllocFail::配置大小<=0 ,o.cpp(4) ,size==2147483647\n\n"
                         "AllocFail::配置大小<=0 ,z.cpp(5) ,size==0\n\n"
                         "Leak::z.cpp(5)(~1) ,size==0\n" +
                         Stats("0", "0", "1"));
    MemStart();
}

TEST_F(MemLogTest, LogTextIsBig5)
{
    MemAlloc(-1, 0, "q", 1);
    const std::string log = Log();
    // Written as escapes, the expected bytes do not depend on how the compiler encodes string
    // literals.
    const std::string big5 = "\xB0\x74\xB8\x6D\xA4\x6A\xA4\x70";   // the allocator's word for the size
    EXPECT_NE(log.find("AllocFail::" + big5 + "<=0"), std::string::npos);
}

TEST_F(MemLogTest, LongMessagesAreCutToTheBuffer)
{
    std::string longText(5000, 'x');
    // 1023 characters plus the terminator fill 1024 bytes, and the return value is the length
    // after the cut.
    EXPECT_EQ(MemLog(nullptr, "%s", longText.c_str()), 1023);
    EXPECT_EQ(Log(), Separator + std::string(1023, 'x'));
}

TEST_F(MemLogTest, AllocZeroClearsAndGuardsStayIntact)
{
    uint8_t* p = static_cast<uint8_t*>(MemAllocZero(33, 0, "z.cpp", 1));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 33; ++i) ASSERT_EQ(p[i], 0) << i;
    for (int i = 1; i <= 64; ++i) ASSERT_EQ(p[-i], 0xCE) << i;
    // An odd size puts the back guard at p + 33, directly behind the user bytes with no alignment
    // gap.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(p[33 + i], 0xCE) << i;
    std::memset(p, 0x55, 33);   // every user byte may be written
    MemFree(p, "z.cpp", 2);
    EXPECT_EQ(Log(), Separator);
}

TEST_F(MemLogTest, CheckRangeAnswers)
{
    uint8_t* p = static_cast<uint8_t*>(MemAlloc(16, 0, "r.cpp", 1));
    int local = 0;
    EXPECT_EQ(MemCheckRange(nullptr, 4, "c", 1), -1);
    EXPECT_EQ(MemCheckRange(p, -1, "c", 1), -2);
    // A range may start inside a block. 4 + 12 = 16 ends exactly at the block's end and passes; 8
    // + 12 = 20 runs past it and gives -3.
    EXPECT_EQ(MemCheckRange(p + 4, 12, "c", 1), 1);
    EXPECT_EQ(MemCheckRange(p + 8, 12, "c", 1), -3);
    EXPECT_EQ(MemCheckRange(&local, 4, "c", 1), -5);
    p[16] = 0;
    EXPECT_EQ(MemCheckRange(p, 16, "c", 1), -4);
    // Mending the guard byte keeps the free below from reporting damage.
    p[16] = 0xCE;
    MemFree(p, "r.cpp", 2);
}

}   // namespace
