// The scene, screen, music, video, animation and map-change commands of the
// story scripts: each command's operand layout (the command after it must
// still run) and its effect, the waits, and the map change through a talk.
#include <cmath>
#include <functional>
#include "audio/audio.h"
#include "ge/GeBridge.h"
#include "ge/ge.h"
#include "graphics/AntiAliasObject.h"
#include "graphics/Water.h"
#include "map/Ani.h"
#include "map/City.h"
#include "map/Overlay.h"
#include "map/PicPaint.h"
#include "map/Weather.h"
#include "shell/main.h"
#include "talk/talk_fixture.h"

namespace {

// Writes story scripts word by word, runs them through the talk interpreter and checks the global
// state each command is meant to change. Run adds a command after the given words that sets
// variable 9 to 1. If a command reads too many or too few operands, the words that follow are
// misread and the variable is unlikely to be set. Commands that wait are tested the other way
// round: the variable must stay 0 until the condition is met. As the commands act on globals,
// Reset puts those back before a table row, so that rows do not depend on one another.
constexpr int kMarkVar = 9;

struct SceneCmds : TalkTest {
    void SetUp() override
    {
        // The base fixture is set up first, and Reset then replaces its map size and view with the
        // ones these tests count on.
        TalkTest::SetUp();
        Reset();
    }
    void TearDown() override
    {
        // Here the order is reversed: the lists are emptied first, and the smaller map size is put
        // back before the base fixture is taken down.
        Reset();
        gMap.width = 40;
        gMap.height = 30;
        TalkTest::TearDown();
    }
    static void Reset()
    {
        PanRemainX = PanRemainY = PanStepX = PanStepY = 0;
        // 80 x 60 cells are 1280 x 960 pixels. With a view of 640 x 480 this leaves 640 pixels of
        // panning to the right and 480 down.
        gMap.width = 80;
        gMap.height = 60;
        ViewRect = ViewRectangle{0, 0, 640, 480};
        ColorRamp = ColorRampRecord{};
        LightPointX = LightPointY = LightTargetX = LightTargetY = LightStepX = LightStepY = 0;
        // Starts as null, so a table found later must have been set up by the command under test.
        ShakeTable = nullptr;
        ShakeIndex = ShakeCountdown = 0;
        ShakeFrames = 1;
        SceneFlags = 0;
        GameRunning = 1;
        FreeActOverlays();
        FreeTopObjects();
        FreeRoleHeads();
        FreeRegionEffects();
        while (PortraitList) RemovePortrait(PortraitList->keyAct, PortraitList->keyQq);
        std::memset((void*)OverlayActs, 0, sizeof OverlayActs);
        EventMusic = EventMusicRecord{};
        MusicRequestWord = MusicFade = 0;
        MusicManager::Reset();
        SuppressArchiveReopen = 0;
        FrameInterval = 35;
        // The rows for command 27 depend on this: map 1 is the map they must stay on.
        CurrentMap = 1;
    }
    // Runs the words, then "variable 9 := 1" and the end, for a few frames.
    void Run(const std::vector<uint16_t>& words, int frames = 4)
    {
        TalkScript s;
        for (uint16_t w : words) s.w(w);
        // Command 29 takes the variable's number and then its value. It follows directly on the
        // tested words, so it also marks where their operands have to end.
        s.op(29).w(kMarkVar).w(1).end();
        WriteScript(s);
        // Must come before the request, or the 1 left by an earlier script would pass for this
        // one's.
        TalkVars[kMarkVar] = 0;
        Request(1);
        Frames(frames);
    }
};

// Script words are unsigned 16-bit values, so a negative operand is stored in two's complement: -3
// becomes 0xFFFD.
uint16_t U(int v) { return (uint16_t)v; }

// Runs one row at a time: reset, the row's own preparation, the script, then its check. A new row
// needs the words with all their operands. The preparation may be null, but the check is called
// without a test and must be present.
TEST_F(SceneCmds, CommandTable)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> words;
        std::function<void()> before;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"50 pans left only as far as the map's edge", {50, U(-3), 0, 4, 2},
         [] { ViewRect = ViewRectangle{16, 0, 656, 480}; },
         [] {
             // Three cells to the left would be 48 pixels, but the view starts at 16, so only 16
             // are left to go. The step takes the sign of the direction although the operand is
             // positive.
             EXPECT_EQ(PanRemainX, -16);
             EXPECT_EQ(PanStepX, -4);
             EXPECT_EQ(PanRemainY, 0);
             EXPECT_EQ(PanStepY, 0);   // no distance on y: no step
         }},
        {"50 down and right in pixels", {50, 2, 3, 4, 8}, nullptr,
         [] {
             // The distance is given in cells, 2 * 16 = 32 and 3 * 16 = 48, while the steps are
             // already in pixels.
             EXPECT_EQ(PanRemainX, 32);
             EXPECT_EQ(PanRemainY, 48);
             EXPECT_EQ(PanStepX, 4);
             EXPECT_EQ(PanStepY, 8);
         }},
        {"50 at the edge leaves no step behind", {50, U(-2), 0, 4, 4}, nullptr,
         [] {
             // The view is at the left edge and cannot move. A step without a distance would stay
             // behind in the globals, so it is cleared too.
             EXPECT_EQ(PanRemainX, 0);
             EXPECT_EQ(PanStepX, 0);
         }},
        {"50 while a pan runs: the box, then the new pan", {50, 1, 0, 2, 2},
         [] {
             PanRemainX = 64;
             PanStepX = 8;
         },
         [this] {
             EXPECT_EQ(BoxesCaptioned("對話系統(Scroll_map)").size(), 1u);
             // The running pan is replaced, not extended: one cell gives 16, where adding would
             // give 64 + 16 = 80.
             EXPECT_EQ(PanRemainX, 16);
             EXPECT_EQ(PanStepX, 2);
         }},
        {"70 to a cell", {70, 10, 5, 4, 4}, [] { ViewRect = ViewRectangle{64, 0, 704, 480}; },
         [] {
             // Command 70 names a cell of the map, so the view's own position is taken off: 64 /
             // 16 = 4 cells, and 6 cells or 96 pixels remain.
             EXPECT_EQ(PanRemainX, (10 - 4) * 16);
             EXPECT_EQ(PanRemainY, 5 * 16);
         }},
        {"73 to a role", {73, 1, 4, 4}, [this] {
             RoleSlots[hero].x = 50 * 16;
             RoleSlots[hero].y = 40 * 16;
         },
         [] {
             // The role is brought to the middle of the view: 800 - 320 = 480 across and 640 - 240
             // = 400 down. The division rounds down to whole cells, and both distances fit the
             // room the map leaves.
             EXPECT_EQ(PanRemainX, (50 * 16 - 320) / 16 * 16);
             EXPECT_EQ(PanRemainY, (40 * 16 - 240) / 16 * 16);
         }},
        {"52 sets the ramp", {52, 0, 0, 0, U(-31), U(-40), 31, 10}, nullptr,
         [] {
             // The step is the target divided by the number of frames: -31 / 10 = -3.1.
             EXPECT_FLOAT_EQ(ColorRamp.step[0], -3.1f);
             EXPECT_FLOAT_EQ(ColorRamp.step[1], -3.1f);   // -40 is clamped to -31
             EXPECT_FLOAT_EQ(ColorRamp.step[2], 3.1f);
             EXPECT_EQ(ColorRamp.framesLeft, 10);
         }},
        {"52 with no frames takes one", {52, 0, 0, 0, 6, 0, 0, 0}, nullptr,
         [] {
             // Zero frames count as one, which avoids a division by zero and makes the whole
             // change in a single step.
             EXPECT_FLOAT_EQ(ColorRamp.step[0], 6.0f);
             EXPECT_EQ(ColorRamp.framesLeft, 1);
         }},
        {"74 stops the ramp", {52, 0, 0, 0, 10, 10, 10, 5, 74}, nullptr,
         [] {
             // Clearing the frames alone would leave the step, and a step of 0 is what marks a
             // ramp as off.
             EXPECT_EQ(ColorRamp.framesLeft, 0);
             EXPECT_EQ(ColorRamp.step[0], 0.0f);
         }},
        {"147 148 set flags 70 and 19, 149 clears 19", {147, 148}, nullptr,
         [] {
             EXPECT_TRUE(CheckFlag(70));
             EXPECT_TRUE(CheckFlag(19));
         }},
        {"149", {148, 149}, nullptr, [] { EXPECT_FALSE(CheckFlag(19)); }},
        {"150 -1 is the centre", {150, U(-1), U(-1)}, nullptr,
         [] {
             EXPECT_EQ(LightPointX, 320);
             EXPECT_EQ(LightPointY, 240);
             // The target moves along with the point, so no movement is left over from a light
             // that was on its way.
             EXPECT_EQ(LightTargetX, 320);
         }},
        {"150 clamps", {150, 40, 5}, nullptr,
         [] {
             // The cell gives 40 * 16 = 640 and 5 * 16 = 80. Both lie outside the allowed range
             // and are cut to its ends, 432 and 208.
             EXPECT_EQ(LightPointX, 432);
             EXPECT_EQ(LightPointY, 208);
         }},
        {"151 target and speeds", {151, 20, 15, 2, U(-3)}, nullptr,
         [] {
             // The target is given in cells, 20 * 16 and 15 * 16. The speeds are plain pixels and
             // keep their sign.
             EXPECT_EQ(LightTargetX, 320);
             EXPECT_EQ(LightTargetY, 240);
             EXPECT_EQ(LightStepX, 2);
             EXPECT_EQ(LightStepY, -3);
         }},
        {"63 fills the shake table", {63, 3, 4, 0, U(-4), 0, 0xFF00}, nullptr,
         [] {
             ASSERT_NE(ShakeTable, nullptr);
             // The first operand is the number of frames for an entry, and pairs follow until the
             // word 0xFF00. Two pairs take places 0 to 3.
             EXPECT_EQ(ShakeTable[0], 4);
             EXPECT_EQ(ShakeTable[2], -4);
             // The script's end word is not copied. The table gets its own end mark in the place
             // after the last pair.
             EXPECT_EQ(ShakeTable[4], (int16_t)0xCFCF);
             EXPECT_EQ(ShakeFrames, 3);
             // The countdown starts at the full frame count, so the first entry lasts as long as
             // the others.
             EXPECT_EQ(ShakeCountdown, 3);
         }},
        {"64 empties it", {63, 3, 4, 0, 0xFF00, 64}, nullptr,
         [] { EXPECT_EQ(ShakeTable[0], (int16_t)0xCFCF); }},
        {"61 blanks the map, 94 fixes the camera", {61, 94}, nullptr,
         [] { EXPECT_EQ(SceneFlags, SCENE_BLANK | SCENE_FIXED_CAMERA); }},
        {"60 and 95 undo them", {61, 94, 60, 95}, nullptr, [] { EXPECT_EQ(SceneFlags, 0u); }},
        {"180 pauses the game", {180}, nullptr, [] { EXPECT_EQ(GameRunning, 0); }},
        {"58 and 153 push act overlays", {58, 7, 8, 9001, 2, 153, 7, 9, 9001, 3}, nullptr,
         [] {
             // Command 58 fills list A and command 153 list B, with the same operands: x, y, act
             // and qq.
             ASSERT_NE(ActOverlaysA, nullptr);
             ASSERT_NE(ActOverlaysB, nullptr);
             EXPECT_EQ(ActOverlaysA->x, 7);
             EXPECT_EQ(ActOverlaysA->y, 8);
             EXPECT_EQ(ActOverlaysA->act.act, 9001u);
             EXPECT_EQ(ActOverlaysB->act.qq, 3);
         }},
        {"784 removes by ids from both lists", {58, 7, 8, 9001, 2, 153, 7, 8, 9001, 3, 58, 1, 1, 9001, 4, 784, 7, 8},
         nullptr,
         [] {
             ASSERT_NE(ActOverlaysA, nullptr);
             // Command 784 matches the first two operands of the earlier pushes. The nodes made
             // with 7 and 8, qq 2 and qq 3, are gone from both lists, and the one made with 1 and
             // 1 stays.
             EXPECT_EQ(ActOverlaysA->act.qq, 4);
             EXPECT_EQ(ActOverlaysA->next, nullptr);
             EXPECT_EQ(ActOverlaysB, nullptr);
         }},
        {"780 fills an overlay slot", {780, 2, 9001, 5, 100, 200}, nullptr,
         [] {
             // The operands are the slot, then act, qq, x and y.
             EXPECT_EQ(OverlayActs[2].act.act, 9001u);
             EXPECT_EQ(OverlayActs[2].act.qq, 5);
             EXPECT_EQ(OverlayActs[2].x, 100);
             EXPECT_EQ(OverlayActs[2].y, 200);
         }},
        {"780 past the slots is ignored, 781 clears", {780, 10, 9001, 5, 1, 1, 780, 3, 9001, 1, 1, 1, 781, 3}, nullptr,
         [] {
             // Looks at the whole array, so a write for slot 10 that landed in some other slot
             // would be noticed too.
             for (const OverlayActSlot& o : OverlayActs) EXPECT_EQ(o.act.act, 0u);
         }},
        {"79 a top object flies toward its end", {79, 9001, 1, 2, 2, 5, 6, 10}, nullptr,
         [] {
             ASSERT_NE(TopObjects, nullptr);
             // Start and end are cells: 2 * 16 = 32 here, and 5 * 16 = 80 and 6 * 16 = 96 for the
             // target.
             EXPECT_FLOAT_EQ(TopObjects->x, 32.0f);
             EXPECT_EQ(TopObjects->targetX, 80);
             EXPECT_EQ(TopObjects->targetY, 96);
             EXPECT_FLOAT_EQ(TopObjects->vx, 6.0f);   // (48, 64) over 80 pixels at 10
             EXPECT_FLOAT_EQ(TopObjects->vy, 8.0f);
         }},
        {"79 from its own end does not divide by zero", {79, 9001, 1, 2, 2, 2, 2, 10}, nullptr,
         [] {
             ASSERT_NE(TopObjects, nullptr);
             // Start and end are the same cell, so the distance is 0 and there is no direction to
             // divide by. The object is still made, but it does not move.
             EXPECT_EQ(TopObjects->vx, 0.0f);
             EXPECT_EQ(TopObjects->vy, 0.0f);
         }},
        {"81 right of centre enters from 760", {81, 9001, 1, 400, 300}, nullptr,
         [] {
             ASSERT_NE(RoleHeads, nullptr);
             // 400 lies right of the centre at 320, so the head comes from the right. 760 is off
             // the screen, and only the target tells where it will end.
             EXPECT_EQ(RoleHeads->x, 760);
             EXPECT_EQ(RoleHeads->targetX, 400);
             EXPECT_EQ(RoleHeads->y, 300);
             EXPECT_EQ(RoleHeads->dx, 0);
         }},
        {"81 in place, 82 sends it off at once", {81, 9001, 1, 100, 0x8000 | 300, 82, 9001, 1}, nullptr,
         [] {
             ASSERT_NE(RoleHeads, nullptr);
             EXPECT_EQ(RoleHeads->x, 100);
             // The top bit of y asks for a head that is in place at once. It is taken off before y
             // is stored, leaving 300.
             EXPECT_EQ(RoleHeads->y, 300);
             // A step this large takes the head off the screen in a single draw, while a head that
             // slid in gets a step of 1 and speeds up.
             EXPECT_EQ(RoleHeads->dx, 10000);
         }},
        {"82 leaves to its side, 86 changes its act", {81, 9001, 1, 500, 300, 82, 9001, 1, 86, 9001, 1, 9002, 4},
         [] {}, [] {
             ASSERT_NE(RoleHeads, nullptr);
             EXPECT_EQ(RoleHeads->dx, 1);   // x 760 is right of centre
             // Command 86 finds the head by its old pair and then replaces the pair, so later
             // commands must use 9002 and 4. It still finds a head that is already leaving.
             EXPECT_EQ(RoleHeads->act.act, 9002u);
             EXPECT_EQ(RoleHeads->act.qq, 4);
         }},
        {"82 and 86 on a missing head do nothing", {82, 1, 1, 86, 1, 1, 2, 2}, nullptr,
         [] { EXPECT_EQ(RoleHeads, nullptr); }},
        {"83 a region effect of kind 1", {83, 0x1205, 3, 1, 11, 21, 31, 9}, nullptr,
         [] {
             // The id is the low byte of the first operand: 0x1205 is found as 5.
             RegionEffect* r = FindRegionEffect(5);
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->x, 10);
             EXPECT_EQ(r->y, 20);
             EXPECT_EQ(r->width, 30);
             // Position and size come out one lower than the operands: 11, 21, 31, 9 become 10,
             // 20, 30, 8. This is also why a later row with 1 for the rows makes no effect at all.
             EXPECT_EQ(r->rows, 8);
             // The state byte comes from the kind. The 0x12 from the operand's high byte does not
             // survive.
             EXPECT_EQ((uint16_t)r->idState, 0x4005);
             EXPECT_EQ(r->colour, 3);
             EXPECT_EQ(r->a[0], 6);
             EXPECT_EQ(r->b[7], 2);
         }},
        {"83 replaces one of the same id; 84 mode 0 and 1", {83, 5, 3, 0, 0, 0, 8, 8, 83, 5, 3, 2, 0, 0, 8, 8, 84, 5, 1},
         nullptr,
         [] {
             // Three commands name id 5, and one effect is left: the second 83 took the place of
             // the first instead of adding to it.
             EXPECT_EQ(RegionEffectCount(), 1);
             RegionEffect* r = FindRegionEffect(5);
             ASSERT_NE(r, nullptr);
             EXPECT_EQ((uint16_t)r->idState, 0x1005);
             // Mode 1 starts the rows again from zero, so the way out begins at the edge.
             EXPECT_EQ(r->a[0], 0);
         }},
        {"84 mode 2 removes", {83, 5, 3, 0, 0, 0, 8, 8, 84, 5, 2}, nullptr, [] { EXPECT_EQ(RegionEffectCount(), 0); }},
        {"83 with no rows makes nothing", {83, 5, 3, 0, 0, 0, 8, 1}, nullptr,
         [] { EXPECT_EQ(RegionEffectCount(), 0); }},
        {"216 217 218 portraits", {216, 9001, 1, 100, 0x8000 | 200, 216, 9001, 2, 50, 0x8000 | 50, 218, 9001, 1, 9003, 7,
                                   217, 9001, 2},
         nullptr,
         [] {
             // Two portraits are made. 218 changes the key of the first to 9003 and 7, and 217
             // then removes the second by its key, so one is left under its new key.
             ASSERT_NE(PortraitList, nullptr);
             EXPECT_EQ(PortraitList->keyAct, 9003);
             EXPECT_EQ(PortraitList->keyQq, 7);
             EXPECT_EQ(PortraitList->next, nullptr);
         }},
        {"179 drops a ripple after the head", {179, 100, 100, 20, 50}, nullptr,
         [] {
             ASSERT_NE(RippleHead->next, nullptr);
             // The operands are the centre and the radius. The left edge is 100 - 20 = 80, and the
             // width is twice the radius, 40.
             EXPECT_EQ(RippleHead->next->x, 80);
             EXPECT_EQ(RippleHead->next->width, 40);
             // Row 20, column 20 of a field 40 wide is index 820, the middle of the ripple. Index
             // 0 is the corner, where the cone has not reached.
             EXPECT_GT(RippleHead->next->Current()[20 * 40 + 20], 0);   // the cone at the centre
             EXPECT_EQ(RippleHead->next->Current()[0], 0);
         }},
        {"179 with a radius past the bound drops nothing", {179, 100, 100, 5000, 50}, nullptr,
         [] { EXPECT_EQ(RippleHead->next, nullptr); }},
        {"59 and 113 play an effect", {59, 1, 113, 2, 7}, nullptr, [] {}},
        {"141 keeps the request pair; m = 1 has no fade", {141, 2, 30}, nullptr,
         [] {
             // Command 141 starts nothing yet. It leaves a request and a fade for the music
             // command that comes after it.
             EXPECT_EQ(MusicRequestWord, 2);
             EXPECT_EQ(MusicFade, 30);
         }},
        {"141 m = 1", {141, 1, 30}, nullptr, [] { EXPECT_EQ(MusicFade, 0); }},
        {"114 event music, bit 2 turns the flag on", {141, 2, 30, 114, 3, 4, 6}, nullptr,
         [] {
             // The last operand holds two things: in 6, the bit of value 4 turns the flag on and
             // the remaining 2 is the loop type.
             EXPECT_EQ(EventMusic.on, 1);
             EXPECT_EQ(EventMusic.first, 3);
             EXPECT_EQ(EventMusic.second, 4);
             EXPECT_EQ(MusicManager::RequestedMode(), MUSIC_EVENT);
             EXPECT_EQ(MusicManager::LoopType(MUSIC_EVENT), 2);
             // The pair left by 141 is used up by the start, so it cannot affect a later piece of
             // music.
             EXPECT_EQ(MusicRequestWord, 0);
             EXPECT_EQ(MusicFade, 0);
         }},
        {"137 back to the map's music", {114, 3, 4, 4, 137}, nullptr,
         [] {
             EXPECT_EQ(EventMusic.on, 0);
             EXPECT_EQ(EventMusic.first, 0);
             // Besides clearing the record, the command must also send the player back to the
             // map's own music.
             EXPECT_EQ(MusicManager::RequestedMode(), MUSIC_MAP);
         }},
        {"123 the current map's music entry", {123, 0xFFF0, 5, 6, 1}, nullptr,
         [] {
             // The map operand 0xFFF0 means the current map, so the entry goes straight into the
             // state in use.
             EXPECT_EQ(MapMusicState.track1, 5);
             EXPECT_EQ(MapMusicState.track2, 6);
             EXPECT_EQ(MapMusicState.loop, 1);
         }},
        {"214 suppresses the archive reopen", {214}, nullptr, [] { EXPECT_EQ(SuppressArchiveReopen, 1); }},
        {"175 holds the animation frame", {175}, nullptr, [] { EXPECT_TRUE(AniOptions & ANI_PAUSE); }},
        {"176 lets it go", {175, 176}, nullptr, [] { EXPECT_FALSE(AniOptions & ANI_PAUSE); }},
        {"98 without an animation changes nothing", {98, 40}, [] { AniCounter = 0; },
         [] { EXPECT_EQ(AniCounter, 0); }},
        {"27 map 1000 with no return point stays", {27, 1000, 3, 3, 0xFFFF, 0xFFFF, 0xFFFF}, nullptr,
         [] { EXPECT_EQ(CurrentMap, 1); }},
        {"27 to the current map stays", {27, 1, 3, 3, 0xFFFF, 0xFFFF, 0xFFFF}, nullptr,
         [] { EXPECT_EQ(CurrentMap, 1); }},
    };
    // Command 179 links new ripples behind a head, so the test supplies one of its own on the
    // stack and restores the former pointer at the end.
    WaterRipple head(1, 1, 0, 0, 1, 1);
    WaterRipple* keptHead = RippleHead;
    RippleHead = &head;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        MapBoxes().clear();
        // Reset leaves the animation options alone, so the pause set by the row for 175 has to be
        // cleared here.
        AniOptions = 0;
        // Runs after Reset, which would otherwise wipe out the row's preparation.
        if (c.before) c.before();
        Run(c.words, 8);
        EXPECT_EQ(TalkVars[kMarkVar], 1) << "the command after it did not run";
        // A talk that set the variable but is still running would leak its remaining commands into
        // the next row.
        EXPECT_FALSE(Running());
        c.check();
        // The command allocates the ripples and the test frees them. A node is unlinked before it
        // is deleted, so the list never points at freed memory.
        while (WaterRipple* w = head.next) {
            head.next = w->next;
            delete w;
        }
    }
    // The head is about to go out of scope, so the global must not keep its address. An ASSERT
    // that fails in a row's check leaves just that lambda, so this line is still reached.
    RippleHead = keptHead;
    AniOptions = 0;
}

// Each wait holds the talk until its condition holds, then the next command runs.
TEST_F(SceneCmds, WaitsHoldUntilDone)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> words;
        // Sets the globals so that the wait's condition is false. For 107 with frame 4 it writes 3
        // << 8, as the frame number sits above the low 8 bits of the counter.
        std::function<void()> hold;
        // Makes the condition true without running the real movement: 4 << 8 for that same row.
        // The row for 191 is let go by the view's top alone, although 64 pixels of the pan are
        // still open.
        std::function<void()> release;
    };
    // clang-format off
    const Case cases[] = {
        {"51 pan", {51}, [] { PanRemainX = 16; }, [] { PanRemainX = 0; }},
        {"191 view y", {191, 32}, [] { PanRemainY = 64; PanStepY = 16; }, [] { ViewRect.top = 32; }},
        {"53 ramp", {53}, [] { ColorRamp.framesLeft = 3; }, [] { ColorRamp.framesLeft = 0; }},
        {"152 light", {152}, [] { LightTargetX = 100; }, [] { LightPointX = 100; }},
        {"106 list A", {106, 2}, [] { NewActOverlay(&ActOverlaysA, 0, 0, 9001, 1); },
         [] { ActOverlaysA->act.frameCounter = 3 << 8; }},
        {"154 list B", {154, 0}, [] { NewActOverlay(&ActOverlaysB, 0, 0, 9001, 1); }, [] { FreeActOverlays(); }},
        {"107 role frames", {107, 1, 4}, [this] { RoleSlots[hero].act->frameCounter = 3 << 8; },
         [this] { RoleSlots[hero].act->frameCounter = 4 << 8; }},
        {"208 top object", {208, 9001, 2}, [] { NewTopObject(9001, 2, 0, 0, 0, 0, 0, 0); }, [] { FreeTopObjects(); }},
        {"112 regions and heads", {112}, [] { NewRegionEffect(0, 0, 8, 8, 1, 0); NewRoleHead(9001, 1, 0, 0, 0, 0); },
         [] { FreeRegionEffects(); FreeRoleHeads(); }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // Must happen before the script starts, or the wait would find nothing to wait for and
        // pass at once.
        c.hold();
        TalkScript s;
        for (uint16_t w : c.words) s.w(w);
        s.op(29).w(kMarkVar).w(1).end();
        WriteScript(s);
        TalkVars[kMarkVar] = 0;
        Request(1);
        Frames(4);
        EXPECT_EQ(TalkVars[kMarkVar], 0) << "did not wait";
        // Variable 0 alone could also mean that the talk broke off. Still running shows that it is
        // waiting.
        EXPECT_TRUE(Running());
        c.release();
        // The script is not requested again: the same talk must pick up after its wait within
        // three frames.
        Frames(3);
        EXPECT_EQ(TalkVars[kMarkVar], 1) << "did not go on";
    }
}

// A colour ramp of 10 frames reaches its target and 53 then lets the talk go on.
TEST_F(SceneCmds, RampReachesItsTargetAndTheWaitEnds)
{
    TalkScript s;
    s.op(52).w(0).w(0).w(0).w(U(-31)).w(U(-31)).w(U(-31)).w(10).op(53).op(29).w(kMarkVar).w(1).end();
    WriteScript(s);
    Request(1);
    // The talk and the ramp take turns, as Frames does not replace the ramp step. Ten steps finish
    // the ramp and the talk sees this in the next round, the eleventh, so twelve are enough.
    for (int i = 0; i < 12 && TalkVars[kMarkVar] == 0; ++i) {
        Frames(1);
        StepColorRamp(1);
    }
    EXPECT_EQ(TalkVars[kMarkVar], 1);
    // Ten float steps of -3.1 do not have to add up to exactly -31.
    EXPECT_NEAR(ColorRamp.level[0], -31.0f, 1e-3);
}

// Waits on players that are not running do not hold the talk for ever, and the
// obsolete video command shows its box once while it stays.
TEST_F(SceneCmds, PlayersThatDoNotRun)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> words;
    };
    const Case cases[] = {{"99 without an animation", {99, 50}},
                          {"195 without a video", {195, 120, 9001, 1}},
                          {"196 without a video", {196}},
                          {"97 without an animation", {97}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // With no player running, a wait must count as over, or a story could never get past it.
        Run(c.words);
        EXPECT_EQ(TalkVars[kMarkVar], 1);
    }
    Reset();
    MapBoxes().clear();
    // Runs several frames, so that a command which is repeated while it holds the talk would show
    // its box more than once.
    Run({85}, 5);
    EXPECT_EQ(TalkVars[kMarkVar], 0);
    // Unlike the waits above, this command never finishes by itself. Reset and the fixture's end
    // clean up after it.
    EXPECT_TRUE(Running());
    EXPECT_EQ(BoxesCaptioned("對話系統(Play_avi) ,過期的指令").size(), 1u);
}

// 96 with a file that is not there: the box with the name (at most 31 bytes),
// the talk goes on and the frame interval is back at 35 ms.
TEST_F(SceneCmds, AnimationThatDoesNotOpen)
{
    std::string name(40, 'a');
    TalkScript s;
    // The 97 behind it waits for the animation, so the mark also shows that a failed opening does
    // not leave the talk waiting.
    s.op(96).text("%*" + name).op(97).op(29).w(kMarkVar).w(1).end();
    WriteScript(s);
    Request(1);
    Frames(4);
    EXPECT_EQ(TalkVars[kMarkVar], 1);
    auto boxes = BoxesCaptioned("MAni Open Failure!");
    ASSERT_EQ(boxes.size(), 1u);
    // The name has 40 letters. A run of 31 must be in the text and a run of 32 must not, which
    // pins the cut to exactly 31.
    EXPECT_NE(boxes[0].text.find(std::string(31, 'a')), std::string::npos);
    EXPECT_EQ(boxes[0].text.find(std::string(32, 'a')), std::string::npos);
    EXPECT_EQ(FrameInterval, 35u);
    EXPECT_EQ(AniActive, 0);
    // The flag has to be down as well, or the main loop would go on treating the game as playing
    // an animation.
    EXPECT_FALSE(MainFlags & MAINFLAG_ANIMATION);
}

// 107 on a role that is not on the map: the box with its GUID, and the talk goes on.
TEST_F(SceneCmds, FrameWaitOnAMissingRole)
{
    // No role has the number 555, so there is no frame counter to wait for and the wait has to be
    // given up.
    Run({107, 555, 3});
    EXPECT_EQ(TalkVars[kMarkVar], 1);
    auto boxes = BoxesCaptioned("Talk(tilpa1)");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("555"), std::string::npos);
}

// 123 rewrites a map's music entry inside the loaded role block (built here by
// hand: section 2 holds the name table and a pointer to the entry list).
TEST_F(SceneCmds, MusicEntryOfAnotherMap)
{
    // The block is all zero at first, so the words after the last entry already form the end mark,
    // map 0.
    std::vector<uint8_t> block(0x100, 0);
    // Values are stored with the low byte first and byte by byte, so the layout does not depend on
    // the machine or on alignment.
    auto put16 = [&](size_t at, uint16_t v) {
        block[at] = (uint8_t)v;
        block[at + 1] = (uint8_t)(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, (uint16_t)v);
        put16(at + 2, (uint16_t)(v >> 16));
    };
    // The block begins with a table of 4-byte offsets, so the one for section 2 stands at byte 8.
    put32(4 * 2, 0x80);   // section 2
    put32(0x84, 0x90);    // its entry-list pointer
    // One more step on the way: the section points to 0x90, and the offset found there leads to
    // the entries at 0xA0.
    put32(0x90, 0xA0);    // the list: {map, track 1, track 2, loop} up to map 0
    const uint16_t entries[][4] = {{7, 1, 2, 0}, {9, 3, 4, 1}};
    // An entry is four words or 8 bytes, so map 7 lies at 0xA0, map 9 at 0xA8 and the end mark at
    // 0xB0.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j) put16(0xA0 + 8 * i + 2 * j, entries[i][j]);
    // The vector lives only as long as this test, so the globals must be put back before it
    // returns. For that reason the checks below use EXPECT, which does not leave early.
    uint8_t* keptBlock = RoleDataBlock;
    uint32_t keptSize = RoleDataSize;
    RoleDataBlock = block.data();
    RoleDataSize = (uint32_t)block.size();
    MapMusicState = {0, 0, 0};
    // The first command changes an entry that exists, and the second names map 8, which has none.
    Run({123, 9, 5, 6, 2, 123, 8, 1, 1, 1});
    MapMusicEntry e{};
    EXPECT_TRUE(FindMapMusic(9, &e));
    EXPECT_EQ(e.track1, 5);
    EXPECT_EQ(e.track2, 6);
    EXPECT_EQ(e.loop, 2);
    EXPECT_TRUE(FindMapMusic(7, &e));
    // The entry before the changed one keeps its values, so the write went to the right place in
    // the list.
    EXPECT_EQ(e.track1, 1);
    EXPECT_FALSE(FindMapMusic(8, &e));    // a map without an entry gets none
    EXPECT_EQ(MapMusicState.track1, 0);   // not the current map
    // Byte 0xA0 + 16 is the end mark. Had map 8 been added, its number would stand here and the
    // list would have no end at this point.
    EXPECT_EQ(block[0xA0 + 16], 0);       // the end mark is kept
    RoleDataBlock = keptBlock;
    RoleDataSize = keptSize;
}

}   // namespace
