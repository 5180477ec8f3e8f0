// Sprite packs (".qhv"): the six pack files, their directories and the reader
// of one frame (LZO-packed run-length picture) out of a sprite block.
#pragma once
#include <cstdint>

struct RleSprite;

// One decoded frame, as the frame cache hands it out.
struct SpriteFrame {
    RleSprite* image;    // after loading always 16-bit in the display layout
    void* secondPlane;   // always null for pack frames and map pictures
    uint16_t* palette;   // 8-bit blocks: the shared palette buffer (good until the next read)
    uint16_t width;
    uint16_t height;
    uint32_t imageBytes;   // size of image; the cache's byte count adds these
};

// Pack layout.
constexpr int PACK_COUNT = 6;
constexpr int PACK_IDS = 3000;   // local ids 1..2999 per pack
constexpr int PACK_HEADER_BYTES = 28;
constexpr int PACK_ENTRY_BYTES = 44;
constexpr uint32_t PACK_DATA_START = PACK_HEADER_BYTES + PACK_ENTRY_BYTES * PACK_IDS;   // 132,028
constexpr uint16_t QHV_MAGIC = 0xABCD;
constexpr int QHV_HEADER_BYTES = 12;
constexpr int QHV_PALETTE_BYTES = 512;
constexpr int QHV_FRAME_RECORD_BYTES = 36;
constexpr int QHV_HEAD_READ = 11788;          // bytes of a block read to find a frame record
constexpr uint16_t MAP_PICTURE_ID = 0xFFFF;   // sprite id of the current map's pictures

extern const char* const PackFile[PACK_COUNT];   // "all_char.qhv", ...

// A pack opened by OpenPackFile: a plain file handle and its size.
struct PackHandle {
    int fd;
    uint64_t size;
};

// What ReadQhvBlockHead learns of a block.
struct QhvBlockInfo {
    uint32_t blockOffset;
    uint16_t frameCount;
    uint16_t depth;
    uint16_t* palette;   // shared palette buffer for depth 8, else null
};

struct QhvFrameRecord {
    uint32_t dataOffset;   // plane 1, from the block's start
    uint32_t packedSize;
    uint32_t unpackedSize;
    uint32_t hasSecondPlane;
    uint32_t packedSize2;
    uint32_t unpackedSize2;
    int16_t width;
    int16_t height;
};

void SetSpriteFolder(const char* path);
const char* GetSpriteFolder();
int OpenSpritePacks();
void CloseSpritePacks();
PackHandle* OpenPackFile(const char* path);
void ClosePackFile(PackHandle* pack);

// The open handle of pack index 0..5, or null.
PackHandle* SpritePackHandle(int pack);

// convert16: a 16-bit frame comes back in the display layout, checked and
// converted in one walk (8-bit frames are left for ConvertSpriteFrame).
int ReadPackFrame(PackHandle* pack, uint16_t id, uint16_t frame, SpriteFrame* out, bool convert16 = false);
int ReadQhvBlockHead(PackHandle* pack, QhvBlockInfo* info, QhvFrameRecord* record, uint16_t frame);
int UnpackFramePlane(PackHandle* pack, uint32_t blockOffset, QhvBlockInfo* info, const QhvFrameRecord* record,
                     SpriteFrame* out);
void FreePackScratch();

// A picture entering the cache: magic, depth, width and height as given, rows
// consistent with the width and inside bytes. 1 when it may be drawn.
int CheckSpritePicture(const RleSprite* image, uint32_t bytes, uint16_t depth, uint16_t width, uint16_t height);

// The frame's picture as a 16-bit picture in the display layout: in place for a
// 16-bit one (width and height refreshed from its header), through the frame's
// palette into a new block for an 8-bit one. 1, or 0 when it cannot be converted.
int ConvertSpriteFrame(SpriteFrame* frame);
// The frame's image is a palette followed by an 8-bit picture (a map picture):
// it becomes a new 16-bit picture in the display layout; *bytes its size.
int ConvertPalettedRle(SpriteFrame* frame, int* bytes);

// The data offset of a sprite's block as the directory gives it, 0 when it has none.
uint32_t SpriteBlockOffset(PackHandle* pack, uint16_t id);
