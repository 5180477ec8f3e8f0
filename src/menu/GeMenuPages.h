// The skills page of the in-game menu (page 2): a member's learned skills,
// used on the party from the menu.
#pragma once
#include <cstdint>

#include "menu/MenuPages.h"

constexpr int kSkillRowLabel = 710;    // 710-727
constexpr int kSkillIconFirst = 284;   // + SkillIconIndex

// The first value of the id's definition record (a skill's target kind); 0
// when there is none.
int32_t DefFirstValue(int32_t id);
