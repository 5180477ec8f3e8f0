// Point lists, the jagged bolt path and the particle emitter.
#include "graphics/SGLine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/SGRleSys.h"
#include "shell/memory.h"

// Produces points along lines, arcs and jagged bolts, and moves short-lived particles step by
// step. Points sit in record nodes drawn from PointPool, which ReleasePoint refills, or go
// straight to a callback without a list. BoltPath builds a centre line and two perpendicular
// offset lists, bends the line into a jagged one and hands pixels to its draw callback.
// ParticleEmitter circulates nodes between a live and a spare list, with Step emitting, moving and
// retiring them. PointSpacing is a global read by LinePoints, so it has to be 0 except around a
// call that wants gaps.
RecordList* PointPool = nullptr;
int PointSpacing = 0;

namespace {

constexpr int64_t kMaxLineSteps = 65534;

PathPoint* PointOf(RecordNode* n)
{
    return (n && n->record && n->size >= sizeof(PathPoint)) ? static_cast<PathPoint*>(n->record) : nullptr;
}

// Appends a point node to list, or hands the point to the callback.
void EmitPoint(RecordList* list, PointCallback callback, int i, int x, int y)
{
    if (callback) {
        callback(i, x, y);
        return;
    }
    RecordNode* n = AcquirePoint();
    if (PathPoint* p = PointOf(n)) {
        p->x = x;
        p->y = y;
        list->Insert(n, RECORD_LAST);
    } else {
        RecordList::FreeNode(n, true);
    }
}

bool ListHasPoint(RecordList* list, int x, int y)
{
    for (uint32_t i = 0; i < list->Count(); ++i) {
        PathPoint* p = PointOf(list->At(i));
        if (p && p->x == x && p->y == y) return true;
    }
    return false;
}

// Gives every node of list back to the point pool and deletes the list.
void ReleaseList(RecordList* list)
{
    if (!list) return;
    while (RecordNode* n = list->DetachAt(0)) ReleasePoint(n);
    delete list;
}

// A missing list or entry yields a zero offset, so callers can index past the end of a short
// offset list and simply stay on the centre line.
PathPoint OffsetAt(RecordList* list, uint32_t index)
{
    PathPoint* p = list ? PointOf(list->At(index)) : nullptr;
    return p ? *p : PathPoint{0, 0};
}

}   // namespace

// Creates the pool on first use and takes from the end where ReleasePoint puts nodes back, so the
// latest returned node is reused first. The caller fills in the coordinates and owns the node.
RecordNode* AcquirePoint()
{
    if (!PointPool) PointPool = new RecordList();
    if (PointPool->Count() > 0) return PointPool->DetachAt(RECORD_LAST);
    return RecordList::NewNode(sizeof(PathPoint));
}

// The node must already be detached, because its links are overwritten here. Its record is zeroed
// before pooling; with no pool yet, the node is freed instead.
void ReleasePoint(RecordNode* node)
{
    if (!node) return;
    if (PointPool) {
        if (node->record) std::memset(node->record, 0, node->size);
        node->lower = node->higher = nullptr;
        PointPool->Insert(node, RECORD_LAST);
    } else {
        RecordList::FreeNode(node, true);
    }
}

// Steps along the longer axis once per pass and lets an error sum decide when the shorter axis
// follows. The start point is not emitted, the end point is: (0,0) to (3,1) gives (1,0), (2,0),
// (3,1). With a callback the result is null even on success.
RecordList* LinePoints(int x0, int y0, int x1, int y1, PointCallback callback)
{
    const int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int64_t n = adx > ady ? adx : ady;
    if (n == 0 || n > kMaxLineSteps) return nullptr;
    RecordList* list = callback ? nullptr : new RecordList();
    const int sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    int64_t ex = 0, ey = 0;
    int x = x0, y = y0, k = 0, s = 0;
    const int spacing = PointSpacing;
    for (int64_t j = 0; j <= n; ++j) {
        ex += adx;
        ey += ady;
        bool moved = false;
        // On the first pass neither sum can exceed n, so nothing moves; that is what leaves the
        // start point out. From then on the longer axis moves on every pass.
        if (ex > n) {
            ex -= n;
            x += sx;
            moved = true;
        }
        if (ey > n) {
            ey -= n;
            y += sy;
            moved = true;
        }
        bool kept = true;
        // The first point is kept, then spacing points are dropped between kept ones: spacing 2
        // keeps steps 1, 4, 7, 10. The end point may therefore be dropped.
        if (spacing > 0 && k > 0) {
            if (s >= spacing) {
                s = 0;
            } else {
                ++s;
                kept = false;
            }
        }
        if (moved && kept) {
            EmitPoint(list, callback, k, x, y);
            ++k;
        }
    }
    if (list && list->Count() == 0) {
        delete list;
        list = nullptr;
    }
    return list;
}

// Gives exactly n points with both ends included; fewer than 2 would make the divisor n - 1 zero
// or negative. Coordinates are truncated: 0 to 10 with n = 5 gives 0, 2, 5, 7, 10.
RecordList* InterpolatePoints(int x0, int y0, int x1, int y1, int n, PointCallback callback)
{
    if (n < 2) return nullptr;
    RecordList* list = callback ? nullptr : new RecordList();
    const float stepX = (float)(x1 - x0) / (float)(n - 1);
    const float stepY = (float)(y1 - y0) / (float)(n - 1);
    float fx = (float)x0, fy = (float)y0;
    for (int i = 0; i < n; ++i) {
        // Sets the end exactly, since the repeatedly added steps carry rounding error.
        if (i == n - 1) {
            fx = (float)x1;
            fy = (float)y1;
        }
        EmitPoint(list, callback, i, (int)fx, (int)fy);
        fx += stepX;
        fy += stepY;
    }
    return list;
}

RecordList* ArcPoints(int cx, int cy, int rx, int ry, int a0, int a1, int n, PointCallback callback)
{
    if (a0 == a1) return nullptr;
    RecordList* list = callback ? nullptr : new RecordList();
    if (n <= 0) return list;
    const int64_t span = a0 > a1 ? (int64_t)a0 - a1 : (int64_t)a1 - a0;
    // The steps stop one short of the full span: 360 degrees with n = 4 visits 0, 90, 180 and 270,
    // so a full circle does not repeat its first point.
    const float step = (float)span / (float)n;
    // Sub-degree steps would repeat pixels; only then are repeats left out.
    const bool dropRepeats = list && n > span;
    float t = 0.0f;
    for (int i = 0; i < n; ++i) {
        const double rad = (double)t * 3.141592654 / 180.0;
        const int x = (int)(cx + rx * std::cos(rad));
        // Sine is subtracted because y grows downwards, so positive angles go up.
        const int y = (int)(cy - ry * std::sin(rad));
        if (!(dropRepeats && ListHasPoint(list, x, y))) EmitPoint(list, callback, i, x, y);
        t += step;
    }
    return list;
}

// --- BoltPath ---------------------------------------------------------------------------

BoltPath::BoltPath()
    : path(nullptr), jagged(nullptr), leftOffsets(nullptr), rightOffsets(nullptr), spacing(0), x0(0), y0(0), x1(0),
      y1(0), jaggedness(0), period(0), tickCount(0), lifetime(-1), thickness(0), drawCallback(nullptr)
{}

BoltPath::~BoltPath() { Reset(1); }

// A non-zero argument drops all four lists, which makes the next Build start from the end points.
// Zero keeps the centre line and offsets and returns only the jagged nodes to the pool, enough for
// a new random shape.
void BoltPath::Reset(int all)
{
    tickCount = 0;
    spacing = 0;
    if (all) {
        delete path;
        delete jagged;
        delete leftOffsets;
        delete rightOffsets;
        path = jagged = leftOffsets = rightOffsets = nullptr;
    } else if (jagged) {
        while (RecordNode* n = jagged->DetachAt(0)) ReleasePoint(n);
    }
}

void BoltPath::Clear()
{
    Reset(1);
    spacing = x0 = y0 = x1 = y1 = 0;
    jaggedness = period = tickCount = thickness = 0;
    drawCallback = nullptr;
}

// Builds only what is absent: the straight geometry when path is null, then the jagged line when
// it is empty. Callers must Reset first to get anything new.
void BoltPath::Build()
{
    if (!path) {
        Reset(1);
        const double dx = (double)x1 - x0, dy = (double)y1 - y0;
        spacing = jaggedness != 0 ? (int)(std::sqrt(dx * dx + dy * dy) / 10) : 0;
        // Set only for the centre line and cleared straight after, since the offset lists and
        // jagged segments need every pixel. A level bolt of length 100 gets spacing 10 and keeps x
        // offsets 1, 12, 23 up to 100.
        PointSpacing = spacing;
        path = LinePoints(x0, y0, x1, y1, nullptr);
        PointSpacing = 0;
        // The direction (dx, dy) turned by a quarter: (-dy, dx) here and (dy, -dx) below. Entry 0
        // is already one pixel off the centre; for a bolt along +x, left entries run (0,1), (0,2)
        // and right ones (0,-1), (0,-2).
        leftOffsets = LinePoints(0, 0, y0 - y1, x1 - x0, nullptr);
        rightOffsets = LinePoints(0, 0, y1 - y0, x0 - x1, nullptr);
    }
    // Coinciding end points: no path and no offsets.
    if (!path || !leftOffsets || !rightOffsets) return;
    if (jagged && jagged->Count() > 0) return;
    const int J = jaggedness;
    if (J <= 0) return;
    if (!jagged) jagged = new RecordList();
    int a = 0, d = 0;
    const uint32_t count = path->Count();
    for (uint32_t i = 0; i < count; ++i) {
        int r = J - RandomBelow(2u * (unsigned)J);
        // Only the sign of r matters, choosing the side. d is right choices minus left ones; once
        // it reaches 4 or -4 the other side is forced, so the bolt cannot drift one way for long.
        if (std::abs(d) > 3) r = d < 0 ? 1 : -1;
        PathPoint off;
        if (r < 0) {
            a -= RandomBelow((unsigned)J);
            if (std::abs(a) > 2 * J) a = 2 * J;
            // The magnitude of a, at most 2J, picks how far out the point goes; the side comes
            // from r, not from the sign of a.
            off = OffsetAt(leftOffsets, (uint32_t)std::abs(a));
            --d;
        } else {
            a += RandomBelow((unsigned)J);
            if (std::abs(a) > 2 * J) a = 2 * J;
            off = OffsetAt(rightOffsets, (uint32_t)std::abs(a));
            ++d;
        }
        PathPoint* p = PointOf(path->At(i));
        if (!p) continue;
        const PathPoint here = *p;
        if (i == 0) {
            EmitPoint(jagged, nullptr, 0, here.x, here.y);
            continue;
        }
        PathPoint target = here;
        // The last point is not displaced, so the bolt still finishes on the centre line.
        if (i != count - 1) {
            target.x += off.x;
            target.y += off.y;
        }
        PathPoint* last = PointOf(jagged->At(RECORD_LAST));
        if (!last) continue;
        // LinePoints leaves out its start point, so joining segments does not double the pixel at
        // the joint. A target equal to the last point gives null and is skipped.
        RecordList* segment = LinePoints(last->x, last->y, target.x, target.y, nullptr);
        if (!segment) continue;
        // Nodes are moved to jagged, not copied. If the centre point is already in jagged the
        // segment is dropped, and ReleaseList returns its nodes to the pool.
        if (!ListHasPoint(jagged, here.x, here.y))
            while (RecordNode* n = segment->DetachAt(0)) jagged->Insert(n, RECORD_LAST);
        ReleaseList(segment);
    }
}

void BoltPath::Set(int ax, int ay, int bx, int by, int jag, int per, int thick)
{
    x0 = ax;
    y0 = ay;
    x1 = bx;
    y1 = by;
    jaggedness = jag;
    period = per;
    thickness = thick;
    Reset(1);
    Build();
}

// Keeps the end points and the straight path; use Set to move the bolt.
void BoltPath::Reshape(int jag, int per, int thick)
{
    jaggedness = jag;
    period = per;
    thickness = thick;
    Reset(0);
    Build();
}

// With period 3 every third call rebuilds, as Reset(0) also zeroes tickCount. With period 0 the
// count is pulled back to 0 and each call rebuilds; a negative period never does.
void BoltPath::Tick()
{
    ++tickCount;
    if (tickCount > period) tickCount = 0;
    if (tickCount == period) {
        Reset(0);
        Build();
    }
}

// Calls back once with 0 for the centre, then twice for each j, left and right, with j + 1:
// thickness 3 makes 7 calls per point. A lifetime of 0 draws nothing, and the initial -1 counts
// away from 0.
void BoltPath::Draw()
{
    if (!drawCallback || lifetime == 0) return;
    RecordList* list = jagged ? jagged : path;
    if (!list || !leftOffsets || !rightOffsets) return;
    const int W = thickness;
    for (uint32_t i = 0; i < list->Count(); ++i) {
        PathPoint* p = PointOf(list->At(i));
        if (!p) continue;
        const PathPoint pt = *p;
        drawCallback((int)i, 0, pt.x, pt.y);
        for (int j = 0; j < W; ++j) {
            int idx = j;
            // On bolts thicker than 4 the three outermost offsets are sometimes replaced by random
            // ones, which frays the edge.
            if (W > 4 && j >= W - 3 && RandomBelow(10) > 6) idx = RandomBelow((unsigned)(j + 10));
            const PathPoint l = OffsetAt(leftOffsets, (uint32_t)idx), r = OffsetAt(rightOffsets, (uint32_t)idx);
            drawCallback((int)i, j + 1, pt.x + l.x, pt.y + l.y);
            drawCallback((int)i, j + 1, pt.x + r.x, pt.y + r.y);
        }
    }
    --lifetime;
}

// --- ParticleEmitter ----------------------------------------------------------------------

namespace {

Particle* ParticleOf(RecordNode* n)
{
    return (n && n->record && n->size >= sizeof(Particle)) ? static_cast<Particle*>(n->record) : nullptr;
}

// The emitter owns its source. The struct and its pixels go back through MEM_FREE and only the
// spare list through delete, so a source has to be allocated to match.
void FreeSource(PixelSource* s)
{
    if (!s) return;
    if (s->pixels) MEM_FREE(s->pixels);
    delete s->spare;
    MEM_FREE(s);
}

}   // namespace

// Covers an equal share of what is left, so at remaining 1 it lands on the target: 100 units in 4
// steps gives 25, 50, 75, 100. Deviations added by velocity are absorbed on the way.
void EaseByRemaining(Particle* p)
{
    if (!p || p->remaining == 0) return;
    const float r = (float)p->remaining;
    p->x += ((float)p->targetX - p->x) / r;
    p->y += ((float)p->targetY - p->y) / r;
    p->z += ((float)p->targetZ - p->z) / r;
}

// Takes the fraction age / lifetime of the distance left, with age running from 1 to lifetime.
// From 0 to 100 with lifetime 4 the positions are 25, 62.5, 90.625 and 100.
void EaseByAge(Particle* p)
{
    if (!p || p->lifetime == 0) return;
    const float life = (float)p->lifetime;
    const float age = (float)p->lifetime - (float)p->remaining + 1.0f;
    p->x += ((float)p->targetX - p->x) / life * age;
    p->y += ((float)p->targetY - p->y) / life * age;
    p->z += ((float)p->targetZ - p->z) / life * age;
}

ParticleEmitter::ParticleEmitter()
    : live(nullptr), spare(nullptr), modifiers(nullptr), pixelSource(nullptr), running(0), refill(1), config(nullptr),
      initCallback(nullptr), update(nullptr), visitCallback(nullptr)
{
    config = static_cast<EmitterConfig*>(MemAllocZero(sizeof(EmitterConfig), 0, "SGLine", __LINE__));
    Reset();
}

ParticleEmitter::~ParticleEmitter()
{
    // Freed and nulled before Clear, so that GiveBackPixel frees the attached nodes instead of
    // inserting them into a spare list that is gone.
    FreeSource(pixelSource);
    pixelSource = nullptr;
    Clear();
    delete live;
    delete spare;
    live = spare = nullptr;
    if (modifiers) {
        // The aux pointers are function addresses, not allocated memory, so they must not be freed
        // with the nodes.
        modifiers->ClearKeepAux();
        delete modifiers;
        modifiers = nullptr;
    }
    if (config) MemFree(config, "SGLine", __LINE__);
    config = nullptr;
}

// Before the first Step, or after Clear, this also zeroes total and perStep, so set those
// afterwards. While running it restarts only the counters.
void ParticleEmitter::Reset()
{
    if (!running) {
        config->total = 0;
        config->perStep = 0;
        if (!live) live = new RecordList();
        if (!spare) spare = new RecordList();
    }
    config->emitted = 0;
    config->dead = 0;
}

void ParticleEmitter::GiveBackPixel(Particle* p)
{
    if (!p || !p->pixel) return;
    if (pixelSource && pixelSource->spare) pixelSource->spare->Insert(p->pixel, RECORD_LAST);
    else RecordList::FreeNode(p->pixel, true);
    p->pixel = nullptr;
}

void ParticleEmitter::Clear()
{
    // Pixel nodes hang off the particle records, so they are handed back before the lists that
    // lead to them are emptied.
    if (live)
        for (uint32_t i = 0; i < live->Count(); ++i) GiveBackPixel(ParticleOf(live->At(i)));
    if (spare)
        for (uint32_t i = 0; i < spare->Count(); ++i) GiveBackPixel(ParticleOf(spare->At(i)));
    if (live) live->Clear();
    if (spare) spare->Clear();
    running = 0;
    config->emitted = 0;
    config->dead = 0;
}

void ParticleEmitter::SetPixelSource(PixelSource* source)
{
    FreeSource(pixelSource);
    pixelSource = source;
}

// Adding a function twice has no effect. The node carries no record, only the function address in
// aux, and Step calls the functions in the order they were added.
void ParticleEmitter::AddModifier(ParticleFunc f)
{
    if (!modifiers) modifiers = new RecordList();
    for (uint32_t i = 0; i < modifiers->Count(); ++i)
        if (modifiers->At(i)->aux == reinterpret_cast<void*>(f)) return;
    RecordNode* n = RecordList::NewNode(0);
    if (!n) return;
    n->aux = reinterpret_cast<void*>(f);
    modifiers->Insert(n, RECORD_LAST);
}

void ParticleEmitter::RemoveModifier(ParticleFunc) {}

// Reuses a spare node or makes one, then attaches the next source pixel that differs from the key.
// The caller owns the node until Emit inserts it.
RecordNode* ParticleEmitter::Acquire()
{
    RecordNode* n = (spare && spare->Count() > 0) ? spare->DetachAt(0) : RecordList::NewNode(sizeof(Particle));
    Particle* p = ParticleOf(n);
    if (!p) return n;
    GiveBackPixel(p);
    PixelSource* src = pixelSource;
    if (src && src->pixels) {
        // An emitted count of 0 means a fresh start, so the picture is read from its first pixel
        // again.
        if (config->emitted == 0) src->cursor = 0;
        const uint64_t total = (uint64_t)src->width * src->height;
        while (src->cursor < total && src->pixels[src->cursor] == src->key) ++src->cursor;
        // Past the last pixel nothing is attached.
        if (src->cursor < total && src->width > 0) {
            RecordNode* px = (src->spare && src->spare->Count() > 0) ? src->spare->DetachAt(0)
                                                                     : RecordList::NewNode(sizeof(ParticlePixel));
            if (px && px->record && px->size >= sizeof(ParticlePixel)) {
                ParticlePixel* pp = static_cast<ParticlePixel*>(px->record);
                // For width 10, cursor 23 gives column 3 and row 2.
                pp->column = src->cursor % src->width;
                pp->row = src->cursor / src->width;
                pp->value = src->pixels[src->cursor];
                pp->index = 0;
                p->pixel = px;
                ++src->cursor;
            } else {
                RecordList::FreeNode(px, true);
            }
        }
    }
    return n;
}

RecordNode* ParticleEmitter::NewDefault()
{
    RecordNode* n = Acquire();
    Particle* p = ParticleOf(n);
    if (!p) return n;
    p->index = config->emitted;
    p->reserved = 0;
    p->lifetime = (uint32_t)RandomBelow(100);
    p->remaining = p->lifetime;
    p->x = 300.0f;
    p->y = 100.0f;
    p->z = 0.0f;
    p->speed = (float)RandomBelow(1000) / 100.0f;
    p->vx = (float)RandomBelow(200) / 100.0f - 1.0f;
    p->vy = (float)RandomBelow(200) / 100.0f;
    p->vz = (float)RandomBelow(200) / 100.0f;
    // Keeps Step from calling update on these particles, so the zero targets do not pull them.
    p->updateFlag = 0;
    p->targetX = p->targetY = p->targetZ = 0;
    return n;
}

// When total is reached the node is not inserted and stays with the caller. An initialiser may set
// lifetime alone, since a zero remaining is filled from it.
void ParticleEmitter::Emit(RecordNode* node)
{
    Particle* p = ParticleOf(node);
    if (!p || !live || config->emitted >= config->total) return;
    p->index = config->emitted;
    ++config->emitted;
    if (p->remaining == 0) p->remaining = p->lifetime;
    live->Insert(node, RECORD_LAST);
}

// The pixel is given back first, because zeroing the record wipes the pointer to it. Later entries
// of live move down by one.
void ParticleEmitter::Kill(int i)
{
    if (!live || live->Count() == 0) return;
    RecordNode* n = live->DetachAt((uint32_t)i);
    Particle* p = ParticleOf(n);
    if (p) {
        GiveBackPixel(p);
        std::memset(p, 0, n->size);
    }
    if (spare) spare->Insert(n, RECORD_LAST);
    else RecordList::FreeNode(n, true);
}

// Emits first, so new particles already move in the same call. With refill off, total 50 and
// perStep 20, successive calls emit 20, 20 and 10.
void ParticleEmitter::Step()
{
    running = 1;
    if (config->emitted < config->total && live) {
        uint32_t n = config->perStep;
        if (n > config->total - config->emitted) n = config->total - config->emitted;
        for (uint32_t k = 0; k < n; ++k) {
            RecordNode* node;
            if (initCallback) {
                node = Acquire();
                if (Particle* p = ParticleOf(node)) initCallback(config, p);
            } else {
                node = NewDefault();
            }
            if (ParticleOf(node) && config->emitted < config->total) Emit(node);
            else RecordList::FreeNode(node, true);
        }
    }
    if (!live) return;
    for (uint32_t i = 0; i < live->Count();) {
        Particle* p = ParticleOf(live->At(i));
        if (!p) {
            ++i;
            continue;
        }
        if (p->pixel && p->pixel->record) static_cast<ParticlePixel*>(p->pixel->record)->index = i;
        if (p->remaining > 0) {
            p->x += p->vx * p->speed;
            p->y += p->vy * p->speed;
            p->z += p->vz * p->speed;
            if (p->updateFlag) {
                if (!update) update = EaseByAge;
                update(p);
            }
            if (modifiers)
                for (uint32_t m = 0; m < modifiers->Count(); ++m)
                    if (RecordNode* f = modifiers->At(m)) reinterpret_cast<ParticleFunc>(f->aux)(p);
            // Runs after update and the modifiers, so one that wants to end a particle must set
            // remaining to 1, not 0.
            --p->remaining;
        }
        if (p->remaining == 0) {
            Kill((int)i);
            // Lowering emitted lets a later Step send a replacement; without refill, emitted stays
            // put and emission ends at total. i is not advanced, since the next particle now sits
            // in this slot.
            if (refill) {
                if (config->emitted > 0) --config->emitted;
            } else ++config->dead;
            continue;
        }
        ++i;
    }
}

// The pointer still belongs to the live list, and a later Step or Kill may zero the record and
// move it to spare.
Particle* ParticleEmitter::At(int i)
{
    if (!live || i < 0 || (uint32_t)i >= live->Count()) return nullptr;
    return ParticleOf(live->At((uint32_t)i));
}

void ParticleEmitter::ForEach()
{
    if (!visitCallback || !live) return;
    for (uint32_t i = 0; i < live->Count(); ++i)
        if (Particle* p = ParticleOf(live->At(i))) visitCallback(p);
}
