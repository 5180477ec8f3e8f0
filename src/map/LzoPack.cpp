/*
 * Packs and unpacks byte blocks with LZO1X, starting the library on the first call of either
 * function. Both set the caller's output length to 0 before working, so an early refusal reads as
 * no data.
 */
#include "map/LzoPack.h"
#include <cstring>
#include <lzo/lzo1x.h>
#include "shell/memory.h"

namespace {

bool LzoReady()
{
    static int state = 0;   // 0 not tried, 1 ready, -1 failed
    // A failed lzo_init is kept as -1, so later calls fail at once instead of trying again.
    if (state == 0) state = (lzo_init() == LZO_E_OK) ? 1 : -1;
    return state == 1;
}

}   // namespace

uint8_t* LzoPack(const void* source, uint32_t length, uint32_t* packedLength)
{
    if (packedLength) *packedLength = 0;
    if (!LzoReady() || (!source && length)) return nullptr;
    // LZO1X-1's worst case for incompressible input.
    uint64_t room = (uint64_t)length + length / 16 + 64 + 3;
    // Keeps the size within 31 bits. A length of 16000 gives room for 16000 + 1000 + 67 = 17067
    // bytes.
    if (room > 0x7FFFFFFFu) return nullptr;
    uint8_t* out = (uint8_t*)MEM_ALLOC_ZERO(room);
    if (!out) return nullptr;
    // The work memory is pointer-sized entries: never a fixed 64 KiB.
    void* work = MEM_ALLOC_ZERO(LZO1X_1_MEM_COMPRESS);
    if (!work) {
        MEM_FREE(out);
        return nullptr;
    }
    lzo_uint outLen = (lzo_uint)room;
    int rc = lzo1x_1_compress((const lzo_bytep)source, length, out, &outLen, work);
    MEM_FREE(work);
    if (rc != LZO_E_OK || outLen > room) {
        MEM_FREE(out);
        return nullptr;
    }
    if (packedLength) *packedLength = (uint32_t)outLen;
    return out;
}

int LzoUnpack(const void* packed, void* dest, uint32_t packedLength, uint32_t* unpackedLength)
{
    if (!unpackedLength) return 0;
    uint32_t capacity = *unpackedLength;
    *unpackedLength = 0;
    if (!LzoReady() || !packed || (!dest && capacity)) return 0;
    // lzo_uint can be wider than 32 bits, so the library gets a local, not the caller's pointer.
    lzo_uint outLen = capacity;
    int rc = lzo1x_decompress_safe((const lzo_bytep)packed, packedLength, (lzo_bytep)dest, &outLen, nullptr);
    *unpackedLength = (uint32_t)(outLen <= capacity ? outLen : capacity);
    return rc == LZO_E_OK ? 1 : 0;
}
