// The fight-control commands, each run by the interpreter from a small
// script: the fighters and draws in, the effect and the script's movement out.
#include <deque>
#include <functional>
#include <utility>

#include "fight/SGDamage.h"
#include "fight/SGFightTools.h"
#include "fight/SGRewards.h"
#include "ge/GeBridge.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "geengine/engine_fixture.h"
#include "shell/Random.h"

namespace gecmds {
namespace {

using geengine::Script;
using Attrs = std::vector<std::pair<int, int32_t>>;

constexpr int kMarker = 700;                  // story flag the command after the tested one sets
constexpr int kSkipped = 701;                 // story flag of the command after the marker
constexpr int kOther = 702;                   // story flag of script 3001
constexpr int kStealShown = 703;              // story flag of the steal message script
// Used as the target id of an attack on a whole side instead of a single fighter.
constexpr int32_t kWholeParty = 0x7EFF1015;   // the other side, from a monster

struct Cmd {
    uint32_t code;
    std::vector<int64_t> params;
};

// Queue of the random draws a case expects, each with its bound and the value to hand out. It is
// shared by the cases and the draw hook, and a case must leave it empty.
std::deque<std::pair<int, int>>& Draws()
{
    static std::deque<std::pair<int, int>> d;
    return d;
}
// Replaces the random generator, so that a case fixes its dice and also checks which rolls are
// made. A draw with another bound than scripted fails the test but still gets its value; a draw
// beyond the script fails and gets 0, so the run can go on.
int ScriptedDraw(int n)
{
    if (n == 1) return 0;   // one outcome: needs no script entry
    if (Draws().empty()) {
        ADD_FAILURE() << "unexpected draw below " << n;
        return 0;
    }
    const auto [bound, value] = Draws().front();
    Draws().pop_front();
    EXPECT_EQ(n, bound) << "draw bound";
    return value;
}

// Creates a fighter, sets its attributes and enters it twice: in the object table, and in the
// party or enemy list according to the class of its id. The list is made with its first member.
GeObject* Put(int32_t id, const Attrs& attrs)
{
    GeObject* o = NewGeObject(3);
    o->id = id;
    for (const auto& [n, v] : attrs) SetAttribute(o, n, v);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(AddGeObject(o, nullptr));
    // A reference to the pointer, so that a list created on the next line is stored in EngineWords
    // itself.
    RecordList*& side = IdClass(id) == ID_HERO ? EngineWords.partyList : EngineWords.enemyList;
    if (!side) side = new RecordList;
    TargetListAppend(side, o);
    return o;
}
GeObject* Obj(int32_t id) { return FindGeObject(3, id); }

// Returns the global fight state to that before a fight. It can be called when no fight was set
// up: sides without a list are passed over, and deleting a null trigger list does nothing.
void FreeFightState()
{
    for (RecordList** side : {&EngineWords.partyList, &EngineWords.enemyList}) {
        // The fighters are also held by the object table, so the list lets go of its records
        // before it is deleted.
        if (!*side) continue;
        (*side)->ClearDetach();
        delete *side;
        *side = nullptr;
    }
    delete FightTriggerList;
    FightTriggerList = nullptr;
    ClearLootList();
    FreeGeVars();
    FreeSharedTargetList();
    // -1 means no script and no fighter; 0 would not say that.
    FightMainScript = WinFightScriptID = -1;
    FightSrcID = FightDesID = -1;
    for (int w = EW_FIGHT_STATE; w < EW_FIGHT_STATE + 60; ++w) EngineWords.word[w] = 0;
}

// A party of the lead hero and a companion against one monster, the actor.
void Skirmish()
{
    // The companion at 40 of 40 and the hero at 90 of 90 are the figures the cases count with.
    // None of the three has experience, gold or items, so a case adds what it needs.
    Put(2000, {{ATTR_HP, 90}, {ATTR_HP_MAX, 90}, {ATTR_LEVEL, 5}});
    Put(2002, {{ATTR_HP, 40}, {ATTR_HP_MAX, 40}, {ATTR_LEVEL, 5}});
    Put(1230, {{ATTR_HP, 30}, {ATTR_HP_MAX, 30}, {ATTR_LEVEL, 5}});
    FightSrcID = 1230;
}
void Protecting()
{
    Skirmish();
    // Flag 6 switches protection on, and variable 1000 names the script that a successful
    // protection goes to, here 3001, which sets kOther.
    GameFlags.Set(6);
    NewGeVar(1000);
    GeVarOp(0, 1000, 3001);
}

// Runs script 3000 like the dialogue tests, but with the dice scripted and with two further
// scripts a handler may switch to. The flag that gets set tells which script the engine ended up
// in.
class FightCommands : public geengine::Engine {
protected:
    void SetUp() override
    {
        Engine::SetUp();
        Draws().clear();
        // Installed after the engine's own set-up, so draws made there do not touch the queue.
        RandomDrawHook = ScriptedDraw;
    }
    void TearDown() override
    {
        // The hook goes first, so nothing in the clean-up can ask for a scripted draw.
        RandomDrawHook = nullptr;
        FreeFightState();
        Engine::TearDown();
    }
    // The commands, then the marker and the skipped flag, as script 3000;
    // script 3001 sets its own flag, 8004 is the steal message.
    void Begin(const std::vector<Cmd>& commands)
    {
        datakit::GeRecordWriter w = Script(3000);
        for (const Cmd& c : commands) w.Cmd(c.code, 0, c.params);
        // A skip of 1 reaches the marker, a skip of 2 goes past it to kSkipped. When a handler
        // selects another script, neither of them is set.
        w.Cmd(0x204C, 0, {kMarker, 1}).Cmd(0x204C, 0, {kSkipped, 1});
        WriteScripts({w, Script(3001).Cmd(0x204C, 0, {kOther, 1}), Script(8004).Cmd(0x204C, 0, {kStealShown, 1})});
        // The fighters of a case are put in after this, since they are added to the running
        // engine.
        Start();
        GeInit();
        ASSERT_EQ(SelectScript(3000), 1);
    }
    int StepsUntil(int flag, int limit = 8)
    {
        // Step 1 means that the command let the script run on within the same step, step 2 that it
        // ended the step. A result of -1 says that the flag was not reached within the limit.
        for (int i = 1; i <= limit; ++i) {
            StepScript();
            if (CheckFlag(flag)) return i;
        }
        return -1;
    }
};

// One row of the table. The draws are part of what is tested: the case fails if the handler rolls
// less, more, or with other bounds.
struct Case {
    const char* name;
    std::function<void()> before;             // after the engine starts, before the first step
    std::vector<std::pair<int, int>> draws;   // {bound, value} in order
    std::vector<Cmd> commands;
    int flag;    // the flag waited for
    int steps;   // steps until it is set: 1 continue, 2 advance (or a true jump), -1 never
    std::function<void()> check;
};

// Each row starts the engine anew, sets up its fighters and dice, runs the commands and then
// checks both the flag reached and the state left behind.
TEST_F(FightCommands, HandlerCases)
{
    const auto none = [] {};
    // clang-format off
    const Case cases[] = {
        {"0x2007 chooses the target", Skirmish, {}, {{0x2007, {2002}}}, kMarker, 1,
         [] { EXPECT_EQ(FightDesID, 2002); }},
        {"0x2007 the lead hero protects a companion", Protecting, {{100, 99}, {100, 19}}, {{0x2007, {2002}}}, kOther, 1,
         [] {
             // The second draw decides: 19 still succeeds, while 20 in the next case fails, so the
             // chance is 20 in 100. Hero and companion are both marked, and the script changes
             // within the same step.
             EXPECT_TRUE(ObjFlag(Obj(2000), FS_NO_DAMAGE));
             EXPECT_TRUE(ObjFlag(Obj(2002), FS_NO_DAMAGE));
             EXPECT_FALSE(CheckFlag(kMarker));
         }},
        {"0x2007 the protection roll fails at 20", Protecting, {{100, 99}, {100, 20}}, {{0x2007, {2002}}}, kMarker, 1,
         [] { EXPECT_FALSE(ObjFlag(Obj(2000), FS_NO_DAMAGE)); }},
        {"0x2007 a weak lead hero does not protect",
         [] {
             Protecting();
             // 29 of 90 HP is just under a third. One draw is scripted here, which shows that the
             // protection roll is not even made.
             SetAttribute(Obj(2000), ATTR_HP, 29);
         },
         {{100, 99}}, {{0x2007, {2002}}}, kMarker, 1, [] { EXPECT_FALSE(ObjFlag(Obj(2002), FS_NO_DAMAGE)); }},
        {"0x2007 an attack on the whole party only rolls the guards", Protecting, {{100, 99}, {100, 99}},
         {{0x2007, {kWholeParty}}}, kMarker, 1,
         [] {
             // The target stays the whole side. Both scripted draws are used up, yet nobody is
             // marked as protecting.
             EXPECT_EQ(FightDesID, kWholeParty);
             EXPECT_FALSE(ObjFlag(Obj(2000), FS_NO_DAMAGE));
         }},
        {"0x2007 a pending protection turns the attack on the lead hero",
         [] {
             Protecting();
             // The marks are set by hand, as an earlier successful protection would leave them. No
             // draws are scripted, because the redirection must not roll again.
             SetObjFlag(Obj(2000), FS_NO_DAMAGE);
             SetObjFlag(Obj(2002), FS_NO_DAMAGE);
         },
         {}, {{0x2007, {2002}}}, kMarker, 1, [] { EXPECT_EQ(FightDesID, 2000); }},
        {"0x2007 a pending protection ends without flag 6",
         [] {
             Skirmish();
             // The same marks as in the case before but with flag 6 unset: the attack keeps its
             // target and both marks are cleared.
             SetObjFlag(Obj(2000), FS_NO_DAMAGE);
             SetObjFlag(Obj(2002), FS_NO_DAMAGE);
         },
         {}, {{0x2007, {2002}}}, kMarker, 1,
         [] {
             EXPECT_EQ(FightDesID, 2002);
             EXPECT_FALSE(ObjFlag(Obj(2000), FS_NO_DAMAGE));
             EXPECT_FALSE(ObjFlag(Obj(2002), FS_NO_DAMAGE));
         }},
        {"0x200B adds to an attribute", Skirmish, {}, {{0x200B, {2002, ATTR_HP, -15}}}, kMarker, 2,
         [] { EXPECT_EQ(AttributeValue(Obj(2002), ATTR_HP), 25); }},
        {"0x200C with nobody fallen advances", Skirmish, {}, {{0x200C, {3001}}}, kMarker, 2,
         [] { EXPECT_EQ(EngineWords.word[EW_FIGHT_PHASE], 0); }},
        {"0x200D after the last enemy falls: credit and phase 4",
         [] {
             Skirmish();
             // Five below the limit, so that the 100 points to come would overflow. The result has
             // to stop at INT32_MAX, and the snapshot keeps the value from before the credit.
             SetAttribute(Obj(2000), ATTR_XP, INT32_MAX - 5);
             // Zero HP is what makes the monster fallen; as it was the sole enemy, the fight is
             // over.
             SetAttribute(Obj(1230), ATTR_HP, 0);
             SetAttribute(Obj(1230), ATTR_XP_GIVEN, 100);
             SetAttribute(Obj(1230), ATTR_GOLD_GIVEN, 30);
             // Set to a figure other than the 30 given on defeat, so that mixing up the two kinds
             // of gold would show.
             SetAttribute(Obj(1230), ATTR_STEAL_GOLD, 500);
         },
         {{100, 0}}, {{0x200D, {3001}}}, kMarker, 2,
         [] {
             EXPECT_EQ(EngineWords.word[EW_FIGHT_PHASE], 4);
             EXPECT_EQ(EngineWords.word[EW_GOLD_WON], 30);   // the fallen gold, not the steal gold
             EXPECT_EQ(AttributeValue(Obj(2000), ATTR_XP), INT32_MAX);
             EXPECT_EQ(AttributeValue(Obj(2000), ATTR_XP_SNAPSHOT), INT32_MAX - 5);
             EXPECT_EQ(GetAttribute(Obj(2002), ATTR_XP_SNAPSHOT), nullptr);   // no XP attribute, no credit
         }},
        {"0x200E victory", none, {}, {{0x200E, {}}}, kMarker, 1,
         [] {
             // Victory, defeat and escape each set their own game flag, 1000, 1001 and 1002. The
             // first two also move the fight to phase 12.
             EXPECT_EQ(EngineWords.word[EW_FIGHT_PHASE], 12);
             EXPECT_TRUE(GameFlags.Test(1000));
         }},
        {"0x200F defeat", none, {}, {{0x200F, {}}}, kMarker, 1,
         [] {
             EXPECT_EQ(EngineWords.word[EW_FIGHT_PHASE], 12);
             EXPECT_TRUE(GameFlags.Test(1001));
         }},
        {"0x2047 escape leaves the phase", [] { EngineWords.word[EW_FIGHT_PHASE] = 3; }, {}, {{0x2047, {}}}, kMarker, 1,
         [] {
             // Phase 3 is set beforehand, because an untouched 0 could not be told from a reset.
             EXPECT_EQ(EngineWords.word[EW_FIGHT_PHASE], 3);
             EXPECT_TRUE(GameFlags.Test(1002));
         }},
        {"0x2010 sets the main script", none, {}, {{0x2010, {3005}}}, kMarker, 2, [] {
             // The command keeps the script number in two places, and they must agree.
             EXPECT_EQ(FightMainScript, 3005);
             EXPECT_EQ(WinFightScriptID, 3005);
         }},
        {"0x2015 sets the next hit's effect", none, {}, {{0x2015, {21, -40}}}, kMarker, 1,
         [] {
             EXPECT_EQ(EffectKind(), 21);
             // The negative value has to come through with its sign.
             EXPECT_EQ(EffectValue(), -40);
         }},
        {"0x2016 adds a trigger", [] { FightDesID = 2000; }, {}, {{0x2016, {3001, 2, 1, 1}}}, kMarker, 2,
         [] {
             // ASSERT guards the lines after it: the list does not exist until a trigger is added,
             // and At(0) needs an entry.
             ASSERT_NE(FightTriggerList, nullptr);
             ASSERT_EQ(FightTriggerList->Count(), 1u);
             const auto* t = static_cast<FightTrigger*>(FightTriggerList->At(0)->record);
             EXPECT_EQ(t->script, 3001);
             EXPECT_EQ(t->round, 2);
             EXPECT_EQ(t->limit, 1);
         }},
        {"0x2017 removes it", [] { FightDesID = 2000; }, {}, {{0x2016, {3001, 2, 1, 1}}, {0x2017, {3001}}}, kMarker, 3,
         [] { EXPECT_EQ(FightTriggerList ? FightTriggerList->Count() : 0u, 0u); }},
        {"0x2018 a round test that holds selects its script", none, {}, {{0x2018, {3, 0, 3001}}}, kOther, 2,
         [] { EXPECT_FALSE(CheckFlag(kMarker)); }},
        {"0x2018 a round test that fails advances", none, {}, {{0x2018, {3, 5, 3001}}}, kMarker, 2,
         [] { EXPECT_FALSE(CheckFlag(kOther)); }},
        {"0x2019 an attribute test takes the true skip", Skirmish, {}, {{0x2019, {3, 2002, ATTR_HP, 40, 1, 2}}}, kMarker,
         2, none},
        {"0x2019 an attribute test takes the false skip", Skirmish, {}, {{0x2019, {2, 2002, ATTR_HP, 40, 1, 2}}}, kSkipped,
         2, [] { EXPECT_FALSE(CheckFlag(kMarker)); }},
        {"0x201A steals the gold first", [] {
             Skirmish();
             // Skirmish makes the monster the actor; for a theft the hero has to be the one who
             // acts.
             FightSrcID = 2000;
             // The party's money is global, so it is zeroed to make the later comparison exact.
             PartyMoney = 0;
             SetAttribute(Obj(1230), ATTR_STEAL_GOLD, 12);
         },
         {{100, 69}}, {{0x201A, {1230, 0}}}, kStealShown, 2,
         [] {
             // The 12 gold reach the party and the script changes to 8004, the message, instead of
             // going on to the marker.
             EXPECT_EQ(PartyMoney, 12);
             EXPECT_FALSE(CheckFlag(kMarker));
             EXPECT_NE(std::string(MessageBuffers[0]).find("12"), std::string::npos);
         }},
        {"0x201A an item steal from a monster without items takes its gold", [] {
             Skirmish();
             FightSrcID = 2000;
             PartyMoney = 0;
             // No items are added, so the item steal finds none and falls back on this gold, at
             // the cost of a second draw.
             SetAttribute(Obj(1230), ATTR_STEAL_GOLD, 3001);
         },
         {{100, 0}, {100, 0}}, {{0x201A, {1230, 1}}}, kStealShown, 2,
         [] {
             EXPECT_EQ(PartyMoney, 3001);
             EXPECT_NE(std::string(MessageBuffers[0]).find("3001"), std::string::npos);
             // The attribute is removed and not just set to 0, so the same gold cannot be taken
             // twice.
             EXPECT_EQ(GetAttribute(Obj(1230), ATTR_STEAL_GOLD), nullptr);
         }},
        {"0x201A nothing to steal", [] {
             Skirmish();
             FightSrcID = 2000;
             PartyMoney = 0;
         },
         {{100, 0}}, {{0x201A, {1230, 1}}}, kStealShown, 2,
         [] {
             EXPECT_EQ(PartyMoney, 0);
             EXPECT_FALSE(CheckFlag(kMarker));
             // Even a theft that yields nothing leaves a message to show.
             EXPECT_NE(MessageBuffers[0][0], 0);
         }},
        {"0x2022 an id on the target", Skirmish, {}, {{0x2022, {2002, 2002, 1, 2}}}, kMarker, 2, none},
        {"0x2022 an id not on the target", Skirmish, {}, {{0x2022, {2002, 2000, 1, 2}}}, kSkipped, 2, none},
        {"0x2026 a flag test", [] {
             Skirmish();
             SetObjFlag(Obj(2002), FS_DEFENDING);
         },
         {}, {{0x2026, {2002, FS_DEFENDING, 1, 1, 2}}}, kMarker, 2, none},
        {"0x2026 a flag test that fails", Skirmish, {}, {{0x2026, {2002, FS_DEFENDING, 1, 1, 2}}}, kSkipped, 2, none},
        {"0x203C a fighter that acted", [] {
             Skirmish();
             // A fighter's turn mark is 1 once it has acted. The next case leaves it as created
             // and takes the other skip.
             Obj(2002)->turn = 1;
         },
         {}, {{0x203C, {2002, 1, 2}}}, kMarker, 2, none},
        {"0x203C a fighter still to act", Skirmish, {}, {{0x203C, {2002, 1, 2}}}, kSkipped, 2, none},
        {"0x203D marks the turn done", Skirmish, {}, {{0x203D, {2002}}}, kMarker, 2, [] { EXPECT_EQ(Obj(2002)->turn, 1); }},
        {"0x2052 no weapon of that kind", Skirmish, {}, {{0x2052, {2002, 1, 1, 2}}}, kSkipped, 2, none},
        {"0x2055 an equipped item", [] {
             Skirmish();
             // The item is attached to the fighter itself as an equipped property; the case after
             // asks for a different item number.
             AddProperty(Obj(2002), PROP_GROUP_FIGHTER, ATTR_EQUIPPED, 3301, 1);
         },
         {}, {{0x2055, {2002, 3301, 1, 2}}}, kMarker, 2, none},
        {"0x2055 an item not equipped", Skirmish, {}, {{0x2055, {2002, 3302, 1, 2}}}, kSkipped, 2, none},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Begin(c.commands);
        GeErrors().clear();
        // Runs on the started engine and ahead of the draws, which belong to the script steps
        // alone.
        c.before();
        for (const auto& d : c.draws) Draws().push_back(d);
        EXPECT_EQ(StepsUntil(c.flag), c.steps);
        c.check();
        // Draws left over mean that the handler made fewer rolls than the case says.
        EXPECT_TRUE(Draws().empty()) << Draws().size() << " draws not taken";
        // Emptied even after a failure, so that leftovers do not spoil the next row.
        Draws().clear();
        // The fight lists are taken down before the engine is released, while the fighters they
        // point to still exist.
        FreeFightState();
        ReleaseEngine(1);
        geengine::ResetEngineState();
    }
}

}   // namespace
}   // namespace gecmds
