// Zoomed run-length blitters (BlitTable slots 0x80-0xAC) and the indexed
// run-length blitter (slot 0xC0).
//
// PicPut sends every put whose effect value is 0x80 or more straight here,
// unclipped, with a pointer to a copy of its mode word as param; these
// blitters clip themselves: rows against ClipRect, columns against the
// destination row only (a zoomed picture crossing a narrow clip's side is
// drawn out to the screen's edge). Nothing here resets AlphaLevel/RgbOffset.
//
// The zoom is global state: set it with SetZoom or SetZoomShear before the put
// and put the neutral zoom back afterwards (SetZoom(0, 0, 1024, 1024)).
// Sampling is nearest-neighbour through three 1280-entry tables:
//   destination column j shows source column (1024 * j) / ZoomScaleX,
//   destination row k shows source row (1024 * k) / ZoomScaleY,
//   row k is moved by s * (shear(aS) - shear(r)) columns, shear(j) = ZoomShear * j / 1024.
//
// Safety rules of this implementation (the tables and the frame are never
// indexed out of bounds, whatever the caller sets):
//   - a scale below 1 after BuildZoomTables (0 is stored back as 1) draws nothing;
//   - entries past the tables are computed rather than read, so any picture
//     size, anchor or shear maps exactly as the tables would;
//   - only rows inside ClipRect and the destination, and columns inside the
//     destination row, are visited or written;
//   - every put brings stale tables up to date first, so code that writes
//     the scales directly gets the mapping of the values it wrote;
//   - ZoomMask (ge/ge.h) is used only when it is a 16-bit run-length picture
//     with the source's width, height and row lengths; otherwise the put takes
//     AlphaLevel / RgbOffset as if no mask were set;
//   - run codes and pixel data are never read past their row's stated end;
//   - the source must be a run-length picture of the blitter's depth (16 for
//     0x80-0xAC, 8 for 0xC0; IsRunLengthSource, with the put's w x h as the
//     raw bitmap it might be instead), else nothing is drawn, and no more rows
//     are walked than its header's height.
#pragma once
#include <cstdint>

constexpr int kZoomTableSize = 1280;

// --- ZoomState ------------------------------------------------------------------------
extern int ZoomAnchorX;   // anchor column in picture pixels from the left edge
extern int ZoomAnchorY;   // anchor row from the top
extern int ZoomScaleX;    // 1/1024 (1024 = 1:1)
extern int ZoomScaleY;
extern int ZoomShear;                         // columns of displacement per 1024 rows from the anchor row
extern int ZoomColumnIndex[kZoomTableSize];   // (1024 * j) / ZoomScaleX
extern int ZoomRowIndex[kZoomTableSize];      // (1024 * j) / ZoomScaleY
extern int ZoomShearTable[kZoomTableSize];    // (ZoomShear * j) / 1024, toward zero
// The values each table was last built for (kZoomNotBuilt before the first build).
constexpr int kZoomNotBuilt = INT32_MIN;
extern int ZoomBuiltScaleX, ZoomBuiltScaleY, ZoomBuiltShear;

// The colour of PutZoomSolid (display layout). Starts at 0 (black); nothing
// in the game sets it, so zoomed silhouettes are black unless a caller does.
extern uint16_t ZoomSolidColor;

// Stores the anchor and scales, clears the shear and brings the tables up to date.
void SetZoom(int anchorX, int anchorY, int scaleX, int scaleY);
// The same with a shear.
void SetZoomShear(int anchorX, int anchorY, int scaleX, int scaleY, int shear);
// Rebuilds each table whose value changed since it was built. A scale of 0 is
// stored back as 1; a negative scale leaves its table as it was (puts refuse it).
void BuildZoomTables();

// Whether `mask` may serve as the per-pixel mask of `source`: both 16-bit
// run-length pictures, same width and height, the same row lengths row for row.
bool ZoomMaskMatches(const void* mask, const void* source);

// --- The blitters (BlitTable form; param points at the put's mode word) --------------------
// x, y: where the unscaled picture's top-left corner would stand; w, h: its size.
void PutZoom(int x, int y, int w, int h, uintptr_t param);          // 0x80 copy
void PutZoomAdd(int x, int y, int w, int h, uintptr_t param);       // 0x84 saturating add, then RgbOffset
void PutZoomDstTint(int x, int y, int w, int h, uintptr_t param);   // 0x90 RgbOffset (or mask) onto the destination
void PutZoomAlpha(int x, int y, int w, int h, uintptr_t param);     // 0x94 blend by AlphaLevel (or mask)
void PutZoomSolid(int x, int y, int w, int h, uintptr_t param);     // 0xA4 ZoomSolidColor
void PutZoomDstGrey(int x, int y, int w, int h, uintptr_t param);   // 0xA8 destination grey
void PutZoomSub(int x, int y, int w, int h, uintptr_t param);       // 0xAC destination minus (source + offset)
// 0xC0: an 8-bit run-length picture through PutPalette, unscaled, clipped to
// ClipRect (within the destination). Draws nothing while PutPalette is null.
void PutRleIndexed(int x, int y, int w, int h, uintptr_t param);

// Fills slots 0x80, 0x84, 0x90, 0x94, 0xA4, 0xA8, 0xAC and 0xC0 (called by
// FillBlitTable) and brings the tables up to date.
void InstallZoomBlitters();
