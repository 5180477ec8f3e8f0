/*
 * Turns one record of an archive file into the current map, held in globals: tile layers, cell
 * grid, zones, picture offsets, role slots, backdrops and scales. LoadMap3 finds the record
 * through FindMapRecord, reads its head into a RecordHead and passes that to one loader per
 * section. Section offsets in the head count from MapRecordBase. Damage to the head, tiles or cell
 * grid ends the load with 0, while the later sections lose only what cannot be read. ResetMapData
 * returns the grids, map state and role slots to their empty state.
 */
#include "map/MapArchive.h"
#include <cstdio>
#include <cstring>
#include "graphics/arle.h"
#include "graphics/myact.h"
#include "map/LzoPack.h"
#include "map/MapCache.h"
#include "map/RoleSlots.h"
#include "map/Scale.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/talk.h"

// The current map as the archive loader leaves it.
MapRecord gMap = {};
MapZone* MapZones = nullptr;
// Stays open after a search that finds the map, because the section loaders and the tile set cache
// read through it.
cFile MapArchiveFile;
uint32_t MapRecordBase = 0;
uint32_t MapPictureDir[3][768] = {};

MapState gMapState = {};
uint16_t MapPictureFlags[kMapPictures] = {};
MapBackdrop* MapBackdrops = nullptr;

namespace {

constexpr uint32_t kHeadBytes = 1024;          // read from R + 4
constexpr uint32_t kHeadUsed = 280 - 4;        // the fields lie in R + 4 .. R + 279
constexpr uint32_t kMaxUnpacked = 64u << 20;   // no picture or scale section comes near this
constexpr int kFlagSecondArchive = 34;

const char* ArchiveName = "HUGE.lmf";

// Header word at record offset `at` (the buffer starts at R + 4).
struct RecordHead {
    uint8_t bytes[kHeadBytes];
    // Offsets are those of the record, so U32(20) reads bytes[16] to bytes[19]. They must be at
    // least 4, since the unsigned subtraction would wrap below that.
    uint32_t U32(uint32_t at) const { return LoadLe32(bytes + at - 4); }
    uint16_t U16(uint32_t at) const { return LoadLe16(bytes + at - 4); }
};

int64_t ArchiveSize() { return MapArchiveFile.Size(); }

int ReadAt(uint64_t at, void* dest, uint32_t bytes)
{
    int64_t size = ArchiveSize();
    // The start is tested before size - at is formed, so the subtraction cannot wrap. With a size
    // of 1000, 16 bytes at 990 are refused because only 10 remain. The last test keeps the offset
    // within the int32_t that SeekBegin takes.
    if (size < 0 || at > (uint64_t)size || bytes > (uint64_t)size - at || at > 0x7FFFFFFF) return 0;
    if (!MapArchiveFile.SeekBegin((int32_t)at)) return 0;
    return bytes == 0 || MapArchiveFile.ReadExact(dest, bytes);
}

// A section of the current record read whole into a new buffer; null when it
// lies outside the file.
uint8_t* ReadSection(uint32_t offset, uint32_t bytes)
{
    // Size 0 counts as no section, and the upper bound stops a damaged head from asking for a huge
    // buffer.
    if (bytes == 0 || bytes > kMaxUnpacked) return nullptr;
    uint8_t* p = (uint8_t*)MEM_ALLOC(bytes);
    if (p && !ReadAt((uint64_t)MapRecordBase + offset, p, bytes)) {
        MEM_FREE(p);
        p = nullptr;
    }
    return p;
}

// The table section whose offset and size stand at head offsets `at` and
// at + 4, read whole into a new buffer (freed by the caller); *v views it, and
// is empty when the section could not be read.
uint8_t* ReadTableSection(const RecordHead& h, uint32_t at, ByteView* v)
{
    const uint32_t size = h.U32(at + 4);
    uint8_t* p = ReadSection(h.U32(at), size);
    *v = ByteView{p, p ? size : 0};
    return p;
}

// Packed bytes to a new buffer of exactly `unpacked` bytes; null unless the
// data decode whole to that length.
uint8_t* Unpack(const uint8_t* packed, uint32_t packedBytes, uint32_t unpacked)
{
    if (!packed || unpacked == 0 || unpacked > kMaxUnpacked) return nullptr;
    uint8_t* out = (uint8_t*)MEM_ALLOC(unpacked);
    if (!out) return nullptr;
    uint32_t got = unpacked;
    // LzoUnpack also succeeds when the data come out shorter than the buffer, so the length is
    // compared as well.
    if (!LzoUnpack(packed, out, packedBytes, &got) || got != unpacked) {
        MEM_FREE(out);
        return nullptr;
    }
    return out;
}

void DamagedBox(int code, const char* what)
{
    DebugLog("LoadMap3(%d) ,damaged %s", code, what);
    ErrorBox("LoadMap3", "地圖[%d]資料損壞 (%s)", code, what);
}

void FreeGrids()
{
    MEM_FREE(gMap.CellGrid);
    gMap.CellGrid = nullptr;
    MEM_FREE(gMap.TileLayers);
    gMap.TileLayers = nullptr;
}

// Opens an archive and looks the code up; 1 with MapArchiveFile open on it.
int SearchArchive(const char* name, int code, uint32_t* record)
{
    char path[PATH_CAPACITY + 32];
    std::snprintf(path, sizeof path, "%s%s", InstallRoot, name);
    MapArchiveFile.Close();
    if (!MapArchiveFile.Open(path, OPEN_EXISTING, GENERIC_READ)) {
        DebugLog("Load(%d)  ,LMF can't open:%s", code, path);
        // Kept apart from 0, code not found: LoadMap3 tries the other archive after a 0 but gives
        // up after -1.
        return -1;
    }
    return FindMapRecord(MapArchiveFile, (uint32_t)code, record);
}

void LoadZones(int code, const RecordHead& h)
{
    ByteView v;
    uint8_t* p = ReadTableSection(h, 20, &v);
    uint32_t count = v.U32(0);
    // Entries of 48 bytes follow a 4-byte count, so entry 2 starts at 100. The 64-bit product
    // keeps a damaged count from wrapping round the bounds test.
    for (uint32_t i = 0; i < count && v.Has(4 + 48ull * i, 48); ++i) {
        size_t at = 4 + 48ull * i;
        MapZone* z = (MapZone*)MEM_ALLOC_ZERO(sizeof(MapZone));
        if (!z) break;
        z->zone = v.U32(at);
        // The three words are stored in the machine's own byte order, which lets the MapZone
        // accessors copy them out directly. The name follows them at data + 12.
        uint32_t words[3] = {v.U32(at + 4), v.U32(at + 8), v.U32(at + 12)};
        memcpy(z->data, words, sizeof words);
        memcpy(z->data + 12, v.data + at + 16, 32);
        // The file's 32 name bytes may fill the field, so the last one is forced to end the
        // string.
        z->data[12 + 31] = 0;
        // Each zone goes in at the front, so the list runs in the reverse of file order.
        z->next = MapZones;
        MapZones = z;
    }
    // A section of 100 bytes holds (100 - 4) / 48 = 2 zones. A larger count is only logged, and
    // the zones that fit are kept.
    if (p && count > (v.size >= 4 ? (v.size - 4) / 48 : 0)) DebugLog("LoadMap3(%d) ,zone count past its section", code);
    MEM_FREE(p);
}

void LoadPictureTable(const RecordHead& h)
{
    ByteView v;
    uint8_t* p = ReadTableSection(h, 28, &v);
    uint32_t count = v.U16(0);
    for (uint32_t i = 0; i < count && v.Has(8 + 16ull * i, 16); ++i) {
        size_t at = 8 + 16ull * i;
        uint16_t index = v.U16(at + 12);
        // An entry carries its own table index, so file order does not matter except that a later
        // duplicate replaces an earlier one. An index past the table is skipped.
        if (index >= kMapPictures) continue;
        MapPictureDir[0][index] = v.U32(at);
        MapPictureDir[1][index] = v.U32(at + 4);
        MapPictureDir[2][index] = v.U32(at + 8);
        MapPictureFlags[index] = v.U16(at + 14);
    }
    MEM_FREE(p);
}

// The act and qq of an animated picture's descriptor.
int ReadActDescriptor(uint16_t picture, uint16_t* act, uint16_t* qq)
{
    uint8_t d[16];
    // For an animated picture the first directory word is the offset of a 16-byte descriptor,
    // counted from the record start.
    if (picture >= kMapPictures || !ReadAt((uint64_t)MapRecordBase + MapPictureDir[0][picture], d, sizeof d)) return 0;
    *act = LoadLe16(d);
    *qq = LoadLe16(d + 2);
    return 1;
}

void LoadObjects(int code, const RecordHead& h)
{
    ByteView v;
    uint8_t* p = ReadTableSection(h, 36, &v);
    uint32_t count = v.U16(0);
    // Objects may stand up to 640 pixels right of the map and 480 below it: a map 100 cells wide
    // accepts x up to 1600 + 640 = 2240.
    const uint32_t maxX = (uint32_t)gMap.width * 16 + 640, maxY = (uint32_t)gMap.height * 16 + 480;
    for (uint32_t i = 0; i < count && v.Has(8 + 16ull * i, 16); ++i) {
        size_t at = 8 + 16ull * i;
        // Objects are appended from RoleCount as it stands. LoadMap3 does not reset it;
        // ResetMapData does.
        if (RoleCount < 0 || RoleCount >= kRoleSlotCount) {
            DebugLog("LoadMap3(%d) ,objects past the last role slot", code);
            break;
        }
        uint16_t picture = v.U16(at), x = v.U16(at + 2), top = v.U16(at + 4), base = v.U16(at + 8);
        uint16_t flags = v.U16(at + 10);
        if (x > maxX || base > maxY) continue;
        // An object must name a picture the table can hold.
        if (picture >= kMapPictures) continue;
        int depth = (flags >> 8) & 3;
        // Depth 0 gives layer 2, depth 2 gives layer 1, and 1 and 3 give layer 0. Flags 0x0234
        // hold depth 2, so layer 1, with xShift 3 and yShift 4.
        int layer = depth == 0 ? 2 : depth == 2 ? 1 : 0;
        RoleSlot& s = RoleSlots[RoleCount];
        ActRecord* act = nullptr;
        if (MapPictureFlags[picture] & 0x100) {
            uint16_t a = 0, q = 0;
            if (!ReadActDescriptor(picture, &a, &q)) continue;
            // The role slot owns this record, and ResetMapData frees it with the slot.
            act = (ActRecord*)MEM_ALLOC_ZERO(sizeof(ActRecord));
            if (!act) break;
            ResetActRecord(act);
            act->act = a;
            act->qq = q;
            act->hotX = 0;
            act->hotY = 0;
        }
        s.x = x;
        s.y = base;
        s.flags = (uint32_t)layer | 0x9000;
        s.guid = 0xFFFF;
        s.xShift = (flags >> 4) & 15;
        s.yShift = flags & 15;
        s.cell = nullptr;
        s.act = act;
        s.pictureMode = act ? 0 : 1;
        s.pictureIndex = act ? 0 : picture;
        // The picture's top is kept as a distance above the base: base 320 and top 200 give 120.
        s.pictureTop = act ? 0 : (uint16_t)(base - top);
        // RoleCount rises only after the slot is filled and inserted, so a skipped object leaves
        // no gap in the slots.
        InsertSceneObject(RoleCount, layer);
        ++RoleCount;
        LoadPump();
    }
    MEM_FREE(p);
}

void LoadBackdrops(const RecordHead& h)
{
    if (h.U32(44) == 0) return;
    ByteView v;
    uint8_t* p = ReadTableSection(h, 44, &v);
    uint32_t count = v.U16(0);
    for (uint32_t i = 0; i < count && v.Has(8 + 24ull * i, 24); ++i) {
        size_t at = 8 + 24ull * i;
        uint32_t packedBytes = v.U32(at + 4);
        if (packedBytes == 0) continue;
        uint8_t* packed = ReadSection(v.U32(at), packedBytes);
        uint8_t* picture = Unpack(packed, packedBytes, v.U32(at + 8));
        MEM_FREE(packed);
        if (!picture) continue;
        // The depth, size and conversion calls below take no length, so the picture is checked
        // against its unpacked size first.
        if (!ValidateRle(picture, v.U32(at + 8))) {
            MEM_FREE(picture);
            continue;
        }
        uint16_t w = 0, hgt = 0, depth = 0;
        if ((RleDepth(picture) & 0x7FFF) == 16) ConvertRle16(picture, &w, &hgt, &depth);
        MapBackdrop* b = (MapBackdrop*)MEM_ALLOC_ZERO(sizeof(MapBackdrop));
        if (!b) {
            MEM_FREE(picture);
            break;
        }
        uint16_t f = v.U16(at + 12);
        // The node takes over the picture, and FreeMapBackdrops frees both.
        b->picture = picture;
        b->flagBits = f & 7;
        b->width = RleWidth(picture);
        b->height = RleHeight(picture);
        // The corners are single bytes in units of 16 pixels: 20 becomes 320, and the largest, 255
        // * 16 = 4080, still fits 16 bits.
        b->left = (uint16_t)(v.U8(at + 14) * 16);
        b->top = (uint16_t)(v.U8(at + 15) * 16);
        b->right = (uint16_t)(v.U8(at + 16) * 16);
        b->bottom = (uint16_t)(v.U8(at + 17) * 16);
        // Flags 0x123 split into flagBits 3, hFactor 4 and vFactor 2.
        b->hFactor = (f >> 3) & 15;
        b->vFactor = (f >> 7) & 15;
        b->next = MapBackdrops;
        MapBackdrops = b;
        LoadPump();
    }
    MEM_FREE(p);
}

void LoadScales(const RecordHead& h)
{
    if (h.U32(68)) {
        uint32_t size = h.U32(72);
        uint8_t* p = ReadSection(h.U32(68), size);
        // This section carries its own unpacked length at byte 4 and packed data from byte 8, so
        // anything under 8 bytes would make size - 8 wrap. The second section is packed from its
        // first byte and has its unpacked length in the head.
        if (p && size >= 8) {
            uint32_t unpacked = LoadLe32(p + 4);
            uint8_t* z = Unpack(p + 8, size - 8, unpacked);
            if (z) MapScales.LoadZones(z, unpacked);
            MEM_FREE(z);
        }
        MEM_FREE(p);
    }
    if (h.U32(76)) {
        uint32_t size = h.U32(80), unpacked = h.U32(84);
        uint8_t* p = ReadSection(h.U32(76), size);
        uint8_t* r = Unpack(p, size, unpacked);
        if (r) MapScales.LoadRows(r, unpacked);
        MEM_FREE(r);
        MEM_FREE(p);
    }
}

}   // namespace

uint32_t MapZoneTalk(const MapZone* z)
{
    uint32_t w;
    // data is a byte array, so the word is copied out rather than read through a cast pointer. The
    // mask drops the upper bits: 0x8005 gives 5.
    memcpy(&w, z->data, 4);
    return w & 0x7FFF;
}
uint32_t MapZoneMouseFlag(const MapZone* z)
{
    uint32_t w;
    memcpy(&w, z->data + 4, 4);
    return w;
}
uint32_t MapZoneBlockFlag(const MapZone* z)
{
    uint32_t w;
    memcpy(&w, z->data + 8, 4);
    return w;
}
const char* MapZoneName(const MapZone* z) { return (const char*)z->data + 12; }

void FreeMapZones()
{
    while (MapZones) {
        // The link is read before its node is freed. The list head ends null, so a second call
        // does nothing.
        MapZone* next = MapZones->next;
        MEM_FREE(MapZones);
        MapZones = next;
    }
}

void FreeMapBackdrops()
{
    while (MapBackdrops) {
        MapBackdrop* next = MapBackdrops->next;
        MEM_FREE(MapBackdrops->picture);
        MEM_FREE(MapBackdrops);
        MapBackdrops = next;
    }
}

int FindMapRecord(cFile& archive, uint32_t code, uint32_t* recordOffset)
{
    int32_t size = archive.Size();
    uint32_t d = 0;
    // The file's first word is the directory offset D. Requiring D below the size keeps the next
    // subtraction from wrapping: size 1000 and D 903 give 96 / 16 = 6 entries.
    if (size < 4 || !archive.SeekBegin(0) || !archive.ReadDword(&d) || (int64_t)d >= size) return 0;
    // The directory offers (size - D - 1) / 16 entries: its writer ends it with one pad byte.
    uint32_t entries = ((uint32_t)size - d - 1) / 16;
    if (entries == 0) return 0;
    uint8_t* dir = (uint8_t*)MEM_ALLOC(entries * 16);
    if (!dir) return 0;
    int found = 0;
    if (archive.SeekBegin((int32_t)d) && archive.ReadExact(dir, entries * 16)) {
        for (uint32_t i = 0; i < entries; ++i) {
            // An entry holds the record offset at +0 and the map code at +8. The first entry with
            // the code decides, even when its offset turns out to be bad.
            if (LoadLe32(dir + 16 * i + 8) != code) continue;
            uint32_t r = LoadLe32(dir + 16 * i);
            // A record must start inside the file.
            if ((int64_t)r >= size) break;
            if (recordOffset) *recordOffset = r;
            found = 1;
            break;
        }
    }
    MEM_FREE(dir);
    return found;
}

uint32_t MapTileLimit()
{
    if (!gMap.Pixel) return 0;
    uint32_t bytes = PixelMapping.ViewSize();
    // An 8-bit set has 512 bytes ahead of its tiles, each 256 bytes long: 66048 bytes hold 256
    // tiles. A 16-bit tile takes 512 bytes.
    if (gMapState.bpp == 8) return bytes > 512 ? (bytes - 512) / 256 : 0;
    return bytes / 512;
}

int MapTileAt(int frame, int column, int row)
{
    if (!gMap.TileLayers || frame < 0 || (uint32_t)frame >= gMapState.frames || column < 0 || row < 0 ||
        column >= gMap.width || row >= gMap.height)
        return -1;
    // Frames follow one another, each stored row by row. On a map 100 wide and 50 high, frame 1,
    // row 2, column 3 is (50 + 2) * 100 + 3 = 5203.
    size_t i = ((size_t)frame * gMap.height + row) * gMap.width + column;
    return ((const uint16_t*)gMap.TileLayers)[i];
}

int LoadMap3(int code)
{
    // 1.
    MapArchiveFile.Close();
    // Both grids are null on every return of 0 below, and MapTileAt then answers -1.
    FreeGrids();
    MapScales.Reset();
    FreeMapZones();
    // 2-4.
    ArchiveName = CheckFlag(kFlagSecondArchive) ? "HUGE2.lmf" : "HUGE.lmf";
    uint32_t r = 0;
    int found = SearchArchive(ArchiveName, code, &r);
    if (found < 0) return 0;
    if (!found) {
        ArchiveName = CheckFlag(kFlagSecondArchive) ? "HUGE.lmf" : "HUGE2.lmf";
        found = SearchArchive(ArchiveName, code, &r);
        if (found < 0) return 0;
        if (!found) {
            // A code in neither archive sets the quit flag, unlike an archive that cannot be
            // opened, which only fails the load.
            MainFlags |= MAINFLAG_QUIT;
            DebugLog("LoadMap3(%d) ,MapCode fail:%d", code, code);
            return 0;
        }
    }
    // 5.
    ArchiveName = "HUGE.lmf";
    // ReadSection and ReadActDescriptor add this base, so it must be set before any section is
    // read.
    MapRecordBase = r;
    LoadPump();

    // 6.
    uint8_t magic[4];
    if (!ReadAt(r, magic, 4)) {
        DamagedBox(code, "record");
        return 0;
    }
    if (LoadLe32(magic) != kMsf3Magic) ErrorBox("LoadMap3", "地圖[%d]是舊格式", code);

    // 7. The header is the 1,024 bytes after the magic; a shorter file holds
    // at least the fields that are used.
    RecordHead* h = (RecordHead*)MEM_ALLOC_ZERO(sizeof(RecordHead));
    if (!h) return 0;
    int64_t size = ArchiveSize();
    // Cannot wrap, as the four magic bytes at r have just been read.
    uint64_t avail = (uint64_t)size - r - 4;
    uint32_t take = avail < kHeadBytes ? (uint32_t)avail : kHeadBytes;
    // A record near the end of the file may give fewer than 1024 bytes. The 276 that hold the
    // fields are required, and the rest of the buffer stays zero.
    if (take < kHeadUsed || !ReadAt((uint64_t)r + 4, h->bytes, take)) {
        DamagedBox(code, "header");
        MEM_FREE(h);
        return 0;
    }
    const uint32_t w = h->U16(260), ht = h->U16(262), frames = h->U16(268);
    const uint32_t bpp = h->U16(264);
    if (w == 0 || ht == 0 || frames == 0 || (bpp != 16 && bpp != 8)) {
        DamagedBox(code, "size");
        MEM_FREE(h);
        return 0;
    }
    gMap.width = (int32_t)w;
    gMap.height = (int32_t)ht;
    gMapState.bpp = bpp;
    gMapState.headerWord = h->U16(266);
    gMapState.frames = frames;
    gMapState.frame = 0;
    gMapState.style = h->U16(272);
    gMapState.name[0] = 0;
    // LoadPictureTable writes only the indexes its section names, so the others would keep the
    // previous map's offsets and flags.
    memset(MapPictureDir, 0, sizeof MapPictureDir);
    memset(MapPictureFlags, 0, sizeof MapPictureFlags);
    ResetSceneRows((int)ht);

    // 8.
    PixelMapping.Close();
    // Pixel pointed into the mapping just closed. While it is null, MapTileLimit gives 0.
    gMap.Pixel = nullptr;
    // The cache reads from the archive still open and converts pixels by gMapState.bpp, so both
    // must be in place by now. A null result does not end the load.
    gMap.Pixel = GetCachedMap(code, r, h->U32(60));
    LoadPump();

    // 9. Tile layers: u32 words narrowed in place to their low 16 bits.
    const uint64_t cells = (uint64_t)w * ht;
    const uint64_t words = cells * frames;
    const uint64_t layerBytes = words * 4;
    // The 256 MiB limit also makes the 32-bit cast of layerBytes below exact. A map of 200 by 150
    // cells with 4 frames needs 120000 words, 480000 bytes.
    uint8_t* layers = layerBytes + 4 <= kMaxUnpacked * 4ull ? (uint8_t*)MEM_ALLOC(layerBytes + 4) : nullptr;
    if (!layers || !ReadAt((uint64_t)r + 280, layers, (uint32_t)layerBytes)) {
        MEM_FREE(layers);
        DamagedBox(code, "tiles");
        MEM_FREE(h);
        return 0;
    }
    uint16_t* tiles = (uint16_t*)layers;
    // Word i is read at byte 4 * i and written at 2 * i, so going upwards no word is overwritten
    // before it is read.
    for (uint64_t i = 0; i < words; ++i) tiles[i] = LoadLe16(layers + 4 * i);
    gMap.TileLayers = layers;
    LoadPump();

    // 10. CellGrid.
    uint8_t* packed = ReadSection(h->U32(12), h->U32(16));
    // The product fits 32 bits: there is at least one frame, so it is no larger than layerBytes,
    // which passed the limit above.
    uint8_t* grid = Unpack(packed, h->U32(16), (uint32_t)(cells * 4));
    MEM_FREE(packed);
    if (!grid) {
        DamagedBox(code, "CellGrid");
        MEM_FREE(h);
        FreeGrids();
        return 0;
    }
    gMap.CellGrid = (uint32_t*)grid;
    // Rewrites each little-endian word in place in the machine's own byte order.
    for (uint64_t i = 0; i < cells; ++i) gMap.CellGrid[i] = LoadLe32(grid + 4 * i);
    LoadPump();

    // 11-15.
    LoadZones(code, *h);
    LoadPump();
    // Must run before LoadObjects, which looks up each picture's animated flag and descriptor
    // offset in this table.
    LoadPictureTable(*h);
    LoadPump();
    LoadObjects(code, *h);
    LoadBackdrops(*h);
    LoadPump();
    LoadScales(*h);
    LoadPump();
    // 16.
    MEM_FREE(h);
    return 1;
}

void ResetMapData()
{
    // Comes before gMap is overwritten, which would lose the only pointers to the grids. Zones and
    // backdrops are not touched here; they have their own free functions.
    FreeGrids();
    PixelMapping.Close();
    CachedSlotPath[0] = 0;
    gMap = MapRecord{};
    gMapState = MapState{};
    RoleCount = 0;
    for (int i = 0; i < kRoleSlotCount; ++i) {
        // The slot owns its text and act, so both go before the assignment below clears the
        // pointers.
        MEM_FREE(RoleSlots[i].text);
        MEM_FREE(RoleSlots[i].act);
        RoleSlots[i] = RoleSlot{};
    }
    // No talk runs and no role walks: every byte 0xFF is their idle state.
    memset(&TalkContext, 0xFF, sizeof TalkContext);
    for (PathWalk& w : PathWalks) ClearWalkPath(&w);
}
