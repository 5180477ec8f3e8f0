// Soft-edged pictures (portraits) and the one-colour line.
//
// BuildSoftEdgeMask gives a run-length picture a coverage byte per pixel:
// 15 minus the transparent picture pixels in the diamond of radius 2 around it
// (itself included; cells beyond the picture's border do not count), so 2..15.
// PutSoftEdge draws the picture through the mask selected with
// SetSoftEdgeMask: coverage 15 copies, 9..14 blend at six fixed weights, 0..8
// is not drawn. It clips to the fixed 640 x 480 screen (within the destination),
// not to ClipRect, and ignores the put globals.
//
// A mask block is a 16-byte head recording the picture size it was built for,
// followed by width x height coverage bytes, row after row (SoftEdgeCoverage).
// The block is one MemAlloc allocation: its owner frees the pointer that
// BuildSoftEdgeMask returned with MemFree. PutSoftEdge reads a mask only when
// it was built for a picture of the same width and height.
#pragma once
#include <cstdint>

struct SoftEdgeMaskHead {
    uint32_t magic;   // kSoftEdgeMaskMagic
    int32_t width;
    int32_t height;
    uint32_t reserved;
};
constexpr uint32_t kSoftEdgeMaskMagic = 0x4D455346;   // "FSEM"
constexpr int kSoftEdgeMaskHeadBytes = 16;
static_assert(sizeof(SoftEdgeMaskHead) == kSoftEdgeMaskHeadBytes, "mask head");

// The mask of the next PutSoftEdge; not owned (the portrait that built it frees it).
extern uint8_t* SoftEdgeMask;

// PutSoftEdge stores the picture's (first column, first row, last column, last
// row) here; SoftEdgeClipTest turns them into (columns cut at the left, rows
// cut at the top, visible columns, visible rows).
struct SoftEdgeRectangle {
    int left, top, right, bottom;
};
extern SoftEdgeRectangle SoftEdgeRect;
// The screen PutSoftEdge clips to, inclusive: 0, 0, 639, 479. A smaller
// destination clips further to its own size.
extern const SoftEdgeRectangle SoftEdgeScreen;

// The value the mask builder's scratch frame starts with: a scratch pixel that
// still holds it after the picture's copy counts as transparent, also where
// the picture's own pixel has this value.
constexpr uint16_t SoftEdgeMarker = 1227;   // 0x04CB

// The 13 cells (dx, dy) with |dx| + |dy| <= 2.
struct SoftEdgeCell {
    int dx, dy;
};
extern const SoftEdgeCell SoftEdgeKernel[13];

// Draws a 16-bit run-length picture with its top-left pixel at (x, y) through
// SoftEdgeMask. -1 null picture; -2 the low byte of its depth word is not 16;
// -3 wholly outside the screen; 0 no mask, or a mask built for another picture
// size (nothing drawn); 1 drawn.
int PutSoftEdge(int x, int y, const void* picture);
// Selects the mask of the next PutSoftEdge; returns it.
uint8_t* SetSoftEdgeMask(uint8_t* mask);
// A new mask block for the picture (MemAlloc under "picput"; the caller frees
// it with MemFree). Null for a null picture, one without the run-length magic,
// or one too large to mask (width x height above 64 MiB).
uint8_t* BuildSoftEdgeMask(const void* picture);
// The coverage bytes of a mask block, or null when it is not one.
const uint8_t* SoftEdgeCoverage(const uint8_t* mask);
// Whether the mask block was built for a picture of this width and height.
bool SoftEdgeMaskFits(const uint8_t* mask, int width, int height);

// The clip test of PutSoftEdge on SoftEdgeRect (set by the caller as above):
// 0 wholly outside, 1 cut, 2 wholly inside; SoftEdgeRect then holds the cut
// and visible counts. width and height are the picture's.
int SoftEdgeClipTest(int width, int height);

// A one-colour line from (x0, y0) to (x1, y1), both ends included, into
// FramePixels with rowPixels pixels per row (0 means ScreenPitch / 2).
// Returns the number of pixels plotted. A line with an end outside the frame
// (columns 0 .. min(rowPixels, ScreenWidth) - 1, and every pixel within the
// frame's rows) is refused whole: nothing is drawn and 0 is returned.
int DrawLine(int x0, int y0, int x1, int y1, int rowPixels, uint16_t colour);
