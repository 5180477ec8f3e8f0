// Fighters built in memory, and scripted random draws: each draw must come
// with the expected bound, and a draw left over or one too many fails.
#pragma once
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fight/FightHooks.h"
#include "fight/SGDamage.h"
#include "fight/SGFightTools.h"
#include "ge/DataFile.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGData.h"
#include "ge/SGDraw2D.h"
#include "ge/SGObj.h"
#include "ge/SGTargets.h"
#include "scripted_draws.h"
#include "shell/Random.h"

namespace damage {

using drawscript::Draw;
using drawscript::Draws;

using Attrs = std::vector<std::pair<int, int32_t>>;

class DamageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeAllObjects();
        InitObjects();
        ClearGameFlags();
        EngineWords.word[EW_EFFECT_KIND] = 0;
        EngineWords.word[EW_EFFECT_VALUE] = 0;
        NowTalkID = -1;
        FightSrcID = FightDesID = -1;
        PartyMoney = 0;
        drawscript::Arm(true);   // a draw of one outcome is scripted as well
    }
    void TearDown() override
    {
        drawscript::Disarm();
        for (GeObject* o : loose_) FreeGeObject(o);
        loose_.clear();
        FreeAllObjects();
        ClearGameFlags();
        NowTalkID = -1;
        FightSrcID = FightDesID = -1;
        PartyMoney = 0;
    }
    void Expect(std::initializer_list<Draw> draws) { drawscript::Expect(draws); }
    // A fighter not on any list (freed by the fixture).
    GeObject* Fighter(int32_t id, const Attrs& attrs)
    {
        GeObject* o = NewGeObject(3);
        o->id = id;
        for (const auto& [n, v] : attrs) SetAttribute(o, n, v);
        loose_.push_back(o);
        return o;
    }
    // The actor of the running action: a kind-3 object owned by its list.
    GeObject* Actor(int32_t id, const Attrs& attrs)
    {
        GeObject* o = NewGeObject(3);
        o->id = id;
        for (const auto& [n, v] : attrs) SetAttribute(o, n, v);
        EXPECT_TRUE(AddGeObject(o, nullptr));
        FightSrcID = id;
        return o;
    }
    std::vector<GeObject*> loose_;
};

}   // namespace damage
