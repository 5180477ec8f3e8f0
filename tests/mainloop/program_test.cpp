// The real program binary, headless, in a temporary folder.
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "capture_png.h"
#include "datakit/demo.h"
#include "demo_run.h"

namespace {

std::string MakeTemp() { return MakeTempDir("rovprog"); }

// Started headless in cwd, locking in lockDir, with the extra environment.
pid_t Start(const std::string& cwd, const std::string& lockDir, const std::vector<std::string>& extra)
{
    demorun::Options run;
    run.cwd = cwd;
    run.lockDir = lockDir;
    run.env = extra;
    return demorun::Start(run);
}

using demorun::ReadText;
using demorun::Wait;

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
    std::string log = ReadText(cwd + "/_memDbg.txt");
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
        before = ReadText(cwd1 + "/_memDbg.txt");
        if (before.size() >= 83) break;
        usleep(10000);
    }
    ASSERT_GE(before.size(), 83u);

    pid_t second = Start(cwd2, lockDir, {"ROVGAME_FRAMES=5"});
    EXPECT_EQ(Wait(second, 30), 0);
    struct stat st;
    EXPECT_NE(stat((cwd2 + "/_memDbg.txt").c_str(), &st), 0);   // never got as far as the allocator
    EXPECT_EQ(ReadText(cwd1 + "/_memDbg.txt"), before);

    // The first copy was never told to stop: it still runs.
    int status = 0;
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0);
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    for (const std::string& d : {cwd1, cwd2, lockDir}) std::filesystem::remove_all(d);
}

// Share of the pause panel's pixels (199, 229, 242 x 22) that differ.
double PanelChange(const testpng::Png& a, const testpng::Png& b)
{
    long changed = 0, total = 0;
    for (int y = 229; y < 251; ++y)
        for (int x = 199; x < 441; ++x, ++total)
            if (memcmp(&a.rgb[((size_t)y * 640 + x) * 3], &b.rgb[((size_t)y * 640 + x) * 3], 3) != 0) ++changed;
    return (double)changed / (double)total;
}

// Paused by the script's F8 and resumed by its second F8: the paused turns
// count as frames for the script, the captures and the frame limit.
TEST(Program, InputScriptPausesAndResumesAndTheFrameLimitCountsThePause)
{
    demorun::Sandbox box("rovprog");
    ASSERT_TRUE(box.Made());
    const std::string& cap = box.cap;
    datakit::DemoOptions options;
    options.openingAnimation = false;   // frames 9 and 35 show the map itself
    ASSERT_TRUE(box.WriteDemo(options));
    demorun::Options run = box.DemoRun();
    run.frames = 40;
    run.input = box.Write("input.txt", "10 key tap F8\n20 key tap F8\n");
    run.captureFrames = "9,15,35";
    run.seconds = 60;
    EXPECT_EQ(demorun::Run(run), 0);
    testpng::Png before, paused, resumed;
    ASSERT_TRUE(testpng::ReadFullFrame(cap + "/frame-9.png", &before));
    ASSERT_TRUE(testpng::ReadFullFrame(cap + "/frame-15.png", &paused)) << "no frame was counted while paused";
    ASSERT_TRUE(testpng::ReadFullFrame(cap + "/frame-35.png", &resumed)) << "the second F8 did not resume";
    EXPECT_GT(PanelChange(before, paused), 0.5);    // the pause panel is over the map
    EXPECT_LT(PanelChange(before, resumed), 0.2);   // and gone again
}

}   // namespace
