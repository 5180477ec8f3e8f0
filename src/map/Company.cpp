// The per-frame role update, the company walk, write-back, role records by
// GUID, respawns and the end of a role's story control.
#include "map/Company.h"
#include <cstring>
#include "graphics/myact.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/PathWalk.h"
#include "map/PicPaint.h"
#include "map/RoleSlots.h"
#include "map/SaveDatas.h"
#include "map/astar.h"
#include "shell/misc.h"

namespace {

constexpr int FLAG_FOLLOW_THROUGH = 79;   // followers ignore every block
// Indexed by walk direction, as StepDx, StepDy and StepFacing are, so all of these tables must
// keep the same direction order.
constexpr int kStepSide[8] = {BLOCK_SE, BLOCK_S, BLOCK_SW, BLOCK_W, BLOCK_NW, BLOCK_N, BLOCK_NE, BLOCK_E};

// Linear search in which the first matching record wins. Empty entries are stepped over here,
// whereas UpdateRespawns stops at the first one.
uint8_t* RecordOfGuid(uint16_t guid)
{
    int count = RoleRecordCount();
    for (int i = 0; i < count; ++i) {
        uint8_t* rec = RoleRecordAt(i);
        if (rec && RoleRecordWord(rec, ROLE_GUID) == guid) return rec;
    }
    return nullptr;
}

// The cut to 16 bits makes -1 and 0xFFFF both mean "keep", so neither can be stored as a field
// value through UpdateRoleRecord.
bool Keeps(int v) { return (uint16_t)v == kKeepField; }

// The modulo brings the layer bits of the flags into 0..kSceneLayers - 1 before the object is
// filed.
void Refile(RoleSlot& s, int startRow)
{
    RefileSceneObject(s.guid, (int)(s.flags & ROLE_LAYER_MASK) % kSceneLayers, startRow, 0);
}

bool ViewIdle() { return !(HeroMoveX || HeroMoveY || ViewScrollX || ViewScrollY); }

}   // namespace

// The clamp keeps the search inside CompanyList whatever CompanyCount holds. Callers treat index 0
// as the hero, so a follower is an index of 1 or more.
int CompanyIndexOf(int slot)
{
    int count = CompanyCount < kCompanySize ? CompanyCount : kCompanySize;
    for (int k = 0; k < count; ++k)
        if (CompanyList[k] == slot) return k;
    return -1;
}

// Each active role takes at most one branch per call, and the order sets the priority: a follower
// keeps trailing even with ROLE_IN_TALK set, and a talking or held role does not advance its path
// script. Slot 0 is not a role.
void UpdateRoles()
{
    int count = RoleCount < kRoleSlotCount ? RoleCount : kRoleSlotCount;
    for (int i = 1; i < count; ++i) {
        RoleSlot& s = RoleSlots[i];
        if (!(s.flags & ROLE_ACTIVE)) continue;
        if (s.flags & ROLE_FOLLOWER) {
            ScriptedWalkStep(i);
        } else if ((s.flags & ROLE_IN_TALK) || s.hold == 1) {
            SetFootprint(i);
        } else if (s.pathNumber) {
            RunPathScript(i);
        } else if ((s.flags & ROLE_IDLE_ANIM) && i != HeroSlot && s.act && s.act->act) {
            StepAct(s.act);
            SetFootprint(i);
        }
    }
}

// ---- The company ---------------------------------------------------------------------------

void BeginScriptedWalk(int i)
{
    // Entering a map adds its followers before the slots are counted in.
    if (i <= 0 || i >= kRoleSlotCount) return;
    RoleSlot& s = RoleSlots[i];
    // Index 0 belongs to the hero, so the first follower must land at index 1 even when the list
    // has not been counted yet.
    if (CompanyCount < 1) CompanyCount = 1;
    // The list holds the hero and seven followers; a role joins once.
    if (CompanyIndexOf(i) >= 0 || CompanyCount >= kCompanySize) return;
    // A role taken from its path script may stand between two cells. It is put on a cell first,
    // because ScriptedWalkStep does nothing for a role that is off its cell. The footprint is
    // cleared before the position changes, while it can still be found at the old place.
    if (s.pathNumber) {
        if (PathWalk* w = FindRoleWalk(i)) {
            if (!RoleOnCell(s)) {
                ClearFootprint(i);
                SnapRoleToCell(i, CurrentWalkDir(*w), false);
                Refile(s, (s.y >> 4) - 1);
            }
            UpdateRoleRecord(s.guid, kKeepField, kKeepField, kKeepField, kKeepField, kKeepField, kKeepField, kKeepField,
                             ROLE_FOLLOWER, kKeepField, kKeepField, kKeepValues);
            ClearWalkPath(w);
        }
    }
    // The list entry and its walk share one index, and the count is raised last because both lines
    // still use it as the free index.
    CompanyList[CompanyCount] = i;
    ClearWalkPath(&CompanyWalks[CompanyCount]);
    s.flags |= ROLE_FOLLOWER;
    s.flags &= ~ROLE_SOLID;
    // Without a talk number RoleAtCell passes the role over, so a follower can be neither
    // addressed nor touched.
    s.talkNumber = 0;
    ++CompanyCount;
}

void EndScriptedWalk(uint16_t guid, int path, int talk, int act, int qq, int dir, int flags)
{
    int i = -1;
    // With no live slot just the record changes: 0xFF7F clears bit 0x80 and leaves the other
    // fifteen flag bits as they are.
    if (!FindRoleSlot(guid, &i) || !ValidRoleSlot(i)) {
        UpdateRoleRecord(guid, kKeepField, kKeepField, kKeepField, kKeepField, kKeepField, kKeepField, kKeepField, 0,
                         0xFF7F, kKeepField, kKeepValues);
        return;
    }
    RoleSlot& s = RoleSlots[i];
    int k = CompanyIndexOf(i);
    if (k >= 1) {
        PathWalk& w = CompanyWalks[k];
        // A clear 0x8000 bit in step means that a step is under way. A role caught between cells
        // is snapped to one and refiled from the row above the smaller of the snapped row and its
        // present row.
        if (w.slot != 0xFFFF && !(w.step & 0x8000) && !RoleOnCell(s)) {
            ClearFootprint(i);
            int row = SnapRoleToCell(i, CurrentWalkDir(w), true);
            Refile(s, (row < (s.y >> 4) ? row : (s.y >> 4)) - 1);
        }
        ClearWalkPath(&w);
    }
    s.talkNumber = (uint16_t)talk;
    s.pathNumber = (uint16_t)path;
    s.pathPosition = 0;
    if (s.act) {
        s.act->act = (uint32_t)(uint16_t)act;
        s.act->qq = (int16_t)qq;
        s.act->dir = (int16_t)dir;
    }
    // The flags are replaced as a whole, so ROLE_FOLLOWER goes unless the caller passes it again.
    s.flags = (uint32_t)(uint16_t)flags;
    UpdateRoleRecord(s.guid, kKeepField, kKeepField, kKeepField, kKeepField, kKeepField, talk, path, 0, 0xFF7F,
                     kKeepField, kKeepValues);
    SetSlotCellFromPosition(s);
    SetFootprint(i);
    if (k >= 1) {
        // Closes the gap in the list and the walks together, since they are matched by index. With
        // four entries and k = 1, entries 2 and 3 move to 1 and 2, entry 3 is emptied and the
        // count becomes 3. Those behind also move up to a nearer trail point.
        for (int j = k; j + 1 < CompanyCount && j + 1 < kCompanySize; ++j) {
            CompanyList[j] = CompanyList[j + 1];
            std::memcpy(&CompanyWalks[j], &CompanyWalks[j + 1], sizeof CompanyWalks[j]);
        }
        int last = (CompanyCount < kCompanySize ? CompanyCount : kCompanySize) - 1;
        CompanyList[last] = -1;
        ClearWalkPath(&CompanyWalks[last]);
        --CompanyCount;
    }
}

// Decisions are made on a cell; between cells the call returns at once and leaves the current step
// alone.
void ScriptedWalkStep(int i)
{
    if (!ValidRoleSlot(i)) return;
    RoleSlot& s = RoleSlots[i];
    if (!RoleOnCell(s)) return;
    int k = CompanyIndexOf(i);
    if (k < 1 || k >= kCompanyWalks) return;
    PathWalk& w = CompanyWalks[k];
    bool through = CheckFlag(FLAG_FOLLOW_THROUGH) != 0;
    int fw = FootprintWidth(s), fh = FootprintHeight(s);
    // A new route is sought when there is no walk, the route is used up, a step has raised
    // blocked, or the hero or view is moving, since the trail point may then have shifted.
    if (w.slot == 0xFFFF || w.blocked > 0 || CurrentWalkDir(w) == 255 || !ViewIdle()) {
        ClearWalkPath(&w);
        // Follower k heads for trail entry 2 * k: the first for entry 2, the second for entry 4,
        // which keeps them spaced out.
        int tx = HeroTrailX[2 * k], ty = HeroTrailY[2 * k];
        uint8_t route[kRouteBytes];
        int found;
        {
            cPathFinder finder;
            if (through) finder.SetBlockMask(0);
            found = finder.FindPath(s.x, s.y, tx, ty, fw, fh, route, sizeof route);
        }
        if (found) {
            std::memcpy(w.dirs, route, sizeof route);
            w.slot = (uint16_t)i;
            w.step = 0;
            w.targetX = (int16_t)tx;
            w.targetY = (int16_t)ty;
            w.kind = 1;
            w.blocked = 0;
            w.dx = w.dy = 0;
            // The footprint is lifted before the position jumps and set again after
            // SetSlotCellFromPosition, so that no stale cells stay marked.
            ClearFootprint(i);
            // Left far behind, it catches up along its route to the edge of the view.
            uint8_t d;
            // Each pass uses up one route step and moves 16 pixels, one cell. With ViewRect.left
            // at 320, a role at x = 200 is moved on because 200 is below 240. The end of the route
            // stops the loop even outside that margin.
            while ((d = CurrentWalkDir(w)) != 255 && d < 8 &&
                   ((int)s.x < ViewRect.left - 80 || (int)s.x > ViewRect.right + 80 || (int)s.y < ViewRect.top - 80 ||
                    (int)s.y > ViewRect.bottom + 160)) {
                s.x = (uint16_t)(s.x + 16 * StepDx[d]);
                s.y = (uint16_t)(s.y + 16 * StepDy[d]);
                ++w.step;
            }
            d = CurrentWalkDir(w);
            if (d < 8 && s.act) s.act->dir = StepFacing[d];
            // Bit 0x8000 marks the role as standing; it is cleared again below when a step begins.
            w.step |= 0x8000;
            SetSlotCellFromPosition(s);
            SetFootprint(i);
            Refile(s, 0);
        }
    }
    uint8_t d = CurrentWalkDir(w);
    int b = TestFootprintBlock(s.cell, fw, fh, through ? 0 : CELL_WALL);
    w.step |= 0x8000;
    w.dx = w.dy = 0;
    // At the end of the route the follower stands and takes over the hero's facing.
    if (d > 7) {
        if (s.act) {
            s.act->qq = 0;
            if (ValidRoleSlot(HeroSlot) && RoleSlots[HeroSlot].act) s.act->dir = RoleSlots[HeroSlot].act->dir;
        }
    } else if (!(b & kStepSide[d])) {
        // The step starts: the standing bit goes and dx, dy become 8 pixels per axis, half a cell.
        w.step &= 0x7FFF;
        if (w.blocked < 255) ++w.blocked;
        if (s.act) s.act->qq = 8;
        w.dx = (int16_t)(8 * StepDx[d]);
        w.dy = (int16_t)(8 * StepDy[d]);
    } else if (s.act) {
        s.act->qq = 0;
    }
}

// ---- Write-back and records ---------------------------------------------------------------

int UpdateRoleRecord(uint16_t guid, int act, int qq, int dir, int cellX, int cellY, int talk, int path, int orFlags,
                     int andFlags, int map, int values)
{
    // Changes a record whether or not the role has a live slot. Callers outside a slot, such as
    // EndScriptedWalk, rely on this.
    uint8_t* rec = RecordOfGuid(guid);
    if (!rec) return 0;
    auto put = [rec](RoleRecordField f, int v) {
        if (!Keeps(v)) SetRoleRecordWord(rec, f, (uint16_t)v);
    };
    put(ROLE_ACT, act);
    put(ROLE_QQ, qq);
    put(ROLE_DIR, dir);
    put(ROLE_CELL_X, cellX);
    put(ROLE_CELL_Y, cellY);
    put(ROLE_TALK, talk);
    if (!Keeps(path)) {
        SetRoleRecordWord(rec, ROLE_PATH, (uint16_t)path);
        SetRoleRecordWord(rec, ROLE_PATH_POS, 0);
    }
    uint16_t flags = RoleRecordWord(rec, ROLE_FLAGS);
    // With flags 0x0181, andFlags 0xFF7F and orFlags 0 the result is 0x0101. An andFlags of 0
    // drops all old bits, which is how WriteBackRoles replaces the flags.
    if (!Keeps(andFlags)) flags &= (uint16_t)andFlags;
    if (!Keeps(orFlags)) flags |= (uint16_t)orFlags;
    SetRoleRecordWord(rec, ROLE_FLAGS, flags);
    put(ROLE_MAP, map);
    // The low byte is value 1 and the high byte value 2, so 0x0A05 stores 5 and 10.
    if ((uint16_t)values != kKeepValues) {
        SetRoleRecordValue(rec, 1, (uint8_t)values);
        SetRoleRecordValue(rec, 2, (uint8_t)(values >> 8));
    }
    return 1;
}

int LoadRoleFromRecord(RoleSlot* slot, uint16_t guid)
{
    const uint8_t* rec = RecordOfGuid(guid);
    if (!rec || !slot) return -1;
    slot->guid = guid;
    if (slot->act) {
        slot->act->act = RoleRecordWord(rec, ROLE_ACT);
        slot->act->qq = (int16_t)RoleRecordWord(rec, ROLE_QQ);
        slot->act->dir = (int16_t)RoleRecordWord(rec, ROLE_DIR);
    }
    // Records hold cells and slots hold pixels, 16 to a cell: cell 6 becomes 96.
    slot->x = (uint16_t)(RoleRecordWord(rec, ROLE_CELL_X) * 16);
    slot->y = (uint16_t)(RoleRecordWord(rec, ROLE_CELL_Y) * 16);
    slot->talkNumber = RoleRecordWord(rec, ROLE_TALK);
    slot->pathNumber = RoleRecordWord(rec, ROLE_PATH);
    slot->pathPosition = 0;
    slot->flags = RoleRecordWord(rec, ROLE_FLAGS);
    return RoleRecordWord(rec, ROLE_MAP);
}

// Writes the whole slot state, unlike UpdateRoleRecord. A slot without an act leaves the record's
// act, qq and dir untouched.
void UpdateRecordFromSlot(const RoleSlot& copy)
{
    uint8_t* rec = RecordOfGuid(copy.guid);
    if (!rec) {
        ErrorBox("!!! 警告 !!!", "角色編號(%d)\n資料歸鍵時\n找不到符合的位置\n可能是定義錯誤或是角色不存在了",
                 copy.guid);
        return;
    }
    if (copy.act) {
        SetRoleRecordWord(rec, ROLE_ACT, (uint16_t)copy.act->act);
        SetRoleRecordWord(rec, ROLE_QQ, (uint16_t)copy.act->qq);
        SetRoleRecordWord(rec, ROLE_DIR, (uint16_t)copy.act->dir);
    }
    // The shift drops the part inside the cell: x = 100 is stored as cell 6.
    SetRoleRecordWord(rec, ROLE_CELL_X, (uint16_t)(copy.x >> 4));
    SetRoleRecordWord(rec, ROLE_CELL_Y, (uint16_t)(copy.y >> 4));
    SetRoleRecordWord(rec, ROLE_TALK, copy.talkNumber);
    SetRoleRecordWord(rec, ROLE_PATH, copy.pathNumber);
    SetRoleRecordWord(rec, ROLE_PATH_POS, (uint16_t)copy.pathPosition);
    SetRoleRecordWord(rec, ROLE_FLAGS, (uint16_t)copy.flags);
    SetRoleRecordRespawnCounter(rec, (uint8_t)copy.respawnCounter);
}

void WriteBackRoles(int x, int y)
{
    int count = RoleCount < kRoleSlotCount ? RoleCount : kRoleSlotCount;
    for (int i = 1; i < count; ++i) {
        if (i == HeroSlot) continue;
        const RoleSlot& s = RoleSlots[i];
        if ((s.flags & (ROLE_NO_WRITE_BACK | ROLE_REMOVED)) || s.guid == 0xFFFF) continue;
        // Followers are stored on the current map at the given cell instead of their own position,
        // so they are kept together with the caller's chosen place.
        if (s.flags & ROLE_FOLLOWER) {
            int act = s.act ? (int)(uint16_t)s.act->act : kKeepField;
            int qq = s.act ? (int)(uint16_t)s.act->qq : kKeepField;
            int dir = s.act ? (int)(uint16_t)s.act->dir : kKeepField;
            UpdateRoleRecord(s.guid, act, qq, dir, x, y, s.talkNumber, s.pathNumber, (int)(s.flags & 0xFFFF), 0,
                             CurrentMap, kKeepValues);
            continue;
        }
        // Works on a copy because the adjustments below are meant for the record; the live slot
        // must not jump.
        RoleSlot copy = s;
        if (copy.pathNumber) {
            copy.x &= (uint16_t)~15u;
            copy.y &= (uint16_t)~15u;
            // A role waiting for its walk is stored where the walk ends, past the wait.
            if (PathScriptWord(copy.pathNumber, copy.pathPosition) == 8) {
                if (const PathWalk* w = FindRoleWalk(i)) {
                    copy.x = (uint16_t)w->targetX;
                    copy.y = (uint16_t)w->targetY;
                }
                // The position passes the wait even if no walk was found for the role.
                ++copy.pathPosition;
            }
        }
        UpdateRecordFromSlot(copy);
    }
}

// Bit 0x80 of the counter means it is running and the low seven bits count the calls. With a wait
// of 3, 0x80 goes to 0x81, then 0x82, and the third call ends it at 0 and moves the role.
void UpdateRespawns()
{
    int count = RoleRecordCount();
    for (int i = 0; i < count; ++i) {
        uint8_t* rec = RoleRecordAt(i);
        if (!rec) break;
        uint8_t c = RoleRecordRespawnCounter(rec);
        if (!(c & 0x80)) continue;
        c &= 0x7F;
        int wait = RoleRecordRespawnWait(rec);
        // A wait of 0 stops the counter at once, without a new position.
        if (wait != 0) {
            c = (uint8_t)((c + 1) & 0x7F);
            if (c < wait) {
                c |= 0x80;
            } else {
                c = 0;
                int16_t cell[2];
                // If no position is found, the role keeps its old cell.
                if (RespawnPosition(RoleRecordWord(rec, ROLE_MAP), cell)) {
                    SetRoleRecordWord(rec, ROLE_CELL_X, (uint16_t)cell[0]);
                    SetRoleRecordWord(rec, ROLE_CELL_Y, (uint16_t)cell[1]);
                }
            }
        }
        SetRoleRecordRespawnCounter(rec, c);
    }
}

// ---- The end of a talk -----------------------------------------------------------------------

void Talkend(int i)
{
    // Undoes what the talk did to the role: ends its walk, restores the pose and releases
    // ROLE_IN_TALK. Without that flag the call does nothing, so a repeated call is harmless.
    if (!ValidRoleSlot(i)) return;
    RoleSlot& s = RoleSlots[i];
    if (!(s.flags & ROLE_IN_TALK)) return;
    for (PathWalk& w : PathWalks) {
        if (w.slot != i) continue;
        if (!RoleOnCell(s)) {
            ClearFootprint(i);
            if (i != HeroSlot) SnapRoleToCell(i, CurrentWalkDir(w), false);
        }
        s.flags &= ~(ROLE_TALK_WALK | ROLE_FAST_WALK);
    }
    FinishRoleWalk(i);
    if ((s.flags & ROLE_FACES_HERO) && s.act) {
        // StartRoleTalk saved these two; -1 means nothing is saved, and resetting them keeps an
        // old pose from being restored after a later talk.
        if (s.act->savedQq != -1) s.act->qq = s.act->savedQq;
        if (s.act->savedDir != -1) s.act->dir = s.act->savedDir;
        s.act->savedQq = -1;
        s.act->savedDir = -1;
        if (!StepAct(s.act)) ShowActError("Act Err(Talk:Talkend)", s.guid, s.act);
    }
    // Once this flag is gone, UpdateRoles can take up the role's path script or idle animation
    // again.
    s.flags &= ~ROLE_IN_TALK;
    if (s.act) s.act->frameCounter = 0;
}
