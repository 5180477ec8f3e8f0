// The menu over a small item and skill set: a herb used from the menu, a
// stone that cannot be, two swords, refining materials with one recipe, the
// refining stone, a skill; the scripts they run record themselves in story
// flags. A test command adds to an attribute of FightDesID so equip and use
// scripts have an effect.
#pragma once
#include "../menu/menu_fixture.h"
#include "datakit/ge.h"
#include "fight/SGItems.h"
#include "ge/GeBridge.h"
#include "ge/SGDataBase.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "menu/GeItemPages.h"
#include "menu/GeMenuPages.h"
#include "menu/GeShopPages.h"

namespace menupages {

using datakit::GeRecordWriter;
using Props = std::vector<std::pair<int, int64_t>>;

constexpr int32_t kTonic = 3908;   // used on a member (no map-side use)
constexpr int32_t kHerb = 3001, kStone = 3002, kSword = 3301, kBlade = 3302;
constexpr int32_t kOre = 3601, kGem = 3602, kAlloy = 3603, kSand = 3604, kClay = 3605;
constexpr int32_t kMend = 6151;
constexpr uint32_t kAddToTarget = 0x2FF0;   // test command: {attribute, amount} on FightDesID
constexpr int kPageEnd = 0xCF;              // DIK_END

inline GeRecordWriter ItemRec(uint32_t id, const char* name, const Props& props)
{
    GeRecordWriter r(datakit::kGeHeadItem, id);
    r.Text(0xF000, 2, name);
    r.Text(0xF001, 2, std::string(name) + " of the test.");
    for (const auto& [n, v] : props) r.Cmd(0x0001, 0, {n, v});
    return r;
}

// A script that sets the story flag of its own number and ends.
inline GeRecordWriter Marker(uint32_t id) { return geengine::Script(id).Cmd(0x204C, 0, {(int64_t)id, 1}); }

inline void AddToTarget(GeParamBlock* b)
{
    if (GeObject* o = FindGeObject(3, FightDesID)) AddAttribute(o, GeParam(0, b), GeParam(1, b));
    NextCommand(1);
}

class Pages : public menutest::Menu {
protected:
    void SetUp() override
    {
        Menu::SetUp();
        datakit::GeDataFile items, skills;
        items.records = {
            ItemRec(kHerb, "Herb", {{0, 0}, {1, 8100}, {8, 1}, {9, 10}}),
            ItemRec(kTonic, "Tonic", {{0, 0}, {1, 8100}}),
            ItemRec(kStone, "Stone", {{0, 0}, {8, 2}, {9, 4}}),
            ItemRec(kSword, "Sword", {{0, 0}, {3, 8120}, {8, 0xC1}, {9, 40}}),
            ItemRec(kBlade, "Blade", {{0, 0}, {3, 8121}, {8, 0x81}, {9, 100}}),
            ItemRec(kOre, "Ore", {{8, 1}}),
            ItemRec(kGem, "Gem", {{8, 1}}),
            ItemRec(kAlloy, "Alloy", {{8, 1}}),
            ItemRec(kSand, "Sand", {{8, 1}}),
            ItemRec(kClay, "Clay", {{8, 1}}),
            ItemRec(kRefiningStone, "Refiner", {{0, 0}}),
        };
        skills.records = {ItemRec(kMend, "Mend", {{0, 0}, {1, 8140}, {5, 3}})};
        ASSERT_TRUE(datakit::WriteGeDataFile(dir + "gitem.dat", items));
        ASSERT_TRUE(datakit::WriteGeDataFile(dir + "gmagic.dat", skills));
        auto add = [](uint32_t id, int attribute, int amount) {
            return geengine::Script(id).Cmd(kAddToTarget, 0, {attribute, amount});
        };
        std::vector<GeRecordWriter> scripts = {
            geengine::Script(7799).Cmd(0x2051, 0, {1000}),
            add(8100, ATTR_HP, 10),
            add(8120, ATTR_ATT_BONUS, 5),
            add(8121, ATTR_ATT_BONUS, 9),
            add(8140, ATTR_HP, 7),
            geengine::Script(58010).Cmd(0x2042, 0, {kHerb}).Cmd(0x2042, 0, {kSword}),
        };
        for (uint32_t id : {7782u, 7783u, 7788u, 7790u, 7791u, 7793u, 7794u, 8004u, 8009u, 8010u, 8012u, 8013u})
            scripts.push_back(Marker(id));
        WriteStandardScripts(scripts);
        // The index was built from the first files: build it again.
        FreeScriptCache();
        GeFreeCache();
        GeCloseFiles();
        GeReleaseIndex();
        GeInit();
        RegisterGeCommands();   // a command is bound only once the data uses it
        RegisterCommand(datakit::GeKeywordOf(kAddToTarget, 0, 2), AddToTarget);
        NewGeVar(7000);
        NewGeVar(7001);
        NewGeVar(7002);
        *FindGeVar(7000) = kAlloy;   // Ore + Gem -> Alloy
        *FindGeVar(7001) = kOre;
        *FindGeVar(7002) = kGem;
        RefineSlotA = RefineSlotB = 0;
        RefineCounter = kRefineAtRest;
    }
    void TearDown() override
    {
        RefineSlotA = RefineSlotB = 0;
        RefineCounter = kRefineAtRest;
        ClearKeyItemList();
        ClearPrizeState();
        FreeGeVars();
        Menu::TearDown();
    }
    static int32_t Count(int32_t id) { return OwnedCount(id); }
    static GeObject* Member(int i) { return PartyMember(i); }
    static int32_t Total(int i, int attribute) { return GetAttributeTotal(PartyMember(i), attribute); }
    // Frames until the refining animation has run (bounded), and one more.
    void RunRefining()
    {
        for (int i = 0; i < 40 && MainMenuVars[MMV_REFINE_RUNNING]; ++i) lastResult = UpdateEngine();
        lastResult = UpdateEngine();   // the message script the result selected
    }
};

}   // namespace menupages
