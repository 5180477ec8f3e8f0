// Entering a map: the demo's start map, the clamps of LoadCity and the camera.
#include "datakit/demo_defeat.h"
#include "datakit/demo_fight.h"
#include "datakit/demo_mouse.h"
#include "datakit/demo_roles.h"
#include "datakit/demo_story.h"
#include "datakit/mapfiles.h"
#include "graphics/AntiAliasObject.h"
#include "graphics/Water.h"
#include "graphics/myact.h"
#include "map/fixture.h"
#include "map/map.h"
#include "shell/memory.h"

TEST(LoadCity, DemoStartMapPlacesHeroRolesAndObjects)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    for (const MapBox& b : MapBoxes()) ADD_FAILURE() << b.caption << ": " << b.text;
    EXPECT_EQ(CurrentMap, 1);
    EXPECT_EQ(gMap.width, 64);
    EXPECT_EQ(gMap.height, 48);
    ASSERT_NE(gMap.Pixel, nullptr);
    EXPECT_EQ(PlayerGuid, (uint32_t)datakit::kDemoHeroGuid);
    EXPECT_EQ(game.Hero().x, datakit::kDemoHeroCellX * 16);
    EXPECT_EQ(game.Hero().y, datakit::kDemoHeroCellY * 16);
    EXPECT_EQ(game.Hero().flags & 0xFFFF, 0xD100u);
    EXPECT_EQ(CompanyList[0], HeroSlot);
    EXPECT_EQ(CompanyCount, 2);   // the hero and the demo's companion
    EXPECT_EQ(MapWalkStep, 4);
    EXPECT_EQ(TileAnimPeriod, 8);
    // The hero's act was stepped once: its footprint (2 x 1) marks the grid.
    ASSERT_NE(game.Hero().act, nullptr);
    EXPECT_EQ(game.Hero().act->whWidth, 2u);
    uint32_t cell = gMap.CellGrid[datakit::kDemoHeroCellY * 64 + datakit::kDemoHeroCellX + 1];
    EXPECT_EQ(cell & (CELL_HERO | CELL_ROLE | CELL_SOLID), CELL_HERO | CELL_ROLE | CELL_SOLID);
    // Map objects (trees) come first, then the table's roles.
    int objects = 0, roles = 0;
    for (int i = 1; i < RoleCount; ++i) (RoleSlots[i].guid == 0xFFFF ? objects : roles)++;
    EXPECT_GT(objects, 0);
    EXPECT_EQ(roles, 7 + datakit::kDemoWalkerCount + datakit::kDemoMouseCornerRoles + datakit::kDemoStoryRoles +
                         datakit::kDemoBramRoles + datakit::kDemoStrangerRoles);   // with the shopkeeper
    EXPECT_EQ(RoleSlots[1].guid, 0xFFFF);
    EXPECT_STREQ(gMapState.name, "Demo");
    // The camera: hero at x 160 < 304 gives left 0.
    EXPECT_EQ(ViewRect.left, 0);
    EXPECT_EQ(ViewRect.right, 640);
    EXPECT_EQ(ViewRect.top, 0);
    EXPECT_EQ(FrameInterval, 35u);
}

TEST(LoadCity, RoleOutsideTheMapIsNotPlacedAndMovesToTheLastCell)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    uint8_t* rec = nullptr;
    for (int i = 0; i < RoleRecordCount(); ++i)
        if (RoleRecordWord(RoleRecordAt(i), ROLE_GUID) == 103) rec = RoleRecordAt(i);
    ASSERT_NE(rec, nullptr);
    SetRoleRecordWord(rec, ROLE_CELL_X, 64);   // cell x = map width
    ASSERT_EQ(LoadCity(1, 10, 10, 1, 0, 1, 0), 1);
    EXPECT_EQ(FindLiveRoleSlot(103), -1);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_CELL_X), 63);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_CELL_Y), 47);
    EXPECT_NE(FindLiveRoleSlot(100), -1);
}

TEST(LoadCity, HeroCellOutsideTheMapIsPulledInsideAndKeepsTheHeroSlot)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    struct Case {
        int x, y, cellX, cellY;
    } cases[] = {{64, 10, 63, 10}, {10, 48, 10, 47}, {70000, 70000, 63, 47}, {-3, 5, 0, 5}, {63, 47, 63, 47}};
    for (const Case& c : cases) {
        ASSERT_EQ(LoadCity(1, c.x, c.y, 1, 0, 1, 0), 1) << c.x;
        ASSERT_GT(HeroSlot, 0) << c.x;
        // The arrow keys steer the hero, not the next role of the table.
        EXPECT_EQ(game.Hero().guid, (uint16_t)datakit::kDemoHeroGuid) << c.x;
        EXPECT_EQ(game.Hero().x, c.cellX * 16) << c.x;
        EXPECT_EQ(game.Hero().y, c.cellY * 16) << c.x;
        EXPECT_EQ(CompanyList[0], HeroSlot) << c.x;
        EXPECT_EQ(HeroTrailX[31], c.cellX * 16) << c.x;
        // Every role of the map is in its own slot, each once.
        for (int guid : {100, 101, 102, 103, datakit::kDemoLanternGuid}) {
            int slot = FindLiveRoleSlot((uint16_t)guid);
            ASSERT_GT(slot, 0) << guid;
            EXPECT_NE(slot, HeroSlot) << guid;
        }
    }
}

TEST(LoadCity, UnknownMapEndsWithItsBox)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    MapBoxes().clear();
    EXPECT_EQ(LoadCity(77, 1, 1, 1, 0, 0, 0), 0);
    ASSERT_FALSE(MapBoxes().empty());
    EXPECT_EQ(MapBoxes()[0].caption, "遊戲初始");
}

TEST(Camera, CentresAndClampsToTheMap)
{
    Grid g(100, 60);
    int hero = g.Place(1, 0, 0);
    struct Case {
        int x, y, left, top, right, bottom;
    } cases[] = {
        {100, 100, 0, 0, 640, 480},
        {1590, 100, 960, 0, 1600, 480},
        {800, 500, 496, 260, 1136, 740},
        {800, 950, 496, 480, 1136, 960},
    };
    for (const Case& c : cases) {
        RoleSlots[hero].x = (uint16_t)c.x;
        RoleSlots[hero].y = (uint16_t)c.y;
        CenterCamera();
        EXPECT_EQ(ViewRect.left, c.left) << c.x;
        EXPECT_EQ(ViewRect.top, c.top) << c.y;
        EXPECT_EQ(ViewRect.right, c.right) << c.x;
        EXPECT_EQ(ViewRect.bottom, c.bottom) << c.y;
    }
    ViewRectangle r;
    GetViewRectAt(330, 250, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 10);
    // A map narrower than the view starts left of it.
    Grid small(30, 20);
    small.Place(1, 2, 2);
    CenterCamera();
    EXPECT_EQ(ViewRect.left, -160);
    EXPECT_EQ(ViewRect.right, 480);
    EXPECT_EQ(ViewRect.top, 320 - 480);
}

TEST(LoadCity, WalkingStepOfThreeWalksAtFour)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    // Rewrite the map table entry's step in the database block and enter again.
    uint32_t bytes = 0;
    const uint8_t* table = RoleSection(3, &bytes);
    ASSERT_NE(table, nullptr);
    ASSERT_GE(bytes, 14u);
    const_cast<uint8_t*>(table)[6] = 3;
    ASSERT_EQ(LoadCity(1, 10, 10, 1, 0, 1, 0), 1);
    EXPECT_EQ(MapWalkStep, 4);
}

TEST(LoadCity, DropsTheRipplesAndTheNewestPortraitOfTheMapLeft)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    WaterRipple head(1, 1, 0, 0, 1, 1);
    WaterRipple* kept = RippleHead;
    RippleHead = &head;
    ASSERT_NE(StartRipple(&head, 200, 200, 40, 60), nullptr);
    CreatePortrait(9002, 79, 100, 100 | 0x8000);
    CreatePortrait(9002, 79, 500, 100 | 0x8000);
    ASSERT_NE(PortraitList, nullptr);
    ASSERT_NE(PortraitList->next, nullptr);
    ASSERT_EQ(LoadCity(1, 10, 10, 1, 0, 1, 0), 1);
    EXPECT_EQ(head.next, nullptr);
    // Only the newest portrait goes with the role heads.
    ASSERT_NE(PortraitList, nullptr);
    EXPECT_EQ(PortraitList->x, 100);
    EXPECT_EQ(PortraitList->next, nullptr);
    while (PortraitList) PopPortrait();
    RippleHead = kept;
}

TEST(LoadCity, DemoHasEverySystemActFrom9001To9015)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    for (int n = 9001; n <= 9015; ++n) {
        ActRecord a{};
        ResetActRecord(&a);
        a.act = (uint32_t)n;
        a.qq = n == 9002 ? 79 : n == 9006 ? 20 : 0;
        a.lastQq = -1;
        a.lastDir = -1;
        EXPECT_TRUE(StepAct(&a)) << n;
    }
    // The check itself: an act the demo lacks does not step.
    ActRecord missing{};
    ResetActRecord(&missing);
    missing.act = 9016;
    missing.lastQq = -1;
    missing.lastDir = -1;
    EXPECT_FALSE(StepAct(&missing));
}

// The release's reset of the per-map marks and of the spirit sprite.
TEST(MapRelease, MarksResetAndSpiritFreed)
{
    for (int i = 0; i < kMapMarkCount; ++i) MapMarks[i] = i;
    ResetMapMarks();
    for (int32_t m : MapMarks) EXPECT_EQ(m, INT32_MAX);
    GhostSpringSprite = (uint8_t*)MEM_ALLOC(64);
    GhostSpringAct = (ActRecord*)MEM_ALLOC_ZERO(sizeof(ActRecord));
    FreeGhostSpring();
    EXPECT_EQ(GhostSpringSprite, nullptr);
    EXPECT_EQ(GhostSpringAct, nullptr);
    FreeGhostSpring();   // nothing left: still sound
    EXPECT_EQ(GhostSpringSprite, nullptr);
}
