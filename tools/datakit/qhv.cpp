/*
 * Builds sprite packs in memory and writes them to disk. Pixels, for instance from RandomImage16
 * or RandomImage8, go through EncodeQhvFrame into run-length frames, BuildSpriteBlock packs those
 * frames behind a table of records, and BuildPack sets the finished blocks behind a directory.
 * Both builders reserve their table as zeros first and fill in each record as its data is
 * appended, since offsets are known only then.
 */
#include "datakit/qhv.h"
#include <cstdio>
#include <cstring>
#include "datakit/bytes.h"
#include "graphics/arle.h"
#include "shell/memory.h"

namespace datakit {

const char* const QhvPackNames[6] = {
    "all_char.qhv", "all_item.qhv", "all_magic.qhv", "all_sys.qhv", "all_map1.qhv", "all_map2.qhv",
};

namespace {

// Steps the caller's state and drops its low 8 bits, which repeat with short periods in a
// generator modulo 2^32.
uint32_t Next(uint32_t& s)
{
    s = s * 1103515245u + 12345u;
    return s >> 8;
}

// Runs of 1 to 7 pixels, a third of them `key`, the others colour(r) of a
// fresh random r each (drawn for key pixels too, so both depths walk one
// sequence).
template <class Pixel, class Colour>
std::vector<Pixel> KeyedRuns(int width, int height, uint32_t seed, Pixel key, Colour colour)
{
    std::vector<Pixel> px((size_t)width * height);
    // Seed 0 yields the same image as seed 1.
    uint32_t s = seed ? seed : 1;
    for (size_t i = 0; i < px.size();) {
        size_t run = 1 + Next(s) % 7;
        bool keyed = Next(s) % 3 == 0;
        for (; run && i < px.size(); run--, i++) {
            const Pixel c = colour(Next(s));
            px[i] = keyed ? key : c;
        }
    }
    return px;
}

}   // namespace

QhvFrame EncodeQhvFrame(int depth, int width, int height, const void* pixels)
{
    QhvFrame f;
    int bytes = 0;
    void* rle = EncodeRle(pixels, &bytes, (unsigned)width, (unsigned)height, depth);
    // A null result leaves rle empty, yet the frame still carries its width and height.
    if (rle) {
        f.rle.assign((uint8_t*)rle, (uint8_t*)rle + bytes);
        MEM_FREE(rle);
    }
    f.width = (int16_t)width;
    f.height = (int16_t)height;
    return f;
}

std::vector<uint16_t> RandomImage16(int width, int height, uint32_t seed)
{
    return KeyedRuns<uint16_t>(width, height, seed, 0x026B, [](uint32_t r) {
        uint16_t c = (uint16_t)(r & 0x7FFF);
        if (c == 0x026B || c == 0x319F) c ^= 1;
        return c;
    });
}

std::vector<uint8_t> RandomImage8(int width, int height, uint32_t seed)
{
    return KeyedRuns<uint8_t>(width, height, seed, 1, [](uint32_t r) {
        uint8_t c = (uint8_t)(r & 0xFF);
        // Both key indices turn into 4, so an opaque pixel never reads as a key.
        if (c == 1 || c == 3) c = 4;
        return c;
    });
}

// The 12 header bytes, 512 palette bytes at depth 8 and 36 bytes a record must match
// BuildSpriteBlock: frame 2 at depth 8 is at 12 + 512 + 72 = 596.
uint32_t QhvFrameRecordOffset(int depth, int frame) { return 12u + (depth == 8 ? 512u : 0u) + 36u * (uint32_t)frame; }

std::vector<uint8_t> BuildSpriteBlock(int depth, const std::vector<uint16_t>& palette,
                                      const std::vector<QhvFrame>& frames)
{
    Bytes b;
    b.u32(0);
    b.u16(0xABCD);
    b.u16((uint16_t)frames.size());
    b.u16((uint16_t)depth);
    b.u16(12);
    // Short palettes are filled up with 0 and long ones cut at 256 colours, which keeps the table
    // at byte 524.
    if (depth == 8)
        for (int i = 0; i < 256; i++) b.u16(i < (int)palette.size() ? palette[i] : 0);
    size_t table = b.size();
    b.zeros(36 * frames.size());
    for (size_t i = 0; i < frames.size(); i++) {
        std::vector<uint8_t> packed = LzoPacked(frames[i].rle);
        size_t rec = table + 36 * i;
        // Offsets count from the block's start and are taken before the plane is appended.
        b.put32(rec + 0, (uint32_t)b.size());
        b.put32(rec + 4, (uint32_t)packed.size());
        b.put32(rec + 8, (uint32_t)frames[i].rle.size());
        b.data[rec + 32] = (uint8_t)frames[i].width;
        b.data[rec + 33] = (uint8_t)((uint16_t)frames[i].width >> 8);
        b.data[rec + 34] = (uint8_t)frames[i].height;
        b.data[rec + 35] = (uint8_t)((uint16_t)frames[i].height >> 8);
        b.raw(packed.data(), packed.size());
        if (frames[i].secondPlane) {
            // Plane 2 follows plane 1; the game never reads it.
            std::vector<uint8_t> raw(64, 0x5A);
            std::vector<uint8_t> p2 = LzoPacked(raw);
            b.put32(rec + 12, 1);
            b.put32(rec + 16, (uint32_t)p2.size());
            b.put32(rec + 20, (uint32_t)raw.size());
            b.raw(p2.data(), p2.size());
        }
    }
    return b.data;
}

std::vector<uint8_t> BuildPack(const std::map<int, std::vector<uint8_t>>& items, std::map<int, uint32_t>* offsets)
{
    Bytes b;
    b.zeros(28);
    std::memcpy(b.data.data(), "datakit pack", 12);
    b.zeros(44 * 3000);
    for (const auto& [local, data] : items) {
        // Ids outside the directory are dropped silently and get no entry in offsets.
        if (local < 1 || local > 3000) continue;
        // Ids start at 1, so id 2 has its entry at 28 + 44 = 72; the first item's data begins at
        // 28 + 132,000 = 132,028.
        size_t entry = 28 + 44 * (size_t)(local - 1);
        char name[20] = {};
        std::snprintf(name, sizeof name, "item%d", local);
        std::memcpy(&b.data[entry], name, sizeof name);
        b.put32(entry + 20, (uint32_t)data.size());
        b.put32(entry + 24, (uint32_t)b.size());
        if (offsets) (*offsets)[local] = (uint32_t)b.size();
        b.raw(data.data(), data.size());
    }
    return b.data;
}

bool WritePack(const std::string& path, const std::map<int, std::vector<uint8_t>>& items,
               std::map<int, uint32_t>* offsets)
{
    return WriteFile(path, BuildPack(items, offsets));
}

bool WriteQhvPack(const std::string& path, const std::map<int, std::vector<uint8_t>>& blocks)
{
    return WritePack(path, blocks);
}

}   // namespace datakit
