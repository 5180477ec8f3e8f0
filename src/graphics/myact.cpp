/*
 * Plays sprite animations: StepAct reads a record's stream of 16-bit words and runs opcodes that
 * change the record until a word ends the frame. The streams lie in sets read from the act packs,
 * and qq + dir picks one inside the set. SelectActLoader decides whether sets come from a budgeted
 * cache or through a single block that the next direct load replaces; both ways share the open
 * packs and a cache of directory entries. Packs open on the first load, and CloseActPacks releases
 * everything, so stream pointers got earlier end there.
 */
#include "graphics/myact.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "graphics/qhv.h"
#include "platform/fs.h"
#include "shell/Registry.h"
#include "shell/memory.h"
#include "shell/misc.h"

namespace {

const char* const ActPackFile[PACK_COUNT] = {
    "all_char.act", "all_item.act", "all_magic.act", "all_sys.act", "all_map1.act", "all_map2.act",
};

// Must be a power of two: the buckets are picked with & (kBuckets - 1).
constexpr int kBuckets = 16;
constexpr uint32_t kDefaultBudget = 1u << 20;
// A set is a table and a few hundred words per animation; anything larger is
// taken for a damaged directory entry.
constexpr uint32_t kMaxSetBytes = 4u << 20;
// Positions are 16-bit: a stream is bounded to what they can address.
constexpr uint32_t kMaxStreamWords = 0xFFFF;

// One directory entry already read. Entries have no budget and stay until CloseActPacks; an empty
// entry is kept too, so asking again for a missing set costs no second read.
struct DirNode {
    int pack;
    int local;
    uint32_t offset;
    uint32_t length;
    DirNode* next;
};

struct SetNode {
    uint32_t act;
    uint32_t length;
    uint8_t* set;
    SetNode* next;
};

// Joined to the file name as it is, so a path must end with its own separator; while empty,
// InstallRoot is used.
char ActFolder[1024];
PackHandle* ActPacks[PACK_COUNT];
// Set even when some packs failed to open, so those are not tried again on each load.
bool ActPacksOpened = false;
DirNode* DirBuckets[kBuckets];
SetNode* SetBuckets[kBuckets];
uint16_t SetCount[kBuckets];
uint32_t SetUsed = 0;
uint32_t SetBudget = kDefaultBudget;
int LoaderSwitch = 0;
uint8_t* DirectSet = nullptr;   // the set of LoadActSetDirect's latest call

uint16_t Get16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

bool ReadExactAt(PackHandle* pack, uint64_t offset, void* dest, uint32_t count)
{
    // The first size test keeps pack->size - offset from wrapping below 0, and subtracting avoids
    // an overflow in offset + count.
    if (!pack || pack->fd < 0 || offset > pack->size || count > pack->size - offset) return false;
    uint32_t got = 0;
    while (got < count) {
        ssize_t n = pread(pack->fd, (uint8_t*)dest + got, count - got, (off_t)(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += (uint32_t)n;
    }
    return true;
}

void OpenActPacks()
{
    if (ActPacksOpened) return;
    const char* folder = ActFolder[0] ? ActFolder : InstallRoot;
    for (int p = 0; p < PACK_COUNT; p++) {
        char path[sizeof ActFolder + 32];
        snprintf(path, sizeof path, "%s%s", folder, ActPackFile[p]);
        ActPacks[p] = OpenPackFile(path);   // a pack that does not open stays empty
    }
    ActPacksOpened = true;
}

// A hit moves to the front of its bucket. Buckets depend on local alone, so entries 1 and 17 of
// different packs share bucket 1 and both fields must match.
bool FindActDirEntry(int pack, int local, uint32_t* offset, uint32_t* length)
{
    int b = local & (kBuckets - 1);
    DirNode* prev = nullptr;
    for (DirNode* n = DirBuckets[b]; n; prev = n, n = n->next) {
        if (n->pack != pack || n->local != local) continue;
        if (prev) {
            prev->next = n->next;
            n->next = DirBuckets[b];
            DirBuckets[b] = n;
        }
        *offset = n->offset;
        *length = n->length;
        return true;
    }
    return false;
}

// Ids start at 1, so entry 3 lies two entries behind the header. The new node is added without
// looking for a duplicate, so call this only after FindActDirEntry missed.
bool ReadActDirEntry(PackHandle* handle, int pack, int local, uint32_t* offset, uint32_t* length)
{
    uint8_t entry[PACK_ENTRY_BYTES];
    uint64_t at = PACK_HEADER_BYTES + (uint64_t)PACK_ENTRY_BYTES * (local - 1);
    if (!ReadExactAt(handle, at, entry, sizeof entry)) return false;
    DirNode* n = (DirNode*)MEM_ALLOC_ZERO(sizeof(DirNode));
    if (!n) return false;
    n->pack = pack;
    n->local = local;
    n->length = Get32(entry + 20);
    n->offset = Get32(entry + 24);
    int b = local & (kBuckets - 1);
    n->next = DirBuckets[b];
    DirBuckets[b] = n;
    *offset = n->offset;
    *length = n->length;
    return true;
}

// A new block holding the whole set of (pack, local), or null.
uint8_t* ReadActSet(PackHandle* handle, int pack, int local, uint32_t* length)
{
    *length = 0;
    if (!handle || pack < 0 || pack >= PACK_COUNT || local <= 0 || local >= PACK_IDS) return nullptr;
    uint32_t offset = 0, len = 0;
    if (!FindActDirEntry(pack, local, &offset, &len) && !ReadActDirEntry(handle, pack, local, &offset, &len))
        return nullptr;
    if (offset == 0 || len == 0) return nullptr;
    // An entry pointing into the directory or past the end names no set.
    if (offset < PACK_DATA_START || len < 2 || len > kMaxSetBytes) return nullptr;
    if ((uint64_t)offset + len > handle->size) return nullptr;
    uint8_t* set = (uint8_t*)MEM_ALLOC(len);
    if (!set) return nullptr;
    if (!ReadExactAt(handle, offset, set, len)) {
        MEM_FREE(set);
        return nullptr;
    }
    *length = len;
    return set;
}

// The entry's stream inside the set, bounded by the next higher entry offset
// or the set's end; null when the entry is missing.
const uint8_t* FindActEntry(const uint8_t* set, int32_t entry, uint32_t length, uint32_t* words)
{
    if (!set || length < 2) return nullptr;
    uint32_t count = Get16(set);
    // A set starts with a 16-bit count and that many 32-bit offsets from the set's start; the
    // whole table must fit before one is read. With 3 entries it takes 2 + 12 = 14 bytes.
    if (2 + 4ull * count > length) return nullptr;
    if (entry < 0 || (uint32_t)entry >= count) return nullptr;
    uint32_t offset = Get32(set + 2 + 4 * entry);
    if (offset == 0 || offset >= length) return nullptr;
    // The offsets need not be in order, so all are scanned. With offsets 14, 40 and 0 in a set of
    // 60 bytes, entry 0 ends at 40 and has 13 words, entry 1 ends at 60 and has 10.
    uint32_t end = length;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t o = Get32(set + 2 + 4 * i);
        if (o > offset && o < end) end = o;
    }
    uint32_t n = (end - offset) / 2;
    if (n > kMaxStreamWords) n = kMaxStreamWords;
    if (words) *words = n;
    return set + offset;
}

// act is pack x PACK_IDS + local, and local 0 has no directory entry.
bool ValidAct(uint32_t act) { return act < (uint32_t)PACK_COUNT * PACK_IDS && act % PACK_IDS != 0; }

// Drops sets from the tail of the fullest bucket, where its least recently used one sits, until
// SetUsed is below the budget. It stays with that one bucket and stops when it is empty, even if
// the budget is still exceeded. Stream pointers into a dropped set end here.
void EvictActSets()
{
    int victim = 0;
    for (int b = 1; b < kBuckets; b++)
        if (SetCount[b] > SetCount[victim]) victim = b;
    while (SetUsed >= SetBudget && SetBuckets[victim]) {
        SetNode** link = &SetBuckets[victim];
        while ((*link)->next) link = &(*link)->next;
        SetNode* last = *link;
        *link = nullptr;
        SetUsed -= last->length;
        SetCount[victim]--;
        MEM_FREE(last->set);
        MEM_FREE(last);
    }
}

void FreeActSets()
{
    for (int b = 0; b < kBuckets; b++) {
        SetNode* n = SetBuckets[b];
        while (n) {
            SetNode* next = n->next;
            MEM_FREE(n->set);
            MEM_FREE(n);
            n = next;
        }
        SetBuckets[b] = nullptr;
        SetCount[b] = 0;
    }
    SetUsed = 0;
}

void FreeActDirEntries()
{
    for (int b = 0; b < kBuckets; b++) {
        DirNode* n = DirBuckets[b];
        while (n) {
            DirNode* next = n->next;
            MEM_FREE(n);
            n = next;
        }
        DirBuckets[b] = nullptr;
    }
}

// The frame state that a new animation starts from.
void ClearFrameState(ActRecord* r)
{
    r->delayCounter = 0;
    r->delay = 0;
    r->position = 0;
    r->aeValue = 0;
    r->qeValue = 0;
    r->hotX = 0;
    r->hotY = 0;
    r->whWidth = 0;
    r->whHeight = 0;
    r->sound = 0;
    r->atValue = 0;
    r->axValue = 0;
    r->ayValue = 0;
    r->alphaLevel = 0;
    r->waveAmplitude = 0;
    r->wavePhase = 0;
    r->light = 0;
    // Only the first value of each pair is reset; the second ones carry over into the new
    // animation until an opcode changes them.
    r->crFirst = r->cgFirst = r->cbFirst = 0;
    memset(r->flValues, 0, sizeof r->flValues);
    r->loopWord = 0;
    r->loopFrom = 0;
    r->loopTo = 0;
    r->finished = 0;
    r->hold = 0;
    r->slowWalk = 0;
}

// Operand count of each opcode; -1 for a word that is no opcode.
int OperandCount(uint16_t op)
{
    switch (op) {
    case ActOp('A', 'H'):
    case ActOp('A', 'M'):
    case ActOp('A', 'N'):
    case ActOp('C', 'L'):
    case ActOp('N', 'O'):
    case ActOp('S', 'M'):
    case ActOp('V', 'I'): return 0;
    case ActOp('A', 'E'):
    case ActOp('A', 'T'):
    case ActOp('A', 'X'):
    case ActOp('A', 'Y'):
    case ActOp('G', 'S'):
    case ActOp('L', 'D'):
    case ActOp('O', 'A'):
    case ActOp('O', 'X'):
    case ActOp('O', 'Y'):
    case ActOp('P', 'A'):
    case ActOp('Q', 'E'):
    case ActOp('R', 'F'):
    case ActOp('R', 'O'):
    case ActOp('S', 'C'):
    case ActOp('S', 'D'):
    case ActOp('T', 'N'):
    case ActOp('T', 'W'):
    case ActOp('W', 'V'): return 1;
    case ActOp('C', 'B'):
    case ActOp('C', 'G'):
    case ActOp('C', 'R'):
    case ActOp('W', 'H'):
    case ActOp('X', 'Y'): return 2;
    case ActOp('L', 'P'): return 3;
    case ActOp('F', 'L'): return 7;
    default: return -1;
    }
}

int16_t HeldDelay(const ActRecord* r, int16_t delay)
{
    // Bit 15 of the override makes its low 15 bits replace the stream's delay: 0x8003 gives 3
    // whatever SD said.
    return (r->delayOverride & 0x8000) ? (int16_t)(r->delayOverride & 0x7FFF) : delay;
}

// Applies one opcode to the record. w holds as many words as OperandCount gives for op and is null
// for 0, so a new opcode needs both switches to agree.
void RunOpcode(ActRecord* r, uint16_t op, const uint16_t* w)
{
    switch (op) {
    case ActOp('A', 'E'): r->aeValue = w[0]; break;
    case ActOp('A', 'H'): r->mode |= 0x08; break;
    case ActOp('A', 'M'): r->mode |= 0x04; break;
    case ActOp('A', 'N'): r->mode |= 0x2C; break;
    case ActOp('A', 'T'): r->atValue = (int16_t)w[0]; break;
    case ActOp('A', 'X'): r->axValue = (int16_t)w[0]; break;
    case ActOp('A', 'Y'): r->ayValue = (int16_t)w[0]; break;
    case ActOp('C', 'B'):
        r->cbFirst = (int16_t)w[0];
        r->cbSecond = (int16_t)w[1];
        break;
    case ActOp('C', 'G'):
        r->cgFirst = (int16_t)w[0];
        r->cgSecond = (int16_t)w[1];
        break;
    case ActOp('C', 'L'): r->crSecond = r->cgSecond = r->cbSecond = 0; break;
    case ActOp('C', 'R'):
        r->crFirst = (int16_t)w[0];
        r->crSecond = (int16_t)w[1];
        break;
    case ActOp('F', 'L'):
        for (int i = 0; i < 7; i++) r->flValues[i] = (int16_t)w[i];
        break;
    case ActOp('G', 'S'):
        r->mode |= 0x14;
        r->alphaLevel = (uint8_t)w[0];
        break;
    case ActOp('L', 'D'):
        r->mode |= 0x10;
        r->light = (int16_t)(w[0] & 0xFF);
        break;
    case ActOp('L', 'P'):
        r->loopFrom = (uint8_t)w[0];
        r->loopTo = (uint8_t)w[1];
        // Bit 15 marks a running loop. A pass restarts the stream at word 0 and can meet this LP
        // again; the test keeps it from refilling the count.
        if (!(r->loopWord & 0x8000)) r->loopWord = (int16_t)(w[2] | 0x8000);
        break;
    case ActOp('N', 'O'): r->mode &= ~0x01; break;
    case ActOp('O', 'A'): r->oaValue = (int16_t)w[0]; break;
    case ActOp('O', 'X'): r->oxValue = (int16_t)w[0]; break;
    case ActOp('O', 'Y'): r->oyValue = (int16_t)w[0]; break;
    case ActOp('P', 'A'):
        r->frame = (int16_t)w[0];
        // The high byte counts frames and wraps from 255 to 0, the low byte stays: 0x0205 becomes
        // 0x0305.
        r->frameCounter = (uint16_t)((r->frameCounter & 0x00FF) | (((r->frameCounter >> 8) + 1) & 0xFF) << 8);
        break;
    case ActOp('Q', 'E'): r->qeValue = w[0]; break;
    case ActOp('R', 'F'): r->spriteId = (int16_t)w[0]; break;
    case ActOp('R', 'O'): r->roValue = (int16_t)w[0]; break;
    case ActOp('S', 'C'): r->scaleX = r->scaleY = (int16_t)w[0]; break;
    case ActOp('S', 'D'):
        r->delay = (int16_t)w[0];
        r->delayCounter = HeldDelay(r, (int16_t)w[0]);
        break;
    case ActOp('S', 'M'): r->slowWalk = 1; break;
    case ActOp('T', 'N'): r->frameCounter = w[0]; break;
    case ActOp('T', 'W'): r->waveAmplitude = (uint8_t)w[0]; break;
    case ActOp('V', 'I'): r->mode |= 0x01; break;
    case ActOp('W', 'H'):
        r->whWidth = w[0];
        r->whHeight = w[1];
        break;
    case ActOp('W', 'V'): r->sound = w[0]; break;
    case ActOp('X', 'Y'):
        r->hotX = w[0];
        r->hotY = w[1];
        break;
    default: break;
    }
}

// A stream that ends without a frame end: the animation holds its last frame
// and counts as finished, and the position stays inside the stream.
int RanOut(ActRecord* r)
{
    r->finished = 1;
    return 1;
}

}   // namespace

// A null path selects InstallRoot, and one too long is ignored, keeping the old folder. Packs
// already open stay in use until CloseActPacks.
void SetActFolder(const char* path)
{
    if (!path) path = "";
    size_t n = strlen(path);
    if (n + 1 > sizeof ActFolder) return;
    memcpy(ActFolder, path, n + 1);
}

// Returns a pointer into the cached set, good until that set is evicted or CloseActPacks runs. A
// hit moves to the front of its bucket, which keeps the eviction order; a miss reads the whole set
// from its pack.
const uint8_t* LoadActSetCached(uint32_t act, int32_t entry, uint32_t* words)
{
    if (words) *words = 0;
    OpenActPacks();
    if (!ValidAct(act)) return nullptr;
    uint32_t b = act & (kBuckets - 1);
    SetNode* prev = nullptr;
    for (SetNode* n = SetBuckets[b]; n; prev = n, n = n->next) {
        if (n->act != act) continue;
        if (prev) {
            prev->next = n->next;
            n->next = SetBuckets[b];
            SetBuckets[b] = n;
        }
        return FindActEntry(n->set, entry, n->length, words);
    }
    if (SetUsed >= SetBudget) EvictActSets();
    uint32_t length = 0;
    uint8_t* set = ReadActSet(ActPacks[act / PACK_IDS], (int)(act / PACK_IDS), (int)(act % PACK_IDS), &length);
    if (!set) return nullptr;
    SetNode* n = (SetNode*)MEM_ALLOC_ZERO(sizeof(SetNode));
    if (!n) {
        MEM_FREE(set);
        return nullptr;
    }
    n->act = act;
    n->length = length;
    n->set = set;
    n->next = SetBuckets[b];
    SetBuckets[b] = n;
    SetCount[b]++;
    SetUsed += length;
    return FindActEntry(set, entry, length, words);   // a set whose entry is missing stays cached
}

const uint8_t* LoadActSetDirect(uint32_t act, int32_t entry, uint32_t* words)
{
    if (words) *words = 0;
    OpenActPacks();
    if (!ValidAct(act)) return nullptr;
    uint32_t length = 0;
    uint8_t* set = ReadActSet(ActPacks[act / PACK_IDS], (int)(act / PACK_IDS), (int)(act % PACK_IDS), &length);
    // The former block goes even when the new read failed, so a pointer from the last call ends
    // here. An act refused by ValidAct returned earlier and left it alone.
    if (DirectSet) MEM_FREE(DirectSet);
    DirectSet = set;
    if (!set) return nullptr;
    return FindActEntry(set, entry, length, words);
}

void SelectActLoader(int cached) { LoaderSwitch = (cached == 1) ? 1 : 0; }
// A lower budget frees nothing by itself; it takes effect at the next miss in LoadActSetCached.
void SetActCacheBudget(uint32_t bytes) { SetBudget = bytes; }
uint32_t GetActCacheBudget() { return SetBudget; }

void CloseActPacks()
{
    for (int p = 0; p < PACK_COUNT; p++) {
        ClosePackFile(ActPacks[p]);
        ActPacks[p] = nullptr;
    }
    ActPacksOpened = false;
    FreeActSets();
    FreeActDirEntries();
    if (DirectSet) MEM_FREE(DirectSet);
    DirectSet = nullptr;
}

int FormatActError(char* dest, int size, int guid, const ActRecord* r)
{
    if (!dest || size <= 0) return 0;
    int act = r ? (int)r->act : 0, qq = r ? r->qq : 0, dir = r ? r->dir : 0;
    int n = guid >= 0 ? snprintf(dest, (size_t)size, ACT_ERROR_TEXT, guid, act, qq, dir)
                      : snprintf(dest, (size_t)size, ACT_ERROR_TEXT_NO_ROLE, act, qq, dir);
    // snprintf returns the full length even when it cut the text; the result here is the count of
    // characters stored, so a 40-character message in 16 bytes gives 15.
    return n < 0 ? 0 : (n < size ? n : size - 1);
}

int ShowActError(const char* caption, int guid, const ActRecord* r)
{
    int act = r ? (int)r->act : 0, qq = r ? r->qq : 0, dir = r ? r->dir : 0;
    if (guid >= 0) return ErrorBox(caption, ACT_ERROR_TEXT, guid, act, qq, dir);
    return ErrorBox(caption, ACT_ERROR_TEXT_NO_ROLE, act, qq, dir);
}

uint32_t ActCacheUsedBytes() { return SetUsed; }
int ActCacheBucketCount(int bucket) { return (bucket >= 0 && bucket < kBuckets) ? SetCount[bucket] : 0; }
int ActPacksOpen() { return ActPacksOpened ? 1 : 0; }

// Advances the record to its next frame end, or counts its delay down by one. Returns 0 only
// without a record or a stream; act 0 and a finished animation give 1.
int StepAct(ActRecord* r)
{
    if (!r) return 0;
    if (r->act == 0) return 1;
    if (r->dir != r->lastDir) {
        r->lastDir = r->dir;
        ClearFrameState(r);
        // A new direction keeps only bit 31 of mode, while a new qq or act also keeps bits 0 and
        // 1. If the direction changes along with them, this mask has already cleared those two.
        r->mode &= (int32_t)0x80000000u;
    }
    if (r->qq != r->lastQq) {
        r->lastQq = r->qq;
        ClearFrameState(r);
        r->mode &= (int32_t)0x80000003u;
    }
    if (r->act != r->lastAct) {
        r->lastAct = r->act;
        ClearFrameState(r);
        r->mode &= (int32_t)0x80000003u;
    }
    int64_t entry = (int64_t)r->qq + r->dir;
    if (entry < 0 || entry > 0xFFFF) return 0;
    uint32_t words = 0;
    // Fetched on every call, even while a delay runs, because the set behind the last stream
    // pointer may have been freed since.
    const uint8_t* stream = LoaderSwitch == 1 ? LoadActSetCached(r->act, (int32_t)entry, &words)
                                              : LoadActSetDirect(r->act, (int32_t)entry, &words);
    if (!stream) return 0;
    r->stream = stream;
    r->streamWords = words;
    if (r->delayCounter != 0) {
        r->delayCounter--;
        return 1;
    }
    r->oaValue = 0;
    for (;;) {
        if (r->position >= words) return RanOut(r);
        uint16_t op = Get16(stream + 2u * r->position);
        r->position++;
        if (op == ACT_ED || op == ACT_OV || op == ACT_O2) {
            // While a loop runs, the frame number in the high byte decides: at loopFrom or beyond
            // it the frame is shown, before it the reading goes on.
            if (r->loopWord != 0) {
                int f = r->frameCounter >> 8;
                if (f == r->loopFrom) return 1;
                if (f == r->loopTo) {
                    if (r->loopWord & 0x4000) {
                        r->position = 0;
                        return 1;
                    }
                    // With an LP count of 3 the word goes from 0x8003 through 0x8002 and 0x8001 to
                    // 0x8000: the first two arrivals at loopTo restart the stream, the third ends
                    // the loop.
                    r->loopWord = (int16_t)(r->loopWord - 1);
                    if (r->loopWord & 0x7FFF) {
                        r->position = 0;
                        return 1;
                    }
                    // From here ED goes on with the next word, OV starts over, and O2 is stepped
                    // back to, so that a later call reads it without a loop and sets finished.
                    r->loopWord = 0;
                    if (op == ACT_OV) r->position = 0;
                    else if (op == ACT_O2) r->position--;
                    return 1;
                }
                if (f > r->loopFrom) return 1;
                r->sound = 0;   // a frame before the loop is passed over
                r->atValue = 0;
                continue;
            }
            if (op == ACT_ED) return 1;
            if (op == ACT_OV) {
                r->position = 0;
                return 1;
            }
            // A counter above 0 means opcodes ran in this call; the last frame gets its delay
            // first and counts as finished when O2 is read again.
            if (r->delayCounter == 0) r->finished = 1;
            r->position--;   // stays on the O2: the last frame holds
            return 1;
        }
        // Every word but a frame end reloads the counter, so the coming frame is held for the
        // current delay, which SD below may replace.
        r->delayCounter = HeldDelay(r, r->delay);
        int count = OperandCount(op);
        if (count <= 0) {
            if (count == 0) RunOpcode(r, op, nullptr);
            continue;   // a word that is no opcode is passed over
        }
        if (r->position + (uint32_t)count > words) {
            // Moving to the end makes later calls run out at once instead of reading the left-over
            // operands as opcodes.
            r->position = (uint16_t)words;
            return RanOut(r);
        }
        uint16_t w[7];
        for (int i = 0; i < count; i++) w[i] = Get16(stream + 2u * (r->position + i));
        r->position = (uint16_t)(r->position + count);
        RunOpcode(r, op, w);
    }
}
