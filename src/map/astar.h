// Route search over the cells of the current map: A* from the target back to
// the start, so that following the parents from the start leads to the target.
// A route is one step direction byte per cell, ended by 255.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kDefaultPathBlockMask = 0x40800000;
constexpr int kRouteBytes = 512;   // a walk record's direction bytes, end mark included

struct PathNode {
    int x, y;        // pixels, a multiple of 16 away from the target
    int cell;        // (y >> 4) x map width + (x >> 4)
    int direction;   // expansion direction from the parent (0..7 as in blocked[])
    double f, h, g;
    PathNode* chain;   // every node of the search
    PathNode* parent;
    PathNode* list;   // link in the open or the closed list
    PathNode* children[8];
};

class cPathFinder {
public:
    cPathFinder();
    ~cPathFinder();
    void SetBlockMask(uint32_t mask) { blockMask = mask; }
    // Positions in pixels; writes at most outSize - 1 step bytes and the end
    // mark into out. 1 with a route (also the fallback towards an unreachable
    // start), 0 when the target is blocked or start and target share a cell.
    int FindPath(int fromX, int fromY, int toX, int toY, int width, int height, uint8_t* out,
                 size_t outSize = kRouteBytes);

    int found = 0;
    int footprintWidth = 1, footprintHeight = 1;
    uint32_t blockMask = kDefaultPathBlockMask;
    int blocked[8] = {};   // north-west, north, north-east, east, south-east, south, south-west, west
    int nodesUsed = 0;     // nodes of the last search (benchmarks)

private:
    struct Stack {
        PathNode** items;
        int count, capacity;
    };
    // The open list in runs of nodes, each with a bound on its f values, so
    // an insertion passes over whole runs below its f; the list and its order
    // are those of the plain scan.
    struct OpenRun {
        PathNode* first;
        PathNode* last;
        int count;
        double maxF;   // never below the f of a node of the run
    };
    OpenRun* runs = nullptr;
    int runBegin = 0, runEnd = 0, runCapacity = 0;
    void InsertOpen(PathNode* c);
    PathNode* PopOpen();
    bool RoomForRun();
    void SplitRun(int r);
    PathNode openHead{}, closedHead{};
    PathNode* result = nullptr;
    PathNode* best = nullptr;
    Stack* stack = nullptr;
    int startX = 0, startY = 0, startCell = 0;

    bool Search(int toX, int toY);
    void Expand(PathNode* n);
    void LinkChild(PathNode* n, int cx, int cy, int direction);
    void Propagate(PathNode* improved);
    bool Push(PathNode* n);
    void ReturnNodes();
};

// The node pool: created at game initialisation, freed at release.
void CreateNodePool();
// 1 when every node taken had been given back.
int FreeNodePool();
int NodePoolCount();       // nodes in the pool now
int NodePoolHighWater();   // nodes ever allocated
