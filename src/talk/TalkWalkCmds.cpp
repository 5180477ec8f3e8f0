// Talk-driven role walks: walking roles to cells along searched routes one
// step at a time as the story asks, placing them, letting them walk on by
// themselves, stopping them on the cell grid, group walks and gathering the
// company onto the leader.
#include <cstring>
#include "graphics/myact.h"
#include "map/City.h"
#include "map/Company.h"
#include "map/KeyCole.h"
#include "map/PathWalk.h"
#include "map/PicPaint.h"
#include "map/RoleSlots.h"
#include "map/astar.h"
#include "shell/misc.h"
#include "talk/talk.h"

namespace {

// Turns walk commands of the script into PathWalk records and moves roles along them on a grid of
// 16-pixel cells. WalkRoleTo puts the role on the grid, searches a route and claims the record;
// StepRoleWalk, called again and again by the script's commands, sets the movement for one cell at
// a time until the route ends; FinishRoleWalk then frees the record or sends the role on along the
// walk the talk interrupted. The low four bits of a record's kind tell whether the role's own walk
// or the talk holds it. Commands that last several frames keep their progress as a bit in the
// script window.
constexpr int K = kKeepField;
constexpr int kWalkStepping = 1;
constexpr int kWalkTalk = 2;
// Lies above the kind's low four bits, so tests of the kind mask with 15. Bit 15 of a walk's mode
// clears it.
constexpr uint8_t kKeepOnArrival = 0x80;
constexpr uint32_t ROLE_WALKS_THROUGH = 0x40000;
// Indexed by route direction, so its order must match StepDx, StepDy and StepFacing.
constexpr int kStepSide[8] = {BLOCK_SE, BLOCK_S, BLOCK_SW, BLOCK_W, BLOCK_NW, BLOCK_N, BLOCK_NE, BLOCK_E};

void Refile(RoleSlot& s, int startRow)
{
    RefileSceneObject(s.guid, (int)(s.flags & ROLE_LAYER_MASK) % kSceneLayers, startRow, 0);
}

// One axis back onto the grid against its movement delta; without a delta
// to the nearer cell (stepping by a delta of 0 would never arrive).
uint16_t BackToGrid(uint16_t v, int delta)
{
    // At 37, a delta of 4 goes back to 32 and a delta of -4 to 48. With no delta, 37 goes to 32
    // and 41 to 48.
    if ((v & 15) == 0) return v;
    if (delta > 0 || (delta == 0 && (v & 15) < 8)) return (uint16_t)(v & ~15);
    return (uint16_t)((v + 15) & ~15);
}

// Without this, a button still held or a leftover delta could carry the leader off the cell it was
// just put on.
void ReleaseLeaderInput()
{
    std::memset(ButtonState, 0, sizeof ButtonState);
    HeroMoveX = HeroMoveY = ViewScrollX = ViewScrollY = 0;
}

// The leader back onto the grid, its buttons and movement cleared.
void LeaderToGrid(int slot)
{
    RoleSlot& s = RoleSlots[slot];
    int row = s.y >> 4;
    // The leader's movement is split between its own delta and the view's scrolling, so their sum
    // gives the direction it came from.
    s.x = BackToGrid(s.x, HeroMoveX + ViewScrollX);
    s.y = BackToGrid(s.y, HeroMoveY + ViewScrollY);
    SetSlotCellFromPosition(s);
    // Must come after both BackToGrid calls, which still need the deltas cleared here.
    ReleaseLeaderInput();
    // Filing starts one row above the higher of the old and new rows, so the range covers both
    // places.
    Refile(s, (row < (s.y >> 4) ? row : (s.y >> 4)) - 1);
}

// A role between cells back onto the cell it came from (the leader only
// loses its footprint: LeaderToGrid put it on the grid).
void RoleToGrid(int slot, const PathWalk* w)
{
    RoleSlot& s = RoleSlots[slot];
    if (RoleOnCell(s)) return;
    // The footprint must go before the position changes, while the slot still names the cells it
    // covers.
    ClearFootprint(slot);
    if (slot == HeroSlot) return;
    int row = SnapRoleToCell(slot, w ? CurrentWalkDir(*w) : -1, false);
    Refile(s, (row < (s.y >> 4) ? row : (s.y >> 4)) - 1);
}

// Saves the destination of the role's own walk. Call it before targetX and targetY are
// overwritten; a talk[0] other than 0xFFFF later tells FinishRoleWalk that there is a walk to
// resume.
void MarkResumable(PathWalk& w, int slot)
{
    w.talk[0] = (uint16_t)slot;
    w.talk[1] = (uint16_t)w.targetX;
    w.talk[2] = (uint16_t)w.targetY;
}

// Moves the role at once, without a route. The footprint is taken up at the old cell and laid down
// at the new one, so the order of these calls matters.
void PlaceAt(int slot, int x, int y)
{
    RoleSlot& s = RoleSlots[slot];
    int row = s.y >> 4;
    ClearFootprint(slot);
    s.x = (uint16_t)x;
    s.y = (uint16_t)y;
    SetSlotCellFromPosition(s);
    SetFootprint(slot);
    Refile(s, (row < (s.y >> 4) ? row : (s.y >> 4)) - 1);
    if (slot == HeroSlot) {
        ReleaseLeaderInput();
        if (!(SceneFlags & SCENE_FIXED_CAMERA)) CenterCamera();
    }
}

// The margin is 160 pixels at the left, right and bottom but 80 at the top; the left and top
// limits do not go below 0.
bool OutsideNearView(const RoleSlot& s)
{
    int top = ViewRect.top - 80 < 0 ? 0 : ViewRect.top - 80;
    int left = ViewRect.left - 160 < 0 ? 0 : ViewRect.left - 160;
    int x = s.x, y = s.y;
    return x < left || x > ViewRect.right + 160 || y < top || y > ViewRect.bottom + 160;
}

void ForgetCachedFrame(RoleSlot& s)
{
    if (!s.act) return;
    s.act->lastQq = -1;
    s.act->lastDir = -1;
}

// The cell a group-walk or placing operand names; -1 is the leader's cell on that axis.
int CellOrLeader(int16_t v, bool vertical)
{
    // Without a valid leader -1 is returned as it is; times 16 it is a negative position, which
    // WalkRoleTo refuses.
    if (v != -1 || !ValidRoleSlot(HeroSlot)) return v;
    return (vertical ? RoleSlots[HeroSlot].y : RoleSlots[HeroSlot].x) >> 4;
}

// Opcodes 12 and 116.
void WalkCommandEntry(uint16_t guid, int16_t cx, int16_t cy, bool triggerStep)
{
    int slot = TalkRoleSlot(guid);
    if (slot < 0) return;
    RoleSlot& s = RoleSlots[slot];
    if (triggerStep && guid == TalkContext.guid) {
        ForgetCachedFrame(s);
        s.flags &= ~ROLE_TALK_TRIGGER;
    }
    WalkRoleTo(slot, 16 * cx, 16 * cy, 0, -1, -1, -1);
    if (slot == HeroSlot) TalkState |= TALK_STATE_HELD;
}

// Opcodes 40, 221, 226 and 232.
void PlaceCommand(TalkCommand& c)
{
    uint16_t guid;
    int16_t cx, cy;
    bool offsets = c.op == 232;
    if (c.op == 221) {
        // Opcode 221 takes the GUID from a value stored in another role's record; if that record
        // is missing, it stays 0.
        int value = 0;
        RoleValue(TalkOperandGuid(c.W(0)), c.W(1), &value, ROLE_VALUE_GET);
        guid = (uint16_t)value;
        cx = c.S(2);
        cy = c.S(3);
    } else if (c.op == 226) {
        // The operand is unsigned, so one upper bound is enough; a bad variable number names no
        // role.
        guid = c.W(0) < kTalkVars ? (uint16_t)(TalkVars[c.W(0)] & 0xFFFF) : TALK_NO_ROLE;
        cx = c.S(1);
        cy = c.S(2);
    } else {
        guid = c.W(0);
        cx = c.S(1);
        cy = c.S(2);
    }
    int slot = TalkRoleSlot(guid);
    if (slot < 0) {
        // A role that is not on this map has only the cell in its record changed; K leaves the
        // other fields as they are.
        UpdateRoleRecord(TalkOperandGuid(guid), K, K, K, (uint16_t)cx, (uint16_t)cy, K, K, K, K, K, kKeepValues);
        return;
    }
    RoleSlot& s = RoleSlots[slot];
    int x = 16 * cx, y = 16 * cy;
    // Opcode 232 counts in cells from where the role stands: -2 moves it 32 pixels left or up.
    if (offsets) {
        x += s.x;
        y += s.y;
    }
    WalkRoleTo(slot, x, y, 1, -1, -1, -1);
    // A placement is finished in the same command, so a walk the role had of its own is routed
    // again from the new place.
    FinishRoleWalk(slot);
    s.flags &= ~ROLE_IN_TALK;
    if (s.guid == TalkContext.guid) ForgetCachedFrame(s);
}

// Opcodes 20 and 169.
void GroupWalk(TalkCommand& c)
{
    // The low 14 bits count the entries, bit 14 marks the walks as started and bit 15 is passed on
    // as the walk's mode. For three roles 0x8003 becomes 0xC003 after the first pass.
    uint16_t control = c.W(0);
    int n = control & 0x3FFF;
    // An entry is GUID, x and y; opcode 169 adds the final act, qq and dir.
    int entry = c.op == 20 ? 3 : 6;
    if (!(control & 0x4000)) {
        for (int k = 0; k < n; ++k) {
            int at = 1 + k * entry;
            uint16_t guid = c.W(at);
            int slot = TalkRoleSlot(guid);
            if (slot < 0) continue;
            RoleSlot& s = RoleSlots[slot];
            if (s.guid == TalkContext.guid) {
                s.flags &= ~ROLE_TALK_TRIGGER;
                ForgetCachedFrame(s);
            }
            // An override set earlier is left alone; StepRoleWalk puts it back to 0 on arrival.
            if (s.act && s.act->delayOverride == 0) s.act->delayOverride = 0x8001;
            int x = CellOrLeader(c.S(at + 1), false), y = CellOrLeader(c.S(at + 2), true);
            int mode = control & 0x8000;
            if (c.op == 20) WalkRoleTo(slot, 16 * x, 16 * y, mode, -1, -1, -1);
            else WalkRoleTo(slot, 16 * x, 16 * y, mode, c.S(at + 3), c.S(at + 4), c.S(at + 5));
            if (slot == HeroSlot) TalkState |= TALK_STATE_HELD;
        }
        c.SetW(0, (uint16_t)(control | 0x4000));
        // The script position does not move, so the next run finds bit 14 set and goes to the
        // stepping part below.
        c.Stay();
        return;
    }
    // Counted afresh on each pass: a role that has arrived keeps reporting 2 while the others walk
    // on.
    int arrived = 0;
    for (int k = 0; k < n; ++k) {
        int slot = TalkRoleSlot(c.W(1 + k * entry));
        // A role with no walk of the talk left (placed directly, no record
        // free) has nothing to wait for.
        if (slot < 0 || (RoleSlots[slot].flags & ROLE_ARRIVED)) {
            ++arrived;
            continue;
        }
        int r = StepRoleWalk(slot);
        if (r == 2 || r == 0) ++arrived;
    }
    if (arrived >= n) {
        // Taking bit 14 out lets the command start its walks again if it is run once more from the
        // same window.
        c.SetW(0, (uint16_t)(control & 0x3FFF));
        c.Advance(true);
    }
}

// Opcode 177.
void GatherCompany(TalkCommand& c)
{
    // Word -1 is the opcode itself. Its bit 15 marks the gathering as begun, so 177 (0x00B1) reads
    // 0x80B1 while it waits.
    uint16_t word = c.W(-1);
    if (!ValidRoleSlot(HeroSlot)) {
        c.SetW(-1, (uint16_t)(word & 0x7FFF));
        c.Advance(false);
        return;
    }
    RoleSlot& hero = RoleSlots[HeroSlot];
    // With the leader's position in the whole trail, no older place is left on it to walk to.
    auto fillTrail = [&hero]() {
        for (int t = 0; t < kTrailLength; ++t) {
            HeroTrailX[t] = hero.x;
            HeroTrailY[t] = hero.y;
        }
    };
    int count = RoleSlotsInUse();
    if (!(word & 0x8000)) {
        c.SetW(-1, (uint16_t)(word | 0x8000));
        TalkState |= TALK_STATE_HELD;
        if (hero.act) hero.act->qq = 0;
        fillTrail();
        for (int i = 1; i < count; ++i) {
            RoleSlot& s = RoleSlots[i];
            if (!(s.flags & ROLE_FOLLOWER)) continue;
            s.flags |= ROLE_FAST_WALK;
            if (s.act) s.act->delayOverride = 0x8000;
        }
        // Returning without Advance runs the command again, now past this first part.
        return;
    }
    if (RoleOnCell(hero)) fillTrail();
    int together = 0;
    for (int i = 1; i < count; ++i) {
        RoleSlot& s = RoleSlots[i];
        // A follower counts only on exactly the leader's pixel position, not merely in the same
        // cell.
        if (!(s.flags & ROLE_FOLLOWER) || s.x != hero.x || s.y != hero.y) continue;
        ++together;
        s.flags &= ~ROLE_FAST_WALK;
        if (s.act) s.act->delayOverride = 0;
    }
    // The leader is the extra one: a company of 4 needs three followers on the spot.
    if (together + 1 >= CompanyCount) {
        c.SetW(-1, (uint16_t)(word & 0x7FFF));
        c.Advance(false);
    }
}

}   // namespace

// The order matters: the role's own destination is saved and the role put on the grid while the
// old record still holds its route, and only then is the record filled anew. A result of 0 means
// the target was off the map or no record was to be had, and then ROLE_IN_TALK is not set here.
int WalkRoleTo(int slot, int x, int y, int mode, int act, int qq, int dir)
{
    if (!ValidRoleSlot(slot)) return 0;
    RoleSlot& s = RoleSlots[slot];
    // A target from a script outside the map: the role stays where it is.
    if (x < 0 || y < 0 || x >= 16 * gMap.width || y >= 16 * gMap.height) return 0;
    // 1.-2.
    s.flags &= ~ROLE_ARRIVED;
    bool leader = slot == HeroSlot;
    if (leader) LeaderToGrid(slot);
    // 3.
    PathWalk* w = FindRoleWalk(slot);
    // Only the role's own walk is saved. A record the talk already holds keeps its talk words, so
    // after two talk walks in a row the original destination is still the one resumed.
    if (w && (w->kind & 15) == kWalkStepping) {
        w->act = (int16_t)act;
        w->qq = (int16_t)qq;
        w->facing = (int16_t)dir;
        MarkResumable(*w, slot);
        if (mode & 0x8000) w->kind &= ~kKeepOnArrival;
    }
    RoleToGrid(slot, w);
    // 4.
    if (!w && (mode & 15) == 0)
        for (PathWalk& r : PathWalks)
            if (r.slot == 0xFFFF) {
                w = &r;
                // 0xFFFF means no earlier walk to resume, so FinishRoleWalk will simply free this
                // record.
                for (uint16_t& t : w->talk) t = 0xFFFF;
                break;
            }
    // 5.
    if (!w) {
        // No record was free, or this is a placement of a role without one: it is put at the
        // target directly.
        PlaceAt(slot, x, y);
        return 0;
    }
    // 6.
    w->act = (int16_t)act;
    w->qq = (int16_t)qq;
    w->facing = (int16_t)dir;
    w->slot = (uint16_t)slot;
    w->step = 0;
    w->targetX = (int16_t)x;
    w->targetY = (int16_t)y;
    w->dx = w->dy = 0;
    w->blocked = 0;
    w->kind = (uint8_t)(kWalkTalk | kKeepOnArrival);
    if (mode & 0x8000) w->kind &= ~kKeepOnArrival;
    // A placement, or a walk without a route, has arrived at once.
    w->dirs[0] = 255;
    bool placed = (mode & 15) != 0;
    if (!placed) {
        // 8.
        uint8_t route[kRouteBytes];
        int found;
        {
            cPathFinder finder;
            // With a mask of 0 no kind of block counts in the search.
            if (s.flags & ROLE_WALKS_THROUGH) finder.SetBlockMask(0);
            found = finder.FindPath(s.x, s.y, x, y, FootprintWidth(s), FootprintHeight(s), route, sizeof route);
        }
        if (found) {
            std::memcpy(w->dirs, route, sizeof route);
            ClearFootprint(slot);
            // Far from the view it jumps cell by cell until it is near enough to be seen walking.
            uint8_t d;
            // Each jump is a whole cell of 16 pixels. The low 15 bits of step index the route, and
            // the loop also ends at the end of the route or of its buffer.
            while ((d = CurrentWalkDir(*w)) < 8 && (w->step & 0x7FFF) < kRouteBytes && OutsideNearView(s)) {
                s.x = (uint16_t)(s.x + 16 * StepDx[d]);
                s.y = (uint16_t)(s.y + 16 * StepDy[d]);
                ++w->step;
            }
            d = CurrentWalkDir(*w);
            // The whole route was covered out of view, so the final pose is set here; otherwise
            // the role turns toward its first visible step.
            if (d >= 8) {
                if (s.act) {
                    if (act != -1) s.act->act = (uint32_t)(uint16_t)act;
                    if (qq != -1) s.act->qq = qq;
                    if (dir != -1) s.act->dir = dir;
                }
            } else {
                if (s.act) s.act->dir = StepFacing[d];
                w->step |= 0x8000;
            }
            SetSlotCellFromPosition(s);
            SetFootprint(slot);
        } else {
            // With no route the role is not left standing: it is placed on the target.
            placed = true;
        }
    }
    // 7.
    if (placed) PlaceAt(slot, x, y);
    // Bit 15 of step says no step is under way, so StepRoleWalk may choose the next one.
    w->step |= 0x8000;
    // 9.
    Refile(s, 0);
    s.flags |= ROLE_IN_TALK;
    return 1;
}

// Only chooses the next step and sets its deltas; it does not change the position. Call it again
// until it gives 2; a call in the middle of a step changes nothing and gives 1.
int StepRoleWalk(int slot)
{
    if (!ValidRoleSlot(slot)) return 0;
    RoleSlot& s = RoleSlots[slot];
    PathWalk* w = nullptr;
    for (PathWalk& r : PathWalks)
        if (r.slot == slot && (r.kind & 15) == kWalkTalk) {
            w = &r;
            break;
        }
    if (!w) return 0;
    // A step under way is carried to its cell by the move step.
    if (!(w->step & 0x8000) && !RoleOnCell(s)) return 1;
    uint8_t d = CurrentWalkDir(*w);
    if (d >= 8) {
        // A route that ends elsewhere is only reported; the walk still counts as arrived, so the
        // script does not wait forever.
        if ((int)s.x != w->targetX || (int)s.y != w->targetY)
            ErrorBox("對話系統(iMove)", "沒有到達終點\nGUID(%d)\nrx%d,ry%d\ndx%d,dy%d", s.guid, s.x, s.y, w->targetX,
                     w->targetY);
        s.flags &= ~(ROLE_TALK_WALK | ROLE_FAST_WALK);
        if (s.act) s.act->delayOverride = 0;
        if (slot == HeroSlot) {
            ReleaseLeaderInput();
            if (!(SceneFlags & SCENE_FIXED_CAMERA)) CenterCamera();
        }
        return 2;
    }
    int b = 0;
    if (!(s.flags & ROLE_WALKS_THROUGH))
        b = TestFootprintBlock(s.cell, FootprintWidth(s), FootprintHeight(s), CELL_WALL);
    // The step is first taken as blocked, with no delta and bit 15 set; the test below undoes this
    // if the side is free. A blocked role thus tries again on the next call.
    w->step |= 0x8000;
    // Stops at 255, since a wrap to 0 would look like a free path.
    if (w->blocked < 255) ++w->blocked;
    w->dx = w->dy = 0;
    if (!(b & kStepSide[d])) {
        w->step &= 0x7FFF;
        w->blocked = 0;
        // 4 pixels a move crosses a 16-pixel cell in four moves.
        w->dx = (int16_t)(4 * StepDx[d]);
        w->dy = (int16_t)(4 * StepDy[d]);
    }
    s.flags |= ROLE_TALK_WALK;
    return 1;
}

// Gives 1 when the role is free of the talk and 0 when it is marked as in the talk but has no talk
// walk. The mark itself is left for the caller to clear.
int FinishRoleWalk(int slot)
{
    if (!ValidRoleSlot(slot)) return 1;
    RoleSlot& s = RoleSlots[slot];
    if (!(s.flags & ROLE_IN_TALK)) return 1;
    PathWalk* w = nullptr;
    for (PathWalk& r : PathWalks)
        if (r.slot == slot && (r.kind & 15) > kWalkStepping && (r.kind & 15) != 15) {
            w = &r;
            break;
        }
    if (!w) return 0;
    if (w->talk[0] != 0xFFFF) {
        // The walk it had before the talk took it goes on to its own destination.
        int tx = (int16_t)w->talk[1], ty = (int16_t)w->talk[2];
        uint8_t route[kRouteBytes];
        int found;
        {
            cPathFinder finder;
            if (s.flags & ROLE_WALKS_THROUGH) finder.SetBlockMask(0);
            found = finder.FindPath(s.x, s.y, tx, ty, FootprintWidth(s), FootprintHeight(s), route, sizeof route);
        }
        // If the old destination can no longer be reached, that walk is dropped for good.
        if (!found) {
            ClearWalkPath(w);
            return 1;
        }
        uint8_t keep = w->kind & kKeepOnArrival;
        std::memcpy(w->dirs, route, sizeof route);
        w->targetX = (int16_t)tx;
        w->targetY = (int16_t)ty;
        // Route index 0 with bit 15 set: the first step is still to be chosen.
        w->step = 0x8000;
        w->dx = w->dy = 0;
        w->blocked = 0;
        w->kind = (uint8_t)(kWalkStepping | keep);
        w->act = w->qq = w->facing = -1;
        // Cleared so that a later talk walk does not mistake this destination for a saved one.
        for (uint16_t& t : w->talk) t = 0xFFFF;
        return 1;
    }
    ClearWalkPath(w);
    return 1;
}

// Unlike WalkRoleTo, this leaves the record its kind and route; only its movement is stopped and
// its destination noted.
int HaltRole(int slot)
{
    if (!ValidRoleSlot(slot)) return 1;
    RoleSlot& s = RoleSlots[slot];
    if (slot == HeroSlot) LeaderToGrid(slot);
    PathWalk* w = FindRoleWalk(slot);
    if (w && (w->kind & 15) == kWalkStepping) {
        MarkResumable(*w, slot);
        w->step |= 0x8000;
        w->dx = w->dy = 0;
    }
    RoleToGrid(slot, w);
    s.flags |= ROLE_IN_TALK;
    return 1;
}

int RunTalkWalkCommand(TalkCommand& c)
{
    switch (c.op) {
    case 12:
        WalkCommandEntry(c.W(0), c.S(1), c.S(2), true);
        c.Advance(true);
        return 1;
    case 116: {
        int n = c.W(0);
        // Entries of three words follow the count: for k = 2 they are operand words 7, 8 and 9.
        for (int k = 0; k < n; ++k) WalkCommandEntry(c.W(1 + 3 * k), c.S(2 + 3 * k), c.S(3 + 3 * k), false);
        c.Advance(true);
        return 1;
    }
    case 13: {
        int slot = TalkRoleSlot(c.W(0));
        if (slot < 0) ErrorBox("Talk(Step)", "角色號碼(GUID:%d)不存在此地圖(%d)", c.W(0), CurrentMap);
        else if (!(RoleSlots[slot].flags & ROLE_ARRIVED)) StepRoleWalk(slot);
        // The frame ends here, so one command makes at most one step.
        c.Advance(false);
        return 1;
    }
    case 109: {
        int n = c.W(0);
        for (int k = 0; k < n; ++k) {
            int slot = TalkRoleSlot(c.W(1 + k));
            if (slot >= 0) StepRoleWalk(slot);
        }
        c.Advance(false);
        return 1;
    }
    case 18: {
        int slot = TalkRawSlot(c.W(0));
        if (slot < 0) {
            c.Advance(true);
            return 1;
        }
        // On 0 the command stays for another run. The mark cleared just below makes FinishRoleWalk
        // give 1 then, so the wait is one run long.
        if (FinishRoleWalk(slot) == 1) c.Advance(true);
        RoleSlots[slot].flags &= ~ROLE_IN_TALK;
        if (RoleSlots[slot].act) RoleSlots[slot].act->delayCounter = 0;
        return 1;
    }
    case 19: {
        int count = RoleSlotsInUse();
        for (int i = 1; i < count; ++i) {
            RoleSlot& s = RoleSlots[i];
            if (!(s.flags & ROLE_IN_TALK)) continue;
            // The result is ignored: this command releases the marked roles in one pass and does
            // not wait. The loop starts at 1, so slot 0 is left out.
            FinishRoleWalk(i);
            s.flags &= ~ROLE_IN_TALK;
            if (s.act) s.act->delayCounter = 0;
        }
        c.Advance(true);
        return 1;
    }
    case 40:
    case 221:
    case 226:
    case 232:
        PlaceCommand(c);
        c.Advance(true);
        return 1;
    case 20:
    case 169: GroupWalk(c); return 1;
    case 65: {
        int slot = TalkRawSlot(c.W(0));
        if (slot >= 0) BeginScriptedWalk(slot);
        c.Advance(false);
        return 1;
    }
    case 66:
        // The operands are not passed in script order: words 5 and 4 come before 1, 2 and 3.
        EndScriptedWalk(TalkOperandGuid(c.W(0)), c.W(5), c.W(4), c.W(1), c.S(2), c.S(3), c.W(6));
        c.Advance(false);
        return 1;
    case 177: GatherCompany(c); return 1;
    default: return 0;
    }
}
