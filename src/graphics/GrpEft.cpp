// Effect blits through private row tables: the act sequences' ghost image.
#include "graphics/GrpEft.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "graphics/picput_blit.h"
#include "shell/DDraw.h"
#include "shell/memory.h"

namespace {

// Draws a scaled 16-bit image into a pixel buffer and moves points along straight paths.
// DrawRotated finds its target rows through targetRows, so the target size must match the buffer
// before a draw. StepDirection and StepLine share one Bresenham step whose error terms live in the
// caller's walker. A failed allocation leaves a null pointer, which drawing and scrolling check
// first.
int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// One Bresenham step of (x, y) in the direction (dx, dy).
void StepToward(EftWalker* w, int dx, int dy)
{
    // The longer axis moves on each call, the shorter one when its error passes half the longer
    // length. With dx 1, dy 3 and errors from 0, errX goes 1, then 2, which steps x and leaves -1;
    // three calls move the point by exactly (1, 3).
    const int ax = std::abs(dx), ay = std::abs(dy);
    if (dx == 0) {
        w->y += Sign(dy);
    } else if (dy == 0) {
        w->x += Sign(dx);
    } else if (ax == ay) {
        w->x += Sign(dx);
        w->y += Sign(dy);
    } else if (ax < ay) {
        w->errX += ax;
        if (w->errX > ay / 2) {
            w->errX -= ay;
            w->x += Sign(dx);
        }
        w->y += Sign(dy);
    } else {
        w->errY += ay;
        if (w->errY > ax / 2) {
            w->errY -= ax;
            w->y += Sign(dy);
        }
        w->x += Sign(dx);
    }
}

int32_t* NewRowTable(int rowLength, int rows)
{
    if (rowLength < 0 || rows <= 0 || (int64_t)rowLength * rows > 0x7FFFFFFF) return nullptr;
    int32_t* t = static_cast<int32_t*>(MEM_ALLOC((size_t)rows * sizeof(int32_t)));
    if (!t) return nullptr;
    for (int r = 0; r < rows; ++r) t[r] = r * rowLength;
    return t;
}

}   // namespace

// With 3.14 for pi the result falls slightly short: k = 45 gives 1000 x tan(0.785) = 999.2, cut to
// 999.
int DirectionTangent(int k) { return (int)(1000.0 * std::tan(k * 3.14 / 180.0)); }

cGrpEft::cGrpEft()
{
    // Must be null before the SetSourceRows and SetTargetRows calls below, which free any non-null
    // table they find.
    sourceRows = targetRows = nullptr;
    sourceLength = sourceHeight = targetLength = targetHeight = 0;
    scratch = nullptr;
    scratchWidth = scratchHeight = 0;
    // clang-format off
    for (int i = 0; i < 360; ++i) {
        int x, y;
        // StepToward needs only the ratio of x to y, so slopes are tangents against 1000, with y
        // negative upwards. Angle 45 gives (-1000, -999).
        if (i < 90) { x = -1000; y = -DirectionTangent(i); }
        else if (i == 90) { x = 0; y = -100000; }
        else if (i < 180) { x = 1000; y = -DirectionTangent(179 - i); }
        else if (i == 180) { x = 100000; y = 0; }
        else if (i < 270) { x = 1000; y = DirectionTangent(i - 180); }
        else if (i == 270) { x = 0; y = 100000; }
        else { x = -1000; y = DirectionTangent(359 - i); }
        dirX[i] = x;
        dirY[i] = y;
    }
    // clang-format on
    SetSourceRows(1280, 768);
    SetTargetRows(640, 480);
    clipLeft = 0;
    clipTop = 0;
    clipRight = 640;
    clipBottom = 480;
}

cGrpEft::~cGrpEft() { Release(); }

void cGrpEft::Release()
{
    // The pointers end up null, so the destructor can follow an explicit Release without freeing
    // twice.
    FreeScratch();
    if (sourceRows) MEM_FREE(sourceRows);
    if (targetRows) MEM_FREE(targetRows);
    sourceRows = targetRows = nullptr;
}

void cGrpEft::SetSourceRows(int rowLength, int rows)
{
    if (sourceRows) MEM_FREE(sourceRows);
    sourceRows = NewRowTable(rowLength, rows);
    if (!sourceRows) return;
    sourceLength = rowLength;
    sourceHeight = rows;
}

void cGrpEft::SetTargetRows(int rowLength, int rows)
{
    if (targetRows) MEM_FREE(targetRows);
    targetRows = NewRowTable(rowLength, rows);
    if (!targetRows) return;
    targetLength = rowLength;
    targetHeight = rows;
}

void cGrpEft::SetSourceSize(int rowLength, int rows)
{
    sourceLength = rowLength;
    sourceHeight = rows;
    SetSourceRows(rowLength, rows);
}

void cGrpEft::SetTargetSize(int rowLength, int rows)
{
    targetLength = rowLength;
    targetHeight = rows;
    SetTargetRows(rowLength, rows);
    clipLeft = 0;
    clipTop = 0;
    clipRight = targetLength;
    clipBottom = targetHeight;
}

void cGrpEft::AttachSurface(cDDRAW* display)
{
    if (!display) return;
    int32_t pitch = 0, height = 0;
    display->GetBackGeometry(&pitch, &height);
    // The pitch is in bytes and a pixel takes two: 1280 gives rows of 640 pixels.
    SetTargetRows(pitch / 2, height);
    clipLeft = 0;
    clipTop = 0;
    clipRight = targetLength;
    clipBottom = targetHeight;
    SetSourceRows(1280, 768);
}

void cGrpEft::SetClip(int x, int y, int w, int h)
{
    // On a 640 target, x -10 with w 100 is cut to 0-90, while x 600 with w 100 is moved to
    // 540-640.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w >= targetLength) x = targetLength - w;
    if (y + h >= targetHeight) y = targetHeight - h;
    clipLeft = x;
    clipTop = y;
    clipRight = x + w;
    clipBottom = y + h;
}

void cGrpEft::DrawRotated(uint16_t* target, RotateRequest* q)
{
    if (!q) return;
    // Set before the remaining checks, so it changes even when nothing gets drawn.
    RgbOffset = RgbOffsets{q->red, q->green, q->blue};
    if (!target || !q->pixels || !targetRows) return;
    const int64_t w = q->width, h = q->height, sx = q->scaleX, sy = q->scaleY;
    if (w == 0 || h == 0 || sx <= 0 || sy <= 0) return;
    // A width of 100 at scale 2048 gives 50 columns. As cols * sx never exceeds w * 1024, (c * sx)
    // >> 10 stays below w and reads stay inside the source row.
    const int64_t cols = (w * 1024) / sx, rows = (h * 1024) / sy;
    const int64_t tw = targetLength, th = targetHeight;
    // Drawing into the kernel's frame: never past its last pixel, whatever the table says.
    int64_t limit = INT64_MAX;
    if (target == FramePixels) limit = (int64_t)(ScreenPitch / 2) * ScreenHeight;
    // Output rows r with 0 <= y + rows - r < th, columns c with 0 <= x + c < tw.
    int64_t r0 = (int64_t)q->y + rows - th + 1, r1 = (int64_t)q->y + rows;
    // Rows count from the bottom up. With y 470, 50 rows and a 480-row target, r runs from 41 to
    // 49, which is target rows 479 down to 471.
    if (r0 < 0) r0 = 0;
    if (r1 > rows - 1) r1 = rows - 1;
    int64_t c0 = -(int64_t)q->x, c1 = tw - 1 - q->x;
    if (c0 < 0) c0 = 0;
    if (c1 > cols - 1) c1 = cols - 1;
    if (r0 > r1 || c0 > c1) return;
    const bool mirror = (q->flags & ROTATE_MIRROR) != 0;
    const bool add = (q->flags & ROTATE_ADD_BITS) != 0;
    for (int64_t r = r0; r <= r1; ++r) {
        const int64_t sr = h - 1 - ((r * sy) >> 10);
        const int64_t ty = q->y + rows - r;
        const uint16_t* src = q->pixels + sr * w;
        const int64_t base = (int64_t)targetRows[ty] + q->x;
        for (int64_t c = c0; c <= c1; ++c) {
            const int64_t off = (c * sx) >> 10;
            const uint16_t p = src[mirror ? w - 1 - off : off];
            if (p == kColorKeyRaw || p == kAltColorKey) continue;
            const int64_t idx = base + c;
            if (idx >= limit) continue;
            uint16_t* d = target + idx;
            *d = add ? PixelAddSat(p, *d) : p;
        }
    }
}

int cGrpEft::AllocScratch(int w, int h)
{
    // The old image goes first, so a refused size or failed allocation leaves no scratch image.
    FreeScratch();
    if (w <= 0 || h <= 0 || (int64_t)w * h * 2 > 0x7FFFFFFF) return 0;
    scratch = static_cast<uint16_t*>(MEM_ALLOC_ZERO((size_t)w * h * 2));
    if (!scratch) return 0;
    scratchWidth = w;
    scratchHeight = h;
    return 1;
}

void cGrpEft::FreeScratch()
{
    if (scratch) MEM_FREE(scratch);
    scratch = nullptr;
    scratchWidth = scratchHeight = 0;
}

void cGrpEft::PrepareScratch(int kind)
{
    if (kind != 11) return;
    SetSourceRows(1280, 768);
    SetTargetRows(640, 480);
    AllocScratch(1280, 768);
}

void cGrpEft::ScrollScratch(int direction, int n)
{
    if (!scratch || n <= 0) return;
    const int w = scratchWidth, h = scratchHeight;
    const size_t bytes = (size_t)w * h * 2;
    // Reads come from a copy, since writing in place would destroy rows still needed. Without
    // memory for it the image stays unscrolled.
    uint16_t* tmp = static_cast<uint16_t*>(MEM_ALLOC(bytes));
    if (!tmp) return;
    std::memcpy(tmp, scratch, bytes);
    if (direction == 0 || direction == 1) {
        // k is how far ahead each row reads. Down by 10 in 768 rows gives 758, so row 10 takes row
        // 0; the outer % h turns a k of h into 0.
        const int k = (direction == 0 ? n : h - n % h) % h;
        for (int r = 0; r < h; ++r)
            std::memcpy(scratch + (size_t)r * w, tmp + (size_t)((r + k) % h) * w, (size_t)w * 2);
    } else if (direction == 2 || direction == 3) {
        const int k = (direction == 2 ? n : w - n % w) % w;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) scratch[(size_t)r * w + c] = tmp[(size_t)r * w + (c + k) % w];
    }
    MEM_FREE(tmp);
}

void cGrpEft::ScaleSteps(uint32_t value1, int size1, int value2, int size2, int* out1, int* out2)
{
    // The product needs 64 bits, as 0x3FFFFF * 1024 exceeds an int. 200 over 100 gives 2048; a
    // zero size gives 0.
    if (out1) *out1 = size1 ? (int)((int64_t)(value1 & 0x3FFFFF) * 1024 / size1) : 0;
    if (out2) *out2 = size2 ? (int)((int64_t)value2 * 1024 / size2) : 0;
}

void cGrpEft::StepDirection(EftWalker* w)
{
    if (!w) return;
    // Keeps the table index in 0-359 for negative angles too: -90 becomes 270.
    const int a = ((w->angle % 360) + 360) % 360;
    StepToward(w, dirX[a], dirY[a]);
}

int cGrpEft::StepLine(EftWalker* w)
{
    if (!w) return 1;
    if (w->x == w->x1 && w->y == w->y1) return 1;
    // The slope comes from the fixed end points, not the current position, so x, y must start at
    // x0, y0 with zero errors to land exactly on the end.
    StepToward(w, w->x1 - w->x0, w->y1 - w->y0);
    return (w->x == w->x1 && w->y == w->y1) ? 1 : 0;
}
