// Full-screen animation files ("Video\" folder): frames of LZO-packed pixel
// segments behind a 36-byte head, 8-bit files with their palettes at the end.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

struct AniSegment {
    uint32_t offset = 0;            // bytes of 16-bit screen pixels from the frame area's first row
    std::vector<uint16_t> pixels;   // 16-bit files: stored 5-5-5 colours
    std::vector<uint8_t> indexes;   // 8-bit files: palette indexes
};

struct AniFrame {
    std::vector<AniSegment> segments;
};

struct AniLayout {
    int bpp = 16;          // 8 paletted, 16 direct colour
    int height = 480;      // rows of the frame area
    uint16_t active = 1;   // the player's active word (must not be 0)
    std::vector<AniFrame> frames;
    // 8-bit: one palette without a table, or several with the frame each one starts at.
    std::vector<std::array<uint8_t, 768>> palettes;
    std::vector<uint16_t> paletteStarts;   // entry i (i >= 1) of the table; entry 0 unused
    bool paletteTable = false;             // write the table (P > 0) even for one palette
};

std::vector<uint8_t> MakeAniFile(const AniLayout& desc);
bool WriteAniFile(const std::string& path, const AniLayout& desc);

// The demo's opening: a sun rising over a line of hills; height rows.
AniLayout DemoOpeningAni(int frames, int height);
// Writes "Video/opening.ani" of the demo under root (with the trailing '/').
bool WriteSceneDemo(const std::string& root);

}   // namespace datakit
