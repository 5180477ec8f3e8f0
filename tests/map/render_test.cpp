// Scene drawing: the demo's golden frame, tile animation, shadows and the
// ground under an unaligned view.
#include <cstdio>
#include "map/fixture.h"
#include "platform/display.h"

namespace {

uint64_t HashFrame(const std::vector<uint16_t>& px)
{
    uint64_t h = 1469598103934665603ull;
    for (uint16_t v : px) {
        h ^= v;
        h *= 1099511628211ull;
    }
    return h;
}

// A PNG of the frame beside the test's temporary folder, for a failing golden.
std::string WritePng(const std::vector<uint16_t>& px, const std::string& name)
{
    Surface* s = Surface::Create(640, 480, SurfaceFormat{});
    if (!s) return "";
    std::memcpy(s->Pixels(), px.data(), px.size() * 2);
    std::string path = "/tmp/" + name + ".png";
    WriteSurfacePng(s, path.c_str());
    s->Release();
    return path;
}

// The golden frame of the demo map after three still frames.
constexpr uint64_t kDemoGolden = 11704780989452905368ull;

}  // namespace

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
