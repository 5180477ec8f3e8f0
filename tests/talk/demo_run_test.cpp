// The program on the demo folder, headless, with an input script: the opening
// box is confirmed, the hero walks to the woman by the road, talks to her,
// picks the second answer, and the captured frame shows her reply's box.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include "../capture_png.h"
#include "datakit/demo.h"
#include "platform/glyphs.h"
#include "talk/talk_fixture.h"

namespace {

using testpng::Differing;
using testpng::Png;
using testpng::ReadPng;

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct DemoRun {
    std::string dir;
    std::string err;
    int status = -1;
};

// Runs the demo for 370 frames; answer 0 or 1 is picked (Down moves to the second).
DemoRun RunDemo(const std::string& base, int answer)
{
    DemoRun r;
    r.dir = base + "/answer" + std::to_string(answer);
    std::string game = r.dir + "/game", xdg = r.dir + "/xdg", cap = r.dir + "/cap";
    std::filesystem::create_directories(xdg);
    std::filesystem::create_directories(cap);
    datakit::DemoOptions options;
    options.openingAnimation = false;   // the input is timed from the first map frame
    if (!datakit::WriteDemo(game, options)) return r;
    {
        std::ofstream in(r.dir + "/input.txt");
        in << "130 key tap Space\n"                      // the opening box closes
              "150 key down Right\n174 key up Right\n"   // six cells right
              "180 key down Down\n196 key up Down\n"     // down to the cell above her
              "205 key tap Space\n";                     // talk to her
        if (answer == 1) in << "280 key tap Down\n";
        in << "290 key tap Space\n";   // take the answer
    }
    std::string cmd =
        "cd '" + game + "' && XDG_RUNTIME_DIR='" + xdg +
        "' ROVGAME_HEADLESS=1 ROVGAME_LAUNCHER=start ROVGAME_FIXED_CLOCK=1 ROVGAME_SEED=1 ROVGAME_FRAMES=370"
        " ROVGAME_INPUT='" +
        r.dir + "/input.txt' ROVGAME_CAPTURE='" + cap + ":140,285,360' '" ROVGAME_EXE "' > '" + r.dir +
        "/out.txt' 2> '" + r.dir + "/err.txt'";
    r.status = std::system(cmd.c_str());
    r.err = ReadText(r.dir + "/err.txt");
    return r;
}

}   // namespace

TEST(DemoTalkRun, SecondAnswerShowsItsReply)
{
    if (!FreeTypeGlyphSource()) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    char tmpl[] = "/tmp/talkrun-XXXXXX";
    const char* p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    std::string base = p;
    DemoRun second = RunDemo(base, 1);
    DemoRun first = RunDemo(base, 0);
    for (const DemoRun* r : {&second, &first}) {
        ASSERT_TRUE(WIFEXITED(r->status)) << r->dir;
        EXPECT_EQ(WEXITSTATUS(r->status), 0) << r->dir;
        // No message box of any kind (boxes reach stderr as UTF-8 "[caption] text").
        EXPECT_EQ(r->err.find('['), std::string::npos) << r->err;
    }
    Png idle, question, reply, otherReply;
    ASSERT_TRUE(ReadPng(second.dir + "/cap/frame-140.png", &idle));
    ASSERT_TRUE(ReadPng(second.dir + "/cap/frame-285.png", &question));
    ASSERT_TRUE(ReadPng(second.dir + "/cap/frame-360.png", &reply));
    ASSERT_TRUE(ReadPng(first.dir + "/cap/frame-360.png", &otherReply));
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
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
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
