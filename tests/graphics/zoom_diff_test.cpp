// Differential tests of the zoomed blitters, in 5-5-5 and 5-6-5, with a guard
// band around the frame:
//  - at scale 1024 (no shear) every zoomed mode draws what its unzoomed twin
//    slot draws through PicPut (flipped puts reflected about the anchor row);
//  - at any scale, anchor, shear, mirror, flip, clip and mask, every zoomed
//    mode matches a plain model that places each destination pixel by the
//    sampling formulas (destination column j shows source column 1024 j / sx).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "datakit/picture.h"
#include "ge/ge.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_zoom.h"
#include "graphics/reference.h"

namespace {

constexpr int W = 80, H = 60;

// --- A plain model of the zoomed put ----------------------------------------------------------

int Level(uint32_t p, int c)
{
    const uint32_t m[3] = {RedMask, GreenMask, BlueMask};
    const uint32_t s[3] = {RedShift, GreenShift, BlueShift};
    return (int)((p & m[c]) >> s[c]);
}
uint16_t FromLevels(int r, int g, int b)
{
    auto clamp = [](int v) { return v < 0 ? 0 : v > 31 ? 31 : v; };
    return (uint16_t)((((uint32_t)clamp(r) << RedShift) & RedMask) | (((uint32_t)clamp(g) << GreenShift) & GreenMask) |
                      (((uint32_t)clamp(b) << BlueShift) & BlueMask));
}
int Clamp31(int v) { return v < 0 ? 0 : v > 31 ? 31 : v; }

struct ZoomPut {
    int slot = 0x80;
    uint32_t mode = 0x80;
    int x = 0, y = 0, w = 0, h = 0;
    int ax = 0, ay = 0, sx = 1024, sy = 1024, shear = 0;
    int alpha = 0, r = 0, g = 0, b = 0;
    uint16_t solid = 0;
    int clip[4] = {0, 0, W, H};   // SetClip arguments
    int maskKind = 0;             // 0 none, 1 matching, 2 another picture
    std::string Describe() const
    {
        std::ostringstream o;
        o << "slot 0x" << std::hex << slot << " mode 0x" << mode << std::dec << " put (" << x << "," << y << ") " << w
          << "x" << h << " anchor " << ax << "," << ay << " scale " << sx << "," << sy << " shear " << shear
          << " alpha " << alpha << " rgb " << r << "," << g << "," << b << " clip " << clip[0] << "," << clip[1] << "-"
          << clip[2] << "," << clip[3] << " mask " << maskKind;
        return o.str();
    }
};

uint16_t ModelPixel(const ZoomPut& p, uint16_t S, uint16_t D, const uint16_t* M, bool* write)
{
    *write = true;
    switch (p.slot) {
    case 0x80: return S;
    case 0x84: {
        int l[3];
        const int o[3] = {p.r, p.g, p.b};
        for (int c = 0; c < 3; ++c) l[c] = Clamp31(std::min(Level(S, c) + Level(D, c), 31) + o[c]);
        return FromLevels(l[0], l[1], l[2]);
    }
    case 0x90:
        if (M) return FromLevels(Level(D, 0) + Level(*M, 0), Level(D, 1) + Level(*M, 1), Level(D, 2) + Level(*M, 2));
        if (p.r == 0 && p.g == 0 && p.b == 0) {
            *write = false;
            return D;
        }
        return FromLevels(Level(D, 0) + p.r, Level(D, 1) + p.g, Level(D, 2) + p.b);
    case 0x94: {
        int level = p.alpha;
        if (M) {
            if ((S & 31) < 4) {
                *write = false;
                return D;
            }
            level = (*M & 31) / 2;
        }
        if (level == 0) {
            *write = false;
            return D;
        }
        if (level >= 1 && level <= 14) return ref::Blend(S, D, level);
        return S;
    }
    case 0xA4: return p.solid;
    case 0xA8: {
        const int v = (Level(D, 0) + Level(D, 1) + Level(D, 2)) / 4;
        return FromLevels(v, v, v);
    }
    case 0xAC: {
        const int o[3] = {p.r, p.g, p.b};
        int l[3];
        for (int c = 0; c < 3; ++c) l[c] = std::max(Level(D, c) - Clamp31(Level(S, c) + o[c]), 0);
        return FromLevels(l[0], l[1], l[2]);
    }
    }
    *write = false;
    return D;
}

// Floor-free truncating division of the model (C++ / truncates toward zero).
int64_t Div1024(int64_t v) { return v / 1024; }

void ModelZoom(ref::Frame& f, const ref::Clip& clip, const ref::RefPicture& pic, const ref::RefPicture* mask,
               const ZoomPut& p)
{
    const int64_t sx = p.sx < 1 ? 1 : p.sx, sy = p.sy < 1 ? 1 : p.sy;
    const bool mirror = p.mode & 1, flip = p.mode & 2;
    int64_t ax = p.ax, ay = p.ay, y = p.y, r0 = 0;
    if (mirror) ax = p.w - ax;
    if (flip) {
        r0 = Div1024((int64_t)p.h * sy);
        y = y + 2 * ay - p.h;
        ay = p.h - ay;
    }
    const int64_t x0 = p.x + ax - Div1024(ax * sx), y0 = y + ay - Div1024(ay * sy);
    const int64_t x1 = x0 + Div1024((int64_t)p.w * sx) - 1, y1 = y0 + Div1024((int64_t)p.h * sy) - 1;
    const int64_t aS = Div1024(ay * sy);
    if (x0 >= clip.left + clip.width || x1 < clip.left || y0 >= clip.top + clip.height || y1 < clip.top) return;
    auto T = [&](int64_t j) { return Div1024((int64_t)p.shear * j); };
    for (int64_t k = 0;; ++k) {
        const int64_t srcRow = 1024 * k / sy;
        if (srcRow >= pic.h) break;
        const int64_t destY = (flip ? y1 : y0) + (flip ? -k : k);
        if (destY < clip.top || destY >= clip.top + clip.height || destY < 0 || destY >= f.height) continue;
        const int64_t r = r0 + (flip ? -k : k);
        const int64_t start = (mirror ? x1 : x0) + (p.shear ? (flip ? -1 : 1) * (T(aS) - T(r)) : 0);
        for (int64_t j = 0;; ++j) {
            const int64_t srcCol = 1024 * j / sx;
            if (srcCol >= pic.w) break;
            const int64_t col = start + (mirror ? -j : j);
            if (col < 0 || col >= f.width) continue;
            const size_t i = (size_t)srcRow * pic.w + (size_t)srcCol;
            if (!pic.opaque[i]) continue;
            bool write;
            uint16_t& d = f.at((int)col, (int)destY);
            const uint16_t v = ModelPixel(p, pic.px[i], d, mask ? &mask->px[i] : nullptr, &write);
            if (write) d = v;
        }
    }
}

// --- Pictures -----------------------------------------------------------------------------------

struct TestPicture {
    datakit::Picture stored;
    ref::RefPicture ref;
    std::vector<uint8_t> bytes;   // run-length, display layout
};
TestPicture MakePicture(const datakit::Picture& pic)
{
    TestPicture t;
    t.stored = pic;
    t.ref = ref::FromStored(pic, true);
    t.bytes = datakit::EncodePicture(pic);
    ConvertRle16(t.bytes.data(), nullptr, nullptr, nullptr);
    return t;
}
// The same run layout with other opaque values (a mask for the picture).
TestPicture MaskFor(const datakit::Picture& pic, datakit::Rng& rng)
{
    datakit::Picture m = pic;
    for (uint16_t& v : m.pixels) {
        if (v == 0x026B || v == 0x319F) continue;
        uint16_t n;
        do n = (uint16_t)(rng.Next() & 0x7FFF);
        while (n == 0x026B || n == 0x319F);
        v = n;
    }
    return MakePicture(m);
}

bool SameFrame(const ref::Frame& got, const ref::Frame& want, std::string* where)
{
    for (size_t i = 0; i < got.px.size(); ++i) {
        if (got.px[i] != want.px[i]) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "pixel (%zu,%zu) got 0x%04x want 0x%04x", i % got.width, i / got.width,
                          got.px[i], want.px[i]);
            *where = buf;
            return false;
        }
    }
    return true;
}

void PutZoomed(const ZoomPut& p, const TestPicture& pic, const TestPicture* mask)
{
    SetClip(p.clip[0], p.clip[1], p.clip[2], p.clip[3]);
    SetZoomShear(p.ax, p.ay, p.sx, p.sy, p.shear);
    ZoomSolidColor = p.solid;
    ZoomMask = mask ? mask->bytes.data() : nullptr;
    PutSource = pic.bytes.data();
    PutPalette = nullptr;
    AlphaLevel = p.alpha;
    RgbOffset = RgbOffsets{p.r, p.g, p.b};
    PicPut(p.x, p.y, p.w, p.h, p.mode, 0);
    ZoomMask = nullptr;
}

class ZoomDiff : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override
    {
        SetZoom(0, 0, 1024, 1024);
        ZoomMask = nullptr;
        ZoomSolidColor = 0;
        WaveAmplitude = 0;
        WavePhase = 0;
        SetClip(0, 0, W, H);
    }
};

// Scale 1024 without shear: each zoomed mode against the unzoomed slot of the
// same effect, drawn by PicPut on the same frame contents. The zoomed put cuts
// columns at the screen, not the clip, so the unzoomed one gets the clip's
// rows across the whole width (and nothing when the box misses the clip's
// columns); a zoomed flip reflects about the anchor row, so the unzoomed flip
// is put at y + 2 * anchor - h. The one-shots stay set after a zoomed put and
// the wave neither moves rows nor advances.
TEST_P(ZoomDiff, Scale1024MatchesTheUnzoomedSlots)
{
    const int layout = GetParam();
    ref::GuardedFrame frame(W, H, 20);
    ASSERT_EQ(frame.Bind(layout), 1);
    datakit::Rng rng(777 + layout);
    // zoomed slot, unzoomed twin, whether the twin has a flipped slot
    struct Twin {
        int zoom, flat;
        bool flips;
    };
    const Twin twins[] = {{0x80, 0x00, true}, {0x84, 0x04, false}, {0x90, 0x10, false}, {0x94, 0x14, true},
                          {0xA4, 0x24, true}, {0xA8, 0x28, true},  {0xAC, 0x2C, false}};
    int drew = 0;
    const int iterations = 2500;
    for (int it = 0; it < iterations; ++it) {
        const Twin& t = twins[rng.Below(7)];
        ZoomPut p;
        p.slot = t.zoom;
        const bool mirror = rng.Below(2), flip = t.flips && rng.Below(2);
        p.mode = (uint32_t)t.zoom | (mirror ? (uint32_t)PUT_MIRROR : 0u) | (flip ? (uint32_t)PUT_FLIP : 0u);
        p.w = rng.Range(1, 40);
        p.h = rng.Range(1, 40);
        p.x = rng.Range(-p.w, W);
        p.y = rng.Range(-p.h - 20, H + 20);
        p.ax = rng.Range(-30, 60);
        p.ay = rng.Range(-30, 60);
        if (rng.Below(2)) {
            p.clip[0] = rng.Range(0, W / 2);
            p.clip[1] = rng.Range(0, H / 2);
            p.clip[2] = rng.Range(p.clip[0] + 1, W);
            p.clip[3] = rng.Range(p.clip[1] + 1, H);
        }
        p.alpha = rng.Range(0, 18);
        // The zoomed add puts the offset on the sum and the mirrored unzoomed
        // sub on the destination: those compare with offsets 0.
        if (rng.Below(3) && t.zoom != 0x84 && !(t.zoom == 0xAC && mirror)) {
            p.r = rng.Range(-40, 40);
            p.g = rng.Range(-40, 40);
            p.b = rng.Range(-40, 40);
        }
        p.solid = (uint16_t)MakeColor(rng.Below(32), rng.Below(32), rng.Below(32));

        datakit::PictureMix mix;
        mix.keyPercent = rng.Range(0, 50);
        mix.altPercent = rng.Range(0, 25);
        mix.maxRun = rng.Range(1, 20);
        const TestPicture pic = MakePicture(datakit::RandomPicture(rng.Next(), p.w, p.h, 16, mix));

        const ref::Frame before = frame.Snapshot();
        WaveAmplitude = rng.Range(0, 15);
        WavePhase = 4 * rng.Range(0, 32);
        const int phase = WavePhase, amp = WaveAmplitude;
        PutZoomed(p, pic, nullptr);
        const ref::Frame zoomed = frame.Snapshot();
        ASSERT_EQ(AlphaLevel, p.alpha) << p.Describe();
        ASSERT_EQ(RgbOffset.r, p.r);
        ASSERT_EQ(WavePhase, phase);
        ASSERT_EQ(WaveAmplitude, amp);

        frame.Load(before);
        WaveAmplitude = 0;
        const bool missCols = p.x >= p.clip[0] + (p.clip[2] - p.clip[0]) || p.x + p.w - 1 < p.clip[0];
        if (!missCols) {
            SetClip(0, p.clip[1], W, p.clip[3]);
            PutSource = pic.bytes.data();
            AlphaLevel = p.alpha;
            RgbOffset = RgbOffsets{p.r, p.g, p.b};
            const uint32_t solid = (uint32_t)p.solid * 0x10001u;
            const int y = flip ? p.y + 2 * p.ay - p.h : p.y;
            // (The gate turns alpha above 15 into a copy, as the zoomed alpha copies from 15 on.)
            const uint32_t mode =
                (uint32_t)t.flat | (mirror ? (uint32_t)PUT_MIRROR : 0u) | (flip ? (uint32_t)PUT_FLIP : 0u);
            PicPut(p.x, y, p.w, p.h, mode, (uintptr_t)&solid);
        }
        const ref::Frame flat = frame.Snapshot();
        std::string where;
        if (!SameFrame(zoomed, flat, &where)) {
            ADD_FAILURE() << "layout " << layout << " iteration " << it << ": " << p.Describe() << "\n " << where;
            return;
        }
        ASSERT_EQ(frame.GuardDamage(), "") << p.Describe();
        if (zoomed.px != before.px) ++drew;
        if (rng.Below(50) == 0) frame.FillRandom(rng.Next());
    }
    EXPECT_GT(drew, iterations / 3);
}

// Any scale, anchor, shear, mirror, flip, clip and mask against the model.
TEST_P(ZoomDiff, EveryModeMatchesTheSamplingModel)
{
    const int layout = GetParam();
    ref::GuardedFrame frame(W, H, 24);
    ASSERT_EQ(frame.Bind(layout), 1);
    frame.FillRandom(5);
    ref::Frame expect = frame.Snapshot();
    datakit::Rng rng(4242 + layout);
    const int slots[] = {0x80, 0x84, 0x90, 0x94, 0xA4, 0xA8, 0xAC};
    const int scales[] = {1, 2, 100, 333, 512, 700, 1000, 1024, 1025, 1536, 2048, 3000, 4096, 9000};
    const int shears[] = {0, 0, 0, 1024, -1024, 512, -512, 37, 3000, -2600};
    int drew = 0;
    const int iterations = 3000;
    for (int it = 0; it < iterations; ++it) {
        ZoomPut p;
        p.slot = slots[rng.Below(7)];
        p.mode = (uint32_t)p.slot | (uint32_t)rng.Below(4);
        p.w = rng.Range(1, 36);
        p.h = rng.Range(1, 36);
        p.sx = rng.Below(4) ? scales[rng.Below(14)] : rng.Range(1, 5000);
        p.sy = rng.Below(4) ? scales[rng.Below(14)] : rng.Range(1, 5000);
        p.shear = shears[rng.Below(10)];
        p.ax = rng.Below(4) ? rng.Range(0, p.w) : rng.Range(-20, 50);
        p.ay = rng.Below(4) ? rng.Range(0, p.h) : rng.Range(-20, 50);
        p.x = rng.Range(-40, W);
        p.y = rng.Range(-40, H);
        if (rng.Below(2)) {
            p.clip[0] = rng.Range(-5, W);
            p.clip[1] = rng.Range(-5, H);
            p.clip[2] = rng.Range(p.clip[0] - 2, W + 5);
            p.clip[3] = rng.Range(p.clip[1] - 2, H + 5);
        }
        const int alphas[] = {-3, 0, 15, 16, 40};
        p.alpha = rng.Below(5) ? rng.Range(1, 14) : alphas[rng.Below(5)];
        if (rng.Below(3)) {
            p.r = rng.Range(-40, 40);
            p.g = rng.Range(-40, 40);
            p.b = rng.Range(-40, 40);
        }
        p.solid = (uint16_t)MakeColor(rng.Below(32), rng.Below(32), rng.Below(32));
        if (p.slot == 0x90 || p.slot == 0x94) p.maskKind = rng.Below(3);

        datakit::PictureMix mix;
        mix.keyPercent = rng.Range(0, 50);
        mix.altPercent = rng.Range(0, 25);
        mix.maxRun = rng.Range(1, 20);
        const datakit::Picture stored = datakit::RandomPicture(rng.Next(), p.w, p.h, 16, mix);
        const TestPicture pic = MakePicture(stored);
        TestPicture mask;
        if (p.maskKind == 1) mask = MaskFor(stored, rng);
        if (p.maskKind == 2) mask = MakePicture(datakit::RandomPicture(rng.Next(), p.w + 1, p.h, 16, mix));

        const ref::Frame last = frame.Snapshot();
        PutZoomed(p, pic, p.maskKind ? &mask : nullptr);
        const ref::Clip clip{ClipRect.left, ClipRect.top, ClipRect.width, ClipRect.height};
        ModelZoom(expect, clip, pic.ref, p.maskKind == 1 ? &mask.ref : nullptr, p);
        const ref::Frame got = frame.Snapshot();
        std::string where;
        if (!SameFrame(got, expect, &where)) {
            ADD_FAILURE() << "layout " << layout << " iteration " << it << ": " << p.Describe() << "\n " << where;
            return;
        }
        ASSERT_EQ(frame.GuardDamage(), "") << p.Describe();
        if (got.px != last.px) ++drew;
        if (rng.Below(60) == 0) {
            frame.FillRandom(rng.Next());
            expect = frame.Snapshot();
        }
    }
    EXPECT_GT(drew, iterations / 4);
}

// Pictures whose scaled rows and columns run past the 1280-entry tables
// (a 700-column picture at 2048 needs 1400 columns), placed so that only
// columns and rows beyond entry 1280 are on the frame, and hostile anchors
// and shears: drawn as the model says, the guard band untouched.
TEST_P(ZoomDiff, BeyondTheTablesAndHostileValues)
{
    const int layout = GetParam();
    ref::GuardedFrame frame(W, H, 24);
    ASSERT_EQ(frame.Bind(layout), 1);
    frame.FillRandom(9);
    ref::Frame expect = frame.Snapshot();
    datakit::Rng rng(31337);
    struct Case {
        int w, h, x, y, ax, ay, sx, sy, shear, mode;
    };
    const int drawing = 4;   // the first cases put pixels on the frame
    const Case cases[] = {
        {700, 4, -1340, 10, 0, 0, 2048, 2048, 0, 0x80},   // columns 1340.. of 1400 on the frame
        {700, 4, 600, 10, 0, 0, 2048, 2048, 0, 0x81},     // mirrored: the far end on the frame
        {4, 700, 10, -1350, 0, 0, 2048, 2048, 0, 0x80},   // rows past the row table
        {4, 700, 30, 1330, 0, 0, 2048, 2048, 16,
         0x82},   // flipped and sheared: rows, anchor row and shear past the tables
        {30, 30, 20, 20, 15, 15, 1 << 30, 1 << 30, 0, 0x80},
        {30, 30, 20, 20, INT32_MAX, INT32_MIN, 4096, 4096, 0, 0x80},
        {30, 30, 20, 20, 15, 15, 1024, 1024, INT32_MAX, 0x80},
        {30, 30, 20, 20, 15, 1500, 1024, 1024, INT32_MIN, 0x82},
        {30, 30, 20, 20, 15, 15, 3, 1 << 20, 1024, 0x83},
        {30, 30, INT32_MAX - 5, INT32_MIN + 5, 0, 0, 1024, 1024, 0, 0x80},
    };
    int index = 0;
    for (const Case& c : cases) {
        const ref::Frame before = frame.Snapshot();
        ZoomPut p;
        p.slot = c.mode & ~3;
        p.mode = (uint32_t)c.mode;
        p.w = c.w;
        p.h = c.h;
        p.x = c.x;
        p.y = c.y;
        p.ax = c.ax;
        p.ay = c.ay;
        p.sx = c.sx;
        p.sy = c.sy;
        p.shear = c.shear;
        const TestPicture pic = MakePicture(datakit::RandomPicture(rng.Next(), c.w, c.h, 16));
        PutZoomed(p, pic, nullptr);
        const bool huge = c.x > 1000000 || c.ax > 1000000 || c.ay < -1000000 || c.sx > 1000000 || c.shear > 1000000 ||
                          c.shear < -1000000;
        if (!huge) {
            ref::Clip clip{0, 0, W, H};
            ModelZoom(expect, clip, pic.ref, nullptr, p);
            std::string where;
            EXPECT_TRUE(SameFrame(frame.Snapshot(), expect, &where)) << p.Describe() << " " << where;
        }
        expect = frame.Snapshot();
        if (index++ < drawing) {
            EXPECT_NE(expect.px, before.px) << p.Describe();
        }
        ASSERT_EQ(frame.GuardDamage(), "") << p.Describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ZoomDiff, ::testing::Values(555, 565),
                         [](const auto& info) { return "L" + std::to_string(info.param); });

}   // namespace
