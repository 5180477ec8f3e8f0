// The map frame of the demo as `datakit demo` writes it (64 x 48 cells, its
// walkers and rain), headless, at the hero's start: the main thread's work of
// one frame (the sprite cache's frame step, the roles' update, Render), beside
// one plain copy of the frame. CPU time is the benchmark thread's own, so work
// done by other threads is not counted. Frames have 35 ms.
#include <benchmark/benchmark.h>

#include "demo_scene.h"
#include "frame_copy_peer.h"

#include <cstring>

#include "graphics/memoryer.h"
#include "map/City.h"
#include "map/MapArchive.h"
#include "map/PicPaint.h"
#include "map/RoleSlots.h"
#include "map/map.h"
#include "talk/talk.h"

namespace {

struct DemoScene {
    demo_scene::Install install;
    demo_scene::MapFrame frame;
    bool ok = false;

    DemoScene()
    {
        if (!install.Write("demo-map")) return;
        frame.Open();
        ok = LoadCity(1, datakit::kDemoHeroCellX, datakit::kDemoHeroCellY, 1, 0, 1, 0) == 1;
        // No talk starts: the frame is the map's own.
        std::memset(&TalkContext, 0xFF, sizeof TalkContext);
    }
};

DemoScene* TheScene(benchmark::State& state)
{
    return demo_scene::SceneOrSkip<DemoScene>(state, "demo map did not load");
}

void BM_DemoMapFrame(benchmark::State& state)
{
    DemoScene* s = TheScene(state);
    if (!s) return;
    for (auto _ : state) {
        SpriteCacheNewFrame();
        UpdateRoles();
        Render();
        benchmark::DoNotOptimize(s->frame.pixels.data());
    }
    state.counters["roles"] = RoleCount;
    state.counters["frame_budget_ms"] = 35;
}
BENCHMARK(BM_DemoMapFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Render alone, the roles where they stand.
void BM_DemoRender(benchmark::State& state)
{
    DemoScene* s = TheScene(state);
    if (!s) return;
    for (auto _ : state) {
        Render();
        benchmark::DoNotOptimize(s->frame.pixels.data());
    }
}
BENCHMARK(BM_DemoRender)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Peer: one plain copy of a whole frame, the least a frame costs.
void BM_PeerFrameCopy(benchmark::State& state) { CopyFramePeer(state, 640, 480); }
BENCHMARK(BM_PeerFrameCopy)->Unit(benchmark::kMicrosecond);

}   // namespace

BENCHMARK_MAIN();
