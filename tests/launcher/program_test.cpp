// The program itself, headless, choosing its launcher button from the environment.
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include "datakit/env.h"

namespace {

std::string MakeTemp()
{
    char tmpl[] = "/tmp/rovlaunchpXXXXXX";
    return mkdtemp(tmpl) ? std::string(tmpl) : std::string();
}

std::string Read(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Runs the program in cwd; its exit status (-1 when it had to be killed), stderr in *err.
int RunProgram(const std::string& cwd, const std::vector<std::string>& env, std::string* err,
               const char* commandLine = nullptr)
{
    std::string lockDir = MakeTemp();
    std::string errPath = lockDir + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(120);
        int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 2);
        setenv("ROVGAME_HEADLESS", "1", 1);
        setenv("XDG_RUNTIME_DIR", lockDir.c_str(), 1);
        setenv("ROVGAME_FIXED_CLOCK", "1", 1);
        unsetenv("ROVGAME_FRAMES");
        unsetenv("ROVGAME_LAUNCHER");
        for (const std::string& kv : env) putenv(strdup(kv.c_str()));
        execl(ROVGAME_EXE, ROVGAME_EXE, commandLine, (char*)nullptr);
        _exit(121);
    }
    int result = -1;
    for (int i = 0; i < 6000; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 200;
            break;
        }
        usleep(10000);
    }
    if (result == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (err) *err = Read(errPath);
    std::filesystem::remove_all(lockDir);
    return result;
}

class Program : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = MakeTemp();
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
        std::string log = Read(dir + "/_memDbg.txt");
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
    EXPECT_EQ(Read(dir + "/Env.dat").back(), '\0');
    EXPECT_TRUE(CleanLeakReport());
}

TEST_F(Program, StartWithoutDatabasesShowsTheBoxAndEndsCleanly)
{
    WriteEnv(0);
    std::string err;
    EXPECT_EQ(RunProgram(dir, {"ROVGAME_LAUNCHER=start", "ROVGAME_FRAMES=10"}, &err), 0) << err;
    EXPECT_NE(err.find("[ZRN3] RoleDataBase init Failed."), std::string::npos) << err;
    // Written by the start, cleared by the release.
    EXPECT_EQ(Read(dir + "/Env.dat").back(), '\0');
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
        EXPECT_TRUE(CleanLeakReport()) << Read(dir + "/_memDbg.txt");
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
