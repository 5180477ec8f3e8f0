// Act scripts stepped frame by frame, the two act caches and damaged act packs.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <map>
#include "datakit/act.h"
#include "datakit/qhv.h"
#include "fixture.h"
#include "graphics/myact.h"
#include "graphics/qhv.h"
#include "shell/memory.h"

namespace {

// Assembles small scripts from text, writes them as act packs in a temporary folder and steps
// records through them with StepAct. A record carries its whole playback state, while open packs
// and loaded sets are shared by all records, so the fixture closes the packs after each test and
// checks that no memory block stays behind. The tests cover frame timing, what a change of act, qq
// or dir resets, the operands of each opcode, both loaders, and packs damaged at chosen bytes.
std::vector<uint16_t> Asm(const std::string& text)
{
    std::string err;
    std::vector<uint16_t> w = datakit::AssembleAct(text, &err);
    EXPECT_TRUE(err.empty()) << err;
    return w;
}

// Act ids of pack 0 used below: each is one set.
constexpr uint32_t kLoop = 5;      // RF 7, SD 2, PA 0, ED, PA 1, OV
constexpr uint32_t kOnce = 6;      // RF 7, SD 1, PA 0, ED, PA 1, O2
constexpr uint32_t kLp = 8;        // the LP example
constexpr uint32_t kEffects = 9;   // entries: GS+AH, LD+AM, plain
constexpr uint32_t kOpen = 10;     // entry 0 has no frame end, entry 1 follows it
constexpr uint32_t kAll = 11;      // every opcode once

class Acts : public ::testing::Test {
protected:
    TempFolder dir{"sprites-"};
    int32_t liveBefore = 0;

    void SetUp() override
    {
        // Taken before the first pack is opened, so the difference in TearDown is what the test
        // itself left allocated.
        liveBefore = MemLiveCount();
        std::map<int, std::vector<uint8_t>> sets;
        sets[kLoop] = datakit::BuildActSet({Asm("RF 7 SD 2 PA 0 ED PA 1 OV")});
        sets[kOnce] = datakit::BuildActSet({Asm("RF 7 SD 1 PA 0 ED PA 1 O2")});
        sets[kLp] = datakit::BuildActSet({Asm("TN 0 LP 2 3 2 PA 0 ED PA 1 ED PA 2 ED PA 3 OV")});
        // The entry played is qq + dir. The fourth, empty stream gets offset 0 and stands for a
        // missing entry, while the fifth shows that entries behind a gap still work.
        sets[kEffects] = datakit::BuildActSet(
            {Asm("GS 0x107 AH PA 0 ED OV"), Asm("LD 0x1FF AM PA 0 ED OV"), Asm("RF 3 PA 4 OV"), {}, Asm("PA 9 OV")});
        sets[kOpen] = datakit::BuildActSet({Asm("RF 7 PA 3 SD 1"), Asm("PA 9 ED OV")});
        sets[kAll] = datakit::BuildActSet(
            {Asm("AE 0xFFF1 AT -2 AX 3 AY 4 CR 5 6 CG 7 8 CB 9 10 CL FL 1 2 3 4 5 6 7 OA 11 OX 12 OY 13 "
                 "QE 0xFFF2 RF 14 RO 15 SC 512 TW 0x105 WH 16 0xFFFF WV 17 XY 0xFFFE 18 SM VI DW 0x4242 PA 19 ED OV")});
        ASSERT_TRUE(datakit::WriteActPack(dir.File("all_char.act"), sets));
        // Pack 1 holds one set, 3001.
        ASSERT_TRUE(datakit::WriteActPack(dir.File("all_item.act"), {{1, datakit::BuildActSet({Asm("PA 1 OV")})}}));
        SetActFolder((dir.path + "/").c_str());
        // Loader 1 keeps sets in the cache; loader 0 reads directly. The budget is far above these
        // sets, so nothing is evicted unless a test lowers it.
        SelectActLoader(1);
        SetActCacheBudget(1u << 20);
    }
    void TearDown() override
    {
        // Closing comes before the leak check because the cache still owns its sets until then.
        CloseActPacks();
        SelectActLoader(0);
        SetActFolder("");
        EXPECT_EQ(MemLiveCount(), liveBefore) << "blocks left behind";
    }
    static ActRecord Record(uint32_t act, int qq = 0, int dir = 0)
    {
        ActRecord r;
        std::memset(&r, 0, sizeof r);
        // The saved act and qq start at -1, which matches none that the tests ask for, so the
        // first step begins the script afresh.
        r.savedAct = r.savedQq = r.savedDir = -1;
        r.act = act;
        r.qq = qq;
        r.dir = dir;
        return r;
    }
    // The frame shown after each of n steps.
    static std::vector<int> Frames(ActRecord& r, int n)
    {
        std::vector<int> out;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(StepAct(&r), 1);
            out.push_back(r.frame);
        }
        return out;
    }
};

// SD 2 shows a frame for 2 + 1 = 3 steps. The second frame has no SD and still lasts three, so the
// delay carries over until it is set again.
TEST_F(Acts, LoopingStreamHoldsEachFrameDelayPlusOneSteps)
{
    ActRecord r = Record(kLoop);
    EXPECT_EQ(Frames(r, 7), (std::vector<int>{0, 0, 0, 1, 1, 1, 0}));
    EXPECT_EQ(r.spriteId, 7);
    EXPECT_EQ(r.finished, 0);
}

TEST_F(Acts, DelayOverride)
{
    ActRecord fast = Record(kLoop);
    // The top bit switches the override on and the low 15 bits are the delay. 0x8000 therefore
    // means delay 0, one step per frame, in place of the script's 2.
    fast.delayOverride = 0x8000;
    EXPECT_EQ(Frames(fast, 5), (std::vector<int>{0, 1, 0, 1, 0}));

    ActRecord still = Record(kLoop);
    // 0xFFFF gives the longest delay, 32767, so the first frame holds for 32768 steps and the next
    // one appears on step 32769.
    still.delayOverride = 0xFFFF;
    for (int i = 0; i < 32768; i++) {
        ASSERT_EQ(StepAct(&still), 1);
        ASSERT_EQ(still.frame, 0) << "step " << i + 1;
    }
    EXPECT_EQ(StepAct(&still), 1);
    EXPECT_EQ(still.frame, 1);
}

// With SD 1 the two frames take steps 1 to 2 and 3 to 4. Only step 5 finds the end, so finished
// comes one step after the last frame has had its full time.
TEST_F(Acts, PlayOnceFinishesOnStepFiveAndHolds)
{
    ActRecord r = Record(kOnce);
    std::vector<int> frames, finished;
    for (int i = 0; i < 8; i++) {
        ASSERT_EQ(StepAct(&r), 1);
        frames.push_back(r.frame);
        finished.push_back(r.finished);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(finished, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));
}

// Frame numbers count from 1, so LP 2 3 2 plays the second and third frames, PA 1 and PA 2, twice
// and then goes on to PA 3. PA 0 is skipped, and OV starts the same pattern over.
TEST_F(Acts, LoopOverFrameNumbersTwoAndThree)
{
    ActRecord r = Record(kLp);
    EXPECT_EQ(Frames(r, 10), (std::vector<int>{1, 2, 1, 2, 3, 1, 2, 1, 2, 3}));
}

TEST_F(Acts, ChangesOfDirQqAndActClearTheFrameState)
{
    ActRecord r = Record(kEffects, 2);
    Frames(r, 1);
    // Bits 0, 1 and 31 are mirror, flip and RLE; 0x14 stands for effect bits left by an earlier
    // script. The other fields get leftovers to show which of them a change clears.
    r.mode = (int32_t)0x80000003u | 0x14;
    r.hotX = 5;
    r.delayCounter = 9;
    r.crSecond = 4;
    // A new dir keeps only PUT_RLE.
    r.dir = 2;
    ASSERT_EQ(StepAct(&r), 1);
    EXPECT_EQ((uint32_t)r.mode, 0x80000000u);
    EXPECT_EQ(r.frame, 9);
    EXPECT_EQ(r.hotX, 0);
    EXPECT_EQ(r.crSecond, 4) << "the second colour values survive";
    // A new qq keeps PUT_MIRROR and PUT_FLIP.
    r.mode = (int32_t)0x80000003u | 0x14;
    r.qq = 0;
    // The dir stays as it was, so this step sees a change of qq alone.
    r.dir = 2;   // entry 2
    ASSERT_EQ(StepAct(&r), 1);
    EXPECT_EQ((uint32_t)r.mode, 0x80000003u);
    EXPECT_EQ(r.frame, 4);
}

TEST_F(Acts, ChangeOfActKeepsMirrorAndFlip)
{
    ActRecord r = Record(kEffects, 2);
    Frames(r, 1);
    // The 0x2C is effect state that must go, while the three kept bits must outlive two changes in
    // one step.
    r.mode = (int32_t)0x80000003u | 0x2C;
    r.act = kLoop;
    r.qq = 0;
    r.dir = 0;
    r.lastDir = 0;
    // qq changed 2 -> 0 and act changed: both keep bits 0, 1 and 31.
    ASSERT_EQ(StepAct(&r), 1);
    EXPECT_EQ((uint32_t)r.mode, 0x80000003u);
    EXPECT_EQ(r.frame, 0);
}

TEST_F(Acts, EffectOpcodesOrTheirBits)
{
    ActRecord a = Record(kEffects, 0);
    ASSERT_EQ(StepAct(&a), 1);
    // Each effect opcode adds its bits to mode and does not replace it; both scripts use two
    // opcodes to show this.
    EXPECT_EQ(a.mode, 0x1C);   // GS then AH
    // The operand was 0x107, so the 0x100 bit is dropped. LD treats 0x1FF the same way and gives
    // 0xFF.
    EXPECT_EQ(a.alphaLevel, 7);
    ActRecord b = Record(kEffects, 1);
    ASSERT_EQ(StepAct(&b), 1);
    EXPECT_EQ(b.mode, 0x14);   // LD then AM
    EXPECT_EQ(b.light, 0xFF);
}

TEST_F(Acts, EveryOpcodeStoresItsOperands)
{
    ActRecord r = Record(kAll);
    ASSERT_EQ(StepAct(&r), 1);
    EXPECT_EQ(r.aeValue, 0xFFF1u);
    // AT is read as signed and gives -2, whereas AE, QE, WH and XY stay unsigned: 0xFFFE in hotX
    // is 65534.
    EXPECT_EQ(r.atValue, -2);
    EXPECT_EQ(r.axValue, 3);
    EXPECT_EQ(r.ayValue, 4);
    EXPECT_EQ(r.crFirst, 5);
    EXPECT_EQ(r.cgFirst, 7);
    EXPECT_EQ(r.cbFirst, 9);
    // CR, CG and CB had set these to 6, 8 and 10. CL comes later in the script and zeroes them,
    // leaving the first values alone.
    EXPECT_EQ(r.crSecond + r.cgSecond + r.cbSecond, 0) << "CL";
    for (int i = 0; i < 7; i++) EXPECT_EQ(r.flValues[i], i + 1);
    EXPECT_EQ(r.oaValue, 11);
    EXPECT_EQ(r.oxValue, 12);
    EXPECT_EQ(r.oyValue, 13);
    EXPECT_EQ(r.qeValue, 0xFFF2u);
    EXPECT_EQ(r.spriteId, 14);
    EXPECT_EQ(r.roValue, 15);
    // SC has one operand and sets both directions.
    EXPECT_EQ(r.scaleX, 512);
    EXPECT_EQ(r.scaleY, 512);
    EXPECT_EQ(r.waveAmplitude, 5);
    EXPECT_EQ(r.whWidth, 16u);
    EXPECT_EQ(r.whHeight, 0xFFFFu);
    EXPECT_EQ(r.sound, 17);
    EXPECT_EQ(r.hotX, 0xFFFE);
    EXPECT_EQ(r.hotY, 18);
    EXPECT_EQ(r.slowWalk, 1);
    EXPECT_EQ(r.mode, 0x01);
    EXPECT_EQ(r.frame, 19);
    // The part of frameCounter above its low 8 bits counts frames, and one has been shown.
    EXPECT_EQ(r.frameCounter >> 8, 1);
}

TEST_F(Acts, MissingEntriesAndActsGiveTheActError)
{
    struct Case {
        const char* name;
        uint32_t act;
        int qq, dir;
    };
    // An act id splits into pack = act / 3000 and local id = act % 3000. So 3000 is local id 0 of
    // pack 1, 18001 falls in pack 6 when only 0 to 5 exist, and 6005 needs pack 2, for which no
    // file was written.
    for (const Case& c : std::vector<Case>{{"entry beyond the count", kEffects, 4, 1},
                                           {"entry offset 0", kEffects, 1, 2},
                                           {"negative entry", kEffects, 0, -1},
                                           {"no such act", 12, 0, 0},
                                           {"local id 0", 3000, 0, 0},
                                           {"act 0xFFFF", 0xFFFF, 0, 0},
                                           {"beyond the six packs", 18001, 0, 0},
                                           {"pack that did not open", 2 * 3000 + 5, 0, 0}}) {
        SCOPED_TRACE(c.name);
        ActRecord r = Record(c.act, c.qq, c.dir);
        EXPECT_EQ(StepAct(&r), 0);
    }
    ActRecord ok = Record(3001);
    EXPECT_EQ(StepAct(&ok), 1);
    EXPECT_EQ(ok.frame, 1);

    // Act 0 means no animation: the step succeeds and leaves even the saved values alone, so it is
    // not an error like the cases above.
    ActRecord none = Record(0, 3, 4);
    none.frame = 77;
    ActRecord before = none;
    EXPECT_EQ(StepAct(&none), 1);
    EXPECT_EQ(std::memcmp(&before, &none, sizeof none), 0) << "act 0 changes nothing";

    char text[128];
    ActRecord bad = Record(12, 3, 4);
    FormatActError(text, sizeof text, 77, &bad);
    EXPECT_STREQ(text, "設定錯誤 GUID[77]\nact[12] qq[3] dir[4]");
    // A GUID of -1 drops the bracketed part but keeps the space before the line break.
    FormatActError(text, sizeof text, -1, &bad);
    EXPECT_STREQ(text, "設定錯誤 \nact[12] qq[3] dir[4]");
}

TEST_F(Acts, AStreamWithoutAFrameEndStaysInsideIt)
{
    ActRecord r = Record(kOpen);
    for (int i = 0; i < 6; i++) {
        ASSERT_EQ(StepAct(&r), 1);
        EXPECT_EQ(r.frame, 3) << "entry 1's PA 9 is never read";
        EXPECT_LE(r.position, r.streamWords);
    }
    EXPECT_EQ(r.finished, 1) << "it ends as a play-once animation";
    // RF 7, PA 3 and SD 1 are six words. The reader stops at this length because the next entry's
    // words follow directly in memory.
    EXPECT_EQ(r.streamWords, 6u);
}

TEST_F(Acts, TheDirectLoaderKeepsOnlyItsLatestSet)
{
    SelectActLoader(0);
    ActRecord a = Record(kLoop), b = Record(kOnce);
    EXPECT_EQ(Frames(a, 4), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(Frames(b, 3), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(ActCacheUsedBytes(), 0u);
    // The set of kLoop was freed when kOnce was loaded; holding both would make the count one
    // higher.
    EXPECT_EQ(MemLiveCount() - liveBefore, 1 + 2) << "one set and two directory nodes";
}

TEST_F(Acts, CachedSetsEvictFromTheFullestBucketAndPacksReopen)
{
    // Sets 5 and 6 are 26 bytes each; 9 larger.
    ActRecord r5 = Record(kLoop), r6 = Record(kOnce), r8 = Record(kLp);
    ASSERT_EQ(StepAct(&r5), 1);
    // The size with one set cached, compared with 26 near the end of the eviction steps.
    uint32_t one = ActCacheUsedBytes();
    ASSERT_EQ(StepAct(&r6), 1);
    EXPECT_EQ(ActCacheBucketCount(5), 1);
    EXPECT_EQ(ActCacheBucketCount(6), 1);
    // Same bucket as 5: act 21 is no set, and a failed load caches nothing.
    ActRecord r21 = Record(21);
    EXPECT_EQ(StepAct(&r21), 0);
    EXPECT_EQ(ActCacheBucketCount(5), 1);
    // Entry missing in a set that loaded: the set stays cached.
    ActRecord miss = Record(kEffects, 3, 0);
    EXPECT_EQ(StepAct(&miss), 0);
    EXPECT_EQ(ActCacheBucketCount(9), 1);
    // At the budget: the next miss releases from the fullest bucket (the lowest of the ties, 5).
    SetActCacheBudget(ActCacheUsedBytes());
    ASSERT_EQ(StepAct(&r8), 1);
    EXPECT_EQ(ActCacheBucketCount(5), 0);
    EXPECT_EQ(ActCacheBucketCount(6), 1);
    EXPECT_EQ(ActCacheBucketCount(8), 1);
    // The evicted set is read again on its next step.
    ASSERT_EQ(StepAct(&r5), 1);
    EXPECT_EQ(ActCacheBucketCount(5), 1);
    EXPECT_GE(one, 26u);

    CloseActPacks();
    EXPECT_EQ(ActPacksOpen(), 0);
    EXPECT_EQ(ActCacheUsedBytes(), 0u);
    // Back at the starting count: closing gives up the directories as well as the cached sets.
    EXPECT_EQ(MemLiveCount(), liveBefore);
    // No explicit reopening is needed; the next step opens the pack it wants.
    ASSERT_EQ(StepAct(&r5), 1);
    EXPECT_EQ(ActPacksOpen(), 1);
}

TEST_F(Acts, DamagedActPacks)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>& pack, uint32_t set)> damage;
    };
    // A pack has a 28-byte header followed by 44-byte entries. Local ids start at 1, so id 5 is
    // the fifth entry, at byte 204, with its length at +20 and its offset at +24.
    const uint32_t entry = 28 + 44 * 4;   // local id 5
    // Each case breaks one bound. A first byte of 0xFF claims 255 entries, whose offsets alone
    // need 1020 bytes in a set of 26, and a stream offset of 0x30 = 48 also lies past that set.
    std::vector<Case> cases = {
        {"length past the end", [&](auto& p, uint32_t) { Put32(p, entry + 20, 0x10000); }},
        {"offset past the end", [&](auto& p, uint32_t) { Put32(p, entry + 24, 0x7FFFFFFF); }},
        {"offset inside the directory", [&](auto& p, uint32_t) { Put32(p, entry + 24, 60); }},
        {"length 0", [&](auto& p, uint32_t) { Put32(p, entry + 20, 0); }},
        {"entry table longer than the set", [&](auto& p, uint32_t s) { p[s] = 0xFF; }},
        {"stream offset past the set", [&](auto& p, uint32_t s) { Put32(p, s + 2, 0x30); }},
        {"directory cut short", [&](auto& p, uint32_t) { p.resize(entry + 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The packs are closed before the file is replaced, or the step could be served from the
        // directory or set already in memory.
        CloseActPacks();
        std::map<int, uint32_t> at;
        std::vector<uint8_t> pack =
            datakit::BuildPack({{5, datakit::BuildActSet({Asm("RF 7 SD 2 PA 0 ED PA 1 OV")})}}, &at);
        // The map filled by BuildPack tells where set 5 begins, so a case can damage the set
        // itself as well as its directory entry.
        c.damage(pack, at[5]);
        ASSERT_TRUE(datakit::WriteFile(dir.File("all_char.act"), pack));
        // Both loaders must refuse the same damage, since each has its own way to a set.
        for (int loader : {0, 1}) {
            SelectActLoader(loader);
            ActRecord r = Record(kLoop);
            EXPECT_EQ(StepAct(&r), 0);
        }
    }
    // A set whose stream is odd-sized and ends in the middle of an operand.
    CloseActPacks();
    std::vector<uint8_t> set = datakit::BuildActSet({{ActOp('R', 'F'), 7, ActOp('P', 'A'), 2, ActOp('S', 'D')}});
    // The extra byte is half of the operand SD still needs. SD must then have no effect, which is
    // why delay stays 0 below, and the stream ends after PA 2.
    set.push_back(0x05);
    ASSERT_TRUE(datakit::WritePack(dir.File("all_char.act"), {{5, set}}));
    ActRecord r = Record(kLoop);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(StepAct(&r), 1);
        EXPECT_EQ(r.frame, 2);
        EXPECT_EQ(r.delay, 0);
        EXPECT_LE(r.position, r.streamWords);
    }
}

TEST(ActAssembler, RefusesUnknownOpcodesAndMissingOperands)
{
    std::string err;
    EXPECT_TRUE(datakit::AssembleAct("RF 7 ZZ", &err).empty());
    EXPECT_FALSE(err.empty());
    // XY takes two operands, so one is refused and the result is empty, not a partial script.
    EXPECT_TRUE(datakit::AssembleAct("XY 1", &err).empty());
    // Commas and # comments are skipped. An opcode word has its first letter in the high byte: R
    // is 0x52 and F is 0x46.
    EXPECT_EQ(datakit::AssembleAct("RF 7, ED # comment\nOV", &err), (std::vector<uint16_t>{0x5246, 7, 0x4544, 0x4F56}));
    std::vector<uint8_t> set = datakit::BuildActSet({datakit::AssembleAct("RF 7 SD 2 PA 0 ED PA 1 OV")});
    // A 2-byte count, one 4-byte offset and ten words of script: 2 + 4 + 20 = 26, so the stream
    // starts at byte 6.
    EXPECT_EQ(set.size(), 26u);
    EXPECT_EQ(set[6], 0x46);   // "RF" stored as the word 0x5246
    EXPECT_EQ(set[7], 0x52);
}

}   // namespace
