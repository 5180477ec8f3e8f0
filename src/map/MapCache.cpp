#include "map/MapCache.h"
#include <cstdio>
#include <cstring>
#include "graphics/PixelFormat.h"
#include "map/LzoPack.h"
#include "map/MapArchive.h"
#include "platform/win.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"

// The mapped ground image of the current map.
cFile PixelMapping;

char CachedSlotPath[1100] = {};

namespace {

// Index files larger than this are not an index this program wrote.
constexpr uint32_t kMaxIndexEntries = 4096;
// No tile set block of a sound archive comes near this.
constexpr uint32_t kMaxBlockBytes = 64u << 20;

int ReadArchive(uint64_t at, void* dest, uint32_t bytes)
{
    int32_t size = MapArchiveFile.Size();
    if (size < 0 || at > (uint64_t)size || bytes > (uint64_t)size - at || at > 0x7FFFFFFF) return 0;
    if (!MapArchiveFile.SeekBegin((int32_t)at)) return 0;
    return MapArchiveFile.ReadExact(dest, bytes);
}

void GetEntry(const uint8_t* p, MapCacheEntry* e)
{
    e->code = (int32_t)LoadLe32(p);
    e->bytes = LoadLe32(p + 4);
    e->age = LoadLe32(p + 8);
    e->slot = LoadLe32(p + 12);
}

void PutEntry(uint8_t* p, const MapCacheEntry& e)
{
    StoreLe32(p, (uint32_t)e.code);
    StoreLe32(p + 4, e.bytes);
    StoreLe32(p + 8, e.age);
    StoreLe32(p + 12, e.slot);
}

// Cuts an evicted slot file to 16 bytes (it is not deleted).
void CutSlotFile(int slot)
{
    char path[1100];
    CacheSlotPath(path, sizeof path, slot);
    cFile f;
    if (!f.Open(path, OPEN_ALWAYS, GENERIC_READ | GENERIC_WRITE)) return;
    if (f.SeekBegin(16)) f.SetEnd();
    f.Close();
}

constexpr const char* kDamagedImage = "地圖[%d]的圖塊資料損壞";

void OldFormatBox() { ErrorBox("地圖快取製作", "這地圖是舊格式"); }

// A tile set that could not be unpacked whole: its slot is left free and cut,
// so nothing of it is mapped or found again, and the player is told (a log
// line would be lost).
void ImageFailed(int code, int slot)
{
    ErrorBox("地圖快取製作", kDamagedImage, code);
    CutSlotFile(slot);
}

int WriteIndex(cFile& f, const MapCacheEntry* entries, uint32_t n, bool setEnd)
{
    uint8_t* bytes = (uint8_t*)MEM_ALLOC(n * kCacheEntryBytes);
    if (!bytes) return 0;
    for (uint32_t i = 0; i < n; ++i) PutEntry(bytes + i * kCacheEntryBytes, entries[i]);
    int ok = f.SeekBegin(0) && f.WriteExact(bytes, n * kCacheEntryBytes);
    MEM_FREE(bytes);
    if (ok && setEnd) ok = f.SetEnd();
    return ok;
}

}   // namespace

void CacheIndexPath(char* out, size_t size) { std::snprintf(out, size, "%sdata\\%s", InstallRoot, "mcache.dat"); }

void CacheSlotPath(char* out, size_t size, int slot) { std::snprintf(out, size, "%sdata\\%d.cm", InstallRoot, slot); }

int ReadMapImageHead(uint32_t recordOffset, uint32_t imageOffset, MapImageHead* head)
{
    uint8_t raw[kImageHeadBytes];
    if (!head || !ReadArchive((uint64_t)recordOffset + imageOffset, raw, sizeof raw)) return 0;
    head->blockBytes = LoadLe32(raw + 4);
    head->total = LoadLe32(raw + 8);
    uint32_t b = head->blockBytes, t = head->total;
    if (b == 0 || b > kMaxBlockBytes || t == 0) return 0;
    if ((uint64_t)t > (uint64_t)b * kImageMaxBlocks) return 0;
    for (int k = 0; k < kImageMaxBlocks; ++k) {
        head->offsets[k] = LoadLe32(raw + 16 + 8 * k);
        head->packed[k] = LoadLe32(raw + 20 + 8 * k);
    }
    return 1;
}

int DecompressMap(int slot, uint32_t recordOffset, uint32_t imageOffset, uint32_t* total)
{
    if (total) *total = 0;
    if (imageOffset == 0) {
        OldFormatBox();
        return 0;
    }
    char path[1100];
    CacheSlotPath(path, sizeof path, slot);
    cFile out;
    if (!out.Open(path, OPEN_ALWAYS, GENERIC_READ | GENERIC_WRITE)) {
        DebugLog("DecompressMap ,%s can't open", path);
        return 0;
    }
    MapImageHead* head = (MapImageHead*)MEM_ALLOC(sizeof(MapImageHead));
    // The slot is emptied first, so a failed image never leaves an older one behind.
    if (!head || !out.SeekBegin(0) || !out.SetEnd() || !ReadMapImageHead(recordOffset, imageOffset, head)) {
        DebugLog("DecompressMap ,image head of %s unreadable", path);
        MEM_FREE(head);
        out.Close();
        return 0;
    }
    if (total) *total = head->total;
    const uint32_t b = head->blockBytes;
    const uint32_t room = b + b / 1024;
    uint8_t* packed = (uint8_t*)MEM_ALLOC(room);
    uint8_t* unpacked = (uint8_t*)MEM_ALLOC(room);
    uint32_t written = 0;
    int ok = packed && unpacked;
    // Pairs are read while bytes are missing, up to the pairs the head holds.
    // Every block must be readable, fit the buffer and unpack to something; a
    // damaged one ends the image, so the loop always ends.
    for (int k = 0; ok && written != head->total; ++k) {
        if (k >= kImageMaxBlocks) {
            DebugLog("DecompressMap ,blocks end before the image when %d", k);
            ok = 0;
            break;
        }
        uint32_t size = head->packed[k];
        if (size == 0 || size > room || !ReadArchive((uint64_t)recordOffset + head->offsets[k], packed, size)) {
            DebugLog("DecompressMap ,read block fail when %d", (int)k);
            ok = 0;
            break;
        }
        uint32_t left = head->total - written;
        uint32_t u = left < b ? left : b;
        if (!LzoUnpack(packed, unpacked, size, &u) || u == 0) {
            DebugLog("DecompressMap ,unpack block fail when %d", (int)k);
            ok = 0;
            break;
        }
        if (gMapState.bpp == 16) ConvertPixels((uint16_t*)unpacked, (int)(u / 2));
        if (!out.WriteExact(unpacked, u)) {
            ok = 0;
            break;
        }
        written += u;
        LoadPump();
    }
    // What an older, longer image left behind goes.
    out.SetEnd();
    out.Close();
    const bool whole = ok && written == head->total;
    MEM_FREE(packed);
    MEM_FREE(unpacked);
    MEM_FREE(head);
    return whole ? 1 : 0;
}

const uint8_t* GetCacheMapUnit(int slot)
{
    PixelMapping.Close();
    gMap.Pixel = nullptr;
    CachedSlotPath[0] = 0;
    char path[1100];
    CacheSlotPath(path, sizeof path, slot);
    if (!PixelMapping.Open(path, OPEN_ALWAYS, GENERIC_READ)) {
        DebugLog("GetCacheMapUnit ,can't open %s", path);
        return nullptr;
    }
    const uint8_t* view = nullptr;
    if (!PixelMapping.CreateMapping()) {
        DebugLog("GetCacheMapUnit ,can't createmapping:%s ,", PixelMapping.LastError());
    } else {
        view = PixelMapping.MapView(0, 0);
        if (!view) DebugLog("GetCacheMapUnit ,can't createview:%s ,", PixelMapping.LastError());
    }
    std::snprintf(CachedSlotPath, sizeof CachedSlotPath, "%s", path);
    return view;
}

const uint8_t* GetCachedMap(int code, uint32_t recordOffset, uint32_t imageOffset)
{
    // A record without an image in this form has nothing to cache: the index stays as it is.
    if (imageOffset == 0) {
        OldFormatBox();
        return nullptr;
    }
    char path[1100];
    CacheIndexPath(path, sizeof path);
    cFile index;
    if (!index.Open(path, OPEN_ALWAYS, GENERIC_READ | GENERIC_WRITE)) {
        DebugLog("GetCachedMap ,mcache.dat can't open");
        return nullptr;
    }
    LoadPump();
    int32_t size = index.Size();
    uint32_t n = size > 0 ? (uint32_t)size / kCacheEntryBytes : 0;
    // An index without a whole entry, or far too large, is started afresh.
    if (n == 0 || n > kMaxIndexEntries) {
        MapCacheEntry fresh[kCacheEntries];
        uint32_t t = 0;
        int whole = DecompressMap(0, recordOffset, imageOffset, &t);
        for (int i = 0; i < kCacheEntries; ++i) fresh[i] = {-1, 0, 0, (uint32_t)i};
        if (whole) fresh[0] = {code, t, 0, 0};
        WriteIndex(index, fresh, kCacheEntries, true);
        index.Close();
        if (!whole) {
            ImageFailed(code, 0);
            return nullptr;
        }
        return GetCacheMapUnit(0);
    }

    MapCacheEntry* e = (MapCacheEntry*)MEM_ALLOC(n * sizeof(MapCacheEntry));
    uint8_t* raw = (uint8_t*)MEM_ALLOC(n * kCacheEntryBytes);
    if (!e || !raw || !index.SeekBegin(0) || !index.ReadExact(raw, n * kCacheEntryBytes)) {
        MEM_FREE(e);
        MEM_FREE(raw);
        index.Close();
        DebugLog("GetCachedMap ,mcache.dat can't read");
        return nullptr;
    }
    for (uint32_t i = 0; i < n; ++i) {
        GetEntry(raw + i * kCacheEntryBytes, &e[i]);
        // The slot of an entry is its index, whatever the file says.
        e[i].slot = i;
        if (e[i].age != 0xFFFFFFFFu) ++e[i].age;
    }
    MEM_FREE(raw);

    for (uint32_t i = 0; i < n; ++i) {
        if (e[i].code != code) continue;
        e[i].age = 0;
        WriteIndex(index, e, n, false);
        index.Close();
        MEM_FREE(e);
        LoadPump();
        return GetCacheMapUnit((int)i);
    }

    MapImageHead head;
    if (!ReadMapImageHead(recordOffset, imageOffset, &head)) {
        DebugLog("GetCachedMap ,image head of map %d damaged", code);
        ErrorBox("地圖快取製作", kDamagedImage, code);
        index.Close();
        MEM_FREE(e);
        return nullptr;
    }
    const uint64_t t = head.total;
    const uint64_t budget = (uint64_t)(MapCacheMB > 0 ? MapCacheMB : 0) << 20;
    const uint32_t ageLimit = (uint32_t)(MapCacheMB > 0 ? MapCacheMB / 4 : 0);
    uint64_t s = 0;
    bool anyFree = false;
    for (uint32_t i = 0; i < n; ++i) {
        if (e[i].code == -1) anyFree = true;
        else s += e[i].bytes;
    }
    for (;;) {
        if (!(s + t > budget) && anyFree) break;
        int victim = -1;
        for (uint32_t i = 0; i < n; ++i) {
            if (e[i].code == -1) continue;
            if (e[i].age > ageLimit) {
                victim = (int)i;
                break;
            }
            if (victim < 0 || e[i].bytes < e[victim].bytes) victim = (int)i;
        }
        // An image larger than the whole budget: the cache is empty, stop.
        if (victim < 0) break;
        s -= e[victim].bytes;
        e[victim] = {-1, 0, 0, (uint32_t)victim};
        CutSlotFile(victim);
        anyFree = true;
        LoadPump();
    }
    uint32_t j = 0;
    while (j < n && e[j].code != -1) ++j;
    if (j == n) {
        index.Close();
        MEM_FREE(e);
        return nullptr;
    }
    // The entry is recorded only for an image written whole: a failed one must
    // not be taken for cached on the next visit. The evictions are kept.
    int whole = DecompressMap((int)j, recordOffset, imageOffset, nullptr);
    if (whole) e[j] = {code, head.total, 0, j};
    WriteIndex(index, e, n, true);
    index.Close();
    MEM_FREE(e);
    LoadPump();
    if (!whole) {
        ImageFailed(code, (int)j);
        return nullptr;
    }
    return GetCacheMapUnit((int)j);
}

void LoadPump()
{
    static uint32_t last = 0;
    uint32_t now = timeGetTime();
    if (now - last > 6) {
        last = now;
        SoundTick();
    }
}
