// A fight started over a GE folder written at test time, fighters put on
// the field by hand, and scripted random draws: each draw must come with the
// expected bound, and a draw left over or one too many fails (draws below 1
// have one outcome and need no entry).
#pragma once
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "../geengine/engine_fixture.h"
#include "fight/FightHooks.h"
#include "fight/SGFight.h"
#include "fight/SGFightTools.h"
#include "fight/SGFightTurns.h"
#include "fight/SGItems.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "scripted_draws.h"
#include "shell/Random.h"

namespace fight {

using geengine::Script;

using drawscript::Draw;
using drawscript::Draws;

using Attrs = std::vector<std::pair<int, int32_t>>;

constexpr int kFightScene = 3000;   // the set-up script of the test fights
constexpr int kMainScript = 9000;

class FightTest : public geengine::Engine {
protected:
    void SetUp() override
    {
        geengine::Engine::SetUp();
        drawscript::Arm();
    }
    void TearDown() override
    {
        drawscript::Disarm();
        geengine::Engine::TearDown();
    }
    void Expect(std::initializer_list<Draw> draws) { drawscript::Expect(draws); }
    // The engine started and a fight entered with the given scripts; the
    // set-up script only names the main script.
    void EnterFight(std::vector<datakit::GeRecordWriter> scripts)
    {
        scripts.push_back(Script(kFightScene).Cmd(0x2010, 0, {kMainScript}));
        WriteStandardScripts(scripts);
        Start();
        SwitchScene(kFightScene);
        ASSERT_EQ(GeMode, 1);
    }
    // A kind-3 fighter on its side list, owned by the kind list.
    GeObject* Put(int32_t id, const Attrs& attrs)
    {
        GeObject* o = NewGeObject(3);
        o->id = id;
        for (const auto& [n, v] : attrs) SetAttribute(o, n, v);
        EXPECT_TRUE(AddGeObject(o, nullptr));
        EXPECT_EQ(AddFighter(o), 1);
        return o;
    }
};

}   // namespace fight
