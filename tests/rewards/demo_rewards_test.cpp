// The demo's level records, drops and message scripts as datakit writes
// them, read back through the loader and used by the reward steps.
#include "datakit/ge_rewards.h"
#include "rewards_fixture.h"

namespace rewards {
namespace {

TEST_F(Rewards, DemoLevelRecordsAndDrops)
{
    WriteFiles(datakit::GeDemoFiles());
    InitInterpreter();
    GeInit();
    const int mode = GeHeaderMode(GE_HEAD_OBJECT);
    for (int hero : {2000, datakit::kGeDemoCompanion}) {
        GeRecord* r = GeLoadRecord(mode, hero * 100 + 2, nullptr);
        ASSERT_NE(r, nullptr) << hero;
        EXPECT_EQ(GetRecordCode(r), hero * 100 + 2);
        EXPECT_EQ(*FindListRecord(r, PROP_GROUP_FIGHTER, ATTR_XP_NEEDED), datakit::GeDemoXpNeeded(2));
        GeDeleteRecord(r);
    }
    for (int id : {8002, 8004, 8005}) EXPECT_NE(LoadScript(id), nullptr) << id;

    GeObject* hero = Fighter(2000, {{ATTR_XP, 150}});
    ASSERT_NE(hero->record, nullptr);
    Expect({{21, 20}, {21, 20}, {3, 1}, {3, 1}, {3, 1}, {3, 1}, {3, 1}});
    EXPECT_EQ(LevelUpStep(), 0);
    EXPECT_EQ(LevelUpStep(), 0);   // the screen applies the record
    EXPECT_EQ(AttributeValue(hero, ATTR_LEVEL), 2);
    EXPECT_EQ(AttributeValue(hero, ATTR_XP), 50);
    EXPECT_EQ(AttributeValue(hero, ATTR_XP_NEEDED), datakit::GeDemoXpNeeded(2));
    EXPECT_EQ(AttributeValue(hero, ATTR_HP_MAX), 112);

    GeObject* slime = Loose(datakit::kGeDemoSlimeId, {});
    slime->record = GeLoadRecord(mode, datakit::kGeDemoSlimeId, nullptr);
    Expect({{100, 0}});
    EXPECT_EQ(TakeMonsterItem(slime, 1), datakit::kGeDemoSlimeDrop);
    EXPECT_EQ(TakeMonsterGold(slime, 1), AttributeValue(slime, ATTR_GOLD_GIVEN));
    EXPECT_EQ(GetAttribute(slime, ATTR_DROP1_ITEM), nullptr);   // its only copy dropped
}

}   // namespace
}   // namespace rewards
