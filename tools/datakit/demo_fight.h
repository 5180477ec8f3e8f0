// The demo's sparring fight: Bram, a role whose talk asks whether to fight,
// the story fight it hands over to (the demo party against two bandits), the
// fighters' action scripts, the fight's backdrop and the bandits' act.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datakit {

struct MapsDat;
class TalkScript;
struct GeDataFile;

constexpr uint16_t kDemoBramGuid = 109;
constexpr int kDemoBramTalk = 9;
constexpr int kDemoNameBram = 6;
constexpr int kDemoBramCellX = 18, kDemoBramCellY = 33;   // below the first view
constexpr int kDemoBramRoles = 1;                         // roles this file adds to the map
constexpr int kDemoSparScene = 2950;                      // the set-up script of the fight
constexpr int kDemoSparMain = 2951;                       // its main script
constexpr int kDemoSparWon = 2952, kDemoSparLost = 2953;
constexpr int kDemoBanditRecord = 1254;   // bandits 1254 and 1255 share it
constexpr int kDemoBanditAttack = 2960;
constexpr int kDemoHeroAttack = 650;   // and 651, the attack's second form
constexpr int kDemoSparDamage = 16;    // the hero's hit; a bandit has 30 HP
constexpr int kDemoBanditDamage = 5;
constexpr int kDemoSparScripts = 11;   // event scripts this file adds
// What Bram gives before the fight: two tonics (item 3002) and a skill the
// hero learns, with their fight scripts.
constexpr int kDemoSparHero = 2000;
constexpr int kDemoBramTonics = 2;
constexpr int kDemoTonicFightUse = 8111;   // the tonic's fight-use script
constexpr int kDemoTonicMenuUse = 8110;    // its use from the in-game menu
constexpr int kDemoTonicHeal = 20;
constexpr int kDemoSparSkill = 6011;   // "Bolt": one bandit, MP 4
constexpr int kDemoSparSkillCost = 4;
constexpr int kDemoSparSkillScript = 8150;
constexpr int kDemoSparSkillDamage = 30;    // a bandit falls to it
constexpr int kDemoSparGather = 8152;       // empty, run at once from the talk
constexpr int kDemoFightBackdrop = 15001;   // all_map2 act 1: the default fight scene

void AddDemoBram(MapsDat* d);
void AddDemoBramTalk(std::map<int, TalkScript>& talks);
void AddGeDemoSpar(std::map<int, GeDataFile>& files);
// The bandits' act (all_char act 2125) beside the people's acts.
void AddDemoBanditActs(std::map<int, std::vector<uint8_t>>& charActs);
// "all_map2.qhv" and "all_map2.act" with the fight backdrop.
bool WriteDemoFightPacks(const std::string& root);
// "all_item.qhv" and "all_item.act" with the tonic's picture (act 3002).
bool WriteDemoItemPacks(const std::string& root);

}   // namespace datakit
