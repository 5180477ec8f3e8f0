// Weather particles stay in the frame, the colour ramp, region effects.
#include "map/City.h"
#include "map/MapArchive.h"
#include "map/PicPaint.h"
#include "map/Weather.h"
#include "scene_fixture.h"
#include "shell/Random.h"
#include "shell/misc.h"
#include "shell/miscdraw.h"

namespace {

// Runs the weather and screen effects without a game, on a guarded grey screen, and judges them by
// their particle records and by the pixels that are no longer grey. Story flag 8 turns the rain on
// and flag 22 the snow; the other effects are started by filling their global records directly.
// Most loops repaint the screen before a step, so that a count covers one frame instead of a sum
// of frames. Since the records are global, the fixture resets flags and effects on both sides of a
// test, and TearDown checks the guard bands for drawing outside the screen.
constexpr uint16_t kGrey = (uint16_t)(12 << 10 | 12 << 5 | 12);

struct WeatherTest : ::testing::Test {
    GuardedScreen screen{kGrey};
    void SetUp() override
    {
        ResetRandomState();
        ResetScreenEffects();
        ClearFlag(8);
        ClearFlag(22);
    }
    void TearDown() override
    {
        ClearFlag(8);
        ClearFlag(22);
        ResetScreenEffects();
        FreeRegionEffects();
        EXPECT_TRUE(screen.GuardsIntact());
    }
};

int LiveStreaks()
{
    // The streaks sit in a fixed array and are reused, so the live ones are found by their mark
    // and not by a length.
    int n = 0;
    for (const RainStreak& s : RainStreaks) n += s.alive != 0;
    return n;
}

TEST_F(WeatherTest, RainFallsInsideTheFrameAndFadesOut)
{
    SetFlag(8);
    int most = 0, lit = 0;
    for (int f = 0; f < 600; ++f) {
        // Without a repaint the streaks of earlier frames would remain and lit would grow with
        // time.
        screen.Fill(kGrey);
        StepRain();
        most = std::max(most, LiveStreaks());
        lit = std::max(lit, screen.CountNot(kGrey));
        for (const RainStreak& s : RainStreaks) {
            if (!s.alive) continue;
            ASSERT_GE(s.y, 0);
            ASSERT_GE(s.length, 8);
            ASSERT_LE(s.length, 23);
        }
    }
    // 600 frames are enough for the intensity to climb to its upper bound.
    EXPECT_EQ(RainIntensity, kRainMaxIntensity);
    EXPECT_GT(most, 8) << "streaks live for several frames";
    EXPECT_GT(lit, 100);
    // Switched off: the intensity drops, falling streaks finish, none is born.
    ClearFlag(8);
    // Both must reach zero: streaks already falling outlive the intensity, so stopping at zero
    // intensity would leave some in the air.
    for (int f = 0; f < 2000 && (RainIntensity || LiveStreaks()); ++f) StepRain();
    EXPECT_EQ(RainIntensity, 0);
    EXPECT_EQ(LiveStreaks(), 0);
    screen.Fill(kGrey);
    // One more step on a fresh screen shows that the finished rain draws nothing.
    StepRain();
    EXPECT_EQ(screen.CountNot(kGrey), 0);
}

TEST_F(WeatherTest, SnowStaysInsideTheFrame)
{
    SetFlag(22);
    int most = 0, lit = 0;
    for (int f = 0; f < 3000; ++f) {
        screen.Fill(kGrey);
        StepSnow();
        int n = 0;
        for (const SnowFlake& s : SnowFlakes) n += s.alive != 0;
        // Keeps the highest number seen, because the flakes alive in one chosen frame would depend
        // on chance.
        most = std::max(most, n);
        lit = std::max(lit, screen.CountNot(kGrey));
    }
    EXPECT_EQ(SnowIntensity, 1);
    EXPECT_GT(most, 20);
    EXPECT_GT(lit, 20);
    // Nothing on the last row (a flake dies there; its neighbours reach row 478 at most).
    for (int x = 0; x < 640; ++x) EXPECT_EQ(screen.At(x, 479), kGrey);
}

TEST_F(WeatherTest, ShimmerCopiesStayInsideTheFrame)
{
    // Each row is filled with its own number modulo 32, so a pixel tells which row it was copied
    // from: row 81 holds 17 and row 82 holds 18.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) screen.At(x, y) = (uint16_t)(y & 31);
    // One frame pulls rows up by one inside the cells: row 81 holds row 82's value somewhere.
    StepShimmer();
    int moved = 0;
    for (int x = 0; x < 640; ++x) moved += screen.At(x, 81) == (82 & 31);
    EXPECT_GT(moved, 100);
    // Some of the row must stay as it was, since the shift works inside cells and not on the full
    // width.
    EXPECT_LT(moved, 640);
    // Many frames with every refresh: the copies never leave the screen.
    for (int f = 0; f < 256; ++f) StepShimmer();
}

TEST_F(WeatherTest, ColourRampDarkensAndSwitchesOff)
{
    ColorRamp = ColorRampRecord{};
    for (int i = 0; i < 3; ++i) {
        // Ten steps of -3.1 add up to -31. A 555 channel holds at most 31, so that takes any
        // colour to black.
        ColorRamp.target[i] = -31;
        ColorRamp.step[i] = -3.1f;
    }
    ColorRamp.framesLeft = 10;
    // Two frames more than the ramp has, to show that the level stops at its target and does not
    // run on.
    for (int f = 0; f < 12; ++f) {
        // The ramp changes the pixels in place, so without a fresh picture the darkening of
        // earlier frames would add up.
        screen.Fill(kGrey);
        StepColorRamp(1);
    }
    EXPECT_EQ(screen.At(10, 10), 0) << "black";
    screen.Fill(kGrey);
    StepColorRamp(1);
    EXPECT_EQ(screen.At(10, 10), 0) << "and kept black";
    // Back to 0: the ramp ends switched off.
    for (int i = 0; i < 3; ++i) {
        ColorRamp.target[i] = 0;
        ColorRamp.step[i] = 3.1f;
    }
    ColorRamp.framesLeft = 10;
    for (int f = 0; f < 12; ++f) StepColorRamp(1);
    // A zero step marks the ramp as off. Ending at level 0 switches it off, while ending at -31
    // kept it working.
    EXPECT_EQ(ColorRamp.step[0], 0.0f);
    screen.Fill(kGrey);
    StepColorRamp(1);
    EXPECT_EQ(screen.At(10, 10), kGrey);
}

TEST_F(WeatherTest, RegionEffectsWipeInAndOut)
{
    TextColors[3] = 0x7FFF7FFF;
    RegionEffect* e = NewRegionEffect(100, 50, 300, 20, (REGION_IN_FROM_LEFT << 8) | 7, 3);
    ASSERT_NE(e, nullptr);
    // Gives the 20 rows the same value, so they advance alike and the number of frames stays
    // predictable. 300 / 58 is a little over 5.
    for (int r = 0; r < 20; ++r) e->b[r] = 2;
    int frames = 0;
    // idState keeps the state in its high byte and the id in its low byte. The mask also drops the
    // sign bits that the shift of a negative value brings in.
    while (((e->idState >> 8) & 0xFF) != REGION_SHOWN && frames < 50) {
        screen.Fill(kGrey);
        DrawRegionEffects();
        ++frames;
    }
    EXPECT_GE(frames, 5) << "300 pixels at most 58 a frame";
    EXPECT_LE(frames, 7);
    screen.Fill(kGrey);
    DrawRegionEffects();
    EXPECT_NE(screen.At(100, 50), kGrey);
    // The corner pixel inside: 100 + 300 - 1 = 399 and 50 + 20 - 1 = 69. Column 400 and row 70
    // must stay grey.
    EXPECT_NE(screen.At(399, 69), kGrey);
    EXPECT_EQ(screen.At(400, 50), kGrey);
    EXPECT_EQ(screen.At(100, 70), kGrey);
    EXPECT_EQ(FindRegionEffect(7), e);
    // Out to the right: gone in the frame its last row reaches full width.
    e->idState = (int16_t)((REGION_OUT_TO_RIGHT << 8) | 7);
    // The rows still hold their progress from wiping in, so it is set back to zero for the way
    // out.
    for (int r = 0; r < 20; ++r) e->a[r] = 0;
    frames = 0;
    // The effect frees itself when it is done, so the loop asks for the count and no longer
    // touches e.
    while (RegionEffectCount() && frames < 50) {
        DrawRegionEffects();
        ++frames;
    }
    EXPECT_EQ(RegionEffectCount(), 0);
    EXPECT_GE(frames, 2);
    EXPECT_LE(frames, 7);
}

TEST_F(WeatherTest, RegionEffectsAreBoundedAndClipped)
{
    // One row more than the bound and a width of zero are both refused with null.
    EXPECT_EQ(NewRegionEffect(0, 0, 100, kMaxRegionRows + 1, REGION_SHOWN << 8, 1), nullptr);
    EXPECT_EQ(NewRegionEffect(0, 0, 0, 10, REGION_SHOWN << 8, 1), nullptr);
    for (int i = 0; i < kMaxRegionEffects; ++i)
        ASSERT_NE(NewRegionEffect(-200, 470, 1200, 40, REGION_SHOWN << 8, i), nullptr);
    // The size is valid here, so this refusal comes from the number of effects.
    EXPECT_EQ(NewRegionEffect(0, 0, 10, 10, REGION_SHOWN << 8, 1), nullptr);
    DrawRegionEffects();   // spans past every edge are clipped
    // The spans run from x -200 to 999 and from y 470 to 509. What is left on screen begins at row
    // 470, so row 469 is still grey and row 479 is covered.
    EXPECT_NE(screen.At(0, 479), kGrey);
    EXPECT_EQ(screen.At(0, 469), kGrey);
    FreeRegionEffects();
    EXPECT_EQ(RegionEffectCount(), 0);
}

}   // namespace

namespace {

TEST_F(WeatherTest, ChimneySmokeIsBoundedAndShorterOnMap50)
{
    ViewRect = {0, 0, 640, 480};
    for (int map : {50, 1}) {
        CurrentMap = map;
        Chimneys[0] = ChimneyRecord{};
        // The last argument of DrawChimneySmoke is matched with this guid to find the record that
        // owns the smoke.
        Chimneys[0].guid = 300;
        Chimneys[0].x = 200;
        Chimneys[0].y = 200;
        int longest = 0, most = 0;
        for (int f = 0; f < 400; ++f) {
            DrawChimneySmoke(200, 200, 300);
            int n = 0;
            for (auto* p = (SmokeParticle*)Chimneys[0].smoke; p; p = p->next) {
                ++n;
                longest = std::max(longest, p->life);
                EXPECT_LT(p->y, 200);
            }
            // The record's field a must equal the length of its particle list after each frame.
            EXPECT_EQ(n, Chimneys[0].a);
            most = std::max(most, n);
        }
        EXPECT_LE(most, kSmokeParticles);
        EXPECT_GT(most, 10);
        // life stays below 32 on map 50, while map 1 lets it reach 32 or more.
        if (map == 50) EXPECT_LT(longest, 32);
        else EXPECT_GE(longest, 32);
        // Must come before the next pass clears the record, because the record holds the one
        // pointer to the list used here.
        FreeWeatherParticles();
        EXPECT_EQ(Chimneys[0].smoke, nullptr);
    }
    // Outside the view (by more than 64 pixels): nothing is made.
    DrawChimneySmoke(800, 200, 300);
    // The view ends at 640 and the margin at 704, so 800 lies outside it.
    EXPECT_EQ(Chimneys[0].smoke, nullptr);
    Chimneys[0] = ChimneyRecord{};
    CurrentMap = 0;
}

TEST_F(WeatherTest, LightPointStopsOnItsTarget)
{
    LightPointX = 100;
    LightTargetX = 110;
    LightStepX = 4;
    LightPointY = LightTargetY = 240;
    std::vector<int> xs;
    for (int f = 0; f < 5; ++f) {
        DrawLight();
        xs.push_back(LightPointX);
    }
    // 100 + 4 = 104, then 108. The next step would give 112, so it is cut to the target 110 and
    // the speed becomes 0.
    EXPECT_EQ(xs, (std::vector<int>{104, 108, 110, 110, 110}));
    EXPECT_EQ(LightStepX, 0);
}

TEST_F(WeatherTest, CreaturesOfLaterMapStylesNeverRespawn)
{
    // The respawn place is worked out from the map's size: 30 rows of 16 pixels plus 118 is 598.
    gMap.width = 40;
    gMap.height = 30;
    gMapState.style = 4;
    AmbientCreatures[0] = AmbientCreature{1, 96, 0, -5000, -5000, 1, 1};
    // Respawning depends on chance, so many frames are run before the unchanged y counts as proof.
    for (int f = 0; f < 3000; ++f) StepAmbientCreatures();
    EXPECT_EQ(AmbientCreatures[0].y, -5000) << "only x is drawn again: the creature stays away";
    gMapState.style = 1;
    for (int f = 0; f < 3000 && AmbientCreatures[0].y == -5000; ++f) StepAmbientCreatures();
    EXPECT_EQ(AmbientCreatures[0].y, 30 * 16 + 118) << "style 1 respawns below the map";
    gMap = MapRecord{};
    gMapState = MapState{};
    AmbientCreatures[0] = AmbientCreature{};
}

}   // namespace
