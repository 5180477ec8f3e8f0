// Starting the desktop's opener for a web page or a text file: posix_spawnp
// with an argument vector, so no shell ever reads the address or the path.
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "platform/launcher.h"

extern char** environ;

namespace {

constexpr int kMaxChildren = 32;
pid_t Children[kMaxChildren];
int ChildCount = 0;
plat::SpawnHook Hook = nullptr;
void* HookUser = nullptr;

// Children that have ended are collected so none is left a zombie.
void ReapChildren()
{
    int kept = 0;
    for (int i = 0; i < ChildCount; ++i) {
        int status = 0;
        pid_t r = waitpid(Children[i], &status, WNOHANG);
        if (r == 0) Children[kept++] = Children[i];
    }
    ChildCount = kept;
}

}   // namespace

namespace plat {

void SetSpawnHook(SpawnHook hook, void* user)
{
    Hook = hook;
    HookUser = user;
}

int SpawnDetached(const char* const argv[])
{
    if (!argv || !argv[0] || !argv[0][0]) return 0;
    if (Hook) return Hook(argv, HookUser);
    ReapChildren();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener gets no input of ours.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return 0;
    if (ChildCount < kMaxChildren) Children[ChildCount++] = pid;
    return 1;
}

int OpenUrl(const char* url)
{
    if (!url || !*url) return 0;
    const char* argv[] = {"xdg-open", url, nullptr};
    return SpawnDetached(argv);
}

int OpenTextFile(const char* path)
{
    if (!path || !*path) return 0;
    const char* argv[] = {"xdg-open", path, nullptr};
    return SpawnDetached(argv);
}

}   // namespace plat
