// cFile on temporary files: results, in-out lengths, seeks, mapping and views.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
#include "shell/File.h"
#include "shell/shell_util.h"

namespace {

using shelltest::TempDir;

TEST(FileTest, ClosedObjectResults)
{
    cFile f;
    uint8_t b[4];
    uint32_t n = 4;
    EXPECT_EQ(f.SeekBegin(0), 0);
    EXPECT_EQ(f.SeekEnd(0), 0);
    EXPECT_EQ(f.Seek(FILE_CURRENT, 0), -1);
    EXPECT_NE(f.LastError()[0], 0);
    EXPECT_EQ(f.Size(), -1);
    EXPECT_EQ(f.Read(b, &n), 0);
    EXPECT_EQ(f.SetEnd(), 0);
    EXPECT_EQ(f.CreateMapping(), 0);
    EXPECT_EQ(f.Close(), 1);
    EXPECT_EQ(f.CloseMapping(), 1);
    uint32_t pos;
    EXPECT_EQ(f.Tell(&pos), 0);
}

TEST(FileTest, ReadWriteLengthsAndSeeks)
{
    TempDir d;
    std::string path = d.file("a.bin");
    cFile f;
    ASSERT_EQ(f.Open(path.c_str(), OPEN_ALWAYS, GENERIC_READ | GENERIC_WRITE), 1);
    EXPECT_STREQ(f.Name(), path.c_str());
    EXPECT_EQ(f.SeekBegin(0), 1);

    uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    uint32_t n = 0;
    EXPECT_EQ(f.Write(data, &n), 0);   // a length of 0 fails
    EXPECT_EQ(n, 0u);
    n = 6;
    EXPECT_EQ(f.Write(data, &n), 1);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(f.Size(), 6);
    EXPECT_EQ(f.WriteDword(0x11223344u), 1);
    EXPECT_EQ(f.WriteWord(0xA1B2), 1);
    EXPECT_EQ(f.Size(), 12);

    EXPECT_EQ(f.SeekEnd(-2), 11);   // position 10, plus one
    uint16_t w = 0;
    EXPECT_EQ(f.ReadWord(&w), 1);
    EXPECT_EQ(w, 0xA1B2);

    // At the end: Read succeeds with 0 bytes, ReadExact leaves the destination.
    uint8_t buf[8];
    std::memset(buf, 0x77, sizeof buf);
    n = 8;
    EXPECT_EQ(f.Read(buf, &n), 1);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(f.ReadExact(buf, 8), 1);
    EXPECT_EQ(buf[0], 0x77);
    n = 0;
    EXPECT_EQ(f.Read(buf, &n), 0);

    // A short read keeps the old bytes past those read.
    f.SeekBegin(8);
    EXPECT_EQ(f.ReadExact(buf, 8), 1);
    EXPECT_EQ(buf[0], 0x22);
    EXPECT_EQ(buf[3], 0xA1);
    EXPECT_EQ(buf[4], 0x77);
    f.SeekBegin(6);
    uint32_t v = 0;
    EXPECT_EQ(f.ReadDword(&v), 1);
    EXPECT_EQ(v, 0x11223344u);

    EXPECT_EQ(f.Seek(FILE_BEGIN, -1), -1);   // before the start
    EXPECT_EQ(f.SeekBegin(-1), 0);
    EXPECT_EQ(f.Seek(FILE_CURRENT, 0), 10);
    uint32_t pos = 0;
    EXPECT_EQ(f.Tell(&pos), 1);
    EXPECT_EQ(pos, 10u);

    f.SeekBegin(3);
    EXPECT_NE(f.SetEnd(), 0);
    EXPECT_EQ(f.Size(), 3);
    EXPECT_EQ(f.Close(), 1);
    EXPECT_EQ(f.LastError()[0], 0);
    EXPECT_EQ(f.Close(), 1);
}

TEST(FileTest, OpeningRules)
{
    TempDir d;
    std::string missing = d.file("new.dat");
    cFile f;
    EXPECT_EQ(f.Open(missing.c_str(), OPEN_EXISTING, GENERIC_READ), 0);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_NE(f.LastError()[0], 0);
    EXPECT_LE(std::strlen(f.LastError()), 63u);
    // OPEN_ALWAYS with read access creates the file empty.
    EXPECT_EQ(f.Open(missing.c_str(), OPEN_ALWAYS, GENERIC_READ), 1);
    EXPECT_EQ(f.Size(), 0);
    f.Close();

    // A read-only file opened for writing succeeds and is writable afterwards.
    std::string ro = d.file("ro.dat");
    shelltest::WriteText(ro, "abc");
    chmod(ro.c_str(), 0444);
    EXPECT_EQ(f.Open(ro.c_str(), OPEN_EXISTING, GENERIC_WRITE), 1);
    EXPECT_EQ(f.WriteByte('x'), 1);
    f.Close();
    struct stat st;
    ASSERT_EQ(stat(ro.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_EQ(shelltest::ReadText(ro), "xbc");

    // Paths in the game's form: backslashes, any case.
    mkdir(d.file("Save").c_str(), 0755);
    shelltest::WriteText(d.file("Save/Env.dat"), "E");
    std::string win = d.path() + "\\save\\ENV.DAT";
    EXPECT_EQ(f.Open(win.c_str(), OPEN_EXISTING, GENERIC_READ), 1);
    uint8_t c = 0;
    EXPECT_EQ(f.ReadByte(&c), 1);
    EXPECT_EQ(c, 'E');

    // No sharing: a second object cannot open the file this one holds.
    cFile g;
    EXPECT_EQ(g.Open(win.c_str(), OPEN_EXISTING, GENERIC_READ), 0);
    f.Close();
    EXPECT_EQ(g.Open(win.c_str(), OPEN_EXISTING, GENERIC_READ), 1);
}

TEST(FileTest, WriteExactOnFullDiskFails)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    cFile f;
    ASSERT_EQ(f.Open("/dev/full", OPEN_EXISTING, GENERIC_WRITE), 1);
    EXPECT_EQ(f.WriteExact("abcd", 4), 0);
    EXPECT_NE(f.LastError()[0], 0);
}

TEST(FileTest, ReadStringStaysInsideItsDestination)
{
    TempDir d;
    std::string path = d.file("s.bin");
    shelltest::WriteText(path, std::string("ab\0cdefgh", 9));
    cFile f;
    ASSERT_EQ(f.Open(path.c_str(), OPEN_EXISTING, GENERIC_READ), 1);
    char s[8];
    EXPECT_EQ(f.ReadString(s, sizeof s), 1);
    EXPECT_STREQ(s, "ab");
    char small[4];
    std::memset(small, 'z', sizeof small);
    EXPECT_EQ(f.ReadString(small, sizeof small), 0);   // "cdefgh" does not fit
    EXPECT_STREQ(small, "cde");
    EXPECT_EQ(f.ReadString(s, sizeof s), 0);   // the file ends before a zero
    EXPECT_STREQ(s, "gh");
}

TEST(FileTest, MappingAndViews)
{
    TempDir d;
    std::string path = d.file("m.bin");
    std::string data(3 * 4096 + 100, 0);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    shelltest::WriteText(path, data);
    std::string empty = d.file("empty.bin");
    shelltest::WriteText(empty, "");

    cFile e;
    ASSERT_EQ(e.Open(empty.c_str(), OPEN_EXISTING, GENERIC_READ), 1);
    EXPECT_EQ(e.CreateMapping(), 0);   // nothing to map

    cFile f;
    ASSERT_EQ(f.Open(path.c_str(), OPEN_EXISTING, GENERIC_READ), 1);
    EXPECT_EQ(f.MapView(0, 0), nullptr);   // no mapping yet
    ASSERT_EQ(f.CreateMapping(), 1);

    const uint8_t* v = f.MapView(0, 0);   // 0 = to the end
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(f.ViewSize(), data.size());
    EXPECT_EQ(std::memcmp(v, data.data(), data.size()), 0);

    // A view at an offset off the page boundary.
    const uint8_t* w = f.MapView(4097, 10);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f.ViewSize(), 10u);
    EXPECT_EQ(std::memcmp(w, data.data() + 4097, 10), 0);

    // Views beyond the mapping are refused.
    EXPECT_EQ(f.MapView(static_cast<uint32_t>(data.size()), 0), nullptr);
    EXPECT_EQ(f.MapView(10, static_cast<uint32_t>(data.size())), nullptr);

    w = f.MapView(100, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f.ViewSize(), data.size() - 100);
    int other = 0;
    EXPECT_EQ(f.CloseView(&other), 0);   // not the current view: nothing unmapped
    EXPECT_EQ(w[0], static_cast<uint8_t>(data[100]));
    EXPECT_EQ(f.CloseView(w), 1);
    EXPECT_EQ(f.CloseView(nullptr), 1);
    EXPECT_EQ(f.CloseMapping(), 1);
    EXPECT_EQ(f.CloseMapping(), 1);

    // A write-only file cannot be mapped for reading.
    cFile g;
    std::string wo = d.file("wo.bin");
    shelltest::WriteText(wo, "abc");
    ASSERT_EQ(g.Open(wo.c_str(), OPEN_EXISTING, GENERIC_WRITE), 1);
    EXPECT_EQ(g.CreateMapping(), 0);
}

// Cutting a mapped file would leave later views past its end (reading them
// faults): refused while the mapping exists, with or without a view.
TEST(FileTest, SetEndIsRefusedWhileAMappingExists)
{
    TempDir d;
    std::string path = d.file("cut.bin");
    std::string data(4 * 4096, 'x');
    shelltest::WriteText(path, data);
    cFile f;
    ASSERT_EQ(f.Open(path.c_str(), OPEN_EXISTING, GENERIC_READ | GENERIC_WRITE), 1);
    ASSERT_EQ(f.CreateMapping(), 1);
    for (bool withView : {false, true}) {
        SCOPED_TRACE(withView ? "with a view" : "mapping only");
        if (withView) {
            ASSERT_NE(f.MapView(0, 0), nullptr);
        }
        ASSERT_EQ(f.Seek(FILE_BEGIN, 100), 100);
        EXPECT_EQ(f.SetEnd(), 0);
        EXPECT_NE(std::string(f.LastError()), "");
        EXPECT_EQ(f.Size(), static_cast<int32_t>(data.size()));
    }
    ASSERT_EQ(f.Seek(FILE_END, 0), static_cast<int32_t>(data.size()));
    ASSERT_EQ(f.WriteExact("grow", 4), 1);
    EXPECT_EQ(f.SetEnd(), 0);   // not even at the end
    // The whole mapping still reads.
    const uint8_t* v = f.MapView(0, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[data.size() - 1], 'x');
    ASSERT_EQ(f.CloseMapping(), 1);
    ASSERT_EQ(f.Seek(FILE_BEGIN, 100), 100);
    EXPECT_NE(f.SetEnd(), 0);
    EXPECT_EQ(f.Size(), 100);
}

TEST(FileTest, TypedWritesFillAndTimes)
{
    TempDir d;
    std::string path = d.file("t.bin");
    cFile f;
    ASSERT_EQ(f.Open(path.c_str(), OPEN_ALWAYS, GENERIC_READ | GENERIC_WRITE), 1);
    EXPECT_EQ(f.WriteInt(-2), 1);
    EXPECT_EQ(f.WriteString("ok"), 1);
    EXPECT_EQ(f.Fill(0xAB, 3), 1);
    EXPECT_EQ(f.WriteChar('z'), 1);
    EXPECT_EQ(shelltest::ReadText(path), std::string("\xFE\xFF\xFF\xFFok\0\xAB\xAB\xAB"
                                                     "z",
                                                     11));
    uint64_t c = 0, a = 0, w = 0;
    EXPECT_EQ(f.GetTime(&c, nullptr, &w), 1);
    EXPECT_GT(w, 116444736000000000ull);   // after 1970 in 100-ns units from 1601
    EXPECT_EQ(a, 0u);
    // A typed read cut short by the end keeps the destination's other bytes.
    f.SeekEnd(-2);
    uint32_t v = 0x11223344u;
    EXPECT_EQ(f.ReadDword(&v), 1);
    EXPECT_EQ(v, 0x11227AABu);   // 0xAB, then 'z', into the two low bytes
    int32_t i = 0;
    f.SeekBegin(0);
    EXPECT_EQ(f.ReadInt(&i), 1);
    EXPECT_EQ(i, -2);
    f.Close();
    EXPECT_EQ(f.GetTime(&c, &a, &w), 0);
}

TEST(FileTest, CopiesAreClosed)
{
    TempDir d;
    std::string path = d.file("c.bin");
    cFile f;
    ASSERT_EQ(f.Open(path.c_str(), OPEN_ALWAYS, GENERIC_READ), 1);
    cFile copy(f);
    EXPECT_FALSE(copy.IsOpen());
    cFile other;
    other = f;
    EXPECT_FALSE(other.IsOpen());
    EXPECT_TRUE(f.IsOpen());
}

TEST(PathTest, ResolvesCaseAndBackslashes)
{
    TempDir d;
    mkdir(d.file("Data").c_str(), 0755);
    shelltest::WriteText(d.file("Data/Map1.DAT"), "x");
    EXPECT_EQ(plat::ResolvePath((d.path() + "\\data\\map1.dat").c_str()), d.file("Data/Map1.DAT"));
    // A new name keeps its case; a missing folder keeps the rest as given.
    EXPECT_EQ(plat::ResolvePath((d.path() + "/DATA/New.bin").c_str()), d.file("Data/New.bin"));
    EXPECT_EQ(plat::ResolvePath((d.path() + "/None/Sub/").c_str()), d.file("None/Sub/"));
    // Two entries equal but for case: the given spelling stands.
    shelltest::WriteText(d.file("Data/a.txt"), "1");
    shelltest::WriteText(d.file("Data/A.TXT"), "2");
    EXPECT_EQ(plat::ResolvePath((d.path() + "/Data/a.Txt").c_str()), d.file("Data/a.Txt"));
    EXPECT_TRUE(plat::MakeDirectory((d.path() + "\\DATA").c_str()));
    EXPECT_TRUE(plat::MakeDirectory((d.path() + "\\Music").c_str()));
    EXPECT_TRUE(plat::IsDirectory(d.file("Music").c_str()));
    EXPECT_GE(plat::DiskFreeBytes(d.path().c_str()), 0);
    EXPECT_EQ(plat::DiskFreeBytes((d.path() + "/no/such").c_str()), -1);
    plat::SetPhysicalMemoryOverride(123);
    EXPECT_EQ(plat::PhysicalMemoryBytes(), 123u);
    plat::SetPhysicalMemoryOverride(0);
    EXPECT_GT(plat::PhysicalMemoryBytes(), 0u);
}

}   // namespace
