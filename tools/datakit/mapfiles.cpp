/*
 * Builds each map-side file as a byte vector in memory and writes it only once the whole image is
 * complete. Offsets are known only after the data is laid down, so the builders reserve zeroed
 * slots, append the data and patch the slots afterwards; the order of appends therefore decides
 * the layout. For an archive, control runs from WriteLmf through LmfBytes to MapRecordBytes, which
 * calls PackTileSet for the tile image, and an empty vector carries a failure back up so that no
 * file is written. Path scripts are first sorted into their file and entry by PathNumberToEntry.
 * The cache index is also read back here, in the same 16-byte entries it is written in.
 */
#include "datakit/mapfiles.h"
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include "datakit/bytes.h"

namespace datakit {

namespace {

// Writes exactly count words: a short or empty vector is filled up with zeros and extra words are
// dropped. This is how a MapDef with empty cells or tiles still yields a full grid.
std::vector<uint8_t> Words32(const std::vector<uint32_t>& w, size_t count)
{
    Bytes b;
    for (size_t i = 0; i < count; ++i) b.u32(i < w.size() ? w[i] : 0);
    return b.data;
}

}   // namespace

// The tile set's blocks: each unpacks to at most B bytes and is packed to no
// more than B + B / 1024 bytes, the most the engine reads of a block. A block
// that packs larger (noise) is split in two at a pixel boundary until it fits,
// so the head holds more, shorter blocks; false when the head's 126 pairs
// cannot hold them all.
bool PackTileSet(const std::vector<uint8_t>& image, uint32_t b, std::vector<std::vector<uint8_t>>* out)
{
    // On a false return the list may already hold some blocks, so callers must not use it then.
    out->clear();
    if (b == 0 || image.empty()) return false;
    // For B = 65536 this gives 65600 bytes.
    const size_t limit = (size_t)b + b / 1024;
    // Pieces still to pack, the next one last.
    std::vector<std::pair<size_t, size_t>> todo;
    // Pushes the pieces from the end of the image to its start, so that the stack hands them out
    // front first. 150000 bytes with B = 65536 give starts 131072 (18928 bytes), 65536 and 0. The
    // break at 0 comes before the subtraction, which would wrap the unsigned offset.
    for (size_t from = (image.size() - 1) / b * b;; from -= b) {
        todo.push_back({from, std::min(image.size() - from, (size_t)b)});
        if (from == 0) break;
    }
    while (!todo.empty()) {
        auto [from, len] = todo.back();
        todo.pop_back();
        std::vector<uint8_t> p = LzoPacked(
            std::vector<uint8_t>(image.begin() + (std::ptrdiff_t)from, image.begin() + (std::ptrdiff_t)(from + len)));
        if (p.empty()) return false;
        if (p.size() <= limit) {
            // Tested before the push, so block 126 is still accepted and a 127th fails the whole
            // set.
            if (out->size() >= (size_t)kTileSetPairs) return false;
            out->push_back(std::move(p));
            continue;
        }
        // Rounded down to an even count because a pixel takes two bytes; a piece of 2 or 3 bytes
        // gives 0 and cannot be split further.
        size_t half = len / 2 & ~(size_t)1;
        if (half == 0) return false;
        // The second half goes in first, so the first half is popped next and the output blocks
        // stay in image order.
        todo.push_back({from + half, len - half});
        todo.push_back({from, half});
    }
    return true;
}

// ---- "maps.dat" ----------------------------------------------------------------------

std::vector<uint8_t> MapsDatBytes(const MapsDat& m, std::vector<uint32_t>* sectionOffsets)
{
    // The block starts with 26 offset slots (104 bytes), filled at the end. All offsets in it
    // count from the block's start, not from the file's, and a section number that is never begun
    // keeps offset 0.
    Bytes blk;
    blk.zeros(26 * 4);
    std::vector<uint32_t> off(26, 0);
    auto begin = [&](int k) { off[k] = (uint32_t)blk.size(); };

    begin(1);
    for (const RoleRec& r : m.roles) {
        for (uint16_t w : {r.map, r.guid, r.act, r.qq, r.dir, r.cellX, r.cellY, r.talk, r.path, r.pathPos, r.flags})
            blk.u16(w);
        blk.u8(r.value1);
        blk.u8(r.value2);
        blk.u8((uint8_t)r.respawnWait);
        blk.u8(r.respawnCounter);
    }
    // The end mark fills a whole role record: 2 + 24 bytes, the same 26 as eleven words and four
    // bytes above.
    blk.u16(0xFFFF);
    blk.zeros(24);

    // Music: the directory, the track table, names, the list and the table.
    begin(2);
    // Two words: the offset of the track table and the offset of the list head.
    size_t dir = blk.size();
    blk.zeros(8);
    size_t trackTable = blk.size();
    blk.put32(dir, (uint32_t)trackTable);
    blk.zeros(4 * m.tracks.size());
    for (size_t n = 0; n < m.tracks.size(); ++n) {
        // A table slot points at the four zero bytes before the name, not at the name itself.
        blk.put32(trackTable + 4 * n, (uint32_t)blk.size());
        blk.zeros(4);
        blk.str(m.tracks[n]);
        blk.u8(0);
    }
    size_t list = blk.size();
    blk.put32(dir + 4, (uint32_t)list);
    // The list head is 8 bytes long, so list + 8 is the first music record right behind it.
    blk.u32((uint32_t)(list + 8));
    blk.u32(0);
    for (const MapMusicRec& e : m.music) {
        blk.u16(e.map);
        blk.u16(e.track1);
        blk.u16(e.track2);
        blk.u16(e.loop);
    }
    // One all-zero record of the same 8 bytes closes the table.
    blk.zeros(8);

    begin(3);
    for (const MapEntryRec& e : m.maps)
        for (uint16_t w : {e.map, e.code, e.flags, e.word6, e.animPeriod, e.battleGroup, e.extra}) blk.u16(w);
    // Again a full record: 2 + 12 bytes match the seven words of a map entry.
    blk.u16(0xFFFF);
    blk.zeros(12);

    begin(4);
    const StartRec& s = m.start;
    for (uint16_t w : {s.map, s.cellX, s.cellY, s.act, s.qq, s.dir, s.heroGuid, s.openingTalk}) blk.u16(w);

    begin(6);
    // Copied at whatever length the vector has, with no count or end mark; the default is 208
    // bytes.
    blk.raw(m.party.data(), m.party.size());

    // Encounter lists first, then the zone records that point at them.
    std::vector<uint32_t> lists;
    // These lists lie before the start noted for section 7, so its offset leads straight to the
    // zone records. Each list is a count followed by its values, and its position is kept for the
    // record of the same index.
    for (const EncounterRec& e : m.encounters) {
        lists.push_back((uint32_t)blk.size());
        blk.u16((uint16_t)e.values.size());
        for (uint16_t v : e.values) blk.u16(v);
    }
    begin(7);
    for (size_t i = 0; i < m.encounters.size(); ++i) {
        const EncounterRec& e = m.encounters[i];
        for (uint16_t w : {e.map, e.left, e.top, e.right, e.bottom}) blk.u16(w);
        blk.u32(lists[i]);
    }
    blk.u16(0xFFFF);
    blk.zeros(12);

    begin(8);
    // Each list ends at its own 0xFFFF, so a coordinate of -1 would have the same bytes as the end
    // mark. An empty list is just the map number and the mark.
    for (const RespawnRec& r : m.respawns) {
        blk.u16(r.map);
        for (int16_t w : r.words) blk.u16((uint16_t)w);
        blk.u16(0xFFFF);
    }
    blk.u32(0xFFFFFFFFu);

    begin(18);
    for (uint16_t w : m.battleWords) blk.u16(w);
    blk.u16(0xFFFF);

    begin(20);
    // Names are written as they are, without a length; "%Q" is the only thing that ends one.
    for (const MapNameRec& n : m.names) {
        blk.u16(n.map);
        blk.str(n.name);
        blk.str("%Q");
    }
    blk.u16(0xFFFF);

    begin(21);
    for (const RoleSoundRec& r : m.sounds) {
        blk.u16((uint16_t)r.guid);
        blk.u16(r.effect);
        blk.u16(r.interval);
    }
    blk.zeros(6);

    begin(25);
    for (const FirstVisitRec& v : m.visits) {
        blk.u16(v.map);
        blk.u16(v.flag);
    }
    blk.zeros(4);

    // Only now are all section starts known. With the 512-byte head in front, the roles at block
    // offset 104 lie at file position 616.
    for (int k = 0; k < 26; ++k) blk.put32(4 * k, off[k]);
    if (sectionOffsets) *sectionOffsets = off;
    Bytes file;
    file.zeros(512);
    file.raw(blk.data.data(), blk.size());
    return file.data;
}

MapsDat RichMapsDat()
{
    MapsDat m;
    m.roles = {
        RoleRec{.guid = 1, .act = 5, .cellX = 10, .cellY = 10},
        RoleRec{.guid = 100,
                .cellX = 14,
                .cellY = 10,
                .talk = 2,
                .flags = 0xE000,
                .value1 = 7,
                .value2 = 9,
                .respawnWait = -3,
                .respawnCounter = 0x85},
        RoleRec{.guid = 101, .cellX = 10, .cellY = 12, .path = 1, .flags = 0x9000},
    };
    m.tracks = {"m0.mp3", "town.mp3"};
    m.music = {{1, 1, 0, 2}, {2, 0, 1, 1}};
    m.maps = {{1, 1, 0, 0x0004, 8, 0, 0}, {2, 7, 0x10, 0x1238, 0, 1, 0x8000}};
    m.start = {1, 10, 10, 5, 0, 1, 1, 1};
    // Bytes 1 to 208, all different, so a shifted or lost byte shows up.
    for (size_t i = 0; i < m.party.size(); ++i) m.party[i] = (uint8_t)(i + 1);
    m.encounters = {{1, 0, 0, 5, 5, {3, 4, 5}}, {2, 1, 1, 2, 2, {9}}, {1, 6, 6, 9, 9, {8}}};
    // Covers a plain pair, a negative coordinate, an odd count and an empty list.
    m.respawns = {{1, {3, 4}}, {2, {1, 2, 5, -6}}, {3, {7}}, {4, {}}};
    m.battleWords = {10, 50, 20, 60, 30, 70, 40, 80, 1, 2, 3, 4, 5, 6, 7, 8};
    m.names = {{1, "Test"}, {3, std::string(40, 'n')}, {2, "A%QB"}};
    m.sounds = {{100, 33, 12}};
    m.visits = {{1, 500}, {2, 501}, {1, 502}};
    return m;
}

bool WriteMapsDat(const std::string& path, const MapsDat& m) { return WriteFile(path, MapsDatBytes(m)); }

// ---- "path%d.dat" ----------------------------------------------------------------------

std::vector<uint8_t> PathFileBytes(int file, const std::map<int, std::vector<uint16_t>>& scripts)
{
    // One slot more than there are entries, so that entry numbers, which start at 1, index the
    // table directly; slot 0 stays zero.
    const int entries = (file == 1 ? 2000 : 300) + 1;
    Bytes b;
    b.zeros(512);
    b.zeros(4u * entries);
    for (const auto& [entry, words] : scripts) {
        // Entries outside the table are skipped without an error, and entries with no script keep
        // offset 0.
        if (entry < 1 || entry >= entries) continue;
        // Offsets count from the end of the 512-byte head: the first script of file 1 gets 2001 *
        // 4 = 8004. The words follow as given, so a script must bring its own end code.
        b.put32(512 + 4u * entry, (uint32_t)(b.size() - 512));
        for (uint16_t w : words) b.u16(w);
    }
    return b.data;
}

// File 1 takes paths 1 to 2000 and files 2 to 10 take 300 each, which makes 4700 the last valid
// path. Both outputs are set to "none" first, so the early returns need not touch them.
void PathNumberToEntry(int p, int* file, int* entry)
{
    *file = -1;
    *entry = 0;
    if (p >= 1 && p <= 2000) {
        *file = 1;
        *entry = p;
        return;
    }
    if (p <= 2000) return;
    // A remainder of 0 is the last entry of the file before: 2300 gives q = 1, e = 0 and becomes
    // file 2, entry 300, while 2301 is file 3, entry 1.
    int q = (p - 2000) / 300, e = (p - 2000) % 300;
    if (e == 0) {
        e = 300;
        if (q > 0) --q;
    }
    if (q + 2 > 10) return;
    *file = q + 2;
    *entry = e;
}

bool WritePathFiles(const std::string& folder, const std::map<int, std::vector<uint16_t>>& byPath)
{
    std::map<int, std::map<int, std::vector<uint16_t>>> files;
    for (const auto& [p, words] : byPath) {
        int f, e;
        PathNumberToEntry(p, &f, &e);
        // Path numbers that belong to no file are dropped here.
        if (f > 0) files[f][e] = words;
    }
    for (int f = 1; f <= 10; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "/path%d.dat", f);
        // Indexing creates an empty map for a file without scripts, so all ten files are written,
        // some with only a zero offset table. The first failed write stops the loop and leaves the
        // earlier files in place.
        if (!WriteFile(folder + name, PathFileBytes(f, files[f]))) return false;
    }
    return true;
}

// ---- Map archives -------------------------------------------------------------------------

std::vector<uint8_t> TileSet16(int tiles, uint32_t seed)
{
    Bytes b;
    for (int t = 0; t < tiles; ++t) {
        // Three 5-bit channels derived from the tile number and seed; tile 0 with seed 1 gives
        // 0x0425. The loop below flips the lowest bit on every other of the 256 pixels, so that
        // tile alternates 0x0425 and 0x0424 and takes 512 bytes.
        uint16_t c = (uint16_t)(((t * 7 + seed) & 31) << 10 | ((t * 3 + seed) & 31) << 5 | ((t + seed * 5) & 31));
        for (int i = 0; i < 256; ++i) b.u16((uint16_t)(c ^ (i & 1)));
    }
    return b.data;
}

std::vector<uint8_t> RowScaleSection(uint32_t type, const std::vector<uint32_t>& entries)
{
    Bytes b;
    b.u32(type);
    b.u32((uint32_t)entries.size());
    // Fills the section's head up to 16 bytes before the entries.
    b.zeros(8);
    for (uint32_t e : entries) b.u32(e);
    return b.data;
}

std::vector<uint8_t> ZoneScaleSection(const std::vector<int16_t>& scales, const std::vector<uint8_t>& zoneMap)
{
    Bytes b;
    // The table always has 256 words: missing scales become 1024 and any beyond 256 are dropped.
    for (int i = 0; i < 256; ++i) b.u16((uint16_t)(i < (int)scales.size() ? scales[i] : 1024));
    b.raw(zoneMap.data(), zoneMap.size());
    return b.data;
}

// Offsets stored in the record count from the record's start, so it can be placed anywhere in an
// archive. Header fields are patched as each part is appended; an optional part that is absent
// leaves its fields zero.
std::vector<uint8_t> MapRecordBytes(const MapDef& m, uint32_t* imageOffsetOut)
{
    Bytes r;
    r.zeros(1028);   // magic + the 1,024-byte header
    // Low byte first, the two values spell "MSF2" and "MSF3".
    r.put32(0, m.oldMagic ? 0x3246534Du : 0x3346534Du);
    r.put16(260, m.width);
    r.put16(262, m.height);
    r.put16(264, m.bpp);
    r.put16(266, m.headerWord);
    r.put16(268, m.frames);
    r.put16(272, m.style);
    // Tile layers from +280, then the 4 bytes that are read with them.
    const size_t cells = (size_t)m.width * m.height;
    std::vector<uint8_t> layerBytes = Words32(m.tiles, cells * m.frames);
    // Cuts the reserved header back so that the tile layers begin at 280, inside it. A 48 x 36 map
    // with one frame runs to 7196 with the extra 4 bytes; a small map is padded up to 1028 again.
    // The fields patched later all lie below 280, so they never hit tile data.
    r.data.resize(280);
    r.raw(layerBytes.data(), layerBytes.size());
    r.zeros(4);
    if (r.size() < 1028) r.zeros(1028 - r.size());

    // The offset must be noted before the bytes are appended. The size is the stored one, which
    // for packed data is the packed size.
    auto section = [&](uint32_t offField, uint32_t sizeField, const std::vector<uint8_t>& bytes) {
        r.put32(offField, (uint32_t)r.size());
        r.put32(sizeField, (uint32_t)bytes.size());
        r.raw(bytes.data(), bytes.size());
    };
    section(12, 16, LzoPacked(Words32(m.cells, cells)));

    Bytes zones;
    zones.u32((uint32_t)m.zones.size());
    for (const ZoneDef& z : m.zones) {
        zones.u32(z.zone);
        zones.u32(z.talk);
        zones.u32(z.mouseFlag);
        zones.u32(z.blockFlag);
        // Cut to 31 bytes so that the 32-byte name field keeps at least one zero at its end; a
        // zone record is 48 bytes in all.
        std::string name = z.name.substr(0, 31);
        zones.str(name);
        zones.zeros(32 - name.size());
    }
    section(20, 24, zones.data);

    // Picture data first, so that the table knows its offsets.
    std::vector<uint32_t> picOff, picPacked;
    for (const PictureDef& p : m.pictures) {
        // Animated entries go in raw, and their packed and unpacked sizes in the table are then
        // equal.
        std::vector<uint8_t> data = (p.flags & 0x100) ? p.data : LzoPacked(p.data);
        picOff.push_back((uint32_t)r.size());
        picPacked.push_back((uint32_t)data.size());
        r.raw(data.data(), data.size());
    }
    Bytes pics;
    pics.u16((uint16_t)m.pictures.size());
    // Brings the head to 8 bytes; the table entries after it are 16 bytes each.
    pics.zeros(6);
    for (size_t i = 0; i < m.pictures.size(); ++i) {
        pics.u32(picOff[i]);
        pics.u32(picPacked[i]);
        pics.u32((uint32_t)m.pictures[i].data.size());
        pics.u16(m.pictures[i].index);
        pics.u16(m.pictures[i].flags);
    }
    section(28, 32, pics.data);

    Bytes objs;
    objs.u16((uint16_t)m.objects.size());
    objs.zeros(6);
    for (const ObjectDef& o : m.objects) {
        objs.u16(o.picture);
        objs.u16(o.x);
        objs.u16(o.top);
        objs.u16(0);
        objs.u16(o.base);
        objs.u16(o.flags);
        objs.u32(0);
    }
    section(36, 40, objs.data);

    if (!m.backdrops.empty()) {
        std::vector<uint32_t> off, packed;
        for (const BackdropDef& b : m.backdrops) {
            std::vector<uint8_t> data = LzoPacked(b.picture);
            off.push_back((uint32_t)r.size());
            packed.push_back((uint32_t)data.size());
            r.raw(data.data(), data.size());
        }
        Bytes bl;
        bl.u16((uint16_t)m.backdrops.size());
        bl.zeros(6);
        for (size_t i = 0; i < m.backdrops.size(); ++i) {
            const BackdropDef& b = m.backdrops[i];
            bl.u32(off[i]);
            bl.u32(packed[i]);
            bl.u32((uint32_t)b.picture.size());
            bl.u16(b.flags);
            bl.u8(b.left);
            bl.u8(b.top);
            bl.u8(b.right);
            bl.u8(b.bottom);
            bl.zeros(6);
        }
        section(44, 48, bl.data);
    }

    uint32_t imageOffset = 0;
    if (!m.tileImage.empty()) {
        // A block size of 0 falls back to the default, since PackTileSet refuses 0.
        const uint32_t b = m.blockBytes ? m.blockBytes : 65536;
        std::vector<std::vector<uint8_t>> packed;
        if (!PackTileSet(m.tileImage, b, &packed)) {
            std::fprintf(stderr, "datakit: map %u: the tile set of %zu bytes does not fit %d blocks of %u bytes\n",
                         m.code, m.tileImage.size(), kTileSetPairs, b);
            return {};
        }
        imageOffset = (uint32_t)r.size();
        r.put32(60, imageOffset);
        // The image head: 16 bytes and 126 pairs of 8 bytes make exactly 1024, which is where the
        // limit on blocks comes from.
        r.zeros(1024);
        r.put32(imageOffset + 4, b);
        r.put32(imageOffset + 8, (uint32_t)m.tileImage.size());
        for (size_t k = 0; k < packed.size(); ++k) {
            // Block offsets also count from the record's start, not from the image head.
            r.put32(imageOffset + 16 + 8 * k, (uint32_t)r.size());
            r.put32(imageOffset + 20 + 8 * k, (uint32_t)packed[k].size());
            r.raw(packed[k].data(), packed[k].size());
        }
    }
    if (!m.zoneScale.empty()) {
        // An 8-byte head with the unpacked size stays unpacked in front of the data, and the
        // section size at 72 includes it.
        Bytes z;
        z.u32(0);
        z.u32((uint32_t)m.zoneScale.size());
        std::vector<uint8_t> p = LzoPacked(m.zoneScale);
        z.raw(p.data(), p.size());
        section(68, 72, z.data);
    }
    if (!m.rowScale.empty()) {
        // The row section has no such head; its unpacked size goes into the record header instead.
        r.put32(84, (uint32_t)m.rowScale.size());
        section(76, 80, LzoPacked(m.rowScale));
    }
    if (imageOffsetOut) *imageOffsetOut = imageOffset;
    return r.data;
}

// The layout is cleared first and filled only on success, so after a failure it is empty.
std::vector<uint8_t> LmfBytes(const std::vector<MapDef>& maps, bool padByte, std::vector<RecordLayout>* layout)
{
    if (layout) layout->clear();
    Bytes f;
    f.zeros(16);   // D, then room
    std::vector<RecordLayout> at;
    for (const MapDef& m : maps) {
        RecordLayout l;
        l.record = (uint32_t)f.size();
        // The image offset is relative to this record; add the record's own offset for a file
        // position.
        std::vector<uint8_t> rec = MapRecordBytes(m, &l.imageOffset);
        if (rec.empty()) return {};
        f.raw(rec.data(), rec.size());
        at.push_back(l);
    }
    // The first word of the file points at the directory, which starts here. Its 16-byte entries
    // follow the order of maps.
    f.put32(0, (uint32_t)f.size());
    for (size_t i = 0; i < maps.size(); ++i) {
        f.u32(at[i].record);
        f.u32(0);
        f.u32(maps[i].code);
        f.u32(0);
    }
    if (padByte) f.u8(0);
    if (layout) *layout = at;
    return f.data;
}

bool WriteLmf(const std::string& path, const std::vector<MapDef>& maps, bool padByte)
{
    std::vector<uint8_t> bytes = LmfBytes(maps, padByte);
    // When a record cannot be built, an existing file at path is left alone.
    return !bytes.empty() && WriteFile(path, bytes);
}

MapDef SmallMap(uint32_t code)
{
    MapDef m;
    m.code = code;
    m.cells.assign((size_t)m.width * m.height, 0);
    m.tiles.assign((size_t)m.width * m.height, 0);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            uint32_t& c = m.cells[(size_t)y * m.width + x];
            // Bit 30 marks the wall cells, here the outermost ring.
            if (x == 0 || y == 0 || x == m.width - 1 || y == m.height - 1) c |= 0x40000000u;
            if (x >= 20 && x < 24 && y >= 5 && y < 8) c |= 1;   // zone 1
            // The low half cycles through tiles 0 to 3, matching the four tiles made below; a
            // larger range needs a larger tile set.
            m.tiles[(size_t)y * m.width + x] = (uint32_t)((x + y) % 4) | 0xABCD0000u;
        }
    m.zones.push_back({1, 2, 0, 0, "zone"});
    m.tileImage = TileSet16(4);
    return m;
}

// ---- "mcache.dat" -------------------------------------------------------------------------

std::vector<uint8_t> McacheBytes(const std::vector<CacheEntryRec>& entries)
{
    Bytes b;
    for (const CacheEntryRec& e : entries) {
        b.u32((uint32_t)e.code);
        b.u32(e.bytes);
        b.u32(e.age);
        b.u32(e.slot);
    }
    return b.data;
}

std::vector<CacheEntryRec> ParseMcache(const std::vector<uint8_t>& bytes)
{
    std::vector<CacheEntryRec> out;
    auto u32 = [&](size_t at) {
        return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16 |
               (uint32_t)bytes[at + 3] << 24;
    };
    // Only whole 16-byte entries are read, which also keeps the reads inside the vector: 33 bytes
    // give two entries and the last byte is ignored. The cast brings a code of -1 back unchanged.
    for (size_t at = 0; at + 16 <= bytes.size(); at += 16)
        out.push_back({(int32_t)u32(at), u32(at + 4), u32(at + 8), u32(at + 12)});
    return out;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out)
{
    std::ifstream in(path, std::ios::binary);
    // When the file cannot be opened, *out keeps its old contents; an empty file succeeds and
    // empties it.
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}   // namespace datakit
