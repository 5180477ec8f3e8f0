// The party bar: label layout, the raised ids and lit frame while a member is
// chosen, the status marks; the status page; and the skill icons.
#include "menu/MenuPages.h"
#include "menu_fixture.h"

namespace menutest {
namespace {

TEST_F(Menu, PartyBarLayoutAndMemberChoice)
{
    Party({2000, 2001});
    Open(-2);
    // Two members: bars at 628 - 2 * 154 = 320 and 474.
    GeObject* hp = FindGeObject(0, 174);
    ASSERT_NE(hp, nullptr);
    EXPECT_STREQ(LabelText(174), "0");
    EXPECT_EQ(hp->x, 320 + 112 - 8);
    EXPECT_EQ(hp->y, 429);
    EXPECT_FALSE(Hidden(174));
    EXPECT_EQ(FindGeObject(0, 175 + 7)->x, 474 + 120);
    EXPECT_EQ(FindGeObject(0, 176 + 7)->x, 474 + 105 - 8);
    EXPECT_EQ(FindGeObject(0, 176 + 7)->y, 446);
    EXPECT_STREQ(LabelText(353), "/");
    EXPECT_EQ(FindGeObject(0, 354)->x, 320 + 105);
    EXPECT_TRUE(Hidden(171));   // no member is being chosen
    EXPECT_EQ(GetLabelData(hp)->style, 72);
    EXPECT_EQ(GetLabelData(FindGeObject(0, 176))->style, 73);

    Press(kDown);
    Press(kConfirm);   // skills, member choice
    ASSERT_EQ(MainMenuVars[MMV_SUBSTATE], 1);
    EXPECT_EQ(FindGeObject(0, 171), nullptr);
    EXPECT_FALSE(Hidden(5171));   // member 0's frame is lit
    EXPECT_TRUE(Hidden(5178));
    Press(kRight);
    EXPECT_TRUE(Hidden(5171));
    EXPECT_FALSE(Hidden(5178));
    Press(kCancel);   // the member choice goes back to the top page
    ASSERT_EQ(MainMenuPage, 0);
    EXPECT_NE(FindGeObject(0, 171), nullptr);   // plain ids again
    EXPECT_EQ(FindGeObject(0, 5171), nullptr);
}

TEST_F(Menu, PartyBarShowsAtMostTwoMarksInFlagOrder)
{
    Party({2000});
    Open(-2);
    GeObject* m = PartyMember(0);
    ASSERT_NE(m, nullptr);
    for (int flag : {64, 65, 67}) SetObjFlag(m, flag);
    DrawMainMenu();
    const int g = 628 - 154;
    EXPECT_FALSE(Hidden(213));   // flag 65 first
    EXPECT_EQ(FindGeObject(0, 213)->x, g + 74);
    EXPECT_FALSE(Hidden(210));   // then 64
    EXPECT_EQ(FindGeObject(0, 210)->x, g + 74 + 28);
    EXPECT_TRUE(Hidden(211));   // a third is not shown
    EXPECT_TRUE(Hidden(212));
    ClearObjFlag(m, 65);
    DrawMainMenu();
    EXPECT_TRUE(Hidden(213));
    EXPECT_EQ(FindGeObject(0, 210)->x, g + 74);
    EXPECT_FALSE(Hidden(211));
}

TEST_F(Menu, StatusPageLabelsAndAilmentIcons)
{
    Party({2000, 2001});
    Open(-2);
    GeObject* m = PartyMember(0);
    ASSERT_NE(m, nullptr);
    for (int flag : {67, 40, 33}) SetObjFlag(m, flag);
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, 1);
    // Flags 40, 33 and 67 are the 2nd, 10th and 13th of the icon order.
    EXPECT_FALSE(Hidden(1501));
    EXPECT_EQ(FindGeObject(0, 1501)->x, 256);
    EXPECT_FALSE(Hidden(1509));
    EXPECT_EQ(FindGeObject(0, 1509)->x, 256 + 26);
    EXPECT_FALSE(Hidden(1512));
    EXPECT_EQ(FindGeObject(0, 1512)->x, 256 + 52);
    EXPECT_TRUE(Hidden(1500));
    EXPECT_STREQ(LabelText(70), "0");
    EXPECT_EQ(FindGeObject(0, 70)->x, 180 - 9);
    EXPECT_EQ(FindGeObject(0, 70)->y, 91);
    EXPECT_EQ(FindGeObject(0, 73)->x, 144 - 9);
    EXPECT_STREQ(LabelText(80), "/");
    EXPECT_EQ(FindGeObject(0, 82)->y, 191);
    EXPECT_EQ(GetLabelData(FindGeObject(0, 72))->style, 7);
    EXPECT_FALSE(Hidden(33));   // the chosen member's portrait is lit
    EXPECT_FALSE(Hidden(34));   // the other's is not
    EXPECT_TRUE(Hidden(32));
    Press(kRight);   // the second member has no ailments
    EXPECT_TRUE(Hidden(1501));
    EXPECT_TRUE(Hidden(1512));
    EXPECT_FALSE(Hidden(35));
}

TEST(SkillIcons, ByIdOverTen)
{
    struct Case {
        int id, icon;
    };
    for (const Case c : {Case{6150, 1}, Case{6159, 1}, Case{6250, 1}, Case{6951, 1}, Case{6200, 2}, Case{6700, 2},
                         Case{6350, 3}, Case{6400, 3}, Case{6300, 4}, Case{6800, 4}, Case{6650, 5}, Case{6600, 6},
                         Case{6450, 7}, Case{6550, 8}, Case{6500, 9}, Case{6149, 0}, Case{6000, 0}, Case{-6150, 0}})
        EXPECT_EQ(SkillIconIndex(c.id), c.icon) << c.id;
}

}   // namespace
}   // namespace menutest
