// The real program started from a test: a sandbox folder, the demo written
// into it, and one run with the program's environment, started without a
// shell so no path is ever parsed as a command.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "datakit/demo.h"
#include "temp_folder.h"

extern char** environ;

namespace demorun {

inline std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// How the program is started. Every ROVGAME_ variable of this process is
// dropped first; only what is asked for here is set.
struct Options {
    std::string cwd;                 // the folder it starts in (the install folder)
    std::string lockDir;             // XDG_RUNTIME_DIR, where its single-instance lock goes
    bool headless = true;            // ROVGAME_HEADLESS=1
    std::string launcher;            // ROVGAME_LAUNCHER ("start", "load", "exit"); empty: none
    int frames = 0;                  // ROVGAME_FRAMES; 0: none
    int seed = -1;                   // ROVGAME_SEED; below 0: none
    bool fixedClock = false;         // ROVGAME_FIXED_CLOCK=1
    std::string input;               // ROVGAME_INPUT, the input script's path; empty: none
    std::string captureDir;          // ROVGAME_CAPTURE=captureDir:captureFrames when both are given
    std::string captureFrames;       // "140,148,175"
    std::vector<std::string> env;    // applied last: "NAME=value" sets, "NAME" alone removes
    bool ownEnvironment = false;     // start from env alone, not from this process's environment
    std::vector<std::string> args;   // the command line after the program's name
    std::string out, err;            // files for stdout and stderr; empty: this process's
    int seconds = 240;               // killed when it runs longer
};

// The started program's pid, or -1.
inline pid_t Start(const Options& o)
{
    std::vector<std::string> env;
    if (!o.ownEnvironment)
        for (char** e = environ; *e; ++e)
            if (strncmp(*e, "ROVGAME_", 8) != 0) env.push_back(*e);
    auto put = [&](const std::string& kv) {
        const size_t eq = kv.find('=');
        const std::string name = kv.substr(0, eq);
        for (size_t i = 0; i < env.size();)
            if (env[i].compare(0, name.size() + 1, name + "=") == 0) env.erase(env.begin() + (long)i);
            else ++i;
        if (eq != std::string::npos) env.push_back(kv);
    };
    if (!o.lockDir.empty()) put("XDG_RUNTIME_DIR=" + o.lockDir);
    if (o.headless) put("ROVGAME_HEADLESS=1");
    if (!o.launcher.empty()) put("ROVGAME_LAUNCHER=" + o.launcher);
    if (o.frames > 0) put("ROVGAME_FRAMES=" + std::to_string(o.frames));
    if (o.seed >= 0) put("ROVGAME_SEED=" + std::to_string(o.seed));
    if (o.fixedClock) put("ROVGAME_FIXED_CLOCK=1");
    if (!o.input.empty()) put("ROVGAME_INPUT=" + o.input);
    if (!o.captureDir.empty() && !o.captureFrames.empty())
        put("ROVGAME_CAPTURE=" + o.captureDir + ":" + o.captureFrames);
    for (const std::string& kv : o.env) put(kv);

    std::vector<std::string> args = {ROVGAME_EXE};
    args.insert(args.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, o.cwd.c_str());
    if (!o.out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, o.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!o.err.empty())
        posix_spawn_file_actions_addopen(&actions, 2, o.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, ROVGAME_EXE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// The exit code; -1 when it ended by a signal, or ran past the seconds and was killed.
inline int Wait(pid_t pid, int seconds)
{
    if (pid <= 0) return -1;
    for (long i = 0; i < seconds * 100L; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

inline int Run(const Options& o) { return Wait(Start(o), o.seconds); }

// A fresh folder under /tmp holding the install folder game/, the lock folder
// xdg/ and the capture folder cap/. It goes with everything in it when the
// sandbox does, unless the test has failed: then it is kept and named.
class Sandbox {
public:
    std::string dir, game, xdg, cap;

    explicit Sandbox(const char* prefix)
    {
        dir = MakeTempDir(prefix);
        if (dir.empty()) return;
        game = dir + "/game";
        xdg = dir + "/xdg";
        cap = dir + "/cap";
        std::error_code ec;
        std::filesystem::create_directories(xdg, ec);
        std::filesystem::create_directories(cap, ec);
    }
    ~Sandbox()
    {
        if (dir.empty()) return;
        std::error_code ec;
        if (::testing::Test::HasFailure()) printf("kept %s\n", dir.c_str());
        else std::filesystem::remove_all(dir, ec);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    bool Made() const { return !dir.empty(); }
    bool WriteDemo(const datakit::DemoOptions& options = {}) const { return datakit::WriteDemo(game, options); }

    // Text written to a file in the sandbox; its path.
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Read(const std::string& name) const { return ReadText(dir + "/" + name); }

    // A run of the demo from the launcher's "Start Game" on the fixed clock
    // with seed 1, in game/, locking in xdg/, capturing into cap/, its output
    // in out.txt and err.txt.
    Options DemoRun() const
    {
        Options o;
        o.cwd = game;
        o.lockDir = xdg;
        o.launcher = "start";
        o.seed = 1;
        o.fixedClock = true;
        o.captureDir = cap;
        o.out = dir + "/out.txt";
        o.err = dir + "/err.txt";
        return o;
    }
};

}   // namespace demorun
