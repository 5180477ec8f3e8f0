// The GE scene canvas, the draw-target swap and the view.
#include "ge/SGCanvas.h"

#include "ge/DataFile.h"
#include "ge/GeBridge.h"
#include "ge/ge.h"
#include "graphics/SGRleSys.h"
#include "graphics/picput.h"
#include "shell/DDraw.h"

// Keeps an offscreen canvas next to the screen surface and decides which of the two receives the
// drawing. SwapCanvas is the centre: it flips EW_CANVAS_IS_TARGET and points BackSurface, the draw
// kernel, the clip and the fonts at the new target. CreateCanvas sizes the canvas and hands the
// bitmap blitter its callbacks; ReleaseCanvas takes both away and leaves the kernel on a surface
// that still exists. A picture travels from canvas to screen through BlitViewToScreen and on to
// the primary surface through PresentGeFrame, while the view functions keep the visible window
// inside the canvas.
SceneCanvas Canvas;
int ViewRelative = 0;

namespace {

constexpr int kNativeTries = 64;   // a lock that is still drawing is asked again, but not for ever

int Min(int a, int b) { return a < b ? a : b; }

// Can be null: the screen surface is only known after the first swap to the canvas, so callers
// check the result.
Surface* DrawTarget()
{
    return EngineWords.word[EW_CANVAS_IS_TARGET] ? EngineWords.canvasSurface : EngineWords.screenSurface;
}
Surface* OtherSurface()
{
    return EngineWords.word[EW_CANVAS_IS_TARGET] ? EngineWords.screenSurface : EngineWords.canvasSurface;
}
int* KeyedFlag(Surface* s)
{
    if (s && s == EngineWords.canvasSurface) return &Canvas.canvasKeyed;
    if (s && s == EngineWords.screenSurface) return &Canvas.screenKeyed;
    return nullptr;
}

// The native value of a colour reference on a surface (the pixel at (0, 0) is
// drawn in it, read back and restored).
bool NativeValue(Surface* s, uint32_t colour, uint32_t* out)
{
    for (int i = 0; i < kNativeTries; ++i) {
        uint32_t v = DDraw.NativePixel(s, colour);
        // 0xFFFFFFFF means no value yet. After 64 such answers the result is false, out is
        // untouched and SetTargetColorKey leaves the key as it was.
        if (v != 0xFFFFFFFFu) {
            *out = v;
            return true;
        }
    }
    return false;
}

// Switching off clears only the flag; the key stays on the surface. The flag is what
// BlitTargetToOther looks at when it decides to skip key pixels.
void SetKey(Surface* s, bool on, uint32_t pixel)
{
    int* flag = KeyedFlag(s);
    if (!s || !flag) return;
    if (on) s->SetColorKey(pixel & 0xFFFF);
    *flag = on ? 1 : 0;
}

RECT ToRect(const RleCaptureRect* r)
{
    RECT out;
    out.left = r->left;
    out.top = r->top;
    out.right = r->right;
    out.bottom = r->bottom;
    return out;
}

// The canvas as the bitmap blitter's canvas modes use it. Their colour key is
// a native pixel (the fill colour), so it is set as it stands.
int RleSwap() { return SwapCanvas(); }
void RleFill(uint16_t colour) { FillDrawTarget(colour); }
void RleKey(int colour, int other)
{
    Surface* s = other ? OtherSurface() : DrawTarget();
    SetKey(s, colour != -1, (uint32_t)colour);
}
void RleToOther(const RleCaptureRect* from, const RleCaptureRect* to)
{
    if (!from || !to) return;
    RECT src = ToRect(from), dst = ToRect(to);
    BlitTargetToOther(&dst, &src);
}
void RleWithin(const RleCaptureRect* from, const RleCaptureRect* to)
{
    if (!from || !to) return;
    RECT src = ToRect(from), dst = ToRect(to);
    BlitWithinTarget(&dst, &src);
}

// Only shrinks the view. A larger canvas later does not widen it again; that takes SetViewSize.
void ClampViewToCanvas()
{
    if (Canvas.viewWidth > Canvas.canvasWidth) Canvas.viewWidth = Canvas.canvasWidth;
    if (Canvas.viewHeight > Canvas.canvasHeight) Canvas.viewHeight = Canvas.canvasHeight;
}

}   // namespace

void CreateCanvas(int width, int height)
{
    if (EngineWords.canvasSurface) {
        // The canvas must stop being the draw target before it is released, or drawing would go on
        // into a dead surface.
        if (EngineWords.word[EW_CANVAS_IS_TARGET]) UseScreen();
        if (EngineWords.word[EW_CANVAS_IS_TARGET]) {   // no screen to go back to
            EngineWords.word[EW_CANVAS_IS_TARGET] = 0;
            BackSurface = EngineWords.screenSurface;
        }
        EngineWords.canvasSurface->Release();
        EngineWords.canvasSurface = nullptr;
        Canvas.canvasKeyed = 0;
    }
    // Stored before any limit is applied, because ResumeScene compares these to decide whether the
    // canvas has to be rebuilt.
    Canvas.requestedWidth = width;
    Canvas.requestedHeight = height;
    int w = Min(width, kCanvasMaxWidth), h = Min(height, kCanvasMaxHeight);
    if (EngineWords.screenSurface) {
        SurfaceDesc d;
        int sw = EngineWords.screenSurface->Width(), sh = EngineWords.screenSurface->Height();
        if (EngineWords.screenSurface->Lock(&d, DDLOCK_WAIT) == DD_OK) {
            sw = d.width;
            sh = d.height;
            EngineWords.screenSurface->Unlock();
        }
        // Falling short in one direction is enough to take both sizes from the screen: 800 x 300
        // over a 640 x 480 screen becomes 640 x 480, not 800 x 480.
        if (w < sw || h < sh) {
            w = sw;
            h = sh;
        }
    }
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    Canvas.canvasWidth = w;
    Canvas.canvasHeight = h;
    ClampViewToCanvas();
    EngineWords.canvasSurface = DDraw.CreateOffscreenSurface(w, h);
    // The blitter gets its callbacks only when the surface was really created.
    if (EngineWords.canvasSurface) {
        RleCanvas.swapCanvas = RleSwap;
        RleCanvas.fillDrawTarget = RleFill;
        RleCanvas.setTargetColorKey = RleKey;
        RleCanvas.blitTargetToOther = RleToOther;
        RleCanvas.blitWithinTarget = RleWithin;
    }
    CenterView();
}

void ReleaseCanvas()
{
    Surface* canvas = EngineWords.canvasSurface;
    if (EngineWords.word[EW_CANVAS_IS_TARGET]) UseScreen();
    if (EngineWords.word[EW_CANVAS_IS_TARGET]) BackSurface = EngineWords.screenSurface;
    // The drawing kernel must not go on drawing into (or capturing from) the
    // canvas that goes: it is pointed back at the frame surface.
    if (canvas && BackSurface == canvas) BackSurface = EngineWords.screenSurface;
    // Compared while the canvas still exists, since its pixel address is needed to tell whether
    // the kernel draws there. The screen surface is forgotten only further down, after serving as
    // the fallback.
    if (canvas && FramePixels == canvas->Pixels()) {
        if (BackSurface && BackSurface != canvas && DrawKernelInit(BackSurface)) {
            FramePixels = BackSurface->Pixels();
            SetClip(0, 0, 640, 480);
            ResizeFontsToSurface(BackSurface);
        } else {
            FramePixels = nullptr;   // no frame surface: nothing to draw into
        }
    }
    if (EngineWords.canvasSurface) EngineWords.canvasSurface->Release();
    EngineWords.canvasSurface = nullptr;
    EngineWords.screenSurface = nullptr;
    EngineWords.word[EW_CANVAS_IS_TARGET] = 0;
    EngineWords.word[EW_VIEW_X] = 0;
    EngineWords.word[EW_VIEW_Y] = 0;
    Canvas = SceneCanvas{};
    RleCanvas = RleCanvasServices{};
    ViewRelative = 0;
}

// Returns 1 after a switch and 0 when there is no canvas, or no screen to return to; then nothing
// has changed.
int SwapCanvas()
{
    if (!EngineWords.canvasSurface) return 0;
    if (EngineWords.word[EW_CANVAS_IS_TARGET] && !EngineWords.screenSurface) return 0;
    Surface* target;
    int clipW, clipH;
    if (EngineWords.word[EW_CANVAS_IS_TARGET]) {
        EngineWords.word[EW_CANVAS_IS_TARGET] = 0;
        target = EngineWords.screenSurface;
        clipW = 640;
        clipH = 480;
    } else {
        EngineWords.word[EW_CANVAS_IS_TARGET] = 1;
        // The screen is whatever BackSurface is at this moment, so it must be the frame surface
        // when drawing moves to the canvas. The way back relies on it.
        EngineWords.screenSurface = BackSurface;
        target = EngineWords.canvasSurface;
        clipW = Min(Canvas.canvasWidth, kCanvasMaxWidth);
        clipH = Min(Canvas.canvasHeight, kCanvasMaxHeight);
    }
    BackSurface = target;
    // The kernel's geometry and FramePixels change together, or not at all.
    if (target && DrawKernelInit(target)) {
        uint16_t* px = LockSurface(target);
        if (px) {
            FramePixels = px;
            UnlockSurface(target, px);
        } else {
            FramePixels = target->Pixels();   // the address never moves
        }
    }
    SetClip(0, 0, clipW, clipH);
    ResizeFontsToSurface(target);
    return 1;
}

// Does nothing when the canvas is already the target. Here and in UseScreen, 0 can mean either no
// need or no success, so CreateCanvas tests the flag instead of the result.
int UseCanvas() { return EngineWords.word[EW_CANVAS_IS_TARGET] ? 0 : SwapCanvas(); }

int UseScreen() { return EngineWords.word[EW_CANVAS_IS_TARGET] ? SwapCanvas() : 0; }

void FillDrawTarget(uint32_t pixel)
{
    Surface* s = nullptr;
    // BackSurface is used only while the canvas is not the target and no screen surface has been
    // recorded yet. The value is a native 16-bit pixel, not a colour reference.
    if (EngineWords.word[EW_CANVAS_IS_TARGET] && EngineWords.canvasSurface) s = EngineWords.canvasSurface;
    else if (EngineWords.screenSurface) s = EngineWords.screenSurface;
    else if (!EngineWords.word[EW_CANVAS_IS_TARGET]) s = BackSurface;
    if (s) s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, pixel & 0xFFFF);
}

void SetTargetColorKey(int32_t colour, int other)
{
    Surface* s = other ? OtherSurface() : DrawTarget();
    if (!s) return;
    if (colour == -1) {
        SetKey(s, false, 0);
        return;
    }
    uint32_t v = 0;
    // The colour is a reference here and is converted first; RleKey receives a native pixel and
    // skips this step.
    if (NativeValue(s, (uint32_t)colour, &v)) SetKey(s, true, v);
}

void BlitTargetToOther(const RECT* dst, const RECT* src)
{
    Surface* from = DrawTarget();
    Surface* to = OtherSurface();
    if (!from || !to || !dst || !src) return;
    int* keyed = KeyedFlag(from);
    // The key belongs to the source surface, so its flag decides whether key pixels are left out.
    uint32_t flags = DDBLT_WAIT | ((keyed && *keyed) ? DDBLT_KEYSRC : 0);
    to->Blt(dst, from, src, flags);
}

void BlitWithinTarget(const RECT* dst, const RECT* src)
{
    // Both surfaces must exist, even though the copy stays within one. Key pixels are copied like
    // the rest.
    if (!EngineWords.canvasSurface || !EngineWords.screenSurface || !dst || !src) return;
    Surface* s = DrawTarget();
    s->Blt(dst, s, src, DDBLT_WAIT);
}

void BlitViewToScreen()
{
    // Reaches the screen surface only; the player sees it after PresentGeFrame.
    if (!EngineWords.screenSurface || !EngineWords.canvasSurface) return;
    EngineWords.screenSurface->Blt(&Canvas.viewDest, EngineWords.canvasSurface, &Canvas.viewSource, DDBLT_WAIT);
}

void PresentGeFrame()
{
    Surface* primary = DDraw.GetSurface(SURFACE_PRIMARY);
    // With the canvas as target and no screen recorded, BackSurface is the canvas itself, so
    // nothing is presented.
    Surface* screen = EngineWords.screenSurface ? EngineWords.screenSurface
                                                : (EngineWords.word[EW_CANVAS_IS_TARGET] ? nullptr : BackSurface);
    if (!primary || !screen) return;
    primary->Blt(nullptr, screen, nullptr, DDBLT_WAIT);
}

// Returns 1 only when the right or bottom edge stopped the view: with a canvas 1000 wide and a
// view of 640, x 500 becomes 360. A negative position is raised to 0 without being reported.
int SetView(int x, int y)
{
    int clamped = 0;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x + Canvas.viewWidth > Canvas.canvasWidth) {
        x = Canvas.canvasWidth - Canvas.viewWidth;
        clamped = 1;
    }
    if (y + Canvas.viewHeight > Canvas.canvasHeight) {
        y = Canvas.canvasHeight - Canvas.viewHeight;
        clamped = 1;
    }
    // A view larger than the canvas makes the difference negative, so 0 is enforced once more.
    EngineWords.word[EW_VIEW_X] = x < 0 ? 0 : x;
    EngineWords.word[EW_VIEW_Y] = y < 0 ? 0 : y;
    return clamped;
}

void CenterView()
{
    if (Canvas.canvasWidth <= 0 || Canvas.canvasHeight <= 0) return;
    // Half of the spare width lies on either side: 1000 and 640 give 180.
    int x = Canvas.canvasWidth == Canvas.viewWidth ? 0 : (Canvas.canvasWidth - Canvas.viewWidth) / 2;
    int y = Canvas.canvasHeight == Canvas.viewHeight ? 0 : (Canvas.canvasHeight - Canvas.viewHeight) / 2;
    EngineWords.word[EW_VIEW_X] = x < 0 ? 0 : x;
    EngineWords.word[EW_VIEW_Y] = y < 0 ? 0 : y;
}

// Returns 1 only when the fixed maximum was exceeded; a cut to the canvas size goes unreported.
// The view position is not adjusted, so a larger view may need SetView or CenterView afterwards.
int SetViewSize(int width, int height)
{
    int clamped = 0;
    if (width > kCanvasMaxWidth) {
        width = kCanvasMaxWidth;
        clamped = 1;
    }
    if (height > kCanvasMaxHeight) {
        height = kCanvasMaxHeight;
        clamped = 1;
    }
    if (width > Canvas.canvasWidth) width = Canvas.canvasWidth;
    if (height > Canvas.canvasHeight) height = Canvas.canvasHeight;
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    Canvas.viewWidth = width;
    Canvas.viewHeight = height;
    return clamped;
}
