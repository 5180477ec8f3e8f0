// Talk role commands: a role's act, qq, direction and speed, its flag bits,
// whether it is on the map, its talk and path numbers, its overlay act, the
// leader, and placing a role on a map. A role on the map is changed in its
// slot; one that is not is changed in its record, so it shows when its map
// is entered.
#include <cstring>
#include "graphics/myact.h"
#include "map/City.h"
#include "map/Company.h"
#include "map/KeyCole.h"
#include "map/PathWalk.h"
#include "map/RoleSlots.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/talk.h"

namespace {

// Changes roles on behalf of a talk script: RunTalkRoleCommand finds the role an operand names,
// applies the change, and advances the talk, returning 0 for opcodes it does not take. Changes of
// act, qq or direction go into the slot's act record, which StepRole then steps so that the new
// values are taken up. Footprints and scene layers are kept beside the slot flags, so commands
// that change a role's place or layer must update them in the same step. In record updates K
// stands for a field to leave alone.
constexpr int K = kKeepField;

void StepRole(RoleSlot& s, const char* caption)
{
    // A failed step is only reported; the command that asked for it still goes on.
    if (s.act && !StepAct(s.act)) ShowActError(caption, s.guid, s.act);
}

// The command at pos is an act change (10, 11 or 45) of the same slot.
bool NextCommandChangesRole(uint32_t pos, int slot)
{
    // Four bytes are needed, the opcode and its guid. The position is compared first because the
    // unsigned subtraction would wrap for one past the end.
    if (!TalkWindow || pos > TalkWindowBytes || TalkWindowBytes - pos < 4) return false;
    uint16_t op = (uint16_t)((TalkWindow[pos] | TalkWindow[pos + 1] << 8) & 0x3FFF);
    // The value and variable forms are not matched, as their first operand is not the guid of the
    // role they change.
    if (op != 10 && op != 11 && op != 45) return false;
    uint16_t guid = (uint16_t)(TalkWindow[pos + 2] | TalkWindow[pos + 3] << 8);
    int other = -1;
    return FindRoleSlot(guid, &other) && other == slot;
}

void LayerChange(int slot, int layer)
{
    RoleSlot& s = RoleSlots[slot];
    // The old layer is read before the flags are overwritten, because the refiling needs to know
    // which layer the role is leaving.
    int old = (int)(s.flags & ROLE_LAYER_MASK) % kSceneLayers;
    s.flags = (s.flags & ~ROLE_LAYER_MASK) | (uint32_t)layer;
    RefileSceneObject(s.guid, old, s.y / 16 - 1, 0);
}

// Opcodes 38 and 215 on the map: the role leaves it.
void TakeOffMap(int slot)
{
    RoleSlot& s = RoleSlots[slot];
    // This clears bit 15 and all bits above it, so a high flag such as the 0x40000 of opcode 178
    // goes too.
    s.flags &= 0x7FFF;
    ClearFootprint(slot);
    FreeRoleWalks(slot);
}

uint32_t FlagBitOf(uint16_t op)
{
    // Each bit lies below bit 16, so the same value serves a slot's flags and the 16-bit masks of
    // a record. An unknown opcode gives 0, which changes no flag.
    switch (op) {
    case 102: return 0x40;
    case 103: return 0x20;
    case 117: return 0x10;
    case 136: return 0x1000;
    case 140: return 0x800;
    case 145: return 0x2000;
    case 146: return 0x100;
    case 174: return 0x4000;
    default: return 0;
    }
}

// The speed word of a script: -1 is the act's own speed, which our act
// records hold as 0 (a set bit 15 would hold every frame).
uint16_t SpeedWord(int16_t v) { return v == -1 ? 0 : (uint16_t)v; }

// Opcode 28 on the map.
void SetRolePath(int slot, uint16_t path)
{
    RoleSlot& s = RoleSlots[slot];
    // The overlay act points into the shared icon acts (opcode 71); it is not ours to free.
    s.overlayAct = nullptr;
    s.respawnCounter = 0;
    if (PathWalk* w = FindRoleWalk(slot)) {
        int state = w->kind & 15;
        // A walk in state 2 is left in place and only its talk words are set to 0xFFFF. One in
        // state 1 is cleared, but a role caught between two cells is first snapped to one.
        if (state == 2) {
            for (uint16_t& t : w->talk) t = 0xFFFF;
        } else if (state == 1) {
            if (!RoleOnCell(s)) {
                if (!(s.flags & ROLE_SOLID)) ClearFootprint(slot);
                // The snap needs the walk's current direction, so it comes before the path is
                // cleared.
                int row = SnapRoleToCell(slot, CurrentWalkDir(*w), false);
                // The role is filed one above the smaller of the snapped row and the row of its y:
                // row 12 and y 180 give 11, so it goes to 10.
                RefileSceneObject(s.guid, (int)(s.flags & ROLE_LAYER_MASK) % kSceneLayers,
                                  (row < (s.y >> 4) ? row : (s.y >> 4)) - 1, 0);
            }
            ClearWalkPath(w);
        }
    }
    // The position goes back to 0 with the new number, so the new path starts from its beginning.
    s.pathNumber = path;
    s.pathPosition = 0;
    s.flags |= ROLE_IDLE_ANIM;
}

// Opcode 62.
void PlaceRoleOnMap(TalkCommand& c)
{
    uint16_t guid = TalkOperandGuid(c.W(0));
    int map = c.S(1), path = c.S(2), cx = c.S(3), cy = c.S(4);
    int act = c.S(5), qq = c.S(6), dir = c.S(7);
    // A map of -1 means the current one, and a cell of -1 the leader's own column or row. Without
    // a valid leader slot the -1 is passed on to the record as 0xFFFF.
    if (map == -1) map = CurrentMap;
    if (ValidRoleSlot(HeroSlot)) {
        if (cx == -1) cx = RoleSlots[HeroSlot].x >> 4;
        if (cy == -1) cy = RoleSlots[HeroSlot].y >> 4;
    }
    // 1.
    uint32_t kept = 0;
    int talk = -1;
    int old = TalkRawSlot(guid);
    if (old >= 0) {
        RoleSlot& s = RoleSlots[old];
        FreeRoleWalks(old);
        // Saved before the bits are masked off below, so that the record update gets the flags the
        // role had while it was on the map.
        kept = s.flags;
        talk = s.talkNumber;
        // Bits 14 and up go and the footprint is cleared while the slot still has its old
        // position. The slot itself is not emptied yet, as it may be reused below.
        s.flags &= 0x3FFF;
        ClearFootprint(old);
        s.flags |= ROLE_REMOVED;
        RemoveSceneObject(old, (int)(s.flags & ROLE_LAYER_MASK) % kSceneLayers);
    }
    // 2.
    if (!UpdateRoleRecord(guid, (uint16_t)act, (uint16_t)qq, (uint16_t)dir, (uint16_t)cx, (uint16_t)cy, (uint16_t)talk,
                          (uint16_t)path, (int)(kept & 0xFFFF), K, (uint16_t)map, kKeepValues)) {
        ErrorBox("!!! 警告 !!!", "Maps沒有定義角色[%d]", guid);
        ShowNotice("Maps沒有定義角色", guid);
        return;
    }
    // For another map the work ends here: the role has left its slot and the record holds its new
    // place.
    if (map != CurrentMap) return;
    // 3. A fresh slot from the record, over the old one or at the end.
    int slot = old >= 0 ? old : RoleSlotsInUse();
    // Slot 0 is never filled from here, and a full table leaves the role in its record only.
    if (slot <= 0 || slot >= kRoleSlotCount) return;
    // Allocated before the old act is freed, so a failed allocation leaves the slot's pointers
    // valid.
    ActRecord* fresh = (ActRecord*)MEM_ALLOC_ZERO(sizeof(ActRecord));
    if (!fresh) return;
    ResetActRecord(fresh);
    RoleSlot& s = RoleSlots[slot];
    // The slot's old act and text go with it; the new slot owns the fresh act.
    MEM_FREE(s.act);
    MEM_FREE(s.text);
    // Must follow the two frees, since it wipes the pointers they use, and come before the fresh
    // act is stored.
    std::memset(&s, 0, sizeof s);
    s.act = fresh;
    LoadRoleFromRecord(&s, guid);
    SetSlotCellFromPosition(s);
    // The count grows only for a slot added at the end; a reused slot is already counted.
    if (slot == RoleSlotsInUse()) RoleCount = slot + 1;
    newRoleInit(slot);
    // The layer comes from the flags just loaded, so the role can enter the scene only after its
    // record has been read.
    InsertSceneObject(slot, (int)(s.flags & ROLE_LAYER_MASK) % kSceneLayers);
    SetFootprint(slot);
    // 4.
    if (s.flags & ROLE_CHIMNEY) {
        for (ChimneyRecord& ch : Chimneys) {
            // An entry is free when its guid is 0 or 0xFFFF. The first free one is taken, and with
            // none free the role gets no entry.
            if (ch.guid != 0 && ch.guid != 0xFFFF) continue;
            ch = ChimneyRecord{};
            ch.guid = s.guid;
            ch.x = s.x;
            ch.y = s.y;
            if (ChimneyCount < kChimneys) ++ChimneyCount;
            break;
        }
    }
}

// The act-change family (10, 11, 45 and their value and variable forms).
void ChangeAct(TalkCommand& c, int kind, uint16_t guid, int16_t value, uint32_t next)
{
    // The kind is the index here: 0 changes qq, 1 the direction, 2 the act number.
    static const char* const kCaptions[3] = {"Act Err(Talk:ChangQQ)", "Act Err(Talk:ChangDir)",
                                             "Act Err(Talk:ChangAct)"};
    int slot = TalkRoleSlot(guid);
    if (slot < 0) {
        uint16_t g = TalkOperandGuid(guid);
        // Widened without sign, so a value of -1 is handed to the record as 0xFFFF.
        int v = (uint16_t)value;
        UpdateRoleRecord(g, kind == 2 ? v : K, kind == 0 ? v : K, kind == 1 ? v : K, K, K, K, K, ROLE_IDLE_ANIM, K, K,
                         kKeepValues);
        c.Advance(true);
        return;
    }
    RoleSlot& s = RoleSlots[slot];
    if (s.act) {
        if (kind == 0) s.act->qq = value;
        else if (kind == 1) s.act->dir = value;
        else s.act->act = (uint32_t)(uint16_t)value;
        // A new act number leaves the delay counter running, while a new qq or direction restarts
        // it.
        if (kind != 2) s.act->delayCounter = 0;
        // When the next command changes the same role, the step is left to it, so a half-changed
        // mix of act and direction is not looked up. With 45 followed by 11 for one role, only the
        // 11 steps.
        if (!NextCommandChangesRole(next, slot)) StepRole(s, kCaptions[kind]);
    }
    if (kind != 0) s.flags |= ROLE_IDLE_ANIM;
    c.Advance(true);
}

uint16_t ValueGuid(TalkCommand& c)
{
    // The guid is itself a value read from another role: word 0 names that role and word 1 the
    // value. It starts at 0 in case the read stores nothing.
    int value = 0;
    RoleValue(TalkOperandGuid(c.W(0)), c.W(1), &value, ROLE_VALUE_GET);
    return (uint16_t)value;
}

// The index comes from the script. One past the table gives the no-role guid instead of reading
// outside it.
uint16_t VariableGuid(uint16_t v) { return v < kTalkVars ? (uint16_t)(TalkVars[v] & 0xFFFF) : TALK_NO_ROLE; }

}   // namespace

int RunTalkRoleCommand(TalkCommand& c)
{
    // Worked out before any handler runs, because advancing moves the position it is built from.
    const uint32_t next = c.pc + c.length;
    switch (c.op) {
    // ---- Acts ----
    case 10: ChangeAct(c, 0, c.W(0), c.S(1), next); return 1;
    case 11: ChangeAct(c, 1, c.W(0), c.S(1), next); return 1;
    case 45: ChangeAct(c, 2, c.W(0), c.S(1), next); return 1;
    case 223: ChangeAct(c, 0, ValueGuid(c), c.S(2), next); return 1;
    case 224: ChangeAct(c, 1, ValueGuid(c), c.S(2), next); return 1;
    case 222: ChangeAct(c, 2, ValueGuid(c), c.S(2), next); return 1;
    case 228: ChangeAct(c, 0, VariableGuid(c.W(0)), c.S(1), next); return 1;
    case 229: ChangeAct(c, 1, VariableGuid(c.W(0)), c.S(1), next); return 1;
    case 227: ChangeAct(c, 2, VariableGuid(c.W(0)), c.S(1), next); return 1;
    case 44:
    case 77:
    case 78: {
        int slot = TalkRoleSlot(c.W(0));
        if (slot >= 0 && RoleSlots[slot].act) {
            ActRecord* a = RoleSlots[slot].act;
            // 44 sets a speed, 77 sets bit 15 so that the frame is held, and 78 goes back to the
            // act's own speed. An operand of 5 under 77 becomes 0x8005.
            a->delayOverride = c.op == 44 ? SpeedWord(c.S(1)) : c.op == 77 ? (uint16_t)(c.W(1) | 0x8000) : 0;
            a->delayCounter = 0;
            StepRole(RoleSlots[slot], c.op == 44 ? "Act Err(Talk:ChangSpd)" : "Act Err(Talk:SetRoleSpd)");
        }
        c.Advance(true);
        return 1;
    }
    case 46:
    case 47:
    case 48:
    case 49: {
        int slot = TalkRawSlot(c.W(0));
        if (slot >= 0 && RoleSlots[slot].act) {
            ActRecord* a = RoleSlots[slot].act;
            // A saved value of -1 means nothing was saved. 46 copies back what there is before it
            // resets the record.
            if (c.op == 46) {
                if (a->savedAct != -1) a->act = (uint32_t)a->savedAct;
                if (a->savedQq != -1) a->qq = a->savedQq;
                if (a->savedDir != -1) a->dir = a->savedDir;
                ResetActRecord(a);
            } else if (c.op == 47) {
                // Only qq comes back here, and its saved copy is marked empty so that a second
                // restore changes nothing. 48 does the same for the direction.
                if (a->savedQq != -1) {
                    a->qq = a->savedQq;
                    a->savedQq = -1;
                }
            } else if (c.op == 48) {
                if (a->savedDir != -1) {
                    a->dir = a->savedDir;
                    a->savedDir = -1;
                }
            } else if (a->delayOverride != 0) {
                a->delayOverride = 0;
            }
            StepRole(RoleSlots[slot], "Act Err(Talk:RestoreOpSet)");
        }
        c.Advance(true);
        return 1;
    }
    case 54: {
        int slot = TalkRoleSlot(c.W(0));
        if (slot >= 0 && RoleSlots[slot].act) {
            RoleSlot& s = RoleSlots[slot];
            // With the delay at zero the first step takes effect at once. The loop then makes S(1)
            // more, clearing the counter each time so that none is spent waiting: an operand of 3
            // gives four steps in all.
            s.act->delayCounter = 0;
            s.act->delay = 0;
            StepRole(s, "Act Err(Talk:SeekAct1)");
            for (int i = 0; i < c.S(1); ++i) {
                s.act->delayCounter = 0;
                StepRole(s, "Act Err(Talk:SeekAct2)");
                s.act->hold = 0;
            }
        }
        c.Advance(true);
        return 1;
    }
    case 120: {
        int slot = TalkRoleSlot(c.W(0));
        // The direction is read unsigned, so its "leave alone" value is tested as 0xFFFF while the
        // other two use -1.
        int act = c.S(1), qq = c.S(2), dir = c.W(3);
        if (slot < 0) {
            UpdateRoleRecord(TalkOperandGuid(c.W(0)), (uint16_t)act, (uint16_t)qq, dir, K, K, K, K, ROLE_IDLE_ANIM, K,
                             K, kKeepValues);
        } else if (RoleSlots[slot].act) {
            RoleSlot& s = RoleSlots[slot];
            if (act != -1) s.act->act = (uint32_t)(uint16_t)act;
            if (qq != -1) s.act->qq = qq;
            if (dir != 0xFFFF) s.act->dir = dir;
            s.act->delayCounter = 0;
            StepRole(s, "TakeActData(Talk,TakeActData)");
            s.flags |= ROLE_IDLE_ANIM;
        }
        c.Advance(true);
        return 1;
    }
    case 76: {
        int a = TalkRoleSlot(c.W(0)), b = TalkRoleSlot(c.W(1));
        if (a < 0 || b < 0) {
            ErrorBox(a < 0 ? "Act Err(Talk:TurnFace[1])" : "Act Err(Talk:TurnFace[2])", "角色不存在 (%d) ",
                     a < 0 ? c.W(0) : c.W(1));
            c.Advance(true);
            return 1;
        }
        RoleSlot& s = RoleSlots[a];
        const RoleSlot& t = RoleSlots[b];
        // A role's size is in cells of 16 pixels, so 8 per cell reaches its middle: x 160 with a
        // width of 2 gives 176. Without an act the corner itself is used.
        auto px = [](const RoleSlot& r) { return (int)r.x + (r.act ? 8 * (int)r.act->whWidth : 0); };
        auto py = [](const RoleSlot& r) { return (int)r.y + (r.act ? 8 * (int)r.act->whHeight : 0); };
        int distance = 0;
        // The angle of the first point seen from the second: g2's point seen from g1's.
        int d = DirFromAngle(AngleBetween(px(t), py(t), px(s), py(s), &distance));
        if (s.act) {
            s.act->qq = 0;
            // Within 3 pixels the angle says nothing useful, so the direction falls back to 0.
            s.act->dir = distance > 3 ? d : 0;
            s.act->delayCounter = 0;
            StepRole(s, "Act Err(Talk:TurnFace[3])");
        }
        HaltRole(a);
        c.Advance(true);
        return 1;
    }
    case 75: {
        int slot = TalkRoleSlot(c.W(0));
        if (slot >= 0) HaltRole(slot);
        c.Advance(true);
        return 1;
    }
    case 43:
        // The held bit stays set until opcode 42 clears it. The leader is put to qq 0 here, and 42
        // does not bring the earlier qq back.
        TalkState |= TALK_STATE_HELD;
        if (ValidRoleSlot(HeroSlot) && RoleSlots[HeroSlot].act) {
            RoleSlots[HeroSlot].act->qq = 0;
            StepRole(RoleSlots[HeroSlot], "Act Err(Talk:Rmlock)");
        }
        c.Advance(true);
        return 1;
    case 42:
        TalkState &= ~TALK_STATE_HELD;
        c.Advance(true);
        return 1;

    // ---- Flags ----
    case 102:
    case 103:
    case 117:
    case 136:
    case 140:
    case 145:
    case 146:
    case 174: {
        uint32_t bit = FlagBitOf(c.op);
        bool on = c.S(1) != 0;
        int slot = TalkRoleSlot(c.W(0));
        if (slot >= 0) {
            RoleSlot& s = RoleSlots[slot];
            if (on) s.flags |= bit;
            else s.flags &= ~bit;
            // The footprint is laid again after the change, so that the map's marks follow the new
            // flags.
            ClearFootprint(slot);
            SetFootprint(slot);
        } else if (on) {
            UpdateRoleRecord(TalkOperandGuid(c.W(0)), K, K, K, K, K, K, K, (int)bit, K, K, kKeepValues);
        } else {
            // A record takes bits to set and a mask of bits to keep as separate arguments.
            // Clearing 0x20 for opcode 103 passes the mask 0xFFDF.
            UpdateRoleRecord(TalkOperandGuid(c.W(0)), K, K, K, K, K, K, K, K, (int)(~bit & 0xFFFF), K, kKeepValues);
        }
        c.Advance(true);
        return 1;
    }
    case 101:
    case 178: {
        int slot = TalkRoleSlot(c.W(0));
        // These only ever set their flag, and a role that is not on the map is passed over without
        // a record change.
        if (slot >= 0) RoleSlots[slot].flags |= c.op == 101 ? ROLE_FAST_WALK : 0x40000u;
        c.Advance(true);
        return 1;
    }
    case 68:
    case 69: {
        int slot = TalkRoleSlot(c.W(0));
        // Unlike the flag group above, this leaves the footprint alone, so a hidden role keeps the
        // cells it has marked.
        if (slot >= 0) {
            if (c.op == 68) RoleSlots[slot].flags &= ~ROLE_HIDDEN;
            else RoleSlots[slot].flags |= ROLE_HIDDEN;
        } else if (c.op == 68) {
            UpdateRoleRecord(TalkOperandGuid(c.W(0)), K, K, K, K, K, K, K, K, (int)(~ROLE_HIDDEN & 0xFFFF), K,
                             kKeepValues);
        } else {
            UpdateRoleRecord(TalkOperandGuid(c.W(0)), K, K, K, K, K, K, K, (int)ROLE_HIDDEN, K, K, kKeepValues);
        }
        c.Advance(false);
        return 1;
    }
    case 55:
    case 56:
    case 57: {
        int slot = TalkRoleSlot(c.W(0));
        // 55 moves the role to layer 1, 56 to layer 0 and 57 to layer 2. A role off the map is
        // skipped.
        if (slot >= 0) LayerChange(slot, c.op == 55 ? 1 : c.op == 56 ? 0 : 2);
        c.Advance(false);
        return 1;
    }
    case 211:
    case 212: {
        int count = RoleSlotsInUse();
        // Slot 0 is left out, and of the others only followers are shown or hidden.
        for (int i = 1; i < count; ++i) {
            RoleSlot& s = RoleSlots[i];
            if (!(s.flags & ROLE_FOLLOWER)) continue;
            if (c.op == 211) s.flags &= ~ROLE_HIDDEN;
            else s.flags |= ROLE_HIDDEN;
        }
        c.Advance(true);
        return 1;
    }

    // ---- Presence ----
    case 38: {
        int slot = TalkRoleSlot(c.W(0));
        if (slot >= 0) TakeOffMap(slot);
        else UpdateRoleRecord(TalkOperandGuid(c.W(0)), K, K, K, K, K, K, K, K, 0x7FFF, K, kKeepValues);
        c.Advance(true);
        return 1;
    }
    case 215: {
        int slot = TalkRoleSlot(c.W(0));
        if (slot >= 0) {
            TakeOffMap(slot);
            // Beyond what 38 does, this starts the respawn counter at 128. A missing role is
            // reported instead of being changed in its record.
            RoleSlots[slot].respawnCounter = 128;
        } else {
            ErrorBox("對話系統(TalkEnd)", "角色不存在 (%d) ", c.W(0));
        }
        c.Advance(true);
        return 1;
    }
    case 39: {
        int slot = TalkRoleSlot(c.W(0));
        if (slot >= 0) {
            RoleSlot& s = RoleSlots[slot];
            s.flags |= ROLE_ACTIVE;
            ClearFootprint(slot);
            if (s.act) {
                // Forgotten so that a later 46, 47 or 48 cannot bring back a qq or direction saved
                // before the role was put on the map again.
                s.act->savedQq = -1;
                s.act->savedDir = -1;
            }
        } else {
            UpdateRoleRecord(TalkOperandGuid(c.W(0)), K, K, K, K, K, K, K, (int)ROLE_ACTIVE, K, K, kKeepValues);
        }
        c.Advance(true);
        return 1;
    }
    case 100: {
        int slot = TalkRoleSlot(c.W(0));
        if (slot >= 0) RoleSlots[slot].talkNumber = c.W(1);
        else UpdateRoleRecord(TalkOperandGuid(c.W(0)), K, K, K, K, K, c.W(1), K, K, K, K, kKeepValues);
        c.Advance(true);
        return 1;
    }
    case 28: {
        // Both the slot search and the record update take the operand as written, without
        // TalkOperandGuid.
        int slot = TalkRawSlot(c.W(0));
        if (slot >= 0) SetRolePath(slot, c.W(1));
        else UpdateRoleRecord(c.W(0), K, K, K, K, K, K, c.W(1), ROLE_IDLE_ANIM, K, K, kKeepValues);
        c.Advance(false);
        return 1;
    }
    case 71:
    case 72: {
        int slot = TalkRawSlot(c.W(0));
        // An entry number outside the table leaves the overlay the role already had.
        if (slot >= 0) {
            // The entry number comes from the script: only the table's entries are taken.
            if (c.op == 72) RoleSlots[slot].overlayAct = nullptr;
            else if (c.W(1) < kAttachedActs) RoleSlots[slot].overlayAct = &AttachedActs[c.W(1)];
        }
        c.Advance(false);
        return 1;
    }
    case 206: {
        uint16_t guid = c.W(0);
        // The loop has no early exit, so the last slot with this guid wins.
        int found = -1, count = RoleSlotsInUse();
        // Slots past the count hold no role.
        for (int i = 0; i < count; ++i)
            if (RoleSlots[i].guid == guid) found = i;
        // Slot 0 is not accepted, and with no match the leader stays. Slot and guid change
        // together, so both always name the same role.
        if (found > 0) {
            HeroSlot = found;
            PlayerGuid = guid;
        }
        c.Advance(true);
        return 1;
    }
    case 62:
        PlaceRoleOnMap(c);
        // The talk moves on even when the placing gave up early, so a missing record cannot stall
        // it.
        c.Advance(true);
        return 1;
    default: return 0;
    }
}
