// Water ripples on a 640 x 480 frame (5-6-5): the wave step, the render
// (background copy plus the displaced fetch) and a whole ripple frame, at the
// talk command's radius 24 (a 48 x 48 field) and at radius 120 (240 x 240),
// beside their peer: memcpy of the frame's 614,400 bytes, which every ripple
// pays each frame for its background copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/PixelFormat.h"
#include "graphics/Water.h"
#include "graphics/picput.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr int64_t kFrameBytes = (int64_t)kW * kH * 2;

struct Frame {
    std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)kW * kH);
    Frame()
    {
        DrawKernelInitRaw(pixels.data(), kW, kH, 2 * kW, LAYOUT_565);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint16_t)(i * 2654435761u >> 16);
    }
};

// A ripple as the talk command makes it: 2r x 2r around the centre, a cone of
// radius 24 at its middle. A deep cone keeps the waves alive for the whole run.
WaterRipple* MakeRipple(int r)
{
    WaterRipple* w = new WaterRipple(kW, kH, 320 - r, 240 - r, 2 * r, 2 * r);
    w->DropCone(r, r, 24, 100);
    return w;
}

// Drops a new cone when the waves have died out, outside the timing.
void KeepAlive(benchmark::State& state, WaterRipple* w, int r, int finished)
{
    if (!finished) return;
    state.PauseTiming();
    w->DropCone(r, r, 24, 100);
    state.ResumeTiming();
}

void BM_RippleStep(benchmark::State& state)
{
    const int r = (int)state.range(0);
    WaterRipple* w = MakeRipple(r);
    for (auto _ : state) {
        const int done = w->Step();
        benchmark::DoNotOptimize(w->heights);
        KeepAlive(state, w, r, done);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(2 * r - 2) * (2 * r - 2));
    delete w;
}

void BM_RippleRender(benchmark::State& state)
{
    const int r = (int)state.range(0);
    Frame f;
    WaterRipple* w = MakeRipple(r);
    for (int i = 0; i < 20; ++i) w->Step();   // slopes everywhere in the field
    for (auto _ : state) {
        w->TakeBackground(f.pixels.data());
        w->Render(f.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
    state.SetItemsProcessed(state.iterations() * (int64_t)(2 * r - 2) * (2 * r - 2));
    delete w;
}

// One ripple's whole frame: copy, draw, step (what the scene renderer runs).
void BM_RippleFrame(benchmark::State& state)
{
    const int r = (int)state.range(0);
    Frame f;
    WaterRipple* w = MakeRipple(r);
    for (auto _ : state) {
        w->TakeBackground(f.pixels.data());
        w->Render(f.pixels.data());
        KeepAlive(state, w, r, w->Step());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    delete w;
}

// The peer: the frame copy alone.
void BM_FrameMemcpy(benchmark::State& state)
{
    Frame f;
    std::vector<uint16_t> copy(f.pixels.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), f.pixels.data(), (size_t)kFrameBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

BENCHMARK(BM_RippleStep)->Arg(24)->Arg(120);
BENCHMARK(BM_RippleRender)->Arg(24)->Arg(120);
BENCHMARK(BM_RippleFrame)->Arg(24)->Arg(120);
BENCHMARK(BM_FrameMemcpy);

}   // namespace

BENCHMARK_MAIN();
