/*
 * Checks the display object and its surfaces without a screen: set-up and release in both modes,
 * presenting, pixel conversion, blits and the boxes shown on failure. The fixture picks a pixel
 * layout, clears injected faults and puts a recorder in place of the message box, so a test reads
 * errors from Boxes. Most tests then call Init or create a surface and inspect pixels directly.
 * Layout, faults and hook are global, so a test that changes them relies on the fixture or its own
 * first lines to set them again. The last test writes surfaces to PNG and reads them back with
 * libpng.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <png.h>
#include <unistd.h>
#include "shell/DDraw.h"

namespace {

struct Box {
    std::string text, caption;
};
std::vector<Box> Boxes;

// Answers IDOK as if the button had been pressed, so code that waits on a box goes on at once.
int RecordBox(const char* text, const char* caption, UINT)
{
    Boxes.push_back({text, caption});
    return IDOK;
}

class DDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ROVGAME_HEADLESS", "1", 1);
        ReloadHeadlessSettings();
        SetDisplayPixelLayout(565);
        ClearDisplayFaults();
        Boxes.clear();
        SetMessageBoxHook(RecordBox);
        dd = new cDDRAW;
    }
    void TearDown() override
    {
        // Surfaces go before DirectDraw, since ReleaseSurfaces does nothing and answers 0 once
        // DirectDraw is gone. Both calls also work when the test never called Init.
        dd->ReleaseSurfaces();
        dd->ReleaseDirectDraw();
        delete dd;
        ClearDisplayFaults();
        SetMessageBoxHook(nullptr);
        SetDisplayPixelLayout(565);
    }
    cDDRAW* dd = nullptr;
};

TEST_F(DDrawTest, FullScreenIdsAndGeometry)
{
    ASSERT_EQ(dd->Init(nullptr, SCREEN_FULL, 640, 480, 16), 1);
    EXPECT_NE(dd->GetSurface(SURFACE_PRIMARY), nullptr);
    EXPECT_EQ(dd->GetSurface(SURFACE_BACK), nullptr);   // full screen has no back buffer
    EXPECT_EQ(dd->GetSurface(SURFACE_TEXT), nullptr);
    EXPECT_EQ(dd->GetSurface(0), nullptr);
    // 0x13 is full screen (0x1), allow reboot (0x2) and exclusive (0x10) together.
    EXPECT_EQ(dd->CooperativeFlags, 0x13u);
    EXPECT_EQ(dd->IsExclusive(), 1);
    int32_t pp = 0, ph = 0, bp = 0, bh = 0;
    dd->GetPrimaryGeometry(&pp, &ph);
    dd->GetBackGeometry(&bp, &bh);
    // The pitch is in bytes: 640 pixels of 2 bytes.
    EXPECT_EQ(pp, 1280);
    EXPECT_EQ(ph, 480);
    // With no back buffer, the back geometry is that of the primary.
    EXPECT_EQ(bp, pp);
    EXPECT_EQ(bh, ph);
    dd->GetPrimaryGeometry(nullptr, &ph);   // either out value may be skipped
    EXPECT_EQ(dd->GetDirectDraw()->GetGDISurface(), dd->GetSurface(SURFACE_PRIMARY));
    EXPECT_EQ(dd->PixelKind, 2);

    Surface* back = dd->CreateOffscreenSurface(640, 480);
    ASSERT_NE(back, nullptr);
    // 640 * 480 * 2 bytes. The primary that Init made is not part of the sum.
    EXPECT_EQ(dd->OffscreenBytes, 614400u);
    back->Release();
    EXPECT_EQ(dd->OffscreenBytes, 614400u);   // never decreased
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(DDrawTest, WindowedHasScreenSizedBackBuffer)
{
    // The window is asked for at 320 x 200, yet the back buffer below must still have the full 640
    // x 480.
    ASSERT_EQ(dd->Init(nullptr, SCREEN_WINDOWED, 320, 200, 16), 1);
    EXPECT_EQ(dd->CooperativeFlags, DDSCL_NORMAL);
    EXPECT_EQ(dd->IsExclusive(), 0);
    Surface* back = dd->GetSurface(SURFACE_BACK);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Width(), 640);
    EXPECT_EQ(back->Height(), 480);
    EXPECT_EQ(dd->OffscreenBytes, 614400u);
    // Present copies the back buffer onto the primary.
    back->Pixels()[5] = 0x1234;
    EXPECT_EQ(dd->Present(nullptr), 1);
    EXPECT_EQ(dd->GetSurface(SURFACE_PRIMARY)->Pixels()[5], 0x1234);
    // A lost primary is restored and the blit tried again.
    dd->GetSurface(SURFACE_PRIMARY)->SetLost(true);
    // A new value at another pixel, so the check cannot pass on what the first Present copied.
    back->Pixels()[6] = 0x4321;
    EXPECT_EQ(dd->Present(nullptr), 1);
    EXPECT_EQ(dd->GetSurface(SURFACE_PRIMARY)->IsLost(), DD_OK);
    EXPECT_EQ(dd->GetSurface(SURFACE_PRIMARY)->Pixels()[6], 0x4321);
}

TEST_F(DDrawTest, FullScreenPresentRestoresLostPrimary)
{
    ASSERT_EQ(dd->Init(nullptr, SCREEN_FULL, 640, 480, 16), 1);
    Surface* primary = dd->GetSurface(SURFACE_PRIMARY);
    primary->SetLost(true);
    // Shows that the loss really blocks blits, so the success of Present below means it restored
    // the surface first.
    EXPECT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 1), DDERR_SURFACELOST);
    EXPECT_EQ(dd->Present(nullptr), 1);
    EXPECT_EQ(primary->IsLost(), DD_OK);
}

TEST_F(DDrawTest, ReleaseBeforeInitAndTwice)
{
    // The answer tells whether DirectDraw exists, not whether anything was released: 0 before
    // Init, 1 twice after it, 0 again once DirectDraw is released.
    EXPECT_EQ(dd->ReleaseSurfaces(), 0);
    dd->ReleaseDirectDraw();
    ASSERT_EQ(dd->Init(nullptr, SCREEN_FULL, 640, 480, 16), 1);
    EXPECT_EQ(dd->ReleaseSurfaces(), 1);
    EXPECT_EQ(dd->GetSurface(SURFACE_PRIMARY), nullptr);
    EXPECT_EQ(dd->ReleaseSurfaces(), 1);   // nothing left, still fine
    dd->ReleaseDirectDraw();
    EXPECT_EQ(dd->GetDirectDraw(), nullptr);
    EXPECT_EQ(dd->ReleaseSurfaces(), 0);
}

struct FaultCase {
    DisplayStep step;
    int mode;
    const char* caption;   // null: no box
    bool directDrawKept;
};

TEST_F(DDrawTest, EachInitFailureShowsItsBoxAndReleases)
{
    // The mode matters as well as the step: a primary that cannot be created shows a box in full
    // screen but fails silently in a window.
    const FaultCase cases[] = {
        {DisplayStep::Create, SCREEN_FULL, "DirectDraw Create Error!!", false},
        {DisplayStep::QueryInterface, SCREEN_FULL, nullptr, false},
        {DisplayStep::SetCooperative, SCREEN_FULL, "DirectDraw SetCooper Error!!", false},
        {DisplayStep::SetCooperative, SCREEN_WINDOWED, "DirectDraw SetCooper Error!!", false},
        {DisplayStep::SetMode, SCREEN_FULL, "DirectDraw SetDisplayMode Error!!", false},
        {DisplayStep::CreatePrimary, SCREEN_FULL, "DirectDraw Create Primary Surface Error!!", false},
        {DisplayStep::CreatePrimary, SCREEN_WINDOWED, nullptr, false},
        {DisplayStep::QuerySurface, SCREEN_FULL, nullptr, false},
        {DisplayStep::CreateClipper, SCREEN_FULL, "DirectDraw CreateClipper Error!!", false},
        {DisplayStep::ClipperSetWindow, SCREEN_FULL, "DirectDraw Clipper SetHwnd error!!", false},
        {DisplayStep::SetClipper, SCREEN_FULL, "DirectDraw SetClipper Error!!", false},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.caption ? c.caption : "no box");
        // Each case gets an object of its own, so nothing from an earlier failure is left in it.
        cDDRAW d;
        Boxes.clear();
        // 0x80004005 is the general failure code, which gives the text DDERR_GENERIC with its
        // trailing space.
        InjectDisplayFault(c.step, 0x80004005u);
        EXPECT_EQ(d.Init(nullptr, c.mode, 640, 480, 16), 0);
        if (c.caption) {
            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes[0].caption, c.caption);
            EXPECT_EQ(Boxes[0].text, "DDERR_GENERIC ");
        } else {
            EXPECT_TRUE(Boxes.empty());
        }
        // Init has to undo the steps that succeeded before the failing one. When SetClipper fails,
        // for example, the primary and the clipper already exist, and both must be null
        // afterwards.
        EXPECT_EQ(d.DirectDraw, nullptr);
        EXPECT_EQ(d.Primary, nullptr);
        EXPECT_EQ(d.Clipper, nullptr);
        EXPECT_EQ(d.ReleaseSurfaces(), 0);   // the shutdown finds nothing left
        ClearDisplayFaults();
    }
}

TEST_F(DDrawTest, UnknownCodeFailsSilently)
{
    // A code with no text still makes Init fail, but there is nothing to show in a box.
    InjectDisplayFault(DisplayStep::SetMode, 0x12345678u);
    EXPECT_EQ(dd->Init(nullptr, SCREEN_FULL, 640, 480, 16), 0);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(DDrawTest, ErrorTexts)
{
    // The trailing spaces belong to the texts and are compared exactly.
    EXPECT_STREQ(DDrawErrorText(0x80070057u), "DDERR_INVALIDPARAMS  ");
    EXPECT_STREQ(DDrawErrorText(0x8876017Cu), "DDERR_OUTOFVIDEOMEMORY   ");
    EXPECT_STREQ(DDrawErrorText(0x88760250u), "DDERR_INVALIDSURFACETYPE  ");
    EXPECT_STREQ(DDrawErrorText(0x887601C2u), "");   // lost surface: not named
    // The same code as in the first check, but the sound table has its own name for it.
    EXPECT_STREQ(DSoundErrorText(0x80070057u), "DSERR_INVALIDPARAM");
    EXPECT_STREQ(DSoundErrorText(0x887800AAu), "DSERR_UNINITIALIZED ");
    ShowDDrawError(nullptr, "cap", 0x88760233u);
    // Code 1 has no text, so this call adds no box and the count stays at one.
    ShowDDrawError(nullptr, "cap", 1);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, "DDERR_NODIRECTDRAWHW ");
    EXPECT_EQ(Boxes[0].caption, "cap");
}

TEST_F(DDrawTest, MaintenanceBox)
{
    EXPECT_EQ(MaintenanceErrorBox(nullptr, "value %u", 7, "f.cpp", 12), IDOK);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].caption, "維護錯誤");
    // The file and line come first, and the message, with 7 put in for %u, comes last.
    EXPECT_EQ(Boxes[0].text, "\n檔案: f.cpp\n行數: 第12行\n錯誤: value 7");
}

TEST_F(DDrawTest, SurfaceLockPitchAndLost)
{
    Surface* s = dd->CreateOffscreenSurface(33, 7);
    ASSERT_NE(s, nullptr);
    SurfaceDesc a, b;
    ASSERT_EQ(s->Lock(&a), DD_OK);
    s->Unlock();
    // 33 pixels of 2 bytes, with no padding at the end of a row even for an odd width.
    EXPECT_EQ(a.pitch, 66);
    EXPECT_EQ(a.width, 33);
    EXPECT_EQ(a.height, 7);
    s->SetLost(true);
    EXPECT_EQ(s->Lock(&b), DDERR_SURFACELOST);
    EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(s->Restore(), DD_OK);
    ASSERT_EQ(s->Lock(&b), DD_OK);
    EXPECT_EQ(a.pixels, b.pixels);   // the pointer outlives every unlock
    // The count covers just the next lock: the first fails with the given code, the second
    // succeeds.
    s->FailNextLocks(1, DDERR_WASSTILLDRAWING);
    EXPECT_EQ(s->Lock(&b), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(s->Lock(&b), DD_OK);
    EXPECT_EQ(Surface::Create(0, 5), nullptr);
    s->Release();
}

TEST_F(DDrawTest, NativePixelAndFills)
{
    Surface* s = dd->CreateOffscreenSurface(4, 2);
    ASSERT_NE(s, nullptr);
    s->Pixels()[0] = 0xABCD;
    s->Pixels()[1] = 0x1111;
    // CLR_INVALID reads the first pixel, only its 16 bits.
    EXPECT_EQ(dd->NativePixel(s, CLR_INVALID), 0xABCDu);
    EXPECT_EQ(dd->NativePixel(s, RGB(255, 255, 255)), 0xFFFFu);   // truncated, not 0xFFDF
    EXPECT_EQ(dd->NativePixel(s, RGB(255, 0, 0)), 0xF800u);
    // Each channel is cut down to its own bits: green 0x0C >> 2 is 3, or 0x60 in place, and blue
    // 0x08 >> 3 is 1, together 0x61.
    EXPECT_EQ(dd->NativePixel(s, RGB(0, 0x0C, 0x08)), 0x0061u);
    EXPECT_EQ(s->Pixels()[0], 0xABCD);   // the probe pixel is put back
    dd->FillSurface(s, RGB(0, 255, 0));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s->Pixels()[i], 0x07E0);
    // The key is held as the same 16-bit pixel twice; a surface pixel takes one half.
    dd->ColorKeyPixel = 0x04CB04CB;
    dd->FillColorKey(s);
    EXPECT_EQ(s->Pixels()[7], 0x04CB);
    s->SetLost(true);
    // A lost surface cannot be read. The answer has all 32 bits set, which no 16-bit pixel can
    // match.
    EXPECT_EQ(dd->NativePixel(s, CLR_INVALID), 0xFFFFFFFFu);
    s->Release();

    // The layout is changed before the surface is created, so that white is converted to 5-5-5.
    SetDisplayPixelLayout(555);
    Surface* t = dd->CreateOffscreenSurface(2, 1);
    EXPECT_EQ(dd->NativePixel(t, RGB(255, 255, 255)), 0x7FFFu);
    t->Release();
}

TEST_F(DDrawTest, PixelKindByLayout)
{
    const std::pair<int, int> cases[] = {{555, 0}, {556, 1}, {565, 2}, {655, 3}};
    for (auto [layout, kind] : cases) {
        // The layout has to be set before Init, which works out PixelKind while setting up.
        SetDisplayPixelLayout(layout);
        cDDRAW d;
        ASSERT_EQ(d.Init(nullptr, SCREEN_FULL, 640, 480, 16), 1);
        EXPECT_EQ(d.PixelKind, kind) << layout;
        SurfaceFormat f;
        d.GetSurface(SURFACE_PRIMARY)->GetPixelFormat(&f);
        EXPECT_EQ(LayoutOfFormat(f), layout);
        d.ReleaseSurfaces();
        d.ReleaseDirectDraw();
    }
}

TEST_F(DDrawTest, TextSurfaceAndClear)
{
    ASSERT_EQ(dd->Init(nullptr, SCREEN_FULL, 640, 480, 16), 1);
    Surface* t = dd->CreateTextSurface(64, 16);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(dd->GetSurface(SURFACE_TEXT), t);
    uint32_t key = 0;
    ASSERT_EQ(t->GetColorKey(&key), DD_OK);
    // 0x64 is 100: 100 >> 3 is 12 for red and blue, 100 >> 2 is 25 for green, so 0x6000 + 0x320 +
    // 0xC.
    EXPECT_EQ(key, 0x632Cu);   // grey 0x64 in 5-6-5
    // A new text surface is filled with its own key colour, so a keyed blit skips whatever was not
    // drawn on. ClearSurface below writes 0 instead, which is not the key.
    EXPECT_EQ(t->Pixels()[100], 0x632C);
    dd->ClearSurface(SURFACE_TEXT);
    EXPECT_EQ(t->Pixels()[100], 0);
}

TEST(SurfaceBlt, CopyKeyStretchOverlapAndBadRects)
{
    SetDisplayPixelLayout(565);
    Surface* a = Surface::Create(8, 8);
    Surface* b = Surface::Create(4, 4);
    for (int i = 0; i < 16; ++i) b->Pixels()[i] = (uint16_t)(i + 1);
    // The pixels run from 1 to 16 by rows, so value 6 occurs once, at index 5.
    b->SetColorKey(6);

    RECT d{2, 2, 6, 6};
    ASSERT_EQ(a->Blt(&d, b, nullptr, DDBLT_WAIT | DDBLT_KEYSRC), DD_OK);
    EXPECT_EQ(a->Pixels()[2 * 8 + 2], 1);
    EXPECT_EQ(a->Pixels()[3 * 8 + 3], 0);   // key 6 (row 1, col 1) left the old pixel
    EXPECT_EQ(a->Pixels()[5 * 8 + 5], 16);

    // 4 x 4 stretched to 8 x 8: each pixel doubled.
    ASSERT_EQ(a->Blt(nullptr, b, nullptr, DDBLT_WAIT), DD_OK);
    // Target pixel (x, y) takes source pixel (x / 2, y / 2), so columns 0 and 1 show 1 and column
    // 2 shows 2.
    EXPECT_EQ(a->Pixels()[0], 1);
    EXPECT_EQ(a->Pixels()[1], 1);
    EXPECT_EQ(a->Pixels()[2], 2);
    EXPECT_EQ(a->Pixels()[7 * 8 + 7], 16);

    // Overlapping blit within one surface: a shift right by one.
    for (int x = 0; x < 8; ++x) a->Pixels()[x] = (uint16_t)(100 + x);
    // Source and target share columns 1 to 6. A plain copy from left to right would read pixels it
    // had just written and spread 100 over the whole row; the result must be 100 to 106.
    RECT src{0, 0, 7, 1}, dst{1, 0, 8, 1};
    ASSERT_EQ(a->Blt(&dst, a, &src, 0), DD_OK);
    for (int x = 1; x < 8; ++x) EXPECT_EQ(a->Pixels()[x], 100 + x - 1);

    // In turn a left edge below 0, a rectangle of no width, and one 9 wide, beyond the 4 columns
    // of b.
    RECT outside{-1, 0, 3, 3}, empty{2, 2, 2, 4}, wide{0, 0, 9, 1};
    EXPECT_EQ(a->Blt(&outside, b, nullptr, 0), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Blt(&empty, nullptr, nullptr, DDBLT_COLORFILL, 5), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Blt(nullptr, b, &wide, 0), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Pixels()[1], 100);   // untouched by the refused blits
    a->Release();
    b->Release();
}

TEST(SurfaceBlt, PrimaryPresentsOnBltAndUnlock)
{
    Surface* p = Surface::Create(640, 480, true);
    Surface* back = Surface::Create(640, 480);
    EXPECT_EQ(p->PresentCount(), 0u);
    p->Blt(nullptr, back, nullptr, DDBLT_WAIT);
    SurfaceDesc d;
    p->Lock(&d);
    p->Unlock();
    // One for the blit and one for the unlock. Blitting from the primary into an ordinary surface,
    // as below, presents nothing on that surface.
    EXPECT_EQ(p->PresentCount(), 2u);
    back->Blt(nullptr, p, nullptr, 0);
    EXPECT_EQ(back->PresentCount(), 0u);
    EXPECT_FALSE(DisplayPresenterBound());   // headless: nothing to show
    p->Release();
    back->Release();
}

}   // namespace

// A captured frame shows the game's colours at full strength in every layout:
// white converted for the display (its six-bit channel's low bit 0) is 255.
TEST(CapturePng, WhiteIsFullInEveryLayout)
{
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char dir[] = "/tmp/rovddrawpngXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const struct {
        int layout;
        uint16_t white;
    } cases[] = {{555, 0x7FFF}, {556, 0xFFFE}, {565, 0xFFDF}, {655, 0xFBFF}};
    // In 5-6-5 the low green bit is 0x20, so white is 0xFFFF - 0x20 = 0xFFDF. Its green is 62 of
    // 63 and must still come out as 255.
    for (const auto& c : cases) {
        Surface* s = Surface::Create(2, 1, FormatOfLayout(c.layout));
        ASSERT_NE(s, nullptr);
        s->Pixels()[0] = c.white;
        // Black beside the white shows that bringing white to full strength does not lift 0.
        s->Pixels()[1] = 0;
        const std::string path = std::string(dir) + "/w.png";
        ASSERT_EQ(WriteSurfacePng(s, path.c_str()), 1);
        s->Release();
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        uint8_t row[6] = {};
        // On an error libpng jumps back here with a nonzero value and the reading is skipped. The
        // clean-up below runs either way, and a row left at zero fails the checks for 255.
        if (!setjmp(png_jmpbuf(png))) {
            png_init_io(png, f);
            png_read_info(png, info);
            png_read_row(png, row, nullptr);
        }
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        // The file goes in each round, so the next layout cannot be checked against an old picture
        // and rmdir finds the folder empty.
        remove(path.c_str());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(row[i], 255) << c.layout << " channel " << i;
        for (int i = 3; i < 6; ++i) EXPECT_EQ(row[i], 0) << c.layout;
    }
    rmdir(dir);
}
