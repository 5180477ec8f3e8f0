// Talk commands that stage a scene: camera pans, the colour ramp, the light in
// the dark, screen shakes, overlays, heads, portraits, region effects, water
// ripples, sound effects, music, videos, full-screen animations and the map
// change. Most only set state that the scene draws each frame; the waits hold
// the talk until that work is done.
#include <cmath>
#include <cstdio>
#include <cstring>
#include "audio/audio.h"
#include "ge/GeBridge.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"
#include "graphics/AntiAliasObject.h"
#include "graphics/Water.h"
#include "graphics/picput.h"
#include "map/Ani.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/Overlay.h"
#include "map/PicPaint.h"
#include "map/SaveDatas.h"
#include "map/Weather.h"
#include "map/map.h"
#include "menu/menu.h"
#include "shell/DDraw.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/talk.h"

// Set to 1 by command 214 and read when 97 or 196 finishes. Whichever finishes first skips
// ReopenMapArchive once and sets this back to 0.
int SuppressArchiveReopen = 0;
// Backing store for ShakeTable. Words that the current shake does not use hold the filler 0xCFCF.
int16_t ShakeWords[kShakeWords];

namespace {

// 614400 bytes: a 640 by 480 screen at 16 bits per pixel, 1280 bytes a row.
constexpr int kScreenBytes = 640 * 480 * 2;
// 550400 / 1280 = row 430, so the band covers the last 50 rows.
constexpr int kVideoBandStart = 550400;   // the band under a video's picture
constexpr int kMaxRipples = 16;
constexpr int kMaxRippleRadius = 240;
// Leaves out the terminating zero; the name buffer is one byte larger.
constexpr int kAniNameBytes = 31;
constexpr int kFlagLightUsed = 70, kFlagLight = 19, kFlagSecondArchive = 34, kFlagMap404 = 1620;
constexpr int kPendingGiftVar = 64;
constexpr int kGiftItem = 3901;

// A wait that is done: its continuing rule decides the frame.
void Done(TalkCommand& c) { c.Advance(c.info && c.info->goOn != GO_STOP); }
// Shared ending of the wait commands: while the condition is false the command stays current and
// is tested again, so a condition must be one that can be re-evaluated without side effects.
void WaitUntil(TalkCommand& c, bool done)
{
    if (done) Done(c);
    else c.Stay();
}

// Zeroes bytes [from, from + count) of the screen buffer.
void ClearScreenBytes(int from, int count)
{
    if (!BackSurface) return;
    uint16_t* pixels = LockSurface(BackSurface);
    if (!pixels) return;
    // The size comes from the real surface, capped at one full screen, so a smaller surface is not
    // overrun. Rows are taken to be contiguous, two bytes per pixel.
    size_t size = (size_t)BackSurface->Width() * BackSurface->Height() * 2;
    if (size > (size_t)kScreenBytes) size = kScreenBytes;
    // This test must precede the subtraction below: size - from is unsigned and would wrap to a
    // huge count if from lay past the end.
    if ((size_t)from < size) {
        size_t n = (size_t)count < size - from ? (size_t)count : size - from;
        std::memset((uint8_t*)pixels + from, 0, n);
    }
    // Reached even when nothing was cleared, because the lock above succeeded and has to be
    // paired.
    UnlockSurface(BackSurface, pixels);
}

// A pan counts as running while either axis has distance or a step left, so PanAxis has to zero
// both values to stop an axis.
bool PanRunning() { return PanRemainX || PanRemainY || PanStepX || PanStepY; }

// One axis of a pan: distance d in cells, step s; view edges lo..hi, limit the map's far edge.
void PanAxis(int d, int s, int lo, int hi, int limit, int32_t* remain, int32_t* step)
{
    // Cells become pixels, then the distance is cut so the view stays on the map. With lo = 100
    // and d = -10, px starts at -160 and is cut to -100, which brings the view exactly to edge 0.
    int px = d * 16;
    if (lo + px < 0) px = -lo;
    if (hi + px > limit) px = limit - hi;
    // A clamp that leaves nothing to move (or turns the pan round) stops the axis:
    // a step with no distance would keep the pan "running" for ever.
    if (px == 0 || (px < 0) != (d < 0)) {
        *remain = 0;
        *step = 0;
        return;
    }
    *remain = px;
    *step = px < 0 ? -s : s;
}

// Distances are in cells, relative to the current view. The box only reports an overlap: the code
// then goes on to overwrite the remaining distance and steps of the earlier pan.
void StartPan(int dx, int dy, int sx, int sy)
{
    if (PanRunning()) ErrorBox("對話系統(Scroll_map)", "前一個捲動指令還沒有結束");
    PanAxis(dx, sx, ViewRect.left, ViewRect.right, 16 * gMap.width, &PanRemainX, &PanStepX);
    PanAxis(dy, sy, ViewRect.top, ViewRect.bottom, 16 * gMap.height, &PanRemainY, &PanStepY);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Operands 0 to 2 are the starting levels, 3 to 5 the targets and 6 the number of frames. Levels
// are held to -31..31.
void StartColorRamp(TalkCommand& c)
{
    float from[3], to[3];
    for (int i = 0; i < 3; ++i) {
        from[i] = (float)Clamp(c.S(i), -31, 31);
        to[i] = (float)Clamp(c.S(3 + i), -31, 31);
    }
    // A count of 0 or below would divide by zero: the ramp takes one frame.
    int n = c.S(6) > 0 ? c.S(6) : 1;
    for (int i = 0; i < 3; ++i) {
        ColorRamp.level[i] = from[i];
        ColorRamp.target[i] = to[i];
        // Both ends are whole numbers, so the int cast loses nothing and the division is done in
        // float: 0 to -31 over 10 frames gives -3.1 a frame.
        ColorRamp.step[i] = (float)(int)(to[i] - from[i]) / (float)n;
    }
    // This counter is what wait 53 watches; 74 zeroes it to end the ramp early.
    ColorRamp.framesLeft = n;
}

void StartShake(TalkCommand& c)
{
    // Filling the whole table first keeps words of a longer earlier shake from surviving behind a
    // shorter new one.
    for (int16_t& w : ShakeWords) w = (int16_t)0xCFCF;
    // Operand 0 is the hold time; the pair words follow up to the 0xFF00 marker.
    int n = (int)(c.length - 6) / 2;
    if (n < 0) n = 0;
    if (n > 2 * kShakeMaxPairs) n = 2 * kShakeMaxPairs;
    for (int i = 0; i < n; ++i) ShakeWords[i] = c.S(1 + i);
    ShakeFrames = c.W(0);
    // The countdown starts at the full hold time, so the first pair is held as long as the later
    // ones.
    ShakeCountdown = ShakeFrames;
    ShakeIndex = 0;
    ShakeTable = ShakeWords;
}

// Stops a shake by refilling the table with filler and rewinding the index; the hold time and
// countdown are left as they were.
void StopShake()
{
    for (int16_t& w : ShakeWords) w = (int16_t)0xCFCF;
    ShakeIndex = 0;
    ShakeTable = ShakeWords;
}

// Unlinks every overlay whose x and y fields equal the two ids, not just the first. Walking with a
// pointer to the link lets the list head be removed like any other node.
void RemoveOverlays(ActOverlay** list, int id1, int id2)
{
    for (ActOverlay** at = list; *at;) {
        ActOverlay* o = *at;
        // The link must be moved on before the node is freed, since next lives inside the node.
        if (o->x == id1 && o->y == id2) {
            *at = o->next;
            MEM_FREE(o);
        } else {
            at = &o->next;
        }
    }
}

// Looks at the first overlay in the list only. The counter's low 8 bits are a fraction, and the
// comparison is strict: n = 5 is done when the counter reaches 6 * 256 = 1536. An empty list is
// done at once.
bool OverlayListDone(ActOverlay* list, int n) { return !list || (list->act.frameCounter >> 8) > n; }

// Positions arrive in cells and the speed is split along the straight line. From cell (0,0) to
// (3,4) is 48 by 64 pixels, d = 80; speed 10 gives vx = 6 and vy = 8.
void NewTop(TalkCommand& c)
{
    float x1 = 16.0f * (float)c.W(2), y1 = 16.0f * (float)c.W(3), x2 = 16.0f * (float)c.W(4),
          y2 = 16.0f * (float)c.W(5);
    float speed = (float)c.W(6);
    float d = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
    // Start on the target: no motion, it is retired on its first frame.
    float vx = d > 0 ? (x2 - x1) * speed / d : 0.0f, vy = d > 0 ? (y2 - y1) * speed / d : 0.0f;
    NewTopObject(c.W(0), c.W(1), x1, y1, (int)x2, (int)y2, vx, vy);
}

// Wait 208 uses this as its end signal, so it holds until no object with this act and qq pair is
// left in the list.
bool TopObjectExists(int act, int qq)
{
    for (TopObject* t = TopObjects; t; t = t->next)
        if ((int)t->act.act == act && t->act.qq == qq) return true;
    return false;
}

RoleHead* FindHead(int act, int qq)
{
    for (RoleHead* h = RoleHeads; h; h = h->next)
        if ((int)h->act.act == act && h->act.qq == qq) return h;
    return nullptr;
}

void NewHead(TalkCommand& c)
{
    int tx = c.S(2);
    uint16_t ty = c.W(3);
    // The top bit of operand 3 is a switch, not part of y: with it the head is created at its
    // target x. Otherwise it starts 120 pixels off the 640-wide screen, on the right for a target
    // beyond 320 and on the left for 320 or less.
    if (ty & 0x8000) NewRoleHead(c.W(0), c.W(1), tx, ty & 0x7FFF, tx, (int16_t)0x8000);
    else NewRoleHead(c.W(0), c.W(1), tx > 320 ? 760 : -120, ty, tx, 0);
}

void HeadLeaves(int act, int qq)
{
    RoleHead* h = FindHead(act, qq);
    if (!h) return;
    // The sign follows the half of the screen the head is in: x = 321 gives 1, x = 320 gives -1. A
    // head whose dx is already negative gets 10000 instead.
    if (h->dx < 0) h->dx = 10000;
    else h->dx = h->x > 320 ? 1 : -1;
}

void NewRegion(TalkCommand& c)
{
    int id = c.S(0) & 0xFF;
    int value = c.S(1), kind = c.S(2);
    // Clears out all effects with this id first, so an id names one effect at a time. The lookup
    // is repeated after each removal because the removed pointer can't be used to go on.
    for (RegionEffect* r = FindRegionEffect(id); r; r = FindRegionEffect(id)) RemoveRegionEffect(r);
    // Clearing the low bit rounds down to even values: 101 becomes 100. A height of 1 becomes 0,
    // so such a command only removes the old effect.
    int x = c.S(3) & ~1, y = c.S(4) & ~1, w = c.S(5) & ~1, h = c.S(6) & ~1;
    // The low byte carries the id and the high bits the state chosen by kind; a kind outside 0 to
    // 2 sets no state bit.
    int idState = id | (kind == 0 ? 0x8000 : kind == 1 ? 0x4000 : kind == 2 ? 0x0800 : 0);
    RegionEffect* r = h >= 1 ? NewRegionEffect(x, y, w, h, idState, value) : nullptr;   // no rows: nothing
    if (!r) return;
    // Either row array may be absent, hence the separate checks. Kind 1 starts every row at h - 2,
    // the other kinds at 0.
    for (int i = 0; i < r->rows; ++i) {
        if (r->a) r->a[i] = (int16_t)(kind == 1 ? h - 2 : 0);
        if (r->b) r->b[i] = 2;
    }
}

void RegionMode(int id, int mode)
{
    RegionEffect* r = FindRegionEffect(id & 0xFF);
    if (!r) return;
    // Only the id byte is kept, so the new state replaces the old one instead of adding to it:
    // 0x8005 becomes 0x2005. Modes other than 0, 1 and 2 change nothing.
    if (mode == 0) r->idState = (int16_t)((r->idState & 0xFF) | 0x2000);
    else if (mode == 1) r->idState = (int16_t)((r->idState & 0xFF) | 0x1000);
    else if (mode == 2) RemoveRegionEffect(r);
}

// RippleHead is a fixed anchor, not a ripple, so counting starts at the node after it.
int RippleCount()
{
    int n = 0;
    for (WaterRipple* w = RippleHead ? RippleHead->next : nullptr; w; w = w->next) ++n;
    return n;
}

void NewRipple(TalkCommand& c)
{
    int x = c.S(0), y = c.S(1), r = c.S(2), d = c.S(3);
    // Rejects bad radii and a full list before allocating. The radius limit keeps the box at most
    // 480 pixels high.
    if (!RippleHead || r <= 0 || r > kMaxRippleRadius || RippleCount() >= kMaxRipples) return;
    // x and y are the centre. For (300, 200) with radius 50 the box starts at (250, 150) and is
    // 100 by 100, and the cone is dropped at its own middle, (50, 50).
    WaterRipple* w = new WaterRipple(640, 480, x - r, y - r, 2 * r, 2 * r);
    w->DropCone(r, r, 24, d);
    // The new node takes over the rest of the list before the anchor points to it; the other order
    // would lose the ripples already there.
    w->next = RippleHead->next;
    RippleHead->next = w;
}

void MusicPath(char* out, size_t size, int track)
{
    std::snprintf(out, size, "%smusic\\%s", InstallRoot, GetMusicName(track));
}

void EventTracks(TalkCommand& c)
{
    uint16_t t1 = c.W(0), t2 = c.W(1), mode = c.W(2);
    EventMusic.first = t1;
    EventMusic.second = t2;
    uint16_t tracks[2] = {t1, t2};
    for (int slot = 0; slot < 2; ++slot) {
        char path[PATH_CAPACITY + 300];
        MusicPath(path, sizeof path, tracks[slot]);
        MusicManager::SetTrack(path, tracks[slot] ? tracks[slot] : 1, slot, MUSIC_EVENT);
    }
    // The two low bits of the mode word select the loop mode, with 0 read as 1, and the bit of
    // value 4 goes to EventMusic.on. Mode 6 gives loop 2 with on set.
    int loop = mode & 3;
    MusicManager::RequestMode(MUSIC_EVENT, loop ? loop : 1, MusicFade);
    // Cleared only after RequestMode has used the fade, so a fade set by command 141 serves one
    // change of music.
    MusicRequestWord = MusicFade = 0;
    EventMusic.on = (mode & 4) ? 1 : 0;
}

void BackToMapMusic()
{
    MusicManager::RequestMode(MUSIC_MAP, MapMusicState.loop & 3, MusicFade);
    MusicRequestWord = MusicFade = 0;
    EventMusic = {};
}

void SetMusicEntry(TalkCommand& c)
{
    // TALK_TRIGGER in the map operand stands for the current map.
    int map = c.W(0) == TALK_TRIGGER ? CurrentMap : c.W(0);
    SetMapMusic(map, c.W(1), c.W(2), c.W(3));
    // The live state is updated too when the entry is for the current map, so a later 137 uses the
    // new loop value. Note the order: operand 3 comes first here but last in SetMapMusic.
    if (map == CurrentMap) MapMusicState = {c.W(3), c.W(1), c.W(2)};
}

void StartVideoCommand(TalkCommand& c)
{
    // The archive stays closed while the video runs; command 196 reopens it at the end unless 214
    // asked otherwise.
    MapArchiveFile.Close();
    ClearScreenBytes(0, kScreenBytes);
    const uint8_t* cursor = TalkWindow + c.pc;
    int moved = 0;
    PlayVideo(&cursor, &moved, TalkWindow + c.pc + c.length);
    c.Advance(false);
}

void VideoOverlayAt(TalkCommand& c)
{
    int frame = VideoFrame();
    // With no video playing the frame never comes: the overlay has nothing to go on.
    if (frame < 0) {
        Done(c);
        return;
    }
    // The match is exact. If the wanted frame is passed without being seen, the wait ends through
    // the negative frame number above, and no overlay is set.
    if (frame != c.S(0)) return;
    SetVideoOverlay(c.W(1), c.W(2));
    ClearScreenBytes(kVideoBandStart, kScreenBytes - kVideoBandStart);
    Done(c);
}

// The name and options of 96 lie between the opcode word and its "%Q".
void OpenAnimation(TalkCommand& c)
{
    MapArchiveFile.Close();
    ClearFrameInterval();
    // The longer interval lasts for the animation; 97 puts back the usual 35.
    SetFrameInterval(70);
    const uint8_t* p = TalkWindow + c.pc + 2;
    const uint8_t* end = TalkWindow + c.pc + c.length - 2;   // the "%Q"
    uint32_t options = 0;
    // The options are prefixes in a fixed order, and '*' counts only after '%'. "%*abc" sets both
    // options and leaves the name "abc", while "*abc" is taken whole as a name.
    if (p < end && *p == '%') {
        options |= ANI_NO_BARS;
        ++p;
        if (p < end && *p == '*') {
            options |= ANI_FADE_OUT;
            ++p;
        }
    }
    char name[kAniNameBytes + 1];
    size_t n = 0;
    while (p < end && n < (size_t)kAniNameBytes) name[n++] = (char)*p++;
    // A name longer than 31 bytes is cut, and this terminator always fits.
    name[n] = 0;
    // A file that does not play leaves the game at its usual pace.
    if (!AniOpen(name, options)) SetFrameInterval(35);
    c.Advance(false);
}

// Counterpart of OpenAnimation: once the animation is inactive it restores the frame interval and
// the map archive.
void AnimationEnded(TalkCommand& c)
{
    if (AniActive) return;
    Done(c);
    SetFrameInterval(35);
    if (!SuppressArchiveReopen) ReopenMapArchive();
    SuppressArchiveReopen = 0;
}

void SeekAnimation(int p)
{
    if (!AniActive) return;
    // The counter has to be set first, because SeekAniFrame takes no argument.
    AniCounter = p;
    SeekAniFrame();
}

// Map 1000: the return point kept in GE variables 5000 + 10i (+1 cell x, +2 cell y).
bool ReturnPoint(int* map, int* x, int* y)
{
    // Searches 50 blocks of ten variables; offsets 3 to 9 list the maps a block serves, and the
    // first match wins. On map 12, if variable 5024 holds 12, the block is i = 2 and the target is
    // read from 5020, 5021 and 5022. Without a match the outputs are untouched.
    for (int i = 0; i < 50; ++i)
        for (int j = 3; j <= 9; ++j) {
            const int32_t* v = FindGeVar(5000 + 10 * i + j);
            if (!v || *v != CurrentMap) continue;
            const int32_t* m = FindGeVar(5000 + 10 * i);
            const int32_t* cx = FindGeVar(5001 + 10 * i);
            const int32_t* cy = FindGeVar(5002 + 10 * i);
            *map = m ? *m : CurrentMap;
            *x = cx ? *cx : 0;
            *y = cy ? *cy : 0;
            return true;
        }
    return false;
}

void ChangeMap(TalkCommand& c)
{
    int map = c.W(0), x = c.W(1), y = c.W(2), act = c.W(3), qq = c.W(4), dir = c.W(5);
    // Map 1000 asks for the stored return point. If none is found the target becomes the current
    // map, so the same-map branch below applies and nothing is loaded.
    if (map == 1000) {
        map = CurrentMap;
        int m = 0, cx = 0, cy = 0;
        if (ReturnPoint(&m, &cx, &cy)) {
            map = m;
            x = cx;
            y = cy;
        }
    }
    // Tested after the return point is resolved, so a 404 or 405 from there is also decided by the
    // flag.
    if (CurrentMap >= 354 && CurrentMap <= 401 && (map == 404 || map == 405)) map = CheckFlag(kFlagMap404) ? 404 : 405;
    // The talk moves past this command before anything loads, so the change is not run a second
    // time.
    c.Advance(true);
    if (map == CurrentMap) {
        // The variable is zeroed before the item is given, so one setting yields one gift.
        if (kPendingGiftVar < kMainMenuVarCount && MainMenuVars[kPendingGiftVar]) {
            MainMenuVars[kPendingGiftVar] = 0;
            GiveItem(kGiftItem, 1);
        }
        return;
    }
    ChangeMapTo(map, x, y, act, qq, dir);
}

void RunWait107(TalkCommand& c)
{
    int slot = TalkRoleSlot(c.W(0));
    if (slot < 0) {
        // For the trigger operand, the message shows the actual guid instead of the placeholder
        // value.
        uint16_t g = c.W(0) == TALK_TRIGGER ? TalkContext.guid : c.W(0);
        ErrorBox("Talk(tilpa1)", "不存在地圖上的角色(GUID:%d)", g);
        Done(c);
        return;
    }
    const ActRecord* a = RoleSlots[slot].act;
    // A slot without an act has nothing to wait for. Unlike OverlayListDone, the frame named is
    // enough: operand 1 = 5 is done at frame 5.
    WaitUntil(c, !a || (a->frameCounter >> 8) >= c.W(1));
}

}   // namespace

// Closes any open archive before opening the one chosen by the flag. A failed open is only logged,
// and the caller is not told.
void ReopenMapArchive()
{
    char path[PATH_CAPACITY + 32];
    std::snprintf(path, sizeof path, "%s%s", InstallRoot, CheckFlag(kFlagSecondArchive) ? "HUGE2.lmf" : "HUGE.lmf");
    MapArchiveFile.Close();
    if (!MapArchiveFile.Open(path, OPEN_EXISTING, GENERIC_READ))
        DebugLog("Load(%d)  ,LMF can't open:%s", CurrentMap, path);
}

// A value of 0xFFFF means "keep the hero's own". That needs a valid hero slot, and an act record
// for act, qq and dir; otherwise 0xFFFF goes on to LoadCity unchanged.
void ChangeMapTo(int map, int x, int y, int act, int qq, int dir)
{
    // Held buttons and leftover hero movement are dropped so they do not carry over into the new
    // map.
    std::memset(ButtonState, 0, sizeof ButtonState);
    HeroMoveX = HeroMoveY = 0;
    // The scene is blanked for the length of the load and shown again after LoadCity returns.
    SceneFlags |= SCENE_BLANK;
    if (HeroSlot >= 0 && HeroSlot < kRoleSlotCount) {
        const RoleSlot& h = RoleSlots[HeroSlot];
        if (h.act) {
            if (act == 0xFFFF) act = (int)h.act->act;
            if (qq == 0xFFFF) qq = h.act->qq;
            if (dir == 0xFFFF) dir = h.act->dir;
        }
        // Hero positions are in pixels and the map change wants cells: 200 / 16 gives cell 12.
        if (x == 0xFFFF) x = h.x / 16;
        if (y == 0xFFFF) y = h.y / 16;
    }
    LoadCity(map, x, y, act, qq, dir, 1);
    SceneFlags &= ~SCENE_BLANK;
}

// Returns 1 when the opcode belongs to this group and 0 otherwise; on 0 the talk position has not
// been touched.
int RunTalkSceneCommand(TalkCommand& c)
{
    switch (c.op) {
    // Camera pan.
    case 50:
        StartPan(c.S(0), c.S(1), c.W(2), c.W(3));
        c.Advance(true);
        break;
    case 70:
        // 50 gives a distance, 70 a destination cell for the view's corner. With the view's left
        // edge at 160 and a target of 25, the distance is 25 - 10 = 15 cells.
        StartPan(c.S(0) - ViewRect.left / 16, c.S(1) - ViewRect.top / 16, c.W(2), c.W(3));
        c.Advance(true);
        break;
    case 73: {
        int slot = TalkRoleSlot(c.W(0));
        if (slot >= 0) {
            ViewRectangle r;
            GetViewRectAt(RoleSlots[slot].x, RoleSlots[slot].y, &r);
            // The distance is between the current view and the one GetViewRectAt gives for the
            // role, in whole cells; a remainder under 16 pixels is dropped. An unknown role starts
            // no pan.
            StartPan((r.left - ViewRect.left) / 16, (r.top - ViewRect.top) / 16, c.W(1), c.W(2));
        }
        c.Advance(true);
        break;
    }
    case 51: WaitUntil(c, !PanRunning()); break;
    // Can release the talk in mid-pan, once the view's top edge is exactly at the given pixel row.
    case 191: WaitUntil(c, !PanRunning() || ViewRect.top == c.S(0)); break;
    // Colour ramp.
    case 52:
        StartColorRamp(c);
        c.Advance(true);
        break;
    case 53: WaitUntil(c, ColorRamp.framesLeft <= 0); break;
    case 74:
        // Only the steps and the counter are zeroed, so the colour level stays where the ramp had
        // brought it.
        for (float& s : ColorRamp.step) s = 0;
        ColorRamp.framesLeft = 0;
        c.Advance(true);
        break;
    // Light in the dark.
    case 147:
        SetFlag(kFlagLightUsed);
        c.Advance(false);
        break;
    case 148:
        SetFlag(kFlagLight);
        c.Advance(false);
        break;
    case 149:
        ClearFlag(kFlagLight);
        c.Advance(false);
        break;
    case 150:
        // -1 picks the screen centre; other values are cells. The result is clamped in pixels, so
        // cell 5 gives 80 and ends at 208.
        LightPointX = Clamp(c.S(0) == -1 ? 320 : 16 * c.S(0), 208, 432);
        LightPointY = Clamp(c.S(1) == -1 ? 240 : 16 * c.S(1), 208, 272);
        // Making the target equal to the point cancels any movement still under way and lets wait
        // 152 finish at once.
        LightTargetX = LightPointX;
        LightTargetY = LightPointY;
        LightStepX = LightStepY = 0;
        c.Advance(false);
        break;
    case 151:
        LightTargetX = 16 * c.S(0);
        LightTargetY = 16 * c.S(1);
        LightStepX = c.S(2);
        LightStepY = c.S(3);
        c.Advance(false);
        break;
    case 152: WaitUntil(c, LightPointX == LightTargetX && LightPointY == LightTargetY); break;
    // Screen shake.
    case 63:
        StartShake(c);
        c.Advance(true);
        break;
    case 64:
        StopShake();
        c.Advance(true);
        break;
    // Scene state.
    case 60:
        SceneFlags &= ~SCENE_BLANK;
        c.Advance(false);
        break;
    case 61:
        ClearScreenBytes(0, kScreenBytes);
        SceneFlags |= SCENE_BLANK;
        c.Advance(false);
        break;
    case 94:
        SceneFlags |= SCENE_FIXED_CAMERA;
        c.Advance(false);
        break;
    case 95:
        SceneFlags &= ~SCENE_FIXED_CAMERA;
        c.Advance(false);
        break;
    case 180:
        GameRunning = 0;
        c.Advance(false);
        break;
    // Overlays, acts and effects.
    case 58:
        NewActOverlay(&ActOverlaysA, c.W(0), c.W(1), c.W(2), c.W(3));
        c.Advance(false);
        break;
    case 153:
        NewActOverlay(&ActOverlaysB, c.W(0), c.W(1), c.W(2), c.W(3));
        c.Advance(false);
        break;
    case 784:
        RemoveOverlays(&ActOverlaysA, c.W(0), c.W(1));
        RemoveOverlays(&ActOverlaysB, c.W(0), c.W(1));
        c.Advance(false);
        break;
    case 106: WaitUntil(c, OverlayListDone(ActOverlaysA, c.W(0))); break;
    case 154: WaitUntil(c, OverlayListDone(ActOverlaysB, c.W(0))); break;
    case 107: RunWait107(c); break;
    case 780: {
        int s = c.W(0);
        // W is unsigned, so the upper bound alone protects the array; a slot out of range is
        // ignored.
        if (s < kOverlayActs) {
            // The reset must come before act and qq are written, or it could undo them.
            ResetActRecord(&OverlayActs[s].act);
            OverlayActs[s].act.act = c.W(1);
            OverlayActs[s].act.qq = c.W(2);
            OverlayActs[s].x = c.S(3);
            OverlayActs[s].y = c.S(4);
        }
        c.Advance(false);
        break;
    }
    case 781:
        if (c.W(0) < kOverlayActs) std::memset((void*)&OverlayActs[c.W(0)], 0, sizeof OverlayActs[0]);
        c.Advance(false);
        break;
    case 79:
        NewTop(c);
        c.Advance(true);
        break;
    case 208: WaitUntil(c, !TopObjectExists(c.W(0), c.W(1))); break;
    case 81:
        NewHead(c);
        c.Advance(true);
        break;
    case 82:
        HeadLeaves(c.W(0), c.W(1));
        c.Advance(true);
        break;
    case 86:
        // Swaps the picture of an existing head in place; its position and movement are kept.
        if (RoleHead* h = FindHead(c.W(0), c.W(1))) {
            h->act.act = c.W(2);
            h->act.qq = c.W(3);
        }
        c.Advance(true);
        break;
    case 216:
        CreatePortrait(c.W(0), c.W(1), c.S(2), c.W(3));
        c.Advance(true);
        break;
    case 217:
        RemovePortrait(c.W(0), c.W(1));
        c.Advance(true);
        break;
    case 218:
        ChangePortrait(c.W(0), c.W(1), c.W(2), c.W(3));
        c.Advance(true);
        break;
    case 83:
        NewRegion(c);
        c.Advance(true);
        break;
    case 84:
        RegionMode(c.S(0), c.S(1));
        c.Advance(true);
        break;
    // Waits for both kinds to be gone: one remaining head holds the talk even when no region
    // effect is left.
    case 112: WaitUntil(c, RegionEffectCount() == 0 && RoleHeadCount() == 0); break;
    case 179:
        NewRipple(c);
        c.Advance(true);
        break;
    case 59:
    case 113:
        PlayEffect(c.W(0), EffectVolume);
        c.Advance(false);
        break;
    case 785: WaitUntil(c, GeIsEffectDone(c.W(0)) != 0); break;
    // Music.
    case 114:
        EventTracks(c);
        c.Advance(true);
        break;
    case 137:
        BackToMapMusic();
        c.Advance(true);
        break;
    case 141:
        MusicRequestWord = c.S(0);
        // Request 1 forces the fade to 0, whatever operand 1 says.
        MusicFade = c.S(0) == 1 ? 0 : c.W(1);
        c.Advance(true);
        break;
    case 123:
        SetMusicEntry(c);
        c.Advance(true);
        break;
    case 192: WaitUntil(c, MusicManager::IsTrackDone() != 0); break;
    // Videos.
    case 194: StartVideoCommand(c); break;
    case 195: VideoOverlayAt(c); break;
    case 196:
        if (VideoFrame() >= 0) break;
        Done(c);
        if (!SuppressArchiveReopen) ReopenMapArchive();
        SuppressArchiveReopen = 0;
        break;
    case 214:
        // Must run before the 97 or 196 it is meant for, as those read the flag at the moment they
        // finish.
        SuppressArchiveReopen = 1;
        c.Advance(true);
        break;
    case 85: {
        // Obsolete: the box once per place, and the talk stays here.
        static uint32_t shownAt = 0xFFFFFFFFu, shownOffset = 0xFFFFFFFFu;
        // This command is run again while the talk stays here; remembering both the position and
        // the script offset keeps the box from returning on each run.
        if (shownAt != c.pc || shownOffset != c.talk->scriptOffset) {
            shownAt = c.pc;
            shownOffset = c.talk->scriptOffset;
            ErrorBox("對話系統(Play_avi) ,過期的指令", "%s", InstallRoot);
        }
        c.Stay();
        break;
    }
    // Full-screen animations.
    case 96: OpenAnimation(c); break;
    case 97: AnimationEnded(c); break;
    case 98:
        SeekAnimation(c.S(0));
        c.Advance(false);
        break;
    // With no animation the position never moves: the wait is over.
    case 99: WaitUntil(c, !AniActive || c.S(0) < AniCounter); break;
    case 175:
        AniOptions |= ANI_PAUSE;
        c.Advance(true);
        break;
    case 176:
        AniOptions &= ~ANI_PAUSE;
        c.Advance(false);
        break;
    // Map change.
    case 27: ChangeMap(c); break;
    default: return 0;
    }
    return 1;
}
