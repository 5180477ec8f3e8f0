// Path scripts and the stepwise walks they start.
#include "map/PathWalk.h"
#include <cmath>
#include <cstring>
#include "audio/audio.h"
#include "graphics/myact.h"
#include "map/City.h"
#include "map/Company.h"
#include "map/RoleSlots.h"
#include "map/SaveDatas.h"
#include "map/astar.h"
#include "shell/Random.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/talk.h"

namespace {

// Runs the script a role follows, a list of numbered operations on 16-bit words, and manages the
// walks it starts. A role's pathNumber and pathPosition say where it stands in its script, and
// RunPathScript carries out operations until one ends the frame. Walk operations store a route in
// a PathWalks record; op 8 then arms one step at a time, whenever the role stands exactly on a
// cell, and lets the script go on when the route is used up. Whatever moves a role at once must
// lift its footprint first, set its cell and refile it for drawing.
constexpr uint16_t kSelf = 0xFFF0;
// Values of the low four bits of PathWalk::kind. Stepping walks are decided here; a talk walk
// keeps its own course, and the step functions leave it alone.
constexpr int kWalkStepping = 1;
constexpr int kWalkTalk = 2;
// Blocked side bit of each step direction in TestFootprintBlock's result.
constexpr int kStepSide[8] = {BLOCK_SE, BLOCK_S, BLOCK_SW, BLOCK_W, BLOCK_NW, BLOCK_N, BLOCK_NE, BLOCK_E};

// A role operand: self, or a role found on the map; -1 when not on the map.
int RoleOperand(uint16_t guid, int self)
{
    if (guid == kSelf) return self;
    int out = -1;
    if (!FindRoleSlot(guid, &out) || !ValidRoleSlot(out)) return -1;
    return out;
}

// Unlike RoleOperand this needs no role on the map, so the value operations can name a guid that
// has no slot.
uint16_t GuidOperand(uint16_t guid, int self) { return guid == kSelf ? RoleSlots[self].guid : guid; }

// The script a role runs, as the words of its file from the script's first word.
struct Script {
    // A view into the script data, which it does not own. An odd last byte belongs to no word.
    const uint8_t* data = nullptr;
    uint32_t bytes = 0, words = 0;
    uint32_t base = 0;   // the script's path offset
    bool Load(int path)
    {
        data = PathScript(path, &bytes);
        words = bytes / 2;
        base = PathScriptOffset(path);
        return data != nullptr && words > 0;
    }
    // Words are low byte first, so the bytes 34 12 read as 0x1234. Past the end it gives 0xFFFF,
    // which as an operation is above 49 and sends the script back to its start.
    uint16_t W(uint32_t i) const { return i < words ? (uint16_t)(data[2 * i] | data[2 * i + 1] << 8) : 0xFFFF; }
    uint32_t U32(uint32_t i) const { return (uint32_t)W(i) | (uint32_t)W(i + 1) << 16; }
};

// A direction outside 0 to 7 has no side and so would test as free; callers rule it out
// beforehand.
int SideOf(int dir) { return dir >= 0 && dir < 8 ? kStepSide[dir] : 0; }

void StepRoleAct(RoleSlot& s)
{
    if (s.act) StepAct(s.act);
}

void Refile(RoleSlot& s, int startRow)
{
    RefileSceneObject(s.guid, (int)(s.flags & ROLE_LAYER_MASK) % kSceneLayers, startRow, 0);
}

// Ops 29 and 49: the role stands on another cell at once.
void PlaceAtCell(int slot, int cx, int cy)
{
    RoleSlot& s = RoleSlots[slot];
    // The footprint is lifted while the slot still holds the old cell, and set again only after
    // the new one is known. In the other order the old cells would stay taken.
    ClearFootprint(slot);
    s.x = (uint16_t)(cx * 16);
    s.y = (uint16_t)(cy * 16);
    SetSlotCellFromPosition(s);
    StepRoleAct(s);
    SetFootprint(slot);
    Refile(s, 0);
}

int Distance(const RoleSlot& a, const RoleSlot& b)
{
    double dx = (double)a.x - b.x, dy = (double)a.y - b.y;
    return (int)std::sqrt(dx * dx + dy * dy);
}

bool WallAt(int column, int row)
{
    // Everything outside the grid counts as wall, so op 36 cannot choose a spot off the map.
    if (!gMap.CellGrid || column < 0 || row < 0 || column >= gMap.width || row >= gMap.height) return true;
    return (gMap.CellGrid[(size_t)row * gMap.width + column] & CELL_WALL) != 0;
}

// Ops 33 and 36 once the target is known: a role that cannot reach it and
// has a respawn wait is caught and goes away.
void WalkToRole(int self, int other, int cx, int cy)
{
    RoleSlot& s = RoleSlots[self];
    // When no route exists, StartPathWalk has already put the role on the goal and may have set
    // its footprint there, so the footprint is lifted before the role goes inactive. With
    // respawnWait 0 the role simply stays.
    if (!StartPathWalk(self, cx, cy) && s.respawnWait != 0) {
        ClearFootprint(self);
        s.flags &= ~(ROLE_ACTIVE | ROLE_SOLID);
        s.respawnCounter = 0x80;
    }
    // Farther than 128 pixels, or 8 cells, the role walks fast; op 8 drops the flag when the walk
    // is over.
    if (Distance(s, RoleSlots[other]) > 128) s.flags |= ROLE_FAST_WALK;
}

void SendAway(int slot)
{
    RoleSlot& s = RoleSlots[slot];
    ClearFootprint(slot);
    // Keeps only the low 15 bits of the flags. The walks are freed as well, so no record goes on
    // moving a role that has left.
    s.flags &= 0x7FFF;
    s.respawnCounter = 0x80;
    FreeRoleWalks(slot);
}

int TalkVar(uint16_t v) { return v < 256 ? TalkVars[v] : 0; }

// Op 24 on the role it names: its first walk ends.
void EndFirstWalk(int slot)
{
    PathWalk* w = FindRoleWalk(slot);
    if (!w) return;
    // A talk walk is not cleared here: its words are overwritten with 0xFFFF and the record stays
    // in place.
    if ((w->kind & 0xF) == kWalkTalk) {
        for (uint16_t& t : w->talk) t = 0xFFFF;
        return;
    }
    RoleSlot& s = RoleSlots[slot];
    // The role goes back to the cell it was leaving, since ops 8 and 30 wait for a role standing
    // exactly on a cell. The direction must be read before the record is cleared.
    int row = SnapRoleToCell(slot, CurrentWalkDir(*w), false);
    Refile(s, (row < (s.y >> 4) ? row : (s.y >> 4)) - 1);
    ClearWalkPath(w);
}

}   // namespace

bool RoleOnCell(const RoleSlot& s) { return (s.x & 15) == 0 && (s.y & 15) == 0; }

uint8_t CurrentWalkDir(const PathWalk& w)
{
    // Bit 15 of step means that no step is armed; the other bits index the route. 255 stands for
    // the end of the route.
    unsigned i = w.step & 0x7FFF;
    return i < sizeof w.dirs ? w.dirs[i] : 255;
}

PathWalk* FindRoleWalk(int slot)
{
    for (PathWalk& w : PathWalks)
        if (w.slot == slot) return &w;
    return nullptr;
}

void FreeRoleWalks(int slot)
{
    for (PathWalk& w : PathWalks)
        if (w.slot == slot) ClearWalkPath(&w);
}

namespace {
// One axis onto the cell grid: toward > 0 up to the next cell, < 0 down to
// this one, 0 to the nearer (a stepwise loop would never end there).
uint16_t SnapAxis(uint16_t v, int toward)
{
    // With v 37, toward > 0 gives 48 and toward < 0 gives 32. With 0 the nearer wins: 37 goes to
    // 32, but 40 goes to 48.
    if ((v & 15) == 0) return v;
    if (toward > 0 || (toward == 0 && (v & 15) >= 8)) return (uint16_t)((v + 15) & ~15);
    return (uint16_t)(v & ~15);
}
}   // namespace

// forward finishes the step in dir, otherwise the role goes back where it came from: x 100 moving
// right becomes 112 or 96. Returns the row held before the move, which callers need for refiling;
// the footprint is left to them.
int SnapRoleToCell(int slot, int dir, bool forward)
{
    RoleSlot& s = RoleSlots[slot];
    int row = s.y >> 4;
    int dx = dir >= 0 && dir < 8 ? StepDx[dir] : 0, dy = dir >= 0 && dir < 8 ? StepDy[dir] : 0;
    if (!forward) {
        dx = -dx;
        dy = -dy;
    }
    s.x = SnapAxis(s.x, dx);
    s.y = SnapAxis(s.y, dy);
    SetSlotCellFromPosition(s);
    return row;
}

// Returns 1 only when a route was stored. 0 means a bad slot or no free record, with the role
// untouched, or no route, in which case the role is put straight on the goal cell.
int StartPathWalk(int slot, int cellX, int cellY)
{
    if (!ValidRoleSlot(slot)) return 0;
    RoleSlot& s = RoleSlots[slot];
    // A role walks one record at a time: a new walk takes over its old one.
    PathWalk* w = FindRoleWalk(slot);
    if (!w)
        for (PathWalk& r : PathWalks)
            if (r.slot == 0xFFFF) {
                w = &r;
                break;
            }
    if (!w) return 0;
    uint8_t route[kRouteBytes];
    int found;
    {
        cPathFinder finder;
        found = finder.FindPath(s.x, s.y, cellX * 16, cellY * 16, FootprintWidth(s), FootprintHeight(s), route,
                                sizeof route);
    }
    if (!found) {
        // The record may be a free one picked above, so it is cleared only when it already
        // belonged to this role.
        if (w->slot == slot) ClearWalkPath(w);
        int row = s.y >> 4;
        ClearFootprint(slot);
        s.x = (uint16_t)(cellX * 16);
        s.y = (uint16_t)(cellY * 16);
        SetSlotCellFromPosition(s);
        // An inactive or hidden role must not block cells, so it gets no footprint at the goal.
        if ((s.flags & ROLE_ACTIVE) && !(s.flags & ROLE_HIDDEN)) SetFootprint(slot);
        // Refiling starts one row above the higher of the old and new rows: a move from row 10 to
        // row 7 starts at 6.
        Refile(s, (row < (s.y >> 4) ? row : (s.y >> 4)) - 1);
        return 0;
    }
    // A record taken over still holds the old walk, so it is emptied before the new route goes in.
    ClearWalkPath(w);
    std::memcpy(w->dirs, route, sizeof route);
    w->act = w->qq = w->facing = -1;
    w->slot = (uint16_t)slot;
    // No step is armed until the next decision; a record left undecided
    // must not carry the footprint away from the role.
    w->step = 0x8000;
    w->dx = w->dy = 0;
    w->blocked = 0;
    w->targetX = (int16_t)(cellX * 16);
    w->targetY = (int16_t)(cellY * 16);
    w->kind = kWalkStepping;
    return 1;
}

// Returns 2 when there is no walk or it has just ended, 1 when a step was decided, even if the way
// was blocked, and 0 when the role is held or a talk walk drives it. Call it only while the role
// stands on a cell, as the test works from s.cell.
int DecidePathStep(int slot)
{
    if (!ValidRoleSlot(slot)) return 2;
    RoleSlot& s = RoleSlots[slot];
    PathWalk* w = FindRoleWalk(slot);
    if (!w) return 2;
    if ((w->kind & 0xF) == kWalkTalk) return 0;
    if (s.hold == 1) {
        w->step |= 0x8000;
        return 0;
    }
    uint8_t d = CurrentWalkDir(*w);
    if (d > 7) {   // 255: the path has no step left
        ClearWalkPath(w);
        return 2;
    }
    // After nine blocked decisions in a row the tenth sees blocked at 9 and tests walls only, so
    // two roles in each other's way do not wait forever. A free step sets the count back to 0.
    uint32_t mask = w->blocked > 8 ? CELL_WALL : MASK_ROLE_WALK;
    int b = TestFootprintBlock(s.cell, FootprintWidth(s), FootprintHeight(s), mask);
    // The step is disarmed first and armed again only if its side is free, so a blocked role keeps
    // its place in the route and tries the same direction again.
    w->step |= 0x8000;
    if (w->blocked < 255) ++w->blocked;
    w->dx = w->dy = 0;
    if (!(b & SideOf(d))) {
        w->step &= 0x7FFF;
        w->blocked = 0;
        // Four pixels divide the 16-pixel cell evenly, so repeated steps land exactly on the next
        // cell.
        w->dx = (int16_t)(4 * StepDx[d]);
        w->dy = (int16_t)(4 * StepDy[d]);
    }
    return 1;
}

// Walks without a route: each decision draws 0 to 79. Above 60 the role rests, 0 to 7 becomes its
// new direction, and 8 to 60 keeps the old one. It shares the PathWalks records and the blocking
// rule of DecidePathStep.
void WanderStep(int slot)
{
    if (!ValidRoleSlot(slot)) return;
    RoleSlot& s = RoleSlots[slot];
    PathWalk* w = FindRoleWalk(slot);
    if (w && (w->kind & 0xF) == kWalkTalk) return;
    // Without a walk the role takes a free record and starts in direction 1; when none is free it
    // stands still.
    if (!w) {
        for (PathWalk& r : PathWalks)
            if (r.slot == 0xFFFF) {
                w = &r;
                break;
            }
        if (!w) return;
        ClearWalkPath(w);
        w->slot = (uint16_t)slot;
        w->step = 0;
        w->targetX = w->targetY = 0;
        w->kind = kWalkStepping;
        w->dx = w->dy = 0;
        w->blocked = 0;
        w->dirs[0] = 1;
    }
    int r = RandomWordBelow(80);
    if (s.hold == 1 || r > 60) {
        w->step |= 0x8000;
        w->dx = w->dy = 0;
        // qq 0 is shown while the role rests and qq 8 while it wanders.
        if (s.act) s.act->qq = 0;
        return;
    }
    if (s.act) s.act->qq = 8;
    if (r < 8) w->dirs[0] = (uint8_t)r;
    uint8_t d = w->dirs[0];
    // A record left from a routed walk may hold no direction in its first byte; the role then
    // waits until a draw below 8 supplies one.
    if (d > 7) return;
    // Every decision walks the record's first direction byte.
    w->step = 0x8000;
    w->dx = w->dy = 0;
    uint32_t mask = w->blocked > 8 ? CELL_WALL : MASK_ROLE_WALK;
    int b = TestFootprintBlock(s.cell, FootprintWidth(s), FootprintHeight(s), mask);
    if (w->blocked < 255) ++w->blocked;
    if (!(b & SideOf(d))) {
        w->step = 0;
        w->blocked = 0;
        w->dx = (int16_t)(4 * StepDx[d]);
        w->dy = (int16_t)(4 * StepDy[d]);
    }
}

// Returns -1 for a missing script or a position past its end, which stays distinct from a stored
// word 0xFFFF, returned as 65535.
int PathScriptWord(int path, uint32_t position)
{
    Script sc;
    if (!sc.Load(path) || position >= sc.words) return -1;
    return sc.W(position);
}

// Targets are byte offsets on the same scale as PathScriptOffset: with the script at 1000, target
// 1020 is word 10. A target before the script or past its words returns 0 and leaves the position
// alone.
int PathJump(int slot, uint32_t target)
{
    if (!ValidRoleSlot(slot)) return 0;
    RoleSlot& s = RoleSlots[slot];
    Script sc;
    if (!sc.Load(s.pathNumber) || target < sc.base) return 0;
    uint32_t word = (target - sc.base) / 2;
    if (word >= sc.words) return 0;
    s.pathPosition = word;
    return 1;
}

// In the switch, continue runs the next operation in the same frame and return ends the frame. The
// cap on operations keeps a script that jumps in a circle from hanging the frame.
void RunPathScript(int i)
{
    if (!ValidRoleSlot(i)) return;
    RoleSlot& s = RoleSlots[i];
    for (int ops = 0; ops < kPathOpsPerFrame; ++ops) {
        Script sc;
        // The script is loaded again for each operation because op 24 may have given this role
        // another one.
        if (!s.pathNumber || !sc.Load(s.pathNumber)) return;
        uint32_t p = s.pathPosition;
        uint16_t op = sc.W(p);
        // An unknown operation restarts the script at word 0. If that word is no operation either,
        // nothing can be run and the role is sent away.
        if (op > 49 && p != 0) {
            p = s.pathPosition = 0;
            op = sc.W(0);
        }
        if (op > 49) {
            SendAway(i);
            return;
        }
        // Operands past the end of the file stop the script where it stands.
        auto has = [&](uint32_t n) { return (uint64_t)p + n <= sc.words; };
        auto w = [&](uint32_t k) { return sc.W(p + k); };
        // Counts from p, the start of this operation, so it also overrides a position set earlier
        // in the same case.
        auto advance = [&](uint32_t n) { s.pathPosition = p + n; };
        auto jump = [&](uint32_t k) { return PathJump(i, sc.U32(p + k)) == 1; };
        static const uint8_t kLength[50] = {1, 1, 2, 2, 2, 1, 1, 3, 1, 2, 4, 2, 3, 4, 4, 0, 0, 2, 2, 3, 3, 3, 5, 5, 3,
                                            4, 1, 2, 2, 3, 1, 4, 2, 2, 0, 1, 4, 5, 0, 4, 4, 6, 6, 6, 0, 5, 1, 2, 1, 3};
        // Length 0 marks the operations of variable length, 15, 16, 34, 38 and 44, which check
        // their own operands.
        if (kLength[op] && !has(kLength[op])) return;
        switch (op) {
        case 0: s.pathPosition = 0; return;
        case 1:
            s.pathNumber = 0;
            s.pathPosition = 0;
            return;
        case 2:
            if (s.act) s.act->qq = (int16_t)w(1);
            StepRoleAct(s);
            advance(2);
            return;
        case 3:
            if (s.act) s.act->dir = (int16_t)w(1);
            StepRoleAct(s);
            advance(2);
            return;
        case 4:
            s.wait = w(1);
            advance(2);
            continue;
        case 5:
        case 6:
            // Each frame takes one off, and a further frame moves past the operation: a wait of 2
            // holds the script for three frames. Op 6 keeps the animation going meanwhile, op 5
            // freezes it.
            if (s.wait > 0) --s.wait;
            else advance(1);
            if (op == 6) StepRoleAct(s);
            return;
        case 7:
            if (!(CurrentMap == 224 && i == 13 && s.pathNumber == 2311)) StartPathWalk(i, w(1), w(2));
            advance(3);
            continue;
        case 8:
            // Between cells the script waits here and the step under way runs on; the next step is
            // decided only on a cell.
            if (!RoleOnCell(s)) return;
            if (DecidePathStep(i) == 2) {
                s.flags &= ~ROLE_FAST_WALK;
                advance(1);
                continue;
            }
            return;
        case 9:
            if (s.flags & ROLE_IDLE_ANIM) StepRoleAct(s);
            if (StoryClock >= (int)w(1)) {
                advance(2);
                continue;
            }
            return;
        case 10:
            if ((StoryClock & 0xFFFF) >= w(1)) {
                // A failed jump leaves the position as it was, so the same operation is tried
                // again next frame. The other jumping operations do likewise.
                if (!jump(2)) return;
            } else {
                advance(4);
            }
            continue;
        case 11:
            StoryClock = w(1) > 1000 ? 0 : w(1);
            advance(2);
            continue;
        case 12:
            if (!jump(1)) return;
            continue;
        case 13:
        case 14:
            // Op 13 jumps when the flag is set, op 14 when it is clear.
            if ((CheckFlag(w(1)) != 0) == (op == 13)) {
                if (!jump(2)) return;
            } else {
                advance(4);
            }
            continue;
        case 15:
        case 16: {
            uint32_t n = 0;
            while (has(n + 2) && w(1 + n) != 0xFFFF) ++n;
            // Room is needed for the operation, n flags, the 0xFFFF end mark and a two-word
            // target: with two flags that is six words, the target at word 4. An empty list makes
            // op 15 jump and op 16 go on.
            if (!has(n + 4)) return;
            bool all = true, any = false;
            for (uint32_t k = 0; k < n; ++k) {
                bool set = CheckFlag(w(1 + k)) != 0;
                all = all && set;
                any = any || set;
            }
            if (op == 15 ? all : any) {
                if (!jump(n + 2)) return;
            } else {
                advance(n + 4);
            }
            continue;
        }
        case 17:
            if (w(1) < 16384) SetFlag(w(1));
            advance(2);
            continue;
        case 18:
            if (w(1) < 16384) ClearFlag(w(1));
            advance(2);
            continue;
        case 19:
        case 20:
        case 21: {
            uint16_t v = w(1), value = w(2);
            if (v < 256) {
                if (op == 19) {
                    TalkVars[v] = value;
                } else if (op == 20) {
                    // Sums stop at 1000 and differences at 0: 990 plus 20 gives 1000, and 5 less 8
                    // gives 0. A variable number of 256 or more is passed over.
                    TalkVars[v] += value;
                    if ((uint32_t)TalkVars[v] > 1000) TalkVars[v] = 1000;
                } else {
                    TalkVars[v] -= value;
                    if (TalkVars[v] < 0) TalkVars[v] = 0;
                }
            }
            advance(3);
            continue;
        }
        case 22:
        case 23: {
            uint32_t var = (uint32_t)TalkVar(w(1)), value = w(2);
            if (op == 22 ? var >= value : var <= value) {
                if (!jump(3)) return;
            } else {
                advance(5);
            }
            continue;
        }
        case 24: {
            int other = RoleOperand(w(1), i);
            uint16_t path = w(2);
            // Must come before the target's script is changed: the target may be this very role,
            // and a later advance would overwrite its new position 0.
            advance(3);
            if (other < 0) continue;
            EndFirstWalk(other);
            RoleSlots[other].pathNumber = path;
            RoleSlots[other].pathPosition = 0;
            // Self goes on at once with the first word of its new script.
            continue;
        }
        case 25:
            // Jumps once more than w(1) clock units have passed since op 26 set the mark.
            if ((uint32_t)StoryClock > (uint32_t)StoryClockMark + w(1)) {
                if (!jump(2)) return;
            } else {
                advance(4);
            }
            continue;
        case 26:
            StoryClockMark = StoryClock;
            advance(1);
            continue;
        case 27:
        case 28: {
            int other = RoleOperand(w(1), i);
            if (other >= 0) {
                if (op == 27) {
                    ClearFootprint(other);
                    RoleSlots[other].flags &= ~(ROLE_ACTIVE | ROLE_SOLID);
                } else {
                    RoleSlots[other].flags |= ROLE_ACTIVE | ROLE_SOLID;
                }
            } else if (op == 27) {
                UpdateRoleRecord(w(1), kKeepField, kKeepField, kKeepField, kKeepField, kKeepField, kKeepField,
                                 kKeepField, 0, 0x7FFF, kKeepField, kKeepValues);
            } else {
                UpdateRoleRecord(w(1), kKeepField, kKeepField, kKeepField, kKeepField, kKeepField, kKeepField,
                                 kKeepField, 0x8000, kKeepField, kKeepField, kKeepValues);
            }
            advance(2);
            continue;
        }
        case 29:
            PlaceAtCell(i, (int16_t)w(1), (int16_t)w(2));
            advance(3);
            return;
        case 30:
            // The position is not moved on, so the role wanders until something else changes its
            // script or position.
            if (RoleOnCell(s)) WanderStep(i);
            return;
        case 31:
            if (s.act) {
                // 0xFFFF leaves the field as it is.
                if (w(1) != 0xFFFF) s.act->act = w(1);
                if (w(2) != 0xFFFF) s.act->qq = (int16_t)w(2);
                if (w(3) != 0xFFFF) s.act->dir = (int16_t)w(3);
            }
            advance(4);
            StepRoleAct(s);
            return;
        case 32:
            PlayPositionalEffect(w(1), s.x, s.y);
            advance(2);
            return;
        case 33:
        case 36: {
            uint32_t length = op == 33 ? 2 : 4;
            int other = RoleOperand(w(1), i);
            if (other < 0) {
                advance(length);
                return;
            }
            // The role first finishes its present step; the position stays, so the target's cell
            // is read afresh on the next try.
            if (!RoleOnCell(s)) return;
            const RoleSlot& o = RoleSlots[other];
            int cx = o.x >> 4, cy = o.y >> 4;
            SlotCell(o, &cx, &cy);
            int tx = cx, ty = cy;
            if (op == 36) {
                int a = (int16_t)w(2), b = (int16_t)w(3);
                static const int kA[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {-1, 1}, {-1, -1}, {1, 1}};
                static const int kB[8][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
                // The offsets a and b are turned with the target's facing. For facing 2, a 2 and b
                // 1, a target on cell (10, 10) gives (9, 12). A target without an act record uses
                // row 1.
                int f = o.act ? (o.act->dir & 7) : 1;
                tx = cx + kA[f][0] * a + kB[f][0] * b;
                ty = cy + kA[f][1] * a + kB[f][1] * b;
                // Two cells side by side must be free of walls; otherwise the walk goes to the
                // target's own cell.
                if (WallAt(tx, ty) || WallAt(tx + 1, ty)) {
                    tx = cx;
                    ty = cy;
                }
            }
            WalkToRole(i, other, tx, ty);
            advance(length);
            continue;
        }
        case 34: {
            // The text runs from byte 4 of the operation to its "%Q".
            uint64_t from = (uint64_t)p * 2 + 4, end = from;
            while (end + 1 < sc.bytes && !(sc.data[end] == '%' && sc.data[end + 1] == 'Q')) ++end;
            // Without a closing "%Q" the script stops here and the old text stays.
            if (end + 1 >= sc.bytes) return;
            uint32_t length = (uint32_t)(end - from);
            // The 16 extra zero bytes end the string, as the script's text has no terminator of
            // its own.
            char* text = (char*)MEM_ALLOC_ZERO(length + 16);
            if (!text) return;
            std::memcpy(text, sc.data + from, length);
            // The old text goes only after the new one is allocated, so running out of memory
            // keeps it. The slot owns the copy.
            MEM_FREE(s.text);
            s.text = text;
            s.textKind = w(1) > 10 ? 0 : w(1);
            // Four bytes of head, the text and two bytes of "%Q", in words: a text of 10 bytes
            // takes 8 words.
            advance((4 + length + 2) / 2);
            return;
        }
        case 35:
            MEM_FREE(s.text);
            s.text = nullptr;
            s.textKind = 0;
            advance(1);
            continue;
        case 37:
        case 45: {
            int other = RoleOperand(w(1), i);
            if (other < 0) {
                advance(5);
                return;
            }
            int d = Distance(s, RoleSlots[other]);
            // The operand counts cells: 5 means 80 pixels. Op 37 jumps at 80 or nearer, op 45 only
            // beyond it.
            int range = 16 * (int)w(2);
            if (op == 37 ? d <= range : d > range) {
                if (!jump(3)) return;
            } else {
                advance(5);
            }
            continue;
        }
        case 38: {
            if (!has(2)) return;
            uint32_t n = w(1);
            if (n == 0) {
                advance(2);
                continue;
            }
            if (!has(2 + 2 * n)) return;
            // Picks one of n two-word targets with equal weight: a draw of 2 reads the target at
            // word 6. A count of 0 is passed over above, as there is nothing to draw from.
            if (!jump(2 + 2 * (uint32_t)RandomWordBelow((int)n))) return;
            continue;
        }
        case 39:
        case 40: {
            uint16_t guid = GuidOperand(w(1), i);
            int which = w(2), value = (int16_t)w(3);
            if (op == 40) {
                int old = 0;
                // Mode 1 reads and mode 2 writes. The sum is written only if the old value could
                // be read.
                if (RoleValue(guid, which, &old, 1)) {
                    old += value;
                    RoleValue(guid, which, &old, 2);
                }
            } else {
                RoleValue(guid, which, &value, 2);
            }
            advance(4);
            continue;
        }
        case 41:
        case 42:
        case 43: {
            uint16_t guid = GuidOperand(w(1), i);
            // Starting at -1 keeps a value that could not be read from matching; negative values
            // do not match either.
            int value = -1;
            RoleValue(guid, w(2), &value, 1);
            int x = w(3);
            bool hit = value >= 0 && (op == 41 ? value >= x : op == 42 ? value <= x : value == x);
            if (hit) {
                if (!jump(4)) return;
            } else {
                advance(6);
            }
            continue;
        }
        case 44: {
            uint16_t guid = GuidOperand(w(1), i);
            // Counts two-word targets up to the end mark. The role's value picks one by index: 0
            // reads the target at word 3, 1 the one at word 5.
            uint32_t n = 0;
            while (has(3 + 2 * n + 2) && sc.U32(p + 3 + 2 * n) != 0xFF00FF00u) ++n;
            if (!has(3 + 2 * n + 2)) return;
            int value = -1;
            RoleValue(guid, w(2), &value, 1);
            // A value past the listed targets goes on after the list.
            if (value >= 0 && (uint32_t)value < n) {
                if (!jump(3 + 2 * (uint32_t)value)) return;
            } else {
                advance(3 + 2 * n + 2);
            }
            continue;
        }
        // The script rests here for good unless something else moves it.
        case 46: return;
        case 47:
            // Points into the shared AttachedActs table, so the slot must not free it. An index
            // past the table removes the overlay.
            s.overlayAct = w(1) < kAttachedActs ? &AttachedActs[w(1)] : nullptr;
            advance(2);
            return;
        case 48:
            s.overlayAct = nullptr;
            advance(1);
            return;
        case 49:
            // The operands are signed cell offsets from where the role stands, while op 29 takes
            // absolute cells.
            PlaceAtCell(i, (s.x >> 4) + (int16_t)w(1), (s.y >> 4) + (int16_t)w(2));
            advance(3);
            return;
        }
    }
}
