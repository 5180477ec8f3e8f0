// A* route search over the CellGrid, run from the target back to the start.
#include "map/astar.h"
#include <cmath>
#include <cstring>
#include "map/RoleSlots.h"
#include "map/map.h"
#include "shell/memory.h"
#include "shell/misc.h"

namespace {

// The node pool: a free list that grows by one node whenever it runs dry.
PathNode* PoolFree = nullptr;
int PoolCount = 0;       // nodes in the free list
int PoolAllocated = 0;   // nodes allocated (the high-water mark)
bool PoolMade = false;

// Cell look-ups of the running search: the node of a cell is valid when its
// stamp is the search's own, so nothing is cleared between searches.
PathNode** CellNode = nullptr;
uint32_t* CellStamp = nullptr;
uint8_t* CellClosed = nullptr;
size_t CellCapacity = 0;
uint32_t SearchStamp = 0;

// Takes the head of the free list, or allocates a single node when the list is empty, so the
// caller gets null only if that allocation fails.
PathNode* TakeNode()
{
    PathNode* n = PoolFree;
    if (n) {
        PoolFree = n->list;
        --PoolCount;
    } else {
        n = (PathNode*)MEM_ALLOC(sizeof(PathNode));
        if (!n) return nullptr;
        ++PoolAllocated;
    }
    // A recycled node still holds the parent, children and costs of its last use. Zeroing it
    // matters because a null parent marks the end of the route and a null child slot counts as
    // free.
    std::memset(n, 0, sizeof *n);
    return n;
}

// The free list is linked through the same field as the open and closed lists, so a node given
// back must no longer be walked through either of them.
void GiveNode(PathNode* n)
{
    n->list = PoolFree;
    PoolFree = n;
    ++PoolCount;
}

bool PrepareCells(size_t cells)
{
    // The arrays only grow; a smaller map uses their front part. After a failed allocation the
    // capacity is 0, so the next call tries again from scratch.
    if (cells > CellCapacity) {
        MEM_FREE(CellNode);
        MEM_FREE(CellStamp);
        MEM_FREE(CellClosed);
        // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
        CellNode = (PathNode**)MEM_ALLOC_ZERO(sizeof(PathNode*) * cells);
        CellStamp = (uint32_t*)MEM_ALLOC_ZERO(sizeof(uint32_t) * cells);
        CellClosed = (uint8_t*)MEM_ALLOC_ZERO(cells);
        if (!CellNode || !CellStamp || !CellClosed) {
            MEM_FREE(CellNode);
            MEM_FREE(CellStamp);
            MEM_FREE(CellClosed);
            CellNode = nullptr;
            CellStamp = nullptr;
            CellClosed = nullptr;
            CellCapacity = 0;
            return false;
        }
        CellCapacity = cells;
        // The new arrays are zeroed, and the increment below makes the first stamp 1, so no cell
        // looks visited.
        SearchStamp = 0;
    }
    // Stamp 0 is kept for cells never visited. When the counter wraps, the old stamps are cleared,
    // since later searches would otherwise take them for their own.
    if (++SearchStamp == 0) {
        std::memset(CellStamp, 0, sizeof(uint32_t) * CellCapacity);
        SearchStamp = 1;
    }
    return true;
}

PathNode* NodeOfCell(int cell, bool* closed)
{
    if (CellStamp[cell] != SearchStamp) return nullptr;
    *closed = CellClosed[cell] != 0;
    return CellNode[cell];
}

void NoteCell(PathNode* n, bool closed)
{
    CellStamp[n->cell] = SearchStamp;
    CellNode[n->cell] = n;
    CellClosed[n->cell] = closed ? 1 : 0;
}

double Distance(int x1, int y1, int x2, int y2)
{
    double dx = (double)x1 - x2, dy = (double)y1 - y2;
    return std::sqrt(dx * dx + dy * dy);
}

// Expansion order and the blocked side of each direction.
constexpr int kDirX[8] = {-16, 0, 16, 16, 16, 0, -16, -16};
constexpr int kDirY[8] = {-16, -16, -16, 0, 16, 16, 16, 0};
constexpr int kDirSide[8] = {BLOCK_NW, BLOCK_N, BLOCK_NE, BLOCK_E, BLOCK_SE, BLOCK_S, BLOCK_SW, BLOCK_W};
// Step direction of a move from a node to its parent, at 4 + dx + 3 dy.
constexpr uint8_t kStepOfMove[9] = {0, 1, 2, 7, 0, 3, 6, 5, 4};

int CellIndex(int x, int y)
{
    // Negative pixels are refused before the shift, which would turn -5 into column -1. With a map
    // 100 cells wide, pixel (35, 20) is column 2, row 1, so cell 102.
    if (x < 0 || y < 0) return -1;
    int c = x >> 4, r = y >> 4;
    if (c >= gMap.width || r >= gMap.height) return -1;
    return r * gMap.width + c;
}

}   // namespace

void CreateNodePool()
{
    if (PoolMade) return;
    PoolMade = true;
    for (int i = 0; i < 8; ++i) {
        PathNode* n = (PathNode*)MEM_ALLOC_ZERO(sizeof(PathNode));
        // Stopping early does no harm, because TakeNode allocates on demand.
        if (!n) break;
        ++PoolAllocated;
        GiveNode(n);
    }
}

int FreeNodePool()
{
    while (PoolFree) {
        PathNode* n = PoolFree;
        PoolFree = n->list;
        MEM_FREE(n);
        --PoolCount;
        --PoolAllocated;
    }
    MEM_FREE(CellNode);
    MEM_FREE(CellStamp);
    MEM_FREE(CellClosed);
    CellNode = nullptr;
    CellStamp = nullptr;
    CellClosed = nullptr;
    CellCapacity = 0;
    PoolMade = false;
    // Each freed node lowered the count, so what remains is nodes still held by a finder: 10
    // allocated with 8 in the list leaves 2 and returns 0.
    int all = PoolAllocated == 0 ? 1 : 0;
    PoolCount = 0;
    PoolAllocated = 0;
    return all;
}

int NodePoolCount() { return PoolCount; }
int NodePoolHighWater() { return PoolAllocated; }

cPathFinder::cPathFinder()
{
    stack = (Stack*)MEM_ALLOC_ZERO(sizeof(Stack));
    runCapacity = 64;
    runs = (OpenRun*)MEM_ALLOC(sizeof(OpenRun) * (size_t)runCapacity);
    // Without this array FindPath returns 0 before it searches.
    if (!runs) runCapacity = 0;
}

cPathFinder::~cPathFinder()
{
    ReturnNodes();
    if (stack) MEM_FREE(stack->items);
    MEM_FREE(stack);
    MEM_FREE(runs);
}

// Walks the chain, which holds the nodes of a search whether open or closed. Result and best point
// into those nodes, so they are dropped here too.
void cPathFinder::ReturnNodes()
{
    PathNode* n = openHead.chain;
    while (n) {
        PathNode* next = n->chain;
        GiveNode(n);
        n = next;
    }
    openHead = PathNode{};
    closedHead = PathNode{};
    result = nullptr;
    best = nullptr;
    runBegin = runEnd = 0;
}

bool cPathFinder::Push(PathNode* n)
{
    if (!stack) return false;
    if (stack->count == stack->capacity) {
        int capacity = stack->capacity ? stack->capacity * 2 : 64;
        // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
        PathNode** items = (PathNode**)MEM_ALLOC(sizeof(PathNode*) * (size_t)capacity);
        // The old array is freed only after the new one exists, so a failed growth leaves the
        // stack as it was.
        if (!items) return false;
        if (stack->items) {
            // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
            std::memcpy(items, stack->items, sizeof(PathNode*) * (size_t)stack->count);
            MEM_FREE(stack->items);
        }
        stack->items = items;
        stack->capacity = capacity;
    }
    stack->items[stack->count++] = n;
    return true;
}

// Passes a lower cost of a closed node down to its children and theirs.
void cPathFinder::Propagate(PathNode* improved)
{
    if (!stack) return;
    stack->count = 0;
    PathNode* node = improved;
    for (;;) {
        for (PathNode* c : node->children) {
            if (!c) continue;
            double g = node->g + Distance(node->x, node->y, c->x, c->y);
            if (g < c->g) {
                c->g = g;
                c->f = g + c->h;
                c->parent = node;
                Push(c);
            }
        }
        if (stack->count == 0) break;
        node = stack->items[--stack->count];
    }
}

// Handles one neighbour of n: a cell outside the map is ignored, a cell already seen is
// re-parented if the way through n is cheaper, and a new cell gets a node in the open list.
void cPathFinder::LinkChild(PathNode* n, int cx, int cy, int direction)
{
    int cell = CellIndex(cx, cy);
    if (cell < 0) return;
    double g = n->g + Distance(n->x, n->y, cx, cy);
    // Eight slots are enough, since a node is expanded once and tries each direction at most once.
    auto addChild = [n](PathNode* c) {
        for (PathNode*& slot : n->children)
            if (!slot) {
                slot = c;
                return;
            }
    };
    bool closed = false;
    if (PathNode* old = NodeOfCell(cell, &closed)) {
        addChild(old);
        if (best->h > old->h) best = old;
        // On equal cost the earlier parent stays. An open node keeps its place in the list
        // although its f drops, which is why maxF of a run is only an upper bound.
        if (g < old->g) {
            old->parent = n;
            old->g = g;
            old->f = g + old->h;
            old->direction = direction;
            // Only a closed node has been expanded and so can have children whose costs were built
            // on the old g.
            if (closed) Propagate(old);
        }
        return;
    }
    PathNode* c = TakeNode();
    if (!c) return;
    ++nodesUsed;
    c->x = cx;
    c->y = cy;
    c->cell = cell;
    c->direction = direction;
    c->parent = n;
    c->g = g;
    c->h = Distance(cx, cy, startX, startY);
    c->f = g + c->h;
    c->chain = openHead.chain;
    openHead.chain = c;
    InsertOpen(c);
    NoteCell(c, false);
    addChild(c);
    if (best->h > c->h) best = c;
}

// Ensures a free slot after the last run, first by reusing the slots of emptied runs at the front,
// then by doubling the array. Run indices and references taken before the call may be stale
// afterwards.
bool cPathFinder::RoomForRun()
{
    if (runEnd < runCapacity) return true;
    if (runBegin > 0) {
        std::memmove(runs, runs + runBegin, sizeof(OpenRun) * (size_t)(runEnd - runBegin));
        runEnd -= runBegin;
        runBegin = 0;
        return true;
    }
    int capacity = runCapacity ? runCapacity * 2 : 64;
    OpenRun* grown = (OpenRun*)MEM_ALLOC(sizeof(OpenRun) * (size_t)capacity);
    if (!grown) return false;
    if (runs) {
        std::memcpy(grown, runs, sizeof(OpenRun) * (size_t)runEnd);
        MEM_FREE(runs);
    }
    runs = grown;
    runCapacity = capacity;
    return true;
}

void cPathFinder::SplitRun(int r)
{
    constexpr int kHalf = 32;
    // Making room may move the runs down.
    int offset = r - runBegin;
    // If there is no room the run simply stays longer than 64; the list itself is untouched.
    if (!RoomForRun()) return;
    r = runBegin + offset;
    OpenRun& run = runs[r];
    PathNode* tail = run.first;
    // Nodes whose f was lowered in place can break the order inside a run, so the largest f is
    // found by scanning each half rather than read from its last node. A run of 65 becomes 32 and
    // 33.
    double maxF = tail->f;
    for (int k = 1; k < kHalf; ++k) {
        tail = tail->list;
        if (tail->f > maxF) maxF = tail->f;
    }
    OpenRun second{tail->list, run.last, run.count - kHalf, 0};
    second.maxF = second.first->f;
    for (PathNode* n = second.first; n != second.last; n = n->list)
        if (n->list->f > second.maxF) second.maxF = n->list->f;
    run.last = tail;
    run.count = kHalf;
    run.maxF = maxF;
    std::memmove(runs + r + 2, runs + r + 1, sizeof(OpenRun) * (size_t)(runEnd - r - 1));
    runs[r + 1] = second;
    ++runEnd;
}

// Ahead of every node of an equal or greater f, as a scan from the head finds it.
void cPathFinder::InsertOpen(PathNode* c)
{
    for (int r = runBegin; r < runEnd; ++r) {
        OpenRun& run = runs[r];
        // Nothing in this run reaches the new f, so the whole run is passed without touching its
        // nodes.
        if (run.maxF < c->f) continue;
        PathNode* prev = r == runBegin ? &openHead : runs[r - 1].last;
        PathNode* at = run.first;
        double seen = -1.0;
        int k = 0;
        for (; k < run.count && at->f < c->f; ++k) {
            if (at->f > seen) seen = at->f;
            prev = at;
            at = at->list;
        }
        // All nodes were smaller although the bound said otherwise. With f values 40 and 44 under
        // a bound of 60, inserting 50 ends here and tightens the bound to 44, so the next such
        // insertion skips the run.
        if (k == run.count) {
            run.maxF = seen;   // lowered f values made the bound loose
            continue;
        }
        prev->list = c;
        c->list = at;
        // The preceding run keeps its last node, which now links to c as the new first node of
        // this run.
        if (k == 0) run.first = c;
        ++run.count;
        if (c->f > run.maxF) run.maxF = c->f;
        if (run.count > 64) SplitRun(r);
        return;
    }
    // Behind every node: the end of the last run, or a first run.
    if (runEnd > runBegin) {
        OpenRun& last = runs[runEnd - 1];
        last.last->list = c;
        c->list = nullptr;
        last.last = c;
        ++last.count;
        if (c->f > last.maxF) last.maxF = c->f;
        if (last.count > 64) SplitRun(runEnd - 1);
        return;
    }
    // The list is empty here: moving the runs down always makes room.
    if (!RoomForRun()) return;
    runs[runEnd++] = OpenRun{c, c, 1, c->f};
    c->list = nullptr;
    openHead.list = c;
}

PathNode* cPathFinder::PopOpen()
{
    PathNode* n = openHead.list;
    if (!n) return nullptr;
    openHead.list = n->list;
    if (runEnd > runBegin && runs[runBegin].first == n) {
        OpenRun& run = runs[runBegin];
        run.first = n->list;
        // An emptied run is dropped by moving the start index; RoomForRun reclaims the slot later.
        if (--run.count == 0) ++runBegin;
    }
    return n;
}

// A set side bit for the footprint at this cell rules out that direction. Map edges are caught
// separately, by CellIndex in LinkChild.
void cPathFinder::Expand(PathNode* n)
{
    int column = n->x >> 4, row = n->y >> 4;
    int b = TestFootprintBlockAt(column, row, footprintWidth, footprintHeight, blockMask);
    for (int d = 0; d < 8; ++d) blocked[d] = (b & kDirSide[d]) ? 1 : 0;
    for (int d = 0; d < 8; ++d)
        if (!blocked[d]) LinkChild(n, n->x + kDirX[d], n->y + kDirY[d], d);
}

bool cPathFinder::Search(int toX, int toY)
{
    openHead = PathNode{};
    closedHead = PathNode{};
    // The root is the target cell. Its parent stays null, which ends the route loop in FindPath.
    PathNode* first = TakeNode();
    if (!first) return false;
    ++nodesUsed;
    first->x = toX;
    first->y = toY;
    first->cell = CellIndex(toX, toY);
    first->g = 0;
    first->h = Distance(toX, toY, startX, startY);
    first->f = first->h;
    openHead.chain = first;
    runBegin = runEnd = 0;
    InsertOpen(first);
    NoteCell(first, false);
    best = first;
    for (;;) {
        PathNode* n = PopOpen();
        if (!n) {
            DebugLog("aStar ,Path find fail");
            // The open list ran out before the start was reached, so the node nearest to it by
            // straight line is used. The route then begins at that node's cell, not at the start.
            result = best;
            return true;
        }
        // The link field is reused for the closed list, which works because PopOpen has already
        // moved the open head on.
        n->list = closedHead.list;
        closedHead.list = n;
        NoteCell(n, true);
        // Cells are compared, not pixels, because nodes keep the target's offset within a cell.
        // From target x 40 the nodes lie at 24 and 8, and 8 shares column 0 with a start at x 5.
        if (n->cell == startCell) {
            result = n;
            return true;
        }
        Expand(n);
    }
}

int cPathFinder::FindPath(int fromX, int fromY, int toX, int toY, int width, int height, uint8_t* out, size_t outSize)
{
    if (!out || outSize == 0) return 0;
    // Written first, so that the failing returns below leave an empty route.
    out[0] = 255;
    footprintWidth = width < 1 ? 1 : width > 6 ? 6 : width;
    footprintHeight = height < 1 ? 1 : height > 6 ? 6 : height;
    nodesUsed = 0;
    // Identical positions succeed with an empty route, while different pixels in one cell return 0
    // further down.
    if (fromX == toX && fromY == toY) return 1;
    ReturnNodes();
    int target = CellIndex(toX, toY);
    startCell = CellIndex(fromX, fromY);
    startX = fromX;
    startY = fromY;
    // Outside the grid counts as blocked: the search never indexes past it.
    if (!gMap.CellGrid || target < 0 || startCell < 0 || (gMap.CellGrid[target] & blockMask) || startCell == target) {
        found = 0;
        return 0;
    }
    if (!runs || !PrepareCells((size_t)gMap.width * (size_t)gMap.height) || !Search(toX, toY) || !result) {
        found = 0;
        ReturnNodes();
        return 0;
    }
    size_t n = 0;
    // One byte is kept back for the end mark, so a route too long for the buffer is cut off but
    // still terminated.
    for (PathNode* node = result; node->parent && n + 1 < outSize; node = node->parent) {
        // The difference is node minus parent. Walking one column right gives dx -1, dy 0, index 3
        // and step byte 7, the same number as the expansion direction that led from the parent to
        // this node.
        int dx = (node->x >> 4) - (node->parent->x >> 4);
        int dy = (node->y >> 4) - (node->parent->y >> 4);
        out[n++] = kStepOfMove[4 + dx + 3 * dy];
    }
    out[n] = 255;
    found = 1;
    // The nodes go back only now, since the loop above still reads their parents.
    ReturnNodes();
    return 1;
}
