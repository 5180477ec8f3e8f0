// A GE data folder with the reward message scripts, level records and item
// names, fighters on the two sides, and scripted random draws: each draw
// must come with the expected bound, and one left over or one too many fails.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../ge/ge_fixture.h"
#include "datakit/ge.h"
#include "fight/FightHooks.h"
#include "fight/SGFightTools.h"
#include "fight/SGItems.h"
#include "fight/SGRewards.h"
#include "ge/DataFile.h"
#include "ge/GeBridge.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"
#include "scripted_draws.h"
#include "shell/InputActions.h"
#include "shell/Random.h"
#include "talk/talk.h"

namespace rewards {

using datakit::GeRecordWriter;
using Attrs = std::vector<std::pair<int, int32_t>>;

using drawscript::Draw;
using drawscript::Draws;

// A fighter definition (mode 1): attributes and an optional name.
inline GeRecordWriter Definition(uint32_t id, const Attrs& attrs, const std::string& name = std::string())
{
    GeRecordWriter r(datakit::kGeHeadObject, id);
    for (const auto& [n, v] : attrs) r.Cmd(0x1001, 0, {n, v});
    if (!name.empty()) r.Text(0xF000, 2, name);
    return r;
}

inline GeRecordWriter NamedItem(uint32_t id, const std::string& name)
{
    GeRecordWriter r(datakit::kGeHeadItem, id);
    r.Cmd(0x0001, 0, {ITEM_USES_PER_ITEM, 1});
    r.Text(0xF000, 2, name);
    return r;
}

inline void ResetRewardState()
{
    FreeAllObjects();
    FreeSharedTargetList();
    FreeGeVars();
    ClearKeyItemList();
    ClearLootList();
    GeDeleteRecord(LevelUpRecord);
    LevelUpRecord = nullptr;
    for (RecordList** side : {&EngineWords.partyList, &EngineWords.enemyList}) {
        if (*side) {
            (*side)->ClearDetach();
            delete *side;
            *side = nullptr;
        }
    }
    for (int w = EW_FIGHT_STATE; w < EW_FIGHT_STATE + 60; ++w) EngineWords.word[w] = 0;
    FightSrcID = FightDesID = -1;
    GeMode = 0;
    PartyMoney = 0;
    ClearGameFlags();
    std::memset(MessageBuffers, 0, sizeof MessageBuffers);
    for (ActionSlot& s : ActionTable) s.fired = 0;
}

class Rewards : public GeFolder {
protected:
    void SetUp() override
    {
        GeFolder::SetUp();
        ResetRewardState();
        InitObjects();
        drawscript::Arm();
        InitInputActions();
        ActionsReady = 1;
        InputQueryMode = 0;
        ClearTalkContext(-1);   // no talk runs: message scripts can finish
    }
    void TearDown() override
    {
        drawscript::Disarm();
        for (GeObject* o : loose_) FreeGeObject(o);
        loose_.clear();
        ResetRewardState();
        ActionsReady = 0;
        GeFolder::TearDown();
    }
    void Expect(std::initializer_list<Draw> draws) { drawscript::Expect(draws); }
    // Records in file 7 and the message scripts (plus any others) in file 0.
    // A message script of `busy` commands stays unfinished until stepped.
    void Load(const std::vector<GeRecordWriter>& records, int busy = 0, std::vector<GeRecordWriter> scripts = {})
    {
        for (int id : {kRewardScript, kMessageScript, kLevelUpScript}) {
            GeRecordWriter s(datakit::kGeHeadScript, (uint32_t)id);
            for (int i = 0; i < busy; ++i) s.Cmd(0x2012, 0, {});
            scripts.push_back(s);
        }
        std::map<int, datakit::GeDataFile> files;
        files[7].records = records;
        if (files[7].records.empty()) files[7].records.push_back(NamedItem(3999, "unused"));
        files[0].records = scripts;
        WriteFiles(files);
        InitInterpreter();
        GeInit();
    }
    // A kind-3 fighter on its side list; a definition of its id, when one was
    // loaded, becomes its property list.
    GeObject* Fighter(int32_t id, const Attrs& attrs)
    {
        GeObject* o = NewGeObject(3);
        o->id = id;
        o->record = GeLoadRecord(GeHeaderMode(GE_HEAD_OBJECT), id, nullptr);
        for (const auto& [n, v] : attrs) SetAttribute(o, n, v);
        EXPECT_TRUE(AddGeObject(o, nullptr));
        RecordList*& side = IdClass(id) == ID_HERO ? EngineWords.partyList : EngineWords.enemyList;
        if (!side) side = new RecordList;
        TargetListAppend(side, o);
        return o;
    }
    // A fighter on no list (freed by the fixture).
    GeObject* Loose(int32_t id, const Attrs& attrs)
    {
        GeObject* o = NewGeObject(3);
        o->id = id;
        for (const auto& [n, v] : attrs) SetAttribute(o, n, v);
        loose_.push_back(o);
        return o;
    }
    // Steps the current script to its end (a selected script stands on its
    // head until the interpreter steps it).
    static void Finish()
    {
        for (int i = 0; i < 16 && !ScriptFinished(1); ++i) StepScript();
        EXPECT_EQ(ScriptFinished(1), 1);
    }
    void PressConfirm(bool down) { ActionTable[4].fired = down ? 1 : 0; }
    static std::string Buffer(int n) { return MessageBuffers[n]; }
    static int32_t& Shown() { return EngineWords.word[402]; }    // the reward message is up
    static int32_t& Cursor() { return EngineWords.word[393]; }   // the reward steps' party index
    static int32_t& GoldWon() { return EngineWords.word[EW_GOLD_WON]; }
    std::vector<GeObject*> loose_;
};

inline bool Missing(GeObject* o, int n) { return GetAttribute(o, n) == nullptr; }

}   // namespace rewards
