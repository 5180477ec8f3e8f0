// Scene drawing: the demo's golden frame, tile animation, shadows and the
// ground under an unaligned view.
#include <cstdio>
#include "graphics/Water.h"
#include "map/fixture.h"
#include "platform/display.h"

namespace {

// The golden frame of the demo map after three still frames.
constexpr uint64_t kDemoGolden = 4571512996670681263ull;   // the demo map rains; the shopkeeper stands

}   // namespace

TEST(Render, DemoGoldenFrame)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    for (int i = 0; i < 3; ++i) Render();
    for (const MapBox& b : MapBoxes()) ADD_FAILURE() << b.caption << ": " << b.text;
    uint64_t h = HashFrame(game.frame);
    if (h != kDemoGolden) {
        std::string png = WritePng(game.frame, "mapscene-golden-" + std::to_string(h));
        ADD_FAILURE() << "frame hash " << h << " differs; picture: " << png;
    }
}

TEST(Render, TileAnimationRunsBackAndForth)
{
    Grid g(4, 4);
    gMapState.frames = 3;
    gMapState.frame = 0;
    TileAnimPeriod = 1;
    TileAnimStep = 1;
    TileAnimCounter = 0;
    std::vector<int> seen;
    for (int i = 0; i < 8; ++i) {
        StepTileAnimation();
        seen.push_back((int)gMapState.frame);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1, 0, 1, 2, 1, 0}));
    EXPECT_EQ(TileOffset, 0);
    gMapState.frames = 1;
    StepTileAnimation();
    EXPECT_EQ(gMapState.frame, 0u);
    gMapState = MapState{};
}

TEST(Render, ShadowStylesShearAndSquash)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    Render();
    const RoleSlot& hero = game.Hero();
    ASSERT_NE(hero.act, nullptr);
    SpriteFrame* frame = GetSpriteFrame((uint16_t)hero.act->spriteId, (uint16_t)hero.act->frame);
    ASSERT_NE(frame, nullptr);
    struct Case {
        int style, scaleY, shear;
    } cases[] = {{1, 512, 1024}, {3, 512, 1024}, {4, 512, -1024}, {6, 256, -1024}, {7, 256, 1024}};
    for (const Case& c : cases) {
        DrawShadow(HeroSlot, frame, 100, 100, c.style, -8, 1024);
        EXPECT_EQ(ZoomScaleX, 1024) << c.style;
        EXPECT_EQ(ZoomScaleY, c.scaleY) << c.style;
        EXPECT_EQ(ZoomShear, c.shear) << c.style;
    }
    SetZoom(0, 0, 1024, 1024);
}

TEST(Render, DamagedGroundAndRolesStayInsideTheFrame)
{
    // The frame sits inside guard bands: 16 rows above and below and 16 pixels
    // either side of every row. Nothing may be written there.
    constexpr int kBand = 16, kPitch = 640 + 2 * kBand;
    constexpr uint16_t kGuard = 0xA55A, kUntouched = 0x1234;
    std::vector<uint16_t> guarded((size_t)kPitch * (480 + 2 * kBand), kGuard);
    uint16_t* frame = guarded.data() + (size_t)kBand * kPitch + kBand;
    auto at = [&](int x, int y) { return frame[(size_t)y * kPitch + x]; };
    DemoGame game;
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(DrawKernelInitRaw(frame, 640, 480, kPitch * 2, LAYOUT_565));
    for (int y = 0; y < 480; ++y) std::fill(frame + (size_t)y * kPitch, frame + (size_t)y * kPitch + 640, kUntouched);

    // Tile numbers past the tile set in the top ten rows, a footprint far too
    // large, a role far below the map.
    uint16_t* tiles = (uint16_t*)gMap.TileLayers;
    ASSERT_NE(tiles, nullptr);
    for (int i = 0; i < 64 * 10; ++i) tiles[i] = (uint16_t)(0xFFFF - i);
    int slot = FindLiveRoleSlot(103);
    ASSERT_GT(slot, 0);
    RoleSlots[slot].act->whWidth = 1000;
    RoleSlots[slot].act->whHeight = 1000;
    SetFootprint(slot);
    RoleSlots[slot].y = 65000;
    RoleSlots[slot].text = nullptr;
    Render();
    // Cells with no tile of the set keep what was there; the rows below are drawn.
    EXPECT_EQ(at(24, 24), kUntouched);
    EXPECT_EQ(at(600, 140), kUntouched);
    EXPECT_NE(at(24, 200), kUntouched);
    ViewRect.left = -5000;
    for (int i = 0; i < 3; ++i) Render();
    ViewRect.left = 100000;
    ViewRect.top = -100000;
    Render();
    CenterCamera();
    Render();
    size_t spoiled = 0;
    for (size_t i = 0; i < guarded.size(); ++i) {
        size_t row = i / kPitch, col = i % kPitch;
        bool inside =
            row >= (size_t)kBand && row < (size_t)kBand + 480 && col >= (size_t)kBand && col < (size_t)kBand + 640;
        if (!inside && guarded[i] != kGuard) ++spoiled;
    }
    EXPECT_EQ(spoiled, 0u);
    DrawKernelInitRaw(game.frame.data(), 640, 480, 1280, LAYOUT_565);
}

TEST(Render, EightBitSpriteRoleDrawnUnscaledShowsItsPicture)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    int slot = FindLiveRoleSlot(datakit::kDemoLanternGuid);
    ASSERT_GT(slot, 0);
    RoleSlot& s = RoleSlots[slot];
    ASSERT_TRUE(s.flags & ROLE_UNSCALED);
    ASSERT_NE(s.act, nullptr);
    // Its frame comes from an 8-bit block: the cache hands it out converted.
    Render();
    SpriteFrame* f = GetSpriteFrame((uint16_t)s.act->spriteId, (uint16_t)s.act->frame);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->palette, nullptr);
    int w = 0, h = 0;
    std::vector<uint16_t> picture = datakit::DemoLanternImage(&w, &h);
    ASSERT_EQ(f->width, w);
    ASSERT_EQ(f->height, h);
    std::vector<uint16_t> want = picture;
    ConvertPixels(want.data(), (int)want.size());
    // The role and the same sprite as its overlay act, 20 pixels to the right.
    ActRecord overlay = *s.act;
    s.overlayAct = &overlay;
    std::fill(game.frame.begin(), game.frame.end(), 0);
    RenderScene();
    s.overlayAct = nullptr;
    EXPECT_EQ(PutPalette, nullptr);
    // Where the renderer puts the role, and its overlay (20 right, raised by its hot y).
    const int left = s.x - s.act->hotX + s.xShift - ViewRect.left, top = s.y - s.act->hotY + s.yShift - ViewRect.top;
    const int offsets[2][2] = {{0, 0}, {20, -s.act->hotY}};
    for (const auto& o : offsets) {
        int opaque = 0, wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (picture[(size_t)y * w + x] == 0x026B) continue;
                ++opaque;
                int fx = left + x + o[0], fy = top + y + o[1];
                ASSERT_TRUE(fx >= 0 && fx < 640 && fy >= 0 && fy < 480);
                wrong += game.frame[(size_t)fy * 640 + fx] != want[(size_t)y * w + x];
            }
        EXPECT_GT(opaque, 100) << o[0];
        EXPECT_EQ(wrong, 0) << o[0];
    }
}

TEST(Render, EmitterSoundStartsOnceInRangeAndStopsAway)
{
    Grid g(100, 10);
    int hero = g.Place(1, 2, 2);
    int role = g.Place(60, 20, 2);
    RoleSlots[role].emitterSound = 2;
    RoleSlots[role].emitterTimer = 0xFFFF0000u;
    UpdateRoleSound(role);   // 288 px away
    EXPECT_TRUE(RoleSlots[role].flags & ROLE_SOUND_ON);
    UpdateRoleSound(role);
    EXPECT_TRUE(RoleSlots[role].flags & ROLE_SOUND_ON);
    RoleSlots[hero].x = 1200;   // far away
    UpdateRoleSound(role);
    EXPECT_FALSE(RoleSlots[role].flags & ROLE_SOUND_ON);
}

TEST(Render, PathWalkCrossesOneCellAndArrives)
{
    Grid g(20, 20);
    g.Place(1, 1, 1);
    int role = g.Place(70, 5, 5, 1, 1, ROLE_ACTIVE | ROLE_TALK_WALK);
    RoleSlots[role].act->slowWalk = 1;
    for (auto& w : PathWalks) ClearWalkPath(&w);
    PathWalk& w = PathWalks[0];
    w.slot = (uint16_t)role;
    w.step = 0;
    w.targetX = 6 * 16;
    w.targetY = 5 * 16;
    w.act = -1;
    w.qq = 8;
    w.facing = -1;
    w.kind = 0x80;   // kept on arrival
    w.dx = 4;
    w.dy = 0;
    w.dirs[0] = 7;   // east
    for (int i = 0; i < 3; ++i) PathMove();
    EXPECT_EQ(RoleSlots[role].x, 5 * 16 + 12);
    EXPECT_EQ(g.At(5, 5) & CELL_ROLE, CELL_ROLE);
    PathMove();
    EXPECT_EQ(RoleSlots[role].x, 6 * 16);
    EXPECT_EQ(w.step, 0x8001);
    EXPECT_EQ(g.At(5, 5) & CELL_ROLE, 0u);
    EXPECT_EQ(g.At(6, 5) & CELL_ROLE, CELL_ROLE);
    EXPECT_TRUE(RoleSlots[role].flags & ROLE_ARRIVED);
    EXPECT_FALSE(RoleSlots[role].flags & ROLE_TALK_WALK);
    EXPECT_EQ(RoleSlots[role].act->qq, 8);
    EXPECT_EQ(RoleSlots[role].act->dir, 3);
    PathMove();   // a reached cell waits for its next step
    EXPECT_EQ(RoleSlots[role].x, 6 * 16);
    ClearWalkPath(&w);
}

TEST(Render, NegativeViewLeftStartsTheGroundEightPixelsIn)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    ViewRect = ViewRectangle{-8, 16 * 5 + 3, 632, 16 * 5 + 483};
    std::fill(game.frame.begin(), game.frame.end(), 0);
    SetClip(0, 0, 640, 480);
    DrawGround();
    for (int y : {0, 100, 479}) {
        const uint16_t* row = game.frame.data() + y * 640;
        for (int x = 0; x < 8; ++x) EXPECT_EQ(row[x], 0) << x << "," << y;
        EXPECT_NE(row[8], 0) << y;
        EXPECT_NE(row[639], 0) << y;   // the last, partly visible column
    }
}

TEST(LoadCity, DamagedArchiveFailsWithItsBox)
{
    DemoGame game;
    std::filesystem::resize_file(game.path + "/HUGE.lmf", 1500);
    MapBoxes().clear();
    StartGameData(1);
    bool box = false;
    for (const MapBox& b : MapBoxes()) box |= b.caption == "載入地圖";
    EXPECT_TRUE(box);
    IdleTalk();
    Render();   // nothing to draw, nothing read out of bounds
}

TEST(Render, WaterRipplesRunOverTheSceneUnlessWeatherIsHidden)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    WaterRipple head(1, 1, 0, 0, 1, 1);
    WaterRipple* kept = RippleHead;
    RippleHead = &head;
    WaterRipple* r = StartRipple(&head, 320, 240, 40, 200);
    ASSERT_NE(r, nullptr);
    SetFlag(72);
    RenderScene();
    EXPECT_EQ(r->page, 0);
    std::vector<uint16_t> still = game.frame;
    ClearFlag(72);
    RenderScene();
    // One frame of the waves: the ripple is still running, on its other page,
    // and it moved the pixels of its square and none outside.
    ASSERT_EQ(head.next, r);
    EXPECT_EQ(r->page, 1);
    int moved = 0, outside = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            bool differs = game.frame[(size_t)y * 640 + x] != still[(size_t)y * 640 + x];
            bool in = x >= 280 && x < 360 && y >= 200 && y < 280;
            (in ? moved : outside) += differs;
        }
    EXPECT_GT(moved, 100);
    EXPECT_EQ(outside, 0);
    ClearRipples(&head);
    RippleHead = kept;
}
