// The program's own resources, made in code at first use: the launcher's
// picture, the click and the start jingle, the cursor and the icon.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int RES_WAVE_CLICK = 119;
constexpr int RES_WAVE_JINGLE = 120;
constexpr int RES_CURSOR = 103;
constexpr int RES_ICON = 125;
constexpr int RES_DIALOG_LAUNCHER = 130;
constexpr int RES_BITMAP_LAUNCHER = 144;

// A picture as 32-bit ARGB pixels (0xAARRGGBB), row after row, no padding.
struct ResourceImage {
    int width = 0;
    int height = 0;
    const uint32_t* pixels = nullptr;
    int hotX = 0, hotY = 0;   // cursors
};

// A RIFF WAVE image (16-bit PCM, mono); null for other ids.
const uint8_t* ResourceWave(int id, size_t* size);
// Bitmap 144, cursor 103 or icon 125; false for other ids.
bool ResourcePicture(int id, ResourceImage* out);
