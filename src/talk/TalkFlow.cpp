// Talk flow commands: jumps, flag, role, position, map and item tests, the
// timed wait, pauses, no-ops and halts.
#include <cmath>
#include "fight/fight.h"
#include "graphics/myact.h"
#include "map/RoleSlots.h"
#include "map/SaveDatas.h"
#include "map/map.h"
#include "shell/Random.h"
#include "shell/main.h"
#include "shell/misc.h"
#include "talk/talk.h"

// Decides where a talk goes next: each handler reads its operands from the command in the talk
// window, makes a test, and either jumps to a target in that command or advances past it.
// RunTalkFlowCommand picks the handler by opcode and returns 0 for an opcode it does not take. A
// test on a role that cannot be found advances without jumping, in its negated form too. The timed
// wait runs over several calls, so it keeps its start in TalkWaitStart and its progress in the
// window copy of the command. The choice jump uses up ChoiceNumber.
uint32_t TalkWaitStart = 0;

namespace {

int SlotCount() { return RoleCount < kRoleSlotCount ? RoleCount : kRoleSlotCount; }

// A role looked up as written: 0xFFF1 and -2 are the leader, 0xFFF0 is not translated.
int SlotAsWritten(uint16_t guid)
{
    // The slot found is held against the clamped count as well, so a slot at or past RoleCount is
    // treated as no role.
    int slot = -1;
    if (!FindRoleSlot(guid, &slot) || slot < 0 || slot >= SlotCount()) return -1;
    return slot;
}

bool HasTalkWalk(int slot)
{
    // Only the low four bits of kind are compared, so a walk with higher bits set still matches.
    for (const PathWalk& w : PathWalks)
        if (w.slot == slot && (w.kind & 15) == 2) return true;
    return false;
}

bool AnyRoleWith(int from, int to, uint32_t bit)
{
    // Both ends are included, and the array size is a second bound because 207 passes the count
    // itself as the end. An empty range gives false: with one slot in use, 110 looks at 1..0 and
    // jumps.
    for (int i = from; i <= to && i < kRoleSlotCount; ++i)
        if (RoleSlots[i].flags & bit) return true;
    return false;
}

// The squares are taken as doubles so large differences cannot overflow an int. The result is cut,
// not rounded: 10 and 10 give 14.
int Distance(int dx, int dy) { return (int)std::sqrt((double)dx * dx + (double)dy * dy); }

// The act number of a role, from its record when it is not on the map; false when neither exists.
bool RoleAct(uint16_t guid, uint32_t* act)
{
    int slot = TalkRoleSlot(guid);
    if (slot >= 0) {
        *act = RoleSlots[slot].act ? RoleSlots[slot].act->act : 0;
        return true;
    }
    // The record search needs a real guid, so the trigger marker is replaced first.
    if (guid == TALK_TRIGGER) guid = TalkContext.guid;
    const uint8_t* rec = FindRoleRecord(guid);
    if (!rec) return false;
    *act = RoleRecordWord(rec, ROLE_ACT);
    return true;
}

bool Inside(const RoleSlot& r, int x1, int x2, int y1, int y2)
{
    // A negative bound leaves that side open. Bounds are cells of 16 pixels and the upper one ends
    // at the cell's first pixel: 2 and 5 accept x from 32 to 80.
    if (x1 >= 0 && r.x < 16 * x1) return false;
    if (x2 >= 0 && r.x > 16 * x2) return false;
    if (y1 >= 0 && r.y < 16 * y1) return false;
    if (y2 >= 0 && r.y > 16 * y2) return false;
    return true;
}

void JumpIf(TalkCommand& c, bool jump, uint32_t target)
{
    if (jump) c.Jump(target);
    else c.Advance(true);
}

void FlagList(TalkCommand& c)
{
    // Flags from operand 0 up to the 0xFF00 marker, then the target.
    int n = (int)(c.length - 8) / 2;
    // The 8 bytes taken off are the opcode, the marker and the target. A length of 14 gives 3
    // flags, with the marker in word 3 and the target at word 4. With no flags both results stay
    // false, so neither opcode jumps.
    bool all = n > 0, any = false;
    for (int i = 0; i < n; ++i) {
        bool set = CheckFlag(c.W(i)) != 0;
        all = all && set;
        any = any || set;
    }
    JumpIf(c, c.op == 23 ? all : any, c.L(n + 1));
}

void ChoiceJump(TalkCommand& c)
{
    // No count is stored: the choice is held to the items of the last box.
    int k = ChoiceNumber;
    int count = ChoiceZoneCount > 0 ? ChoiceZoneCount : 1;
    if (k < 0) k = 0;
    if (k >= count) k = count - 1;
    // Cleared before the length check, so the choice is used up even when the jump fails.
    ChoiceNumber = 0;
    uint32_t need = TalkCommandLength(TalkWindow, TalkWindowBytes, c.pc, k);
    if (!need) {
        TalkFault(c.talk, "選擇的跳躍位置超出資料範圍");
        c.ended = true;
        return;
    }
    c.length = need;
    // Operands are counted in words and a target takes two, so choice 2 reads its target from word
    // 4.
    c.Jump(c.L(2 * k));
}

void TimedWait(TalkCommand& c)
{
    // The progress bit is bit 15 of the operand word, in the window copy.
    uint16_t w = c.W(0);
    if (!(w & 0x8000)) {
        // The first call only notes the time and marks the operand. It does not advance, so the
        // same command runs again.
        TalkWaitStart = FrameTime;
        c.SetW(0, (uint16_t)(w | 0x8000));
        return;
    }
    // The unsigned difference stays right when the time wraps. The test is strict: a wait of 30
    // begun at 1000 ends at 1031.
    if ((uint32_t)(FrameTime - TalkWaitStart) > (uint32_t)(w & 0x7FFF)) {
        // The mark is taken off so that a jump back to this command starts a new wait.
        c.SetW(0, (uint16_t)(w & 0x7FFF));
        c.Advance(true);
    }
}

void ItemTest(TalkCommand& c)
{
    int item = c.W(0);
    switch (c.op) {
    case 129:
    case 130: {
        bool have = FindItemObject(item) || PartyHasEquipped(item, 0);
        JumpIf(c, c.op == 129 ? have : !have, c.L(1));
        break;
    }
    case 167:
    case 168: {
        bool have = PartyHasEquipped(item, 1) != 0;
        JumpIf(c, c.op == 167 ? have : !have, c.L(1));
        break;
    }
    case 165:
    case 166: {
        int n = CountItem(item);
        int x = c.S(1);
        // Holding none of the item never satisfies 165, even for x of 0 or less, and always
        // satisfies 166.
        JumpIf(c, c.op == 165 ? (n != 0 && n >= x) : (n == 0 || x >= n), c.L(2));
        break;
    }
    default: c.Advance(true); break;
    }
}

}   // namespace

int RunTalkFlowCommand(TalkCommand& c)
{
    int count = SlotCount();
    switch (c.op) {
    case 15: c.Jump(c.L(0)); return 1;
    case 21: JumpIf(c, CheckFlag(c.W(0)) != 0, c.L(1)); return 1;
    case 22: JumpIf(c, CheckFlag(c.W(0)) == 0, c.L(1)); return 1;
    case 23:
    case 24: FlagList(c); return 1;
    case 25:
        SetFlag(c.W(0));
        c.Advance(true);
        return 1;
    case 26:
        ClearFlag(c.W(0));
        c.Advance(true);
        return 1;
    case 41: ChoiceJump(c); return 1;
    case 87: {
        // A length of 14 gives two targets, at words 0 and 2. A command without targets advances,
        // which keeps zero away from the random call.
        int n = (int)(c.length - 6) / 4;
        if (n <= 0) c.Advance(true);
        else c.Jump(c.L(2 * RandomWordBelow(n)));
        return 1;
    }
    case 161:
        if (LoadTalkEntry(c.talk, c.S(0))) c.goOn = true;
        else c.ended = true;
        return 1;
    case 16:
    case 17: {
        int slot = SlotAsWritten(c.W(0));
        bool walk = slot >= 0 && HasTalkWalk(slot);
        bool stepped = slot >= 0 && (RoleSlots[slot].flags & ROLE_TALK_WALK);
        // 16 jumps while the walk exists and its flag is clear, 17 while it exists and the flag is
        // set. Once the walk is gone both advance.
        if (walk && (c.op == 16 ? !stepped : stepped)) {
            c.stopRunBlock = true;
            c.Jump(c.L(1));
        } else {
            c.Advance(true);
        }
        return 1;
    }
    case 110: JumpIf(c, !AnyRoleWith(1, count - 1, ROLE_TALK_WALK), c.L(0)); return 1;
    case 111: JumpIf(c, AnyRoleWith(1, count - 1, ROLE_TALK_WALK), c.L(0)); return 1;
    case 207: JumpIf(c, AnyRoleWith(0, count, ROLE_FOLLOWER), c.L(0)); return 1;
    case 126:
    case 127: {
        uint32_t act = 0;
        if (!RoleAct(c.W(0), &act)) {
            c.Advance(true);
            return 1;
        }
        bool same = act == c.W(1);
        JumpIf(c, c.op == 126 ? same : !same, c.L(2));
        return 1;
    }
    case 138: {
        int slot = TalkRoleSlot(c.W(2));
        if (slot < 0) {
            c.Advance(true);
            return 1;
        }
        const RoleSlot& r = RoleSlots[slot];
        // The role's x is taken 8 pixels, half a cell, to the right, while y is used as it is. At
        // x 160 against cell 10, dx is 8.
        int dx = r.x + 8 - 16 * c.W(0), dy = r.y - 16 * c.W(1);
        // Jumps only when the role is farther away than the radius: with 3 cells, 48 pixels
        // advances and 49 jumps.
        JumpIf(c, 16 * c.W(3) < Distance(dx, dy), c.L(4));
        return 1;
    }
    case 204: {
        int a = TalkRoleSlot(c.W(0)), b = TalkRoleSlot(c.W(1));
        if (a < 0 || b < 0) {
            c.Advance(true);
            return 1;
        }
        int d = Distance(RoleSlots[a].x - RoleSlots[b].x, RoleSlots[a].y - RoleSlots[b].y);
        JumpIf(c, 16 * c.W(2) < d, c.L(3));
        return 1;
    }
    case 193: {
        int s = c.W(0);
        // The operand is a slot number, not a guid. It is read unsigned, so only the upper end
        // needs a check.
        if (s >= count) {
            ErrorBox("對話系統", "角色位置號碼(%d)超出範圍", s);
            c.Advance(true);
            return 1;
        }
        const RoleSlot& r = RoleSlots[s];
        JumpIf(c, r.x / 16 == c.W(1) && r.y / 16 == c.W(2), c.L(3));
        return 1;
    }
    case 230:
    case 231: {
        int slot = TalkRoleSlot(c.W(0));
        if (slot < 0) {
            c.Advance(true);
            return 1;
        }
        bool in = Inside(RoleSlots[slot], c.S(1), c.S(2), c.S(3), c.S(4));
        JumpIf(c, c.op == 230 ? in : !in, c.L(5));
        return 1;
    }
    case 163: JumpIf(c, CurrentMap != c.S(0), c.L(1)); return 1;
    case 164: JumpIf(c, CurrentMap == c.S(0), c.L(1)); return 1;
    case 129:
    case 130:
    case 165:
    case 166:
    case 167:
    case 168: ItemTest(c); return 1;
    case 67: TimedWait(c); return 1;
    case 115:
    case 155:
    case 156: c.Advance(false); return 1;
    case 157: c.Advance(true); return 1;
    // These neither jump nor advance, so the talk stays at this command.
    case 158:
    case 159:
    case 186:
    case 187:
    case 188:
    case 189:
    case 190:
    case 205: c.Stay(); return 1;
    default: return 0;
    }
}
