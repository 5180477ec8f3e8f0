// The run-length and blend blitters against the plain per-pixel reference:
// random pictures (both key kinds, short and long runs, now and then an 8-bit
// one), positions partly off the clip, random clips, every mode of these
// slots, alpha levels, channel offsets and waves, in all four layouts. Each put
// must give the reference's frame and effect values and leave the guard band
// around the frame untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datakit/picture.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_blit.h"
#include "graphics/reference.h"

namespace {

// Modes whose slots these blitters fill; the raw members are 64 + mode.
const uint32_t kRleModes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15, 0x16, 0x17,
                              0x1C, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D};
const uint32_t kRawModes[] = {0x08, 0x14};

std::string FirstDifference(const ref::Frame& got, const ref::Frame& want)
{
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x) {
            const size_t i = (size_t)y * got.width + x;
            if (got.px[i] != want.px[i]) {
                char buf[96];
                snprintf(buf, sizeof buf, "(%d,%d) got %04X want %04X", x, y, got.px[i], want.px[i]);
                return buf;
            }
        }
    return "";
}

struct Scenario {
    int frameW, frameH;
    int maxPic;   // largest picture side
    int maxRun;   // longest stretch of one kind in the pictures
    int puts;
};

void RunScenario(int layout, uint32_t seed, const Scenario& sc)
{
    ref::GuardedFrame gf(sc.frameW, sc.frameH, 24);
    ASSERT_EQ(gf.Bind(layout), 1);
    datakit::Rng rng(seed);
    int changed = 0;
    for (int it = 0; it < sc.puts; ++it) {
        SCOPED_TRACE("layout " + std::to_string(layout) + " put " + std::to_string(it));
        const bool raw = rng.Below(8) == 0;
        const uint32_t mode = raw ? kRawModes[rng.Below(2)] : kRleModes[rng.Below((int)std::size(kRleModes))];
        const int pw = rng.Range(1, sc.maxPic), ph = rng.Range(1, sc.maxPic);
        const bool eightBit = !raw && rng.Below(20) == 0;
        datakit::PictureMix mix;
        mix.keyPercent = rng.Range(0, 50);
        mix.altPercent = rng.Range(0, 30);
        mix.maxRun = rng.Range(1, sc.maxRun);
        const datakit::Picture pic = datakit::RandomPicture(rng.Next(), pw, ph, eightBit ? 8 : 16, mix);
        const ref::RefPicture refPic = ref::FromStored(pic, !raw);

        // The picture as the engine holds it: validated, converted to the layout.
        std::vector<uint8_t> bytes;
        if (raw) {
            bytes.resize(refPic.px.size() * 2);
            std::memcpy(bytes.data(), refPic.px.data(), bytes.size());
        } else {
            bytes = datakit::EncodePicture(pic);
            ASSERT_FALSE(bytes.empty());
            ASSERT_EQ(ValidateRleSized(bytes.data(), bytes.size(), pw, ph), bytes.size());
            if (!eightBit) {
                ASSERT_EQ(ConvertRle16(bytes.data(), nullptr, nullptr, nullptr), 1);
            }
        }

        // The put's size is the picture's; run-length puts now and then pass a
        // size that disagrees with the picture.
        int w = pw, h = ph;
        if (!raw && rng.Below(10) == 0) {
            w = std::max(1, pw + rng.Range(-3, 3));
            h = std::max(1, ph + rng.Range(-3, 3));
        }
        if (rng.Below(4) == 0) {
            SetClip(0, 0, sc.frameW, sc.frameH);
        } else {
            const int x0 = rng.Range(-4, sc.frameW - 1), y0 = rng.Range(-4, sc.frameH - 1);
            SetClip(x0, y0, rng.Range(x0 + 1, sc.frameW + 4), rng.Range(y0 + 1, sc.frameH + 4));
        }
        // Mostly overlapping the clip (often cut by it), sometimes anywhere.
        int x, y;
        if (rng.Below(8) == 0) {
            x = rng.Range(-w - 4, sc.frameW + 4);
            y = rng.Range(-h - 4, sc.frameH + 4);
        } else {
            x = rng.Range(ClipRect.left - w + 1, ClipRect.left + ClipRect.width - 1);
            y = rng.Range(ClipRect.top - h + 1, ClipRect.top + ClipRect.height - 1);
        }

        ref::Effects fx;
        const int alphaPick = rng.Below(20);
        fx.alpha = alphaPick == 0 ? 0 : alphaPick == 1 ? rng.Range(16, 20) : rng.Range(1, 15);
        if (rng.Below(3) != 0) {
            fx.r = rng.Range(-40, 40);
            fx.g = rng.Range(-40, 40);
            fx.b = rng.Range(-40, 40);
        }
        const int wavePick = rng.Below(10);
        fx.waveAmp = wavePick < 4 ? 0 : wavePick == 4 ? rng.Range(-3, 20) : rng.Range(1, 15);
        fx.wavePhase = 4 * rng.Range(0, 32);
        const uint32_t solid = MakeColor(rng.Below(32), rng.Below(32), rng.Below(32));

        gf.FillRandom(rng.Next());
        ref::Frame want = gf.Snapshot();
        const ref::Frame before = want;
        const ref::Clip clip{ClipRect.left, ClipRect.top, ClipRect.width, ClipRect.height};

        PutSource = bytes.data();
        PutPalette = nullptr;
        AlphaLevel = fx.alpha;
        RgbOffset = RgbOffsets{fx.r, fx.g, fx.b};
        WaveAmplitude = fx.waveAmp;
        WavePhase = fx.wavePhase;
        ref::RefPicPut(want, clip, refPic, nullptr, x, y, w, h, mode, solid, fx);
        PicPut(x, y, w, h, mode, reinterpret_cast<uintptr_t>(&solid));

        const ref::Frame got = gf.Snapshot();
        changed += FirstDifference(got, before) != "";
        ASSERT_EQ(FirstDifference(got, want), "")
            << "mode " << std::hex << mode << std::dec << " pic " << pw << "x" << ph << " put " << w << "x" << h
            << " at " << x << "," << y << " clip " << clip.left << "," << clip.top << " " << clip.width << "x"
            << clip.height << " alpha " << AlphaLevel << " wave " << fx.waveAmp;
        ASSERT_EQ(gf.GuardDamage(), "");
        EXPECT_EQ(AlphaLevel, fx.alpha);
        EXPECT_EQ(RgbOffset.r, fx.r);
        EXPECT_EQ(RgbOffset.g, fx.g);
        EXPECT_EQ(RgbOffset.b, fx.b);
        ASSERT_EQ(WavePhase, fx.wavePhase) << "mode " << std::hex << mode;
    }
    WaveAmplitude = 0;
    WavePhase = 0;
    // The cases must mostly draw, or they prove little.
    EXPECT_GT(changed, sc.puts / 2);
}

// The table entries these files own, after a bind.
TEST(BlendSlots, InstalledWhereTheTableSaysAndNowhereElse)
{
    ref::GuardedFrame gf(16, 16, 4);
    ASSERT_EQ(gf.Bind(LAYOUT_565), 1);
    // clang-format off
    const std::pair<int, BlitFunc> want[] = {
        {0, PutRle},         {2, PutRle},           {1, PutRleMirror},       {3, PutRleMirror},
        {4, PutRleAdd},      {5, PutRleAddMirror},  {16, PutRleDstTint},     {17, PutRleDstTintMirror},
        {20, PutRleAlpha},   {22, PutRleAlpha},     {21, PutRleAlphaMirror}, {23, PutRleAlphaMirror},
        {28, PutRleFade},    {36, PutRleSolid},     {38, PutRleSolid},       {37, PutRleSolidMirror},
        {39, PutRleSolidMirror}, {40, PutRleDstGrey}, {42, PutRleDstGrey},   {41, PutRleDstGreyMirror},
        {43, PutRleDstGreyMirror}, {44, PutRleSub}, {45, PutRleSubMirror},   {72, PutRawFade},
        {84, PutRawAlpha},
    };
    // clang-format on
    for (const auto& [slot, f] : want) EXPECT_EQ(BlitTable[slot], f) << "slot " << slot;
    for (int slot : {6, 7, 8, 18, 19, 24, 29, 30, 31, 46, 47, 73, 74, 75, 85, 86, 87})
        EXPECT_EQ(BlitTable[slot], nullptr) << "slot " << slot;
}

class BlendDiff : public ::testing::TestWithParam<int> {};

TEST_P(BlendDiff, SmallPicturesShortRuns)
{
    RunScenario(GetParam(), 0x5EED0000u + GetParam(), Scenario{72, 56, 30, 9, 700});
}

// Long literal runs go through the eight-pixel steps, mirrored and not.
TEST_P(BlendDiff, LargePicturesLongRuns)
{
    RunScenario(GetParam(), 0xB16B00B5u ^ GetParam(), Scenario{200, 120, 150, 80, 250});
}

INSTANTIATE_TEST_SUITE_P(Layouts, BlendDiff, ::testing::Values(555, 565, 556, 655));

}   // namespace
