// Portraits: the slide, the start side, draw order, hide and swap by key, pop,
// and portraits whose frame cannot be had. Packs are written by datakit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "datakit/act.h"
#include "datakit/qhv.h"
#include "frame.h"
#include "graphics/AntiAliasObject.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/qhv.h"
#include "shell/memory.h"

namespace {

constexpr int kAct = 5;           // act set 5 of pack 0: qq 0 shows frame 0, qq 1 frame 1
constexpr int kMissingAct = 77;   // no such set
constexpr int kSprite = 42;

uint16_t Stored(int r, int g, int b) { return (uint16_t)((r << 10) | (g << 5) | b); }

class Portraits : public ::testing::Test {
protected:
    std::string dir;
    GuardedFrame* frame = nullptr;
    int32_t live = 0;

    void SetUp() override
    {
        char tmpl[] = "/tmp/portraits-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        frame = new GuardedFrame(640, 480, 0, LAYOUT_565, true);
        live = MemLiveCount();
        std::string err;
        std::map<int, std::vector<uint8_t>> sets;
        sets[kAct] = datakit::BuildActSet({datakit::AssembleAct("RF 42 XY 10 20 PA 0 ED OV", &err),
                                           datakit::AssembleAct("RF 42 XY 3 2 PA 1 ED OV", &err)});
        ASSERT_TRUE(err.empty()) << err;
        ASSERT_TRUE(datakit::WriteActPack(dir + "/all_char.act", sets));
        std::vector<uint16_t> a(10 * 8, Stored(31, 0, 0)), b(6 * 4, Stored(0, 0, 31));
        std::vector<datakit::QhvFrame> frames = {datakit::EncodeQhvFrame(16, 10, 8, a.data()),
                                                 datakit::EncodeQhvFrame(16, 6, 4, b.data())};
        ASSERT_TRUE(
            datakit::WriteQhvPack(dir + "/all_char.qhv", {{kSprite, datakit::BuildSpriteBlock(16, {}, frames)}}));
        SetActFolder((dir + "/").c_str());
        SelectActLoader(1);
        SetSpriteFolder(dir.c_str());
        OpenSpritePacks();
    }
    void TearDown() override
    {
        while (PortraitList) PopPortrait();
        CloseActPacks();
        SelectActLoader(0);
        SetActFolder("");
        FlushSpriteCache();
        CloseSpritePacks();
        EXPECT_EQ(MemLiveCount(), live) << "blocks left behind";
        EXPECT_TRUE(frame->BorderIntact());
        delete frame;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    uint16_t At(int x, int y) { return frame->at(x, y); }
    static uint16_t Red() { return (uint16_t)MakeColor(31, 0, 0); }
    static uint16_t Blue() { return (uint16_t)MakeColor(0, 0, 31); }
};

TEST_F(Portraits, SlidesInByHalvingTheDistance)
{
    EXPECT_EQ(CreatePortrait(kAct, 0, 100, 200), kAct);
    PortraitNode* n = PortraitList;
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->mask, nullptr);
    EXPECT_EQ(n->x, -120);
    EXPECT_EQ(n->y, 200);
    EXPECT_EQ(n->targetY, 200);
    std::vector<int> xs;
    for (int i = 0; i < 10; ++i) {
        DrawPortraits();
        xs.push_back(n->x);
    }
    EXPECT_EQ(xs, (std::vector<int>{-10, 45, 72, 86, 93, 96, 98, 99, 99, 99}));
    // Drawn at the hot spot: x - 10, y - 20, the 10 x 8 frame in full.
    EXPECT_EQ(At(89, 180), Red());
    EXPECT_EQ(At(98, 187), Red());
    EXPECT_EQ(At(34, 180), 0);   // the first visible draw was at 45 - 10
    EXPECT_EQ(At(99, 180), 0);
    EXPECT_EQ(At(89, 188), 0);
}

TEST_F(Portraits, StartSideAndBit15)
{
    CreatePortrait(kAct, 0, 320, 10);
    EXPECT_EQ(PortraitList->x, 760);
    CreatePortrait(kAct, 0, 319, 10);
    EXPECT_EQ(PortraitList->x, -120);
    CreatePortrait(kAct, 0, 400, 0x8000 | 200);
    EXPECT_EQ(PortraitList->x, 400);
    EXPECT_EQ(PortraitList->y, 200);
    EXPECT_EQ(PortraitList->targetY, 200);
    DrawPortraits();
    EXPECT_EQ(PortraitList->x, 400);
    EXPECT_EQ(At(390, 180), Red());
}

TEST_F(Portraits, TheNewerIsDrawnFirstAndTheOlderOverIt)
{
    CreatePortrait(kAct, 1, 300, 0x8000 | 100);   // blue 6 x 4, hot spot (3, 2)
    CreatePortrait(kAct, 0, 300, 0x8000 | 118);   // red 10 x 8, hot spot (10, 20), newer
    DrawPortraits();
    EXPECT_EQ(At(297, 98), Blue());   // the older one, drawn last, wins where they overlap
    EXPECT_EQ(At(299, 101), Blue());
    EXPECT_EQ(At(290, 98), Red());
    EXPECT_EQ(At(299, 105), Red());
    EXPECT_EQ(PortraitList->keyQq, 0);
}

TEST_F(Portraits, HideAndSwapByKey)
{
    CreatePortrait(kAct, 0, 100, 0x8000 | 100);
    CreatePortrait(kAct, 0, 200, 0x8000 | 100);   // same key twice: two nodes
    EXPECT_EQ(RemovePortrait(kAct, 9), 0);
    EXPECT_EQ(ChangePortrait(kAct, 9, kAct, 1), 0);
    ASSERT_NE(PortraitList->next, nullptr);
    EXPECT_EQ(PortraitList->x, 200);
    EXPECT_EQ(PortraitList->keyQq, 0);
    EXPECT_EQ(PortraitList->next->keyQq, 0);

    // The newest of the two answers; it keeps its place, position and target.
    EXPECT_EQ(ChangePortrait(kAct, 0, kAct, 1), 0);
    PortraitNode* n = PortraitList;
    EXPECT_EQ(n->keyQq, 1);
    EXPECT_EQ(n->animation.qq, 1);
    EXPECT_EQ(n->x, 200);
    ASSERT_NE(n->mask, nullptr);
    EXPECT_EQ(FindPortrait(kAct, 0), n->next);
    EXPECT_EQ(FindPortrait(kAct, 1), n);
    DrawPortraits();
    EXPECT_EQ(At(197, 98), Blue());   // its first frame at the hot spot (3, 2)

    EXPECT_EQ(RemovePortrait(kAct, 0), 0);
    EXPECT_EQ(PortraitList, n);
    EXPECT_EQ(n->next, nullptr);
    EXPECT_EQ(GetPortraitList(), &PortraitList);
}

TEST_F(Portraits, PopAndMissingFrames)
{
    EXPECT_EQ(PopPortrait(), 0);
    EXPECT_EQ(PortraitList, nullptr);
    CreatePortrait(kMissingAct, 0, 100, 0x8000 | 100);
    ASSERT_NE(PortraitList, nullptr);
    EXPECT_EQ(PortraitList->mask, nullptr);
    DrawPortraits();   // nothing to draw, nothing read
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7) ASSERT_EQ(At(x, y), 0);
    EXPECT_EQ(PopPortrait(), 0);
    EXPECT_EQ(PortraitList, nullptr);
}

}   // namespace
