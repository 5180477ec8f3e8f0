/*
 * Turns a short run of map cells into a stone wall and appends one role; all three pointers must
 * be valid, and a second call would add the role again.
 */
#include "datakit/demo_mouse.h"

namespace datakit {

void AddDemoMouseCorner(int width, std::vector<uint32_t>* cells, std::vector<uint32_t>* tiles, int stoneTile,
                        MapsDat* database)
{
    size_t count = cells->size();
    for (int x = kDemoWallLeft; x <= kDemoWallRight; ++x) {
        size_t i = (size_t)kDemoWallRow * width + x;
        // Wall cells past the end of a smaller map are skipped.
        if (i >= count) continue;
        (*cells)[i] |= 0x40000000u;
        // Both frames of the tile animation.
        if (i < tiles->size()) (*tiles)[i] = (uint32_t)stoneTile;
        // The second frame's tiles follow the first's, count entries later.
        if (count + i < tiles->size()) (*tiles)[count + i] = (uint32_t)stoneTile;
    }
    RoleRec wren;
    wren.guid = kDemoWrenGuid;
    wren.act = 2;
    wren.dir = 3;
    wren.cellX = kDemoWrenCellX;
    wren.cellY = kDemoWrenCellY;
    wren.talk = kDemoWrenTalk;
    wren.flags = 0xD100;
    database->roles.push_back(wren);
}

}   // namespace datakit
