// Level records: the rolled gains, applying a record, and the level-up step
// across several levels with its screen.
#include "rewards_fixture.h"

namespace rewards {
namespace {

const Attrs kFullGains = {{16, 12}, {22, 10}, {29, 5}, {35, 9}, {41, 3}, {47, 3}, {53, 12}};

struct RollCase {
    const char* name;
    uint32_t code;
    int hpBound;              // RandomBelow bound of the HP and MP draws
    std::vector<int> draws;   // HP, MP, ATT, SPP, DEF, DEX, LUC
    Attrs expected;
};

// The level part L of the code sets g = L/12 rounded half up; the HP and MP
// draws are below trunc(g + 21), their change (draw - 20)/10 rounded half up.
TEST_F(Rewards, RolledLevelGains)
{
    const RollCase cases[] = {
        {"level 2: the largest loss lands on the lower bounds",
         200002,
         21,
         {0, 0, 0, 0, 0, 0, 0},
         {{16, 10}, {22, 8}, {29, 4}, {35, 4}, {41, 2}, {47, 2}, {53, 11}}},
        {"level 2: a fraction of -0.5 is kept, then truncated",
         200002,
         21,
         {5, 5, 1, 2, 1, 1, 1},
         {{16, 10}, {22, 8}, {29, 5}, {35, 4}, {41, 3}, {47, 3}, {53, 12}}},
        {"level 6: g of 0.5 rounds up to 1",
         200006,
         22,
         {21, 20, 2, 1, 2, 2, 2},
         {{16, 12}, {22, 10}, {29, 5}, {35, 4}, {41, 3}, {47, 3}, {53, 13}}},
        {"level 66: a change of 0.6 rounds up to 1",
         200066,
         27,
         {26, 25, 1, 1, 1, 1, 1},
         {{16, 13}, {22, 11}, {29, 5}, {35, 4}, {41, 3}, {47, 3}, {53, 12}}},
        {"level 66: a change of 0.4 is kept, then truncated",
         200066,
         27,
         {24, 24, 1, 1, 1, 1, 1},
         {{16, 12}, {22, 10}, {29, 5}, {35, 4}, {41, 3}, {47, 3}, {53, 12}}},
        {"a low code keeps ATT 6 and fixes SPP at 3",
         100102,
         21,
         {20, 20, 2, 2, 1, 1, 1},
         {{16, 12}, {22, 10}, {29, 6}, {35, 3}, {41, 3}, {47, 3}, {53, 12}}},
    };
    std::vector<GeRecordWriter> records;
    for (const RollCase& c : cases) records.push_back(Definition(c.code, kFullGains));
    Load(records);
    for (const RollCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeRecord* r = GeLoadRecord(GeHeaderMode(GE_HEAD_OBJECT), (int)c.code, nullptr);
        ASSERT_NE(r, nullptr);
        const int bounds[7] = {c.hpBound, c.hpBound, 3, 3, 3, 3, 3};
        for (int i = 0; i < 7; ++i) Draws().push_back({bounds[i], c.draws[(size_t)i]});
        RollLevelGains(nullptr, r);
        for (const auto& [n, v] : c.expected)
            EXPECT_EQ(*FindListRecord(r, PROP_GROUP_FIGHTER, n), v) << "attribute " << n;
        EXPECT_TRUE(Draws().empty());
        GeDeleteRecord(r);
    }
}

TEST_F(Rewards, RolledGainsDrawOnlyForTheGainsARecordHas)
{
    Load({Definition(200002, {{5, 1}, {10, 150}}), Definition(200003, {{35, 9}})});
    GeRecord* none = GeLoadRecord(GeHeaderMode(GE_HEAD_OBJECT), 200002, nullptr);
    RollLevelGains(nullptr, none);   // no draw at all
    EXPECT_EQ(*FindListRecord(none, PROP_GROUP_FIGHTER, 10), 150);
    GeRecord* spp = GeLoadRecord(GeHeaderMode(GE_HEAD_OBJECT), 200003, nullptr);
    Expect({{3, 2}});
    RollLevelGains(nullptr, spp);
    EXPECT_EQ(*FindListRecord(spp, PROP_GROUP_FIGHTER, 35), 4);
    GeDeleteRecord(none);
    GeDeleteRecord(spp);
}

TEST_F(Rewards, ApplyingALevelRecordCapsLevelHpAndMp)
{
    Load({Definition(200002, {{5, 3}, {4, 1}, {10, 400}, {16, 12}, {17, 12}, {22, 5}, {23, 50}, {29, 4}, {95, 2}})});
    GeRecord* r = GeLoadRecord(GeHeaderMode(GE_HEAD_OBJECT), 200002, nullptr);
    GeObject* h = Loose(
        2000, {{4, 10}, {5, 9}, {10, 300}, {11, 350}, {16, 995}, {17, 990}, {22, 40}, {23, 30}, {29, 20}, {95, 7}});
    AddLevelRecord(r, h->record);
    EXPECT_EQ(AttributeValue(h, 5), 10);   // 9 + 3 capped by the old cap
    EXPECT_EQ(AttributeValue(h, 4), 11);
    EXPECT_EQ(AttributeValue(h, 11), 50);
    EXPECT_EQ(AttributeValue(h, 10), 400);
    EXPECT_EQ(AttributeValue(h, 16), 999);   // 1007 caps at 999
    EXPECT_EQ(AttributeValue(h, 17), 999);
    EXPECT_EQ(AttributeValue(h, 22), 45);
    EXPECT_EQ(AttributeValue(h, 23), 45);   // 80 capped by max MP
    EXPECT_EQ(AttributeValue(h, 29), 24);
    EXPECT_EQ(AttributeValue(h, 95), 9);
    GeDeleteRecord(r);
}

// 1000 XP, 300 a level: three level-ups, each with its record, message
// script and screen; the surplus stays.
TEST_F(Rewards, ThreeLevelUpsInOneFightEnd)
{
    Load({Definition(200002, {{5, 1}, {10, 300}, {16, 12}, {220, 6001}}, ""), Definition(200003, {{5, 1}, {10, 300}}),
          Definition(200004, {{5, 1}, {10, 300}}), Definition(2000, {}, "Ann")});
    GeObject* h = Fighter(2000, {{4, 10}, {5, 1}, {10, 300}, {11, 1000}, {16, 50}, {17, 50}});
    for (int level = 2; level <= 4; ++level) {
        SCOPED_TRACE(level);
        if (level == 2) Expect({{21, 20}});   // the max HP gain of the first record
        EXPECT_EQ(LevelUpStep(), 0);
        EXPECT_EQ(NowTalkID, kLevelUpScript);
        ASSERT_NE(LevelUpRecord, nullptr);
        EXPECT_EQ(GetRecordCode(LevelUpRecord), 200000 + level);
        EXPECT_EQ(AttributeValue(h, ATTR_XP_STEP), 300);
        EXPECT_EQ(FightSrcID, 2000);
        EXPECT_EQ(LevelUpStep(), 0);   // the screen is built and the record applied
        EXPECT_EQ(LevelUpRecord, nullptr);
        EXPECT_EQ(AttributeValue(h, 5), level);
        EXPECT_EQ(Shown(), 1);
        GeObject* panel = FindGeObject(6, 1);
        ASSERT_NE(panel, nullptr);
        EXPECT_FALSE(ObjFlag(panel, OBJ_HIDDEN));
        EXPECT_EQ(LevelUpStep(), 0);   // waits for the confirm
        EXPECT_EQ(Shown(), 1);
        EXPECT_EQ(AttributeValue(h, 5), level);
        PressConfirm(true);
        EXPECT_EQ(LevelUpStep(), 0);
        PressConfirm(false);
        EXPECT_EQ(Shown(), 0);
        EXPECT_TRUE(ObjFlag(panel, OBJ_HIDDEN));
    }
    EXPECT_EQ(AttributeValue(h, 11), 100);
    EXPECT_EQ(AttributeValue(h, 16), 62);
    EXPECT_EQ(Cursor(), 1);
    EXPECT_EQ(LevelUpStep(), 1);
    ASSERT_NE(LearnedSkillList, nullptr);
    ASSERT_EQ(LearnedSkillList->Count(), 1u);
    const auto* e = static_cast<LearnedSkillEntry*>(LearnedSkillList->At(0)->record);
    EXPECT_EQ(e->hero, 2000);
    EXPECT_EQ(e->skill, 6001);
}

TEST_F(Rewards, LevelUpScreenRows)
{
    Load({Definition(200002, {{5, 1}, {16, 12}, {29, 0}, {53, 2}})});
    GeObject* h =
        Fighter(2000, {{4, 10}, {5, 1}, {10, 10}, {11, 10}, {16, 50}, {17, 50}, {26, 3}, {29, 20}, {50, 0}, {53, 7}});
    LevelUpRecord = GeLoadRecord(GeHeaderMode(GE_HEAD_OBJECT), 200002, nullptr);
    BuildLevelUpScreen(h);
    auto text = [](int id) {
        DrawLabel* l = GetLabelData(FindGeObject(6, id));
        return l && l->text ? std::string(l->text) : std::string("?");
    };
    EXPECT_EQ(text(4), "1");   // level
    EXPECT_EQ(text(6), "2");
    EXPECT_EQ(text(7), "50");   // max HP
    EXPECT_EQ(text(9), "62");
    EXPECT_EQ(text(13), "23");   // ATT with its bonus
    EXPECT_EQ(text(15), "23");
    EXPECT_EQ(FindGeObject(6, 7)->x, 376 - 22);
    EXPECT_EQ(FindGeObject(6, 9)->x, 500 - 22);
    EXPECT_EQ(FindGeObject(6, 7)->y, 252);
    EXPECT_FALSE(ObjFlag(FindGeObject(6, 8), OBJ_HIDDEN));   // a gain shows its arrow
    EXPECT_TRUE(ObjFlag(FindGeObject(6, 14), OBJ_HIDDEN));   // none does not
    EXPECT_TRUE(ObjFlag(FindGeObject(6, 23), OBJ_HIDDEN));   // DEX: no gain in the record
    EXPECT_FALSE(ObjFlag(FindGeObject(6, 26), OBJ_HIDDEN));
    GeObject* portrait = FindGeObject(6, 2);
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->x, 308);
    HideLevelUpScreen();
    for (int id = 1; id <= 27; ++id) {
        GeObject* o = FindGeObject(6, id);
        EXPECT_EQ(o != nullptr, id != 3) << id;
        if (o) {
            EXPECT_TRUE(ObjFlag(o, OBJ_HIDDEN)) << id;
        }
    }
}

// The GE layer's level-up rolls and applies the record and grants its skills.
TEST_F(Rewards, ScriptLevelUpAppliesTheRecord)
{
    Load({Definition(200002, {{5, 1}, {10, 150}, {35, 9}, {220, 6002}})});
    GeObject* h = Fighter(2000, {{4, 10}, {5, 1}, {10, 100}, {11, 20}, {35, 8}});
    GeObject* other = Fighter(2001, {{4, 10}, {5, 1}, {10, 100}, {11, 20}});
    Expect({{3, 0}});
    LevelUp(2000);
    EXPECT_EQ(AttributeValue(h, 5), 2);
    EXPECT_EQ(AttributeValue(h, 11), 0);
    EXPECT_EQ(AttributeValue(h, 10), 150);
    EXPECT_EQ(AttributeValue(h, 35), 12);   // the rolled gain is always 4
    EXPECT_EQ(AttributeValue(h, ATTR_SKILL), 6002);
    LevelUp(2001);   // no record: only the level grows
    EXPECT_EQ(AttributeValue(other, 5), 2);
    EXPECT_EQ(AttributeValue(other, 10), 100);
}

// A record that raises no level cannot keep a hero levelling: after 99
// level-ups in one phase the surplus XP is cut.
TEST_F(Rewards, LevelUpsOfOneMemberAreBounded)
{
    Load({Definition(200002, {{5, 0}, {10, 1}})});
    GeObject* h = Fighter(2000, {{4, 10}, {5, 1}, {10, 1}, {11, 100000}, {17, 10}});
    int ups = 0;
    for (int call = 0; call < 1000; ++call) {
        const bool confirm = LevelUpRecord == nullptr && Shown() == 1;
        PressConfirm(confirm);
        if (LevelUpStep() == 1) break;
        if (NowTalkID == kLevelUpScript && LevelUpRecord) ++ups;
    }
    PressConfirm(false);
    EXPECT_EQ(ups, 99);
    EXPECT_EQ(AttributeValue(h, 5), 1);
    EXPECT_EQ(AttributeValue(h, 11), 1);
    EXPECT_EQ(Cursor(), 1);
}

struct ScanCase {
    const char* name;
    Attrs hero;
    Attrs after;
};

// Members that do not level: nothing shown, the scan goes past them.
TEST_F(Rewards, LevelUpScanPassesMembersThatDoNotLevel)
{
    const ScanCase cases[] = {
        {"at the cap the surplus XP is cut", {{4, 5}, {5, 5}, {10, 300}, {11, 900}, {17, 40}}, {{5, 5}, {11, 300}}},
        {"no XP needed never levels", {{4, 9}, {5, 1}, {10, 0}, {11, 50}, {17, 40}}, {{5, 1}, {11, 50}}},
        {"level 99 is the last", {{4, 150}, {5, 99}, {10, 10}, {11, 50}, {17, 40}}, {{5, 99}, {11, 10}}},
        {"a fallen member is revived with a third",
         {{4, 9}, {5, 1}, {10, 300}, {11, 0}, {16, 90}, {17, 0}, {22, 30}, {23, 5}},
         {{17, 30}, {23, 15}}},
    };
    Load({});
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeObject* h = Fighter(2000, c.hero);
        SetObjFlag(h, FS_DOWN);
        if (AttributeValue(h, 17) > 0) ClearObjFlag(h, FS_DOWN);
        Cursor() = 0;
        EXPECT_EQ(LevelUpStep(), 1);
        EXPECT_EQ(LevelUpRecord, nullptr);
        EXPECT_FALSE(ObjFlag(h, FS_DOWN));
        for (const auto& [n, v] : c.after) EXPECT_EQ(AttributeValue(h, n), v) << n;
        ResetRewardState();
        InitObjects();
    }
}

}   // namespace
}   // namespace rewards
