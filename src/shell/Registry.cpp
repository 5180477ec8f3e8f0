// "Env.dat": the settings record of the install folder, written by the install
// command line and converted from its older form, read at every start.
#include "shell/Registry.h"

#include <cstdio>
#include <cstring>

#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "map/PicPaint.h"
#include "platform/fs.h"
#include "shell/File.h"

char InstallRoot[PATH_CAPACITY];
char ContentPath[PATH_CAPACITY];
uint8_t InstallKind = 2;
int KeyBindings[32];
// EffectVolume and MusicVolume (default 6) live with the sound front end.
int MapCacheMB = 60;
int TextDelayBase = 0;
int SpareSetting = 11;
uint16_t DisplayMasks[3] = {0x7C00, 0x03E0, 0x001F};

const int EnvKeyOrder[16] = {4, 6, 3, 5, 1, 12, 9, 0, 10, 2, 16, 17, 18, 19, 7, 8};

namespace {

constexpr size_t ENV_KEYS = 4;
constexpr size_t ENV_NUMBER = 20;
constexpr size_t ENV_SETTINGS = 24;
constexpr size_t ENV_MASKS = 30;
constexpr size_t ENV_PATH = 46;
constexpr size_t OLD_PATH = 42;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// A path of the file at *pos, up to its zero but never past end nor beyond
// 1,023 characters; *pos moves past the zero. dest holds PATH_CAPACITY bytes.
void TakePath(const uint8_t* buf, size_t end, size_t* pos, char* dest)
{
    size_t i = *pos, n = 0;
    while (i < end && buf[i] != 0) {
        if (n < PATH_CAPACITY - 1 && dest) dest[n] = static_cast<char>(buf[i]);
        ++n;
        ++i;
    }
    if (dest) dest[n < PATH_CAPACITY - 1 ? n : PATH_CAPACITY - 1] = 0;
    *pos = i < end ? i + 1 : end;
}

size_t BoundedLength(const char* s)
{
    if (!s) return 0;
    size_t n = 0;
    while (n < PATH_CAPACITY - 1 && s[n]) ++n;
    return n;
}

// Reads at most ENV_MAX_BYTES of an open file into buf (zero-filled first).
size_t ReadAll(cFile& f, uint8_t* buf)
{
    std::memset(buf, 0, ENV_MAX_BYTES);
    f.SeekBegin(0);
    uint32_t n = ENV_MAX_BYTES;
    if (!f.Read(buf, &n)) return 0;
    return n;
}

int ClampVolume(int v) { return v < 0 ? 0 : v > 11 ? 11 : v; }

// Every path of the system is the install folder followed by a name, so the
// folder ends with its separator; one that lacks it gets it (cut by one
// character when the path already fills its PATH_CAPACITY bytes).
void CloseFolder(char* path)
{
    size_t n = BoundedLength(path);
    if (n == 0 || path[n - 1] == '\\' || path[n - 1] == '/') return;
    if (n == PATH_CAPACITY - 1) --n;
    path[n++] = '\\';
    path[n] = 0;
}

}   // namespace

void EnvPath(char* out, size_t outSize)
{
    if (!out || outSize == 0) return;
    std::snprintf(out, outSize, "%sEnv.dat", InstallRoot);
}

void SetDefaultKeys()
{
    KeyBindings[0] = 1;      // Esc
    KeyBindings[1] = 57;     // Space
    KeyBindings[2] = 54;     // right Shift
    KeyBindings[3] = 203;    // Left
    KeyBindings[4] = 200;    // Up
    KeyBindings[5] = 205;    // Right
    KeyBindings[6] = 208;    // Down
    KeyBindings[7] = 201;    // Page Up
    KeyBindings[8] = 209;    // Page Down
    KeyBindings[9] = 157;    // right Ctrl
    KeyBindings[10] = 207;   // End
    KeyBindings[12] = 28;    // Return
    KeyBindings[16] = 19;    // R
    KeyBindings[17] = 30;    // A
    KeyBindings[18] = 34;    // G
    KeyBindings[19] = 59;    // F1
}

size_t BuildEnvBytes(const uint8_t* old, size_t oldSize, const char* installPath, const char* secondPath,
                     int effectVolume, int musicVolume, int cacheMB, uint32_t number, int flag72, int textDelay,
                     int spare, uint8_t* out, bool* converted)
{
    std::memset(out, 0, ENV_MAX_BYTES);
    if (old && oldSize) std::memcpy(out, old, oldSize < ENV_MAX_BYTES ? oldSize : ENV_MAX_BYTES);
    bool conv = Get32(out) != 0xFFFFFFFFu;
    if (conv) std::memmove(out + 4, out, ENV_MAX_BYTES - 4);
    if (converted) *converted = conv;

    Put32(out, 0xFFFFFFFFu);
    for (int i = 0; i < 16; ++i) out[ENV_KEYS + i] = static_cast<uint8_t>(KeyBindings[EnvKeyOrder[i]]);
    Put32(out + ENV_NUMBER, number);
    out[ENV_SETTINGS + 0] = static_cast<uint8_t>(effectVolume);
    out[ENV_SETTINGS + 1] = static_cast<uint8_t>(musicVolume);
    out[ENV_SETTINGS + 2] = static_cast<uint8_t>(cacheMB);
    out[ENV_SETTINGS + 3] = static_cast<uint8_t>(flag72);
    out[ENV_SETTINGS + 4] = static_cast<uint8_t>(textDelay);
    out[ENV_SETTINGS + 5] = static_cast<uint8_t>(spare);
    if (conv) std::memset(out + ENV_MASKS, 0, ENV_PATH - ENV_MASKS);

    // Both paths are cut at 1,023 characters, so the record always fits.
    size_t n = BoundedLength(installPath), m = BoundedLength(secondPath);
    size_t pos = ENV_PATH;
    if (n) std::memcpy(out + pos, installPath, n);
    pos += n;
    out[pos++] = 0;
    if (m) std::memcpy(out + pos, secondPath, m);
    pos += m;
    out[pos++] = 0;
    out[pos++] = InstallKind;
    out[pos++] = 0;   // run marker
    return pos;       // 50 + n + m
}

int WriteEnv(const char* installPath, const char* secondPath, int effectVolume, int musicVolume, int cacheMB,
             uint32_t number, int flag72, int textDelay, int spare)
{
    char path[PATH_CAPACITY + 16];
    EnvPath(path, sizeof path);
    cFile f;
    if (!f.Open(path, OPEN_EXISTING, GENERIC_READ | GENERIC_WRITE)) return 0;
    static uint8_t old[ENV_MAX_BYTES], out[ENV_MAX_BYTES];
    size_t got = ReadAll(f, old);
    size_t len = BuildEnvBytes(old, got, installPath, secondPath, effectVolume, musicVolume, cacheMB, number, flag72,
                               textDelay, spare, out, nullptr);
    f.SeekBegin(0);
    int ok = f.WriteExact(out, static_cast<uint32_t>(len));
    // Cut what a longer old file held past the record, so the run marker is
    // the last byte as SetRunFlag and CheckMapCache expect.
    if (ok) ok = f.SetEnd() ? 1 : 0;
    f.Close();
    return ok;
}

int CreateEnv(const char* installPath, const char* secondPath, int effectVolume, int musicVolume, int cacheMB,
              uint32_t number, int flag72, int textDelay, int spare)
{
    char path[PATH_CAPACITY + 16];
    EnvPath(path, sizeof path);
    {
        cFile f;
        f.Open(path, OPEN_ALWAYS, GENERIC_WRITE);
        f.Close();
    }
    return WriteEnv(installPath, secondPath, effectVolume, musicVolume, cacheMB, number, flag72, textDelay, spare);
}

int ReadEnv(uint8_t* installKind, char* installPath, char* secondPath, int* effectVolume, int* musicVolume,
            int* cacheMB, uint32_t* number, int* flag72, int* textDelay, int* spare)
{
    char path[PATH_CAPACITY + 16];
    EnvPath(path, sizeof path);
    cFile f;
    if (!f.Open(path, OPEN_EXISTING, GENERIC_READ)) return 0;
    for (int& k : KeyBindings) k = 0;
    // One byte more than the reader takes, always 0, ends every field.
    static uint8_t buf[ENV_MAX_BYTES + 1];
    size_t got = ReadAll(f, buf);
    buf[ENV_MAX_BYTES] = 0;
    f.Close();

    int result = 1;
    if (Get32(buf) != 0xFFFFFFFFu) {
        // Older form (or empty): keep the two paths and the kind, convert the
        // file in place, then read "Env.dat" of the folder the old record
        // names (the same file when the game runs from its install folder).
        static char oldPath[PATH_CAPACITY], oldSecond[PATH_CAPACITY];
        size_t pos = OLD_PATH;
        TakePath(buf, ENV_MAX_BYTES, &pos, oldPath);
        TakePath(buf, ENV_MAX_BYTES, &pos, oldSecond);
        CloseFolder(oldPath);
        InstallKind = pos < ENV_MAX_BYTES ? buf[pos] : 0;
        SetDefaultKeys();
        WriteEnv(oldPath, oldSecond, 6, 6, 60, 100, 1, 2, 10);
        static uint8_t conv[ENV_MAX_BYTES];
        BuildEnvBytes(buf, got, oldPath, oldSecond, 6, 6, 60, 100, 1, 2, 10, conv, nullptr);
        char other[PATH_CAPACITY + 16];
        std::snprintf(other, sizeof other, "%sEnv.dat", oldPath);
        cFile named;
        bool taken = false;
        if (named.Open(other, OPEN_EXISTING, GENERIC_READ)) {
            ReadAll(named, buf);
            named.Close();
            taken = Get32(buf) == 0xFFFFFFFFu;
        }
        // No such file there, or one still in the older form: the converted
        // record itself, rather than older-form bytes read as the current form.
        if (!taken) std::memcpy(buf, conv, ENV_MAX_BYTES);
        buf[ENV_MAX_BYTES] = 0;
        for (int& k : KeyBindings) k = 0;
        result = 0;
    }

    for (int i = 0; i < 16; ++i) {
        KeyBindings[EnvKeyOrder[i]] = buf[ENV_KEYS + i];
    }
    if (number) *number = Get32(buf + ENV_NUMBER);
    if (effectVolume) *effectVolume = ClampVolume(buf[ENV_SETTINGS + 0]);
    if (musicVolume) *musicVolume = ClampVolume(buf[ENV_SETTINGS + 1]);
    if (cacheMB) *cacheMB = buf[ENV_SETTINGS + 2];
    if (flag72) *flag72 = buf[ENV_SETTINGS + 3];
    if (textDelay) *textDelay = buf[ENV_SETTINGS + 4];
    if (spare) *spare = buf[ENV_SETTINGS + 5];
    DisplayMasks[0] = Get16(buf + ENV_MASKS);
    DisplayMasks[1] = Get16(buf + ENV_MASKS + 2);
    DisplayMasks[2] = Get16(buf + ENV_MASKS + 4);
    // The record carries the display masks: the developer overlay may draw.
    DevOverlayOn = 1;
    size_t pos = ENV_PATH;
    TakePath(buf, ENV_MAX_BYTES, &pos, installPath);
    TakePath(buf, ENV_MAX_BYTES, &pos, secondPath);
    if (installPath) CloseFolder(installPath);
    uint8_t kind = pos < ENV_MAX_BYTES ? buf[pos] : 0;
    if (installKind) *installKind = kind;
    return result;
}

int InstallFromCommandLine(const char* cmdLine)
{
    if (!cmdLine || !cmdLine[0]) return 0;
    SetDefaultKeys();
    // The folder is cut to what InstallRoot holds, and given its closing
    // separator when the line lacks one, so "%sEnv.dat" lands inside it.
    const char* folder = cmdLine + 1;
    size_t n = BoundedLength(folder);
    std::memcpy(InstallRoot, folder, n);
    InstallRoot[n] = 0;
    CloseFolder(InstallRoot);
    InstallKind = static_cast<uint8_t>(cmdLine[0] - '0');
    if (!CreateEnv(InstallRoot, ContentPath, 6, 6, 60, 100, 0, 2, 10)) {
        // Said plainly: the command is the user's only way to set up a folder.
        char path[PATH_CAPACITY + 16];
        EnvPath(path, sizeof path);
        cFile probe;
        const char* why = "it could not be written";
        if (!probe.Open(path, OPEN_ALWAYS, GENERIC_READ | GENERIC_WRITE)) why = probe.LastError();
        std::fprintf(stderr, "rovgame: cannot write the settings file %s: %s\n", plat::ResolvePath(path).c_str(), why);
        return -1;
    }
    return 1;
}

uint32_t SpriteBudgetFor(uint64_t physicalBytes)
{
    // The figure is a 32-bit count of bytes divided by 6.
    uint64_t total = (physicalBytes > 0xFFFFFFFFull ? 0xFFFFFFFFull : physicalBytes) / 6;
    if (total < 4194304u) total = 4194304u;
    if (total > 16777216u) total = 16777216u;
    return static_cast<uint32_t>(total);
}

int SizeMemoryPools(const char*)
{
    SetSpriteCacheBudget(SpriteBudgetFor(plat::PhysicalMemoryBytes()));
    SetActCacheBudget(524288);
    return 1;
}
