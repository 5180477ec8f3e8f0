// The demo's fight that ends the game when lost: a stranger in the south-east
// field whose talk warns the hero and asks whether to fight; "Yes" starts a
// story fight against one monster far too strong for the party, and no
// set-up flag lets the game go on after the defeat.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace datakit {

struct MapsDat;
class TalkScript;
struct GeDataFile;

constexpr uint16_t kDemoStrangerGuid = 113;
constexpr int kDemoStrangerTalk = 13;
constexpr int kDemoNameStranger = 10;
constexpr int kDemoStrangerRoles = 1;                             // roles this file adds to the map
constexpr int kDemoStrangerCellX = 60, kDemoStrangerCellY = 44;   // off every road, out of the other walks' views
constexpr int kDemoDefeatScene = 2970;                            // the set-up script of the fight
constexpr int kDemoDefeatMain = 2971;                             // its main script
constexpr int kDemoDefeatWon = 2972, kDemoDefeatLost = 2973;
constexpr int kDemoDefeatAttack = 2974;   // the monster's blow
constexpr int kDemoDefeatScripts = 5;     // event scripts this file adds
// One monster on formation slot 6 of the bandits' group (id 1250 + 6), with
// its own record; it shares the bandits' act (id / 10 is the same).
constexpr int kDemoDefeatMonster = 1256;
constexpr int kDemoDefeatMonsterSlot = 6;
constexpr int kDemoDefeatMonsterHp = 900;
constexpr int kDemoDefeatDamage = 60;   // a hero of 100 HP falls to the second blow

// The role on the demo map.
void AddDemoStranger(MapsDat* d);
// His talk, and his name for "namex.dat".
void AddDemoStrangerTalk(std::map<int, TalkScript>& talks);
void AddDemoStrangerName(std::map<int, std::string>& names);
// The monster's record and the fight's scripts.
void AddGeDemoDefeat(std::map<int, GeDataFile>& files);

}   // namespace datakit
