// "namex.dat" inputs found by fuzzing: an offset that puts the text at byte
// 0x7FFFFFFF made the seek's "position + 1" result overflow.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "shell/File.h"
#include "shell/Registry.h"
#include "shell/misc.h"

namespace {

struct Folder {
    std::string path;
    Folder()
    {
        char tmpl[] = "/tmp/fuzzfound-XXXXXX";
        const char* d = mkdtemp(tmpl);
        path = d ? std::string(d) + "/" : "";
    }
    ~Folder()
    {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// 512 bytes of head, then text 0's offset 0x7FFFFDFF (512 + it = 0x7FFFFFFF).
std::vector<uint8_t> OffsetAtTopFile()
{
    datakit::Bytes b;
    b.zeros(512);
    b.u32(0x7FFFFDFF);
    return b.data;
}

}   // namespace

TEST(FuzzFoundNamex, TextAtTheLastSignedPositionIsEmpty)
{
    Folder dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(datakit::WriteFile(dir.path + "namex.dat", OffsetAtTopFile()));
    std::snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.path.c_str());
    char dest[16] = "unset";
    EXPECT_EQ(ReadNameText(0, sizeof dest, dest, "%Q"), 0);
    EXPECT_STREQ(dest, "");
    InstallRoot[0] = 0;
}

TEST(FuzzFoundNamex, SeekResultWrapsInsteadOfOverflowing)
{
    Folder dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(datakit::WriteFile(dir.path + "f.bin", {1, 2, 3}));
    cFile f;
    ASSERT_TRUE(f.Open((dir.path + "f.bin").c_str(), OPEN_EXISTING, GENERIC_READ));
    // Past the end is a valid position; its "+ 1" wraps to the lowest value,
    // which is still not the failure value 0.
    EXPECT_EQ(f.SeekBegin(INT32_MAX), INT32_MIN);
    EXPECT_EQ(f.SeekBegin(2), 3);
    EXPECT_EQ(f.SeekEnd(0), 4);
    EXPECT_EQ(f.SeekBegin(-1), 0);
    f.Close();
}
