// The map frame's moves and drawing: Render, the scene's draw order, the
// ground, the backdrops and the roles of the scene rows.
#pragma once
#include <cstdint>
#include "map/map.h"

struct SpriteFrame;

// Scene mode bits (cleared by LoadCity).
constexpr uint32_t SCENE_BLANK = 0x1;          // no map is drawn
constexpr uint32_t SCENE_FIXED_CAMERA = 0x2;   // the camera does not follow the hero
constexpr uint32_t SCENE_LIGHT_CLIP = 0x4;     // clip to the light square
extern uint32_t SceneFlags;

// Tile animation.
extern int TileAnimCounter;
extern int TileAnimStep;   // +1 or -1
extern int TileOffset;     // width x height x current frame
extern int HeroStill;      // the hero did not move this frame

// Camera pan and screen shake (set by the talk system).
extern int32_t PanRemainX, PanRemainY, PanStepX, PanStepY;
extern const int16_t* ShakeTable;   // (dx, dy) pairs ended by 0xCFCF; null = none
extern int ShakeIndex, ShakeCountdown, ShakeFrames;

// The light point of the light square (weather; screen pixels of the map view).
extern int LightPointX, LightPointY;

// Tint tables by flag bits 20-23.
extern const int TintOffsetTable[16];
extern const int ShadowDarknessTable[16];

void Render();
void RenderScene();
void DrawBackdrops();
void DrawGround();
void DrawSceneRows();
int DrawSceneObject(int slot);
void DrawShadow(int slot, const SpriteFrame* frame, int x, int y, int style, int darkness, int scale);
void UpdateRoleSound(int slot);
void StepTileAnimation();
void PathMove();
void CompanyMove();

// Hooks of other layers of the scene.
// Ends a role's talk-driven walk (the talk system): 1, or 0 when a held role has none.
int FinishRoleWalk(int slot);
void DrawChimneySmoke(int x, int y, int guid);
void DrawDeveloperOverlay(int left, int top);
extern int DevOverlayOn;
// The overlay's switches: the text lines (with the zone and roles under the mouse) and the cell marks.
extern int DevOverlayText, DevOverlayMarks;
