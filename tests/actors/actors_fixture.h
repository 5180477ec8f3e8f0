// A GE data folder with fighter records, fresh object lists and side lists,
// and helpers that place fighters directly on their sides.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "../ge/ge_fixture.h"
#include "datakit/ge.h"
#include "fight/FightHooks.h"
#include "fight/SGFightTools.h"
#include "fight/SGItems.h"
#include "ge/DataFile.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGCanvas.h"
#include "ge/SGCommands.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"
#include "shell/misc.h"

namespace actors {

using datakit::GeRecordWriter;
using Props = std::vector<std::pair<int, int64_t>>;

// Writes one attribute command per pair. A caller's own list replaces the default, so HP and max
// HP must then be listed again if the test needs them.
inline GeRecordWriter Fighter(uint32_t id, const Props& attrs = {{ATTR_HP_MAX, 100}, {ATTR_HP, 100}})
{
    GeRecordWriter r(datakit::kGeHeadObject, id);
    for (const auto& [n, v] : attrs) r.Cmd(0x1001, 0, {n, v});
    return r;
}
inline GeRecordWriter Item(uint32_t id, const Props& props)
{
    GeRecordWriter r(datakit::kGeHeadItem, id);
    for (const auto& [n, v] : props) r.Cmd(0x0001, 0, {n, v});
    return r;
}
inline GeRecordWriter Script(uint32_t id) { return GeRecordWriter(datakit::kGeHeadScript, id); }

// Takes the pointer by reference and nulls it, so a second call on the same side returns at once.
inline void FreeSide(RecordList*& side)
{
    if (!side) return;
    side->ClearDetach();   // the side lists do not own their fighters
    delete side;
    side = nullptr;
}

// Runs before and after each test and between table cases, so the lists deleted here are tested
// for null first and nulled afterwards.
inline void ResetActorState()
{
    FreeAllObjects();
    FreeSharedTargetList();
    FreeGeVars();
    ClearKeyItemList();
    FreeSide(EngineWords.partyList);
    FreeSide(EngineWords.enemyList);
    if (FightTriggerList) {
        delete FightTriggerList;
        FightTriggerList = nullptr;
    }
    DeleteRefiningLists();
    ClearPrizeState();
    if (EngineWords.lootList) {
        delete EngineWords.lootList;
        EngineWords.lootList = nullptr;
    }
    // -1 means no current source or target.
    FightSrcID = FightDesID = -1;
    GeMode = 0;
    std::memset(EngineWords.word, 0, sizeof EngineWords.word);
    std::memset(CommandScratch, 0, sizeof CommandScratch);
    std::memset(StoryFlags, 0, sizeof StoryFlags);
    std::memset(MessageBuffers, 0, sizeof MessageBuffers);
    ActOptionsA = ActOptionsB = 0;
    ActScale = 0;
    std::memset(ActTint, 0, sizeof ActTint);
    PartyMoney = 0;
    PrizePoints = 0;
    SceneTint = {};
    Canvas = SceneCanvas{};
}

// A kind-3 fighter with HP and max HP, put on its side list.
inline GeObject* PutFighter(int32_t id, int32_t hp = 50, int slot = -1, int x = 0, int y = 0)
{
    GeObject* o = NewGeObject(3);
    o->id = id;
    o->slot = slot;
    o->x = x;
    o->y = y;
    // With the default hp of 50 the fighter stands at half its maximum.
    SetAttribute(o, ATTR_HP_MAX, 100);
    SetAttribute(o, ATTR_HP, hp);
    EXPECT_TRUE(AddGeObject(o, nullptr));
    // Tests find the fighter through kind 3 and count it through its side list, so it has to be in
    // both.
    EXPECT_EQ(AddFighter(o), 1);
    return o;
}

// Returns -1 for a null object, an empty slot or a failed act query, and writes qq only on
// success. The slot must be a valid index into sprites.
inline int SlotAct(GeObject* o, int slot = 0, int* qq = nullptr)
{
    int act = -1, q = -1;
    if (!o || !o->sprites[slot] || !GetDrawObjectAct(o->sprites[slot], &act, &q)) return -1;
    if (qq) *qq = q;
    return act;
}

// Resets the engine's globals on both sides of a test, so nothing carries over even when an
// assertion ends the test early. Tests that need no records simply don't call Load.
class Actors : public GeFolder {
protected:
    void SetUp() override
    {
        GeFolder::SetUp();
        ResetActorState();
        // Has to follow the reset, which frees all objects.
        InitObjects();
    }
    void TearDown() override
    {
        ResetActorState();
        GeFolder::TearDown();
    }
    // Fighters and items as file 7, scripts as file 0, then the loader and
    // the interpreter with every handler.
    void Load(const std::vector<GeRecordWriter>& records, const std::vector<GeRecordWriter>& scripts = {})
    {
        std::map<int, datakit::GeDataFile> files;
        files[7].records = records;
        // Gives file 7 at least one record; file 0 gets the same treatment below.
        if (files[7].records.empty()) files[7].records.push_back(Fighter(1));
        files[0].records = scripts;
        if (scripts.empty()) files[0].records.push_back(Script(1));
        // The files go to disk before the loader that reads them is started.
        WriteFiles(files);
        InitInterpreter();
        GeInit();
        RegisterGeCommands();
    }
};

}   // namespace actors
