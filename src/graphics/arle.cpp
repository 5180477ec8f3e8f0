// Run-length sprite codec: encode, decode, validate, convert.
#include "graphics/arle.h"

#include <cstring>

#include "graphics/PixelFormat.h"
#include "shell/memory.h"

namespace {

// Words are reached through byte pointers, because an 8-bit literal run is stored without padding:
// an odd count leaves the next code at an odd address.
inline uint16_t Rd16(const uint8_t* p) { return LoadPixel(p); }
inline void Wr16(uint8_t* p, uint16_t v) { StorePixel(p, v); }

}   // namespace

uint16_t RleWidth(const void* sprite) { return Rd16(static_cast<const uint8_t*>(sprite) + 2); }
uint16_t RleHeight(const void* sprite) { return Rd16(static_cast<const uint8_t*>(sprite) + 4); }
uint16_t RleDepth(const void* sprite) { return Rd16(static_cast<const uint8_t*>(sprite) + 6); }

namespace {

// One walk checks every row; each literal run is handed to onLiteral (pointer,
// pixel count, depth), which the plain check leaves empty.
template <class OnLiteral>
size_t WalkRle(const void* sprite, size_t bytes, OnLiteral onLiteral)
{
    if (!sprite || bytes < kRleHeaderBytes + 2) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(sprite);
    if (Rd16(p) != kRleMagic) return 0;
    const int width = Rd16(p + 2), height = Rd16(p + 4), depth = Rd16(p + 6) & 0x7FFF;
    if (depth != 16 && depth != 8) return 0;
    const size_t px = depth == 16 ? 2 : 1;
    size_t at = kRleHeaderBytes;
    for (int row = 0; row < height; ++row) {
        if (at + 2 > bytes) return 0;
        // Bit 15 only tells that the first pixel is opaque. The shortest row is 4 bytes, its
        // header and end word. Once at + len is inside the block, the row can be read up to its
        // end without asking again.
        const size_t len = Rd16(p + at) & 0x7FFF;
        if (len < 4 || len > (size_t)kRleMaxRowBytes || at + len > bytes) return 0;
        const size_t end = at + len - 2;   // the row's end word
        if (Rd16(p + end) != 0) return 0;
        size_t c = at + 2;
        int cols = 0;
        bool lastLiteral = false;
        while (c < end) {
            if (c + 2 > end) return 0;
            const uint16_t code = Rd16(p + c);
            c += 2;
            const int n = code & kRunCountMask;
            if (code == 0 || n == 0) return 0;   // an early end word or an empty run
            switch (code >> 14) {
            case 0:
                if (lastLiteral) return 0;
                // The data is measured against the row's end word, not the block, so a literal
                // cannot swallow the end word or the next row. This comes before onLiteral, since
                // that may write to the pixels.
                if ((size_t)n * px > end - c) return 0;
                onLiteral(p + c, n, depth);
                c += (size_t)n * px;
                lastLiteral = true;
                break;
            case 2:
            case 3: lastLiteral = false; break;
            default: return 0;   // 0x4000-0x7FFF: never written
            }
            cols += n;
            if (cols > width) return 0;
        }
        if (c != end) return 0;
        at += len;
    }
    if (at + 2 > bytes || Rd16(p + at) != 0) return 0;
    return at + 2;
}

// The converters four pixels to a word; bit 15 never crosses into the next pixel.
uint64_t StoredTo556x4(uint64_t x) { return (x & 0x7FFF7FFF7FFF7FFFull) << 1; }
// Red and green move up one bit and blue stays, which leaves bit 5, the low bit of the wider
// green, at 0: 0x7FFF becomes 0xFFDF.
uint64_t StoredTo565x4(uint64_t x) { return ((x & 0x7FE07FE07FE07FE0ull) << 1) | (x & 0x001F001F001F001Full); }
uint64_t StoredTo655x4(uint64_t x) { return ((x & 0x7C007C007C007C00ull) << 1) | (x & 0x03FF03FF03FF03FFull); }

// Validates and converts in a single walk. Convert4 must give for each 16-bit lane what Convert
// gives for one pixel, since a run of 7 goes through Convert4 once and then through Convert three
// times.
template <uint16_t (*Convert)(uint16_t), uint64_t (*Convert4)(uint64_t)>
size_t WalkConvert16(void* sprite, size_t bytes)
{
    return WalkRle(sprite, bytes, [](const uint8_t* c, int n, int depth) {
        if (depth != 16) return;
        uint8_t* q = const_cast<uint8_t*>(c);
        for (; n >= 4; n -= 4, q += 8) {
            uint64_t x;
            std::memcpy(&x, q, 8);
            x = Convert4(x);
            std::memcpy(q, &x, 8);
        }
        for (; n > 0; --n, q += 2) Wr16(q, Convert(Rd16(q)));
    });
}

}   // namespace

size_t ValidateRle(const void* sprite, size_t bytes)
{
    return WalkRle(sprite, bytes, [](const uint8_t*, int, int) {});
}

size_t ValidateConvertRle16(void* sprite, size_t bytes, int width, int height)
{
    // Depth and size are compared before the walk, so a picture of the wrong kind is refused with
    // its pixels untouched; only a fault found inside the rows can leave it half converted.
    if (!sprite || bytes < kRleHeaderBytes + 2) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(sprite);
    if (Rd16(p) != kRleMagic || (Rd16(p + 6) & 0x7FFF) != 16) return 0;
    if (RleWidth(sprite) != width || RleHeight(sprite) != height) return 0;
    switch (ConverterLayout) {
    case LAYOUT_556: return WalkConvert16<StoredTo556, StoredTo556x4>(sprite, bytes);
    case LAYOUT_565: return WalkConvert16<StoredTo565, StoredTo565x4>(sprite, bytes);
    case LAYOUT_655: return WalkConvert16<StoredTo655, StoredTo655x4>(sprite, bytes);
    default: return ValidateRle(sprite, bytes);   // stored 5-5-5 is the display's layout
    }
}

size_t ValidateRleSized(const void* sprite, size_t bytes, int width, int height)
{
    size_t n = ValidateRle(sprite, bytes);
    if (!n || RleWidth(sprite) != width || RleHeight(sprite) != height) return 0;
    return n;
}

// Writes the rows into a work block sized for the worst case, then copies the result into a block
// of its exact size. Each row is cut into key, alt-key and literal runs: a 16-bit row of key, key,
// colour becomes header 10, 0xC002, 0x0001, the colour and 0.
void* EncodeRle(const void* pixels, int* bytes, unsigned width, unsigned height, int depth)
{
    if (bytes) *bytes = 0;
    const bool wide = depth == 16;
    const size_t px = wide ? 2 : 1;
    if (width > 0xFFFF || height > 0xFFFF) return nullptr;
    if (width > (unsigned)(wide ? kRleMaxWidth16 : kRleMaxWidth8)) return nullptr;
    if (!pixels && width && height) return nullptr;

    const uint16_t key = wide ? kColorKeyRaw : kKeyIndex8;
    const uint16_t alt = wide ? kAltColorKey : kAltKeyIndex8;
    // Single literals alternating with key pixels cost 4 + 2 bytes a pair in 16 bits, 3 per pixel;
    // an odd width adds one byte, the header and end word four. Width 3 gives 4 + 2 + 4 + 4 = 14.
    const size_t rowMax = 3 * (size_t)width + 5;   // the worst row of either depth
    const size_t workBytes = kRleHeaderBytes + rowMax * height + 2;
    uint8_t* work = static_cast<uint8_t*>(MEM_ALLOC(workBytes));
    if (!work) return nullptr;

    const uint8_t* src = static_cast<const uint8_t*>(pixels);
    auto pixel = [&](size_t i) -> uint16_t { return wide ? Rd16(src + 2 * i) : src[i]; };

    Wr16(work, kRleMagic);
    Wr16(work + 2, (uint16_t)width);
    Wr16(work + 4, (uint16_t)height);
    uint16_t depthWord = (uint16_t)(depth & 0x7FFF);
    size_t at = kRleHeaderBytes;
    for (unsigned row = 0; row < height; ++row) {
        const size_t rowStart = at;
        const size_t base = (size_t)row * width;
        at += 2;
        unsigned i = 0;
        while (i < width) {
            const uint16_t v = pixel(base + i);
            unsigned j = i + 1;
            if (v == key || v == alt) {
                while (j < width && pixel(base + j) == v) ++j;
                Wr16(work + at, (uint16_t)((v == key ? kRunKey : kRunAltKey) | (j - i)));
                at += 2;
                if (v == key) depthWord |= kDepthKeyFlag;
            } else {
                // A literal runs on to the next pixel of either key, so two literals never meet,
                // which WalkRle requires.
                while (j < width) {
                    uint16_t u = pixel(base + j);
                    if (u == key || u == alt) break;
                    ++j;
                }
                Wr16(work + at, (uint16_t)(j - i));
                at += 2;
                std::memcpy(work + at, src + (base + i) * px, (j - i) * px);
                at += (j - i) * px;
            }
            i = j;
        }
        Wr16(work + at, 0);
        at += 2;
        // The row's length is known only now, so its header is filled in afterwards. The width
        // limit keeps the length below bit 14, which leaves bit 15 free for the opaque mark.
        uint16_t header = (uint16_t)(at - rowStart);
        if (width > 0) {
            const uint16_t first = pixel(base);
            if (first != key && first != alt) header |= 0x8000;
        }
        Wr16(work + rowStart, header);
    }
    Wr16(work + at, 0);
    at += 2;
    // Written last because bit 15 is found out while the rows are encoded.
    Wr16(work + 6, depthWord);

    void* out = MEM_ALLOC(at);
    if (out) {
        std::memcpy(out, work, at);
        if (bytes) *bytes = (int)at;
    }
    MEM_FREE(work);
    return out;
}

// Expands each row into a zeroed image, so pixels that the runs leave uncovered, and rows after an
// early 0 header, come out as 0. It has no block size to check against, so the picture must have
// passed ValidateRle.
void* DecodeRle(const void* sprite, int* width, int* height, int* depth)
{
    if (!sprite) return nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(sprite);
    if (Rd16(p) != kRleMagic) return nullptr;
    const int w = Rd16(p + 2), h = Rd16(p + 4), d = Rd16(p + 6) & 0x7FFF;
    if (width) *width = w;
    if (height) *height = h;
    if (depth) *depth = d;
    if (d != 16 && d != 8) return nullptr;
    const size_t px = d == 16 ? 2 : 1;
    const size_t total = (size_t)w * h * px;
    // An empty image still gets one byte, so null keeps meaning refusal or lack of memory.
    uint8_t* out = static_cast<uint8_t*>(MEM_ALLOC(total ? total : 1));
    if (!out) return nullptr;
    if (total) std::memset(out, 0, total);

    // Each row writes at most w pixels into its own place, whatever its runs say.
    const uint8_t* r = p + kRleHeaderBytes;
    for (int row = 0; row < h; ++row) {
        const uint16_t header = Rd16(r);
        if (header == 0) break;
        uint8_t* dst = out + (size_t)row * w * px;
        int col = 0;
        const uint8_t* c = r + 2;
        while (col < w) {   // a full row reads no further codes
            const uint16_t code = Rd16(c);
            c += 2;
            if (code == 0) break;
            int n = code & kRunCountMask;
            const int room = w - col;
            // The target takes only what is left of the row while the source moves past the whole
            // run: at column 6 of 8 a literal of 5 writes 2 pixels and skips 5.
            const int put = n < room ? n : room;
            switch (code >> 14) {
            case 0:
                std::memcpy(dst + (size_t)col * px, c, (size_t)put * px);
                c += (size_t)n * px;
                col += put;
                break;
            case 2:
            case 3: {
                const uint16_t v = (code >> 14) == 3 ? (d == 16 ? kColorKeyRaw : kKeyIndex8)
                                                     : (d == 16 ? kAltColorKey : kAltKeyIndex8);
                for (int i = 0; i < put; ++i) {
                    if (d == 16) Wr16(dst + (size_t)(col + i) * 2, v);
                    else dst[col + i] = (uint8_t)v;
                }
                col += put;
                break;
            }
            default: break;   // never written: no pixels
            }
        }
        // The next row is found from the header, not from c, which stops before the end word when
        // the row is full.
        r += header & 0x7FFF;
    }
    return out;
}

namespace {

// Converts the literal pixels of every row in place, one pixel at a time, so
// short runs cost no call; the runs may sit at any alignment.
template <uint16_t (*Convert)(uint16_t)>
void ConvertRuns16(uint8_t* r, int h)
{
    // Key runs hold no pixels and are passed over by their code alone. Only the end word stops a
    // row, so the rows must be valid.
    for (int row = 0; row < h; ++row) {
        const uint16_t header = Rd16(r);
        if (header == 0) break;
        uint8_t* c = r + 2;
        for (;;) {
            const uint16_t code = Rd16(c);
            c += 2;
            if (code == 0) break;
            if ((code >> 14) != 0) continue;
            const int n = code & kRunCountMask;
            for (int i = 0; i < n; ++i, c += 2) Wr16(c, Convert(Rd16(c)));
        }
        r += header & 0x7FFF;
    }
}

}   // namespace

int ConvertRle16(void* sprite, uint16_t* width, uint16_t* height, uint16_t* depth)
{
    if (!sprite) return 0;
    uint8_t* p = static_cast<uint8_t*>(sprite);
    if (Rd16(p) != kRleMagic) return 0;
    const uint16_t h = Rd16(p + 4), d = Rd16(p + 6) & 0x7FFF;
    if (width) *width = Rd16(p + 2);
    if (height) *height = h;
    if (depth) *depth = d;
    // Nothing in the picture records the conversion, so a second call would shift the colours
    // again. With the 5-5-5 layout the pixels stay as they are and the result is still 1.
    if (d != 16) return 0;
    uint8_t* r = p + kRleHeaderBytes;
    switch (ConverterLayout) {
    case LAYOUT_556: ConvertRuns16<StoredTo556>(r, h); break;
    case LAYOUT_565: ConvertRuns16<StoredTo565>(r, h); break;
    case LAYOUT_655: ConvertRuns16<StoredTo655>(r, h); break;
    default: break;   // stored 5-5-5 is the display's layout
    }
    return 1;
}

// Goes over the rows twice: the first pass adds up the 16-bit size, the second writes the rows.
// Both must count the same bytes, since the block is allocated from the first pass's total.
void* ConvertRle8To16(const void* sprite, const uint16_t* palette, int* bytes)
{
    if (bytes) *bytes = 0;
    if (!sprite || !palette) return nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(sprite);
    if (Rd16(p) != kRleMagic || (Rd16(p + 6) & 0x7FFF) != 8) return nullptr;
    const int h = Rd16(p + 4);

    // First pass: the size of the 16-bit form, row by row.
    size_t total = kRleHeaderBytes + 2;
    const uint8_t* r = p + kRleHeaderBytes;
    for (int row = 0; row < h; ++row) {
        const uint16_t header = Rd16(r);
        if (header == 0) break;
        // Header and end word. A row with one literal of 3 pixels grows from 9 bytes to 4 + 2 + 6
        // = 12.
        size_t len = 4;
        const uint8_t* c = r + 2;
        for (;;) {
            const uint16_t code = Rd16(c);
            c += 2;
            if (code == 0) break;
            len += 2;
            if ((code >> 14) == 0) {
                int n = code & kRunCountMask;
                len += (size_t)n * 2;
                c += n;
            }
        }
        // A row that fits in 8 bits may not fit here: 6,000 pixels alternating literal and key
        // take 15,004 bytes there but 18,004 in 16 bits, above 16,383.
        if (len > (size_t)kRleMaxRowBytes) return nullptr;   // the 16-bit row would not fit its header
        total += len;
        r += header & 0x7FFF;
    }

    uint8_t* out = static_cast<uint8_t*>(MEM_ALLOC(total));
    if (!out) return nullptr;
    Wr16(out, kRleMagic);
    Wr16(out + 2, Rd16(p + 2));
    Wr16(out + 4, Rd16(p + 4));
    Wr16(out + 6, (uint16_t)(16 | (Rd16(p + 6) & kDepthKeyFlag)));
    size_t at = kRleHeaderBytes;
    r = p + kRleHeaderBytes;
    uint16_t colours[256];
    for (int row = 0; row < h; ++row) {
        const uint16_t header = Rd16(r);
        if (header == 0) break;
        const size_t rowStart = at;
        at += 2;
        const uint8_t* c = r + 2;
        for (;;) {
            const uint16_t code = Rd16(c);
            c += 2;
            if (code == 0) break;
            // Counts are in pixels, so the code word is the same in both depths.
            Wr16(out + at, code);
            at += 2;
            if ((code >> 14) != 0) continue;
            int n = code & kRunCountMask;
            for (int done = 0; done < n;) {
                int k = n - done < 256 ? n - done : 256;
                for (int i = 0; i < k; ++i) colours[i] = palette[c[done + i]];
                ConvertPixels(colours, k);
                std::memcpy(out + at, colours, (size_t)k * 2);
                at += (size_t)k * 2;
                done += k;
            }
            c += n;
        }
        Wr16(out + at, 0);
        at += 2;
        Wr16(out + rowStart, (uint16_t)(at - rowStart));
        r += header & 0x7FFF;
    }
    Wr16(out + at, 0);
    at += 2;
    if (bytes) *bytes = (int)at;
    return out;
}
