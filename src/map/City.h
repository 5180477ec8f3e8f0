// Entering a map (LoadCity), the camera, the map music and the state of a new game.
#pragma once
#include <cstdint>
#include "graphics/myact.h"
#include "map/map.h"

struct ViewRectangle {
    int32_t left, top, right, bottom;
};
extern ViewRectangle ViewRect;   // the 640 x 480 view in map pixels

struct MapMusicStateRecord {
    uint16_t loop, track1, track2;
};
extern MapMusicStateRecord MapMusicState;
extern int EventMusicRestored;   // a loaded game brought its own event music
extern uint32_t MusicFlagWord;   // music flags of the game state (bits 0x40000, 0x80000)

// Map state from the map table.
extern int MapWalkStep;      // pixels per frame: 1, 2, 4, 8 or 16
extern int TileAnimPeriod;   // frames per tile animation frame, >= 1
extern int MapBattleGroup;
extern uint16_t MapExtraFlags;
extern int MapTint[3];
extern int MapCellCount;
extern int MapKindWord;   // 1 unless the map's flag 0x10 is set
extern int AmbientVariantBase, AmbientVariantCount;
extern int32_t MapBounds[4];   // left, top, right, bottom in pixels
extern uint16_t* MapPalette;   // 256 display colours of an 8-bit tile set, or null
extern int EncounterSteps;

// The company: slot indexes of the hero (entry 0) and its followers.
constexpr int kCompanySize = 8;
extern int CompanyList[kCompanySize];
extern int CompanyCount;

// The hero's trail, entry 0 the newest.
constexpr int kTrailLength = 32;
extern int32_t HeroTrailX[kTrailLength], HeroTrailY[kTrailLength], HeroTrailFacing[kTrailLength];

struct ChimneyRecord {
    void* smoke;   // smoke particle list (drawn by the weather)
    int32_t x, y;
    uint16_t a, b, guid, c;
};
constexpr int kChimneys = 4;
extern ChimneyRecord Chimneys[kChimneys];
extern int ChimneyCount;

struct AmbientCreature {
    int32_t speed, qq, brightness;
    int32_t x, y, dx, dy;
};
constexpr int kAmbientCreatures = 4;
extern AmbientCreature AmbientCreatures[kAmbientCreatures];
extern uint8_t AmbientPositions[64];   // {x, y, dx, dy} x 4, filled with 15 at each map

// Act records set up at a new game.
constexpr int kAttachedActs = 20;
extern ActRecord AttachedActs[kAttachedActs];
struct OverlayActSlot {
    ActRecord act;
    int32_t x, y;
};
constexpr int kOverlayActs = 10;
extern OverlayActSlot OverlayActs[kOverlayActs];
extern ActRecord MouseActs[3];     // pointer and the two button cursors
extern ActRecord SceneCursorAct;   // the map cursor (act 9001, qq 8)
extern ActRecord DialogFrameActs[8];
extern ActRecord WeatherActs[5];
extern ActRecord LoadingAct;

// The map party records in party order: hit points, magic points and a
// third value (u16), their maxima (u16) and a status word (u32).
extern uint8_t PartyRecords[4][60];
constexpr int PARTY_HP = 4, PARTY_MP = 6, PARTY_THIRD = 8;
constexpr int PARTY_HP_MAX = 10, PARTY_MP_MAX = 12, PARTY_THIRD_MAX = 14;
constexpr int PARTY_STATUS = 32;
constexpr uint32_t PARTY_DOWN = 0x8000;
extern int64_t PlayClockStart;   // a PlayClockNow reading: the start of the current stretch of play
int64_t PlayClockNow();
// Game-state words the save games carry: the play total in seconds, the
// position record (cell x, cell y, map, fourth word) and the four 96-byte story blocks.
extern uint32_t PlaySeconds;
extern int32_t SavePosition[4];
extern uint8_t StoryBlocks[384];

void Init();
int StartGameData(int start);
void PlayMapMusic(int map);
void CenterCamera();
void GetViewRectAt(int x, int y, ViewRectangle* rect);
void ResetMapLists();

// The tint value of a tint index 0..15.
int TintValue(int index);
