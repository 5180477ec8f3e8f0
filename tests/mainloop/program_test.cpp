// The real program binary, headless, in a temporary folder.
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string MakeTemp()
{
    char tmpl[] = "/tmp/rovprogXXXXXX";
    return mkdtemp(tmpl) ? std::string(tmpl) : std::string();
}

pid_t Start(const std::string& cwd, const std::string& lockDir, const std::vector<std::string>& extra)
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(cwd.c_str()) != 0) _exit(120);
    setenv("ROVGAME_HEADLESS", "1", 1);
    setenv("XDG_RUNTIME_DIR", lockDir.c_str(), 1);
    unsetenv("ROVGAME_FRAMES");
    unsetenv("ROVGAME_FIXED_CLOCK");
    for (const std::string& kv : extra) putenv(strdup(kv.c_str()));
    execl(ROVGAME_EXE, ROVGAME_EXE, (char*)nullptr);
    _exit(121);
}

// Exit status, or -1 when it did not end in time (it is then killed).
int Wait(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 100; ++i) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool LockHeld(const std::string& lockDir)
{
    int fd = open((lockDir + "/rovgame.lock").c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
}

TEST(Program, HeadlessRunEndsAfterItsFramesWithAnEmptyLeakReport)
{
    std::string cwd = MakeTemp(), lockDir = MakeTemp();
    ASSERT_FALSE(cwd.empty());
    pid_t pid = Start(cwd, lockDir, {"ROVGAME_FRAMES=20", "ROVGAME_FIXED_CLOCK=1"});
    EXPECT_EQ(Wait(pid, 60), 0);
    std::string log = ReadAll(cwd + "/_memDbg.txt");
    // The report: the separator line, then straight away the statistics block.
    std::string separator = "\n" + std::string(80, '#') + "\n\n";
    ASSERT_GE(log.size(), separator.size());
    EXPECT_EQ(log.substr(0, separator.size()), separator);
    std::string stats = "\n記憶體狀態統計::";
    EXPECT_EQ(log.substr(separator.size(), stats.size()), stats);
    EXPECT_EQ(log.find("Leak::"), std::string::npos);
    std::filesystem::remove_all(cwd);
    std::filesystem::remove_all(lockDir);
}

TEST(Program, SecondCopyRefusesWhileTheFirstRuns)
{
    std::string cwd1 = MakeTemp(), cwd2 = MakeTemp(), lockDir = MakeTemp();
    pid_t first = Start(cwd1, lockDir, {});
    for (int i = 0; i < 1000 && !LockHeld(lockDir); ++i) usleep(10000);
    ASSERT_TRUE(LockHeld(lockDir));
    // The lock comes before the allocator: wait for the first copy's log separator.
    std::string before;
    for (int i = 0; i < 1000; ++i) {
        before = ReadAll(cwd1 + "/_memDbg.txt");
        if (before.size() >= 83) break;
        usleep(10000);
    }
    ASSERT_GE(before.size(), 83u);

    pid_t second = Start(cwd2, lockDir, {"ROVGAME_FRAMES=5"});
    EXPECT_EQ(Wait(second, 30), 0);
    struct stat st;
    EXPECT_NE(stat((cwd2 + "/_memDbg.txt").c_str(), &st), 0);   // never got as far as the allocator
    EXPECT_EQ(ReadAll(cwd1 + "/_memDbg.txt"), before);

    // The first copy was never told to stop: it still runs.
    int status = 0;
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0);
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    for (const std::string& d : {cwd1, cwd2, lockDir}) std::filesystem::remove_all(d);
}

} // namespace
