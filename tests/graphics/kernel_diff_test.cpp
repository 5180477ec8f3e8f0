// Differential test: PicPut with the blitters in BlitTable against the plain
// reference, over random pictures, positions, clips, modes, levels, offsets and
// waves, in 5-5-5 and 5-6-5, with a guard band around the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "datakit/picture.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/reference.h"

namespace {

constexpr int W = 80, H = 60;

// A run-length copy written only from the blitter contract and the kernel's
// wave helpers, to check that the window and the helpers place every row
// (flip, mirror, clip, wave off the frame) as the reference does.
template <bool Mirrored>
void ContractRleCopy(int x, int, int w, int, uintptr_t)
{
    const uint8_t* p = static_cast<const uint8_t*>(PutSource);
    if (!(LoadPixel(p + 6) & 0x10)) return;
    p += kRleHeaderBytes;
    for (int i = 0; i < PutSkipRows; ++i) p += LoadPixel(p) & 0x7FFF;
    const int first = Mirrored ? w - PutSkipCols - PutCols : PutSkipCols;
    for (int r = 0; r < PutRows; ++r) {
        const uint16_t header = LoadPixel(p);
        if (header == 0) break;
        uint16_t* rowDest =
            reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(PutDest) + (ptrdiff_t)r * PutDestStep);
        WaveRowWindow win = WaveCutRow(rowDest, x, first, PutCols, WaveShift(r), Mirrored);
        const uint8_t* c = p + 2;
        int col = 0;
        for (;;) {
            const uint16_t code = LoadPixel(c);
            c += 2;
            if (code == 0) break;
            const int n = code & kRunCountMask;
            for (int i = 0; i < n; ++i, ++col) {
                if (col < win.first || col >= win.first + win.count) continue;
                if (code >> 14) continue;
                const int j = col - win.first;
                win.dest[Mirrored ? win.count - 1 - j : j] = LoadPixel(c + 2 * i);
            }
            if (!(code >> 14)) c += 2 * n;
        }
        p += header & 0x7FFF;
    }
    if (!Mirrored) AdvanceWavePhase();
}

struct Put {
    int slot = 0;
    uint32_t mode = 0;
    bool rle = false, eight = false;
    int pw = 0, ph = 0, x = 0, y = 0, w = 0, h = 0;
    int clip[4] = {0, 0, W, H};
    ref::Effects fx;
    uint32_t solid = 0;
    std::string Describe() const
    {
        std::ostringstream o;
        o << "slot " << slot << " mode 0x" << std::hex << mode << std::dec << (rle ? " rle" : " raw")
          << (eight ? " 8-bit" : "") << " pic " << pw << "x" << ph << " put (" << x << "," << y << ") " << w << "x" << h
          << " clip " << clip[0] << "," << clip[1] << "-" << clip[2] << "," << clip[3] << " alpha " << fx.alpha
          << " rgb " << fx.r << "," << fx.g << "," << fx.b << " wave " << fx.waveAmp << "/" << fx.wavePhase;
        return o.str();
    }
};

// Runs `iterations` random puts drawn from `slots`; returns the number compared
// and counts in *changed the puts that changed the frame.
// The frame is bound already (its table may hold test blitters).
int RunDifferential(ref::GuardedFrame& frame, int layout, uint32_t seed, int iterations, const std::vector<int>& slots,
                    int* changed)
{
    *changed = 0;
    frame.FillRandom(seed);
    ref::Frame expect = frame.Snapshot();
    datakit::Rng rng(seed);
    std::vector<uint16_t> palette(256);
    for (auto& c : palette) c = (uint16_t)(rng.Next() & 0x7FFF);
    ConvertPixels(palette.data(), 256);
    int compared = 0;

    for (int it = 0; it < iterations; ++it) {
        Put p;
        p.slot = slots[rng.Below((int)slots.size())];
        p.rle = p.slot < 64;
        p.mode = (uint32_t)(p.rle ? p.slot : p.slot - 64);
        p.eight = p.rle ? rng.Below(20) == 0 : rng.Below(4) == 0;
        p.pw = rng.Range(1, 48);
        p.ph = rng.Range(1, 48);
        p.w = p.pw;
        p.h = p.ph;
        if (p.rle && rng.Below(8) == 0) {
            p.w = std::max(1, p.pw + rng.Range(-3, 3));
            p.h = std::max(1, p.ph + rng.Range(-3, 3));
        }
        if (rng.Below(5)) {   // mostly overlapping the frame, now and then anywhere near it
            p.x = rng.Range(-p.w + 1, W - 1);
            p.y = rng.Range(-p.h + 1, H - 1);
        } else {
            p.x = rng.Range(-60, W + 8);
            p.y = rng.Range(-60, H + 8);
        }
        if (rng.Below(2)) {
            p.clip[0] = rng.Range(-10, W);
            p.clip[1] = rng.Range(-10, H);
            p.clip[2] = rng.Range(p.clip[0] - 3, W + 10);
            p.clip[3] = rng.Range(p.clip[1] - 3, H + 10);
        }
        const int alphas[] = {-1, 0, 16, 40};
        p.fx.alpha = rng.Below(10) == 0 ? alphas[rng.Below(4)] : rng.Range(1, 15);
        if (rng.Below(3)) {
            p.fx.r = rng.Range(-40, 40);
            p.fx.g = rng.Range(-40, 40);
            p.fx.b = rng.Range(-40, 40);
        }
        p.fx.waveAmp = rng.Below(5) < 2 ? 0 : rng.Range(1, 15);
        p.fx.wavePhase = 4 * rng.Range(0, 32);
        p.solid = MakeColor(rng.Below(32), rng.Below(32), rng.Below(32));

        // A slot the gate turns into a copy must be in the kernel's table too.
        unsigned eff = p.slot;
        if ((p.mode & 0xFFFC) == PUT_ALPHA && p.fx.alpha > 15) eff = (p.rle ? 0u : 64u) + (p.slot & 3u);
        if (ref::SlotHasBlitter(eff) && !BlitTable[eff]) p.fx.alpha = 8;

        // The picture, in the form each side takes.
        datakit::PictureMix mix;
        mix.keyPercent = rng.Range(0, 50);
        mix.altPercent = rng.Range(0, 25);
        mix.maxRun = rng.Range(1, 20);
        datakit::Picture pic = datakit::RandomPicture(rng.Next(), p.pw, p.ph, p.eight ? 8 : 16, mix);
        ref::RefPicture rp = ref::FromStored(pic, p.rle);
        std::vector<uint8_t> bytes;
        if (p.rle) {
            bytes = datakit::EncodePicture(pic);
            if (!p.eight) ConvertRle16(bytes.data(), nullptr, nullptr, nullptr);
        } else if (p.eight) {
            bytes = pic.RawBytes();
        } else {
            bytes.resize(rp.px.size() * 2);
            std::memcpy(bytes.data(), rp.px.data(), bytes.size());
        }
        const uint16_t* pal = (!p.rle && p.eight) ? palette.data() : nullptr;

        const ref::Frame last = frame.Snapshot();
        SetClip(p.clip[0], p.clip[1], p.clip[2], p.clip[3]);
        ref::Clip clip{ClipRect.left, ClipRect.top, ClipRect.width, ClipRect.height};
        PutSource = bytes.data();
        PutPalette = pal;
        AlphaLevel = p.fx.alpha;
        RgbOffset = RgbOffsets{p.fx.r, p.fx.g, p.fx.b};
        WaveAmplitude = p.fx.waveAmp;
        WavePhase = p.fx.wavePhase;
        uint32_t solidWord = p.solid;
        PicPut(p.x, p.y, p.w, p.h, p.mode, (uintptr_t)&solidWord);
        ref::RefPicPut(expect, clip, rp, pal, p.x, p.y, p.w, p.h, p.mode, p.solid, p.fx);
        PutPalette = nullptr;
        (void)0;

        const ref::Frame got = frame.Snapshot();
        if (got.px != last.px) ++*changed;
        for (size_t i = 0; i < got.px.size(); ++i) {
            if (got.px[i] != expect.px[i]) {
                ADD_FAILURE() << "layout " << layout << " iteration " << it << ": " << p.Describe() << "\n pixel ("
                              << i % W << "," << i / W << ") got 0x" << std::hex << got.px[i] << " want 0x"
                              << expect.px[i];
                return compared;
            }
        }
        const std::string damage = frame.GuardDamage();
        if (!damage.empty()) {
            ADD_FAILURE() << "guard written at " << damage << ": " << p.Describe();
            return compared;
        }
        if (AlphaLevel != p.fx.alpha || RgbOffset.r != p.fx.r || RgbOffset.g != p.fx.g || RgbOffset.b != p.fx.b ||
            WavePhase != p.fx.wavePhase || WaveAmplitude != p.fx.waveAmp) {
            ADD_FAILURE() << "effect values after the put: alpha " << AlphaLevel << " phase " << WavePhase << " (want "
                          << p.fx.wavePhase << "): " << p.Describe();
            return compared;
        }
        ++compared;
        // Now and then start again from fresh frame contents.
        if (rng.Below(64) == 0) {
            frame.FillRandom(rng.Next());
            expect = frame.Snapshot();
        }
    }
    SetClip(0, 0, W, H);
    WaveAmplitude = 0;
    WavePhase = 0;
    return compared;
}

class Differential : public ::testing::TestWithParam<int> {};

// Every slot of the real table that is filled, plus empty ones (drawing nothing).
TEST_P(Differential, FilledSlotsMatchTheReference)
{
    const int layout = GetParam();
    ref::GuardedFrame frame(W, H, 20);
    ASSERT_EQ(frame.Bind(layout), 1);
    std::vector<int> slots;
    int filled = 0;
    for (int s = 0; s < 128; ++s) {
        if (BlitTable[s]) {
            slots.push_back(s);
            ++filled;
        }
    }
    for (int s : {6, 7, 8, 12, 29, 46, 66, 67, 70, 73, 85, 100}) slots.push_back(s);
    int changed = 0;
    const int n = RunDifferential(frame, layout, 1234 + layout, 4000, slots, &changed);
    EXPECT_EQ(n, 4000);
    EXPECT_GT(changed, 1100);   // a good share of the random puts do draw something
    RecordProperty("filled_slots", filled);
    std::printf("layout %d: %d filled slots below 128 compared, %d of %d puts drew\n", layout, filled, changed, n);
}

// The window and wave helpers through a contract-only blitter in slots 0-3:
// flips, mirrors, clips and waves that push rows off both frame edges.
TEST_P(Differential, WindowAndWaveHelpersMatchTheReference)
{
    const int layout = GetParam();
    ref::GuardedFrame frame(W, H, 20);
    ASSERT_EQ(frame.Bind(layout), 1);
    BlitFunc saved[4];
    std::memcpy(saved, BlitTable, sizeof saved);
    BlitTable[0] = BlitTable[2] = ContractRleCopy<false>;
    BlitTable[1] = BlitTable[3] = ContractRleCopy<true>;
    int changed = 0;
    const int n = RunDifferential(frame, layout, 99 + layout, 4000, {0, 1, 2, 3, 64, 65, 68, 69}, &changed);
    EXPECT_EQ(n, 4000);
    EXPECT_GT(changed, 1500);
    std::memcpy(BlitTable, saved, sizeof saved);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Differential, ::testing::Values(555, 565),
                         [](const auto& info) { return "L" + std::to_string(info.param); });

}   // namespace
