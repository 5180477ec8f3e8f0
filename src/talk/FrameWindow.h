// Tools beside the dialogue boxes: framed windows from a 9-piece sprite set,
// formatted text in the 16-pixel font, the BMP screenshot writer and the map's
// grid outlines.
#pragma once
#include <cstdint>

// Frame pieces of a 9-piece set: 0 1 2 / 3 4 5 / 6 7 8; set 9034 adds 9, an
// ornament on the right edge.
constexpr int kOrnamentFrameSet = 9034;
constexpr int kFrameNoCentre = (int)0x80000000u;   // bit of border: the centre is not drawn

// Draws a window whose inner rectangle is (x1, y1)-(x2, y2) with a border of
// that many pixels from the frames of sprite pack packId; blend 0 opaque,
// else the blend put at that level. The clip ends as the whole screen.
void DrawFrameWindow(int packId, int x1, int y1, int x2, int y2, int blend, int border);

// Formats into 256 bytes (at most 255 characters) and draws with FontMedium,
// draw flags 16, into pixels (a 640-wide screen buffer). The formatted length.
int FontPrintf(uint16_t* pixels, int x, int y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Writes a width x height 16-bit picture (pitch = width) as a 24-bit
// bottom-up BMP; 1 written, 0 on failure.
int WriteBmpFile(const uint16_t* pixels, int width, int height, const char* path);

// The map's debug overlay: outlines every visible cell whose CellGrid word has
// a bit of mask (side 15 - inset) in FramePixels.
void MarkGridCells(uint32_t mask, uint32_t colour, int scrollX, int scrollY, int inset);
// A one-pixel outline of width x height at (x, y) in FramePixels, clipped to the screen.
void OutlineRect(int x, int y, int width, int height, uint32_t colour);
