// Fighters built in memory, and scripted random draws: each draw must come
// with the expected bound, and a draw left over or one too many fails.
#pragma once
#include <gtest/gtest.h>

#include <deque>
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
#include "shell/Random.h"

namespace damage {

struct Draw {
    int bound;
    int value;
};

inline std::deque<Draw>& Script()
{
    static std::deque<Draw> s;
    return s;
}

inline int ScriptedDraw(int n)
{
    if (Script().empty()) {
        ADD_FAILURE() << "unexpected draw below " << n;
        return 0;
    }
    Draw d = Script().front();
    Script().pop_front();
    EXPECT_EQ(n, d.bound) << "draw bound";
    return d.value;
}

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
        Script().clear();
        RandomDrawHook = ScriptedDraw;
    }
    void TearDown() override
    {
        EXPECT_TRUE(Script().empty()) << Script().size() << " scripted draws not taken";
        RandomDrawHook = nullptr;
        for (GeObject* o : loose_) FreeGeObject(o);
        loose_.clear();
        FreeAllObjects();
        ClearGameFlags();
        NowTalkID = -1;
        FightSrcID = FightDesID = -1;
        PartyMoney = 0;
    }
    void Expect(std::initializer_list<Draw> draws)
    {
        for (const Draw& d : draws) Script().push_back(d);
    }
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
