// The map image cache: each map's tile set unpacked once into a slot file
// "%sdata\%d.cm" and from then on mapped read-only; "%sdata\mcache.dat" is
// the index of the slot files.
#pragma once
#include <cstdint>
#include "map/SaveDatas.h"

constexpr int kCacheEntries = 24;   // entries of a new index
constexpr int kCacheEntryBytes = 16;
constexpr uint32_t kImageHeadBytes = 1024;
constexpr int kImageMaxBlocks = (kImageHeadBytes - 16) / 8;   // pairs that fit the head

// One index entry, as read from and written to the file (LE accessors).
struct MapCacheEntry {
    int32_t code;     // MapCode, -1 free
    uint32_t bytes;   // the slot file's size
    uint32_t age;     // lookups since last used
    uint32_t slot;    // always the entry's own index
};

// The image head at R + tile set offset, checked: B > 0, T > 0 and T no more
// than the head's pairs can hold (each block unpacks to at most B bytes).
// Blocks may be shorter than B, so the pairs are read while bytes are missing,
// not for a count worked out from T.
struct MapImageHead {
    uint32_t blockBytes;   // B
    uint32_t total;        // T
    uint32_t offsets[kImageMaxBlocks];
    uint32_t packed[kImageMaxBlocks];
};
// Reads and checks the head from MapArchiveFile; 0 when unreadable or damaged.
int ReadMapImageHead(uint32_t recordOffset, uint32_t imageOffset, MapImageHead* head);

// The slot file path remembered by GetCacheMapUnit ("" when none is mapped).
extern char CachedSlotPath[1100];

const uint8_t* GetCachedMap(int code, uint32_t recordOffset, uint32_t imageOffset);
// Writes the slot file; 1 only when the image was written whole (T bytes).
int DecompressMap(int slot, uint32_t recordOffset, uint32_t imageOffset, uint32_t* total);
const uint8_t* GetCacheMapUnit(int slot);
void LoadPump();

// The index path and a slot file path under InstallRoot.
void CacheIndexPath(char* out, size_t size);
void CacheSlotPath(char* out, size_t size, int slot);
