// The dialogue drawing through a spy on its text runs: growth, typing
// cadence, colours and styles, wrapping, paging and scrolling, confirm and
// closing, auto-close, fast-forward and choices.
#include "dialog/dialog_fixture.h"

#include "datakit/dialogkit.h"
#include "map/PicPaint.h"
#include "shell/Registry.h"

namespace {

struct Draw : DialogFixture {
    SystemPacks packs{datakit::DialogSpriteBlocks(), datakit::DialogActSets()};
    // A role-less box of form 2 (w x h cells) with the given text.
    DialogBox* Box(const std::string& text, int w, int h, uint32_t style = 0)
    {
        return Open(Desc(-3, 9005, {(uint16_t)w, (uint16_t)h}, text), 2, style);
    }
    // Frames until the box's style has the bits (at most n); the frames taken.
    int Until(DialogBox* b, uint32_t bits, int n = 200)
    {
        for (int i = 1; i <= n; ++i) {
            Frame();
            if ((b->style & bits) == bits) return i;
        }
        return -1;
    }
};

TEST_F(Draw, GrowsForFourFramesThenTypesOneCharacterAFrame)
{
    Box("abcd%Q", 10, 2);
    std::vector<std::string> shown;
    for (int i = 0; i < 9; ++i) {
        Frame();
        shown.push_back(Shown());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"", "", "", "a", "ab", "abc", "abcd", "abcd", "abcd"}));
}

TEST_F(Draw, SpeedCodeSetsTheDelay)
{
    // "%S3": one character every 7 frames (delay 2 x 3); the pass clears the typing base.
    TextDelayBase = 5;
    DialogBox* b = Box("a%S3bcd%Q", 10, 2);
    std::vector<int> when;
    size_t last = 0;
    for (int i = 1; i <= 40 && when.size() < 4; ++i) {
        Frame();
        std::string s = Shown();
        if (s.size() > last) {
            when.push_back(i);
            last = s.size();
        }
    }
    ASSERT_EQ(when.size(), 4u);
    EXPECT_EQ(b->delay, 6);
    EXPECT_EQ(when[1] - when[0], 1);   // "b" comes right after the code
    EXPECT_EQ(when[2] - when[1], 7);
    EXPECT_EQ(when[3] - when[2], 7);
    // "%K": the rest at full speed whatever the delay.
    DialogBox* k = Box("%S9a%Kbcd%Q", 10, 2);
    int frames = Until(k, DLG_END);
    EXPECT_TRUE(k->style & DLG_FULL_SPEED);
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 40);
}

TEST_F(Draw, ColoursStylesAndRuns)
{
    Box("%C1ab%D2cd%G1ef%G0g%Q", 20, 2);
    Frames(20);
    ASSERT_EQ(runs.size(), 4u);
    struct Want {
        const char* text;
        int x, colour, outline, style;
    };
    const Want want[] = {
        {"ab", 0, 1, 1, 4},
        {"cd", 22, 1, 2, 4},
        {"ef", 44, 1, 2, 16},
        {"g", 66, 1, 2, 4},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(runs[i].text, want[i].text);
        EXPECT_EQ(runs[i].x, want[i].x) << want[i].text;
        EXPECT_EQ(runs[i].y, 0);
        EXPECT_EQ(runs[i].colour, want[i].colour) << want[i].text;
        EXPECT_EQ(runs[i].outline, want[i].outline) << want[i].text;
        EXPECT_EQ(runs[i].style, want[i].style) << want[i].text;
    }
}

TEST_F(Draw, WrapsAtTheWidthAndPagesAtTheHeight)
{
    // 3 cells wide: a Big5 character never straddles the edge.
    DialogBox* b = Box("ab中cd%Q", 3, 4);
    ASSERT_GT(Until(b, DLG_PAGE_FULL), 0);
    Frame();
    EXPECT_EQ(Shown(), "ab|中c");
    Press();
    Frames(3);
    EXPECT_EQ(Shown(), "d");
}

TEST_F(Draw, ThreeLinesInATwoLineBoxPageOnConfirm)
{
    DialogBox* b = Box("ab%Ncd%Nef%Q", 4, 4);
    ASSERT_GT(Until(b, DLG_PAGE_FULL), 0);
    Frames(3);
    EXPECT_EQ(Shown(), "ab|cd");
    EXPECT_FALSE(b->style & DLG_END);
    EXPECT_NE(b->startTime, 0u);
    // Without a press nothing moves on.
    Frames(10);
    EXPECT_EQ(Shown(), "ab|cd");
    Press();
    EXPECT_FALSE(b->style & DLG_PAGE_FULL);
    Frames(5);
    EXPECT_EQ(Shown(), "ef");
    EXPECT_TRUE(b->style & DLG_END);
}

TEST_F(Draw, ColoursCarryOverToTheNextPage)
{
    DialogBox* b = Box("a%C3b%Pc%Q", 4, 2);
    ASSERT_GT(Until(b, DLG_PAGE_FULL), 0);
    Press();
    Frames(5);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "c");
    EXPECT_EQ(runs[0].colour, 3);
}

TEST_F(Draw, ScrollDropsTheFirstLine)
{
    DialogBox* b = Box("ab%Ncd%Lef%Q", 4, 4);
    ASSERT_GT(Until(b, DLG_END), 0);
    Frame();
    EXPECT_EQ(Shown(), "cd|ef");
    EXPECT_FALSE(b->style & DLG_PAGE_FULL);
}

TEST_F(Draw, ConfirmClosesAWaitingBoxAtItsEnd)
{
    TalkState = 0x8000 | 2;
    TalkContext.dialogState = 1;
    DialogBox* b = Box("ab%Q", 4, 2, DLG_WAITING);
    ASSERT_GT(Until(b, DLG_END), 0);
    // An advance without a confirm press of this frame does not close it.
    DialogAdvanceCount = 1;
    Frame();
    EXPECT_EQ(Boxes(), 1);
    EXPECT_TRUE(b->style & DLG_DONE);
    Press();
    EXPECT_EQ(Boxes(), 0);
    EXPECT_EQ(TalkState, 0x8000u | 1);
    EXPECT_EQ(TalkInputCountdown, 12);
    EXPECT_EQ(TalkContext.dialogState, 0);
    EXPECT_EQ(ButtonState[BTN_CONFIRM].held, 0u);
    EXPECT_EQ(DialogAdvanceCount, 0);
    // The count never goes below 0.
    TalkState = 0x8000;
    DialogBox* w = Box("a%Q", 4, 2, DLG_WAITING);
    ASSERT_GT(Until(w, DLG_END), 0);
    Press();
    EXPECT_EQ(Boxes(), 0);
    EXPECT_EQ(TalkState, 0x8000u);
}

TEST_F(Draw, HeldEndIgnoresConfirmAndClosesAfterItsTime)
{
    DialogBox* b = Box("ab%Q", 4, 2, DLG_HOLD_END | DLG_AUTO_CLOSE);
    b->autoClose = 30;
    ASSERT_GT(Until(b, DLG_END), 0);
    const uint32_t end = b->startTime;
    Press();
    EXPECT_EQ(Boxes(), 1);
    EXPECT_TRUE(b->style & DLG_DONE);   // the press is seen, not taken
    int frames = 0;
    while (Boxes() && frames < 200) {
        Frame();
        ++frames;
        if (Boxes()) {
            EXPECT_LE(FrameTime - end, 3100u);
        }
    }
    EXPECT_EQ(Boxes(), 0);
    EXPECT_GE(FrameTime - end, 3100u);
}

TEST_F(Draw, FadeBoxesAndMarkedConfirms)
{
    // A fading box is never closed by the player; its auto-close fades it out.
    DialogBox* f = Box("ab%Q", 4, 2, DLG_FADE | DLG_AUTO_CLOSE);
    f->autoClose = 2;
    ASSERT_GT(Until(f, DLG_END), 0);
    EXPECT_EQ(f->fade, 16);
    Press();
    EXPECT_EQ(Boxes(), 1);
    int frames = 0;
    while (Boxes() && frames < 100) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(Boxes(), 0);
    // Style 0x20: confirm presses mark it, the first bit 31, the second bit 30.
    DialogBox* m = Box("abcdefghijklmnop%Q", 20, 2, DLG_MARK_CONFIRM);
    Frames(5);
    Press();
    EXPECT_TRUE(m->style & DLG_CONFIRMED);
    EXPECT_FALSE(m->style & DLG_FULL_SPEED);
    Press();
    EXPECT_TRUE(m->style & DLG_FULL_SPEED);
    EXPECT_FALSE(m->style & DLG_END);
}

TEST_F(Draw, FastForwardRunsEveryBoxToItsEndAndClosesIt)
{
    TalkState = 2;
    Box("ab%Ncd%Nef%Q", 4, 4, DLG_WAITING);
    Box("xy%Pz%Q", 4, 4, DLG_WAITING | DLG_HOLD_END);
    FastTextMode = 1;
    int frames = 0;
    while (Boxes() && frames < 50) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(Boxes(), 0);
    EXPECT_EQ(TalkState, 0u);
}

TEST_F(Draw, ChoicesHighlightAndMakeTheirZonesOnce)
{
    DialogBox* b = Box("Go?%N%BYes.%N%BNo.%Q", 6, 6);
    ChoiceNumber = 1;
    ASSERT_GT(Until(b, DLG_END), 0);
    Frames(30);
    ASSERT_EQ(CountChoiceZones(), 2);
    EXPECT_EQ(ChoiceZoneCount, 2);
    EXPECT_TRUE(b->style & DLG_CHOICES);
    EXPECT_TRUE(ChoiceZones.word & 0x1000);
    const ChoiceZone* yes = ChoiceZones.next;
    const ChoiceZone* no = yes->next;
    EXPECT_EQ(yes->word, 1u);
    EXPECT_EQ((int)yes->left, b->x);
    EXPECT_EQ((int)yes->top, b->y + 22);
    EXPECT_EQ((int)yes->right, b->x + 33);
    EXPECT_EQ((int)yes->bottom, b->y + 44);
    EXPECT_EQ((int)no->left, b->x);
    EXPECT_EQ((int)no->top, b->y + 44);
    EXPECT_EQ((int)no->right, b->x + 22);
    EXPECT_EQ(std::string((char*)b->text).find("%B"), std::string::npos);
    // The second item is drawn highlighted.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].text, "Yes");
    EXPECT_EQ(runs[1].style, 4);
    EXPECT_EQ(runs[2].text, "No");
    EXPECT_EQ(runs[2].style, 0x84);
    // Confirm does not close a box while its choices stand.
    Press();
    EXPECT_EQ(Boxes(), 1);
    // Taking the choice frees the zones; the box closes on its next pass.
    FreeChoiceZones();
    Frame();
    EXPECT_EQ(Boxes(), 0);
    // The count is that of the last set of choices.
    DialogBox* next = Box("%Ba.%Bb.%Bc.%Q", 20, 2);
    ASSERT_GT(Until(next, DLG_END), 0);
    EXPECT_EQ(ChoiceZoneCount, 3);
}

TEST_F(Draw, ChoiceCursorWraps)
{
    DialogBox* b = Box("%Ba.%Bb.%Bc.%Q", 20, 2);
    ASSERT_GT(Until(b, DLG_END), 0);
    ASSERT_EQ(CountChoiceZones(), 3);
    ChoiceNumber = 0;
    MoveChoiceCursor(-1);
    EXPECT_EQ(ChoiceNumber, 2);
    MoveChoiceCursor(1);
    EXPECT_EQ(ChoiceNumber, 0);
    MoveChoiceCursor(1);
    EXPECT_EQ(ChoiceNumber, 1);
}

TEST_F(DialogFixture, TheScenePassDrawsOpenBoxes)
{
    DemoGame game;
    ASSERT_TRUE(game.Start());
    SetMarkupTextSpy(Record, this);
    Open(Desc(-3, 9005, {}, "hi%Q"), 0);
    for (int i = 0; i < 8; ++i) {
        runs.clear();
        Render();
    }
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().text, "hi");
}

}   // namespace
