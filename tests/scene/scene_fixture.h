// Shared pieces of the scene tests: a 640 x 480 frame between guard bands, a
// temporary install folder and the recorded message boxes.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <stdlib.h>
#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "map_boxes.h"
#include "platform/win.h"
#include "shell/Registry.h"
#include "temp_folder.h"

// The kernel draws into the middle of a buffer; the bands before and after hold a pattern.
struct GuardedScreen {
    static constexpr size_t kGuard = 4096;
    std::vector<uint16_t> buffer;
    explicit GuardedScreen(uint16_t fill = 0) : buffer(640 * 480 + 2 * kGuard, 0xA5A5)
    {
        Fill(fill);
        DrawKernelInitRaw(Pixels(), 640, 480, 1280, LAYOUT_555);
    }
    uint16_t* Pixels() { return buffer.data() + kGuard; }
    uint16_t& At(int x, int y) { return Pixels()[(size_t)y * 640 + x]; }
    void Fill(uint16_t v) { std::fill(buffer.begin() + kGuard, buffer.end() - kGuard, v); }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
            if (buffer[i] != 0xA5A5 || buffer[buffer.size() - 1 - i] != 0xA5A5) return false;
        return true;
    }
    int CountNot(uint16_t v)
    {
        int n = 0;
        for (size_t i = 0; i < 640 * 480; ++i) n += Pixels()[i] != v;
        return n;
    }
};

inline uint16_t Rgb555(int r, int g, int b) { return (uint16_t)(r << 10 | g << 5 | b); }

// A temporary install folder with a "Video" folder; InstallRoot points at it.
struct TempInstall {
    std::string root;
    TempInstall()
    {
        const std::string dir = MakeTempDir("scene-");
        EXPECT_FALSE(dir.empty()) << "no temporary folder";
        if (!dir.empty()) root = dir + "/";
        if (!root.empty()) std::filesystem::create_directories(root + "Video");
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s", root.c_str());
        SetMessageBoxHook(RecordMapBox);
        MapBoxes().clear();
    }
    ~TempInstall()
    {
        SetMessageBoxHook(nullptr);
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};
