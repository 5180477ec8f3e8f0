// The role database "maps.dat" and the ten path databases "path%d.dat":
// opening, the sections of the database block and the look-ups on them.
//
// Every read from the block or a path view goes through the checked readers
// below; a damaged file makes a look-up fail, never read outside its bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include "map/map.h"

// ---- Checked little-endian reads ----------------------------------------------------

struct ByteView {
    const uint8_t* data = nullptr;
    size_t size = 0;

    bool Has(size_t offset, size_t bytes) const { return data && offset <= size && bytes <= size - offset; }
    uint8_t U8(size_t at) const { return Has(at, 1) ? data[at] : 0; }
    uint16_t U16(size_t at) const { return Has(at, 2) ? (uint16_t)(data[at] | data[at + 1] << 8) : 0; }
    uint32_t U32(size_t at) const
    {
        return Has(at, 4) ? (uint32_t)data[at] | (uint32_t)data[at + 1] << 8 | (uint32_t)data[at + 2] << 16 |
                                (uint32_t)data[at + 3] << 24
                          : 0;
    }
};

inline uint16_t LoadLe16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t LoadLe32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void StoreLe16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// ---- RoleRecord: 26 bytes, saved byte-exact with every game ---------------------------

constexpr int kRoleRecordSize = 26;

// Offsets of the u16 fields.
enum RoleRecordField : int {
    ROLE_MAP = 0,   // 0xFFFF ends the table
    ROLE_GUID = 2,
    ROLE_ACT = 4,
    ROLE_QQ = 6,
    ROLE_DIR = 8,
    ROLE_CELL_X = 10,
    ROLE_CELL_Y = 12,
    ROLE_TALK = 14,
    ROLE_PATH = 16,
    ROLE_PATH_POS = 18,
    ROLE_FLAGS = 20,
};

inline uint16_t RoleRecordWord(const uint8_t* rec, RoleRecordField f) { return LoadLe16(rec + f); }
inline void SetRoleRecordWord(uint8_t* rec, RoleRecordField f, uint16_t v) { StoreLe16(rec + f, v); }
inline uint8_t RoleRecordValue(const uint8_t* rec, int which) { return rec[which == 2 ? 23 : 22]; }
inline void SetRoleRecordValue(uint8_t* rec, int which, uint8_t v) { rec[which == 2 ? 23 : 22] = v; }
// A signed byte: negative waits are kept as they are stored.
inline int RoleRecordRespawnWait(const uint8_t* rec) { return rec[24] < 0x80 ? rec[24] : rec[24] - 0x100; }
inline void SetRoleRecordRespawnWait(uint8_t* rec, int8_t v) { rec[24] = (uint8_t)v; }
inline uint8_t RoleRecordRespawnCounter(const uint8_t* rec) { return rec[25]; }   // bit 7: away
inline void SetRoleRecordRespawnCounter(uint8_t* rec, uint8_t v) { rec[25] = v; }

extern uint32_t RoleTableBytes;   // 26 x the records before the end mark
// Record i of the in-memory role table, or null past its end.
uint8_t* RoleRecordAt(int index);
int RoleRecordCount();

// ---- Database block -----------------------------------------------------------------

// Section k of the block (null when its offset lies outside); *bytes gets the
// bytes from there to the end of the block.
const uint8_t* RoleSection(int k, uint32_t* bytes);
ByteView RoleBlockView();

// Reads "maps.dat" from offset 512 into RoleDataBlock (replacing the old one),
// finds the role table (the battle groups are built by Init). 0 when the file is not open
// or holds no block; the old block is then gone and the look-ups fail.
int LoadRoleDataBlock();
void FreeRoleDataBlock();

// The file's sections, parsed.
struct MapEntry {
    uint16_t map, code, flags, word6, animPeriod, battleGroup, extra;
};
struct StartRecord {
    uint16_t map, cellX, cellY, act, qq, dir, heroGuid, openingTalk;
};
struct MapMusicEntry {
    uint16_t map, track1, track2, loop;
};

int FindMapEntry(int map, MapEntry* out);
int ReadStartRecord(StartRecord* out);
int FindMapMusic(int map, MapMusicEntry* out);
// Rewrites the first music entry of a map in the loaded block; 0 when it has none.
int SetMapMusic(int map, uint16_t track1, uint16_t track2, uint16_t loop);
// The file name of track n, or "" when track n is not in the table.
const char* GetMusicName(int n);
// The name of a map up to its "%Q", NUL-ended, at most size - 1 bytes; 1, or 0
// (buffer "") when the map has no name record.
int GetMapName(int map, char* buffer, size_t size = 32);
// Copies party template i (0..3) field by field into a 60-byte party record.
int CopyPartyTemplate(int i, uint8_t* dest60);
int LoadRoleSound(int slot);
// The story flag of the nth first-visit record of a map, or -1.
int FirstVisitFlag(int map, int nth = 0);

// Encounter zones of the current map (section 7).
struct EncounterZone {
    uint32_t left, top, right, bottom;   // cells, inclusive
    uint32_t listOffset;                 // block offset of {u16 n, n x u16}
    EncounterZone* next;
};
extern EncounterZone* EncounterAreas;
void BuildEncounterZones(EncounterZone** list);
void FreeEncounterZones(EncounterZone** list);
// Number of values in the encounter list at a block offset, 0 when it does
// not fit in the block; value i of it through *value.
int EncounterCount(uint32_t listOffset);
int EncounterValue(uint32_t listOffset, int i, uint16_t* value);

// Picks a respawn cell of the map; 1 when out[0], out[1] were set.
int RespawnPosition(int map, int16_t* out);

// Battle-probability groups: word 0 the number of groups, groups of eight
// words from word 1.
extern uint16_t* BattleGroups;
extern uint32_t BattleGroupWords;   // words allocated
void BuildBattleGroups();
void FreeBattleGroups();

// ---- Path databases -------------------------------------------------------------------

extern const uint8_t* PathView[kPathFileCount];
extern uint32_t PathViewSize[kPathFileCount];

// Path number to file (1..10) and entry; 0 when the number names no entry.
int PathFileOf(int path, int* file, int* entry);
// The path offset of a path's script (its entry in the offset table); 0 when
// the path has none or it lies outside the file.
uint32_t PathScriptOffset(int path);
// The script of a path as bytes of its mapped file from its first word to the
// end of the file; null when it has none.
const uint8_t* PathScript(int path, uint32_t* bytes);
// Word w of a path file at a path offset (0 outside the file).
uint16_t PathWordAt(int file, uint32_t pathOffset);

int OpenDataBases();
void CloseDataBases();
