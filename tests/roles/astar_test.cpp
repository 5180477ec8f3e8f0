// Route search on small grids, checked against a uniform-cost search of our
// own over the same moves: a move is allowed when every cell the moved
// footprint newly covers is free and inside the map.
#include <cmath>
#include <queue>
#include "map/fixture.h"
#include "map/astar.h"

namespace {

constexpr double kStraight = 16.0;
const double kDiagonal = std::sqrt(2.0) * 16.0;
// Step direction deltas in cells (0 south-east clockwise to 7 east).
constexpr int kDx[8] = {1, 0, -1, -1, -1, 0, 1, 1};
constexpr int kDy[8] = {1, 1, 1, 0, -1, -1, -1, 0};

struct Board {
    int w, h;
    std::vector<std::string> rows;   // '#' wall, '.' free
    bool Wall(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h || rows[(size_t)y][(size_t)x] == '#'; }
};

Board MakeBoard(std::vector<std::string> rows)
{
    Board b{(int)rows[0].size(), (int)rows.size(), rows};
    return b;
}

// The footprint at (x, y) of fw x fh may move by (dx, dy).
bool MoveFree(const Board& b, int x, int y, int fw, int fh, int dx, int dy)
{
    for (int j = 0; j < fh; ++j)
        for (int i = 0; i < fw; ++i) {
            int cx = x + dx + i, cy = y + dy + j;
            bool old = cx >= x && cx < x + fw && cy >= y && cy < y + fh;
            if (!old && b.Wall(cx, cy)) return false;
        }
    return true;
}

// Cost of the cheapest route from every cell to the target, moves taken
// outward from the target as the search does; -1 unreachable.
std::vector<double> CostsFromTarget(const Board& b, int tx, int ty, int fw, int fh)
{
    std::vector<double> cost((size_t)b.w * b.h, -1.0);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    cost[(size_t)ty * b.w + tx] = 0;
    queue.push({0.0, ty * b.w + tx});
    while (!queue.empty()) {
        auto [c, at] = queue.top();
        queue.pop();
        if (c > cost[(size_t)at] + 1e-9) continue;
        int x = at % b.w, y = at / b.w;
        for (int d = 0; d < 8; ++d) {
            int nx = x + kDx[d], ny = y + kDy[d];
            if (nx < 0 || ny < 0 || nx >= b.w || ny >= b.h) continue;
            if (!MoveFree(b, x, y, fw, fh, kDx[d], kDy[d])) continue;
            double nc = c + ((kDx[d] && kDy[d]) ? kDiagonal : kStraight);
            double& old = cost[(size_t)ny * b.w + nx];
            if (old < 0 || nc < old - 1e-9) {
                old = nc;
                queue.push({nc, ny * b.w + nx});
            }
        }
    }
    return cost;
}

struct GridOf {
    Grid grid;
    explicit GridOf(const Board& b) : grid(b.w, b.h)
    {
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x)
                if (b.rows[(size_t)y][(size_t)x] == '#') grid.Wall(x, y);
    }
};

struct RouteCase {
    const char* name;
    std::vector<std::string> board;
    int sx, sy, tx, ty, fw, fh;
    bool reachable;
};

}  // namespace

TEST(AStar, RoutesMatchTheCheapestRouteOfTheReference)
{
    const RouteCase cases[] = {
        {"open", {"........", "........", "........", "........", "........", "........"}, 1, 1, 6, 4, 1, 1, true},
        {"neighbour", {"....", "....", "...."}, 1, 1, 2, 1, 1, 1, true},
        {"wall with a gap",
         {"..........", "....#.....", "....#.....", "....#.....", "..........", "....#....."},
         1, 2, 8, 2, 1, 1, true},
        {"corners touching", {"......", "..#...", "...#..", "......"}, 2, 2, 3, 1, 1, 1, true},
        {"two by one", {"..........", "..........", "...##.....", "..........", ".........."}, 0, 2, 7, 2, 2, 1, true},
        {"two by two round a one-cell gap",
         {"..........", "..........", "....#.....", "..........", "....#.....", "....#.....", "....#....."},
         1, 5, 7, 5, 2, 2, true},
        {"maze",
         {"...#......", ".#.#.####.", ".#...#....", ".#####.##.", ".......#..", "######.#.#", "........#."},
         0, 0, 9, 6, 1, 1, true},
        {"walled in", {"......", ".###..", ".#.#..", ".###..", "......"}, 2, 2, 5, 4, 1, 1, false},
        {"two by two never through one cell",
         {"....#....", "....#....", ".........", "....#....", "....#....", "....#...."}, 1, 3, 6, 3, 2, 2, false},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Board b = MakeBoard(c.board);
        GridOf g(b);
        std::vector<double> cost = CostsFromTarget(b, c.tx, c.ty, c.fw, c.fh);
        double best = cost[(size_t)c.sy * b.w + c.sx];
        ASSERT_EQ(best >= 0, c.reachable);
        uint8_t out[kRouteBytes];
        cPathFinder finder;
        ASSERT_EQ(finder.FindPath(c.sx * 16, c.sy * 16, c.tx * 16, c.ty * 16, c.fw, c.fh, out), 1);
        EXPECT_EQ(finder.found, 1);
        // Where the route starts: the start, or the reachable cell nearest to it.
        int x = c.sx, y = c.sy;
        if (!c.reachable) {
            double nearest = 1e18;
            for (int j = 0; j < b.h; ++j)
                for (int i = 0; i < b.w; ++i)
                    if (cost[(size_t)j * b.w + i] >= 0) nearest = std::min(nearest, std::hypot(i - c.sx, j - c.sy));
            best = -1;
            int steps = 0;
            while (out[steps] != 255) ++steps;
            // Walk the route backwards from the target to find its first cell.
            x = c.tx;
            y = c.ty;
            for (int k = steps - 1; k >= 0; --k) {
                x -= kDx[out[k]];
                y -= kDy[out[k]];
            }
            EXPECT_NEAR(std::hypot(x - c.sx, y - c.sy), nearest, 1e-9);
            best = cost[(size_t)y * b.w + x];
        }
        double walked = 0;
        int n = 0;
        for (; out[n] != 255 && n < kRouteBytes; ++n) {
            int d = out[n];
            ASSERT_LT(d, 8);
            // The search tested each move from the cell nearer the target.
            EXPECT_TRUE(MoveFree(b, x + kDx[d], y + kDy[d], c.fw, c.fh, -kDx[d], -kDy[d])) << "step " << n;
            x += kDx[d];
            y += kDy[d];
            walked += (kDx[d] && kDy[d]) ? kDiagonal : kStraight;
        }
        EXPECT_EQ(x, c.tx);
        EXPECT_EQ(y, c.ty);
        EXPECT_NEAR(walked, best, 1e-6);
    }
}

TEST(AStar, NeighbourIsOneStepAndBlockedOrSharedTargetsFailAtOnce)
{
    Grid g(6, 6);
    g.Wall(4, 4);
    uint8_t out[kRouteBytes];
    cPathFinder finder;
    ASSERT_EQ(finder.FindPath(32, 32, 48, 32, 1, 1, out), 1);
    EXPECT_EQ(out[0], 7);   // east
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(finder.FindPath(32, 32, 64, 64, 1, 1, out), 0);   // target on a wall
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(finder.found, 0);
    EXPECT_EQ(finder.FindPath(32, 32, 40, 36, 1, 1, out), 0);   // start and target in one cell
    EXPECT_EQ(finder.FindPath(32, 32, 32, 32, 1, 1, out), 1);   // already there: empty route
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(finder.FindPath(32, 32, 6 * 16, 16, 1, 1, out), 0);   // target outside the grid
    EXPECT_EQ(finder.FindPath(32, 32, -16, 16, 1, 1, out), 0);
}

TEST(AStar, WithoutABlockMaskTheSearchStaysOnTheGrid)
{
    // Mask 0 (the followers' walk-through) finds no edge of its own; the
    // search must still never leave the grid.
    Grid g(5, 4);
    g.Wall(2, 0);
    g.Wall(2, 1);
    g.Wall(2, 2);
    g.Wall(2, 3);
    uint8_t out[kRouteBytes];
    cPathFinder finder;
    finder.SetBlockMask(0);
    ASSERT_EQ(finder.FindPath(0, 0, 64, 48, 3, 3, out), 1);
    int x = 0, y = 0, n = 0;
    for (; out[n] != 255; ++n) {
        x += kDx[out[n]];
        y += kDy[out[n]];
        EXPECT_TRUE(x >= 0 && y >= 0 && x < 5 && y < 4);
    }
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 3);
}

TEST(AStar, LongRoutesStopAtTheWalkRecordsSize)
{
    Grid g(600, 3);
    uint8_t out[kRouteBytes + 64];
    std::memset(out, 0xAB, sizeof out);
    cPathFinder finder;
    ASSERT_EQ(finder.FindPath(0, 16, 599 * 16, 16, 1, 1, out, kRouteBytes), 1);
    EXPECT_EQ(out[kRouteBytes - 1], 255);
    for (int i = 0; i < kRouteBytes - 1; ++i) ASSERT_EQ(out[i], 7) << i;
    for (size_t i = kRouteBytes; i < sizeof out; ++i) ASSERT_EQ(out[i], 0xAB);
}

TEST(AStar, NodesReturnToThePoolAfterEverySearch)
{
    ASSERT_EQ(FreeNodePool(), 1);
    CreateNodePool();
    EXPECT_EQ(NodePoolCount(), 8);
    Grid g(30, 30);
    for (int y = 0; y < 25; ++y) g.Wall(15, y);
    uint8_t out[kRouteBytes];
    {
        cPathFinder finder;
        ASSERT_EQ(finder.FindPath(16, 16, 28 * 16, 16, 1, 1, out), 1);
    }
    int high = NodePoolHighWater();
    EXPECT_GT(high, 8);
    EXPECT_EQ(NodePoolCount(), high);
    {
        cPathFinder finder;
        ASSERT_EQ(finder.FindPath(16, 16, 28 * 16, 16, 1, 1, out), 1);
    }
    EXPECT_EQ(NodePoolHighWater(), high);   // the second search allocates nothing
    EXPECT_EQ(FreeNodePool(), 1);
    EXPECT_EQ(NodePoolCount(), 0);
}
