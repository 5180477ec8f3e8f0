// The plain run-length copies (forwards and mirrored) on each of their code
// paths, the portable one and, where the CPU has it, the masked-vector one, against
// the per-pixel reference: whole rows (their own walk), rows cut by the clip,
// waves, a put size that disagrees with the picture, runs from 1 pixel to
// well past the 16-pixel steps, pictures whose runs end at the very
// end of their buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datakit/picture.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_blit.h"
#include "graphics/reference.h"

namespace {

struct PathGuard {
    bool saved = RleWideCopies;
    explicit PathGuard(bool wide) { RleWideCopies = wide; }
    ~PathGuard() { RleWideCopies = saved; }
};

int Differences(const ref::Frame& a, const ref::Frame& b)
{
    int n = 0;
    for (size_t i = 0; i < a.px.size(); ++i) n += a.px[i] != b.px[i];
    return n;
}

class RleCopyPaths : public ::testing::TestWithParam<bool> {};

TEST_P(RleCopyPaths, MatchTheReference)
{
    const bool wide = GetParam();
    if (wide && !RleWideCopies) GTEST_SKIP() << "no masked-vector copies on this CPU";
    PathGuard path(wide);
    const int fw = 160, fh = 100;
    ref::GuardedFrame gf(fw, fh, 40);
    ASSERT_EQ(gf.Bind(LAYOUT_565), 1);
    datakit::Rng rng(wide ? 0xC0FFEEu : 0xFACADEu);
    int drawn = 0, whole = 0;
    for (int it = 0; it < 400; ++it) {
        SCOPED_TRACE("put " + std::to_string(it));
        const uint32_t mode = (uint32_t)rng.Below(4);   // copy, mirror, flipped, both
        const int pw = rng.Range(1, 150), ph = rng.Range(1, 40);
        datakit::PictureMix mix;
        mix.keyPercent = rng.Range(0, 50);
        mix.altPercent = rng.Range(0, 30);
        mix.maxRun = rng.Range(1, 160);
        const datakit::Picture pic = datakit::RandomPicture(rng.Next(), pw, ph, 16, mix);
        const ref::RefPicture refPic = ref::FromStored(pic, true);
        // An exactly sized copy: a masked step must not need bytes past the end.
        std::vector<uint8_t> bytes = datakit::EncodePicture(pic);
        ASSERT_EQ(ValidateRleSized(bytes.data(), bytes.size(), pw, ph), bytes.size());
        ASSERT_EQ(ConvertRle16(bytes.data(), nullptr, nullptr, nullptr), 1);
        const auto stored = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(stored.get(), bytes.data(), bytes.size());

        int w = pw, h = ph;
        if (rng.Below(8) == 0) {
            w = std::max(1, pw + rng.Range(-3, 3));
            h = std::max(1, ph + rng.Range(-3, 3));
        }
        int x, y;
        const bool inside = rng.Below(3) != 0 && w <= fw && h <= fh;
        if (inside) {
            SetClip(0, 0, fw, fh);
            x = rng.Range(0, fw - w);
            y = rng.Range(0, fh - h);
            whole += w >= pw;
        } else {
            const int x0 = rng.Range(0, fw - 1), y0 = rng.Range(0, fh - 1);
            SetClip(x0, y0, rng.Range(x0 + 1, fw), rng.Range(y0 + 1, fh));
            x = rng.Range(ClipRect.left - w + 1, ClipRect.left + ClipRect.width - 1);
            y = rng.Range(ClipRect.top - h + 1, ClipRect.top + ClipRect.height - 1);
        }
        ref::Effects fx;
        fx.waveAmp = rng.Below(6) == 0 ? rng.Range(1, 15) : 0;
        fx.wavePhase = 4 * rng.Range(0, 32);

        gf.FillRandom(rng.Next());
        ref::Frame want = gf.Snapshot();
        const ref::Frame before = want;
        const ref::Clip clip{ClipRect.left, ClipRect.top, ClipRect.width, ClipRect.height};
        PutSource = stored.get();
        PutPalette = nullptr;
        WaveAmplitude = fx.waveAmp;
        WavePhase = fx.wavePhase;
        ref::RefPicPut(want, clip, refPic, nullptr, x, y, w, h, mode, 0, fx);
        PicPut(x, y, w, h, mode, 0);
        const ref::Frame got = gf.Snapshot();
        drawn += Differences(got, before) > 0;
        ASSERT_EQ(Differences(got, want), 0) << "mode " << mode << " pic " << pw << "x" << ph << " put " << w << "x"
                                             << h << " at " << x << "," << y << " wave " << fx.waveAmp;
        ASSERT_EQ(gf.GuardDamage(), "");
        ASSERT_EQ(WavePhase, fx.wavePhase);
    }
    WaveAmplitude = 0;
    WavePhase = 0;
    EXPECT_GT(drawn, 300);
    EXPECT_GT(whole, 150);
}

INSTANTIATE_TEST_SUITE_P(Paths, RleCopyPaths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Wide") : std::string("Portable"); });

}   // namespace
