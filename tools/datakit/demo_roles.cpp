#include "datakit/demo_roles.h"

namespace datakit {

namespace {

RoleRec Walker(uint16_t guid, uint16_t act, int x, int y, uint16_t path, uint16_t flags, uint16_t dir)
{
    RoleRec r;
    r.map = 1;
    r.guid = guid;
    r.act = act;
    r.dir = dir;
    r.cellX = (uint16_t)x;
    r.cellY = (uint16_t)y;
    r.path = path;
    r.flags = flags;
    return r;
}

}   // namespace

void AddDemoWalkers(MapsDat* d, std::map<int, std::vector<uint16_t>>* paths)
{
    // Path ops: 3 face, 4/5 wait, 7 walk to a cell, 8 wait for the walk, 0 start over, 30 wander,
    // 34/35 floating text.
    // clang-format off
    (*paths)[2] = {
        7, 54, 30, 8,                           // east of the pond
        3, 1, 4, 30, 5,                         // face south, rest
        34, 0, 'O' | 'n' << 8, ' ' | 'g' << 8, 'u' | 'a' << 8, 'r' | 'd' << 8, '%' | 'Q' << 8,
        7, 44, 38, 8,                           // south of it
        35, 7, 35, 30, 8,                       // west of it
        4, 30, 5,
        7, 44, 24, 8,                           // back where it began
        0,
    };
    // clang-format on
    (*paths)[3] = {30};
    // Active, shaded and solid; the companion follows (0x80) and animates when idle.
    d->roles.push_back(Walker(kDemoPatrolGuid, 3, kDemoPatrolCellX, kDemoPatrolCellY, 2, 0xD100, 1));
    d->roles.push_back(Walker(kDemoWandererGuid, 4, kDemoWanderCellX, kDemoWanderCellY, 3, 0xD100, 1));
    d->roles.push_back(Walker(kDemoCompanionGuid, 2, kDemoCompanionCellX, kDemoCompanionCellY, 0, 0xD180, 1));
}

}   // namespace datakit
