// The demo's story corner on the map: the swimmer and the save point stand
// where they were put, and the roles that walk their paths never come next
// to them (the wanderer roams where it likes).
#include <set>
#include "datakit/demo_roles.h"
#include "datakit/demo_story.h"
#include "map/KeyCole.h"
#include "map/PicPaint.h"
#include "map/fixture.h"
#include "shell/DInput.h"
#include "shell/main.h"

TEST(DemoStoryCorner, RolesStandClearOfTheWalkers)
{
    std::memset(DInput.KeyState, 0, sizeof DInput.KeyState);
    FrameTime = 1000;
    DemoGame game;
    ASSERT_TRUE(game.Start());
    struct Placed {
        uint16_t guid;
        int x, y;
        int slot;
    };
    Placed placed[] = {{datakit::kDemoSwimmerGuid, datakit::kDemoSwimmerCellX, datakit::kDemoSwimmerCellY, 0},
                       {datakit::kDemoSavePointGuid, datakit::kDemoSavePointCellX, datakit::kDemoSavePointCellY, 0}};
    for (Placed& p : placed) {
        p.slot = SlotOf(p.guid);
        ASSERT_GT(p.slot, 0) << p.guid;
        EXPECT_EQ(RoleSlots[p.slot].x, p.x * 16) << p.guid;
        EXPECT_EQ(RoleSlots[p.slot].y, p.y * 16) << p.guid;
    }
    std::set<std::pair<int, int>> visited;
    int walkers[] = {SlotOf(datakit::kDemoPatrolGuid), SlotOf(101)};
    for (int f = 0; f < 3000; ++f) {
        FrameTime += 35;
        PollInput();
        PlayerControl();
        UpdateRoles();
        Render();
        for (int w : walkers)
            if (w > 0) visited.insert({RoleSlots[w].x >> 4, RoleSlots[w].y >> 4});
    }
    // A free cell between each walker's two-cell footprint and each role's.
    for (const Placed& p : placed)
        for (const auto& [x, y] : visited)
            EXPECT_FALSE(x <= p.x + 2 && x + 1 >= p.x - 1 && y >= p.y - 1 && y <= p.y + 1)
                << "a walker passed (" << x << ", " << y << ") by role " << p.guid;
    for (const MapBox& b : MapBoxes()) ADD_FAILURE() << b.caption << ": " << b.text;
}
