// The guard roll of a hero target: one draw below 100 against a band set by
// the level difference; monsters and defending heroes never guard or draw.
#include "damage_fixture.h"

namespace damage {
namespace {

class Guard : public DamageTest {};

TEST_F(Guard, BandsByLevelDifference)
{
    struct Row {
        int targetLevel;
        int draw;
        int guards;
    };
    // The actor is level 10.
    const Row rows[] = {
        {10, 9, 1},  {10, 10, 0}, {3, 9, 1},   {3, 10, 0},   // d <= 0: 0..9
        {11, 14, 1}, {13, 14, 1}, {13, 15, 0},               // d 1..3: 0..14
        {14, 19, 1}, {17, 19, 1}, {14, 20, 0},               // d 4..7: 0..19
        {18, 39, 1}, {18, 40, 0}, {99, 0, 1},                // d > 7: 0..39
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "target level " << r.targetLevel << " draw " << r.draw);
        GeObject* a = Fighter(1230, {{ATTR_LEVEL, 10}});
        GeObject* t = Fighter(2001, {{ATTR_LEVEL, r.targetLevel}});
        Expect({{100, r.draw}});
        EXPECT_EQ(RollGuard(a, t), r.guards);
        EXPECT_EQ(ObjFlag(t, FS_DEFENDING), r.guards == 1);
        EXPECT_EQ(ObjFlag(t, FS_GUARDED), r.guards == 1);
        EXPECT_TRUE(Draws().empty());
    }
}

TEST_F(Guard, MonstersAndDefendingHeroesNeverDraw)
{
    GeObject* a = Fighter(2000, {{ATTR_LEVEL, 1}});
    GeObject* monster = Fighter(1230, {{ATTR_LEVEL, 50}});
    EXPECT_EQ(RollGuard(a, monster), 0);
    EXPECT_FALSE(ObjFlag(monster, FS_GUARDED));
    GeObject* defending = Fighter(2001, {{ATTR_LEVEL, 50}});
    SetObjFlag(defending, FS_DEFENDING);
    EXPECT_EQ(RollGuard(a, defending), 0);
    EXPECT_FALSE(ObjFlag(defending, FS_GUARDED));
    EXPECT_EQ(RollGuard(nullptr, defending), 0);
    EXPECT_EQ(RollGuard(a, nullptr), 0);
}

}   // namespace
}   // namespace damage
