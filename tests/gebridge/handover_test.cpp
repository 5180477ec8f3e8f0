// Talk 777: a GE scene or fight is requested and the talk parked, or a GE
// script runs at once and the talk goes on.
#include "ge/DataFile.h"
#include "ge/GeBridge.h"
#include "ge/ge.h"
#include "ge/ge_fixture.h"
#include "talk/talk_fixture.h"

class HandOverTest : public TalkTest {
protected:
    void SetUp() override
    {
        TalkTest::SetUp();
        FightRequest = -1;
        ClearTalkContext(0);
    }
    void TearDown() override
    {
        FightRequest = -1;
        ClearTalkContext(0);
        ResetGe();
        TalkTest::TearDown();
    }
};

TEST_F(HandOverTest, RequestParksTheTalkAfterTheCommand)
{
    struct Case {
        uint16_t id;
        int32_t request;
        bool parked;
    };
    const Case cases[] = {{58001, 58001, true}, {59006, -6, true}, {2500, 2500, true},
                          {3000, 3000, true},   {1500, -1, false}, {3001, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TalkScript s;
        s.op(29).w(5).w(1);
        s.op(777).w(c.id);
        s.op(29).w(5).w(2);
        s.end();
        WriteScript(s);
        GameFlags.Set(7);
        Request(1);
        Frames(1);
        EXPECT_EQ(FightRequest, c.request);
        EXPECT_EQ(TalkContextSaved(0), c.parked ? 1 : 0);
        if (c.parked) {
            EXPECT_FALSE(Running());
            EXPECT_EQ(TalkVars[5], 1);
            EXPECT_NE(GameFlags.Test(7), 0u);
            // Back from the engine, the talk goes on after the command.
            FightRequest = -1;
            RestoreTalkContext(0);
            ASSERT_TRUE(Running());
            Frames(1);
        } else {
            EXPECT_EQ(GameFlags.Test(7), 0u);   // the script's flags are cleared after it
            Frames(1);
        }
        EXPECT_EQ(TalkVars[5], 2);
        EXPECT_FALSE(Running());
    }
}
