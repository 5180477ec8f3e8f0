// The program's wrappers over LZO1X.
#pragma once
#include <cstdint>

// A new block (MemAlloc; the caller frees it) holding the LZO1X-1 packing of
// source; its packed length goes to *packedLength. Null when it cannot be made.
uint8_t* LzoPack(const void* source, uint32_t length, uint32_t* packedLength);

// LZO1X decompression of packedLength bytes into dest. *unpackedLength holds
// dest's capacity on entry (the decompressor never writes past it) and the
// unpacked length on return. 1 when the data decoded whole and fitted, else 0.
int LzoUnpack(const void* packed, void* dest, uint32_t packedLength, uint32_t* unpackedLength);
