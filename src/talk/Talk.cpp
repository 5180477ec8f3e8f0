// The story-script interpreter: "Talk%d.dat" files, the talk window, the
// frame loop with its run block, jumps, entry loads and the end of a talk.
//
// Scripts come from data files and may be damaged: every command's length is
// found inside the bytes read before the command runs, and a command that
// would reach past them ends the talk with one message.
#include "talk/talk.h"
#include <cstdio>
#include <cstring>
#include "ge/ge.h"
#include "graphics/myact.h"
#include "map/PicPaint.h"
#include "map/RoleSlots.h"
#include "map/map.h"
#include "platform/win.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/misc.h"

namespace {

// Setting every byte to 0xFF makes guid the no-talk value that TalkStep tests, and it also leaves
// scriptOffset non-zero. Code that requests a talk from its first command must therefore store 0
// there itself, as StartAreaTalk does.
TalkRecord IdleRecord()
{
    TalkRecord t;
    std::memset(&t, 0xFF, sizeof t);
    return t;
}

// Built byte by byte because a text command can have an odd length, so the commands after it may
// start at odd addresses. Bytes 34 12 give 0x1234.
uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p)
{
    // Each byte is widened before its shift; without that, p[3] << 24 would be done in signed int
    // and overflow for a top byte of 0x80 or more.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Raised by TalkCommand::Jump and LoadTalkEntry but not by TalkJump itself. TalkStep zeroes it
// each frame and compares it with the limit after each command.
int JumpsThisFrame = 0;

// A known opcode that its family does not run: reported once, then walked
// past by its length and continuing rule (a halt stays).
void SkipUnhandledCommand(TalkCommand& c)
{
    // One flag for each 14-bit opcode value, kept as long as the program runs, so a command inside
    // a script loop does not raise a box on every pass.
    static bool reported[0x4000];
    if (!reported[c.op & 0x3FFF]) {
        reported[c.op & 0x3FFF] = true;
        ErrorBox("對話系統", "指令(%d)沒有作用", c.op);
    }
    // Without table info the command counts as GO_STOP. GO_ON_WHEN_DONE falls to the default and
    // is treated as done; otherwise a wait that no handler serves would hold the talk forever.
    switch (c.info ? (int)c.info->goOn : (int)GO_STOP) {
    case GO_STAY: c.Stay(); break;
    case GO_STOP: c.Advance(false); break;
    default: c.Advance(true); break;
    }
}

// ---- The opcode index -----------------------------------------------------------------------

constexpr TalkOpInfo F(uint16_t op, uint8_t words, uint8_t goOn, uint16_t family)
{
    // The three zeros are tail, entry and count14, which only the list and counted shapes use.
    return {op, SHAPE_FIXED, words, 0, 0, 0, goOn, family};
}
// Here words counts only the fixed part before the text; TalkCommandLength finds the rest by
// scanning for the closing %Q.
constexpr TalkOpInfo T(uint16_t op, uint8_t words, uint8_t goOn, uint16_t family)
{
    return {op, SHAPE_TEXT, words, 0, 0, 0, goOn, family};
}

// Every handled opcode with its length rule and its continuing rule, in
// ascending order. Lengths count words including the opcode word. A wait that
// ends the frame even when it is done is GO_STOP.
// clang-format off
const TalkOpInfo kOps[] = {
    T(1, 3, GO_STOP, FAMILY_DIALOG), T(2, 3, GO_STOP, FAMILY_DIALOG), T(3, 7, GO_STOP, FAMILY_DIALOG), T(4, 7, GO_STOP, FAMILY_DIALOG),
    T(5, 7, GO_STOP, FAMILY_DIALOG), T(6, 7, GO_STOP, FAMILY_DIALOG),
    F(7, 1, GO_ON, FAMILY_DIALOG), F(8, 2, GO_ON, FAMILY_DIALOG), F(9, 1, GO_ON, FAMILY_DIALOG),
    F(10, 3, GO_ON, FAMILY_ROLES), F(11, 3, GO_ON, FAMILY_ROLES), F(12, 4, GO_ON, FAMILY_WALKS), F(13, 2, GO_STOP, FAMILY_WALKS),
    F(14, 2, GO_STOP, FAMILY_DIALOG), F(15, 3, GO_ON, FAMILY_FLOW), F(16, 4, GO_ON, FAMILY_FLOW), F(17, 4, GO_ON, FAMILY_FLOW),
    F(18, 2, GO_ON, FAMILY_WALKS), F(19, 1, GO_ON, FAMILY_WALKS),
    {20, SHAPE_COUNTED, 2, 0, 3, 1, GO_ON_WHEN_DONE, FAMILY_WALKS},
    F(21, 4, GO_ON, FAMILY_FLOW), F(22, 4, GO_ON, FAMILY_FLOW),
    {23, SHAPE_LIST16, 1, 2, 0, 0, GO_ON, FAMILY_FLOW}, {24, SHAPE_LIST16, 1, 2, 0, 0, GO_ON, FAMILY_FLOW},
    F(25, 2, GO_ON, FAMILY_FLOW), F(26, 2, GO_ON, FAMILY_FLOW), F(27, 7, GO_ON, FAMILY_SCENE), F(28, 3, GO_STOP, FAMILY_ROLES),
    F(29, 3, GO_ON, FAMILY_VARS), F(30, 3, GO_ON, FAMILY_VARS), F(31, 3, GO_ON, FAMILY_VARS), F(32, 5, GO_ON, FAMILY_VARS), F(33, 5, GO_ON, FAMILY_VARS),
    F(34, 2, GO_ON, FAMILY_VARS), F(35, 4, GO_ON, FAMILY_VARS), F(36, 4, GO_ON, FAMILY_VARS), F(37, 1, GO_ON, FAMILY_VARS),
    F(38, 2, GO_ON, FAMILY_ROLES), F(39, 2, GO_ON, FAMILY_ROLES), F(40, 4, GO_ON, FAMILY_WALKS),
    {41, SHAPE_CHOICE, 1, 0, 0, 0, GO_ON, FAMILY_FLOW},
    F(42, 1, GO_ON, FAMILY_ROLES), F(43, 1, GO_ON, FAMILY_ROLES), F(44, 3, GO_ON, FAMILY_ROLES), F(45, 3, GO_ON, FAMILY_ROLES),
    F(46, 2, GO_ON, FAMILY_ROLES), F(47, 2, GO_ON, FAMILY_ROLES), F(48, 2, GO_ON, FAMILY_ROLES), F(49, 2, GO_ON, FAMILY_ROLES),
    F(50, 5, GO_ON, FAMILY_SCENE), F(51, 1, GO_ON_WHEN_DONE, FAMILY_SCENE), F(52, 8, GO_ON, FAMILY_SCENE), F(53, 1, GO_ON_WHEN_DONE, FAMILY_SCENE),
    F(54, 3, GO_ON, FAMILY_ROLES), F(55, 2, GO_STOP, FAMILY_ROLES), F(56, 2, GO_STOP, FAMILY_ROLES), F(57, 2, GO_STOP, FAMILY_ROLES),
    F(58, 5, GO_STOP, FAMILY_SCENE), F(59, 2, GO_STOP, FAMILY_SCENE), F(60, 1, GO_STOP, FAMILY_SCENE), F(61, 1, GO_STOP, FAMILY_SCENE),
    F(62, 9, GO_ON, FAMILY_ROLES),
    {63, SHAPE_LIST16, 2, 0, 0, 0, GO_ON, FAMILY_SCENE},
    F(64, 1, GO_ON, FAMILY_SCENE), F(65, 2, GO_STOP, FAMILY_WALKS), F(66, 8, GO_STOP, FAMILY_WALKS),
    F(67, 2, GO_ON_WHEN_DONE, FAMILY_FLOW), F(68, 2, GO_STOP, FAMILY_ROLES), F(69, 2, GO_STOP, FAMILY_ROLES), F(70, 5, GO_ON, FAMILY_SCENE),
    F(71, 3, GO_STOP, FAMILY_ROLES), F(72, 2, GO_STOP, FAMILY_ROLES), F(73, 4, GO_ON, FAMILY_SCENE), F(74, 1, GO_ON, FAMILY_SCENE),
    F(75, 2, GO_ON, FAMILY_ROLES), F(76, 3, GO_ON, FAMILY_ROLES), F(77, 3, GO_ON, FAMILY_ROLES), F(78, 2, GO_ON, FAMILY_ROLES),
    F(79, 8, GO_ON, FAMILY_SCENE), F(80, 1, GO_ON, FAMILY_DIALOG), F(81, 5, GO_ON, FAMILY_SCENE), F(82, 3, GO_ON, FAMILY_SCENE),
    F(83, 8, GO_ON, FAMILY_SCENE), F(84, 3, GO_ON, FAMILY_SCENE), F(85, 1, GO_STAY, FAMILY_SCENE), F(86, 5, GO_ON, FAMILY_SCENE),
    {87, SHAPE_LIST32, 1, 0, 0, 0, GO_ON, FAMILY_FLOW},
    F(88, 2, GO_STOP, FAMILY_HANDOVER), T(89, 5, GO_STOP, FAMILY_DIALOG), T(90, 5, GO_STOP, FAMILY_DIALOG), F(91, 2, GO_ON, FAMILY_DIALOG),
    F(92, 2, GO_ON, FAMILY_HANDOVER), F(93, 2, GO_ON, FAMILY_HANDOVER), F(94, 1, GO_STOP, FAMILY_SCENE), F(95, 1, GO_STOP, FAMILY_SCENE),
    T(96, 1, GO_STOP, FAMILY_SCENE), F(97, 1, GO_ON_WHEN_DONE, FAMILY_SCENE), F(98, 2, GO_STOP, FAMILY_SCENE),
    F(99, 2, GO_ON_WHEN_DONE, FAMILY_SCENE),
    F(100, 3, GO_ON, FAMILY_ROLES), F(101, 2, GO_ON, FAMILY_ROLES), F(102, 3, GO_ON, FAMILY_ROLES), F(103, 3, GO_ON, FAMILY_ROLES),
    F(104, 3, GO_ON, FAMILY_DIALOG), F(105, 1, GO_ON, FAMILY_DIALOG), F(106, 2, GO_ON_WHEN_DONE, FAMILY_SCENE),
    F(107, 3, GO_ON_WHEN_DONE, FAMILY_SCENE), F(108, 3, GO_ON, FAMILY_DIALOG),
    {109, SHAPE_COUNTED, 2, 0, 1, 0, GO_STOP, FAMILY_WALKS},
    F(110, 3, GO_ON, FAMILY_FLOW), F(111, 3, GO_ON, FAMILY_FLOW), F(112, 1, GO_STOP, FAMILY_SCENE), F(113, 3, GO_STOP, FAMILY_SCENE),
    F(114, 4, GO_ON, FAMILY_SCENE), F(115, 2, GO_STOP, FAMILY_FLOW),
    {116, SHAPE_COUNTED, 2, 0, 3, 0, GO_ON, FAMILY_WALKS},
    F(117, 3, GO_ON, FAMILY_ROLES), F(118, 2, GO_ON, FAMILY_DIALOG), F(119, 2, GO_ON_WHEN_DONE, FAMILY_DIALOG), F(120, 5, GO_ON, FAMILY_ROLES),
    F(121, 1, GO_ON, FAMILY_DIALOG), F(122, 1, GO_ON, FAMILY_DIALOG), F(123, 5, GO_ON, FAMILY_SCENE), F(124, 1, GO_ON, FAMILY_DIALOG),
    T(125, 1, GO_STOP, FAMILY_DIALOG), F(126, 5, GO_ON, FAMILY_FLOW), F(127, 5, GO_ON, FAMILY_FLOW), F(128, 3, GO_STOP, FAMILY_HANDOVER),
    F(129, 4, GO_ON, FAMILY_FLOW), F(130, 4, GO_ON, FAMILY_FLOW), F(131, 3, GO_ON, FAMILY_HANDOVER), F(132, 4, GO_ON, FAMILY_HANDOVER),
    {133, SHAPE_ZERO, 1, 0, 0, 0, GO_STOP, FAMILY_HANDOVER},
    F(134, 5, GO_ON, FAMILY_HANDOVER), F(135, 1, GO_STOP, FAMILY_HANDOVER), F(136, 3, GO_ON, FAMILY_ROLES), F(137, 1, GO_ON, FAMILY_SCENE),
    F(138, 7, GO_ON, FAMILY_FLOW), F(139, 2, GO_ON_WHEN_DONE, FAMILY_DIALOG), F(140, 3, GO_ON, FAMILY_ROLES), F(141, 3, GO_ON, FAMILY_SCENE),
    F(142, 4, GO_STOP, FAMILY_VARS), F(143, 1, GO_STOP, FAMILY_VARS), F(144, 2, GO_STOP, FAMILY_HANDOVER), F(145, 3, GO_ON, FAMILY_ROLES),
    F(146, 3, GO_ON, FAMILY_ROLES), F(147, 1, GO_STOP, FAMILY_SCENE), F(148, 1, GO_STOP, FAMILY_SCENE), F(149, 1, GO_STOP, FAMILY_SCENE),
    F(150, 3, GO_STOP, FAMILY_SCENE), F(151, 5, GO_STOP, FAMILY_SCENE), F(152, 1, GO_STOP, FAMILY_SCENE), F(153, 5, GO_STOP, FAMILY_SCENE),
    F(154, 2, GO_ON_WHEN_DONE, FAMILY_SCENE), F(155, 1, GO_STOP, FAMILY_FLOW), F(156, 1, GO_STOP, FAMILY_FLOW), F(157, 4, GO_ON, FAMILY_FLOW),
    F(158, 1, GO_STAY, FAMILY_FLOW), F(159, 1, GO_STAY, FAMILY_FLOW), F(160, 1, GO_ON, FAMILY_DIALOG), F(161, 2, GO_ON, FAMILY_FLOW),
    F(162, 2, GO_ON, FAMILY_DIALOG), F(163, 4, GO_ON, FAMILY_FLOW), F(164, 4, GO_ON, FAMILY_FLOW), F(165, 5, GO_ON, FAMILY_FLOW),
    F(166, 5, GO_ON, FAMILY_FLOW), F(167, 4, GO_ON, FAMILY_FLOW), F(168, 4, GO_ON, FAMILY_FLOW),
    {169, SHAPE_COUNTED, 2, 0, 6, 1, GO_ON_WHEN_DONE, FAMILY_WALKS},
    F(170, 1, GO_STOP, FAMILY_HANDOVER), T(171, 1, GO_STOP, FAMILY_HANDOVER), F(172, 1, GO_STOP, FAMILY_HANDOVER), T(173, 1, GO_STOP, FAMILY_HANDOVER),
    F(174, 3, GO_ON, FAMILY_ROLES), F(175, 1, GO_ON, FAMILY_SCENE), F(176, 1, GO_STOP, FAMILY_SCENE), F(177, 1, GO_STOP, FAMILY_WALKS),
    F(178, 2, GO_ON, FAMILY_ROLES), F(179, 5, GO_ON, FAMILY_SCENE), F(180, 1, GO_STOP, FAMILY_SCENE),
    F(181, 4, GO_ON, FAMILY_VARS), F(182, 4, GO_ON, FAMILY_VARS), F(183, 4, GO_ON, FAMILY_VARS), F(184, 6, GO_ON, FAMILY_VARS),
    F(185, 6, GO_ON, FAMILY_VARS), F(186, 1, GO_STAY, FAMILY_FLOW), F(187, 1, GO_STAY, FAMILY_FLOW), F(188, 1, GO_STAY, FAMILY_FLOW),
    F(189, 1, GO_STAY, FAMILY_FLOW), F(190, 1, GO_STAY, FAMILY_FLOW), F(191, 2, GO_ON_WHEN_DONE, FAMILY_SCENE),
    F(192, 1, GO_STOP, FAMILY_SCENE), F(193, 6, GO_ON, FAMILY_FLOW), T(194, 1, GO_STOP, FAMILY_SCENE),
    F(195, 4, GO_ON_WHEN_DONE, FAMILY_SCENE), F(196, 1, GO_ON_WHEN_DONE, FAMILY_SCENE),
    F(197, 4, GO_ON, FAMILY_VARS), F(198, 4, GO_ON, FAMILY_VARS), F(199, 4, GO_ON, FAMILY_VARS), F(200, 6, GO_ON, FAMILY_VARS),
    F(201, 6, GO_ON, FAMILY_VARS), F(202, 6, GO_ON, FAMILY_VARS),
    {203, SHAPE_LIST32, 3, 0, 0, 0, GO_ON, FAMILY_VARS},
    F(204, 6, GO_ON, FAMILY_FLOW), F(205, 1, GO_STAY, FAMILY_FLOW), F(206, 2, GO_ON, FAMILY_ROLES), F(207, 3, GO_ON, FAMILY_FLOW),
    F(208, 3, GO_ON_WHEN_DONE, FAMILY_SCENE), F(209, 2, GO_STOP, FAMILY_HANDOVER), F(210, 1, GO_STOP, FAMILY_HANDOVER),
    F(211, 1, GO_ON, FAMILY_ROLES), F(212, 1, GO_ON, FAMILY_ROLES), F(213, 7, GO_ON, FAMILY_VARS), F(214, 1, GO_ON, FAMILY_SCENE),
    F(215, 2, GO_ON, FAMILY_ROLES), F(216, 5, GO_ON, FAMILY_SCENE), F(217, 3, GO_ON, FAMILY_SCENE), F(218, 5, GO_ON, FAMILY_SCENE),
    F(220, 5, GO_ON, FAMILY_VARS), F(221, 5, GO_ON, FAMILY_WALKS), F(222, 4, GO_ON, FAMILY_ROLES), F(223, 4, GO_ON, FAMILY_ROLES),
    F(224, 4, GO_ON, FAMILY_ROLES), F(225, 3, GO_ON, FAMILY_VARS), F(226, 4, GO_ON, FAMILY_WALKS), F(227, 3, GO_ON, FAMILY_ROLES),
    F(228, 3, GO_ON, FAMILY_ROLES), F(229, 3, GO_ON, FAMILY_ROLES), F(230, 8, GO_ON, FAMILY_FLOW), F(231, 8, GO_ON, FAMILY_FLOW),
    F(232, 4, GO_ON, FAMILY_WALKS), F(233, 1, GO_ON, FAMILY_DIALOG),
    F(777, 2, GO_STOP, FAMILY_HANDOVER), F(778, 2, GO_STOP, FAMILY_HANDOVER), F(779, 3, GO_STOP, FAMILY_VARS), F(780, 6, GO_STOP, FAMILY_SCENE),
    F(781, 2, GO_STOP, FAMILY_SCENE), F(782, 4, GO_ON, FAMILY_VARS), F(783, 4, GO_ON, FAMILY_VARS), F(784, 3, GO_STOP, FAMILY_SCENE),
    F(785, 2, GO_STOP, FAMILY_SCENE), F(786, 1, GO_STOP, FAMILY_DIALOG),
    F(1024, 1, GO_ON, FAMILY_BLOCK), F(1025, 1, GO_STOP, FAMILY_BLOCK), F(1026, 1, GO_ON, FAMILY_BLOCK), F(16383, 1, GO_STOP, FAMILY_BLOCK),
};
// clang-format on
constexpr int kOpCount = (int)(sizeof kOps / sizeof kOps[0]);

// Both limits matter: kRoleSlotCount bounds the array, RoleCount the slots in use. Slot 0 passes
// here, unlike in the mouse code's ValidRole.
bool ValidSlotIndex(int slot) { return slot >= 0 && slot < kRoleSlotCount && slot < RoleCount; }

// Only the array bound is checked, not RoleCount, so the pointer can be dereferenced but the slot
// need not be one in use.
RoleSlot* LeaderSlot()
{
    if (HeroSlot < 0 || HeroSlot >= kRoleSlotCount) return nullptr;
    return &RoleSlots[HeroSlot];
}

void SendDestroy()
{
    // SendMessage returns only after the window's handler has run, so the callers carry on
    // afterwards and still have to return normally.
    if (MainWindow) SendMessage(MainWindow, WM_DESTROY, 0, 0);
}

// The file's size, 0 when it is not open.
uint32_t OpenFileSize()
{
    if (!TalkHandle.IsOpen()) return 0;
    // A negative size is turned into 0, which makes every later offset test fail.
    int32_t size = TalkHandle.Size();
    return size > 0 ? (uint32_t)size : 0;
}

// A script offset that names script bytes inside the open file.
bool ScriptOffsetInFile(uint32_t offset)
{
    // Offsets count from byte 512, where the entry table starts, so 0 cannot name a script.
    // Testing size > 512 first keeps the subtraction from wrapping. With a size of 1000, offsets 1
    // to 487 pass and 488 fails.
    uint32_t size = OpenFileSize();
    return offset != 0 && size > 512 && offset < size - 512;
}

// Reads the window from script offset `offset`; its valid bytes in TalkWindowBytes.
void ReadWindow(uint32_t offset)
{
    // Cleared first, so each early return leaves an empty window and TalkJump reports failure
    // instead of running the previous script's bytes.
    TalkWindowBytes = 0;
    if (!TalkWindow || !ScriptOffsetInFile(offset)) return;
    if (TalkHandle.SeekBegin((int32_t)(offset + 512)) == 0) return;
    // The count goes in as the size wanted and comes back as the size read. Near the end of the
    // file it is short, and the window bytes past it are stale, so readers must stop at
    // TalkWindowBytes.
    uint32_t got = kTalkWindowSize;
    if (!TalkHandle.Read(TalkWindow, &got)) got = 0;
    TalkWindowBytes = got > kTalkWindowSize ? kTalkWindowSize : got;
}

// Entry e's script offset of the open file; 0 when it has none in the file.
uint32_t EntryOffset(int entry)
{
    // The limit is 1000 and not 999 because TalkFileOf maps round thousands to entry 1000.
    if (entry < 0 || entry > 1000 || !TalkHandle.IsOpen()) return 0;
    // The table holds four-byte offsets from byte 512 on: entry 3 is read from bytes 524 to 527.
    if (TalkHandle.SeekBegin(512 + 4 * entry) == 0) return 0;
    uint8_t raw[4];
    uint32_t n = 4;
    if (!TalkHandle.Read(raw, &n) || n != 4) return 0;
    uint32_t offset = Le32(raw);
    return ScriptOffsetInFile(offset) ? offset : 0;
}

// Entry `entry`'s script offset in the open file `file`; 0, the talk ended
// after its box, when the file has none.
uint32_t EntryOrEnd(TalkRecord* talk, int file, int entry)
{
    // The lookup uses whatever TalkHandle has open; file serves the message only. The caller must
    // have opened that file successfully before this.
    const uint32_t offset = EntryOffset(entry);
    if (!offset) {
        ErrorBox("Rov-Talk", "Talk%d 沒有第 %d 段劇情", file, entry);
        EndTalk(talk);
    }
    return offset;
}

// A talk file that does not open ends the program; the request goes so its
// box is not shown again.
void DropForExit(TalkRecord* talk)
{
    *talk = IdleRecord();
    // The record is already idle at this point, so anything the destroy handler runs finds no talk
    // in progress.
    SendDestroy();
}

// The start of a requested talk; 1 when its first command can run.
int StartTalk(TalkRecord* talk, int* result)
{
    *result = 1;
    // A return of 0 tells TalkStep to leave at once with *result, which is 0 only when the file
    // could not be opened. Waiting for the leader and a missing entry both leave it at 1.
    RoleSlot* leader = LeaderSlot();
    // The talk waits until the leader stands exactly on a 16-pixel cell. The record is left
    // untouched, so the same request is tried again next frame: x = 35 waits (35 & 15 is 3), x =
    // 48 goes on.
    if (leader && ((leader->x & 15) || (leader->y & 15))) return 0;
    if (talk->guid != TALK_NO_ROLE) {
        int slot = -1;
        // EndTalk looks at this flag again when it releases the role. A talk with TALK_NO_ROLE,
        // such as one started from a map area, has no role to mark.
        if (FindRoleSlot(talk->guid, &slot) && ValidSlotIndex(slot)) RoleSlots[slot].flags |= ROLE_TALK_TRIGGER;
    }
    int entry = 0;
    int file = TalkFileOf(talk->talkNumber, &entry);
    if (!OpenTalkFile(file)) {
        ErrorBox("Rov-Talk", "找不到 Talk%d", file);
        DropForExit(talk);
        *result = 0;
        return 0;
    }
    const uint32_t offset = EntryOrEnd(talk, file, entry);
    if (!offset) return 0;
    // The fill has to precede TalkJump, which reads the script over it. TalkStep has already made
    // sure that TalkWindow is not null.
    std::memset(TalkWindow, 0x0C, kTalkWindowSize);
    // The result is not needed here: a failed read leaves TalkWindowBytes at 0, and TalkStep's
    // first bounds test then ends the talk with a fault message.
    TalkJump(talk, offset);
    // Only this bit is added and EndTalk removes it again. While TalkState is non-zero,
    // MouseActiveStory does not turn the held button into walking.
    TalkState |= TALK_STATE_HELD;
    if (leader && leader->act && !StepAct(leader->act))
        ShowActError("Act Err(Talk:LoadTalk)", leader->guid, leader->act);
    return 1;
}

// The flag belongs to TalkStep and lets its loop run on past commands that would normally end the
// frame. Command 1025 clears it and advances with false, so the frame ends right there. The
// default case is 16383, the only other opcode of this family, which ends the talk.
void RunBlockCommand(TalkCommand& c, bool* runBlock)
{
    switch (c.op) {
    case 1024:
        *runBlock = true;
        c.Advance(true);
        break;
    case 1025:
        *runBlock = false;
        c.Advance(false);
        break;
    case 1026: c.Advance(true); break;
    default:
        EndTalk(c.talk);
        // Tells TalkStep to leave its loop, since the record no longer describes a running script.
        c.ended = true;
        break;
    }
}

}   // namespace

int OpenTalkFile(int file)
{
    // The old file is closed before the new one is tried, so a failed open leaves no file and
    // number 0. The script window is not touched; TalkJump has to refill it.
    TalkHandle.Close();
    TalkFileNumber = 0;
    char path[PATH_CAPACITY + 32];
    // The name follows InstallRoot directly, so that string must already end in a separator.
    std::snprintf(path, sizeof path, "%sTalk%d.dat", InstallRoot, file);
    if (!TalkHandle.Open(path, OPEN_EXISTING, GENERIC_READ)) return 0;
    TalkFileNumber = file;
    return 1;
}

// ---- Globals -------------------------------------------------------------------------------------

TalkRecord TalkContext = IdleRecord();
// While this is null TalkStep runs no commands, though the two countdown variables still tick.
uint8_t* TalkWindow = nullptr;
// How many bytes at the start of TalkWindow came from the last read. Every bounds check on
// commands uses this, not the buffer size.
uint32_t TalkWindowBytes = 0;
cFile TalkHandle;
int TalkFileNumber = 0;
// A set of bits: starting a talk and ending it change only TALK_STATE_HELD and leave the others
// alone.
uint32_t TalkState = 0;
// Shown in the unknown-opcode box, where it points to the last command that ran before the script
// went wrong.
uint16_t TalkPrevOpcode = 0;

// ---- The opcode index ----------------------------------------------------------------------------

const TalkOpInfo* FindTalkOp(uint16_t op)
{
    // A binary search, so a row out of ascending order in kOps could no longer be found and its
    // command would end the talk as unknown. Gaps such as 219 give null.
    int lo = 0, hi = kOpCount - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (kOps[mid].op == op) return &kOps[mid];
        if (kOps[mid].op < op) lo = mid + 1;
        else hi = mid - 1;
    }
    return nullptr;
}

// The returned table is static and read-only; callers must not free it. A null count is allowed.
const TalkOpInfo* TalkOpTable(int* count)
{
    if (count) *count = kOpCount;
    return kOps;
}

// Returns the whole length in bytes, opcode word included. 0 can safely mean failure, because
// every table row has at least one word and thus at least two bytes.
uint32_t TalkCommandLength(const uint8_t* bytes, uint32_t size, uint32_t pc, int choice)
{
    // pc > size is tested before the subtraction, which would otherwise wrap to a huge value.
    if (!bytes || pc > size || size - pc < 2) return 0;
    // The top two bits of the opcode word are not part of the number; TalkStep masks them the same
    // way.
    const TalkOpInfo* info = FindTalkOp(Le16(bytes + pc) & 0x3FFF);
    if (!info) return 0;
    // The sum is kept in 64 bits so that a large count or choice cannot wrap around and appear to
    // fit.
    uint64_t at = (uint64_t)pc + 2u * info->words;
    auto fits = [&](uint64_t end) { return end <= size; };
    switch (info->shape) {
    case SHAPE_FIXED: break;
    case SHAPE_TEXT:
        // Steps by single bytes, as text has no alignment. For opcode 1 with the text AB%Q the
        // length is 6 + 2 + 2 = 10.
        for (;; ++at) {
            if (!fits(at + 2)) return 0;
            if (bytes[at] == '%' && bytes[at + 1] == 'Q') {
                at += 2;
                break;
            }
        }
        break;
    case SHAPE_LIST16:
        for (;; at += 2) {
            if (!fits(at + 2)) return 0;
            // The end mark belongs to the command, and tail words follow it. Opcode 23 with two
            // items takes 2 + 4 + 2 + 4 = 12 bytes.
            if (Le16(bytes + at) == 0xFF00) {
                at += 2;
                break;
            }
        }
        at += 2u * info->tail;
        break;
    case SHAPE_LIST32:
        for (;; at += 4) {
            if (!fits(at + 4)) return 0;
            // Same scheme with four-byte items, so the scan steps by 4 and would miss a mark lying
            // across two items.
            if (Le32(bytes + at) == 0xFF00FF00u) {
                at += 4;
                break;
            }
        }
        at += 2u * info->tail;
        break;
    case SHAPE_COUNTED: {
        // The count is the first operand word, and it must be inside the window before it is read.
        if (!fits(pc + 4)) return 0;
        uint32_t n = Le16(bytes + pc + 2);
        // Some commands use only the low 14 bits as the count: 0xC002 means 2. For opcode 20, with
        // three words per entry, that gives 4 + 2 * 3 * 2 = 16 bytes.
        if (info->count14) n &= 0x3FFF;
        at += 2ull * info->entry * n;
        break;
    }
    case SHAPE_ZERO:
        // Words are skipped up to and including the first zero word.
        for (;; at += 2) {
            if (!fits(at + 2)) return 0;
            if (Le16(bytes + at) == 0) {
                at += 2;
                break;
            }
        }
        break;
    // Each choice takes four bytes and choice is zero-based. Opcode 41 is 2 + 12 = 14 bytes long
    // for choice 2, and 6 bytes for a negative value, which counts one choice.
    case SHAPE_CHOICE: at += 4ull * (uint32_t)(choice < 0 ? 1 : choice + 1); break;
    }
    // Catches what the scans did not cover: fixed operands, tail words, counted entries and
    // choices.
    if (!fits(at)) return 0;
    return (uint32_t)(at - pc);
}

// Entries run from 1 to 1000, so a round thousand belongs to the file before: 2005 is entry 5 of
// Talk3, 2000 is entry 1000 of Talk2.
int TalkFileOf(uint16_t talk, int* entry)
{
    int k = talk / 1000, e = talk % 1000;
    if (e != 0) {
        if (entry) *entry = e;
        return k + 1;
    }
    if (entry) *entry = 1000;
    return k;
}

// ---- Commands --------------------------------------------------------------------------------------

uint8_t* TalkCommand::Bytes() const { return TalkWindow + pc; }

// Operand word i lies at byte 2 + 2i of the command (i = -1: the opcode word).
uint16_t TalkCommand::W(int i) const
{
    // Computed in 64 bits so that no index can overflow. An operand outside the command reads as 0
    // and does not touch the bytes of the next one.
    int64_t at = 2 + 2 * (int64_t)i;
    if (at < 0 || at + 2 > length) return 0;
    return Le16(TalkWindow + pc + at);
}

uint32_t TalkCommand::L(int i) const
{
    // Covers operand words i and i + 1, so the operand after it is at i + 2.
    int64_t at = 2 + 2 * (int64_t)i;
    if (at < 0 || at + 4 > length) return 0;
    return Le32(TalkWindow + pc + at);
}

// Changes the window only, not the file. The value is lost at the next TalkJump, even one to the
// same offset, because that reads the script again.
void TalkCommand::SetW(int i, uint16_t v)
{
    int64_t at = 2 + 2 * (int64_t)i;
    if (at < 0 || at + 2 > length) return;
    TalkWindow[pc + at] = (uint8_t)v;
    TalkWindow[pc + at + 1] = (uint8_t)(v >> 8);
}

void TalkCommand::Advance(bool on)
{
    // Counted from the command's own start and not from talk->pc, so a second call does not skip a
    // further command.
    talk->pc = (uint16_t)(pc + length);
    goOn = on;
}

void TalkCommand::Jump(uint32_t target, bool on)
{
    ++JumpsThisFrame;
    goOn = on;
    // TalkJump has stored the target by the time it fails, so the fault message shows the bad
    // offset with a pc of 0.
    if (!TalkJump(talk, target)) {
        TalkFault(talk, "跳躍位置超出資料範圍");
        ended = true;
    }
}

int TalkRawSlot(uint16_t guid)
{
    int slot = -1;
    if (!FindRoleSlot(guid, &slot) || !ValidRoleSlot(slot)) return -1;
    return slot;
}

uint16_t TalkOperandGuid(uint16_t guid)
{
    // The trigger comes from the global TalkContext, not from the record a command carries.
    if (guid == TALK_TRIGGER) return TalkContext.guid;
    if (guid == TALK_LEADER) return (uint16_t)PlayerGuid;
    return guid;
}

// Replaces only TALK_TRIGGER; TALK_LEADER goes to FindRoleSlot unchanged. Callers must test for -1
// before indexing RoleSlots.
int TalkRoleSlot(uint16_t guid)
{
    if (guid == TALK_NO_ROLE) return -1;
    if (guid == TALK_TRIGGER) guid = TalkContext.guid;
    int slot = -1;
    if (!FindRoleSlot(guid, &slot) || !ValidSlotIndex(slot)) return -1;
    return slot;
}

// ---- Jumps and entries -------------------------------------------------------------------------------

int TalkJump(TalkRecord* talk, uint32_t offset)
{
    // Position and window are changed together, since pc is an index into the window loaded for
    // this offset. On failure the new offset stays stored over an empty window.
    talk->scriptOffset = offset;
    talk->pc = 0;
    ReadWindow(offset);
    return TalkWindowBytes > 0 ? 1 : 0;
}

int LoadTalkEntry(TalkRecord* talk, int n)
{
    if (n < 0) {
        TalkFault(talk, "劇情段落號碼錯誤");
        return 0;
    }
    ++JumpsThisFrame;
    // This split differs from TalkFileOf: 2000 means entry 0 of Talk3 here, so the two kinds of
    // number cannot be exchanged.
    int file = n / 1000 + 1, entry = n % 1000;
    if (!OpenTalkFile(file)) {
        char path[PATH_CAPACITY + 32];
        std::snprintf(path, sizeof path, "%sTalk%d.dat", InstallRoot, file);
        ErrorBox("檔案開啟", "劇情資料(%d)無法讀取/%s", file, path);
        DropForExit(talk);
        return 0;
    }
    const uint32_t offset = EntryOrEnd(talk, file, entry);
    if (!offset) return 0;
    // A failed read still returns 1; the empty window makes TalkStep raise the fault on its next
    // pass.
    TalkJump(talk, offset);
    return 1;
}

void TalkFault(TalkRecord* talk, const char* what)
{
    // The box must come before EndTalk, which wipes the numbers it prints. A null talk prints
    // zeros, and EndTalk then does nothing.
    ErrorBox("對話系統", "劇情資料錯誤 Talk%d (%u+%u)\n%s", talk ? talk->talkNumber : 0, talk ? talk->scriptOffset : 0u,
             talk ? (unsigned)talk->pc : 0u, what ? what : "");
    EndTalk(talk);
}

// The trigger role is restored first, because the next step discards the saved poses of all roles.
// The record goes idle only after its guid has been used to find that role.
void EndTalk(TalkRecord* talk)
{
    if (!talk) return;
    int count = RoleCount < kRoleSlotCount ? RoleCount : kRoleSlotCount;
    // 1. The trigger role.
    if (talk->guid != TALK_NONE && talk->guid != TALK_NO_ROLE) {
        int slot = -1;
        if (FindRoleSlot(talk->guid, &slot) && ValidSlotIndex(slot)) {
            RoleSlot& role = RoleSlots[slot];
            FinishRoleWalk(slot);
            role.flags &= ~ROLE_IN_TALK;
            if ((role.flags & ROLE_FACES_HERO) && role.act) {
                ActRecord* a = role.act;
                // -1 means nothing was saved, in which case the current value stays.
                if (a->savedQq != -1) a->qq = a->savedQq;
                if (a->savedDir != -1) a->dir = a->savedDir;
                a->savedQq = -1;
                a->savedDir = -1;
                if (!StepAct(a)) ShowActError("Act Err(Talk:Talkend)", role.guid, a);
            }
            if (role.flags & ROLE_TALK_TRIGGER) {
                FinishRoleWalk(slot);
                role.flags &= ~ROLE_IN_TALK;
            }
        }
    }
    // 2.
    for (int i = 0; i < count; ++i)
        if (RoleSlots[i].act) {
            // Discards without restoring, so the leader, turned by StartAreaTalk, keeps facing the
            // spot that was clicked.
            RoleSlots[i].act->savedQq = -1;
            RoleSlots[i].act->savedDir = -1;
        }
    // 3. Talk-driven walks end with the talk.
    for (PathWalk& w : PathWalks) {
        // Skips free records, slots out of range and walks whose low four kind bits are 0 or 1: a
        // kind of 0x11 goes on walking, 0x12 is ended.
        if (w.slot == 0xFFFF || w.slot >= count || (w.kind & 15) <= 1) continue;
        // Copied before ClearWalkPath gets the record, so the role's path fields can be reset
        // whatever that call leaves in w.slot.
        int slot = w.slot;
        ClearWalkPath(&w);
        RoleSlots[slot].pathNumber = 0;
        RoleSlots[slot].pathPosition = 0;
    }
    // 4.-6.
    TalkState &= ~TALK_STATE_HELD;
    if (TalkWindow) {
        // The first word becomes 0xFFFF, which the opcode mask turns into 16383, the command that
        // ends a talk.
        TalkWindow[0] = 0xFF;
        TalkWindow[1] = 0xFF;
    }
    *talk = IdleRecord();
    // Keeps an answer picked in this talk from being taken for one in the next.
    ChoiceNumber = 0;
    ChoiceZoneCount = 0;
}

// ---- The frame ------------------------------------------------------------------------------------------

int TalkStep(TalkRecord* talk)
{
    // Variables 1 and 2 count down every map frame (unsigned test: a negative one keeps going).
    for (int v = 1; v <= 2; ++v)
        if (TalkVars[v] != 0) TalkVars[v] = (int32_t)((uint32_t)TalkVars[v] - 1u);
    if (!talk || talk->guid == TALK_NONE || !TalkWindow) return 1;

    // An offset of 0 marks a talk that was requested but not loaded yet.
    if (talk->scriptOffset == 0) {
        int result = 1;
        if (!StartTalk(talk, &result)) return result;
    }
    GeInit();

    JumpsThisFrame = 0;
    // Local to one call, so a run block does not outlast the frame: after a wait inside it, the
    // following commands obey their own continuing rules again.
    bool runBlock = false;
    // A script that uses up the limit is not ended; talk->pc already points at the next command,
    // and the next frame goes on from there.
    for (int steps = 0; steps < kTalkStepsPerFrame; ++steps) {
        uint32_t pc = talk->pc;
        uint32_t offset = talk->scriptOffset;
        if (pc > TalkWindowBytes || TalkWindowBytes - pc < 2) {
            TalkFault(talk, "指令超出資料範圍");
            return 1;
        }
        uint16_t op = Le16(TalkWindow + pc) & 0x3FFF;
        const TalkOpInfo* info = FindTalkOp(op);
        if (!info) {
            // Unknown: one beep and box, and the talk ends (it could never go on).
            MessageBeep(0);
            ErrorBox("對話系統", "沒有指令(%d,%x),(%d,%x)", op, op, TalkPrevOpcode, TalkPrevOpcode);
            TalkPrevOpcode = op;
            EndTalk(talk);
            return 1;
        }
        // Measured before the handler runs, so W and L can check operands against a length known
        // to lie inside the window.
        uint32_t length = TalkCommandLength(TalkWindow, TalkWindowBytes, pc);
        if (!length) {
            TalkFault(talk, "指令超出資料範圍");
            return 1;
        }
        TalkCommand c;
        c.talk = talk;
        c.info = info;
        c.op = op;
        c.pc = pc;
        c.length = length;
        int handled = 0;
        switch (info->family) {
        case FAMILY_BLOCK:
            RunBlockCommand(c, &runBlock);
            handled = 1;
            break;
        case FAMILY_VARS: handled = RunTalkVarCommand(c); break;
        case FAMILY_FLOW: handled = RunTalkFlowCommand(c); break;
        case FAMILY_ROLES: handled = RunTalkRoleCommand(c); break;
        case FAMILY_WALKS: handled = RunTalkWalkCommand(c); break;
        case FAMILY_DIALOG: handled = RunTalkDialogCommand(c); break;
        case FAMILY_HANDOVER: handled = RunTalkHandOverCommand(c); break;
        case FAMILY_SCENE: handled = RunTalkSceneCommand(c); break;
        default: break;
        }
        if (!handled) SkipUnhandledCommand(c);
        // Recorded even when the command has just ended the talk.
        TalkPrevOpcode = op;
        // The guid test catches handlers that called EndTalk without setting c.ended; going on
        // would read a script position from an idle record.
        if (c.ended || talk->guid == TALK_NONE) return 1;
        if (MainFlags & MAINFLAG_QUIT) return 1;
        // Applied before the last test below, so a command that does not continue can close the
        // block and end the frame at once.
        if (c.stopRunBlock) runBlock = false;
        // A command that did not move (a wait, a halt, a jump onto itself)
        // yields, in a run block too, so nothing spins inside one frame.
        if (talk->pc == pc && talk->scriptOffset == offset) return 1;
        // Scripts that loop through jumps are cut off here and resume next frame at the jump
        // target.
        if (JumpsThisFrame >= kTalkJumpsPerFrame) return 1;
        if (!c.goOn && !runBlock) return 1;
    }
    return 1;
}
