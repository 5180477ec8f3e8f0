// The millisecond clock: unsigned, wraps after 49.7 days like the original's.
// A fixed clock (tests, ROVGAME_FIXED_CLOCK) moves only when told to or when
// the program sleeps, so runs are repeatable and never wait.
#include <cerrno>
#include <ctime>
#include <sched.h>
#include "platform/win.h"

namespace {

bool Configured = false;
bool Fixed = false;
DWORD FixedValue = 0;
DWORD Offset = 0;   // added to the real clock
uint64_t StartNs = 0;

uint64_t NowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

DWORD RealMs()
{
    if (!StartNs) StartNs = NowNs();
    return (DWORD)((NowNs() - StartNs) / 1000000ull);
}

void Configure()
{
    if (Configured) return;
    Configured = true;
    RealMs();
    Fixed = Headless().fixedClock;
    FixedValue = 0;
}

}   // namespace

DWORD timeGetTime()
{
    Configure();
    if (Fixed) return FixedValue;
    return (DWORD)(RealMs() + Offset);
}

void Sleep(DWORD ms)
{
    Configure();
    if (Fixed) {
        FixedValue += ms;
        sched_yield();
        return;
    }
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

void SetClockOverride(bool fixed, DWORD startValue)
{
    Configured = true;
    Fixed = fixed;
    if (fixed) {
        FixedValue = startValue;
    } else {
        Offset = 0;
        Offset = (DWORD)(startValue - RealMs());
    }
}

bool ClockIsFixed()
{
    Configure();
    return Fixed;
}

void AdvanceFixedClock(DWORD ms)
{
    Configure();
    if (Fixed) FixedValue += ms;
}
