// Draw objects: frame ranges, backward play, ticks and holding as a table;
// labels and their timers; the one-frame effects; act drawing with its
// override, overlay mask, zoom, stretching window and shadow; copies; and one
// golden per kind.
#include "fixture.h"

#include <algorithm>

#include "ge/SGDraw2D.h"
#include "ge/SGText.h"
#include "ge/SGZrn.h"
#include "graphics/GrpFont.h"
#include "platform/glyphs.h"

using namespace gecanvas;

namespace {

// Act ids (first pack). Frame n of each shows map picture n.
constexpr int kLoop = 5;       // three frames of two ticks, looping
constexpr int kOnce = 6;       // the same, played once (O2)
constexpr int kSingle = 7;     // one frame, no delay
constexpr int kVaried = 8;     // frames of 1, 3 and 1 ticks
constexpr int kMask = 9;       // pictures 11-13, the overlay of the golden
constexpr int kSound = 10;     // frame 2 carries sound cue 12
constexpr int kMirror = 11;    // frame 1 mirrored, with its own scale
constexpr int kMissing = 99;   // no such act set

const uint16_t kBack = Rgb(16, 16, 16);

// Fixture shared by the tests below: it writes the small act set, fills the background and zeroes
// the drawing globals, and it owns the draw objects handed to Keep until TearDown.
class DrawTest : public GeFrame {
protected:
    // Objects owned by the running test. One that the test frees itself must not be put in here,
    // or TearDown would free it a second time.
    std::vector<DrawObject*> objects;
    void SetUp() override
    {
        // The base is set up first and torn down last, so the acts, pictures and draw objects of
        // this class live entirely within its lifetime.
        GeFrame::SetUp();
        WriteActs({
            {kLoop, {"TN 3 SD 1 RF 0xFFFF PA 1 ED PA 2 ED PA 3 OV"}},
            {kOnce, {"TN 3 SD 1 RF 0xFFFF PA 1 ED PA 2 ED PA 3 O2"}},
            {kSingle, {"TN 1 RF 0xFFFF PA 1 OV"}},
            {kVaried, {"TN 3 SD 0 RF 0xFFFF PA 1 ED SD 2 PA 2 ED SD 0 PA 3 OV"}},
            {kMask, {"TN 3 SD 1 RF 0xFFFF PA 11 ED PA 12 ED PA 13 OV"}},
            {kSound, {"TN 2 RF 0xFFFF PA 1 ED WV 12 PA 2 ED OV"}},
            {kMirror, {"TN 1 VI SC 1536 XY 4 3 RF 0xFFFF PA 1 OV"}},
        });
        Fill(kBack);
        // The overlay's pictures: masks whose level grows to the right.
        for (int n = 11; n <= 13; ++n) {
            std::vector<uint16_t> px(8 * 6);
            // Picture 11 has blue levels 3, 7, 11 and so on up to 31 across a row. Pictures 12 and
            // 13 start at 4 and 5, and there the & 31 wraps the last column, 28 + 4 and 28 + 5, to
            // 0 and 1.
            for (int i = 0; i < 48; ++i) px[i] = Rgb(0, 0, ((i % 8) * 4 + n - 8) & 31);
            px[0] = kColorKeyRaw;
            Pictures()[n] = px;
            PictureSizes()[n] = {8, 6};
        }
        // The override is a global that waits for the next draw, so one left behind by an earlier
        // test would otherwise change the first draw of this one.
        std::memset(&DrawEffectOverride, 0, sizeof DrawEffectOverride);
        StepOnDraw = 0;
        ViewRelative = 0;
    }
    void TearDown() override
    {
        for (DrawObject* o : objects) FreeDrawObject(o);
        objects.clear();
        FreeTextLabels();
        // The label test installs a glyph source that lives on its own stack. That object is gone
        // by now, so the pointer must not reach the next test.
        SetGlyphSource(nullptr);
        GeFrame::TearDown();
    }
    // Takes ownership and hands the same pointer back. A null is passed through unrecorded, so the
    // caller can still assert on it.
    DrawObject* Keep(DrawObject* o)
    {
        if (o) objects.push_back(o);
        return o;
    }
    // An unchecked cast, valid only for DRAW_ACT objects: labels and images keep a DrawLabel or a
    // DrawImage behind the same pointer.
    static ActRecord* Act(DrawObject* o) { return static_cast<ActRecord*>(o->resource); }
    // The picture number shown with its top-left corner at (x, y) (pixel (1, 0)
    // of the 8 x 6 test pictures), or 0 for none.
    int Shown(int x, int y)
    {
        // The match is on the exact colour, so a picture that was tinted, blended or masked counts
        // as 0, just like an empty background.
        const uint16_t p = At(x + 1, y);
        for (int n = 1; n < 20; ++n)
            if (p == PictureColour(n)) return n;
        return 0;
    }
};

TEST_F(DrawTest, FrameRangesBackwardPlayTicksAndHolding)
{
    struct Case {
        const char* name;
        // Frames count from 1. In first, 0 means the start; negative numbers count from the end,
        // so with three frames -1 is frame 3 and -2 is frame 2. A first frame behind the last one
        // plays backwards.
        int act, first, last;
        bool hold;
        std::vector<int> shown;      // picture after each update and draw
        std::vector<int> returned;   // DrawDrawObject's result
    };
    // A delay of SD n lasts n + 1 ticks, so the frames of kLoop show for two draws. For range 2..3
    // one pass is 2, 2, 3, 3, and the result 1 comes with the fourth draw, the last tick of the
    // pass. Looping acts then start again with 0, while held ones stay on the last picture and
    // keep returning 1.
    const Case cases[] = {
        {"whole act", kLoop, 0, -1, false, {1, 1, 2, 2, 3, 3, 1, 1, 2}, {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"range 2..3", kLoop, 2, 3, false, {2, 2, 3, 3, 2, 2}, {0, 0, 0, 1, 0, 0}},
        {"from the end", kLoop, -2, -1, false, {2, 2, 3, 3, 2, 2}, {0, 0, 0, 1, 0, 0}},
        {"backwards", kLoop, -1, 1, false, {3, 3, 2, 2, 1, 1, 3, 3}, {0, 0, 0, 0, 0, 1, 0, 0}},
        {"backwards 3..2", kLoop, 3, 2, false, {3, 3, 2, 2, 3, 3}, {0, 0, 0, 1, 0, 0}},
        {"played once holds", kOnce, 0, -1, false, {1, 1, 2, 2, 3, 3, 3, 3, 3}, {0, 0, 0, 0, 0, 1, 1, 1, 1}},
        {"hold flag", kLoop, 0, -1, true, {1, 1, 2, 2, 3, 3, 3, 3}, {0, 0, 0, 0, 0, 1, 1, 1}},
        {"one tick", kSingle, 0, -1, false, {1, 1, 1}, {1, 1, 1}},
        {"varied delays", kVaried, 0, -1, false, {1, 2, 2, 2, 3, 1, 2}, {0, 0, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawObject* o = Keep(NewAnimationRange(DRAW_ACT, c.act, 0, c.first, c.last));
        ASSERT_NE(o, nullptr);
        // Set before the first update, so the flag is in force when the first pass ends. kOnce
        // gets the same behaviour from its O2 ending without the flag.
        if (c.hold) o->flags |= DRAW_FLAG_HOLD;
        std::vector<int> shown, returned;
        for (size_t i = 0; i < c.shown.size(); ++i) {
            // Refilled before each draw, so a draw that puts nothing reads as 0 and not as the
            // picture left from the previous round.
            Fill(kBack);
            UpdateDrawObject(o);
            returned.push_back(DrawDrawObject(o, 100, 100, 1024));
            shown.push_back(Shown(100, 100));
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(returned, c.returned);
        if (c.hold || c.act == kOnce) {
            EXPECT_GT(o->tickCounter, kHoldTicks);   // counted on while held
        }
    }
    // The range's figures.
    DrawObject* o = Keep(NewAnimationRange(DRAW_ACT, kVaried, 0, -1, -1));
    ASSERT_NE(o, nullptr);
    // Both ends were given as -1 and resolve to frame 3, whose single tick is then the whole
    // length of the range.
    EXPECT_EQ(o->first, 3);
    EXPECT_EQ(o->last, 3);
    EXPECT_EQ(o->totalTicks, 1);
    DrawObject* v = Keep(NewAnimation(DRAW_ACT, kVaried, 0));
    EXPECT_EQ(v->frameCount, 3);
    // 1 + 3 + 1 ticks, from the delays 0, 2 and 0.
    EXPECT_EQ(v->totalTicks, 5);
    EXPECT_EQ(v->flags, DRAW_FLAG_STEP);
    // Two different clamps: -10 reaches back past frame 1 and is raised to it, while a huge last
    // frame is cut to 255 and not to the three frames the act has.
    DrawObject* far = Keep(NewAnimationRange(DRAW_ACT, kLoop, 0, -10, 2000000000));
    EXPECT_EQ(far->first, 1);    // counted from the end, at least 1
    EXPECT_EQ(far->last, 255);   // no frame number above 255
}

TEST_F(DrawTest, ResourcesAndFrameQueries)
{
    // Failures come back as null: an object without a resource, a negative act number, and the
    // kinds 1 and 4, for which no resource is made.
    EXPECT_EQ(NewDrawObject(DRAW_ACT, nullptr, nullptr, 0, -1), nullptr);
    EXPECT_EQ(NewDrawResource(DRAW_ACT, -1, 0), nullptr);
    EXPECT_EQ(NewDrawResource(1, 0, 0), nullptr);
    EXPECT_EQ(NewDrawResource(4, 0, 0), nullptr);
    ActRecord* r = NewActRecord(0x12345, -1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->act, 0x2345u);   // both taken as 16-bit values
    EXPECT_EQ(r->qq, 0xFFFF);
    EXPECT_EQ(r->savedAct, -1);
    // A bare record is not a DrawObject, so Keep cannot own it and it is released by hand.
    MEM_FREE(r);

    DrawObject* act = Keep(NewAnimation(DRAW_ACT, kVaried, 0));
    DrawObject* label = Keep(NewLabelDrawObject(8));
    struct Case {
        int kind;
        void* resource;
        int frame, count, delay, set;
    };
    // The first row below depends on this: frame 2 of kVaried has SD 2, hence the expected delay
    // of 3 ticks.
    SetActFrame(Act(act), 2);
    // Labels have no frames and answer 1, 0 and 0, and setting a frame gives back their kind. An
    // act without a resource reports a delay of -1, which tells it apart from a real delay.
    const Case cases[] = {
        {DRAW_ACT, act->resource, 2, 3, 3, 2},
        {DRAW_LABEL, label->resource, 1, 0, 0, DRAW_LABEL},
        {DRAW_ACT, nullptr, 1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDrawObjectFrame(c.kind, c.resource), c.frame);
        EXPECT_EQ(GetDrawObjectFrameCount(c.kind, c.resource), c.count);
        EXPECT_EQ(GetDrawObjectDelay(c.kind, c.resource), c.delay);
        EXPECT_EQ(SetDrawObjectFrame(c.kind, c.resource, 2), c.set);
    }
    EXPECT_EQ(SetDrawObjectFrame(DRAW_ACT, act->resource, 9), 3);   // the frame count at most
    // q starts at a value the act does not have, so reading 0 afterwards proves that the call
    // wrote it.
    int a = 0, q = -5, w = 0, h = 0;
    EXPECT_EQ(GetDrawObjectAct(act, &a, &q), 1);
    EXPECT_EQ(a, kVaried);
    EXPECT_EQ(q, 0);
    EXPECT_EQ(GetDrawObjectAct(label, &a, &q), 0);
    EXPECT_EQ(GetDrawObjectSize(DRAW_ACT, act->resource, &w, &h), 1);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
    // The events of the act: bits 0 and 2 become bits 1 and 2.
    Act(act)->aeValue = 5;
    // 5 is bits 0 and 2, which come out as 2 + 4 = 6. Taking the events also clears the field, so
    // they are reported once; bit 1 alone, tried next, yields nothing.
    EXPECT_EQ(TakeActEvents(Act(act)), 6);
    EXPECT_EQ(Act(act)->aeValue, 0u);
    Act(act)->aeValue = 2;
    EXPECT_EQ(TakeActEvents(Act(act)), 0);

    // 9600 bytes is one thumbnail of 80 x 60 pixels at two bytes each.
    DrawObject* image = Keep(NewImageDrawObject(9600));
    ASSERT_NE(image, nullptr);
    const DrawImage* im = static_cast<const DrawImage*>(image->resource);
    EXPECT_EQ(im->bytes, 9600);
    EXPECT_EQ(im->pixels[0], 0);
    EXPECT_EQ(im->pixels[1], 0);
}

TEST_F(DrawTest, LabelsRunOutByTheirTimerAndShowNumbersOnlyInStyleZero)
{
    SetGlyphSource(nullptr);
    // Replaces the real font by one that records the first byte of each glyph asked for, so the
    // tests can read back which characters a label tried to draw. The one byte set in the cell
    // stands for a glyph that is not empty.
    struct DotGlyphs : GlyphSource {
        std::string drawn;
        int Render(uint8_t first, uint8_t, int, int, int, uint8_t* cell) override
        {
            drawn.push_back((char)first);
            cell[0] = 1;
            return 1;
        }
    } dots;
    SetGlyphSource(&dots);
    FontSmall.Init(nullptr);
    FontSmall.CreateFontFace("細明體", 12);
    FontSmall.SetTargetSize(W, H);

    DrawObject* fresh = Keep(NewDrawObject(DRAW_LABEL, NewDrawResource(DRAW_LABEL, 0, 0), nullptr, 0, 0));
    ASSERT_NE(fresh, nullptr);
    std::vector<int> out;
    // No update is called here: the draw itself runs the label's timer down, and the tenth draw
    // reports the end.
    for (int i = 0; i < 10; ++i) out.push_back(DrawDrawObject(fresh, 0, 0, 1024));
    EXPECT_EQ(out, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));   // 30 / 3

    DrawObject* kept = Keep(NewLabelDrawObject(16));
    // A label made by NewLabelDrawObject does not run out this way: fifty draws, five times the
    // life of the one above, still return 0.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(DrawDrawObject(kept, 0, 0, 1024), 0);

    DrawLabel* l = static_cast<DrawLabel*>(fresh->resource);
    l->number = 42;
    l->dx = 5;
    l->dy = 7;
    dots.drawn.clear();
    // Drawn directly and not through DrawDrawObject, so the timer that has already run out plays
    // no part in what is shown.
    DrawLabelObject(fresh, 10, 10);
    EXPECT_EQ(dots.drawn, "42");   // style 0, no text: the number
    l->style = 5;
    dots.drawn.clear();
    Fill(kBack);
    DrawLabelObject(fresh, 10, 10);
    EXPECT_EQ(dots.drawn, "");
    // The probe is at 10 + dx + 1 across and 10 + dy down, next to where the number would begin if
    // this style showed it.
    EXPECT_EQ(At(16, 17), kBack);
    // A text fills the label's buffer; one without an end is not read past it.
    DrawLabel* k = static_cast<DrawLabel*>(kept->resource);
    // Three bytes, so the terminator is copied along with the two letters.
    std::memcpy(k->text, "xy", 3);
    k->style = 0;
    dots.drawn.clear();
    DrawLabelObject(kept, 0, 0);
    EXPECT_EQ(dots.drawn, "xy");
    // Fills all 16 bytes and leaves no terminator. Such a text is dropped as a whole and not cut
    // to the buffer's length.
    std::memset(k->text, 'z', 16);
    dots.drawn.clear();
    DrawLabelObject(kept, 0, 0);
    EXPECT_EQ(dots.drawn, "");
    // A null object counts as finished, so a caller waiting for the end of an animation does not
    // wait for ever.
    EXPECT_EQ(DrawDrawObject(nullptr, 0, 0, 1024), 1);
}

TEST_F(DrawTest, TintEffectDrawsPlainlyFirstAndDimTintsOnlyOnce)
{
    // Zoomed, PUT_TINT tints what lies beneath the picture: drawn plainly first,
    // the picture itself is tinted; drawn once, the background is.
    DrawObject* tinted = Keep(NewAnimation(DRAW_ACT, kLoop, 0));
    DrawObject* dimmed = Keep(NewAnimation(DRAW_ACT, kLoop, 0));
    tinted->r = tinted->g = tinted->b = -8;
    // The update has to come before the setter, because an update clears the effect flag that the
    // setter puts on the object.
    UpdateDrawObject(tinted);
    UpdateDrawObject(dimmed);
    SetDrawTint(tinted);
    EXPECT_EQ(tinted->flags & DRAW_FLAG_EFFECT, DRAW_FLAG_EFFECT);
    EXPECT_EQ(DrawEffectOverride.mode, (int)PUT_TINT);
    // At 2048 the picture is doubled, 1024 being its natural size. The probe at (104, 102)
    // therefore falls on picture pixel (2, 1).
    DrawDrawObject(tinted, 100, 100, 2048);
    SetDrawDim(dimmed);
    DrawDrawObject(dimmed, 300, 100, 2048);
    const uint16_t pic = PictureColour(1);   // (5, 28, 18)
    EXPECT_EQ(pic, Rgb(5, 28, 18));
    // The picture's colour less 8 per channel, with red stopping at 0: 5 - 8 gives 0, 28 - 8 gives
    // 20 and 18 - 8 gives 10.
    EXPECT_EQ(At(104, 102), Rgb(0, 20, 10));
    // The dimmed object was not drawn plainly first, so this is the background less 8, 16 - 8,
    // with no trace of the picture's colour.
    EXPECT_EQ(At(304, 102), Rgb(8, 8, 8));
    // One frame only: the next update clears the flags, the draw the mode.
    EXPECT_EQ(tinted->effectMode, 0);
    EXPECT_EQ(DrawEffectOverride.mode, 0);
    UpdateDrawObject(tinted);
    EXPECT_EQ(tinted->flags & DRAW_FLAG_EFFECT, 0);
}

TEST_F(DrawTest, EffectSettersAndThePulseCounter)
{
    DrawObject* o = Keep(NewAnimation(DRAW_ACT, kLoop, 0));
    struct Case {
        void (*set)(DrawObject*);
        int mode, r, g, b, level;
        bool own;   // the object's own effect (and flag 5)
    };
    const Case cases[] = {
        {SetDrawFlash, PUT_ADD, 31, 31, 31, 0, true},
        {SetDrawRedTint, PUT_TINT, 31, 0, 0, 0, true},
        {SetDrawDim, PUT_TINT, -8, -8, -8, 0, false},
        {SetDrawHalfAlpha, PUT_ALPHA, 0, 0, 0, 8, false},
    };
    for (const Case& c : cases) {
        // No draw comes between the rows to use up the override, so both it and the object's own
        // effect are cleared by hand.
        std::memset(&DrawEffectOverride, 0, sizeof DrawEffectOverride);
        o->flags = 0;
        o->effectMode = 0;
        c.set(o);
        EXPECT_EQ(DrawEffectOverride.mode, c.mode);
        EXPECT_EQ(DrawEffectOverride.r, c.r);
        EXPECT_EQ(DrawEffectOverride.g, c.g);
        EXPECT_EQ(DrawEffectOverride.b, c.b);
        EXPECT_EQ(DrawEffectOverride.level, c.level);
        EXPECT_EQ(o->effectMode, c.own ? c.mode : 0);
        EXPECT_EQ((o->flags & DRAW_FLAG_EFFECT) != 0, c.own);
    }
    // Starts with an effect already on the object, to show that the additive setter fills the
    // override and also removes the object's own mode.
    o->effectMode = PUT_TINT;
    SetDrawAdditive(o);
    EXPECT_EQ(DrawEffectOverride.mode, (int)PUT_ADD);
    EXPECT_EQ(o->effectMode, 0);
    // The counter runs up to 44 and then goes back to 1, not to 0. The object's red is a third of
    // it in whole numbers: 14, 14 and then 0.
    EngineWords.word[EW_PULSE] = 42;
    std::vector<int> pulse;
    for (int i = 0; i < 3; ++i) {
        SetDrawPulse(o);
        pulse.push_back(EngineWords.word[EW_PULSE]);
        EXPECT_EQ(o->r, EngineWords.word[EW_PULSE] / 3);
    }
    EXPECT_EQ(pulse, (std::vector<int>{43, 44, 1}));
    // Labels take no effects.
    DrawObject* label = Keep(NewLabelDrawObject(0));
    // The additive override set above was not used up by a draw, so it must go before the label
    // check can mean anything.
    std::memset(&DrawEffectOverride, 0, sizeof DrawEffectOverride);
    SetDrawFlash(label);
    EXPECT_EQ(DrawEffectOverride.mode, 0);
}

TEST_F(DrawTest, DrawActRestoresWhatTheOverrideReplacedAndKeepsTheModeWord)
{
    DrawObject* o = Keep(NewAnimation(DRAW_ACT, kLoop, 0));
    ActRecord* a = Act(o);
    // Values that differ from those of the half-alpha override, whose level is 8 and whose offsets
    // are 0, so a missing restore would show.
    AlphaLevel = 3;
    RgbOffset = RgbOffsets{1, 2, 3};
    SetDrawHalfAlpha(o);
    DrawDrawObject(o, 100, 100, 1024);
    EXPECT_EQ(AlphaLevel, 3);
    EXPECT_EQ(RgbOffset.r, 1);
    EXPECT_EQ(RgbOffset.b, 3);
    EXPECT_EQ(DrawEffectOverride.mode, 0);
    EXPECT_EQ(a->mode, 0);   // the override and the zoom change only the draw
    // With an overlay the put is masked; the mask is dropped afterwards.
    DrawObject* m = Keep(NewDrawObject(DRAW_ACT, NewActRecord(kLoop, 0), NewActRecord(kMask, 0), 0, -1));
    UpdateDrawObject(m);
    DrawDrawObject(m, 200, 100, 1536);
    // The mask and the zoom scale are globals. Left set, they would mask or stretch the next draw
    // of an unrelated object.
    EXPECT_EQ(ZoomMask, nullptr);
    EXPECT_EQ(Act(m)->mode, 0);
    EXPECT_EQ(ZoomScaleX, 1024);
    // One update moves the overlay together with the act, which keeps mask n over picture n.
    EXPECT_EQ(ActFrameNumber(m->overlay), ActFrameNumber(Act(m)));
}

TEST_F(DrawTest, ModeWordsFromDataAreKeptToTheRunLengthPutModes)
{
    // Act frames are run-length pictures: bits that would pick the raw or
    // indexed blitters, or no blitter at all, are not passed on.
    struct Case {
        // mode is the word as the data might hold it; same is the word that must give an identical
        // picture once the unsuitable bits are dropped.
        int mode, same;
    };
    // In 0x141 the bits 0x100 and 0x40 go and 0x01 stays. In 0xC0 only 0x40 goes, and in the last
    // row the whole upper half of the word is ignored.
    const Case cases[] = {{0x44, 0x04}, {0x40, 0x00}, {0x141, 0x01}, {0xC0, 0x80}, {0x7FFF0000 | 0x10, 0x10}};
    ActRecord* a = NewActRecord(kSingle, 0);
    ASSERT_EQ(SetActFrame(a, 1), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Fill(kBack);
        a->mode = c.same;
        a->light = 4;
        DrawAct(a, nullptr, 100, 100, 1024);
        // A copy of the surface as drawn with the accepted mode, taken before the refill below
        // wipes it.
        std::vector<uint16_t> want(back->Pixels(), back->Pixels() + W * H);
        Fill(kBack);
        a->mode = c.mode;
        DrawAct(a, nullptr, 100, 100, 1024);
        // The filtering happens on the way to the put; the record keeps the word it was given.
        EXPECT_EQ(a->mode, c.mode);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), back->Pixels()));
        // Without this, two surfaces on which nothing was drawn would also compare as equal.
        EXPECT_NE(want[100 * W + 103], kBack);
    }
    MEM_FREE(a);
}

TEST_F(DrawTest, ShadowsAreFlattenedAndShearedByStyle)
{
    struct Case {
        // At 2048 the six rows would be twelve. Styles 1 to 4 flatten that to half, 6 rows, and
        // styles 5 to 7 to a quarter, 3 rows.
        int style, rows, lean;   // rows touched by a 6-row picture at 2048; lean: +1 right at the top
    };
    // Odd styles shear one way, even ones the other; styles 3, 4, 7 and 8 are
    // also flipped, which turns the lean round.
    const Case cases[] = {{1, 6, 1}, {2, 6, -1}, {3, 6, -1}, {4, 6, 1}, {5, 3, 1}, {6, 3, -1}, {7, 3, -1}};
    ActRecord* a = NewActRecord(kSingle, 0);
    ASSERT_EQ(SetActFrame(a, 1), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Fill(Rgb(20, 20, 20));
        DrawActShadow(a, 200, 200, c.style, -5, 2048);
        int top = -1, bottom = -1, leftTop = -1, leftBottom = -1;
        for (int y = 150; y < 250; ++y)
            for (int x = 150; x < 300; ++x)
                if (At(x, y) != Rgb(20, 20, 20)) {
                    if (top < 0) top = y;
                    // The scan runs left to right and downwards, so the first changed pixel of a
                    // row is its leftmost. It is overwritten row by row, which leaves the values
                    // of the lowest row at the end.
                    if (y != bottom) {
                        bottom = y;
                        leftBottom = x;
                    }
                    if (y == top && leftTop < 0) leftTop = x;
                }
        ASSERT_GE(top, 0);
        EXPECT_EQ(bottom - top + 1, c.rows);
        // 20 - 5 = 15 in each channel: the shadow darkens what lies beneath and shows none of the
        // picture's own colours.
        EXPECT_EQ(At(leftBottom, bottom), Rgb(15, 15, 15));   // tinted by -5
        EXPECT_EQ(leftTop > leftBottom ? 1 : -1, c.lean);
        EXPECT_EQ(ZoomScaleX, 1024);
        EXPECT_EQ(ZoomShear, 0);
    }
    MEM_FREE(a);
}

TEST_F(DrawTest, AnActThatCannotBeSteppedShowsTheBoxAndIsNotDrawn)
{
    // Creating the object succeeds even though the act does not exist, so a caller cannot take a
    // non-null result as proof that it can be drawn.
    DrawObject* o = Keep(NewAnimation(DRAW_ACT, kMissing, 3));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->flags & DRAW_FLAG_STEP, DRAW_FLAG_STEP);
    DrawDrawObject(o, 100, 100, 1024);
    ASSERT_EQ(Boxes().size(), 1u);
    char text[128];
    std::snprintf(text, sizeof text, ACT_ERROR_TEXT_NO_ROLE, kMissing, 3, 0);
    EXPECT_EQ(Boxes()[0], std::string("Act Err(Misc::DrawActData)|") + text);
    EXPECT_EQ(Shown(100, 100), 0);
    // Shown gives 0 for a discoloured picture too; comparing with the background proves that the
    // pixel was not touched.
    EXPECT_EQ(At(101, 100), kBack);
}

TEST_F(DrawTest, TheDrawPlaysTheActsSoundCueOnce)
{
    DrawObject* o = Keep(NewAnimation(DRAW_ACT, kSound, 0));
    bool cued = false;
    for (int i = 0; i < 4; ++i) {
        UpdateDrawObject(o);
        // The cue has to be looked for between the update and the draw, because the draw resets it
        // to 0. That reset is what keeps a later draw from playing it again.
        if (Act(o)->sound == 12) cued = true;
        DrawDrawObject(o, 0, 0, 1024);
        EXPECT_EQ(Act(o)->sound, 0);
    }
    EXPECT_TRUE(cued);
}

TEST_F(DrawTest, CanvasObjectsAreDrawnRelativeToTheView)
{
    CreateCanvas(800, 600);
    // The view is centred on the canvas: (800 - 640) / 2 = 80 across and, likewise, (600 - 480) /
    // 2 = 60 down. The object drawn at (180, 160) thus lands at (100, 100) on the screen.
    ASSERT_EQ(EngineWords.word[EW_VIEW_X], 80);
    DrawObject* o = Keep(NewAnimation(DRAW_ACT, kSingle, 0));
    ViewRelative = 1;
    DrawDrawObject(o, 180, 160, 1024);
    // Switched off again so that the shadow below is placed in screen coordinates.
    ViewRelative = 0;
    EXPECT_EQ(Shown(100, 100), 1);
    DrawDrawObjectShadow(o, 300, 300, 1024);
    EXPECT_NE(At(301, 300), kBack);
    EXPECT_EQ(RgbOffset.r, 0);   // the shadow's tint is spent
    // A label casts no shadow, and the call just gives back its kind.
    EXPECT_EQ(DrawDrawObjectShadow(Keep(NewLabelDrawObject(0)), 0, 0, 1024), DRAW_LABEL);
}

TEST_F(DrawTest, CopiesOwnTheirResources)
{
    // The three originals are not given to Keep, since the test frees them itself halfway through.
    DrawObject* act = NewDrawObject(DRAW_ACT, NewActRecord(kLoop, 0), NewActRecord(kMask, 0), 0, -1);
    DrawObject* label = NewLabelDrawObject(6);
    std::memcpy(static_cast<DrawLabel*>(label->resource)->text, "abc", 4);
    DrawObject* image = NewImageDrawObject(9600);
    DrawObject* a2 = Keep(CopyDrawObject(act));
    DrawObject* l2 = Keep(CopyDrawObject(label));
    DrawObject* i2 = Keep(CopyDrawObject(image));
    ASSERT_TRUE(a2 && l2 && i2);
    EXPECT_NE(a2->resource, act->resource);
    EXPECT_NE(a2->overlay, act->overlay);
    EXPECT_EQ(a2->totalTicks, act->totalTicks);
    const DrawLabel* lc = static_cast<const DrawLabel*>(l2->resource);
    EXPECT_NE(lc->text, static_cast<DrawLabel*>(label->resource)->text);
    EXPECT_STREQ(lc->text, "abc");
    EXPECT_EQ(lc->textSize, 6);
    EXPECT_NE(static_cast<DrawImage*>(i2->resource)->pixels, static_cast<DrawImage*>(image->resource)->pixels);
    // The originals go before the copies are used, so a copy that shared a record or a buffer
    // would now be working on freed memory.
    FreeDrawObject(act);
    FreeDrawObject(label);
    FreeDrawObject(image);
    UpdateDrawObject(a2);
    DrawDrawObject(a2, 100, 100, 1024);
    EXPECT_EQ(Shown(100, 100), 0);   // masked by the overlay, so not the plain colour
    EXPECT_NE(At(101, 100), kBack);
    EXPECT_EQ(CopyDrawObject(nullptr), nullptr);
}

// --- Goldens, one per kind ------------------------------------------------------------

TEST_F(DrawTest, ActGolden)
{
    // The green level changes every four rows, so blends, tints and shadows act on a varied
    // background in the golden.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) back->Pixels()[y * W + x] = Rgb(8, (y / 4) & 31, 12);
    CreateCanvas(640, 480);
    DrawObject* plain = Keep(NewAnimation(DRAW_ACT, kLoop, 0));
    DrawObject* zoomed = Keep(NewAnimation(DRAW_ACT, kVaried, 0));
    DrawObject* own = Keep(NewAnimation(DRAW_ACT, kMirror, 0));
    DrawObject* masked = Keep(NewDrawObject(DRAW_ACT, NewActRecord(kLoop, 0), NewActRecord(kMask, 0), 0, -1));
    DrawObject* half = Keep(NewAnimation(DRAW_ACT, kLoop, 0));
    DrawObject* flash = Keep(NewAnimation(DRAW_ACT, kLoop, 0));
    DrawObject* window = Keep(NewAnimation(DRAW_ACT, kLoop, 0));
    DrawObject* exact = Keep(NewAnimation(DRAW_ACT, kLoop, 0));
    // Three updates do not show three pictures everywhere: the two-tick loops give 1, 1, 2 and the
    // varied act gives 1, 2, 2, while the mirrored act has a single frame.
    for (int frame = 0; frame < 3; ++frame) {
        const int y = 20 + frame * 40;
        for (DrawObject* o : {plain, zoomed, own, masked, half, flash, window, exact}) UpdateDrawObject(o);
        DrawDrawObject(plain, 20, y, 1024);
        DrawDrawObject(zoomed, 60, y, 3072);
        DrawDrawObject(own, 120, y, 1024);
        DrawDrawObject(masked, 160, y, 2048);
        DrawDrawObjectShadow(plain, 220, y + 10, 2048);
        // Each setter stands directly before the draw it is meant for. With another draw in
        // between, that object would use up the override.
        SetDrawHalfAlpha(half);
        DrawDrawObject(half, 260, y, 2048);
        SetDrawFlash(flash);
        DrawDrawObject(flash, 300, y, 1024);
        // A scale of -1 takes the size from this rectangle. The 8 x 6 picture is stretched to 24 x
        // 12, three times across and twice down.
        CaptureRect = RleCaptureRect{0, 0, 24, 12};   // stretched through the canvas
        DrawDrawObject(window, 340, y, -1);
        CaptureRect = RleCaptureRect{0, 0, 8, 6};   // the picture's size: drawn as it is
        DrawDrawObject(exact, 380, y, -1);
        // The rectangle is a global, so it is emptied before the next round draws the other
        // objects.
        CaptureRect = RleCaptureRect{};
    }
    // The stretched draw goes by way of the canvas; afterwards the back surface must be the
    // current target again.
    EXPECT_EQ(BackSurface, back);
    ExpectGolden(back->Pixels(), W, 0, 0, 420, 150, 0x864fe57007ab75eull, "gecanvas-act");
}

TEST_F(DrawTest, ImageGolden)
{
    DrawObject* a = Keep(NewImageDrawObject(kThumbnailWidth * kThumbnailHeight * 2));
    DrawObject* b = Keep(NewImageDrawObject(kThumbnailWidth * kThumbnailHeight * 2));
    DrawObject* small = Keep(NewImageDrawObject(100));   // too small for a thumbnail: not drawn
    uint16_t* pa = static_cast<DrawImage*>(a->resource)->pixels;
    uint16_t* pb = static_cast<DrawImage*>(b->resource)->pixels;
    for (int y = 0; y < kThumbnailHeight; ++y)
        for (int x = 0; x < kThumbnailWidth; ++x) {
            // Dividing by 79 and 59, the last column and row, makes the ramps run over the full
            // range from 0 to 31.
            pa[y * 80 + x] = Rgb(x * 31 / 79, y * 31 / 59, 31 - x * 31 / 79);
            // A chequered pattern of 8 x 6 pixel fields, whose hard edges make a shift of one
            // pixel visible.
            pb[y * 80 + x] = ((x / 8 + y / 6) & 1) ? Rgb(31, 31, 0) : Rgb(0, 0, 31);
        }
    EXPECT_EQ(DrawDrawObject(a, 10, 10, 1024), 0);
    // Only 640 - 600 = 40 columns and 480 - 450 = 30 rows fit. The next draw loses its left 40
    // columns instead, so clipping is tried on both sides.
    EXPECT_EQ(DrawDrawObject(b, 600, 450, 1024), 0);   // clipped at the corner
    EXPECT_EQ(DrawDrawObject(b, -40, 200, 1024), 0);
    // The result is 0 as for a drawn image, so a caller cannot tell from it that nothing was put.
    EXPECT_EQ(DrawDrawObject(small, 300, 300, 1024), 0);
    EXPECT_EQ(At(300, 300), kBack);
    ExpectGolden(back->Pixels(), W, 0, 0, W, H, 0xeaeae951f648e793ull, "gecanvas-image");
}

TEST_F(DrawTest, LabelGoldenInTheMingFace)
{
    // The golden depends on the glyph shapes of a real face, so a machine without it skips the
    // test and does not fail.
    if (!FreeTypeGlyphSource()) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    InitTextColorTables();
    const struct {
        cGrpFont* f;
        int size;
    } fonts[] = {{&FontSmall, 12}, {&FontMedium, 16}, {&FontLarge, 20}};
    for (const auto& it : fonts) {
        it.f->Init(nullptr);
        it.f->CreateFontFace("細明體", it.size);
        it.f->SetTargetSize(W, H);
        it.f->SetBackColor(FONT_NO_BACK);
    }
    DrawObject* text = Keep(NewLabelDrawObject(32));
    DrawLabel* t = static_cast<DrawLabel*>(text->resource);
    // The size given is that of the label's buffer, so the text is cut to fit if need be and ends
    // with a terminator.
    std::snprintf(t->text, 32, "%s", "傷害 1234");
    t->style = 34;
    t->dx = 4;
    t->dy = -2;
    // Made without room for a text, so the number is what shows. This kind of label runs out on
    // its tenth draw, which the single draw below stays well clear of.
    DrawObject* number = Keep(NewDrawObject(DRAW_LABEL, NewDrawResource(DRAW_LABEL, 0, 0), nullptr, 0, 0));
    static_cast<DrawLabel*>(number->resource)->number = -987;
    DrawDrawObject(text, 20, 20, 1024);
    DrawDrawObject(number, 20, 60, 1024);
    ExpectGolden(back->Pixels(), W, 0, 0, 200, 90, 0x91a4e7aa62870acbull, "gecanvas-label");
}

}   // namespace
