// The map frame of the demo as `datakit demo` writes it (64 x 48 cells, its
// walkers and rain), headless, at the hero's start: the main thread's work of
// one frame (the sprite cache's frame step, the roles' update, Render), beside
// one plain copy of the frame. CPU time is the benchmark thread's own, so work
// done by other threads is not counted. Frames have 35 ms.
#include <benchmark/benchmark.h>

#include "frame_copy_peer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datakit/demo.h"
#include "graphics/PixelFormat.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "graphics/qhv.h"
#include "map/City.h"
#include "map/MapArchive.h"
#include "map/PicPaint.h"
#include "map/RoleSlots.h"
#include "map/SaveDatas.h"
#include "map/map.h"
#include "platform/win.h"
#include "shell/Registry.h"
#include "talk/talk.h"

namespace {

int QuietBox(const char*, const char*, UINT) { return IDOK; }

struct DemoScene {
    std::string path;
    std::vector<uint16_t> frame = std::vector<uint16_t>(640 * 480);
    bool ok = false;

    DemoScene()
    {
        char tmpl[] = "/tmp/bench-demo-map-XXXXXX";
        const char* p = mkdtemp(tmpl);
        if (!p) return;
        path = p;
        if (!datakit::WriteDemo(path)) return;
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s/", path.c_str());
        SetSpriteFolder(path.c_str());
        SetActFolder(InstallRoot);
        SetMessageBoxHook(QuietBox);
        DrawKernelInitRaw(frame.data(), 640, 480, 1280, LAYOUT_565);
        OpenSpritePacks();
        SetDefaultKeys();
        OpenDataBases();
        StartGameData(1);
        ok = LoadCity(1, datakit::kDemoHeroCellX, datakit::kDemoHeroCellY, 1, 0, 1, 0) == 1;
        // No talk starts: the frame is the map's own.
        std::memset(&TalkContext, 0xFF, sizeof TalkContext);
    }
    ~DemoScene()
    {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

DemoScene& TheScene()
{
    static DemoScene scene;
    return scene;
}

void BM_DemoMapFrame(benchmark::State& state)
{
    DemoScene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("demo map did not load");
        return;
    }
    for (auto _ : state) {
        SpriteCacheNewFrame();
        UpdateRoles();
        Render();
        benchmark::DoNotOptimize(s.frame.data());
    }
    state.counters["roles"] = RoleCount;
    state.counters["frame_budget_ms"] = 35;
}
BENCHMARK(BM_DemoMapFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Render alone, the roles where they stand.
void BM_DemoRender(benchmark::State& state)
{
    DemoScene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("demo map did not load");
        return;
    }
    for (auto _ : state) {
        Render();
        benchmark::DoNotOptimize(s.frame.data());
    }
}
BENCHMARK(BM_DemoRender)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Peer: one plain copy of a whole frame, the least a frame costs.
void BM_PeerFrameCopy(benchmark::State& state) { CopyFramePeer(state, 640, 480); }
BENCHMARK(BM_PeerFrameCopy)->Unit(benchmark::kMicrosecond);

}   // namespace

BENCHMARK_MAIN();
