// The map engine's records, globals and calls that the shell and the graphics use.
#pragma once
#include <cstdint>
#include "shell/File.h"

struct ActRecord;

constexpr int kRoleSlotCount = 4096;
constexpr int kPathFileCount = 10;

// One role placed on the current map. Holds pointers, so it is a plain struct
// sized by sizeof and never written to a file.
struct RoleSlot {
    RoleSlot* next;   // next role in the same scene row
    uint16_t x, y;    // map pixels, top-left of the footprint
    uint32_t* cell;   // CellGrid word of the footprint's top-left cell
    uint32_t flags;
    uint32_t talkOffset;
    uint32_t pathPosition;
    uint16_t pathNumber;
    uint16_t talkNumber;
    uint16_t talkPc;
    uint16_t wait;
    uint16_t guid;
    uint16_t hold;
    uint16_t xShift, yShift;
    uint32_t emitterTimer;
    uint16_t emitterSound;
    uint16_t textKind;
    char* text;
    int16_t respawnWait;
    uint16_t respawnCounter;
    ActRecord* overlayAct;
    ActRecord* act;
    uint16_t pictureMode;
    uint16_t pictureIndex;
    uint16_t pictureTop;
    uint16_t dialogState;   // 0 none, 1 or 2 while a dialogue box of the role is open
};

extern RoleSlot RoleSlots[kRoleSlotCount];
extern int RoleCount;   // slots in use, slot 0 counted
// A slot of a placed role: 1..RoleCount-1, inside the table.
inline bool ValidRoleSlot(int slot) { return slot > 0 && slot < RoleCount && slot < kRoleSlotCount; }
// The slots in use, bounded by the table.
inline int RoleSlotsInUse() { return RoleCount < kRoleSlotCount ? RoleCount : kRoleSlotCount; }
extern int HeroSlot;
extern uint32_t PlayerGuid;
extern int CurrentMap;

// The current map.
struct MapRecord {
    const uint8_t* Pixel;   // mapped ground image; null while unmapped
    uint32_t* CellGrid;
    void* TileLayers;
    int32_t width, height;   // in 16-pixel cells
};
extern MapRecord gMap;
extern cFile PixelMapping;   // the file whose mapping holds the map image
extern cFile RoleHandle;     // "maps.dat"
extern cFile PathHandle[kPathFileCount];
extern uint8_t* RoleDataBlock;   // "maps.dat" from offset 512
extern uint32_t RoleDataSize;
extern uint8_t* RoleTable;   // the in-memory RoleRecord table, inside RoleDataBlock

// Event-zone list of the current map, newest first.
struct MapZone {
    MapZone* next;
    uint32_t zone;
    uint8_t data[44];
};
extern MapZone* MapZones;

extern int MouseX, MouseY;
extern int MenuAllowed;
extern int ModalUiOpen;
extern int IdleFrames;
extern int IdleFade;
extern ActRecord* CursorAct;
extern uint32_t MapFightRequest;   // bit 31 = request, low bits a group
extern int SuppressMapMusic;
extern cFile MapArchiveFile;
extern uint32_t MapRecordBase;
extern uint32_t MapPictureDir[3][768];   // offset, packed size, unpacked size by picture

// A role walking a list of step directions (scripted, path and company walks).
// No pointers: ClearWalkPath fills the record with 0xFF (idle).
struct PathWalk {
    uint16_t slot;              // role slot, 0xFFFF free
    uint16_t step;              // bit 15: cell reached, next step not armed; 0x7FFF and above finished
    int16_t targetX, targetY;   // pixels
    uint16_t talk[4];           // the talk system's resume words: role (0xFFFF none), destination x, y
    int16_t act, qq, facing;    // set on arrival, -1 keeps
    int16_t dx, dy;             // pixels per frame
    uint8_t blocked;            // decisions in a row that found the next cell blocked (company: steps taken)
    uint8_t kind;               // low nibble the walk kind; bit 7 keeps the record on arrival
    uint8_t dirs[512];          // step codes 0..7, 255 = none
};
static_assert(sizeof(PathWalk) == 540, "walk records keep their stored size");
constexpr int kPathWalks = 72;
constexpr int kCompanyWalks = 8;
extern PathWalk PathWalks[kPathWalks];
extern PathWalk CompanyWalks[kCompanyWalks];

// Role update pieces of the company walk and write-back (map/Company.h).
void WriteBackRoles(int cellX, int cellY);
void UpdateRespawns();
void BeginScriptedWalk(int slot);

int LoadCity(int map, int cellX, int cellY, int act, int qq, int dir, int flags);

void PollInput();
void PlayerControl();
void UpdateRoles();
void Render();
int StepSwimming();
void Init();
int OpenDataBases();
int StartGameData(int n);
void ResetMapData();
void CreateNodePool();
int FreeNodePool();
void FreeRoleSlots();
void FreeActOverlays();
void FreeRegionEffects();
void FreeTopObjects();
void FreeRoleHeads();

void FreeDialogList();
void FreeWeatherParticles();
// Four per-map values, all the largest int while no map has set them.
constexpr int kMapMarkCount = 4;
extern int32_t MapMarks[kMapMarkCount];
void ResetMapMarks();
// The spirit sprite (a MemAlloc buffer) and its act record (MemAlloc); both owned.
extern uint8_t* GhostSpringSprite;
extern ActRecord* GhostSpringAct;
void FreeGhostSpring();
void Talkend(int slot);
void LoadPump();
