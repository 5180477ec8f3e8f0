// Render: the map frame's moves, the scene's draw order and its map layers.
#include "map/PicPaint.h"
#include <cmath>
#include <cstring>
#include "audio/audio.h"
#include "ge/SGActSeq.h"
#include "ge/ge.h"
#include "graphics/AntiAliasObject.h"
#include "graphics/GrpFont.h"
#include "graphics/Water.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "graphics/picput_tile.h"
#include "graphics/picput_zoom.h"
#include "graphics/qhv.h"
#include "map/Ani.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/MapArchive.h"
#include "map/Overlay.h"
#include "map/RoleSlots.h"
#include "map/Scale.h"
#include "map/Weather.h"
#include "shell/DDraw.h"
#include "shell/main.h"
#include "shell/misc.h"
#include "shell/miscdraw.h"
#include "talk/Dialog.h"
#include "talk/talk.h"

// Advances the map by one frame and draws it. Render moves the hero and the view, lets PathMove
// and CompanyMove move the other roles, adds pan and shake to ViewRect, has RenderScene paint into
// FramePixels and then copies the back surface to the primary one. Roles move in pixels, but their
// cell, footprint and tint change only where x and y are both multiples of 16; the hero's change
// comes after the drawing. PicPut takes its source, palette, zoom, wave and colour offset from
// globals, so each drawing method must set them before its call and not leave its own behind.
uint32_t SceneFlags = 0;
int TileAnimCounter = 1;
int TileAnimStep = 1;
int TileOffset = 0;
int HeroStill = 1;
// Pixels of a camera pan still to go and the pixels moved per frame, both signed. Render counts
// the remainder down and clears the pair when it reaches or passes zero.
int32_t PanRemainX = 0, PanRemainY = 0, PanStepX = 0, PanStepY = 0;
// Pairs of x and y view offsets, closed by kShakeEnd. Null, or a table that begins with the end
// mark, means no shake.
const int16_t* ShakeTable = nullptr;
int ShakeIndex = 0, ShakeCountdown = 0, ShakeFrames = 1;

// Colour offset by a role's tint level: levels 1 to 6 brighten by 2 to 12, 10 to 15 darken by 12
// down to 2, and 0 and 7 to 9 change nothing.
const int TintOffsetTable[16] = {0, 2, 4, 6, 8, 10, 12, 0, 0, 0, -12, -10, -8, -6, -4, -2};
// Shadow offset by the same tint level: -8 plus half the tint offset, so level 6 gives -8 + 6 = -2
// and level 10 gives -8 - 6 = -14. Levels 7 to 9 are 0, which leaves the shadow pass without
// darkening.
const int ShadowDarknessTable[16] = {-8, -7, -6, -5, -4, -3, -2, 0, 0, 0, -14, -13, -12, -11, -10, -9};

namespace {

constexpr int FLAG_AMBIENT = 5;
constexpr int FLAG_FLYERS = 6;
constexpr int FLAG_SHIMMER = 7;
constexpr int FLAG_NO_CURSOR = 9;
constexpr int FLAG_CURSOR = 10;
constexpr int FLAG_HIDE_ACTS = 11;
constexpr int FLAG_NO_CURSOR_2 = 81;
constexpr int FLAG_BLACK = 15;
constexpr int FLAG_LIGHT = 19;
// Stops more than rain and snow: flyers, ambient creatures, shimmer, ripples, chimney smoke and
// the light square also depend on it. With it set, DrawGround fills the whole screen even when
// FLAG_LIGHT is on.
constexpr int FLAG_NO_WEATHER = 72;
// The cast makes this the negative number an int16_t table entry holds. As a plain 0xCFCF it would
// be 53199 and no entry could equal it.
constexpr int kShakeEnd = (int16_t)0xCFCF;
constexpr int kShakePairs = 256;   // a shake table is read no further than this

// Slot 0 is refused as well as slots past the table or past RoleCount, so a HeroSlot of 0 makes
// Render skip the hero and the sound methods measure from the map origin.
bool ValidSlot(int slot) { return slot > 0 && slot < kRoleSlotCount && slot < RoleCount; }

// Shaded roles take their tint from the cell they stand on.
void TakeCellTint(RoleSlot& s)
{
    if (!(s.flags & ROLE_SHADED) || !s.cell) return;
    int c, r;
    if (!SlotCell(s, &c, &r)) return;
    // The old light and tint bits are dropped first, since the new ones are only ORed in and a
    // role leaving a lit cell would otherwise stay lit. The cell holds its tint from bit 12, the
    // role from bit 20, so a cell tint of 3 becomes level 3 in DrawSceneObject.
    s.flags &= ~(ROLE_LIT | ROLE_TINT_MASK);
    if (*s.cell & CELL_LIT) s.flags |= ROLE_LIT;
    s.flags |= ((*s.cell & CELL_TINT_MASK) >> 12) << 20;
}

void ShowStepError(const char* caption, const RoleSlot& s) { ShowActError(caption, s.guid, s.act); }

// Moves the footprint of a role one cell along a step direction and refiles its row.
void CrossCell(int slot, int dir, int startRow)
{
    RoleSlot& s = RoleSlots[slot];
    RefileSceneObject(s.guid, (int)(s.flags & ROLE_LAYER_MASK), startRow, 0);
    // The footprint comes off before the cell changes and goes back on after it, so that the marks
    // follow the role. A dir outside 0 to 7 leaves the cell alone and just renews the marks.
    ClearFootprint(slot);
    if (dir >= 0 && dir < 8) MoveSlotCell(s, StepDx[dir], StepDy[dir]);
    SetFootprint(slot);
}

uint8_t WalkDir(const PathWalk& w)
{
    // The top bit of step marks a finished step and is no part of the index. A result of 255 means
    // no direction is left, and callers must test for it before masking with 7, because 255 & 7
    // would pass as direction 7.
    unsigned index = w.step & 0x7FFF;
    return index < sizeof w.dirs ? w.dirs[index] : 255;
}

// A tile copied with clipping to a window (the ring of partly visible cells).
void PutTileClipped(const uint8_t* tile, bool eight, bool keyed, int sx, int sy, int wl, int wt, int wr, int wb)
{
    // Does per pixel what the quick tile copies do for whole tiles, testing both the window and
    // the screen so that no write leaves the frame. In keyed tiles, index 1 is transparent for
    // 8-bit data and ColorKey for 16-bit data.
    if (!FramePixels) return;
    uint16_t key = (uint16_t)(ColorKey & 0xFFFF);
    for (int j = 0; j < 16; ++j) {
        int y = sy + j;
        if (y < wt || y >= wb || y < 0 || y >= ScreenHeight) continue;
        uint16_t* row = (uint16_t*)((uint8_t*)FramePixels + RowOffsets[y]);
        for (int i = 0; i < 16; ++i) {
            int x = sx + i;
            if (x < wl || x >= wr || x < 0 || x >= ScreenWidth) continue;
            uint16_t v;
            if (eight) {
                uint8_t index = tile[j * 16 + i];
                if (keyed && index == 1) continue;
                if (!MapPalette) continue;
                v = MapPalette[index];
            } else {
                v = (uint16_t)(tile[2 * (j * 16 + i)] | tile[2 * (j * 16 + i) + 1] << 8);
                if (keyed && v == key) continue;
            }
            row[x] = v;
        }
    }
}

void ClearFrame()
{
    if (!FramePixels) return;
    for (int y = 0; y < ScreenHeight; ++y)
        std::memset((uint8_t*)FramePixels + RowOffsets[y], 0, (size_t)ScreenWidth * 2);
}

void SetScreenClip() { SetClip(0, 0, ScreenWidth, ScreenHeight); }

void LightSquare(int* l, int* t, int* r, int* b)
{
    // The light point is rounded up to a cell border and becomes the middle of a 384-pixel square:
    // a LightPointX of 100 gives 112 and a left edge of -80. Edges may lie off the screen, so
    // users that index pixels must clamp them.
    int cx = (LightPointX + 15) / 16 * 16, cy = (LightPointY + 15) / 16 * 16;
    *l = cx - 192;
    *t = cy - 192;
    *r = cx + 192;
    *b = cy + 192;
}

}   // namespace

// ---- Map layers -----------------------------------------------------------------------------

void DrawBackdrops()
{
    for (MapBackdrop* b = MapBackdrops; b; b = b->next) {
        if (!b->picture) continue;
        // Right and bottom name the start of the last cell, so 16 is added to make them exclusive
        // edges.
        int bl = b->left, bt = b->top, br = b->right + 16, bb = b->bottom + 16;
        int il = bl > ViewRect.left ? bl : ViewRect.left;
        int it = bt > ViewRect.top ? bt : ViewRect.top;
        int ir = br < ViewRect.right ? br : ViewRect.right;
        int ib = bb < ViewRect.bottom ? bb : ViewRect.bottom;
        if (il >= ir || it >= ib) continue;
        int ol = il - ViewRect.left, ot = it - ViewRect.top;
        SetClip(ol, ot, ir - ViewRect.left, ib - ViewRect.top);
        bool leftOf = ViewRect.left < bl, above = ViewRect.top < bt;
        int sx, sy;
        // Factor 8 is a special case that fixes the picture to the map. Other factors shift it by
        // factor/16 of the distance from the backdrop's left edge to the view's right edge: with
        // factor 4, left 0 and a view ending at 640 it is drawn at -160, and 16 more pixels of
        // scrolling move it 4. Adding ol here cancels the ol in the PicPut call, so the shift does
        // not depend on which side is cut.
        if (b->hFactor == 8) sx = leftOf ? 0 : ViewRect.left - bl;
        else sx = (ViewRect.right - bl) * (int)b->hFactor / 16 + (leftOf ? ol : 0);
        if (b->vFactor == 8) sy = above ? 0 : ViewRect.top - bt;
        else sy = (ViewRect.bottom - bt) * (int)b->vFactor / 16 + (above ? ot : 0);
        PutSource = b->picture;
        PutPalette = nullptr;
        PicPut(ol - sx, ot - sy, b->width, b->height, PUT_COPY, 0);
        SetScreenClip();
    }
}

void DrawGround()
{
    if (!gMap.Pixel || !gMap.CellGrid || !FramePixels || gMap.width <= 0 || gMap.height <= 0) return;
    bool eight = gMapState.bpp == 8;
    if (eight && !MapPalette) return;
    uint32_t limit = MapTileLimit();
    int wl = 0, wt = 0, wr = ScreenWidth, wb = ScreenHeight;
    // Under the light only the tiles in the light square are drawn. This window is worked out here
    // because the tile copies are chosen against it rather than against the SetClip rectangle.
    if (!CheckFlag(FLAG_NO_WEATHER) && CheckFlag(FLAG_LIGHT)) {
        LightSquare(&wl, &wt, &wr, &wb);
        if (wl < 0) wl = 0;
        if (wt < 0) wt = 0;
        if (wr > ScreenWidth) wr = ScreenWidth;
        if (wb > ScreenHeight) wb = ScreenHeight;
        if (wl >= wr || wt >= wb) return;
    }
    int left = ViewRect.left, top = ViewRect.top;
    // Cells that reach into the window, clamped to the map.
    auto floorDiv = [](int a) { return a >= 0 ? a / 16 : -((15 - a) / 16); };
    int c0 = floorDiv(left + wl), c1 = floorDiv(left + wr - 1);
    int r0 = floorDiv(top + wt), r1 = floorDiv(top + wb - 1);
    if (c0 < 0) c0 = 0;
    if (r0 < 0) r0 = 0;
    if (c1 >= gMap.width) c1 = gMap.width - 1;
    if (r1 >= gMap.height) r1 = gMap.height - 1;
    int frame = (int)gMapState.frame;
    // The palette is set only while an 8-bit layer is drawn: with it set, PicPut
    // no longer recognises run-length pictures.
    PutPalette = eight ? MapPalette : nullptr;
    for (int r = r0; r <= r1; ++r) {
        int sy = r * 16 - top;
        const uint32_t* cells = gMap.CellGrid + (size_t)r * (size_t)gMap.width;
        for (int c = c0; c <= c1; ++c) {
            uint32_t cell = cells[c];
            if (cell & CELL_NO_TILE) continue;
            int tile = MapTileAt(frame, c, r);
            if (tile < 0 || (uint32_t)tile >= limit) continue;
            // 8-bit tiles take 256 bytes each and start 512 bytes into Pixel; 16-bit tiles take
            // 512 bytes each from its start. Tile 3 thus lies at 1280 or at 1536. The limit test
            // above keeps the address within the loaded tiles.
            const uint8_t* src = eight ? gMap.Pixel + 512 + 256 * (size_t)tile : gMap.Pixel + 512 * (size_t)tile;
            bool keyed = (cell & CELL_KEYED_TILE) != 0;
            int sx = c * 16 - left;
            // Tiles wholly inside the window use the fast copies, which get no window to clip to;
            // those cut by an edge must go through PutTileClipped.
            if (sx >= wl && sy >= wt && sx + 16 <= wr && sy + 16 <= wb) {
                PutSource = src;
                if (eight) keyed ? PutTile8Key(sx, sy) : PutTile8(sx, sy);
                else keyed ? PutTile16Key(sx, sy) : PutTile16(sx, sy);
            } else {
                PutTileClipped(src, eight, keyed, sx, sy, wl, wt, wr, wb);
            }
        }
    }
    PutPalette = nullptr;
}

void DrawShadow(int slot, const SpriteFrame* frame, int x, int y, int style, int darkness, int scale)
{
    if (!ValidSlot(slot) || !frame || !frame->image) return;
    const RoleSlot& s = RoleSlots[slot];
    int hx = 0, hy = 0;
    uint32_t actMode = 0;
    if (s.act && s.act->act) {
        hx = s.act->hotX;
        hy = s.act->hotY;
        actMode = (uint32_t)s.act->mode;
    }
    // Bits 0, 1 and 31 of the act's mode are kept, so the shadow follows those settings of the
    // body; its other effects are dropped.
    uint32_t mode = (actMode & 0x80000003u) | PUT_ZOOM | PUT_TINT;
    // The style picks the shape: 1 to 4 are half as high as the role, higher ones a quarter, odd
    // styles lean one way and even ones the other, and 3, 4, 7 and 8 toggle in the flip bit below.
    // Style 7 at scale 1024 is therefore 256 high, sheared by 1024 and flipped. The zoom stays set
    // afterwards, so the caller sets its own before drawing the body.
    SetZoomShear(hx + 16, hy + 8, scale, style < 5 ? scale / 2 : scale / 4, (style & 1) ? 1024 : -1024);
    RgbOffset = RgbOffsets{darkness, darkness, darkness};
    if ((style - 1) % 4 == 2 || (style - 1) % 4 == 3) mode |= PUT_FLIP;
    PutSource = frame->image;
    PutPalette = nullptr;
    PicPut(x, y, frame->width, frame->height, mode, 0);
    RgbOffset = RgbOffsets{0, 0, 0};
}

int DrawSceneObject(int slot)
{
    // Returns 0 for an invalid, inactive or hidden role or one without a picture, and 1 otherwise,
    // even when nothing was drawn because it is far to the side or acts are switched off.
    if (!ValidSlot(slot)) return 0;
    RoleSlot& s = RoleSlots[slot];
    if ((s.flags & (ROLE_ACTIVE | ROLE_HIDDEN)) != ROLE_ACTIVE) return 0;
    int left = ViewRect.left, top = ViewRect.top;
    int rel = (int)s.x - left;
    // Only the horizontal distance is tested, with 400 pixels to spare on both sides of a
    // 640-pixel view; DrawSceneRows limits the rows.
    if (rel < -400 || rel > 1040) return 1;

    uint16_t pack, number;
    int hx, hy;
    uint32_t mode;
    ActRecord* act = (s.act && s.act->act) ? s.act : nullptr;
    if (act) {
        if (CheckFlag(FLAG_HIDE_ACTS)) return 1;
        pack = (uint16_t)act->spriteId;
        number = (uint16_t)act->frame;
        hx = act->hotX;
        hy = act->hotY;
        mode = (uint32_t)act->mode;
        if (act->sound) {
            int heroX = ValidSlot(HeroSlot) ? RoleSlots[HeroSlot].x : 0;
            int heroY = ValidSlot(HeroSlot) ? RoleSlots[HeroSlot].y : 0;
            PlayPositionalEffectAt(act->sound, s.x, s.y, heroX, heroY);
            // Cleared so that the sound plays once. The early returns above come first, so the
            // sound of a role too far to the side waits until it comes near.
            act->sound = 0;
        }
    } else {
        pack = MAP_PICTURE_ID;
        number = s.pictureIndex;
        hx = 0;
        hy = s.pictureTop;
        mode = 0;
    }
    SpriteFrame* frame = GetSpriteFrame(pack, number);
    if (!frame || !frame->image) return 0;

    int scale = 1024;
    bool scaled = false;
    if (s.guid != 0xFFFF && !(s.flags & ROLE_UNSCALED)) {
        scale = RoleScaleAt(s.x, s.y);
        mode |= PUT_ZOOM;
        scaled = true;
    }
    int style = (int)gMapState.style;
    int level = (int)((s.flags & ROLE_TINT_MASK) >> 20);
    if (style != 0 && (s.flags & ROLE_SHADED))
        DrawShadow(slot, frame, s.x - left - hx, s.y - top - hy, style, ShadowDarknessTable[level], scale);

    if (act) {
        WaveAmplitude = act->waveAmplitude;
        WavePhase = act->wavePhase;
        AlphaLevel = act->alphaLevel;
    } else {
        WaveAmplitude = 0;
    }
    // The zoom centre is the hot spot plus (16, 8), the same point the shadow uses, so body and
    // shadow stay joined at any scale.
    if (scale != 0) SetZoomShear(hx + 16, hy + 8, scale, scale, 0);
    RgbOffset = RgbOffsets{0, 0, 0};
    int px = s.x - hx + s.xShift - left, py = s.y - hy + s.yShift - top;
    PutSource = frame->image;
    // Frames of 8-bit sprite blocks are converted to 16-bit pictures when they
    // enter the cache; with a palette set PicPut would take them for raw bitmaps.
    PutPalette = nullptr;
    PicPut(px, py, frame->width, frame->height, mode, 0);
    // The phase PicPut leaves goes back to the act, because the global is shared and the next role
    // would overwrite it. The amplitude is then zeroed so the passes below draw without a wave.
    if (act) act->wavePhase = (uint8_t)WavePhase;
    WaveAmplitude = 0;

    int tr = 0, tg = 0, tb = 0;
    // Shaded roles take the map's tint, stored blue first, and the role's own level is added to
    // all three channels: a red tint of 5 with level 12 gives 5 - 8 = -3. If all sums are zero the
    // second pass over the same picture is skipped.
    if (s.flags & ROLE_SHADED) {
        tb = MapTint[0];
        tg = MapTint[1];
        tr = MapTint[2];
    }
    if (level) {
        tr += TintOffsetTable[level];
        tg += TintOffsetTable[level];
        tb += TintOffsetTable[level];
    }
    if (tr || tg || tb) {
        RgbOffset = RgbOffsets{tr, tg, tb};
        uint32_t tintMode = (mode & 0x80000003u) | PUT_TINT | (scaled ? (uint32_t)PUT_ZOOM : 0u);
        PutSource = frame->image;
        PutPalette = nullptr;
        PicPut(px, py, frame->width, frame->height, tintMode, 0);
        RgbOffset = RgbOffsets{0, 0, 0};
    }

    if (s.overlayAct && s.overlayAct->act) {
        ActRecord* o = s.overlayAct;
        SpriteFrame* of = GetSpriteFrame((uint16_t)o->spriteId, (uint16_t)o->frame);
        if (of && of->image) {
            PutSource = of->image;
            PutPalette = nullptr;
            // The overlay is drawn unscaled, but its height above the role follows the role's
            // scale: hy 60 at scale 512 raises it by 30 pixels.
            PicPut(s.x - left + s.xShift - o->hotX + 20, s.y - top + s.yShift - (o->hotY + hy * scale / 1024),
                   of->width, of->height, (uint32_t)o->mode & ~(uint32_t)PUT_ZOOM, 0);
        }
    }
    SetZoom(0, 0, 1024, 1024);
    AlphaLevel = 0;

    if ((s.flags & ROLE_CHIMNEY) && !CheckFlag(FLAG_NO_WEATHER)) DrawChimneySmoke(s.x, s.y, s.guid);

    // Floating text is shown only while no talk is open. It is centred on x + 16 at 11 pixels a
    // character, so 8 characters start 44 pixels left of that point.
    if (TalkContext.guid == 0xFFFF && s.text && FramePixels) {
        int length = (int)strnlen(s.text, 256);
        FontLarge.DrawText(FramePixels, s.x + 16 - length * 11 / 2 - left, s.y - hy - top, s.text,
                           (uint16_t)TextColors[s.textKind & 15], FONT_WIDE_SHADOW);
    }
    return 1;
}

void UpdateRoleSound(int slot)
{
    if (!ValidSlot(slot)) return;
    RoleSlot& s = RoleSlots[slot];
    if (!s.emitterSound) return;
    int heroX = ValidSlot(HeroSlot) ? RoleSlots[HeroSlot].x : 0;
    int heroY = ValidSlot(HeroSlot) ? RoleSlots[HeroSlot].y : 0;
    double ddx = (double)s.x - heroX, ddy = (double)s.y - heroY;
    int d = (int)std::sqrt(ddx * ddx + ddy * ddy);
    // The high half of the timer is the reload value and the low half the frames left. Reload 3
    // plays, waits while the count is 2 and 1, and plays again at 0, so every third frame. The
    // count runs on out of earshot. Reload 0xFFFF means a sound started once and kept on by
    // ROLE_SOUND_ON.
    uint32_t reload = s.emitterTimer >> 16;
    uint32_t count = s.emitterTimer & 0xFFFF;
    bool waiting = false;
    if (reload != 0xFFFF) {
        if (count > 0) --count;
        waiting = count > 0;
        s.emitterTimer = (reload << 16) | count;
    }
    if (d <= 512 && (s.flags & ROLE_ACTIVE)) {
        if (!(s.flags & ROLE_SOUND_ON) && !waiting) {
            s.emitterTimer = (reload << 16) | (reload & 0xFFFF);
            if (reload == 0xFFFF) {
                s.flags |= ROLE_SOUND_ON;
                EffectPlayer::Play(s.emitterSound, 0, 0, 0);
            } else {
                EffectPlayer::Play(s.emitterSound, 0, 0, 1);
            }
        }
        // Volume falls evenly from 128 beside the hero to 0 at 512 pixels, with 64 at 256; pan
        // runs from -64 to 64 over the same distance.
        EffectPlayer::SetVolume(s.emitterSound, 128 - d * 128 / 512);
        EffectPlayer::SetPan(s.emitterSound, (s.x - heroX) * 64 / 512);
    } else if (s.flags & ROLE_SOUND_ON) {
        EffectPlayer::Stop(s.emitterSound);
        s.flags &= ~ROLE_SOUND_ON;
    }
}

void DrawSceneRows()
{
    if (SceneRowCount <= 0) return;
    // Layer 2 is painted first and layer 1 last, on top. Within a layer the rows run downwards, so
    // roles lower on the map cover those behind them.
    static const int kOrder[3] = {2, 0, 1};
    int first = ViewRect.top / 16 - kSceneRowMargin;
    for (int layer : kOrder) {
        RoleSlot** rows = SceneRows[layer];
        if (!rows) continue;
        for (int r = first; r < first + 70; ++r) {
            if (r >= gMap.height + kSceneRowMargin) break;
            // Lists are stored shifted by the margin, so rows above the map have non-negative
            // indexes. Drawing also begins a margin above the view, for pictures that reach into
            // it from outside.
            int index = r + kSceneRowMargin;
            if (index < 0 || index >= SceneRowCount) continue;
            // Bounded walk: a list is never longer than the slot table.
            int guard = 0;
            for (RoleSlot* s = rows[index]; s && guard < kRoleSlotCount; s = s->next, ++guard) {
                int slot = SlotIndexOf(s);
                DrawSceneObject(slot);
                if (s->emitterSound) UpdateRoleSound(slot);
            }
        }
    }
}

void RenderScene()
{
    if (!FramePixels) return;
    SetScreenClip();
    if (SceneFlags & SCENE_LIGHT_CLIP) {
        int l, t, r, b;
        LightSquare(&l, &t, &r, &b);
        SetClip(l, t, r, b);
    }
    if (AniActive) {
        AniFrameStep();
    } else {
        // The ground leaves everything outside the light square untouched, so without this
        // clearing the last frame would show there.
        if (CheckFlag(FLAG_BLACK) || CheckFlag(FLAG_LIGHT)) ClearFrame();
        if (SceneFlags & SCENE_BLANK) {
            ClearFrame();
        } else {
            DrawBackdrops();
            // The clip has to be set again because DrawBackdrops returns to the full screen after
            // each picture it draws.
            if (!CheckFlag(FLAG_NO_WEATHER) && CheckFlag(FLAG_LIGHT)) {
                int l, t, r, b;
                LightSquare(&l, &t, &r, &b);
                SetClip(l, t, r, b);
            }
            DrawGround();
            DrawSceneRows();
            PlayAct(&ActOverlaysA);
            DrawTObj();
            if (!CheckFlag(FLAG_NO_WEATHER)) {
                if (CheckFlag(FLAG_FLYERS)) StepFlyers();
                StepRain();
                StepSnow();
                if (CheckFlag(FLAG_AMBIENT)) StepAmbientCreatures();
                if (CheckFlag(FLAG_SHIMMER)) StepShimmer();
                StepRipples();
                if (CheckFlag(FLAG_LIGHT)) DrawLight();
            }
        }
        PlayAct(&ActOverlaysB);
    }
    // What follows, such as heads, messages and the name form, must not be cut off by the light
    // square.
    SetScreenClip();
    StepColorRamp(1);
    DrawRegionEffects();
    drawRoleHead();
    DlgMessage();
    StepNameEntryForm();
    if (CheckFlag(FLAG_CURSOR) && !CheckFlag(FLAG_NO_CURSOR) && !CheckFlag(FLAG_NO_CURSOR_2) && DeveloperMode)
        RefrashCursor();
}

// ---- Moves of the frame ----------------------------------------------------------------------

void PathMove()
{
    for (auto& w : PathWalks) {
        // A step with its top bit set is finished, and the record rests here until that bit is
        // cleared and the next step is set up. A step of 0x7FFF is passed over too.
        if (w.slot == 0xFFFF || w.step >= 0x7FFF) continue;
        int slot = w.slot;
        if (!ValidSlot(slot)) continue;
        RoleSlot& s = RoleSlots[slot];
        if (!(s.flags & ROLE_ACTIVE)) continue;
        if (s.guid == TalkContext.guid && (w.kind & 0xF) == 1) continue;
        if ((s.flags & ROLE_FACES_HERO) && s.hold == 1) continue;
        ActRecord* act = s.act;
        if (!act || act->hold == 0) {
            int dx = w.dx, dy = w.dy;
            // The doublings add up: a dx of 2 becomes 4 when slowWalk is 0 and 8 with
            // ROLE_FAST_WALK as well. The result must divide 16, because cell changes and arrival
            // are noticed only when the role lands exactly on a multiple of 16.
            if (act && act->slowWalk == 0) {
                dx *= 2;
                dy *= 2;
            }
            if (s.flags & ROLE_FAST_WALK) {
                dx *= 2;
                dy *= 2;
            }
            uint8_t dir = WalkDir(w);
            if (dir != 255 && act) act->dir = StepFacing[dir & 7];
            s.x = (uint16_t)(s.x + dx);
            s.y = (uint16_t)(s.y + dy);
            if ((s.x & 15) == 0 && (s.y & 15) == 0) {
                RefileSceneObject(s.guid, (int)(s.flags & ROLE_LAYER_MASK), s.y / 16 - 1, 0);
                if ((int)s.x == w.targetX && (int)s.y == w.targetY) {
                    s.flags |= ROLE_ARRIVED;
                    s.flags &= ~(ROLE_TALK_WALK | ROLE_FAST_WALK);
                    if (act) {
                        // In the record -1 means keep what the act has, so a walk can end in a new
                        // act, qq or facing, or in none of them.
                        if (w.act != -1) act->act = (uint32_t)w.act;
                        if (w.qq != -1) act->qq = w.qq;
                        if (w.facing != -1) act->dir = w.facing;
                    }
                    if (!(w.kind & 0x80)) {
                        FinishRoleWalk(slot);
                        s.flags &= ~ROLE_IN_TALK;
                        if (act) act->hold = 0;
                    }
                    // When the hero arrives, pending input and movement are wiped; otherwise
                    // Render would carry on an old move from the new cell.
                    if (s.guid == 1) {
                        std::memset(ButtonState, 0, sizeof ButtonState);
                        HeroMoveX = HeroMoveY = ViewScrollX = ViewScrollY = 0;
                        if (!(SceneFlags & SCENE_FIXED_CAMERA)) CenterCamera();
                    }
                    s.flags &= ~0x40000u;
                }
                ClearFootprint(slot);
                if (dir != 255) MoveSlotCell(s, StepDx[dir & 7], StepDy[dir & 7]);
                SetFootprint(slot);
                // Counts the step and marks it finished in one go. The direction was read before
                // this, because WalkDir would now return the next one.
                w.step = (uint16_t)(((w.step & 0x7FFF) + 1) | 0x8000);
                TakeCellTint(s);
            }
            // A touching role whose footprint meets a hero cell opens its talk by filling
            // TalkContext. Setting guid takes the context, so roles later in this loop cannot
            // replace it in the same frame.
            if (TalkContext.guid == 0xFFFF && (s.flags & ROLE_TOUCH) && s.cell &&
                TestFootprintBlock(s.cell, FootprintWidth(s), FootprintHeight(s), CELL_HERO)) {
                TalkContext.flags = s.flags;
                TalkContext.scriptOffset = s.talkOffset;
                TalkContext.talkNumber = s.talkNumber;
                TalkContext.pc = s.talkPc;
                TalkContext.guid = s.guid;
            }
        }
        // The act is stepped even when its hold kept the role from moving, so held roles still
        // animate.
        if (act && !StepAct(act)) ShowStepError("Act Err(picPaint:PathMove)", s);
        if (slot == HeroSlot && !(SceneFlags & SCENE_FIXED_CAMERA)) CenterCamera();
    }
}

void CompanyMove()
{
    // Companions cover half their step while the hero moves at 4, so a dx of 8 becomes 4 and they
    // keep pace with the hero.
    bool heroMovedAt4 = !HeroStill && GetMoveStep() == 4;
    for (int i = 1; i < CompanyCount && i < kCompanyWalks; ++i) {
        PathWalk& w = CompanyWalks[i];
        int slot = w.slot != 0xFFFF ? w.slot : CompanyList[i];
        if (!ValidSlot(slot)) continue;
        RoleSlot& s = RoleSlots[slot];
        ActRecord* act = s.act;
        if (w.slot == 0xFFFF || w.step > 0x7FFE) {
            // A companion without an open step is animated only while the hero stands still.
            if (HeroStill && act && !StepAct(act)) ShowStepError("Act Err(picPaint:CompanyMove)", s);
            continue;
        }
        uint8_t dir = WalkDir(w);
        if (dir != 255 && act) act->dir = StepFacing[dir & 7];
        int dx = heroMovedAt4 ? w.dx / 2 : w.dx, dy = heroMovedAt4 ? w.dy / 2 : w.dy;
        s.x = (uint16_t)(s.x + dx);
        s.y = (uint16_t)(s.y + dy);
        if ((s.x & 15) == 0 && (s.y & 15) == 0) {
            CrossCell(slot, dir != 255 ? dir & 7 : -1, 0);
            w.step = (uint16_t)(((w.step & 0x7FFF) + 1) | 0x8000);
            TakeCellTint(s);
        }
        if (act && !StepAct(act)) ShowStepError("Act Err(picPaint:CompanyMove)", s);
    }
}

void StepTileAnimation()
{
    ++TileAnimCounter;
    int frames = (int)gMapState.frames;
    if (TileAnimCounter >= TileAnimPeriod && frames > 1) {
        TileAnimCounter = 0;
        int f = (int)gMapState.frame + TileAnimStep;
        if (f < 0 || f >= frames) {
            // The frames run back and forth: with 4 frames, going from 3 to 4 turns the step to -1
            // and gives 4 - 2 = 2, so the order is 0 1 2 3 2 1 0. The clamps catch a frame number
            // that was already out of range.
            TileAnimStep = -TileAnimStep;
            f += 2 * TileAnimStep;
            if (f < 0) f = 0;
            if (f >= frames) f = frames - 1;
        }
        gMapState.frame = (uint32_t)f;
        // Number of cells in all earlier frames: a map of 100 by 80 in frame 2 gives 16000.
        TileOffset = gMap.width * gMap.height * f;
    }
}

void Render()
{
    // 1.
    for (int i = 11; i >= 0; --i)
        if (AttachedActs[i].act) StepAct(&AttachedActs[i]);

    // 2. The hero and the view.
    int speed = GetMoveStep();
    bool hero = ValidSlot(HeroSlot);
    // The moves stay set until the hero reaches a cell border, so one step lasts several frames:
    // at speed 4 it takes four to cross 16 pixels.
    int mx = (HeroMoveX + ViewScrollX) * speed, my = (HeroMoveY + ViewScrollY) * speed;
    if (hero) {
        RoleSlot& h = RoleSlots[HeroSlot];
        h.x = (uint16_t)(h.x + mx);
        h.y = (uint16_t)(h.y + my);
    }
    ViewRect.left += ViewScrollX * speed;
    ViewRect.right += ViewScrollX * speed;
    ViewRect.top += ViewScrollY * speed;
    ViewRect.bottom += ViewScrollY * speed;
    HeroStill = (mx == 0 && my == 0) ? 1 : 0;

    // 3, 4.
    PathMove();
    CompanyMove();

    // 5. Camera pan.
    if (PanRemainX) {
        ViewRect.left += PanStepX;
        ViewRect.right += PanStepX;
        PanRemainX -= PanStepX;
        // Ends on reaching or passing zero, so the view moves by whole steps: 10 pixels at 4 a
        // frame takes three frames and moves 12. A step of 0 also ends it, or the pan would never
        // finish.
        if ((PanStepX > 0 && PanRemainX <= 0) || (PanStepX < 0 && PanRemainX >= 0) || PanStepX == 0) {
            PanRemainX = 0;
            PanStepX = 0;
        }
    }
    if (PanRemainY) {
        ViewRect.top += PanStepY;
        ViewRect.bottom += PanStepY;
        PanRemainY -= PanStepY;
        if ((PanStepY > 0 && PanRemainY <= 0) || (PanStepY < 0 && PanRemainY >= 0) || PanStepY == 0) {
            PanRemainY = 0;
            PanStepY = 0;
        }
    }

    // 6. Screen shake.
    bool shaking = ShakeTable && ShakeTable[0] != kShakeEnd;
    // The view is remembered before the shake and put back at the end of Render, so offsets last
    // one frame and do not add up.
    int32_t keptLeft = ViewRect.left, keptTop = ViewRect.top;
    if (shaking) {
        if (ShakeIndex < 0 || ShakeIndex >= kShakePairs || ShakeTable[2 * ShakeIndex] == kShakeEnd) ShakeIndex = 0;
        --ShakeCountdown;
        int sdx = ShakeTable[2 * ShakeIndex], sdy = ShakeTable[2 * ShakeIndex + 1];
        if (ShakeCountdown < 1) {
            // Each pair is held for ShakeFrames frames. The offsets were read before the index
            // moves on, so the new pair first shows in the next frame.
            ShakeCountdown = ShakeFrames;
            ++ShakeIndex;
        }
        ViewRect.left += sdx;
        ViewRect.right += sdx;
        ViewRect.top += sdy;
        ViewRect.bottom += sdy;
    }

    // 7, 8.
    if (BackSurface) {
        uint16_t* pixels = LockSurface(BackSurface);
        if (pixels) {
            FramePixels = pixels;
            UnlockSurface(BackSurface, pixels);
        }
    }
    RenderScene();

    if (FramePixels) {
        // 9.
        for (int y = 0; y < ScreenHeight; ++y) std::memset((uint8_t*)FramePixels + RowOffsets[y], 0, 4);
        // 10.
        for (auto& o : OverlayActs)
            if (o.act.act) DrawActData(&o.act, o.x, o.y);
        // 11.
        if (DevOverlayOn == 1) DrawDeveloperOverlay(ViewRect.left, ViewRect.top);
    }
    // 12.
    StepSceneTransition();
    // 13.
    Surface* primary = DDraw.GetSurface(SURFACE_PRIMARY);
    if (primary && BackSurface) primary->Blt(nullptr, BackSurface, nullptr, DDBLT_WAIT);

    // 14. The hero's cell step.
    if (hero) {
        RoleSlot& h = RoleSlots[HeroSlot];
        // Also true every frame the hero stands on a cell; the move is then zero and the marks are
        // only renewed.
        if ((h.flags & ROLE_ACTIVE) && (h.x & 15) == 0 && (h.y & 15) == 0) {
            RefileSceneObject(h.guid, (int)(h.flags & ROLE_LAYER_MASK), h.y / 16 - 1, 0);
            ClearFootprint(HeroSlot);
            MoveSlotCell(h, HeroMoveX + ViewScrollX, HeroMoveY + ViewScrollY);
            SetFootprint(HeroSlot);
            HeroMoveX = HeroMoveY = ViewScrollX = ViewScrollY = 0;
            // Only a new position enters the trail, or standing still would fill it with copies.
            // Index 0 is the newest and the oldest entry drops off the end.
            if (h.x != HeroTrailX[0] || h.y != HeroTrailY[0]) {
                std::memmove(HeroTrailX + 1, HeroTrailX, sizeof HeroTrailX[0] * (kTrailLength - 1));
                std::memmove(HeroTrailY + 1, HeroTrailY, sizeof HeroTrailY[0] * (kTrailLength - 1));
                std::memmove(HeroTrailFacing + 1, HeroTrailFacing, sizeof HeroTrailFacing[0] * (kTrailLength - 1));
                HeroTrailX[0] = h.x;
                HeroTrailY[0] = h.y;
                HeroTrailFacing[0] = h.act ? h.act->dir : 0;
            }
            TakeCellTint(h);
        }
        // 15.
        if (!(h.flags & ROLE_TALK_WALK) && (h.flags & ROLE_IDLE_ANIM) && h.act && !StepAct(h.act))
            ShowStepError("Act Err(PicPaint:Render:MRl)", h);
    }

    // 16.
    StepTileAnimation();

    // 17.
    if (shaking) {
        ViewRect.left = keptLeft;
        ViewRect.top = keptTop;
        ViewRect.right = keptLeft + 640;
        ViewRect.bottom = keptTop + 480;
    }
}
