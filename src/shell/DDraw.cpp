// The display wrapper over our memory surfaces and the SDL presenter.
#include "shell/DDraw.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Sets up, shows and tears down the game's display on surfaces held in system memory. Init runs
// the chain of device, cooperative level, optional mode change, primary surface, clipper and, in a
// window, a back buffer; a step that fails shuts the chain down again. Steps ask TakeDisplayFault
// for a result first and go on only on DD_OK. CooperativeFlags, stored on the way, later decides
// whether Present shows the primary itself or copies the back buffer to it. Surfaces must be
// released before the device, the order Shutdown keeps.
cDDRAW DDraw;
// Separate from the BackBuffer member: no method of cDDRAW sets or releases this pointer.
Surface* BackSurface = nullptr;

namespace {

// The frame capture reads whatever BackSurface points at after the frame.
struct RegisterCapture {
    // The address of the pointer is handed over, not its value, because BackSurface starts out
    // null and is given its surface later.
    RegisterCapture() { SetCaptureSource(&BackSurface); }
} CaptureRegistration;

struct CodeText {
    uint32_t code;
    const char* text;
};

// Display and sound codes need separate tables because some values occur in both under different
// names: 0x80070057 is DDERR_INVALIDPARAMS here and DSERR_INVALIDPARAM in the other.
const CodeText DDrawErrors[] = {
    {0x80004005u, "DDERR_GENERIC "},
    {0x8007000Eu, "DDERR_OUTOFMEMORY "},
    {0x80070057u, "DDERR_INVALIDPARAMS  "},
    {0x8876005Fu, "DDERR_INCOMPATIBLEPRIMARY  "},
    {0x88760064u, "DDERR_INVALIDCAPS "},
    {0x8876006Eu, "DDERR_INVALIDCLIPLIST "},
    {0x88760082u, "DDERR_INVALIDOBJECT  "},
    {0x887600D4u, "DDERR_NOCOOPERATIVELEVELSET  "},
    {0x887600E1u, "DDERR_NOEXCLUSIVEMODE "},
    {0x887600E6u, "DDERR_NOFLIPHW "},
    {0x8876017Cu, "DDERR_OUTOFVIDEOMEMORY   "},
    {0x88760231u, "DDERR_INVALIDDIRECTDRAWGUID "},
    {0x88760232u, "DDERR_DIRECTDRAWALREADYCREATED "},
    {0x88760233u, "DDERR_NODIRECTDRAWHW "},
    {0x88760234u, "DDERR_PRIMARYSURFACEALREADYEXISTS  "},
    {0x88760235u, "DDERR_NOEMULATION  "},
    {0x88760238u, "DDERR_NOCLIPPERATTACHED  "},
    {0x8876023Au, "DDERR_HWNDSUBCLASSED  "},
    {0x8876023Bu, "DDERR_HWNDALREADYSET  "},
    {0x88760245u, "DDERR_EXCLUSIVEMODEALREADYSET  "},
    {0x8876024Eu, "DDERR_UNSUPPORTEDMODE  "},
    {0x88760250u, "DDERR_INVALIDSURFACETYPE  "},
};

const CodeText DSoundErrors[] = {
    {0x80004001u, "DSERR_UNSUPPORTED  "},    {0x80040110u, "DSERR_NOAGGREGATION "},
    {0x8007000Eu, "DSERR_OUTOFMEMORY "},     {0x80070057u, "DSERR_INVALIDPARAM"},
    {0x88760082u, "DDERR_INVALIDOBJECT  "},  {0x8876023Au, "DDERR_HWNDSUBCLASSED  "},
    {0x8876023Bu, "DDERR_HWNDALREADYSET  "}, {0x88760245u, "DDERR_EXCLUSIVEMODEALREADYSET  "},
    {0x8878000Au, "DSERR_ALLOCATED"},        {0x8878001Eu, "DSERR_CONTROLUNAVAIL"},
    {0x88780032u, "DSERR_INVALIDCALL"},      {0x88780046u, "DSERR_PRIOLEVELNEEDED"},
    {0x88780064u, "DSERR_BADFORMAT "},       {0x88780078u, "DSERR_NODRIVER "},
    {0x887800AAu, "DSERR_UNINITIALIZED "},
};

// Linear search where the first match wins. An unknown code gives an empty string and not null, so
// callers can test the first character without a null check.
template <size_t N>
const char* Lookup(const CodeText (&table)[N], uint32_t code)
{
    for (const CodeText& e : table)
        if (e.code == code) return e.text;
    return "";
}

// The one pixel a GDI colour becomes on a surface: each 8-bit channel cut to
// the width of the surface's (untrimmed) mask.
uint32_t ColourToPixel(const SurfaceFormat& f, COLORREF c)
{
    // Keeps the top bits of the 8-bit value and moves them to the mask's lowest set bit. The mask
    // must be one unbroken run of at most 8 bits. Grey 0x64 on 5-6-5 gives 12 << 11, 25 << 5 and
    // 12, together 0x632C.
    auto channel = [](uint32_t v8, uint32_t mask) -> uint32_t {
        // __builtin_ctz is undefined for 0, so a channel the format lacks has to leave here.
        if (!mask) return 0;
        int shift = __builtin_ctz(mask);
        int bits = __builtin_popcount(mask);
        return ((v8 >> (8 - bits)) << shift) & mask;
    };
    return channel(c & 0xFF, f.redMask) | channel((c >> 8) & 0xFF, f.greenMask) | channel((c >> 16) & 0xFF, f.blueMask);
}

}   // namespace

const char* DDrawErrorText(uint32_t code) { return Lookup(DDrawErrors, code); }
const char* DSoundErrorText(uint32_t code) { return Lookup(DSoundErrors, code); }

void ShowDDrawError(HWND window, const char* caption, uint32_t code)
{
    const char* text = DDrawErrorText(code);
    if (*text) MessageBox(window, text, caption, MB_OK);
}

void ShowDSoundError(HWND window, const char* caption, uint32_t code)
{
    const char* text = DSoundErrorText(code);
    if (*text) MessageBox(window, text, caption, MB_OK);
}

int MaintenanceErrorBox(HWND window, const char* format, uint32_t value, const char* file, unsigned line)
{
    // The format is the caller's own constant; the value is its only argument.
    char message[512];
    // Formatted on its own first, so a percent sign in the finished message reaches the second
    // snprintf as plain text. Both calls cut overlong text to the buffer and still end it with a
    // zero.
    snprintf(message, sizeof message, format ? format : "", value);
    char text[1024];
    snprintf(text, sizeof text, "\n檔案: %s\n行數: 第%u行\n錯誤: %s", file ? file : "", line, message);
    int answer = MessageBox(window, text, "維護錯誤", MB_ABORTRETRYIGNORE | MB_ICONSTOP);
    // Abort still returns to the caller after the message is sent, so the caller must look at the
    // answer for all three buttons.
    if (answer == IDABORT) SendMessage(window, WM_CLOSE, 0, 0);
    return answer;
}

cDDRAW::cDDRAW()
{
    // The global lives in zeroed static storage; other instances (tests) start the same way.
    DirectDraw = nullptr;
    Primary = nullptr;
    BackBuffer = nullptr;
    TextSurface = nullptr;
    Clipper = nullptr;
    TextRect = RECT{};
    OffscreenBytes = VideoMemoryTotal = VideoMemoryFree = CooperativeFlags = 0;
    Width = Height = 0;
    PixelKind = 0;
    TextPitch = TextHeight = PrimaryPitch = PrimaryHeight = BackPitch = BackHeight = 0;
    PresentDest = PresentSource = RECT{};
    Window = nullptr;
    ColorKeyPixel = 0;
}

// Uses Window as the owner of the error box and stores it in the device, so Init sets that field
// first. A failure at the second step is silent, and DirectDraw is assigned only once both steps
// have passed.
int cDDRAW::CreateDirectDraw()
{
    DDResult r = TakeDisplayFault(DisplayStep::Create);
    if (r != DD_OK) {
        ShowDDrawError(Window, "DirectDraw Create Error!!", r);
        return 0;
    }
    DisplayDevice* first = new DisplayDevice;
    // The second interface of the same object; the first goes once it is held.
    r = TakeDisplayFault(DisplayStep::QueryInterface);
    if (r != DD_OK) {
        delete first;
        return 0;
    }
    first->window = Window;
    DirectDraw = first;
    return 1;
}

int cDDRAW::DDSetCooper(HWND window, uint32_t flags)
{
    // Stored before the result is known, so the field holds the requested flags even when the call
    // fails.
    CooperativeFlags = flags;
    // A missing device becomes an error code here, which is what keeps the DirectDraw accesses
    // below from running on null.
    DDResult r = DirectDraw ? TakeDisplayFault(DisplayStep::SetCooperative) : DDERR_INVALIDOBJECT;
    if (r != DD_OK) {
        ShowDDrawError(Window, "DirectDraw SetCooper Error!!", r);
        return 0;
    }
    DirectDraw->cooperativeFlags = flags;
    DirectDraw->window = window;
    return 1;
}

int cDDRAW::DDSetMode(HWND window, int width, int height, int bits)
{
    DDResult r = DirectDraw ? TakeDisplayFault(DisplayStep::SetMode) : DDERR_INVALIDOBJECT;
    // The mode is touched only when the step before it passed; either failure ends in the same
    // error box.
    if (r == DD_OK) r = DisplaySetMode(window, width, height, bits, true);
    if (r != DD_OK) {
        ShowDDrawError(Window, "DirectDraw SetDisplayMode Error!!", r);
        return 0;
    }
    return 1;
}

// Undoes a partly finished setup. Each pointer is cleared as its object goes, so this can run at
// any stage and more than once, and a later ReleaseSurfaces sees no device and returns at once.
void cDDRAW::ReleaseAfterFailure()
{
    if (Clipper) {
        delete Clipper;
        Clipper = nullptr;
    }
    if (Primary) {
        Primary->Release();
        Primary = nullptr;
    }
    if (DirectDraw) {
        delete DirectDraw;
        DirectDraw = nullptr;
    }
}

// Creates the primary and links it to the device, which must already exist. On failure everything
// built so far is released, so callers only pass the 0 on.
int cDDRAW::PrimaryStep(bool fullScreen)
{
    DDResult r = TakeDisplayFault(DisplayStep::CreatePrimary);
    Surface* first = nullptr;
    if (r == DD_OK) {
        // The primary is the screen: the mode's size, or the desktop's 640 x 480 in a window.
        const int w = fullScreen && Width > 0 ? Width : 640;
        // A full-screen size of zero or less also falls back, each dimension by itself: 800 x 0
        // becomes 800 x 480.
        const int h = fullScreen && Height > 0 ? Height : 480;
        first = Surface::Create(w, h, true);
        if (!first) r = DDERR_OUTOFMEMORY;
    }
    if (r != DD_OK) {
        // In a window this failure shows no box; the caller only gets the 0.
        if (fullScreen) ShowDDrawError(Window, "DirectDraw Create Primary Surface Error!!", r);
        ReleaseAfterFailure();
        return 0;
    }
    r = TakeDisplayFault(DisplayStep::QuerySurface);
    if (r != DD_OK) {
        // Not yet stored in Primary, so ReleaseAfterFailure would not find it.
        first->Release();
        ReleaseAfterFailure();
        return 0;
    }
    Primary = first;
    DirectDraw->primary = Primary;
    return 1;
}

int cDDRAW::CreateClipper(HWND window)
{
    DDResult r = TakeDisplayFault(DisplayStep::CreateClipper);
    if (r != DD_OK) {
        ShowDDrawError(Window, "DirectDraw CreateClipper Error!!", r);
        ReleaseAfterFailure();
        return 0;
    }
    // Held in the member before the remaining steps, so that ReleaseAfterFailure frees it together
    // with the primary and the device if one of them fails.
    Clipper = new DisplayClipper;
    r = TakeDisplayFault(DisplayStep::ClipperSetWindow);
    if (r != DD_OK) {
        ShowDDrawError(Window, "DirectDraw Clipper SetHwnd error!!", r);
        ReleaseAfterFailure();
        return 0;
    }
    Clipper->window = window;
    r = TakeDisplayFault(DisplayStep::SetClipper);
    if (r != DD_OK) {
        ShowDDrawError(Window, "DirectDraw SetClipper Error!!", r);
        ReleaseAfterFailure();
        return 0;
    }
    return 1;
}

int cDDRAW::CreateSurfaces()
{
    QueryVideoMemory();
    // Anything but exactly DDSCL_NORMAL counts as full screen. Init passes either that value or
    // the three full-screen flags combined, 0x13.
    const bool fullScreen = CooperativeFlags != DDSCL_NORMAL;
    if (!PrimaryStep(fullScreen)) return 0;
    if (!CreateClipper(Window)) return 0;
    if (fullScreen) {
        // Full screen has no back buffer, so the back geometry is the primary's own.
        PrimaryPitch = BackPitch = Primary->Pitch();
        PrimaryHeight = BackHeight = Primary->Height();
    } else {
        // The screen is the 640 x 480 the system metrics report.
        Width = 640;
        Height = 480;
        BackBuffer = CreateOffscreenSurface(Width, Height);
        PrimaryPitch = Primary->Pitch();
        PrimaryHeight = Primary->Height();
        // A missing back buffer does not fail the setup: BackPitch and BackHeight stay as they
        // were, Present draws nothing and FillBackRect turns to the primary.
        if (BackBuffer) {
            BackPitch = BackBuffer->Pitch();
            BackHeight = BackBuffer->Height();
        }
    }
    return 1;
}

int cDDRAW::Init(HWND window, int mode, int width, int height, int bits)
{
    Window = window;
    Width = width;
    Height = height;
    if (!CreateDirectDraw()) return 0;
    if (mode == SCREEN_WINDOWED) {
        if (!DDSetCooper(window, DDSCL_NORMAL)) {
            ReleaseAfterFailure();
            return 0;
        }
        // A window: no mode change, but the presenter is bound to it.
        DisplaySetMode(window, 640, 480, 16, false);
    } else {
        // The cooperative level comes first; the || skips the mode change when it is refused.
        if (!DDSetCooper(window, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE) ||
            !DDSetMode(window, width, height, bits)) {
            ReleaseAfterFailure();
            return 0;
        }
    }
    // No release is needed here, since the failing steps inside have already done it.
    if (!CreateSurfaces()) return 0;
    // Needs the primary, whose masks it reads.
    DetectPixelFormat();
    return 1;
}

Surface* cDDRAW::CreateOffscreenSurface(int width, int height)
{
    if (TakeDisplayFault(DisplayStep::CreateOffscreen) != DD_OK) return nullptr;
    Surface* s = Surface::Create(width, height);
    if (!s) return nullptr;
    // Counted only after the surface exists: 640 x 480 at 2 bytes a pixel adds 614400.
    OffscreenBytes += (uint32_t)width * (uint32_t)height * (uint32_t)(DisplayBitsPerPixel() / 8);
    return s;
}

// Fixed, whatever depth Init was asked for; the pixel access in NativePixel also works in 16-bit
// words.
int cDDRAW::DisplayBitsPerPixel() { return 16; }

int cDDRAW::QueryVideoMemory()
{
    // Everything lives in system memory; there is no texture memory to report.
    VideoMemoryTotal = 0;
    VideoMemoryFree = 0;
    return 1;
}

uint32_t cDDRAW::GetFreeVideoMemory()
{
    QueryVideoMemory();
    return VideoMemoryFree;
}

// Answers the raw pixel value a colour has on this surface, by writing it to the first pixel and
// reading it back. With CLR_INVALID nothing is written and the present first pixel is returned. A
// null surface or a failed lock gives 0xFFFFFFFF.
uint32_t cDDRAW::NativePixel(Surface* surface, COLORREF colour)
{
    if (!surface) return 0xFFFFFFFFu;
    uint32_t result = 0xFFFFFFFFu;
    uint16_t saved = 0;
    SurfaceDesc desc;
    if (surface->Lock(&desc, 0) != DD_OK) return result;
    if (colour != CLR_INVALID) {
        // The pixel (0, 0) is drawn in the colour and put back afterwards.
        saved = desc.pixels[0];
        desc.pixels[0] = (uint16_t)ColourToPixel(desc.format, colour);
    }
    uint32_t word = desc.pixels[0];
    // Builds a 32-bit word with the second pixel in the upper half; a surface one pixel wide has
    // no second pixel to read.
    if (desc.width > 1) word |= (uint32_t)desc.pixels[1] << 16;
    result = word;
    // At 16 bits the mask is 0xFFFF, which drops the second pixel again. The test is needed
    // because shifting a 32-bit 1 by 32 is undefined.
    if (desc.format.bitCount < 32) result &= (1u << desc.format.bitCount) - 1;
    // Put back before Unlock, while the pixel pointer is still valid.
    if (colour != CLR_INVALID) desc.pixels[0] = saved;
    surface->Unlock();
    return result;
}

void cDDRAW::FillSurface(Surface* surface, COLORREF colour)
{
    if (!surface) return;
    // NativePixel runs first as an argument and has unlocked the surface by the time Blt starts.
    // Passing CLR_INVALID fills the surface with its own first pixel.
    surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, NativePixel(surface, colour));
}

void cDDRAW::FillColorKey(Surface* surface)
{
    if (!surface) return;
    // ColorKeyPixel is already in the surface's pixel form, so it skips the colour conversion.
    surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, ColorKeyPixel);
}

// Valid ids can give null too, such as the back buffer in full screen. The caller gets a plain
// pointer with no added reference.
Surface* cDDRAW::GetSurface(int id)
{
    switch (id) {
    case SURFACE_PRIMARY: return Primary;
    case SURFACE_BACK: return BackBuffer;
    case SURFACE_TEXT: return TextSurface;
    default: return nullptr;
    }
}

void cDDRAW::GetPrimaryGeometry(int32_t* pitch, int32_t* height)
{
    if (pitch) *pitch = PrimaryPitch;
    if (height) *height = PrimaryHeight;
}

void cDDRAW::GetBackGeometry(int32_t* pitch, int32_t* height)
{
    if (pitch) *pitch = BackPitch;
    if (height) *height = BackHeight;
}

void cDDRAW::GetTextGeometry(int32_t* pitch, int32_t* height)
{
    if (pitch) *pitch = TextPitch;
    if (height) *height = TextHeight;
}

// Tells the 16-bit layouts apart by their one 6-bit channel. A green mask of 0x7E0 means 5-6-5 and
// gives 2; with no 6-bit channel found, as in 5-5-5, the kind stays 0.
void cDDRAW::DetectPixelFormat()
{
    if (!Primary) return;
    SurfaceFormat f;
    Primary->GetPixelFormat(&f);
    uint8_t kind = 0;
    if (f.greenMask == 0x7E0) kind = 2;
    if (f.blueMask == 0x3F) kind = 1;
    if (f.redMask == 0xFC00) kind = 3;
    PixelKind = kind;
}

// Returns 1 on every path, so the result does not tell whether a frame was shown.
int cDDRAW::Present(HWND)
{
    if (!Primary) return 1;
    if (CooperativeFlags & DDSCL_FULLSCREEN) {
        if (Primary->IsLost() == DDERR_SURFACELOST) Primary->Restore();
        // Flip: the primary has no chain; showing it is the flip.
        if (Primary->IsLost() == DD_OK) DisplayPresent(Primary);
        return 1;
    }
    if (!BackBuffer) return 1;
    // Lost surfaces are restored and the blit tried again; any other failure is
    // tried a few times at most, never waited on.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DDResult r = Primary->Blt(nullptr, BackBuffer, nullptr, DDBLT_WAIT);
        if (r == DD_OK) return 1;
        if (r == DDERR_SURFACELOST) {
            Primary->Restore();
            BackBuffer->Restore();
        }
    }
    return 1;
}

// Needs the device: without it nothing is released and the answer is 0.
int cDDRAW::ReleaseSurfaces()
{
    if (!DirectDraw) return 0;
    if (TextSurface) {
        TextSurface->Release();
        TextSurface = nullptr;
    }
    if (BackBuffer) {
        BackBuffer->Release();
        BackBuffer = nullptr;
    }
    if (Clipper) {
        delete Clipper;
        Clipper = nullptr;
    }
    if (Primary) {
        Primary->Release();
        Primary = nullptr;
        // The device outlives the primary, so its own pointer must not be left dangling.
        DirectDraw->primary = nullptr;
    }
    // Only an exclusive setup changed the display mode, so a window leaves it alone.
    if (CooperativeFlags & DDSCL_EXCLUSIVE) DisplayRestoreMode();
    return 1;
}

void cDDRAW::ReleaseDirectDraw()
{
    if (DirectDraw) {
        delete DirectDraw;
        DirectDraw = nullptr;
    }
}

void cDDRAW::Shutdown()
{
    // Has to come first, because ReleaseSurfaces does nothing once DirectDraw is null.
    ReleaseSurfaces();
    ReleaseDirectDraw();
}

// Replaces the previous text surface, so pointers from an earlier call must not be used
// afterwards. The wrapper keeps ownership of the one returned, and ReleaseSurfaces releases it.
Surface* cDDRAW::CreateTextSurface(int width, int height)
{
    if (TextSurface) {
        TextSurface->Release();
        TextSurface = nullptr;
    }
    TextSurface = CreateOffscreenSurface(width, height);
    if (!TextSurface) return nullptr;
    TextRect = RECT{0, 0, width, height};
    uint32_t grey = NativePixel(TextSurface, RGB(0x64, 0x64, 0x64));
    TextSurface->SetColorKey(grey);
    // Filled with its own colour key, so a keyed copy shows nothing until something is drawn on
    // it.
    TextSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, grey);
    TextPitch = TextSurface->Pitch();
    TextHeight = TextSurface->Height();
    return TextSurface;
}

void cDDRAW::ClearSurface(int id)
{
    Surface* s = GetSurface(id);
    // Zero is black in every mask layout, so no conversion is needed.
    if (s) s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, 0);
}

void cDDRAW::RestoreSurfaces()
{
    if (Primary) Primary->Restore();
    if (BackBuffer) BackBuffer->Restore();
}

void cDDRAW::FillBackRect(int x, int y, int w, int h, COLORREF colour)
{
    Surface* target = BackBuffer ? BackBuffer : Primary;
    if (!target) return;
    // Right and bottom are one past the last pixel: x 10 and w 20 give 10 to 30.
    RECT r{x, y, x + w, y + h};
    target->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, NativePixel(target, colour));
}

void cDDRAW::SetPresentRects(int dx, int dy, int sx, int sy, int w, int h)
{
    PresentDest = RECT{dx, dy, dx + w, dy + h};
    PresentSource = RECT{sx, sy, w, h};
    // One dimension reaching the screen's is enough to drop the given offsets: 640 x 100 on a 640
    // x 480 screen selects the whole screen for both rectangles.
    if (w >= Width || h >= Height) {
        PresentDest = RECT{0, 0, Width, Height};
        PresentSource = RECT{0, 0, Width, Height};
    }
}
