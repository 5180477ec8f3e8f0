// The GE script interpreter: stepping and yielding, positions, call and
// return, the run cap, unregistered codes, the script cache.
#include "ge_fixture.h"
#include "talk/talk.h"

using datakit::GeDataFile;
using datakit::GeRecordWriter;

namespace {

std::vector<int> Marks;
int WaitCalls, EndCalls, BackCalls, NestCalls;

void Nop(GeParamBlock* p)   // advance
{
    Marks.push_back(GeParam(0, p));
    NextCommand(1);
}
void Continue(GeParamBlock* p)
{
    Marks.push_back(GeParam(0, p));
    NextCommand(1);
    GeContinue();
}
void Call(GeParamBlock* p)
{
    NextCommand(1);
    SelectScript(GeParam(0, p));
    GeContinue();
}
void Return(GeParamBlock*)
{
    NextCommand(1);
    SwitchBack(0);
    GeContinue();
}
void Wait(GeParamBlock*) { ++WaitCalls; }
void End(GeParamBlock*) { ++EndCalls; }
void Back(GeParamBlock* p)   // a continuing jump
{
    ++BackCalls;
    NextCommand(GeParam(0, p));
    GeContinue();
}

void RunNested(GeParamBlock* p)
{
    ++NestCalls;
    RunScript(GeParam(0, p));
    NextCommand(1);
}

GeRecordWriter Script(uint32_t id) { return GeRecordWriter(datakit::kGeHeadScript, id); }

class GeInterp : public GeFolder {
protected:
    void SetUp() override
    {
        GeFolder::SetUp();
        Marks.clear();
        WaitCalls = EndCalls = BackCalls = NestCalls = 0;
        TalkContext.guid = 0xFFFF;
        std::map<int, GeDataFile> files;
        auto& s = files[0].records;
        s.push_back(Script(1).Cmd(0x2012, 0, {11}).Cmd(0x2012, 0, {12}));
        s.push_back(Script(2).Cmd(0x2012, 0, {21}).Cmd(0x2001, 0, {3}).Cmd(0x2012, 0, {22}));
        s.push_back(Script(3).Cmd(0x2012, 0, {31}).Cmd(0x2002, 0, {}));
        s.push_back(Script(4).Cmd(0x2051, 0, {5}));
        s.push_back(Script(5).Cmd(0x2005, 0, {1, 2}).Cmd(0x2012, 0, {51}));
        s.push_back(Script(6).Cmd(0x2013, 0, {61}).Cmd(0x2013, 0, {62}).Cmd(0x2012, 0, {63}));
        s.push_back(Script(9).Cmd(0x2040, 0, {-1}));
        s.push_back(Script(10).Cmd(0x2041, 0, {10}));
        for (uint32_t id = 100; id <= 152; ++id) s.push_back(Script(id).Cmd(0x2012, 0, {(int64_t)id}));
        WriteFiles(files);
        InitInterpreter();
        GeInit();   // as a scene switch does: the files open again
        RegisterCommand(0x7F002012, Nop);
        RegisterCommand(0x7F002013, Continue);
        RegisterCommand(0x7F002001, Call);
        RegisterCommand(0x7F002002, Return);
        RegisterCommand(0x7F002051, Wait);
        RegisterCommand(0x7F00FFFF, End);
        RegisterCommand(0x7F002040, Back);
        RegisterCommand(0x7F002041, RunNested);
    }
    void TearDown() override
    {
        TalkContext.guid = 0xFFFF;
        GeFolder::TearDown();
    }
    static uint32_t Position() { return ScriptState.commands ? ScriptState.commands->Cursor() : 99; }
    static GeRecord* Cached(int32_t id)
    {
        RecordNode* n = ScriptState.cache ? ScriptState.cache->Find(0, (uint32_t)id, 4) : nullptr;
        return n ? static_cast<GeRecord*>(n->aux) : nullptr;
    }
};

TEST_F(GeInterp, StepSkipsTheHeaderThenYieldsAfterOneCommand)
{
    ASSERT_EQ(SelectScript(1), 1);
    EXPECT_EQ(NowTalkID, 1);
    EXPECT_EQ(Position(), 0u);
    EXPECT_EQ(ScriptFinished(0), 0);
    EXPECT_EQ(StepScript(), 0x7F102012u);
    EXPECT_EQ(Marks, std::vector<int>({11}));
    EXPECT_EQ(Position(), 2u);
    EXPECT_EQ(StepScript(), datakit::kGeEnd);
    EXPECT_EQ(Marks, std::vector<int>({11, 12}));
    EXPECT_EQ(ScriptFinished(0), 1);
    // The end command stays where it is.
    EXPECT_EQ(StepScript(), datakit::kGeEnd);
    EXPECT_EQ(EndCalls, 1);
    EXPECT_EQ(Position(), 3u);
    // A story-script talk running keeps the script from counting as finished.
    TalkContext.guid = 7;
    EXPECT_EQ(ScriptFinished(1), 0);
    EXPECT_EQ(ScriptFinished(0), 1);
}

TEST_F(GeInterp, NextCommandClampsToTheEndCommand)
{
    EXPECT_EQ(NextCommand(1), nullptr);   // no current script
    ASSERT_EQ(SelectScript(1), 1);
    ASSERT_NE(NextCommand(2), nullptr);
    EXPECT_EQ(Position(), 2u);
    struct {
        int n;
        uint32_t at;
    } cases[] = {{-3, 3}, {-1, 1}, {-2, 0}, {1, 3}, {5, 3}, {-100, 3}, {0, 2}};
    for (const auto& c : cases) {
        ScriptState.commands->At(2);
        RecordNode* n = NextCommand(c.n);
        EXPECT_EQ(Position(), c.at) << c.n;
        EXPECT_EQ(n, ScriptState.commands->At(c.at)) << c.n;
    }
    EXPECT_EQ(SelectScript(GE_NO_SCRIPT), 0);
    EXPECT_EQ(SelectScript(777), 0);   // not in the data
    EXPECT_EQ(NowTalkID, 1);
}

TEST_F(GeInterp, CallAndReturnGoOnInTheSameStep)
{
    ASSERT_EQ(SelectScript(2), 1);
    StepScript();
    EXPECT_EQ(Marks, std::vector<int>({21}));
    StepScript();   // the call, the callee's header, its first command
    EXPECT_EQ(Marks, std::vector<int>({21, 31}));
    EXPECT_EQ(NowTalkID, 3);
    EXPECT_EQ(PrevTalkID, 2);
    StepScript();   // the return and the caller's next command
    EXPECT_EQ(Marks, std::vector<int>({21, 31, 22}));
    EXPECT_EQ(NowTalkID, 2);
    EXPECT_EQ(PrevTalkID, 3);
    EXPECT_EQ(StepScript(), datakit::kGeEnd);
}

TEST_F(GeInterp, RunScriptStopsAtTheCapAndRestoresTheCaller)
{
    EXPECT_EQ(RunScript(1), 1);
    EXPECT_EQ(Marks, std::vector<int>({11, 12}));

    ASSERT_EQ(SelectScript(2), 1);
    StepScript();
    uint32_t callerAt = Position();
    EXPECT_EQ(RunScript(4), 0);
    EXPECT_EQ(WaitCalls, GE_RUN_STEP_CAP);
    EXPECT_EQ(NowTalkID, 2);
    EXPECT_EQ(ScriptState.commands, Cached(2));
    EXPECT_EQ(Position(), callerAt);
    // The script that never ended was moved to its end command.
    ASSERT_NE(Cached(4), nullptr);
    EXPECT_EQ(Cached(4)->Cursor(), Cached(4)->Count() - 1);
    EXPECT_EQ(RunScript(GE_NO_SCRIPT), 0);
}

TEST_F(GeInterp, ScriptsRunningThemselvesNestBoundedly)
{
    GeErrors().clear();
    EXPECT_EQ(RunScript(10), 1);
    EXPECT_EQ(NestCalls, GE_RUN_DEPTH_CAP);
    EXPECT_EQ(CountErrorsWith("nested"), 1);
}

TEST_F(GeInterp, UnregisteredCodesArePassedOver)
{
    uint32_t before = CommandTable->Count();
    RegisterCommand(0x7F002099, Nop);   // no data file holds 0x2099
    RegisterCommand(0x7F002012, nullptr);
    EXPECT_EQ(CommandTable->Count(), before);
    // The table keeps the keyword as the data spell it.
    RecordNode* n = CommandTable->Find(0, 0x2012, 2);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(NodeU32(n, 0), 0x7F102012u);
    // Registering again replaces the handler.
    RegisterCommand(0x7F002012, Continue);
    EXPECT_EQ(CommandTable->Count(), before);
    RegisterCommand(0x7F002012, Nop);

    ASSERT_EQ(SelectScript(5), 1);
    StepScript();   // header and 0x2005 pass without yielding
    EXPECT_EQ(Marks, std::vector<int>({51}));
    EXPECT_EQ(Position(), 3u);
}

TEST_F(GeInterp, WithoutYieldsTheStepStillEnds)
{
    GameFlags.Set(5);
    ASSERT_EQ(SelectScript(6), 1);
    EXPECT_EQ(StepScript(), datakit::kGeEnd);
    EXPECT_EQ(Marks, std::vector<int>({61, 62, 63}));
    EXPECT_EQ(EndCalls, 1);   // the end command ran once
    StepScript();
    EXPECT_EQ(EndCalls, 2);

    // A waiting command runs once per step.
    ASSERT_EQ(SelectScript(4), 1);
    StepScript();
    EXPECT_EQ(WaitCalls, 1);

    // A cycle of continuing jumps ends at the command bound.
    ASSERT_EQ(SelectScript(9), 1);
    StepScript();
    EXPECT_GT(BackCalls, 1);
    EXPECT_LE(BackCalls, GE_STEP_COMMAND_CAP);
    GameFlags.Clear(5);
    BackCalls = 0;
    StepScript();
    EXPECT_GT(BackCalls, 1);
    EXPECT_LE(BackCalls, GE_STEP_COMMAND_CAP);

    // An end command without a handler is passed over onto itself.
    RecordList::FreeNode(CommandTable->DetachByKey(0, 0xFFFF, 2), false);
    GameFlags.Set(5);
    ASSERT_EQ(SelectScript(1), 1);
    EXPECT_EQ(StepScript(), datakit::kGeEnd);
    EXPECT_EQ(Marks, std::vector<int>({61, 62, 63, 11, 12}));
}

TEST_F(GeInterp, StepWithoutCommandTableReports)
{
    ReleaseInterpreter(0);
    GeErrors().clear();
    EXPECT_EQ(StepScript(), 0u);
    EXPECT_EQ(GeErrors().size(), 1u);
}

TEST_F(GeInterp, ScriptCacheKeepsFiftyAndNeverDropsTheCurrentScript)
{
    ASSERT_EQ(SelectScript(100), 1);
    for (int id = 101; id <= 150; ++id) ASSERT_NE(LoadScript(id), nullptr);
    EXPECT_EQ(ScriptState.cache->Count(), 50u);
    EXPECT_NE(Cached(100), nullptr);   // current: kept though used longest ago
    EXPECT_EQ(Cached(101), nullptr);
    // A cached script comes to the front when used, so it outlives the others.
    ASSERT_NE(LoadScript(102), nullptr);
    EXPECT_EQ(ScriptState.cache->Head(), ScriptState.cache->Find(0, 102, 4));
    ASSERT_NE(LoadScript(151), nullptr);
    ASSERT_NE(LoadScript(152), nullptr);
    EXPECT_NE(Cached(102), nullptr);
    EXPECT_EQ(Cached(103), nullptr);
    EXPECT_EQ(Cached(104), nullptr);
    // The current script still steps.
    StepScript();
    EXPECT_EQ(Marks, std::vector<int>({100}));
}

}   // namespace
