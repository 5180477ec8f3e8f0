// The GE scene canvas: an off-screen surface of up to 800 x 600 on which the
// canvas object kinds are composed, the view rectangle of it that reaches the
// screen, and the draw-target swap that points the drawing kernel at the
// canvas or back at the frame surface.
//
// Sizes are kept clamped: the canvas size the view works against is the size
// of the surface actually made, and the view is never larger than the canvas,
// so the view rectangle always lies inside the canvas.
#pragma once
#include <cstdint>
#include "platform/display.h"

constexpr int kCanvasMaxWidth = 800;
constexpr int kCanvasMaxHeight = 600;

// The canvas surface, the remembered screen surface, the canvas-is-target flag
// and the view origin (view_x, view_y >= 0) live in EngineWords; the rest here.
struct SceneCanvas {
    int requestedWidth = 640, requestedHeight = 480;   // as CreateCanvas was asked
    int canvasWidth = 640, canvasHeight = 480;         // the canvas made, at most 800 x 600
    int viewWidth = 640, viewHeight = 480;             // at most the canvas size
    RECT viewSource{0, 0, 640, 480};                   // on the canvas; the scene pass sets it from the view
    RECT viewDest{0, 0, 640, 480};                     // on the screen surface
    // Whether each surface has a source colour key (SetTargetColorKey; -1 removes it).
    int canvasKeyed = 0, screenKeyed = 0;
};
extern SceneCanvas Canvas;

// 1 while the scene pass draws the canvas kinds: draw objects and new act
// sequences then subtract the view origin from their positions.
extern int ViewRelative;

// Replaces the canvas with one of the given size (see the header note) and
// centres the view. Also makes the canvas known to the bitmap blitter's
// canvas modes.
void CreateCanvas(int width, int height);
// Frees the canvas surface (the draw target goes back to the screen first)
// and forgets the remembered screen surface; the sizes go back to 640 x 480.
void ReleaseCanvas();

// Toggles the draw target between the canvas and the screen surface; 0 when
// there is no canvas, or the canvas is the target and no screen is remembered.
int SwapCanvas();
int UseCanvas();
int UseScreen();

// Colour-fills the draw target with a native pixel value.
void FillDrawTarget(uint32_t pixel);
// Gives the draw target (other != 0: the other surface) a source colour key of
// the colour reference's native value; -1 removes the key.
void SetTargetColorKey(int32_t colour, int other);
// Blits src of the draw target onto dst of the other surface, keyed when the
// draw target has a key; stretches when the sizes differ.
void BlitTargetToOther(const RECT* dst, const RECT* src);
// Blits src onto dst inside the draw target (nothing without canvas and screen).
void BlitWithinTarget(const RECT* dst, const RECT* src);
// The view source rectangle of the canvas onto the destination rectangle of the screen surface.
void BlitViewToScreen();
// The whole screen surface onto the primary surface.
void PresentGeFrame();

// Sets the view origin, clamped into the canvas; 1 when it clamped at the far edge.
int SetView(int x, int y);
void CenterView();
// The view size clamped to 800 x 600 and then to the canvas; 1 when the 800 x 600 clamp applied.
int SetViewSize(int width, int height);
