// The GE layer's bitmap blitters.
#include "graphics/SGRleSys.h"

#include <cstring>

#include "ge/ge.h"
#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "shell/Random.h"
#include "shell/memory.h"

// Draws 16-bit bitmaps into the current draw target. BlitBitmap clips the request to the bitmap,
// RleWindow and the target, then hands the rectangle to a mode function, and modes 0 to 3 run it
// through Walk with their own per-pixel operation. Canvas modes draw on a second surface first
// when a size change is wanted, and re-enter BlitBitmap with the mode less ten for all but the
// stretched plain copy. InitRleSys must run before any drawing, because the channel masks, steps
// and colour key all derive from the display layout.
RleWindowRect RleWindow = {0, 0, 640, 480};
uint16_t SGLayoutCode = 555;
uint16_t RleColorKey = 0x026B;
uint32_t RleRedMask, RleGreenMask, RleBlueMask;
uint32_t RleRedShift, RleGreenShift, RleBlueShift;
uint32_t RleHalf[5];
uint32_t RleRedUnit, RleGreenUnit, RleBlueUnit;
int SGRleSysMode;
int RleLevel;
RleOffsets RleOffset;
SGBitmap* RleMask;
RleCaptureRect CaptureRect;
RleModeFunc RleModeTable[RLE_MODE_SLOTS];
RleCanvasServices RleCanvas;

namespace {

SGBitmap ScreenBitmap;
// Kept between calls and replaced only by a larger request, so a pointer to it is good until the
// next RleScratchBuffer call that needs more room.
void* ScratchBuffer;
unsigned ScratchBytes;

// Channel offsets of the blit under way, already in channel units.
struct UnitOffsets {
    int r, g, b;
};

// 32 steps span a five-bit channel completely, but only half of a six-bit one.
int ClampSteps(int v) { return v < -32 ? -32 : v > 32 ? 32 : v; }

// Scales steps to the channel's place in the pixel, so offsets can be added without unpacking:
// with a shift of 10, 3 steps become 3072.
UnitOffsets CurrentOffsets()
{
    return UnitOffsets{ClampSteps(RleOffset.r) * (int)RleRedUnit, ClampSteps(RleOffset.g) * (int)RleGreenUnit,
                       ClampSteps(RleOffset.b) * (int)RleBlueUnit};
}

// v is one channel still in its place, and mask is also that channel's largest value. The sum is
// checked before the channels are joined, so an overflow cannot spill into a neighbour: with mask
// 31, 30 + 5 gives 31, and 3 - 5 gives 0.
inline uint32_t OffsetChannel(uint32_t v, int off, uint32_t mask)
{
    if (off > 0) {
        uint32_t t = v + (uint32_t)off;
        return t > mask ? mask : t;
    }
    if (off < 0) {
        int t = (int)v + off;
        return t < 0 ? 0 : (uint32_t)t;
    }
    return v;
}

inline uint32_t Offset(uint32_t p, const UnitOffsets& o)
{
    return OffsetChannel(p & RleRedMask, o.r, RleRedMask) | OffsetChannel(p & RleGreenMask, o.g, RleGreenMask) |
           OffsetChannel(p & RleBlueMask, o.b, RleBlueMask);
}

// Adds in 32 bits, so even the carry out of the highest channel is still there for the comparison.
inline uint32_t AddChannel(uint32_t s, uint32_t d, uint32_t mask)
{
    uint32_t t = (s & mask) + (d & mask);
    return t > mask ? mask : t;
}

// Mixes in sixteenths without multiplying: each bit of level picks x or d for the half, quarter,
// eighth and sixteenth share. Level 10 (binary 1010) takes x/2 + d/4 + x/8 + d/16, so a five-bit
// channel with x = 31 and d = 0 gives 15 + 0 + 3 + 0 = 18. The RleHalf masks drop bits shifted in
// from the channel above. Level 0 is d alone; 15 and up, or a negative level, is x alone.
inline uint32_t Blend(uint32_t x, uint32_t d, int level)
{
    if (level == 0) return d;
    if (level < 1 || level > 14) return x;
    return (((level & 8 ? x : d) >> 1) & RleHalf[1]) + (((level & 4 ? x : d) >> 2) & RleHalf[2]) +
           (((level & 2 ? x : d) >> 3) & RleHalf[3]) + (((level & 1 ? x : d) >> 4) & RleHalf[4]);
}

uint16_t LayoutCodeOf(PixelLayout layout)
{
    switch (layout) {
    case LAYOUT_556: return 556;
    case LAYOUT_565: return 565;
    case LAYOUT_655: return 655;
    default: return 555;
    }
}

// The shared walker of modes 0 to 3. The rectangle is cut to the current draw
// target as a last guard; skipRows/skipCols tell a mask how much was cut.
template <class Op>
void Walk(SGBitmap* bitmap, const RleBlitRect* rect, const Op& op)
{
    if (!bitmap || !bitmap->pixels || !rect || !FramePixels) return;
    int x = rect->x, y = rect->y, sx = rect->sx, sy = rect->sy, w = rect->width, h = rect->height;
    int skipCols = 0, skipRows = 0;
    if (x < 0) {
        skipCols = -x;
    }
    if (y < 0) {
        skipRows = -y;
    }
    // The larger of the two cuts wins and then moves both sides together: x = -5 with sx = -3
    // skips 5 columns, giving x = 0 and sx = 2.
    if (sx < 0 && -sx > skipCols) skipCols = -sx;
    if (sy < 0 && -sy > skipRows) skipRows = -sy;
    x += skipCols;
    sx += skipCols;
    w -= skipCols;
    y += skipRows;
    sy += skipRows;
    h -= skipRows;
    // ScreenPitch counts bytes, while the pointers here step in 16-bit pixels.
    const int rowLength = ScreenPitch / 2;
    const int targetW = ScreenWidth < rowLength ? ScreenWidth : rowLength;
    if (x + w > targetW) w = targetW - x;
    if (y + h > ScreenHeight) h = ScreenHeight - y;
    if (sx + w > bitmap->width) w = bitmap->width - sx;
    if (sy + h > bitmap->height) h = bitmap->height - sy;
    // Also catches rectangles that the skips made negative in size.
    if (w <= 0 || h <= 0) return;
    const uint16_t key = RleColorKey;
    for (int i = 0; i < h; ++i) {
        const uint16_t* s = bitmap->pixels + (size_t)(sy + i) * (size_t)bitmap->width + sx;
        uint16_t* d = FramePixels + (size_t)(y + i) * (size_t)rowLength + x;
        for (int j = 0; j < w; ++j) {
            const uint16_t sp = s[j];
            if (sp == key) continue;
            // Row and column are counted from the corner of the rectangle as passed in, before the
            // cuts above, which keeps a mask aligned with its image.
            d[j] = (uint16_t)op(sp, d[j], skipRows + i, skipCols + j);
        }
    }
}

}   // namespace

// A bound above 0x7FFFFFFF is lowered to that value, since it is passed on as an int.
int RandomBelow(unsigned n)
{
    if (n == 0) return 0;
    return RandomWordBelow(n > 0x7FFFFFFFu ? 0x7FFFFFFF : (int)n);
}

// Everything goes through 555, so a six-bit channel loses its lowest bit: 0xFFFF in 565 becomes
// 0x7FFF, and going back gives 0xFFDF. Equal codes return early and lose nothing. An unknown
// source code returns the colour unchanged; an unknown target code yields 555.
uint16_t ConvertPixelFormat(uint16_t c, uint16_t from, uint16_t to)
{
    if (from == to) return c;
    uint16_t v;
    switch (from) {
    case 555: v = c; break;
    case 556: v = (uint16_t)(((c & 0x3E) >> 1) | ((c & 0x7C0) >> 1) | ((c & 0xF800) >> 1)); break;
    case 565: v = (uint16_t)((c & 0x1F) | ((c & 0x7C0) >> 1) | ((c & 0xF800) >> 1)); break;
    case 655: v = (uint16_t)((c & 0x3FF) | ((c & 0xF800) >> 1)); break;
    default: return c;
    }
    switch (to) {
    case 556: return (uint16_t)(((v & 0x1F) << 1) | ((v & 0x3E0) << 1) | ((v & 0x7C00) << 1));
    case 565: return (uint16_t)((v & 0x1F) | ((v & 0x3E0) << 1) | ((v & 0x7C00) << 1));
    case 655: return (uint16_t)((v & 0x3FF) | ((v & 0x7C00) << 1));
    default: return v;
    }
}

void InitRleSys()
{
    SGLayoutCode = LayoutCodeOf(DisplayLayout);
    // Needs SGLayoutCode set first. Walk compares the key with raw bitmap pixels, so it has to be
    // in the display layout; in 565 it becomes 0x04CB.
    RleColorKey = ConvertPixelFormat(0x026B, 555, SGLayoutCode);
    RleRedMask = RedMask & 0xFFFF;
    RleGreenMask = GreenMask & 0xFFFF;
    RleBlueMask = BlueMask & 0xFFFF;
    RleRedShift = RedShift;
    RleGreenShift = GreenShift;
    RleBlueShift = BlueShift;
    RleHalf[0] = 0;
    // Each channel is shifted and masked on its own. With masks 0x7C00, 0x3E0 and 0x1F, entry 1 is
    // 0x3C00 | 0x1E0 | 0x0F = 0x3DEF.
    for (int n = 1; n <= 4; ++n)
        RleHalf[n] = ((RleRedMask >> n) & RleRedMask) | ((RleGreenMask >> n) & RleGreenMask) |
                     ((RleBlueMask >> n) & RleBlueMask);
    RleRedUnit = 1u << RleRedShift;
    RleGreenUnit = 1u << RleGreenShift;
    RleBlueUnit = 1u << RleBlueShift;
    std::memset(&ScreenBitmap, 0, sizeof ScreenBitmap);
    ScreenBitmap.layoutCode = SGLayoutCode;
    SetRleWindow(0, 0, 640, 480);
    // A null slot makes BlitBitmap draw nothing for that mode.
    for (auto& f : RleModeTable) f = nullptr;
    RleModeTable[0] = BlitBitmapKey;
    RleModeTable[1] = BlitBitmapAdd;
    RleModeTable[2] = BlitBitmapBlend;
    RleModeTable[3] = BlitBitmapMasked;
    RleModeTable[10] = BlitBitmapCanvas;
}

void SetRleWindow(int x, int y, int width, int height) { RleWindow = RleWindowRect{x, y, width, height}; }

// Returns one shared record, refreshed on each call. Its pixels are lent by the draw target, so it
// must not go to FreeSGBitmap, and it keeps describing the old target if that is switched
// afterwards.
SGBitmap* GetScreenBitmap()
{
    ScreenBitmap.width = ScreenWidth;
    ScreenBitmap.height = ScreenHeight;
    ScreenBitmap.pixels = FramePixels;
    return &ScreenBitmap;
}

void BlitBitmap(int x, int y, SGBitmap* bitmap, int sx0, int sy0, int sx1, int sy1, int* modePtr)
{
    if (!modePtr || !bitmap || !bitmap->pixels || TestBit(&bitmap->flagBits, 1)) return;
    // Copied before the global is written, because BlitBitmapCanvas passes the address of
    // SGRleSysMode itself.
    int mode = *modePtr;
    SGRleSysMode = mode;
    if (sx1 > bitmap->width) sx1 = bitmap->width;
    if (sy1 > bitmap->height) sy1 = bitmap->height;
    // A negative source start is raised without moving x: with sx0 = -5 and x = 20, source column
    // 0 lands at 20.
    if (sx0 < 0) sx0 = 0;
    if (sy0 < 0) sy0 = 0;
    if (sx0 >= sx1 || sy0 >= sy1) return;
    // The window, kept inside the draw target.
    int wx0 = RleWindow.x, wy0 = RleWindow.y;
    int wx1 = RleWindow.x + RleWindow.width, wy1 = RleWindow.y + RleWindow.height;
    if (wx0 < 0) wx0 = 0;
    if (wy0 < 0) wy0 = 0;
    if (wx1 > ScreenWidth) wx1 = ScreenWidth;
    if (wy1 > ScreenHeight) wy1 = ScreenHeight;
    if (x >= wx1 || y >= wy1) return;
    if (x < wx0) {
        if (x + (sx1 - sx0) <= wx0) return;
        // What the window hides on the left is dropped from the source too: with the window at 0,
        // x = -10 and columns 0 to 49, drawing starts at source column 10 and 40 columns remain.
        sx0 += wx0 - x;
        x = wx0;
    }
    if (x + (sx1 - sx0) > wx1) sx1 = sx0 + (wx1 - x);
    if (y < wy0) {
        if (y + (sy1 - sy0) <= wy0) return;
        sy0 += wy0 - y;
        y = wy0;
    }
    if (y + (sy1 - sy0) > wy1) sy1 = sy0 + (wy1 - y);
    RleBlitRect rect{x, y, sx0, sy0, sx1 - sx0, sy1 - sy0};
    // A set mask overrides the requested mode, keeping only whether it was a canvas mode.
    if (RleMask) mode = (mode >= 10 && mode <= 19) ? 13 : 3;
    // BlitBitmapCanvas reads its base mode from this global, so it must hold the final mode before
    // the call.
    SGRleSysMode = mode;
    if (mode >= 10 && mode <= 19) {
        BlitBitmapCanvas(bitmap, &rect, 0);
        // Only the canvas function reads CaptureRect, so the other modes leave it as it is.
        CaptureRect = RleCaptureRect{0, 0, 0, 0};
    } else if (mode >= 0 && mode < RLE_MODE_SLOTS && RleModeTable[mode]) {
        RleModeTable[mode](bitmap, &rect, 0);
    }
    SGRleSysMode = 0;
    RleLevel = 0;
    RleOffset = RleOffsets{0, 0, 0};
    RleMask = nullptr;
}

void BlitBitmapKey(SGBitmap* bitmap, RleBlitRect* rect, int)
{
    Walk(bitmap, rect, [](uint32_t s, uint32_t, int, int) { return s; });
}

void BlitBitmapAdd(SGBitmap* bitmap, RleBlitRect* rect, int)
{
    const UnitOffsets o = CurrentOffsets();
    Walk(bitmap, rect, [&](uint32_t s, uint32_t d, int, int) {
        // The sum saturates before the offset is applied: 20 + 20 in a five-bit channel becomes
        // 31, and an offset of -4 then gives 27.
        const uint32_t sum =
            AddChannel(s, d, RleRedMask) | AddChannel(s, d, RleGreenMask) | AddChannel(s, d, RleBlueMask);
        return Offset(sum, o);
    });
}

void BlitBitmapBlend(SGBitmap* bitmap, RleBlitRect* rect, int)
{
    const UnitOffsets o = CurrentOffsets();
    const int level = RleLevel;
    Walk(bitmap, rect, [&](uint32_t s, uint32_t d, int, int) {
        const uint32_t sp = Offset(s, o);
        // Level 0 here means a plain offset copy, whereas Blend would return the destination.
        return level == 0 ? sp : Blend(sp, d, level);
    });
}

void BlitBitmapMasked(SGBitmap* bitmap, RleBlitRect* rect, int)
{
    const UnitOffsets o = CurrentOffsets();
    const SGBitmap* mask = RleMask;
    Walk(bitmap, rect, [&](uint32_t s, uint32_t d, int i, int j) {
        // Only the part the mask covers is blended; elsewhere the destination stays.
        if (!mask || !mask->pixels || i >= mask->height || j >= mask->width) return d;
        // The low five bits halved give levels 0 to 15: a value of 31 replaces the destination,
        // and 0 or 1 leaves it alone.
        const int level = (mask->pixels[(size_t)i * (size_t)mask->width + j] & 31) >> 1;
        return Blend(Offset(s, o), d, level);
    });
}

// CaptureRect gives the wanted size. If it equals the rectangle, the blit is simply redone in the
// base mode; otherwise the image is drawn at the canvas corner and copied into a rectangle of the
// new size. An empty CaptureRect draws nothing.
void BlitBitmapCanvas(SGBitmap* bitmap, RleBlitRect* r, int)
{
    RleCaptureRect k = CaptureRect;
    if (!bitmap || !r || k.left >= k.right || k.top >= k.bottom) return;
    const int base = SGRleSysMode - 10;
    const int kw = k.right - k.left, kh = k.bottom - k.top;
    if (kw == r->width && kh == r->height) {
        SGRleSysMode = base;
        BlitBitmap(r->x, r->y, bitmap, r->sx, r->sy, r->sx + r->width, r->sy + r->height, &SGRleSysMode);
        return;
    }
    if (!RleCanvas.swapCanvas || !RleCanvas.fillDrawTarget || !RleCanvas.blitWithinTarget ||
        !RleCanvas.blitTargetToOther || !RleCanvas.setTargetColorKey)
        return;
    if (!RleCanvas.swapCanvas()) return;
    RleCanvas.fillDrawTarget(RleColorKey);
    const RleCaptureRect a{0, 0, r->width, r->height};
    RleBlitRect local = *r;
    // A plain copy needs no destination pixels, so the canvas can be copied straight to the other
    // surface, with k moved to the destination. The key is set only around that copy, and the
    // canvas is swapped out again before returning.
    if (base == 0) {
        k.left += r->x;
        k.right += r->x;
        k.top += r->y;
        k.bottom += r->y;
        local.x = local.y = 0;
        RleCanvas.setTargetColorKey(RleColorKey, 0);
        BlitBitmapKey(bitmap, &local, 0);
        RleCanvas.blitTargetToOther(&a, &k);
        RleCanvas.setTargetColorKey(-1, 0);
        RleCanvas.swapCanvas();
        return;
    }
    const int destX = r->x, destY = r->y;
    local.x = local.y = 0;
    SGBitmap* made = nullptr;
    // The mask must be resized like the image. That uses the same canvas, so the result is read
    // back into the scratch buffer before the image is drawn.
    if (base == 3) {
        if (RleMask) {
            RleBlitRect m{0, 0, 0, 0, r->width, r->height};
            BlitBitmapKey(RleMask, &m, 0);
        }
        RleCanvas.blitWithinTarget(&a, &k);
        uint16_t* px = static_cast<uint16_t*>(RleScratchBuffer((unsigned)kw * (unsigned)kh * 2u));
        made = static_cast<SGBitmap*>(MEM_ALLOC_ZERO(sizeof(SGBitmap)));
        if (px && made) {
            // Canvas row k.top + row becomes mask row row; parts off the canvas read as level 0.
            std::memset(px, 0, (size_t)kw * (size_t)kh * 2);
            const int rowLength = ScreenPitch / 2;
            for (int row = 0; row < kh; ++row) {
                const int cy = k.top + row;
                if (cy < 0 || cy >= ScreenHeight || !FramePixels) continue;
                for (int col = 0; col < kw; ++col) {
                    const int cx = k.left + col;
                    if (cx < 0 || cx >= ScreenWidth) continue;
                    px[(size_t)row * kw + col] = FramePixels[(size_t)cy * rowLength + cx];
                }
            }
            made->width = kw;
            made->height = kh;
            made->layoutCode = SGLayoutCode;
            made->pixels = px;
            // The nested BlitBitmap call picks up the resized mask from here. If either allocation
            // failed, the caller's mask stays in place.
            RleMask = made;
        }
        // Wipes the mask image, which would otherwise remain wherever the bitmap's keyed pixels
        // are skipped.
        RleCanvas.fillDrawTarget(RleColorKey);
    }
    BlitBitmapKey(bitmap, &local, 0);
    RleCanvas.blitWithinTarget(&a, &k);
    // Must be taken before swapping back, while FramePixels still points at the canvas; the blend
    // then reads from it and writes to the real target.
    SGBitmap* canvas = GetScreenBitmap();
    RleCanvas.swapCanvas();
    SGRleSysMode = base;
    BlitBitmap(destX, destY, canvas, k.left, k.top, k.right, k.bottom, &SGRleSysMode);
    if (made) {
        made->pixels = nullptr;   // the scratch buffer stays
        FreeSGBitmap(made);
        // BlitBitmap clears RleMask only when it gets as far as drawing; after an early return it
        // would still point at the freed record.
        if (RleMask == made) RleMask = nullptr;
    }
}

// Growing frees the old block and does not carry its contents over. After a failed allocation the
// size is 0 and the pointer null, so the next call tries again.
void* RleScratchBuffer(unsigned n)
{
    if (n > 0x7FFFFFFFu) return nullptr;
    if (!ScratchBuffer) {
        ScratchBuffer = MEM_ALLOC(n);
        ScratchBytes = ScratchBuffer ? n : 0;
    } else if (ScratchBytes < n) {
        MEM_FREE(ScratchBuffer);
        ScratchBuffer = MEM_ALLOC(n);
        ScratchBytes = ScratchBuffer ? n : 0;
    }
    return ScratchBuffer;
}

void FreeRleScratchBuffer()
{
    if (ScratchBuffer) MEM_FREE(ScratchBuffer);
    // Cleared so that a repeated call does nothing and a later request allocates afresh.
    ScratchBuffer = nullptr;
    ScratchBytes = 0;
}

// Frees pixels as well, so a bitmap with lent pixels needs that pointer set to null first, as
// BlitBitmapCanvas does.
void FreeSGBitmap(SGBitmap* bitmap)
{
    if (!bitmap) return;
    if (bitmap->buffer1) MEM_FREE(bitmap->buffer1);
    if (bitmap->buffer2) MEM_FREE(bitmap->buffer2);
    if (bitmap->pixels) MEM_FREE(bitmap->pixels);
    MEM_FREE(bitmap);
}

// Uses the same level formula as the mask mode. A position outside the bitmap leaves RleLevel
// unchanged.
void RleLevelFromPixel(SGBitmap* bitmap, int x, int y)
{
    if (!bitmap || !bitmap->pixels || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return;
    RleLevel = (bitmap->pixels[(size_t)y * bitmap->width + x] & 31) >> 1;
}

uint16_t RlePixelAdd(uint16_t s, uint16_t d)
{
    const uint32_t sum = AddChannel(s, d, RleRedMask) | AddChannel(s, d, RleGreenMask) | AddChannel(s, d, RleBlueMask);
    return (uint16_t)Offset(sum, CurrentOffsets());
}

uint16_t RlePixelOffset(uint16_t s) { return (uint16_t)Offset(s, CurrentOffsets()); }

// Applies no offset, and level 0 returns d, unlike mode 2.
uint16_t RlePixelBlend(uint16_t s, uint16_t d, int level) { return (uint16_t)Blend(s, d, level); }

// Takes the low eight bits of each value and keeps their top five, so 256 counts as 0. For
// example, 255, 128, 0 gives 0x7C00 | 0x200 = 0x7E00 in 555, before conversion to the display
// layout.
uint16_t MakeRleColor(int r, int g, int b)
{
    const uint16_t c = (uint16_t)((((r & 0xFF) >> 3) << 10) | (((g & 0xFF) >> 3) << 5) | ((b & 0xFF) >> 3));
    return ConvertPixelFormat(c, 555, SGLayoutCode);
}
