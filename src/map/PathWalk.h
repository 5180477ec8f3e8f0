// Path scripts: the small word programs of "path%d.dat" that walk, wait, turn
// and animate roles, and the stepwise walks they start.
#pragma once
#include <cstdint>
#include "map/map.h"

// Operations one role may run in one frame; a script looping without a
// yielding operation stops there until the next frame.
constexpr int kPathOpsPerFrame = 256;

void RunPathScript(int slot);
// Walks the role to a cell along a searched route: 1 with a walk record, 0
// when it was put straight onto the cell or no record was free.
int StartPathWalk(int slot, int cellX, int cellY);
// 2 walk over, 1 a step decided or refused, 0 a talk walk or a held role.
int DecidePathStep(int slot);
void WanderStep(int slot);
// Moves the role's path position to a path offset of its file; 0 (no move)
// when the offset lies outside its script.
int PathJump(int slot, uint32_t target);

// Word `position` of a path's script, or -1 outside it.
int PathScriptWord(int path, uint32_t position);
// The first walk record of a role, or null.
PathWalk* FindRoleWalk(int slot);
// Frees every walk record of a role.
void FreeRoleWalks(int slot);
bool RoleOnCell(const RoleSlot& s);
// Puts a role between cells onto a cell along step direction dir (forward)
// or against it; an axis the step does not move is rounded to the nearer
// cell. Returns the row the role was in before.
int SnapRoleToCell(int slot, int dir, bool forward);
// The current direction byte of a walk (255 past its bytes).
uint8_t CurrentWalkDir(const PathWalk& w);
