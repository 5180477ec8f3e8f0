// One GE frame's object pass: 100 objects of mixed kinds (animated actors
// with shadows and darkened twins, looping effects, number and text labels,
// thumbnails) composed on an 800 x 600 canvas, the view blitted to the
// screen; beside a plain copy of the canvas. Frames have 35 ms.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include "frame_copy_peer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datakit/demo.h"
#include "ge/DataFile.h"
#include "ge/SGCanvas.h"
#include "ge/SGObj.h"
#include "ge/ge.h"
#include "graphics/GrpFont.h"
#include "graphics/PixelFormat.h"
#include "graphics/SGRleSys.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "graphics/qhv.h"
#include "platform/display.h"
#include "platform/win.h"
#include "shell/DDraw.h"
#include "shell/Registry.h"
#include "shell/miscdraw.h"

namespace {

int QuietBox(const char*, const char*, UINT) { return IDOK; }

struct GeScene {
    std::string path;
    Surface* back = nullptr;
    int objects = 0;
    bool ok = false;

    GeScene()
    {
        char tmpl[] = "/tmp/bench-ge-XXXXXX";
        const char* p = mkdtemp(tmpl);
        if (!p) return;
        path = p;
        if (!datakit::WriteDemo(path)) return;
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s/", path.c_str());
        SetSpriteFolder(path.c_str());
        SetActFolder(InstallRoot);
        SetMessageBoxHook(QuietBox);
        SetDisplayPixelLayout(565);
        back = Surface::Create(640, 480);
        if (!back) return;
        BackSurface = back;
        if (!DrawKernelInit(back)) return;
        FramePixels = back->Pixels();
        OpenSpritePacks();
        InitRleSys();
        CreateTextFonts(&FontMedium, 640, 480, 16, "細明體");
        InitObjects();
        Build();
        ok = EngineWords.canvasSurface != nullptr && objects == 100;
    }
    void Add(GeObject* o) { objects += AddGeObject(o, nullptr); }
    GeObject* Make(int kind, int id, int x, int y, DrawObject* d)
    {
        GeObject* o = NewGeObject(kind);
        o->id = id;
        o->x = x;
        o->y = y;
        o->sprites[0] = d;
        return o;
    }
    void Build()
    {
        GeObject* stage = NewGeObject(0);   // sizes the canvas
        stage->width = 800;
        stage->height = 600;
        Add(stage);
        for (int i = 0; i < 30; ++i) {
            const int act = 1 + i % 4, x = 60 + (i % 10) * 70, y = 120 + (i / 10) * 150;
            GeObject* actor = Make(3, i < 15 ? 2000 + i : 100 + i, x, y, NewAnimation(DRAW_ACT, act, 8 + i % 8));
            Add(actor);
            if (i < 15) Add(Make(2, actor->id, x + 6, y + 4, NewAnimation(DRAW_ACT, act, 8 + i % 8)));
        }
        for (int i = 0; i < 20; ++i)
            Add(Make(4, 3000 + i, 40 + i * 36, 80 + (i % 5) * 110,
                     NewAnimation(DRAW_ACT, datakit::kDemoLanternSprite, i % 4)));
        for (int i = 0; i < 10; ++i) {
            DrawObject* d = NewLabelDrawObject(0);
            static_cast<DrawLabel*>(d->resource)->number = 100 + i * 37;
            Add(Make(5, 4000 + i, 100 + i * 60, 300, d));
        }
        for (int i = 0; i < 10; ++i) {
            DrawObject* d = NewImageDrawObject(kThumbnailWidth * kThumbnailHeight * 2);
            DrawImage* im = static_cast<DrawImage*>(d->resource);
            for (int k = 0; k < kThumbnailWidth * kThumbnailHeight; ++k) im->pixels[k] = (uint16_t)(k * 7 + i * 1000);
            Add(Make(10, 500 + i, (i % 5) * 120 + 20, (i / 5) * 70 + 340, d));
        }
        for (int i = 0; i < 14; ++i) {
            DrawObject* d = NewLabelDrawObject(32);
            DrawLabel* l = static_cast<DrawLabel*>(d->resource);
            std::snprintf(l->text, 32, "Entry %d", i);
            Add(Make(25, 700 + i, 30 + (i % 7) * 85, 20 + (i / 7) * 24, d));
        }
    }
    ~GeScene()
    {
        FreeAllObjects();
        ReleaseCanvas();
        BackSurface = nullptr;
        FramePixels = nullptr;
        if (back) back->Release();
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

GeScene& TheScene()
{
    static GeScene scene;
    return scene;
}

void BM_GeFrame(benchmark::State& state)
{
    GeScene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("GE scene did not build");
        return;
    }
    for (auto _ : state) {
        UpdateSceneObjects();
        benchmark::DoNotOptimize(s.back->Pixels());
    }
    int lit = 0;
    for (int i = 0; i < 640 * 480; ++i) lit += s.back->Pixels()[i] != 0;
    state.counters["objects"] = s.objects;
    state.counters["screen_pixels_lit"] = lit;
    state.counters["frame_budget_ms"] = 35;
}
BENCHMARK(BM_GeFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Peer: one plain copy of the whole canvas, the least composing it costs.
void BM_PeerCanvasCopy(benchmark::State& state) { CopyFramePeer(state, 800, 600); }
BENCHMARK(BM_PeerCanvasCopy)->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
