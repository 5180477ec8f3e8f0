// The roles between frames and between maps: the per-frame role update, the
// company that trails the hero, write-back into the role records, the record
// changes by GUID, respawns and the end of a role's story control.
#pragma once
#include <cstdint>
#include "map/map.h"

constexpr int kKeepField = 0xFFFF;    // UpdateRoleRecord: keeps the field
constexpr int kKeepValues = 0x8080;   // UpdateRoleRecord: keeps both role values

// UpdateRoles, WriteBackRoles, UpdateRespawns and BeginScriptedWalk are declared in map.h.
void EndScriptedWalk(uint16_t guid, int path, int talk, int act, int qq, int dir, int flags);
void ScriptedWalkStep(int slot);
void UpdateRecordFromSlot(const RoleSlot& copy);
// Each kKeepField argument keeps its field; a path also resets the path
// position; andFlags apply before orFlags. 1, or 0 without a record.
int UpdateRoleRecord(uint16_t guid, int act, int qq, int dir, int cellX, int cellY, int talk, int path, int orFlags,
                     int andFlags, int map, int values);
// The record's map id, or -1 without a record.
int LoadRoleFromRecord(RoleSlot* slot, uint16_t guid);
// The company list index of a slot (0 the hero), or -1.
int CompanyIndexOf(int slot);
