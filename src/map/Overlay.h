// Free-standing pictures over the map scene that the talk system and the GE
// bridge create.
#pragma once
#include <cstdint>
#include "graphics/myact.h"
#include "map/map.h"

struct RoleHead {
    ActRecord act;
    int16_t x, dx, targetX, y;
    RoleHead* next;
};
