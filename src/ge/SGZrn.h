// Act drawing of the GE layer: frame positioning of act records, the act
// drawer with its one-shot effect override, zoom, overlay mask and the
// stretching bitmap path, and the sheared shadow.
#pragma once
#include <cstdint>
#include "graphics/myact.h"

// The one-shot effect for the next DrawAct. The overlay picture is ZoomMask
// (ge/ge.h), which the zoomed tint and alpha blitters read.
struct DrawEffect {
    int mode;    // PicPutMode; 0 = none
    int level;   // AlphaLevel
    int r, g, b;
    // What the override replaced while it is applied.
    int savedMode, savedLevel, savedR, savedG, savedB;
};
extern DrawEffect DrawEffectOverride;

// Set by DrawDrawObject before it calls DrawAct: DrawAct steps the act first.
extern int StepOnDraw;

// Keeps act id and qq, clears and resets the record, steps it once and then
// frame by frame until its frame number (1-based) reaches min(n, frame count);
// that frame number, or 0 when the act cannot be stepped.
int SetActFrame(ActRecord* record, int n);
// The next frame: delay counter and event word cleared, one step (a failure
// goes to the GE error report), the sound cue cleared.
void NextActFrame(ActRecord* record);
// Bits 1 and 2 from bits 0 and 2 of the event word, which is cleared.
int TakeActEvents(ActRecord* record);

// The act's frame number and frame count (the frame counter's high and low byte).
inline int ActFrameNumber(const ActRecord* r) { return r ? r->frameCounter >> 8 : 0; }
inline int ActFrameCount(const ActRecord* r) { return r ? r->frameCounter & 0xFF : 0; }

// Draws the act's current frame at (x, y) less its hot spot; scale 1024 is
// 1:1, -1 stretches it into the bitmap blitter's CaptureRect.
void DrawAct(ActRecord* record, ActRecord* overlay, int x, int y, int scale);
// The act as a sheared, flattened, darkened shadow.
void DrawActShadow(ActRecord* record, int x, int y, int style, int tint, int scale);

// A step that fails is told to the GE error report ("Act Error !!ACT %d QQ %d").
int StepActReported(ActRecord* record);
