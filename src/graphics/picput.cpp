// The drawing kernel: render target, clip, PicPut and the dispatch table.
#include "graphics/picput.h"

#include <cstring>
#include <initializer_list>

#include "graphics/arle.h"

uint16_t* FramePixels = nullptr;
int ScreenPitch = 1280;
int ScreenWidth = 640;
int ScreenHeight = 480;
int RowOffsets[kMaxRows];
ClipRectangle ClipRect = {0, 0, 0, 0};

const void* PutSource = nullptr;
const uint16_t* PutPalette = nullptr;

int AlphaLevel = 0;
RgbOffsets RgbOffset = {0, 0, 0};
int WaveAmplitude = 0;
int WavePhase = 0;

BlitFunc BlitTable[256];

uint16_t* PutDest = nullptr;
int PutDestStep = 0;
const void* PutRawSource = nullptr;
int PutSkipRows = 0;
int PutSkipCols = 0;
int PutCols = 0;
int PutRows = 0;
int PutRowPhase = 0;

// Row a-1 holds a * sin(2 pi k / 33), rounded half away from zero.
// clang-format off
const int WaveTable[15][33] = {
    {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0},
    {0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 0, 0, -1, -1, -1, -2, -2, -2, -2, -2, -2, -2, -2, -1, -1, -1, 0},
    {0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3, 2, 2, 1, 1, 0, 0, -1, -1, -2, -2, -3, -3, -3, -3, -3, -3, -2, -2, -2, -1, -1},
    {0, 1, 1, 2, 3, 3, 4, 4, 4, 4, 4, 3, 3, 2, 2, 1, 0, 0, -1, -2, -2, -3, -3, -4, -4, -4, -4, -4, -3, -3, -2, -1, -1},
    {0, 1, 2, 3, 3, 4, 5, 5, 5, 5, 5, 4, 4, 3, 2, 1, 0, 0, -1, -2, -3, -4, -4, -5, -5, -5, -5, -5, -4, -3, -3, -2, -1},
    {0, 1, 2, 3, 4, 5, 5, 6, 6, 6, 6, 5, 5, 4, 3, 2, 1, -1, -2, -3, -4, -5, -5, -6, -6, -6, -6, -5, -5, -4, -3, -2, -1},
    {0, 1, 3, 4, 5, 6, 6, 7, 7, 7, 7, 6, 5, 4, 3, 2, 1, -1, -2, -3, -4, -5, -6, -7, -7, -7, -7, -6, -6, -5, -4, -3, -1},
    {0, 2, 3, 4, 6, 7, 7, 8, 8, 8, 8, 7, 6, 5, 4, 2, 1, -1, -2, -4, -5, -6, -7, -8, -8, -8, -8, -7, -7, -6, -4, -3, -2},
    {0, 2, 3, 5, 6, 7, 8, 9, 9, 9, 9, 8, 7, 6, 4, 3, 1, -1, -3, -4, -6, -7, -8, -9, -9, -9, -9, -8, -7, -6, -5, -3, -2},
    {0, 2, 4, 5, 7, 8, 9, 10, 10, 10, 9, 9, 8, 6, 5, 3, 1, -1, -3, -5, -6, -8, -9, -9, -10, -10, -10, -9, -8, -7, -5, -4, -2},
    {0, 2, 4, 6, 8, 9, 10, 11, 11, 11, 10, 10, 8, 7, 5, 3, 1, -1, -3, -5, -7, -8, -10, -10, -11, -11, -11, -10, -9, -8, -6, -4, -2},
    {0, 2, 4, 6, 8, 10, 11, 12, 12, 12, 11, 10, 9, 7, 5, 3, 1, -1, -3, -5, -7, -9, -10, -11, -12, -12, -12, -11, -10, -8, -6, -4, -2},
    {0, 2, 5, 7, 9, 11, 12, 13, 13, 13, 12, 11, 10, 8, 6, 4, 1, -1, -4, -6, -8, -10, -11, -12, -13, -13, -13, -12, -11, -9, -7, -5, -2},
    {0, 3, 5, 8, 10, 11, 13, 14, 14, 14, 13, 12, 11, 9, 6, 4, 1, -1, -4, -6, -9, -11, -12, -13, -14, -14, -14, -13, -11, -10, -8, -5, -3},
    {0, 3, 6, 8, 10, 12, 14, 15, 15, 15, 14, 13, 11, 9, 7, 4, 1, -1, -4, -7, -9, -11, -13, -14, -15, -15, -15, -14, -12, -10, -8, -6, -3},
};
// clang-format on

void FillBlitTable()
{
    for (BlitFunc& f : BlitTable) f = nullptr;
    InstallTileBlitters();
    InstallRleBlitters();
    InstallBlendBlitters();
    InstallZoomBlitters();
}

namespace {

// Bytes of the bound destination from its first pixel to the end of its last
// row: every row a put can reach must lie inside them.
int64_t TargetBytes = 0;

void BindGeometry()
{
    ClipRect = ClipRectangle{0, 0, ScreenWidth, ScreenHeight};
    for (int i = 0; i < kMaxRows; ++i) RowOffsets[i] = i * ScreenPitch;
    TargetBytes = (int64_t)(ScreenHeight - 1) * ScreenPitch + 2 * (int64_t)ScreenWidth;
    FillBlitTable();
}

}   // namespace

int DrawKernelInit(Surface* surface)
{
    if (!surface || surface->Height() > kMaxRows) return 0;
    if (!DetectPixelFormat(surface)) return 0;
    BindGeometry();
    return 1;
}

uint16_t* LockSurface(Surface* surface)
{
    if (!surface) return nullptr;
    SurfaceDesc desc;
    if (surface->Lock(&desc, DDLOCK_WAIT) != DD_OK) return nullptr;
    return desc.pixels;
}

DDResult UnlockSurface(Surface* surface, uint16_t*)
{
    if (!surface) return DDERR_INVALIDOBJECT;
    return surface->Unlock();
}

int DrawKernelInitRaw(uint16_t* pixels, int width, int height, int pitch, int layout)
{
    PixelSurfaceDesc desc;
    if (!pixels || width < 1 || height < 1 || height > kMaxRows || pitch < 2 * width || pitch > (1 << 20)) return 0;
    if (!PixelLayoutMasks(layout, &desc.redMask, &desc.greenMask, &desc.blueMask)) return 0;
    desc.pixels = pixels;
    desc.pitch = pitch;
    desc.width = width;
    desc.height = height;
    if (!DetectPixelFormatDesc(&desc)) return 0;
    BindGeometry();
    FramePixels = pixels;
    return 1;
}

int SetClipRectEdges(int left, int top, int right, int bottom)
{
    if (left < 0 || top < 0 || right > ScreenWidth || bottom > ScreenHeight) return 0;
    ClipRect = ClipRectangle{left, top, right - left, bottom - top};
    return 1;
}

int SetClipRect(const RECT* rect)
{
    if (!rect) return 0;
    return SetClipRectEdges(rect->left, rect->top, rect->right, rect->bottom);
}

int SetClip(int x0, int y0, int x1, int y1)
{
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > ScreenWidth) x1 = ScreenWidth;
    if (y1 > ScreenHeight) y1 = ScreenHeight;
    ClipRect = ClipRectangle{x0, y0, x1 - x0, y1 - y0};
    return 1;
}

namespace {

inline void ResetOneShots()
{
    AlphaLevel = 0;
    RgbOffset = RgbOffsets{0, 0, 0};
}

}   // namespace

// A raw bitmap may begin with the magic's value (a 5-5-5 pixel with bit 15
// set, or 5-6-5 white). Walking its pixels as rows would run off the bitmap,
// so the magic alone is not enough: the depth word and the first row header
// must also read as the codec writes them. A validated picture always passes.
// Those words are read only where the raw bitmap would hold them too.
bool IsRunLengthSource(const void* source, int64_t rawBytes, int depth)
{
    if (!source || rawBytes < 2) return false;
    const uint8_t* p = static_cast<const uint8_t*>(source);
    if (LoadPixel(p) != kRleMagic) return false;
    if (rawBytes < 8) return true;   // the depth word lies past such a bitmap: the magic decides
    const int d = LoadPixel(p + 6) & 0x7FFF;
    if (depth ? d != depth : (d != 16 && d != 8)) return false;
    if (rawBytes < kRleHeaderBytes + 2) return true;
    const int first = LoadPixel(p + kRleHeaderBytes) & 0x7FFF;
    if (LoadPixel(p + 4) == 0) return first == 0;
    return first >= 4 && first <= kRleMaxRowBytes;
}

void PicPut(int x, int y, int w, int h, uint32_t mode, uintptr_t param)
{
    if (!PutSource) {   // nothing to draw; the one-shots live as on a normal put
        if ((mode & 0x3FFFFFFCu) < 0x80) ResetOneShots();
        return;
    }
    // 1. Recognition. A size of 0 or less draws nothing on either path.
    const int64_t rawBytes = w > 0 && h > 0 ? (int64_t)w * h * 2 : 0;
    const bool callerRle = (mode & PUT_RLE) != 0;
    if (!PutPalette && IsRunLengthSource(PutSource, rawBytes, 0)) mode |= PUT_RLE;

    // 2. Zoom path: no clip here and no reset of the one-shots. Its blitters
    // check that the source is a run-length picture of their depth.
    uint32_t e = mode & 0x3FFFFFFCu;
    if (e >= 0x80) {
        uint32_t local = mode;
        if (e < 256 && BlitTable[e]) BlitTable[e](x, y, w, h, (uintptr_t)&local);
        return;
    }

    // A mode that does not fit the source draws nothing (modes also come from
    // data files): run-length slots end at 63, past them lie the raw slots,
    // which would read PutRawSource; raw slots end at 127, past them lie the
    // zoom slots, which take param for a pointer. A PUT_RLE the caller passed
    // must name a run-length picture.
    if ((mode & 0xFFFF) >= 0x40 || (callerRle && !IsRunLengthSource(PutSource, rawBytes, 0))) {
        ResetOneShots();
        return;
    }

    // 3. Alpha gate.
    if ((mode & 0xFFFC) == PUT_ALPHA) {
        if (AlphaLevel <= 0) {
            ResetOneShots();
            return;
        }
        if (AlphaLevel > 15) mode &= 0x80000003u;
    }

    // The clip used is ClipRect within the destination, so that a clip set
    // directly can never lead a put outside the frame (SetDrawTarget takes
    // only row tables that stay inside it).
    // Arithmetic in 64 bits: positions and sizes come from callers and data.
    int64_t ct = ClipRect.top, cb = ct + ClipRect.height;
    int64_t cl = ClipRect.left, cr = cl + ClipRect.width;
    if (ct < 0) ct = 0;
    if (cl < 0) cl = 0;
    int64_t maxRows = ScreenHeight < kMaxRows ? ScreenHeight : kMaxRows;
    if (cb > maxRows) cb = maxRows;
    if (cr > ScreenWidth) cr = ScreenWidth;
    if (!FramePixels || w <= 0 || h <= 0 || cb <= ct || cr <= cl) {
        ResetOneShots();
        return;
    }

    // 4. Vertical clip.
    int64_t yy = y, rows = h, skipTop = 0, bottomCut = 0;
    if (yy < ct) {
        rows = yy + h - ct;
        if (rows <= 0) {
            ResetOneShots();
            return;
        }
        skipTop = h - rows;
        yy = ct;
    }
    if (yy + rows >= cb) {
        bottomCut = yy + rows - cb;
        rows = cb - yy;
        if (rows <= 0) {
            ResetOneShots();
            return;
        }
    }

    // 5. Horizontal clip.
    int64_t xx = x, cols = w, skipLeft = 0;
    if (xx < cl) {
        cols = xx + w - cl;
        if (cols <= 0) {
            ResetOneShots();
            return;
        }
        skipLeft = w - cols;
        xx = cl;
    }
    if (xx + cols >= cr) {
        cols = cr - xx;
        if (cols <= 0) {
            ResetOneShots();
            return;
        }
    }

    // 6. Window.
    const int cx = (int)xx, cy = (int)yy;
    PutCols = (int)cols;
    PutRows = (int)rows;
    PutSkipCols = (int)skipLeft;
    uint8_t* base = reinterpret_cast<uint8_t*>(FramePixels);
    if (!(mode & PUT_FLIP)) {
        PutDest = reinterpret_cast<uint16_t*>(base + RowOffsets[cy]) + cx;
        PutDestStep = ScreenPitch;
        PutSkipRows = (int)skipTop;
    } else {
        PutDest = reinterpret_cast<uint16_t*>(base + RowOffsets[cy + PutRows - 1]) + cx;
        PutDestStep = -ScreenPitch;
        PutSkipRows = (int)bottomCut;
    }

    // 7. Raw bitmaps: the first source pixel to draw.
    const bool rle = (mode & PUT_RLE) != 0;
    if (!rle) {
        if (mode & PUT_MIRROR) PutSkipCols = w - 1 - PutSkipCols;
        size_t index = (size_t)w * (size_t)PutSkipRows + (size_t)PutSkipCols;
        const uint8_t* src = static_cast<const uint8_t*>(PutSource);
        PutRawSource = src + index * (PutPalette ? 1 : 2);
    }

    // 8.
    PutRowPhase = (cy + 480) % 3;

    // 9. Dispatch.
    unsigned slot = (mode & 0xFFFF) + (rle ? 0 : 64);
    if (slot < 256 && BlitTable[slot]) BlitTable[slot](cx, cy, w, h, param);

    // 10.
    ResetOneShots();
}

bool ProbeRle(const void* sprite, int x, int row, int* out)
{
    if (!sprite) return false;
    const uint8_t* p = static_cast<const uint8_t*>(sprite);
    if (row < 0 || row >= (int)LoadPixel(p + 4)) return false;
    if (out) *out = 0;
    if (LoadPixel(p) != kRleMagic) return false;
    const int pixelBytes = (LoadPixel(p + 6) & 0x7FFF) == 16 ? 2 : 1;
    const uint8_t* r = p + kRleHeaderBytes;
    for (int i = 0; i < row; ++i) {
        uint16_t header = LoadPixel(r);
        if (header == 0) return false;
        r += header & 0x3FFF;
    }
    if (LoadPixel(r) == 0) return false;
    const uint8_t* c = r + 2;
    int col = 0;
    for (;;) {
        uint16_t code = LoadPixel(c);
        c += 2;
        if (code == 0) return false;
        int n = code & kRunCountMask;
        switch (code >> 14) {
        case 0:
            if (x >= col && x < col + n) {
                if (out) *out = pixelBytes == 2 ? LoadPixel(c + 2 * (x - col)) : c[x - col];
                return true;
            }
            c += n * pixelBytes;
            col += n;
            break;
        case 2:
        case 3: col += n; break;
        default: break;   // never written: occupies no columns
        }
    }
}

// A put takes its first row from RowOffsets and steps ScreenPitch bytes from
// there, and a later SetClip may open the clip to the whole destination. So
// the table must be one row every pitch bytes, and that line, carried on over
// every row of the destination, must keep each row inside the destination.
// Anything else is refused with nothing changed.
int SetDrawTarget(const int* rowTable, int width, int height, int pitch)
{
    if (!rowTable || height < 1 || height > kMaxRows || !FramePixels || TargetBytes <= 0) return 0;
    const int64_t first = rowTable[0];
    if ((first & 1) || (pitch & 1)) return 0;   // rows of whole pixels
    for (int i = 1; i < height; ++i)
        if ((int64_t)rowTable[i] != first + (int64_t)i * pitch) return 0;
    const int reach = ScreenHeight < kMaxRows ? ScreenHeight : kMaxRows;
    const int64_t rowBytes = 2 * (int64_t)ScreenWidth;
    for (int64_t end : {first, first + (int64_t)(reach - 1) * pitch})
        if (end < 0 || end + rowBytes > TargetBytes) return 0;
    ClipRect = ClipRectangle{0, 0, width, height};
    ScreenPitch = pitch;
    for (int i = 0; i < height; ++i) RowOffsets[i] = rowTable[i];
    for (int i = height; i < reach; ++i) RowOffsets[i] = (int)(first + (int64_t)i * pitch);
    return 1;
}

uint16_t* PixelAddress(int x, int y)
{
    if (!FramePixels || y < 0 || y >= kMaxRows) return nullptr;
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(FramePixels) + RowOffsets[y]) + x;
}

void PutOutline(int x, int y, int w, int h, uint32_t mode, uintptr_t param)
{
    PicPut(x + 1, y + 1, w, h, mode | PUT_SOLID, param);
    PicPut(x - 1, y - 1, w, h, mode | PUT_SOLID, param);
    PicPut(x - 1, y + 1, w, h, mode | PUT_SOLID, param);
    PicPut(x + 1, y - 1, w, h, mode | PUT_SOLID, param);
}

int WaveShift(int drawnRow)
{
    int a = WaveAmplitude;
    if (a <= 0) return 0;
    if (a > 15) a = 15;
    int start = (WavePhase / 4) % 33;
    if (start < 0) start += 33;
    int k = (start + 1 + drawnRow % 33) % 33;
    if (k < 0) k += 33;
    return WaveTable[a - 1][k];
}

void AdvanceWavePhase()
{
    if (WaveAmplitude == 0) return;
    WavePhase += 4;
    if (WavePhase >= 132) WavePhase = 0;
}
