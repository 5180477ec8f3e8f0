// Water ripples: a field of wave heights over a rectangle of the frame that
// propagates and damps from frame to frame; each frame the rectangle's pixels
// are fetched from a copy of the frame, displaced by the local wave slope.
//
// Ripples hang in one list behind the dummy head RippleHead (shell/main.h).
// Per frame the scene renderer calls TakeBackground, Render and Step on each
// ripple and deletes one whose Step returns 1.
#pragma once
#include <cstddef>
#include <cstdint>

struct WaterRipple {
    int32_t screenWidth, screenHeight;   // frame size (rows exactly screenWidth pixels apart)
    int32_t x, y;                        // top-left of the rectangle on the screen
    int32_t width, height;               // rectangle and height field
    int32_t dampingShift;                // 4
    int32_t page;                        // current height page, 0 or 1
    int16_t* heights;                    // two pages of width x height, zeroed
    uint16_t* background;                // copy of the whole frame
    WaterRipple* next;

    WaterRipple(int screenW, int screenH, int rx, int ry, int w, int h);
    ~WaterRipple();
    WaterRipple(const WaterRipple&) = delete;
    WaterRipple& operator=(const WaterRipple&) = delete;

    // A ripple over the whole 640 x 480 screen.
    static WaterRipple* InitFullScreen();

    // A cone of radius r (depth > 0) or pit (depth < 0) on the current page; a
    // negative centre coordinate is chosen at random.
    void DropCone(int cx, int cy, int radius, int depth);
    // Like DropCone with the cosine profile.
    void DropBump(int cx, int cy, int radius, int depth);
    void MoveTo(int nx, int ny);
    void TakeBackground(const uint16_t* frame);
    void Render(uint16_t* frame);
    // Advances the waves into the other page; 1 when the new page is all 0.
    int Step();

    int16_t* Page(int which) { return heights ? heights + (size_t)which * (size_t)width * (size_t)height : nullptr; }
    int16_t* Current() { return Page(page); }

    static int SinProfile(int i);
    static int CosProfile(int i);
};

// The talk command's ripple: a 2r x 2r rectangle centred on (cx, cy) with a
// cone of radius 24 and the given depth at its centre, linked right behind head.
WaterRipple* StartRipple(WaterRipple* head, int cx, int cy, int r, int depth);
// One frame of every ripple behind head; finished ripples are unlinked and deleted.
void RunRipples(WaterRipple* head, uint16_t* frame);
// Unlinks and deletes every ripple behind head (a map change).
void ClearRipples(WaterRipple* head);
