// The change of one hit, family by family, with the draws each family takes.
#include "damage_fixture.h"

namespace damage {
namespace {

// Both fighters are built as objects of kind 3, so in these tests the id is what tells a hero from
// a monster.
constexpr int32_t kHero = 2000;
constexpr int32_t kMonster = 1230;

// One hit and its expected change. A draw is {bound, outcome}, and the r in the row names is 5
// minus the outcome: {11, 2} gives r = 3. Bound 11 thus spans 5 down to -5, bound 10 only 5 down
// to -4. Where a row says "varied", r is a percentage: -111 * 1.03 = -114.33, truncated to -114.
struct Row {
    const char* what;
    int kind;
    int32_t value;
    Attrs actor;
    Attrs target;
    std::vector<Draw> draws;
    int32_t expected;
};

class Compute : public DamageTest {
protected:
    // Sets the effect words, builds two fresh fighters and queues the row's draws before the call,
    // since ComputeDamage reads all of them. The fighters are on no list and stay until TearDown,
    // so rows may reuse the same ids.
    void Check(const Row& r, int32_t targetId = kMonster)
    {
        SCOPED_TRACE(r.what);
        EffectKind() = r.kind;
        EffectValue() = r.value;
        GeObject* a = Fighter(kHero, r.actor);
        GeObject* t = Fighter(targetId, r.target);
        for (const Draw& d : r.draws) Draws().push_back(d);
        EXPECT_EQ(ComputeDamage(a, t), r.expected);
        EXPECT_TRUE(Draws().empty()) << "draws not taken";
        // A draw left by a failing row would otherwise be served to the next row and make that
        // fail too.
        Draws().clear();
    }
};

// ATT total 100 against DEF 20 and no luck: B = 111.11.
const Attrs kAtt100 = {{ATTR_ATT, 100}};
const Attrs kDef20 = {{ATTR_DEF, 20}};

// The base is ATT / 0.72, cut by DEF percent: 100 / 0.72 * 0.8 = 111.11. In the luck row ATT is
// 140 + 10 and luck 1 + 1, so 150 / 0.72 / 2 = 104.17, and -104 * 0.95 = -98.8 ends as -98. DEF
// 100 leaves nothing of the base, yet the hit still costs 1.
TEST_F(Compute, PhysicalKinds)
{
    const Row rows[] = {
        {"K1 r=3: -111 varied to -114.33", 1, 0, kAtt100, kDef20, {{11, 2}}, -114},
        {"K6 is K1", 6, 0, kAtt100, kDef20, {{11, 2}}, -114},
        {"K1 bonus counts, luck divides, r=-5",
         1,
         0,
         {{ATTR_ATT, 140}, {ATTR_ATT_BONUS, 10}},
         {{ATTR_LUC, 1}, {ATTR_LUC_BONUS, 1}},
         {{11, 10}},
         -98},
        {"K1 DEF 100 gives -1", 1, 0, kAtt100, {{ATTR_DEF, 100}}, {{11, 5}}, -1},
        {"K2 r=5: truncate(5 - 44.44)", 2, 0, kAtt100, kDef20, {{11, 0}}, -39},
        {"K3 r=3: -44 varied", 3, 0, kAtt100, kDef20, {{11, 2}}, -45},
        {"K4 r=5: truncate(5 - 40.4)", 4, 0, {{ATTR_ATT, 101}}, kDef20, {{11, 0}}, -35},
        {"K5 r=3: -222 varied", 5, 0, kAtt100, kDef20, {{11, 2}}, -228},
        {"K7 r=-5: truncate(-5 - 94.69)", 7, 0, {{ATTR_ATT, 101}}, {{ATTR_DEF, 25}}, {{11, 10}}, -99},
        {"K8 r=5: truncate(5 - 79.96)", 8, 0, {{ATTR_ATT, 101}}, {{ATTR_DEF, 25}}, {{11, 0}}, -74},
        {"K9 gives 0, made -1", 9, 0, kAtt100, kDef20, {{11, 5}}, -1},
    };
    for (const Row& r : rows) Check(r);
}

// X = -7.2V + ATT/4 + SPP/12 = 72 + 25 + 5 = 102 with V -10, ATT 100, SPP 60.
TEST_F(Compute, SpellXKinds)
{
    const Attrs a = {{ATTR_ATT, 100}, {ATTR_SPP, 60}, {ATTR_MP, 20}};
    // MP 20 matters to K12 alone: -9 * 20 = -180, varied by 3% to -185.4. The last row tells
    // integer from real division: with fractions kept, X would be 103.67 and the result -106, not
    // -105.
    const Row rows[] = {
        {"K11 r=3", 11, -10, a, {}, {{10, 2}}, -105},
        {"K16 is K11", 16, -10, a, {}, {{10, 2}}, -105},
        {"K12 -9 MP r=3", 12, -10, a, {}, {{10, 2}}, -185},
        {"K13 -0.75X r=3", 13, -10, a, {}, {{10, 2}}, -78},
        {"K14 r=-4", 14, -10, a, {}, {{10, 9}}, -230},
        {"K15 r=5", 15, -10, a, {}, {{10, 0}}, -2152},
        {"K17 gives 0, made -1", 17, -10, a, {}, {{10, 0}}, -1},
        {"integer divisions: ATT 103/4 = 25, SPP 71/12 = 5",
         11,
         -10,
         {{ATTR_ATT, 103}, {ATTR_SPP, 71}},
         {},
         {{10, 2}},
         -105},
    };
    for (const Row& r : rows) Check(r);
}

// Y = -7.2V + ATT/12 + SPP/4 = 72 + 10 + 10 = 92 with V -10, ATT 120, SPP 40.
TEST_F(Compute, SpellYKindsScaleByResistance)
{
    // The multiplier m is minus the resistance plus the bonus in attribute 68, over 100: 99 + 50
    // gives -1.49, and 92 * -1.49 = -137.08. The 500 in attribute 59 of the K26 row would swamp
    // the result if the wrong resistance were read.
    const Attrs a = {{ATTR_ATT, 120}, {ATTR_SPP, 40}};
    const Row rows[] = {
        {"K21 R(59) 99: m -0.99, r=3", 21, -10, a, {{59, 99}}, {{10, 2}}, -93},
        {"K23 R(71) 99 + bonus 50: m -1.49", 23, -10, a, {{71, 99}, {68, 50}}, {{10, 5}}, -137},
        {"K26 reads R(89)", 26, -10, a, {{89, 99}, {59, 500}}, {{10, 5}}, -91},
        {"K21 without the resistance: m 0, made -1", 21, -10, a, {}, {{10, 5}}, -1},
        {"K27 m 0", 27, -10, a, {{59, 99}}, {{10, 5}}, -1},
    };
    for (const Row& r : rows) Check(r);
}

// K32 takes half of 110 + 10, so -60 * 0.96 = -57.6 becomes -57. A zero from K41 or K50 stays
// zero, unlike the zero of K9 or K17, which is raised to a loss of 1.
TEST_F(Compute, LevelBasedKinds)
{
    const Attrs a = {{ATTR_LEVEL, 10}};
    const Row rows[] = {
        {"K31 L + 90, r=3, negated", 31, 0, a, {}, {{10, 2}}, -103},
        {"K32 q(83) 0.5, r=-4", 32, 0, a, {{83, 50}}, {{10, 9}}, -57},
        {"K34 q(77) 0.5: -(110 + 10)", 34, 0, a, {{77, 50}}, {{10, 5}}, -120},
        {"K36 -(L + 880), r=5", 36, 0, a, {}, {{10, 0}}, -934},
        {"K41 and K50 give 0, kept, no draw", 41, 0, a, {{83, 50}}, {}, 0},
        {"K50", 50, -30, a, {}, {}, 0},
    };
    for (const Row& r : rows) Check(r);
}

// W = max(0, ATT/0.72 - DEF) = 118.89 with ATT 100, DEF 20.
TEST_F(Compute, PhysicalWithoutLuckKinds)
{
    // The K51 row pins two things. Luck 7 must not divide the result, and W is truncated before it
    // is varied: -118 * 1.03 = -121.54 gives -121, while -118.89 * 1.03 would give -122.
    const Row rows[] = {
        {"K51 r=3", 51, 0, kAtt100, {{ATTR_DEF, 20}, {ATTR_LUC, 7}}, {{11, 2}}, -121},
        {"K52 doubles, r=3", 52, 0, kAtt100, kDef20, {{11, 2}}, -244},
        {"K51 W 0: -1", 51, 0, kAtt100, {{ATTR_DEF, 200}}, {{11, 2}}, -1},
        {"K53 0: -1", 53, 0, kAtt100, kDef20, {{11, 2}}, -1},
    };
    for (const Row& r : rows) Check(r);
}

// M = magic 200 + bonus 40 - 7.2V - 0.72 DEF = 240 + 72 - 36 = 276.
TEST_F(Compute, MagicPowerKinds)
{
    // Resistance scales M as it does Y: 276 * -0.99 = -273.24. In the last row M is -7.2, and the
    // empty script makes any draw an error, so the early exit must come before the roll.
    const Attrs a = {{ATTR_MAGIC, 200}, {ATTR_MAGIC_BONUS, 40}};
    const Row rows[] = {
        {"K61 r=3", 61, -10, a, {{ATTR_DEF, 50}}, {{11, 2}}, -284},
        {"K62 R(59) 99, r=0", 62, -10, a, {{ATTR_DEF, 50}, {59, 99}}, {{11, 5}}, -273},
        {"K67 reads R(89)", 67, -10, a, {{ATTR_DEF, 50}, {89, 99}}, {{11, 5}}, -273},
        {"M <= 0: -1 without a draw", 61, 0, {}, {{ATTR_DEF, 10}}, {}, -1},
    };
    for (const Row& r : rows) Check(r);
}

// In K69 a loss that truncates to 0 becomes -1, but a gain that does so stays 0. The row with two
// thousand million HP needs a product of 200,000,000,000 before the division by 100, beyond 32
// bits.
TEST_F(Compute, ValueKindsTakeNoDraw)
{
    const Row rows[] = {
        {"K69 10% of max HP 5: 0", 69, 10, {}, {{ATTR_HP_MAX, 5}}, {}, 0},
        {"K69 -10% of max HP 5: -1", 69, -10, {}, {{ATTR_HP_MAX, 5}}, {}, -1},
        {"K69 -25% of 200", 69, -25, {}, {{ATTR_HP_MAX, 200}}, {}, -50},
        {"K69 +50% of 200", 69, 50, {}, {{ATTR_HP_MAX, 200}}, {}, 100},
        {"K69 no int overflow", 69, -100, {}, {{ATTR_HP_MAX, 2000000000}}, {}, -2000000000},
        {"K68 MP", 68, -30, {}, {}, {}, -30},
        {"K0", 0, 25, {}, {}, {}, 25},
        {"K71 money", 71, -500, {}, {}, {}, -500},
        {"K72 outside the special group", 72, -40, {}, {}, {}, 0},
        {"K70", 70, -40, {}, {}, {}, -40},
        {"K73 heal stays", 73, 40, {}, {}, {}, 40},
        {"K74 -(5L + 195)", 74, 0, {{ATTR_LEVEL, 10}}, {}, {}, -245},
        {"unknown kind 75: 0", 75, -40, kAtt100, kDef20, {}, 0},
        {"unknown kind -1: 0", -1, -40, kAtt100, kDef20, {}, 0},
    };
    for (const Row& r : rows) Check(r);
    // The same effect gave 0 on the default target above, so the target's id alone decides here.
    Check({"K72 in the special group", 72, -40, {}, {}, {}, -40}, 335);
}

// Either the flag or equipped item 3074 turns -40 into 40. The last fighter wears 3073 instead and
// keeps the loss, which shows that the item's number counts and not merely having something
// equipped. The kind stays 73 from the second check on.
TEST_F(Compute, HarmTurnsToHealing)
{
    GeObject* a = Fighter(kHero, {});
    GeObject* flagged = Fighter(kMonster, {});
    SetObjFlag(flagged, FS_HARM_HEALS);
    EffectKind() = 70;
    EffectValue() = -40;
    EXPECT_EQ(ComputeDamage(a, flagged), 40);
    EffectKind() = 73;
    EXPECT_EQ(ComputeDamage(a, flagged), 40);
    GeObject* shielded = Fighter(2001, {});
    AddProperty(shielded, PROP_GROUP_FIGHTER, ATTR_EQUIPPED, 3074, 1);
    EXPECT_EQ(ComputeDamage(a, shielded), 40);
    GeObject* other = Fighter(2002, {});
    AddProperty(other, PROP_GROUP_FIGHTER, ATTR_EQUIPPED, 3073, 1);
    EXPECT_EQ(ComputeDamage(a, other), -40);
}

// The monster starts with target 7 and two hits, so the test sees the target replaced and the
// count raised rather than both created.
TEST_F(Compute, HeroHittingMonsterIsRemembered)
{
    EffectKind() = 0;
    EffectValue() = -5;
    GeObject* hero = Fighter(kHero, {});
    GeObject* monster = Fighter(kMonster, {{ATTR_TARGET, 7}, {ATTR_HITS_TAKEN, 2}});
    EXPECT_EQ(ComputeDamage(hero, monster), -5);
    EXPECT_EQ(AttributeValue(monster, ATTR_TARGET), kHero);
    EXPECT_EQ(AttributeValue(monster, ATTR_HITS_TAKEN), 3);
    // A monster hitting a hero, or either missing, marks nothing.
    EXPECT_EQ(ComputeDamage(monster, hero), -5);
    // A null result means the attribute was never created, which is stricter than finding it at 0.
    EXPECT_EQ(GetAttribute(hero, ATTR_HITS_TAKEN), nullptr);
    EXPECT_EQ(ComputeDamage(nullptr, monster), 0);
    EXPECT_EQ(ComputeDamage(hero, nullptr), 0);
    EXPECT_EQ(AttributeValue(monster, ATTR_HITS_TAKEN), 3);
}

}   // namespace
}   // namespace damage
