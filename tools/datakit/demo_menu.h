// The demo's in-game menu: the pictures of its pages, goods and the party's
// first items, and the shopkeeper whose talk opens the shop.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "datakit/ge.h"
#include "datakit/mapfiles.h"

namespace datakit {

class TalkScript;

constexpr int kDemoShopGuid = 106;
constexpr int kDemoShopTalk = 10;
constexpr int kDemoNameShopkeeper = 7;
constexpr int kDemoShopCellX = 26, kDemoShopCellY = 28;
constexpr int kGeDemoShopScript = 58010;   // fills the goods, then the buying page opens
constexpr int kGeDemoSalve = 3003;         // goods: price 30, sellable
constexpr int kGeDemoIronSword = 3302;     // slot 3, price 120
constexpr int kGeDemoCap = 3052;           // slot 4, price 50
constexpr int kGeDemoSalvePrice = 30;

// Act 10000's frames of the menu pages and act 10003's refining frames into
// the all_sys packs (local acts 1000 and 1003): only those entries change,
// the others (the frames the fight menu shows) keep what the sets hold.
void AddDemoMenuPictures(std::map<int, std::vector<uint8_t>>& sprites, std::map<int, std::vector<uint8_t>>& acts);
void AddDemoShopkeeper(MapsDat* database);
void AddDemoShopTalk(std::map<int, TalkScript>& talks);
// The goods, the shop script and the party's first items (given by the
// start-up script).
void AddGeDemoShop(std::map<int, GeDataFile>& files);

}   // namespace datakit
