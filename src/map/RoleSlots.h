// Role slots of the current map: look-ups by GUID, the footprints roles mark
// in the CellGrid, the border test of a moving footprint, and the three
// scene-row layers that order roles for drawing.
#pragma once
#include <cstdint>
#include "map/map.h"

// Role flag bits.
constexpr uint32_t ROLE_LAYER_MASK = 0x3;
constexpr uint32_t ROLE_NO_ADDRESS = 0x4;
constexpr uint32_t ROLE_UNSCALED = 0x8;
constexpr uint32_t ROLE_BLOCKS_PATHS = 0x10;
constexpr uint32_t ROLE_FOLLOWER = 0x80;
constexpr uint32_t ROLE_SHADED = 0x100;
constexpr uint32_t ROLE_CHIMNEY = 0x200;
constexpr uint32_t ROLE_HIDDEN = 0x400;
constexpr uint32_t ROLE_FACES_HERO = 0x800;
constexpr uint32_t ROLE_IDLE_ANIM = 0x1000;
constexpr uint32_t ROLE_TOUCH = 0x2000;
constexpr uint32_t ROLE_SOLID = 0x4000;
constexpr uint32_t ROLE_ACTIVE = 0x8000;
constexpr uint32_t ROLE_ARRIVED = 0x2000000;
constexpr uint32_t ROLE_TINT_MASK = 0x00F00000;
constexpr uint32_t ROLE_SOUND_ON = 0x01000000;
constexpr uint32_t ROLE_FAST_WALK = 0x04000000;
constexpr uint32_t ROLE_NO_WRITE_BACK = 0x08000000;
constexpr uint32_t ROLE_REMOVED = 0x10000000;
constexpr uint32_t ROLE_LIT = 0x20000000;
constexpr uint32_t ROLE_TALK_WALK = 0x40000000;
constexpr uint32_t ROLE_IN_TALK = 0x80000000;

// CellGrid bits.
constexpr uint32_t CELL_ZONE_MASK = 0xFF;
constexpr uint32_t CELL_HERO = 0x100;
constexpr uint32_t CELL_LIT = 0x800;
constexpr uint32_t CELL_TINT_MASK = 0xF000;
constexpr uint32_t CELL_PATH_BLOCK = 0x800000;
constexpr uint32_t CELL_KEYED_TILE = 0x04000000;
constexpr uint32_t CELL_NO_TILE = 0x08000000;
constexpr uint32_t CELL_ROLE = 0x10000000;
constexpr uint32_t CELL_SOLID = 0x20000000;
constexpr uint32_t CELL_WALL = 0x40000000;

constexpr uint32_t MASK_HERO_MOVE = 0x60800000;
constexpr uint32_t MASK_ROLE_WALK = 0x60000000;
constexpr uint32_t MASK_PATH_SEARCH = 0x40800000;

// Blocked sides of TestFootprintBlock.
// clang-format off
enum BlockSide : int {
    BLOCK_NW = 0x01, BLOCK_N = 0x02, BLOCK_NE = 0x04, BLOCK_E = 0x08,
    BLOCK_SE = 0x10, BLOCK_S = 0x20, BLOCK_SW = 0x40, BLOCK_W = 0x80,
};
// clang-format on

// Step directions (0 south-east clockwise to 7 east) and their facing codes.
extern const int StepDx[8];
extern const int StepDy[8];
extern const int StepFacing[8];

constexpr int kSceneLayers = 3;
constexpr int kSceneRowMargin = 20;
// Each layer: (map height + 40) row heads; row r at index r + 20.
extern RoleSlot** SceneRows[kSceneLayers];
extern int SceneRowCount;   // heads per layer

int FindRoleSlot(uint16_t guid, int* out);
int FindLiveRoleSlot(uint16_t guid);
uint16_t GetRoleGuid(int slot);

// The footprint's top-left cell (column, row) from the slot's cell pointer;
// false when the slot has none or it does not point into the grid.
bool SlotCell(const RoleSlot& slot, int* column, int* row);
// Points the slot's cell at the cell of its x and y (null when that lies outside the map).
void SetSlotCellFromPosition(RoleSlot& slot);
// Moves the cell pointer by whole cells (null when it would leave the map).
void MoveSlotCell(RoleSlot& slot, int dx, int dy);
// Footprint size in cells (1..6; 1 without an act record).
int FootprintWidth(const RoleSlot& slot);
int FootprintHeight(const RoleSlot& slot);

void SetFootprint(int slot);
void ClearFootprint(int slot);
// Cell index form of the border test: the footprint's top-left (column, row).
int TestFootprintBlockAt(int column, int row, int width, int height, uint32_t mask);
int TestFootprintBlock(const uint32_t* cell, int width, int height, uint32_t mask);

void AllocSceneRows();
void FreeSceneRows();
void ResetSceneRows(int height);
void InsertSceneObject(int slot, int layer);
void RemoveSceneObject(int slot, int layer);
RoleSlot* RefileSceneObject(uint16_t guid, int layer, int startRow, int detach);
// The head index of a row in a layer, clamped into the layer's buffer.
int SceneRowIndex(int row);

void newRoleInit(int slot);
// FreeRoleSlots is declared in map.h.

// The slot index of a slot pointer (-1 when it is not in the table).
int SlotIndexOf(const RoleSlot* slot);
