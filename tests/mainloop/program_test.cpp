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
#include <png.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "datakit/demo.h"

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

// Pixels of a captured frame (RGB), empty when it cannot be read.
std::vector<uint8_t> ReadFrame(const std::string& path)
{
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    bool ok = img.width == 640 && img.height == 480 && png_image_finish_read(&img, nullptr, px.data(), 0, nullptr);
    png_image_free(&img);
    return ok ? px : std::vector<uint8_t>();
}

// Share of the pause panel's pixels (199, 229, 242 x 22) that differ.
double PanelChange(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    long changed = 0, total = 0;
    for (int y = 229; y < 251; ++y)
        for (int x = 199; x < 441; ++x, ++total)
            if (memcmp(&a[((size_t)y * 640 + x) * 3], &b[((size_t)y * 640 + x) * 3], 3) != 0) ++changed;
    return (double)changed / (double)total;
}

// Paused by the script's F8 and resumed by its second F8: the paused turns
// count as frames for the script, the captures and the frame limit.
TEST(Program, InputScriptPausesAndResumesAndTheFrameLimitCountsThePause)
{
    std::string dir = MakeTemp(), lockDir = MakeTemp();
    ASSERT_FALSE(dir.empty());
    std::string game = dir + "/game", cap = dir + "/cap";
    datakit::DemoOptions options;
    options.openingAnimation = false;   // frames 9 and 35 show the map itself
    ASSERT_TRUE(datakit::WriteDemo(game, options));
    std::filesystem::create_directories(cap);
    std::ofstream(dir + "/input.txt") << "10 key tap F8\n20 key tap F8\n";
    pid_t pid = Start(game, lockDir,
                      {"ROVGAME_LAUNCHER=start", "ROVGAME_FIXED_CLOCK=1", "ROVGAME_FRAMES=40",
                       "ROVGAME_INPUT=" + dir + "/input.txt", "ROVGAME_CAPTURE=" + cap + ":9,15,35"});
    EXPECT_EQ(Wait(pid, 60), 0);
    std::vector<uint8_t> before = ReadFrame(cap + "/frame-9.png"), paused = ReadFrame(cap + "/frame-15.png"),
                         resumed = ReadFrame(cap + "/frame-35.png");
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(paused.empty()) << "no frame was counted while paused";
    ASSERT_FALSE(resumed.empty()) << "the second F8 did not resume";
    EXPECT_GT(PanelChange(before, paused), 0.5);    // the pause panel is over the map
    EXPECT_LT(PanelChange(before, resumed), 0.2);   // and gone again
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(lockDir);
}

}   // namespace
