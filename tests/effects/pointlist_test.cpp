// Point lists (exact values), the point pool, the bolt path and the emitter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "graphics/SGLine.h"
#include "shell/Random.h"
#include "shell/memory.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

// The list's points, and the list deleted.
Points Take(RecordList* list)
{
    Points out;
    if (!list) return out;
    for (uint32_t i = 0; i < list->Count(); ++i) {
        const PathPoint* p = static_cast<const PathPoint*>(list->At(i)->record);
        out.emplace_back(p->x, p->y);
    }
    delete list;
    return out;
}

Points Called;
void Collect(int i, int x, int y)
{
    EXPECT_EQ(i, (int)Called.size());
    Called.emplace_back(x, y);
}

TEST(PointLists, LinePoints)
{
    EXPECT_EQ(Take(LinePoints(0, 0, 10, 5, nullptr)),
              (Points{{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {9, 4}, {10, 5}}));
    EXPECT_EQ(Take(LinePoints(0, 0, 3, 0, nullptr)), (Points{{1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(Take(LinePoints(5, 5, 2, 7, nullptr)), (Points{{4, 6}, {3, 6}, {2, 7}}));
    EXPECT_EQ(LinePoints(4, 4, 4, 4, nullptr), nullptr);
    EXPECT_EQ(LinePoints(0, 0, 70000, 0, nullptr), nullptr);   // beyond 65534 steps

    PointSpacing = 2;
    EXPECT_EQ(Take(LinePoints(0, 0, 10, 0, nullptr)), (Points{{1, 0}, {4, 0}, {7, 0}, {10, 0}}));
    PointSpacing = 0;

    Called.clear();
    EXPECT_EQ(LinePoints(0, 0, 3, 0, Collect), nullptr);
    EXPECT_EQ(Called, (Points{{1, 0}, {2, 0}, {3, 0}}));
}

TEST(PointLists, InterpolatePoints)
{
    EXPECT_EQ(Take(InterpolatePoints(0, 0, 10, 0, 3, nullptr)), (Points{{0, 0}, {5, 0}, {10, 0}}));
    EXPECT_EQ(Take(InterpolatePoints(0, 0, 10, 0, 4, nullptr)), (Points{{0, 0}, {3, 0}, {6, 0}, {10, 0}}));
    // Truncated toward zero, and the last point exact.
    EXPECT_EQ(Take(InterpolatePoints(0, 0, -10, -7, 4, nullptr)), (Points{{0, 0}, {-3, -2}, {-6, -4}, {-10, -7}}));
    EXPECT_EQ(InterpolatePoints(0, 0, 10, 0, 1, nullptr), nullptr);
    Called.clear();
    EXPECT_EQ(InterpolatePoints(0, 0, 10, 0, 3, Collect), nullptr);
    EXPECT_EQ(Called.size(), 3u);
}

TEST(PointLists, ArcPoints)
{
    // With 3.141592654 the cosine at 90 degrees is slightly below 0: x = 99.
    EXPECT_EQ(Take(ArcPoints(100, 100, 50, 20, 0, 360, 4, nullptr)),
              (Points{{150, 100}, {99, 80}, {50, 100}, {100, 120}}));
    // a0 gives only the span: the points start at angle 0 whatever it is.
    EXPECT_EQ(Take(ArcPoints(100, 100, 50, 20, 90, 450, 4, nullptr)),
              (Points{{150, 100}, {99, 80}, {50, 100}, {100, 120}}));
    EXPECT_EQ(ArcPoints(0, 0, 5, 5, 30, 30, 8, nullptr), nullptr);
    RecordList* empty = ArcPoints(0, 0, 5, 5, 0, 360, 0, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Count(), 0u);
    delete empty;
    // Sub-degree steps drop repeated pixels; steps of a degree or more keep them.
    Points fine = Take(ArcPoints(0, 0, 1, 1, 0, 10, 40, nullptr));
    for (size_t i = 0; i < fine.size(); ++i)
        for (size_t j = i + 1; j < fine.size(); ++j) EXPECT_NE(fine[i], fine[j]);
    EXPECT_LT(fine.size(), 40u);
    EXPECT_EQ(Take(ArcPoints(0, 0, 1, 1, 0, 40, 40, nullptr)).size(), 40u);
}

TEST(PointLists, ThePoolReusesNodes)
{
    RecordNode* a = AcquirePoint();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(PointPool, nullptr);
    static_cast<PathPoint*>(a->record)->x = 7;
    const uint32_t before = PointPool->Count();
    ReleasePoint(a);
    EXPECT_EQ(PointPool->Count(), before + 1);
    RecordNode* b = AcquirePoint();
    EXPECT_EQ(b, a);   // the last node of the pool, cleared
    EXPECT_EQ(static_cast<PathPoint*>(b->record)->x, 0);
    ReleasePoint(b);
}

std::vector<std::vector<int>> Drawn;
void DrawPoint(int i, int layer, int x, int y) { Drawn.push_back({i, layer, x, y}); }

TEST(PointLists, BoltPath)
{
    ResetRandomState();
    BoltPath straight;
    EXPECT_EQ(straight.GetLifetime(), -1);
    straight.Set(0, 0, 20, 0, 0, 5, 1);   // jaggedness 0: the straight path is drawn
    straight.SetCallback(DrawPoint);
    Drawn.clear();
    straight.Draw();
    ASSERT_EQ(Drawn.size(), 20u * 3);
    EXPECT_EQ(Drawn[0], (std::vector<int>{0, 0, 1, 0}));
    EXPECT_EQ(Drawn[1], (std::vector<int>{0, 1, 1, 1}));   // leftOffsets: (0, 0) -> (0, 20)
    EXPECT_EQ(Drawn[2], (std::vector<int>{0, 1, 1, -1}));
    EXPECT_EQ(straight.GetLifetime(), -2);
    straight.SetLifetime(0);
    Drawn.clear();
    straight.Draw();
    EXPECT_TRUE(Drawn.empty());

    BoltPath bolt;
    bolt.Set(0, 0, 100, 0, 3, 2, 5);
    bolt.SetCallback(DrawPoint);
    ASSERT_NE(bolt.jagged, nullptr);
    ASSERT_GT(bolt.jagged->Count(), 0u);
    EXPECT_EQ(bolt.spacing, 10);
    // The jagged path starts and ends on the straight path's ends and steps by one pixel.
    Points j;
    for (uint32_t i = 0; i < bolt.jagged->Count(); ++i) {
        const PathPoint* p = static_cast<const PathPoint*>(bolt.jagged->At(i)->record);
        j.emplace_back(p->x, p->y);
    }
    EXPECT_EQ(j.back(), (std::pair<int, int>{100, 0}));
    for (size_t i = 1; i < j.size(); ++i) {
        EXPECT_LE(std::abs(j[i].first - j[i - 1].first), 1);
        EXPECT_LE(std::abs(j[i].second - j[i - 1].second), 1);
    }
    for (int t = 0; t < 7; ++t) bolt.Tick();
    Drawn.clear();
    bolt.Draw();
    EXPECT_FALSE(Drawn.empty());

    BoltPath degenerate;
    degenerate.Set(5, 5, 5, 5, 3, 2, 2);
    degenerate.SetCallback(DrawPoint);
    Drawn.clear();
    degenerate.Draw();
    degenerate.Tick();
    degenerate.Tick();
    degenerate.Tick();
    EXPECT_TRUE(Drawn.empty());
    bolt.Clear();
    EXPECT_EQ(bolt.path, nullptr);
}

class Emitter : public ::testing::Test {
protected:
    int32_t live = 0;
    void SetUp() override { live = MemLiveCount(); }
    void TearDown() override { EXPECT_EQ(MemLiveCount(), live) << "blocks left behind"; }
};

TEST_F(Emitter, ANewEmitterIsEmptyAndDeletesCleanly)
{
    ParticleEmitter* e = new ParticleEmitter();
    ASSERT_NE(e->live, nullptr);
    ASSERT_NE(e->spare, nullptr);
    EXPECT_EQ(e->live->Count(), 0u);
    EXPECT_EQ(e->spare->Count(), 0u);
    EXPECT_EQ(e->refill, 1);
    EXPECT_EQ(e->running, 0);
    EXPECT_EQ(e->config->total, 0u);
    EXPECT_EQ(e->config->perStep, 0u);
    EXPECT_EQ(e->config->emitted, 0u);
    EXPECT_EQ(e->config->dead, 0u);
    EXPECT_EQ(e->IsDone(), 1);
    e->Reset();
    delete e;
}

int Visits = 0;
void Visit(Particle*) { ++Visits; }
void Nudge(Particle* p) { p->z += 1.0f; }
void LiveTen(EmitterConfig*, Particle* p) { p->lifetime = p->remaining = 10; }

// The pixels the live particles carry, in list order, each checked to lie
// inside the source and to be the source's pixel there.
std::vector<ParticlePixel> Carried(ParticleEmitter* e, const uint16_t* px, uint32_t w, uint32_t h, uint32_t key)
{
    std::vector<ParticlePixel> out;
    for (int i = 0; i < e->Count(); ++i) {
        const RecordNode* n = e->At(i)->pixel;
        if (!n) continue;
        const ParticlePixel* pp = static_cast<const ParticlePixel*>(n->record);
        EXPECT_LT(pp->column, w);
        EXPECT_LT(pp->row, h);
        if (pp->column < w && pp->row < h) {
            EXPECT_EQ(pp->value, px[pp->row * w + pp->column]);
        }
        EXPECT_NE(pp->value, key);
        out.push_back(*pp);
    }
    return out;
}

TEST_F(Emitter, StepsEmitsKillsAndCarriesPixels)
{
    ResetRandomState();
    ParticleEmitter* e = new ParticleEmitter();
    PixelSource* src = static_cast<PixelSource*>(MEM_ALLOC_ZERO(sizeof(PixelSource)));
    src->pixels = static_cast<uint16_t*>(MEM_ALLOC(6 * 2));
    const uint16_t px[6] = {9, 1, 9, 9, 2, 9};   // key 9: only two pixels to carry, the last is a key
    std::memcpy(src->pixels, px, sizeof px);
    src->width = 3;
    src->height = 2;
    src->key = 9;
    src->spare = new RecordList();
    e->SetPixelSource(src);
    e->SetTotal(5);
    e->SetPerStep(3);
    e->SetRefill(0);
    e->AddModifier(Nudge);
    e->AddModifier(Nudge);   // once only
    EXPECT_EQ(e->modifiers->Count(), 1u);
    e->SetInitCallback(LiveTen);   // nobody dies in the first steps
    e->Step();
    EXPECT_EQ(e->running, 1);
    EXPECT_EQ(e->config->emitted, 3u);
    ASSERT_EQ(e->Count(), 3);
    // The first two particles carry the two pixels that are not the key; the
    // third finds only the key pixel left before the end and carries none.
    std::vector<ParticlePixel> carried = Carried(e, px, 3, 2, 9);
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_EQ(carried[0].column, 1u);
    EXPECT_EQ(carried[0].row, 0u);
    EXPECT_EQ(carried[0].value, 1u);
    EXPECT_EQ(carried[1].column, 1u);
    EXPECT_EQ(carried[1].row, 1u);
    EXPECT_EQ(carried[1].value, 2u);
    EXPECT_NE(e->At(0)->pixel, nullptr);
    EXPECT_NE(e->At(1)->pixel, nullptr);
    EXPECT_EQ(e->At(2)->pixel, nullptr);
    // Past the end of the pixels nothing more is attached.
    e->Step();
    EXPECT_EQ(e->config->emitted, 5u);
    ASSERT_EQ(e->Count(), 5);
    EXPECT_EQ(Carried(e, px, 3, 2, 9).size(), 2u);
    EXPECT_EQ(e->At(3)->pixel, nullptr);
    EXPECT_EQ(e->At(4)->pixel, nullptr);
    Visits = 0;
    e->SetVisitCallback(Visit);
    e->ForEach();
    EXPECT_EQ(Visits, e->Count());
    for (int k = 0; k < 200 && !e->IsDone(); ++k) e->Step();
    EXPECT_EQ(e->IsDone(), 1);
    EXPECT_EQ(e->config->dead, 5u);
    EXPECT_EQ(e->Count(), 0);
    e->Kill(0);   // nothing on an empty list
    delete e;
}

TEST_F(Emitter, EasingTowardTheTarget)
{
    Particle p{};
    p.lifetime = 4;
    p.remaining = 4;
    p.targetX = 8;
    EaseByAge(&p);   // (8 - 0) / 4 x 1
    EXPECT_FLOAT_EQ(p.x, 2.0f);
    p.remaining = 2;
    EaseByRemaining(&p);   // (8 - 2) / 2
    EXPECT_FLOAT_EQ(p.x, 5.0f);
}

}   // namespace
