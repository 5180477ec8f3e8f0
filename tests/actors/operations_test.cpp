// Attribute additions with level-ups, revival and caps; flags and tests;
// money, steal, register; triggers and refining entries.
#include "actors_fixture.h"

namespace actors {
namespace {

// The tests drive the actor operations on a small object world and read the results back from
// attributes, flags, lists and shared globals. Most place fighters with PutFighter, call an
// operation with a target number, then look at the object itself. Money, trigger and script
// operations also depend on globals such as FightDesID, so a test sets these before the call.
// Table tests reset the state and place the fighter again for each row. SettleFallen is called
// twice for one fall, because the first call stops to let a script run and the second completes
// the work.
struct AddCase {
    const char* name;
    int n;
    int32_t start;   // the attribute's value before; INT32_MIN: missing
    int32_t cap;     // the attribute n - 1 (max), INT32_MIN: none
    int32_t add;
    int32_t expected;
    int32_t change;
};

TEST_F(Actors, AddTargetAttributeCapsAndFloors)
{
    // In the first row the percentage is taken from the current value: 50% of 80 is 40, 80 + 40 =
    // 120 is cut to the cap of 100, and the change is 20.
    const AddCase cases[] = {
        {"percent heal capped by max HP", ATTR_HP, 80, 100, PERCENT_ARG + 50, 100, 20},
        {"plain heal below the cap", ATTR_HP, 10, 100, 30, 40, 30},
        {"MP never below 0", ATTR_MP, 5, 50, -20, 0, -5},
        {"MP capped by max MP", ATTR_MP, 45, 50, 20, 50, 5},
        {"XP capped by XP needed", ATTR_XP, 90, 100, 50, 100, 10},
        {"attack value floored at 0", ATTR_ATT, 5, INT32_MIN, -20, 0, -5},
        {"a bonus may go negative", ATTR_ATT_BONUS, 5, INT32_MIN, -20, -15, -20},
        {"max HP floored at 0", ATTR_HP_MAX, 5, INT32_MIN, -20, 0, -5},
        {"a missing attribute starts at 0", 60, INT32_MIN, INT32_MIN, 7, 7, 7},
        {"percent of a missing attribute is 0", 61, INT32_MIN, INT32_MIN, PERCENT_ARG + 50, 0, 0},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetActorState();
        InitObjects();
        GeObject* o = PutFighter(2000, 1);
        // Both are taken off so that values from the fighter's set-up cannot act as a start or a
        // cap the row did not ask for.
        RemoveAttribute(o, ATTR_HP_MAX);
        RemoveAttribute(o, ATTR_HP);
        if (c.start != INT32_MIN) SetAttribute(o, c.n, c.start);
        if (c.cap != INT32_MIN) SetAttribute(o, c.n - 1, c.cap);
        // The result is the change really made, not the one asked for: MP 5 with -20 stops at 0
        // and returns -5.
        EXPECT_EQ(AddTargetAttribute(2000, c.n, c.add), c.change);
        EXPECT_EQ(AttributeValue(o, c.n), c.expected);
    }
}

// Two fighters get the same marks and the same healing and differ only in HP, 0 against 5. Revival
// therefore has to depend on the HP before the addition, not on FS_DOWN.
TEST_F(Actors, HealingRevivesOnlyTheFallen)
{
    GeObject* down = PutFighter(2000, 0);
    GeObject* hurt = PutFighter(2001, 5);
    for (GeObject* o : {down, hurt}) {
        SetObjFlag(o, FS_DOWN);
        SetObjFlag(o, 40);
        SetObjFlag(o, 150);
        o->words[4] = 3;
    }
    AddTargetAttribute(2000, ATTR_HP, 10);
    EXPECT_EQ(AttributeValue(down, ATTR_HP), 10);
    EXPECT_FALSE(ObjFlag(down, FS_DOWN));
    EXPECT_FALSE(ObjFlag(down, 40));
    EXPECT_FALSE(ObjFlag(down, 150));
    // 3 becomes 2: the low bit is cleared and the next one stays. SettleFallen leaves that same
    // low bit set on a fallen enemy, so a revived fighter can be settled afresh.
    EXPECT_EQ(down->words[4], 2);
    AddTargetAttribute(2001, ATTR_HP, 10);
    EXPECT_EQ(AttributeValue(hurt, ATTR_HP), 15);
    EXPECT_TRUE(ObjFlag(hurt, FS_DOWN));
    EXPECT_TRUE(ObjFlag(hurt, 40));
    EXPECT_EQ(hurt->words[4], 3);
    // Damage to the fallen does not revive.
    AddTargetAttribute(2000, ATTR_HP, -50);
    // The loss has brought HP from 10 back to 0. The flag is set by hand, and an addition of 0
    // leaves HP at 0, so the flag has to stay.
    SetObjFlag(down, FS_DOWN);
    AddTargetAttribute(2000, ATTR_HP, 0);
    EXPECT_TRUE(ObjFlag(down, FS_DOWN));
}

TEST_F(Actors, LevelAdditionsStopAtTheCap)
{
    Load({});
    // 48 + 3 would be 51 and stops at 50. In the last row the level of 10 is already above its cap
    // of 5: it gains nothing, but it is not pulled down either.
    struct Case {
        int32_t level, cap, add, expected;
    } cases[] = {{48, 50, 3, 50}, {48, 50, 1, 49}, {50, 50, 2, 50}, {10, 5, 2, 10}};
    for (const Case& c : cases) {
        // Packs level and addition into one number for the failure text: 4803 is level 48 with 3
        // added.
        SCOPED_TRACE(c.level * 100 + c.add);
        ResetActorState();
        InitObjects();
        GeObject* o = PutFighter(2000);
        SetAttribute(o, ATTR_LEVEL, c.level);
        SetAttribute(o, ATTR_LEVEL_CAP, c.cap);
        // A value easy to recognise, because a level-up is expected to copy the needed XP into
        // ATTR_XP.
        SetAttribute(o, ATTR_XP_NEEDED, 777);
        AddTargetAttribute(2000, ATTR_LEVEL, c.add);
        // Without level records every level-up raises the level by one.
        EXPECT_EQ(AttributeValue(o, ATTR_LEVEL), c.expected);
        if (c.expected > c.level) {
            EXPECT_EQ(AttributeValue(o, ATTR_XP), 777);
        }
    }
}

TEST_F(Actors, AddUsesAVariableValueForEveryTarget)
{
    // The HP values differ so that a percentage worked out for each target would give different
    // additions.
    GeObject* a = PutFighter(1200, 10);
    GeObject* b = PutFighter(1201, 60);
    NewGeVar(4);
    // Leaves 25 in variable 4; the reference below must turn into that number for both targets: 10
    // + 25 and 60 + 25.
    GeVarOp(0, 4, 25);
    // Percentages are decoded from the first target and kept for the rest.
    AddTargetAttribute(TARGET_OTHER_SIDE, ATTR_HP, GE_VAR_REF + 4);
    EXPECT_EQ(AttributeValue(a, ATTR_HP), 35);
    EXPECT_EQ(AttributeValue(b, ATTR_HP), 85);
    AddTargetAttribute(TARGET_OTHER_SIDE, ATTR_HP, PERCENT_ARG + 20);   // 20% of 35 = 7
    EXPECT_EQ(AttributeValue(a, ATTR_HP), 42);
    // 85 + 7 = 92. A share of its own 85 would have added 17, so this line proves that the first
    // target's 7 is used again.
    EXPECT_EQ(AttributeValue(b, ATTR_HP), 92);
    EXPECT_EQ(AddTargetAttribute(9999, ATTR_HP, 5), 0);   // no target
}

TEST_F(Actors, FlagsAndTests)
{
    GeObject* h = PutFighter(2000, 20);
    GeObject* m = PutFighter(1200, 40);
    // Item 3063 worn keeps status bits 32-100 from being set.
    AddProperty(h, PROP_GROUP_FIGHTER, ATTR_EQUIPPED, kNoUnequipItem, 1);
    SetTargetFlag(2000, 40, 1);
    EXPECT_FALSE(ObjFlag(h, 40));
    // 101 is the first number past the protected range, so the worn item does not stop it.
    SetTargetFlag(2000, 101, 1);
    EXPECT_TRUE(ObjFlag(h, 101));
    // SetObjFlag writes the bit directly, past the item's check. The item blocks only setting, so
    // the clear that follows must still work.
    SetObjFlag(h, 40);
    SetTargetFlag(2000, 40, 0);
    EXPECT_FALSE(ObjFlag(h, 40));
    SetTargetFlag(2000, 160, 1);   // past the flag words
    SetTargetFlag(2000, -1, 1);
    // The slot still reads -1, so neither out-of-range flag number has written over this field.
    EXPECT_EQ(h->slot, -1);
    EXPECT_EQ(IsEquipped(2000, kNoUnequipItem), 1);
    EXPECT_EQ(IsEquipped(1200, kNoUnequipItem), 0);

    // Below a third of max HP (100 / 3 = 33): the hero only.
    EXPECT_EQ(TargetTest(1, 2000, ATTR_HP, -1), 1);
    EXPECT_EQ(TargetTest(1, 1200, ATTR_HP, -1), 0);
    EXPECT_EQ(TargetTest(3, 2000, ATTR_HP, 20), 1);
    EXPECT_EQ(TargetTest(2, 2000, ATTR_HP, 19), 1);
    // Test 0 asks whether the value divides evenly: 20 leaves 6 when divided by 7 and nothing when
    // divided by 5.
    EXPECT_EQ(TargetTest(0, 2000, ATTR_HP, 7), 0);
    EXPECT_EQ(TargetTest(0, 2000, ATTR_HP, 5), 1);
    EXPECT_EQ(TargetTest(0, 2000, ATTR_HP, 0), 0);                      // a zero divisor fails
    EXPECT_EQ(TargetTest(4, 2000, ATTR_HP, 0), 0);                      // unknown test
    EXPECT_EQ(TargetTest(3, 2000, 99, 0), 0);                           // missing attribute
    EXPECT_EQ(TargetTest(3, 2000, ATTR_HP, 0x7EFEFFFF + ATTR_HP), 1);   // names an attribute
    EXPECT_EQ(TargetTest(1, 9999, ATTR_HP, 100), 0);                    // no target
    (void)m;

    SetObjFlag(h, 70);
    EXPECT_EQ(TargetFlagTest(2000, 70, 1), 1);
    EXPECT_EQ(TargetFlagTest(2000, 70, 0), 0);
    // With no target the flag test fails even when a clear flag is asked for, so "no target" is
    // not the same as "flag not set".
    EXPECT_EQ(TargetFlagTest(9999, 70, 0), 0);
    EXPECT_EQ(TargetHasId(TARGET_OTHER_SIDE, 1200), 1);
    EXPECT_EQ(TargetHasId(TARGET_OTHER_SIDE, 2000), 0);
    // An empty target matches the id -1.
    EXPECT_EQ(TargetHasId(9999, -1), 1);
    // Unlike the comparisons above, a missing target passes here: whoever is not there counts as
    // having acted.
    EXPECT_EQ(ActedTest(9999), 1);
    EXPECT_EQ(ActedTest(2000), 0);
    MarkTurnDone(2000);
    EXPECT_EQ(ActedTest(2000), 1);
}

TEST_F(Actors, MoneyItems)
{
    PartyMoney = 300;
    // 300 - 500 would be negative; the party's money stops at 0.
    GiveItem(MONEY_ITEM, -500);
    EXPECT_EQ(PartyMoney, 0);
    GiveItem(MONEY_ITEM, 250);
    EXPECT_EQ(PartyMoney, 250);
    // The reward is five times the current target's max HP, kept to 60000.
    PutFighter(1200);
    FightDesID = 1200;
    GiveItem(MONEY_REWARD_ITEM, 1);
    // 250 + 5 x 100 = 750. The item's count of 1 plays no part while there is a target.
    EXPECT_EQ(PartyMoney, 750);
    EXPECT_STREQ(MessageBuffers[3], "得到%C6500%C4文錢%Q");
    PartyMoney = 59800;
    GiveItem(MONEY_REWARD_ITEM, 1);
    // 59800 + 500 = 60300, cut to the limit of 60000.
    EXPECT_EQ(PartyMoney, 60000);
    FightDesID = -1;
    PartyMoney = 10;
    GiveItem(MONEY_REWARD_ITEM, 7);   // no target: the count itself
    EXPECT_EQ(PartyMoney, 17);
}

TEST_F(Actors, GiveRegisterAndSteal)
{
    // Item 1501 carries a count of 9 and 4 deal units, so that registering it can be seen to reset
    // both to 0.
    Load({Item(1500, {{ITEM_MP_COST, 0}}), Item(1501, {{ITEM_COUNT, 9}, {ITEM_DEAL_UNITS, 4}})},
         {Script(kStealScript).Cmd(0x204C, 0, {700, 1}), Script(3000).Cmd(0x2012, 0, {}).Cmd(0x2012, 0, {})});
    GiveItem(1500, 3);
    GeObject* item = FindItemObject(1500);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(*GetListProperty(item->record, ITEM_COUNT), 3);
    // A negative count takes items away: 3 - 2 leaves 1 on the same object.
    GiveItem(1500, -2);
    EXPECT_EQ(*GetListProperty(item->record, ITEM_COUNT), 1);

    RegisterItem(1501);
    GeObject* reg = FindGeObject(31, 1501);
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(*GetListProperty(reg->record, ITEM_COUNT), 0);
    EXPECT_EQ(*GetListProperty(reg->record, ITEM_DEAL_UNITS), 0);
    // Registering an item again must find the entry already there, so the list keeps its length.
    RegisterItem(1501);
    EXPECT_EQ(GetKindList(31)->Count(), 1u);
    RegisterItem(1777);   // no record: nothing
    EXPECT_EQ(GetKindList(31)->Count(), 1u);

    // Nothing to steal: the message says so and the steal script runs.
    PutFighter(1200);
    // A different script is made current first, so the change of NowTalkID to the steal script
    // must come from StealFrom.
    ASSERT_EQ(SelectScript(3000), 1);
    StealFrom(1200, 0);
    EXPECT_STREQ(MessageBuffers[0], "沒偷到！！%Q");
    EXPECT_EQ(NowTalkID, kStealScript);
}

TEST_F(Actors, SkillsAreGrantedOnceAndRemoved)
{
    GeObject* h = PutFighter(2000);
    GrantSkill(2000, 6001);
    GrantSkill(2000, 6001);
    GrantSkill(2000, 6002);
    // Collects the skill numbers in record order, so the comparisons check order and repeats as
    // well as presence.
    auto skills = [&] {
        std::vector<int32_t> v;
        for (uint32_t i = 0; i < h->record->Count(); ++i) {
            PropertyRecord p;
            std::memcpy(&p, h->record->At(i)->record, sizeof p);
            if (p.group == PROP_GROUP_FIGHTER && p.number == ATTR_SKILL) v.push_back(p.value);
        }
        return v;
    };
    EXPECT_EQ(skills(), (std::vector<int32_t>{6001, 6002}));
    // A negative number removes the skill with that number and leaves the others alone.
    GrantSkill(2000, -6001);
    EXPECT_EQ(skills(), (std::vector<int32_t>{6002}));
}

TEST_F(Actors, TriggersAreNotAddedTwice)
{
    FightSrcID = 2000;
    FightDesID = 1200;
    // This word holds the current round. A trigger stores an absolute round, so a delay of 2 in
    // round 4 gives 6.
    EngineWords.word[EW_FIGHT_STATE + 2] = 4;
    AddFightTrigger(900, 2, 3, 1);
    // Same script, source and target, so it is dropped. The stored round stays 6 and does not
    // become 4 + 5 = 9.
    AddFightTrigger(900, 5, 3, 1);
    ASSERT_NE(FightTriggerList, nullptr);
    ASSERT_EQ(FightTriggerList->Count(), 1u);
    FightTrigger t;
    std::memcpy(&t, FightTriggerList->At(0)->record, sizeof t);
    EXPECT_EQ(t.source, 2000);
    EXPECT_EQ(t.target, 1200);
    EXPECT_EQ(t.round, 6);
    EXPECT_EQ(t.limit, 3);
    // A trigger on the whole living side covers a concrete target.
    FightDesID = TARGET_OTHER_SIDE_UP;
    AddFightTrigger(901, 0, 0, 0);
    FightDesID = 1201;
    // The entry for the whole side already includes 1201, so the list grows by one for script 901,
    // not by two.
    AddFightTrigger(901, 0, 0, 0);
    EXPECT_EQ(FightTriggerList->Count(), 2u);
    RemoveFightTrigger(900);   // not for 1201: the first with the script
    EXPECT_EQ(FightTriggerList->Count(), 1u);
}

TEST_F(Actors, RefiningEntriesAndPrizes)
{
    EXPECT_EQ(RefineMaterialEntry(1, 3100, -1, 0), nullptr);   // level -1 only looks
    RefineMaterial* m = RefineMaterialEntry(1, 3100, 2, 9);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->value, 9);
    // The entry exists, so the same pointer comes back and no second one is made.
    EXPECT_EQ(RefineMaterialEntry(1, 3100, 5, 5), m);
    // -1 as the first argument matches the entry made under 1.
    EXPECT_EQ(RefineMaterialEntry(-1, 3100, 0, 0), m);
    EXPECT_EQ(RefineRecipeEntry(3100, -1), nullptr);
    EXPECT_EQ(RefineRecipeEntry(3100, 3200)->result, 3200);
    AddPrize(3100, 5);
    AddPrize(3101, 6);
    // A repeated item keeps one entry, which moves to the end with the new points: 7, not 5 + 7.
    // The order is now 3101, 3100.
    AddPrize(3100, 7);
    ASSERT_EQ(PrizeList->Count(), 2u);
    PrizeRecord last;
    std::memcpy(&last, PrizeList->At(1)->record, sizeof last);
    EXPECT_EQ(last.item, 3100);
    EXPECT_EQ(last.points, 7);
}

TEST_F(Actors, SettleFallenRunsTheDeathScriptThenEndsTheSide)
{
    GeObject* h = PutFighter(2000, 50);
    SetAttribute(h, ATTR_XP, 10);
    GeObject* m = PutFighter(1200, 0);
    SetAttribute(m, ATTR_XP_GIVEN, 30);
    SetAttribute(m, ATTR_FALL_SCRIPT, kNoDeathScript);
    SetObjFlag(h, FS_DEFENDING);
    SetObjFlag(m, 40);
    // The first argument picks the side: 0 settles the enemies, 1 the party.
    SettleFallen(0, 2600);
    // The enemy falls: rewards, and its "no script" becomes the common death script.
    EXPECT_TRUE(ObjFlag(m, FS_DOWN));
    EXPECT_FALSE(ObjFlag(m, 40));
    EXPECT_EQ(m->turn, 1);
    EXPECT_EQ(AttributeValue(h, ATTR_XP), 40);
    // The snapshot keeps the XP from before the reward: 10, while ATTR_XP goes on to 10 + 30 = 40.
    EXPECT_EQ(AttributeValue(h, ATTR_XP_SNAPSHOT), 10);
    EXPECT_EQ(AttributeValue(m, ATTR_FALL_SCRIPT), 8000);
    EXPECT_EQ(NowTalkID, 8000);
    EXPECT_EQ(FightSrcID, 1200);
    // The low bit stays behind as the mark of a fall already handled; with it set, the second call
    // gives no second reward.
    EXPECT_EQ(m->words[4] & 1, 1);
    EXPECT_TRUE(ObjFlag(h, FS_DEFENDING));   // stopped before the side's end
    // When the script returns the command runs again: the enemy goes, the side ends.
    SettleFallen(0, 2600);
    EXPECT_EQ(FindGeObject(3, 1200), nullptr);
    EXPECT_EQ(AttributeValue(h, ATTR_XP), 40);   // no second reward
    EXPECT_FALSE(ObjFlag(h, FS_DEFENDING));
    EXPECT_EQ(AttributeValue(h, ATTR_TARGET), TARGET_OTHER_ANY);
    // The phase word becomes 4 when the enemy side is gone; a beaten party gives 12 in the next
    // test.
    EXPECT_EQ(EngineWords.word[EW_FIGHT_PHASE], 4);
}

TEST_F(Actors, SettleFallenPartyDefeat)
{
    // Each slot gets its own coordinates, so the x values checked later show which slot a fighter
    // was returned to.
    SetFormationSlot(0, 11, 12);
    SetFormationSlot(1, 21, 22);
    GeObject* lead = PutFighter(2000, 50, 0);
    GeObject* b = PutFighter(2001, 0, 1);
    SetObjFlag(lead, FS_DEFENDING);
    SetObjFlag(b, FS_DEFENDING);   // a status bit: the fall clears it
    SetObjFlag(b, FS_GUARDED);
    SetObjFlag(b, FS_NO_DAMAGE);
    SettleFallen(1, 2600);
    EXPECT_TRUE(ObjFlag(b, FS_DOWN));
    EXPECT_FALSE(ObjFlag(b, FS_DEFENDING));
    EXPECT_FALSE(ObjFlag(b, FS_GUARDED));
    EXPECT_FALSE(ObjFlag(b, FS_NO_DAMAGE));
    EXPECT_TRUE(ObjFlag(lead, FS_DEFENDING));   // only a falling lead loses it
    EXPECT_EQ(b->x, 21);                        // back on its slot
    EXPECT_EQ(lead->x, 11);
    EXPECT_EQ(EngineWords.word[EW_FIGHT_PHASE], 0);   // one still stands

    // The other member is already down, so this fall leaves nobody standing and the phase goes
    // from 0 to 12.
    SetAttribute(lead, ATTR_HP, 0);
    SetObjFlag(lead, FS_GUARDED);
    SettleFallen(1, 2600);
    EXPECT_TRUE(ObjFlag(lead, FS_DOWN));
    EXPECT_FALSE(ObjFlag(lead, FS_GUARDED));
    EXPECT_FALSE(ObjFlag(lead, FS_DEFENDING));
    EXPECT_EQ(EngineWords.word[EW_FIGHT_PHASE], 12);
}

}   // namespace
}   // namespace actors
