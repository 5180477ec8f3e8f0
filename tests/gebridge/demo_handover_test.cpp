// The demo's storyteller: his talk hands the frame to GE story scene 2501 (an
// act, a styled label, a dialogue box), the engine hands it back, and the talk
// goes on where it stopped. Run headless in-process, as the map frame does it.
#include "datakit/ge.h"
#include "ge/GeScript.h"
#include "ge/SGText.h"
#include "gebridge/demo_talk.h"
#include "shell/InputActions.h"

TEST(DemoHandOver, TalkParksRunsTheGeSceneAndComesBack)
{
    if (GeMode != -1) ReleaseEngine(1);
    ResetGe();
    DemoGame game;
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(datakit::WriteGeDemo(InstallRoot));
    uint8_t* window = EnterDemoEngine();

    // The storyteller's talk: his first box, closed by the player, then 777.
    StartTalk(datakit::kDemoTellerGuid, datakit::kDemoTellerTalk);
    ASSERT_EQ(StepToBox().rfind("Listen, I will show you a tale.", 0), 0u);
    CloseBoxes();
    for (int f = 0; f < 8 && FightRequest == -1; ++f) TalkStep(&TalkContext);
    ASSERT_EQ(FightRequest, datakit::kDemoTaleScene);
    EXPECT_EQ(TalkContextSaved(0), 1);
    EXPECT_EQ(TalkContext.guid, TALK_NONE);

    // The map frame's hand-over.
    SwitchScene(FightRequest);
    GeActive = 1;
    ASSERT_GT(GeMode, 0) << "the scene did not start";
    bool sawLabel = false, sawBox = false;
    int c = 1;
    for (int f = 0; f < 400 && c == 1; ++f) {
        c = UpdateEngine();
        if (c != 1) break;
        if (CountTextLabels() > 0) {
            sawLabel = true;
            HoldKey(0x39, f % 2 == 0);   // Space: any input action ends the label
        } else {
            HoldKey(0x39, false);
        }
        if (DialogBoxList.next) {
            if (FirstBoxText().rfind(datakit::kGeDemoTaleText, 0) == 0) sawBox = true;
            CloseBoxes();
        }
    }
    HoldKey(0x39, false);
    EXPECT_TRUE(sawLabel);
    EXPECT_TRUE(sawBox);
    ASSERT_EQ(c, 0);
    RestoreTalkContext(0);
    GeActive = 0;

    // The talk goes on after 777: the storyteller's second box.
    EXPECT_EQ(TalkContextSaved(0), 0);
    EXPECT_EQ(TalkContext.guid, (uint16_t)datakit::kDemoTellerGuid);
    EXPECT_EQ(StepToBox().rfind("That was the tale. Come again!", 0), 0u);
    CloseBoxes();
    for (int f = 0; f < 8 && TalkContext.guid != TALK_NONE; ++f) TalkStep(&TalkContext);
    EXPECT_EQ(TalkContext.guid, TALK_NONE);

    LeaveDemoEngine(window);
}
