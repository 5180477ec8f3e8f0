/*
 * Reads single frames of run-length pictures out of six pack files. OpenSpritePacks opens the
 * files in the current folder and caches their block offsets; ReadPackFrame then goes from sprite
 * id to block offset, block head, frame record, unpacked plane and checked picture.
 * ConvertSpriteFrame and ConvertPalettedRle can turn the result into 16-bit pictures afterwards.
 * The head, palette and scratch buffers are shared by all reads, so reads must not overlap, and an
 * 8-bit frame has to be converted before the next 8-bit block head replaces its palette.
 */
#include "graphics/qhv.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "graphics/arle.h"
#include "graphics/memoryer.h"
#include "map/LzoPack.h"
#include "platform/fs.h"
#include "shell/memory.h"

const char* const PackFile[PACK_COUNT] = {
    "all_char.qhv", "all_item.qhv", "all_magic.qhv", "all_sys.qhv", "all_map1.qhv", "all_map2.qhv",
};

namespace {

// A plane larger than this is taken for a damaged record: the largest picture
// of the game is a screen's worth of run-length rows.
constexpr uint32_t kMaxPlaneBytes = 32u << 20;

char PackFolder[1024];
PackHandle* Packs[PACK_COUNT];
// Pack p's slots start at p * PACK_IDS and local id n sits at n - 1, so id 3001 (pack 1, local 1)
// is slot 3000. An offset of 0 means no block.
uint32_t BlockOffsets[PACK_COUNT * PACK_IDS];
// While this is false, SpriteBlockOffset reads the directory entry from the file on each call.
bool BlockOffsetsLoaded = false;
uint8_t HeadBuffer[QHV_HEAD_READ];
uint16_t PaletteBuffer[256];
// Holds the packed bytes of the frame being read. It grows to the largest size asked for and is
// kept between reads until FreePackScratch.
uint8_t* Scratch = nullptr;
uint32_t ScratchCapacity = 0;

uint16_t Get16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Bounded read at an offset; a read at the end of the file comes back short.
uint32_t ReadAt(PackHandle* pack, uint64_t offset, void* dest, uint32_t count)
{
    // The offset is tested first so that the subtraction on the next line cannot wrap.
    if (!pack || pack->fd < 0 || offset >= pack->size) return 0;
    if (count > pack->size - offset) count = (uint32_t)(pack->size - offset);
    uint32_t got = 0;
    // pread may deliver less than asked or be interrupted by a signal, so the loop runs on until
    // count, the end of the file or an error.
    while (got < count) {
        ssize_t n = pread(pack->fd, (uint8_t*)dest + got, count - got, (off_t)(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (uint32_t)n;
    }
    return got;
}

// A block offset that points into the head or the directory, or past the end,
// names no block.
bool UsableBlockOffset(const PackHandle* pack, uint32_t offset)
{
    // An empty directory slot (0) fails here too, being below PACK_DATA_START.
    return pack && offset >= PACK_DATA_START && offset < pack->size;
}

bool ValidId(uint16_t id)
{
    // The directory is indexed by local - 1, so local id 0 has no entry: id 3000 gives 3000 % 3000
    // = 0 and is refused. The highest valid id is 17999.
    int local = id % PACK_IDS;
    return id < PACK_COUNT * PACK_IDS && local != 0;
}

uint32_t PackReads = 0;

}   // namespace

int CheckSpritePicture(const RleSprite* image, uint32_t bytes, uint16_t depth, uint16_t width, uint16_t height)
{
    const uint8_t* p = (const uint8_t*)image;
    if (!p || bytes < 10) return 0;
    if (Get16(p) != 0xFFFF || Get16(p + 2) != width || Get16(p + 4) != height) return 0;
    // Bit 15 is masked off before the comparison, so a depth word of 0x8010 still counts as 16.
    if ((Get16(p + 6) & 0x7FFF) != depth) return 0;
    return ValidateRleSized(p, bytes, width, height) ? 1 : 0;
}

int ConvertSpriteFrame(SpriteFrame* frame)
{
    if (!frame || !frame->image || frame->imageBytes < kRleHeaderBytes) return 0;
    if (Get16((const uint8_t*)frame->image) != 0xFFFF) return 0;
    if ((RleDepth(frame->image) & 0x7FFF) != 8) {
        uint16_t w, h;
        // The size goes to locals first, so a failed conversion leaves the frame's width and
        // height alone.
        if (!ConvertRle16(frame->image, &w, &h, nullptr)) return 0;
        frame->width = w;
        frame->height = h;
        return 1;
    }
    if (!frame->palette) return 0;
    int bytes = 0;
    void* wide = ConvertRle8To16(frame->image, frame->palette, &bytes);
    if (!wide) return 0;
    // The old picture is freed only once the new one exists; after a failure the frame still owns
    // its 8-bit picture.
    MEM_FREE(frame->image);
    frame->image = (RleSprite*)wide;
    frame->imageBytes = (uint32_t)bytes;
    return 1;
}

int ConvertPalettedRle(SpriteFrame* frame, int* bytes)
{
    if (bytes) *bytes = 0;
    if (!frame || !frame->image || frame->imageBytes < QHV_PALETTE_BYTES + kRleHeaderBytes) return 0;
    const uint8_t* block = (const uint8_t*)frame->image;
    const uint8_t* sprite = block + QHV_PALETTE_BYTES;
    if (Get16(sprite) != 0xFFFF || (Get16(sprite + 6) & 0x7FFF) != 8) return 0;
    // A map picture enters here: checked before its runs are walked.
    if (!ValidateRle(sprite, frame->imageBytes - QHV_PALETTE_BYTES)) return 0;
    // The colours are assembled byte by byte as little-endian words, which makes no demand on the
    // block's alignment.
    uint16_t palette[256];
    for (int i = 0; i < 256; i++) palette[i] = Get16(block + 2 * i);
    int n = 0;
    void* wide = ConvertRle8To16(sprite, palette, &n);
    if (!wide) return 0;
    MEM_FREE(frame->image);
    frame->image = (RleSprite*)wide;
    frame->imageBytes = (uint32_t)n;
    if (bytes) *bytes = n;
    return 1;
}

uint32_t SpritePackReads() { return PackReads; }

void SetSpriteFolder(const char* path)
{
    if (!path || !path[0]) return;
    size_t n = strlen(path);
    // Two bytes are kept for the backslash and the terminator, so the longest accepted path has
    // 1022 characters. A longer one leaves the previous folder in force.
    if (n + 2 > sizeof PackFolder) return;
    memcpy(PackFolder, path, n);
    PackFolder[n] = '\\';
    PackFolder[n + 1] = 0;
}

const char* GetSpriteFolder() { return PackFolder; }

PackHandle* OpenPackFile(const char* path)
{
    if (!path) return nullptr;
    int fd = plat::OpenFile(path, O_RDONLY);
    if (fd < 0) return nullptr;
    struct stat st;
    // Only a regular file passes, because st_size becomes the bound for every read from the pack.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    PackHandle* pack = new (std::nothrow) PackHandle{fd, (uint64_t)st.st_size};
    if (!pack) close(fd);
    return pack;
}

void ClosePackFile(PackHandle* pack)
{
    if (!pack) return;
    if (pack->fd >= 0) close(pack->fd);
    delete pack;
}

PackHandle* SpritePackHandle(int pack) { return (pack >= 0 && pack < PACK_COUNT) ? Packs[pack] : nullptr; }

// Calling this again closes the old handles, so pointers obtained earlier from SpritePackHandle
// are dead afterwards. A pack that cannot be opened leaves a null handle and zero offsets, and the
// result is still 1.
int OpenSpritePacks()
{
    // Static because the 132,000 bytes would be a heavy load on the stack.
    static uint8_t dir[PACK_ENTRY_BYTES * PACK_IDS];
    for (int p = 0; p < PACK_COUNT; p++) {
        if (Packs[p]) {
            ClosePackFile(Packs[p]);
            Packs[p] = nullptr;
        }
        char path[sizeof PackFolder + 32];
        snprintf(path, sizeof path, "%s%s", PackFolder, PackFile[p]);
        Packs[p] = OpenPackFile(path);
        uint32_t* offsets = &BlockOffsets[p * PACK_IDS];
        memset(offsets, 0, sizeof(uint32_t) * PACK_IDS);
        if (!Packs[p]) continue;
        // One read of the whole directory; a short pack gives the entries it holds.
        uint32_t got = ReadAt(Packs[p], PACK_HEADER_BYTES, dir, sizeof dir);
        for (int j = 0; j < PACK_IDS; j++) {
            uint32_t at = (uint32_t)j * PACK_ENTRY_BYTES;
            if (at + PACK_ENTRY_BYTES > got) break;
            // The block offset is the little-endian word at byte 24 of the 44-byte entry.
            offsets[j] = Get32(dir + at + 24);
        }
    }
    BlockOffsetsLoaded = true;
    return 1;
}

void CloseSpritePacks()
{
    for (int p = 0; p < PACK_COUNT; p++) {
        ClosePackFile(Packs[p]);
        Packs[p] = nullptr;
    }
    BlockOffsetsLoaded = false;
    FreeSpriteFrames();
    FreePackScratch();
}

void FreePackScratch()
{
    if (Scratch) MEM_FREE(Scratch);
    Scratch = nullptr;
    ScratchCapacity = 0;
}

// With the table loaded the offset comes from the id alone and pack only bounds it, so pack must
// be the handle of pack id / PACK_IDS.
uint32_t SpriteBlockOffset(PackHandle* pack, uint16_t id)
{
    if (!ValidId(id)) return 0;
    int local = id % PACK_IDS;
    uint32_t offset;
    if (BlockOffsetsLoaded) {
        offset = BlockOffsets[(id / PACK_IDS) * PACK_IDS + local - 1];
    } else {
        uint8_t entry[PACK_ENTRY_BYTES];
        // Local id 2 is read at 28 + 44 * 1 = 72.
        uint64_t at = PACK_HEADER_BYTES + (uint64_t)PACK_ENTRY_BYTES * (local - 1);
        if (ReadAt(pack, at, entry, sizeof entry) != sizeof entry) return 0;
        offset = Get32(entry + 24);
    }
    return UsableBlockOffset(pack, offset) ? offset : 0;
}

// The caller sets info->blockOffset; the other fields of info are filled here. The record is
// written only on success.
int ReadQhvBlockHead(PackHandle* pack, QhvBlockInfo* info, QhvFrameRecord* record, uint16_t frame)
{
    if (!pack || !info || !record || !UsableBlockOffset(pack, info->blockOffset)) return 0;
    // The head read may come back short for a small block at the end of the file.
    uint32_t got = ReadAt(pack, info->blockOffset, HeadBuffer, sizeof HeadBuffer);
    if (got < QHV_HEADER_BYTES || Get16(HeadBuffer + 4) != QHV_MAGIC) return 0;
    info->frameCount = Get16(HeadBuffer + 6);
    info->depth = Get16(HeadBuffer + 8);
    info->palette = nullptr;
    uint32_t table = QHV_HEADER_BYTES;
    if (info->depth == 8) {
        if (got < QHV_HEADER_BYTES + QHV_PALETTE_BYTES) return 0;
        for (int i = 0; i < 256; i++) PaletteBuffer[i] = Get16(HeadBuffer + QHV_HEADER_BYTES + 2 * i);
        info->palette = PaletteBuffer;
        table += QHV_PALETTE_BYTES;
    } else if (info->depth != 16) {
        return 0;
    }
    if (frame >= info->frameCount) return 0;
    uint32_t at = table + (uint32_t)frame * QHV_FRAME_RECORD_BYTES;
    // The head read holds 327 whole records of a 16-bit block, (11788 - 12) / 36, and 312 of an
    // 8-bit one, where the palette takes 512 bytes.
    if (at + QHV_FRAME_RECORD_BYTES > got) return 0;   // beyond the head: cannot be had
    const uint8_t* r = HeadBuffer + at;
    record->dataOffset = Get32(r + 0);
    record->packedSize = Get32(r + 4);
    record->unpackedSize = Get32(r + 8);
    record->hasSecondPlane = Get32(r + 12);
    record->packedSize2 = Get32(r + 16);
    record->unpackedSize2 = Get32(r + 20);
    record->width = (int16_t)Get16(r + 32);
    record->height = (int16_t)Get16(r + 34);
    return 1;
}

int UnpackFramePlane(PackHandle* pack, uint32_t blockOffset, QhvBlockInfo* info, const QhvFrameRecord* record,
                     SpriteFrame* out)
{
    if (!pack || !record || !out) return 0;
    // Summed in 64 bits, since two 32-bit offsets could wrap and land inside the file.
    uint64_t at = (uint64_t)blockOffset + record->dataOffset;
    if (record->packedSize == 0 || record->unpackedSize == 0 || record->unpackedSize > kMaxPlaneBytes) return 0;
    if (at >= pack->size || record->packedSize > pack->size - at) return 0;
    if (record->packedSize > ScratchCapacity) {
        // The old contents are not needed, so the buffer is freed before the larger one is
        // allocated. Capacity is 0 in between, which keeps the state consistent if the allocation
        // fails.
        FreePackScratch();
        Scratch = (uint8_t*)MEM_ALLOC(record->packedSize);
        if (!Scratch) return 0;
        ScratchCapacity = record->packedSize;
    }
    if (ReadAt(pack, at, Scratch, record->packedSize) != record->packedSize) return 0;
    uint8_t* image = (uint8_t*)MEM_ALLOC(record->unpackedSize);
    if (!image) return 0;
    // Passes the buffer's capacity in and takes the unpacked length out; any length other than the
    // record's is a failure.
    uint32_t unpacked = record->unpackedSize;
    if (!LzoUnpack(Scratch, image, record->packedSize, &unpacked) || unpacked != record->unpackedSize) {
        MEM_FREE(image);
        FreePackScratch();
        return 0;
    }
    // The caller owns the image from here on and releases it with MEM_FREE.
    out->image = (RleSprite*)image;
    out->secondPlane = nullptr;   // plane 2 is never read
    out->imageBytes = record->unpackedSize;
    return 1;
}

int ReadPackFrame(PackHandle* pack, uint16_t id, uint16_t frame, SpriteFrame* out, bool convert16)
{
    if (!pack || !out || !ValidId(id)) return 0;
    // Counted before anything is read, so failed attempts count as well.
    PackReads++;
    QhvBlockInfo info{};
    QhvFrameRecord record{};
    info.blockOffset = SpriteBlockOffset(pack, id);
    if (!info.blockOffset) return 0;
    if (!ReadQhvBlockHead(pack, &info, &record, frame)) return 0;
    // Refused before the cast to unsigned, where -1 would become 65535.
    if (record.width < 0 || record.height < 0) return 0;
    SpriteFrame f{};
    if (!UnpackFramePlane(pack, info.blockOffset, &info, &record, &f)) return 0;
    f.palette = info.palette;
    f.width = (uint16_t)record.width;
    f.height = (uint16_t)record.height;
    // The picture enters here: checked once, so the blitters can trust it.
    // A 16-bit picture may be converted in the same walk.
    bool ok = convert16 && info.depth == 16
                  ? ValidateConvertRle16(f.image, f.imageBytes, f.width, f.height) != 0
                  : CheckSpritePicture(f.image, f.imageBytes, info.depth, f.width, f.height) != 0;
    if (!ok) {
        // The image still belongs to f here; *out is written only when the whole read succeeds.
        MEM_FREE(f.image);
        return 0;
    }
    *out = f;
    return 1;
}
