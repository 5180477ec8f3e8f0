// Shared pieces of the fuzz targets: a scratch folder, file writes and the
// seed writer.
//
// Every target writes its own seed corpus from datakit when started with
// FUZZ_WRITE_SEEDS=DIR in the environment (DIR is created; the target then
// exits without fuzzing):
//   FUZZ_WRITE_SEEDS=/tmp/seeds-rle ./fuzz_rle && ./fuzz_rle /tmp/seeds-rle
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <mutex>
#include <unordered_map>

#include "datakit/bytes.h"
#include "shell/memory.h"

namespace fuzz {

using Seeds = std::vector<std::vector<uint8_t>>;

// A folder of our own for the files a loader reads, made once per process
// and removed at exit; ends with '/'.
inline const std::string& ScratchDir()
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/rovfuzz-XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (!d) std::abort();
        // A plain copy: the string below may be gone when the exit handler runs.
        static char made[sizeof tmpl];
        std::memcpy(made, d, sizeof made);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return std::string(d) + "/";
    }();
    return dir;
}

inline bool PutFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// With FUZZ_WRITE_SEEDS=DIR: writes seed-N for every seed and ends the process.
inline void WriteSeedsIfAsked(Seeds (*make)())
{
    const char* dir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!dir || !*dir) return;
    datakit::MakeDirs(dir);
    Seeds seeds = make();
    int n = 0;
    for (const auto& s : seeds) {
        std::string path = std::string(dir) + "/seed-" + std::to_string(n++);
        if (!datakit::WriteFile(path, s)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
    }
    std::fprintf(stderr, "%d seeds in %s\n", n, dir);
    std::exit(0);
}

// The engine's blocks carry 64-byte guard zones of 0xCE on both sides, which
// the address sanitizer cannot see: a write a little past a block lands in its
// own guard. The raw heap below checks both zones when a block is released and
// stops there, so such writes are found too (at the free, not at the write).
constexpr size_t kGuardBytes = 64;
constexpr uint8_t kGuardByte = 0xCE;

inline std::mutex& GuardLock()
{
    static std::mutex m;
    return m;
}
inline std::unordered_map<void*, size_t>& GuardSizes()
{
    static std::unordered_map<void*, size_t> sizes;
    return sizes;
}
inline void* GuardAlloc(size_t n)
{
    void* p = std::malloc(n);
    if (p) {
        std::lock_guard<std::mutex> hold(GuardLock());
        GuardSizes()[p] = n;
    }
    return p;
}
inline void GuardFree(void* p)
{
    if (!p) return;
    size_t n = 0;
    {
        std::lock_guard<std::mutex> hold(GuardLock());
        auto it = GuardSizes().find(p);
        if (it != GuardSizes().end()) {
            n = it->second;
            GuardSizes().erase(it);
        }
    }
    if (n >= 2 * kGuardBytes) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < kGuardBytes; i++) {
            if (b[i] != kGuardByte) {
                std::fprintf(stderr, "fuzz: guard before a block of %zu bytes written\n", n - 2 * kGuardBytes);
                __builtin_trap();
            }
            if (b[n - kGuardBytes + i] != kGuardByte) {
                std::fprintf(stderr, "fuzz: guard after a block of %zu bytes written (byte %zu past its end)\n",
                             n - 2 * kGuardBytes, i);
                __builtin_trap();
            }
        }
    }
    std::free(p);
}

}   // namespace fuzz

// Each target defines FuzzSeeds() and calls this once.
#define FUZZ_SEEDS_INIT(make)                             \
    extern "C" int LLVMFuzzerInitialize(int*, char***)    \
    {                                                     \
        fuzz::WriteSeedsIfAsked(make);                    \
        MemSetRawHeap(fuzz::GuardAlloc, fuzz::GuardFree); \
        return 0;                                         \
    }
