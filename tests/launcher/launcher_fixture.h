// A temporary install folder as the current folder, headless, with the
// opener, the message boxes and the launcher's own messages recorded.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>
#include "platform/audio.h"
#include "platform/launcher.h"
#include "platform/win.h"
#include "shell/Registry.h"
#include "shell/RootDlg.h"
#include "shell/memory.h"

namespace launchertest {

// Gives each launcher test a fresh temporary folder that is both the current directory and
// InstallRoot, and puts recorders in place of the process opener and the message box. The
// recorders append to static lists that outlive a test, so SetUp empties them before it installs
// the hooks. TearDown takes the hooks out again and stops the allocator while the folder still
// exists.
struct Box {
    std::string text, caption;
};

inline std::vector<std::vector<std::string>>& Spawned()
{
    static std::vector<std::vector<std::string>> s;
    return s;
}
inline std::vector<Box>& Boxes()
{
    static std::vector<Box> b;
    return b;
}

// Copies the strings up to the null pointer that ends argv, so the record does not depend on the
// caller's array.
inline int RecordSpawn(const char* const argv[], void*)
{
    std::vector<std::string> v;
    for (int i = 0; argv[i]; ++i) v.push_back(argv[i]);
    Spawned().push_back(v);
    return 1;
}

inline int RecordBox(const char* text, const char* caption, UINT)
{
    Boxes().push_back({text, caption});
    // Answers at once as if OK had been pressed, so no test waits for a user.
    return IDOK;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), (std::streamsize)data.size());
}

class LauncherTest : public ::testing::Test {
protected:
    std::string dir;    // ends without '/'
    std::string root;   // dir + '/', as InstallRoot holds it

    void SetUp() override
    {
        char tmpl[] = "/tmp/rovlaunchXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        root = dir + "/";
        ASSERT_EQ(chdir(dir.c_str()), 0);
        setenv("ROVGAME_HEADLESS", "1", 1);
        unsetenv("ROVGAME_FRAMES");
        unsetenv("ROVGAME_LAUNCHER");
        unsetenv("ROVGAME_WEBADDRESS");
        // Comes after the environment changes, so that the settings are read from the new values.
        ReloadHeadlessSettings();
        MemStart();
        SetClockOverride(true, 1000);
        AudioSelectBackend(AUDIO_BACKEND_NULL);
        snprintf(InstallRoot, sizeof InstallRoot, "%s", root.c_str());
        Spawned().clear();
        Boxes().clear();
        plat::SetSpawnHook(RecordSpawn, nullptr);
        SetMessageBoxHook(RecordBox);
    }
    void TearDown() override
    {
        SetDialogDriver(nullptr, nullptr);
        SetStartupTrace(nullptr, nullptr);
        SetDiskFreeSource(nullptr);
        plat::SetSpawnHook(nullptr, nullptr);
        SetMessageBoxHook(nullptr);
        StopResourceSounds();
        MemStop();
        SetClockOverride(false, 0);
        InstallRoot[0] = 0;
        unsetenv("ROVGAME_LAUNCHER");
        unsetenv("ROVGAME_FRAMES");
        ReloadHeadlessSettings();
        // The process leaves the folder first; if that fails, the folder stays on disk.
        if (chdir("/") == 0) std::filesystem::remove_all(dir);
    }
};

}   // namespace launchertest
