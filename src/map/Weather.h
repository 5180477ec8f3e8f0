// Weather and screen effects over the map: ambient creatures, flyers, rain,
// snow, shimmer, chimney smoke, the light in the dark, water ripples, the
// colour ramp and the region effects.
#pragma once
#include <cstdint>

struct RainStreak {
    int32_t x16, y, dx, speed, length, life, unused, alive;
};
constexpr int kRainStreaks = 64;
constexpr int kRainMaxIntensity = 8;
extern RainStreak RainStreaks[kRainStreaks];
extern int RainIntensity;

struct SnowFlake {
    int32_t x16, y, dx, speed, length, life, phase, alive;
};
constexpr int kSnowFlakes = 96;
extern SnowFlake SnowFlakes[kSnowFlakes];
extern int SnowIntensity;

struct Flyer {
    int32_t x, y, dx, dy;
    int32_t respawn;
};
constexpr int kFlyers = 4;
extern Flyer Flyers[kFlyers];

// Current speed and brightness of the ambient creatures (their targets,
// positions and motion are AmbientCreatures, seeded by LoadCity).
struct AmbientMotion {
    int32_t tick, speed, brightness;
};
extern AmbientMotion AmbientMotions[4];

// Shimmer: 8 x 6 cells of 80 x 80 pixels.
constexpr int kShimmerCells = 48;
extern int ShimmerCounter;
extern int32_t ShimmerLength[64], ShimmerStart[64], ShimmerRows[64];

// A smoke particle of a chimney's list.
struct SmokeParticle {
    SmokeParticle* next;
    int32_t x16, y, dx, dy, life;
};
constexpr int kSmokeParticles = 24;

// The light point (screen pixels of the view), its target and step per frame.
extern int LightPointX, LightPointY;
extern int LightTargetX, LightTargetY, LightStepX, LightStepY;

// The colour ramp (5-bit colour levels).
struct ColorRampRecord {
    float level[3];   // R, G, B
    float step[3];
    float target[3];
    int32_t framesLeft;
};
extern ColorRampRecord ColorRamp;

// A translucent bar wiping in and out. Low byte of idState: id; high byte the state.
constexpr int REGION_SHOWN = 0x08;
constexpr int REGION_IN_FROM_LEFT = 0x80;
constexpr int REGION_IN_FROM_RIGHT = 0x40;
constexpr int REGION_OUT_TO_RIGHT = 0x20;
constexpr int REGION_OUT_TO_LEFT = 0x10;
struct RegionEffect {
    int16_t x, y, width, rows;
    int16_t idState;
    int16_t colour;   // index into TextColors
    int16_t* a;       // per row start
    int16_t* b;       // per row length
    RegionEffect* next;
};
constexpr int kMaxRegionEffects = 64;
constexpr int kMaxRegionRows = 480;
extern RegionEffect* RegionEffects;

// One frame each, in the order RenderScene calls them.
void StepAmbientCreatures();
void StepFlyers();
void StepRain();
void StepSnow();
void StepShimmer();
void StepRipples();
void DrawLight();
void StepColorRamp(int countDown);
void DrawRegionEffects();

// A new region effect at the list head (arrays of rows entries, zeroed); null
// when the list is full, the size is out of range or memory runs out.
RegionEffect* NewRegionEffect(int x, int y, int width, int rows, int idState, int colour);
// The first effect whose id (low byte) is id, or null.
RegionEffect* FindRegionEffect(int id);
// Unlinks and frees one effect of the list.
void RemoveRegionEffect(RegionEffect* effect);
int RegionEffectCount();
void FreeRegionEffects();

// The smoke lists of the chimney records.
void FreeWeatherParticles();
// The screen-effect state of a new map: no streaks, flakes or ramp, the light at (320, 240).
void ResetScreenEffects();
