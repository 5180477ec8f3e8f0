// Map-side files: the role database "maps.dat", the path databases
// "path%d.dat", the map archives (LMF with MSF3 records) and the image cache
// index "mcache.dat".
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datakit {

// ---- "maps.dat" ----------------------------------------------------------------------

struct RoleRec {
    uint16_t map = 1, guid = 0, act = 0, qq = 0, dir = 0, cellX = 0, cellY = 0, talk = 0, path = 0, pathPos = 0,
             flags = 0;
    uint8_t value1 = 0, value2 = 0;
    int8_t respawnWait = 0;
    uint8_t respawnCounter = 0;
};
// A role that stands on its cell and talks when addressed with confirm or a
// click, turning to the hero.
inline RoleRec StandingRole(uint16_t guid, uint16_t act, int x, int y, int talk, uint16_t dir = 1)
{
    RoleRec r;
    r.guid = guid;
    r.act = act;
    r.dir = dir;
    r.cellX = (uint16_t)x;
    r.cellY = (uint16_t)y;
    r.talk = (uint16_t)talk;
    r.flags = 0xD900;
    return r;
}
struct MapEntryRec {
    uint16_t map = 1, code = 1, flags = 0, word6 = 4, animPeriod = 8, battleGroup = 0, extra = 0;
};
struct StartRec {
    uint16_t map = 1, cellX = 10, cellY = 10, act = 0, qq = 0, dir = 1, heroGuid = 1, openingTalk = 1;
};
struct MapMusicRec {
    uint16_t map = 1, track1 = 0, track2 = 0, loop = 0;
};
struct EncounterRec {
    uint16_t map = 1, left = 0, top = 0, right = 0, bottom = 0;
    std::vector<uint16_t> values;
};
struct RespawnRec {
    uint16_t map = 1;
    std::vector<int16_t> words;   // x, y pairs (an odd count is a damaged list)
};
struct MapNameRec {
    uint16_t map = 1;
    std::string name;   // bytes before the "%Q" end code
};
struct RoleSoundRec {
    int16_t guid = 1;
    uint16_t effect = 1, interval = 10;
};
struct FirstVisitRec {
    uint16_t map = 1, flag = 0;
};

struct MapsDat {
    std::vector<RoleRec> roles;
    std::vector<std::string> tracks;   // track n = tracks[n]
    std::vector<MapMusicRec> music;
    std::vector<MapEntryRec> maps;
    StartRec start;
    std::vector<uint8_t> party = std::vector<uint8_t>(208, 0);
    std::vector<EncounterRec> encounters;
    std::vector<RespawnRec> respawns;
    std::vector<uint16_t> battleWords;   // without the 0xFFFF end
    std::vector<MapNameRec> names;
    std::vector<RoleSoundRec> sounds;
    std::vector<FirstVisitRec> visits;
};

// The file's bytes; *sectionOffsets (when given) receives the 26 block offsets.
std::vector<uint8_t> MapsDatBytes(const MapsDat& m, std::vector<uint32_t>* sectionOffsets = nullptr);
bool WriteMapsDat(const std::string& path, const MapsDat& m);
// A "maps.dat" with every section filled: three roles (the hero at 10,10; 100
// at 14,10 with talk 2, flags 0xE000, values 7 and 9, respawn words -3 and
// 0x85; 101 at 10,12 on path 1), two tracks, two maps, a start on map 1, a
// party template, encounters, respawns, battle words, names (one past the
// cap, one with "%Q" inside), a sound and visits.
MapsDat RichMapsDat();

// ---- "path%d.dat" ----------------------------------------------------------------------

// One path file: entry -> script words; 2001 (file 1) or 301 offsets.
std::vector<uint8_t> PathFileBytes(int file, const std::map<int, std::vector<uint16_t>>& scripts);
// All ten files in a folder; scripts by path number.
bool WritePathFiles(const std::string& folder, const std::map<int, std::vector<uint16_t>>& byPath);
// The file (1..10) and entry of a path number, -1 file for none.
void PathNumberToEntry(int path, int* file, int* entry);

// ---- Map archives -------------------------------------------------------------------------

struct ZoneDef {
    uint32_t zone = 1, talk = 0, mouseFlag = 0, blockFlag = 0;
    std::string name;
};
struct PictureDef {
    uint16_t index = 0, flags = 0;   // flags bit 8: animated
    std::vector<uint8_t> data;       // RleSprite (packed on write), or a 16-byte act descriptor (raw)
};
struct ObjectDef {
    uint16_t picture = 0, x = 0, top = 0, base = 0, flags = 0;
};
struct BackdropDef {
    std::vector<uint8_t> picture;   // RleSprite, packed on write
    uint16_t flags = 0;
    uint8_t left = 0, top = 0, right = 0, bottom = 0;
};

struct MapDef {
    uint32_t code = 1;
    uint16_t width = 48, height = 36, bpp = 16, frames = 1, style = 1, headerWord = 0;
    bool oldMagic = false;
    std::vector<uint32_t> cells;   // width x height (empty: zeros)
    std::vector<uint32_t> tiles;   // width x height x frames words (empty: zeros)
    std::vector<ZoneDef> zones;
    std::vector<PictureDef> pictures;
    std::vector<ObjectDef> objects;
    std::vector<BackdropDef> backdrops;
    std::vector<uint8_t> tileImage;   // unpacked tile set (stored form); empty: no image (offset 0)
    uint32_t blockBytes = 65536;      // B
    std::vector<uint8_t> zoneScale;   // unpacked zone section; empty: none
    std::vector<uint8_t> rowScale;    // unpacked row section; empty: none
};

// Where the parts of a record landed (offsets from its start).
struct RecordLayout {
    uint32_t record = 0;        // R, from the file start
    uint32_t imageOffset = 0;   // tile set image head
};

// Pairs of (offset, packed size) an image head holds.
constexpr int kTileSetPairs = 126;
// The tile set's packed blocks as the head lists them (blocks that pack too
// large for the reader are split); false when they need more than 126 pairs.
bool PackTileSet(const std::vector<uint8_t>& image, uint32_t blockBytes, std::vector<std::vector<uint8_t>>* out);

// A record; empty (with a message on stderr) when its tile set cannot be stored.
std::vector<uint8_t> MapRecordBytes(const MapDef& m, uint32_t* imageOffset = nullptr);
// An archive: records, then the directory at D, then one pad byte unless padByte is false.
// Empty when a record cannot be written.
std::vector<uint8_t> LmfBytes(const std::vector<MapDef>& maps, bool padByte = true,
                              std::vector<RecordLayout>* layout = nullptr);
bool WriteLmf(const std::string& path, const std::vector<MapDef>& maps, bool padByte = true);

// A 16-bit tile set of n tiles in stored 5-5-5 form, tile t filled with colour(t).
std::vector<uint8_t> TileSet16(int tiles, uint32_t seed = 1);
// Unpacked row section: type 2 with the given row scales (or type 1 with 256 zone words).
std::vector<uint8_t> RowScaleSection(uint32_t type, const std::vector<uint32_t>& entries);
// Unpacked zone section: 256 zone scales, then an 8-bit zone map picture.
std::vector<uint8_t> ZoneScaleSection(const std::vector<int16_t>& scales, const std::vector<uint8_t>& zoneMap);
// The small map the demo and the tests share: border walls, zone 1 in a block.
MapDef SmallMap(uint32_t code = 1);

// ---- "mcache.dat" -------------------------------------------------------------------------

struct CacheEntryRec {
    int32_t code = -1;
    uint32_t bytes = 0, age = 0, slot = 0;
};
std::vector<uint8_t> McacheBytes(const std::vector<CacheEntryRec>& entries);
std::vector<CacheEntryRec> ParseMcache(const std::vector<uint8_t>& bytes);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out);

}   // namespace datakit
