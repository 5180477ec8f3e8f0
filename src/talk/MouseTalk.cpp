// The map's mouse: the pointer's cursor shows what a click would do, a click
// on a role or an enabled trigger area starts its talk, a held button walks
// the leader toward the pointer, a click confirms an open dialogue box and
// the pointer picks among the choices of a box.
#include <cstring>
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/qhv.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/MapArchive.h"
#include "map/PathWalk.h"
#include "map/RoleSlots.h"
#include "shell/misc.h"
#include "talk/talk.h"

ChoiceZone ChoiceZones = {};

namespace {

constexpr int FLAG_NO_MOUSE_CHOICE = 9;
constexpr int CURSOR_TALK = 9, CURSOR_PUSHY = 10, CURSOR_AREA = 11, CURSOR_CHOICE = 13;
constexpr uint32_t ROLE_KEEP_CURSOR = 0x20;
constexpr uint32_t ROLE_PUSHY = 0x40;

bool ValidRole(int slot) { return slot > 0 && slot < RoleCount && slot < kRoleSlotCount; }

void SetCursor(int qq)
{
    if (CursorAct) CursorAct->qq = qq;
}

int CursorQq() { return CursorAct ? CursorAct->qq : CURSOR_CHOICE; }

// The click is used up: a button still down does not count as a new press
// on the next frame.
void UseUpClick()
{
    ButtonRecord& b = ButtonState[BTN_MOUSE_B];
    bool down = b.held != 0;
    std::memset(&b, 0, sizeof b);
    if (down) b.held = 2;
}

int PointX(const RoleSlot& s) { return (int)s.x + (s.act ? 8 * (int)s.act->whWidth : 0); }
int PointY(const RoleSlot& s) { return (int)s.y + (s.act ? 8 * (int)s.act->whHeight : 0); }

// The first role whose drawn frame holds the pointer strictly inside.
int HoveredRole()
{
    int count = RoleCount < kRoleSlotCount ? RoleCount : kRoleSlotCount;
    for (int i = 1; i < count; ++i) {
        const RoleSlot& s = RoleSlots[i];
        if (!(s.flags & ROLE_ACTIVE) || (s.flags & ROLE_NO_ADDRESS) || s.talkNumber == 0 || s.dialogState != 0)
            continue;
        if (!s.act || !s.act->act) continue;
        const SpriteFrame* f = PeekSpriteFrame((uint16_t)s.act->spriteId, (uint16_t)s.act->frame);
        if (!f) continue;
        int left = (int)s.x - s.act->hotX - ViewRect.left;
        int top = (int)s.y - s.act->hotY - ViewRect.top;
        if (left < MouseX && MouseX < left + f->width && top < MouseY && MouseY < top + f->height) return i;
    }
    return -1;
}

// The area of the cell under the pointer whose enabling story flag is set, or null.
MapZone* EnabledAreaAtPointer()
{
    if (!gMap.CellGrid || gMap.width <= 0 || gMap.height <= 0) return nullptr;
    int cx = (ViewRect.left + MouseX) / 16, cy = (ViewRect.top + MouseY) / 16;
    if (cx < 0 || cy < 0 || cx >= gMap.width || cy >= gMap.height) return nullptr;
    uint32_t area = gMap.CellGrid[(size_t)cy * gMap.width + cx] & CELL_ZONE_MASK;
    if (!area) return nullptr;
    MapZone* z = FindMapZone(area);
    if (!z) return nullptr;
    int flag = (int)(MapZoneMouseFlag(z) & 0xFFFF);
    return flag && CheckFlag(flag) ? z : nullptr;
}

void StartAreaTalk(MapZone* z, RoleSlot& leader)
{
    TalkContext.flags = 0;
    TalkContext.talkNumber = (uint16_t)MapZoneTalk(z);
    TalkContext.guid = TALK_NO_ROLE;
    TalkContext.scriptOffset = 0;
    TalkContext.pc = 0;
    int px = (ViewRect.left + MouseX) & ~15, py = (ViewRect.top + MouseY) & ~15;
    TalkContext.x = (int16_t)px;
    TalkContext.y = (int16_t)py;
    if (ActRecord* a = leader.act) {
        a->savedQq = a->qq;
        a->savedDir = a->dir;
        a->dir = HeroDirectionTo(px, py) ^ 1;
        if (!StepAct(a)) ShowActError("Act Err(Talk:MouseActiveStory)", leader.guid, a);
    }
    TalkState = TALK_STATE_HELD;
}

void StartClickedTalk(int slot, RoleSlot& leader)
{
    RoleSlot& role = RoleSlots[slot];
    int d = HeroDirectionTo(PointX(role), PointY(role));
    if ((role.flags & ROLE_FACES_HERO) && role.act) {
        ActRecord* a = role.act;
        a->savedQq = a->qq;
        a->savedDir = a->dir;
        a->dir = d;
        a->delayCounter = 0;
        if (!StepAct(a)) ShowActError("Act Err(Talk:RoleTurn)", role.guid, a);
    }
    if (ActRecord* h = leader.act) {
        h->dir = d ^ 1;
        h->delayCounter = 0;
        if (!StepAct(h)) ShowActError("Act Err(Talk:MRoleTFace)", leader.guid, h);
    }
    TalkContext.x = (int16_t)role.x;
    TalkContext.y = (int16_t)role.y;
    TalkContext.flags = role.flags;
    TalkContext.talkNumber = role.talkNumber;
    TalkContext.guid = role.guid;
    TalkContext.scriptOffset = role.talkOffset;
    TalkContext.pc = role.talkPc;
    UseUpClick();
}

}   // namespace

void MouseActiveStory()
{
    if (!ValidRole(HeroSlot)) return;
    RoleSlot& leader = RoleSlots[HeroSlot];
    int leaderQq = leader.act ? leader.act->qq : 0;
    bool leaderFree = leaderQq == 0 || leaderQq == 52;
    bool talkRuns = TalkContext.guid != TALK_NONE;
    bool clicked = ButtonState[BTN_MOUSE_B].held == 1;

    // 1. Hover.
    int hovered = -1;
    bool pushy = false;
    if (!talkRuns && leaderFree) {
        hovered = HoveredRole();
        if (hovered >= 0) {
            uint32_t flags = RoleSlots[hovered].flags;
            pushy = (flags & ROLE_PUSHY) != 0;
            if (!(flags & ROLE_KEEP_CURSOR)) SetCursor(pushy ? CURSOR_PUSHY : CURSOR_TALK);
        }
    }

    // 2. Choices.
    if (!CheckFlag(FLAG_NO_MOUSE_CHOICE) && ChoiceZones.next && leaderFree) {
        SetCursor(CURSOR_CHOICE);
        ChoiceZone* zone = nullptr;
        int n = ChoiceZoneAtMouse(&zone);
        if (!zone) return;
        ChoiceNumber = n;
        if (clicked) {
            FreeChoiceZones();
            UseUpClick();
        }
        return;
    }

    // 3. No role clicked.
    if (hovered < 0 || hovered == HeroSlot || talkRuns || RoleSlots[hovered].dialogState != 0 || !clicked) {
        // 3.1 Area.
        if (!talkRuns && !pushy && leaderFree) {
            if (MapZone* z = EnabledAreaAtPointer()) {
                SetCursor(CURSOR_AREA);
                if (clicked) StartAreaTalk(z, leader);
                return;
            }
        }
        // 3.2 Arrow toward the pointer.
        int hx = PointX(leader) - ViewRect.left, hy = PointY(leader) - ViewRect.top;
        int distance = 0;
        int t = DirFromAngle(AngleBetween(MouseX, MouseY, hx, hy, &distance));
        if (CursorQq() == CURSOR_CHOICE) SetCursor(t);
        // 3.3 Walking: the held button presses the direction records toward the pointer.
        const ButtonRecord& held = ButtonState[BTN_MOUSE_A];
        if (RoleOnCell(leader) && TalkState == 0 && held.held && distance > 15) {
            if (t == 0 || t == 4 || t == 7) ButtonState[BTN_UP] = held;
            if (t == 1 || t == 5 || t == 6) ButtonState[BTN_DOWN] = held;
            if (t == 2 || t == 4 || t == 6) ButtonState[BTN_LEFT] = held;
            if (t == 3 || t == 5 || t == 7) ButtonState[BTN_RIGHT] = held;
        }
        // 3.4 A click confirms an open box.
        ButtonRecord& confirm = ButtonState[BTN_CONFIRM];
        if (DialogBoxesOpen() && confirm.held == 0 && confirm.state == 0) confirm = ButtonState[BTN_MOUSE_B];
        return;
    }

    // 4. A role was clicked.
    StartClickedTalk(hovered, leader);
}
