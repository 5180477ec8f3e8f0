#include "graphics/memoryer.h"
#include "graphics/arle.h"
#include "map/map.h"
#include "shell/memory.h"
#include <cstring>

namespace {

struct SpriteNode {
    uint16_t id;
    uint16_t frame;
    SpriteNode* next;
    uint32_t epoch;       // game frame of the last fetch: a frame in use is not evicted
    SpriteFrame data;
};

SpriteNode* Buckets[SPRITE_CACHE_BUCKETS];
uint16_t BucketCount[SPRITE_CACHE_BUCKETS];
uint32_t UsedBytes = 0;
uint32_t Budget = SPRITE_CACHE_DEFAULT_BUDGET;
uint32_t Epoch = 1;
uint32_t FetchesThisEpoch = 0;
// A frame draws a few hundred sprites. Should the loop not mark its frames,
// the pins lapse after this many fetches instead of holding the whole cache.
constexpr uint32_t kMaxFetchesPerEpoch = 4096;

void NoteFetch()
{
    if (++FetchesThisEpoch >= kMaxFetchesPerEpoch) SpriteCacheNewFrame();
}

int (*MapPictureLoader)(int, SpriteFrame*) = nullptr;   // null: LoadMapPicture

constexpr int kRefusedMap = 286;
constexpr uint16_t kRefusedPicture = 6;

int BucketOf(uint16_t id, uint16_t frame)
{
    return ((id == MAP_PICTURE_ID) ? frame : id) & (SPRITE_CACHE_BUCKETS - 1);
}

void ReleaseNode(SpriteNode* node)
{
    if (node->data.image) MEM_FREE(node->data.image);
    if (node->data.secondPlane) MEM_FREE(node->data.secondPlane);
    MEM_FREE(node);
}

}  // namespace


SpriteFrame* FindSpriteFrame(uint16_t id, uint16_t frame)
{
    int b = BucketOf(id, frame);
    SpriteNode* prev = nullptr;
    for (SpriteNode* n = Buckets[b]; n; prev = n, n = n->next) {
        if (n->id != id || n->frame != frame) continue;
        if (prev) {   // most recently used first
            prev->next = n->next;
            n->next = Buckets[b];
            Buckets[b] = n;
        }
        NoteFetch();
        n->epoch = Epoch;
        return &n->data;
    }
    return nullptr;
}

SpriteFrame* PeekSpriteFrame(uint16_t id, uint16_t frame)
{
    return FindSpriteFrame(id, frame);
}

SpriteFrame* GetSpriteFrame(uint16_t id, uint16_t frame)
{
    if (SpriteFrame* hit = FindSpriteFrame(id, frame)) return hit;
    if (UsedBytes >= Budget) EvictSpriteFrames();
    if (!LoadSpriteFrame(id, frame)) return nullptr;
    return &Buckets[BucketOf(id, frame)]->data;
}

int LoadSpriteFrame(uint16_t id, uint16_t frame)
{
    if (id == MAP_PICTURE_ID && frame == kRefusedPicture && CurrentMap == kRefusedMap) return 0;
    int b = BucketOf(id, frame);
    SpriteNode* node = (SpriteNode*)MEM_ALLOC_ZERO(sizeof(SpriteNode));
    if (!node) return 0;
    node->id = id;
    node->frame = frame;
    NoteFetch();
    node->epoch = Epoch;
    int ok;
    if (id == MAP_PICTURE_ID) {
        ok = MapPictureLoader ? MapPictureLoader(frame, &node->data) : LoadMapPicture(frame, &node->data);
        if (ok) ok = CheckSpritePicture(node->data.image, node->data.imageBytes, 16, node->data.width, node->data.height);
    } else {
        ok = ReadPackFrame(SpritePackHandle(id / PACK_IDS), id, frame, &node->data);
        if (ok) ok = ConvertSpriteFrame(&node->data);
    }
    if (!ok || !node->data.image) {
        ReleaseNode(node);
        return 0;
    }
    node->next = Buckets[b];
    Buckets[b] = node;
    BucketCount[b]++;
    UsedBytes += node->data.imageBytes;
    return 1;
}

void EvictSpriteFrames()
{
    int victim = 0;
    for (int b = 1; b < SPRITE_CACHE_BUCKETS; b++)
        if (BucketCount[b] > BucketCount[victim]) victim = b;
    while (UsedBytes >= Budget && Buckets[victim]) {
        // The last node is the bucket's least recently used frame.
        SpriteNode** link = &Buckets[victim];
        while ((*link)->next) link = &(*link)->next;
        SpriteNode* last = *link;
        // Frames fetched in this game frame sit at the front; once the tail is
        // one of them, the rest are too, and the caller may still hold them.
        if (last->epoch == Epoch) break;
        *link = nullptr;
        UsedBytes -= last->data.imageBytes;
        BucketCount[victim]--;
        ReleaseNode(last);
    }
}

void FreeSpriteFrames()
{
    for (int b = 0; b < SPRITE_CACHE_BUCKETS; b++) {
        SpriteNode* n = Buckets[b];
        while (n) {
            SpriteNode* next = n->next;
            ReleaseNode(n);
            n = next;
        }
        Buckets[b] = nullptr;
        BucketCount[b] = 0;
    }
    UsedBytes = 0;
}

void FlushSpriteCache()
{
    FreeSpriteFrames();
    FreePackScratch();
}

void SetMapPictureLoader(int (*loader)(int number, SpriteFrame* frame)) { MapPictureLoader = loader; }

void SetSpriteCacheBudget(uint32_t bytes) { Budget = bytes; }
uint32_t GetSpriteCacheBudget() { return Budget; }

void SpriteCacheNewFrame()
{
    if (++Epoch == 0) Epoch = 1;
    FetchesThisEpoch = 0;
}

uint32_t SpriteCacheUsedBytes() { return UsedBytes; }

int SpriteCacheBucketCount(int bucket)
{
    return (bucket >= 0 && bucket < SPRITE_CACHE_BUCKETS) ? BucketCount[bucket] : 0;
}

int SpriteCacheBucketEntries(int bucket, uint16_t* ids, uint16_t* frames, int max)
{
    if (bucket < 0 || bucket >= SPRITE_CACHE_BUCKETS) return 0;
    int n = 0;
    for (SpriteNode* node = Buckets[bucket]; node && n < max; node = node->next, n++) {
        if (ids) ids[n] = node->id;
        if (frames) frames[n] = node->frame;
    }
    return n;
}
