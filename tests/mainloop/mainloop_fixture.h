#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "platform/win.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"

// Runs every test of this binary in a temporary folder ("_memDbg.txt" lands there).
class TempCwd : public ::testing::Environment {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/rovmainXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        setenv("ROVGAME_HEADLESS", "1", 1);
        unsetenv("ROVGAME_FRAMES");
        ReloadHeadlessSettings();
    }
    void TearDown() override
    {
        if (chdir("/") == 0) std::filesystem::remove_all(dir);
    }
    static std::string dir;
};

// The shell's state as WinMain leaves it when the loop starts, over a real
// main window with MainWndProc, on the fixed clock.
class MainLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemStart();
        ResetMainStateForTests();
        ResetMessageQueue();
        memset(StoryFlags, 0, sizeof StoryFlags);
        SetClockOverride(true, 1000);
        ASSERT_NE(CreatePlatformWindow("Quorvane", "ROVGAME", 640, 480, MainWndProc, nullptr), nullptr);
        ASSERT_NE(MainWindow, nullptr);
        WindowActive = 1;
        GameRunning = 1;
        FrameInterval = 35;
        LastFrameTime = 1000 - 35;
    }
    void TearDown() override
    {
        memset(StoryFlags, 0, sizeof StoryFlags);
        if (IsWindow(MainWindow)) DestroyWindow(MainWindow);
        MemStop();
        ResetMessageQueue();
        ResetMainStateForTests();
        SetClockOverride(false, 0);
    }
    // Runs one RunFrame; true when a frame ran.
    bool Frame()
    {
        long before = FramesRun;
        RunFrame();
        return FramesRun != before;
    }
};
