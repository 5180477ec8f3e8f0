// A temporary install folder with packs written by datakit.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "datakit/bytes.h"
#include "graphics/PixelFormat.h"
#include "temp_folder.h"

// The 5-6-5 display layout, so that conversions are visible in the pixels.
inline void UseLayout565()
{
    static uint16_t pixels[4 * 4];
    PixelSurfaceDesc d;
    d.pixels = pixels;
    d.pitch = 8;
    d.width = 4;
    d.height = 4;
    d.redMask = 0xF800;
    d.greenMask = 0x07E0;
    d.blueMask = 0x001F;
    DetectPixelFormatDesc(&d);
}

inline uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return (uint16_t)(b[at] | (b[at + 1] << 8)); }
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
