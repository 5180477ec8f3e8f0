/*
 * Turns game-style paths into POSIX ones and runs file, mapping and size queries on them. The
 * functions that take a path pass it through ResolvePath first, which walks it component by
 * component and scans a folder only where the exact name is missing. Nothing found is cached, so
 * each call sees the disk as it is at that moment; the memory override is the one piece of shared
 * state. MapView and UnmapView form a pair, tied together by the base and length that the caller
 * keeps.
 */
#include "platform/fs.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plat {

namespace {

// Only A to Z are folded; bytes from 0x80 up must match exactly.
bool SameIgnoringAsciiCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        // This test comes before the one for the end, so a prefix fails at its terminator: "ab"
        // against "abc" compares 0 with 'c'.
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// The entry of folder dir that names comp ignoring case, when there is exactly one.
bool FindIgnoringCase(const std::string& dir, const std::string& comp, std::string* out)
{
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    int matches = 0;
    while (dirent* e = readdir(d)) {
        if (SameIgnoringAsciiCase(e->d_name, comp.c_str())) {
            // With "Save" and "SAVE" both present, "save" is ambiguous and the scan stops. *out is
            // already written by then, so it counts only when the result is true.
            if (++matches > 1) break;
            *out = e->d_name;
        }
    }
    closedir(d);
    return matches == 1;
}

uint64_t g_physOverride = 0;

}   // namespace

std::string ResolvePath(const char* path)
{
    if (!path) return std::string();
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    if (s.empty()) return s;

    // A drive letter gets no special treatment: "C:\x" becomes the relative path "C:/x", and "C:"
    // is looked up in the current folder.
    const bool absolute = s[0] == '/';
    const bool trailing = s.size() > 1 && s.back() == '/';
    std::string out = absolute ? "/" : "";
    bool lookup = true;   // false once a component is missing: the rest is new
    size_t i = 0;
    bool first = true;
    while (i < s.size()) {
        size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        std::string comp = s.substr(i, j - i);
        i = j + 1;
        // Doubled slashes collapse here. A trailing one is lost as well, which is why it is put
        // back after the loop.
        if (comp.empty()) continue;
        std::string next = out;
        if (!first && !next.empty() && next.back() != '/') next += '/';
        first = false;
        std::string name = comp;
        if (lookup && comp != "." && comp != "..") {
            struct stat st;
            std::string exact = next + comp;
            // lstat does not follow links, so a dangling link still counts as an exact match.
            if (lstat(exact.c_str(), &st) != 0) {
                std::string found;
                // out already has the spelling found on disk. With only "data" present,
                // "DATA/New/a.dat" gives "data/New/a.dat", and the search ends at "New".
                if (FindIgnoringCase(out, comp, &found)) name = found;
                else lookup = false;
            }
        }
        out = next + name;
    }
    if (trailing && !out.empty() && out.back() != '/') out += '/';
    return out;
}

int OpenFile(const char* path, int flags, int mode)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    std::string p = ResolvePath(path);
    int fd;
    do {
        fd = open(p.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void MakeWritable(const char* path)
{
    if (!path) return;
    std::string p = ResolvePath(path);
    struct stat st;
    // The other mode bits are kept: 0444 becomes 0644. A chmod that fails goes unreported.
    if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        chmod(p.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

bool FileExists(const char* path)
{
    if (!path) return false;
    struct stat st;
    return stat(ResolvePath(path).c_str(), &st) == 0;
}

bool IsDirectory(const char* path)
{
    if (!path) return false;
    struct stat st;
    return stat(ResolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectory(const char* path)
{
    if (!path) return false;
    std::string p = ResolvePath(path);
    struct stat st;
    if (stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (mkdir(p.c_str(), 0755) == 0) return true;
    // Another process may create the folder between stat and mkdir, and that still counts as
    // success. Only the last component is created, so a missing parent gives false.
    return errno == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const char* path)
{
    if (!path) return false;
    return unlink(ResolvePath(path).c_str()) == 0;
}

const uint8_t* MapView(int fd, uint64_t offset, size_t size, void** base, size_t* mapLength)
{
    // Clearing the outputs first means that a failed call leaves values UnmapView accepts as
    // nothing to do.
    if (base) *base = nullptr;
    if (mapLength) *mapLength = 0;
    if (fd < 0 || size == 0 || !base || !mapLength) {
        errno = fd < 0 ? EBADF : EINVAL;
        return nullptr;
    }
    long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) page = 4096;
    // mmap needs an offset on a page boundary. With 4096-byte pages, offset 5000 and size 100 give
    // aligned 4096, delta 904 and len 1004.
    uint64_t aligned = offset - offset % static_cast<uint64_t>(page);
    size_t delta = static_cast<size_t>(offset - aligned);
    if (size > SIZE_MAX - delta) {
        errno = EINVAL;
        return nullptr;
    }
    size_t len = size + delta;
    void* p = mmap(nullptr, len, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(aligned));
    if (p == MAP_FAILED) return nullptr;
    *base = p;
    *mapLength = len;
    return static_cast<const uint8_t*>(p) + delta;
}

bool UnmapView(void* base, size_t mapLength)
{
    if (!base) return true;
    // Pass the base from MapView, not the view pointer it returned, which may lie delta bytes
    // further on.
    return munmap(base, mapLength) == 0;
}

int64_t DiskFreeBytes(const char* path)
{
    struct statvfs vs;
    std::string p = ResolvePath(path && *path ? path : ".");
    if (statvfs(p.c_str(), &vs) != 0) return -1;
    unsigned long long bytes =
        static_cast<unsigned long long>(vs.f_bavail) * static_cast<unsigned long long>(vs.f_frsize);
    // Clamped so that a huge value cannot turn negative and be taken for the -1 of a failed query.
    if (bytes > static_cast<unsigned long long>(INT64_MAX)) return INT64_MAX;
    return static_cast<int64_t>(bytes);
}

uint64_t PhysicalMemoryBytes()
{
    if (g_physOverride) return g_physOverride;
    long pages = sysconf(_SC_PHYS_PAGES);
    long page = sysconf(_SC_PAGESIZE);
    // 0 tells the caller that the size could not be measured.
    if (pages <= 0 || page <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
}

void SetPhysicalMemoryOverride(uint64_t bytes) { g_physOverride = bytes; }

}   // namespace plat
