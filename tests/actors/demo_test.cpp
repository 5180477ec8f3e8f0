// The demo's formation script, run by the engine over the demo install folder.
#include "../geengine/engine_fixture.h"
#include "fight/SGFightTools.h"
#include "ge/SGCanvas.h"
#include "ge/SGOpTool1.h"

namespace geengine {
namespace {

class DemoFormation : public Engine {
protected:
    void TearDown() override
    {
        for (RecordList** side : {&EngineWords.partyList, &EngineWords.enemyList}) {
            if (*side) (*side)->ClearDetach();
            delete *side;
            *side = nullptr;
        }
        Engine::TearDown();
    }
};

TEST_F(DemoFormation, PartyAndMonsterGroupTakeTheirSlots)
{
    ASSERT_TRUE(datakit::WriteGeDemo(dir));
    Start();
    GeInit();
    Canvas.canvasWidth = 800;   // positions as the 800 x 600 layout gives them
    ASSERT_EQ(SelectScript(datakit::kGeDemoFormationScript), 1);
    for (int i = 0; i < 4; ++i) StepScript();

    // Two heroes: the lead on slot 2, the companion on slot 0.
    struct Want {
        int32_t id;
        int slot, x, y;
    } want[] = {
        {2000, 2, 482, 428}, {2001, 0, 585, 384}, {1244, 4, 149, 248}, {1245, 5, 240, 190}, {1246, 6, 167, 316}};
    for (const Want& w : want) {
        SCOPED_TRACE(w.id);
        GeObject* o = FindGeObject(3, w.id);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->slot, w.slot);
        EXPECT_EQ(o->x, w.x);
        EXPECT_EQ(o->y, w.y);
        GeObject* twin = FindGeObject(2, w.id);
        ASSERT_NE(twin, nullptr);
        EXPECT_EQ(twin->x, w.x);
    }
    // The three monsters share the group's record.
    EXPECT_EQ(AttributeValue(FindGeObject(3, 1246), ATTR_HP), 45);
    ASSERT_NE(EngineWords.enemyList, nullptr);
    EXPECT_EQ(EngineWords.enemyList->Count(), 3u);
    EXPECT_EQ(EngineWords.partyList->Count(), 2u);
}

}   // namespace
}   // namespace geengine
