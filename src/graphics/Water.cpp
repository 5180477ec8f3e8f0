// Water ripples over a rectangle of the frame.
#include "graphics/Water.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/picput.h"
#include "shell/memory.h"

namespace {

constexpr int64_t kMaxBytes = 0x7FFFFFFF;

// Whether a frame of sw x sh pixels may be read or written at `frame`: the
// kernel's own frame must be at least that big.
bool FrameFits(const uint16_t* frame, int sw, int sh)
{
    if (!frame || sw <= 0 || sh <= 0) return false;
    if (frame == FramePixels) return (int64_t)sw * sh <= (int64_t)(ScreenPitch / 2) * ScreenHeight;
    return true;
}

// Adds gain(d2) to every cell of the w x hh height field whose squared
// distance d2 from (cx, cy) is below r * r, for i, j in [-r, r), cut to the
// interior rows 1 .. hh - 2 and columns 1 .. w - 2. A negative centre
// coordinate is a random one that keeps the disc clear of the edge.
template <class Gain>
void AddDisc(int16_t* h, int w, int hh, int cx, int cy, int r, Gain gain)
{
    if (cx < 0) {
        const int m = w - 2 * r - 1;
        cx = r + (m > 0 ? std::rand() % m : 0) + 1;
    }
    if (cy < 0) {
        const int m = hh - 2 * r - 1;
        cy = r + (m > 0 ? std::rand() % m : 0) + 1;
    }
    const int64_t i0 = std::max<int64_t>(-r, 1 - (int64_t)cy), i1 = std::min<int64_t>(r - 1, hh - 2 - (int64_t)cy);
    const int64_t j0 = std::max<int64_t>(-r, 1 - (int64_t)cx), j1 = std::min<int64_t>(r - 1, w - 2 - (int64_t)cx);
    const int64_t r2 = (int64_t)r * r;
    for (int64_t i = i0; i <= i1; ++i) {
        for (int64_t j = j0; j <= j1; ++j) {
            const int64_t d2 = i * i + j * j;
            if (d2 >= r2) continue;
            int16_t& cell = h[(size_t)(cy + i) * w + (size_t)(cx + j)];
            cell = (int16_t)(cell + gain(d2));
        }
    }
}

}   // namespace

WaterRipple::WaterRipple(int screenW, int screenH, int rx, int ry, int w, int h)
    : screenWidth(screenW), screenHeight(screenH), x(rx), y(ry), width(w), height(h), dampingShift(4), page(0),
      heights(nullptr), background(nullptr), next(nullptr)
{
    if (w > 0 && h > 0 && (int64_t)w * h * 4 <= kMaxBytes) {
        const size_t bytes = (size_t)w * (size_t)h * 2 * sizeof(int16_t);
        heights = static_cast<int16_t*>(MEM_ALLOC(bytes));
        if (heights) std::memset(heights, 0, bytes);
    }
    if (!heights) width = height = 0;   // nothing to step or draw
    if (screenW > 0 && screenH > 0 && (int64_t)screenW * screenH * 2 <= kMaxBytes)
        background = static_cast<uint16_t*>(MEM_ALLOC((size_t)screenW * (size_t)screenH * 2));
    if (!background) screenWidth = screenHeight = 0;
}

WaterRipple::~WaterRipple()
{
    if (heights) MEM_FREE(heights);
    if (background) MEM_FREE(background);
}

WaterRipple* WaterRipple::InitFullScreen() { return new WaterRipple(640, 480, 0, 0, 640, 480); }

void WaterRipple::DropCone(int cx, int cy, int r, int depth)
{
    int16_t* h = Current();
    if (!h || r <= 0) return;
    AddDisc(h, width, height, cx, cy, r, [&](int64_t d2) { return (int)((r - std::sqrt((double)d2)) * depth); });
}

int WaterRipple::SinProfile(int i)
{
    i = ((i % 2048) + 2048) % 2048;
    return (int)(65536.0 * std::sin(i * 0.05595));
}

int WaterRipple::CosProfile(int i)
{
    i = ((i % 2048) + 2048) % 2048;
    return (int)(65536.0 * std::cos(i * 0.05595));
}

void WaterRipple::DropBump(int cx, int cy, int r, int depth)
{
    int16_t* h = Current();
    if (!h || r <= 0) return;
    const int64_t step = 1024 / r;   // the profile's step is the integer quotient
    const double k = (double)step;
    AddDisc(h, width, height, cx, cy, r, [&](int64_t d2) {
        const int64_t p = CosProfile((int)(int64_t)std::sqrt((double)d2 * k * k));
        return (int)(((int64_t)depth * (p + 0xFFFF)) >> 19);
    });
}

void WaterRipple::MoveTo(int nx, int ny)
{
    x = nx;
    y = ny;
    if (x + width > screenWidth) x = screenWidth - width - 1;
    if (y + height > screenHeight) y = screenHeight - height - 1;
}

void WaterRipple::TakeBackground(const uint16_t* frame)
{
    if (!background || !FrameFits(frame, screenWidth, screenHeight)) return;
    std::memcpy(background, frame, (size_t)screenWidth * (size_t)screenHeight * 2);
}

namespace {

// One interior row of the step; returns the OR of the values stored. The
// column sums of the three rows slide along, so each cell costs a few adds.
int StepRow(const int16_t* __restrict up, const int16_t* __restrict mid, const int16_t* __restrict down,
            int16_t* __restrict out, int w, int shift)
{
    int any = 0;
    int prev = up[0] + mid[0] + down[0];
    int cur = up[1] + mid[1] + down[1];
    for (int k = 1; k < w - 1; ++k) {
        const int next = up[k + 1] + mid[k + 1] + down[k + 1];
        const int s = prev + cur + next - mid[k];
        int v = (s >> 2) - out[k];
        v -= v >> shift;
        const int16_t stored = (int16_t)v;
        out[k] = stored;
        any |= stored;
        prev = cur;
        cur = next;
    }
    return any;
}

}   // namespace

int WaterRipple::Step()
{
    page ^= 1;
    int16_t* nw = Current();
    const int16_t* old = Page(page ^ 1);
    if (!nw || width < 3 || height < 3) return 1;
    const int w = width;
    int any = 0;
    for (int r = 1; r < height - 1; ++r) {
        const int16_t* up = old + (size_t)(r - 1) * w;
        any |= StepRow(up, up + w, up + 2 * w, nw + (size_t)r * w, w, dampingShift);
    }
    return any == 0 ? 1 : 0;
}

void WaterRipple::Render(uint16_t* frame)
{
    const int16_t* hp = Current();
    if (!hp || !background || width < 3 || height < 3 || !FrameFits(frame, screenWidth, screenHeight)) return;
    const int w = width, sw = screenWidth, sh = screenHeight;
    const int64_t n = (int64_t)sw * sh;
    // Cells go in pairs along a row: an odd interior width also takes column w - 1.
    const int lastCol = ((w - 2) & 1) ? w - 1 : w - 2;
    // Columns whose screen position lies on the screen: x + k - 1 in [0, sw).
    const int64_t k0 = std::max<int64_t>(1, 1 - (int64_t)x), k1 = std::min<int64_t>(lastCol, (int64_t)sw - x);
    for (int r = 1; r < height - 1; ++r) {
        const int64_t sy = (int64_t)y + r;
        if (sy < 0 || sy >= sh) continue;
        const int16_t* row = hp + (size_t)r * w;
        const int64_t rowStart = sy * sw + x - 1;
        for (int64_t k = k0; k <= k1; ++k) {
            const int dx = (row[k] - row[k + 1]) >> 3;
            const int dy = (row[k] - row[k + w]) >> 3;
            const int64_t off = (int64_t)dy * sw + dx;
            const int64_t s = rowStart + k + off;
            if (s >= 0 && s < n) {
                frame[rowStart + k] = background[s];
            } else {
                // Displaced past the copy: take its nearest pixel.
                int64_t px = x + k - 1 + dx, py = sy + dy;
                px = px < 0 ? 0 : px >= sw ? sw - 1 : px;
                py = py < 0 ? 0 : py >= sh ? sh - 1 : py;
                frame[rowStart + k] = background[py * sw + px];
            }
        }
    }
}

WaterRipple* StartRipple(WaterRipple* head, int cx, int cy, int r, int depth)
{
    if (!head) return nullptr;
    WaterRipple* ripple = new WaterRipple(640, 480, cx - r, cy - r, 2 * r, 2 * r);
    ripple->DropCone(r, r, 24, depth);
    ripple->next = head->next;
    head->next = ripple;
    return ripple;
}

void RunRipples(WaterRipple* head, uint16_t* frame)
{
    if (!head) return;
    WaterRipple* prev = head;
    while (WaterRipple* rp = prev->next) {
        rp->TakeBackground(frame);
        rp->Render(frame);
        if (rp->Step()) {
            prev->next = rp->next;
            delete rp;
        } else {
            prev = rp;
        }
    }
}

void ClearRipples(WaterRipple* head)
{
    if (!head) return;
    while (WaterRipple* rp = head->next) {
        head->next = rp->next;
        delete rp;
    }
}
