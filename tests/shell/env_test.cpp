// "Env.dat": the install command line's bytes, conversions of the older form
// and of an empty file, and damaged files that must not hurt the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "datakit/bytes.h"
#include "datakit/env.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "platform/fs.h"
#include "shell/Registry.h"
#include "shell/shell_util.h"

namespace {

// Collects the ten outputs of one ReadEnv call. The starting values are ones no test expects from
// a record, so an output left alone can be told from one that was set: effect still at -1 means no
// settings arrived. Take a fresh object for each read, or results of the earlier one hide the
// difference.
struct EnvOut {
    uint8_t kind = 0xEE;
    char path[PATH_CAPACITY] = "unset";
    char second[PATH_CAPACITY] = "unset";
    int effect = -1, music = -1, cache = -1, flag72 = -1, delay = -1, spare = -1;
    uint32_t number = 0xDEADBEEF;
    // Both arrays go in as bare pointers, so their size must stay PATH_CAPACITY, the limit the
    // tests hold ReadEnv to. The result is 1 for a record in the current form and 0 for an older
    // or empty one, but also 0 for a missing file, so a 0 needs the outputs to explain it.
    int Read() { return ReadEnv(&kind, path, second, &effect, &music, &cache, &number, &flag72, &delay, &spare); }
};

// GoogleTest builds a new fixture object for each test, but the install and key globals outlive
// it, so SetUp must put them back or one test's install would leak into the next.
class EnvTest : public ::testing::Test {
protected:
    EnvTest() : dir_(true) {}
    void SetUp() override
    {
        InstallRoot[0] = 0;
        ContentPath[0] = 0;
        InstallKind = 2;
        std::memset(KeyBindings, 0, sizeof KeyBindings);
    }
    // As a member it exists before SetUp runs and until the test object is destroyed, so it spans
    // the whole test body.
    shelltest::TempDir dir_;
};

TEST_F(EnvTest, InstallLineWritesTheFiftyEightByteRecord)
{
    ASSERT_EQ(mkdir("install", 0755), 0);
    // The first character gives the kind, '2' - '0' = 2, and the rest of the line is the folder.
    EXPECT_EQ(InstallFromCommandLine("2install\\"), 1);
    EXPECT_STREQ(InstallRoot, "install\\");
    EXPECT_EQ(InstallKind, 2);
    std::vector<uint8_t> got = shelltest::ReadBytes("install/Env.dat");
    // The fixed part is 4 + 16 + 4 + 6 + 6 + 10 = 46 bytes. The path with its zero takes 9, the
    // empty second path 1, and the kind and run marker 1 each, which makes 58.
    const uint8_t expect[58] = {0xFF, 0xFF, 0xFF, 0xFF,   // current form
                                200,  208,  203,  205,  57,  28,  157, 1,    207, 54,
                                19,   30,   34,   59,   201, 209,                      // keys in file order
                                100,  0,    0,    0,                                   // number
                                6,    6,    60,   0,    2,   10,                       // settings
                                0,    0,    0,    0,    0,   0,                        // masks
                                0,    0,    0,    0,    0,   0,   0,   0,    0,   0,   // reserved
                                'i',  'n',  's',  't',  'a', 'l', 'l', '\\', 0,        // install path
                                0,                                                     // second path
                                2,                                                     // install kind
                                0};                                                    // run marker
    EXPECT_EQ(got, std::vector<uint8_t>(expect, expect + 58));
    datakit::EnvSettings s;
    s.installPath = "install\\";
    // The same bytes are compared with EnvBytes after the literal table, which ties the helper's
    // layout and defaults to the table. Later tests can then use EnvBytes for their expected
    // files.
    EXPECT_EQ(got, datakit::EnvBytes(s));
    // An empty or null line is 0, nothing to install, which differs from the -1 of an install that
    // was tried and failed.
    EXPECT_EQ(InstallFromCommandLine(""), 0);
    EXPECT_EQ(InstallFromCommandLine(nullptr), 0);
}

TEST_F(EnvTest, InstallKindIsTheFirstCharacterLessZero)
{
    ASSERT_EQ(mkdir("k", 0755), 0);
    EXPECT_EQ(InstallFromCommandLine("Ak/"), 1);
    // 'A' is 65 and '0' is 48, which leaves 17: the character need not be a digit.
    EXPECT_EQ(InstallKind, 17);
    EXPECT_EQ(InstallFromCommandLine("!k/"), 1);
    // '!' is 33, and 33 - 48 = -15 wraps to 241 in an unsigned byte.
    EXPECT_EQ(InstallKind, 241);
    std::vector<uint8_t> got = shelltest::ReadBytes("k/Env.dat");
    ASSERT_EQ(got.size(), 52u);
    // After the 46 fixed bytes, "k/" and its zero fill 46 to 48 and the empty second path is 49,
    // so the kind is at 50 and the run marker at 51.
    EXPECT_EQ(got[50], 241);
    // A folder without its closing separator gets one.
    EXPECT_EQ(InstallFromCommandLine("3k"), 1);
    EXPECT_STREQ(InstallRoot, "k\\");
    EXPECT_EQ(shelltest::ReadBytes("k/Env.dat").size(), 52u);
}

TEST_F(EnvTest, OverlongInstallPathIsCut)
{
    std::string line = "2" + std::string(3000, 'p') + "\\";
    EXPECT_EQ(InstallFromCommandLine(line.c_str()), -1);   // the folder cannot exist: nothing written
    EXPECT_EQ(std::strlen(InstallRoot), PATH_CAPACITY - 1);
    // The separator takes the last place before the terminating zero, so cutting drops letters of
    // the name and the result still ends as a folder.
    EXPECT_EQ(InstallRoot[PATH_CAPACITY - 2], '\\');
}

TEST_F(EnvTest, InstallIntoAFolderThatCannotBeWrittenFailsAndSaysWhy)
{
    struct Case {
        const char* name;
        const char* line;
        const char* reason;
    };
    ASSERT_EQ(mkdir("locked", 0555), 0);
    const Case cases[] = {
        {"missing folder", "2missing/folder/", "No such file or directory"},
        // Root may write anywhere: then only the missing folder counts.
        {"read-only folder", "2locked/", geteuid() == 0 ? nullptr : "Permission denied"},
    };
    for (const Case& c : cases) {
        // A null reason marks a case that cannot fail for this user, since root ignores the 0555
        // mode.
        if (!c.reason) continue;
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(InstallFromCommandLine(c.line), -1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Env.dat"), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
    struct stat st;
    EXPECT_NE(stat("missing", &st), 0);   // nothing made on the way
}

// The install path as the file holds it becomes a folder with its separator,
// so "%sSave" and the like land inside it.
TEST_F(EnvTest, InstallPathWithoutItsSeparatorGetsOne)
{
    struct Case {
        std::string stored;
        std::string read;
    };
    // Either slash counts as a closing separator and is kept as stored; a backslash is added where
    // there is none. An empty path stays empty instead of turning into a lone separator.
    const Case cases[] = {
        {"/games/veyrath", "/games/veyrath\\"},
        {"/games/veyrath/", "/games/veyrath/"},
        {"C:\\Game\\", "C:\\Game\\"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        datakit::EnvSettings e;
        e.installPath = c.stored;
        ASSERT_TRUE(datakit::WriteEnvFile("Env.dat", e));
        EnvOut o;
        EXPECT_EQ(o.Read(), 1);
        EXPECT_EQ(std::string(o.path), c.read);
    }
    // An older file's path is closed too before "Env.dat" is looked for in it.
    ASSERT_EQ(mkdir("named", 0755), 0);
    datakit::EnvSettings named;
    named.installPath = "named/";
    // 33 differs from the default of 60, so finding it in the output proves that the named file
    // was read.
    named.cacheMB = 33;
    ASSERT_TRUE(datakit::WriteEnvFile("named/Env.dat", named));
    datakit::EnvSettings old;
    old.installPath = "named";
    ASSERT_TRUE(datakit::WriteEnvFile("Env.dat", old, true));
    EnvOut o;
    EXPECT_EQ(o.Read(), 0);
    EXPECT_EQ(o.cache, 33);
    // The path comes from the named file's own record, hence the forward slash. Closing the older
    // record's "named" would have given a backslash.
    EXPECT_STREQ(o.path, "named/");
}

TEST_F(EnvTest, OlderFormIsConvertedKeepingPathsAndKind)
{
    datakit::EnvSettings old;
    // The keys, volumes, cache size and mask all differ from the defaults, so any of them
    // surviving the conversion would show up in the byte comparison.
    for (uint8_t& k : old.keys) k = 99;
    old.effectVolume = 11;
    old.musicVolume = 0;
    old.cacheMB = 7;
    old.masks[0] = 0xF800;
    old.installPath = "C:\\Game\\";
    old.secondPath = "cd";
    old.installKind = 3;
    ASSERT_TRUE(datakit::WriteEnvFile("Env.dat", old, true));

    EnvOut o;
    EXPECT_EQ(o.Read(), 0);
    datakit::EnvSettings want;
    // Conversion sets this to 1, while a fresh install writes 0, so the default record alone does
    // not describe a converted file.
    want.flag72 = 1;
    want.installPath = old.installPath;
    want.secondPath = "cd";
    want.installKind = 3;
    EXPECT_EQ(shelltest::ReadBytes("Env.dat"), datakit::EnvBytes(want));
    EXPECT_STREQ(o.path, "C:\\Game\\");
    EXPECT_STREQ(o.second, "cd");
    EXPECT_EQ(o.kind, 3);
    EXPECT_EQ(o.effect, 6);
    EXPECT_EQ(o.music, 6);
    EXPECT_EQ(o.cache, 60);
    EXPECT_EQ(o.number, 100u);
    EXPECT_EQ(o.flag72, 1);
    EXPECT_EQ(o.delay, 2);
    EXPECT_EQ(o.spare, 10);
    EXPECT_EQ(DisplayMasks[0], 0);
    // KeyBindings is indexed by slot, not by place in the file: the first key, 200, lands in slot
    // 4 and the last, 209, in slot 8.
    EXPECT_EQ(KeyBindings[4], 200);
    EXPECT_EQ(KeyBindings[8], 209);
    EXPECT_EQ(KeyBindings[11], 0);

    // Read again: now the current form.
    EnvOut again;
    EXPECT_EQ(again.Read(), 1);
    EXPECT_STREQ(again.path, "C:\\Game\\");
}

TEST_F(EnvTest, AfterConversionTheInstallFolderFileIsRead)
{
    // Run from elsewhere: the older record here names an install folder whose
    // own "Env.dat" is current; its settings are the ones taken.
    ASSERT_EQ(mkdir("inst", 0755), 0);
    datakit::EnvSettings there;
    there.effectVolume = 3;
    there.masks[0] = 0xF800;
    there.installPath = "inst/";
    there.installKind = 7;
    ASSERT_TRUE(datakit::WriteEnvFile("inst/Env.dat", there));
    datakit::EnvSettings old;
    old.installPath = "inst/";
    old.installKind = 4;
    ASSERT_TRUE(datakit::WriteEnvFile("Env.dat", old, true));
    EnvOut o;
    // The result reports the form of the file found here, even though the settings come from a
    // current record in the install folder.
    EXPECT_EQ(o.Read(), 0);
    EXPECT_EQ(o.effect, 3);
    EXPECT_EQ(DisplayMasks[0], 0xF800);
    EXPECT_EQ(o.kind, 7);
    EXPECT_STREQ(o.path, "inst/");
    // The file here was converted all the same.
    datakit::EnvSettings want;
    want.flag72 = 1;
    want.installPath = "inst/";
    // The kind stays 4, not the 7 of the other file: the conversion writes back this record's own
    // paths and kind and merges nothing from the install folder.
    want.installKind = 4;
    EXPECT_EQ(shelltest::ReadBytes("Env.dat"), datakit::EnvBytes(want));

    // A named file still in the older form is not read as the current one.
    ASSERT_TRUE(datakit::WriteEnvFile("inst/Env.dat", there, true));
    // The first read converted this file, so it has to be put back in the older form to take the
    // same route again.
    ASSERT_TRUE(datakit::WriteEnvFile("Env.dat", old, true));
    EnvOut again;
    EXPECT_EQ(again.Read(), 0);
    EXPECT_EQ(again.effect, 6);
    EXPECT_EQ(again.kind, 4);
    // The first read left 0xF800 here, so a 0 shows that falling back to the converted defaults
    // also resets the masks.
    EXPECT_EQ(DisplayMasks[0], 0);
}

TEST_F(EnvTest, EmptyFileCountsAsOlderForm)
{
    shelltest::WriteText("env.dat", "");   // found ignoring case
    EnvOut o;
    EXPECT_EQ(o.Read(), 0);
    EXPECT_STREQ(o.path, "");
    EXPECT_STREQ(o.second, "");
    EXPECT_EQ(o.kind, 0);
    datakit::EnvSettings want;
    want.flag72 = 1;
    // An empty file has no kind to keep, so the record gets 0 and not the default of 2.
    want.installKind = 0;
    EXPECT_EQ(shelltest::ReadBytes("env.dat"), datakit::EnvBytes(want));
}

TEST_F(EnvTest, CurrentFormFillsEverySetting)
{
    datakit::EnvSettings s;
    s.keys[0] = 0;    // Up unbound
    s.keys[7] = 16;   // Esc moved to Q
    s.effectVolume = 3;
    s.musicVolume = 200;   // beyond the scale: held at 11
    s.cacheMB = 90;
    s.flag72 = 1;
    s.textDelay = 4;
    s.spare = 5;
    // Four different bytes, so a swapped or shortened number cannot pass.
    s.number = 0x01020304;
    s.masks[0] = 0xF800;
    s.masks[1] = 0x07E0;
    s.masks[2] = 0x001F;
    s.installPath = "/games/rov/";
    s.secondPath = "/cdrom/";
    s.installKind = 9;
    s.runMarker = 1;
    ASSERT_TRUE(datakit::WriteEnvFile("Env.dat", s));
    // A leftover binding in a slot that this record does not fill.
    KeyBindings[11] = 77;
    EnvOut o;
    EXPECT_EQ(o.Read(), 1);
    EXPECT_EQ(KeyBindings[4], 0);
    EXPECT_EQ(KeyBindings[0], 16);
    EXPECT_EQ(KeyBindings[6], 208);
    EXPECT_EQ(KeyBindings[11], 0);   // every slot is cleared first
    EXPECT_EQ(o.effect, 3);
    EXPECT_EQ(o.music, 11);
    EXPECT_EQ(o.cache, 90);
    EXPECT_EQ(o.flag72, 1);
    EXPECT_EQ(o.delay, 4);
    EXPECT_EQ(o.spare, 5);
    EXPECT_EQ(o.number, 0x01020304u);
    EXPECT_EQ(DisplayMasks[0], 0xF800);
    EXPECT_EQ(DisplayMasks[1], 0x07E0);
    EXPECT_EQ(DisplayMasks[2], 0x001F);
    EXPECT_STREQ(o.path, "/games/rov/");
    EXPECT_STREQ(o.second, "/cdrom/");
    EXPECT_EQ(o.kind, 9);
}

TEST_F(EnvTest, MissingFileChangesNothing)
{
    EnvOut o;
    KeyBindings[3] = 203;
    EXPECT_EQ(o.Read(), 0);
    EXPECT_STREQ(o.path, "unset");
    EXPECT_EQ(o.effect, -1);
    EXPECT_EQ(KeyBindings[3], 203);
    // WriteEnv updates a record that exists. With none here it returns 0 and creates no file.
    EXPECT_EQ(WriteEnv("x", "", 6, 6, 60, 100, 0, 2, 10), 0);
    EXPECT_FALSE(plat::FileExists("Env.dat"));
}

TEST_F(EnvTest, WriteEnvCutsALongerFile)
{
    datakit::EnvSettings s;
    s.installPath = "a-much-longer-install-path\\";
    s.runMarker = 1;
    std::vector<uint8_t> bytes = datakit::EnvBytes(s);
    ASSERT_TRUE(datakit::WriteFile("Env.dat", bytes));
    // WriteEnv has no parameters for the keys or the install kind, so the globals are put into a
    // known state first.
    SetDefaultKeys();
    InstallKind = 2;
    EXPECT_EQ(WriteEnv("ab\\", "", 6, 6, 60, 100, 0, 2, 10), 1);
    std::vector<uint8_t> got = shelltest::ReadBytes("Env.dat");
    // The fixed 46 bytes, "ab\" with its zero, the empty second path, the kind and the run marker
    // make 53. The old record had 77, so without cutting the file 24 stale bytes would follow.
    ASSERT_EQ(got.size(), 53u);
    EXPECT_EQ(got.back(), 0);   // the run marker is the last byte
}

TEST_F(EnvTest, DamagedFilesNeverOverrun)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string head = "\xFF\xFF\xFF\xFF";
    // With the 4 marker bytes, 42 more complete the fixed part, so the first path starts at byte
    // 46; the older form has no marker and its path starts at 42. In "paths fill the read" the
    // second path's zero falls at offset 4096, just past the first 4,096 bytes. In "path ends at
    // the limit" the zero is at 4094 and "R" is the last of 4,096 bytes, a second path with no
    // end.
    std::vector<Case> cases = {
        {"marker only", head},
        {"truncated record", head + std::string(20, '\x07')},
        {"path without end", head + std::string(42, '\0') + std::string(6000, 'A')},
        {"second path without end", head + std::string(42, '\0') + "p" + '\0' + std::string(5000, 'B')},
        {"paths fill the read",
         head + std::string(42, '\0') + std::string(2000, 'C') + '\0' + std::string(2049, 'D') + '\0' + "\x05"},
        {"older form without zeros", std::string(6000, 'Z')},
        {"older form, path ends at the limit", std::string(42, '\x01') + std::string(4052, 'Q') + '\0' + "R"},
        {"odd size", "\x01\x02\x03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shelltest::WriteText("Env.dat", c.bytes);
        EnvOut o;
        // The result is not checked because the cases mix both forms; what matters is that the
        // outputs stay within bounds.
        o.Read();
        EXPECT_LE(std::strlen(o.path), PATH_CAPACITY - 1);
        EXPECT_LE(std::strlen(o.second), PATH_CAPACITY - 1);
        // music starts at -1, so this also proves that a value was set even when the record stops
        // before its settings.
        EXPECT_GE(o.music, 0);
        EXPECT_LE(o.music, 11);
        // Whatever was read, the file is a readable record afterwards or unchanged.
        EnvOut again;
        again.Read();
    }
    // A path of 6000 letters is taken as 1,023 characters: 1,022 of them and
    // the folder's separator.
    shelltest::WriteText("Env.dat", head + std::string(42, '\0') + std::string(6000, 'A'));
    EnvOut o;
    EXPECT_EQ(o.Read(), 1);
    EXPECT_EQ(std::string(o.path), std::string(1022, 'A') + "\\");
    // The letters beyond the cut must not spill over into the second path.
    EXPECT_STREQ(o.second, "");
}

TEST(MemoryPools, BudgetsFollowPhysicalMemory)
{
    // The expected budgets fit a sixth of the memory, rounded down, with a ceiling of 16 MiB:
    // 67108864 / 6 gives 11184810, while 128 MiB would give 22369621 and is held at 16777216.
    EXPECT_EQ(SpriteBudgetFor(24u << 20), 4194304u);
    EXPECT_EQ(SpriteBudgetFor(64u << 20), 11184810u);
    EXPECT_EQ(SpriteBudgetFor(128u << 20), 16777216u);
    // 64 GiB is 2 to the 36th, which would become 0 in 32 bits, so the size has to be carried in
    // 64.
    EXPECT_EQ(SpriteBudgetFor(64ull << 30), 16777216u);
    // The override must be in place before SizeMemoryPools, which takes its budgets from the
    // physical memory size.
    plat::SetPhysicalMemoryOverride(64u << 20);
    EXPECT_EQ(SizeMemoryPools(nullptr), 1);
    EXPECT_EQ(GetSpriteCacheBudget(), 11184810u);
    EXPECT_EQ(GetActCacheBudget(), 524288u);
    // 0 restores the real memory size. The override belongs to the whole process and would
    // otherwise reach later tests.
    plat::SetPhysicalMemoryOverride(0);
}

}   // namespace
