// The map frame: Render of a 100 x 100 map with 200 row-scaled roles drawn
// zoomed with shadows, beside a plain frame copy; and LoadCity cold (the
// image cache emptied first) against cached. Frames have 35 ms.
#include <benchmark/benchmark.h>

#include "demo_scene.h"
#include "frame_copy_peer.h"

#include <cstring>
#include <filesystem>

#include "graphics/memoryer.h"
#include "map/City.h"
#include "map/MapArchive.h"
#include "map/PicPaint.h"
#include "map/RoleSlots.h"
#include "talk/talk.h"

namespace {

// Installs a demo map, loads it through LoadCity, then times drawing it and loading it again.
// Scene does the whole setup in its constructor, and the Render and LoadCity benchmarks fetch it
// through TheScene, returning early when they get none. Both load benchmarks go through the same
// Enter that the setup used; they differ only in whether the image cache file is deleted
// beforehand.
struct Scene {
    demo_scene::Install install;
    demo_scene::MapFrame frame;
    bool ok = false;

    Scene()
    {
        datakit::DemoOptions o;
        o.width = 100;
        o.height = 100;
        o.extraRoles = 200;
        o.roleLeft = 30;
        o.roleTop = 35;
        o.roleRight = 68;
        o.roleBottom = 64;
        o.rowScales = true;
        o.mapStyle = 3;
        // A failed write leaves ok false, with no frame opened and no map loaded.
        if (!install.Write("map", o)) return;
        frame.Open();
        ok = Enter();
    }
    bool Enter()
    {
        int r = LoadCity(1, 50, 50, 1, 0, 1, 0);
        // Runs after LoadCity, so it overwrites whatever the load left there; signed integers in
        // the block then read as -1.
        std::memset(&TalkContext, 0xFF, sizeof TalkContext);
        return r == 1;
    }
};

Scene* TheScene(benchmark::State& state) { return demo_scene::SceneOrSkip<Scene>(state, "demo scene did not load"); }

void BM_Render(benchmark::State& state)
{
    Scene* s = TheScene(state);
    if (!s) return;
    // Counted by position before the timing starts. Slot 0 is left out, and a role up to 64 beyond
    // the left, top or bottom edge still counts.
    int drawn = 0;
    for (int i = 1; i < RoleCount; ++i)
        if ((int)RoleSlots[i].x >= ViewRect.left - 64 && (int)RoleSlots[i].x < ViewRect.right &&
            (int)RoleSlots[i].y >= ViewRect.top - 64 && (int)RoleSlots[i].y < ViewRect.bottom + 64)
            ++drawn;
    for (auto _ : state) {
        Render();
        benchmark::DoNotOptimize(s->frame.pixels.data());
    }
    state.counters["roles_in_view"] = drawn;
    state.counters["frame_budget_ms"] = 35;
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Peer: one plain copy of a whole frame, the least a frame costs.
void BM_PeerFrameCopy(benchmark::State& state) { CopyFramePeer(state, 640, 480); }
BENCHMARK(BM_PeerFrameCopy)->Unit(benchmark::kMillisecond);

void BM_LoadCityCached(benchmark::State& state)
{
    Scene* s = TheScene(state);
    if (!s) return;
    for (auto _ : state) benchmark::DoNotOptimize(s->Enter());
}
BENCHMARK(BM_LoadCityCached)->Unit(benchmark::kMillisecond);

void BM_LoadCityCold(benchmark::State& state)
{
    Scene* s = TheScene(state);
    if (!s) return;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        // The error_code form does not throw, and a file that is already gone is no error.
        // Deleting while the clock is paused keeps its cost out of the result.
        std::filesystem::remove(s->install.path + "/data/mcache.dat", ec);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s->Enter());
    }
}
BENCHMARK(BM_LoadCityCold)->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
