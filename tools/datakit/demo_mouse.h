// The demo's mouse and talk-walk corner, south-west of the first view: a low
// wall the mouse walks the hero around, and a role whose talk walks her over
// to the hero and turns her to face him.
#pragma once
#include <cstdint>
#include <vector>
#include "datakit/mapfiles.h"

namespace datakit {

constexpr uint16_t kDemoWrenGuid = 105;   // clicked, she walks over to the hero
constexpr int kDemoWrenTalk = 6;
constexpr int kDemoWrenCellX = 3, kDemoWrenCellY = 33;
// Where her talk walks the hero, and where she comes to stand (east of him).
constexpr int kDemoMeetCellX = 7, kDemoMeetCellY = 31;
constexpr int kDemoWrenMeetCellX = 9;
// The low wall: cells kDemoWallLeft..kDemoWallRight of row kDemoWallRow.
constexpr int kDemoWallLeft = 6, kDemoWallRight = 11, kDemoWallRow = 36;
constexpr int kDemoNameWren = 5;
constexpr int kDemoMouseCornerRoles = 1;   // roles this corner adds to the map

// Adds the wall to the cells and tiles of a width-cell map (stone: the tile
// number drawn there) and Wren's record to the database.
void AddDemoMouseCorner(int width, std::vector<uint32_t>* cells, std::vector<uint32_t>* tiles, int stoneTile,
                        MapsDat* database);

}   // namespace datakit
