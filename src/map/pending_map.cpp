// Least bodies of the map engine's services until the map subsystem lands:
// the records exist, the per-frame calls do nothing, the loaders report success.
#include <cstring>
#include "map/map.h"

RoleSlot RoleSlots[kRoleSlotCount];
int RoleCount = 1;
int HeroSlot = 0;
uint32_t PlayerGuid = 0;
int CurrentMap = 0;
MapRecord gMap = {};
cFile PixelMapping;
cFile RoleHandle;
cFile PathHandle[kPathFileCount];
uint8_t* RoleDataBlock = nullptr;
uint32_t RoleDataSize = 0;
uint8_t* RoleTable = nullptr;
MapZone* MapZones = nullptr;
int MouseX = 0, MouseY = 0;
int MenuAllowed = 0;
int ModalUiOpen = 0;
int IdleFrames = 0;
int IdleFade = 0;
ActRecord* CursorAct = nullptr;
uint32_t MapFightRequest = 0;
int SuppressMapMusic = 0;
cFile MapArchiveFile;
uint32_t MapRecordBase = 0;
uint32_t MapPictureDir[3][768] = {};

void PollInput() {}
void PlayerControl() {}
void UpdateRoles() {}
void Render() {}
int StepSwimming() { return 1; }
void Init() {}
int OpenDataBases() { return 0; }
int StartGameData(int) { return 1; }
void ResetMapData() {}
void CreateNodePool() {}
void FreeNodePool() {}
void FreeRoleSlots() {}
void FreeActOverlays() {}
void FreeRegionEffects() {}
void FreeTopObjects() {}
void FreeRoleHeads() {}
void FreeDialogList() {}
void FreeWeatherParticles() {}
void ResetMapMarks() {}
void FreeGhostSpring() {}
void Talkend(int) {}
void LoadPump() {}
