// The swimming game driven frame by frame with the button records.
#include <cstdlib>
#include "map/KeyCole.h"
#include "map/Swimming.h"
#include "scene_fixture.h"
#include "shell/Random.h"

namespace {

// Plays the swimming game one StepSwimming call at a time against a guarded screen, with the
// button records written by hand. A test sets how long a button has been held, stills the water
// where it needs exact speeds, steps once and reads SwimState. The game releases SwimState when it
// ends, so a loop that plays to the end must test the pointer before reading it. TearDown releases
// what is left and then checks that no drawing ran into the guard bands.
constexpr uint16_t kGrey = (uint16_t)(16 << 10 | 16 << 5 | 16);

struct Swim : ::testing::Test {
    // Built before SetUp runs, so the draw kernel already points at this buffer when the game
    // starts.
    GuardedScreen screen{kGrey};
    void SetUp() override
    {
        // Both random sources start from a fixed state, so a scripted swim takes the same course
        // on each run.
        ResetRandomState();
        std::srand(1);
        ASSERT_EQ(StartSwimming(100, 9010, 0, 9010, 1, 9010, 2, 100), 1);
        // The last argument cycles through 3, 4, 5 and 6.
        for (int i = 0; i < kSwimObstacles; ++i) SetSwimObstacle(i, 9010, 3 + i % 4);
    }
    void TearDown() override
    {
        // Also runs after a game that has ended by itself, so releasing with a null SwimState has
        // to work.
        ReleaseSwimming();
        EXPECT_TRUE(screen.GuardsIntact());
    }
    // One frame with a button held for `held` frames (0 = up).
    static void Hold(int button, uint32_t held)
    {
        // The record is global and keeps its value until the next call, so a test has to let go of
        // a button before it tries another.
        ButtonState[button].state = held ? 1 : 0;
        ButtonState[button].held = held;
    }
    // Calm water, so only the input moves the swimmer.
    static void Calm()
    {
        SwimState->currentX = 0;
        SwimState->currentY = 0;
    }
};

TEST_F(Swim, StartState)
{
    EXPECT_EQ(SwimState->player->y, 780);
    // The camera starts half a screen above the swimmer: 780 - 240 = 540.
    EXPECT_EQ(SwimCameraY, 540);
    EXPECT_EQ(SwimState->air, 100);
    EXPECT_EQ(SetSwimObstacle(8, 1, 1), 0);
    // Setting up an obstacle does not launch it: all of them are still parked when the game
    // begins.
    for (SwimEntity* o : SwimState->obstacles) EXPECT_EQ(o->y, kSwimInactive);
}

TEST_F(Swim, HoldingUpStrokesTwiceThenFloats)
{
    SwimState->air = 50;
    std::vector<int> air, vy;
    for (uint32_t f = 1; f <= 5; ++f) {
        Calm();
        Hold(BTN_UP, f);
        StepSwimming();
        air.push_back(SwimState ? SwimState->air : -1);
        vy.push_back(SwimState->player->vy);
    }
    // A stroke costs 4 air and lasts for the first two held frames: 50, 46, 42. Holding longer
    // gives no further stroke, and the air returns by 1 a frame: 43, 44, 45.
    EXPECT_EQ(air, (std::vector<int>{46, 42, 43, 44, 45}));
    EXPECT_EQ(vy[0], -4);
    // The second stroke frame sets the speed to -4 again instead of adding to it. Negative is up,
    // toward the surface.
    EXPECT_EQ(vy[1], -4);
    EXPECT_EQ(vy[2], 0);
    EXPECT_EQ(vy[4], 0);
}

TEST_F(Swim, LowAirStopsShortStrokesButNotDown)
{
    // 5 would cover the stroke's cost of 4, so the refusal comes from a reserve that is kept and
    // not from running out.
    SwimState->air = 5;
    Calm();
    Hold(BTN_UP, 1);
    StepSwimming();
    EXPECT_EQ(SwimState->air, 6) << "no stroke: the air comes back";
    EXPECT_EQ(SwimState->player->vy, 0);
    Hold(BTN_UP, 0);
    SwimState->air = 3;
    Calm();
    Hold(BTN_DOWN, 1);
    StepSwimming();
    // Diving has no such reserve: with 3 left it still gives a speed of 2, and the air ends at
    // exactly 0.
    EXPECT_EQ(SwimState->air, 0);
    EXPECT_EQ(SwimState->player->vy, 2);
    Hold(BTN_DOWN, 0);
}

TEST_F(Swim, ConfirmEndsAfterThirtyDarkFrames)
{
    Hold(BTN_CONFIRM, 1);
    int frames = 0, ended = 0;
    // The press lasts for a single step and that step counts as the first of the thirty. The limit
    // of 100 ends the loop if the game never does.
    while (!ended && frames < 100) {
        ended = StepSwimming();
        Hold(BTN_CONFIRM, 0);
        ++frames;
    }
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(SwimState, nullptr);
    EXPECT_EQ(StepSwimming(), 0) << "no game";
}

// A scripted swim: two strokes, then rest while the air is low; the swimmer
// reaches the surface, which ends the game like confirm.
TEST_F(Swim, ScriptedSwimReachesTheSurface)
{
    int frame = 0, ended = 0, lowest = 100, surfaced = -1;
    uint32_t held = 0;
    while (!ended && frame < 5000) {
        // A new stroke needs more than 20 air, but one that has begun is finished. With enough
        // air, held runs 1, 2, 0, 1, 2, 0.
        bool stroke = SwimState->air > 20 || held > 0;
        held = stroke && held < 2 ? held + 1 : 0;
        Hold(BTN_UP, held);
        ended = StepSwimming();
        if (SwimState) {
            lowest = std::min(lowest, SwimState->air);
            EXPECT_GE(SwimState->air, 0);
            EXPECT_LE(SwimState->air, 100);
            if (surfaced < 0 && (SwimState->flags & SWIM_FINISHING)) surfaced = frame;
        }
        ++frame;
    }
    Hold(BTN_UP, 0);
    ASSERT_GE(surfaced, 0) << "the surface was reached";
    EXPECT_EQ(ended, 1);
    // The step that sets the flag is the first dark frame. If it has index 100, the last step has
    // index 129 and the counter then stands at 130.
    EXPECT_EQ(frame, surfaced + 30);
    // Makes sure the swim really used up air, so the range checks in the loop were put to work.
    EXPECT_LT(lowest, 30);
}

TEST_F(Swim, HudShowsTheAir)
{
    SwimState->air = 50;   // level 100: rows 64..163 empty, 164..263 full
    Hold(BTN_CONFIRM, 0);
    screen.Fill(kGrey);
    // Draw one frame without input.
    Calm();
    StepSwimming();
    // Read again because a step without input may give air back: from 50 to 51 the level becomes
    // 98, and the full part is sampled at row 64 + 98 + 5 = 167.
    int air = SwimState->air;
    int level = (100 - air) * 2;
    uint16_t empty = screen.At(61, 64), full = screen.At(61, 64 + level + 5);
    EXPECT_EQ(empty, Rgb555(12, 8, 31));
    EXPECT_EQ(full, Rgb555(12, 12, 31));
    EXPECT_EQ(screen.At(56, 100), Rgb555(24, 8, 8));
    EXPECT_EQ(screen.At(38, 100), Rgb555(28, 28, 28));
    EXPECT_EQ(screen.At(70, 100), kGrey);
}

}   // namespace
