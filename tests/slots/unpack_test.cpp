// A packed block rebuilt by the load path in a fresh engine: party, heroes,
// items in their saved order, overlays, volumes and counters.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../menu/menu_fixture.h"
#include "fight/SGItems.h"
#include "map/City.h"
#include "menu/GeSaveLoad.h"

namespace {

// Runs the load path against blocks written byte by byte, so it does not depend on the packer
// being right. Each test sets up a party, clears the block, puts values at fixed offsets, calls
// UnpackGameState and then inspects the live objects and globals. Packing or removing a hero
// afterwards checks the way back into the block. The fixture supplies a small item file and points
// the volume settings at its own members.
class Unpack : public menutest::Menu {
protected:
    int music = 0, effect = 0;
    void SetUp() override
    {
        datakit::GeDataFile items;
        for (uint32_t id : {3001u, 3002u, 3003u, 3651u, 3652u, 3653u}) {
            datakit::GeRecordWriter r(datakit::kGeHeadItem, id);
            r.Cmd(0x0001, 0, {6, 1});
            items.records.push_back(r);
        }
        Menu::SetUp();
        ASSERT_TRUE(datakit::WriteGeDataFile(dir + "gitem.dat", items));
        memset((void*)OverlayActs, 0, sizeof OverlayActs);
        MenuPointers.musicVolume = &music;
        MenuPointers.effectVolume = &effect;
    }
    void TearDown() override
    {
        memset((void*)OverlayActs, 0, sizeof OverlayActs);
        ClearKeyItemList();
        Menu::TearDown();
    }
    // Returns the ids of kind 30 in list order, because the saved order of the items is part of
    // what is tested. A missing list counts as empty.
    static std::vector<int32_t> Inventory()
    {
        std::vector<int32_t> ids;
        for (uint32_t i = 0; GetKindList(30) && i < GetKindList(30)->Count(); ++i)
            if (GeObject* o = GeObjectAt(30, i)) ids.push_back(o->id);
        return ids;
    }
    static std::vector<int32_t> PartyIds()
    {
        std::vector<int32_t> ids;
        for (uint32_t i = 0; EngineWords.partyList && i < EngineWords.partyList->Count(); ++i)
            ids.push_back(TargetAt(EngineWords.partyList, i)->id);
        return ids;
    }
};

void Put(int at, int32_t v)
{
    // The value is shifted as unsigned, so -77 goes in as B3 FF FF FF.
    for (int i = 0; i < 4; ++i) SaveSlotBlock[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
}
void Put16(int at, int v)
{
    SaveSlotBlock[at] = (uint8_t)v;
    SaveSlotBlock[at + 1] = (uint8_t)(v >> 8);
}
void PutItem(int i, int32_t id, int32_t count, int32_t p7, int32_t p10, int32_t p11)
{
    // An item record is five words, 20 bytes: id, count and properties 7, 10 and 11. Record 6, for
    // example, starts at 11184.
    const int at = 11064 + 20 * i;
    Put(at, id);
    Put(at + 4, count);
    Put(at + 8, p7);
    Put(at + 12, p10);
    Put(at + 16, p11);
}

TEST_F(Unpack, ABlockAssembledByHandComesBack)
{
    // The party words at 4 to 16 are not filled in below, so the membership expected later comes
    // from this call.
    Party({2002, 2000});
    ClearSaveSlotBlock();
    Put(0, 76543);
    // Hero 2002: level 12, HP 345, an equipped weapon, two skills, script word 3.
    const int h = 20 + 2 * 552;
    // A level other than zero is also the mark that this hero has a stored record.
    Put(h + 4, 12);
    Put(h + 24, 345);
    Put(h + 96, 3301);
    Put(h + 108, 2);
    Put(h + 112, 6200);
    Put(h + 116, 6100);
    Put(h + 512 + 12, -77);
    Put(20 + 4, 3);   // hero 2000 stored too
    // Items in saved order; the bag with a count above 1 is skipped.
    Put(11060, 7);
    PutItem(0, 3003, 2, 1, 0, 0);
    PutItem(1, 3001, 1, 1, 10, -11);
    PutItem(2, 3651, 2, 1, 0, 0);
    PutItem(3, 0, 0, 0, 0, 0);
    PutItem(4, 3002, 4, 1, 0, 0);
    // PartyMoney is compared again after the items, since a count of 1000 added to the purse would
    // make it 77543.
    PutItem(5, 0x7EFFE002, 1000, 0, 0, 0);   // the money id gives nothing
    // This id is already held from record 0. The two join in one stack that stops at 99, and it
    // keeps its first place in the list.
    PutItem(6, 3003, 2000000000, 1, 0, 0);   // a full stack at most
    Put(26724, 555);
    Put16(26728 + 6, 9001);
    Put16(26748 + 6, 12);
    // The cast gives 65531, stored as FB FF, which must come back as -5.
    Put16(26768 + 6, (uint16_t)-5);
    Put16(26788 + 6, 470);
    Put(26808, 70);
    Put(26812, 33);
    Put(26820, 9);
    UnpackGameState();

    EXPECT_EQ(PartyMoney, 76543);
    EXPECT_EQ(PartyIds(), (std::vector<int32_t>{2000, 2002}));
    GeObject* hero = FindGeObject(3, 2002);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(AttributeValue(hero, 5), 12);
    EXPECT_EQ(AttributeValue(hero, 17), 345);
    ASSERT_NE(GetEquipped(hero, 3), nullptr);
    EXPECT_EQ(*GetEquipped(hero, 3), 3301);
    EXPECT_EQ(hero->words[3], -77);
    // Seven records leave three stacks, in the order in which their ids first appeared.
    EXPECT_EQ(Inventory(), (std::vector<int32_t>{3003, 3001, 3002}));
    GeObject* item = FindItemObject(3001);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(*GetListProperty(item->record, 10), 10);
    EXPECT_EQ(*GetListProperty(item->record, 11), -11);
    EXPECT_EQ(*GetListProperty(FindItemObject(3002)->record, ITEM_COUNT), 4);
    EXPECT_EQ(*GetListProperty(FindItemObject(3003)->record, ITEM_COUNT), 99);
    EXPECT_EQ(PartyMoney, 76543);
    EXPECT_EQ(PrizePoints, 555);
    EXPECT_EQ(OverlayActs[3].act.act, 9001u);
    EXPECT_EQ(OverlayActs[3].act.qq, 12);
    EXPECT_EQ(OverlayActs[3].x, -5);
    EXPECT_EQ(OverlayActs[3].y, 470);
    EXPECT_EQ(OverlayActs[0].act.act, 0u);
    EXPECT_EQ(music, 70);
    EXPECT_EQ(effect, 33);
    EXPECT_EQ(SkillUseCount6253, 9);
    EXPECT_EQ(EventMusicRestored, 0);

    // Packed again, the hero and item records give the bytes that came in.
    std::vector<uint8_t> before(SaveSlotBlock + h, SaveSlotBlock + h + 552);
    PackGameState();
    // The 112 bytes span the attributes, the equipment and the skill count; the skill list starts
    // right behind them.
    EXPECT_EQ(std::memcmp(before.data(), SaveSlotBlock + h, 112), 0);
    // Packing writes the merged stacks, so the count is 3 and no longer the 7 that was loaded.
    EXPECT_EQ(SaveSlotBlock[11060], 3);
    EXPECT_EQ(SaveSlotBlock[11064], 3003 & 0xFF);
}

}   // namespace

namespace {

TEST_F(Unpack, ARemovedHeroWritesItselfBack)
{
    Party({2002});
    ClearSaveSlotBlock();
    Put(20 + 2 * 552 + 4, 12);
    UnpackGameState();
    GeObject* hero = FindGeObject(3, 2002);
    ASSERT_NE(hero, nullptr);
    // These changes exist only in the live object; the block still holds level 12 until the actor
    // is removed.
    SetAttribute(hero, 5, 13);
    SetAttribute(hero, 29, 808);
    hero->words[0] = 5150;
    RemoveActor(2002);
    EXPECT_EQ(FindGeObject(3, 2002), nullptr);
    // The loaded mark shares the level word, so it shows the new level 13.
    EXPECT_EQ(CharacterLoaded(2002), 13);
    // The removed actor wrote itself back into its record.
    const uint8_t* r = HeroCharacterRecord(2002);
    // CharacterWord counts in words: 1 is byte 4, 9 is byte 36 and 128 is byte 512, the first
    // script word.
    EXPECT_EQ(CharacterWord(r, 1), 13);
    EXPECT_EQ(CharacterWord(r, 9), 808);   // attribute 29
    EXPECT_EQ(CharacterWord(r, 128), 5150);
}

}   // namespace
