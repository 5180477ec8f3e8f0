// Least bodies of the map engine's services that have not landed yet: the
// records exist, the per-frame calls do the least, the loaders report success.
#include <cstring>
#include "graphics/myact.h"
#include "map/City.h"
#include "map/MapArchive.h"
#include "map/MapCache.h"
#include "map/RoleSlots.h"
#include "map/SaveDatas.h"
#include "map/map.h"
#include "map/PicPaint.h"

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


void ResetMapMarks() {}
void FreeGhostSpring() {}
