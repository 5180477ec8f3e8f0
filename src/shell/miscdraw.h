// The shell's drawing utilities: rectangle effects over the frame, the framed
// panel, the cycling highlight, save thumbnails, sprite digits, one-call act
// and sprite drawing, the map-picture loader and the font set-up.
#pragma once
#include <cstdint>

class cGrpFont;
struct ActRecord;
struct SpriteFrame;

// The 16 text and edge colours: Windows colour values (0x00BBGGRR) at start,
// display pixels in both 16-bit halves once the start-up has converted them.
extern uint32_t TextColors[16];
extern uint32_t TextEdgeColors[16];

// First grey step of the next DrawCyclingRect outline, 0..31.
extern int CyclePhase;
// The act record DrawPanel draws its frame from (act 9011, qq 0).
extern ActRecord PanelAct;

// PaintRect kinds.
enum PaintKind : int {
    PAINT_WASH = 0,      // 4/16 MakeColor(r, g, b) + 11/16 frame
    PAINT_ADD = 1,       // signed channel offsets, clamped
    PAINT_QUARTER = 2,   // darken to a quarter
    PAINT_GREY = 3,
    PAINT_EIGHTH = 4,   // darken to an eighth
    PAINT_RAMP = 5,     // offsets growing from both edges toward the middle
};

// One effect over a rectangle of FramePixels, clipped to ClipRect; any other
// kind does nothing.
void PaintRect(int x, int y, int w, int h, int r, int g, int b, int kind);
// PaintRect over the rectangle grown by 8 on each side, then the nine-piece
// window frame of act 9011 around (x, y)-(x + w, y + h).
void DrawPanel(int x, int y, int w, int h, int kind, int r, int g, int b);
// A one-pixel outline in a grey ramp that moves one step per call; nothing
// unless x >= 0, y >= 0, x + w < 640 and y + h < 480. pitch in pixels.
void DrawCyclingRect(uint16_t* pixels, int x, int y, int w, int h, int pitch);
// A 640 x 480 frame reduced in place to 160 x 120 (every fourth pixel and row).
void ShrinkToThumbnail(uint16_t* pixels);

// An unsigned number right-aligned at x in the digits of sprite 9079, then
// frame 0 of sprite 9045 left of it; drawn at AlphaLevel IdleFade.
void DrawDigits(int x, int y, int ignored, uint32_t value);
// Steps the record and draws its current frame at (x, y) less its hot spot;
// a failed step shows the act error box and draws nothing.
void DrawActData(ActRecord* record, int x, int y);
void PutSpriteFrame(int id, int frame, int x, int y);
void DrawSpriteFrame(int id, int frame, int x, int y);

// Picture `number` of the current map record into a new 16-bit picture in the
// display layout (image from MemAlloc). 1, or 0 with no image when the number,
// the tables or the packed bytes are bad.
int LoadMapPicture(int number, SpriteFrame* frame);

// Re-creates one font: released, set up on the display, sized to the screen,
// given its size (advance 24 for 20 pixels, 18 for 16), no background, edge 0.
// width, height and face are not used.
void CreateTextFonts(cGrpFont* font, int width, int height, int size, const char* face);
