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


// Role update: until the path scripts and the company walk land, roles that
// idle-animate step their act once a frame (the hero is stepped by Render).
void UpdateRoles()
{
    int count = RoleCount < kRoleSlotCount ? RoleCount : kRoleSlotCount;
    for (int i = 1; i < count; ++i) {
        RoleSlot& s = RoleSlots[i];
        if (i == HeroSlot || !s.act || !s.act->act) continue;
        if ((s.flags & (ROLE_ACTIVE | ROLE_IDLE_ANIM)) != (ROLE_ACTIVE | ROLE_IDLE_ANIM) || s.pathNumber) continue;
        StepAct(s.act);
    }
}

void WriteBackRoles(int, int) {}
void UpdateRespawns() {}
void BeginScriptedWalk(int slot)
{
    if (CompanyCount < 1) CompanyCount = 1;
    if (CompanyCount < kCompanySize) CompanyList[CompanyCount++] = slot;
}

void CreateNodePool() {}
void FreeNodePool() {}
void FreeDialogList() {}
void ResetMapMarks() {}
void FreeGhostSpring() {}
void Talkend(int) {}

// Scene layers whose own code is not built yet: the developer overlay, scene
// transitions and walk completion.
int DevOverlayOn = 0;
void StepSceneTransition() {}
void FinishRoleWalk(int) {}
void DrawDeveloperOverlay(int, int) {}
