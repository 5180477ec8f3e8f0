// The map frame: Render of a 100 x 100 map with 200 row-scaled roles drawn
// zoomed with shadows, beside a plain frame copy; and LoadCity cold (the
// image cache emptied first) against cached. Frames have 35 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "datakit/demo.h"
#include "frame_copy_peer.h"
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
#include "platform/win.h"
#include "shell/Registry.h"
#include "talk/talk.h"

namespace {

int QuietBox(const char*, const char*, UINT) { return IDOK; }

struct Scene {
    std::string path;
    std::vector<uint16_t> frame = std::vector<uint16_t>(640 * 480);
    bool ok = false;

    Scene()
    {
        char tmpl[] = "/tmp/bench-map-XXXXXX";
        const char* p = mkdtemp(tmpl);
        if (!p) return;
        path = p;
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
        if (!datakit::WriteDemo(path, o)) return;
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s/", path.c_str());
        SetSpriteFolder(path.c_str());
        SetActFolder(InstallRoot);
        SetMessageBoxHook(QuietBox);
        DrawKernelInitRaw(frame.data(), 640, 480, 1280, LAYOUT_565);
        OpenSpritePacks();
        SetDefaultKeys();
        OpenDataBases();
        StartGameData(1);
        ok = Enter();
    }
    bool Enter()
    {
        int r = LoadCity(1, 50, 50, 1, 0, 1, 0);
        std::memset(&TalkContext, 0xFF, sizeof TalkContext);
        return r == 1;
    }
    ~Scene()
    {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_Render(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("demo scene did not load");
        return;
    }
    int drawn = 0;
    for (int i = 1; i < RoleCount; ++i)
        if ((int)RoleSlots[i].x >= ViewRect.left - 64 && (int)RoleSlots[i].x < ViewRect.right &&
            (int)RoleSlots[i].y >= ViewRect.top - 64 && (int)RoleSlots[i].y < ViewRect.bottom + 64)
            ++drawn;
    for (auto _ : state) {
        Render();
        benchmark::DoNotOptimize(s.frame.data());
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
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("demo scene did not load");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(s.Enter());
}
BENCHMARK(BM_LoadCityCached)->Unit(benchmark::kMillisecond);

void BM_LoadCityCold(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("demo scene did not load");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        std::filesystem::remove(s.path + "/data/mcache.dat", ec);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.Enter());
    }
}
BENCHMARK(BM_LoadCityCold)->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
