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
    RoleSlot* next;             // next role in the same scene row
    uint16_t x, y;              // map pixels, top-left of the footprint
    uint32_t* cell;             // CellGrid word of the footprint's top-left cell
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
    uint16_t dialogState;       // 0 none, 1 or 2 while a dialogue box of the role is open
};

extern RoleSlot RoleSlots[kRoleSlotCount];
extern int RoleCount;           // slots in use, slot 0 counted
extern int HeroSlot;
extern uint32_t PlayerGuid;
extern int CurrentMap;

// The current map.
struct MapRecord {
    const uint8_t* Pixel;       // mapped ground image; null while unmapped
    uint32_t* CellGrid;
    void* TileLayers;
    int32_t width, height;      // in 16-pixel cells
};
extern MapRecord gMap;
extern cFile PixelMapping;      // the file whose mapping holds the map image
extern cFile RoleHandle;        // "maps.dat"
extern cFile PathHandle[kPathFileCount];
extern uint8_t* RoleDataBlock;  // "maps.dat" from offset 512
extern uint32_t RoleDataSize;
extern uint8_t* RoleTable;      // the in-memory RoleRecord table, inside RoleDataBlock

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
extern uint32_t MapFightRequest;    // bit 31 = request, low bits a group
extern int SuppressMapMusic;
extern cFile MapArchiveFile;
extern uint32_t MapRecordBase;
extern uint32_t MapPictureDir[3][768];   // offset, packed size, unpacked size by picture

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
void FreeNodePool();
void FreeRoleSlots();
void FreeActOverlays();
void FreeRegionEffects();
void FreeTopObjects();
void FreeRoleHeads();
void FreeDialogList();
void FreeWeatherParticles();
void ResetMapMarks();
void FreeGhostSpring();
void Talkend(int slot);
void LoadPump();
