// Route search across a 200 x 200 map with scattered walls (median time of
// one search against the 35 ms frame) and towards a walled-in start, beside a plain uniform-cost search of
// the same grid with a binary heap; and one frame of 100 roles walking their
// path scripts (UpdateRoles and the walk step).
#include "map/astar.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>
#include <vector>
#include "datakit/bytes.h"
#include "datakit/picture.h"
#include "graphics/myact.h"
#include "map/City.h"
#include "map/PathWalk.h"
#include "map/PicPaint.h"
#include "map/RoleSlots.h"
#include "map/SaveDatas.h"
#include "shell/misc.h"
#include "talk/talk.h"

namespace {

// Each benchmark builds a seeded Field, whose constructor points the global gMap at its own cells,
// so the code under test reads the map through gMap and is never handed it. The searches and the
// walking frame call CreateNodePool before their timed loops, while the heap peer works only from
// its cost table and queue. Setup and counters stay outside the timed loops. Each function empties
// gMap at its end, while its Field is still alive, so no pointer to freed cells is left for the
// next benchmark.
constexpr int kSize = 200;

// Walls on about a fifth of the cells, in short bars, with the corners kept open.
struct Field {
    // gMap.CellGrid holds this vector's data pointer, so it must not be resized while the map is
    // in use. Later writes to the cells show up in the map at once.
    std::vector<uint32_t> cells;
    Field() : cells((size_t)kSize * kSize, 0)
    {
        datakit::Rng rng(17);
        for (int bar = 0; bar < 3000; ++bar) {
            int x = rng.Below(kSize), y = rng.Below(kSize), len = 2 + rng.Below(6);
            bool across = rng.Below(2) == 0;
            for (int k = 0; k < len; ++k) {
                int cx = across ? x + k : x, cy = across ? y : y + k;
                // Bars are cut at the right and bottom edges. Without the test, column 200 would
                // wrap to column 0 of the next row and row 200 would write past the vector.
                if (cx < kSize && cy < kSize) cells[(size_t)cy * kSize + cx] |= CELL_WALL;
            }
        }
        // Runs after the bars so that it wins over them. The searches use cells (1, 1) and (198,
        // 198), which lie inside these two 4 x 4 blocks.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                cells[(size_t)y * kSize + x] = 0;
                cells[(size_t)(kSize - 1 - y) * kSize + kSize - 1 - x] = 0;
            }
        gMap = MapRecord{};
        gMap.width = kSize;
        gMap.height = kSize;
        gMap.CellGrid = cells.data();
    }
};

void BM_FindPathAcross(benchmark::State& state)
{
    Field field;
    CreateNodePool();
    uint8_t out[kRouteBytes];
    int nodes = 0, steps = 0;
    for (auto _ : state) {
        // A new finder for each search, so nodesUsed is the count of the last search alone.
        cPathFinder finder;
        int ok = finder.FindPath(16, 16, (kSize - 2) * 16, (kSize - 2) * 16, 1, 1, out);
        benchmark::DoNotOptimize(ok);
        nodes = finder.nodesUsed;
    }
    while (steps < kRouteBytes && out[steps] != 255) ++steps;
    state.counters["nodes"] = nodes;
    state.counters["route_steps"] = steps;
    state.counters["frame_budget_ms"] = 35;
    gMap = MapRecord{};
}
BENCHMARK(BM_FindPathAcross)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The start walled in: the search takes every cell it can reach and ends
// with the route from the nearest of them.
void BM_FindPathUnreachable(benchmark::State& state)
{
    Field field;
    CreateNodePool();
    // Must follow the Field constructor, which clears this corner. The seven walls at x = 3 or y =
    // 3 close off the 3 x 3 cells around (1, 1) against the map's edge.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (x == 3 || y == 3) field.cells[(size_t)y * kSize + x] |= CELL_WALL;
    uint8_t out[kRouteBytes];
    int nodes = 0;
    for (auto _ : state) {
        cPathFinder finder;
        benchmark::DoNotOptimize(finder.FindPath(16, 16, (kSize - 2) * 16, (kSize - 2) * 16, 1, 1, out));
        nodes = finder.nodesUsed;
    }
    state.counters["nodes"] = nodes;
    state.counters["frame_budget_ms"] = 35;
    gMap = MapRecord{};
}
BENCHMARK(BM_FindPathUnreachable)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// The peer: Dijkstra with a binary heap over the same moves (footprint 1 x 1).
void BM_PeerHeapSearch(benchmark::State& state)
{
    Field field;
    // Direction d matches bit d of the block mask tested below, clockwise from up-left, so the
    // order cannot change.
    const int dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    std::vector<double> cost((size_t)kSize * kSize);
    for (auto _ : state) {
        // -1 marks a cell not reached yet; real costs start at 0.
        std::fill(cost.begin(), cost.end(), -1.0);
        using Item = std::pair<double, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
        int goal = 1 * kSize + 1;
        cost[(size_t)(kSize - 2) * kSize + kSize - 2] = 0;
        q.push({0, (kSize - 2) * kSize + kSize - 2});
        while (!q.empty()) {
            auto [c, at] = q.top();
            q.pop();
            // A cell's cost is final only when it is popped, so the goal is tested here and not
            // when it is pushed.
            if (at == goal) break;
            // A cheaper route pushes a cell again and leaves the old entry in the heap; this drops
            // the old one when it surfaces.
            if (c > cost[(size_t)at]) continue;
            int x = at % kSize, y = at / kSize;
            int b = TestFootprintBlockAt(x, y, 1, 1, kDefaultPathBlockMask);
            for (int d = 0; d < 8; ++d) {
                if (b & (1 << d)) continue;
                int nx = x + dx[d], ny = y + dy[d];
                if (nx < 0 || ny < 0 || nx >= kSize || ny >= kSize) continue;
                // Cells are 16 apart, so a diagonal costs 16 x sqrt(2), against 32 for two
                // straight moves.
                double nc = c + ((dx[d] && dy[d]) ? 22.627416997969522 : 16.0);
                double& o = cost[(size_t)ny * kSize + nx];
                if (o < 0 || nc < o) {
                    o = nc;
                    q.push({nc, ny * kSize + nx});
                }
            }
        }
        benchmark::DoNotOptimize(cost[(size_t)goal]);
    }
    gMap = MapRecord{};
}
BENCHMARK(BM_PeerHeapSearch)->Unit(benchmark::kMillisecond);

// 100 roles, each walking between two cells of its own and back for ever.
void BM_FrameOf100WalkingRoles(benchmark::State& state)
{
    Field field;
    CreateNodePool();
    datakit::Bytes file;
    // Script offsets count from byte 512, where a table of 2001 four-byte entries stands. The
    // first script therefore starts at offset 8004, and the next, after 15 words of 2 bytes, at
    // 8034.
    file.zeros(512 + 4 * 2001);
    // Sized once, because the slots keep pointers into it; entry 0 is unused.
    std::vector<ActRecord> acts(101);
    std::memset(RoleSlots, 0, sizeof RoleSlots);
    for (auto& w : PathWalks) ClearWalkPath(&w);
    ResetSceneRows(kSize);
    datakit::Rng rng(23);
    auto openCell = [&](int* x, int* y) {
        do {
            *x = 1 + rng.Below(kSize - 2);
            *y = 1 + rng.Below(kSize - 2);
        } while (field.cells[(size_t)*y * kSize + *x] & CELL_WALL);
    };
    RoleCount = 1;
    HeroSlot = 0;
    for (int r = 1; r <= 100; ++r) {
        int x, y, tx, ty;
        openCell(&x, &y);
        openCell(&tx, &ty);
        // Targets within 12 cells, as a role's errands go.
        tx = std::min(kSize - 2, std::max(1, x + (tx % 25) - 12));
        // The remainder 0..24 less 12 gives a shift of -12..12, then clamped to 1..198: y = 5 with
        // ty = 100 gives -7, hence 1.
        ty = std::min(kSize - 2, std::max(1, y + (ty % 25) - 12));
        // The offset is the file's size before the script is appended, so this must come first.
        file.put32(512 + 4u * r, (uint32_t)(file.size() - 512));
        for (int w : {7, tx, ty, 8, 4, 10, 5, 7, x, y, 8, 4, 10, 5, 0}) file.u16((uint16_t)w);
        RoleSlot& s = RoleSlots[RoleCount];
        acts[(size_t)r] = ActRecord{};
        acts[(size_t)r].whWidth = acts[(size_t)r].whHeight = 1;
        s.act = &acts[(size_t)r];
        s.guid = (uint16_t)(100 + r);
        s.x = (uint16_t)(x * 16);
        s.y = (uint16_t)(y * 16);
        s.flags = ROLE_ACTIVE;
        s.pathNumber = (uint16_t)r;
        SetSlotCellFromPosition(s);
        SetFootprint(RoleCount);
        InsertSceneObject(RoleCount, 0);
        // Raised last, since the calls above use RoleCount as the index of the slot being filled.
        ++RoleCount;
    }
    // Taken only after the last script is written, as a growing buffer may move.
    PathView[0] = file.data.data();
    PathViewSize[0] = (uint32_t)file.data.size();
    std::memset(&TalkContext, 0xFF, sizeof TalkContext);
    int walking = 0;
    for (auto _ : state) {
        // Nothing is reset between iterations, so each frame carries on from where the last one
        // left the roles.
        UpdateRoles();
        PathMove();
    }
    for (const PathWalk& w : PathWalks) walking += w.slot != 0xFFFF;
    state.counters["walk_records"] = walking;
    state.counters["frame_budget_ms"] = 35;
    // The globals are cleared before file, acts and field, which they point into, are destroyed.
    PathView[0] = nullptr;
    PathViewSize[0] = 0;
    for (auto& w : PathWalks) ClearWalkPath(&w);
    FreeSceneRows();
    std::memset(RoleSlots, 0, sizeof RoleSlots);
    RoleCount = 1;
    gMap = MapRecord{};
}
BENCHMARK(BM_FrameOf100WalkingRoles)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}   // namespace

BENCHMARK_MAIN();
