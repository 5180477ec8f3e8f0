// Talk-driven walks: a role walked by a talk around a wall to a target and
// turned to face the leader, the walk operations one by one, group walks and
// gathering the company.
#include "map/City.h"
#include "map/Company.h"
#include "map/PathWalk.h"
#include "talk/talk_fixture.h"

namespace {

constexpr uint16_t kRole = 50;
constexpr int kMarkFlag = 3000;

class WalkTest : public TalkTest {
protected:
    int role = 0;
    void SetUp() override
    {
        TalkTest::SetUp();
        CurrentMap = 1;
        ViewRect = {0, 0, 640, 480};
        SceneFlags = 0;
        CompanyCount = 1;
        role = grid->Place(kRole, 5, 5);
        for (PathWalk& w : PathWalks) ClearWalkPath(&w);
    }
    void TearDown() override
    {
        for (PathWalk& w : PathWalks) ClearWalkPath(&w);
        CompanyCount = 1;
        TalkTest::TearDown();
    }
    RoleSlot& R() { return RoleSlots[role]; }
    // One map frame of the talk and the moves.
    void Frame()
    {
        TalkStep(&TalkContext);
        PathMove();
    }
    bool OnWall(const RoleSlot& s) { return gMap.CellGrid[(size_t)(s.y >> 4) * gMap.width + (s.x >> 4)] & CELL_WALL; }
};

}   // namespace

// A talk walks a role around a wall to the cell beside the leader, turns it
// to face him and goes on once it is there.
TEST_F(WalkTest, TalkWalksARoleToTheLeaderAndTurnsIt)
{
    // The leader at (12, 5); a wall across column 8 from row 1 to row 9.
    ClearFootprint(hero);
    RoleSlots[hero].x = 12 * 16;
    RoleSlots[hero].y = 5 * 16;
    SetSlotCellFromPosition(RoleSlots[hero]);
    SetFootprint(hero);
    for (int y = 1; y <= 9; ++y) grid->Wall(8, y);
    TalkScript s;
    s.op(20).w(1).w(kRole).w(11).w(0xFFFF);   // to column 11 of the leader's row
    s.op(76).w(kRole).w(0xFFF1);
    s.op(19);   // every held role goes free
    s.op(25).w(kMarkFlag).end();
    WriteScript(s);
    Request(1, TALK_NO_ROLE);
    int frames = 0;
    for (; frames < 400 && !CheckFlag(kMarkFlag); ++frames) {
        Frame();
        if (RoleOnCell(R())) {
            ASSERT_FALSE(OnWall(R())) << frames;
        }
    }
    EXPECT_TRUE(CheckFlag(kMarkFlag));
    EXPECT_GT(frames, 20);   // walked, not put there
    EXPECT_EQ(R().x, 11 * 16);
    EXPECT_EQ(R().y, 5 * 16);
    EXPECT_EQ(R().act->dir, 3);   // east, toward the leader
    EXPECT_FALSE(Running());
    EXPECT_FALSE(R().flags & ROLE_IN_TALK);
    EXPECT_EQ(FindRoleWalk(role), nullptr);
    EXPECT_TRUE(TalkBoxes().empty());
}

// Walk commands one frame at a time: 12 starts the walk (held, waiting for
// its first step), 13 takes a step, the move step carries it a cell, and at
// the end of the route StepRoleWalk reports the arrival.
TEST_F(WalkTest, StepByStep)
{
    TalkScript s;
    s.op(12).w(kRole).w(7).w(5);
    s.label("step").op(13).w(kRole).jump("step");
    WriteScript(s);
    Request(1, TALK_NO_ROLE);
    TalkStep(&TalkContext);
    PathWalk* w = FindRoleWalk(role);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->kind & 15, 2);
    EXPECT_TRUE(R().flags & ROLE_IN_TALK);
    EXPECT_TRUE(R().flags & ROLE_TALK_WALK);   // 13 ran in the same frame
    EXPECT_EQ(w->dx, 4);
    for (int f = 0; f < 40 && !(R().flags & ROLE_ARRIVED); ++f) Frame();
    EXPECT_EQ(R().x, 7 * 16);
    EXPECT_EQ(R().y, 5 * 16);
    EXPECT_TRUE(R().flags & ROLE_ARRIVED);
    EXPECT_EQ(StepRoleWalk(role), 2);
    EXPECT_FALSE(R().flags & ROLE_TALK_WALK);
    EXPECT_TRUE(TalkBoxes().empty());
}

// The four walk operations on their own.
TEST_F(WalkTest, WalkOperations)
{
    // No route (the target cell is blocked): put on the target at once, arrived for the talk.
    grid->Wall(20, 10);
    EXPECT_EQ(WalkRoleTo(role, 20 * 16, 10 * 16, 0, -1, -1, -1), 1);
    EXPECT_EQ(R().x, 20 * 16);
    EXPECT_EQ(R().y, 10 * 16);
    EXPECT_EQ(StepRoleWalk(role), 2);
    EXPECT_TRUE(BoxesCaptioned("對話系統(iMove)").empty());
    EXPECT_EQ(FinishRoleWalk(role), 1);
    EXPECT_EQ(FindRoleWalk(role), nullptr);

    // Far off the view it jumps cell by cell until it is near enough, then walks.
    ViewRect = {0, 0, 100, 100};
    ClearFootprint(role);
    R().x = 35 * 16;
    R().y = 5 * 16;
    SetSlotCellFromPosition(R());
    EXPECT_EQ(WalkRoleTo(role, 5 * 16, 5 * 16, 0, -1, -1, -1), 1);
    EXPECT_EQ(R().x, 16 * 16);
    EXPECT_EQ(R().y, 5 * 16);
    EXPECT_EQ(R().act->dir, 2);   // facing west, its next step
    ViewRect = {0, 0, 640, 480};

    // A route that ends away from its destination is reported and counts as arrived.
    PathWalk* w = FindRoleWalk(role);
    ASSERT_NE(w, nullptr);
    w->step = 0x8000;
    w->dirs[0] = 255;
    EXPECT_EQ(StepRoleWalk(role), 2);
    EXPECT_EQ(BoxesCaptioned("對話系統(iMove)").size(), 1u);
    FreeRoleWalks(role);

    // A role of a path walk, taken over by the talk, walks on to its own
    // destination when the talk lets it go.
    ClearFootprint(role);
    R().x = 5 * 16;
    R().y = 5 * 16;
    SetSlotCellFromPosition(R());
    ASSERT_EQ(StartPathWalk(role, 5, 12), 1);
    EXPECT_EQ(WalkRoleTo(role, 9 * 16, 5 * 16, 0, -1, -1, -1), 1);
    w = FindRoleWalk(role);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->kind & 15, 2);
    EXPECT_EQ(FinishRoleWalk(role), 1);
    EXPECT_EQ(w->kind & 15, 1);
    EXPECT_EQ(w->targetX, 5 * 16);
    EXPECT_EQ(w->targetY, 12 * 16);
    FreeRoleWalks(role);

    // Halted between cells: back on the cell it came from, held.
    R().flags &= ~ROLE_IN_TALK;
    ASSERT_EQ(StartPathWalk(role, 9, 5), 1);
    R().x = (uint16_t)(5 * 16 + 6);
    EXPECT_EQ(HaltRole(role), 1);
    EXPECT_EQ(R().x, 5 * 16);
    EXPECT_TRUE(R().flags & ROLE_IN_TALK);
    w = FindRoleWalk(role);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->talk[0], role);
    EXPECT_TRUE(w->step & 0x8000);

    // Bad slots and targets off the map change nothing.
    EXPECT_EQ(WalkRoleTo(0, 16, 16, 0, -1, -1, -1), 0);
    EXPECT_EQ(WalkRoleTo(5000, 16, 16, 0, -1, -1, -1), 0);
    EXPECT_EQ(WalkRoleTo(role, -16, 16, 0, -1, -1, -1), 0);
    EXPECT_EQ(WalkRoleTo(role, 16 * 40, 16, 1, -1, -1, -1), 0);
    EXPECT_EQ(R().x, 5 * 16);
    EXPECT_EQ(StepRoleWalk(-1), 0);
    EXPECT_EQ(HaltRole(kRoleSlotCount), 1);
}

// 12 on a role between cells first snaps it back along its step, then walks it.
TEST_F(WalkTest, WalkFromBetweenCellsSnapsFirst)
{
    ASSERT_EQ(StartPathWalk(role, 9, 5), 1);
    R().x = (uint16_t)(5 * 16 + 8);
    TalkScript s;
    s.op(12).w(kRole).w(5).w(8).op(158);   // the talk stays, so its walks do
    WriteScript(s);
    Request(1, TALK_NO_ROLE);
    TalkStep(&TalkContext);
    EXPECT_EQ(R().x, 5 * 16);
    EXPECT_EQ(R().y, 5 * 16);
    PathWalk* w = FindRoleWalk(role);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->targetY, 8 * 16);
    EXPECT_EQ(CurrentWalkDir(*w), 1);   // south
}

// Placing (40) the leader: it stands at the target, free; 232 moves by offsets;
// an off-map role's record gets the cell.
TEST_F(WalkTest, PlacingCommands)
{
    Records({{kRole, 0, 0}, {60, 0, 0}});
    TalkScript s;
    s.op(40).w(0xFFF1).w(9).w(9);
    s.op(232).w(kRole).w(2).w(0xFFFF);
    s.op(40).w(60).w(3).w(4);
    s.op(25).w(kMarkFlag).end();
    WriteScript(s);
    Request(1, TALK_NO_ROLE);
    TalkStep(&TalkContext);
    EXPECT_TRUE(CheckFlag(kMarkFlag));
    const RoleSlot& h = RoleSlots[hero];
    EXPECT_EQ(h.x, 9 * 16);
    EXPECT_EQ(h.y, 9 * 16);
    EXPECT_FALSE(h.flags & ROLE_IN_TALK);
    EXPECT_EQ(FindRoleWalk(hero), nullptr);
    EXPECT_EQ(R().x, 7 * 16);
    EXPECT_EQ(R().y, 4 * 16);
    EXPECT_EQ(RoleRecordWord(FindRoleRecord(60), ROLE_CELL_X), 3);
    EXPECT_EQ(RoleRecordWord(FindRoleRecord(60), ROLE_CELL_Y), 4);
}

// Group walks: a role not on the map and one marked arrived count as arrived
// at once; cx = -1 is the leader's column; the control word's progress bits
// are cleared when the walk is over.
TEST_F(WalkTest, GroupWalk)
{
    int other = grid->Place(51, 20, 20);
    RoleSlots[other].flags |= ROLE_ARRIVED;
    TalkScript s;
    s.op(20).w(3).w(kRole).w(0xFFFF).w(9).w(51).w(25).w(25).w(777).w(1).w(1);
    s.op(25).w(kMarkFlag).end();
    WriteScript(s);
    Request(1, TALK_NO_ROLE);
    TalkStep(&TalkContext);
    EXPECT_FALSE(CheckFlag(kMarkFlag));
    // Role 51 was walked too (the arrived mark goes with a new walk).
    EXPECT_NE(FindRoleWalk(other), nullptr);
    RoleSlots[other].flags |= ROLE_ARRIVED;
    EXPECT_EQ(TalkWindow[2] | TalkWindow[3] << 8, 0x4003);
    int frames = 0;
    for (; frames < 200 && !CheckFlag(kMarkFlag); ++frames) Frame();
    EXPECT_TRUE(CheckFlag(kMarkFlag));
    EXPECT_EQ(R().x, RoleSlots[hero].x);
    EXPECT_EQ(R().y, 9 * 16);
    EXPECT_EQ(RoleSlots[other].x, 20 * 16);   // counted as arrived without moving
}

// Gathering with an empty company ends on its second run; with a follower,
// once the follower stands on the leader.
TEST_F(WalkTest, GatheringTheCompany)
{
    TalkScript s;
    s.op(177).op(25).w(kMarkFlag).end();
    WriteScript(s);
    Request(1, TALK_NO_ROLE);
    TalkStep(&TalkContext);
    EXPECT_FALSE(CheckFlag(kMarkFlag));
    EXPECT_EQ(HeroTrailX[31], RoleSlots[hero].x);
    TalkStep(&TalkContext);
    TalkStep(&TalkContext);
    EXPECT_TRUE(CheckFlag(kMarkFlag));

    ClearFlag(kMarkFlag);
    CompanyList[0] = hero;
    BeginScriptedWalk(role);
    ASSERT_EQ(CompanyCount, 2);
    Request(1, TALK_NO_ROLE);
    TalkStep(&TalkContext);
    EXPECT_TRUE(R().flags & ROLE_FAST_WALK);
    EXPECT_EQ(R().act->delayOverride, 0x8000);
    TalkStep(&TalkContext);
    EXPECT_FALSE(CheckFlag(kMarkFlag));
    ClearFootprint(role);
    R().x = RoleSlots[hero].x;
    R().y = RoleSlots[hero].y;
    TalkStep(&TalkContext);
    EXPECT_FALSE(R().flags & ROLE_FAST_WALK);
    EXPECT_EQ(R().act->delayOverride, 0);
    TalkStep(&TalkContext);
    EXPECT_TRUE(CheckFlag(kMarkFlag));
}
