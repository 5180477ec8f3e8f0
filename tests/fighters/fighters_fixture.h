// A GE data folder with item and skill definitions, fresh object lists, and
// helpers that place fighters on the two sides.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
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
#include "ge/SGObj.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"
#include "shell/misc.h"
#include "talk/talk.h"

namespace fighters {

using datakit::GeRecordWriter;
using Props = std::vector<std::pair<int, int64_t>>;

// Each pair becomes one 0x0001 command, in the order given, so Item(6355, {{5, 7}}) writes a
// single command carrying 5 and 7, and GetSkillCost later reads 7 from it. An empty list gives a
// record with a head and no commands.
inline GeRecordWriter Item(uint32_t id, const Props& props)
{
    GeRecordWriter r(datakit::kGeHeadItem, id);
    for (const auto& [n, v] : props) r.Cmd(0x0001, 0, {n, v});
    return r;
}

// Puts the engine's globals back to a known state. It runs both before and after a test, so it has
// to cope with lists that were never made.
inline void ResetFightState()
{
    FreeAllObjects();
    FreeSharedTargetList();
    FreeGeVars();
    ClearKeyItemList();
    for (RecordList** side : {&EngineWords.partyList, &EngineWords.enemyList}) {
        if (*side) {
            (*side)->ClearDetach();
            delete *side;
            *side = nullptr;
        }
    }
    // -1 means no actor and no target; 0 would be read as a small party id.
    FightSrcID = FightDesID = -1;
    GeMode = 0;
    EngineWords.word[EW_FIGHT_PHASE] = 0;
    EngineWords.word[397] = 0;
    PartyMoney = 0;
    PrizePoints = 0;
    SkillUseCount6253 = 0;
    // The one switch that starts on: cost tests expect the story rules unless they turn them off.
    StoryCostRules = 1;
    std::memset(StoryFlags, 0, sizeof StoryFlags);
    std::memset(TalkVars, 0, sizeof TalkVars);
    std::memset(MessageBuffers, 0, sizeof MessageBuffers);
}

// A kind-3 fighter with HP and max HP, put on its side list (heroes in the
// party, the rest with the enemies).
inline GeObject* AddFighter(int32_t id, int32_t hp = 50, int slot = -1)
{
    GeObject* o = NewGeObject(3);
    o->id = id;
    o->slot = slot;
    SetAttribute(o, ATTR_HP_MAX, 100);
    SetAttribute(o, ATTR_HP, hp);
    EXPECT_TRUE(AddGeObject(o, nullptr));
    // A reference to the engine's own pointer, so a list created on the next line is stored there
    // and later fighters join it.
    RecordList*& side = IdClass(id) == ID_HERO ? EngineWords.partyList : EngineWords.enemyList;
    if (!side) side = new RecordList;
    TargetListAppend(side, o);
    return o;
}

// Keeps list order, which the tests compare. A null list gives an empty vector, the same as a list
// without targets.
inline std::vector<int32_t> Ids(TargetList* list)
{
    std::vector<int32_t> ids;
    for (uint32_t i = 0; list && i < list->Count(); ++i) ids.push_back(TargetAt(list, i)->id);
    return ids;
}

// An item that isn't owned and an object without a count both give 0; tests that must tell them
// apart call FindItemObject.
inline int32_t Count(int32_t item)
{
    GeObject* o = FindItemObject(item);
    int32_t* c = o ? GetListProperty(o->record, ITEM_COUNT) : nullptr;
    return c ? *c : 0;
}

inline std::vector<int32_t> KeyEntries()
{
    std::vector<int32_t> ids;
    RecordList* k = EngineWords.keyItemList;
    for (uint32_t i = 0; k && i < k->Count(); ++i) ids.push_back(*static_cast<int32_t*>(k->At(i)->record));
    return ids;
}

// Reads the first word of each record as the id. The list still belongs to the caller, who deletes
// it.
inline std::vector<int32_t> ListIds(RecordList* list)
{
    std::vector<int32_t> ids;
    for (uint32_t i = 0; list && i < list->Count(); ++i) ids.push_back(*static_cast<int32_t*>(list->At(i)->record));
    return ids;
}

class Fighters : public GeFolder {
protected:
    void SetUp() override
    {
        GeFolder::SetUp();
        ResetFightState();
        InitObjects();
    }
    void TearDown() override
    {
        // Engine state goes first, while the base fixture is still set up, in the reverse order of
        // SetUp.
        ResetFightState();
        GeFolder::TearDown();
    }
    // Writes the records as file 7 and file 0 (scripts) and opens the loader.
    void Load(const std::vector<GeRecordWriter>& items, const std::vector<GeRecordWriter>& scripts = {})
    {
        std::map<int, datakit::GeDataFile> files;
        files[7].records = items;
        files[0].records = scripts;
        // File 0 gets one script with no commands when the test brings none, so it is never
        // written without records.
        if (scripts.empty()) files[0].records.push_back(GeRecordWriter(datakit::kGeHeadScript, 1));
        WriteFiles(files);
        InitInterpreter();
        GeInit();
    }
};

}   // namespace fighters
