// The GE bitmap blitters: clipping, the one-shot values, the four drawing
// modes, the canvas modes without a canvas, colour conversion, RandomBelow.
#include <gtest/gtest.h>

#include <vector>

#include "frame.h"
#include "graphics/SGRleSys.h"
#include "shell/Random.h"
#include "shell/memory.h"

namespace {

// Display colour from 5-bit levels in the current layout.
uint16_t Rgb(int r, int g, int b) { return (uint16_t)MakeColor(r, g, b); }
// Level of one channel, 0 to 31 as given to Rgb; mask and shift follow the layout last bound, so a
// pixel must be read under the layout it was made in.
int Red(uint16_t p) { return (p & RedMask) >> RedShift; }
int Green(uint16_t p) { return (p & GreenMask) >> GreenShift; }
int Blue(uint16_t p) { return (p & BlueMask) >> BlueShift; }

// A test picture that owns its pixels. bm.pixels points into px, so px must not be resized, and a
// copy's bm would still point at the first one's pixels.
struct Bitmap {
    std::vector<uint16_t> px;
    SGBitmap bm{};
    Bitmap(int w, int h, uint16_t fill) : px((size_t)w * h, fill)
    {
        bm.width = w;
        bm.height = h;
        bm.pixels = px.data();
    }
    uint16_t& at(int x, int y) { return px[(size_t)y * bm.width + x]; }
};

// The test parameter is the display layout, so colours are built with Rgb or chosen by GetParam()
// instead of being written as fixed words.
class RleSys : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // The layout first: the colours given to Bind are made in it.
        static uint16_t dummy[4];
        // A 2 x 2 target with a pitch of 4 bytes is enough to set the layout. The array is static,
        // so it is still there once SetUp has returned.
        ASSERT_EQ(DrawKernelInitRaw(dummy, 2, 2, 4, GetParam()), 1);
        // These are globals that a blit consumes; clearing them keeps values set by one test from
        // colouring the first blit of the next.
        RleOffset = RleOffsets{0, 0, 0};
        RleLevel = 0;
        RleMask = nullptr;
        CaptureRect = RleCaptureRect{0, 0, 0, 0};
    }
    // Binds a frame of one colour and starts the blitters on it.
    GuardedFrame Bind(int w, int h, uint16_t fill)
    {
        GuardedFrame f(w, h, 0, GetParam());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) f.at(x, y) = fill;
        // Has to follow the frame: the screen bitmap takes its pixels and width from the target
        // bound at this moment.
        InitRleSys();
        return f;
    }
    // Draws the whole bitmap. The blitter takes the mode by pointer, here to this helper's own
    // copy.
    void Blit(int x, int y, Bitmap& b, int mode) { BlitBitmap(x, y, &b.bm, 0, 0, b.bm.width, b.bm.height, &mode); }
};

TEST_P(RleSys, InitFollowsTheLayout)
{
    GuardedFrame f = Bind(8, 4, 0);
    // One colour in three layouts: 0x026B is red 0, green 19, blue 11 in 555. In 565 green doubles
    // to 38, giving 0x04CB; in 556 blue doubles to 22, giving 0x04D6.
    const uint16_t key = GetParam() == LAYOUT_565 ? 0x04CB : GetParam() == LAYOUT_556 ? 0x04D6 : 0x026B;
    EXPECT_EQ(RleColorKey, key);
    EXPECT_EQ(SGLayoutCode, GetParam());
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(RleHalf[n], HalfMask[n] & 0xFFFF) << n;
    // The window starts 640 wide although the frame has 8 columns, so a blit has to be cut to the
    // target as well as to the window.
    EXPECT_EQ(RleWindow.width, 640);
    EXPECT_EQ(GetScreenBitmap()->pixels, FramePixels);
    EXPECT_EQ(GetScreenBitmap()->width, 8);
}

TEST_P(RleSys, LeftClipDrawsTheRightSourceColumns)
{
    GuardedFrame f = Bind(40, 4, 0);
    Bitmap b(30, 2, 0);
    // Each pixel value names its source column and row. The values run from 1 to 130, so none
    // equals the background 0 or the colour key.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 30; ++x) b.at(x, y) = (uint16_t)(x + 1 + 100 * y);
    // Ten of the 30 columns fall off the left edge: screen column 0 shows source column 10, value
    // 11, and column 20 is the first one left untouched.
    Blit(-10, 1, b, 0);
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(f.at(x, 1), x + 11) << x;
        EXPECT_EQ(f.at(x, 2), x + 111) << x;
    }
    EXPECT_EQ(f.at(20, 1), 0);
    EXPECT_EQ(f.at(0, 0), 0);
    EXPECT_TRUE(f.BorderIntact());
}

TEST_P(RleSys, RefusedBlitsKeepTheOneShots)
{
    GuardedFrame f = Bind(16, 8, 0);
    Bitmap b(4, 4, Rgb(1, 1, 1));
    // The outside cases below touch the window's edges exactly: a 4 wide bitmap at x = -2 ends at
    // 2, where the window begins, and x = 10 is 2 + 8, the first column past it.
    SetRleWindow(2, 2, 8, 4);
    struct Case {
        const char* what;
        int x, y, sx0, sy0, sx1, sy1;
        bool hidden;
    } cases[] = {
        {"hidden", 3, 3, 0, 0, 4, 4, true},
        {"source clamps to nothing", 3, 3, 4, 0, 9, 4, false},
        {"right of the window", 10, 3, 0, 0, 4, 4, false},
        {"below the window", 3, 6, 0, 0, 4, 4, false},
        {"left of the window", -2, 3, 0, 0, 4, 4, false},
        {"above the window", 3, -2, 0, 0, 4, 4, false},
    };
    for (const Case& c : cases) {
        b.bm.flagBits = c.hidden ? 2 : 0;
        // Set again for every case, so that each refusal is shown by itself to leave the values
        // for the next blit that draws.
        RleOffset = RleOffsets{1, 2, 3};
        RleLevel = 5;
        int mode = 2;
        BlitBitmap(c.x, c.y, &b.bm, c.sx0, c.sy0, c.sx1, c.sy1, &mode);
        EXPECT_EQ(RleOffset.g, 2) << c.what;
        EXPECT_EQ(RleLevel, 5) << c.what;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) ASSERT_EQ(f.at(x, y), 0) << c.what;
    }
    // Visible again, the bitmap covers columns and rows 0 to 3, of which the window leaves 2 and
    // 3. Because something is drawn, the one-shot values are used up, even the level, which a
    // plain copy does not need.
    b.bm.flagBits = 0;
    int mode = 0;
    BlitBitmap(0, 0, &b.bm, 0, 0, 4, 4, &mode);   // cut to the window at (2, 2)
    EXPECT_EQ(RleOffset.g, 0);
    EXPECT_EQ(RleLevel, 0);
    EXPECT_EQ(f.at(1, 2), 0);
    EXPECT_EQ(f.at(2, 2), Rgb(1, 1, 1));
    EXPECT_EQ(f.at(3, 3), Rgb(1, 1, 1));
    EXPECT_EQ(f.at(4, 2), 0);
    // A null bitmap or a null mode must simply return; getting past these two calls is the check.
    BlitBitmap(0, 0, nullptr, 0, 0, 4, 4, &mode);
    BlitBitmap(0, 0, &b.bm, 0, 0, 4, 4, nullptr);
}

TEST_P(RleSys, WindowLargerThanTheTargetStaysInside)
{
    GuardedFrame f = Bind(32, 16, 0);
    Bitmap b(30, 30, Rgb(3, 3, 3));
    // The window reaches past the 32 x 16 frame on all sides. The first blit is cut to 12 x 6
    // pixels at the lower right, the second to 10 x 10 at the upper left, so they do not overlap.
    SetRleWindow(-5, -5, 640, 480);
    Blit(20, 10, b, 0);
    Blit(-20, -20, b, 1);
    EXPECT_EQ(f.at(31, 15), Rgb(3, 3, 3));
    EXPECT_TRUE(f.BorderIntact());
}

TEST_P(RleSys, KeyedCopyAndAdd)
{
    GuardedFrame f = Bind(8, 2, Rgb(20, 4, 9));
    Bitmap b(3, 1, Rgb(20, 30, 1));
    b.at(1, 0) = RleColorKey;
    Blit(0, 0, b, 0);
    EXPECT_EQ(f.at(0, 0), Rgb(20, 30, 1));
    EXPECT_EQ(f.at(1, 0), Rgb(20, 4, 9));   // under the key: unchanged
    EXPECT_EQ(f.at(2, 0), Rgb(20, 30, 1));

    // Mode 1: the sum clamps, then the offset applies: red 20 + 20 -> 31 - 10 = 21.
    Bitmap a(2, 1, Rgb(20, 20, 1));
    // The values tell the order apart: adding the offset before the clamp would give red 20 + 20 -
    // 10 = 30, not 21.
    RleOffset = RleOffsets{-10, 5, -3};
    Blit(0, 1, a, 1);
    const uint16_t p = f.at(0, 1);
    EXPECT_EQ(Red(p), 21);
    EXPECT_EQ(Green(p), 29);   // 4 + 20 = 24, + 5
    EXPECT_EQ(Blue(p), 7);     // 9 + 1 = 10, - 3
    // Pixel (1, 1) already holds 21, 29, 7 from the blit before. Red clamps to 31 and stays there
    // with + 40; green clamps to 31, and - 40 takes it below 0, so it stops at 0.
    RleOffset = RleOffsets{40, -40, 0};
    Blit(1, 1, a, 1);
    EXPECT_EQ(Red(f.at(1, 1)), 31);
    EXPECT_EQ(Green(f.at(1, 1)), 0);
}

TEST_P(RleSys, BlendLevelsAndOffsets)
{
    GuardedFrame f = Bind(8, 3, Rgb(16, 8, 30));
    Bitmap b(1, 1, Rgb(16, 24, 2));
    Blit(0, 0, b, 2);   // level 0, no offsets: a keyed copy
    EXPECT_EQ(f.at(0, 0), Rgb(16, 24, 2));

    // The destination share 7/16 is summed as a quarter, an eighth and a sixteenth, each rounded
    // down: blue 30 gives 7 + 3 + 1 = 11, where 30 x 7 / 16 would give 13.
    RleLevel = 8;   // 8/16 source + 7/16 destination
    Blit(1, 0, b, 2);
    const uint16_t p = f.at(1, 0);
    EXPECT_EQ(Red(p), 8 + 7);              // 16/2 + (16/4 + 16/8 + 16/16)
    EXPECT_EQ(Green(p), 12 + 2 + 1 + 0);   // 24/2 + (8/4 + 8/8 + 8/16)
    EXPECT_EQ(Blue(p), 1 + 7 + 3 + 1);     // 2/2 + (30/4 + 30/8 + 30/16)

    // The level went back to 0 with the last blit, so this is a copy with offsets: red 16 + 20
    // stops at 31, green 24 - 30 at 0.
    RleOffset = RleOffsets{20, -30, 0};   // the source first gets its offsets
    Blit(2, 0, b, 2);
    EXPECT_EQ(f.at(2, 0), Rgb(31, 0, 2));
    // The top level gives the source unchanged. Summed in parts like level 8, red 16 would come
    // out as 8 + 4 + 2 + 1 = 15.
    RleLevel = 15;
    Blit(3, 0, b, 2);
    EXPECT_EQ(f.at(3, 0), Rgb(16, 24, 2));
}

TEST_P(RleSys, MaskedBlendTakesEachLevelFromTheMask)
{
    GuardedFrame f = Bind(8, 2, Rgb(4, 4, 4));
    Bitmap b(4, 2, Rgb(20, 20, 20));
    Bitmap mask(3, 1, 0);          // smaller than the drawn area: the rest stays
    // The level is half the mask's five-bit value, rounded down: 31 gives 15, 1 gives 0, 17 gives
    // 8. Level 0 keeps the destination here, while in mode 2 it copies the source.
    mask.at(0, 0) = 31;            // level 15: S'
    mask.at(1, 0) = 1;             // level 0: D
    mask.at(2, 0) = 0xFFE0 | 17;   // only the low five bits count: level 8
    RleMask = &mask.bm;
    Blit(0, 0, b, 0);   // a mask turns the mode into 3
    EXPECT_EQ(RleMask, nullptr);
    EXPECT_EQ(f.at(0, 0), Rgb(20, 20, 20));
    EXPECT_EQ(f.at(1, 0), Rgb(4, 4, 4));
    EXPECT_EQ(Red(f.at(2, 0)), 10 + 1 + 0 + 0);
    EXPECT_EQ(f.at(3, 0), Rgb(4, 4, 4));
    EXPECT_EQ(f.at(0, 1), Rgb(4, 4, 4));
    EXPECT_TRUE(f.BorderIntact());
}

TEST_P(RleSys, EmptyModesAndCanvasModesWithoutACanvas)
{
    GuardedFrame f = Bind(8, 2, 0);
    Bitmap b(2, 1, Rgb(9, 9, 9));
    for (int mode : {4, 5, 6, 7, 8, 9, 20, -1, 255, 10, 13, 19}) {
        Blit(0, 0, b, mode);
        EXPECT_EQ(f.at(0, 0), 0) << mode;
        EXPECT_EQ(SGRleSysMode, 0);
    }
    // A capture rectangle of the drawn size: the base mode at the blit's place.
    CaptureRect = RleCaptureRect{5, 1, 7, 2};
    RleOffset = RleOffsets{3, 0, 0};
    Blit(1, 0, b, 11);
    EXPECT_EQ(f.at(1, 0), Rgb(12, 9, 9));
    EXPECT_EQ(f.at(5, 1), 0);
    EXPECT_EQ(CaptureRect.right, 0);
    // One that needs stretching needs the canvas: without one nothing happens.
    CaptureRect = RleCaptureRect{0, 0, 4, 2};
    Blit(4, 0, b, 10);
    EXPECT_EQ(f.at(4, 0), 0);
    EXPECT_EQ(CaptureRect.right, 0);
}

TEST_P(RleSys, ConvertPixelFormat)
{
    GuardedFrame f = Bind(4, 1, 0);
    struct Case {
        uint16_t c, from, to, want;
    } cases[] = {
        {0x026B, 555, 565, 0x04CB}, {0x026B, 555, 556, 0x04D6}, {0x026B, 555, 655, 0x026B}, {0xFFFF, 565, 555, 0x7FFF},
        {0x7FFF, 555, 556, 0xFFFE}, {0x7FFF, 555, 565, 0xFFDF}, {0x7FFF, 555, 655, 0xFBFF}, {0xFFFE, 556, 555, 0x7FFF},
        {0xFBFF, 655, 555, 0x7FFF}, {0x1234, 444, 565, 0x1234}, {0x1234, 565, 565, 0x1234}, {0x04CB, 565, 999, 0x026B},
    };
    // Widening a channel leaves its new low bit clear, so white 0x7FFF becomes 0xFFDF in 565. An
    // unknown source layout returns the colour unchanged; an unknown target layout gives 555.
    for (const Case& c : cases) EXPECT_EQ(ConvertPixelFormat(c.c, c.from, c.to), c.want) << c.c << " " << c.from;
    EXPECT_EQ(MakeRleColor(255, 0, 0), ConvertPixelFormat(0x7C00, 555, SGLayoutCode));
}

INSTANTIATE_TEST_SUITE_P(Layouts, RleSys, ::testing::Values(LAYOUT_555, LAYOUT_565, LAYOUT_556));

TEST(RleSysRandom, RandomBelow)
{
    ResetRandomState();
    const int before = RandomIndex;
    EXPECT_EQ(RandomBelow(0), 0);
    EXPECT_EQ(RandomIndex, before);   // no number drawn
    for (int i = 0; i < 50; ++i) EXPECT_EQ(RandomBelow(1), 0);
    for (int i = 0; i < 200; ++i) {
        const int v = RandomBelow(7);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 7);
    }
}

TEST(RleSysScratch, GrowsAndIsFreed)
{
    // The baseline must be taken while no scratch buffer is alive, or freeing it below would leave
    // the count one short.
    const int32_t live = MemLiveCount();
    void* a = RleScratchBuffer(64);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(RleScratchBuffer(32), a);   // never shrinks
    // Growing may move the buffer, so the first pointer is not used from here on.
    void* b = RleScratchBuffer(4096);
    ASSERT_NE(b, nullptr);
    static_cast<uint8_t*>(b)[4095] = 1;
    FreeRleScratchBuffer();
    EXPECT_EQ(MemLiveCount(), live);
    FreeSGBitmap(nullptr);
}

}   // namespace

namespace {

// A stand-in for the GE scene canvas: two 16 x 8 buffers, the kernel bound to
// one of them, stretching blits by nearest pixel.
struct FakeCanvas {
    static constexpr int W = 16, H = 8;
    std::vector<uint16_t> screen = std::vector<uint16_t>(W * H), canvas = std::vector<uint16_t>(W * H);
    // Selects the buffer that Target() returns; Other() is then the opposite one. After a change
    // Bind() must run, or the kernel goes on drawing into the old buffer.
    bool onCanvas = false;
    int key = -1;
    int swaps = 0;
    uint16_t* Target() { return onCanvas ? canvas.data() : screen.data(); }
    uint16_t* Other() { return onCanvas ? screen.data() : canvas.data(); }
    void Bind() { DrawKernelInitRaw(Target(), W, H, 2 * W, LAYOUT_565); }
    static void Stretch(const uint16_t* from, uint16_t* to, const RleCaptureRect* a, const RleCaptureRect* k, int key)
    {
        // Source and destination can be the same buffer, so the pixels are read from a copy;
        // otherwise an overlapping stretch would read what it has just written.
        std::vector<uint16_t> copy(from, from + W * H);
        const int aw = a->right - a->left, ah = a->bottom - a->top, kw = k->right - k->left, kh = k->bottom - k->top;
        for (int y = 0; y < kh; ++y)
            for (int x = 0; x < kw; ++x) {
                const int tx = k->left + x, ty = k->top + y;
                if (tx < 0 || ty < 0 || tx >= W || ty >= H) continue;
                // Nearest pixel by integer division: from 2 to 4 columns, x = 0, 1, 2, 3 read
                // source columns 0, 0, 1, 1. The source rectangle is not clipped and must lie
                // inside the buffer.
                const uint16_t p = copy[(size_t)(a->top + y * ah / kh) * W + a->left + x * aw / kw];
                if (key >= 0 && p == key) continue;
                to[(size_t)ty * W + tx] = p;
            }
    }
};
// The callbacks capture nothing and reach the canvas through this pointer, so the canvas must
// outlive their use.
FakeCanvas* Fake;

void UseFakeCanvas(FakeCanvas* f)
{
    Fake = f;
    RleCanvas.swapCanvas = [] {
        Fake->onCanvas = !Fake->onCanvas;
        Fake->Bind();
        ++Fake->swaps;
        return 1;
    };
    RleCanvas.fillDrawTarget = [](uint16_t c) {
        for (int i = 0; i < FakeCanvas::W * FakeCanvas::H; ++i) Fake->Target()[i] = c;
    };
    RleCanvas.setTargetColorKey = [](int c, int) { Fake->key = c; };
    RleCanvas.blitTargetToOther = [](const RleCaptureRect* a, const RleCaptureRect* k) {
        FakeCanvas::Stretch(Fake->Target(), Fake->Other(), a, k, Fake->key);
    };
    // Stretching inside one buffer passes -1, so key-coloured pixels are copied too and stay
    // recognisable for the later step that skips them.
    RleCanvas.blitWithinTarget = [](const RleCaptureRect* a, const RleCaptureRect* k) {
        FakeCanvas::Stretch(Fake->Target(), Fake->Target(), a, k, -1);
    };
}

TEST(RleSysCanvas, StretchedCanvasModes)
{
    FakeCanvas fake;
    fake.Bind();
    InitRleSys();
    UseFakeCanvas(&fake);
    const uint16_t dst = (uint16_t)MakeColor(1, 2, 3), src = (uint16_t)MakeColor(3, 3, 3);
    for (auto& p : fake.screen) p = dst;
    std::vector<uint16_t> px = {src, src};
    SGBitmap b{};
    b.width = 2;
    b.height = 1;
    b.pixels = px.data();

    // Mode 11: drawn into the canvas, stretched there from 2 x 1 to 4 x 2, added at the blit's place.
    CaptureRect = RleCaptureRect{4, 0, 8, 2};
    int mode = 11;
    BlitBitmap(1, 1, &b, 0, 0, 2, 1, &mode);
    EXPECT_FALSE(fake.onCanvas);
    // One swap to the canvas and one back, which leaves the kernel on the screen again.
    EXPECT_EQ(fake.swaps, 2);
    for (int y = 0; y < FakeCanvas::H; ++y)
        for (int x = 0; x < FakeCanvas::W; ++x) {
            const bool in = x >= 1 && x <= 4 && y >= 1 && y <= 2;
            EXPECT_EQ(fake.screen[(size_t)y * FakeCanvas::W + x], in ? (uint16_t)MakeColor(4, 5, 6) : dst)
                << x << "," << y;
        }
    EXPECT_EQ(CaptureRect.right, 0);

    // Mode 10: the capture rectangle moves by the blit's place; the fill colour stays transparent.
    for (auto& p : fake.screen) p = dst;
    px[1] = RleColorKey;
    // Moved by (1, 1), the rectangle covers columns 5 to 8 and rows 1 and 2: columns 5 and 6 come
    // from the first pixel, 7 and 8 from the keyed one.
    CaptureRect = RleCaptureRect{4, 0, 8, 2};
    mode = 10;
    BlitBitmap(1, 1, &b, 0, 0, 2, 1, &mode);
    EXPECT_EQ(fake.key, -1);
    EXPECT_FALSE(fake.onCanvas);
    EXPECT_EQ(fake.screen[1 * FakeCanvas::W + 5], src);
    EXPECT_EQ(fake.screen[2 * FakeCanvas::W + 6], src);
    EXPECT_EQ(fake.screen[1 * FakeCanvas::W + 7], dst);   // the key half of the picture
    EXPECT_EQ(fake.screen[1 * FakeCanvas::W + 4], dst);

    // Mode 13 with a mask: the mask is stretched the same way and blends per pixel.
    for (auto& p : fake.screen) p = dst;
    px[1] = src;
    std::vector<uint16_t> mpx = {31, 0};
    SGBitmap m{};
    m.width = 2;
    m.height = 1;
    m.pixels = mpx.data();
    RleMask = &m;
    CaptureRect = RleCaptureRect{4, 0, 8, 2};
    // The mask turns mode 10 into 13, and the picture lands at the blit's place, columns 1 to 4,
    // instead of the moved rectangle.
    mode = 10;
    BlitBitmap(1, 1, &b, 0, 0, 2, 1, &mode);
    EXPECT_EQ(RleMask, nullptr);
    EXPECT_EQ(fake.screen[1 * FakeCanvas::W + 1], src);   // mask level 15
    EXPECT_EQ(fake.screen[2 * FakeCanvas::W + 2], src);
    EXPECT_EQ(fake.screen[1 * FakeCanvas::W + 3], dst);   // mask level 0
    EXPECT_EQ(fake.screen[2 * FakeCanvas::W + 4], dst);

    // The callbacks lead to the local canvas, which ends with this test, and the tests without a
    // canvas need the services empty.
    RleCanvas = RleCanvasServices{};
    FreeRleScratchBuffer();
}

}   // namespace
