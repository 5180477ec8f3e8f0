// The map change through a talk on the demo: the house door's zone talk puts
// the hero in the room behind it, the room's door talk brings it back out.
#include <algorithm>
#include "audio/audio.h"
#include "datakit/demo.h"
#include "map/City.h"
#include "map/MapArchive.h"
#include "map/PicPaint.h"
#include "map/Weather.h"
#include "map/fixture.h"
#include "platform/display.h"
#include "shell/memory.h"
#include "talk/talk.h"

namespace {

// Plays talks of the demo game step by step and checks the map, hero, music and screen state they
// leave behind. TalkWindowScope supplies the window memory for as long as a test runs, and RunTalk
// resets the shared TalkContext and steps it until its guid says that the talk is over. The rug
// test steps by hand, because its talk stops at a dialog box and needs the colour ramp to advance
// in between. A talk works on the current map, so the door talk has to run before the room's own
// talks.
struct TalkWindowScope {
    TalkWindowScope() { TalkWindow = (uint8_t*)MEM_ALLOC_ZERO(kTalkWindowSize); }
    ~TalkWindowScope()
    {
        TalkHandle.Close();
        // Cleared together with closing the handle, so the number does not go on naming a file
        // that is no longer open.
        TalkFileNumber = 0;
        MEM_FREE(TalkWindow);
        TalkWindow = nullptr;
        // Comes last, so the talk context is idle once the window is gone.
        IdleTalk();
    }
};

// Starts a talk that belongs to no role and steps it from its beginning. The guid doubles as the
// running mark: it turns to TALK_NONE at the end. After eight steps the function returns in any
// case, so callers must check the guid when they rely on the end.
void RunTalk(int talk)
{
    IdleTalk();
    TalkContext.guid = TALK_NO_ROLE;
    TalkContext.talkNumber = (uint16_t)talk;
    TalkContext.scriptOffset = 0;
    TalkContext.pc = 0;
    TalkContext.flags = 0;
    for (int i = 0; i < 8 && TalkContext.guid != TALK_NONE; ++i) TalkStep(&TalkContext);
}

TEST(SceneMapChange, HouseDoorLeadsToTheRoomAndBack)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    // Declared after the game, so it is destroyed first and the talk file is closed while the game
    // still exists.
    TalkWindowScope window;
    ASSERT_EQ(CurrentMap, 1);

    RunTalk(datakit::kDemoZoneTalk);
    EXPECT_EQ(TalkContext.guid, TALK_NONE) << "the door talk did not end";
    ASSERT_EQ(CurrentMap, datakit::kDemoRoomMap);
    EXPECT_EQ(gMap.width, datakit::kDemoRoomWidth);
    EXPECT_EQ(gMap.height, datakit::kDemoRoomHeight);
    // The demo gives the arrival place in cells, and the hero's position is in pixels, 16 to a
    // cell.
    EXPECT_EQ(game.Hero().x, datakit::kDemoRoomCellX * 16);
    EXPECT_EQ(game.Hero().y, datakit::kDemoRoomCellY * 16);
    EXPECT_EQ(game.Hero().act->dir, 0);
    // The change must not leave the map blanked out.
    EXPECT_EQ(SceneFlags & SCENE_BLANK, 0u);
    // The room's door zone and the rug's are the room's own.
    ASSERT_NE(FindMapZone((uint32_t)datakit::kDemoRugZone), nullptr);
    EXPECT_EQ(MapZoneTalk(FindMapZone((uint32_t)datakit::kDemoRugZone)), (uint32_t)datakit::kDemoRugTalk);
    // The message is built only when the expectation fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(MapBoxes().empty()) << MapBoxes().front().caption << ": " << MapBoxes().front().text;
    // The room is drawn: no black left where the map is.
    for (int i = 0; i < 2; ++i) Render();
    long black = std::count(game.frame.begin(), game.frame.end(), (uint16_t)0);
    // One pixel in fifty may be black, 6144 of 307200, which leaves room for dark pixels in the
    // pictures themselves.
    EXPECT_LT(black, 640 * 480 / 50);
    if (getenv("SCENE_PNG")) {
        Surface* sfc = Surface::Create(640, 480, SurfaceFormat{});
        // Copies the frame in one run, which relies on surface rows of 640 two-byte pixels with
        // nothing between them.
        std::memcpy(sfc->Pixels(), game.frame.data(), game.frame.size() * 2);
        WriteSurfacePng(sfc, getenv("SCENE_PNG"));
        sfc->Release();
    }

    RunTalk(datakit::kDemoRoomDoorTalk);
    ASSERT_EQ(CurrentMap, 1);
    EXPECT_EQ(game.Hero().x, datakit::kDemoBackCellX * 16);
    EXPECT_EQ(game.Hero().y, datakit::kDemoBackCellY * 16);
    // Coming out leaves the hero facing another way than going in, so the direction is taken from
    // the talk and not kept.
    EXPECT_EQ(game.Hero().act->dir, 1);
    EXPECT_TRUE(MapBoxes().empty());
}

// The rug's talk: event music, a warm ramp and a shake under its box.
TEST(SceneMapChange, RugTalkStagesTheRoom)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    TalkWindowScope window;
    RunTalk(datakit::kDemoZoneTalk);
    ASSERT_EQ(CurrentMap, datakit::kDemoRoomMap);
    IdleTalk();
    TalkContext.guid = TALK_NO_ROLE;
    TalkContext.talkNumber = (uint16_t)datakit::kDemoRugTalk;
    TalkContext.scriptOffset = 0;
    TalkContext.pc = 0;
    // Stops as soon as a box hangs on the list. The ramp is stepped here because no frame loop is
    // running to do it.
    for (int i = 0; i < 40 && !DialogBoxList.next; ++i) {
        TalkStep(&TalkContext);
        StepColorRamp(1);
    }
    ASSERT_NE(DialogBoxList.next, nullptr);
    EXPECT_EQ(MusicManager::RequestedMode(), MUSIC_EVENT);
    // The level is a sum of float steps, so it is compared with a tolerance.
    EXPECT_NEAR(ColorRamp.level[0], 10.0f, 1e-3);
    ASSERT_NE(ShakeTable, nullptr);
    EXPECT_EQ(ShakeTable[0], 4);
    while (DialogBoxList.next) RemoveDialogBox(DialogBoxList.next);
    // Removing the boxes does not tell the talk about it. Its dialog state and the counter bits
    // are cleared as well, so that it goes on to its next command.
    TalkContext.dialogState = 0;
    TalkState &= ~TALK_STATE_COUNT;
    for (int i = 0; i < 40 && TalkContext.guid != TALK_NONE; ++i) {
        TalkStep(&TalkContext);
        StepColorRamp(1);
    }
    EXPECT_EQ(TalkContext.guid, TALK_NONE);
    // The end mark in the first place means an empty table: the shake is over although the table
    // still exists.
    EXPECT_EQ(ShakeTable[0], (int16_t)0xCFCF);
    EXPECT_NEAR(ColorRamp.level[0], 0.0f, 1e-3);
    EXPECT_EQ(MusicManager::RequestedMode(), MUSIC_MAP);
    // The music state is shared by the process, so it is not left to the next test.
    MusicManager::Reset();
}

}   // namespace
