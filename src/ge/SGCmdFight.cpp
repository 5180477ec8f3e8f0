// GE commands of the fight: the target choice with the lead hero's
// protection of a companion, attributes, settling the fallen, the fight's
// end, the next hit's effect, triggers, tests and stealing.
#include "fight/SGDamage.h"
#include "fight/SGFightTools.h"
#include "ge/DataFile.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGCommands.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "graphics/SGRleSys.h"

namespace {

// Connects fight script commands to the fight functions: a handler typically copies its parameters
// to the shared scratch words, makes one call and then moves the script. Test handlers turn a yes
// or no into one of two skip distances, while settling and stealing leave the move to the function
// they call. Target choice is the exception, as it may mark the lead hero and a companion and then
// start the protection script. RegisterFightCommands ties the handlers to their command codes.
constexpr int kPhaseDone = 12;
constexpr int kFlagVictory = 1000;
constexpr int kFlagDefeat = 1001;
constexpr int kFlagEscape = 1002;
constexpr int kFlagKeepGuards = 6;
constexpr int32_t kProtectVar = 1000;   // GE variable naming the protection script
constexpr int kProtectChance = 20;      // per cent

int P(int i, const GeParamBlock* b) { return GeParam(i, b); }

void Advance() { NextCommand(1); }
// Both skips count commands from the current one, so 1 is simply the next command. No same-step
// continuation is requested here.
void Jump(bool truth, int trueSkip, int falseSkip) { NextCommand(truth ? trueSkip : falseSkip); }

bool IsSymbolicId(int32_t id) { return id >= TARGET_SYMBOLIC_MIN; }
// Symbolic ids never reach the object lookup. They give null, so callers test the result before
// using it.
GeObject* ActorOf(int32_t id) { return IsSymbolicId(id) ? nullptr : FindGeObject(3, id); }

// Actor 2000 leads when present, otherwise actor 2009; the result is null when neither is found.
GeObject* LeadHero()
{
    GeObject* lead = ActorOf(2000);
    return lead ? lead : ActorOf(2009);
}

bool WholeSide(int32_t id) { return id >= TARGET_OWN_SIDE && id <= TARGET_SIDE_LAST; }

// The lead hero steps in for a companion a monster attacks alone: 1 when it
// decided to protect now.
bool ProtectionRule(int32_t chosen, GeObject* monster)
{
    // The attack's actual target comes from FightDesID; the command's own parameter only matters
    // for the whole-side test further down.
    const int32_t target = FightDesID;
    if (IsSymbolicId(target)) {
        // A symbolic target rolls a guard for each listed member, but the lead hero never steps in
        // for it. A null list simply skips the loop.
        TargetList* shared = SharedTargetList();
        for (uint32_t i = 0; shared && i < shared->Count(); ++i) RollGuard(monster, TargetAt(shared, i));
        return false;
    }
    GeObject* t = ActorOf(target);
    if (!t || IdClass(target) != ID_HERO) return false;
    GeObject* lead = LeadHero();
    // The no-damage flag on the lead means a protection is already running. It ends when flag 6 is
    // clear or the lead is confused or cannot act; otherwise the display moves to the lead.
    if (lead && ObjFlag(lead, FS_NO_DAMAGE)) {
        if (!GameFlags.Test(kFlagKeepGuards) || ObjFlag(lead, FS_CONFUSED) || ObjFlag(lead, FS_CANNOT_ACT_A) ||
            ObjFlag(lead, FS_CANNOT_ACT_B)) {
            ClearObjFlag(t, FS_NO_DAMAGE);
            ClearObjFlag(lead, FS_NO_DAMAGE);
        } else {
            ShowTargetInfo(lead->id);
        }
        return false;
    }
    // This test must follow the block above, which still has to lift a running protection when the
    // flag is off.
    if (!GameFlags.Test(kFlagKeepGuards)) return false;
    // RollGuard stands first, so the companion or lead gets its guard roll even when a later
    // condition rules protection out.
    if (RollGuard(monster, t) || target == 2000 || target == 2009 || !lead || ObjFlag(lead, FS_DEFENDING)) return false;
    // The lead needs at least a third of full HP: with a maximum of 900, 299 gives 897 and
    // refuses, 300 gives 900 and passes. The 64-bit product cannot overflow. The random draw comes
    // last, so it is spent only when everything else allows protection.
    if ((int64_t)AttributeValue(lead, ATTR_HP) * 3 < AttributeValue(lead, ATTR_HP_MAX) || ObjFlag(lead, FS_WEAK) ||
        WholeSide(chosen) || RandomBelow(100) >= kProtectChance)
        return false;
    SetObjFlag(t, FS_NO_DAMAGE);
    // This flag also tells the next call that the lead is already protecting.
    SetObjFlag(lead, FS_NO_DAMAGE);
    return true;
}

void CmdChooseTarget(GeParamBlock* b)
{
    CopyCommandParams(b);
    const int32_t chosen = P(0, b);
    ShowTargetInfo(chosen);
    bool protect = false;
    GeObject* monster = ActorOf(FightSrcID);
    if (monster && IdClass(FightSrcID) == ID_MONSTER) protect = ProtectionRule(chosen, monster);
    // The script moves past this command before the protection script starts, so the choice is not
    // repeated afterwards.
    ContinueCommand();
    if (protect) RunVarScript(kProtectVar);
}

void CmdAddAttribute(GeParamBlock* b)
{
    CopyCommandParams(b);
    AddTargetAttribute(P(0, b), P(1, b), P(2, b));
    Advance();
}

// Settling moves the script itself: on, or not while a death script runs.
void CmdSettleParty(GeParamBlock* b)
{
    CopyCommandParams(b);
    SettleFallen(1, P(0, b));
}
void CmdSettleEnemies(GeParamBlock* b)
{
    CopyCommandParams(b);
    SettleFallen(0, P(0, b));
}

// The fight ends at the next engine frame; the script already stands after
// the command then.
void CmdVictory(GeParamBlock*)
{
    NextCommand(1);
    EngineWords.word[EW_FIGHT_PHASE] = kPhaseDone;
    GameFlags.Set(kFlagVictory);
    GeContinue();
}
void CmdDefeat(GeParamBlock*)
{
    NextCommand(1);
    EngineWords.word[EW_FIGHT_PHASE] = kPhaseDone;
    GameFlags.Set(kFlagDefeat);
    GeContinue();
}
void CmdEscape(GeParamBlock*)
{
    // Unlike victory and defeat, escaping leaves the phase word alone and sets only its flag.
    NextCommand(1);
    GameFlags.Set(kFlagEscape);
    GeContinue();
}

// The interpreter keeps NowTalkID on this script while it selects others.
void CmdMainScript(GeParamBlock* b)
{
    CopyCommandParams(b);
    FightMainScript = WinFightScriptID = P(0, b);
    Advance();
}

void CmdNextEffect(GeParamBlock* b)
{
    CopyCommandParams(b);
    // Kind and value sit in one shared pair, so a second such command overwrites a pair not yet
    // used.
    EffectKind() = P(0, b);
    EffectValue() = P(1, b);
    ContinueCommand();
}

void CmdAddTrigger(GeParamBlock* b)
{
    CopyCommandParams(b);
    AddFightTrigger(P(0, b), P(1, b), P(2, b), P(3, b));
    Advance();
}

void CmdRemoveTrigger(GeParamBlock* b)
{
    CopyCommandParams(b);
    RemoveFightTrigger(P(0, b));
    Advance();
}

// On first: a script the test selects returns to the command after this one.
void CmdRoundTest(GeParamBlock* b)
{
    CopyCommandParams(b);
    Advance();
    RoundTest(P(0, b), P(1, b), P(2, b));
}

void CmdTargetTest(GeParamBlock* b)
{
    CopyCommandParams(b);
    // Four parameters feed the test and the last two are skips: with 1 and 4 there, a failed test
    // moves four commands on.
    Jump(TargetTest(P(0, b), P(1, b), P(2, b), P(3, b)) != 0, P(4, b), P(5, b));
}

void CmdSteal(GeParamBlock* b)
{
    CopyCommandParams(b);
    // No move is made here; advancing the script is left to StealFrom.
    StealFrom(P(0, b), P(1, b));
}

void CmdHasId(GeParamBlock* b)
{
    CopyCommandParams(b);
    Jump(TargetHasId(P(0, b), P(1, b)) != 0, P(2, b), P(3, b));
}

void CmdFlagTest(GeParamBlock* b)
{
    CopyCommandParams(b);
    Jump(TargetFlagTest(P(0, b), P(1, b), P(2, b)) != 0, P(3, b), P(4, b));
}

void CmdActedTest(GeParamBlock* b)
{
    CopyCommandParams(b);
    Jump(ActedTest(P(0, b)) != 0, P(1, b), P(2, b));
}

void CmdTurnDone(GeParamBlock* b)
{
    CopyCommandParams(b);
    MarkTurnDone(P(0, b));
    Advance();
}

void CmdWeaponTest(GeParamBlock* b)
{
    CopyCommandParams(b);
    Jump(WeaponKindTest(P(0, b), P(1, b)) != 0, P(2, b), P(3, b));
}

void CmdEquippedTest(GeParamBlock* b)
{
    CopyCommandParams(b);
    Jump(IsEquipped(P(0, b), P(1, b)) != 0, P(2, b), P(3, b));
}

}   // namespace

void RegisterFightCommands()
{
    struct Entry {
        uint32_t code;
        GeHandler handler;
    };
    static const Entry kFight[] = {
        {0x2007, CmdChooseTarget}, {0x200B, CmdAddAttribute}, {0x200C, CmdSettleParty},   {0x200D, CmdSettleEnemies},
        {0x200E, CmdVictory},      {0x200F, CmdDefeat},       {0x2047, CmdEscape},        {0x2010, CmdMainScript},
        {0x2015, CmdNextEffect},   {0x2016, CmdAddTrigger},   {0x2017, CmdRemoveTrigger}, {0x2018, CmdRoundTest},
        {0x2019, CmdTargetTest},   {0x201A, CmdSteal},        {0x2022, CmdHasId},         {0x2026, CmdFlagTest},
        {0x203C, CmdActedTest},    {0x203D, CmdTurnDone},     {0x2052, CmdWeaponTest},    {0x2055, CmdEquippedTest},
    };
    for (const Entry& e : kFight) RegisterCommand(0x7F000000u | e.code, e.handler);
}
