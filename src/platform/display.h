// The display beneath cDDRAW: our own 16-bit memory surfaces, and one SDL
// streaming texture that shows the primary surface. No SDL in this header.
//
// Surfaces: pitch is exactly 2 x width, the pixel pointer never moves for the
// surface's life (the drawing kernel keeps it after Unlock), one source colour
// key, and a "lost" state that tests can switch on. A Blt into the primary
// surface, an Unlock of it and Flip present it; headless that is a no-op.
#pragma once
#include <cstdint>
#include "platform/win.h"

// Results of the display calls: 0 success, otherwise one of the error codes
// the display wrapper names in its boxes.
using DDResult = uint32_t;
constexpr DDResult DD_OK = 0;
constexpr DDResult DDERR_GENERIC = 0x80004005u;
constexpr DDResult DDERR_OUTOFMEMORY = 0x8007000Eu;
constexpr DDResult DDERR_INVALIDPARAMS = 0x80070057u;
constexpr DDResult DDERR_INVALIDOBJECT = 0x88760082u;
constexpr DDResult DDERR_INVALIDRECT = 0x88760096u;
constexpr DDResult DDERR_NOCOLORKEY = 0x887600D7u;
constexpr DDResult DDERR_SURFACELOST = 0x887601C2u;
constexpr DDResult DDERR_WASSTILLDRAWING = 0x8876021Cu;
constexpr DDResult DDERR_UNSUPPORTEDMODE = 0x8876024Eu;

// Blt and Lock flags (the values the wrapper's callers pass).
constexpr uint32_t DDBLT_COLORFILL = 0x00000400u;
constexpr uint32_t DDBLT_KEYSRC = 0x00008000u;
constexpr uint32_t DDBLT_WAIT = 0x01000000u;
constexpr uint32_t DDLOCK_WAIT = 0x00000001u;

// Win32-shaped rectangle: right and bottom are exclusive.
struct RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A 16-bit layout by its channel masks.
struct SurfaceFormat {
    uint32_t bitCount = 16;
    uint32_t redMask = 0xF800, greenMask = 0x07E0, blueMask = 0x001F;
};

// Layout codes 555, 556, 565, 655 and their masks; 0 for anything else.
SurfaceFormat FormatOfLayout(int code);
int LayoutOfFormat(const SurfaceFormat& format);

// The display's layout: 565 unless ROVGAME_PIXEL_LAYOUT=555|556|565|655 asks
// otherwise (read once) or a test sets it. New surfaces take it.
int DisplayPixelLayout();
void SetDisplayPixelLayout(int code);   // unknown codes are ignored

struct SurfaceDesc {
    int32_t width = 0, height = 0;
    int32_t pitch = 0;   // bytes
    uint16_t* pixels = nullptr;
    SurfaceFormat format;
};

class Surface {
public:
    // A surface in the display's layout (or the given one); null for sizes
    // outside 1..8192. primary marks the one that presents.
    static Surface* Create(int width, int height, bool primary = false);
    static Surface* Create(int width, int height, const SurfaceFormat& format, bool primary = false);
    // Frees the surface; the pointer is dead afterwards. Returns 0.
    uint32_t Release();

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return width_ * 2; }
    uint16_t* Pixels() const { return pixels_; }
    const SurfaceFormat& Format() const { return format_; }
    bool IsPrimary() const { return primary_; }

    // Fails with DDERR_SURFACELOST while lost, or the injected failure.
    DDResult Lock(SurfaceDesc* desc, uint32_t flags = DDLOCK_WAIT);
    DDResult Unlock();   // the primary presents
    DDResult GetSurfaceDesc(SurfaceDesc* desc) const;
    DDResult GetPixelFormat(SurfaceFormat* format) const;

    DDResult IsLost() const { return lost_ ? DDERR_SURFACELOST : DD_OK; }
    DDResult Restore();                         // contents are kept
    void SetLost(bool lost) { lost_ = lost; }   // tests, focus loss
    // The next `count` Locks fail with `code` (tests).
    void FailNextLocks(int count, DDResult code = DDERR_GENERIC);

    // The source key (low 16 bits) used by DDBLT_KEYSRC.
    DDResult SetColorKey(uint32_t key);
    DDResult GetColorKey(uint32_t* key) const;

    // dst null: the whole surface; src null with DDBLT_COLORFILL fills with
    // fillColour (low 16 bits). Different sizes stretch nearest-neighbour; a
    // blit within one surface is safe under overlap. Rectangles outside either
    // surface, or empty, fail with DDERR_INVALIDRECT and change nothing.
    DDResult Blt(const RECT* dst, Surface* src, const RECT* srcRect, uint32_t flags, uint32_t fillColour = 0);

    // Count of Blts and Unlocks that presented (primary only; tests).
    uint32_t PresentCount() const { return presents_; }

private:
    Surface() = default;
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    void Presented();

    int width_ = 0, height_ = 0;
    uint16_t* pixels_ = nullptr;
    SurfaceFormat format_;
    bool primary_ = false;
    bool lost_ = false;
    bool hasKey_ = false;
    uint16_t key_ = 0;
    int failLocks_ = 0;
    DDResult failCode_ = DD_OK;
    uint32_t presents_ = 0;
};

// The display object (one per process in the game): the primary surface it
// made and the cooperative flags last set. The primary is also what the
// desktop shows, so GetGDISurface answers it.
struct DisplayDevice {
    Surface* primary = nullptr;
    uint32_t cooperativeFlags = 0;
    HWND window = nullptr;
    Surface* GetGDISurface() const { return primary; }
};
// The clipper of a window (nothing to clip in our presenter; kept for the order of calls).
struct DisplayClipper {
    HWND window = nullptr;
};

// The display device (SDL). Each step may be made to fail once for tests.
// clang-format off
enum class DisplayStep {
    Create, QueryInterface, SetCooperative, SetMode, CreatePrimary, QuerySurface,
    CreateClipper, ClipperSetWindow, SetClipper, CreateOffscreen, Count
};
// clang-format on
void InjectDisplayFault(DisplayStep step, DDResult code);   // DD_OK clears
void ClearDisplayFaults();
DDResult TakeDisplayFault(DisplayStep step);   // the fault once, else DD_OK

// Full screen (desktop) unless ROVGAME_WINDOW=1 or SetDisplayWindowed(true).
bool DisplayWindowed();
void SetDisplayWindowed(bool windowed);

// Binds the presenter to the window's SDL window: a renderer and one streaming
// texture of width x height, letterboxed and scaled. Headless, or a window
// without SDL, presents nothing. DDERR_UNSUPPORTEDMODE when bits is not 16.
DDResult DisplaySetMode(HWND window, int width, int height, int bits, bool fullScreen);
// Shows the surface (the primary) when a presenter is bound.
void DisplayPresent(const Surface* surface);
// Drops the presenter and leaves full screen (the "restore display mode").
void DisplayRestoreMode();
bool DisplayPresenterBound();

// Headless test tool ROVGAME_CAPTURE=DIR:N1,N2,...: after frame N the capture
// source (the frame surface) is written as DIR/frame-N.png. The main loop
// calls this once after every frame with the frame's number.
void CaptureAfterFrame(unsigned long frameNumber);
// The surface captured is *source at capture time (the shell registers &BackSurface).
void SetCaptureSource(Surface* const* source);
// Re-reads ROVGAME_CAPTURE (tests).
void ReloadCaptureSettings();
// Writes the surface as an 8-bit RGB PNG; 1 on success.
int WriteSurfacePng(const Surface* surface, const char* path);
