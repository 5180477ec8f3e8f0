// The demo's story corner by the pond: a swimmer whose talk starts the
// swimming game, and a save point whose talk opens the map's save screen.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "datakit/mapfiles.h"
#include "datakit/talk.h"

namespace datakit {

constexpr uint16_t kDemoSwimmerGuid = 107;
constexpr int kDemoSwimTalk = 11;
constexpr int kDemoSwimmerCellX = 34, kDemoSwimmerCellY = 27;
constexpr uint16_t kDemoSavePointGuid = 108;
constexpr int kDemoSaveTalk = 12;
constexpr int kDemoSavePointCellX = 37, kDemoSavePointCellY = 24;
constexpr int kDemoNameSwimmer = 8, kDemoNameSavePoint = 9;
constexpr int kDemoStoryRoles = 2;   // roles this corner adds to the map
// The swimming game's pictures: all_sys sprite and act 9010 (local 10).
constexpr int kDemoSwimLocal = 10;

// The two roles' records.
void AddStoryRoles(MapsDat* database);
// Their talks, and the captions they use.
void AddStoryTalks(std::map<int, TalkScript>& talks);
void AddStoryNames(std::map<int, std::string>& names);
// Act 9010 with the entries the swimming game draws: 0 the water, 1 the
// swimmer, 2 and 11 the companions, 3-6 the obstacles.
void AddSwimPictures(std::map<int, std::vector<uint8_t>>& sprites, std::map<int, std::vector<uint8_t>>& acts);

}   // namespace datakit
