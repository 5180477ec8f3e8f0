// The reward steps after a victory: their messages, what they credit, and
// how each waits for its message script.
#include "rewards_fixture.h"

namespace rewards {
namespace {

// One row sets the gold, the doubling item and the purse before the step, then the gold line and
// purse expected after it.
struct GoldCase {
    const char* name;
    int32_t goldWon;
    bool doubler;
    int32_t money;
    // The amount follows the code %C6 directly, so "%C630" is %C6 and then 30. Empty means no gold
    // line is written.
    std::string goldText;
    int32_t moneyAfter;
};

TEST_F(Rewards, XpAndGoldMessages)
{
    // With the item, 30 becomes 60 and the purse goes from 100 to 160. In the last row the doubled
    // 10000000 is shown as 9999999, and the purse, 5 below its cap, stops at the cap.
    const GoldCase cases[] = {
        {"gold shown and credited", 30, false, 100, "Obtained  %C630%C4  Gold%Q", 130},
        {"item 3073 doubles the gold once", 30, true, 100, "Obtained  %C660%C4  Gold%Q", 160},
        {"no gold, no gold line", 0, false, 100, "", 100},
        {"money saturates at its cap", 5000000, true, kPartyMoneyMax - 5, "Obtained  %C69999999%C4  Gold%Q",
         kPartyMoneyMax},
    };
    Load({});
    for (const GoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // ResetRewardState frees the last row's fighters and side lists and InitObjects sets the
        // object store up again, so no row sees another's members.
        ResetRewardState();
        InitObjects();
        std::memset(MessageBuffers[1], 'x', 200);   // only the first 100 bytes are cleared
        // HP 0 disqualifies the first member from the message. The second one supplies the number:
        // 220 - 100 = 120.
        Fighter(2000, {{ATTR_HP, 0}, {ATTR_XP, 500}, {ATTR_XP_SNAPSHOT, 380}});
        GeObject* b = Fighter(2001, {{ATTR_HP, 20}, {ATTR_XP, 220}, {ATTR_XP_SNAPSHOT, 100}});
        if (c.doubler) AddAttribute(b, ATTR_EQUIPPED, kDoubleGoldItem);
        GoldWon() = c.goldWon;
        PartyMoney = c.money;
        EXPECT_EQ(GiveFightRewards(), 0);   // the message script runs
        Finish();
        EXPECT_EQ(GiveFightRewards(), 1);
        EXPECT_EQ(Buffer(0), "Gained %C6120 XP%Q");   // the first living member
        // The comparison covers just the expected length. For an empty text it compares nothing,
        // so the first byte is checked separately below.
        EXPECT_EQ(std::string(MessageBuffers[1], c.goldText.size()), c.goldText);
        if (c.goldText.empty()) {
            EXPECT_EQ(MessageBuffers[1][0], 0);
        }
        EXPECT_EQ(NowTalkID, kRewardScript);
        EXPECT_EQ(PartyMoney, c.moneyAfter);
        // The won gold is zeroed once credited, so another call would have nothing left to add.
        EXPECT_EQ(GoldWon(), 0);
        EXPECT_EQ(Shown(), 0);
        EXPECT_TRUE(Missing(b, ATTR_XP_SNAPSHOT));
    }
}

// A member that is down gets its XP back to the snapshot, once.
TEST_F(Rewards, DownMemberKeepsItsSnapshotXpAcrossCalls)
{
    // One command per script keeps the message unfinished until Finish steps it, which lets the
    // second call below meet a running script.
    Load({}, 1);
    GeObject* a = Fighter(2000, {{ATTR_HP, 0}, {ATTR_XP, 500}, {ATTR_XP_SNAPSHOT, 380}});
    SetObjFlag(a, FS_DOWN);
    Fighter(2001, {{ATTR_HP, 20}, {ATTR_XP, 220}, {ATTR_XP_SNAPSHOT, 100}});
    GoldWon() = 5;
    EXPECT_EQ(GiveFightRewards(), 0);   // the message script runs
    EXPECT_EQ(GiveFightRewards(), 0);
    EXPECT_EQ(AttributeValue(a, ATTR_XP), 380);
    // The gold is credited by the call that finds the script finished, not while the message is
    // still up.
    EXPECT_EQ(PartyMoney, 0);
    Finish();
    EXPECT_EQ(GiveFightRewards(), 1);
    EXPECT_EQ(AttributeValue(a, ATTR_XP), 380);
    EXPECT_EQ(PartyMoney, 5);
}

TEST_F(Rewards, LootOneMessageEach)
{
    Load({NamedItem(3001, "Herb"), NamedItem(3002, "Tonic")}, 1);
    for (int32_t item : {3001, 3002}) {
        // The list is created for the first item and reused for the second; a node's record is
        // just the 4-byte item id.
        if (!EngineWords.lootList) EngineWords.lootList = new RecordList;
        RecordNode* n = RecordList::NewNode(4);
        std::memcpy(n->record, &item, 4);
        EngineWords.lootList->Insert(n, RECORD_LAST);
    }
    EXPECT_EQ(LootStep(), 0);
    EXPECT_EQ(Buffer(0), "Got %C6Herb%Q");
    EXPECT_EQ(NowTalkID, kMessageScript);
    EXPECT_EQ(FindItemObject(3001) != nullptr, true);
    EXPECT_EQ(LootStep(), 0);   // the script still runs
    EXPECT_EQ(Shown(), 1);
    Finish();
    // Taking a finished message down and putting up the next one are two separate calls, both
    // returning 0.
    EXPECT_EQ(LootStep(), 0);
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(LootStep(), 0);
    EXPECT_EQ(Buffer(0), "Got %C6Tonic%Q");
    EXPECT_EQ(LootStep(), 0);   // the last message still runs
    Finish();
    // After the last message there is no extra call: the one that sees the script finished also
    // frees the list and returns 1.
    EXPECT_EQ(LootStep(), 1);
    EXPECT_EQ(EngineWords.lootList, nullptr);
    EXPECT_NE(FindItemObject(3002), nullptr);
}

TEST_F(Rewards, StatGainsShownThenApplied)
{
    Load({Definition(2000, {}, "Ann")});
    // Attributes 13, 25 and 49 hold pending increases for 16 (with 17), 29 and 53. Two of them are
    // positive, hence the two entries expected below.
    GeObject* a = Fighter(2000, {{13, 5}, {16, 100}, {17, 40}, {25, 2}, {29, 20}, {49, -3}, {53, 9}});
    // This member has a pending 7 too, but being down it gets no entry.
    GeObject* down = Fighter(2001, {{13, 7}, {17, 0}});
    SetObjFlag(down, FS_DOWN);
    BuildStatGains();
    ASSERT_NE(StatGainList, nullptr);
    ASSERT_EQ(StatGainList->Count(), 2u);
    EXPECT_TRUE(GetAttribute(a, 19) && GetAttribute(a, 23));   // created with 0
    EXPECT_EQ(StatGainStep(), 0);
    EXPECT_EQ(Buffer(0), "AnnHP increases  %C65%Q");
    Finish();
    EXPECT_EQ(StatGainStep(), 0);
    EXPECT_EQ(StatGainStep(), 0);
    EXPECT_EQ(Buffer(0), "AnnATT increases %C62%Q");
    EXPECT_EQ(AttributeValue(a, 29), 20);   // applied only at the end
    Finish();
    EXPECT_EQ(StatGainStep(), 1);
    EXPECT_EQ(AttributeValue(a, 16), 105);
    // The pending 5 raises current HP along with max HP: 40 becomes 45.
    EXPECT_EQ(AttributeValue(a, 17), 45);
    EXPECT_EQ(AttributeValue(a, 29), 22);
    EXPECT_EQ(AttributeValue(a, 53), 9);   // a negative pending value adds nothing
    for (int n : {13, 25, 49}) EXPECT_EQ(AttributeValue(a, n), 0) << n;
    EXPECT_EQ(AttributeValue(down, 17), 0);
    EXPECT_EQ(AttributeValue(down, 13), 0);   // cleared, not applied
    EXPECT_EQ(StatGainList, nullptr);
}

// The entry names hero 2005, for whom no fighter exists. The first call drops it silently and the
// second finds nothing left and returns 1.
TEST_F(Rewards, StatGainOfAHeroWithoutObjectShowsNothing)
{
    Load({});
    StatGainList = new RecordList;
    const StatGainEntry e{2005, ATTR_HP, 4};
    RecordNode* n = RecordList::NewNode(sizeof e);
    std::memcpy(n->record, &e, sizeof e);
    StatGainList->Insert(n, RECORD_LAST);
    EXPECT_EQ(StatGainStep(), 0);
    EXPECT_EQ(Buffer(0), "");
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(StatGainStep(), 1);
}

TEST_F(Rewards, LearnedSkillMessageGrantsTheSkill)
{
    // The skill's name is looked up like an item's, so 6001 needs an item record.
    Load({Definition(2000, {}, "Ann"), NamedItem(6001, "Spark")});
    GeObject* a = Fighter(2000, {{ATTR_HP, 10}});
    LearnedSkillList = new RecordList;
    const LearnedSkillEntry e{2000, 6001};
    RecordNode* n = RecordList::NewNode(sizeof e);
    std::memcpy(n->record, &e, sizeof e);
    LearnedSkillList->Insert(n, RECORD_LAST);
    EXPECT_EQ(LearnedSkillStep(), 0);
    EXPECT_EQ(Buffer(0), "AnnGot %C6Spark%Q");
    // The skill is granted as the message goes up, unlike stat gains, which wait for the last
    // message.
    EXPECT_EQ(AttributeValue(a, ATTR_SKILL), 6001);
    Finish();
    EXPECT_EQ(LearnedSkillStep(), 1);
    EXPECT_EQ(LearnedSkillList, nullptr);
}

TEST_F(Rewards, RecoveryAfterTheFight)
{
    Load({});
    GeObject* a = Fighter(2000, {{16, 100}, {17, 41}, {22, 30}, {23, 0}});
    GeObject* down = Fighter(2001, {{16, 100}, {17, 0}});
    SetObjFlag(down, FS_DOWN);
    // These counters go down by one for both members, including the one that gets no HP back.
    a->words[4] = 3;
    down->words[4] = 1;
    PostFightRecovery();
    EXPECT_EQ(AttributeValue(a, 17), 70);   // half the missing 59, rounded down
    EXPECT_EQ(AttributeValue(a, 23), 15);
    EXPECT_EQ(AttributeValue(down, 17), 0);
    EXPECT_EQ(a->words[4], 2);
    EXPECT_EQ(down->words[4], 0);
    // Without this flag a second recovery would add half of the missing 30 and give 85, so an
    // unchanged 70 shows that it was skipped.
    GameFlags.Set(1011);   // the party fled this round: no recovery
    PostFightRecovery();
    EXPECT_EQ(AttributeValue(a, 17), 70);
}

}   // namespace
}   // namespace rewards
