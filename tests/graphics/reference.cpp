/*
 * Computes, pixel by pixel, what a put should leave in a frame, and supplies guarded buffers to
 * run the real kernel in. RefPicPut turns the mode into a slot, clips, then handles run-length
 * pictures through RleMember and Apply and raw bitmaps in a switch of its own. Both branches read
 * channel masks, shifts and ColorKey from the kernel's globals, so a layout must be bound first.
 * Exits after the zoom check go through Finish, which updates the caller's Effects for the next
 * put.
 */
#include "graphics/reference.h"

#include <algorithm>
#include <cmath>

#include "graphics/PixelFormat.h"
#include "graphics/picput.h"

namespace ref {

namespace {

constexpr uint32_t kRle = 0x80000000u;

int Level(uint16_t p, int c)
{
    const uint32_t mask[3] = {RedMask, GreenMask, BlueMask};
    const uint32_t shift[3] = {RedShift, GreenShift, BlueShift};
    return (int)((p & mask[c]) >> shift[c]);
}

uint16_t Make(int r, int g, int b)
{
    return (uint16_t)(((uint32_t)r << RedShift) | ((uint32_t)g << GreenShift) | ((uint32_t)b << BlueShift));
}

int Clamp31(int v) { return v < 0 ? 0 : v > 31 ? 31 : v; }

enum class Op { Copy, Add, Tint, Alpha, Fade, Solid, Grey, Sub, SubMirror };

// clang-format off
bool RleMember(unsigned slot, Op* op, bool* advances) {
    *advances = true;
    // The mirrored copy and solid slots (1, 3, 37, 39) differ from their partners only in leaving
    // the wave phase where it was.
    switch (slot) {
    case 0: case 2: *op = Op::Copy; return true;
    case 1: case 3: *op = Op::Copy; *advances = false; return true;
    case 4: case 5: *op = Op::Add; return true;
    case 16: case 17: *op = Op::Tint; return true;
    case 20: case 21: case 22: case 23: *op = Op::Alpha; return true;
    case 28: *op = Op::Fade; return true;
    case 36: case 38: *op = Op::Solid; return true;
    case 37: case 39: *op = Op::Solid; *advances = false; return true;
    case 40: case 41: case 42: case 43: *op = Op::Grey; return true;
    case 44: *op = Op::Sub; return true;
    case 45: *op = Op::SubMirror; return true;
    default: return false;
    }
}
// clang-format on

uint16_t Apply(Op op, uint16_t s, uint16_t d, const Effects& fx, uint32_t solid, int level)
{
    const int o[3] = {fx.r, fx.g, fx.b};
    int out[3];
    switch (op) {
    case Op::Copy: return s;
    case Op::Solid: return (uint16_t)solid;
    case Op::Alpha:
    case Op::Fade: return Blend(s, d, level);
    case Op::Grey: {
        // The sum is divided by four, not three, so grey comes out darker: white gives 93 >> 2 =
        // 23.
        int v = (Level(d, 0) + Level(d, 1) + Level(d, 2)) >> 2;
        return Make(v, v, v);
    }
    case Op::Add: {
        const bool plain = fx.r == 0 && fx.g == 0 && fx.b == 0;
        for (int c = 0; c < 3; ++c) {
            int ls = plain ? Level(s, c) : Clamp31(Level(s, c) + o[c]);
            out[c] = std::min(ls + Level(d, c), 31);
        }
        break;
    }
    case Op::Tint:
        for (int c = 0; c < 3; ++c) out[c] = Clamp31(Level(d, c) + o[c]);
        break;
    case Op::Sub:
        // The offset goes on the source here and on the destination in SubMirror. With d = 10, s =
        // 4 and offset -8, Sub gives 10 - 0 = 10, while SubMirror gives 2 - 4, held at 0.
        for (int c = 0; c < 3; ++c) out[c] = std::max(Level(d, c) - Clamp31(Level(s, c) + o[c]), 0);
        break;
    case Op::SubMirror:
        for (int c = 0; c < 3; ++c) out[c] = std::max(Clamp31(Level(d, c) + o[c]) - Level(s, c), 0);
        break;
    }
    return Make(out[0], out[1], out[2]);
}

void Finish(Effects& fx, bool advance)
{
    // A phase step of 4 moves the wave by one of its 33 entries, hence the wrap at 132. A negative
    // amplitude shifts nothing in WaveFor, yet the phase still advances.
    if (advance && fx.waveAmp != 0) {
        fx.wavePhase += 4;
        if (fx.wavePhase >= 132) fx.wavePhase = 0;
    }
    fx.alpha = 0;
    fx.r = fx.g = fx.b = 0;
}

int WaveFor(const Effects& fx, int drawnRow)
{
    int a = fx.waveAmp;
    if (a <= 0) return 0;
    if (a > 15) a = 15;
    // The second modulo keeps a negative phase in range: -4 becomes entry 32. Phase 8 gives start
    // 2, so the first drawn row uses entry 3.
    int start = ((fx.wavePhase / 4) % 33 + 33) % 33;
    return WaveEntry(a, (start + 1 + drawnRow) % 33);
}

}   // namespace

int WaveEntry(int a, int k)
{
    const double pi = 3.14159265358979323846;
    return (int)std::lround(a * std::sin(2 * pi * k / 33));
}

uint16_t Blend(uint16_t s, uint16_t d, int level)
{
    if (level <= 0) return d;
    if (level >= 15) return s;
    uint32_t r = 0;
    // Each bit of the level, highest first, picks s or d for a half, a quarter, an eighth and a
    // sixteenth. Level 10 (binary 1010) gives s/2 + d/4 + s/8 + d/16. The weights add up to 15/16,
    // so the end levels return early to stay exact.
    for (int n = 1; n <= 4; ++n) {
        uint32_t X = (level >> (4 - n)) & 1 ? s : d;
        r += (X >> n) & (HalfMask[n] & 0xFFFF);
    }
    return (uint16_t)r;
}

bool SlotHasBlitter(unsigned slot)
{
    // The entries below 64 are the same slots RleMember accepts; keep the two lists in step.
    static const unsigned filled[] = {0,  1,  2,  3,  4,  5,  16, 17, 20, 21, 22,  23,  28,  36,  37,  38,  39,  40, 41,
                                      42, 43, 44, 45, 64, 65, 68, 69, 72, 84, 128, 132, 144, 148, 164, 168, 172, 192};
    for (unsigned s : filled)
        if (s == slot) return true;
    return false;
}

RefPicture FromStored(const datakit::Picture& picture, bool rle)
{
    RefPicture p;
    p.w = picture.width;
    p.h = picture.height;
    p.rle = rle;
    p.eightBit = picture.depth != 16;
    const size_t n = picture.pixels.size();
    if (!rle && p.eightBit) {
        p.idx.resize(n);
        for (size_t i = 0; i < n; ++i) p.idx[i] = (uint8_t)picture.pixels[i];
        return p;
    }
    p.px = picture.pixels;
    // Opacity is judged on the stored values, before ConvertPixels rewrites px; after conversion
    // these key constants would no longer be dependable.
    if (rle) {
        p.opaque.resize(n);
        for (size_t i = 0; i < n; ++i) {
            uint16_t v = picture.pixels[i];
            p.opaque[i] = p.eightBit ? (v != 1 && v != 3) : (v != 0x026B && v != 0x319F);
        }
    }
    if (!p.eightBit && n) ConvertPixels(p.px.data(), (int)n);
    return p;
}

void RefPicPut(Frame& frame, const Clip& clip, const RefPicture& pic, const uint16_t* palette, int x, int y, int w,
               int h, uint32_t mode, uint32_t solid, Effects& fx)
{
    const bool rle = pic.rle && !palette;
    if (rle) mode |= kRle;
    // Returns without Finish, so the effect values stay as the caller set them.
    if ((mode & 0x3FFFFFFCu) >= 0x80) return;   // the zoom path is not modelled here
    // Zero or negative alpha draws nothing but still resets the one-shots. Above 15 the mode drops
    // to a plain copy, keeping only the mirror, flip and run-length bits.
    if ((mode & 0xFFFC) == 0x14) {
        if (fx.alpha <= 0) return Finish(fx, false);
        if (fx.alpha > 15) mode &= 0x80000003u;
    }
    // The clip within the frame, and the visible window.
    int64_t cl = std::max(clip.left, 0), ct = std::max(clip.top, 0);
    // Sums are made in 64 bits so that a large position plus a size cannot overflow.
    int64_t cr = std::min<int64_t>((int64_t)clip.left + clip.width, frame.width);
    int64_t cb = std::min<int64_t>((int64_t)clip.top + clip.height, frame.height);
    if (w <= 0 || h <= 0 || cr <= cl || cb <= ct) return Finish(fx, false);
    int64_t vx0 = std::max<int64_t>(x, cl), vx1 = std::min<int64_t>((int64_t)x + w, cr);
    int64_t vy0 = std::max<int64_t>(y, ct), vy1 = std::min<int64_t>((int64_t)y + h, cb);
    if (vx1 <= vx0 || vy1 <= vy0) return Finish(fx, false);
    // Raw slots sit 64 above run-length ones: mode 0x14 is slot 20 for a run-length picture and 84
    // for a raw one.
    const unsigned slot = (mode & 0xFFFF) + (rle ? 0 : 64);
    if (!SlotHasBlitter(slot)) return Finish(fx, false);
    const bool mirror = mode & 1, flip = mode & 2;

    if (rle) {
        Op op = Op::Copy;
        bool advances = false;
        RleMember(slot, &op, &advances);
        const bool blendMember = op == Op::Alpha || op == Op::Fade;
        if (op == Op::Tint && fx.r == 0 && fx.g == 0 && fx.b == 0) return Finish(fx, false);
        // Nothing is drawn, but the alpha and fade members still advance the wave phase.
        if (pic.eightBit) return Finish(fx, blendMember);
        const int n = h / 16 + 1;
        for (int r = 0; r < std::min(h, pic.h); ++r) {
            const int64_t dy = flip ? (int64_t)y + h - 1 - r : (int64_t)y + r;
            if (dy < vy0 || dy >= vy1) continue;
            // Wave rows count from the first visible row in picture order, so a flipped put counts
            // upwards from the bottom and clipped rows use up no entries.
            const int drawn = (int)(flip ? (vy1 - 1 - dy) : (dy - vy0));
            const int shift = WaveFor(fx, drawn);
            // Fade follows the picture row, whatever is clipped. For h = 40, n is 3: row 0 has
            // level 15 and row 39 has 15 - 13 = 2.
            const int level = op == Op::Fade ? 15 - (r + 1) / n : fx.alpha;
            for (int c = 0; c < std::min(w, pic.w); ++c) {
                const size_t i = (size_t)r * pic.w + c;
                if (!pic.opaque[i]) continue;
                const int64_t dx = mirror ? (int64_t)x + w - 1 - c : (int64_t)x + c;
                if (dx < vx0 || dx >= vx1) continue;
                // The clip was tested before the shift, so a wave may carry a pixel outside the
                // clip; only the frame's edges drop it.
                const int64_t wx = dx + shift;
                if (wx < 0 || wx >= frame.width) continue;
                uint16_t& d = frame.at((int)wx, (int)dy);
                d = Apply(op, pic.px[i], d, fx, solid, level);
            }
        }
        return Finish(fx, advances);
    }

    // Raw bitmaps: w x h pixels (bytes through the palette), never flipped here.
    // The fade and alpha members read 16-bit pixels: a byte bitmap draws nothing.
    if (palette && (slot == 72 || slot == 84)) return Finish(fx, false);
    const int n = h / 16 + 1;
    for (int64_t dy = vy0; dy < vy1; ++dy) {
        const int r = (int)(dy - y);
        const int v = (int)(dy - vy0);
        for (int64_t dx = vx0; dx < vx1; ++dx) {
            const int c = (int)(mirror ? (int64_t)x + w - 1 - dx : dx - x);
            // Rows are w pixels apart, so w must be the bitmap's real width, not a narrower part
            // of it.
            const size_t i = (size_t)r * w + c;
            uint16_t& d = frame.at((int)dx, (int)dy);
            const bool eight = palette != nullptr;
            const uint16_t s = eight ? palette[pic.idx[i]] : pic.px[i];
            switch (slot) {
            case 64:
            case 65: d = s; break;
            case 68:
            case 69:
                if (eight ? pic.idx[i] != 1 : s != (uint16_t)ColorKey) d = s;
                break;
            // Only the first pixel is used, as one colour for the whole window. The level falls by
            // visible row, unlike the run-length fade, so clipping the top restarts it at 15.
            case 72: d = Blend(pic.px[0], d, 15 - v / n); break;
            case 84:
                // One level below the run-length alpha: alpha 1 leaves the frame as it was and 15
                // blends at 14.
                if (s != (uint16_t)ColorKey) d = Blend(s, d, fx.alpha - 1);
                break;
            }
        }
    }
    Finish(fx, false);
}

namespace {

// The odd multiplier makes values differ within any 65536 consecutive pixels, so guard pixels
// copied over one another show up.
uint16_t GuardValue(size_t i) { return (uint16_t)(0xA5C3u ^ (i * 0x9E37u)); }

}   // namespace

GuardedFrame::GuardedFrame(int w, int h, int g) : width(w), height(h), guard(g), stride(w + 2 * g)
{
    buf.resize((size_t)stride * (h + 2 * g));
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = GuardValue(i);
}

int GuardedFrame::Bind(int layout) { return DrawKernelInitRaw(Inner(), width, height, PitchBytes(), layout); }

void GuardedFrame::FillRandom(uint32_t seed)
{
    datakit::Rng rng(seed);
    uint16_t* p = Inner();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p[(size_t)y * stride + x] = (uint16_t)rng.Next();
}

Frame GuardedFrame::Snapshot() const
{
    Frame f;
    f.width = width;
    f.height = height;
    f.px.resize((size_t)width * height);
    // Inner() is not const, so its offset is repeated here.
    const uint16_t* p = buf.data() + (size_t)guard * stride + guard;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) f.px[(size_t)y * width + x] = p[(size_t)y * stride + x];
    return f;
}

void GuardedFrame::Load(const Frame& f)
{
    // f must hold at least width x height pixels in rows of exactly width; sizes are not checked.
    uint16_t* p = Inner();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p[(size_t)y * stride + x] = f.px[(size_t)y * width + x];
}

std::string GuardedFrame::GuardDamage() const
{
    for (size_t i = 0; i < buf.size(); ++i) {
        const int x = (int)(i % stride), y = (int)(i / stride);
        const bool inner = x >= guard && x < guard + width && y >= guard && y < guard + height;
        // The expected value is recomputed from the index, so a stray write that stores that very
        // value goes unnoticed.
        if (!inner && buf[i] != GuardValue(i)) return std::to_string(x) + "," + std::to_string(y);
    }
    return "";
}

}   // namespace ref
