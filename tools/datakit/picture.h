// Test pictures: seeded random images with opaque stretches, key runs and
// alt-key runs, and their run-length form through the engine's EncodeRle.
#pragma once
#include <cstdint>
#include <vector>

namespace datakit {

// A raw image in stored form: 16-bit 5-5-5 pixels (bit 15 clear), or 8-bit
// palette indices (in the low byte of each entry) when depth is 8.
struct Picture {
    int width = 0;
    int height = 0;
    int depth = 16;
    std::vector<uint16_t> pixels;   // width x height, row after row

    // The raw bytes EncodeRle and raw puts take (u16 words or bytes).
    std::vector<uint8_t> RawBytes() const;
};

// How a random picture is mixed: percentages of stretches that are key and
// alt-key runs (the rest opaque), and the longest stretch.
struct PictureMix {
    int keyPercent = 30;
    int altPercent = 15;
    int maxRun = 9;
};

// Seeded random picture. Opaque pixels never equal a key value (0x026B/0x319F,
// indices 1/3); stretches may cross row ends.
Picture RandomPicture(uint32_t seed, int width, int height, int depth = 16, const PictureMix& mix = {});

// The run-length form of a picture (EncodeRle); empty when it refuses.
std::vector<uint8_t> EncodePicture(const Picture& picture);

// A small deterministic generator for tests (LCG; same sequence everywhere).
struct Rng {
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int Below(int n) { return n > 0 ? (int)(Next() % (uint32_t)n) : 0; }
    int Range(int lo, int hi) { return lo + Below(hi - lo + 1); }   // inclusive
};

}   // namespace datakit
