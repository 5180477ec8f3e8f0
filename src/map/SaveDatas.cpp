/*
 * Reads the role database into one memory block, maps the path databases, and answers look-ups in
 * both by map, role or path number. OpenDataBases must open the files before LoadRoleDataBlock can
 * read the block, and the section readers need that block. Each reader finds its table through the
 * offsets at the block's start and walks the records until an end mark, a match or the end of the
 * data. Returned pointers lead straight into the block or the mapped views, so they are valid only
 * until FreeRoleDataBlock or CloseDataBases. SetMapMusic alters the block in memory, not the file.
 */
#include "map/SaveDatas.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/win.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"

// The open databases and the role-database block they load.
cFile RoleHandle;
// Path files are numbered from 1 and the arrays from 0, so file n uses index n - 1 here and in the
// view arrays.
cFile PathHandle[kPathFileCount];
uint8_t* RoleDataBlock = nullptr;
uint32_t RoleDataSize = 0;
uint8_t* RoleTable = nullptr;

// Counts whole records only, without the end mark.
uint32_t RoleTableBytes = 0;
EncounterZone* EncounterAreas = nullptr;
uint16_t* BattleGroups = nullptr;
uint32_t BattleGroupWords = 0;
const uint8_t* PathView[kPathFileCount] = {};
uint32_t PathViewSize[kPathFileCount] = {};

namespace {

// In the role file and the path files alike, the data starts here and stored offsets are counted
// from this point.
constexpr uint32_t kBlockStart = 512;
constexpr int kSectionCount = 26;

// Path file 1 holds entries 0..2000, the others 0..300.
int PathEntries(int file) { return file == 1 ? 2000 : 300; }

// Nothing is put between the two parts, so InstallRoot must already end with a separator.
void DbPath(char* out, size_t size, const char* name) { std::snprintf(out, size, "%s%s", InstallRoot, name); }

}   // namespace

// ---- Block ------------------------------------------------------------------------------

ByteView RoleBlockView()
{
    ByteView v;
    v.data = RoleDataBlock;
    v.size = RoleDataBlock ? RoleDataSize : 0;
    return v;
}

// The block opens with a table of 4-byte offsets, one for each section. No lengths are stored, so
// bytes receives everything up to the block's end: offset 200 in a block of 1000 gives 800.
// Readers therefore have to stop at their own end marks.
const uint8_t* RoleSection(int k, uint32_t* bytes)
{
    if (bytes) *bytes = 0;
    ByteView v = RoleBlockView();
    if (k < 0 || k >= kSectionCount || !v.Has(4u * k, 4)) return nullptr;
    uint32_t at = v.U32(4u * k);
    if (at >= v.size) return nullptr;
    if (bytes) *bytes = (uint32_t)(v.size - at);
    return v.data + at;
}

static ByteView SectionView(int k)
{
    ByteView v;
    uint32_t n = 0;
    v.data = RoleSection(k, &n);
    v.size = n;
    return v;
}

uint8_t* RoleRecordAt(int index)
{
    if (!RoleTable || index < 0 || (uint64_t)(index + 1) * kRoleRecordSize > RoleTableBytes) return nullptr;
    return RoleTable + (size_t)index * kRoleRecordSize;
}

int RoleRecordCount() { return RoleTable ? (int)(RoleTableBytes / kRoleRecordSize) : 0; }

void FreeRoleDataBlock()
{
    MEM_FREE(RoleDataBlock);
    RoleDataBlock = nullptr;
    RoleDataSize = 0;
    // The table lies inside the block, so its pointer must go along with it.
    RoleTable = nullptr;
    RoleTableBytes = 0;
}

// The role table runs to its end mark; a table without one ends with the
// last whole record in the block.
static void FindRoleTable()
{
    RoleTable = nullptr;
    RoleTableBytes = 0;
    ByteView s = SectionView(1);
    if (!s.data) return;
    size_t n = 0;
    // Asks for only two bytes at first, because an end mark may be the last thing in the block.
    // The full record is checked before it is counted.
    while (s.Has(n * kRoleRecordSize, 2) && s.U16(n * kRoleRecordSize) != 0xFFFF) {
        if (!s.Has(n * kRoleRecordSize, kRoleRecordSize)) break;
        ++n;
    }
    RoleTable = const_cast<uint8_t*>(s.data);
    RoleTableBytes = (uint32_t)(n * kRoleRecordSize);
}

// The old block is released first, so after a failure no role data is loaded at all. RoleHandle
// must be open.
int LoadRoleDataBlock()
{
    FreeRoleDataBlock();
    int32_t size = RoleHandle.Size();
    // Rules out an error size and an empty block, and keeps the subtraction below from wrapping.
    if (size <= (int32_t)kBlockStart) return 0;
    uint32_t bytes = (uint32_t)size - kBlockStart;
    uint8_t* block = (uint8_t*)MEM_ALLOC(bytes);
    if (!block) return 0;
    uint32_t got = bytes;
    // Read takes the wanted length in got and puts the length read there; a short read counts as a
    // failure.
    if (!RoleHandle.SeekBegin((int32_t)kBlockStart) || !RoleHandle.Read(block, &got) || got != bytes) {
        MEM_FREE(block);
        return 0;
    }
    RoleDataBlock = block;
    RoleDataSize = bytes;
    // The battle groups are built by the new-game state, once a start.
    FindRoleTable();
    return 1;
}

// ---- Sections -------------------------------------------------------------------------

int FindMapEntry(int map, MapEntry* out)
{
    ByteView s = SectionView(3);
    for (size_t at = 0; s.Has(at, 14); at += 14) {
        uint16_t id = s.U16(at);
        // The end mark is tested before the map number, so the look-up stops there even if 65535
        // is asked for. The first match wins, and a null out only asks whether the map has an
        // entry.
        if (id == 0xFFFF) break;
        if (id != map) continue;
        if (out) {
            out->map = id;
            out->code = s.U16(at + 2);
            out->flags = s.U16(at + 4);
            out->word6 = s.U16(at + 6);
            out->animPeriod = s.U16(at + 8);
            out->battleGroup = s.U16(at + 10);
            out->extra = s.U16(at + 12);
        }
        return 1;
    }
    return 0;
}

int ReadStartRecord(StartRecord* out)
{
    ByteView s = SectionView(4);
    if (!s.Has(0, 16) || !out) return 0;
    // The pointers stand in the order of the stored words, so changing it would mix up the fields.
    // Index 5, dir, is read from byte 10.
    uint16_t* w[] = {&out->map, &out->cellX, &out->cellY,    &out->act,
                     &out->qq,  &out->dir,   &out->heroGuid, &out->openingTalk};
    for (int i = 0; i < 8; ++i) *w[i] = s.U16(2u * i);
    return 1;
}

namespace {

// The offset in the role block of the map's music entry, 0 when it has none.
uint64_t MapMusicEntryAt(int map)
{
    ByteView b = RoleBlockView();
    ByteView s = SectionView(2);
    if (!s.Has(0, 8)) return 0;
    // Two steps lead to the table: the section's second value is the offset of a list, and the
    // list's first value is the offset of the table. Both count from the block's start, not the
    // section's, so they are read through the block view.
    uint32_t list = s.U32(4);
    if (!b.Has(list, 4)) return 0;
    uint32_t table = b.U32(list);
    if (table == 0) return 0;
    for (uint64_t at = table; b.Has(at, 8); at += 8) {
        uint16_t id = b.U16(at);
        if (id == 0) break;
        if (id == map) return at;
    }
    // 0 can mean "none" because a table offset of 0 was turned down above.
    return 0;
}

}   // namespace

int FindMapMusic(int map, MapMusicEntry* out)
{
    uint64_t at = MapMusicEntryAt(map);
    if (!at) return 0;
    ByteView b = RoleBlockView();
    if (out) *out = {b.U16(at), b.U16(at + 2), b.U16(at + 4), b.U16(at + 6)};
    return 1;
}

// Replaces the tracks of an existing entry; it cannot add one. The change lasts until the block is
// loaded again.
int SetMapMusic(int map, uint16_t track1, uint16_t track2, uint16_t loop)
{
    uint64_t at = MapMusicEntryAt(map);
    if (!at) return 0;
    uint16_t words[3] = {track1, track2, loop};
    for (int i = 0; i < 3; ++i) {
        // The low byte goes first, as U16 reads it: 0x0123 is stored as 0x23, 0x01. The 2 skips
        // the map number.
        RoleDataBlock[at + 2 + 2 * i] = (uint8_t)words[i];
        RoleDataBlock[at + 3 + 2 * i] = (uint8_t)(words[i] >> 8);
    }
    return 1;
}

const char* GetMusicName(int n)
{
    ByteView b = RoleBlockView();
    ByteView s = SectionView(2);
    if (n < 0 || !s.Has(0, 8)) return "";
    // The section's first value is the offset of an array of name offsets. The sum is done in 64
    // bits so that a large n cannot wrap back into the block.
    uint64_t slot = (uint64_t)s.U32(0) + 4ull * (uint32_t)n;
    if (!b.Has(slot, 4)) return "";
    // The text starts 4 bytes after the stored offset.
    uint64_t name = (uint64_t)b.U32(slot) + 4;
    if (!b.Has(name, 1)) return "";
    // The name must end inside the block.
    if (!memchr(b.data + name, 0, b.size - name)) return "";
    return (const char*)(b.data + name);
}

int GetMapName(int map, char* buffer, size_t size)
{
    // Emptied first, so a map without a name leaves an empty string in the buffer.
    if (buffer && size) buffer[0] = 0;
    ByteView s = SectionView(20);
    size_t at = 0;
    // Each record is a map number followed by text up to the code %Q. With "ABC" in the first
    // record, the text starts at 2, the code is at 5 and the next record begins at 7, so records
    // can start at odd offsets.
    while (s.Has(at, 2) && s.U16(at) != 0xFFFF) {
        uint16_t id = s.U16(at);
        size_t text = at + 2, end = text;
        while (s.Has(end, 2) && !(s.data[end] == '%' && s.data[end + 1] == 'Q')) ++end;
        if (!s.Has(end, 2)) return 0;   // no end code before the block ends
        if (id == map) {
            if (!buffer || !size) return 1;
            size_t n = end - text;
            // Longer names are cut to leave room for the closing zero.
            if (n > size - 1) n = size - 1;
            memcpy(buffer, s.data + text, n);
            buffer[n] = 0;
            return 1;
        }
        at = end + 2;
    }
    return 0;
}

// Spreads a 52-byte template over 56 bytes of d, which must have that much room. The two 6-byte
// groups at 4 and 10 change places.
int CopyPartyTemplate(int i, uint8_t* d)
{
    ByteView s = SectionView(6);
    if (i < 0 || i > 3 || !d || !s.Has(52u * i, 52)) return 0;
    const uint8_t* p = s.data + 52u * i;
    memcpy(d + 0, p + 0, 4);
    memcpy(d + 10, p + 4, 6);
    memcpy(d + 4, p + 10, 6);
    memcpy(d + 16, p + 16, 16);
    memcpy(d + 42, p + 32, 2);
    // A 16-bit value in the template becomes 32 bits here, so the fields around it cannot be
    // copied in one piece.
    StoreLe32(d + 32, LoadLe16(p + 34));
    memcpy(d + 36, p + 36, 6);
    memcpy(d + 44, p + 42, 10);
    // The template's last byte ends up three times: at 53 through the copy above, then at 54 and
    // 55.
    d[54] = p[51];
    d[55] = p[51];
    return 1;
}

int LoadRoleSound(int slot)
{
    if (slot < 0 || slot >= kRoleSlotCount) return 0;
    RoleSlot& r = RoleSlots[slot];
    ByteView s = SectionView(21);
    for (size_t at = 0; s.Has(at, 6); at += 6) {
        int16_t guid = (int16_t)s.U16(at);
        if (guid == 0) break;
        if ((uint16_t)guid != r.guid) continue;
        uint16_t interval = s.U16(at + 4);
        r.emitterSound = s.U16(at + 2);
        // Both halves start with the same interval: 30 gives 0x001E001E. A role without an entry
        // keeps its sound fields as they were.
        r.emitterTimer = (uint32_t)interval << 16 | interval;
        return 1;
    }
    return 0;
}

int FirstVisitFlag(int map, int nth)
{
    ByteView s = SectionView(25);
    for (size_t at = 0; s.Has(at, 4); at += 4) {
        uint16_t id = s.U16(at);
        if (id == 0) break;
        // nth counts from 0 and drops only on records of this map, because the right side runs
        // only after a match. With nth 1 the map's second record is returned.
        if (id == map && nth-- == 0) return s.U16(at + 2);
    }
    return -1;
}

// Adds the current map's zones in front of the given list, so they end up in reverse table order.
// The list must be null or valid on entry; FreeEncounterZones leaves it null. If memory runs out,
// the zones linked so far remain.
void BuildEncounterZones(EncounterZone** list)
{
    if (!list) return;
    ByteView s = SectionView(7);
    for (size_t at = 0; s.Has(at, 14); at += 14) {
        uint16_t id = s.U16(at);
        if (id == 0xFFFF) break;
        if (id != (uint16_t)CurrentMap) continue;
        EncounterZone* z = (EncounterZone*)MEM_ALLOC(sizeof(EncounterZone));
        if (!z) return;
        z->left = s.U16(at + 2);
        z->top = s.U16(at + 4);
        z->right = s.U16(at + 6);
        z->bottom = s.U16(at + 8);
        // This offset counts from the block's start and is what EncounterCount and EncounterValue
        // expect.
        z->listOffset = s.U32(at + 10);
        z->next = *list;
        *list = z;
    }
}

void FreeEncounterZones(EncounterZone** list)
{
    if (!list) return;
    while (*list) {
        // The link has to be read before its zone is freed.
        EncounterZone* next = (*list)->next;
        MEM_FREE(*list);
        *list = next;
    }
}

int EncounterCount(uint32_t listOffset)
{
    ByteView b = RoleBlockView();
    if (!b.Has(listOffset, 2)) return 0;
    uint16_t n = b.U16(listOffset);
    // The list is a count word followed by that many words. A count that would run past the block
    // is treated as an empty list.
    return b.Has((size_t)listOffset + 2, 2u * n) ? n : 0;
}

int EncounterValue(uint32_t listOffset, int i, uint16_t* value)
{
    if (i < 0 || i >= EncounterCount(listOffset)) return 0;
    if (value) *value = RoleBlockView().U16((size_t)listOffset + 2 + 2u * i);
    return 1;
}

int RespawnPosition(int map, int16_t* out)
{
    ByteView s = SectionView(8);
    size_t at = 0;
    // A single 0xFFFF closes each map's list, so the whole table needs a four-byte mark to end it.
    while (s.Has(at, 4) && s.U32(at) != 0xFFFFFFFFu) {
        uint16_t id = s.U16(at);
        size_t words = at + 2, end = words;
        while (s.Has(end, 2) && s.U16(end) != 0xFFFF) end += 2;
        if (!s.Has(end, 2)) return 0;
        if (id == map) {
            size_t count = (end - words) / 2;
            if (count & 1) MessageBox(MainWindow, "迸出資料有問題 位置不完整", "2k", MB_OK);
            // A list without a pair has nothing to pick.
            if (count < 2 || !out) return 0;
            // Picks one pair at random. Five words make two pairs, so r is 0 or 1, and r = 1 reads
            // the third and fourth words; the fifth is never used.
            size_t r = (size_t)rand() % (count / 2);
            out[0] = (int16_t)s.U16(words + 4 * r);
            out[1] = (int16_t)s.U16(words + 4 * r + 2);
            return 1;
        }
        at = end + 2;
    }
    return 0;
}

void FreeBattleGroups()
{
    MEM_FREE(BattleGroups);
    BattleGroups = nullptr;
    BattleGroupWords = 0;
}

void BuildBattleGroups()
{
    FreeBattleGroups();
    ByteView s = SectionView(18);
    uint32_t n = 0;
    while (s.Has(2u * n, 2) && s.U16(2u * n) != 0xFFFF) ++n;
    // The first word holds the number of groups, so the copy needs more room than the source. For
    // 24 source words, 40 are allocated and zeroed.
    BattleGroupWords = n + 16;
    BattleGroups = (uint16_t*)MEM_ALLOC_ZERO(BattleGroupWords * 2);
    if (!BattleGroups) {
        BattleGroupWords = 0;
        return;
    }
    BattleGroups[0] = (uint16_t)(n / 8);
    if (n % 8) {
        ErrorBox("戰鬥機率讀取", "設定數質量必須是 8 的倍數");
        return;
    }
    for (uint32_t g = 0; g < n / 8; ++g) {
        if (s.U16(16u * g) == 0xFFFF) break;
        // Group g starts at word 1 + 8 * g, after the count: group 2 fills words 17 to 24.
        for (int w = 0; w < 8; ++w) BattleGroups[1 + 8 * g + w] = s.U16(16u * g + 2u * w);
    }
}

// ---- Path databases ---------------------------------------------------------------------

int PathFileOf(int p, int* file, int* entry)
{
    int f = 0, e = 0;
    if (p >= 1 && p <= 2000) {
        f = 1;
        e = p;
    } else if (p > 2000) {
        // Entries run from 1 to 300, so a remainder of 0 is the last entry of the file before.
        // Path 2300 gives file 2, entry 300; path 2301 gives file 3, entry 1.
        int q = (p - 2000) / 300;
        e = (p - 2000) % 300;
        if (e == 0) {
            e = 300;
            if (q > 0) --q;
        }
        f = q + 2;
    }
    // Numbers past the last file name no entry.
    if (f < 1 || f > kPathFileCount) return 0;
    if (file) *file = f;
    if (entry) *entry = e;
    return 1;
}

uint16_t PathWordAt(int file, uint32_t pathOffset)
{
    if (file < 1 || file > kPathFileCount) return 0;
    ByteView v{PathView[file - 1], PathViewSize[file - 1]};
    return v.U16((size_t)kBlockStart + pathOffset);
}

uint32_t PathScriptOffset(int path)
{
    int f = 0, e = 0;
    if (!PathFileOf(path, &f, &e) || e > PathEntries(f)) return 0;
    ByteView v{PathView[f - 1], PathViewSize[f - 1]};
    // The offsets stand at the start of the data, 4 bytes each, so entry 5 is at byte 532 of the
    // file.
    uint32_t off = v.U32(kBlockStart + 4u * e);
    // Offset 0 is "no script"; the script needs at least one whole word.
    if (off == 0 || !v.Has((size_t)kBlockStart + off, 2)) return 0;
    return off;
}

const uint8_t* PathScript(int path, uint32_t* bytes)
{
    if (bytes) *bytes = 0;
    uint32_t off = PathScriptOffset(path);
    if (!off) return nullptr;
    int f = 1, e = 0;
    // The result can be ignored, because PathScriptOffset has already accepted this number.
    PathFileOf(path, &f, &e);
    size_t at = (size_t)kBlockStart + off;
    // This is the distance to the end of the file view, not the script's own length.
    if (bytes) *bytes = (uint32_t)(PathViewSize[f - 1] - at);
    return PathView[f - 1] + at;
}

// Clears the views along with the handles, so no pointer into a closed file is kept. The role
// block is separate memory and stays until FreeRoleDataBlock.
void CloseDataBases()
{
    for (int i = 0; i < kPathFileCount; ++i) {
        PathHandle[i].Close();
        PathView[i] = nullptr;
        PathViewSize[i] = 0;
    }
    RoleHandle.Close();
}

int OpenDataBases()
{
    char path[PATH_CAPACITY + 32];
    DbPath(path, sizeof path, "maps.dat");
    // Closing first lets the function be called again while files are open.
    RoleHandle.Close();
    // A file without a block is as good as missing.
    if (!RoleHandle.Open(path, OPEN_EXISTING, GENERIC_READ) || RoleHandle.Size() <= (int32_t)kBlockStart) {
        RoleHandle.Close();
        ErrorBox("ZRN3", "RoleDataBase init Failed.");
        // SendMessage returns only after the window has handled the message, so its shutdown work
        // runs before this function ends.
        SendMessage(MainWindow, WM_DESTROY, 0, 0);
        return 0;
    }
    for (int n = 1; n <= kPathFileCount; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "path%d.dat", n);
        DbPath(path, sizeof path, name);
        cFile& f = PathHandle[n - 1];
        f.Close();
        PathView[n - 1] = nullptr;
        PathViewSize[n - 1] = 0;
        // A path file that cannot be opened ends the start-up, while one that opens but cannot be
        // mapped is only logged below.
        if (!f.Open(path, OPEN_EXISTING, GENERIC_READ)) {
            ErrorBox("ZRN3", "PathDataBase init Failed.");
            SendMessage(MainWindow, WM_DESTROY, 0, 0);
            return 0;
        }
        // An empty file cannot be mapped; its paths then have no scripts.
        if (f.CreateMapping()) {
            PathView[n - 1] = f.MapView(0, 0);
            // The size is asked for only once a view exists, so a null view always goes with size
            // 0.
            PathViewSize[n - 1] = PathView[n - 1] ? f.ViewSize() : 0;
        }
        if (!PathView[n - 1]) DebugLog("OpenDataBases ,path%d.dat can't map:%s", n, f.LastError());
    }
    return 0;
}
