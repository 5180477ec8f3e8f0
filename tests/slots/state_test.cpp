// The whole GE state packed into the save-slot block, checked at byte
// offsets written out by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "../fighters/fighters_fixture.h"
#include "map/City.h"
#include "menu/GeMainMenu.h"
#include "menu/GeSaveLoad.h"

namespace {

using namespace fighters;

// Fills party, inventory, overlays, volumes and counters through the engine's own calls, runs
// PackGameState once and reads the global block back at fixed offsets. The fixture first paints
// the block with 0xAB, which separates three outcomes: a value written, a field cleared to zero
// and a field left alone. The second test overfills the inventory to see where the item list is
// cut.
int32_t Le32(int at)
{
    return (int32_t)(SaveSlotBlock[at] | SaveSlotBlock[at + 1] << 8 | SaveSlotBlock[at + 2] << 16 |
                     (uint32_t)SaveSlotBlock[at + 3] << 24);
}
// The int16_t cast restores the sign: -20 is stored as EC FF and would otherwise read as 65516.
int32_t S16(int at) { return (int16_t)(SaveSlotBlock[at] | SaveSlotBlock[at + 1] << 8); }

class State : public Fighters {
protected:
    int music = 0, effect = 0;
    void SetUp() override
    {
        Fighters::SetUp();
        Load({Item(3001, {}), Item(3002, {{6, 3}}), Item(3651, {}), Item(3652, {}), Item(3653, {}), Item(3301, {})});
        memset(SaveSlotBlock, 0xAB, sizeof SaveSlotBlock);
        memset((void*)OverlayActs, 0, sizeof OverlayActs);
        // The engine writes through these pointers into the fixture, so TearDown must null them
        // before the fixture is destroyed.
        MenuPointers.musicVolume = &music;
        MenuPointers.effectVolume = &effect;
    }
    void TearDown() override
    {
        MenuPointers.musicVolume = MenuPointers.effectVolume = nullptr;
        memset((void*)OverlayActs, 0, sizeof OverlayActs);
        ClearSaveSlotBlock();
        Fighters::TearDown();
    }
};

TEST_F(State, PackedFieldsSitAtTheirOffsets)
{
    PartyMoney = 1234567;
    // Hero 2002 joins first on purpose: the party words keep joining order, while hero records are
    // placed by id.
    GeObject* a = AddFighter(2002);
    SetAttribute(a, 5, 31);
    a->words[9] = 4242;
    GeObject* b = AddFighter(2000);
    SetAttribute(b, 5, 17);
    // Three adds of one id stack into a single record with count 3.
    AddItem(3001, 0);
    AddItem(3001, 0);
    AddItem(3001, 0);
    AddItem(3002, 0);
    // Properties 7, 10 and 11 fill the last three words of a 20-byte item record, at its bytes 8,
    // 12 and 16.
    SetProperty(FindItemObject(3002), 0x0001, 7, 2);
    SetProperty(FindItemObject(3002), 0x0001, 10, -10);
    SetProperty(FindItemObject(3002), 0x0001, 11, 11);
    AddItem(3652, 0);
    AddItem(3653, 0);
    // The bag 3651 was not added by hand; it appears with the key items. Its presence here proves
    // that the later null result is the work of PackGameState.
    ASSERT_NE(FindItemObject(3651), nullptr);
    PrizePoints = 321;
    SkillUseCount6253 = 6;
    music = 90;
    effect = 12;
    GePutStoryFlag(1702, 1);
    // Slot 2 is used because a slot other than 0 also tests the step between slots.
    OverlayActs[2].act.act = 9003;
    OverlayActs[2].act.qq = 44;
    OverlayActs[2].x = -20;
    OverlayActs[2].y = 300;
    PackGameState();

    struct Row {
        const char* name;
        int at;
        int32_t value;
    };
    // clang-format off
    const Row rows[] = {
        {"money", 0, 1234567},
        {"party 0", 4, 2002}, {"party 1", 8, 2000}, {"party 2", 12, 0}, {"party 3", 16, 0},
        {"hero 2000 level", 20 + 4, 17},
        {"hero 2002 level", 20 + 2 * 552 + 4, 31},
        {"hero 2002 last script word", 20 + 2 * 552 + 548, 4242},
        {"hero 2001 kept", 20 + 552 + 4, (int32_t)0xABABABAB},
        // 3001 x3, 3002, then the key items' own objects as empty records,
        // then one record per key item, newest first.
        {"item count", 11060, 6},
        {"item 0 id", 11064, 3001}, {"item 0 count", 11068, 3},
        {"item 1 id", 11084, 3002}, {"item 1 count", 11088, 1},
        {"item 1 prop 7", 11092, 2}, {"item 1 prop 10", 11096, -10}, {"item 1 prop 11", 11100, 11},
        {"item 2 empty", 11104, 0}, {"item 3 empty", 11124, 0},
        {"item 4 id", 11144, 3653}, {"item 4 count", 11148, 1}, {"item 4 prop 7", 11152, 1},
        {"item 4 prop 10", 11156, 0},
        {"item 5 id", 11164, 3652},
        {"item 6 cleared", 11184, 0}, {"item 299 cleared", 11064 + 299 * 20 + 16, 0},
        {"time untouched", 17064, (int32_t)0xABABABAB},
        {"map name untouched", 17076, (int32_t)0xABABABAB},
        {"thumbnail untouched", 17108, (int32_t)0xABABABAB},
        {"event music off", 26708, 0},
        {"version", 26720, 718},
        {"prize points", 26724, 321},
        {"music volume", 26808, 90}, {"effect volume", 26812, 12},
        {"hero 2001 form", 26816, 2},
        {"skill 6253 uses", 26820, 6},
        {"tail start", 26824, 0}, {"tail end", 27216, 0},
    };
    // clang-format on
    for (const Row& r : rows) EXPECT_EQ(Le32(r.at), r.value) << r.name;
    // The bag stands for no key item of its own: gone from the inventory.
    EXPECT_EQ(FindItemObject(3651), nullptr);
    // Overlay slot 2: act, qq, x, y as 16-bit words.
    EXPECT_EQ(S16(26728 + 4), 9003);
    // The overlay fields are four separate arrays of ten 16-bit words, 20 bytes each, so slot 2
    // lies 4 bytes into each of them.
    EXPECT_EQ(S16(26748 + 4), 44);
    EXPECT_EQ(S16(26768 + 4), -20);
    EXPECT_EQ(S16(26788 + 4), 300);
    EXPECT_EQ(S16(26728), 0);
    // The last slot's y, at 26806, ends right where the music volume begins at 26808.
    EXPECT_EQ(S16(26788 + 18), 0);
}

TEST_F(State, AtMostThreeHundredItemRecords)
{
    std::vector<GeRecordWriter> items;
    // Ids 3001 to 3301 are one kind more than the list can hold, even before the key item is
    // counted.
    for (int i = 0; i < 301; ++i) items.push_back(Item(3001 + i, {}));
    items.push_back(Item(3651, {}));
    items.push_back(Item(3652, {}));
    // SetUp has already loaded a smaller item table, so the engine is reset and given its data
    // folder again before this one is loaded.
    ResetGe();
    std::snprintf(GeDataFolder, sizeof GeDataFolder, "%s", dir.c_str());
    Load(items);
    for (int i = 0; i < 301; ++i) AddItem(3001 + i, 0);
    AddItem(3652, 0);
    // Errors from loading and adding are dropped, so the count below belongs to packing alone.
    GeErrors().clear();
    PackGameState();
    EXPECT_EQ(Le32(11060), 300);
    // Record 299 is the last one and holds 3001 + 299 = 3300. Everything after it is cut, with one
    // error for the whole list and not one per lost item.
    EXPECT_EQ(Le32(11064 + 299 * 20), 3300);
    EXPECT_EQ(CountErrorsWith("物品種類超過上限!!"), 1);
}

}   // namespace
