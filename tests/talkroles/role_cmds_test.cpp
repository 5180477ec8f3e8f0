// The talk role commands as a table: each command's operand layout (the
// command after it runs from the right place, in the same frame or the next)
// and its effect on a role on the map or on the record of one that is not.
#include <functional>
#include "map/City.h"
#include "map/Company.h"
#include "map/PathWalk.h"
#include "talk/talk_fixture.h"

namespace {

// Role 50 stands on the map, so commands on it act on its slot. Role 60 has a record but no slot,
// so the same commands must land in the record. Record 70 is the detour for 223 and 224, which
// name a record and a value index instead of a role.
constexpr uint16_t kRole = 50, kAway = 60, kValues = 70;
// The story flag that command 25 sets at the end of a script; reading it back tells whether the
// talk got past the commands under test.
constexpr int kMarkFlag = 3000;

// The members are public because the table's lambdas reach the fixture through a RoleCmdTest&, and
// C++ refuses a derived test access to protected members through a reference to its base. SetUp
// and TearDown must also stand being called repeatedly, since the table test rebuilds the fixture
// for each row.
class RoleCmdTest : public TalkTest {
public:
    using TalkTest::hero;
    int role = 0;
    void SetUp() override
    {
        TalkTest::SetUp();
        CurrentMap = 1;
        role = grid->Place(kRole, 5, 5);
        RoleSlots[role].act->act = 0;
        // The walk table is global, so a walk left by an earlier case could otherwise still move a
        // slot here.
        for (PathWalk& w : PathWalks) ClearWalkPath(&w);
        // Role 60 is only in the records; record 70 holds role value 1 = 50.
        Records({{kRole, 0, 0}, {kAway, 0, 0}, {kValues, kRole, 0}});
    }
    void TearDown() override
    {
        for (PathWalk& w : PathWalks) ClearWalkPath(&w);
        TalkTest::TearDown();
    }
    uint8_t* Rec(uint16_t guid) { return FindRoleRecord(guid); }
    // Goes by slot index, not by GUID, so it still reads the slot after a command has taken the
    // role off the map.
    RoleSlot& R() { return RoleSlots[role]; }
};

// One row of the table. The loop writes the words as a script, runs before ahead of the talk's
// first frame, and runs check once the talk has ended.
struct Case {
    const char* what;
    std::vector<uint16_t> words;   // the commands under test
    bool continues;                // the command after them runs in the same frame
    // May be null; the loop tests it. The check below is called untested, so a row without one
    // would throw.
    std::function<void(RoleCmdTest&)> before;
    std::function<void(RoleCmdTest&)> check;
};

}   // namespace

TEST_F(RoleCmdTest, CommandsTable)
{
    // The 102 rows compare the whole flag word, so a stray bit fails them too. Switching off
    // starts from active | 0x60 and must leave active | 0x20: 0x40 goes and 0x20 survives.
    const uint32_t kActive = ROLE_ACTIVE;
    std::vector<Case> cases = {
        {"10 qq", {10, kRole, 8}, true, nullptr, [](RoleCmdTest& t) { EXPECT_EQ(t.R().act->qq, 8); }},
        {"11 dir",
         {11, kRole, 3},
         true,
         nullptr,
         [](RoleCmdTest& t) {
             EXPECT_EQ(t.R().act->dir, 3);
             EXPECT_TRUE(t.R().flags & ROLE_IDLE_ANIM);
         }},
        {"45 act",
         {45, kRole, 0},
         true,
         [](RoleCmdTest& t) { t.R().act->act = 77; },
         [](RoleCmdTest& t) {
             // The row put 77 here first, so the 0 comes from the command and not from SetUp.
             EXPECT_EQ(t.R().act->act, 0u);
             EXPECT_TRUE(t.R().flags & ROLE_IDLE_ANIM);
         }},
        {"223 qq by role value",
         {223, kValues, 1, 9},
         true,
         nullptr,
         [](RoleCmdTest& t) { EXPECT_EQ(t.R().act->qq, 9); }},
        {"224 dir by role value",
         {224, kValues, 1, 6},
         true,
         nullptr,
         [](RoleCmdTest& t) { EXPECT_EQ(t.R().act->dir, 6); }},
        {"228 qq by variable",
         {228, 3, 12},
         true,
         [](RoleCmdTest&) { TalkVars[3] = kRole; },
         [](RoleCmdTest& t) { EXPECT_EQ(t.R().act->qq, 12); }},
        {"10 off the map",
         {10, kAway, 9},
         true,
         nullptr,
         [](RoleCmdTest& t) {
             EXPECT_EQ(RoleRecordWord(t.Rec(kAway), ROLE_QQ), 9);
             // An exact compare: 0x1000 must be the sole bit in the record's flag word after a qq
             // change. The 174 row expects 0x4000 there instead.
             EXPECT_EQ(RoleRecordWord(t.Rec(kAway), ROLE_FLAGS), 0x1000);
         }},
        {"44 speed", {44, kRole, 5}, true, nullptr, [](RoleCmdTest& t) { EXPECT_EQ(t.R().act->delayOverride, 5); }},
        {"77 set speed",
         {77, kRole, 3},
         true,
         nullptr,
         [](RoleCmdTest& t) { EXPECT_EQ(t.R().act->delayOverride, 0x8003); }},
        {"78 speed 0",
         {78, kRole},
         true,
         [](RoleCmdTest& t) { t.R().act->delayOverride = 0x8004; },
         [](RoleCmdTest& t) { EXPECT_EQ(t.R().act->delayOverride, 0); }},
        {"47 saved qq back",
         {47, kRole},
         true,
         [](RoleCmdTest& t) { t.R().act->savedQq = 52; },
         [](RoleCmdTest& t) {
             EXPECT_EQ(t.R().act->qq, 52);
             // Restoring uses the saved value up: 52 moves to qq and -1 stands for nothing saved.
             // Command 48 treats the direction the same way.
             EXPECT_EQ(t.R().act->savedQq, -1);
         }},
        {"48 saved dir back",
         {48, kRole},
         true,
         [](RoleCmdTest& t) { t.R().act->savedDir = 7; },
         [](RoleCmdTest& t) {
             EXPECT_EQ(t.R().act->dir, 7);
             EXPECT_EQ(t.R().act->savedDir, -1);
         }},
        {"120 qq only",
         {120, kRole, 0xFFFF, 4, 0xFFFF},
         true,
         nullptr,
         [](RoleCmdTest& t) {
             EXPECT_EQ(t.R().act->qq, 4);
             // Of the three operands after the GUID only the 4 is stored. 0xFFFF means leave
             // alone, so dir reads 1 and not 0xFFFF.
             EXPECT_EQ(t.R().act->dir, 1);
         }},
        {"76 turns to face the leader",
         {76, kRole, 0xFFF1},
         true,
         nullptr,
         [](RoleCmdTest& t) {
             // Operand 0xFFF1 names the leader. He is at (2, 2) and the role at (5, 5), so he lies
             // 3 cells up and 3 left, which is the diagonal 4.
             EXPECT_EQ(t.R().act->dir, 4);   // the leader stands north-west of it
             EXPECT_EQ(t.R().act->qq, 0);
             // Checked after the talk has ended, so the hold taken by 76 outlasts the script
             // unless a command releases it.
             EXPECT_TRUE(t.R().flags & ROLE_IN_TALK);
         }},
        {"43 stops the leader",
         {43},
         true,
         [](RoleCmdTest& t) { RoleSlots[t.hero].act->qq = 8; },
         [](RoleCmdTest& t) { EXPECT_EQ(RoleSlots[t.hero].act->qq, 0); }},
        {"42", {42}, true, nullptr, [](RoleCmdTest&) {}},
        {"102 on",
         {102, kRole, 1},
         true,
         nullptr,
         [kActive](RoleCmdTest& t) { EXPECT_EQ(t.R().flags, kActive | 0x40u); }},
        {"102 off",
         {102, kRole, 0},
         true,
         [](RoleCmdTest& t) { t.R().flags |= 0x60; },
         [kActive](RoleCmdTest& t) { EXPECT_EQ(t.R().flags, kActive | 0x20u); }},
        {"174 off the map",
         {174, kAway, 1},
         true,
         nullptr,
         [](RoleCmdTest& t) { EXPECT_EQ(RoleRecordWord(t.Rec(kAway), ROLE_FLAGS), 0x4000); }},
        {"178 walks through", {178, kRole}, true, nullptr, [](RoleCmdTest& t) { EXPECT_TRUE(t.R().flags & 0x40000); }},
        {"69 hides", {69, kRole}, false, nullptr, [](RoleCmdTest& t) { EXPECT_TRUE(t.R().flags & ROLE_HIDDEN); }},
        {"68 shows",
         {68, kRole},
         false,
         [](RoleCmdTest& t) { t.R().flags |= ROLE_HIDDEN; },
         [](RoleCmdTest& t) { EXPECT_FALSE(t.R().flags & ROLE_HIDDEN); }},
        {"55 layer 1",
         {55, kRole},
         false,
         nullptr,
         [](RoleCmdTest& t) { EXPECT_EQ(t.R().flags & ROLE_LAYER_MASK, 1u); }},
        {"212 hides the company",
         {212},
         true,
         [](RoleCmdTest& t) { t.R().flags |= ROLE_FOLLOWER; },
         [](RoleCmdTest& t) {
             EXPECT_TRUE(t.R().flags & ROLE_HIDDEN);
             EXPECT_FALSE(RoleSlots[t.hero].flags & ROLE_HIDDEN);
         }},
        {"38 leaves the map with its walks",
         {38, kRole},
         true,
         [](RoleCmdTest& t) { ASSERT_EQ(StartPathWalk(t.role, 9, 5), 1); },
         [](RoleCmdTest& t) {
             EXPECT_FALSE(t.R().flags & ROLE_ACTIVE);
             // The row started a walk to (9, 5). It has to go with the role, and so does the
             // occupied mark on cell (5, 5), or the empty cell would still read as taken.
             EXPECT_EQ(FindRoleWalk(t.role), nullptr);
             EXPECT_EQ(gMap.CellGrid[5 * gMap.width + 5] & CELL_ROLE, 0u);
         }},
        {"38 then 39: back, nothing saved",
         {38, kRole, 39, kRole},
         true,
         [](RoleCmdTest& t) { t.R().act->savedQq = t.R().act->savedDir = 2; },
         [](RoleCmdTest& t) {
             EXPECT_TRUE(t.R().flags & ROLE_ACTIVE);
             // The row saved 2 in both fields before the role left; coming back must not bring
             // those values along.
             EXPECT_EQ(t.R().act->savedQq, -1);
             EXPECT_EQ(t.R().act->savedDir, -1);
         }},
        {"215 taken off to respawn",
         {215, kRole},
         true,
         nullptr,
         [](RoleCmdTest& t) {
             EXPECT_FALSE(t.R().flags & ROLE_ACTIVE);
             // Like 38 it clears the active flag, but the counter has to be set as well.
             EXPECT_EQ(t.R().respawnCounter, 128);
         }},
        {"100 talk number", {100, kRole, 7}, true, nullptr, [](RoleCmdTest& t) { EXPECT_EQ(t.R().talkNumber, 7); }},
        {"100 off the map",
         {100, kAway, 7},
         true,
         nullptr,
         [](RoleCmdTest& t) { EXPECT_EQ(RoleRecordWord(t.Rec(kAway), ROLE_TALK), 7); }},
        {"28 path",
         {28, kRole, 3},
         false,
         [](RoleCmdTest& t) { t.R().pathPosition = 9; },
         [](RoleCmdTest& t) {
             EXPECT_EQ(t.R().pathNumber, 3);
             // The row left the position at 9; a new path has to begin at its start.
             EXPECT_EQ(t.R().pathPosition, 0u);
             EXPECT_TRUE(t.R().flags & ROLE_IDLE_ANIM);
         }},
        {"71 icon act 2",
         {71, kRole, 2},
         false,
         nullptr,
         [](RoleCmdTest& t) { EXPECT_EQ(t.R().overlayAct, &AttachedActs[2]); }},
        {"71 past the table",
         {71, kRole, kAttachedActs},
         false,
         nullptr,
         [](RoleCmdTest& t) { EXPECT_EQ(t.R().overlayAct, nullptr); }},
        {"72 no icon",
         {72, kRole},
         false,
         [](RoleCmdTest& t) { t.R().overlayAct = &AttachedActs[0]; },
         [](RoleCmdTest& t) { EXPECT_EQ(t.R().overlayAct, nullptr); }},
        {"206 new leader",
         {206, kRole},
         true,
         nullptr,
         [](RoleCmdTest& t) {
             // The leader is kept both as a slot and as a GUID, and the command must switch the
             // two together.
             EXPECT_EQ(HeroSlot, t.role);
             EXPECT_EQ(PlayerGuid, kRole);
         }},
        {"62 another map: the record only",
         {62, kAway, 2, 0, 11, 12, 0, 0, 1},
         true,
         nullptr,
         [](RoleCmdTest& t) {
             EXPECT_EQ(RoleRecordWord(t.Rec(kAway), ROLE_MAP), 2);
             EXPECT_EQ(RoleRecordWord(t.Rec(kAway), ROLE_CELL_X), 11);
             EXPECT_EQ(RoleRecordWord(t.Rec(kAway), ROLE_CELL_Y), 12);
             // The map operand is 2 while CurrentMap is 1, so the cell (11, 12) goes into the
             // record and no slot is made.
             EXPECT_EQ(FindLiveRoleSlot(kAway), -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp before this body, so the old fixture is torn down
        // first. The framework's own final TearDown then pairs with the last SetUp here.
        TearDown();
        SetUp();
        TalkScript s;
        for (uint16_t w : c.words) s.w(w);
        // The mark doubles as the operand check: if a command took one word too many or too few,
        // 25 would not be read as a command and the flag would stay clear.
        s.op(25).w(kMarkFlag).end();
        WriteScript(s);
        if (c.before) c.before(*this);
        Request(1, TALK_NO_ROLE);
        Frames(1);
        // After one frame the flag is up only if the command let the script run on. Command 10
        // does; command 69 ends the frame, so its mark comes in the next one.
        EXPECT_EQ(CheckFlag(kMarkFlag) != 0, c.continues);
        Frames(1);
        EXPECT_TRUE(CheckFlag(kMarkFlag));
        EXPECT_FALSE(Running());
        c.check(*this);
    }
}

// A run of act changes on one role steps its act once, after the last of
// them; changes of two roles step both.
TEST_F(RoleCmdTest, ActChangesOfOneRoleStepOnce)
{
    int other = grid->Place(51, 9, 9);
    RoleSlots[other].act->act = 0;
    // In the third run 223 finds role 50 through record 70 and 10 names it directly. They must
    // count as the same role, hence one box.
    struct Run {
        std::vector<uint16_t> words;
        size_t boxes;
    } runs[] = {
        {{10, kRole, 8, 11, kRole, 2, 45, kRole, 9999}, 1},
        {{10, kRole, 8, 11, 51, 2}, 2},
        {{223, kValues, 1, 8, 10, kRole, 3}, 1},
    };
    for (const Run& r : runs) {
        // Every step of an act that cannot be loaded shows one box.
        R().act->act = 9999;
        // The fixture is not rebuilt between runs, so both acts are made unloadable again each
        // time.
        RoleSlots[other].act->act = 9999;
        MapBoxes().clear();
        TalkScript s;
        for (uint16_t w : r.words) s.w(w);
        s.end();
        WriteScript(s);
        Request(1, TALK_NO_ROLE);
        Frames(1);
        // Counted by caption prefix, so boxes raised for other reasons do not disturb the number.
        size_t actBoxes = 0;
        for (const MapBox& b : MapBoxes())
            if (b.caption.rfind("Act Err(Talk:Chang", 0) == 0) ++actBoxes;
        EXPECT_EQ(actBoxes, r.boxes) << r.words.size();
    }
}

// Placing a role (62): on the current map at the leader's cell, shown at
// once; over its old slot when it is already there; a GUID without a record
// is reported.
TEST_F(RoleCmdTest, PlacingOnTheCurrentMap)
{
    SetRoleRecordWord(Rec(kAway), ROLE_FLAGS, ROLE_ACTIVE);
    // Placing over a slot frees its act, so this one is the program's own.
    ActRecord* own = (ActRecord*)MEM_ALLOC_ZERO(sizeof(ActRecord));
    *own = *R().act;
    R().act = own;
    int before = RoleCount;
    TalkScript s;
    // 0xFFFF as the map stands for the current one, and as the cell for the leader's.
    s.op(62).w(kAway).w(0xFFFF).w(0).w(0xFFFF).w(0xFFFF).w(0).w(0).w(1);
    s.op(62).w(kRole).w(0xFFFF).w(0).w(20).w(21).w(0).w(0).w(2);
    s.op(62).w(999).w(0xFFFF).w(0).w(1).w(1).w(0).w(0).w(0);
    s.end();
    WriteScript(s);
    Request(1, TALK_NO_ROLE);
    Frames(1);
    EXPECT_FALSE(Running());
    int placed = FindLiveRoleSlot(kAway);
    ASSERT_GT(placed, 0);
    // Three placements add one slot: role 60 gets a new one, role 50 reuses its own and 999 gets
    // none.
    EXPECT_EQ(RoleCount, before + 1);
    const RoleSlot& p = RoleSlots[placed];
    EXPECT_EQ(p.x, RoleSlots[hero].x);
    EXPECT_EQ(p.y, RoleSlots[hero].y);
    EXPECT_TRUE(p.flags & ROLE_ACTIVE);
    ASSERT_NE(p.act, nullptr);
    EXPECT_EQ(p.act->dir, 1);
    // The record holds the real map number, 1, not the 0xFFFF of the operand.
    EXPECT_EQ(RoleRecordWord(Rec(kAway), ROLE_MAP), 1);
    // Role 50 stood on the map: the same slot, now at (20, 21), its old flags kept.
    EXPECT_EQ(FindLiveRoleSlot(kRole), role);
    EXPECT_EQ(R().x, 20 * 16);
    EXPECT_EQ(R().y, 21 * 16);
    EXPECT_TRUE(R().flags & ROLE_ACTIVE);
    // Moving role 50 to (20, 21), pixel (320, 336), must also release its old cell (5, 5).
    EXPECT_EQ(gMap.CellGrid[5 * gMap.width + 5] & CELL_ROLE, 0u);
    ASSERT_EQ(BoxesCaptioned("!!! 警告 !!!").size(), 1u);
    // Slots made here own their acts.
    for (int slot : {placed, role}) {
        MEM_FREE(RoleSlots[slot].act);
        // Cleared so that the slot does not carry a pointer to freed memory into TearDown.
        RoleSlots[slot].act = nullptr;
    }
}

// The leader's hold (bit 15 of the talk state): 42 frees it, 43 takes it
// again, the count of waiting boxes is kept.
TEST_F(RoleCmdTest, LeaderHold)
{
    for (uint16_t op : {42, 43}) {
        TalkScript s;
        // 158 keeps the talk from ending, so the state is read while the talk still runs.
        s.op(op).op(158);
        WriteScript(s);
        Request(1, TALK_NO_ROLE);
        Frames(1);
        // Sets a box count of 3 by hand in the low bits; the next frame must leave it beside the
        // hold bit.
        TalkState |= 3;
        Frames(1);
        EXPECT_EQ(TalkState & TALK_STATE_HELD, op == 43 ? TALK_STATE_HELD : 0u) << op;
        EXPECT_EQ(TalkState & TALK_STATE_COUNT, 3u) << op;
        // Without this the run for 43 would start with the count left by the run for 42.
        TalkState = 0;
    }
}
