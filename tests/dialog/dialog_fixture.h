// Dialogue box fixtures: a 640 x 480 frame, descriptions built by hand, a
// spy on every text run drawn, and frame stepping with the frame clock.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/RoleSlots.h"
#include "map/fixture.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/Dialog.h"
#include "talk/talk.h"

// A DialogDesc: speaker, frame act, then the form's words and the text.
inline std::vector<uint8_t> Desc(int16_t speaker, uint16_t frame, std::vector<uint16_t> words, const std::string& text)
{
    std::vector<uint8_t> d;
    auto word = [&](uint16_t v) {
        d.push_back((uint8_t)v);
        d.push_back((uint8_t)(v >> 8));
    };
    word((uint16_t)speaker);
    word(frame);
    for (uint16_t w : words) word(w);
    d.insert(d.end(), text.begin(), text.end());
    return d;
}

struct TextRun {
    int x, y, colour, outline;
    std::string text;
    int style;
};

struct DialogFixture : ::testing::Test {
    std::vector<uint16_t> frame = std::vector<uint16_t>(640 * 480, 0);
    std::vector<TextRun> runs;   // of the last frame

    static void Record(int x, int y, int colour, int outline, const char* text, int style, void* user)
    {
        static_cast<DialogFixture*>(user)->runs.push_back({x, y, colour, outline, text, style});
    }

    void SetUp() override
    {
        DrawKernelInitRaw(frame.data(), 640, 480, 1280, LAYOUT_565);
        SetMessageBoxHook(RecordMapBox);
        MapBoxes().clear();
        SetMarkupTextSpy(Record, this);
        FreeDialogList();
        FreeChoiceZones();
        IdleTalk();
        TalkContext.x = 320;
        TalkContext.y = 240;
        TalkState = 0;
        ChoiceNumber = 0;
        ChoiceZoneCount = 0;
        FastTextMode = 0;
        DialogAdvanceCount = 0;
        TalkInputCountdown = 0;
        std::memset(ButtonState, 0, sizeof ButtonState);
        ViewRect = ViewRectangle{0, 0, 640, 480};
        const int acts[8] = {9005, 9007, 9011, 9009, 9015, 9015, 9015, 9015};
        for (int i = 0; i < 8; ++i) {
            DialogFrameActs[i] = ActRecord{};
            DialogFrameActs[i].act = (uint32_t)acts[i];
        }
        FrameTime = 1000;
    }
    void TearDown() override
    {
        FreeDialogList();
        FreeChoiceZones();
        SetMarkupTextSpy(nullptr, nullptr);
        SetMessageBoxHook(nullptr);
        IdleTalk();
        FramePixels = nullptr;
        FrameTime = 0;
    }

    // A new box set up from a description and added to the list.
    DialogBox* Open(const std::vector<uint8_t>& desc, uint32_t form, uint32_t style = 0, const char* caption = nullptr,
                    int dx = 0, int dy = 0)
    {
        DialogBox* b = (DialogBox*)MEM_ALLOC_ZERO(sizeof(DialogBox));
        b->style = style;
        SetupDialog(b, desc.data(), desc.size(), caption, form, dx, dy);
        AddDialogBox(b);
        return b;
    }

    // One frame: the spy is emptied, the clock moves 35 ms.
    void Frame()
    {
        runs.clear();
        FrameTime += 35;
        DlgMessage();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    // The text drawn in the last frame, runs joined, lines split by '|'.
    std::string Shown() const
    {
        std::string s;
        int line = -1;
        for (const TextRun& r : runs) {
            int l = r.y / kTextLine;
            if (line >= 0 && l != line) s += '|';
            line = l;
            s += r.text;
        }
        return s;
    }
    // A press of the confirm key this frame, as player control counts it.
    void Confirm()
    {
        ButtonState[BTN_CONFIRM].held = 1;
        DialogAdvanceCount = 1;
    }
    void Release() { ButtonState[BTN_CONFIRM].held = 0; }
    // A frame with a confirm press.
    void Press()
    {
        Confirm();
        Frame();
        Release();
    }
    int Boxes() const
    {
        int n = 0;
        for (DialogBox* b = DialogBoxList.next; b; b = b->next) ++n;
        return n;
    }
};

#include <filesystem>
#include "datakit/act.h"
#include "datakit/qhv.h"
#include "graphics/memoryer.h"
#include "graphics/qhv.h"

// A temporary folder with the six sprite and act packs, the system packs
// holding the given blocks and sets (by local id), opened for the engine.
struct SystemPacks {
    std::string dir;
    SystemPacks(const std::map<int, std::vector<uint8_t>>& sprites, const std::map<int, std::vector<uint8_t>>& acts)
    {
        char tmpl[] = "/tmp/dialog-XXXXXX";
        const char* p = mkdtemp(tmpl);
        dir = p ? p : "";
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(
                datakit::WriteQhvPack(dir + "/" + datakit::QhvPackNames[i], i == 3 ? sprites : decltype(sprites){}));
            EXPECT_TRUE(datakit::WriteActPack(dir + "/" + datakit::ActPackNames[i], i == 3 ? acts : decltype(acts){}));
        }
        SetSpriteFolder(dir.c_str());
        SetActFolder((dir + "/").c_str());
        OpenSpritePacks();
    }
    ~SystemPacks()
    {
        CloseActPacks();
        FlushSpriteCache();
        CloseSpritePacks();
        SetActFolder("");
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};
