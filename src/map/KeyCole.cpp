// Player control, collision and talk triggers.
#include "map/KeyCole.h"
#include <cstring>
#include "ge/ge.h"
#include "graphics/myact.h"
#include "map/City.h"
#include "map/MapArchive.h"
#include "map/PicPaint.h"
#include "map/RoleSlots.h"
#include "map/SaveDatas.h"
#include "menu/menu.h"
#include "platform/win.h"
#include "shell/DInput.h"
#include "shell/InputActions.h"
#include "shell/Random.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/misc.h"
#include "talk/talk.h"

// Input and player-control state shared with the shell's frame.
int MouseX = 0, MouseY = 0;
// Cleared at the start of each PlayerControl and set to 1 only when control gets past its early
// returns with no talk requested.
int MenuAllowed = 0;
// While nonzero, PlayerControl stops before it reads buttons or moves the hero.
int ModalUiOpen = 0;
// Standing frames in a row; a walking frame sets it back to 0.
int IdleFrames = 0;
// Runs from 0 to 16: up by 1 during a long stand, down by 2 per frame once IdleFrames is 0.
int IdleFade = 0;
// The top bit marks a pending request and the low 31 bits carry the value from EncounterRoll. No
// new roll is made while the top bit is set.
uint32_t MapFightRequest = 0;

// Advanced by PollInput once per call. The held counts are therefore numbers of polls, not times.
ButtonRecord ButtonState[kButtons];
// PlayerControl sets these to -1 or 1 to ask for a move of the hero or the view. Until all four
// are back at 0 it accepts no further direction.
int32_t HeroMoveX = 0, HeroMoveY = 0, ViewScrollX = 0, ViewScrollY = 0;
int RunningFlag = 0;

namespace {

constexpr int FLAG_NO_INPUT_9 = 9;
constexpr int FLAG_ENCOUNTERS = 12;
constexpr int FLAG_WALK_THROUGH = 20;
constexpr int FLAG_ZONE_ONLY = 24;
constexpr int FLAG_DEVELOPER = 82;
constexpr int FLAG_NO_ENCOUNTER_BASE = 3500;

// Scan codes of the developer keys.
constexpr int SC_TAB = 0x0F, SC_Q = 0x10, SC_S = 0x1F, SC_L = 0x26, SC_LALT = 0x38, SC_F3 = 0x3D, SC_F9 = 0x43,
              SC_KP_MINUS = 0x4A, SC_KP_PLUS = 0x4E, SC_F12 = 0x58, SC_RALT = 0xB8;

// Gives the next press number from the last one: 0 to 1, 1 to 2, 2 to 3, and 3 stays 3.
constexpr uint32_t kSeriesTable[4] = {1, 2, 3, 3};

// Front offsets by facing.
constexpr int kFrontX[8] = {0, 0, -1, 1, -1, 1, -1, 1};
// Facings come in opposite pairs that differ in the lowest bit: 0 up and 1 down, 2 left and 3
// right, 4 up-left and 5 down-right, 6 down-left and 7 up-right. StartRoleTalk relies on this when
// it flips a facing with d ^ 1.
constexpr int kFrontY[8] = {-1, 1, 0, 0, -1, 1, 1, -1};
// Zone trigger offsets by facing.
constexpr int kZoneA[8] = {4, 0, -4, -4, -4, 0, 4, 4};
constexpr int kZoneB[8] = {4, 4, 4, 0, -4, -4, -4, 0};

// A binding outside 1..255 counts as unbound and reads as not pressed.
bool KeyDown(int slot)
{
    int code = KeyBindings[slot];
    return code > 0 && code < 256 && DInput.KeyDown(code);
}

// A guid of 0xFFFF means no request, so writing TalkContext.guid is what starts one.
bool TalkRequested() { return TalkContext.guid != 0xFFFF; }

bool InMap(int x, int y) { return gMap.CellGrid && x >= 0 && y >= 0 && x < gMap.width && y < gMap.height; }

// Cells outside the map read as 0, without zone or wall bits. Callers that must treat the outside
// as closed, such as SegmentOpen, test InMap themselves.
uint32_t CellBits(int x, int y) { return InMap(x, y) ? gMap.CellGrid[(size_t)y * (size_t)gMap.width + (size_t)x] : 0; }

bool ValidSlot(int slot) { return slot > 0 && slot < kRoleSlotCount && slot < RoleCount; }

// Needed after a change of qq or dir, so that the new animation begins at its start rather than at
// the old position.
void RestartAct(ActRecord* a)
{
    a->frameCounter = 0;
    a->position = 0;
    a->delayCounter = 0;
}

// A slot without an act counts as facing down (1). The mask keeps the result usable as an index
// into the eight-entry tables.
int FacingOf(int slot)
{
    const ActRecord* a = RoleSlots[slot].act;
    return a ? (a->dir & 7) : 1;
}

// Turns the role and the hero towards each other and fills the talk request.
void StartRoleTalk(int roleSlot, const char* roleCaption, const char* heroCaption, bool playerText)
{
    RoleSlot& role = RoleSlots[roleSlot];
    // Aims at the middle of the footprint: 8 pixels per cell is half of its 16, so a role two
    // cells wide is aimed at x + 16.
    int d = HeroDirectionTo(role.x + FootprintWidth(role) * 8, role.y + FootprintHeight(role) * 8);
    if ((role.flags & ROLE_FACES_HERO) && role.act) {
        ActRecord* a = role.act;
        // The old pose must be saved before it is overwritten, as Talkend restores it from these
        // two fields.
        a->savedQq = a->qq;
        a->savedDir = a->dir;
        a->qq = 0;
        a->dir = d;
        RestartAct(a);
        if (!StepAct(a))
            ErrorBox(roleCaption, playerText ? ACT_ERROR_TEXT_PLAYER : ACT_ERROR_TEXT, role.guid, (int)a->act, a->qq,
                     a->dir);
    }
    if (ValidSlot(HeroSlot) && RoleSlots[HeroSlot].act) {
        ActRecord* h = RoleSlots[HeroSlot].act;
        h->qq = 0;
        // Flipping the lowest bit gives the opposite facing: with the role at 2 the hero gets 3.
        h->dir = d ^ 1;
        RestartAct(h);
        if (!StepAct(h)) ErrorBox(heroCaption, ACT_ERROR_TEXT, RoleSlots[HeroSlot].guid, (int)h->act, h->qq, h->dir);
    }
    TalkContext.scriptOffset = role.talkOffset;
    TalkContext.pc = role.talkPc;
    TalkContext.talkNumber = role.talkNumber;
    TalkContext.guid = role.guid;
    TalkContext.flags = role.flags;
    // The press that opened the talk may already have been counted this frame; clearing it keeps
    // it from also advancing the first text.
    DialogAdvanceCount = 0;
}

bool FootprintContains(const RoleSlot& s, int x, int y)
{
    int cx, cy;
    if (!SlotCell(s, &cx, &cy)) return false;
    // The far edges are exclusive: a footprint two wide at cell 10 covers 10 and 11.
    return x >= cx && y >= cy && x < cx + FootprintWidth(s) && y < cy + FootprintHeight(s);
}

// Segment of `count` cells from (x, y) along a row (horizontal) or a column; open
// when every cell is inside the map and none is a wall or a solid footprint.
bool SegmentOpen(int x, int y, int count, bool alongRow)
{
    for (int i = 0; i < count; ++i) {
        int cx = alongRow ? x + i : x, cy = alongRow ? y : y + i;
        if (!InMap(cx, cy) || (CellBits(cx, cy) & MASK_ROLE_WALK)) return false;
    }
    return true;
}

void DeveloperWait(uint32_t ms) { Sleep(ms); }

// The developer keys; true when one of them ended the frame's control.
bool DeveloperKeys()
{
    if (!CheckFlag(FLAG_DEVELOPER) || !DeveloperMode) return false;
    if (!DInput.KeyDown(SC_LALT) && !DInput.KeyDown(SC_RALT)) return false;
    // A talk or an open dialog box holds back the save screens, yet their keys still end the
    // frame's control below.
    bool quiet = !TalkRequested() && !DialogBoxesOpen();
    if (DInput.KeyDown(SC_F12)) {
        if (quiet) {
            DeveloperWait(500);
            SaveLoadUiMode = 3;
            SaveScreenPage = 0;
            SaveScreenLoad = 0;
            ResetSaveScreen();
        }
        return true;
    }
    if (DInput.KeyDown(SC_S) || DInput.KeyDown(SC_L)) {
        if (quiet) {
            SaveScreenPage = 1;
            // L alone opens the load page. S, or both keys together, opens the save page.
            SaveScreenLoad = DInput.KeyDown(SC_L) && !DInput.KeyDown(SC_S) ? 1 : 0;
            DeveloperWait(500);
            SaveLoadUiMode = 3;
            ResetSaveScreen();
        }
        return true;
    }
    if (DInput.KeyDown(SC_F9)) {
        FastTextMode = !FastTextMode;
        // The wait gives time to let go of the key; otherwise the next frame would toggle the mode
        // back.
        DeveloperWait(350);
        ShowNotice(FastTextMode ? "啟動快速模式" : "關閉快速模式", 0);
        return true;
    }
    if (DInput.KeyDown(SC_Q)) {
        Minimized = 1;
        ClearFrameInterval();
        MainFlags |= MAINFLAG_QUIT;
        ClearFlag(1);
        return true;
    }
    if (DInput.KeyDown(SC_F3)) {
        if (CheckFlag(FLAG_WALK_THROUGH)) ClearFlag(FLAG_WALK_THROUGH);
        else SetFlag(FLAG_WALK_THROUGH);
        ShowNotice(CheckFlag(FLAG_WALK_THROUGH) ? "阻擋可通過" : "阻擋不可通過", 0);
        DeveloperWait(300);
        return true;
    }
    // Unlike the other keys this one does not end the frame's control. The tile period stays
    // within 1..64.
    if (DInput.KeyDown(SC_TAB)) {
        if (DInput.KeyDown(SC_KP_PLUS) && TileAnimPeriod < 64) ++TileAnimPeriod;
        if (DInput.KeyDown(SC_KP_MINUS) && TileAnimPeriod > 1) --TileAnimPeriod;
    }
    return false;
}

}   // namespace

uint32_t ButtonClock() { return FrameTime; }

// ---- Buttons ------------------------------------------------------------------------------

int ButtonUpdate(ButtonRecord* b, int down)
{
    // Turns the raw key state into a hold count and a press number for quick repeated presses. It
    // has to run once per poll, released buttons included, because the release branch times the
    // gap between presses.
    uint32_t now = ButtonClock();
    // A release time of 0 means "held"; a clock that reads 0 is taken as 1.
    if (now == 0) now = 1;
    b->state &= ~0x4000u;
    if (!down) {
        b->held = 0;
        // The first released poll notes the time and leaves state as it was; the next one clears
        // it. The sequence lasts until more than 120 clock units have passed, so a press within
        // that gap counts as a follow-up.
        if (b->releaseTime == 0) {
            b->releaseTime = now;
        } else {
            b->state = 0;
            if (now - b->releaseTime > 120) b->sequence = 0;
        }
        return 0;
    }
    // A nonzero release time means the button was up, so this is a new press. The first press
    // gives state 1, a quick second 2, and further quick ones 3.
    if (b->releaseTime != 0) {
        b->state = kSeriesTable[b->sequence < 4 ? b->sequence : 3];
        b->sequence = b->state;
        b->held = 0;
    }
    b->held += 1;
    b->releaseTime = 0;
    return (int)b->held;
}

// True on the first poll of a press and then as a repeat on polls 12, 14, 16 and so on while the
// button stays down.
bool ButtonPressed(int i)
{
    if (i < 0 || i >= kButtons) return false;
    uint32_t held = ButtonState[i].held;
    return held == 1 || (held >= 12 && (held & 1) == 0);
}

void PollInput()
{
    int mx = 0, my = 0;
    int mouseButtons = DInput.ReadMouse(&mx, &my);
    // Keeps the pointer inside 640 by 480, whatever the device reports.
    MouseX = mx < 0 ? 0 : mx > 639 ? 639 : mx;
    MouseY = my < 0 ? 0 : my > 479 ? 479 : my;
    if (!GeActive) PollInputActions();

    // Buttons without an assignment below stay false and are updated as released.
    bool down[kButtons] = {};
    down[BTN_CANCEL] = KeyDown(0) || IsCancelAction();
    down[BTN_CONFIRM] = KeyDown(1) || KeyDown(12) || IsConfirmAction();
    down[BTN_CONFIRM_COPY] = down[BTN_CONFIRM];
    down[BTN_SHIFT] = KeyDown(2);
    down[BTN_LEFT] = KeyDown(3) || IsLeftAction();
    down[BTN_UP] = KeyDown(4) || IsUpAction();
    down[BTN_RIGHT] = KeyDown(5) || IsRightAction();
    down[BTN_DOWN] = KeyDown(6) || IsDownAction();
    for (int i = 7; i <= 10; ++i) down[i] = KeyDown(i);
    for (int i = 16; i <= 19; ++i) down[i] = KeyDown(i);
    // The left mouse button: held (14) and its click (15), for the mouse-started talks.
    down[BTN_MOUSE_A] = down[BTN_MOUSE_B] = (mouseButtons & 1) != 0;
    // The countdown drops before it is tested, so a value of 1 reaches 0 here and the click
    // already counts in this poll.
    if (TalkInputCountdown > 0) --TalkInputCountdown;
    if (TalkInputCountdown > 0) down[BTN_MOUSE_B] = false;
    for (int i = 0; i < kButtons; ++i) ButtonUpdate(&ButtonState[i], down[i] ? 1 : 0);
    ClearFlag(FLAG_NO_INPUT_9);
}

// ---- Look-ups by cell -------------------------------------------------------------------------

int RoleAtCell(int x, int y)
{
    if (!InMap(x, y)) return -1;
    int count = RoleCount < kRoleSlotCount ? RoleCount : kRoleSlotCount;
    // On overlapping footprints the lowest slot wins. Roles without a talk number are invisible to
    // this search, and so to addressing and touching.
    for (int i = 1; i < count; ++i) {
        const RoleSlot& s = RoleSlots[i];
        if ((s.flags & ROLE_ACTIVE) && s.talkNumber && FootprintContains(s, x, y)) return i;
    }
    return -1;
}

int TouchRoleAtCell(int x, int y)
{
    int r = RoleAtCell(x, y);
    // The flag is tested on the role that RoleAtCell chose; a touch role beneath a lower slot is
    // not looked for.
    return r >= 0 && (RoleSlots[r].flags & ROLE_TOUCH) ? r : -1;
}

// Searches outwards from the slot in the direction (fx, fy), nearest row or column first, so the
// closest role is found before one behind it. If that area is empty, the slot's own cells are
// tried last. Returns -1 if there is no one.
int FindTalkTarget(int slot, int fx, int fy)
{
    if (!ValidSlot(slot)) return -1;
    const RoleSlot& s = RoleSlots[slot];
    int x, y;
    if (!SlotCell(s, &x, &y)) return -1;
    int w = FootprintWidth(s), h = FootprintHeight(s);
    // The reach is five cells and shrinks near the map's edge: at x = 3 rx is 3, and on a map 40
    // wide x = 37 also gives 3.
    int rx = 5, ry = 5;
    if (x < 6) rx = x;
    if (gMap.width - x < 6) rx = gMap.width - x;
    if (y < 6) ry = y;
    if (gMap.height - y < 6) ry = gMap.height - y;
    int r;
    auto probe = [&](int cx, int cy) { return (r = RoleAtCell(cx, cy)) >= 0; };
    if (fx == -1 && fy == -1) {
        for (int d = 1; d <= ry; ++d)
            for (int c = 1; c <= rx; ++c)
                if (probe(x - c, y - d)) return r;
    } else if (fx == 0 && fy == -1) {
        // A straight search is one cell wider than the footprint on both sides: for w = 2 at x =
        // 10 it covers columns 9 to 12.
        for (int d = 1; d <= ry; ++d)
            for (int c = 0; c <= w + 1; ++c)
                if (probe(x - 1 + c, y - d)) return r;
    } else if (fx == 1 && fy == -1) {
        for (int d = 1; d <= ry; ++d)
            for (int c = 1; c <= rx - 1; ++c)
                if (probe(x + c, y - d)) return r;
    } else if (fx == -1 && fy == 0) {
        for (int d = 1; d <= rx; ++d)
            for (int c = 0; c <= h + 1; ++c)
                if (probe(x - d, y - 1 + c)) return r;
    } else if (fx == 1 && fy == 0) {
        // Starts at 0 because x + w is already the first column beyond the footprint; to the left
        // the first column is x - 1, so that loop starts at 1.
        for (int d = 0; d <= rx - 1; ++d)
            for (int c = 0; c <= h + 1; ++c)
                if (probe(x + w + d, y - 1 + c)) return r;
    } else if (fx == -1 && fy == 1) {
        for (int d = 1; d <= ry - 1; ++d)
            for (int c = 1; c <= rx; ++c)
                if (probe(x - c, y + d)) return r;
    } else if (fx == 0 && fy == 1) {
        for (int d = 0; d <= ry - 1; ++d)
            for (int c = 0; c <= w + 1; ++c)
                if (probe(x - 1 + c, y + h + d)) return r;
    } else if (fx == 1 && fy == 1) {
        for (int d = 1; d <= ry - 1; ++d)
            for (int c = 1; c <= rx - 1; ++c)
                if (probe(x + c, y + d)) return r;
    }
    // Catches a role standing on the same cells; the slot itself has to be left out here because
    // it covers them too.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (probe(x + i, y + j) && r != slot) return r;
    return -1;
}

// ---- Collision ------------------------------------------------------------------------------

int TouchTest(int slot, int dx, int dy, int* role)
{
    // The outcome is in two parts: a positive return is a zone, a return of 0 with *role set is a
    // role, and 0 with *role at -1 is nothing. Callers must check both.
    if (role) *role = -1;
    if ((dx == 0 && dy == 0) || !ValidSlot(slot)) return 0;
    const RoleSlot& s = RoleSlots[slot];
    int x, y;
    if (!SlotCell(s, &x, &y)) return 0;
    int w = FootprintWidth(s), h = FootprintHeight(s);
    auto visit = [&](int cx, int cy, int* out) -> int {
        if (!InMap(cx, cy)) return -1;
        // A zone takes precedence over a role on the same cell.
        uint32_t zone = CellBits(cx, cy) & CELL_ZONE_MASK;
        if (zone) return (int)zone;
        int r = TouchRoleAtCell(cx, cy);
        if (r >= 0 && r != slot) {
            *out = r;
            return 0;
        }
        return -1;
    };
    int found = -1;
    if (dy != 0) {
        // The row is shifted by dx as well. For a 2 by 1 footprint at (10, 10) moving by (1, -1)
        // it tests cells 11 and 12 of row 9, and the column test below follows only if those hold
        // nothing.
        int row = dy < 0 ? y - 1 : y + h;
        for (int i = 0; i < w; ++i) {
            int v = visit(x + dx + i, row, &found);
            if (v >= 0) {
                if (role) *role = found;
                return v;
            }
        }
    }
    if (dx != 0) {
        int column = dx < 0 ? x - 1 : x + w;
        for (int j = 0; j < h; ++j) {
            int v = visit(column, y + dy + j, &found);
            if (v >= 0) {
                if (role) *role = found;
                return v;
            }
        }
    }
    return 0;
}

// Tests the strip the footprint would enter, straight ahead and shifted by one or two cells. 0x80
// is straight ahead, 0x40 and 0x20 are one and two cells up or left, 0x100 and 0x200 one and two
// cells down or right.
int SideOpenings(int slot, int dx, int dy)
{
    if (!ValidSlot(slot)) return 0;
    const RoleSlot& s = RoleSlots[slot];
    int x, y;
    if (!SlotCell(s, &x, &y)) return 0;
    int w = FootprintWidth(s), h = FootprintHeight(s);
    static const int kShift[5] = {0, -1, -2, 1, 2};
    static const int kBit[5] = {0x80, 0x40, 0x20, 0x100, 0x200};
    int bits = 0;
    for (int k = 0; k < 5; ++k) {
        bool open;
        if (dx != 0) open = SegmentOpen(dx < 0 ? x - 1 : x + w, y + kShift[k], h, false);
        else open = SegmentOpen(x + kShift[k], dy < 0 ? y - 1 : y + h, w, true);
        if (open) bits |= kBit[k];
    }
    return bits;
}

void MoveWithSlide(int slot, int* pdx, int* pdy)
{
    int dx = *pdx, dy = *pdy;
    if ((dx == 0 && dy == 0) || !ValidSlot(slot)) return;
    const RoleSlot& s = RoleSlots[slot];
    int x, y;
    // Between cells no collision can be worked out, so the move is cancelled.
    if (!SlotCell(s, &x, &y)) {
        *pdx = *pdy = 0;
        return;
    }
    int b = TestFootprintBlockAt(x, y, FootprintWidth(s), FootprintHeight(s), MASK_HERO_MOVE);
    if (dx != 0 && dy == 0) {
        // Tried in order: straight on, a diagonal towards an opening one cell aside, then a step
        // sideways towards one two cells aside. Walking right with the way ahead blocked and the
        // strip one cell up open turns (1, 0) into (1, -1). The upper side is tried before the
        // lower at each distance.
        int open = SideOpenings(slot, dx, 0);
        int side = dx < 0 ? BLOCK_W : BLOCK_E;
        int upper = dx < 0 ? BLOCK_NW : BLOCK_NE;
        int lower = dx < 0 ? BLOCK_SW : BLOCK_SE;
        if (!open) dx = 0;
        else if ((open & 0x80) && !(b & side)) {
        } else if ((open & 0x40) && !(b & upper)) dy = -1;
        else if ((open & 0x100) && !(b & lower)) dy = 1;
        else if ((open & 0x20) && !(b & BLOCK_N)) {
            dx = 0;
            dy = -1;
        } else if ((open & 0x200) && !(b & BLOCK_S)) {
            dx = 0;
            dy = 1;
        } else dx = 0;
    } else if (dx == 0) {
        // The same order for a vertical move, with left tried before right.
        int open = SideOpenings(slot, 0, dy);
        int side = dy < 0 ? BLOCK_N : BLOCK_S;
        int left = dy < 0 ? BLOCK_NW : BLOCK_SW;
        int right = dy < 0 ? BLOCK_NE : BLOCK_SE;
        if (!open) dy = 0;
        else if ((open & 0x80) && !(b & side)) {
        } else if ((open & 0x40) && !(b & left)) dx = -1;
        else if ((open & 0x100) && !(b & right)) dx = 1;
        else if ((open & 0x20) && !(b & BLOCK_W)) {
            dx = -1;
            dy = 0;
        } else if ((open & 0x200) && !(b & BLOCK_E)) {
            dx = 1;
            dy = 0;
        } else dy = 0;
    } else {
        int diag = dy < 0 ? (dx < 0 ? BLOCK_NW : BLOCK_NE) : (dx < 0 ? BLOCK_SW : BLOCK_SE);
        // A blocked diagonal falls back to one of its axes, horizontal first; with both sides
        // blocked the move is cancelled. A free diagonal is left unchanged.
        if (b & diag) {
            int hside = dx < 0 ? BLOCK_W : BLOCK_E;
            int vside = dy < 0 ? BLOCK_N : BLOCK_S;
            if (!(b & hside)) dy = 0;
            else if (!(b & vside)) dx = 0;
            else dx = dy = 0;
        }
    }
    *pdx = dx;
    *pdy = dy;
}

// ---- Encounters -----------------------------------------------------------------------------------

int EncounterRoll(int steps)
{
    if (MapBattleGroup <= 0 || !BattleGroups) return 0;
    // Word 0 is the number of groups and each group takes 8 words from word 1 on, so group 2
    // starts at word 9. The check below rejects a group that would run past the end of the table.
    uint32_t base = 1u + (uint32_t)(MapBattleGroup - 1) * 8u;
    if (MapBattleGroup > BattleGroups[0] || base + 8 > BattleGroupWords) return 0;
    int sum = 0;
    bool hit = false;
    // Each group is four pairs of a step span and a percentage. With spans 20 and 30, step 25
    // falls in the second pair, as 20 is not above 25 but 50 is. Beyond the sum of all four spans
    // there is no hit.
    for (int k = 0; k < 4; ++k) {
        sum += BattleGroups[base + 2 * k];
        if (sum > steps) {
            hit = RandomWordBelow(100) < BattleGroups[base + 2 * k + 1];
            break;
        }
    }
    if (!hit) return 0;
    // The count restarts on every hit, even if the hero then turns out to stand in no encounter
    // area.
    EncounterSteps = 0;
    int hx, hy;
    if (!ValidSlot(HeroSlot) || !SlotCell(RoleSlots[HeroSlot], &hx, &hy)) return 0;
    for (EncounterZone* z = EncounterAreas; z; z = z->next) {
        // All four borders belong to the area. The first area containing the hero decides, and
        // later ones are not tried even if its list is empty.
        if ((uint32_t)hx < z->left || (uint32_t)hx > z->right || (uint32_t)hy < z->top || (uint32_t)hy > z->bottom)
            continue;
        int n = EncounterCount(z->listOffset);
        if (n <= 0) return 0;
        uint16_t value = 0;
        if (!EncounterValue(z->listOffset, RandomWordBelow(n), &value)) return 0;
        return value;
    }
    return 0;
}

// ---- The frame's control -------------------------------------------------------------------------

void PlayerControl()
{
    // Runs one frame of control through the numbered steps. A step that uses up the input returns
    // early, so their order is the priority: developer keys, waiting states, choices, talking,
    // then walking.
    MenuAllowed = 0;
    // 1.
    if (DeveloperKeys()) return;

    // 2.
    if (KeyDown(BTN_RUN)) {
        ShowNotice("切換移動速度", 0);
        RunningFlag = !RunningFlag;
        // Reads the key directly rather than its press count, so the wait is what keeps a short
        // press from toggling twice.
        DeveloperWait(200);
    }

    // 3.
    DialogAdvanceCount = 0;
    bool viewIdle = !HeroMoveX && !HeroMoveY && !ViewScrollX && !ViewScrollY;
    // Placed before the returns below so that the fade also runs down while the hero or the view
    // is still moving.
    if (IdleFrames == 0) IdleFade = IdleFade > 2 ? IdleFade - 2 : 0;

    // 4.
    if ((MainFlags & MAINFLAG_NAMEFORM) || TalkInputCountdown > 0 || !viewIdle || ModalUiOpen) return;
    if (!ValidSlot(HeroSlot)) return;
    MenuAllowed = TalkRequested() ? 0 : 1;

    // 5.
    bool choices = ChoiceZones.next != nullptr;
    bool confirmFirst = ButtonState[BTN_CONFIRM].held == 1;
    bool copyFirst = ButtonState[BTN_CONFIRM_COPY].held == 1;
    // Both confirm buttons are fed the same input, so with a dialog box open and no choices one
    // press counts as 2, and with no box open as 1.
    if (confirmFirst && !choices) ++DialogAdvanceCount;
    if (copyFirst && DialogBoxesOpen()) ++DialogAdvanceCount;
    if ((confirmFirst || copyFirst) && choices) {
        // Only zones whose word has bit 0x1000 are closed by a confirm; for others the press is
        // swallowed all the same.
        if (ChoiceZones.word & 0x1000) FreeChoiceZones();
        return;
    }

    RoleSlot& hero = RoleSlots[HeroSlot];
    // 6. Addressing the role in front.
    if (confirmFirst && !TalkRequested()) {
        int f = FacingOf(HeroSlot);
        int r = FindTalkTarget(HeroSlot, kFrontX[f], kFrontY[f]);
        if (r > 0 && r != HeroSlot && !(RoleSlots[r].flags & ROLE_NO_ADDRESS) && RoleSlots[r].hold != 1) {
            StartRoleTalk(r, "Act Err(KeyCole:Talk1)", "Act Err(KeyCole:Talk2)", true);
            return;
        }
    }

    // 7.
    if (copyFirst && !TalkRequested()) return;
    if (TalkRequested() && !choices) return;

    // 8. Scroll permissions.
    int sx = hero.x - ViewRect.left, sy = hero.y - ViewRect.top;
    // The view scrolls when the hero is at the middle point of the screen or on the side he walks
    // towards; otherwise he moves on the screen himself. At sx = 100, walking right moves the hero
    // until he reaches 304, and then the view scrolls if the map goes on.
    bool scrollLeft = ViewRect.left > 0 && sx <= 304;
    bool scrollRight = ViewRect.right < gMap.width * 16 && sx >= 304;
    bool scrollUp = ViewRect.top > 0 && sy <= 240;
    bool scrollDown = ViewRect.bottom < gMap.height * 16 && sy >= 240;
    bool moveLeft = hero.x > 0;
    bool moveRight = sx < 600;
    bool moveUp = hero.y > 0;
    bool moveDown = sy < 450;

    // 9. Direction input.
    int dx = 0, dy = 0, facing = -1;
    uint32_t series = 0;
    const ButtonRecord& L = ButtonState[BTN_LEFT];
    const ButtonRecord& R = ButtonState[BTN_RIGHT];
    const ButtonRecord& U = ButtonState[BTN_UP];
    const ButtonRecord& D = ButtonState[BTN_DOWN];
    // With opposite keys held together, left wins over right and up over down.
    int horizontal = L.held ? -1 : R.held ? 1 : 0;
    int vertical = U.held ? -1 : D.held ? 1 : 0;
    if (horizontal) series |= horizontal < 0 ? L.state : R.state;
    if (vertical) series |= vertical < 0 ? U.state : D.state;
    if (choices) {
        const ButtonRecord& hb = horizontal < 0 ? L : R;
        const ButtonRecord& vb = vertical < 0 ? U : D;
        // Steps the cursor on held counts 1, 9, 17 and so on, a slower repeat than ButtonPressed
        // gives.
        auto step = [](const ButtonRecord& b) { return b.held == 1 || (b.held > 1 && b.held % 8 == 1); };
        if (horizontal && step(hb)) MoveChoiceCursor(horizontal);
        else if (vertical && step(vb)) MoveChoiceCursor(vertical);
        return;
    }
    if (horizontal) {
        dx = horizontal;
        facing = horizontal < 0 ? 2 : 3;
    }
    if (vertical) {
        dy = vertical;
        if (vertical < 0) facing = horizontal < 0 ? 4 : horizontal > 0 ? 7 : 0;
        else facing = horizontal < 0 ? 6 : horizontal > 0 ? 5 : 1;
    }
    // Kept because MoveWithSlide may turn or cancel the move, while the touch test still needs the
    // way the player pushed.
    int enteredX = dx, enteredY = dy;

    // 10.
    if (!CheckFlag(FLAG_WALK_THROUGH)) MoveWithSlide(HeroSlot, &dx, &dy);

    // 11. Touch.
    int touched = -1;
    int t = 0;
    // In this mode the zone under the hero's own cell counts, and roles are not touched at all.
    if (CheckFlag(FLAG_ZONE_ONLY)) {
        int hx, hy;
        if (SlotCell(hero, &hx, &hy)) t = (int)(CellBits(hx, hy) & CELL_ZONE_MASK);
    } else {
        t = TouchTest(HeroSlot, dx, dy, &touched);
        // If the move was cancelled, the first test returns without looking at anything; this
        // second one finds a zone or role that the hero is pushing against.
        if (t == 0 && touched < 0 && (enteredX || enteredY)) t = TouchTest(HeroSlot, enteredX, enteredY, &touched);
        if (touched > 0) t = RoleSlots[touched].talkNumber;
    }

    // 12. Triggers.
    if (t != 0) {
        MapZone* zone = nullptr;
        if (touched <= 0) {
            zone = FindMapZone((uint32_t)t);
            uint32_t block = zone ? MapZoneBlockFlag(zone) & 0xFFFF : 0;
            // A zone can name a flag that closes it: while that flag is set the hero is stopped,
            // though the zone's talk is still requested. 0 means no such flag.
            if (zone && block && CheckFlag((int)block)) dx = dy = 0;
        }
        if (!TalkRequested()) {
            if (touched > 0) {
                StartRoleTalk(touched, "Act Err(KeyCole:Collision1)", "Act Err(KeyCole:Collision2)", false);
            } else if (zone) {
                int f = FacingOf(HeroSlot);
                TalkContext.scriptOffset = 0;
                TalkContext.pc = 0;
                TalkContext.talkNumber = (uint16_t)MapZoneTalk(zone);
                // As 16 bits this is 0xFFFD, which differs from 0xFFFF and so counts as a request
                // without belonging to a role found by touch.
                TalkContext.guid = (uint16_t)-3;
                TalkContext.flags = 0;
                // The point lies up to four cells from the hero: facing 0 gives 64 pixels less in
                // x and y, facing 3 gives 64 more in x and the same y.
                TalkContext.x = (int16_t)(hero.x - 16 * kZoneA[f]);
                TalkContext.y = (int16_t)(hero.y - 16 * kZoneB[f]);
            }
        }
    }

    ActRecord* act = hero.act;
    // 13. Walking.
    if (dx || dy) {
        IdleFrames = 0;
        // Each axis decides for itself between scrolling the view and moving the hero, so on a
        // diagonal one axis may scroll while the other moves him.
        if (dx < 0) {
            if (scrollLeft) ViewScrollX = -1;
            else if (moveLeft) HeroMoveX = -1;
        } else if (dx > 0) {
            if (scrollRight) ViewScrollX = 1;
            else if (moveRight) HeroMoveX = 1;
        }
        if (dy < 0) {
            if (scrollUp) ViewScrollY = -1;
            else if (moveUp) HeroMoveY = -1;
        } else if (dy > 0) {
            if (scrollDown) ViewScrollY = 1;
            else if (moveDown) HeroMoveY = 1;
        }
        if (act) {
            // Press numbers 2 and 3 both contain bit 2, so a quick double press on a direction
            // runs. Once qq is 16 it stays so until the hero stands still.
            bool quick = (series & 2) != 0;
            int qq = act->qq == 16 ? 16 : 8;
            if (RunningFlag || quick) qq = 16;
            bool qqChanged = act->qq != qq;
            bool dirChanged = facing >= 0 && act->dir != facing;
            if (facing >= 0) act->dir = facing;
            // Restarting just on a change lets the walk animation run on from one step to the
            // next.
            if (qqChanged || dirChanged) RestartAct(act);
            if (qqChanged) {
                act->qq = qq;
                SetMoveStep((RunningFlag || quick) ? MapWalkStep * 2 : MapWalkStep);
            }
        }
        // Each map has a flag that switches encounters off: map 12 uses 3512. Numbers from 16384
        // on are not looked up, and such maps count as allowed.
        int noEncounterFlag = FLAG_NO_ENCOUNTER_BASE + CurrentMap;
        if (noEncounterFlag >= 16384 || !CheckFlag(noEncounterFlag)) {
            // Steps are counted even while FLAG_ENCOUNTERS is clear; that flag only holds back the
            // roll.
            ++EncounterSteps;
            if (CheckFlag(FLAG_ENCOUNTERS) && !GeActive && !(MapFightRequest & 0x80000000u) && !TalkRequested()) {
                int result = EncounterRoll(EncounterSteps);
                if (result) MapFightRequest = 0x80000000u | ((uint32_t)result & 0x7FFFFFFFu);
            }
        }
        return;
    }

    // 14. Standing.
    if (act) {
        // Restarts on the change from walking to standing and not on each standing frame, which
        // would freeze the animation at its start.
        if (act->qq != 0) RestartAct(act);
        act->qq = 0;
    }
    ++IdleFrames;
    // The fade begins after 100 standing frames, goes on by itself once begun and stops at 16.
    if ((IdleFrames > 100 || IdleFade % 16 != 0) && IdleFade < 16) ++IdleFade;
}
