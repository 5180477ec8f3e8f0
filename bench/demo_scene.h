// The scene set-up of the frame suites: the demo install folder that datakit
// writes, in a temporary folder of its own (removed with the scene), the
// engine's folders pointed at it and its message boxes answered at once; the
// map suites' raw frame or the GE suites' back surface; and each suite's one
// scene, built on first use.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datakit/demo.h"
#include "graphics/GrpFont.h"
#include "graphics/PixelFormat.h"
#include "graphics/SGRleSys.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "graphics/qhv.h"
#include "map/SaveDatas.h"
#include "platform/display.h"
#include "platform/win.h"
#include "shell/DDraw.h"
#include "shell/Registry.h"
#include "shell/miscdraw.h"

namespace demo_scene {

inline int QuietBox(const char*, const char*, UINT) { return IDOK; }

struct Install {
    std::string path;

    // The demo with `options` in a new /tmp/bench-<tag>-XXXXXX; false when a step fails.
    bool Write(const char* tag, const datakit::DemoOptions& options = datakit::DemoOptions{})
    {
        char tmpl[64];
        std::snprintf(tmpl, sizeof tmpl, "/tmp/bench-%s-XXXXXX", tag);
        const char* p = mkdtemp(tmpl);
        if (!p) return false;
        path = p;
        if (!datakit::WriteDemo(path, options)) return false;
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s/", path.c_str());
        SetSpriteFolder(path.c_str());
        SetActFolder(InstallRoot);
        SetMessageBoxHook(QuietBox);
        return true;
    }
    ~Install()
    {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// The map suites: a 640 x 480 5-6-5 frame of their own as the kernel's
// frame, the packs, the keys, the databases and a new game's data.
struct MapFrame {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(640 * 480);

    void Open()
    {
        DrawKernelInitRaw(pixels.data(), 640, 480, 1280, LAYOUT_565);
        OpenSpritePacks();
        SetDefaultKeys();
        OpenDataBases();
        StartGameData(1);
    }
};

// The GE suites: a 640 x 480 5-6-5 back surface as the kernel's frame, the
// packs, the run-length system and the medium font. The scene frees its
// objects before the surface goes.
struct GeScreen {
    Surface* back = nullptr;

    bool Open()
    {
        SetDisplayPixelLayout(565);
        back = Surface::Create(640, 480);
        if (!back) return false;
        BackSurface = back;
        if (!DrawKernelInit(back)) return false;
        FramePixels = back->Pixels();
        OpenSpritePacks();
        InitRleSys();
        CreateTextFonts(&FontMedium, 640, 480, 16, "細明體");
        return true;
    }
    // The back surface's pixels that are not black.
    int LitPixels() const
    {
        int lit = 0;
        for (int i = 0; i < 640 * 480; ++i) lit += back->Pixels()[i] != 0;
        return lit;
    }
    ~GeScreen()
    {
        BackSurface = nullptr;
        FramePixels = nullptr;
        if (back) back->Release();
    }
};

// The suite's one scene, built on first use; null, and the run skipped with
// `why`, when it did not come up.
template <class Scene>
Scene* SceneOrSkip(benchmark::State& state, const char* why)
{
    static Scene scene;
    if (!scene.ok) {
        state.SkipWithError(why);
        return nullptr;
    }
    return &scene;
}

}   // namespace demo_scene
