// Headless mode: the environment settings of unattended runs, read once.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "platform/win.h"

namespace {

// Turns environment variables into one settings record that callers of Headless() share. The first
// call fills it, and later changes to the environment show only after ReloadHeadlessSettings(). A
// number that does not parse or is out of range leaves the default standing.
HeadlessSettings Settings;
bool Loaded = false;

bool Truthy(const char* v) { return v && *v && strcmp(v, "0") != 0; }

void Load()
{
    // Start from a fresh record, or a variable unset since the last load would keep its old value.
    Settings = HeadlessSettings{};
    Settings.headless = Truthy(getenv("ROVGAME_HEADLESS"));
    if (const char* f = getenv("ROVGAME_FRAMES")) {
        char* end = nullptr;
        // strtol sets errno on overflow but never clears it, so an old error would reject a good
        // number.
        errno = 0;
        long n = strtol(f, &end, 10);
        if (end != f && errno == 0 && n >= 0) Settings.frames = n;
    }
    Settings.fixedClock = Truthy(getenv("ROVGAME_FIXED_CLOCK"));
    if (const char* m = getenv("ROVGAME_MEMWATCH")) {
        char* end = nullptr;
        errno = 0;
        long n = strtol(m, &end, 10);
        if (end != m && errno == 0 && n > 0) Settings.memWatch = n;
    }
    if (const char* s = getenv("ROVGAME_SEED")) {
        char* end = nullptr;
        errno = 0;
        unsigned long n = strtoul(s, &end, 10);
        if (end != s && errno == 0) {
            Settings.haveSeed = true;
            Settings.seed = (uint32_t)n;
        }
    }
    // SDL must see these before it starts any subsystem.
    if (Settings.headless) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    Loaded = true;
}

}   // namespace

const HeadlessSettings& Headless()
{
    if (!Loaded) Load();
    return Settings;
}

void ReloadHeadlessSettings() { Load(); }
