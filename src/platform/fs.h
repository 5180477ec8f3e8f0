// The file layer under cFile and the shell: the game's paths ("C:\x\Save\a.dat",
// "data\mcache.dat") made into POSIX paths, files opened, views mapped, disk and
// memory sizes measured.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// Every '\' becomes '/', and each component is looked up ignoring ASCII case:
// the exact name when it exists, otherwise the one entry that differs only in
// case. Components not found (new files, new folders) keep the given case, as
// does an ambiguous match.
std::string ResolvePath(const char* path);

// open(2) of the resolved path; -1 with errno set on failure. O_CLOEXEC is added.
int OpenFile(const char* path, int flags, int mode = 0644);
// Adds owner write to an existing regular file that lacks it ("read-only" cleared).
void MakeWritable(const char* path);
bool FileExists(const char* path);
bool IsDirectory(const char* path);
// Creates one folder unless it is there already; true when it exists afterwards.
bool MakeDirectory(const char* path);
// unlink(2) of the resolved path.
bool RemoveFile(const char* path);

// A read-only view of [offset, offset + size) of fd. The mapping starts at the
// page below offset; *base and *mapLength are what UnmapView needs. Null with
// errno set on failure (size 0 fails).
const uint8_t* MapView(int fd, uint64_t offset, size_t size, void** base, size_t* mapLength);
bool UnmapView(void* base, size_t mapLength);

// Free bytes for an unprivileged user on the file system holding path; -1 when
// the query fails.
int64_t DiskFreeBytes(const char* path);

// Installed physical memory in bytes (sysconf), or the test override when set.
uint64_t PhysicalMemoryBytes();
void SetPhysicalMemoryOverride(uint64_t bytes);   // 0 = measure again

}   // namespace plat
