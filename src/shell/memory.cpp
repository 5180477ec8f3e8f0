// The debug allocator: guard zones round every block, a registry of live
// blocks by source line, and the "_memDbg.txt" log with the leak report.
#include "shell/memory.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/fs.h"
#include "platform/win.h"

namespace {

constexpr uint32_t MODE_STOP = 1;   // box and debugger for each message
constexpr uint32_t MODE_LOG = 2;    // each message appended to the log
// Guard bytes on each side of a block, so the caller's pointer is raw + 64. Being a multiple of
// 16, it keeps the alignment the raw heap gave.
constexpr int GUARD = 64;
constexpr uint8_t GUARD_BYTE = 0xCE;
// Must stay a power of two, because Bucket masks with BUCKETS - 1.
constexpr int BUCKETS = 64;
constexpr size_t LOG_BUFFER = 1024;

}   // namespace

// The record lives apart from the memory it describes. raw points at the front guard, not at the
// caller's bytes, and file is the record's own malloc copy, released with it.
struct MemBlock {
    uint8_t* raw;
    char* file;
    int32_t line;
    int32_t size;
    int32_t serial;
    int32_t tag;
    MemBlock* next;
};

// The bucket entries and freeList are list heads held by value: only their next is used, so
// unlinking needs no special case for the first record. Live records hang in buckets; spent ones
// wait in freeList for the next allocation.
struct MemRegistry {
    int log;   // -1 when no log is open
    int32_t trapSerial;
    int32_t trapTag;
    uint32_t mode;
    int32_t maxSingle;
    int32_t maxLiveBytes;
    int32_t maxLiveCount;
    int32_t liveBytes;
    int32_t liveCount;
    int32_t nextSerial;
    int32_t windowPeak;   // most live bytes since the last MemTakeWindowPeak
    MemBlock buckets[BUCKETS];
    MemBlock freeList;
};

// The log starts at -1 because 0 is a valid descriptor. With mode 0, messages before MemStart are
// neither shown nor written.
MemRegistry MemDbg = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}};

namespace {

MemRawAlloc g_rawAlloc = nullptr;
MemRawFree g_rawFree = nullptr;

MemRegistry* Reg(MemRegistry* r) { return r ? r : &MemDbg; }

void* RawAlloc(size_t n) { return g_rawAlloc ? g_rawAlloc(n) : std::malloc(n); }
void RawFree(void* p)
{
    if (g_rawFree) g_rawFree(p);
    else std::free(p);
}

void ResetRegistry(MemRegistry* r)
{
    std::memset(r, 0, sizeof *r);
    r->log = -1;
}

// Breaking into the debugger: only when one is attached (a SIGTRAP without one
// would end the program).
void BreakIntoDebugger()
{
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buf[2048];
    // One byte is held back for the terminator that strstr needs.
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return;
    buf[n] = 0;
    const char* t = std::strstr(buf, "TracerPid:");
    // "TracerPid:" is 10 characters long, and atoi skips the blank after it. A value of 0 means
    // that no process is tracing this one.
    if (t && std::atoi(t + 10) != 0) std::raise(SIGTRAP);
}

// Adds in 64 bits and pins the result to the int32_t range, so the byte counters stop at a limit
// instead of overflowing.
int32_t AddClamped(int32_t a, int64_t b)
{
    int64_t v = static_cast<int64_t>(a) + b;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Uses bits 8 to 13 of the raw address: 0x12340 >> 8 is 0x123, and the low six bits give bucket
// 35. FreeBlock must hash the same raw address, not the caller's pointer, to find the record.
int Bucket(uintptr_t raw) { return static_cast<int>((raw >> 8) & (BUCKETS - 1)); }

const char* Name(const char* s) { return s ? s : "(null)"; }

// The caller must unlink b from its bucket first, since next is overwritten here. Only the memory
// and the file name go back to the heap; the record itself is kept for reuse.
void ReleaseBlock(MemRegistry* r, MemBlock* b)
{
    RawFree(b->raw);
    std::free(b->file);
    std::memset(b, 0, sizeof *b);
    b->next = r->freeList.next;
    r->freeList.next = b;
}

// First bad 32-bit word of a zone; false when the zone is intact.
bool ZoneDamaged(const uint8_t* zone)
{
    for (int i = 0; i < GUARD; ++i)
        if (zone[i] != GUARD_BYTE) return true;
    return false;
}

// Four rows of 16 bytes cover exactly one 64-byte guard, so a change of GUARD needs a change here.
void DumpZone(MemRegistry* r, const uint8_t* z)
{
    for (int row = 0; row < 4; ++row) {
        const uint8_t* p = z + row * 16;
        MemLog(r, "    %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x\n", p[0],
               p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
    }
    MemLog(r, "\n");
}

// Reads the guards through b->raw, so it must run before ReleaseBlock. The back zone is looked at
// only when the front one is intact; one report is made per block.
void CheckZones(MemRegistry* r, const MemBlock* b, const char* file, int line)
{
    const uint8_t* front = b->raw;
    const uint8_t* back = b->raw + GUARD + b->size;
    if (ZoneDamaged(front)) {
        MemLog(r, "Check::資料寫入不合法位置(前端)\n    配置%s(%d)(~%d) size==%d\n    釋放%s(%d)\n", Name(b->file),
               b->line, b->serial, b->size, Name(file), line);
        DumpZone(r, front);
    } else if (ZoneDamaged(back)) {
        MemLog(r, "Check::資料寫入不合法位置(後端)\n    配置%s(%d)(~%d) size==%d\n    釋放%s(%d)\n", Name(b->file),
               b->line, b->serial, b->size, Name(file), line);
        DumpZone(r, back);
    }
}

// Logs each block still live as a leak and frees it too, so pointers handed out earlier are dead
// afterwards. Releasing moves records to freeList, which is why that list is emptied second.
void CloseRegistry(MemRegistry* r)
{
    for (int i = 0; i < BUCKETS; ++i) {
        while (MemBlock* b = r->buckets[i].next) {
            r->buckets[i].next = b->next;
            MemLog(r, "Leak::%s(%d)(~%d) ,size==%d\n", Name(b->file), b->line, b->serial, b->size);
            r->liveCount -= 1;
            r->liveBytes = AddClamped(r->liveBytes, -static_cast<int64_t>(b->size));
            ReleaseBlock(r, b);
        }
    }
    while (MemBlock* b = r->freeList.next) {
        r->freeList.next = b->next;
        std::free(b);
    }
    // The totals must be written before the log closes and the reset clears them.
    MemLog(
        r,
        "\n記憶體狀態統計::最大總配置量 %dKB\n                單一最大配置量 %dKB\n                最多存在配置數 %d\n\n",
        r->maxLiveBytes / 1024, r->maxSingle / 1024, r->maxLiveCount);
    if (r->log >= 0) close(r->log);
    ResetRegistry(r);
}

MemBlock* AllocateBlock(MemRegistry* r, int32_t size, int32_t tag, const char* file, int line)
{
    // Size 0 is logged but still served: the raw block is then 128 bytes of guards, and the
    // caller's pointer sits at the back one.
    if (size <= 0) MemLog(r, "AllocFail::配置大小<=0 ,%s(%d) ,size==%d\n\n", Name(file), line, size);
    // The traps are tested before the size is refused, so a trapped request stops even when it
    // yields nothing. MemStart numbers from 1, so its trap serial 0 does not match the first
    // allocation.
    if (r->nextSerial == r->trapSerial) BreakIntoDebugger();
    if (r->trapTag != 0 && r->trapTag == tag) BreakIntoDebugger();
    // A negative size would make the raw block smaller than its guards, and
    // one near the top of the range would wrap size + 128: refuse both.
    if (size < 0 || size > INT32_MAX - 2 * GUARD) {
        if (size > 0) MemLog(r, "AllocFail::配置大小<=0 ,%s(%d) ,size==%d\n\n", Name(file), line, size);
        return nullptr;
    }

    MemBlock* b = r->freeList.next;
    if (b) {
        r->freeList.next = b->next;
    } else {
        b = static_cast<MemBlock*>(std::calloc(1, sizeof(MemBlock)));
        if (!b) return nullptr;
    }
    // A request for 100 bytes takes 228 from the raw heap.
    uint8_t* raw = static_cast<uint8_t*>(RawAlloc(static_cast<size_t>(size) + 2 * GUARD));
    if (!raw) {
        // The record returns to the free list. No counter or serial has moved yet, so a failed
        // request leaves the figures as they were.
        std::memset(b, 0, sizeof *b);
        b->next = r->freeList.next;
        r->freeList.next = b;
        return nullptr;
    }
    b->raw = raw;
    b->size = size;

    r->liveBytes = AddClamped(r->liveBytes, size);
    r->liveCount += 1;
    if (size > r->maxSingle) r->maxSingle = size;
    if (r->liveBytes > r->maxLiveBytes) r->maxLiveBytes = r->liveBytes;
    if (r->liveBytes > r->windowPeak) r->windowPeak = r->liveBytes;
    if (r->liveCount > r->maxLiveCount) r->maxLiveCount = r->liveCount;

    std::memset(raw, GUARD_BYTE, GUARD);
    std::memset(raw + GUARD + size, GUARD_BYTE, GUARD);

    b->file = nullptr;
    if (file) {
        // The name is copied, so the record does not depend on how long the caller's string lives.
        // If the copy fails, reports print "(null)".
        size_t n = std::strlen(file) + 1;
        b->file = static_cast<char*>(std::malloc(n));
        if (b->file) std::memcpy(b->file, file, n);
    }
    b->line = line;
    b->tag = tag;
    b->serial = r->nextSerial;
    r->nextSerial += 1;

    MemBlock* head = &r->buckets[Bucket(reinterpret_cast<uintptr_t>(raw))];
    b->next = head->next;
    head->next = b;
    return b;
}

// p must be exactly the pointer MemAlloc returned. One inside a block, or one already freed and
// not handed out again, finds no record: it is logged and the memory is left alone.
void FreeBlock(MemRegistry* r, void* p, const char* file, int line)
{
    if (!p) return;
    uintptr_t raw = reinterpret_cast<uintptr_t>(p) - GUARD;
    MemBlock* prev = &r->buckets[Bucket(raw)];
    MemBlock* b = prev->next;
    while (b && reinterpret_cast<uintptr_t>(b->raw) != raw) {
        prev = b;
        b = b->next;
    }
    if (!b) {
        MemLog(r, "FreeFail::%s(%d) ,沒有這筆資料\n", Name(file), line);
        return;
    }
    if (b->serial == r->trapSerial) BreakIntoDebugger();
    prev->next = b->next;
    r->liveBytes = AddClamped(r->liveBytes, -static_cast<int64_t>(b->size));
    r->liveCount -= 1;
    CheckZones(r, b, file, line);
    ReleaseBlock(r, b);
}

}   // namespace

// Returns the length of the formatted text whatever the mode, or 0 on failure. The buffer comes
// from plain malloc, so logging never enters the registry or shifts the figures it reports.
int MemLog(MemRegistry* reg, const char* format, ...)
{
    MemRegistry* r = Reg(reg);
    if (!format) return 0;
    char* buf = static_cast<char*>(std::malloc(LOG_BUFFER));
    if (!buf) return 0;
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, LOG_BUFFER, format, ap);
    va_end(ap);
    if (n < 0) {
        std::free(buf);
        return 0;
    }
    // vsnprintf returns the length the full text would have had: for 3000, only the 1023 bytes
    // that fit are used.
    size_t len = static_cast<size_t>(n) < LOG_BUFFER ? static_cast<size_t>(n) : LOG_BUFFER - 1;
    if (r->mode & MODE_STOP) {
        MessageBox(nullptr, buf, "memory error", MB_OK);
        BreakIntoDebugger();
    }
    if ((r->mode & MODE_LOG) && r->log >= 0) {
        // Each line reaches the kernel before we return, so it survives a crash.
        size_t done = 0;
        // write may take only part of the text, so the loop goes on from done. An interrupted call
        // is retried; another failure drops the rest.
        while (done < len) {
            ssize_t w = write(r->log, buf + done, len - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += static_cast<size_t>(w);
        }
    }
    std::free(buf);
    return static_cast<int>(len);
}

void MemSetMode(MemRegistry* reg, uint32_t flags) { Reg(reg)->mode = flags; }
void MemSetTrapSerial(MemRegistry* reg, int32_t serial) { Reg(reg)->trapSerial = serial; }
void MemSetTrapTag(MemRegistry* reg, int32_t tag) { Reg(reg)->trapTag = tag; }

// Closes the previous session first, which frees blocks allocated before this call; start before
// anything that must survive.
void MemStart()
{
    MemRegistry* r = &MemDbg;
    CloseRegistry(r);
    ResetRegistry(r);
    r->nextSerial = 1;
    r->log = plat::OpenFile("_memDbg.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    r->mode = MODE_LOG;
    // The log and the mode must be set before this, or the banner would be dropped.
    MemLog(r, "\n################################################################################\n\n");
    r->trapSerial = 0;
    r->trapTag = 0;
}

void MemStop() { CloseRegistry(&MemDbg); }

void* MemAlloc(int32_t size, int32_t tag, const char* file, int line)
{
    MemBlock* b = AllocateBlock(&MemDbg, size, tag, file, line);
    return b ? b->raw + GUARD : nullptr;
}

void* MemAllocZero(int32_t size, int32_t tag, const char* file, int line)
{
    MemBlock* b = AllocateBlock(&MemDbg, size, tag, file, line);
    if (!b) return nullptr;
    std::memset(b->raw + GUARD, 0, static_cast<size_t>(b->size));
    return b->raw + GUARD;
}

void MemFree(void* p, const char* file, int line) { FreeBlock(&MemDbg, p, file, line); }

// Returns 1 when the range lies inside one live block with whole guards, -1 for null, -2 for a
// negative size, -3 for a range that crosses a block's edge, -4 for damaged guards and -5 when no
// block matches. Every bucket is walked, because p may point into the middle of a block and so
// cannot be hashed.
int MemCheckRange(const void* p, int32_t size, const char* file, int line)
{
    MemRegistry* r = &MemDbg;
    if (!p) return -1;
    if (size < 0) return -2;
    uintptr_t lo = reinterpret_cast<uintptr_t>(p);
    uintptr_t hi = lo + static_cast<uintptr_t>(size);
    for (int i = 0; i < BUCKETS; ++i) {
        for (MemBlock* b = r->buckets[i].next; b; b = b->next) {
            uintptr_t ulo = reinterpret_cast<uintptr_t>(b->raw) + GUARD;
            uintptr_t uhi = ulo + static_cast<uintptr_t>(b->size);
            bool startIn = lo >= ulo && lo < uhi;
            // The end is exclusive, so a range may finish exactly at uhi. In a 100-byte block,
            // offset 90 with size 10 passes; with size 20 it ends at 110 and gives -3.
            bool endIn = hi > ulo && hi <= uhi;
            if (startIn && endIn) {
                if (ZoneDamaged(b->raw) || ZoneDamaged(b->raw + GUARD + b->size)) {
                    MemLog(r, "Check at::%s(%d) ,0x%p allocated at %s(%d) ,size==%d ,記憶體保護區資料錯誤\n",
                           Name(file), line, p, Name(b->file), b->line, size);
                    return -4;
                }
                return 1;
            }
            if (startIn || endIn) {
                MemLog(r, "Check at::%s(%d) ,0x%p ,size==%d ,記憶體區塊超出安全範圍\n\n", Name(file), line, p, size);
                return -3;
            }
        }
    }
    MemLog(r, "Check at::%s(%d) ,0x%p ,size==%d ,不存在的記憶體\n\n", Name(file), line, p, size);
    return -5;
}

int32_t MemLiveCount() { return MemDbg.liveCount; }
int32_t MemLiveBytes() { return MemDbg.liveBytes; }

// If 300 bytes rise to 500 and fall to 200, this returns 500 and the next window starts at 200.
int32_t MemTakeWindowPeak()
{
    int32_t peak = MemDbg.windowPeak > MemDbg.liveBytes ? MemDbg.windowPeak : MemDbg.liveBytes;
    MemDbg.windowPeak = MemDbg.liveBytes;
    return peak;
}

// The two are replaced only as a pair; one null restores both defaults. Blocks are freed by
// whichever function is set at that time, so switch only while none are live.
void MemSetRawHeap(MemRawAlloc alloc, MemRawFree release)
{
    g_rawAlloc = alloc && release ? alloc : nullptr;
    g_rawFree = alloc && release ? release : nullptr;
}
