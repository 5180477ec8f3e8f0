// One GE frame's object pass: 100 objects of mixed kinds (animated actors
// with shadows and darkened twins, looping effects, number and text labels,
// thumbnails) composed on an 800 x 600 canvas, the view blitted to the
// screen; beside a plain copy of the canvas. Frames have 35 ms.
#include <benchmark/benchmark.h>

#include "demo_scene.h"
#include "frame_copy_peer.h"

#include <cstdio>

#include "ge/DataFile.h"
#include "ge/SGCanvas.h"
#include "ge/SGObj.h"
#include "ge/ge.h"
#include "graphics/memoryer.h"

namespace {

// Members are destroyed in reverse order after the destructor body, so the objects and canvas go
// first, then the back surface, then the demo folder.
struct GeScene {
    demo_scene::Install install;
    demo_scene::GeScreen screen;
    int objects = 0;
    bool ok = false;

    GeScene()
    {
        // The order matters: Write points the sprite folder at the demo before Open opens the
        // packs. If either step fails, ok stays false and the benchmark is skipped.
        if (!install.Write("ge") || !screen.Open()) return;
        InitObjects();
        Build();
        // One stage, 30 actors, 15 twins, 20 effects, 10 numbers, 10 thumbnails and 14 text labels
        // make 100. A single refused object leaves the count short, so a thinner scene is never
        // timed.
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
            // Ten actors to a row, three rows. For i = 17: act 2, x = 60 + 7 * 70 = 550, y = 120 +
            // 150 = 270.
            const int act = 1 + i % 4, x = 60 + (i % 10) * 70, y = 120 + (i / 10) * 150;
            GeObject* actor = Make(3, i < 15 ? 2000 + i : 100 + i, x, y, NewAnimation(DRAW_ACT, act, 8 + i % 8));
            Add(actor);
            // The twin takes its actor's id under kind 2, with the same animation arguments, set 6
            // pixels right and 4 down. Only the first 15 actors, ids 2000 to 2014, get one.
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
            // The size is in bytes, two for each 16-bit pixel.
            DrawObject* d = NewImageDrawObject(kThumbnailWidth * kThumbnailHeight * 2);
            DrawImage* im = static_cast<DrawImage*>(d->resource);
            for (int k = 0; k < kThumbnailWidth * kThumbnailHeight; ++k) im->pixels[k] = (uint16_t)(k * 7 + i * 1000);
            Add(Make(10, 500 + i, (i % 5) * 120 + 20, (i / 5) * 70 + 340, d));
        }
        for (int i = 0; i < 14; ++i) {
            // The 32 asked for here is also the bound of the snprintf below; change both together.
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
    }
};

void BM_GeFrame(benchmark::State& state)
{
    GeScene* s = demo_scene::SceneOrSkip<GeScene>(state, "GE scene did not build");
    if (!s) return;
    for (auto _ : state) {
        // The scene is not rebuilt between iterations or repetitions, so each pass starts from the
        // state the last one left.
        UpdateSceneObjects();
        benchmark::DoNotOptimize(s->screen.back->Pixels());
    }
    state.counters["objects"] = s->objects;
    // Counted after the loop, so the scan of the surface is not timed; a zero would show that
    // nothing was drawn.
    state.counters["screen_pixels_lit"] = s->screen.LitPixels();
    state.counters["frame_budget_ms"] = 35;
}
BENCHMARK(BM_GeFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Peer: one plain copy of the whole canvas, the least composing it costs.
void BM_PeerCanvasCopy(benchmark::State& state) { CopyFramePeer(state, 800, 600); }
BENCHMARK(BM_PeerCanvasCopy)->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
