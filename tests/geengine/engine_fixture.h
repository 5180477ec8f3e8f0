// A GE install folder written at test time, the engine started over it with
// the display, sound and devices left out, and a full reset between tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../ge/ge_fixture.h"
#include "datakit/ge.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGCommands.h"
#include "ge/SGObj.h"
#include "ge/ge.h"
#include "graphics/GrpFont.h"
#include "graphics/picput.h"
#include "menu/menu.h"
#include "platform/display.h"
#include "shell/DDraw.h"
#include "shell/InputActions.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"

namespace geengine {

using datakit::GeRecordWriter;

inline GeRecordWriter Script(uint32_t id) { return GeRecordWriter(datakit::kGeHeadScript, id); }

inline std::vector<uint32_t>& Sleeps()
{
    static std::vector<uint32_t> s;
    return s;
}
inline void RecordSleep(uint32_t ms) { Sleeps().push_back(ms); }

inline void ResetEngineState()
{
    if (GeMode != -1) ReleaseEngine(1);
    FreeAllObjects();
    ResetGe();
    std::memset(StoryFlags, 0, sizeof StoryFlags);
    std::memset(MainMenuVars, 0, sizeof MainMenuVars);
    std::memset(SaveSlotBlock, 0, sizeof SaveSlotBlock);
    std::memset(CommandScratch, 0, sizeof CommandScratch);
    MainMenuPage = 0;
    GeActive = 0;
    MenuHotKey = 0;
    FightRequest = -1;
    DeveloperMode = 0;
    EngineFrame = 0;
    PartyMoney = 0;
    FirstStart = 1;
    EngineWords.word[EW_FIGHT_PHASE] = 0;
    SceneHooks = {};
    PreviousMode = 0;
}

class Engine : public ::testing::Test {
protected:
    std::string dir;   // ends with '/'
    int32_t liveBefore = 0;
    Surface* back = nullptr;
    void SetUp() override
    {
        back = Surface::Create(640, 480);
        ASSERT_NE(back, nullptr);
        BackSurface = back;
        ASSERT_EQ(DrawKernelInit(back), 1);
        FramePixels = back->Pixels();
        liveBefore = MemLiveCount();
        char tmpl[] = "/tmp/geengine-XXXXXX";
        const char* p = mkdtemp(tmpl);
        ASSERT_NE(p, nullptr);
        dir = std::string(p) + "/";
        ResetEngineState();
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
        GeErrors().clear();
        GeErrorHook = RecordGeError;
        Sleeps().clear();
        GeSleep = RecordSleep;
    }
    void TearDown() override
    {
        ResetEngineState();
        GeErrorHook = nullptr;
        GeSleep = [](uint32_t) {};
        InstallRoot[0] = 0;
        // The fonts follow the draw target; their caches are theirs to free.
        FontLarge.Release();
        FontMedium.Release();
        FontSmall.Release();
        EXPECT_EQ(MemLiveCount(), liveBefore) << "blocks left behind";
        BackSurface = nullptr;
        FramePixels = nullptr;
        if (back) back->Release();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The scripts as "gfight1.dat" (file 0) in the install folder.
    void WriteScripts(const std::vector<GeRecordWriter>& scripts)
    {
        datakit::GeDataFile f;
        f.records = scripts;
        ASSERT_TRUE(datakit::WriteGeDataFile(dir + "gfight1.dat", f));
    }
    // A set every test shares: the title script, the menu script 58000 and
    // the scripts of the results.
    void WriteStandardScripts(std::vector<GeRecordWriter> more = {})
    {
        std::vector<GeRecordWriter> s;
        s.push_back(Script(77777).Cmd(0x204C, 0, {777, 1}));
        s.push_back(Script(58000).Cmd(0x204C, 0, {500, 1}));
        s.push_back(Script(58123).Cmd(0x204C, 0, {501, 1}));
        s.push_back(Script(2500).Cmd(0x2013, 0, {1000, 1}));                          // victory flag
        s.push_back(Script(2510).Cmd(0x200E, 0, {}));                                 // victory
        s.push_back(Script(2600).Cmd(0x2013, 0, {1001, 1}));                          // defeat
        s.push_back(Script(2601).Cmd(0x2013, 0, {4, 1}).Cmd(0x2013, 0, {1001, 1}));   // defeat, story goes on
        s.push_back(Script(2700).Cmd(0x2013, 0, {1002, 1}));                          // escape
        s.push_back(Script(2800).Cmd(0x2051, 0, {1000}));                             // a long wait
        for (auto& m : more) s.push_back(m);
        WriteScripts(s);
    }
    void Start()
    {
        InitEngine();
        ASSERT_EQ(GeMode, 0);
    }
};

}   // namespace geengine
