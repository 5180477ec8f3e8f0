// Services the attributes, targets and inventory call in the fight flow,
// the actor operations and the menus. Each is owned by its own module.
#pragma once
#include <cstdint>
#include "ge/GeBridge.h"

#include "fight/SGFight.h"
#include "fight/SGFightInput.h"
#include "fight/SGFightMenu.h"
#include "fight/SGFightTurns.h"
#include "fight/SGRewards.h"
#include "ge/SGData.h"

struct GeObject;

// (Pickers, side lists and counter-attacks: fight/SGFightTurns.h, fight/SGFight.h;
// command input and the fight menu: fight/SGFightInput.h, fight/SGFightMenu.h;
// the victory steps and growth: fight/SGRewards.h.)

// Refining tables (16-byte materials and rules, 8-byte recipes) and the
// points prizes {i32 item, i32 threshold}; null until filled.
extern RecordList* RefineMaterials;
extern RecordList* RefineRules;
extern RecordList* RefineRecipes;
extern RecordList* PrizeList;

// The ten message texts shown by the dialogue command: ge/GeBridge.h.
