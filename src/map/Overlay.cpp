// Overlays of the scene: stepped, drawn and retired here; created by the
// story's commands and the GE bridge.
#include "map/Overlay.h"
#include <cmath>
#include <cstring>
#include "audio/audio.h"
#include "graphics/AntiAliasObject.h"
#include "graphics/memoryer.h"
#include "graphics/picput.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/map.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "shell/miscdraw.h"
#include "talk/talk.h"

ActOverlay* ActOverlaysA = nullptr;
ActOverlay* ActOverlaysB = nullptr;
TopObject* TopObjects = nullptr;
RoleHead* RoleHeads = nullptr;
int CornerSlide = 2;
int CornerStillFrames = 0;
int CursorLastQq = -1;

namespace {

void PrepareNodeAct(ActRecord* a, int act, int qq)
{
    std::memset(a, 0, sizeof *a);
    ResetActRecord(a);
    a->act = (uint32_t)act;
    a->qq = qq;
    a->lastQq = -1;
    a->lastDir = -1;
}

// The act's current frame at (x, y) less its hot spot, in its mode and alpha.
void PutAct(const ActRecord& a, int x, int y)
{
    SpriteFrame* f = GetSpriteFrame((uint16_t)a.spriteId, (uint16_t)a.frame);
    if (!f || !f->image) return;
    PutSource = f->image;
    // Pack frames are 16-bit pictures once cached; a palette would make PicPut
    // take them for raw bitmaps.
    PutPalette = nullptr;
    AlphaLevel = a.alphaLevel;
    PicPut(x - a.hotX, y - a.hotY, f->width, f->height, (uint32_t)a.mode, 0);
}

template <typename T>
int Count(T* head)
{
    int n = 0;
    for (T* p = head; p; p = p->next) ++n;
    return n;
}

template <typename T>
void FreeList(T** head)
{
    while (T* p = *head) {
        *head = p->next;
        MEM_FREE(p);
    }
}

}  // namespace

ActOverlay* NewActOverlay(ActOverlay** list, int x, int y, int act, int qq)
{
    if (!list || Count(*list) >= kMaxOverlayNodes) return nullptr;
    ActOverlay* o = (ActOverlay*)MEM_ALLOC_ZERO(sizeof(ActOverlay));
    if (!o) return nullptr;
    o->x = (uint16_t)x;
    o->y = (uint16_t)y;
    PrepareNodeAct(&o->act, act, qq);
    o->next = *list;
    *list = o;
    return o;
}

TopObject* NewTopObject(int act, int qq, float x, float y, int targetX, int targetY, float vx, float vy)
{
    if (Count(TopObjects) >= kMaxOverlayNodes) return nullptr;
    TopObject* t = (TopObject*)MEM_ALLOC_ZERO(sizeof(TopObject));
    if (!t) return nullptr;
    PrepareNodeAct(&t->act, act, qq);
    t->x = x;
    t->y = y;
    t->targetX = (int16_t)targetX;
    t->targetY = (int16_t)targetY;
    t->vx = vx;
    t->vy = vy;
    t->next = TopObjects;
    TopObjects = t;
    return t;
}

RoleHead* NewRoleHead(int act, int qq, int x, int y, int targetX, int dx)
{
    if (Count(RoleHeads) >= kMaxOverlayNodes) return nullptr;
    RoleHead* h = (RoleHead*)MEM_ALLOC_ZERO(sizeof(RoleHead));
    if (!h) return nullptr;
    PrepareNodeAct(&h->act, act, qq);
    h->x = (int16_t)x;
    h->y = (int16_t)y;
    h->targetX = (int16_t)targetX;
    h->dx = (int16_t)dx;
    h->next = RoleHeads;
    RoleHeads = h;
    return h;
}

void PlayAct(ActOverlay** list)
{
    if (!list) return;
    ActOverlay** link = list;
    while (ActOverlay* o = *link) {
        if (!StepAct(&o->act))
            ErrorBox("Act Err(PicPaint:PlayAct)", ACT_ERROR_TEXT_NO_ROLE, (int)o->act.act, o->act.qq, o->act.dir);
        PutAct(o->act, o->x, o->y);
        if (o->act.sound) {
            PlayPositionalEffect(o->act.sound, o->x + ViewRect.left, o->y + ViewRect.top);
            o->act.sound = 0;
        }
        if (o->act.finished == 1) {
            *link = o->next;
            MEM_FREE(o);
            continue;
        }
        link = &o->next;
    }
}

void DrawTObj()
{
    TopObject** link = &TopObjects;
    while (TopObject* t = *link) {
        int sx = (int)t->x - ViewRect.left, sy = (int)t->y - ViewRect.top;
        if (!StepAct(&t->act)) ShowActError("Act Err(PicPaint:DrawTObj)", -1, &t->act);
        if (sx > -72 && sx < 712 && sy > -72 && sy < 552) PutAct(t->act, sx, sy);
        if (t->act.hold == 0) {
            t->x += t->vx;
            t->y += t->vy;
            if (std::fabs(t->x - t->targetX) < 32.0f && std::fabs(t->y - t->targetY) < 32.0f) {
                *link = t->next;
                MEM_FREE(t);
                continue;
            }
        }
        link = &t->next;
    }
}

void drawRoleHead()
{
    RoleHead** link = &RoleHeads;
    while (RoleHead* h = *link) {
        if (!StepAct(&h->act)) ShowActError("Act Err(PicPaint:drawRoleHead)", -1, &h->act);
        PutAct(h->act, h->x, h->y);
        if ((h->dx & 0x7FFF) == 0) {
            int step = (h->targetX - h->x) * 2 / 3;
            h->x = (int16_t)(h->x + step);
            if (step > -2 && step < 2) h->x = h->targetX;
        } else {
            int x = h->x + h->dx;
            int dx = h->dx * 3;
            // The speed stops growing once the head is far outside.
            h->dx = (int16_t)(dx > 32767 ? 32767 : dx < -32767 ? -32767 : dx);
            if (!(x > -120 && x < 760)) {
                *link = h->next;
                MEM_FREE(h);
                continue;
            }
            h->x = (int16_t)x;
        }
        link = &h->next;
    }
    DrawPortraits();
}

void RefrashCursor()
{
    if (!ModalUiOpen) {
        if (ViewScrollX == 0 && ViewScrollY == 0) {
            ++CornerStillFrames;
            if (CornerStillFrames > 16 && CornerSlide > -32) --CornerSlide;
        } else if (CornerSlide < 0) {
            ++CornerSlide;
        }
        // The counter is never reset; it stays above 16 once there.
        if (CornerStillFrames > 1000) CornerStillFrames = 1000;
        if (TalkContext.guid == 0xFFFF || TalkContext.pc < 8) DrawActData(&SceneCursorAct, 642 + CornerSlide, 0);
    }
    ActRecord* c = CursorAct;
    if (!c) return;
    if (c->qq != CursorLastQq) c->hold = 0;
    CursorLastQq = c->qq;
    if (!StepAct(c)) {
        ShowActError("Act Err(RefrashCursor)", 0, c);
        return;
    }
    PutAct(*c, MouseX, MouseY);
}

int RoleHeadCount() { return Count(RoleHeads); }

void FreeActOverlays()
{
    FreeList(&ActOverlaysA);
    FreeList(&ActOverlaysB);
}

void FreeTopObjects() { FreeList(&TopObjects); }

void FreeRoleHeads() { FreeList(&RoleHeads); }
