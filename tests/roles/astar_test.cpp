// Route search on small grids, checked against a uniform-cost search of our
// own over the same moves: a move is allowed when every cell the moved
// footprint newly covers is free and inside the map.
#include <cmath>
#include <memory>
#include <queue>
#include "datakit/picture.h"
#include "map/astar.h"
#include "map/fixture.h"

namespace {

// A cell is 16 units wide, and costs use the same units as the coordinates given to FindPath.
constexpr double kStraight = 16.0;
const double kDiagonal = std::sqrt(2.0) * 16.0;
// Step direction deltas in cells (0 south-east clockwise to 7 east).
constexpr int kDx[8] = {1, 0, -1, -1, -1, 0, 1, 1};
// Positive y is south. Direction d + 4 (modulo 8) is the opposite of d.
constexpr int kDy[8] = {1, 1, 1, 0, -1, -1, -1, 0};

// A map drawn as text, read both by the reference search and by GridOf, so that both searches see
// the same walls.
struct Board {
    int w, h;
    std::vector<std::string> rows;   // '#' wall, '.' free
    // Outside the map counts as wall. The bounds are tested first because the row look-up would
    // otherwise index past the strings.
    bool Wall(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h || rows[(size_t)y][(size_t)x] == '#'; }
};

// The width comes from the first row, so a board needs at least one row and rows of equal length.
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
            // Cells already under the footprint are not tested. A 2x1 footprint at x = 3 moving
            // east covers 4 and 5, and just 5 is checked. For a 1x1 footprint a diagonal move
            // tests the destination alone, so it may pass between two walls that touch at a
            // corner.
            bool old = cx >= x && cx < x + fw && cy >= y && cy < y + fh;
            if (!old && b.Wall(cx, cy)) return false;
        }
    return true;
}

// Cost of the cheapest route from every cell to the target, moves taken
// outward from the target as the search does; -1 unreachable.
std::vector<double> CostsFromTarget(const Board& b, int tx, int ty, int fw, int fh)
{
    // -1 marks a cell not reached yet, and stays for cells that no move can reach.
    std::vector<double> cost((size_t)b.w * b.h, -1.0);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    // The target is entered without testing its own footprint; walls matter just for cells that a
    // move newly covers.
    cost[(size_t)ty * b.w + tx] = 0;
    queue.push({0.0, ty * b.w + tx});
    while (!queue.empty()) {
        auto [c, at] = queue.top();
        queue.pop();
        // A cell is queued again whenever its cost falls, so older, dearer entries remain in the
        // queue and are skipped here. The 1e-9 absorbs rounding in the sums.
        if (c > cost[(size_t)at] + 1e-9) continue;
        int x = at % b.w, y = at / b.w;
        for (int d = 0; d < 8; ++d) {
            int nx = x + kDx[d], ny = y + kDy[d];
            if (nx < 0 || ny < 0 || nx >= b.w || ny >= b.h) continue;
            if (!MoveFree(b, x, y, fw, fh, kDx[d], kDy[d])) continue;
            double nc = c + ((kDx[d] && kDy[d]) ? kDiagonal : kStraight);
            double& old = cost[(size_t)ny * b.w + nx];
            // An improvement must exceed the rounding margin; otherwise two equal routes summed in
            // a different order could requeue a cell for nothing.
            if (old < 0 || nc < old - 1e-9) {
                old = nc;
                queue.push({nc, ny * b.w + nx});
            }
        }
    }
    return cost;
}

// FindPath takes no map argument, so a board reaches the engine through the Grid built here.
struct GridOf {
    Grid grid;
    explicit GridOf(const Board& b) : grid(b.w, b.h)
    {
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x)
                if (b.rows[(size_t)y][(size_t)x] == '#') grid.Wall(x, y);
    }
};

// Start, target and footprint are in cells; the test multiplies positions by 16 for the engine.
struct RouteCase {
    const char* name;
    std::vector<std::string> board;
    int sx, sy, tx, ty, fw, fh;
    bool reachable;
};

}   // namespace

TEST(AStar, RoutesMatchTheCheapestRouteOfTheReference)
{
    // The touching-corners row needs a diagonal step between two walls. The two 2x2 rows both have
    // a one-cell gap: the first also leaves two free rows at the top to go round by, the second
    // leaves no way through.
    const RouteCase cases[] = {
        {"open", {"........", "........", "........", "........", "........", "........"}, 1, 1, 6, 4, 1, 1, true},
        {"neighbour", {"....", "....", "...."}, 1, 1, 2, 1, 1, 1, true},
        // clang-format off
        {"wall with a gap",
         {"..........", "....#.....", "....#.....", "....#.....", "..........", "....#....."},
         1, 2, 8, 2, 1, 1, true},
        {"corners touching", {"......", "..#...", "...#..", "......"}, 2, 2, 3, 1, 1, 1, true},
        // clang-format on
        {"two by one", {"..........", "..........", "...##.....", "..........", ".........."}, 0, 2, 7, 2, 2, 1, true},
        // clang-format off
        {"two by two round a one-cell gap",
         {"..........", "..........", "....#.....", "..........", "....#.....", "....#.....", "....#....."},
         1, 5, 7, 5, 2, 2, true},
        {"maze",
         {"...#......", ".#.#.####.", ".#...#....", ".#####.##.", ".......#..", "######.#.#", "........#."},
         0, 0, 9, 6, 1, 1, true},
        {"walled in", {"......", ".###..", ".#.#..", ".###..", "......"}, 2, 2, 5, 4, 1, 1, false},
        // clang-format on
        // clang-format off
        {"two by two never through one cell",
         {"....#....", "....#....", ".........", "....#....", "....#....", "....#...."}, 1, 3, 6, 3, 2, 2, false},
    };
    // clang-format on
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Board b = MakeBoard(c.board);
        GridOf g(b);
        std::vector<double> cost = CostsFromTarget(b, c.tx, c.ty, c.fw, c.fh);
        double best = cost[(size_t)c.sy * b.w + c.sx];
        // The reference must agree with the row's own label, so a badly drawn board fails here
        // rather than in the route checks.
        ASSERT_EQ(best >= 0, c.reachable);
        uint8_t out[kRouteBytes];
        cPathFinder finder;
        // A start that cannot be reached is no failure: the call still returns 1 and sets found,
        // and the route then begins at a substitute cell.
        ASSERT_EQ(finder.FindPath(c.sx * 16, c.sy * 16, c.tx * 16, c.ty * 16, c.fw, c.fh, out), 1);
        EXPECT_EQ(finder.found, 1);
        // Where the route starts: the start, or the reachable cell nearest to it.
        int x = c.sx, y = c.sy;
        if (!c.reachable) {
            double nearest = 1e18;
            // Nearness is straight-line distance from the start in cells, taken over the cells
            // that the reference reached.
            for (int j = 0; j < b.h; ++j)
                for (int i = 0; i < b.w; ++i)
                    if (cost[(size_t)j * b.w + i] >= 0) nearest = std::min(nearest, std::hypot(i - c.sx, j - c.sy));
            best = -1;
            int steps = 0;
            while (out[steps] != 255) ++steps;
            // Walk the route backwards from the target to find its first cell.
            x = c.tx;
            y = c.ty;
            // The route holds directions only, with no starting cell, so the steps are undone from
            // the last to the first, beginning at the target.
            for (int k = steps - 1; k >= 0; --k) {
                x -= kDx[out[k]];
                y -= kDy[out[k]];
            }
            // Distances are compared, not cells, because several can tie: in the walled-in board
            // (2, 0), (0, 2), (4, 2) and (2, 4) all lie 2 cells from the start.
            EXPECT_NEAR(std::hypot(x - c.sx, y - c.sy), nearest, 1e-9);
            // From here the route is measured against the cheapest cost of the cell where it
            // really starts.
            best = cost[(size_t)y * b.w + x];
        }
        double walked = 0;
        int n = 0;
        for (; out[n] != 255 && n < kRouteBytes; ++n) {
            int d = out[n];
            // This must stop the test on failure, since d indexes the delta tables next.
            ASSERT_LT(d, 8);
            // The search tested each move from the cell nearer the target.
            EXPECT_TRUE(MoveFree(b, x + kDx[d], y + kDy[d], c.fw, c.fh, -kDx[d], -kDy[d])) << "step " << n;
            x += kDx[d];
            y += kDy[d];
            walked += (kDx[d] && kDy[d]) ? kDiagonal : kStraight;
        }
        EXPECT_EQ(x, c.tx);
        EXPECT_EQ(y, c.ty);
        // Lengths are compared rather than steps, as several routes can be equally cheap. The
        // tolerance covers sums made in a different order.
        EXPECT_NEAR(walked, best, 1e-6);
    }
}

TEST(AStar, NeighbourIsOneStepAndBlockedOrSharedTargetsFailAtOnce)
{
    Grid g(6, 6);
    g.Wall(4, 4);
    uint8_t out[kRouteBytes];
    cPathFinder finder;
    // 32 / 16 is cell 2 and 48 / 16 is cell 3, so the target is the next cell east.
    ASSERT_EQ(finder.FindPath(32, 32, 48, 32, 1, 1, out), 1);
    EXPECT_EQ(out[0], 7);   // east
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(finder.FindPath(32, 32, 64, 64, 1, 1, out), 0);   // target on a wall
    // The previous call left 7 here, so a refused search must overwrite the buffer with an empty
    // route.
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(finder.found, 0);
    // Both points fall in cell (2, 2) but differ, which is refused; the identical points of the
    // next call succeed.
    EXPECT_EQ(finder.FindPath(32, 32, 40, 36, 1, 1, out), 0);   // start and target in one cell
    EXPECT_EQ(finder.FindPath(32, 32, 32, 32, 1, 1, out), 1);   // already there: empty route
    EXPECT_EQ(out[0], 255);
    // Column 6 is one past the last column, 5; the next call tries column -1.
    EXPECT_EQ(finder.FindPath(32, 32, 6 * 16, 16, 1, 1, out), 0);   // target outside the grid
    EXPECT_EQ(finder.FindPath(32, 32, -16, 16, 1, 1, out), 0);
}

TEST(AStar, WithoutABlockMaskTheSearchStaysOnTheGrid)
{
    // Mask 0 (the followers' walk-through) finds no edge of its own; the
    // search must still never leave the grid.
    Grid g(5, 4);
    // These four walls fill column 2 from top to bottom, so the far side can be reached only
    // because mask 0 ignores walls.
    g.Wall(2, 0);
    g.Wall(2, 1);
    g.Wall(2, 2);
    g.Wall(2, 3);
    uint8_t out[kRouteBytes];
    cPathFinder finder;
    finder.SetBlockMask(0);
    // The target is the last cell, (4, 3), where a 3x3 footprint hangs over two edges. What must
    // stay on the grid is the footprint's top-left cell, which the loop below follows.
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
    // The direct route is 599 steps east, too long for the limit passed below.
    Grid g(600, 3);
    uint8_t out[kRouteBytes + 64];
    // The 64 spare bytes behind the limit keep this pattern unless the search writes too far.
    std::memset(out, 0xAB, sizeof out);
    cPathFinder finder;
    ASSERT_EQ(finder.FindPath(0, 16, 599 * 16, 16, 1, 1, out, kRouteBytes), 1);
    // The last permitted byte is the terminator, which leaves room for kRouteBytes - 1 steps.
    EXPECT_EQ(out[kRouteBytes - 1], 255);
    for (int i = 0; i < kRouteBytes - 1; ++i) ASSERT_EQ(out[i], 7) << i;
    for (size_t i = kRouteBytes; i < sizeof out; ++i) ASSERT_EQ(out[i], 0xAB);
}

TEST(AStar, NodesReturnToThePoolAfterEverySearch)
{
    // Emptying the pool first drops nodes kept from earlier searches, so the counts below start
    // from a known state.
    ASSERT_EQ(FreeNodePool(), 1);
    CreateNodePool();
    EXPECT_EQ(NodePoolCount(), 8);
    Grid g(30, 30);
    // The wall leaves just rows 25 to 29 open, which forces a long detour and a search that needs
    // far more than the 8 initial nodes.
    for (int y = 0; y < 25; ++y) g.Wall(15, y);
    uint8_t out[kRouteBytes];
    {
        cPathFinder finder;
        ASSERT_EQ(finder.FindPath(16, 16, 28 * 16, 16, 1, 1, out), 1);
    }
    // Read after the block has destroyed the finder, so nodes it gives back at that point are
    // counted too.
    int high = NodePoolHighWater();
    EXPECT_GT(high, 8);
    EXPECT_EQ(NodePoolCount(), high);
    {
        // An identical search needs the same nodes, so the pool as the first one left it must be
        // enough.
        cPathFinder finder;
        ASSERT_EQ(finder.FindPath(16, 16, 28 * 16, 16, 1, 1, out), 1);
    }
    EXPECT_EQ(NodePoolHighWater(), high);   // the second search allocates nothing
    EXPECT_EQ(FreeNodePool(), 1);
    EXPECT_EQ(NodePoolCount(), 0);
}

namespace {

// The search exactly as the plain description runs it: one sorted open list
// scanned from its head, linear look-ups, improvements passed down through
// the children. Its routes must match the engine's byte for byte.
struct PlainNode {
    // Position in units, 16 to a cell. Nodes lie at multiples of 16 from the target, so comparing
    // x and y exactly identifies a cell.
    int x, y;
    // g is the cost from the target, h the straight distance to the start, and f their sum, which
    // orders the open list.
    double f, h, g;
    // Points one step nearer the target; null on the target itself.
    PlainNode* parent;
    std::vector<PlainNode*> children;
    bool closed;
};

// The search runs from the target to the start, so following parents from the start yields the
// steps in walking order, with no reversal. Ties must be resolved as in the engine: another order
// of expansion can give an equally long but different route.
std::vector<uint8_t> PlainRoute(int fx, int fy, int tx, int ty, int fw, int fh)
{
    // Owns the nodes, while the lists and links hold plain pointers. These stay valid as the
    // vector grows because each node is allocated separately.
    std::vector<std::unique_ptr<PlainNode>> all;
    std::vector<PlainNode*> open, closed;   // open[0] is the head
    auto dist = [](int x1, int y1, int x2, int y2) { return std::hypot((double)x1 - x2, (double)y1 - y2); };
    auto find = [](std::vector<PlainNode*>& list, int x, int y) -> PlainNode* {
        for (PlainNode* n : list)
            if (n->x == x && n->y == y) return n;
        return nullptr;
    };
    all.push_back(std::make_unique<PlainNode>(PlainNode{tx, ty, 0, 0, 0, nullptr, {}, false}));
    // The node nearest to the start so far, which becomes the route's first cell if the start is
    // never reached.
    PlainNode* best = all[0].get();
    best->h = dist(tx, ty, fx, fy);
    best->f = best->h;
    open.push_back(best);
    PlainNode* result = nullptr;
    // Offset d is the reverse of step direction d and belongs to bit d of the block mask. Offset 0
    // goes north-west, away from the target; the walker crosses it south-east, which is step 0.
    const int ox[8] = {-16, 0, 16, 16, 16, 0, -16, -16}, oy[8] = {-16, -16, -16, 0, 16, 16, 16, 0};
    while (!result) {
        // Nothing left to expand means that the start is cut off, so the route begins at the
        // nearest node found.
        if (open.empty()) {
            result = best;
            break;
        }
        PlainNode* n = open.front();
        open.erase(open.begin());
        closed.insert(closed.begin(), n);
        // The shift by 4 divides by 16: any position within the start's cell ends the search.
        if ((n->x >> 4) == (fx >> 4) && (n->y >> 4) == (fy >> 4)) {
            result = n;
            break;
        }
        int b = TestFootprintBlockAt(n->x >> 4, n->y >> 4, fw, fh, kDefaultPathBlockMask);
        for (int d = 0; d < 8; ++d) {
            if (b & (1 << d)) continue;
            int cx = n->x + ox[d], cy = n->y + oy[d];
            if (cx < 0 || cy < 0 || (cx >> 4) >= gMap.width || (cy >> 4) >= gMap.height) continue;
            double g = n->g + dist(n->x, n->y, cx, cy);
            PlainNode* old = find(open, cx, cy);
            bool wasClosed = false;
            if (!old && (old = find(closed, cx, cy))) wasClosed = true;
            if (old) {
                // A known neighbour is linked even when this way to it is no cheaper, so that a
                // later fall in this node's cost can still reach it.
                if (n->children.size() < 8) n->children.push_back(old);
                // Only a strictly smaller distance replaces best, so the first of several equally
                // near nodes is kept.
                if (best->h > old->h) best = old;
                if (g < old->g) {
                    old->parent = n;
                    old->g = g;
                    // An open node keeps its place in the list although its f has fallen. Sorting
                    // it again would change the order of expansion and possibly the route.
                    old->f = g + old->h;
                    // A closed node is not expanded again, so its lower cost has to be handed on
                    // through its children here.
                    if (wasClosed) {
                        std::vector<PlainNode*> stack{old};
                        while (!stack.empty()) {
                            PlainNode* p = stack.back();
                            stack.pop_back();
                            for (PlainNode* c : p->children) {
                                double cg = p->g + dist(p->x, p->y, c->x, c->y);
                                // Children can link back to their parents. The walk still ends,
                                // because a node is pushed only when its cost falls and each step
                                // adds length.
                                if (cg < c->g) {
                                    c->g = cg;
                                    c->f = cg + c->h;
                                    c->parent = p;
                                    stack.push_back(c);
                                }
                            }
                        }
                    }
                }
                continue;
            }
            all.push_back(std::make_unique<PlainNode>(PlainNode{cx, cy, 0, 0, g, n, {}, false}));
            PlainNode* c = all.back().get();
            c->h = dist(cx, cy, fx, fy);
            c->f = g + c->h;
            // The scan stops at the first node whose f is not smaller, so a new node goes ahead of
            // equals and the newest of them is expanded first.
            size_t at = 0;
            while (at < open.size() && open[at]->f < c->f) ++at;
            open.insert(open.begin() + (long)at, c);
            if (n->children.size() < 8) n->children.push_back(c);
            if (best->h > c->h) best = c;
        }
    }
    // Indexed by 4 + dx + 3 * dy, the node's cell minus its parent's. A node one cell west of its
    // parent gives 4 - 1 = 3 and so step 7, east. The middle entry, for no movement, is not used
    // by neighbouring cells.
    static const uint8_t kStep[9] = {0, 1, 2, 7, 0, 3, 6, 5, 4};
    std::vector<uint8_t> route;
    // The loop stops at the target, the one node without a parent, so the target adds no step.
    for (PlainNode* node = result; node->parent; node = node->parent)
        route.push_back(
            kStep[4 + ((node->x >> 4) - (node->parent->x >> 4)) + 3 * ((node->y >> 4) - (node->parent->y >> 4))]);
    return route;
}

}   // namespace

TEST(AStar, RoutesAreThoseOfThePlainSortedListSearch)
{
    // A fixed seed repeats the same boards on every run. The order of the draws matters: moving
    // one changes the boards after it.
    datakit::Rng rng(99);
    for (int round = 0; round < 40; ++round) {
        // The last rounds are wide enough for long open lists.
        bool wide = round >= 34;
        int w = wide ? 80 + rng.Below(60) : 12 + rng.Below(30), h = wide ? 60 + rng.Below(40) : 10 + rng.Below(25);
        Grid g(w, h);
        // The share of walls runs from 5 to 34 percent, which gives both open boards and boards
        // with cut-off parts.
        int density = 5 + rng.Below(30);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (rng.Below(100) < density) g.Wall(x, y);
        int fw = 1 + rng.Below(2), fh = 1 + rng.Below(2);
        int fx = rng.Below(w), fy = rng.Below(h), tx = rng.Below(w), ty = rng.Below(h);
        // Both end cells are cleared, since FindPath refuses a target that stands on a wall.
        g.At(fx, fy) = 0;
        g.At(tx, ty) = 0;
        // Equal ends give an empty route with nothing to compare. The skip comes after this
        // round's draws, so later boards do not depend on it.
        if (fx == tx && fy == ty) continue;
        SCOPED_TRACE(round);
        uint8_t out[kRouteBytes];
        cPathFinder finder;
        ASSERT_EQ(finder.FindPath(fx * 16, fy * 16, tx * 16, ty * 16, fw, fh, out), 1);
        std::vector<uint8_t> plain = PlainRoute(fx * 16, fy * 16, tx * 16, ty * 16, fw, fh);
        std::vector<uint8_t> got;
        // The terminator is left out because the plain route has none.
        for (int i = 0; out[i] != 255; ++i) got.push_back(out[i]);
        EXPECT_EQ(got, plain);
    }
}
