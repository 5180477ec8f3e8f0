// Growth by use: the bands of each group at their edges.
#include "rewards_fixture.h"

namespace rewards {
namespace {

struct GrowthCase {
    int counter;      // the use counter attribute
    int usesBefore;   // -1: the fighter has no counter yet
    int pending;      // pending increase before (0: none)
    int draw;         // RandomBelow(100)
    int gain;         // the pending increase after
    int usesAfter;
};

TEST_F(Rewards, GrowthBandsAtTheirEdges)
{
    // clang-format off
    const GrowthCase cases[] = {
        // HP and MP: 15-17, 18-20, above 20.
        {12, 13, 0, 0, 0, 14},   {12, 14, 0, 49, 1, 0},  {12, 14, 0, 50, 0, 15},  {12, 16, 0, 49, 1, 0},
        {12, 17, 0, 19, 1, 0},   {12, 17, 0, 20, 2, 0},  {12, 17, 0, 59, 2, 0},   {12, 19, 0, 60, 0, 20},
        {12, 20, 0, 19, 1, 0},   {12, 20, 0, 69, 2, 0},  {12, 20, 0, 70, 3, 0},   {18, 20, 0, 99, 3, 0},
        {18, 14, 0, 49, 1, 0},
        // ATT and SPP.
        {24, 14, 0, 59, 1, 0},   {24, 14, 0, 60, 0, 15}, {24, 17, 0, 39, 1, 0},   {24, 17, 0, 40, 2, 0},
        {24, 17, 0, 70, 0, 18},  {30, 20, 0, 29, 1, 0},  {30, 20, 0, 79, 2, 0},   {30, 20, 0, 80, 3, 0},
        // DEF: 12-14, 15-17, above 17.
        {36, 10, 0, 0, 0, 11},   {36, 11, 0, 49, 1, 0},  {36, 14, 0, 59, 2, 0},   {36, 14, 0, 60, 0, 15},
        {36, 17, 0, 29, 1, 0},   {36, 17, 0, 80, 3, 0},
        // DEX and LUC: 10-12, 13-15, above 15, no +3.
        {42, 8, 0, 0, 0, 9},     {42, 9, 0, 39, 1, 0},   {42, 9, 0, 40, 0, 10},   {42, 12, 0, 69, 2, 0},
        {42, 15, 0, 30, 2, 0},   {42, 15, 0, 99, 2, 0},  {48, 9, 0, 49, 1, 0},    {48, 9, 0, 50, 0, 10},
        {48, 15, 0, 29, 1, 0},
        // A pending increase waits for the fight's end; the draw is still taken.
        {12, 25, 2, 0, 2, 26},
        // The first use creates the counter.
        {42, -1, 0, 0, 0, 1},
    };
    // clang-format on
    Load({});
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "counter " << c.counter << " uses " << c.usesBefore << " draw " << c.draw);
        Attrs attrs;
        if (c.usesBefore >= 0) attrs.push_back({c.counter, c.usesBefore});
        if (c.pending) attrs.push_back({c.counter + 1, c.pending});
        GeObject* f = Loose(2000, attrs);
        Expect({{100, c.draw}});
        GrowByUse(f, c.counter);
        EXPECT_EQ(AttributeValue(f, c.counter + 1), c.gain);
        EXPECT_EQ(AttributeValue(f, c.counter), c.usesAfter);
        EXPECT_TRUE(Draws().empty());
    }
}

TEST_F(Rewards, GrowthOfAnUnknownCounterDrawsNothing)
{
    Load({});
    GeObject* f = Loose(2000, {{13, 0}});
    GrowByUse(f, 13);
    GrowByUse(nullptr, 12);
    EXPECT_TRUE(Missing(f, 14));
    EXPECT_EQ(AttributeValue(f, 13), 0);
}

}   // namespace
}   // namespace rewards
