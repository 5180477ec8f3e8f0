// Every file of the demo install folder damaged in turn (missing, empty, cut
// in half, 64 bytes flipped), the real program started headless on each with
// the input script beside this file. Each run must end by itself within its
// frame budget: a normal exit (a nonzero one only with a box saying why), never
// a signal, a hang or a sanitizer report, and nothing written outside the
// install folder. The matrix is printed as the test's output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datakit/demo.h"
#include "datakit/env.h"
#include "demo_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 1690;       // the script's length and a little more
constexpr int kWallSeconds = 240;   // far beyond what 1700 headless frames take
constexpr int kAsanExit = 86, kLeakExit = 87;

enum Damage { MISSING, EMPTY, HALF, FLIPPED, DAMAGES };
const char* const kDamageNames[DAMAGES] = {"missing", "empty", "half", "flipped"};

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

std::string ReadText(const fs::path& p) { return demorun::ReadText(p.string()); }

void WriteBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

void Apply(const fs::path& file, Damage d, uint32_t seed)
{
    std::string bytes = ReadText(file);
    switch (d) {
    case MISSING: fs::remove(file); return;
    case EMPTY: bytes.clear(); break;
    case HALF: bytes.resize(bytes.size() / 2); break;
    case FLIPPED: {
        std::mt19937 rng(seed);
        for (int i = 0; i < 64 && !bytes.empty(); ++i) bytes[rng() % bytes.size()] ^= (char)(1 + rng() % 255);
        break;
    }
    default: break;
    }
    WriteBytes(file, bytes);
}

// Every file below root, as paths relative to it.
std::vector<std::string> FilesOf(const fs::path& root)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

// One sandbox: the install folder and the places a stray write could go.
struct Sandbox {
    fs::path box, game, home, tmp, xdg;
    pid_t pid = -1;
    double started = 0;
    std::string file;
    int damage = -1;
    std::string outcome;
    bool bad = false;
};

// Started on an environment of its own: the sandbox's home, temporary and
// lock folders, and the sanitizers' exit codes.
pid_t Start(const Sandbox& r, const std::string& script)
{
    demorun::Options run;
    run.ownEnvironment = true;
    run.cwd = r.game.string();
    run.lockDir = r.xdg.string();
    run.launcher = "start";
    run.fixedClock = true;
    run.seed = 1;
    run.frames = kFrames;
    run.input = script;
    run.env = {
        "HOME=" + r.home.string(),
        "TMPDIR=" + r.tmp.string(),
        "PATH=/usr/bin:/bin",
        "ASAN_OPTIONS=exitcode=" + std::to_string(kAsanExit) + ":detect_leaks=1",
        "LSAN_OPTIONS=exitcode=" + std::to_string(kLeakExit),
        "UBSAN_OPTIONS=print_stacktrace=1",
    };
    run.out = (r.box / "out.txt").string();
    run.err = (r.box / "err.txt").string();
    return demorun::Start(run);
}

// Names of what appeared in dir (only the lock file may be in the lock folder).
std::string StrayFiles(const fs::path& dir, const char* allowed)
{
    std::string s;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (allowed && name.find(allowed) != std::string::npos) continue;
        s += " " + fs::relative(e.path(), dir.parent_path()).string();
    }
    return s;
}

void Judge(Sandbox& r, int status, bool timedOut)
{
    const std::string err = ReadText(r.box / "err.txt");
    const bool box = err.find('[') != std::string::npos;
    const bool sanitizer =
        err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos;
    if (timedOut) {
        r.outcome = "HANG";
        r.bad = true;
    } else if (WIFSIGNALED(status)) {
        r.outcome = std::string("SIGNAL ") + strsignal(WTERMSIG(status));
        r.bad = true;
    } else if (sanitizer || WEXITSTATUS(status) == kAsanExit || WEXITSTATUS(status) == kLeakExit) {
        r.outcome = "SANITIZER";
        r.bad = true;
    } else if (WEXITSTATUS(status) != 0) {
        r.outcome = "exit " + std::to_string(WEXITSTATUS(status)) + (box ? " with box" : " SILENT");
        r.bad = !box;
    } else {
        r.outcome = box ? "box" : "ok";
    }
    if (box) {
        // The first box, shortened, says which message the damage met.
        std::string first = err.substr(err.find('['));
        first = first.substr(0, first.find('\n'));
        if (first.size() > 60) first = first.substr(0, 60) + "...";
        r.outcome += " " + first;
    }
    std::string stray = StrayFiles(r.home, nullptr) + StrayFiles(r.tmp, nullptr) + StrayFiles(r.xdg, "rovgame");
    for (const auto& e : fs::directory_iterator(r.box)) {
        const std::string n = e.path().filename().string();
        if (n != "game" && n != "home" && n != "tmp" && n != "xdg" && n != "out.txt" && n != "err.txt")
            stray += " " + n;
    }
    if (!stray.empty()) {
        r.outcome += " WROTE OUTSIDE:" + stray;
        r.bad = true;
    }
    if (r.bad) {
        const std::string tail = err.size() > 600 ? err.substr(err.size() - 600) : err;
        r.outcome += "\n      " + tail;
    }
}

}   // namespace

TEST(DamagedInstall, EveryFileEveryDamageEndsCleanly)
{
    demorun::Sandbox top("damage-matrix-");   // kept when a run went wrong
    ASSERT_TRUE(top.Made());
    const fs::path root = top.dir, pristine = root / "pristine";
    const std::string script = (fs::path(__FILE__).parent_path() / "matrix.input").string();
    ASSERT_TRUE(datakit::WriteDemo(pristine.string()));

    auto makeBox = [&](const std::string& name) {
        Sandbox r;
        r.box = root / name;
        r.game = r.box / "game";
        r.home = r.box / "home";
        r.tmp = r.box / "tmp";
        r.xdg = r.box / "xdg";
        fs::create_directories(r.box);
        fs::copy(pristine, r.game, fs::copy_options::recursive);
        // Each copy is an install folder of its own: its settings name it.
        datakit::EnvSettings env;
        env.installPath = r.game.string() + "/";
        datakit::WriteEnvFile((r.game / "Env.dat").string(), env);
        for (const fs::path& d : {r.home, r.tmp, r.xdg}) fs::create_directories(d);
        return r;
    };

    // One clean run first: it must be clean itself, and what it writes (the
    // map cache, saves, settings) joins the files to damage.
    {
        Sandbox r = makeBox("clean");
        int status = 0;
        r.pid = Start(r, script);
        ASSERT_GT(r.pid, 0);
        ASSERT_EQ(waitpid(r.pid, &status, 0), r.pid);
        Judge(r, status, false);
        ASSERT_EQ(r.outcome, "ok") << ReadText(r.box / "err.txt");
        // The script got through the talks and the fight to the save.
        ASSERT_TRUE(fs::exists(r.game / "Save" / "3.sav"));
        fs::remove(r.game / "_memDbg.txt");
        fs::remove_all(pristine);
        fs::rename(r.game, pristine);
        fs::remove_all(r.box);
    }
    const std::vector<std::string> files = FilesOf(pristine);
    ASSERT_GT(files.size(), 20u);

    std::vector<Sandbox> runs;
    for (size_t f = 0; f < files.size(); ++f)
        for (int d = 0; d < DAMAGES; ++d) {
            Sandbox r;
            r.file = files[f];
            r.damage = d;
            runs.push_back(r);
        }

    const unsigned jobs = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    std::map<pid_t, size_t> running;
    size_t next = 0;
    while (next < runs.size() || !running.empty()) {
        while (next < runs.size() && running.size() < jobs) {
            Sandbox& r = runs[next];
            Sandbox box = makeBox("run" + std::to_string(next));
            box.file = r.file;
            box.damage = r.damage;
            r = box;
            Apply(r.game / r.file, (Damage)r.damage, (uint32_t)(next * 7919 + 1));
            r.pid = Start(r, script);
            r.started = Now();
            if (r.pid > 0) running[r.pid] = next;
            else {
                r.outcome = "could not start";
                r.bad = true;
            }
            ++next;
        }
        int status = 0;
        pid_t done = waitpid(-1, &status, WNOHANG);
        if (done > 0 && running.count(done)) {
            Sandbox& r = runs[running[done]];
            running.erase(done);
            Judge(r, status, false);
            if (!r.bad) fs::remove_all(r.box);
            continue;
        }
        const double now = Now();
        for (auto it = running.begin(); it != running.end();) {
            Sandbox& r = runs[it->second];
            if (now - r.started > kWallSeconds) {
                kill(r.pid, SIGKILL);
                waitpid(r.pid, &status, 0);
                Judge(r, status, true);
                it = running.erase(it);
            } else {
                ++it;
            }
        }
        usleep(10000);
    }

    // The matrix: one line a file, one column a damage.
    std::ostringstream table;
    size_t bad = 0;
    table << "damaged-install matrix (" << files.size() << " files x " << DAMAGES << " damages)\n";
    for (size_t f = 0; f < files.size(); ++f) {
        table << "  " << files[f];
        for (int d = 0; d < DAMAGES; ++d) {
            const Sandbox& r = runs[f * DAMAGES + d];
            table << (d ? " | " : ": ") << kDamageNames[d] << " " << r.outcome;
            if (r.bad) ++bad;
        }
        table << "\n";
    }
    std::printf("%s", table.str().c_str());
    EXPECT_EQ(bad, 0u) << "runs that did not end cleanly; their sandboxes are kept under " << root;
}
