// The handlers of script flow, flags and waits, each run by the interpreter
// from a small script.
#include "engine_fixture.h"
#include "ge/SGText.h"

namespace geengine {
namespace {

// Runs one small script at a time: Begin writes it, starts the engine and selects it, then the
// test counts StepScript calls. The count tells which commands go on within the same step and
// which end the step.
class Commands : public Engine {
protected:
    // Steps until story flag `flag` is set (at most limit steps); the steps
    // taken, or -1.
    int StepsUntilFlag(int flag, int limit = 20)
    {
        // The flag is checked after each step, so 1 means the first step already reached the
        // command that sets it. A flag left set beforehand would also give 1.
        for (int i = 1; i <= limit; ++i) {
            StepScript();
            if (CheckFlag(flag)) return i;
        }
        return -1;
    }
    void Begin(std::vector<GeRecordWriter> scripts, int id)
    {
        // The order matters: the file must exist before GeInit opens it, and the script is then
        // selected from the opened data.
        WriteScripts(scripts);
        Start();
        GeInit();   // the scene switch opens the data files
        ASSERT_EQ(SelectScript(id), 1);
    }
};

struct StepCase {
    const char* name;
    std::vector<std::vector<int64_t>> commands;   // {code, params...}
    int flag;                                     // the story flag the script finally sets
    int steps;                                    // steps until it is set; -1 never
    int setFlag;                                  // story flag set before the script runs, 0 none
};

TEST_F(Commands, StepKindsOfTheFlowCommands)
{
    // A wait of 3 holds in steps 1 to 3, advances in step 4, and the flag command runs in step 5.
    // The flag test takes a flag, the expected value, the move on a match and the move otherwise;
    // a negative number names a story flag, so -120 reads story flag 120.
    const StepCase cases[] = {
        {"skip 0 moves like 1, same step", {{0x2040, 0}, {0x204C, 600, 1}}, 600, 1, 0},
        {"skip 2 jumps over one", {{0x2040, 2}, {0x204C, 601, 1}, {0x204C, 602, 1}}, 601, -1, 0},
        {"skip 2 lands on the third", {{0x2040, 2}, {0x204C, 601, 1}, {0x204C, 602, 1}}, 602, 1, 0},
        {"nothing advances and yields", {{0x2012}, {0x204C, 603, 1}}, 603, 2, 0},
        {"wait 3 frames advances in the fourth", {{0x2051, 3}, {0x204C, 604, 1}}, 604, 5, 0},
        {"wait 0 advances at once", {{0x2051, 0}, {0x204C, 605, 1}}, 605, 2, 0},
        {"story flag test true: next", {{0x201C, -120, 1, 1, 2}, {0x204C, 606, 1}, {0x204C, 607, 1}}, 606, 2, 120},
        {"story flag test false: skip", {{0x201C, -120, 1, 1, 2}, {0x204C, 606, 1}, {0x204C, 607, 1}}, 607, 2, 0},
        {"story flag test expecting clear", {{0x201C, -120, 0, 1, 2}, {0x204C, 606, 1}, {0x204C, 607, 1}}, 606, 2, 0},
        {"fight flag test is not a story flag",
         {{0x201C, 120, 1, 1, 2}, {0x204C, 606, 1}, {0x204C, 607, 1}},
         607,
         2,
         120},
        {"new variable continues", {{0x201D, 5}, {0x204C, 608, 1}}, 608, 1, 0},
        {"variable operation continues", {{0x201E, 0, 5, 9}, {0x204C, 609, 1}}, 609, 1, 0},
        {"movers done continues", {{0x2009}, {0x204C, 610, 1}}, 610, 1, 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeRecordWriter w = Script(3000);
        for (const auto& cmd : c.commands) w.Cmd((uint32_t)cmd[0], 0, std::vector<int64_t>(cmd.begin() + 1, cmd.end()));
        Begin({w}, 3000);
        // Rows share flag numbers. With 606 still set from an earlier row, StepsUntilFlag would
        // return 1 where 2 is expected.
        std::memset(StoryFlags, 0, sizeof StoryFlags);
        if (c.setFlag) SetFlag(c.setFlag);
        EXPECT_EQ(StepsUntilFlag(c.flag, 8), c.steps);
        // The running engine and its data are dropped before the next row rewrites the same file
        // and starts again.
        ReleaseEngine(1);
        ResetGe();
    }
}

TEST_F(Commands, JumpPastTheEndLandsOnTheEndCommand)
{
    Begin({Script(3000).Cmd(0x2040, 0, {50}).Cmd(0x204C, 0, {611, 1})}, 3000);
    StepScript();
    EXPECT_EQ(ScriptFinished(0), 1);
    EXPECT_FALSE(CheckFlag(611));
    StepScript();   // the end command stays where it is
    EXPECT_EQ(ScriptFinished(0), 1);
    EXPECT_EQ(NowTalkID, -1);   // the end's script return ran
}

TEST_F(Commands, CallAndReturnContinueInTheSameStep)
{
    Begin({Script(3000).Cmd(0x2001, 0, {3201}).Cmd(0x204C, 0, {612, 1}),
           Script(3201).Cmd(0x204C, 0, {613, 1}).Cmd(0x2002, 0, {})},
          3000);
    StepScript();   // call, then 3201's first command
    EXPECT_EQ(NowTalkID, 3201);
    EXPECT_TRUE(CheckFlag(613));
    EXPECT_FALSE(CheckFlag(612));
    StepScript();   // return, then the caller's next command
    EXPECT_EQ(NowTalkID, 3000);
    EXPECT_TRUE(CheckFlag(612));
}

TEST_F(Commands, GameAndFightFlagsAndTheirBounds)
{
    // Each of these commands ends its step, so the checks below can follow them one by one. Fight
    // flag 5 shows up as game flag 1025, an offset of 1020.
    Begin({Script(3000)
               .Cmd(0x2013, 0, {77, 1})
               .Cmd(0x201B, 0, {5, 1})
               .Cmd(0x2013, 0, {8192, 1})
               .Cmd(0x201B, 0, {7200, 1})
               .Cmd(0x2013, 0, {77, 0})},
          3000);
    // At 32 flags to a word, flag 8192 would fall in word 256, and so would fight flag 7200 (1020
    // + 7200 = 8220). The words are compared with their earlier values, not with zero.
    const int32_t word256 = EngineWords.word[256], word259 = EngineWords.word[259];
    StepScript();
    EXPECT_TRUE(GameFlags.Test(77));
    // The scratch words hold the parameters of the command just run, so they are read before the
    // next step.
    EXPECT_EQ(CommandScratch[0], 77);
    EXPECT_EQ(CommandScratch[1], 1);
    StepScript();
    EXPECT_TRUE(GameFlags.Test(1025));
    StepScript();
    StepScript();
    EXPECT_EQ(EngineWords.word[256], word256);   // no flag past 8191
    EXPECT_EQ(EngineWords.word[259], word259);
    StepScript();
    EXPECT_FALSE(GameFlags.Test(77));
}

TEST_F(Commands, ManyParametersNeverReachTheWaitCounter)
{
    // The filler value 3 makes a parameter written too far visible, as the words behind the
    // parameter area must stay 0.
    std::vector<int64_t> params(25, 3);
    params[0] = 90;
    params[1] = 1;
    const uint32_t keyword = datakit::GeKeywordOf(0x2013, 0, 25);
    Begin({Script(3000).Raw(keyword, params).Cmd(0x2051, 0, {2}).Cmd(0x204C, 0, {614, 1})}, 3000);
    StepScript();
    EXPECT_TRUE(GameFlags.Test(90));
    for (int i = kScratchParamWords; i < kCommandScratchWords; ++i) EXPECT_EQ(CommandScratch[i], 0) << i;
    // A wait of 2 holds twice, advances in the third step and lets the flag be set in the fourth.
    // A counter not starting at 0 would change that number.
    EXPECT_EQ(StepsUntilFlag(614), 4);
}

TEST_F(Commands, WaitForMoversHoldsWhileOneIsPending)
{
    Begin({Script(3000).Cmd(0x2009, 0, {}).Cmd(0x204C, 0, {615, 1})}, 3000);
    KindPending[4] = 1;
    for (int i = 0; i < 3; ++i) StepScript();
    EXPECT_FALSE(CheckFlag(615));
    KindPending[4] = 0;
    // One step is enough here, because this command continues within the step once nothing is
    // pending.
    StepScript();
    EXPECT_TRUE(CheckFlag(615));
}

int SlotOfCode(int code)
{
    // Slots are not indexed by action code, so the table is scanned and the first match wins; -1
    // means no slot has the code.
    for (int i = 0; i < 256; ++i)
        if (ActionTable[i].code == code) return i;
    return -1;
}

TEST_F(Commands, KeyWaitHoldsUntilItsActionFires)
{
    Begin({Script(3000).Cmd(0x2008, 0, {0x1C}).Cmd(0x204C, 0, {616, 1})}, 3000);
    const int slot = SlotOfCode(0x1C);
    ASSERT_GE(slot, 0);
    for (int i = 0; i < 3; ++i) StepScript();
    EXPECT_FALSE(CheckFlag(616));
    // No input is polled in this test, so the fired mark is set and cleared by hand, as if the
    // action lasted one frame.
    ActionTable[slot].fired = 1;
    StepScript();
    ActionTable[slot].fired = 0;
    StepScript();
    EXPECT_TRUE(CheckFlag(616));
}

TEST_F(Commands, TextShownUntilAnyActionFires)
{
    Begin({Script(3000).Text(0xF002, 1, "Hello there").Cmd(0x204C, 0, {617, 1})}, 3000);
    StepScript();
    TextLabel* label = FindTextLabel(0);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->text, "Hello there");
    EXPECT_EQ(label->x, 200);
    EXPECT_EQ(label->y, 200);
    StepScript();
    EXPECT_EQ(CountTextLabels(), 1);   // shown once, not again each frame
    AnyActionFired = 1;
    // The firing step only takes the label away; the flag is checked after one more step.
    StepScript();
    AnyActionFired = 0;
    EXPECT_EQ(FindTextLabel(0), nullptr);
    StepScript();
    EXPECT_TRUE(CheckFlag(617));
}

}   // namespace
}   // namespace geengine
