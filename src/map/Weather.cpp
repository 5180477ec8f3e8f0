// Weather and screen effects: each steps its own state when it is drawn.
#include "map/Weather.h"
#include <cstring>
#include "graphics/Water.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "graphics/picput_blit.h"
#include "graphics/picput_tile.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/MapArchive.h"
#include "map/PicPaint.h"
#include "map/RoleSlots.h"
#include "map/map.h"
#include "shell/Random.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "shell/miscdraw.h"

RainStreak RainStreaks[kRainStreaks];
int RainIntensity = 0;
SnowFlake SnowFlakes[kSnowFlakes];
int SnowIntensity = 0;
Flyer Flyers[kFlyers];
AmbientMotion AmbientMotions[4];
int ShimmerCounter = 0;
int32_t ShimmerLength[64], ShimmerStart[64], ShimmerRows[64];
int LightPointX = 320, LightPointY = 240;
int LightTargetX = 320, LightTargetY = 240, LightStepX = 0, LightStepY = 0;
ColorRampRecord ColorRamp = {};
RegionEffect* RegionEffects = nullptr;

namespace {

constexpr int FLAG_AMBIENT = 5;
constexpr int FLAG_FLYERS = 6;
constexpr int FLAG_SHIMMER = 7;
constexpr int FLAG_RAIN = 8;
constexpr int FLAG_SNOW = 22;
constexpr int kScreenPixels = 640 * 480;
constexpr int kSmokeMap = 50;

// Streaks still falling after the last step. They keep StepRain running once the intensity is back
// at 0, so the rain thins out instead of vanishing.
int RainLive = 0;
ActRecord CreatureAct, SmokeAct, LightAct;

// Pixels are addressed below as y * 640 + x, so another size or pitch would put them in the wrong
// place. Effects go on stepping their state when this fails and leave out the drawing.
bool ScreenUsable() { return FramePixels && ScreenWidth == 640 && ScreenHeight == 480 && ScreenPitch == 1280; }

// Lightens (or darkens) one pixel of the screen; nothing outside it.
void AddPixel(int x, int y, int v)
{
    if (x < 0 || x >= 640 || y < 0 || y >= 480 || v == 0) return;
    SpanAddRgb(FramePixels + (size_t)y * 640 + x, 1, v, v, v);
}

void SetAct(ActRecord* a, int act, int qq)
{
    // The record is cleared only when the act changes, so calling this every frame with the same
    // act lets the animation run on while qq may vary.
    if (a->act != (uint32_t)act) {
        std::memset(a, 0, sizeof *a);
        ResetActRecord(a);
        a->act = (uint32_t)act;
        a->lastQq = -1;
        a->lastDir = -1;
    }
    a->qq = qq;
}

// The act's current frame at (x, y) less its hot spot.
void PutActFrame(const ActRecord* a, int x, int y, uint32_t mode, RgbOffsets offset, int alpha)
{
    SpriteFrame* f = GetSpriteFrame((uint16_t)a->spriteId, (uint16_t)a->frame);
    if (!f || !f->image) return;
    PutSource = f->image;
    PutPalette = nullptr;
    RgbOffset = offset;
    AlphaLevel = alpha;
    PicPut(x - a->hotX, y - a->hotY, f->width, f->height, mode, 0);
    // The tint is a global that PicPut reads, so it goes back to zero here or it would colour
    // whatever is drawn next. AlphaLevel stays as set.
    RgbOffset = RgbOffsets{0, 0, 0};
}

int Toward(int value, int target) { return value < target ? value + 1 : value > target ? value - 1 : value; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The intensity of rain or snow drifts toward its flag's end one step at a time.
void DriftIntensity(int* intensity, int top, bool on)
{
    // About one call in ten moves the intensity, by a single step, so a flag that flips lets the
    // weather build up or die down gradually.
    if (RandomWordBelow(1000) > 900)
        *intensity = on ? (*intensity < top ? *intensity + 1 : top) : (*intensity > 0 ? *intensity - 1 : 0);
}

void FreeSmoke(ChimneyRecord& c)
{
    SmokeParticle* p = (SmokeParticle*)c.smoke;
    // The guard ends the walk after about a million nodes, even if the list were to loop. The
    // count is cleared together with the list because DrawChimneySmoke relies on it for its limit.
    for (int guard = 0; p && guard < 1 << 20; ++guard) {
        SmokeParticle* next = p->next;
        MEM_FREE(p);
        p = next;
    }
    c.smoke = nullptr;
    c.a = 0;
}

}   // namespace

void StepAmbientCreatures()
{
    int w = gMap.width * 16, h = gMap.height * 16;
    int speed = GetMoveStep();
    for (int i = 0; i < 2; ++i) {
        AmbientCreature& c = AmbientCreatures[i];
        AmbientMotion& m = AmbientMotions[i];
        int r = RandomWordBelow(1000);
        // Beyond these margins a creature counts as gone and has a chance of 1 in 100 per frame to
        // come back. The entry rows, h + 118 and -300, lie within the limits of h + 320 and -320,
        // so the next call moves it instead of placing it again.
        if (c.x < -640 || c.x > w + 640 || c.y < -320 || c.y > h + 320) {
            if (r < 990) continue;
            c.speed = r / 200 + 1;
            c.qq = AmbientVariantBase + AmbientVariantCount * r / 1000;
            c.brightness = 0;
            c.x = RandomWordBelow(w);
            switch (gMapState.style) {
            case 0:
                c.y = h + 118;
                c.dx = c.dy = -2;
                break;
            case 1:
                c.y = h + 118;
                c.dx = RandomWordBelow(2);
                c.dy = RandomWordBelow(2);
                break;
            case 2:
                c.y = -300;
                c.dx = RandomWordBelow(2) - 2;
                c.dy = RandomWordBelow(2) - 2;
                break;
            case 3:
                c.y = -300;
                c.dx = RandomWordBelow(2);
                c.dy = RandomWordBelow(2);
                break;
            default: break;
            }
            continue;
        }
        // A larger speed means slower movement: at m.speed 2 the tick passes it on every third
        // call. Each move also adds a quarter of the view's scroll times the move step, so a
        // ViewScrollX of 1 and a step of 8 add 2.
        if (++m.tick > m.speed) {
            m.tick = 0;
            c.x += c.dx + ((ViewScrollX * speed) >> 2);
            c.y += c.dy + ((ViewScrollY * speed) >> 2);
        }
        // c.speed and c.brightness are targets drawn now and then. The values in use, in m, follow
        // by one a frame, so neither pace nor brightness jumps.
        if (r < 25) c.speed = RandomWordBelow(5) + 1;
        m.speed = Toward(m.speed, c.speed);
        if (r < 5) c.brightness = RandomWordBelow(4) - 5;
        m.brightness = Toward(m.brightness, c.brightness);
        SetAct(&CreatureAct, 9002, c.qq);
        if (!StepAct(&CreatureAct)) continue;
        int b = m.brightness;
        PutActFrame(&CreatureAct, c.x - ViewRect.left, c.y - ViewRect.top, AmbientVariantCount == 4 ? PUT_ADD : PUT_SUB,
                    RgbOffsets{b, b, b}, CreatureAct.alphaLevel);
    }
}

void StepFlyers()
{
    int w = gMap.width * 16, h = gMap.height * 16;
    for (int i = 0; i < kFlyers; ++i) {
        Flyer& f = Flyers[i];
        if (f.x < -120 || f.x > w + 120 || f.y < -120 || f.y > h + 120) f.respawn = 1;
        if (f.respawn) {
            // Enters 64 pixels outside the side it flies away from, which is still within the
            // 120-pixel limit above. A dx of 0 is replaced, as the flyer would never come into
            // view.
            f.respawn = 0;
            f.x = -64;
            f.y = RandomWordBelow(h);
            f.dy = RandomWordBelow(5) - 2;
            f.dx = RandomWordBelow(7) - 3;
            if (f.dx == 0) f.dx = 2;
            if (f.dx < 0) f.x = w + 64;
        } else if (RandomWordBelow(1000) > 250) {
            int a = RandomWordBelow(3), b = RandomWordBelow(3);
            f.dy = Clamp(f.dy + b - 1, -3, 3);
            int dx = Clamp(f.dx + a - 1, -5, 5);
            if (dx != 0) f.dx = dx;
        }
        ActRecord* act = &WeatherActs[1 + i];
        // The picture follows the heading: climbing, level or sinking picks 52, 54 or 56, and
        // flying right adds 1. With dy = -1 and dx = 2 it is 53. The record's act number must
        // already be in place.
        act->qq = (f.dy < 0 ? 52 : f.dy == 0 ? 54 : 56) + (f.dx > 0 ? 1 : 0);
        if (StepAct(act))
            PutActFrame(act, f.x - ViewRect.left, f.y - ViewRect.top, (uint32_t)act->mode, RgbOffsets{0, 0, 0},
                        act->alphaLevel);
        f.x += f.dx;
        f.y += f.dy;
    }
}

void StepRain()
{
    DriftIntensity(&RainIntensity, kRainMaxIntensity, CheckFlag(FLAG_RAIN) != 0);
    if (RainIntensity == 0 && RainLive == 0) return;
    bool draw = ScreenUsable();
    int born = 0, live = 0;
    for (RainStreak& s : RainStreaks) {
        if (!s.alive) {
            // The intensity limits the births per frame, not the number of streaks in the air. A
            // new streak is first drawn on the next call.
            if (born >= RainIntensity) continue;
            ++born;
            s.x16 = RandomWordBelow(640) * 16;
            s.y = 0;
            s.dx = RandomWordBelow(3);
            // Streaks that start right of the middle slant left and the others right or straight
            // down, so the rain leans inward on both sides.
            if (s.x16 / 16 > 320) s.dx = -s.dx;
            s.speed = RandomWordBelow(30) + 16;
            s.length = RandomWordBelow(16) + 8;
            s.life = 32;
            s.alive = 1;
            continue;
        }
        // Brightness rises from 0 at the upper end to the lower tip, by 2 a pixel on the first
        // frame drawn and by 1 afterwards, so a length of 20 ends at 40 and then at 20.
        int v = 0, grow = s.life == 32 ? 2 : 1;
        for (int i = 0; i <= s.length; ++i) {
            int y = s.y + i;
            if (y >= 480) {
                s.alive = 0;
                break;
            }
            if (draw) AddPixel((s.x16 + i * s.dx) / 16, y, v);
            v += grow;
        }
        if (!s.alive) continue;
        // x is in sixteenths of a pixel, so the streak travels along its own slant: dx = 2 and
        // speed 16 move it 2 pixels across for 16 down. Even that lowest speed reaches the bottom
        // within the 32 steps of life.
        s.x16 += s.dx * s.speed;
        s.y += s.speed;
        if (--s.life <= 0) s.alive = 0;
        else ++live;
    }
    RainLive = live;
}

void StepSnow()
{
    DriftIntensity(&SnowIntensity, 1, CheckFlag(FLAG_SNOW) != 0);
    static const int kWobble[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    bool draw = ScreenUsable();
    int born = 0;
    for (SnowFlake& f : SnowFlakes) {
        if (!f.alive) {
            if (born >= SnowIntensity) continue;
            ++born;
            f.x16 = RandomWordBelow(640) * 16;
            f.y = 0;
            f.dx = RandomWordBelow(3);
            if (f.x16 / 16 > 320) f.dx = -f.dx;
            f.speed = RandomWordBelow(3) + 1;
            f.length = 1;
            // Life counts the pixels left to fall, as each step takes the speed off it. At speed 1
            // a flake has at most 160 and melts in the upper third, while at speed 3 it can have
            // up to 480.
            f.life = f.speed * 160 - RandomWordBelow(160);
            f.phase = 0;
            f.alive = 1;
            continue;
        }
        // The flake fades as its life runs down: 480 gives 31, and 120 gives 31 - 360 / 24 = 16.
        // Slow flakes have less life from the start and so are dimmer throughout.
        int v = 31 - (480 - f.life) / 24;
        if (v < 0) v = 0;
        // Sways one pixel to each side over a cycle of 29 steps. Phases 0 to 3 use the first
        // entry, and phase 28 gives the last one a single frame.
        int x = f.x16 / 16 + kWobble[(f.phase / 4) & 7];
        for (int i = 0; i < f.length; ++i) {
            int y = f.y + i;
            // The dot also covers the rows above and below, so it ends one row before the bottom
            // and isn't drawn in row 0.
            if (y >= 479) {
                f.alive = 0;
                break;
            }
            if (y < 1 || !draw) continue;
            AddPixel(x, y, v);
            AddPixel(x - 1, y, v / 2);
            AddPixel(x + 1, y, v / 2);
            AddPixel(x, y - 1, v / 2);
            AddPixel(x, y + 1, v / 2);
            AddPixel(x - 1, y - 1, v / 4);
            AddPixel(x + 1, y - 1, v / 4);
            AddPixel(x - 1, y + 1, v / 4);
            AddPixel(x + 1, y + 1, v / 4);
        }
        if (!f.alive) continue;
        f.x16 += f.dx * f.speed;
        f.y += f.speed;
        if (++f.phase > 28) f.phase = 0;
        f.life -= f.speed;
        if (f.life < 1) f.alive = 0;
    }
}

void StepShimmer()
{
    // Cells are 80 by 80 pixels, eight to a row. The start is a pixel index one row below the
    // cell's top, shifted by -1 to 1 pixels: cell 9 gives row 81 and a column from 79 to 81.
    // Lengths are even byte counts, halved to pixels before the copy.
    auto cellTop = [](int c) { return c / 8 * 80; };
    auto cellLeft = [](int c) { return c % 8 * 80; };
    auto newLength = [](int) { return RandomWordBelow(38) * 2 + 76; };
    auto newStart = [&](int c) { return cellTop(c) * 640 + cellLeft(c) + 639 + RandomWordBelow(3); };
    auto newRows = [](int) { return RandomWordBelow(78) + 1; };
    int n = ShimmerCounter;
    if (n == 0) {
        for (int c = 0; c < kShimmerCells; ++c) {
            ShimmerLength[c] = newLength(c);
            ShimmerStart[c] = newStart(c);
            ShimmerRows[c] = newRows(c);
        }
    } else if (n % 4 == 0) {
        // Every fourth step redraws one property of all cells in a cycle of 16: starts at step 4,
        // rows at step 8, none at step 12, lengths at step 16. Changing them in turn keeps the
        // patches from jumping all at once.
        int which = (n / 4) % 4;
        for (int c = 0; c < kShimmerCells; ++c) {
            if (which == 0) ShimmerLength[c] = newLength(c);
            else if (which == 1) ShimmerStart[c] = newStart(c);
            else if (which == 2) ShimmerRows[c] = newRows(c);
        }
    }
    ShimmerCounter = n + 1 > 0 ? n + 1 : 1;
    if (!ScreenUsable()) return;
    // Each copy reads the row below: it stays inside the screen.
    for (int c = 0; c < kShimmerCells; ++c) {
        int start = ShimmerStart[c], pixels = ShimmerLength[c] / 2;
        // Working downward matters: each row is read before it is overwritten, so the patch moves
        // up by one line. Going upward would smear its lowest line over all of it.
        for (int r = 0; r < ShimmerRows[c]; ++r, start += 640) {
            int n2 = pixels;
            if (start < 0 || start + 640 >= kScreenPixels) break;
            if (start + 640 + n2 > kScreenPixels) n2 = kScreenPixels - start - 640;
            if (n2 > 0) std::memmove(FramePixels + start, FramePixels + start + 640, (size_t)n2 * 2);
        }
    }
}

void StepRipples()
{
    if (RippleHead && FramePixels) RunRipples(RippleHead, FramePixels);
}

void DrawLight()
{
    SetAct(&LightAct, 9003, 78);
    if (StepAct(&LightAct)) {
        SpriteFrame* f = GetSpriteFrame((uint16_t)LightAct.spriteId, (uint16_t)LightAct.frame);
        if (f && f->image) {
            int x = LightPointX - f->width / 2, y = LightPointY - f->height / 2;
            SetClip(x, y, x + f->width, y + f->height);
            PutSource = f->image;
            PutPalette = nullptr;
            PicPut(x, y, f->width, f->height, PUT_COPY, 0);
        }
    }
    // The same record goes on with the second picture, and SetAct puts 78 back on the next call.
    // This picture is subtracted, within a square of 384 pixels around the point.
    LightAct.qq = 79;
    if (StepAct(&LightAct)) {
        SpriteFrame* f = GetSpriteFrame((uint16_t)LightAct.spriteId, (uint16_t)LightAct.frame);
        if (f && f->image) {
            SetClip(LightPointX - 192, LightPointY - 192, LightPointX + 192, LightPointY + 192);
            PutSource = f->image;
            PutPalette = nullptr;
            PicPut(LightPointX - f->width / 2, LightPointY - f->height / 2, f->width, f->height, PUT_SUB, 0);
        }
    }
    // Opens the clip to the whole screen again, or later drawing would stay confined to the light.
    SetClip(0, 0, ScreenWidth, ScreenHeight);
    // The point moves toward its target; a step that would pass it stops on it.
    auto move = [](int* v, int target, int* step) {
        if (*v == target) {
            *step = 0;
            return;
        }
        // From 315 toward 320 with a step of 4 the point goes to 319, and then to 320 because 323
        // would pass it. With a step of 0 it stays where it is, short of the target.
        int next = *v + *step;
        if ((*step > 0 && next >= target) || (*step < 0 && next <= target)) {
            next = target;
            *step = 0;
        }
        *v = next;
    };
    move(&LightPointX, LightTargetX, &LightStepX);
    move(&LightPointY, LightTargetY, &LightStepY);
}

void DrawChimneySmoke(int x, int y, int guid)
{
    // More than 64 pixels outside the view the smoke is neither drawn nor stepped, so it stands
    // still until the chimney comes back into sight.
    if (x < ViewRect.left - 64 || x > ViewRect.right + 64 || y < ViewRect.top - 64 || y > ViewRect.bottom + 64) return;
    int wind = RandomWordBelow(5);
    SetAct(&SmokeAct, 9003, 59);
    bool drawable = StepAct(&SmokeAct) != 0;
    for (ChimneyRecord& c : Chimneys) {
        if (c.guid != (uint16_t)guid || guid == 0) continue;
        int slot = 0;
        // The chimney takes over its role's position while the role has a slot above 0, and
        // otherwise keeps the last one, so new puffs rise from where the role stands.
        if (FindRoleSlot((uint16_t)guid, &slot) && slot > 0 && slot < kRoleSlotCount) {
            c.x = RoleSlots[slot].x;
            c.y = RoleSlots[slot].y;
        }
        bool puff = RandomWordBelow(1000) > 250;
        bool blue = CurrentMap == kSmokeMap;
        // The list keeps its count: at most 24 particles a chimney.
        if (c.a < kSmokeParticles && puff) {
            SmokeParticle* p = (SmokeParticle*)MEM_ALLOC_ZERO(sizeof(SmokeParticle));
            if (p) {
                p->x16 = (c.x - 8 + RandomWordBelow(16)) * 16;
                p->y = c.y;
                p->dx = RandomWordBelow(16) - 8;
                p->dy = -1;
                p->life = blue ? RandomWordBelow(16) + 16 : RandomWordBelow(30) + 30;
                p->next = (SmokeParticle*)c.smoke;
                c.smoke = p;
                ++c.a;
            }
        }
        // Walking by the address of the link lets a dead particle be cut out at the head or in the
        // middle alike. After a removal the link already points to the next one and must not
        // advance.
        SmokeParticle** link = (SmokeParticle**)&c.smoke;
        while (SmokeParticle* p = *link) {
            // Sideways movement is in sixteenths of a pixel. The wind is drawn once per call and
            // shared by all particles. It adds -3 to 1, so the plume tends to the left.
            p->x16 += p->dx + wind - 3;
            p->y += p->dy;
            if (RandomWordBelow(1000) > 50) --p->life;
            if (p->life < 1) {
                *link = p->next;
                MEM_FREE(p);
                if (c.a) --c.a;
                continue;
            }
            if (drawable) {
                RgbOffsets o;
                if (blue) {
                    // The offset sinks as life runs out: at life 20 it is -10 for blue but -30 for
                    // red and -18 for green, which leaves a blue cast. The grey smoke below has
                    // life 10 at -(30 - 5) = -25.
                    int b = -(30 - p->life);
                    o = RgbOffsets{b - 20, b - 8, b};
                } else {
                    int v = -(30 - p->life / 2);
                    o = RgbOffsets{v, v, v};
                }
                PutActFrame(&SmokeAct, p->x16 / 16 - ViewRect.left, p->y - ViewRect.top, (uint32_t)SmokeAct.mode, o,
                            SmokeAct.alphaLevel);
            }
            link = &p->next;
        }
        // The guid belongs to one chimney, so the search ends at the first match.
        break;
    }
}

void StepColorRamp(int countDown)
{
    ColorRampRecord& c = ColorRamp;
    // Steps of zero in all three channels mean that no ramp is active, whatever the levels hold.
    if (c.step[0] == 0 && c.step[1] == 0 && c.step[2] == 0) return;
    // With countDown set, a framesLeft of 3 gives three additions and then rests at -1. The levels
    // then stay, and the steps take the target's values: a target of all zeros switches the effect
    // off from the next call, any other keeps it drawn.
    if (countDown && c.framesLeft >= 0) --c.framesLeft;
    if (c.framesLeft >= 0)
        for (int i = 0; i < 3; ++i) c.level[i] += c.step[i];
    else
        for (int i = 0; i < 3; ++i) c.step[i] = c.target[i];
    if (ScreenUsable()) SpanAddRgb(FramePixels, kScreenPixels, (int)c.level[0], (int)c.level[1], (int)c.level[2]);
}

// ---- Region effects ---------------------------------------------------------------------------

RegionEffect* NewRegionEffect(int x, int y, int width, int rows, int idState, int colour)
{
    if (width < 1 || width > 1280 || rows < 0 || rows > kMaxRegionRows) return nullptr;
    if (RegionEffectCount() >= kMaxRegionEffects) return nullptr;
    // A region of no rows (the GE layer's, from a height of 0 or less) still
    // holds its id and state for the waits; it has no arrays.
    RegionEffect* e = (RegionEffect*)MEM_ALLOC_ZERO(sizeof(RegionEffect));
    int16_t* a = rows ? (int16_t*)MEM_ALLOC_ZERO(rows * 2) : nullptr;
    int16_t* b = rows ? (int16_t*)MEM_ALLOC_ZERO(rows * 2) : nullptr;
    if (!e || (rows && (!a || !b))) {
        MEM_FREE(e);
        MEM_FREE(a);
        MEM_FREE(b);
        return nullptr;
    }
    e->x = (int16_t)x;
    e->y = (int16_t)y;
    e->width = (int16_t)width;
    e->rows = (int16_t)rows;
    e->idState = (int16_t)idState;
    e->colour = (int16_t)colour;
    // Per row, a is the left offset of the visible part and b its width. Zeros suit a region that
    // fills from the left. One coming in from the right counts a down, so a needs the width first,
    // or every row is finished on the first draw.
    e->a = a;
    e->b = b;
    e->next = RegionEffects;
    RegionEffects = e;
    return e;
}

RegionEffect* FindRegionEffect(int id)
{
    // The low byte of idState is the id and the high byte the state, so 0x0205 is region 5 in
    // state 2. New regions go to the head of the list, so among equal ids the newest is found.
    for (RegionEffect* e = RegionEffects; e; e = e->next)
        if ((e->idState & 0xFF) == (id & 0xFF)) return e;
    return nullptr;
}

void RemoveRegionEffect(RegionEffect* effect)
{
    // An effect that isn't in the list is left alone and not freed.
    for (RegionEffect** link = &RegionEffects; *link; link = &(*link)->next) {
        if (*link != effect) continue;
        *link = effect->next;
        MEM_FREE(effect->a);
        MEM_FREE(effect->b);
        MEM_FREE(effect);
        return;
    }
}

int RegionEffectCount()
{
    int n = 0;
    for (RegionEffect* e = RegionEffects; e; e = e->next) ++n;
    return n;
}

void FreeRegionEffects()
{
    while (RegionEffects) RemoveRegionEffect(RegionEffects);
}

void DrawRegionEffects()
{
    // The states advance even when the screen can't be drawn on, so anything waiting for a region
    // to finish isn't held up.
    bool draw = ScreenUsable();
    auto span = [draw](const RegionEffect& e, int row, int from, int length) {
        int y = e.y + row;
        if (!draw || y < 0 || y >= 480) return;
        int x0 = from, x1 = from + length;
        if (x0 < 0) x0 = 0;
        if (x1 > 640) x1 = 640;
        if (x1 > x0) SpanMixColor4(FramePixels + (size_t)y * 640 + x0, TextColors[e.colour & 15], x1 - x0);
    };
    RegionEffect* e = RegionEffects;
    while (e) {
        // Read before the state is handled, as a region that has finished leaving is freed further
        // down.
        RegionEffect* next = e->next;
        int state = (e->idState >> 8) & 0xFF;
        int w = e->width, rows = e->rows, done = 0;
        if (state == REGION_SHOWN) {
            for (int r = 0; r < rows; ++r) span(*e, r, e->x, w);
        } else {
            for (int r = rows - 1; r >= 0; --r) {
                int16_t& a = e->a[r];
                int16_t& b = e->b[r];
                switch (state) {
                case REGION_IN_FROM_LEFT: {
                    // Each row grows by its own random 48 to 58 pixels a frame, which makes the
                    // moving edge ragged.
                    int v = b + RandomWordBelow(6) * 2 + 48;
                    if (v >= w) {
                        v = w;
                        ++done;
                    }
                    b = (int16_t)v;
                    span(*e, r, e->x + a, b);
                    break;
                }
                case REGION_IN_FROM_RIGHT: {
                    int v = a - (RandomWordBelow(24) * 2 + 48);
                    if (v <= 0) {
                        v = 0;
                        ++done;
                    }
                    a = (int16_t)v;
                    b = (int16_t)(w - a);
                    span(*e, r, e->x + a, b);
                    break;
                }
                case REGION_OUT_TO_RIGHT: {
                    int v = a + RandomWordBelow(48) * 2 + 48;
                    if (v >= w) {
                        v = w;
                        ++done;
                    }
                    a = (int16_t)v;
                    // A row that has finished leaving keeps a strip 2 pixels wide until the whole
                    // region is removed.
                    b = (int16_t)(w - a < 2 ? 2 : w - a);
                    span(*e, r, e->x + a, b);
                    break;
                }
                case REGION_OUT_TO_LEFT: {
                    int v = b - (RandomWordBelow(48) * 2 + 48);
                    if (v < 3) {
                        v = 2;
                        ++done;
                    }
                    b = (int16_t)v;
                    span(*e, r, e->x + a, b);
                    break;
                }
                default: break;
                }
            }
            // Finished rows are clamped and counted again on every frame, so the two are equal
            // only once all rows are through. A region without rows passes at once.
            if (done == rows) {
                if (state == REGION_IN_FROM_LEFT || state == REGION_IN_FROM_RIGHT)
                    e->idState = (int16_t)((e->idState & 0xFF) | (REGION_SHOWN << 8));
                else if (state == REGION_OUT_TO_RIGHT || state == REGION_OUT_TO_LEFT) RemoveRegionEffect(e);
            }
        }
        e = next;
    }
}

// ---- Lifecycle -------------------------------------------------------------------------------

void FreeWeatherParticles()
{
    for (ChimneyRecord& c : Chimneys) FreeSmoke(c);
}

// Clears the fixed arrays and counters only. Smoke and region effects live on the heap and go
// through their own free functions. A ShimmerCounter of 0 makes the next StepShimmer draw new
// values for all cells.
void ResetScreenEffects()
{
    std::memset(RainStreaks, 0, sizeof RainStreaks);
    std::memset(SnowFlakes, 0, sizeof SnowFlakes);
    std::memset(Flyers, 0, sizeof Flyers);
    std::memset(AmbientMotions, 0, sizeof AmbientMotions);
    RainIntensity = SnowIntensity = RainLive = 0;
    ShimmerCounter = 0;
    LightPointX = LightTargetX = 320;
    LightPointY = LightTargetY = 240;
    LightStepX = LightStepY = 0;
    ColorRamp = ColorRampRecord{};
}
