// Map archives "HUGE.lmf"/"HUGE2.lmf" and their "MSF3" map records: the
// directory search and LoadMap3, which makes a record the current map.
#pragma once
#include <cstdint>
#include "map/SaveDatas.h"

constexpr uint32_t kMsf3Magic = 0x3346534D;   // "MSF3"
constexpr int kMapPictures = 768;

// The fields of the current map beside gMap's (all zero after ResetMapData).
struct MapState {
    uint32_t bpp;          // 16, or 8 (paletted tile set)
    uint32_t headerWord;   // record word +266, kept
    uint32_t frames;       // tile animation frames, >= 1 once loaded
    uint32_t frame;        // current tile animation frame
    uint32_t style;        // MapStyle
    char name[32];
};
extern MapState gMapState;
extern uint16_t MapPictureFlags[kMapPictures];   // bit 8: animated

// Parallax backdrop of the current map.
struct MapBackdrop {
    void* picture;       // RleSprite, display layout (MemAlloc)
    uint16_t flagBits;   // bits 0-2 of the entry's flags
    uint16_t width, height;
    uint16_t left, top, right, bottom;   // map pixels
    uint16_t hFactor, vFactor;
    MapBackdrop* next;
};
extern MapBackdrop* MapBackdrops;
void FreeMapBackdrops();

// Event-zone node data: u32 talk, u32 mouse flag, u32 blocking flag, name[32].
uint32_t MapZoneTalk(const MapZone* z);   // low 15 bits of the talk word
uint32_t MapZoneMouseFlag(const MapZone* z);
uint32_t MapZoneBlockFlag(const MapZone* z);
const char* MapZoneName(const MapZone* z);
void FreeMapZones();

// The directory of an open archive: the record offset of a map code; 0 when
// it is not in the directory (or the directory is damaged).
int FindMapRecord(cFile& archive, uint32_t code, uint32_t* recordOffset);

// Number of tiles the mapped tile set holds (tile numbers at or past it are skipped).
uint32_t MapTileLimit();
// Tile of a cell in a frame, or -1 outside the map.
int MapTileAt(int frame, int column, int row);

int LoadMap3(int code);
void ResetMapData();
