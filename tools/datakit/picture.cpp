/*
 * Makes random test images and turns them into the engine's run-length form. RandomPicture fills a
 * Picture one stretch at a time from a seeded generator; EncodePicture serialises it with RawBytes
 * and hands those bytes to EncodeRle. The pixel vector holds 16-bit entries at both depths, so the
 * narrowing to one byte happens only in RawBytes.
 */
#include "datakit/picture.h"

#include <cstring>

#include "graphics/arle.h"
#include "shell/memory.h"

namespace datakit {

std::vector<uint8_t> Picture::RawBytes() const
{
    std::vector<uint8_t> out;
    if (depth == 16) {
        out.resize(pixels.size() * 2);
        for (size_t i = 0; i < pixels.size(); ++i) {
            out[2 * i] = (uint8_t)(pixels[i] & 0xFF);
            out[2 * i + 1] = (uint8_t)(pixels[i] >> 8);
        }
    } else {
        out.resize(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) out[i] = (uint8_t)pixels[i];
    }
    return out;
}

Picture RandomPicture(uint32_t seed, int width, int height, int depth, const PictureMix& mix)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.depth = depth == 16 ? 16 : 8;
    p.pixels.resize((size_t)width * height);
    const bool wide = p.depth == 16;
    const uint16_t key = wide ? 0x026B : 1, alt = wide ? 0x319F : 3;
    Rng rng(seed);
    const int maxRun = mix.maxRun > 0 ? mix.maxRun : 1;
    for (size_t i = 0; i < p.pixels.size();) {
        int run = 1 + rng.Below(maxRun);
        // One draw decides the whole stretch: with the default mix, 0 to 29 is key, 30 to 44 alt
        // key and 45 to 99 opaque.
        int kind = rng.Below(100);
        for (; run > 0 && i < p.pixels.size(); --run, ++i) {
            uint16_t v;
            if (kind < mix.keyPercent) {
                v = key;
            } else if (kind < mix.keyPercent + mix.altPercent) {
                v = alt;
            } else {
                v = wide ? (uint16_t)(rng.Next() & 0x7FFF) : (uint16_t)(rng.Next() & 0xFF);
                // Flipping bit 2 moves a random colour off both keys without drawing again: 0x026B
                // becomes 0x026F, index 3 becomes 7.
                if (v == key || v == alt) v ^= 4;
            }
            p.pixels[i] = v;
        }
    }
    return p;
}

std::vector<uint8_t> EncodePicture(const Picture& picture)
{
    std::vector<uint8_t> raw = picture.RawBytes();
    int bytes = 0;
    void* rle = EncodeRle(raw.empty() ? nullptr : raw.data(), &bytes, (unsigned)picture.width, (unsigned)picture.height,
                          picture.depth);
    std::vector<uint8_t> out;
    if (rle) {
        // The bytes are copied out before the encoder's buffer is released; a null result leaves
        // the vector empty.
        out.assign(static_cast<uint8_t*>(rle), static_cast<uint8_t*>(rle) + bytes);
        MEM_FREE(rle);
    }
    return out;
}

}   // namespace datakit
