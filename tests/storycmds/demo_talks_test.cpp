// The demo's story talks as scripts: the swimmer's box closes and the swimming
// game starts, and once it is over her second box follows; the save stone's box
// closes and the save screen opens on its slot page.
#include "datakit/demo.h"
#include "datakit/demo_story.h"
#include "story_fixture.h"

using namespace story;

namespace {

std::string ShownText() { return DialogBoxList.next ? std::string((const char*)DialogBoxList.next->text) : ""; }

}   // namespace

TEST_F(StoryTest, DemoStoryTalks)
{
    WriteFile(1, datakit::DemoTalkScripts(false));
    std::map<int, std::string> names;
    datakit::AddStoryNames(names);
    ASSERT_TRUE(datakit::WriteFile(dir + "namex.dat", datakit::NameFileBytes(names)));
    struct Case {
        uint16_t guid;
        int talk;
        const char* caption;
        std::function<bool()> started;
    } cases[] = {
        {datakit::kDemoSwimmerGuid, datakit::kDemoSwimTalk, "Nerin",
         [] { return (MainFlags & MAINFLAG_SWIMMING) && SwimState; }},
        {datakit::kDemoSavePointGuid, datakit::kDemoSaveTalk, "Save Stone",
         [] { return SaveLoadUiMode == 3 && SaveScreenPage == 1 && SaveScreenLoad == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.talk);
        int slot = grid->Place(c.guid, 6, 6);
        auto closeBoxes = [&] {
            while (DialogBoxList.next) RemoveDialogBox(DialogBoxList.next);
            RoleSlots[slot].dialogState = 0;
        };
        Request((uint16_t)c.talk, c.guid, 96, 96);
        Frames(2);
        ASSERT_TRUE(DialogBoxList.next && DialogBoxList.next->caption);
        EXPECT_STREQ(DialogBoxList.next->caption, c.caption);
        EXPECT_FALSE(c.started());
        closeBoxes();
        Frames(2);
        EXPECT_TRUE(c.started());
        if (c.talk == datakit::kDemoSwimTalk) {
            // The frame plays the game until it ends; then the talk goes on.
            ReleaseSwimming();
            MainFlags &= ~MAINFLAG_SWIMMING;
            Frames(2);
            EXPECT_EQ(ShownText().rfind("Well swum!", 0), 0u);
            closeBoxes();
        }
        Frames(2);
        EXPECT_FALSE(Running());
    }
    EXPECT_TRUE(TalkBoxes().empty());
}
