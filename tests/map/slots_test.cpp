// Role slots: look-ups, footprints, the border test and the scene-row order.
#include "map/fixture.h"

TEST(RoleSlots, HeroAliasesAlwaysFindTheHeroSlot)
{
    Grid g(20, 20);
    HeroSlot = 7;   // no role there at all
    int out = 0;
    EXPECT_EQ(FindRoleSlot(0xFFFE, &out), 1);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(FindRoleSlot(0xFFF1, &out), 1);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(FindRoleSlot(55, &out), 0);
    EXPECT_EQ(out, -1);
}

TEST(RoleSlots, RemovedRoleIsNotFoundByGuid)
{
    Grid g(20, 20);
    int a = g.Place(50, 2, 2);
    int b = g.Place(50, 5, 5);
    EXPECT_EQ(FindLiveRoleSlot(50), a);
    RoleSlots[a].flags |= ROLE_REMOVED;
    EXPECT_EQ(FindLiveRoleSlot(50), b);
    RoleSlots[b].flags |= ROLE_REMOVED;
    int out;
    EXPECT_EQ(FindRoleSlot(50, &out), 0);
}

TEST(Footprint, BitsFollowFlagsAndStayInsideTheGrid)
{
    Grid g(10, 10);
    int hero = g.Place(1, 3, 3, 2, 1, ROLE_ACTIVE | ROLE_SOLID);
    EXPECT_EQ(g.At(3, 3), CELL_ROLE | CELL_SOLID | CELL_HERO);
    EXPECT_EQ(g.At(4, 3), CELL_ROLE | CELL_SOLID | CELL_HERO);
    EXPECT_EQ(g.At(5, 3), 0u);
    int blocker = g.Place(9, 8, 8, 3, 3, ROLE_ACTIVE | ROLE_BLOCKS_PATHS);   // reaches past the edge
    EXPECT_EQ(g.At(9, 9), CELL_ROLE | CELL_PATH_BLOCK);
    g.At(3, 3) |= CELL_WALL | 7;
    ClearFootprint(hero);
    EXPECT_EQ(g.At(3, 3), CELL_WALL | 7);   // only footprint bits go
    ClearFootprint(blocker);
    EXPECT_EQ(g.At(9, 9), 0u);
}

TEST(Footprint, NorthEastMoveOfTwoByTwo)
{
    // Footprint at (4, 4)-(5, 5). Cells: the row above shifted right, the
    // column right shifted up; the cell above the left column does not count.
    struct Case {
        int x, y;
        bool blocked;
    } cases[] = {{5, 3, true}, {6, 4, true}, {6, 3, true}, {4, 3, false}, {6, 6, false}, {3, 3, false}};
    for (const Case& c : cases) {
        Grid g(12, 12);
        g.Wall(c.x, c.y);
        int b = TestFootprintBlockAt(4, 4, 2, 2, MASK_HERO_MOVE);
        EXPECT_EQ((b & BLOCK_NE) != 0, c.blocked) << c.x << "," << c.y;
    }
}

TEST(Footprint, SidesOfEveryDirection)
{
    struct Case {
        int x, y, side;
    } cases[] = {
        {4, 3, BLOCK_N | BLOCK_NW}, {4, 6, BLOCK_S | BLOCK_SW}, {3, 5, BLOCK_W | BLOCK_SW}, {6, 4, BLOCK_E | BLOCK_NE},
        {3, 3, BLOCK_NW},           {6, 6, BLOCK_SE},           {3, 6, BLOCK_SW},           {6, 3, BLOCK_NE}};
    for (const Case& c : cases) {
        Grid g(12, 12);
        g.Wall(c.x, c.y);
        int b = TestFootprintBlockAt(4, 4, 2, 2, MASK_HERO_MOVE);
        EXPECT_EQ(b, c.side) << c.x << "," << c.y;
    }
}

TEST(Footprint, EdgeOfTheMapBlocksWalkingButNotTouch)
{
    Grid g(6, 6);
    g.At(1, 0) |= CELL_HERO;
    int walk = TestFootprintBlockAt(0, 0, 1, 1, MASK_HERO_MOVE);
    EXPECT_EQ(walk & (BLOCK_N | BLOCK_W | BLOCK_NW), BLOCK_N | BLOCK_W | BLOCK_NW);
    int touch = TestFootprintBlockAt(0, 0, 1, 1, CELL_HERO);
    EXPECT_EQ(touch, BLOCK_E);
}

TEST(SceneRows, SameRowOrderByYAndGuid)
{
    Grid g(20, 20);
    // Same y: the one inserted second with the larger GUID goes first.
    int small = g.Place(10, 2, 5);
    int large = g.Place(20, 6, 5);
    InsertSceneObject(small, 0);
    InsertSceneObject(large, 0);
    RoleSlot* head = SceneRows[0][SceneRowIndex(5)];
    ASSERT_EQ(head, &RoleSlots[large]);
    EXPECT_EQ(head->next, &RoleSlots[small]);

    // A lower role (larger y) in the same row with a smaller GUID: after the head.
    int lower = g.Place(5, 8, 5);
    RoleSlots[lower].y += 4;
    InsertSceneObject(lower, 0);
    std::vector<uint16_t> order;
    for (RoleSlot* s = SceneRows[0][SceneRowIndex(5)]; s; s = s->next) order.push_back(s->guid);
    EXPECT_EQ(order, (std::vector<uint16_t>{20, 10, 5}));

    // Detaching and refiling through the GUID.
    RoleSlot* got = RefileSceneObject(10, 0, 4, 1);
    EXPECT_EQ(got, &RoleSlots[small]);
    order.clear();
    for (RoleSlot* s = SceneRows[0][SceneRowIndex(5)]; s; s = s->next) order.push_back(s->guid);
    EXPECT_EQ(order, (std::vector<uint16_t>{20, 5}));
    RoleSlots[small].y = 9 * 16;
    EXPECT_EQ(RefileSceneObject(10, 0, 0, 0), nullptr);   // not in any row now
    InsertSceneObject(small, 0);
    EXPECT_EQ(SceneRows[0][SceneRowIndex(9)], &RoleSlots[small]);
}

TEST(SceneRows, RowsOutsideTheBufferAreClamped)
{
    Grid g(10, 10);
    int far = g.Place(3, 1, 1);
    RoleSlots[far].y = 60000;   // an object far below the map
    InsertSceneObject(far, 1);
    EXPECT_EQ(SceneRows[1][SceneRowCount - 1], &RoleSlots[far]);
    RemoveSceneObject(far, 1);
    EXPECT_EQ(SceneRows[1][SceneRowCount - 1], nullptr);
    // Layer 3 is not a layer: no row of any layer gets the slot.
    InsertSceneObject(far, 3);
    for (int layer = 0; layer < 3; ++layer)
        for (int r = 0; r < SceneRowCount; ++r) EXPECT_EQ(SceneRows[layer][r], nullptr) << layer << "," << r;
    EXPECT_EQ(RoleSlots[far].next, nullptr);
    EXPECT_EQ(RefileSceneObject(3, 3, 0, 0), nullptr);
}

TEST(RoleSlots, NewRoleInitTakesShadingAndFootprint)
{
    Grid g(10, 10);
    g.At(4, 4) = CELL_LIT | 0x3000;
    int s = g.Place(40, 4, 4, 1, 1, ROLE_SHADED);   // inactive: no footprint yet
    RoleSlots[s].act = nullptr;
    RoleSlots[s].flags |= ROLE_ACTIVE | 0x00500000;
    newRoleInit(s);
    EXPECT_EQ(RoleSlots[s].flags & (ROLE_LIT | ROLE_TINT_MASK), ROLE_LIT | 0x00300000u);
    EXPECT_EQ(g.At(4, 4) & CELL_ROLE, CELL_ROLE);
}
