// Story flags, the error box, the log hook and the small services every
// subsystem calls (the drawing ones live in miscdraw.cpp).
#include "shell/misc.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/myact.h"
#include "map/map.h"
#include "platform/fs.h"
#include "platform/win.h"
#include "shell/File.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "talk/talk.h"

uint8_t StoryFlags[2048];
int MoveStep = 16;

namespace {
constexpr int FLAG_COUNT = 2048 * 8;
const uint8_t FlagBits[8] = {1, 2, 4, 8, 16, 32, 64, 128};
}   // namespace

// Numbers outside the table read as clear and change nothing.
int CheckFlag(int n)
{
    if (n < 0 || n >= FLAG_COUNT) return 0;
    return (StoryFlags[n >> 3] & FlagBits[n & 7]) ? 1 : 0;
}

void SetFlag(int n)
{
    if (n < 0 || n >= FLAG_COUNT) return;
    StoryFlags[n >> 3] |= FlagBits[n & 7];
}

void ClearFlag(int n)
{
    if (n < 0 || n >= FLAG_COUNT) return;
    StoryFlags[n >> 3] &= static_cast<uint8_t>(~FlagBits[n & 7]);
}

void PutFlag(int n, int value)
{
    if (value == 1) SetFlag(n);
    else ClearFlag(n);
}

int ErrorBox(const char* caption, const char* format, ...)
{
    char text[1024];
    text[0] = 0;
    if (format) {
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
    }
    MemLog(nullptr, "%s", text);
    return MessageBox(MainWindow, text, caption, MB_OK);
}

int DebugLog(const char*, ...) { return 0; }

void ShowNotice(const char*, int) {}

int SetFrameInterval(uint32_t ms)
{
    FrameInterval = ms;
    return 1;
}

int ClearFrameInterval()
{
    FrameInterval = 0;
    return 1;
}

void SetMoveStep(int step) { MoveStep = step; }
int GetMoveStep() { return MoveStep; }

int DiskFreeMB()
{
    // The query's two 8-byte results come from the debug heap, as they always
    // have, so the heap's figures stay the same.
    void* avail = MEM_ALLOC(8);
    void* total = MEM_ALLOC(8);
    // The install folder's drive: the screenshots and the map cache go there.
    int64_t bytes = plat::DiskFreeBytes(InstallRoot[0] ? InstallRoot : ".");
    MEM_FREE(total);
    MEM_FREE(avail);
    if (bytes < 0) return -1;
    int64_t mb = bytes >> 20;
    return mb > INT32_MAX ? INT32_MAX : static_cast<int>(mb);
}

const int16_t SineTable[91] = {
    0,    142,  285,  428,  571,  713,  856,  998,  1140, 1281, 1422, 1563, 1703, 1842, 1981, 2120, 2258, 2395, 2531,
    2667, 2801, 2935, 3068, 3200, 3331, 3462, 3591, 3719, 3845, 3971, 4096, 4219, 4341, 4461, 4580, 4698, 4815, 4930,
    5043, 5155, 5265, 5374, 5481, 5586, 5690, 5792, 5892, 5991, 6087, 6182, 6275, 6366, 6455, 6542, 6627, 6710, 6791,
    6870, 6947, 7021, 7094, 7164, 7233, 7299, 7362, 7424, 7483, 7540, 7595, 7647, 7697, 7745, 7791, 7834, 7874, 7912,
    7948, 7982, 8012, 8041, 8067, 8091, 8112, 8130, 8147, 8160, 8172, 8180, 8187, 8190, 8192};

int AngleBetween(int x1, int y1, int x2, int y2, int* distance)
{
    // Wide arithmetic: the squares of two 33-bit differences need 66 bits.
    int64_t dx = static_cast<int64_t>(x1) - x2;
    int64_t dy = static_cast<int64_t>(y1) - y2;
    using u128 = unsigned __int128;
    u128 sq = static_cast<u128>(dx * (dx < 0 ? -1 : 1)) * static_cast<u128>(dx * (dx < 0 ? -1 : 1)) +
              static_cast<u128>(dy * (dy < 0 ? -1 : 1)) * static_cast<u128>(dy * (dy < 0 ? -1 : 1));
    int64_t d = static_cast<int64_t>(std::sqrt(static_cast<long double>(sq)));
    // The floating root may land one off an exact one.
    while (static_cast<u128>(d + 1) * static_cast<u128>(d + 1) <= sq) ++d;
    while (d > 0 && static_cast<u128>(d) * static_cast<u128>(d) > sq) --d;
    if (distance) *distance = d > INT32_MAX ? INT32_MAX : static_cast<int>(d);
    if (d <= 0) return 0;
    int64_t s = (dy * 8192) / d;
    if (s < 0) s = -s;

    int start;
    bool rising;   // entry 5k (true) or 90 - 5k (false) for candidate start + 5k
    if (dy >= 0) {
        if (dx < 0) {
            start = 180;
            rising = true;
        } else {
            start = 270;
            rising = false;
        }
    } else {
        if (dx < 0) {
            start = 90;
            rising = false;
        } else {
            start = 0;
            rising = true;
        }
    }
    int64_t best = 9000;
    int result = start;
    for (int k = 0; k < 18; ++k) {
        int entry = SineTable[rising ? 5 * k : 90 - 5 * k];
        int64_t diff = s - entry;
        if (diff < 0) diff = -diff;
        if (diff <= best) {
            best = diff;
            result = start + 5 * k;
        }
    }
    return result;
}

int DirFromAngle(int angle)
{
    static const int Codes[16] = {3, 7, 7, 0, 0, 4, 4, 2, 2, 6, 6, 1, 1, 5, 5, 3};
    // Angles outside one turn are folded into it.
    angle %= 360;
    if (angle < 0) angle += 360;
    return Codes[angle * 16 / 360];
}

int HeroDirectionTo(int x, int y)
{
    int hx = 0, hy = 0;
    if (HeroSlot >= 0 && HeroSlot < kRoleSlotCount) {
        const RoleSlot& hero = RoleSlots[HeroSlot];
        hx = hero.x;
        hy = hero.y;
        // The centre of the footprint: 8 pixels per 16-pixel cell.
        if (hero.act) {
            hx += 8 * static_cast<int>(hero.act->whWidth);
            hy += 8 * static_cast<int>(hero.act->whHeight);
        }
    }
    int distance;
    return DirFromAngle(AngleBetween(hx, hy, x, y, &distance));
}

int CountChoiceZones()
{
    int n = 0;
    for (ChoiceZone* z = ChoiceZones.next; z; z = z->next) ++n;
    return n;
}

int ChoiceZoneAtMouse(ChoiceZone** zone)
{
    int i = 0;
    for (ChoiceZone* z = ChoiceZones.next; z; z = z->next, ++i) {
        if (z->left < MouseX && MouseX < z->right && z->top < MouseY && MouseY < z->bottom) {
            if (zone) *zone = z;
            return i;
        }
    }
    if (zone) *zone = nullptr;
    return i;
}

void FreeChoiceZones()
{
    ChoiceZone* z = ChoiceZones.next;
    while (z) {
        ChoiceZone* next = z->next;
        MEM_FREE(z);
        z = next;
    }
    std::memset(&ChoiceZones, 0, sizeof ChoiceZones);
}

MapZone* FindMapZone(uint32_t key)
{
    for (MapZone* z = MapZones; z; z = z->next)
        if (z->zone == key) return z;
    return nullptr;
}

void ResetActRecord(ActRecord* record)
{
    if (!record) return;
    record->savedAct = -1;
    record->savedQq = -1;
    record->savedDir = -1;
    record->position = 0;
    record->delayCounter = 0;
    record->delay = 0;
    record->delayOverride = 0;
    record->hold = 0;
}

void ClearWalkPath(void* path540)
{
    if (path540) std::memset(path540, 0xFF, 540);
}

int ReadNameText(int index, int maxBytes, char* dest, const char* terminator)
{
    if (!dest || maxBytes <= 0) return 0;
    dest[0] = 0;
    if (index < 0 || static_cast<int64_t>(index) * 4 + 512 > INT32_MAX) return 0;

    char path[PATH_CAPACITY + 16];
    std::snprintf(path, sizeof path, "%snamex.dat", InstallRoot);
    cFile file;
    // OPEN_ALWAYS, as it always was: a missing file is created empty and then
    // yields no text.
    if (!file.Open(path, OPEN_ALWAYS, GENERIC_READ)) return 0;
    file.SeekBegin(512 + 4 * index);
    uint8_t raw[4];
    uint32_t n = 4;
    if (!file.Read(raw, &n) || n != 4) return 0;
    uint32_t offset = static_cast<uint32_t>(raw[0]) | static_cast<uint32_t>(raw[1]) << 8 |
                      static_cast<uint32_t>(raw[2]) << 16 | static_cast<uint32_t>(raw[3]) << 24;
    if (offset > static_cast<uint32_t>(INT32_MAX - 512)) return 0;
    if (file.SeekBegin(static_cast<int32_t>(512 + offset)) == 0) return 0;
    uint32_t got = static_cast<uint32_t>(maxBytes);
    if (!file.Read(dest, &got)) got = 0;
    file.Close();

    // The terminator is looked for only among the bytes read.
    size_t tlen = terminator ? std::strlen(terminator) : 0;
    if (tlen > 0 && tlen <= got) {
        for (uint32_t i = 0; i + tlen <= got; ++i) {
            if (std::memcmp(dest + i, terminator, tlen) == 0) {
                dest[i] = 0;
                return static_cast<int>(i);
            }
        }
    }
    // No terminator: keep what fits with its zero byte.
    uint32_t len = got < static_cast<uint32_t>(maxBytes) ? got : static_cast<uint32_t>(maxBytes) - 1;
    dest[len] = 0;
    return static_cast<int>(len);
}
