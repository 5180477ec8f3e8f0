// One GE engine frame (UpdateEngine) of a running fight: four heroes against
// four bandits on the demo's backdrop, headless, over the demo's data with
// the fighters made sturdy and healed between frames so the fight never
// ends. The party's commands are automatic (GameFlags 1014), so the rounds
// go on by themselves: turn order, the fighters' action scripts, poses,
// damage. Between frames (not timed) a hit effect is kept running at a bandit
// and six floating damage numbers are kept alive, so every measured frame
// composes eight fighters and their shadows, the effect and the numbers. The
// first 60 frames (the fight's start) are skipped; each iteration times one
// frame, and each run reports the median frame and its share of the 35 ms
// frame, beside one plain copy of a 640 x 480 x 2 frame.
#include <benchmark/benchmark.h>

#include <time.h>
#include "demo_scene.h"
#include "frame_copy_peer.h"

#include <algorithm>
#include <map>
#include <vector>

#include "datakit/demo_fight.h"
#include "datakit/ge.h"
#include "fight/SGDamage.h"
#include "fight/SGFight.h"
#include "fight/SGFightTools.h"
#include "ge/DataFile.h"
#include "ge/SGAll.h"
#include "ge/SGDraw2D.h"
#include "ge/SGObj.h"
#include "ge/ge.h"
#include "graphics/memoryer.h"

namespace {

constexpr int kScene = 2990;         // this suite's own set-up script
constexpr int kBanditGroup = 1250;   // slots 4-7: bandits 1254-1257
constexpr int kSturdy = 30000;
constexpr int kNumbersAlive = 6;
constexpr int kWarmFrames = 60;

datakit::GeRecordWriter Fighter(uint32_t id, const char* name, const std::vector<std::pair<int, int64_t>>& props)
{
    datakit::GeRecordWriter r(datakit::kGeHeadObject, id);
    r.Text(0xF000, 2, name);
    for (const auto& [n, v] : props) r.Cmd(0x1001, 0, {n, v});
    return r;
}

// The demo's GE files with four sturdy heroes, sturdy bandits and a set-up
// that puts all eight on the field.
bool WriteFightFiles(const std::string& root)
{
    std::map<int, datakit::GeDataFile> files = datakit::GeDemoFiles();
    auto drop = [](std::vector<datakit::GeRecordWriter>& v, uint32_t lo, uint32_t hi) {
        std::vector<datakit::GeRecordWriter> keep;
        for (auto& r : v)
            if (r.Header() != datakit::kGeHeadObject || r.Id() < lo || r.Id() > hi) keep.push_back(r);
        v = keep;
    };
    drop(files[4].records, 2000, 2003);
    drop(files[5].records, datakit::kDemoBanditRecord, datakit::kDemoBanditRecord);
    const char* names[4] = {"Hero", "Companion", "Third", "Fourth"};
    for (int i = 0; i < 4; ++i)
        // clang-format off
        files[4].records.push_back(Fighter(2000 + i, names[i],
                                           {{5, 1}, {4, 50}, {16, kSturdy}, {17, kSturdy}, {22, 20}, {23, 20},
                                            {29, 12 - i}, {35, 8}, {41, 5}, {47, 10}, {53, 5}, {10, 100}, {11, 0},
                                            {187, datakit::kDemoHeroAttack}}));
    files[5].records.push_back(Fighter(datakit::kDemoBanditRecord, "Bandit",
                                       {{5, 1}, {16, kSturdy}, {17, kSturdy}, {29, 6}, {41, 2}, {47, 5},
                                        {182, 0xEFFF}, {190, 12}, {219, 6}, {180, datakit::kDemoBanditAttack},
                                        {181, 0x7EFF1005}}));
    datakit::GeRecordWriter setUp(datakit::kGeHeadScript, kScene);
    // clang-format on
    setUp.Cmd(0x2010, 0, {datakit::kDemoSparMain});
    for (int i = 0; i < 4; ++i) setUp.Cmd(0x2005, 0, {2000 + i, i});
    for (int slot = 4; slot < 8; ++slot) setUp.Cmd(0x2005, 0, {kBanditGroup, slot});
    setUp.Cmd(0x2013, 0, {0, 1}).Cmd(0x2051, 0, {3});
    files[0].records.push_back(setUp);
    static const char* const kNames[10] = {"gfight1.dat", "gfight2.dat", "gfight3.dat", "gfight4.dat", "ghero.dat",
                                           "gmon.dat",    "glevel.dat",  "gitem.dat",   "gmagic.dat",  "gmap.dat"};
    for (const auto& [n, f] : files)
        if (!datakit::WriteGeDataFile(root + kNames[n], f)) return false;
    return datakit::WriteGeIndex(root + "GeIndex.dat", files);
}

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

int KindCount(int kind)
{
    RecordList* l = GetKindList(kind);
    return l ? (int)l->Count() : 0;
}

struct FightScene {
    demo_scene::Install install;
    demo_scene::GeScreen screen;
    bool ok = false;
    int seq = 0;

    FightScene()
    {
        if (!install.Write("fight") || !WriteFightFiles(install.path + "/")) return;
        GeSleep = [](uint32_t) {};
        if (!screen.Open()) return;
        InitEngine();
        if (GeMode != 0) return;
        GameFlags.Set(1014);
        SwitchScene(kScene);
        if (GeMode != 1) return;
        for (int i = 0; i < kWarmFrames; ++i) Frame();
        ok = GeMode == 1 && KindCount(3) == 8;
    }
    // What stays on screen between frames: the effect and the numbers.
    void TopUp()
    {
        GameFlags.Set(1014);
        for (int id : {2000, 2001, 2002, 2003, 1254, 1255, 1256, 1257})   // nobody falls, however long it runs
            if (GeObject* o = FindGeObject(3, id); o && AttributeValue(o, ATTR_HP) < kSturdy / 2)
                SetAttribute(o, ATTR_HP, kSturdy);
        if (KindCount(4) == 0) {
            GeObject* e = NewGeObject(4);
            e->id = 3900;
            GeObject* at = FindGeObject(3, 1254 + seq % 4);
            e->x = at ? at->x : 200;
            e->y = at ? at->y : 240;
            e->sprites[0] = NewAnimation(DRAW_ACT, datakit::kDemoLanternSprite, 0);
            if (!AddGeObject(e, nullptr)) FreeGeObject(e);
        }
        while (KindCount(5) < kNumbersAlive) {
            ++seq;
            FloatingNumber(kStyleHpLost, 10 + seq % 90, 120 + (seq * 53) % 400, 160 + (seq * 37) % 200);
        }
    }
    int Frame()
    {
        TopUp();
        return UpdateEngine();
    }
    ~FightScene()
    {
        if (GeMode != -1) ReleaseEngine(1);
        FreeAllObjects();
    }
};

void BM_FightFrame(benchmark::State& state)
{
    FightScene* s = demo_scene::SceneOrSkip<FightScene>(state, "fight did not start");
    if (!s) return;
    int numbers = 0, effects = 0, fighters = 0, phases = 0, result = 1;
    std::vector<double> times;
    for (auto _ : state) {
        s->TopUp();
        numbers += KindCount(5);
        effects += KindCount(4);
        fighters += KindCount(3);
        phases += FightPhase() >= 2;
        const double t0 = Now();
        result = UpdateEngine();
        times.push_back(Now() - t0);
        state.SetIterationTime(times.back());
        benchmark::DoNotOptimize(s->screen.back->Pixels());
        if (result != 1 || GeMode != 1) {
            state.SkipWithError("the fight ended");
            return;
        }
    }
    const double n = (double)state.iterations();
    state.counters["fighters"] = fighters / n;
    state.counters["numbers_alive"] = numbers / n;
    state.counters["effects_alive"] = effects / n;
    state.counters["share_acting"] = phases / n;
    state.counters["screen_pixels_lit"] = s->screen.LitPixels();
    state.counters["frame_budget_ms"] = 35;
    if (!times.empty()) {
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        const double median = times[times.size() / 2] * 1e3;
        state.counters["median_frame_ms"] = median;
        state.counters["percent_of_35ms"] = median * 100 / 35.0;
    }
}
BENCHMARK(BM_FightFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Peer: one plain copy of a whole 640 x 480 frame.
void BM_PeerFrameCopy(benchmark::State& state) { CopyFramePeer(state, 640, 480); }
BENCHMARK(BM_PeerFrameCopy)->Unit(benchmark::kMicrosecond);

}   // namespace

BENCHMARK_MAIN();
