// Memory surfaces and the SDL presenter of the primary surface.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#include "platform/display.h"
#include "platform/sdl_internal.h"

// ---- Layouts ----------------------------------------------------------------

SurfaceFormat FormatOfLayout(int code)
{
    SurfaceFormat f;
    switch (code) {
    case 555:
        f.redMask = 0x7C00;
        f.greenMask = 0x03E0;
        f.blueMask = 0x001F;
        break;
    case 556:
        f.redMask = 0xF800;
        f.greenMask = 0x07C0;
        f.blueMask = 0x003F;
        break;
    case 655:
        f.redMask = 0xFC00;
        f.greenMask = 0x03E0;
        f.blueMask = 0x001F;
        break;
    default:
        // Every code without a case of its own ends here, 565 included, so an unknown code gives
        // the 5-6-5 masks and never an error.
        f.redMask = 0xF800;
        f.greenMask = 0x07E0;
        f.blueMask = 0x001F;
        break;
    }
    return f;
}

// Rebuilds the masks of each known code through FormatOfLayout and compares all three, so the two
// directions share one table. Returns 0 when the masks fit none of the codes.
int LayoutOfFormat(const SurfaceFormat& f)
{
    static const int codes[] = {555, 556, 565, 655};
    for (int c : codes) {
        SurfaceFormat g = FormatOfLayout(c);
        if (f.redMask == g.redMask && f.greenMask == g.greenMask && f.blueMask == g.blueMask) return c;
    }
    return 0;
}

namespace {

int LayoutCode = 0;   // 0 until first asked

bool KnownLayout(int code) { return code == 555 || code == 556 || code == 565 || code == 655; }

}   // namespace

int DisplayPixelLayout()
{
    // Either outcome leaves LayoutCode non-zero, so the environment is read once at most. A
    // successful SetDisplayPixelLayout before the first call means it is not read at all.
    if (!LayoutCode) {
        LayoutCode = 565;
        const char* v = getenv("ROVGAME_PIXEL_LAYOUT");
        if (v && *v) {
            int c = atoi(v);
            if (KnownLayout(c)) LayoutCode = c;
            else fprintf(stderr, "ROVGAME_PIXEL_LAYOUT=%s is not 555, 556, 565 or 655; using 565\n", v);
        }
    }
    return LayoutCode;
}

void SetDisplayPixelLayout(int code)
{
    // An unknown code leaves the current layout as it was. Surfaces copy their format when created
    // and the texture format is picked in DisplaySetMode, so a new layout reaches only what is
    // created after this call.
    if (KnownLayout(code)) LayoutCode = code;
}

// ---- Surfaces -----------------------------------------------------------------

Surface* Surface::Create(int width, int height, bool primary)
{
    return Create(width, height, FormatOfLayout(DisplayPixelLayout()), primary);
}

Surface* Surface::Create(int width, int height, const SurfaceFormat& format, bool primary)
{
    // The upper limit also bounds the allocation below: 8192 x 8192 pixels of two bytes are 128
    // MiB.
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return nullptr;
    Surface* s = new (std::nothrow) Surface;
    if (!s) return nullptr;
    // The trailing () zero-fills the pixels, so a new surface starts with every pixel 0.
    s->pixels_ = new (std::nothrow) uint16_t[(size_t)width * (size_t)height]();
    if (!s->pixels_) {
        delete s;
        return nullptr;
    }
    s->width_ = width;
    s->height_ = height;
    s->format_ = format;
    s->primary_ = primary;
    return s;
}

Surface::~Surface() { delete[] pixels_; }

uint32_t Surface::Release()
{
    // There is no reference count: the first Release frees the object and its pixels, and pointers
    // handed out by Lock or GetSurfaceDesc die with it. The surface must therefore come from
    // Create, which uses new.
    delete this;
    return 0;
}

DDResult Surface::Lock(SurfaceDesc* desc, uint32_t)
{
    // Injected failures are used up before the lost flag is looked at, and they leave desc
    // untouched. After FailNextLocks(2, code) two calls return code and the third goes on to the
    // test below.
    if (failLocks_ > 0) {
        --failLocks_;
        return failCode_;
    }
    if (lost_) return DDERR_SURFACELOST;
    if (desc) GetSurfaceDesc(desc);
    return DD_OK;
}

DDResult Surface::Unlock()
{
    // Pixels written through the pointer from Lock reach the window here, as the whole primary
    // surface is presented. No record of a matching Lock is kept, so each Unlock of the primary
    // costs one present.
    if (primary_) Presented();
    return DD_OK;
}

DDResult Surface::GetSurfaceDesc(SurfaceDesc* desc) const
{
    if (!desc) return DDERR_INVALIDPARAMS;
    desc->width = width_;
    desc->height = height_;
    desc->pitch = Pitch();
    // This is the surface's own memory and not a copy: writes through it change the surface
    // directly.
    desc->pixels = pixels_;
    desc->format = format_;
    return DD_OK;
}

DDResult Surface::GetPixelFormat(SurfaceFormat* format) const
{
    if (!format) return DDERR_INVALIDPARAMS;
    *format = format_;
    return DD_OK;
}

DDResult Surface::Restore()
{
    // Only the flag is cleared; the pixels keep whatever they held before the loss.
    lost_ = false;
    return DD_OK;
}

void Surface::FailNextLocks(int count, DDResult code)
{
    failLocks_ = count > 0 ? count : 0;
    failCode_ = code;
}

DDResult Surface::SetColorKey(uint32_t key)
{
    hasKey_ = true;
    // Blt compares the key with 16-bit pixels, so the upper half of the argument is dropped.
    key_ = (uint16_t)key;
    return DD_OK;
}

DDResult Surface::GetColorKey(uint32_t* key) const
{
    if (!hasKey_) return DDERR_NOCOLORKEY;
    if (key) *key = key_;
    return DD_OK;
}

namespace {

bool RectInside(const RECT& r, int w, int h)
{
    // right and bottom are exclusive. On a surface 640 wide, left 600 with right 640 passes and
    // right 641 fails. Empty and inverted rectangles fail too, which keeps the divisors in Blt
    // above zero.
    return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
}

}   // namespace

DDResult Surface::Blt(const RECT* dst, Surface* src, const RECT* srcRect, uint32_t flags, uint32_t fillColour)
{
    if (lost_) return DDERR_SURFACELOST;
    RECT d = dst ? *dst : RECT{0, 0, width_, height_};
    if (!RectInside(d, width_, height_)) return DDERR_INVALIDRECT;
    const int dw = d.right - d.left, dh = d.bottom - d.top;

    // The fill is handled before src is examined, so src may be null and srcRect is ignored. The
    // colour is a raw pixel value already in the surface's layout, of which the low 16 bits count.
    if (flags & DDBLT_COLORFILL) {
        const uint16_t v = (uint16_t)fillColour;
        for (int y = d.top; y < d.bottom; ++y) {
            uint16_t* row = pixels_ + (size_t)y * width_ + d.left;
            for (int x = 0; x < dw; ++x) row[x] = v;
        }
        if (primary_) Presented();
        return DD_OK;
    }
    if (!src) return DDERR_INVALIDPARAMS;
    if (src->lost_) return DDERR_SURFACELOST;
    RECT s = srcRect ? *srcRect : RECT{0, 0, src->width_, src->height_};
    if (!RectInside(s, src->width_, src->height_)) return DDERR_INVALIDRECT;
    const int sw = s.right - s.left, sh = s.bottom - s.top;

    // A blit within one surface reads from a copy, so overlap never smears.
    const uint16_t* from = src->pixels_;
    int fromPitch = src->width_;
    std::vector<uint16_t> copy;
    // The copy holds just the source rectangle with its rows packed, so the pitch becomes sw and
    // the rectangle is rebased to (0, 0). The loops below then treat both cases alike.
    if (src == this) {
        copy.resize((size_t)sw * sh);
        for (int y = 0; y < sh; ++y)
            memcpy(&copy[(size_t)y * sw], pixels_ + (size_t)(s.top + y) * width_ + s.left, (size_t)sw * 2);
        from = copy.data();
        fromPitch = sw;
        s = RECT{0, 0, sw, sh};
    }
    // Asking for keying on a source without a colour key gives a plain copy, not an error.
    const bool keyed = (flags & DDBLT_KEYSRC) && src->hasKey_;
    const uint16_t key = src->key_;
    for (int y = 0; y < dh; ++y) {
        // Scaling picks the nearest earlier source row. With sh 2 and dh 4, the rows y = 0, 1, 2,
        // 3 read source rows 0, 0, 1, 1. As y stays below dh, the result stays below sh. Columns
        // follow the same rule further down.
        const int sy = s.top + (sw == dw && sh == dh ? y : (int)((int64_t)y * sh / dh));
        const uint16_t* srow = from + (size_t)sy * fromPitch + s.left;
        uint16_t* drow = pixels_ + (size_t)(d.top + y) * width_ + d.left;
        // Rows of equal width are copied whole even when the heights differ. memcpy needs ranges
        // that do not overlap, which the copy made for src == this ensures.
        if (sw == dw && !keyed) {
            memcpy(drow, srow, (size_t)dw * 2);
            continue;
        }
        for (int x = 0; x < dw; ++x) {
            const uint16_t p = srow[sw == dw ? x : (int)((int64_t)x * sw / dw)];
            if (!keyed || p != key) drow[x] = p;
        }
    }
    if (primary_) Presented();
    return DD_OK;
}

void Surface::Presented()
{
    // The counter goes up even when DisplayPresent drops the frame, for example when no texture
    // exists.
    ++presents_;
    DisplayPresent(this);
}

// ---- Faults ----------------------------------------------------------------------

namespace {

DDResult Faults[(int)DisplayStep::Count] = {};

}   // namespace

void InjectDisplayFault(DisplayStep step, DDResult code)
{
    // Each step holds one pending code, so a second injection for the same step replaces the
    // first.
    if (step < DisplayStep::Count) Faults[(int)step] = code;
}

void ClearDisplayFaults()
{
    for (auto& f : Faults) f = DD_OK;
}

DDResult TakeDisplayFault(DisplayStep step)
{
    if (step >= DisplayStep::Count) return DD_OK;
    // Taking a fault clears it: an injected code is returned once, and the next call for that step
    // gives DD_OK.
    DDResult r = Faults[(int)step];
    Faults[(int)step] = DD_OK;
    return r;
}

// ---- Presenter ---------------------------------------------------------------------

namespace {

int WindowedSetting = -1;   // -1 until read
SDL_Window* BoundWindow = nullptr;
SDL_Renderer* Renderer = nullptr;
SDL_Texture* Texture = nullptr;
int TextureW = 0, TextureH = 0;
bool TextureIs32 = false;
std::vector<uint32_t> Wide;   // 5-5-6 and 6-5-5 are widened to ARGB8888

// The six-bit channel's low bit is always 0 in the game's pixels (five
// significant bits), so only its top five bits are widened.
uint32_t Expand(uint32_t p, uint32_t mask)
{
    // __builtin_ctz is undefined for 0, and an empty mask would also make max 0 and the division
    // below fail.
    if (!mask) return 0;
    // A mask ANDed with itself shifted left loses its lowest bit: 0x003F & 0x007E leaves 0x003E,
    // which is five bits from bit 1 up.
    if (__builtin_popcount(mask) == 6) mask &= mask << 1;
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    uint32_t v = (p & mask) >> shift;
    uint32_t max = (1u << bits) - 1;
    // Adding max / 2 rounds to the nearest value. For five bits max is 31, so v = 16 gives (4080 +
    // 15) / 31 = 132 and v = 31 gives 255.
    return (v * 255 + max / 2) / max;
}

// The texture goes first because SDL_DestroyRenderer frees the textures of its renderer. Clearing
// Texture is what turns DisplayPresent into a no-op. BoundWindow is left alone, since
// DisplayRestoreMode still needs it after this call.
void DropPresenter()
{
    if (Texture) SDL_DestroyTexture(Texture);
    if (Renderer) SDL_DestroyRenderer(Renderer);
    Texture = nullptr;
    Renderer = nullptr;
    TextureW = TextureH = 0;
}

// Whether the renderer is OpenGL on a software rasteriser (its context is
// current right after creation).
bool SoftwareOpenGl(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    // Six characters are compared, so "opengles" and "opengles2" count as OpenGL too.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    GetString getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const char* name = reinterpret_cast<const char*>(getString(0x1F01));   // GL_RENDERER
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader"})
        if (strstr(name, soft)) return true;
    return false;
}

}   // namespace

bool DisplayWindowed()
{
    if (WindowedSetting < 0) {
        const char* v = getenv("ROVGAME_WINDOW");
        // Unset, empty and exactly "0" mean full screen is allowed; any other text, even "no",
        // means windowed. The answer is kept until SetDisplayWindowed replaces it.
        WindowedSetting = (v && *v && strcmp(v, "0") != 0) ? 1 : 0;
    }
    return WindowedSetting == 1;
}

void SetDisplayWindowed(bool windowed) { WindowedSetting = windowed ? 1 : 0; }

DDResult DisplaySetMode(HWND window, int width, int height, int bits, bool fullScreen)
{
    // The mode is checked before anything is torn down, so a refused mode leaves the previous
    // presenter working.
    if (bits != 16 || width < 1 || height < 1) return DDERR_UNSUPPORTEDMODE;
    // SDL allows one renderer per window, so the old one has to go before a new one is created
    // below.
    DropPresenter();
    BoundWindow = nullptr;
    if (Headless().headless) return DD_OK;   // nothing to see, nothing to pay
    SDL_Window* sdl = SdlWindowOf(window);
    if (!sdl) return DD_OK;   // windows without SDL (tests) present nothing
    BoundWindow = sdl;
    NoteWindowChange();
    if (fullScreen && !DisplayWindowed()) {
        SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(sdl, 0);
        SDL_SetWindowSize(sdl, width, height);
    }
    // SDL reads this hint when a texture is created, so it has to be set before SDL_CreateTexture.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // ROVGAME_RENDERER names SDL's render driver ("software", "opengl", ...).
    // Unset, SDL chooses, unless its choice is OpenGL drawn by a software
    // rasteriser: uploading and drawing a texture there costs several times
    // what SDL's software renderer pays to put the frame into the window's
    // shared-memory image, so that one is taken instead.
    const char* setting = getenv("ROVGAME_RENDERER");
    // SDL_CreateRenderer reads the driver hint, so it too has to be set first.
    if (setting && *setting) {
        if (strcmp(setting, "software") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, setting);
    }
    Renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_ACCELERATED);
    // The OpenGL test runs only when the user named no driver: an explicit "opengl" is honoured
    // even on a software rasteriser.
    if (Renderer && !(setting && *setting) && SoftwareOpenGl(Renderer)) {
        SDL_DestroyRenderer(Renderer);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        Renderer = SDL_CreateRenderer(sdl, -1, 0);
    }
    // With no flags SDL may take any driver. This catches a failure of the first attempt as well
    // as of the software one.
    if (!Renderer) Renderer = SDL_CreateRenderer(sdl, -1, 0);
    if (!Renderer) {
        fprintf(stderr, "display: no renderer: %s\n", SDL_GetError());
        return DD_OK;   // the game goes on drawing into memory
    }
    SDL_RenderSetLogicalSize(Renderer, width, height);   // letterboxed and scaled
    const int layout = DisplayPixelLayout();
    // 5-6-5 and 5-5-5 have matching SDL formats and are uploaded as they are.
    Uint32 fmt = SDL_PIXELFORMAT_RGB565;
    TextureIs32 = false;
    if (layout == 555) fmt = SDL_PIXELFORMAT_RGB555;
    else if (layout == 556 || layout == 655) {
        fmt = SDL_PIXELFORMAT_ARGB8888;
        TextureIs32 = true;
    }
    Texture = SDL_CreateTexture(Renderer, fmt, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!Texture) {
        fprintf(stderr, "display: no texture: %s\n", SDL_GetError());
        // The window stays bound after a failure, so DisplayRestoreMode can still take it out of
        // full screen.
        DropPresenter();
        return DD_OK;
    }
    TextureW = width;
    TextureH = height;
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Renderer);
    SDL_RenderPresent(Renderer);
    return DD_OK;
}

bool DisplayPresenterBound() { return Texture != nullptr; }

void DisplayPresent(const Surface* surface)
{
    // The upload reads TextureW x TextureH pixels from the surface, so a surface of any other size
    // is skipped without an error.
    if (!Texture || !surface || surface->Width() != TextureW || surface->Height() != TextureH) return;
    if (!TextureIs32) {
        // The raw pixels go up without a look at the surface's masks, so the primary must have the
        // layout that DisplaySetMode chose the texture for.
        SDL_UpdateTexture(Texture, nullptr, surface->Pixels(), surface->Pitch());
    } else {
        const SurfaceFormat& f = surface->Format();
        const size_t n = (size_t)TextureW * TextureH;
        Wide.resize(n);
        const uint16_t* p = surface->Pixels();
        for (size_t i = 0; i < n; ++i)
            Wide[i] =
                0xFF000000u | Expand(p[i], f.redMask) << 16 | Expand(p[i], f.greenMask) << 8 | Expand(p[i], f.blueMask);
        SDL_UpdateTexture(Texture, nullptr, Wide.data(), TextureW * 4);
    }
    // SDL leaves the back buffer undefined after a present, so it is cleared for each frame,
    // letterbox bars included.
    SDL_RenderClear(Renderer);
    SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);
    SDL_RenderPresent(Renderer);
}

void DisplayRestoreMode()
{
    DropPresenter();
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test also
    // finds the desktop mode set in DisplaySetMode.
    if (BoundWindow && SDL_GetWindowFlags(BoundWindow) & SDL_WINDOW_FULLSCREEN) {
        NoteWindowChange();
        SDL_SetWindowFullscreen(BoundWindow, 0);
    }
    BoundWindow = nullptr;
}
