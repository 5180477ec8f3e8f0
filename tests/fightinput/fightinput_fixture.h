// A party and enemies on the two side lists, the GE data of a few items and
// skills, scripted key presses through the keyboard device (one frame down,
// one up, each frame one command-phase step) and scripted random draws.
#pragma once
#include <deque>

#include "../fighters/fighters_fixture.h"
#include "fight/SGFightInput.h"
#include "fight/SGFightMenu.h"
#include "menu/GeMainMenu.h"
#include "platform/input.h"
#include "shell/DInput.h"
#include "shell/InputActions.h"
#include "shell/Random.h"

namespace fightinput {

using fighters::Item;
using fighters::Props;

constexpr int kKeyD = 0x20, kKeyW = 0x11, kKeyE = 0x12, kKeyR = 0x13, kKeyS = 0x1F;
inline int Digit(int n) { return n + 1; }   // scan codes of 1..9

// Draws answered from a queue (0 once it is empty); every bound is kept.
inline std::deque<int>& Draws()
{
    static std::deque<int> d;
    return d;
}
inline std::vector<int>& Bounds()
{
    static std::vector<int> b;
    return b;
}
inline int ScriptedDraw(int n)
{
    Bounds().push_back(n);
    if (Draws().empty()) return 0;
    int v = Draws().front();
    Draws().pop_front();
    return v;
}

constexpr int32_t kSkill = 6401;       // costs 5 MP, aimed at an enemy
constexpr int32_t kHealSkill = 6402;   // costs 4 MP, aimed at a party member
constexpr int32_t kPotion = 3001;      // three uses per item
constexpr int32_t kDraught = 3004;     // one use: the item itself
constexpr int32_t kMonster = 1230;

class FightInput : public fighters::Fighters {
protected:
    void SetUp() override
    {
        Fighters::SetUp();
        setenv("ROVGAME_HEADLESS", "1", 1);
        InputResetState();
        ASSERT_EQ(DInput.Init(nullptr, nullptr), 0);
        InitInputActions();
        std::memset(MainMenuVars, 0, sizeof MainMenuVars);
        CloseFightMenu();
        ResetCommandPhase();
        NowTalkID = -1;
        EngineWords.word[EW_INPUT_STATE] = 2;
        EngineWords.word[EW_FIGHT_PHASE] = 1;
        for (int w = FIW_TARGET_CHOICE; w <= FIW_JOINT_CHOSEN; ++w) EngineWords.word[w] = 0;
        GeMode = 1;
        Draws().clear();
        Bounds().clear();
        RandomDrawHook = ScriptedDraw;
        std::vector<fighters::GeRecordWriter> scripts;
        for (int id : {7781, 7785, 7787, 7790, 7792, 7793, 7795, 8008, 9001}) scripts.push_back(geengine_Script(id));
        Load({Item(kSkill, {{ITEM_TARGET_TYPE, 0}, {ITEM_SCRIPT_FIGHT, 9001}, {ITEM_MP_COST, 5}, {ITEM_FLAGS, 2}}),
              Item(kHealSkill, {{ITEM_TARGET_TYPE, 0}, {ITEM_SCRIPT_FIGHT, 9001}, {ITEM_MP_COST, 4}}),
              Item(kPotion, {{ITEM_TARGET_TYPE, 0}, {ITEM_SCRIPT_FIGHT, 9001}, {ITEM_USES_PER_ITEM, 3}})
                  .Text(0xF000, 2, "Potion")
                  .Text(0xF001, 2, std::string(200, 'd')),
              Item(kDraught, {{ITEM_TARGET_TYPE, 0}, {ITEM_SCRIPT_FIGHT, 9001}}).Text(0xF000, 2, "Draught")},
             scripts);
    }
    void TearDown() override
    {
        RandomDrawHook = nullptr;
        CloseFightMenu();
        ResetCommandPhase();
        std::memset(MainMenuVars, 0, sizeof MainMenuVars);
        EngineWords.word[EW_INPUT_STATE] = 0;
        for (int w = FIW_TARGET_CHOICE; w <= FIW_JOINT_CHOSEN; ++w) EngineWords.word[w] = 0;
        InputResetState();
        DInput.Release();
        Fighters::TearDown();
    }
    static fighters::GeRecordWriter geengine_Script(int id)
    {
        return fighters::GeRecordWriter(datakit::kGeHeadScript, (uint32_t)id).Cmd(0x2051, 0, {1000});
    }
    // A hero with HP 50/50, MP 20/20, its attack, defend and flee actions.
    GeObject* Hero(int32_t id)
    {
        GeObject* o = fighters::AddFighter(id, 50);
        SetAttribute(o, ATTR_HP_MAX, 50);
        SetAttribute(o, ATTR_MP, 20);
        SetAttribute(o, ATTR_MP_MAX, 20);
        SetAttribute(o, ATTR_DEFEND_ACTION, 188);
        SetAttribute(o, ATTR_DEX_BONUS, 0);
        return o;
    }
    GeObject* Monster(int32_t id, bool down = false)
    {
        GeObject* o = fighters::AddFighter(id, down ? 0 : 40);
        if (down) SetObjFlag(o, FS_DOWN);
        return o;
    }
    static void Learn(GeObject* hero, int32_t skill) { AddProperty(hero, PROP_GROUP_FIGHTER, ATTR_SKILL, skill, 1); }
    // One frame: the devices polled, one command-phase step.
    void Frame()
    {
        PollInputActions();
        CommandPhaseStep();
    }
    void Press(int dik)
    {
        InputFeedKey(dik, true);
        Frame();
        InputFeedKey(dik, false);
        Frame();
    }
    static int32_t Cmd(GeObject* o) { return AttributeValue(o, ATTR_COMMAND); }
    static int32_t Tgt(GeObject* o) { return AttributeValue(o, ATTR_TARGET); }
    static int32_t Word(FightInputWord w) { return InputWord(w); }
    static bool Shown(int id)
    {
        GeObject* o = FindGeObject(kFightMenuKind, id);
        return o && !ObjFlag(o, OBJ_HIDDEN);
    }
    static GeObject* Panel(int id)
    {
        GeObject* o = FindGeObject(kFightMenuKind, id);
        return o ? o : FindGeObject(kFightMenuKind, id + 5000);
    }
    static std::string Text(int id)
    {
        DrawLabel* l = GetLabelData(Panel(id));
        return l && l->text ? l->text : "";
    }
    static int Style(int id)
    {
        DrawLabel* l = GetLabelData(Panel(id));
        return l ? l->style : -1;
    }
};

}   // namespace fightinput
