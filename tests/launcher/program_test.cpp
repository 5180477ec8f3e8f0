// The program itself, headless, choosing its launcher button from the environment.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "datakit/env.h"
#include "demo_run.h"

namespace {

// Runs the program in cwd; its exit status (-1 when it had to be killed), stderr in *err.
int RunProgram(const std::string& cwd, const std::vector<std::string>& env, std::string* err,
               const char* commandLine = nullptr)
{
    std::string lockDir = MakeTempDir("rovlaunchp");
    demorun::Options run;
    run.cwd = cwd;
    run.lockDir = lockDir;
    run.fixedClock = true;
    run.env = env;
    if (commandLine) run.args = {commandLine};
    run.err = lockDir + "/stderr.txt";
    run.seconds = 60;
    int result = demorun::Run(run);
    if (err) *err = demorun::ReadText(run.err);
    std::filesystem::remove_all(lockDir);
    return result;
}

class Program : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = MakeTempDir("rovlaunchp");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void WriteEnv(uint8_t marker)
    {
        datakit::EnvSettings e;
        e.installPath = dir + "/";
        e.runMarker = marker;
        ASSERT_TRUE(datakit::WriteEnvFile(dir + "/Env.dat", e));
    }
    bool CleanLeakReport()
    {
        std::string log = demorun::ReadText(dir + "/_memDbg.txt");
        return log.rfind("\n" + std::string(80, '#') + "\n\n", 0) == 0 && log.find("Leak::") == std::string::npos &&
               log.find("記憶體狀態統計::") != std::string::npos;
    }
};

TEST_F(Program, ExitAfterAnUncleanEndResetsTheCacheAndMakesTheFolders)
{
    WriteEnv(1);
    std::filesystem::create_directories(dir + "/Data");
    for (int i = 0; i < 24; ++i) std::ofstream(dir + "/Data/" + std::to_string(i) + ".cm") << "cached";
    std::ofstream(dir + "/Data/mcache.dat") << "old index";
    std::string err;
    EXPECT_EQ(RunProgram(dir, {"ROVGAME_LAUNCHER=exit"}, &err), 0) << err;
    for (const char* f : {"Save", "Data", "Music", "ScrnShot", "Video"})
        EXPECT_TRUE(std::filesystem::is_directory(dir + "/" + f)) << f;
    for (int i = 0; i < 24; ++i) EXPECT_EQ(std::filesystem::file_size(dir + "/Data/" + std::to_string(i) + ".cm"), 0u);
    EXPECT_EQ(std::filesystem::file_size(dir + "/Data/mcache.dat"), 384u);
    EXPECT_EQ(demorun::ReadText(dir + "/Env.dat").back(), '\0');
    EXPECT_TRUE(CleanLeakReport());
}

TEST_F(Program, StartWithoutDatabasesShowsTheBoxAndEndsCleanly)
{
    WriteEnv(0);
    std::string err;
    EXPECT_EQ(RunProgram(dir, {"ROVGAME_LAUNCHER=start", "ROVGAME_FRAMES=10"}, &err), 0) << err;
    EXPECT_NE(err.find("[ZRN3] RoleDataBase init Failed."), std::string::npos) << err;
    // Written by the start, cleared by the release.
    EXPECT_EQ(demorun::ReadText(dir + "/Env.dat").back(), '\0');
    EXPECT_TRUE(CleanLeakReport());
}

TEST_F(Program, HeadlessLauncherWithoutAChoiceClosesAfterItsFrames)
{
    std::string err;
    EXPECT_EQ(RunProgram(dir, {"ROVGAME_FRAMES=3"}, &err), 0) << err;
    // No "Env.dat": the install folder is the current one.
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/Save"));
    EXPECT_TRUE(CleanLeakReport());
}

// The launcher's turns play the input script too: its keys work the buttons
// (Down moves the focus from "Start Game" on, Return presses), and the
// launcher keeps every key to itself, Alt+Enter included.
TEST_F(Program, InputScriptWorksTheLauncher)
{
    struct Case {
        const char* name;
        const char* script;
        bool started;   // "Start Game" pressed: the game starts and, without databases, shows its box
    };
    const Case cases[] = {
        {"Exit Game", "2 key tap Down\n4 key tap Down\n6 key tap Return\n", false},
        {"Start Game", "3 key tap Return\n", true},
        {"Alt+Enter, then Exit Game",
         "2 key down LAlt\n3 key tap Return\n5 key up LAlt\n7 key tap Down\n9 key tap Down\n11 key tap Return\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteEnv(0);
        std::ofstream(dir + "/input.txt") << c.script;
        std::vector<std::string> env = {"ROVGAME_INPUT=" + dir + "/input.txt"};
        // Without the script reaching the launcher it would wait for good.
        if (c.started) env.push_back("ROVGAME_FRAMES=10");
        std::string err;
        EXPECT_EQ(RunProgram(dir, env, &err), 0) << err;
        EXPECT_EQ(err.find("[ZRN3] RoleDataBase init Failed.") != std::string::npos, c.started) << err;
        EXPECT_TRUE(CleanLeakReport()) << demorun::ReadText(dir + "/_memDbg.txt");
    }
}

TEST_F(Program, InstallCommandThatCannotWriteSaysWhyAndFails)
{
    std::string err;
    std::string line = "2" + dir + "/missing/folder/";
    EXPECT_EQ(RunProgram(dir, {}, &err, line.c_str()), 1);
    EXPECT_NE(err.find(dir + "/missing/folder/Env.dat"), std::string::npos) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
    // A folder that is there gets its settings file and the program ends well.
    std::filesystem::create_directories(dir + "/there");
    line = "2" + dir + "/there/";
    EXPECT_EQ(RunProgram(dir, {}, &err, line.c_str()), 0) << err;
    EXPECT_EQ(std::filesystem::file_size(dir + "/there/Env.dat"), 50 + dir.size() + 7);
}

}   // namespace
