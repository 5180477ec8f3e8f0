// The drawing kernel: render target, clip, picture and effect globals, the
// PicPut dispatch and the table of blitters it calls.
//
// Protocol: the caller sets PutSource (and PutPalette / effect values) right
// before each PicPut. PicPut recognises run-length pictures, clips against
// ClipRect, leaves the clipped geometry in the PutWindow globals, calls the
// blitter of BlitTable[slot] and resets the one-shots AlphaLevel and RgbOffset.
//
// Blitter files fill their own slots: FillBlitTable clears the table and calls
// the Install* functions below, each defined by the file that owns the slots.
//   InstallTileBlitters   picput_tile.cpp   slots 64, 65, 68, 69
//   InstallRleBlitters    run-length blitters: 0-5, 16, 17, 36-45
//   InstallBlendBlitters  sixteen-level blends: 20-23, 28, 72, 84
//   InstallZoomBlitters   zoomed and indexed blitters: 128-172, 192
// An Install function stores only into its own slots (BlitTable[SLOT_...] = f).
// The run-length blitters use the wave helpers at the end of this header, which
// keep a displaced row inside the destination.
//
// Tests: tests/graphics/reference.h holds a plain per-pixel reference of every
// put mode below 128 (run-length and raw), usable for differential tests.
#pragma once
#include <cstdint>
#include "graphics/PixelFormat.h"
#include "platform/display.h"

// --- Render target --------------------------------------------------------------
extern uint16_t* FramePixels;   // first pixel of the destination (the kernel only reads it)
extern int ScreenPitch;         // bytes per destination row (1280 before the first init)
extern int ScreenWidth;         // 640
extern int ScreenHeight;        // 480
constexpr int kMaxRows = 2048;
extern int RowOffsets[kMaxRows];   // RowOffsets[i] = i * ScreenPitch

struct ClipRectangle {
    int left, top, width, height;
};
extern ClipRectangle ClipRect;

// --- Picture inputs -------------------------------------------------------------
extern const void* PutSource;        // RleSprite, raw bitmap or 16x16 tile
extern const uint16_t* PutPalette;   // 256 display colours for 8-bit pictures, or null

// --- Effect parameters ------------------------------------------------------------
extern int AlphaLevel;   // one-shot: PUT_ALPHA level
struct RgbOffsets {
    int r, g, b;
};
extern RgbOffsets RgbOffset;          // one-shot: signed channel offsets in levels
extern int WaveAmplitude;             // 0..15, kept until changed; 0 = off
extern int WavePhase;                 // byte offset 0, 4, ..., 128 into the wave row
extern const int WaveTable[15][33];   // row a-1: a * sin(2 pi k / 33), rounded

// --- Mode word ----------------------------------------------------------------------
enum PicPutMode : uint32_t {
    PUT_COPY = 0x00,
    PUT_MIRROR = 0x01,
    PUT_FLIP = 0x02,
    PUT_ADD = 0x04,   // run-length: saturating add; raw: keyed copy
    PUT_FADE = 0x08,
    PUT_TINT = 0x10,
    PUT_ALPHA = 0x14,
    PUT_SOLID = 0x24,
    PUT_GREY = 0x28,
    PUT_SUB = 0x2C,
    PUT_ZOOM = 0x80,
    PUT_INDEXED = 0xC0,
    PUT_RLE = 0x80000000u,   // set by PicPut on a run-length picture
};

// --- Dispatch table --------------------------------------------------------------------
// param: PicPut's param unchanged (PUT_SOLID: a pointer to a uint32_t colour in
// both halves); on the zoom path, a pointer to a copy of the mode word (uint32_t).
using BlitFunc = void (*)(int x, int y, int w, int h, uintptr_t param);
extern BlitFunc BlitTable[256];

// Slots: run-length 0..63 = effect | mirror | flip; raw 64..127 = 64 + the same;
// zoom path 128.. = the effect value.
// clang-format off
enum BlitSlot : int {
    SLOT_RLE = 0, SLOT_RLE_MIRROR = 1, SLOT_RLE_FLIP = 2, SLOT_RLE_MIRROR_FLIP = 3,
    SLOT_RLE_ADD = 4, SLOT_RLE_ADD_MIRROR = 5,
    SLOT_RLE_TINT = 16, SLOT_RLE_TINT_MIRROR = 17,
    SLOT_RLE_ALPHA = 20, SLOT_RLE_ALPHA_MIRROR = 21, SLOT_RLE_ALPHA_FLIP = 22, SLOT_RLE_ALPHA_MIRROR_FLIP = 23,
    SLOT_RLE_FADE = 28,
    SLOT_RLE_SOLID = 36, SLOT_RLE_SOLID_MIRROR = 37, SLOT_RLE_SOLID_FLIP = 38, SLOT_RLE_SOLID_MIRROR_FLIP = 39,
    SLOT_RLE_GREY = 40, SLOT_RLE_GREY_MIRROR = 41, SLOT_RLE_GREY_FLIP = 42, SLOT_RLE_GREY_MIRROR_FLIP = 43,
    SLOT_RLE_SUB = 44, SLOT_RLE_SUB_MIRROR = 45,
    SLOT_RAW = 64, SLOT_RAW_MIRROR = 65, SLOT_RAW_KEY = 68, SLOT_RAW_KEY_MIRROR = 69,
    SLOT_RAW_FADE = 72, SLOT_RAW_ALPHA = 84,
    SLOT_ZOOM = 128, SLOT_ZOOM_ADD = 132, SLOT_ZOOM_TINT = 144, SLOT_ZOOM_ALPHA = 148,
    SLOT_ZOOM_SOLID = 164, SLOT_ZOOM_GREY = 168, SLOT_ZOOM_SUB = 172,
    SLOT_INDEXED = 192,
};
// clang-format on

void FillBlitTable();
void InstallTileBlitters();    // picput_tile.cpp
void InstallRleBlitters();     // run-length blitters
void InstallBlendBlitters();   // sixteen-level blend blitters
void InstallZoomBlitters();    // zoomed and indexed blitters

// --- PutWindow: the clipped geometry of the put in progress ------------------------------
extern uint16_t* PutDest;          // first destination pixel (PUT_FLIP: left pixel of the lowest visible row)
extern int PutDestStep;            // bytes from one drawn row to the next (negative with PUT_FLIP)
extern const void* PutRawSource;   // raw bitmaps: source pixel for PutDest (u16, or a byte with PutPalette)
extern int PutSkipRows;            // picture rows before the first drawn row
extern int PutSkipCols;            // columns cut at the clip's left (mirrored raw: first source column read)
extern int PutCols;                // visible columns, >= 1
extern int PutRows;                // visible rows, >= 1
extern int PutRowPhase;            // (clipped y + 480) mod 3

// --- Operations ---------------------------------------------------------------------------
// Binds the kernel to a surface (BackSurface at start-up and on re-activation, the
// GE canvas and back): DetectPixelFormat, clip to the whole surface, RowOffsets,
// FillBlitTable. FramePixels is not touched (callers take it from LockSurface).
// 0 with nothing changed when the surface is null, cannot be locked or has
// more than kMaxRows rows.
int DrawKernelInit(Surface* surface);
// Locks the whole surface and returns its pixels; null when the lock fails.
uint16_t* LockSurface(Surface* surface);
DDResult UnlockSurface(Surface* surface, uint16_t* pixels);
// The same for a plain 16-bit buffer (tests, benchmarks, off-screen work): detects the layout (the masks of `layout`,
// one of the PixelLayout codes), takes the geometry, clips to the whole buffer,
// rebuilds RowOffsets, refills BlitTable and points FramePixels at pixels.
// Returns 0 with nothing changed when pixels is null, the geometry is not
// drawable (width or height below 1, height above kMaxRows, pitch below 2 x width)
// or the layout is unknown.
int DrawKernelInitRaw(uint16_t* pixels, int width, int height, int pitch, int layout = LAYOUT_565);

// Clip from edges {left, top, right, bottom}; 0 and unchanged when they reach
// outside the destination.
int SetClipRectEdges(int left, int top, int right, int bottom);
int SetClipRect(const RECT* rect);
// Clamps to the destination and sets the clip; always 1.
int SetClip(int x0, int y0, int x1, int y1);

void PicPut(int x, int y, int w, int h, uint32_t mode, uintptr_t param);
// Whether source is a run-length picture of this depth (8 or 16; 0: either)
// rather than a raw bitmap of rawBytes bytes (the put's w x h pixels): the
// magic, then the depth word and the first row header as far as a raw bitmap
// of that size holds them, so nothing past its end is read. Below 8 bytes
// (fewer than four 16-bit pixels) only the magic can be read, and it decides:
// run-length pictures are drawn at such sizes, so they stay run-length.
bool IsRunLengthSource(const void* source, int64_t rawBytes, int depth);
// Whether pixel (x, row) of a run-length picture is opaque; *out gets its value.
bool ProbeRle(const void* sprite, int x, int row, int* out);
// Clip (0, 0, width, height), ScreenPitch and the first height row offsets.
// The rows must follow one another every pitch bytes (even), and carried on over
// the destination's height they must stay inside it (2 x ScreenWidth bytes
// each); otherwise 0 with nothing changed. Rows past height follow the same line.
int SetDrawTarget(const int* rowTable, int width, int height, int pitch);
uint16_t* PixelAddress(int x, int y);
void PutOutline(int x, int y, int w, int h, uint32_t mode, uintptr_t param);

// --- Wave displacement (for the unscaled run-length blitters) ---------------------------------
// Shift in pixels of drawn row r (0 = first drawn row) of the put in progress;
// 0 when the wave is off. An amplitude above 15 acts as 15, a negative one as off;
// a phase outside 0..128 is taken modulo 132.
int WaveShift(int drawnRow);
// After a put of a member that advances the phase: WavePhase += 4, 132 -> 0
// (only when WaveAmplitude is not 0).
void AdvanceWavePhase();

// One drawn row after the wave moved it by `shift`, cut so that it stays inside
// the destination columns 0 .. ScreenWidth - 1.
//   rowDest: the row's undisplaced first window pixel (PutDest + r * step)
//   x:       the window's left column (the blitter's x argument)
//   first:   the window's first picture column (unmirrored: PutSkipCols;
//            mirrored: w - PutSkipCols - PutCols)
// Result: picture columns [first, first + count) are drawn; dest is the
// leftmost destination pixel written. Unmirrored, column first + j goes to
// dest[j]; mirrored, to dest[count - 1 - j]. count may be 0 (nothing drawn).
struct WaveRowWindow {
    uint16_t* dest;
    int first;
    int count;
};
inline WaveRowWindow WaveCutRow(uint16_t* rowDest, int x, int first, int cols, int shift, bool mirrored)
{
    int left = x + shift;
    int cutL = left < 0 ? -left : 0;
    int over = left + cols - ScreenWidth;
    int cutR = over > 0 ? over : 0;
    WaveRowWindow r;
    r.count = cols - cutL - cutR;
    if (r.count <= 0) {
        r.count = 0;
        r.first = first;
        r.dest = rowDest;
        return r;
    }
    r.first = first + (mirrored ? cutR : cutL);
    r.dest = rowDest + (shift + cutL);
    return r;
}
