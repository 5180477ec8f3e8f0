// Least bodies of the menu services the fight flow, the attributes, targets
// and inventory call, until those modules land.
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
