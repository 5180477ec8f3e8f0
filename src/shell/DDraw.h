// The display wrapper: the display object, the primary surface with its
// clipper, the windowed back buffer, off-screen surfaces for the subsystems,
// colour fills and the error boxes that name display error codes.
#pragma once
#include <cstdint>
#include "platform/display.h"
#include "platform/win.h"

// cDDRAW::GetSurface ids.
constexpr int SURFACE_PRIMARY = 10001;
constexpr int SURFACE_BACK = 10002;   // windowed mode only
constexpr int SURFACE_TEXT = 10003;   // only after CreateTextSurface

// cDDRAW::Init modes: 20001 is a window, every other value exclusive full screen.
constexpr int SCREEN_WINDOWED = 20001;
constexpr int SCREEN_FULL = 20002;

// Cooperative flags.
constexpr uint32_t DDSCL_FULLSCREEN = 0x01;
constexpr uint32_t DDSCL_ALLOWREBOOT = 0x02;
constexpr uint32_t DDSCL_NORMAL = 0x08;
constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;

// GDI colours: 0x00BBGGRR; CLR_INVALID reads a surface's first pixel.
using COLORREF = uint32_t;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (uint32_t(b) << 16); }

class cDDRAW {
public:
    cDDRAW();   // no destructor: ReleaseGame releases everything explicitly

    int Init(HWND window, int mode, int width, int height, int bits);
    int CreateDirectDraw();
    int DDSetCooper(HWND window, uint32_t flags);
    int DDSetMode(HWND window, int width, int height, int bits);
    int CreateSurfaces();
    int CreateClipper(HWND window);
    Surface* CreateOffscreenSurface(int width, int height);
    int DisplayBitsPerPixel();
    int QueryVideoMemory();
    void FillSurface(Surface* surface, COLORREF colour);
    void FillColorKey(Surface* surface);
    uint32_t NativePixel(Surface* surface, COLORREF colour);
    Surface* GetSurface(int id);
    DisplayDevice* GetDirectDraw() { return DirectDraw; }
    void GetPrimaryGeometry(int32_t* pitch, int32_t* height);
    void GetBackGeometry(int32_t* pitch, int32_t* height);
    void DetectPixelFormat();
    int Present(HWND window);
    int ReleaseSurfaces();
    void ReleaseDirectDraw();

    // Further operations the game does not call.
    void Shutdown();
    Surface* CreateTextSurface(int width, int height);
    void ClearSurface(int id);
    void RestoreSurfaces();
    void FillBackRect(int x, int y, int w, int h, COLORREF colour);
    void SetPresentRects(int dx, int dy, int sx, int sy, int w, int h);
    uint32_t GetOffscreenBytes() const { return OffscreenBytes; }
    uint32_t GetTotalVideoMemory() const { return VideoMemoryTotal; }
    uint32_t GetFreeVideoMemory();
    uint8_t GetPixelKind() const { return PixelKind; }
    void GetTextGeometry(int32_t* pitch, int32_t* height);
    int IsExclusive() const { return (CooperativeFlags & DDSCL_EXCLUSIVE) ? 1 : 0; }

    // The fields, in the order the wrapper keeps them.
    DisplayDevice* DirectDraw;
    Surface* Primary;
    Surface* BackBuffer;
    Surface* TextSurface;
    DisplayClipper* Clipper;
    RECT TextRect;
    uint32_t OffscreenBytes;
    uint32_t VideoMemoryTotal;
    uint32_t VideoMemoryFree;
    uint32_t CooperativeFlags;
    int32_t Width, Height;
    uint8_t PixelKind;   // 0 5-5-5 or other, 1 5-5-6, 2 5-6-5, 3 6-5-5
    int32_t TextPitch, TextHeight;
    int32_t PrimaryPitch, PrimaryHeight;
    int32_t BackPitch, BackHeight;
    RECT PresentDest, PresentSource;
    HWND Window;
    uint32_t ColorKeyPixel;

private:
    void ReleaseAfterFailure();
    int PrimaryStep(bool fullScreen);
};

extern cDDRAW DDraw;
// The 640 x 480 system-memory frame surface every frame is drawn into.
extern Surface* BackSurface;

// Message box naming a display error code; other codes show nothing.
void ShowDDrawError(HWND window, const char* caption, uint32_t code);
// The same for the sound and display codes of the sound layer (not called).
void ShowDSoundError(HWND window, const char* caption, uint32_t code);
// The names of the codes above ("" for others; tests read them).
const char* DDrawErrorText(uint32_t code);
const char* DSoundErrorText(uint32_t code);
// Abort, Retry, Ignore box captioned "維護錯誤"; Abort closes the window.
int MaintenanceErrorBox(HWND window, const char* format, uint32_t value, const char* file, unsigned line);
