// Tile and raw-bitmap blitters, and the translucent span fills.
#pragma once
#include <cstdint>

// 16x16 map tiles at PutSource, drawn at FramePixels + RowOffsets[y] + x.
// The map renderer passes only positions where the whole tile lies inside the
// destination; any other position is refused and draws nothing. The result
// is always 0 (nobody reads it).
int PutTile16(int x, int y);
int PutTile16Key(int x, int y);   // skips pixels equal to the low half of ColorKey
int PutTile8(int x, int y);       // PutPalette[index]; nothing without a palette
int PutTile8Key(int x, int y);    // skips index 1 (KeyIndex8)

// Raw bitmaps, through BlitTable (slots 64, 65, 68, 69).
void PutRaw(int x, int y, int w, int h, uintptr_t param);
void PutRawMirror(int x, int y, int w, int h, uintptr_t param);
void PutRawKey(int x, int y, int w, int h, uintptr_t param);
void PutRawKeyMirror(int x, int y, int w, int h, uintptr_t param);

// Colour over n frame pixels at a fixed weight, two pixels per 32-bit word; an
// odd last pixel is left, n below 2 does nothing. colour in both 16-bit halves.
// pixels need no alignment (words are moved with memcpy).
void SpanMixColor4(void* pixels, uint32_t colour, int n);    // colour 4/16, frame 11/16
void SpanMixColor8(void* pixels, uint32_t colour, int n);    // colour 8/16, frame 7/16
void SpanMixColor10(void* pixels, uint32_t colour, int n);   // colour 10/16, frame 5/16
