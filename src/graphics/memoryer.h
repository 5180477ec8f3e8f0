// The sprite-frame cache: every frame of the six sprite packs and every picture
// of the current map (sprite id 0xFFFF) is decoded once and kept here under a
// byte budget.
#pragma once
#include <cstdint>
#include "graphics/qhv.h"

constexpr int SPRITE_CACHE_BUCKETS = 16;
constexpr uint32_t SPRITE_CACHE_DEFAULT_BUDGET = 6u << 20;   // until the start-up sets it

// The frame, or null when it cannot be had. The pointer stays good until the
// frame is evicted or the cache is flushed; frames fetched since the last
// SpriteCacheNewFrame are never evicted.
SpriteFrame* GetSpriteFrame(uint16_t id, uint16_t frame);
// The cached frame or null; never reads a pack.
SpriteFrame* PeekSpriteFrame(uint16_t id, uint16_t frame);
// Releases every cached frame and the reader's scratch buffers.
void FlushSpriteCache();
void SetSpriteCacheBudget(uint32_t bytes);
uint32_t GetSpriteCacheBudget();

// Starts a new game frame: the frames fetched during the last one may be
// evicted again. Called once per frame by the frame loop; without it the pins
// lapse by themselves every 4,096 fetches.
void SpriteCacheNewFrame();

// Internal steps, visible for the pack reader and tests.
SpriteFrame* FindSpriteFrame(uint16_t id, uint16_t frame);
int LoadSpriteFrame(uint16_t id, uint16_t frame);
void EvictSpriteFrames();
void FreeSpriteFrames();

// The loader behind sprite id 0xFFFF: picture number of the current map.
int LoadMapPicture(int number, SpriteFrame* frame);

// Replaces the map-picture loader (tests, tools); null restores LoadMapPicture.
void SetMapPictureLoader(int (*loader)(int number, SpriteFrame* frame));

// Figures of the cache (tests and benchmarks).
uint32_t SpriteCacheUsedBytes();
int SpriteCacheBucketCount(int bucket);
// The (id, frame) pairs of a bucket, most recently used first; returns how many.
int SpriteCacheBucketEntries(int bucket, uint16_t* ids, uint16_t* frames, int max);
// Frames read from the packs since start (each miss that reached a pack).
uint32_t SpritePackReads();
