// The map-side save screen driven as the frame runs it: the keyboard state
// set by the test, the map's input step, then the screen.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "graphics/picput.h"
#include "map/KeyCole.h"
#include "map/map.h"
#include "menu/GameExt.h"
#include "menu/menu.h"
#include "platform/win.h"
#include "shell/DInput.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/misc.h"

namespace mapsave {

constexpr int kLeft = 0xCB, kUp = 0xC8, kRight = 0xCD, kDown = 0xD0, kSpace = 0x39, kPageUp = 0xC9, kPageDown = 0xD1,
              kEsc = 0x01;

inline void ReleaseKeys() { std::memset(DInput.KeyState, 0, sizeof DInput.KeyState); }

// One frame as the shell runs it while the screen is open.
inline void ScreenFrame()
{
    FrameTime += 35;
    PollInput();
    if (SaveLoadUiMode) SaveLoadScreen();
}

// Holds the keys for `frames` frames, then lets them go for one frame.
inline void Press(const std::vector<int>& keys, int frames = 1)
{
    for (int k : keys) DInput.KeyState[k] = 0x80;
    for (int i = 0; i < frames; ++i) ScreenFrame();
    ReleaseKeys();
    ScreenFrame();
}

// Opens the screen as the map's developer keys do.
inline void OpenScreen(int page, int load)
{
    SaveScreenPage = page;
    SaveScreenLoad = load;
    SaveLoadUiMode = 3;
    ResetSaveScreen();
}

struct ScreenBase : ::testing::Test {
    std::vector<uint16_t> frame = std::vector<uint16_t>(640 * 480, 0);
    void SetUp() override
    {
        SetClockOverride(true, 1000);
        ReleaseKeys();
        SetDefaultKeys();
        FrameTime = 1000;
        DrawKernelInitRaw(frame.data(), 640, 480, 1280, LAYOUT_565);
        SaveScreenSlot = 0;
        SaveScreenActions = 0;
        FlagCursor = 0;
    }
    void TearDown() override
    {
        ReleaseKeys();
        SaveLoadUiMode = 0;
        ModalUiOpen = 0;
        FreeSlotCards();
        FramePixels = nullptr;
    }
};

}   // namespace mapsave
