// The swimming mini-game: it owns the frame while MainFlags bit 0x80 is set.
#include "map/Swimming.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "graphics/memoryer.h"
#include "graphics/picput.h"
#include "graphics/picput_blit.h"
#include "map/KeyCole.h"
#include "shell/DDraw.h"
#include "shell/Random.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "shell/miscdraw.h"

SwimGame* SwimState = nullptr;
int SwimDepth = 800;
// Map y of the top screen row. It is kept 240 above the player, which holds the swimmer at half
// the height of the screen.
int SwimCameraY = 0;

namespace {

ActRecord* SwimBackground = nullptr;   // kept from one game to the next

ActRecord* NewAct(int act, int qq)
{
    ActRecord* a = (ActRecord*)MEM_ALLOC_ZERO(sizeof(ActRecord));
    if (!a) return nullptr;
    ResetActRecord(a);
    a->act = (uint32_t)act;
    a->qq = qq;
    a->lastQq = -1;
    a->lastDir = -1;
    return a;
}

// The entity is returned even when its act could not be allocated, so code that uses e->act has to
// test it for null.
SwimEntity* NewEntity(int x, int y, int act, int qq)
{
    SwimEntity* e = (SwimEntity*)MEM_ALLOC_ZERO(sizeof(SwimEntity));
    if (!e) return nullptr;
    e->x = x;
    e->y = y;
    e->act = NewAct(act, qq);
    return e;
}

// Takes the pointer by reference to clear it, and accepts null, so a half-built game can be
// released too.
void FreeEntity(SwimEntity*& e)
{
    if (!e) return;
    MEM_FREE(e->act);
    MEM_FREE(e);
    e = nullptr;
}

int Toward0(int v) { return v > 0 ? v - 1 : v < 0 ? v + 1 : 0; }

// Caps v only on the side a points to: with a = -4, a v of -7 becomes -4, while a v of 5 passes
// unchanged.
int Limit(int v, int a)
{
    if (a < 0 && v < a) return a;
    if (a > 0 && v > a) return a;
    return v;
}

// Drag takes 1 off each speed before the push is added, and the push can't drive the speed past
// its own size: with ax = 3, vx goes 0, 3, then 3 - 1 + 3 = 5, cut back to 3. With withAir set,
// any vertical stroke, up or down, costs 4 air, and resting or floating wins back 1.
void Accelerate(SwimEntity* e, int ax, int ay, bool withAir)
{
    SwimGame* g = SwimState;
    e->vx = Toward0(e->vx);
    e->vy = Toward0(e->vy);
    if (ax != 0) e->vx = Limit(e->vx + ax, ax);
    if (ay == 0) {
        if (withAir && g->air < 100) ++g->air;
    } else if (ay == kSwimFloat) {
        // Floating cancels the vertical speed outright, including what the current added in the
        // call just before.
        e->vy = 0;
        if (withAir && g->air < 100) ++g->air;
    } else {
        e->vy = Limit(e->vy + ay, ay);
        if (withAir) g->air = g->air > 4 ? g->air - 4 : 0;
    }
}

void PushSwimmer(SwimEntity* player, const SwimEntity* obstacle)
{
    double dx = (double)player->x - obstacle->x, dy = (double)player->y - obstacle->y;
    if (std::sqrt(dx * dx + dy * dy) > 60.0) return;
    int s = player->x < obstacle->x ? -1 : 1;
    player->x += s;
    if (player->y > obstacle->y) player->y += s;
    else player->y -= s;
}

// Later tests override earlier ones: down beats up, and right beats left. A stroke up needs more
// than 5 air, so its cost of 4 can't empty the supply.
void ReadSwimInput(int* dx, int* dy)
{
    SwimGame* g = SwimState;
    const ButtonRecord& up = ButtonState[BTN_UP];
    if (up.state & 0xF) {
        if (up.held < 3) {
            if (g->air > 5) *dy = -4;
        } else {
            *dy = kSwimFloat;
        }
    }
    if (ButtonState[BTN_DOWN].held == 1 && g->air > 0) *dy = 2;
    if (ButtonState[BTN_LEFT].state & 0xF) *dx = -3;
    if (ButtonState[BTN_RIGHT].state & 0xF) *dx = 3;
    const ButtonRecord& confirm = ButtonState[BTN_CONFIRM];
    if (confirm.held == 1 && (confirm.state & 0xF) == 1) {
        g->flags |= SWIM_FINISHING;
        g->finishCountdown = 30;
    }
}

void StepSwimPhysics(int dx, int dy)
{
    SwimGame* g = SwimState;
    if (g->flags & SWIM_FINISHING) return;
    // The current wanders at random, sideways within -16..16 and downward within 0..16. The
    // vertical draw runs from -1 to 2, so the pull toward the deep tends to grow. Dividing by 8
    // leaves whole pixels: a currentX of 7 still gives 0, and 16 gives 2.
    g->currentX += RandomWordBelow(3) - 1;
    if (g->currentX > 15) g->currentX = 16;
    if (g->currentX < -15) g->currentX = -16;
    g->currentY += RandomWordBelow(4) - 1;
    if (g->currentY < 1) g->currentY = 0;
    if (g->currentY > 15) g->currentY = 16;
    int cx = g->currentX / 8, cy = g->currentY / 8;
    g->driftX += cx;
    g->driftY += cy;
    SwimEntity* p = g->player;
    // Two passes: the current first, without touching the air, then the player's own stroke. Were
    // both to count air, a resting swimmer would regain it twice a frame.
    Accelerate(p, cx, cy, false);
    Accelerate(p, dx, dy, true);
    p->x += p->vx;
    p->y += p->vy;
    SwimCameraY = p->y - 240;
    // Both companions take the direction worked out for the first, so the distance between them
    // stays as it was.
    int follow = g->companions[0]->x < p->x ? 1 : g->companions[0]->x > p->x ? -1 : 0;
    g->companions[0]->x += follow;
    g->companions[1]->x += follow;
    for (int i = 0; i < kSwimObstacles; ++i) {
        SwimEntity* o = g->obstacles[i];
        // An obstacle at kSwimInactive is parked. Each parked one has a chance of 1 in 750 per
        // frame to return 60 pixels above the screen, and the camera test keeps that point from
        // lying above the surface.
        if (o->y < -1023) {
            if (std::rand() % 750 == 1 && SwimCameraY > 59) {
                // The look is drawn from the whole kinds table, whatever the obstacle's own index,
                // and the act is cleared so that its animation starts afresh.
                int k = RandomWordBelow(kSwimObstacles);
                o->x = RandomWordBelow(520) + 60;
                o->y = SwimCameraY - 60;
                o->vx = o->vy = 0;
                if (o->act) {
                    std::memset(o->act, 0, sizeof *o->act);
                    ResetActRecord(o->act);
                    o->act->act = (uint32_t)g->kinds[k][0];
                    o->act->qq = g->kinds[k][1];
                    o->act->lastQq = -1;
                    o->act->lastDir = -1;
                }
            }
            continue;
        }
        Accelerate(o, cx, cy, false);
        o->x += o->vx;
        o->y += o->vy;
        PushSwimmer(p, o);
        // Parked again once it is 80 pixels below the bottom of the 480-row screen.
        if (o->y >= SwimCameraY + 560) {
            o->x = o->y = kSwimInactive;
        }
    }
    if (p->y < 1) {
        g->flags |= SWIM_FINISHING;
        g->finishCountdown = 30;
    }
}

// Drawing also steps the animation, so call this once per entity and frame.
void DrawEntity(SwimEntity* e)
{
    if (!e || !e->act || !StepAct(e->act)) return;
    SpriteFrame* f = GetSpriteFrame((uint16_t)e->act->spriteId, (uint16_t)e->act->frame);
    if (!f || !f->image) return;
    PutSource = f->image;
    PutPalette = nullptr;
    PicPut(e->x - e->act->hotX, e->y - e->act->hotY - SwimCameraY, f->width, f->height, PUT_COPY, 0);
}

// The HUD finds a pixel at y * 640 + x, which holds only for a pitch of 1280 bytes, 640 pixels of
// 2 bytes.
bool ScreenUsable() { return FramePixels && ScreenWidth == 640 && ScreenHeight == 480 && ScreenPitch == 1280; }

void AddSpan(int x, int y, int n, int r, int g, int b)
{
    // A span that would cross an edge is dropped whole, not clipped.
    if (y < 0 || y >= 480 || x < 0 || x + n > 640) return;
    SpanAddRgb(FramePixels + (size_t)y * 640 + x, n, r, g, b);
}

void DrawSwimHud()
{
    SwimGame* g = SwimState;
    AddSpan(33, 63, 12, 8, -8, -8);
    AddSpan(33, 264, 12, 8, -8, -8);
    for (int y = 64; y <= 263; ++y) {
        AddSpan(32, y, 2, 8, -8, -8);
        AddSpan(34, y, 2, 4, 4, 4);
        AddSpan(36, y, 6, 12, 12, 12);
        AddSpan(42, y, 2, 4, 4, 4);
        AddSpan(44, y, 2, 8, -8, -8);
    }
    // The marker maps the depth onto 200 rows: the start at y 780 gives 780 * 200 / 800 + 50 =
    // 245, the surface gives 50.
    PutSpriteFrame(9007, 0, 22, g->player->y * 200 / SwimDepth + 50);
    AddSpan(57, 63, 12, 8, -8, -8);
    AddSpan(57, 264, 12, 8, -8, -8);
    // Two rows stand for one unit of air. At 75 air the level is 50, so the top 50 rows show empty
    // and the other 150 full.
    int level = (100 - g->air) * 2;
    for (int r = 0; r < 200; ++r) {
        int y = 64 + r;
        if (r >= level) {
            AddSpan(58, y, 2, -4, -8, 16);
            AddSpan(60, y, 6, -4, -4, 24);
            AddSpan(66, y, 2, -4, -8, 16);
        } else {
            AddSpan(58, y, 10, -4, -8, 16);
        }
        AddSpan(56, y, 2, 8, -8, -8);
        AddSpan(68, y, 2, 8, -8, -8);
    }
}

void DrawSwimming()
{
    SwimGame* g = SwimState;
    if (BackSurface) {
        uint16_t* pixels = LockSurface(BackSurface);
        if (pixels) {
            FramePixels = pixels;
            UnlockSurface(BackSurface, pixels);
        }
    }
    bool usable = ScreenUsable();
    if (!(g->flags & SWIM_FINISHING)) {
        if (SwimBackground && StepAct(SwimBackground)) {
            SpriteFrame* f = GetSpriteFrame((uint16_t)SwimBackground->spriteId, (uint16_t)SwimBackground->frame);
            if (f && f->image && f->width > 0 && f->height > 0) {
                // Both offsets fall between -127 and -1, so the first tile starts off screen and
                // no gap opens at the left or top. A driftX of 70 gives 6 - 64 = -58.
                int ox = g->driftX % 64 - 64, oy = (g->driftY - g->player->y) % 64 - 64;
                for (int y = oy; y < 480; y += f->height)
                    for (int x = ox; x < 640; x += f->width) {
                        PutSource = f->image;
                        PutPalette = nullptr;
                        PicPut(x, y, f->width, f->height, PUT_COPY, 0);
                    }
            }
        }
        for (SwimEntity* o : g->obstacles)
            if (o->y >= -1023) DrawEntity(o);
        DrawEntity(g->companions[0]);
        DrawEntity(g->companions[1]);
        DrawEntity(g->player);
        if (usable) DrawSwimHud();
    } else {
        // Nothing is redrawn while finishing: the last picture is darkened by one step a frame
        // until the countdown of 30 runs out.
        if (usable) SpanAddRgb(FramePixels, 640 * 480, -1, -1, -1);
        if (--g->finishCountdown <= 0) g->flags |= SWIM_ENDED;
    }
    Surface* primary = DDraw.GetSurface(SURFACE_PRIMARY);
    if (primary && BackSurface) primary->Blt(nullptr, BackSurface, nullptr, DDBLT_WAIT);
}

}   // namespace

void ReleaseSwimming()
{
    SwimGame* g = SwimState;
    if (!g) return;
    FreeEntity(g->player);
    FreeEntity(g->companions[0]);
    FreeEntity(g->companions[1]);
    for (SwimEntity*& o : g->obstacles) FreeEntity(o);
    MEM_FREE(g);
    SwimState = nullptr;
}

void FreeSwimming()
{
    ReleaseSwimming();
    MEM_FREE(SwimBackground);
    SwimBackground = nullptr;
}

int StartSwimming(int parameter, int backgroundAct, int backgroundQq, int playerAct, int playerQq, int companionAct,
                  int companionQq, int air)
{
    ReleaseSwimming();
    SwimDepth = 800;
    SwimGame* g = (SwimGame*)MEM_ALLOC_ZERO(sizeof(SwimGame));
    if (!g) return 0;
    SwimState = g;
    g->startParameter = parameter;
    g->currentX = RandomWordBelow(3) - 1;
    g->currentY = RandomWordBelow(8);
    g->flags = 0x80000000u;
    MEM_FREE(SwimBackground);
    SwimBackground = NewAct(backgroundAct, backgroundQq);
    g->player = NewEntity(320, SwimDepth - 20, playerAct, playerQq);
    g->companions[0] = NewEntity(320, -72, companionAct, companionQq);
    g->companions[1] = NewEntity(320, -60, 9010, 11);
    bool ok = g->player && g->companions[0] && g->companions[1];
    for (SwimEntity*& o : g->obstacles) {
        o = NewEntity(kSwimInactive, kSwimInactive, 0, 0);
        ok = ok && o;
    }
    if (!ok) {
        ReleaseSwimming();
        return 0;
    }
    g->air = air < 0 ? 0 : air > 100 ? 100 : air;
    // Clears the buttons so that a key still down from before the game isn't read as a stroke or
    // as the confirm that ends it.
    std::memset(ButtonState, 0, sizeof ButtonState);
    SwimCameraY = g->player->y - 240;
    return 1;
}

// Call it after StartSwimming, which allocates a fresh game with all kinds at 0.
int SetSwimObstacle(int i, int act, int qq)
{
    if (!SwimState || i < 0 || i >= kSwimObstacles) return 0;
    SwimState->kinds[i][0] = act;
    SwimState->kinds[i][1] = qq;
    return 1;
}

int StepSwimming()
{
    if (!SwimState) return 0;
    int dx = 0, dy = 0;
    ReadSwimInput(&dx, &dy);
    StepSwimPhysics(dx, dy);
    DrawSwimming();
    // The release comes last, as the steps above still read the game. The result is also 0 for
    // each frame after which the game goes on.
    if (SwimState->flags & SWIM_ENDED) ReleaseSwimming();
    return SwimState ? 0 : 1;
}
