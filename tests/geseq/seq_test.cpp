// Act sequences: the timing of every kind as a table, one golden per kind over
// its whole run, the sequence list, the screen captures' bounds and the
// sixteen steps of the scene transition (a golden per step).
#include "gecanvas/fixture.h"

#include <algorithm>

#include "audio/audio.h"
#include "datakit/bytes.h"
#include "datakit/sound.h"
#include "ge/SGActSeq.h"
#include "ge/SGData.h"
#include "ge/SGText.h"
#include "graphics/GrpFont.h"
#include "platform/audio.h"
#include "platform/glyphs.h"

using namespace gecanvas;

namespace {

constexpr int kAct = 5;           // picture 21 (32 x 24) with its hot spot at (4, 3)
constexpr int kMissingAct = 99;   // no such act set
constexpr int kPicW = 32, kPicH = 24;
constexpr int kSeqX = 200, kSeqY = 360;   // where the tests start their sequences

const uint16_t kBack = Rgb(6, 9, 12);

class DotGlyphs : public GlyphSource {
public:
    int Render(uint8_t, uint8_t, int, int, int, uint8_t* cell) override
    {
        for (int i = 0; i < 4; ++i) cell[i] = 1;
        return 1;
    }
};

// Frame hash over 64-bit words (the frames are whole 640 x 480 surfaces).
uint64_t FrameHash(const uint16_t* px, size_t n)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i + 4 <= n; i += 4) {
        uint64_t v;
        std::memcpy(&v, px + i, 8);
        h = (h ^ v) * 1099511628211ull;
        h ^= h >> 29;
    }
    return h;
}

class SeqTest : public GeFrame {
protected:
    DotGlyphs dots;
    int savedMode = 0;
    static int moversLeft;
    static int MoversDone() { return moversLeft-- <= 0 ? 1 : 0; }

    void SetUp() override
    {
        GeFrame::SetUp();
        WriteActs({{kAct, {"TN 1 XY 4 3 RF 0xFFFF PA 21 OV"}}});
        std::vector<uint16_t> px((size_t)kPicW * kPicH);
        for (int y = 0; y < kPicH; ++y)
            for (int x = 0; x < kPicW; ++x) px[(size_t)y * kPicW + x] = Rgb(x, (y * 31) / kPicH, (x + y) & 31);
        px[0] = kColorKeyRaw;
        Pictures()[21] = px;
        PictureSizes()[21] = {kPicW, kPicH};
        SetGlyphSource(&dots);
        for (cGrpFont* f : {&FontSmall, &FontMedium, &FontLarge}) {
            f->Release();
            f->Init(nullptr);
            f->CreateFontFace("細明體", f == &FontSmall ? 12 : f == &FontMedium ? 16 : 20);
            f->SetTargetSize(W, H);
            f->SetBackColor(FONT_NO_BACK);
        }
        InitTextColorTables();
        savedMode = GeMode;
        GeMode = 1;
        ViewRelative = 0;
        WavePhase = 0;
        moversLeft = 0;
        ActSequenceMoversDone = MoversDone;
        Fill(kBack);
    }
    void TearDown() override
    {
        FreeActSequences();
        FreeCaptures();
        DeleteSceneEmitter();
        ActSequenceMoversDone = AllMoversDone;
        GeMode = savedMode;
        ViewRelative = 0;
        SetGlyphSource(nullptr);
        GeFrame::TearDown();
    }
    // A frame that is not flat, so that captures and blends show their pixels.
    void Scene(int seed)
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                back->Pixels()[(size_t)y * W + x] = Rgb((x / 20 + seed) & 31, (y / 15) & 31, (seed * 7) & 31);
    }
    static uint32_t CountFor(int id)
    {
        if (!ActSequenceList) return 0;
        uint32_t n = 0;
        for (uint32_t i = 0; i < ActSequenceList->Count(); ++i) {
            RecordNode* node = ActSequenceList->At(i);
            if (node && ReadKeyValue(node->record, 4) == (uint32_t)id) ++n;
        }
        return n;
    }
    // Steps id until it finishes (at most limit steps); the number of steps
    // that ran (returned 0). Each frame starts from `scene`, each frame drawn
    // goes into frames.
    int Run(int id, int limit, std::vector<uint64_t>* hashes, std::vector<std::vector<uint16_t>>* frames,
            int scene = -1)
    {
        int ran = 0;
        for (int i = 0; i < limit; ++i) {
            if (scene < 0) Fill(kBack);
            else Scene(scene);
            if (StepActSequence(id)) return ran;
            ++ran;
            if (hashes) hashes->push_back(FrameHash(back->Pixels(), (size_t)W * H));
            if (frames) frames->emplace_back(back->Pixels(), back->Pixels() + (size_t)W * H);
        }
        return ran;
    }
    // Compares a whole run's frames with one golden; on a mismatch writes a
    // sheet of the frames to name.png: each the 160 x 120 around the test
    // position, or (whole) the frame at a quarter size.
    void ExpectRunGolden(const std::vector<std::vector<uint16_t>>& frames, uint64_t golden, const std::string& name,
                         bool whole = false)
    {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (const auto& f : frames) h = (h ^ FrameHash(f.data(), f.size())) * 1099511628211ull;
        if (h == golden) return;
        const int tw = W / 4, th = H / 4, across = 10;
        const int n = (int)frames.size(), rowsOfTiles = n ? (n + across - 1) / across : 1;
        Surface* s = Surface::Create(tw * across, th * rowsOfTiles, FormatOfLayout(555));
        if (s) {
            std::fill(s->Pixels(), s->Pixels() + (size_t)tw * across * th * rowsOfTiles, 0);
            for (int i = 0; i < n; ++i)
                for (int y = 0; y < th; ++y)
                    for (int x = 0; x < tw; ++x)
                        s->Pixels()[(size_t)((i / across) * th + y) * tw * across + (i % across) * tw + x] =
                            whole ? frames[(size_t)i][(size_t)(y * 4) * W + x * 4]
                                  : frames[(size_t)i][(size_t)(kSeqY - 80 + y) * W + kSeqX - 80 + x];
            WriteSurfacePng(s, (name + ".png").c_str());
            s->Release();
        }
        ADD_FAILURE() << name << ": hash 0x" << std::hex << h << " (golden 0x" << golden << "), " << std::dec << n
                      << " frames in " << std::filesystem::absolute(name + ".png").string();
    }
};
int SeqTest::moversLeft = 0;

// Steps that run before each kind ends, with the step after the first and
// last frames; and one golden over every frame of the run.
TEST_F(SeqTest, KindsRunTheirStepsAndDrawTheirGoldens)
{
    struct Case {
        int kind;
        int frames;       // steps that return 0
        int secondStep;   // the step after the first frame
        uint64_t golden;
    };
    const Case cases[] = {
        {0, 17, 2, 0x29bc2cd6503cb38d},  {1, 17, 2, 0x3967415d3d894002},   {2, 2, 14, 0x1ab90f93d36ca13a},
        {3, 32, -1, 0x9c5fd641bfd410d0}, {4, 32, 1, 0x31d425041b07bb24},   {5, 45, 1, 0x4fec2963af06e48a},
        {6, 6, 4, 0xa076bb3f04d2154c},   {7, 32, -1, 0x465499f06af9753f},  {8, 30, 1, 0xddaeae5d561d0c1a},
        {9, 17, 2, 0x90f33d75a03e011c},  {10, 32, -1, 0x80688b1f049d5bda}, {11, 32, -1, 0x668b35b8ec179958},
        {12, 15, 1, 0xc9007acd0be64b1},  {13, 50, 2, 0x750d1a0522b57d30},  {15, 16, 1, 0xb5ec48c4540b6658},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        ActSequence* q = NewActSequence(7, kSeqX, kSeqY, kAct, 0, c.kind);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->step, 0);
        EXPECT_EQ(q->level, 0);
        Fill(kBack);
        ASSERT_EQ(StepActSequence(7), 0);
        EXPECT_EQ(q->step, c.secondStep);
        // The first step moved the position by the hot spot's x only.
        EXPECT_EQ(q->x, kSeqX - 4);
        EXPECT_EQ(q->y, kSeqY);
        std::vector<std::vector<uint16_t>> frames;
        frames.emplace_back(back->Pixels(), back->Pixels() + (size_t)W * H);
        const int more = Run(7, 200, nullptr, &frames);
        EXPECT_EQ(1 + more, c.frames);
        EXPECT_EQ(CountFor(7), 0u) << "finished sequences leave the list";
        // The picture shows (at the dark ends of a fade it may be invisible).
        EXPECT_TRUE(std::any_of(frames[(size_t)c.frames / 2].begin(), frames[(size_t)c.frames / 2].end(),
                                [](uint16_t p) { return p != kBack; }));
        EXPECT_EQ(ClipRect.left, 0);
        EXPECT_EQ(ClipRect.width, W);
        EXPECT_EQ(ClipRect.height, H);
        EXPECT_EQ(WaveAmplitude, 0);
        EXPECT_EQ(RgbOffset.r, 0);
        EXPECT_EQ(ZoomScaleY, 1024);
        ExpectRunGolden(frames, c.golden, "seq-kind-" + std::to_string(c.kind));
    }
}

// On the largest canvas a sequence draws what it draws on the frame, and the
// canvas keeps its whole clip afterwards.
TEST_F(SeqTest, SequencesOnTheCanvasDrawAsOnTheFrame)
{
    constexpr int CW = 800, CH = 600;
    for (int kind : {SEQ_SPLIT_SIDES, SEQ_QUARTERS, SEQ_TURN_AND_GROW}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        std::vector<std::vector<uint16_t>> crops;
        for (int canvas = 0; canvas < 2; ++canvas) {
            std::vector<uint16_t> big((size_t)CW * CH, kBack);
            if (canvas) {
                ASSERT_EQ(DrawKernelInitRaw(big.data(), CW, CH, CW * 2, LAYOUT_555), 1);
            } else {
                ASSERT_EQ(DrawKernelInit(back), 1);
                FramePixels = back->Pixels();
                Fill(kBack);
            }
            const int stride = canvas ? CW : W;
            NewActSequence(2, kSeqX, kSeqY, kAct, 0, kind);
            for (int i = 0; i < 3; ++i) ASSERT_EQ(StepActSequence(2), 0);
            EXPECT_EQ(ClipRect.width, canvas ? CW : W);
            EXPECT_EQ(ClipRect.height, canvas ? CH : H);
            std::vector<uint16_t> crop;
            for (int y = kSeqY - 80; y < kSeqY + 80; ++y)
                crop.insert(crop.end(), FramePixels + (size_t)y * stride + kSeqX - 80,
                            FramePixels + (size_t)y * stride + kSeqX + 80);
            crops.push_back(crop);
            FreeActSequences();
        }
        EXPECT_TRUE(crops[0] == crops[1]);
        EXPECT_TRUE(std::any_of(crops[1].begin(), crops[1].end(), [](uint16_t p) { return p != kBack; }));
    }
    ASSERT_EQ(DrawKernelInit(back), 1);
    FramePixels = back->Pixels();
}

TEST_F(SeqTest, WaveSettlesWhenNothingMoves)
{
    // Three frames while objects move, then the first frame at which none
    // does ends it without drawing.
    moversLeft = 3;
    ActSequence* q = NewActSequence(8, kSeqX, kSeqY, kAct, 0, SEQ_WAVE_SETTLE);
    ASSERT_NE(q, nullptr);
    q->level = 6;
    std::vector<std::vector<uint16_t>> frames;
    EXPECT_EQ(Run(8, 20, nullptr, &frames), 3);
    ExpectRunGolden(frames, 0x200be4c5d9a5ce34, "seq-kind-14");
    EXPECT_TRUE(std::all_of(back->Pixels(), back->Pixels() + W * H, [](uint16_t p) { return p == kBack; }));

    moversLeft = 0;
    NewActSequence(8, kSeqX, kSeqY, kAct, 0, SEQ_WAVE_SETTLE);
    EXPECT_EQ(Run(8, 20, nullptr, nullptr), 0);
}

TEST_F(SeqTest, SequencesThatCannotRunEndAtTheirFirstStep)
{
    struct Case {
        const char* name;
        int act, kind, mode;
        bool capture;
    } const cases[] = {
        {"kind 17", kAct, 17, 1, false},
        {"kind 999", kAct, 999, 1, false},
        {"act missing", kMissingAct, 0, 1, false},
        {"screen sequence outside a fight", kScreenSequenceAct, 15, 0, true},
        {"screen sequence in the menu", kScreenSequenceAct, 15, 2, true},
        {"screen sequence without a picture", kScreenSequenceAct, 15, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeMode = c.mode;
        if (c.capture) {
            Scene(3);
            CaptureScreen(0);
            PrepareTransitionPicture();
            ASSERT_NE(TransitionPicture.image, nullptr);
        }
        ActSequence* q = NewActSequence(9, kSeqX, kSeqY, c.act, 0, c.kind);
        ASSERT_NE(q, nullptr);
        Fill(kBack);
        EXPECT_EQ(PlayActSequence(q), 1);
        EXPECT_EQ(q->step, 0);
        EXPECT_TRUE(std::all_of(back->Pixels(), back->Pixels() + W * H, [](uint16_t p) { return p == kBack; }));
        EXPECT_EQ(StepActSequence(9), 1);
        EXPECT_EQ(CountFor(9), 0u);
        FreeCaptures();
    }
}

TEST_F(SeqTest, OneIdPlaysItsSequencesInTurn)
{
    EXPECT_EQ(StepActSequence(3), 1) << "no list yet";
    NewActSequence(3, kSeqX, kSeqY, kAct, 0, SEQ_FLIP_HOP);                          // 15 frames
    NewActSequence(4, kSeqX, kSeqY, kAct, 0, SEQ_DARK_WIPE);                         // another id
    ActSequence* second = NewActSequence(3, kSeqX, kSeqY, kAct, 0, SEQ_DARK_WIPE);   // 2 frames
    EXPECT_EQ(CountFor(3), 2u);
    EXPECT_EQ(StepActSequence(5), 1) << "an id without sequences";
    EXPECT_EQ(Run(3, 100, nullptr, nullptr), 15);
    EXPECT_EQ(CountFor(3), 1u);
    EXPECT_EQ(second->step, 0) << "the second waited for the first";
    EXPECT_EQ(Run(3, 100, nullptr, nullptr), 2);
    EXPECT_EQ(CountFor(3), 0u);
    EXPECT_EQ(CountFor(4), 1u);
    EXPECT_EQ(StepActSequence(3), 1);
}

TEST_F(SeqTest, FirstStepTakesTheViewOnlyOnce)
{
    ViewRelative = 1;
    EngineWords.word[EW_VIEW_X] = 30;
    EngineWords.word[EW_VIEW_Y] = 12;
    ActSequence* q = NewActSequence(6, 100, 80, kAct, 0, SEQ_FADE_OUT);
    EXPECT_EQ(StepActSequence(6), 0);
    EXPECT_EQ(q->x, 100 - 4 - 30);
    EXPECT_EQ(q->y, 80 - 12);
    // Drawn at (x, y - hot y): pixel (1, 0) of the picture.
    EXPECT_NE(At(66 + 1, 68 - 3), kBack);
    EXPECT_EQ(At(66 + 1, 68 - 4), kBack);
    EXPECT_EQ(StepActSequence(6), 0);
    EXPECT_EQ(q->x, 66);
    EXPECT_EQ(q->y, 68);
}

TEST_F(SeqTest, DefeatScreenWaitsForItsSound)
{
    // Without a sound driver effect 56 counts as ended: 42 frames.
    Scene(5);
    CaptureScreen(0);
    StartActSequence(-1, 1001, 0, 0, 0, SEQ_DEFEAT, 0);
    std::vector<std::vector<uint16_t>> frames;
    EXPECT_EQ(Run(1001, 100, nullptr, &frames, 9), 42);
    ExpectRunGolden(frames, 0x72d8aafb366210b9, "seq-kind-16", true);
    // The red and then darkening offsets over the picture, with the two lines.
    EXPECT_NE(frames[0][0], frames[20][0]);
    auto light = [&](size_t f, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint16_t p = frames[f][(size_t)y * W + x];
                n += (p >> 10 & 31) >= 20 && (p >> 5 & 31) >= 20 && (p & 31) >= 20;
            }
        return n;
    };
    EXPECT_GT(light(41, 212, 220, 420, 270), 0) << "the two lines";
    EXPECT_EQ(light(41, 0, 0, W, 215), 0);
    FreeCaptures();
}

class DefeatSound : public SeqTest {
protected:
    void SetUp() override
    {
        SeqTest::SetUp();
        const std::string folder = dir.path + "/";
        AudioSelectBackend(AUDIO_BACKEND_MANUAL);
        HighestEffectNumber = 0;
        datakit::SoundBankEntry e;
        e.effect = kDefeatSound;
        e.kind = 1;
        std::vector<int16_t> pcm(4410, 1000);   // a tenth of a second
        e.bytes = datakit::MakeWav(1, 44100, 16, datakit::PcmBytes(pcm, 16));
        ASSERT_TRUE(datakit::WriteSoundBank(folder + "all.snd", {e}));
        SoundSystem::Startup(folder.c_str());
        ASSERT_EQ(EffectPlayer::Init(folder.c_str()), 1);
    }
    void TearDown() override
    {
        StopAllEffects();
        EffectPlayer::Shutdown();
        SoundSystem::Shutdown();
        HighestEffectNumber = 0;
        SeqTest::TearDown();
    }
};

TEST_F(DefeatSound, LastPictureStaysUntilTheEffectEnds)
{
    Scene(5);
    CaptureScreen(0);
    StartActSequence(-1, 1001, 0, 0, 0, SEQ_DEFEAT, 0);
    std::vector<std::vector<uint16_t>> frames;
    EXPECT_EQ(Run(1001, 60, nullptr, &frames, 9), 60) << "held past step 42 while effect 56 plays";
    EXPECT_FALSE(SGIsSoundDone(kDefeatSound));
    // The held frames: dark, with the lines drawn again.
    EXPECT_EQ(frames[50], frames[59]);
    EXPECT_EQ(frames[59][(size_t)300 * W + 10], 0);
    std::vector<int16_t> mix(2 * 8000);
    AudioMix(mix.data(), 8000);
    EffectPlayer::Update();
    ASSERT_TRUE(SGIsSoundDone(kDefeatSound));
    EXPECT_EQ(StepActSequence(1001), 1);
    FreeCaptures();
}

TEST_F(SeqTest, CapturesStayInsideTheirFrames)
{
    // A frame of each size; the capture takes its top-left 640 x 480 at most.
    struct Case {
        const char* name;
        int w, h;
        int copiedW, copiedH;
    } const cases[] = {
        {"the frame", 640, 480, 640, 480},
        {"a smaller target", 320, 200, 320, 200},
        {"the largest canvas", 800, 600, 640, 480},
        {"one row", 640, 1, 640, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> frame((size_t)c.w * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) frame[(size_t)y * c.w + x] = (uint16_t)(1 + x + y * 3);
        ASSERT_EQ(DrawKernelInitRaw(frame.data(), c.w, c.h, c.w * 2, LAYOUT_555), 1);
        CaptureScreen(1);
        ASSERT_NE(Captures[1].pixels, nullptr);
        EXPECT_EQ(Captures[1].packed, 0);
        const uint16_t* cap = static_cast<const uint16_t*>(Captures[1].pixels);
        int wrong = 0;
        for (int y = 0; y < kCaptureHeight; ++y)
            for (int x = 0; x < kCaptureWidth; ++x) {
                const uint16_t want = (x < c.copiedW && y < c.copiedH) ? frame[(size_t)y * c.w + x] : 0;
                wrong += cap[(size_t)y * kCaptureWidth + x] != want;
            }
        EXPECT_EQ(wrong, 0);
        FreeCaptures();
    }
    ASSERT_EQ(DrawKernelInit(back), 1);
    FramePixels = back->Pixels();

    // Slots other than 0 and 1, and no frame, take nothing.
    CaptureScreen(2);
    CaptureScreen(-1);
    EXPECT_EQ(Captures[0].pixels, nullptr);
    EXPECT_EQ(Captures[1].pixels, nullptr);
    EXPECT_EQ(PackCapture(0), nullptr);
    EXPECT_EQ(PackCapture(5), nullptr);
    uint16_t* keep = FramePixels;
    FramePixels = nullptr;
    CaptureScreen(0);
    FramePixels = keep;
    EXPECT_EQ(Captures[0].pixels, nullptr);
}

TEST_F(SeqTest, PackedCaptureKeepsTheFrameAndIsNeverPackedTwice)
{
    Scene(4);
    std::vector<uint16_t> before(back->Pixels(), back->Pixels() + (size_t)W * H);
    CaptureScreen(0);
    void* packed = PackCapture(0);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(Captures[0].packed, 1);
    EXPECT_EQ(ValidateRleSized(packed, (size_t)Captures[0].bytes, W, H), (size_t)Captures[0].bytes);
    int w = 0, h = 0, depth = 0;
    uint16_t* back16 = static_cast<uint16_t*>(DecodeRle(packed, &w, &h, &depth));
    ASSERT_NE(back16, nullptr);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), back16));
    MEM_FREE(back16);
    // Packing again hands back the same picture (it is no raw frame now).
    EXPECT_EQ(PackCapture(0), packed);
    PrepareTransitionPicture();
    EXPECT_EQ(TransitionPicture.image, packed);
    EXPECT_EQ(TransitionPicture.width, W);
    EXPECT_EQ(TransitionPicture.height, H);
    EXPECT_EQ(TransitionPicture.imageBytes, (uint32_t)Captures[0].bytes);
    // A new capture gives the slot a whole raw frame again; the picture that
    // pointed at the packed one is gone with it.
    CaptureScreen(0);
    EXPECT_EQ(Captures[0].packed, 0);
    EXPECT_EQ(Captures[0].bytes, kCaptureBytes);
    EXPECT_EQ(TransitionPicture.image, nullptr);
    // Freeing the captures forgets the picture too.
    PrepareTransitionPicture();
    EXPECT_NE(TransitionPicture.image, nullptr);
    FreeCaptures();
    EXPECT_EQ(TransitionPicture.image, nullptr);
    EXPECT_EQ(TransitionPicture.width, 0);
    EXPECT_EQ(Captures[0].pixels, nullptr);
}

TEST_F(SeqTest, TransitionFadesTheOldPictureInSixteenSteps)
{
    const uint64_t golden[16] = {
        0x824cdde71ce45983, 0x672628d5dc67ac83, 0xe9810da0b62f1f83, 0xba9f2aa8b1b05943,
        0xd913e121d118d543, 0x1102b4be999f1e03, 0xb7d4f309400a6003, 0xef7435e64ec12c3,
        0x4774c354d5dc0403, 0x7bf9022173db6203, 0x5632346df4769c03, 0x9a2716398d9bb943,
        0x3e9809dc23cd8e43, 0x9760b9d8a5e1583,  0x6d604cdeb52a2283, 0xeb6f16e90e587783,
    };
    Scene(2);   // the map
    const uint16_t oldPixel = At(321, 241);
    EndSceneTransition();
    CaptureScreen(0);
    StartSceneTransition();
    EXPECT_NE(SceneEmitter, nullptr);
    EXPECT_EQ(CountFor(kSceneTransitionId), 1u);
    ASSERT_NE(TransitionPicture.image, nullptr);
    EXPECT_EQ(Captures[0].packed, 1);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        Scene(17);   // the fight
        const uint16_t fight = At(321, 241);
        ASSERT_EQ(StepSceneTransition(), 0);
        if (i == 0) {
            EXPECT_NE(At(321, 241), fight);
            EXPECT_EQ(At(321, 241) >> 5 & 31, oldPixel >> 5 & 31) << "alpha 15: the old picture";
        }
        if (i == 15) {
            EXPECT_EQ(At(321, 241), fight) << "alpha 0 draws nothing";
        }
        ExpectGolden(back->Pixels(), W, 0, 0, W, H, golden[i], ("transition-step-" + std::to_string(i)).c_str());
    }
    Scene(17);
    EXPECT_EQ(StepSceneTransition(), 1);
    EXPECT_EQ(CountFor(kSceneTransitionId), 0u);
    EXPECT_EQ(TransitionPicture.image, nullptr);
    EXPECT_EQ(SceneEmitter, nullptr);
    EXPECT_EQ(StepSceneTransition(), 1);
}

TEST_F(SeqTest, TransitionEndsAtOnceOutsideAFight)
{
    for (int mode : {0, 2, -1}) {
        SCOPED_TRACE(mode);
        GeMode = 1;
        Scene(2);
        CaptureScreen(0);
        StartSceneTransition();
        GeMode = mode;
        Fill(kBack);
        EXPECT_EQ(StepSceneTransition(), 1);
        EXPECT_EQ(TransitionPicture.image, nullptr);
        EXPECT_TRUE(std::all_of(back->Pixels(), back->Pixels() + W * H, [](uint16_t p) { return p == kBack; }));
        // The menu's wait for sequence 1000 ends at once as well.
        EXPECT_EQ(StepActSequence(kSceneTransitionId), 1);
        EXPECT_EQ(CountFor(kSceneTransitionId), 0u);
        FreeCaptures();
    }
    // Ended half-way, it does not play again over the next picture.
    GeMode = 1;
    Scene(2);
    CaptureScreen(0);
    StartSceneTransition();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(StepSceneTransition(), 0);
    EndSceneTransition();
    EXPECT_EQ(CountFor(kSceneTransitionId), 0u);
    Scene(3);
    CaptureScreen(0);
    StartSceneTransition();
    int steps = 0;
    while (steps < 40 && StepSceneTransition() == 0) ++steps;
    EXPECT_EQ(steps, 16);
    FreeCaptures();

    // A transition whose capture is freed under it ends at its next step.
    GeMode = 1;
    Scene(2);
    CaptureScreen(0);
    StartSceneTransition();
    EXPECT_EQ(StepSceneTransition(), 0);
    FreeCaptures();
    EXPECT_EQ(StepSceneTransition(), 1);
}

}   // namespace
