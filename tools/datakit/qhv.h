// Writers of the pack container (".qhv" and ".act" share it) and of ".qhv"
// sprite blocks: 8- or 16-bit run-length frames, each packed with LZO1X-1.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datakit {

// One frame of a sprite block: its run-length picture (before packing) and the
// size its record states.
struct QhvFrame {
    std::vector<uint8_t> rle;
    int16_t width = 0;
    int16_t height = 0;
    bool secondPlane = false;   // writes a small second plane after plane 1
};

// A raw image (u16 5-5-5 pixels for depth 16, palette indices for depth 8) as
// a frame; key pixels (0x026B / index 1) become key runs.
QhvFrame EncodeQhvFrame(int depth, int width, int height, const void* pixels);

// A seeded image of width x height with opaque stretches and key runs.
std::vector<uint16_t> RandomImage16(int width, int height, uint32_t seed);
std::vector<uint8_t> RandomImage8(int width, int height, uint32_t seed);

// A sprite block: header (magic 0xABCD, frame count, depth, table offset 12),
// the palette for depth 8 (256 stored 5-5-5 colours), the frame table, then the
// packed planes.
std::vector<uint8_t> BuildSpriteBlock(int depth, const std::vector<uint16_t>& palette,
                                      const std::vector<QhvFrame>& frames);

// Offsets inside a block built by BuildSpriteBlock (for damaging one on purpose).
uint32_t QhvFrameRecordOffset(int depth, int frame);

// The container: a 28-byte head, 3000 directory entries of 44 bytes (name,
// length, offset), then the items in local-id order. Returns the file's bytes;
// offsets[local] receives where each item landed.
std::vector<uint8_t> BuildPack(const std::map<int, std::vector<uint8_t>>& items,
                               std::map<int, uint32_t>* offsets = nullptr);
bool WritePack(const std::string& path, const std::map<int, std::vector<uint8_t>>& items,
               std::map<int, uint32_t>* offsets = nullptr);

// A whole sprite pack of blocks by local id.
bool WriteQhvPack(const std::string& path, const std::map<int, std::vector<uint8_t>>& blocks);

// The six pack names in index order.
extern const char* const QhvPackNames[6];

}   // namespace datakit
