// Least bodies of the victory steps, the fight-control commands and the menu
// services the fight flow, the attributes, targets and inventory call, until
// those modules land. The victory steps are done at once, and the
// fight-control commands do the least that lets a fight end.
#include "fight/FightHooks.h"

#include <initializer_list>

#include "fight/SGFightTools.h"
#include "ge/DataFile.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"

RecordList* RefineMaterials = nullptr;
RecordList* RefineRules = nullptr;
RecordList* RefineRecipes = nullptr;
RecordList* PrizeList = nullptr;

void GrowByUse(GeObject*, int) {}

// ---- Victory steps ----------------------------------------------------------------

int GiveFightRewards()
{
    PartyMoney += EngineWords.word[EW_GOLD_WON];
    EngineWords.word[EW_GOLD_WON] = 0;
    return 1;
}
int LootStep() { return 1; }
void BuildStatGains() {}
int StatGainStep() { return 1; }
int LevelUpStep() { return 1; }
void PostFightRecovery() {}
int LearnedSkillStep() { return 1; }

// ---- Fight-control commands ----------------------------------------------------------

namespace {
int P(int i, const GeParamBlock* b) { return GeParam(i, b); }
void Advance() { NextCommand(1); }
void Continue()
{
    NextCommand(1);
    GeContinue();
}
void CmdTarget(GeParamBlock* b)
{
    ShowTargetInfo(P(0, b));
    Continue();
}
void CmdAddAttribute(GeParamBlock* b)
{
    AddTargetAttribute(P(0, b), P(1, b), P(2, b));
    Advance();
}
void CmdSettleParty(GeParamBlock* b) { SettleFallen(1, P(0, b)); }
void CmdSettleEnemies(GeParamBlock* b) { SettleFallen(0, P(0, b)); }
void EndWith(int flag, bool phase)
{
    NextCommand(1);
    if (phase) FightPhase() = 12;
    GameFlags.Set(flag);
    GeContinue();
}
void CmdVictory(GeParamBlock*) { EndWith(GF_VICTORY, true); }
void CmdDefeat(GeParamBlock*) { EndWith(GF_DEFEAT, true); }
void CmdEscape(GeParamBlock*) { EndWith(GF_ESCAPE, false); }
void CmdMainScript(GeParamBlock* b)
{
    FightMainScript = WinFightScriptID = P(0, b);
    Advance();
}
void CmdEffect(GeParamBlock* b)
{
    EngineWords.word[EW_EFFECT_KIND] = P(0, b);
    EngineWords.word[EW_EFFECT_VALUE] = P(1, b);
    Continue();
}
void CmdTrigger(GeParamBlock* b)
{
    AddFightTrigger(P(0, b), P(1, b), P(2, b), P(3, b));
    Advance();
}
}  // namespace

void RegisterFightCommands()
{
    struct Entry {
        uint32_t code;
        GeHandler handler;
    };
    static const Entry kFight[] = {
        {0x2007, CmdTarget},   {0x200B, CmdAddAttribute}, {0x200C, CmdSettleParty}, {0x200D, CmdSettleEnemies},
        {0x200E, CmdVictory},  {0x200F, CmdDefeat},       {0x2047, CmdEscape},      {0x2010, CmdMainScript},
        {0x2015, CmdEffect},   {0x2016, CmdTrigger},
    };
    for (const Entry& e : kFight) RegisterCommand(0x7F000000u | e.code, e.handler);
}
