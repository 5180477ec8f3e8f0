// The demo's party, items and skills as datakit writes them, read back
// through the loader and the inventory.
#include "fighters_fixture.h"

namespace fighters {
namespace {

TEST_F(Fighters, DemoPartyItemsAndSkills)
{
    WriteFiles(datakit::GeDemoFiles());
    InitInterpreter();
    GeInit();
    GeObject* companion = NewGeObject(3);
    companion->id = datakit::kGeDemoCompanion;
    companion->record = GeLoadRecord(1, datakit::kGeDemoCompanion, nullptr);
    ASSERT_NE(companion->record, nullptr);
    EXPECT_STREQ(GetName(companion->record, TEXT_NAME), "Companion");
    EXPECT_EQ(AttributeValue(companion, ATTR_HP), 80);
    EXPECT_EQ(AttributeValue(companion, ATTR_SKILL), datakit::kGeDemoSkillSpark);
    ASSERT_NE(GetEquipped(companion, 3), nullptr);
    EXPECT_EQ(*GetEquipped(companion, 3), datakit::kGeDemoSword);
    FreeGeObject(companion);

    EXPECT_EQ(GetSkillCost(datakit::kGeDemoSkillSpark), 5);
    EXPECT_EQ(GetSkillCost(datakit::kGeDemoSkillMend), 3);
    // The tonic has three uses per item.
    AddItem(datakit::kGeDemoTonic, 0);
    for (int i = 0; i < 4; ++i) AddItem(datakit::kGeDemoTonic, 1);   // uses 1, 2, 3, then a whole one
    EXPECT_EQ(Count(datakit::kGeDemoTonic), 2);
    EXPECT_EQ(AddItem(datakit::kGeDemoKey, 0), 0);
    EXPECT_EQ(Count(KeyItemFirst), 1);
    AddItem(3001, 0);
    RecordList* list = BuildItemList(0);
    EXPECT_EQ(ListIds(list), (std::vector<int32_t>{3001, datakit::kGeDemoTonic, KeyItemFirst}));
    delete list;
}

}   // namespace
}   // namespace fighters
