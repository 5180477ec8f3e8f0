// The engine started over a test install folder with a party of kind-3
// heroes in the party list, and key presses fed through the keyboard device
// one engine frame down, one frame up (a leave can end the scene in the
// first: the scene ends in the frame whose idle hook asked for it).
#pragma once
#include "../geengine/engine_fixture.h"
#include "ge/DataFile.h"
#include "ge/GeHooks.h"
#include "menu/GeMainMenu.h"
#include "platform/input.h"
#include "shell/DInput.h"
#include "talk/talk.h"

namespace menutest {

constexpr int kLeft = 0xCB, kUp = 0xC8, kRight = 0xCD, kDown = 0xD0, kConfirm = 0x1C, kCancel = 0x01;
constexpr int kLetterS = 0x1F;

class Menu : public geengine::Engine {
protected:
    int lastResult = 1;
    void SetUp() override {
        Engine::SetUp();
        InputResetState();
        ASSERT_EQ(DInput.Init(nullptr, nullptr), 0);
        std::memset(&TalkContext, 0xFF, sizeof TalkContext);
        // 7799 waits, so the refused save stays the current script.
        WriteStandardScripts({geengine::Script(7799).Cmd(0x2051, 0, {1000})});
        Start();
        MainMenuPage = PAGE_CLOSED;
        FightMenuPage = -1;
        FightMenuCursor = 0;
        MenuPointers = {nullptr, nullptr, nullptr, -1};
    }
    void TearDown() override {
        // The party list holds the heroes without owning them.
        if (EngineWords.partyList) {
            EngineWords.partyList->ClearDetach();
            delete EngineWords.partyList;
            EngineWords.partyList = nullptr;
        }
        MenuPointers = {nullptr, nullptr, nullptr, -1};
        FightMenuPage = -1;
        FightMenuCursor = 0;
        DeveloperCodeUsed = 0;
        InputResetState();
        DInput.Release();
        Engine::TearDown();
    }
    void Party(std::initializer_list<int> ids) {
        if (!EngineWords.partyList) EngineWords.partyList = new RecordList;
        for (int id : ids) {
            GeObject* o = CreateSpriteObject(3, id, 0, 0, 0, 0);
            ASSERT_NE(o, nullptr);
            RecordNode* n = RecordList::NewNode(0);
            ASSERT_NE(n, nullptr);
            n->record = o;
            n->size = sizeof(GeObject);
            EngineWords.partyList->Insert(n, RECORD_LAST);
        }
    }
    void Open(int code) {
        SwitchScene(code);
        ASSERT_EQ(GeMode, 2);
    }
    // One engine frame with the key down, one with it up.
    void Press(int dik) {
        InputFeedKey(dik, true);
        lastResult = UpdateEngine();
        InputFeedKey(dik, false);
        if (GeMode != 0) {
            lastResult = UpdateEngine();
        } else {
            DInput.ReadKeyboard();   // the map side polls the release
            PollInputActions();
        }
    }
    static bool Hidden(int id) {
        GeObject* o = FindGeObject(0, id);
        return !o || ObjFlag(o, OBJ_HIDDEN);
    }
    static const char* LabelText(int id) {
        DrawLabel* l = GetLabelData(FindGeObject(0, id));
        return l && l->text ? l->text : "";
    }
};

}  // namespace menutest
