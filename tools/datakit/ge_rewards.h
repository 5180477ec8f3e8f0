// The demo's reward data: level records of the two heroes (in "glevel.dat"),
// drops and steals of the demo monsters, and the reward message scripts.
#pragma once
#include <map>

#include "datakit/ge.h"

namespace datakit {

constexpr int kGeDemoLevels = 5;       // records for levels 1 to 5
constexpr int kGeDemoLevelSkill = 3;   // the level whose record teaches a skill
constexpr int kGeDemoSlimeId = 1234;
constexpr int kGeDemoSlimeDrop = 3001;         // the herb, one copy
constexpr int kGeDemoSlimeSecondDrop = 3002;   // the tonic, two copies
constexpr int kGeDemoSlimeStealGold = 20;
constexpr int kGeDemoGoblinDrop = 3002;
constexpr int kGeDemoGoblinStealGold = 15;

// The XP a demo hero needs for the level after `level`.
constexpr int GeDemoXpNeeded(int level) { return 100 + 50 * level; }

// Adds the level records and message scripts, and puts the drops and steals
// on the monster records already in the files (so it runs after the calls
// that add monsters).
void AddGeDemoRewards(std::map<int, GeDataFile>& files);

}   // namespace datakit
