// Animated pictures over the map scene: the two act overlay lists, the top
// objects flying to a target, the role heads, and the cursor with its corner
// indicator.
#pragma once
#include <cstdint>
#include "graphics/myact.h"

struct ActOverlay {
    uint16_t x, y;   // screen pixels
    ActRecord act;
    ActOverlay* next;
};
extern ActOverlay* ActOverlaysA;   // drawn after the scene rows
extern ActOverlay* ActOverlaysB;   // drawn after the weather

struct TopObject {
    ActRecord act;
    int16_t targetX, targetY;   // map pixels
    float vx, vy;
    float x, y;   // map pixels
    TopObject* next;
};
extern TopObject* TopObjects;

// dx 0 (or only bit 15) slides in toward targetX; any other dx flies out.
struct RoleHead {
    ActRecord act;
    int16_t x, dx, targetX, y;
    RoleHead* next;
};
extern RoleHead* RoleHeads;

// The corner indicator (SceneCursorAct) slides between 0 and -32.
extern int CornerSlide;
extern int CornerStillFrames;
extern int CursorLastQq;

// Bounds of the lists (creators refuse further nodes).
constexpr int kMaxOverlayNodes = 256;

// New nodes at the head of their list, act record reset and set to (act, qq);
// null when the list is full or memory runs out.
ActOverlay* NewActOverlay(ActOverlay** list, int x, int y, int act, int qq);
TopObject* NewTopObject(int act, int qq, float x, float y, int targetX, int targetY, float vx, float vy);
RoleHead* NewRoleHead(int act, int qq, int x, int y, int targetX, int dx);

void PlayAct(ActOverlay** list);
void DrawTObj();
void drawRoleHead();
void RefrashCursor();

int RoleHeadCount();
void FreeActOverlays();
void FreeTopObjects();
void FreeRoleHeads();
