// Drop rolls of fallen monsters and steal rolls, by scripted draws.
#include "rewards_fixture.h"

namespace rewards {
namespace {

struct DropCase {
    const char* name;
    Attrs monster;
    int draw;   // RandomBelow(100); x is draw + 1
    int result;
    Attrs after;   // attributes expected on the monster (0: missing)
};

// Party LUC 90 + 60: a = (150/3 - 30)/2 = 10. Monster level 4: the first drop
// needs x < (10 - 4)/1.5 + 40 = 44, the second x < 10 - 4 + 50 = 56.
TEST_F(Rewards, DropRollsOfAFallenMonster)
{
    // clang-format off
    const DropCase cases[] = {
        {"first drop just inside", {{5, 4}, {208, 2}, {209, 3001}}, 42, 3001, {{208, 1}, {209, 3001}}},
        {"first drop at its edge fails", {{5, 4}, {208, 2}, {209, 3001}}, 43, -1, {{208, 2}}},
        {"the last count deletes the drop", {{5, 4}, {207, 9}, {208, 1}, {209, 3001}}, 0, 3001, {{207, 0}, {208, 0}, {209, 0}}},
        {"second drop after the first fails", {{5, 4}, {208, 1}, {209, 3001}, {211, 1}, {212, 3002}}, 54, 3002,
         {{209, 3001}, {211, 0}, {212, 0}}},
        {"second drop at its edge fails", {{5, 4}, {211, 1}, {212, 3002}}, 55, -1, {{212, 3002}}},
        {"no drops", {{5, 4}}, 0, -1, {}},
    };
    // clang-format on
    Load({});
    Fighter(2000, {{ATTR_LUC, 90}});
    Fighter(2001, {{ATTR_LUC, 60}});
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeObject* m = Loose(1230, c.monster);
        Expect({{100, c.draw}});
        EXPECT_EQ(TakeMonsterItem(m, 1), c.result);
        for (const auto& [n, v] : c.after) {
            if (v == 0) EXPECT_TRUE(Missing(m, n)) << n;
            else EXPECT_EQ(AttributeValue(m, n), v) << n;
        }
    }
}

// Thief LUC 30 against DEX 20: the steal needs x < 70, the second chance x < 90.
TEST_F(Rewards, StealRollsAgainstTheThief)
{
    const DropCase cases[] = {
        {"steal inside", {{47, 20}, {205, 1}, {206, 3005}}, 68, 3005, {{206, 0}}},
        {"steal at its edge falls to the second chance",
         {{47, 20}, {206, 3005}, {208, 3}, {209, 3001}},
         69,
         3001,
         {{206, 3005}, {208, 2}}},
        {"second chance at its edge", {{47, 20}, {206, 3005}, {209, 3001}}, 89, -1, {{206, 3005}, {209, 3001}}},
    };
    Load({});
    Fighter(2002, {{ATTR_LUC, 30}});
    FightSrcID = 2002;
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeObject* m = Loose(1230, c.monster);
        Expect({{100, c.draw}});
        EXPECT_EQ(TakeMonsterItem(m, 0), c.result);
        for (const auto& [n, v] : c.after) {
            if (v == 0) EXPECT_TRUE(Missing(m, n)) << n;
            else EXPECT_EQ(AttributeValue(m, n), v) << n;
        }
    }
}

// Without an item to steal the attempt tries the gold; the gold is kept
// apart from the item result, collected once.
TEST_F(Rewards, StealForAnItemMayTakeTheGoldInstead)
{
    Load({});
    Fighter(2002, {{ATTR_LUC, 0}});
    FightSrcID = 2002;
    GeObject* m = Loose(1230, {{201, 1}, {202, 1}, {203, 3001}});
    Expect({{100, 99}, {100, 69}});
    EXPECT_EQ(TakeMonsterItem(m, 0), -1);
    EXPECT_EQ(TakeStolenGold(), 3001);
    EXPECT_EQ(TakeStolenGold(), 0);
    for (int n : {201, 202, 203}) EXPECT_TRUE(Missing(m, n)) << n;
}

TEST_F(Rewards, MonsterGold)
{
    Load({});
    GeObject* m = Loose(1230, {{219, 30}, {203, 12}});
    EXPECT_EQ(TakeMonsterGold(m, 1), 30);   // no draw for a fallen monster
    Expect({{100, 70}});
    EXPECT_EQ(TakeMonsterGold(m, 0), 0);   // the roll fails at 70
    EXPECT_EQ(AttributeValue(m, 203), 12);
    Expect({{100, 69}});
    EXPECT_EQ(TakeMonsterGold(m, 0), 12);
    EXPECT_TRUE(Missing(m, 203));
    EXPECT_EQ(TakeMonsterGold(m, 0), 0);   // nothing left: no draw
    EXPECT_EQ(TakeMonsterGold(nullptr, 1), 0);
}

}   // namespace
}   // namespace rewards
