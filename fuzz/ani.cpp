// Full-screen animation files: the input is the whole file, opened from the
// "Video" folder of a scratch install and played to its end (or 400 frames)
// into a screen buffer; 8-bit inputs take their palettes from the end.
#include <array>
#include <cstdio>
#include <cstring>

#include "datakit/ani.h"
#include "fuzz_common.h"
#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "map/Ani.h"
#include "platform/win.h"
#include "shell/Registry.h"

static fuzz::Seeds FuzzSeeds()
{
    fuzz::Seeds seeds;
    seeds.push_back(datakit::MakeAniFile(datakit::DemoOpeningAni(3, 8)));
    datakit::AniLayout desc;
    desc.bpp = 8;
    desc.height = 4;
    for (int k = 0; k < 3; ++k) {
        datakit::AniFrame f;
        datakit::AniSegment s;
        s.offset = (uint32_t)k * 1280 + 6;
        s.indexes = {1, 2, 3, (uint8_t)k};
        f.segments.push_back(s);
        desc.frames.push_back(f);
    }
    std::array<uint8_t, 768> pal{};
    pal[3] = 255;
    desc.palettes = {pal, pal};
    desc.paletteStarts = {0, 2};
    seeds.push_back(datakit::MakeAniFile(desc));
    return seeds;
}
FUZZ_SEEDS_INIT(FuzzSeeds)

static int NoBox(const char*, const char*, UINT) { return IDOK; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint16_t> screen(640 * 480);
    static bool ready = [] {
        std::filesystem::create_directories(fuzz::ScratchDir() + "Video");
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s", fuzz::ScratchDir().c_str());
        SetMessageBoxHook(NoBox);
        return true;
    }();
    (void)ready;
    // A short header waits 250 ms (the unit tests cover it); inputs are padded past it.
    std::vector<uint8_t> file(data, data + size);
    if (file.size() < 36) file.resize(36, 0);
    if (!fuzz::PutFile(fuzz::ScratchDir() + "Video/f.ani", file.data(), file.size())) return 0;
    DrawKernelInitRaw(screen.data(), 640, 480, 1280, LAYOUT_565);
    if (AniOpen("f.ani", file[0] & 3)) {
        for (int i = 0; i < 400 && AniActive; ++i) AniFrameStep();
        // A jump back to frame 1 reads one record again.
        if (AniActive) {
            AniCounter = 1;
            SeekAniFrame();
            DrawAniFrame();
        }
    }
    AniClose();
    return 0;
}
