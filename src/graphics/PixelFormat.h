// Pixel layout of the display and the colour arithmetic that depends on it.
//
// Every picture and colour constant is stored 5-5-5 (red 10-14, green 5-9,
// blue 0-4, bit 15 unused). The display may lay its 16 bits out in one of four
// ways; DetectPixelFormat picks the converters and builds the masks, shifts,
// units, halving masks and level tables that every blitter reads. Pictures are
// converted once at load time, so blitters never convert.
//
// Channels are always kept at five significant bits: in the three layouts with
// a six-bit channel the lowest bit of that channel is trimmed from its mask and
// is 0 in every converted pixel.
#pragma once
#include <cstdint>
#include <cstring>

// The four supported layouts, by their decimal codes (the GE bitmap code uses them).
enum PixelLayout : int {
    LAYOUT_NONE = 0,   // before the first detection
    LAYOUT_555 = 555,
    LAYOUT_556 = 556,
    LAYOUT_565 = 565,
    LAYOUT_655 = 655,
};

// The layout of the last detection (LAYOUT_NONE before it; LAYOUT_555 for masks
// that match no row, which are treated as 5-5-5).
extern PixelLayout DisplayLayout;

// The untrimmed red, green and blue masks of a layout, as a surface reports them.
// Returns 1, or 0 (masks untouched) for an unknown code.
int PixelLayoutMasks(int layout, uint32_t* red, uint32_t* green, uint32_t* blue);

// What DetectPixelFormat learns from a surface: its pixels (null means the lock
// failed), geometry and pixel-format masks. Surfaces are plain 16-bit buffers.
struct PixelSurfaceDesc {
    void* pixels = nullptr;
    int pitch = 0;   // bytes per row
    int width = 0;
    int height = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

class Surface;
// Locks the surface (failure: 0, nothing changed), takes its pitch, width and
// height into the screen globals and its masks from GetPixelFormat. Null: the
// 5-5-5 masks with the screen globals untouched. Returns 1 otherwise.
int DetectPixelFormat(Surface* surface);

// DetectPixelFormat for a surface description. desc null: the 5-5-5 masks, and
// ScreenPitch/ScreenWidth/ScreenHeight are left alone. desc with null pixels
// (a lock that failed): returns 0 and changes nothing. Otherwise sets the three
// screen globals from desc, derives everything below and returns 1.
int DetectPixelFormatDesc(const PixelSurfaceDesc* desc);

// Converters: a function of (pixels, count) rewriting count 16-bit pixels in place.
using PixelConvertFunc = void (*)(uint16_t* pixels, int count);
extern PixelConvertFunc PixelConverter;       // stored 5-5-5 to display
extern PixelConvertFunc PixelBackConverter;   // display to stored
// The layout whose converter PixelConverter is (LAYOUT_NONE or LAYOUT_555: identity).
extern PixelLayout ConverterLayout;

// One stored 5-5-5 pixel in a display layout: the converters' own rules, for
// loops that convert pixel by pixel.
inline uint16_t StoredTo556(uint16_t v) { return (uint16_t)(v << 1); }
inline uint16_t StoredTo565(uint16_t v) { return (uint16_t)(((v & 0xFFE0) << 1) | (v & 0x001F)); }
inline uint16_t StoredTo655(uint16_t v) { return (uint16_t)(((v & 0x7C00) << 1) | (v & 0x03FF)); }

// --- PixelMasks ---------------------------------------------------------------
extern uint32_t RawPixelMasks[3];                        // red, green, blue as read, before trimming
extern uint32_t RedMask, GreenMask, BlueMask;            // trimmed, low 16 bits
extern uint32_t NotRedMask, NotGreenMask, NotBlueMask;   // complements, all 32 bits
extern uint32_t RedShift, GreenShift, BlueShift;
extern uint32_t RedUnit, GreenUnit, BlueUnit;   // one level: 1 << shift
// HalfMask[k], k = 1..5: (p >> k) & HalfMask[k] divides every channel of p (one
// pixel or a pair in one 32-bit word) by 2^k without borrowing. HalfMask[5] is 0.
// Both 16-bit halves hold the same mask. HalfMask[0] is unused (0).
extern uint32_t HalfMask[6];

// A channel's level table, indexed by a level from -32 to 63: 0 below 0,
// level x unit for 0..31, the channel mask for 32..63. A sum or difference of
// two 5-bit levels looked up here is clamped to the channel's range.
struct LevelTable {
    uint32_t v[96];
    uint32_t operator[](int level) const { return v[level + 32]; }
};
extern LevelTable RedLevels, GreenLevels, BlueLevels;

// --- Keys -----------------------------------------------------------------------
extern uint32_t ColorKey;       // 0x026B in the display layout, in both 16-bit halves
extern uint32_t ColorKeyRaw;    // 0x026B: the transparent colour, stored form
extern uint32_t AltColorKey;    // 0x319F: the run-length format's second key value
extern uint32_t RleMagic;       // 0xFFFF: the first word of a run-length picture
extern uint32_t KeyIndex8;      // 1: the 8-bit index that encodes as a key run
extern uint32_t AltKeyIndex8;   // 3: the 8-bit index that encodes as an alt-key run
extern uint32_t FillGreen;      // GreenMask in both halves, low half converted once

// The stored-form constants, for code that needs them before any detection.
constexpr uint16_t kColorKeyRaw = 0x026B;
constexpr uint16_t kAltColorKey = 0x319F;
constexpr uint16_t kRleMagic = 0xFFFF;
constexpr uint8_t kKeyIndex8 = 1;
constexpr uint8_t kAltKeyIndex8 = 3;

// --- Operations ---------------------------------------------------------------------
// The three RawPixelMasks of the last detection (kept in "Env.dat").
void GetPixelMasks(uint32_t* red, uint32_t* green, uint32_t* blue);
// Stored form to display layout, in place (count >= 1; smaller counts do nothing).
void ConvertPixels(uint16_t* pixels, int count);
// Display layout back to stored form, in place (count >= 1).
void ConvertPixelsBack(uint16_t* pixels, int count);
// A display colour from three levels 0..31 (higher bits ignored), in both halves.
uint32_t MakeColor(int r, int g, int b);

// --- Two-pixel loads and stores ---------------------------------------------------------
// Pixel pairs are handled as 32-bit words; these go through memcpy, never through
// a cast pointer, so any alignment and any aliasing is fine.
inline uint32_t LoadPair(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void StorePair(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint16_t LoadPixel(const void* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void StorePixel(void* p, uint16_t v) { std::memcpy(p, &v, 2); }
