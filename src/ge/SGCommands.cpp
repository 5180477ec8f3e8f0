// GE commands of script flow, GE variables, flags and waits, and the
// registration of every command handler.
#include "ge/SGCommands.h"

#include <cstring>

#include "fight/FightHooks.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGObj.h"
#include "ge/SGText.h"
#include "shell/InputActions.h"
#include "shell/memory.h"
#include "shell/misc.h"

// Runs the script's flow: calls and returns, skips, variables, flags and waits. A handler that
// does not move the script leaves it on the same command, which is how waits repeat until their
// condition holds. Handlers that also call GeContinue let the next command run in the same step.
// The scratch words are shared by all handlers: parameters fill the low words, and wait counters
// above them survive between calls.
int32_t CommandScratch[kCommandScratchWords] = {};

void CopyCommandParams(const GeParamBlock* b)
{
    // The count is compared unsigned before the cast, so a huge value is cut to 20 instead of
    // turning negative. A null block copies nothing, and words past the count keep their earlier
    // contents.
    const int n = b ? (int)(b->count < (uint32_t)kScratchParamWords ? b->count : kScratchParamWords) : 0;
    for (int i = 0; i < n; ++i) CommandScratch[i] = GeParam(i, b);
}

void ContinueCommand()
{
    NextCommand(1);
    GeContinue();
}

namespace {

int P(int i, const GeParamBlock* b) { return GeParam(i, b); }

void Jump(bool truth, int trueSkip, int falseSkip) { NextCommand(truth ? trueSkip : falseSkip); }

void CmdEnd(GeParamBlock*) { ResumeFightScript(); }

void CmdShowText(GeParamBlock* b)
{
    // The label itself is the memory between calls: it is built once, then later calls only wait
    // for the input that removes it.
    if (!FindTextLabel(0)) {
        // The text is bounded by its record: never read past it.
        char text[512];
        size_t n = 0;
        if (b && b->data && b->size > 4) {
            // The record size includes four bytes that are not text, hence the subtraction. The
            // copy stops at a zero byte, the record's end or 511 bytes, leaving room for the
            // terminator.
            const size_t avail = b->size - 4;
            const size_t limit = avail < sizeof text - 1 ? avail : sizeof text - 1;
            while (n < limit && b->data[n]) ++n;
            std::memcpy(text, b->data, n);
        }
        text[n] = 0;
        if (char* mark = std::strstr(text, "%%")) *mark = 0;
        AddTextLabel(CreateTextLabel(0, 200, 200, text));
    }
    if (QueryInputAction(0)) {
        RemoveTextLabel(0);
        NextCommand(1);
    }
}

void CmdCall(GeParamBlock* b)
{
    CopyCommandParams(b);
    // Stepping on before the switch makes the caller resume after the call; otherwise a return
    // would run the call again.
    NextCommand(1);
    SelectScript(P(0, b));
    GeContinue();
}

void CmdReturn(GeParamBlock*)
{
    // The returning script steps past its own return first, then SwitchBack brings the caller
    // back.
    NextCommand(1);
    SwitchBack(0);
    GeContinue();
}

void CmdSkip(GeParamBlock* b)
{
    CopyCommandParams(b);
    const int n = P(0, b);
    // A skip of 0 counts as 1, since no movement would leave the script on this command.
    NextCommand(n == 0 ? 1 : n);
    GeContinue();
}

void CmdNothing(GeParamBlock*) { NextCommand(1); }

void CmdWaitKey(GeParamBlock* b)
{
    CopyCommandParams(b);
    if (QueryInputAction(P(0, b))) NextCommand(1);
}

void CmdWaitMovers(GeParamBlock*)
{
    if (!AllMoversDone()) return;
    NextCommand(1);
    GeContinue();
}

void CmdWaitFrames(GeParamBlock* b)
{
    uint32_t& counter = reinterpret_cast<uint32_t&>(CommandScratch[kScratchFrameWait]);
    // Zero means not started. A parameter of 3 loads 3 on the first call, counts 2, 1, 0 on the
    // next three and then moves on; a parameter of 0 passes at once.
    if (counter == 0) counter = (uint32_t)P(0, b);
    else --counter;
    if (counter == 0) NextCommand(1);
}

void CmdGameFlag(GeParamBlock* b)
{
    CopyCommandParams(b);
    const int bit = P(0, b);
    GameFlags.Put(bit, P(1, b));
    // Turning on flag 0 also lays out the formation; clearing it does not.
    if (bit == 0 && P(1, b)) LayoutFormation();
    NextCommand(1);
}

void CmdFightFlag(GeParamBlock* b)
{
    CopyCommandParams(b);
    // Fight flags are numbered from 1020, so parameter 3 addresses game flag 1023.
    GameFlags.Put(1020 + P(0, b), P(1, b) != 0);
    NextCommand(1);
}

void CmdFlagTest(GeParamBlock* b)
{
    CopyCommandParams(b);
    const int flag = P(0, b), expected = P(1, b);
    bool truth;
    // The sign picks the flag store: 25 asks the fight flags, -25 asks story flag 25. For story
    // flags, any nonzero expected value means set.
    if (flag >= 0) truth = FightFlagTest(flag, expected) != 0;
    else truth = (GeCheckStoryFlag(-flag) != 0) == (expected != 0);
    Jump(truth, P(2, b), P(3, b));
}

void CmdStoryFlag(GeParamBlock* b)
{
    CopyCommandParams(b);
    GePutStoryFlag(P(0, b), P(1, b));
    NextCommand(1);
}

void CmdStoryScript(GeParamBlock* b)
{
    CopyCommandParams(b);
    RequestStoryScript(P(0, b));
    NextCommand(1);
}

void CmdNewVar(GeParamBlock* b)
{
    CopyCommandParams(b);
    NewGeVar(P(0, b));
    NextCommand(1);
    GeContinue();
}

void CmdVarOp(GeParamBlock* b)
{
    CopyCommandParams(b);
    GeVarOp(P(0, b), P(1, b), P(2, b));
    NextCommand(1);
    GeContinue();
}

void CmdVarCompare(GeParamBlock* b)
{
    CopyCommandParams(b);
    Jump(GeVarCompare(P(0, b), P(1, b), P(2, b)) != 0, P(3, b), P(4, b));
    GeContinue();
}

}   // namespace

void RegisterFlowCommands()
{
    struct Entry {
        uint32_t code;
        GeHandler handler;
    };
    static const Entry kFlow[] = {
        {0xFFFF, CmdEnd},        {0xF002, CmdShowText},    {0x2001, CmdCall},      {0x2002, CmdReturn},
        {0x2040, CmdSkip},       {0x2012, CmdNothing},     {0x2008, CmdWaitKey},   {0x2009, CmdWaitMovers},
        {0x2051, CmdWaitFrames}, {0x2013, CmdGameFlag},    {0x201B, CmdFightFlag}, {0x201C, CmdFlagTest},
        {0x204C, CmdStoryFlag},  {0x2046, CmdStoryScript}, {0x201D, CmdNewVar},    {0x201E, CmdVarOp},
        {0x201F, CmdVarCompare},
    };
    // The table holds the low part of each code: 0x2001 is registered as 0x7F002001.
    for (const Entry& e : kFlow) RegisterCommand(0x7F000000u | e.code, e.handler);
}

void RegisterGeCommands()
{
    // Zeroed counters make the first frame wait load its own count.
    std::memset(CommandScratch, 0, sizeof CommandScratch);
    RegisterFlowCommands();
    RegisterActorCommands();
    RegisterFightCommands();
    RegisterDialogueCommands();
}
