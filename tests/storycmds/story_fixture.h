// The story commands' fixture: the talk fixture with a GE data folder in the
// same scratch folder, fresh GE objects, party records and main state per
// case, and the frame buffer the name-entry form and the swimming game draw in.
#pragma once
#include "actors/actors_fixture.h"
#include "ge/GeBridge.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/Swimming.h"
#include "menu/menu.h"
#include "scene/scene_fixture.h"
#include "shell/Ime.h"
#include "shell/RootDlg.h"
#include "shell/main.h"
#include "talk/talk_fixture.h"

namespace story {

using actors::Fighter;
using actors::Item;
using actors::Script;

constexpr int kRestedFlag = 701;   // set by the rest script 8001 of the fixture

inline uint16_t Word(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline void PutWord(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// A member's record: hit points, magic points and the third value with their maxima.
inline void SetMember(int m, int hp, int hpMax, int mp = 0, int mpMax = 0, int third = 0, int thirdMax = 0)
{
    uint8_t* r = PartyRecords[m - 1];
    PutWord(r + PARTY_HP, (uint16_t)hp);
    PutWord(r + PARTY_HP_MAX, (uint16_t)hpMax);
    PutWord(r + PARTY_MP, (uint16_t)mp);
    PutWord(r + PARTY_MP_MAX, (uint16_t)mpMax);
    PutWord(r + PARTY_THIRD, (uint16_t)third);
    PutWord(r + PARTY_THIRD_MAX, (uint16_t)thirdMax);
}
inline int MemberWord(int m, int offset) { return Word(PartyRecords[m - 1] + offset); }
inline uint32_t MemberStatus(int m)
{
    const uint8_t* r = PartyRecords[m - 1] + PARTY_STATUS;
    return (uint32_t)Word(r) | (uint32_t)Word(r + 2) << 16;
}

class StoryTest : public TalkTest {
protected:
    GuardedScreen screen{0};

    void SetUp() override
    {
        TalkTest::SetUp();
        // Items, a fighter record and the rest script, as in the fights' data.
        std::map<int, datakit::GeDataFile> files;
        files[7].records = {Fighter(2000), Item(1500, {{ITEM_MP_COST, 0}}), Item(3251, {}), Item(3252, {}),
                            Item(3305, {})};
        files[0].records = {Script(8001).Cmd(0x204C, 0, {kRestedFlag, 1})};
        for (const auto& [n, f] : files)
            ASSERT_TRUE(datakit::WriteFile(dir + "GeData" + std::to_string(n) + ".dat", f.Bytes()));
        RestartGe();
    }
    // The loader and the interpreter on the fixture's files, every object gone.
    void RestartGe()
    {
        if (GeMode != -1) ReleaseEngine(1);
        ResetStoryState();
        ResetGe();
        std::snprintf(GeDataFolder, sizeof GeDataFolder, "%s", dir.c_str());
        InitInterpreter();
        GeInit();
        RegisterGeCommands();
    }
    void TearDown() override
    {
        if (GeMode != -1) ReleaseEngine(1);
        ResetStoryState();
        ResetGe();
        EXPECT_TRUE(screen.GuardsIntact());
        TalkTest::TearDown();
    }
    void ResetStoryState()
    {
        actors::ResetActorState();
        InitObjects();
        FightRequest = -1;
        ClearTalkContext(0);
        IdleTalk();
        std::memset(PartyRecords, 0, sizeof PartyRecords);
        std::memset(HeroNameTable, 0, sizeof HeroNameTable);
        std::memset(ButtonState, 0, sizeof ButtonState);
        FreeNameTexts();
        CloseNameEntryForm(0);
        ReleaseSwimming();
        MainFlags = 0;
        GeActive = 0;
        ModalUiOpen = 0;
        SaveLoadUiMode = 0;
        SaveScreenPage = SaveScreenLoad = 0;
        MapFightRequest = 0;
        NameEntryHero = 0;
        MapBoxes().clear();
    }
};

}   // namespace story
