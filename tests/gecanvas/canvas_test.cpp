// The scene canvas: size and view clamps, the draw-target swap, fills, colour
// keys and blits, and a canvas that could not be made.
#include "fixture.h"

#include "graphics/GrpFont.h"

using namespace gecanvas;

namespace {

class CanvasTest : public GeFrame {
protected:
    // Remembers the 640 x 480 frame surface as the screen (one swap there and back).
    void RememberScreen()
    {
        CreateCanvas(640, 480);
        ASSERT_EQ(UseCanvas(), 1);
        ASSERT_EQ(UseScreen(), 1);
        ASSERT_EQ(EngineWords.screenSurface, back);
    }
    Surface* CanvasSurface() const { return EngineWords.canvasSurface; }
    int Target() const { return EngineWords.word[EW_CANVAS_IS_TARGET]; }
    int ViewX() const { return EngineWords.word[EW_VIEW_X]; }
    int ViewY() const { return EngineWords.word[EW_VIEW_Y]; }
};

TEST_F(CanvasTest, CanvasSizeIsClampedAndTakesTheScreenSizeWhenSmaller)
{
    struct Case {
        bool screen;
        int w, h, wantW, wantH;
    };
    const Case cases[] = {
        {true, 500, 400, 640, 480},    // below the screen: the screen's size
        {true, 1000, 300, 640, 480},   // 800 wide, but 300 high is below 480
        {true, 1000, 700, 800, 600},   // clamped to 800 x 600
        {true, 700, 500, 700, 500},   {true, 640, 480, 640, 480},
        {false, 500, 400, 500, 400},   // no screen remembered yet: may be smaller
        {false, 1000, 700, 800, 600}, {false, 0, -5, 1, 1},
    };
    for (const Case& c : cases) {
        ReleaseCanvas();
        if (c.screen) RememberScreen();
        CreateCanvas(c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.screen ? " with screen" : ""));
        ASSERT_NE(CanvasSurface(), nullptr);
        EXPECT_EQ(CanvasSurface()->Width(), c.wantW);
        EXPECT_EQ(CanvasSurface()->Height(), c.wantH);
        EXPECT_EQ(Canvas.canvasWidth, c.wantW);
        EXPECT_EQ(Canvas.canvasHeight, c.wantH);
        EXPECT_EQ(Canvas.requestedWidth, c.w);
        EXPECT_EQ(Canvas.requestedHeight, c.h);
        // The view never reaches out of the canvas.
        EXPECT_LE(Canvas.viewWidth, c.wantW);
        EXPECT_LE(Canvas.viewHeight, c.wantH);
        EXPECT_GE(ViewX(), 0);
        EXPECT_LE(ViewX() + Canvas.viewWidth, c.wantW);
    }
}

TEST_F(CanvasTest, ViewOriginAndSizeAreClamped)
{
    CreateCanvas(800, 600);
    EXPECT_EQ(ViewX(), 80);   // CreateCanvas centres the 640 x 480 view
    EXPECT_EQ(ViewY(), 60);
    struct Case {
        int x, y, wantX, wantY, ret;
    };
    const Case views[] = {
        {-5, 1000, 0, 120, 1}, {80, 60, 80, 60, 0}, {200, 0, 160, 0, 1}, {-10, -10, 0, 0, 0}, {160, 120, 160, 120, 0},
    };
    for (const Case& c : views) {
        SCOPED_TRACE(testing::Message() << "SetView " << c.x << ", " << c.y);
        EXPECT_EQ(SetView(c.x, c.y), c.ret);
        EXPECT_EQ(ViewX(), c.wantX);
        EXPECT_EQ(ViewY(), c.wantY);
    }
    struct Size {
        int canvasW, canvasH, w, h, wantW, wantH, ret;
    };
    const Size sizes[] = {
        {800, 600, 900, 700, 800, 600, 1}, {800, 600, 700, 500, 700, 500, 0}, {640, 480, 900, 700, 640, 480, 1},
        {640, 480, 700, 500, 640, 480, 0}, {800, 600, 801, 100, 800, 100, 1},
    };
    for (const Size& c : sizes) {
        SCOPED_TRACE(testing::Message() << "SetViewSize " << c.w << " x " << c.h << " on " << c.canvasW);
        CreateCanvas(c.canvasW, c.canvasH);
        EXPECT_EQ(SetViewSize(c.w, c.h), c.ret);
        EXPECT_EQ(Canvas.viewWidth, c.wantW);
        EXPECT_EQ(Canvas.viewHeight, c.wantH);
    }
    // A new, smaller canvas keeps the view inside it.
    CreateCanvas(800, 600);
    SetViewSize(800, 600);
    EXPECT_EQ(SetView(0, 0), 0);
    CreateCanvas(640, 480);
    EXPECT_EQ(Canvas.viewWidth, 640);
    EXPECT_EQ(Canvas.viewHeight, 480);
    EXPECT_EQ(ViewX(), 0);
    EXPECT_EQ(ViewY(), 0);
    // CenterView with a 640 x 480 view on 800 x 600.
    CreateCanvas(800, 600);
    SetViewSize(640, 480);
    SetView(0, 0);
    CenterView();
    EXPECT_EQ(ViewX(), 80);
    EXPECT_EQ(ViewY(), 60);
}

TEST_F(CanvasTest, SwappingTwiceReturnsTheKernelToTheFrameSurface)
{
    EXPECT_EQ(SwapCanvas(), 0);   // no canvas yet
    CreateCanvas(800, 600);
    EXPECT_EQ(UseScreen(), 0);   // the screen is the target already
    ASSERT_EQ(UseCanvas(), 1);
    EXPECT_EQ(Target(), 1);
    EXPECT_EQ(BackSurface, CanvasSurface());
    EXPECT_EQ(FramePixels, CanvasSurface()->Pixels());
    EXPECT_EQ(EngineWords.screenSurface, back);
    EXPECT_EQ(ScreenWidth, 800);
    EXPECT_EQ(ScreenHeight, 600);
    EXPECT_EQ(ScreenPitch, 1600);
    EXPECT_EQ(ClipRect.width, 800);
    EXPECT_EQ(ClipRect.height, 600);
    EXPECT_EQ(UseCanvas(), 0);   // already the target
    ASSERT_EQ(UseScreen(), 1);
    EXPECT_EQ(Target(), 0);
    EXPECT_EQ(BackSurface, back);
    EXPECT_EQ(FramePixels, back->Pixels());
    EXPECT_EQ(ScreenWidth, 640);
    EXPECT_EQ(ScreenPitch, 1280);
    EXPECT_EQ(ClipRect.left, 0);
    EXPECT_EQ(ClipRect.top, 0);
    EXPECT_EQ(ClipRect.width, 640);
    EXPECT_EQ(ClipRect.height, 480);
    // The canvas modes of the bitmap blitter know the canvas while it exists.
    EXPECT_NE(RleCanvas.swapCanvas, nullptr);
    ReleaseCanvas();
    EXPECT_EQ(RleCanvas.swapCanvas, nullptr);
    EXPECT_EQ(BackSurface, back);
}

TEST_F(CanvasTest, ASwapToASurfaceThatCannotBeLockedKeepsTheKernelWhereItWas)
{
    CreateCanvas(800, 600);
    CanvasSurface()->FailNextLocks(1);
    EXPECT_EQ(UseCanvas(), 1);
    // Geometry and pixels stay together: still the 640 x 480 frame.
    EXPECT_EQ(FramePixels, back->Pixels());
    EXPECT_EQ(ScreenWidth, 640);
    EXPECT_EQ(ScreenHeight, 480);
    EXPECT_EQ(UseScreen(), 1);
    EXPECT_EQ(BackSurface, back);
}

TEST_F(CanvasTest, ReplacingTheCanvasWhileItIsTheTargetGoesBackToTheScreen)
{
    CreateCanvas(800, 600);
    ASSERT_EQ(UseCanvas(), 1);
    CreateCanvas(700, 500);
    EXPECT_EQ(Target(), 0);
    EXPECT_EQ(BackSurface, back);
    EXPECT_EQ(FramePixels, back->Pixels());
    ASSERT_EQ(UseCanvas(), 1);
    EXPECT_EQ(ScreenWidth, 700);
    UseScreen();
}

TEST_F(CanvasTest, ReleasingTheTargetCanvasWithoutAScreenLeavesNoPixelsBehind)
{
    BackSurface = nullptr;   // no frame surface to go back to
    CreateCanvas(800, 600);
    ASSERT_EQ(UseCanvas(), 1);
    EXPECT_EQ(FramePixels, CanvasSurface()->Pixels());
    ReleaseCanvas();
    EXPECT_EQ(FramePixels, nullptr);   // never the freed canvas
    EXPECT_EQ(BackSurface, nullptr);
    BackSurface = back;
    ASSERT_EQ(DrawKernelInit(back), 1);
    FramePixels = back->Pixels();
}

TEST_F(CanvasTest, FillsGoToTheDrawTarget)
{
    FillDrawTarget(Rgb(1, 2, 3));   // no canvas and no screen: the kernel's surface
    EXPECT_EQ(At(639, 479), Rgb(1, 2, 3));
    CreateCanvas(800, 600);
    UseCanvas();
    FillDrawTarget(Rgb(4, 5, 6));
    EXPECT_EQ(CanvasSurface()->Pixels()[800 * 600 - 1], Rgb(4, 5, 6));
    EXPECT_EQ(At(0, 0), Rgb(1, 2, 3));
    UseScreen();
    FillDrawTarget(Rgb(7, 8, 9));
    EXPECT_EQ(At(0, 0), Rgb(7, 8, 9));
    EXPECT_EQ(CanvasSurface()->Pixels()[0], Rgb(4, 5, 6));
}

TEST_F(CanvasTest, ViewBlitCopiesTheViewAndPresentReachesThePrimary)
{
    CreateCanvas(800, 600);
    Surface* c = CanvasSurface();
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) c->Pixels()[y * 800 + x] = (uint16_t)((x & 31) | ((y & 31) << 5));
    UseCanvas();
    UseScreen();
    Canvas.viewSource = RECT{ViewX(), ViewY(), ViewX() + 640, ViewY() + 480};
    BlitViewToScreen();
    EXPECT_EQ(At(0, 0), (uint16_t)((80 & 31) | ((60 & 31) << 5)));
    EXPECT_EQ(At(639, 479), (uint16_t)((719 & 31) | ((539 & 31) << 5)));

    Surface* primary = Surface::Create(640, 480, true);
    ASSERT_NE(primary, nullptr);
    DDraw.Primary = primary;
    PresentGeFrame();
    EXPECT_EQ(primary->PresentCount(), 1u);
    EXPECT_EQ(std::memcmp(primary->Pixels(), back->Pixels(), 640 * 480 * 2), 0);
    DDraw.Primary = nullptr;
    primary->Release();
}

TEST_F(CanvasTest, ColourKeyedBlitToTheOtherSurfaceAndWithinTheTarget)
{
    CreateCanvas(640, 480);
    UseCanvas();
    const COLORREF blue = RGB(0, 0, 248);
    const uint16_t key = (uint16_t)DDraw.NativePixel(CanvasSurface(), blue);
    EXPECT_EQ(key, Rgb(0, 0, 31));
    FillDrawTarget(key);
    uint16_t* cp = CanvasSurface()->Pixels();
    cp[0] = Rgb(31, 0, 0);   // one opaque pixel in the keyed area
    UseScreen();
    Fill(Rgb(0, 31, 0));
    UseCanvas();
    SetTargetColorKey((int32_t)blue, 0);
    EXPECT_EQ(Canvas.canvasKeyed, 1);
    EXPECT_EQ(cp[0], Rgb(31, 0, 0));   // the probe pixel is put back
    const RECT from{0, 0, 4, 4}, to{10, 10, 14, 14};
    BlitTargetToOther(&to, &from);
    EXPECT_EQ(At(10, 10), Rgb(31, 0, 0));
    EXPECT_EQ(At(11, 10), Rgb(0, 31, 0));   // keyed out
    SetTargetColorKey(-1, 0);
    EXPECT_EQ(Canvas.canvasKeyed, 0);
    BlitTargetToOther(&to, &from);
    EXPECT_EQ(At(11, 10), key);
    // Stretched within the target: 4 x 4 onto 8 x 8.
    const RECT big{100, 100, 108, 108};
    BlitWithinTarget(&big, &from);
    EXPECT_EQ(cp[100 * 640 + 100], Rgb(31, 0, 0));
    EXPECT_EQ(cp[101 * 640 + 101], Rgb(31, 0, 0));
    EXPECT_EQ(cp[102 * 640 + 102], key);
    // The other surface's key, set while the canvas is the target.
    SetTargetColorKey((int32_t)RGB(0, 248, 0), 1);
    EXPECT_EQ(Canvas.screenKeyed, 1);
    uint32_t k = 0;
    EXPECT_EQ(back->GetColorKey(&k), DD_OK);
    EXPECT_EQ(k, Rgb(0, 31, 0));
    UseScreen();
}

TEST_F(CanvasTest, ACanvasThatCannotBeMadeBehavesAsNone)
{
    InjectDisplayFault(DisplayStep::CreateOffscreen, DDERR_OUTOFMEMORY);
    CreateCanvas(800, 600);
    ClearDisplayFaults();
    EXPECT_EQ(CanvasSurface(), nullptr);
    EXPECT_EQ(SwapCanvas(), 0);
    EXPECT_EQ(UseCanvas(), 0);
    EXPECT_EQ(BackSurface, back);
    EXPECT_EQ(RleCanvas.swapCanvas, nullptr);
    FillDrawTarget(Rgb(3, 3, 3));
    EXPECT_EQ(At(5, 5), Rgb(3, 3, 3));
    BlitViewToScreen();   // nothing to blit from
    const RECT r{0, 0, 4, 4};
    BlitWithinTarget(&r, &r);
    BlitTargetToOther(&r, &r);
    EXPECT_EQ(At(5, 5), Rgb(3, 3, 3));
}

}   // namespace
