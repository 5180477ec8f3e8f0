#include "graphics/memoryer.h"
#include <cstring>
#include "graphics/arle.h"
#include "map/map.h"
#include "shell/memory.h"

namespace {

struct SpriteNode {
    uint16_t id;
    uint16_t frame;
    SpriteNode* next;
    SpriteNode* prev;   // the bucket's list both ways: a hit moves to the front at once
    SpriteNode* indexNext;
    uint32_t epoch;   // game frame of the last fetch: a frame in use is not evicted
    SpriteFrame data;
};

SpriteNode* Buckets[SPRITE_CACHE_BUCKETS];
// The buckets keep the eviction order; this index finds a frame without
// walking a bucket that holds every frame of one sprite.
constexpr int kIndexSize = 4096;
SpriteNode* Index[kIndexSize];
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

int BucketOf(uint16_t id, uint16_t frame) { return ((id == MAP_PICTURE_ID) ? frame : id) & (SPRITE_CACHE_BUCKETS - 1); }

int IndexOf(uint16_t id, uint16_t frame)
{
    return (int)(((uint32_t)id * 2654435761u ^ (uint32_t)frame * 40503u) >> 4) & (kIndexSize - 1);
}

void IndexAdd(SpriteNode* node)
{
    SpriteNode** head = &Index[IndexOf(node->id, node->frame)];
    node->indexNext = *head;
    *head = node;
}

void IndexRemove(SpriteNode* node)
{
    for (SpriteNode** link = &Index[IndexOf(node->id, node->frame)]; *link; link = &(*link)->indexNext)
        if (*link == node) {
            *link = node->indexNext;
            return;
        }
}

void PushFront(int b, SpriteNode* node)
{
    node->prev = nullptr;
    node->next = Buckets[b];
    if (node->next) node->next->prev = node;
    Buckets[b] = node;
}

void Unlink(int b, SpriteNode* node)
{
    if (node->prev) node->prev->next = node->next;
    else Buckets[b] = node->next;
    if (node->next) node->next->prev = node->prev;
    node->next = node->prev = nullptr;
}

void ReleaseNode(SpriteNode* node)
{
    if (node->data.image) MEM_FREE(node->data.image);
    if (node->data.secondPlane) MEM_FREE(node->data.secondPlane);
    MEM_FREE(node);
}

}   // namespace

SpriteFrame* FindSpriteFrame(uint16_t id, uint16_t frame)
{
    SpriteNode* n = Index[IndexOf(id, frame)];
    while (n && (n->id != id || n->frame != frame)) n = n->indexNext;
    if (!n) return nullptr;
    if (n->prev) {   // most recently used first
        int b = BucketOf(id, frame);
        Unlink(b, n);
        PushFront(b, n);
    }
    NoteFetch();
    n->epoch = Epoch;
    return &n->data;
}

SpriteFrame* PeekSpriteFrame(uint16_t id, uint16_t frame) { return FindSpriteFrame(id, frame); }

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
        if (ok)
            ok = CheckSpritePicture(node->data.image, node->data.imageBytes, 16, node->data.width, node->data.height);
    } else {
        // 16-bit frames come back converted; 8-bit ones are widened here.
        ok = ReadPackFrame(SpritePackHandle(id / PACK_IDS), id, frame, &node->data, true);
        if (ok && node->data.palette) ok = ConvertSpriteFrame(&node->data);
    }
    if (!ok || !node->data.image) {
        ReleaseNode(node);
        return 0;
    }
    PushFront(b, node);
    IndexAdd(node);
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
        SpriteNode* last = Buckets[victim];
        while (last->next) last = last->next;
        // Frames fetched in this game frame sit at the front; once the tail is
        // one of them, the rest are too, and the caller may still hold them.
        if (last->epoch == Epoch) break;
        Unlink(victim, last);
        IndexRemove(last);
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
    memset(Index, 0, sizeof Index);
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
