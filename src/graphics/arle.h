// Run-length sprites (RleSprite) and their codec.
//
// Layout, little-endian u16 words:
//   +0 RleMagic 0xFFFF  +2 width  +4 height
//   +6 depth: bits 0-14 are 16 or 8; bit 15 set when a RunKey run exists
//   rows: u16 header (bits 0-14 row bytes incl. header, codes, data and the end
//         word; bit 15 first pixel opaque), codes with data, u16 0
//   u16 0 after the last row
// Codes: 0 end of row; 0x0001-0x3FFF literal n pixels (u16 each, or one byte
// each in an 8-bit picture, unpadded); 0x8000|n alt-key run; 0xC000|n key run.
//
// Pictures from files are checked once with ValidateRle where they enter; the
// blitters and readers then trust them.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kRleHeaderBytes = 8;
constexpr uint16_t kRunCountMask = 0x3FFF;
constexpr uint16_t kRunAltKey = 0x8000;
constexpr uint16_t kRunKey = 0xC000;
constexpr uint16_t kDepthKeyFlag = 0x8000;
constexpr int kRleMaxRowBytes = 0x3FFF;   // some readers keep only 14 bits of the row header
constexpr int kRleMaxWidth16 = 5459;      // worst-case 16-bit row: 3 x width + 5 bytes
constexpr int kRleMaxWidth8 = 6551;       // worst-case 8-bit row: 2.5 x width + 5 bytes

// Header fields (the caller guarantees at least 8 readable bytes).
uint16_t RleWidth(const void* sprite);
uint16_t RleHeight(const void* sprite);
uint16_t RleDepth(const void* sprite);   // the whole depth word, bit 15 included

// Checks a picture of `bytes` bytes: magic, depth 8 or 16, exactly height rows
// each with a header of 4..0x3FFF bytes lying inside the block, codes that are
// literal, key or alt-key runs of count >= 1 (never 0x4000-0x7FFF), no literal
// run directly after another, literal data inside the row, runs covering at most
// the width, each row's end word exactly at its stated end, and the final 0 word.
// Returns the picture's size in bytes (trailing bytes after it are allowed), or
// 0 when it is refused.
size_t ValidateRle(const void* sprite, size_t bytes);
// As ValidateRle, and the header must give this width and height.
size_t ValidateRleSized(const void* sprite, size_t bytes, int width, int height);
// ValidateRleSized for a 16-bit picture that also converts its literal pixels
// from stored 5-5-5 to the display layout in the same walk. A picture refused
// may be left partly converted: drop it.
size_t ValidateConvertRle16(void* sprite, size_t bytes, int width, int height);

// Raw image (height rows of width pixels: u16 when depth is 16, bytes for any
// other depth) to a new RleSprite from MemAlloc; *bytes receives its size.
// Null (and *bytes 0) when a row could not keep its length below 0x3FFF bytes
// (width above kRleMaxWidth16 / kRleMaxWidth8), width or height above 65,535,
// or pixels is null with a non-empty image.
void* EncodeRle(const void* pixels, int* bytes, unsigned width, unsigned height, int depth);

// RleSprite to a new raw image from MemAlloc (u16 pixels for depth 16, bytes
// for 8); key runs become the stored-form key values. Null when the magic or
// depth is refused; the outputs (any may be null) are written once the magic
// matches. Never writes past width x height pixels.
void* DecodeRle(const void* sprite, int* width, int* height, int* depth);

// Converts the literal pixels of a 16-bit picture to the display layout in place.
// 1 when converted; 0 for a bad magic (no output written) or a depth other than
// 16 (outputs written). Exactly once per picture.
int ConvertRle16(void* sprite, uint16_t* width, uint16_t* height, uint16_t* depth);

// An 8-bit picture through a 256-colour stored-form palette into a new 16-bit
// picture in the display layout (MemAlloc); the depth keeps bit 15, row headers
// carry no bit 15. Null when the magic or depth 8 does not match. *bytes gets
// the new size. The frame-level conversions of the sprite cache build on it.
void* ConvertRle8To16(const void* sprite, const uint16_t* palette, int* bytes);
