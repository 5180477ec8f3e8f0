// A temporary GE data folder, a recorder of "ge error:" texts and a full
// reset of the loader and the interpreter between tests.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/ge.h"
#include "ge/GeScript.h"
#include "ge/SGDataBase.h"

// The static inside an inline function is one list for the whole test program, and SetUp empties
// it before each test.
inline std::vector<std::string>& GeErrors()
{
    static std::vector<std::string> errors;
    return errors;
}
inline void RecordGeError(const char* text) { GeErrors().push_back(text); }
// Counts texts, not occurrences: a text that holds the part twice still adds 1.
inline int CountErrorsWith(const std::string& part)
{
    int n = 0;
    for (const auto& e : GeErrors()) n += e.find(part) != std::string::npos;
    return n;
}

// This empties GeDataFolder too, so a test that resets midway has to name its folder again before
// the next GeInit.
inline void ResetGe()
{
    FreeScriptCache();
    ReleaseInterpreter(1);
    GeFreeCache();
    GeCloseFiles();
    GeReleaseIndex();
    std::memset(GeFileNames, 0, sizeof GeFileNames);
    GeDataFolder[0] = 0;
    NowTalkID = PrevTalkID = WinFightScriptID = -1;
    std::memset(&ScriptState, 0, sizeof ScriptState);
    ClearGameFlags();
}

class GeFolder : public ::testing::Test {
protected:
    std::string dir;   // ends with '/'
    void SetUp() override
    {
        char tmpl[] = "/tmp/gedata-XXXXXX";
        const char* p = mkdtemp(tmpl);
        ASSERT_NE(p, nullptr);
        dir = std::string(p) + "/";
        // Must come before the folder is set, because ResetGe would blank it again.
        ResetGe();
        std::snprintf(GeDataFolder, sizeof GeDataFolder, "%s", dir.c_str());
        GeErrors().clear();
        GeErrorHook = RecordGeError;
    }
    void TearDown() override
    {
        // Reset while the folder still exists and the recorder is still hooked in; the files are
        // deleted last.
        ResetGe();
        GeErrorHook = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Writes the files as "GeData<n>.dat" (the names the loader defaults to).
    void WriteFiles(const std::map<int, datakit::GeDataFile>& files)
    {
        for (const auto& [n, f] : files) {
            std::vector<uint8_t> b = f.Bytes();
            ASSERT_FALSE(b.empty()) << "file " << n;
            ASSERT_TRUE(datakit::WriteFile(Path(n), b));
        }
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void WriteRaw(int n, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(datakit::WriteFile(Path(n), bytes)); }
    std::string Path(int n) const { return dir + "GeData" + std::to_string(n) + ".dat"; }
    std::vector<std::string> Listing() const
    {
        std::vector<std::string> names;
        // The iterator's order is unspecified, so the names are sorted before anyone compares two
        // listings.
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Little-endian words appended to a byte vector.
inline void Word(std::vector<uint8_t>& b, uint32_t v)
{
    // Lowest byte first: 0x7F102012 is appended as 12 20 10 7F.
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
inline std::vector<uint8_t> Head() { return std::vector<uint8_t>(512, 0); }

// Gives 0 for a null node, a node without a record or one too short for four bytes at that place,
// so 0 alone does not prove that a word is there. The copy through memcpy also allows unaligned
// places.
inline uint32_t NodeU32(const RecordNode* n, uint32_t at)
{
    uint32_t v = 0;
    if (n && n->record && n->size >= at + 4) std::memcpy(&v, static_cast<const uint8_t*>(n->record) + at, 4);
    return v;
}
