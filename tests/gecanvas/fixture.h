// Shared pieces of the canvas, text and draw-object tests: a 5-5-5 frame
// surface bound to the drawing kernel, act packs written at test time, test
// pictures served as the map pictures (sprite id 0xFFFF), a recording message
// box and small goldens (a hash, with a PNG written only on failure).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "datakit/act.h"
#include "ge/DataFile.h"
#include "ge/SGCanvas.h"
#include "ge/ge.h"
#include "graphics/GrpFont.h"
#include "graphics/PixelFormat.h"
#include "graphics/SGRleSys.h"
#include "graphics/arle.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "graphics/picput_zoom.h"
#include "platform/display.h"
#include "platform/win.h"
#include "shell/DDraw.h"
#include "shell/memory.h"
#include "temp_folder.h"

namespace gecanvas {

// Stored 5-5-5 colour; the display layout of the tests is 5-5-5 as well.
constexpr uint16_t Rgb(int r, int g, int b) { return (uint16_t)((r << 10) | (g << 5) | b); }

// Map picture n (sprite id 0xFFFF, frame n): an 8 x 6 block of PictureColour(n)
// with a transparent top-left pixel, or what a test put into Pictures.
inline uint16_t PictureColour(int n) { return Rgb((n * 5) & 31, (31 - n * 3) & 31, (n * 11 + 7) & 31); }
inline std::map<int, std::vector<uint16_t>>& Pictures()
{   // raw pixels by number
    static std::map<int, std::vector<uint16_t>> p;
    return p;
}
inline std::map<int, std::pair<int, int>>& PictureSizes()
{
    static std::map<int, std::pair<int, int>> s;
    return s;
}
inline int TestPictureLoader(int number, SpriteFrame* frame)
{
    int w = 8, h = 6;
    std::vector<uint16_t> px;
    auto it = Pictures().find(number);
    if (it != Pictures().end()) {
        px = it->second;
        w = PictureSizes()[number].first;
        h = PictureSizes()[number].second;
    } else {
        px.assign((size_t)w * h, PictureColour(number));
        px[0] = kColorKeyRaw;
    }
    int bytes = 0;
    void* image = EncodeRle(px.data(), &bytes, (unsigned)w, (unsigned)h, 16);
    if (!image) return 0;
    ConvertRle16(image, nullptr, nullptr, nullptr);
    frame->image = static_cast<RleSprite*>(image);
    frame->imageBytes = (uint32_t)bytes;
    frame->width = (uint16_t)w;
    frame->height = (uint16_t)h;
    return 1;
}

// Recording message box.
inline std::vector<std::string>& Boxes()
{
    static std::vector<std::string> b;
    return b;
}
inline int RecordBox(const char* text, const char* caption, UINT)
{
    Boxes().push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
    return 1;
}

inline uint64_t Hash(const uint16_t* px, size_t n)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) {
        h = (h ^ (px[i] & 0xFF)) * 1099511628211ull;
        h = (h ^ (px[i] >> 8)) * 1099511628211ull;
    }
    return h;
}

// Compares a w x h area at (x0, y0) of a frame of `stride` pixels per row with
// a golden hash; on a mismatch writes name.png (and name-x3.png, three times
// the size, to look at) into the working folder and says where.
inline void ExpectGolden(const uint16_t* frame, int stride, int x0, int y0, int w, int h, uint64_t golden,
                         const char* name)
{
    std::vector<uint16_t> px((size_t)w * h);
    for (int y = 0; y < h; ++y) std::memcpy(&px[(size_t)y * w], frame + (size_t)(y0 + y) * stride + x0, (size_t)w * 2);
    const uint64_t got = Hash(px.data(), px.size());
    if (got == golden) return;
    const std::string path = std::string(name) + ".png";
    for (int scale : {1, 3}) {
        Surface* s = Surface::Create(w * scale, h * scale, FormatOfLayout(555));
        if (!s) continue;
        for (int y = 0; y < h * scale; ++y)
            for (int x = 0; x < w * scale; ++x)
                s->Pixels()[(size_t)y * w * scale + x] = px[(size_t)(y / scale) * w + x / scale];
        WriteSurfacePng(s, scale == 1 ? path.c_str() : (std::string(name) + "-x3.png").c_str());
        s->Release();
    }
    ADD_FAILURE() << name << ": hash 0x" << std::hex << got << " (golden 0x" << golden << "), picture in "
                  << std::filesystem::absolute(path).string();
}

// A 5-5-5 frame surface as BackSurface, bound to the kernel, with act packs
// and the test pictures ready.
class GeFrame : public ::testing::Test {
protected:
    static constexpr int W = 640, H = 480;
    TempFolder dir{"gecanvas-"};
    int32_t liveBefore = 0;
    Surface* back = nullptr;

    void SetUp() override
    {
        liveBefore = MemLiveCount();
        SetDisplayPixelLayout(555);
        back = Surface::Create(W, H);
        ASSERT_NE(back, nullptr);
        BackSurface = back;
        ASSERT_EQ(DrawKernelInit(back), 1);
        FramePixels = back->Pixels();
        Fill(0);
        InitRleSys();
        SetRleWindow(0, 0, W, H);
        SetZoom(0, 0, 1024, 1024);
        AlphaLevel = 0;
        RgbOffset = RgbOffsets{0, 0, 0};
        WaveAmplitude = 0;
        ZoomMask = nullptr;
        PutPalette = nullptr;
        std::memset(&EngineWords, 0, sizeof EngineWords);
        Pictures().clear();
        PictureSizes().clear();
        SetMapPictureLoader(TestPictureLoader);
        Boxes().clear();
        SetMessageBoxHook(RecordBox);
        SetActFolder((dir.path + "/").c_str());
        SelectActLoader(1);
        SetActCacheBudget(1u << 20);
    }
    void TearDown() override
    {
        ReleaseCanvas();
        CloseActPacks();
        SelectActLoader(0);
        SetActFolder("");
        FlushSpriteCache();
        SetMapPictureLoader(nullptr);
        SetMessageBoxHook(nullptr);
        FreeRleScratchBuffer();
        FontLarge.Release();
        FontMedium.Release();
        FontSmall.Release();
        BackSurface = nullptr;
        FramePixels = nullptr;
        if (back) back->Release();
        back = nullptr;
        EXPECT_EQ(MemLiveCount(), liveBefore) << "blocks left behind";
    }
    // Writes act sets (by local id in the first pack) from act scripts.
    void WriteActs(const std::map<int, std::vector<std::string>>& sets)
    {
        std::map<int, std::vector<uint8_t>> packed;
        for (const auto& [id, entries] : sets) {
            std::vector<std::vector<uint16_t>> streams;
            for (const std::string& text : entries) {
                std::string err;
                streams.push_back(datakit::AssembleAct(text, &err));
                ASSERT_TRUE(err.empty()) << err;
            }
            packed[id] = datakit::BuildActSet(streams);
        }
        ASSERT_TRUE(datakit::WriteActPack(dir.File("all_char.act"), packed));
        CloseActPacks();
    }
    void Fill(uint16_t c)
    {
        for (int i = 0; i < W * H; ++i) back->Pixels()[i] = c;
    }
    uint16_t At(int x, int y) const { return back->Pixels()[(size_t)y * W + x]; }
};

}   // namespace gecanvas
