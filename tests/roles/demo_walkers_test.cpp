// The demo's roles in motion over a few hundred frames: the companion trails
// the hero, the walkers keep to their scripts and never stand on a wall.
#include "datakit/demo_roles.h"
#include "roles.h"
#include "shell/DInput.h"
#include "shell/main.h"

namespace {

constexpr int SC_RIGHT = 205;

void Frame()
{
    FrameTime += 35;
    PollInput();
    PlayerControl();
    UpdateRoles();
    Render();
}

}   // namespace

TEST(DemoWalkers, CompanionTrailsTheHeroAndWalkersFollowTheirScripts)
{
    std::memset(DInput.KeyState, 0, sizeof DInput.KeyState);
    FrameTime = 1000;
    DemoGame game;
    ASSERT_TRUE(game.Start());
    int companion = SlotOf(datakit::kDemoCompanionGuid);
    int patrol = SlotOf(datakit::kDemoPatrolGuid);
    int wanderer = SlotOf(datakit::kDemoWandererGuid);
    ASSERT_GT(companion, 0);
    ASSERT_GT(patrol, 0);
    ASSERT_GT(wanderer, 0);
    EXPECT_EQ(CompanyList[1], companion);
    int patrolStartX = RoleSlots[patrol].x;
    int wandererMoves = 0;
    for (int f = 0; f < 200; ++f) {
        int wx = RoleSlots[wanderer].x, wy = RoleSlots[wanderer].y;
        Frame();
        if (RoleSlots[wanderer].x != wx || RoleSlots[wanderer].y != wy) ++wandererMoves;
        for (int slot : {patrol, wanderer})
            if (RoleOnCell(RoleSlots[slot])) {
                ASSERT_FALSE(OnWall(RoleSlots[slot])) << "frame " << f << " slot " << slot;
            }
    }
    // The companion came in from off screen onto the hero's trail.
    EXPECT_EQ(RoleSlots[companion].x, HeroTrailX[2]);
    EXPECT_EQ(RoleSlots[companion].y, HeroTrailY[2]);
    EXPECT_GT(RoleSlots[patrol].x, patrolStartX);   // on its way east of the pond
    EXPECT_GT(wandererMoves, 0);

    // The hero walks east; the companion keeps two trail positions behind.
    std::memset(DInput.KeyState, 0, sizeof DInput.KeyState);
    DInput.KeyState[SC_RIGHT] = 0x80;
    for (int f = 0; f < 24; ++f) Frame();
    DInput.KeyState[SC_RIGHT] = 0;
    for (int f = 0; f < 60; ++f) Frame();
    EXPECT_GT(game.Hero().x, datakit::kDemoHeroCellX * 16 + 32);
    EXPECT_EQ(RoleSlots[companion].x, HeroTrailX[2]);
    EXPECT_EQ(RoleSlots[companion].y, HeroTrailY[2]);
    EXPECT_LT(RoleSlots[companion].x, game.Hero().x);
    for (const MapBox& b : MapBoxes()) ADD_FAILURE() << b.caption << ": " << b.text;
}

TEST(DemoWalkers, LeavingAndEnteringKeepsTheRolesWhereTheyWere)
{
    std::memset(DInput.KeyState, 0, sizeof DInput.KeyState);
    FrameTime = 1000;
    DemoGame game;
    ASSERT_TRUE(game.Start());
    for (int f = 0; f < 150; ++f) Frame();
    int patrol = SlotOf(datakit::kDemoPatrolGuid);
    ASSERT_GT(patrol, 0);
    RoleSlot before = RoleSlots[patrol];
    const PathWalk* walk = FindRoleWalk(patrol);
    bool waiting = PathScriptWord(before.pathNumber, before.pathPosition) == 8 && walk;
    int wantX = waiting ? walk->targetX : before.x & ~15, wantY = waiting ? walk->targetY : before.y & ~15;
    // The hero enters the map again elsewhere: the roles are written back and placed anew.
    ASSERT_EQ(LoadCity(1, 15, 15, 1, 0, 1, 1), 1);
    IdleTalk();
    patrol = SlotOf(datakit::kDemoPatrolGuid);
    int companion = SlotOf(datakit::kDemoCompanionGuid);
    ASSERT_GT(patrol, 0);
    ASSERT_GT(companion, 0);
    EXPECT_EQ(RoleSlots[patrol].x, wantX);
    EXPECT_EQ(RoleSlots[patrol].y, wantY);
    EXPECT_EQ(RoleSlots[patrol].pathPosition, before.pathPosition + (waiting ? 1u : 0u));
    // The companion arrives with the hero and is in the company again.
    EXPECT_EQ(RoleSlots[companion].x, 15 * 16);
    EXPECT_EQ(RoleSlots[companion].y, 15 * 16);
    EXPECT_EQ(CompanyList[1], companion);
    EXPECT_EQ(CompanyCount, 2);
    for (const MapBox& b : MapBoxes()) ADD_FAILURE() << b.caption << ": " << b.text;
}
