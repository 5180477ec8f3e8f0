// Single instance: an exclusive flock on a lock file in the user's runtime
// folder. The lock goes with the process, so a crashed copy never blocks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include "platform/win.h"

namespace {

int LockFd = -1;
char LockPath[1024] = {};

void PathOf(const char* name, char* out, size_t size)
{
    const char* dir = getenv("XDG_RUNTIME_DIR");
    if (dir && *dir) snprintf(out, size, "%s/%s.lock", dir, name);
    else snprintf(out, size, "/tmp/%s-%u.lock", name, (unsigned)getuid());
}

}   // namespace

BOOL AcquireInstanceLock(const char* name)
{
    if (LockFd >= 0) return 1;
    PathOf(name ? name : "rovgame", LockPath, sizeof LockPath);
    int fd = open(LockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 1;   // no lock to be had: do not refuse to run for that
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return 0;
    }
    LockFd = fd;
    return 1;
}

void ReleaseInstanceLock()
{
    if (LockFd < 0) return;
    flock(LockFd, LOCK_UN);
    close(LockFd);
    LockFd = -1;
}

// True when another process holds the lock of that name (null: the program's).
bool InstanceHeldElsewhere(const char* name)
{
    if (LockFd >= 0) return false;   // we hold it ourselves
    char path[1024];
    PathOf(name ? name : "rovgame", path, sizeof path);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!held) flock(fd, LOCK_UN);
    close(fd);
    return held;
}
