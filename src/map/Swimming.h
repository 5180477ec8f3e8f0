// The swimming mini-game: the hero swims up from the deep to the surface
// against a drifting current, dodging obstacles, while the air runs out.
#pragma once
#include <cstdint>
#include "graphics/myact.h"

struct SwimEntity {
    int32_t x, y;   // y grows downward; the surface is y 0
    int32_t vx, vy;
    ActRecord* act;
};

constexpr uint32_t SWIM_FINISHING = 0x40000000u;
constexpr uint32_t SWIM_ENDED = 0x10000000u;
constexpr int kSwimObstacles = 8;
constexpr int kSwimInactive = -1024;
constexpr int kSwimFloat = -1024;   // vertical input of a held up button

struct SwimGame {
    int32_t startParameter;
    int32_t unused;
    int32_t currentX, currentY;   // eighths of a pixel per frame
    int32_t driftX, driftY;
    int32_t air;                        // 0..100
    int32_t kinds[kSwimObstacles][2];   // act, qq
    int32_t finishCountdown;
    uint32_t flags;
    SwimEntity* player;
    SwimEntity* companions[2];
    SwimEntity* obstacles[kSwimObstacles];
};

extern SwimGame* SwimState;   // null while no game runs
extern int SwimDepth;
extern int SwimCameraY;

int StartSwimming(int parameter, int backgroundAct, int backgroundQq, int playerAct, int playerQq, int companionAct,
                  int companionQq, int air);
int SetSwimObstacle(int i, int act, int qq);
// One frame; 0 when no game runs, 1 once the game has ended and been released.
int StepSwimming();
void ReleaseSwimming();
// The game and the background act kept between games (at release).
void FreeSwimming();
