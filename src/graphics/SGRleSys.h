// The GE layer's own blitters: plain 16-bit bitmaps (SGBitmap) drawn into the
// kernel's current target (FramePixels) clipped to RleWindow, as a keyed copy,
// a saturating add, an offset copy with a sixteen-level blend, a blend whose
// level comes per pixel from a mask bitmap, or through the GE scene canvas
// (modes 10-19). Also colour conversion between the four 16-bit layouts and
// RandomBelow, the GE layer's random call.
//
// One-shot inputs (RleOffset, RleLevel, RleMask, CaptureRect) are set by the
// caller right before BlitBitmap; a call that is not refused clears them.
#pragma once
#include <cstdint>

struct SGBitmap {
    int width;   // pixels per row, also the row length of pixels
    int height;
    uint16_t layoutCode;   // SGLayoutCode of the pixels
    int32_t flagBits;      // bit 1: hidden, BlitBitmap draws nothing
    void* buffer1;         // further buffers owned by the bitmap
    void* buffer2;
    uint16_t* pixels;   // width x height display pixels; owned unless lent
};

struct RleBlitRect {
    int x, y;     // destination
    int sx, sy;   // source
    int width, height;
};

struct RleWindowRect {
    int x, y, width, height;
};

struct RleOffsets {
    int r, g, b;   // signed, in channel steps
};

struct RleCaptureRect {
    int left, top, right, bottom;
};

using RleModeFunc = void (*)(SGBitmap* bitmap, RleBlitRect* rect, int unused);
constexpr int RLE_MODE_SLOTS = 20;

extern RleWindowRect RleWindow;
extern uint16_t SGLayoutCode;   // 555, 556, 565 or 655
extern uint16_t RleColorKey;
extern uint32_t RleRedMask, RleGreenMask, RleBlueMask;
extern uint32_t RleRedShift, RleGreenShift, RleBlueShift;
extern uint32_t RleHalf[5];   // [1..4]: OR over the channels of (mask >> n) & mask
extern uint32_t RleRedUnit, RleGreenUnit, RleBlueUnit;
extern int SGRleSysMode;
extern int RleLevel;
extern RleOffsets RleOffset;
extern SGBitmap* RleMask;
extern RleCaptureRect CaptureRect;
extern RleModeFunc RleModeTable[RLE_MODE_SLOTS];

// 0 for n = 0, else a uniform value in 0 .. n - 1 from the game's generator.
int RandomBelow(unsigned n);

void InitRleSys();
void SetRleWindow(int x, int y, int width, int height);
SGBitmap* GetScreenBitmap();
// Source columns sx0 .. sx1 - 1 and rows sy0 .. sy1 - 1 of bitmap, top-left at (x, y).
void BlitBitmap(int x, int y, SGBitmap* bitmap, int sx0, int sy0, int sx1, int sy1, int* mode);
uint16_t ConvertPixelFormat(uint16_t colour, uint16_t from, uint16_t to);
void* RleScratchBuffer(unsigned n);
// Frees the scratch buffer (the GE engine's release).
void FreeRleScratchBuffer();
// Frees the bitmap's set buffers, then the record; nothing for null.
void FreeSGBitmap(SGBitmap* bitmap);

// The mode functions (through RleModeTable only).
void BlitBitmapKey(SGBitmap* bitmap, RleBlitRect* rect, int unused);
void BlitBitmapAdd(SGBitmap* bitmap, RleBlitRect* rect, int unused);
void BlitBitmapBlend(SGBitmap* bitmap, RleBlitRect* rect, int unused);
void BlitBitmapMasked(SGBitmap* bitmap, RleBlitRect* rect, int unused);
void BlitBitmapCanvas(SGBitmap* bitmap, RleBlitRect* rect, int unused);

// Working-pixel steps of modes 1, 2 and 3, and helpers nothing in the game calls.
void RleLevelFromPixel(SGBitmap* bitmap, int x, int y);
uint16_t RlePixelAdd(uint16_t s, uint16_t d);
uint16_t RlePixelOffset(uint16_t s);
uint16_t RlePixelBlend(uint16_t s, uint16_t d, int level);
uint16_t MakeRleColor(int r, int g, int b);

// The GE scene canvas as the canvas modes use it. The GE engine fills these in;
// while swapCanvas is null (no canvas) the stretching canvas path draws nothing.
struct RleCanvasServices {
    int (*swapCanvas)();   // 1 when it switched
    void (*fillDrawTarget)(uint16_t colour);
    void (*setTargetColorKey)(int colour, int flag);   // -1 removes the key
    void (*blitTargetToOther)(const RleCaptureRect* from, const RleCaptureRect* to);
    void (*blitWithinTarget)(const RleCaptureRect* from, const RleCaptureRect* to);
};
extern RleCanvasServices RleCanvas;
