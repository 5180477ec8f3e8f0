// The debug allocator: every buffer and plain record of the game comes from here.
#pragma once
#include <cstddef>
#include <cstdint>

void MemStart();
void MemStop();
void* MemAlloc(int32_t size, int32_t tag, const char* file, int line);
void* MemAllocZero(int32_t size, int32_t tag, const char* file, int line);
void MemFree(void* p, const char* file, int line);

struct MemRegistry;
extern MemRegistry MemDbg;
int MemLog(MemRegistry* reg, const char* format, ...) __attribute__((format(printf, 2, 3)));
void MemSetMode(MemRegistry* reg, uint32_t flags);
void MemSetTrapSerial(MemRegistry* reg, int32_t serial);
void MemSetTrapTag(MemRegistry* reg, int32_t tag);
int MemCheckRange(const void* p, int32_t size, const char* file, int line);
int32_t MemLiveCount();   // blocks registered now (tests)
int32_t MemLiveBytes();   // bytes registered now
// The most bytes registered at once since the previous call (or the start);
// the next window starts from what is registered now.
int32_t MemTakeWindowPeak();

// The run-time heap under the allocator, replaceable by tests so that raw
// addresses (and with them the buckets) are known. Null restores malloc/free.
using MemRawAlloc = void* (*)(size_t bytes);
using MemRawFree = void (*)(void* p);
void MemSetRawHeap(MemRawAlloc alloc, MemRawFree release);

#define MEM_ALLOC(size) MemAlloc((int32_t)(size), 0, __FILE__, __LINE__)
#define MEM_ALLOC_ZERO(size) MemAllocZero((int32_t)(size), 0, __FILE__, __LINE__)
#define MEM_FREE(p) MemFree((p), __FILE__, __LINE__)
