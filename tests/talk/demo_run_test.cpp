// The program on the demo folder, headless, with an input script: the opening
// box is confirmed, the hero walks to the woman by the road, talks to her,
// picks the second answer, and the captured frame shows her reply's box.
#include <string>
#include "capture_png.h"
#include "datakit/demo.h"
#include "demo_run.h"
#include "platform/glyphs.h"
#include "talk/talk_fixture.h"

namespace {

using testpng::Differing;
using testpng::Png;
using testpng::ReadPng;

// Runs the demo for 370 frames in a sandbox of its own; answer 0 or 1 is
// picked (Down moves to the second).
int RunDemo(const demorun::Sandbox& box, int answer)
{
    datakit::DemoOptions options;
    options.openingAnimation = false;   // the input is timed from the first map frame
    if (!box.WriteDemo(options)) return -1;
    std::string script =
        "130 key tap Space\n"                      // the opening box closes
        "150 key down Right\n174 key up Right\n"   // six cells right
        "180 key down Down\n196 key up Down\n"     // down to the cell above her
        "205 key tap Space\n";                     // talk to her
    if (answer == 1) script += "280 key tap Down\n";
    script += "290 key tap Space\n";   // take the answer
    demorun::Options run = box.DemoRun();
    run.frames = 370;
    run.input = box.Write("input.txt", script);
    run.captureFrames = "140,285,360";
    return demorun::Run(run);
}

}   // namespace

TEST(DemoTalkRun, SecondAnswerShowsItsReply)
{
    if (!FreeTypeGlyphSource()) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    demorun::Sandbox second("talkrun-"), first("talkrun-");
    ASSERT_TRUE(second.Made() && first.Made());
    const int status[] = {RunDemo(second, 1), RunDemo(first, 0)};
    for (int i = 0; i < 2; ++i) {
        const demorun::Sandbox& box = i == 0 ? second : first;
        EXPECT_EQ(status[i], 0) << box.dir;
        // No message box of any kind (boxes reach stderr as UTF-8 "[caption] text").
        const std::string err = box.Read("err.txt");
        EXPECT_EQ(err.find('['), std::string::npos) << err;
    }
    Png idle, question, reply, otherReply;
    ASSERT_TRUE(ReadPng(second.cap + "/frame-140.png", &idle));
    ASSERT_TRUE(ReadPng(second.cap + "/frame-285.png", &question));
    ASSERT_TRUE(ReadPng(second.cap + "/frame-360.png", &reply));
    ASSERT_TRUE(ReadPng(first.cap + "/frame-360.png", &otherReply));
    for (const Png* png : {&idle, &question, &reply, &otherReply}) ASSERT_EQ(png->width * png->height, 640 * 480);
    // Her boxes stand below her (she faces north, up to the hero): the
    // question is drawn there over the map, the reply replaces it, and the
    // two answers' replies differ.
    const int x0 = 60, y0 = 270, x1 = 480, y1 = 380;
    EXPECT_GT(Differing(idle, question, x0, y0, x1, y1), 800);
    EXPECT_GT(Differing(idle, reply, x0, y0, x1, y1), 800);
    EXPECT_GT(Differing(question, reply, x0, y0, x1, y1), 800);
    EXPECT_GT(Differing(reply, otherReply, x0, y0, x1, y1), 300);
    // Outside the box area the two runs drew the same scene.
    EXPECT_EQ(Differing(reply, otherReply, 0, 0, 640, 180), 0);
}

// The demo's conversation as a script: the second answer sets its flag and
// opens its reply; talking again takes the branch for an answered question.
TEST_F(TalkTest, DemoConversationSetsTheAnswersFlag)
{
    WriteFile(1, datakit::DemoTalkScripts());
    ASSERT_TRUE(datakit::WriteFile(dir + "namex.dat", datakit::NameFileBytes({{datakit::kDemoNameMara, "Mara"}})));
    int mara = grid->Place(datakit::kDemoTalkGuid, 5, 5);
    auto closeBoxes = [&] {
        while (DialogBoxList.next) RemoveDialogBox(DialogBoxList.next);
        RoleSlots[mara].dialogState = 0;
    };
    auto shownText = [] { return DialogBoxList.next ? std::string((const char*)DialogBoxList.next->text) : ""; };
    Request(3, datakit::kDemoTalkGuid);
    Frames(2);
    EXPECT_NE(shownText().find("%BNo, where is it?."), std::string::npos);
    ASSERT_TRUE(DialogBoxList.next && DialogBoxList.next->caption);
    EXPECT_STREQ(DialogBoxList.next->caption, "Mara");
    ChoiceNumber = 1;
    ChoiceZoneCount = 2;
    closeBoxes();
    Frames(2);
    EXPECT_TRUE(CheckFlag(datakit::kDemoFlagWhere));
    EXPECT_FALSE(CheckFlag(datakit::kDemoFlagLovely));
    EXPECT_EQ(shownText().rfind("Go south-east", 0), 0u);
    closeBoxes();
    Frames(2);
    EXPECT_FALSE(Running());
    Request(3, datakit::kDemoTalkGuid);
    Frames(2);
    EXPECT_EQ(shownText().rfind("Good day to you again.", 0), 0u);
    EXPECT_TRUE(TalkBoxes().empty());
}

// The other demo talks: the opening over the hero (without its animation) and
// the boy's touch trigger each open one waiting box and end once it closes.
// (The door zone's talk changes the map: the scene command tests run it.)
TEST_F(TalkTest, DemoTalksOpenOneBoxEach)
{
    WriteFile(1, datakit::DemoTalkScripts(false));
    int boy = grid->Place(datakit::kDemoTouchGuid, 6, 6);
    struct Case {
        int talk;
        uint16_t guid;
        const char* start;
    } cases[] = {{1, 1, "Welcome to the demo village."},
                 {4, (uint16_t)datakit::kDemoTouchGuid, "Hey, watch where you walk!"}};
    for (const Case& c : cases) {
        Request((uint16_t)c.talk, c.guid, 160, 176);
        Frames(2);
        ASSERT_NE(DialogBoxList.next, nullptr) << c.talk;
        EXPECT_EQ(DialogBoxList.next->next, nullptr) << c.talk;
        EXPECT_EQ(std::string((const char*)DialogBoxList.next->text).rfind(c.start, 0), 0u) << c.talk;
        EXPECT_TRUE(DialogBoxList.next->style & DLG_WAITING) << c.talk;
        EXPECT_TRUE(Running()) << c.talk;
        while (DialogBoxList.next) RemoveDialogBox(DialogBoxList.next);
        RoleSlots[hero].dialogState = RoleSlots[boy].dialogState = 0;
        TalkContext.dialogState = 0;
        Frames(2);
        EXPECT_FALSE(Running()) << c.talk;
    }
    EXPECT_TRUE(TalkBoxes().empty());
}
