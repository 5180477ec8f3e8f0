// Overlays of the scene: stepped, drawn and retired here; created by the
// story's commands and the GE bridge.
#include "map/Overlay.h"
#include <cmath>
#include <cstdint>
#include <cstring>
#include "audio/audio.h"
#include "ge/GeBridge.h"
#include "ge/ge.h"
#include "graphics/AntiAliasObject.h"
#include "graphics/memoryer.h"
#include "graphics/picput.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/MapArchive.h"
#include "map/PicPaint.h"
#include "map/map.h"
#include "shell/InputActions.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "shell/miscdraw.h"
#include "talk/FrameWindow.h"
#include "talk/talk.h"

// Keeps linked lists of animated pictures and, on each drawing pass, steps every node's act
// record, draws its current frame and then moves or retires it. Creators push new nodes at the
// head of a list, so the newest is drawn first and lies under the older ones. The draw routines
// walk a pointer to the link rather than to the node, which lets them unlink a finished node
// without knowing the one before it. The nodes belong to their lists and are freed on retirement
// or by the Free functions. The cursor, its corner indicator and a developer text overlay are
// drawn here too.
ActOverlay* ActOverlaysA = nullptr;
ActOverlay* ActOverlaysB = nullptr;
TopObject* TopObjects = nullptr;
RoleHead* RoleHeads = nullptr;
int CornerSlide = 2;
int CornerStillFrames = 0;
int CursorLastQq = -1;

namespace {

// The record is cleared and reset before act and qq go in, so the reset cannot undo them. lastQq
// and lastDir start at -1, a value no real qq or direction has to match.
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
    // A missing frame or one without a picture draws nothing, and the node lives on.
    SpriteFrame* f = GetSpriteFrame((uint16_t)a.spriteId, (uint16_t)a.frame);
    if (!f || !f->image) return;
    PutSource = f->image;
    // Pack frames are 16-bit pictures once cached; a palette would make PicPut
    // take them for raw bitmaps.
    PutPalette = nullptr;
    // Source, palette and alpha reach PicPut through globals, so they must be set right before the
    // call. The hot spot is the frame's anchor: with hotX 20, a picture placed at x 100 has its
    // left edge at 80.
    AlphaLevel = a.alphaLevel;
    PicPut(x - a.hotX, y - a.hotY, f->width, f->height, (uint32_t)a.mode, 0);
}

// Walks the whole list on every call; the creators hold the lists to 256 nodes, so this stays
// short.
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
    // The head moves on before the node is freed, so next is not read from freed memory. The head
    // ends null, which makes a second call harmless.
    while (T* p = *head) {
        *head = p->next;
        MEM_FREE(p);
    }
}

}   // namespace

// x and y are kept as unsigned 16-bit screen pixels, so callers must pass values from 0 up: -1
// would be kept as 65535.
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

// vx and vy are map pixels per drawing pass. They must lead to within 32 pixels of the target on
// both axes, as DrawTObj retires a node only there; one that passes by stays listed until
// FreeTopObjects.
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

// A head that slides in stays listed after it arrives, until its dx is changed to fly it out or
// FreeRoleHeads runs.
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

// A failed step is reported but the node is still drawn and kept, unless its act says it is
// finished.
void PlayAct(ActOverlay** list)
{
    if (!list) return;
    ActOverlay** link = list;
    while (ActOverlay* o = *link) {
        if (!StepAct(&o->act))
            ErrorBox("Act Err(PicPaint:PlayAct)", ACT_ERROR_TEXT_NO_ROLE, (int)o->act.act, o->act.qq, o->act.dir);
        PutAct(o->act, o->x, o->y);
        // The overlay stands in screen pixels while the effect takes map pixels, so the view's
        // corner is added: x 100 with the view at 640 sounds at 740. Clearing the field makes each
        // sound request play once.
        if (o->act.sound) {
            PlayPositionalEffect(o->act.sound, o->x + ViewRect.left, o->y + ViewRect.top);
            o->act.sound = 0;
        }
        // The link already points at the following node here, so the loop goes on without moving
        // link; moving it would skip a node.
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
        // The float map position is cut to whole pixels before the view's corner is taken off.
        int sx = (int)t->x - ViewRect.left, sy = (int)t->y - ViewRect.top;
        if (!StepAct(&t->act)) ShowActError("Act Err(PicPaint:DrawTObj)", -1, &t->act);
        // The view is 640 by 480 with a margin of 72 pixels on each side for pictures that reach
        // in from outside. Beyond it only the drawing is skipped; the act still steps and the
        // object still flies.
        if (sx > -72 && sx < 712 && sy > -72 && sy < 552) PutAct(t->act, sx, sy);
        // A held act stops the flight and the arrival test together, while its animation is still
        // stepped above.
        if (t->act.hold == 0) {
            t->x += t->vx;
            t->y += t->vy;
            // Arrival needs both axes strictly inside 32 pixels: for a target at 400, x 369 counts
            // and 368 does not.
            if (std::fabs(t->x - (float)t->targetX) < 32.0f && std::fabs(t->y - (float)t->targetY) < 32.0f) {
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
        // Bit 15 is masked off, so 0 and 0x8000 both select the slide in.
        if ((h->dx & 0x7FFF) == 0) {
            // Each pass covers two thirds of the way left, in whole pixels: from 0 to 90 the head
            // stands at 60, 80, 86, 88 and then 90. The snap is needed because one remaining pixel
            // gives a step of 0, and the head would stop short.
            int step = (h->targetX - h->x) * 2 / 3;
            h->x = (int16_t)(h->x + step);
            if (step > -2 && step < 2) h->x = h->targetX;
        } else {
            // The head moves by the present speed, which is then tripled for the next pass: from x
            // 100 with dx 4 it goes to 104, 116, 152, 260, 584 and then leaves the range and is
            // freed.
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
    // Portraits come last, so they cover the role heads.
    DrawPortraits();
}

// An open modal UI hides only the corner indicator and freezes its counters; the mouse cursor is
// still stepped and drawn.
void RefrashCursor()
{
    if (!ModalUiOpen) {
        if (ViewScrollX == 0 && ViewScrollY == 0) {
            // After 16 still frames the indicator moves one pixel per frame, down to -32.
            // Scrolling brings it back one pixel per frame, up to 0. The drawing position 642 +
            // CornerSlide thus ends at 610 when the view rests.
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
    // A hold belongs to the qq it was set under, so a change of qq since the last call releases it
    // before the step.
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

// ---- Per-map marks and the spirit sprite ------------------------------------------------------

int32_t MapMarks[kMapMarkCount] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
uint8_t* GhostSpringSprite = nullptr;
ActRecord* GhostSpringAct = nullptr;

void ResetMapMarks()
{
    for (int32_t& m : MapMarks) m = INT32_MAX;
}

// The pointers are cleared after freeing, so a repeated call does nothing. Either one may be null
// on its own.
void FreeGhostSpring()
{
    if (GhostSpringSprite) MEM_FREE(GhostSpringSprite);
    if (GhostSpringAct) MEM_FREE(GhostSpringAct);
    GhostSpringSprite = nullptr;
    GhostSpringAct = nullptr;
}

// ---- Developer overlay ----------------------------------------------------------------------

int DevOverlayOn = 0;
int DevOverlayText = 0;
int DevOverlayMarks = 0;

namespace {

// Only the low two bits count; the caller shifts the wanted pair down, bits 18-19 for the scene
// and 16-17 for the story.
const char* MusicRepeatName(uint32_t bits)
{
    switch (bits & 3) {
    case 1: return "Rep1";
    case 2: return "Cyc2";
    default: return "Nil";
    }
}

// Frames counted over each second of the frame clock.
int OverlayFps()
{
    // Counts its own calls, so it must run once per frame. The unsigned difference stays right
    // when the clock wraps.
    static uint32_t since = 0;
    static int frames = 0, shown = 0;
    ++frames;
    if (FrameTime - since >= 1000) {
        shown = frames;
        frames = 0;
        since = FrameTime;
    }
    return shown;
}

}   // namespace

void DrawDeveloperOverlay(int left, int top)
{
    uint16_t* px = FramePixels;
    if (!px) return;
    // Colours are joined from the display's channel masks, so r | g is yellow whatever the pixel
    // layout.
    if (DevOverlayMarks) {
        uint32_t r = DisplayMasks[0], g = DisplayMasks[1], b = DisplayMasks[2];
        MarkGridCells(0x40000000u, r | g | b, left, top, 0);
        MarkGridCells(0x10000000u, g | b, left, top, 2);
        MarkGridCells(0x000000FFu, r | g, left, top, 4);
        MarkGridCells(0x20000000u, r, left, top, 6);
        MarkGridCells(0x00800000u, r | b, left, top, 8);
    }
    // Counted before the text switch is tested, so the rate is already current when the text is
    // turned on.
    int fps = OverlayFps();
    if (!DevOverlayText) return;
    const uint32_t ink = TextColors[0];
    // Slot 0 does not count as a hero; without a valid one the position prints as 0.0.
    const RoleSlot* hero = (HeroSlot > 0 && HeroSlot < kRoleSlotCount) ? &RoleSlots[HeroSlot] : nullptr;
    FontPrintf(px, 8, 0, ink, "MAct[%4.1f/%4.1f] LTCor[%4d/%4d]", hero ? hero->x / 16.0 : 0.0,
               hero ? hero->y / 16.0 : 0.0, left / 16, top / 16);
    int mapCellX = left / 16 + MouseX / 16, mapCellY = top / 16 + MouseY / 16;
    FontPrintf(px, 8, 16, ink, "Mouse :OnMap[%4d/%4d] OnScr[%4d/%4d]", mapCellX, mapCellY, MouseX, MouseY);
    FontPrintf(px, 8, 32, ink, "FPS[%2d] FUsed(%d),kr.d[%1d] ,kr.p[%4d] _IPA[%4d]", fps,
               (int)(FrameTime - LastFrameTime), (int)ButtonState[15].state, (int)ButtonState[15].held,
               TalkInputCountdown);
    FontPrintf(px, 8, 48, ink, "MapID[%d] MapCyc[%d] %d", CurrentMap, TileAnimPeriod, MapWalkStep);
    FontPrintf(px, 8, 64, ink, "ULck[%x] UIpt[%x] gTm[%d] Fsc[%d] ,BtlM[%d] ,BtnIp[%d]", TalkState, 0u, StoryClock,
               (int)((uint32_t)EncounterSteps & 0x7FFFFFFFu), 0, 0);
    FontPrintf(px, 8, 80, ink, "T.Gd[%d] T.Tid[%d] dbg1[%d] dbg2[%d]", TalkContext.guid, TalkContext.talkNumber, 0, 0);
    uint32_t mw = MusicFlagWord;
    FontPrintf(px, 8, 96, ink, "[%d/%d][%d/%d][playing/%d][mode/%s],場景%s,劇情%s", MapMusicState.track1,
               MapMusicState.track2, EventMusic.first, EventMusic.second, (int)(mw & 0xFF),
               (mw & 0x800000u) ? "劇情" : "場景", MusicRepeatName(mw >> 18), MusicRepeatName(mw >> 16));
    FontPrintf(px, 8, 112, ink, "Homekey %d", IsHomeAction());
    FontPrintf(px, 8, 128, ink, "Leftkey %d", (int)ButtonState[BTN_LEFT].state);
    FontPrintf(px, 8, 144, ink, "Upkey %d", (int)ButtonState[BTN_UP].state);

    // The zone under the mouse.
    int mapX = left + MouseX, mapY = top + MouseY;
    // The low byte of a grid word is the zone number, 0 meaning no zone. The bounds are tested
    // first because the mouse may point past a small map.
    if (gMap.CellGrid && mapCellX >= 0 && mapCellY >= 0 && mapCellX < gMap.width && mapCellY < gMap.height) {
        uint32_t zone = gMap.CellGrid[(size_t)mapCellY * (size_t)gMap.width + (size_t)mapCellX] & 0xFF;
        if (zone) {
            const MapZone* z = FindMapZone(zone);
            if (!z) {
                FontPrintf(px, 8, 432, ink, "錯誤的地圖劇情號碼 (%d)", (int)zone);
            } else {
                FontPrintf(px, 8, 448, ink, "%s", MapZoneName(z));
                uint32_t mouse = MapZoneMouseFlag(z), block = MapZoneBlockFlag(z);
                FontPrintf(px, 8, 464, ink, "劇情號碼[%d] [%d,%s] [%d,%s]", (int)MapZoneTalk(z), (int)mouse,
                           CheckFlag((int)mouse) ? "可點選" : "不可點選", (int)block,
                           CheckFlag((int)block) ? "不可通過" : "可通過");
            }
        }
    }
    // The roles under the mouse.
    int count = RoleCount < kRoleSlotCount ? RoleCount : kRoleSlotCount, found = 0;
    for (int i = 1; i < count; ++i) {
        const RoleSlot& s = RoleSlots[i];
        if (!s.act) continue;
        // The hit box reaches mostly upward from the role's position: a role at (160, 320) is hit
        // for x 145 to 207 and y 257 to 335.
        if (!(s.x - 16 < mapX && mapX < s.x + 48 && s.y - 64 < mapY && mapY < s.y + 16)) continue;
        if (found) FontPrintf(px, 8, 400, ink, "角色重疊");
        int v1 = 0, v2 = 0;
        RoleValue(s.guid, 1, &v1, ROLE_VALUE_GET);
        RoleValue(s.guid, 2, &v2, ROLE_VALUE_GET);
        FontPrintf(px, 8, 416, TextColors[3], "角色 [GUID %d] [act %d] [qq %d] [dir %d] [1v%d][2v%d]", s.guid,
                   (int)s.act->act, s.act->qq, s.act->dir, v1, v2);
        // Each further role prints 32 pixels higher, at 464, 432 and so on; the sixteenth would
        // land at -16 and is left out. The line at 416 is shared, so all hits write over it.
        int y = 464 - 32 * found;
        if (y >= 0)
            FontPrintf(px, 8, y, ink, "[GUID %d] [Talk %d] [Path %d] [Argu %4x] [ArrIdx %d]", s.guid, s.talkNumber,
                       s.pathNumber, s.flags, i);
        ++found;
    }
}
