// The engine started over a test install folder, the party's heroes on the
// map, and key presses fed through the keyboard device
// one engine frame down, one frame up (a leave can end the scene in the
// first: the scene ends in the frame whose idle hook asked for it).
#pragma once
#include "../geengine/engine_fixture.h"
#include "ge/DataFile.h"
#include "ge/GeHooks.h"
#include "map/RoleSlots.h"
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
    void SetUp() override
    {
        Engine::SetUp();
        InputResetState();
        ASSERT_EQ(DInput.Init(nullptr, nullptr), 0);
        std::memset(&TalkContext, 0xFF, sizeof TalkContext);
        // 7799 waits, so the refused save stays the current script.
        WriteStandardScripts({geengine::Script(7799).Cmd(0x2051, 0, {1000})});
        WriteHeroes();
        Start();
        MainMenuPage = PAGE_CLOSED;
        FightMenuPage = -1;
        FightMenuCursor = 0;
        MenuPointers = {nullptr, nullptr, nullptr, -1};
        std::memset(RoleSlots, 0, sizeof(RoleSlot) * kPartyRoles);
        RoleCount = 0;
    }
    void TearDown() override
    {
        FreeMenuSkillList();
        MenuPointers = {nullptr, nullptr, nullptr, -1};
        FightMenuPage = -1;
        FightMenuCursor = 0;
        DeveloperCodeUsed = 0;
        InputResetState();
        DInput.Release();
        Engine::TearDown();
        std::memset(RoleSlots, 0, sizeof(RoleSlot) * kPartyRoles);
        RoleCount = 0;
    }
    static constexpr int kPartyRoles = 24;
    // The heroes walk with the company on the map, so the scene switch
    // places them in the party.
    // The fighter records of heroes 2000..2005 and the stand-in 2009
    // ("ghero.dat"): an actor is placed only from its record. No attributes:
    // the pages show zeros.
    void WriteHeroes()
    {
        datakit::GeDataFile f;
        for (int id : {2000, 2001, 2002, 2003, 2004, 2005, 2009}) {
            datakit::GeRecordWriter r(datakit::kGeHeadObject, (uint32_t)id);
            r.Text(0xF000, 2, "Hero");
            f.records.push_back(r);
        }
        ASSERT_TRUE(datakit::WriteGeDataFile(dir + "ghero.dat", f));
    }
    void Party(std::initializer_list<int> ids)
    {
        for (int id : ids) {
            const int slot = id - 2000 + 1;
            ASSERT_TRUE(slot >= 1 && slot < kPartyRoles);
            RoleSlots[slot].guid = (uint16_t)slot;
            RoleSlots[slot].flags = 0x80u;
            if (RoleCount <= slot) RoleCount = slot + 1;
        }
    }
    void Open(int code)
    {
        SwitchScene(code);
        ASSERT_EQ(GeMode, 2);
    }
    // One engine frame with the key down, one with it up.
    void Press(int dik)
    {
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
    // Something on each list page: a sword, a herb and a skill per member,
    // so the pages stay open instead of reporting an empty list.
    static void StockLists()
    {
        AddItem(3301, 0);
        AddItem(3601, 0);
        for (int i = 0; i < PartyCount(); ++i) AddProperty(PartyMember(i), PROP_GROUP_FIGHTER, ATTR_SKILL, 6151, 1);
    }
    static bool Hidden(int id)
    {
        GeObject* o = FindGeObject(0, id);
        return !o || ObjFlag(o, OBJ_HIDDEN);
    }
    static const char* LabelText(int id)
    {
        DrawLabel* l = GetLabelData(FindGeObject(0, id));
        return l && l->text ? l->text : "";
    }
};

}   // namespace menutest
