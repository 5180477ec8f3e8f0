// Lists of integer points along simple curves for the GE engine and the fight
// menus (straight lines, evenly spaced points, ellipse arcs), a lightning-like
// jagged path drawn through a per-point callback, and a pooled particle system.
//
// The generators return a RecordList of PathPoint records owned by the caller
// (delete it: nodes and records are freed), or, given a callback, call it per
// point and return null.
#pragma once
#include <cstdint>
#include "ge/SGData.h"

struct PathPoint {
    int32_t x, y;
};

using PointCallback = void (*)(int i, int x, int y);

// Spare point nodes; created by the first AcquirePoint, never freed.
extern RecordList* PointPool;
// Keep every (PointSpacing + 1)-th step of LinePoints after the first; 0 keeps all.
extern int PointSpacing;

// The pixel steps from (x0, y0) to (x1, y1), the start left out; null for equal
// points, a callback, or a line of more than 65534 steps.
RecordList* LinePoints(int x0, int y0, int x1, int y1, PointCallback callback);
// n points from (x0, y0) to exactly (x1, y1), stepped in single precision; null for n < 2.
RecordList* InterpolatePoints(int x0, int y0, int x1, int y1, int n, PointCallback callback);
// n points on the ellipse from angle 0 in steps of |a0 - a1| / n degrees; null when a0 = a1.
RecordList* ArcPoints(int cx, int cy, int rx, int ry, int a0, int a1, int n, PointCallback callback);
RecordNode* AcquirePoint();
void ReleasePoint(RecordNode* node);

// A jagged path between two points that re-randomises itself every period + 1
// ticks; drawn through a callback (point index, layer, x, y) with side layers.
using BoltCallback = void (*)(int i, int layer, int x, int y);

class BoltPath {
public:
    RecordList* path;          // the straight path, thinned by spacing
    RecordList* jagged;        // the path drawn
    RecordList* leftOffsets;   // entry i: side offset of size i + 1
    RecordList* rightOffsets;
    int spacing;
    int x0, y0, x1, y1;
    int jaggedness;
    int period;
    int tickCount;
    int lifetime;   // draws left; -1 counts down without end
    int thickness;
    BoltCallback drawCallback;

    BoltPath();
    ~BoltPath();
    BoltPath(const BoltPath&) = delete;
    BoltPath& operator=(const BoltPath&) = delete;

    void Clear();
    void Reset(int all);
    void Build();
    void Set(int ax, int ay, int bx, int by, int jag, int per, int thick);
    void Reshape(int jag, int per, int thick);
    void Tick();
    void SetCallback(BoltCallback callback) { drawCallback = callback; }
    void Draw();
    void SetLifetime(int n) { lifetime = n; }
    int GetLifetime() const { return lifetime; }
};

struct ParticlePixel {
    uint32_t column, row, value;
    uint32_t index;   // the particle's place in the live list, refreshed every step
};

struct Particle {
    uint32_t index;   // emission number
    uint32_t reserved;
    uint32_t lifetime;
    uint32_t remaining;
    float x, y, z;
    float speed;
    float vx, vy, vz;
    uint32_t updateFlag;
    int32_t targetX, targetY, targetZ;
    RecordNode* pixel;   // ParticlePixel node, or null
};

// An image whose pixels the particles carry. pixels and the record come from
// MemAlloc and belong to the emitter once handed over.
struct PixelSource {
    uint16_t* pixels;
    uint32_t width;    // pixels per row
    uint32_t height;   // rows: bounds the pixel walk
    uint32_t reserved;
    uint32_t key;        // pixels equal to it are skipped
    uint32_t cursor;     // next pixel index
    RecordList* spare;   // spare ParticlePixel nodes
};

struct EmitterConfig {
    uint32_t total, perStep, emitted, dead;
};

using ParticleInit = void (*)(EmitterConfig* config, Particle* particle);
using ParticleFunc = void (*)(Particle* particle);

void EaseByRemaining(Particle* particle);
void EaseByAge(Particle* particle);

class ParticleEmitter {
public:
    RecordList* live;
    RecordList* spare;
    RecordList* modifiers;   // functions in the aux pointers, not owned
    PixelSource* pixelSource;
    int running;
    int refill;
    EmitterConfig* config;
    ParticleInit initCallback;
    ParticleFunc update;
    ParticleFunc visitCallback;

    ParticleEmitter();
    ~ParticleEmitter();
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    void Reset();
    void Clear();
    void SetPixelSource(PixelSource* source);
    void SetTotal(int n) { config->total = (uint32_t)n; }
    void SetPerStep(int n) { config->perStep = (uint32_t)n; }
    void SetRefill(int flag) { refill = flag; }
    void SetInitCallback(ParticleInit f) { initCallback = f; }
    void SetUpdate(ParticleFunc f) { update = f; }
    void SetVisitCallback(ParticleFunc f) { visitCallback = f; }
    void AddModifier(ParticleFunc f);
    void RemoveModifier(ParticleFunc f);
    RecordNode* Acquire();
    RecordNode* NewDefault();
    void Emit(RecordNode* node);
    void Kill(int i);
    void Step();
    int Count() { return live ? (int)live->Count() : 0; }
    Particle* At(int i);
    int IsDone() { return config->dead >= config->total ? 1 : 0; }
    void ForEach();

private:
    void GiveBackPixel(Particle* p);
};
