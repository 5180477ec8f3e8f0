// The demo's roles in motion: walkers that follow their path scripts around
// the map and a companion who trails the hero.
#pragma once
#include <cstdint>
#include <map>
#include <vector>
#include "datakit/mapfiles.h"

namespace datakit {

constexpr uint16_t kDemoCompanionGuid = 110;
constexpr uint16_t kDemoPatrolGuid = 111;     // walks round the pond (path 2)
constexpr uint16_t kDemoWandererGuid = 112;   // wanders the east field (path 3)
constexpr int kDemoCompanionCellX = 50, kDemoCompanionCellY = 40;
constexpr int kDemoPatrolCellX = 44, kDemoPatrolCellY = 24;
constexpr int kDemoWanderCellX = 58, kDemoWanderCellY = 20;
constexpr int kDemoWalkerCount = 3;

// Adds the walkers' records to the database and their scripts to the paths.
// They start outside the first view, so the opening frame is unchanged.
void AddDemoWalkers(MapsDat* database, std::map<int, std::vector<uint16_t>>* paths);

}   // namespace datakit
