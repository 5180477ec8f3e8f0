// The peer of the frame suites: one memcpy of a 16-bit frame of w x h pixels.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

inline void CopyFramePeer(benchmark::State& state, int w, int h)
{
    const size_t pixels = (size_t)w * (size_t)h;
    std::vector<uint16_t> a(pixels, 0x1234), b(pixels);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), pixels * 2);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)pixels * 2);
}
