// Dialogue commands: boxes from inline text, the one-shot options, captions,
// waiting for boxes and closing them.
#include "map/City.h"
#include "map/KeyCole.h"
#include "talk/talk_fixture.h"

namespace {

int OpenBoxes()
{
    int n = 0;
    for (DialogBox* b = DialogBoxList.next; b; b = b->next) ++n;
    return n;
}

// Counts along the list from 0, oldest box first, and gives null past the end. The tests check
// OpenBoxes before they use the result.
DialogBox* BoxAt(int i)
{
    DialogBox* b = DialogBoxList.next;
    while (b && i-- > 0) b = b->next;
    return b;
}

}   // namespace

class DialogCmdTest : public TalkTest {
protected:
    int role = 0;
    void SetUp() override
    {
        TalkTest::SetUp();
        role = grid->Place(50, 8, 8);
        // The view is moved by 32 and 48, so that a mix-up of map and screen coordinates shows in
        // the anchors.
        ViewRect = {32, 48, 32 + 640, 48 + 480};
    }
    void TearDown() override
    {
        // Both are globals that the tests change, so they are put back before the base fixture
        // closes down.
        ViewRect = {};
        FastTextMode = 0;
        TalkTest::TearDown();
    }
};

TEST_F(DialogCmdTest, OptionsGoToTheNextBoxOnly)
{
    TalkScript s;
    // These five only store options, and the first box takes them all: 8 brings the auto-close
    // time of 30. The pending values then return to -1 and 0, which is why the second box has
    // style 0.
    s.op(7).op(9).op(121).op(105).op(8).w(30);
    s.box(1, 0xFFFD, "First.");
    s.box(2, 0xFFFD, "Second.");
    s.op(158);
    WriteScript(s);
    Request(1, TALK_NO_ROLE, 160, 96);
    Frames(1);
    ASSERT_EQ(OpenBoxes(), 1);
    DialogBox* a = BoxAt(0);
    EXPECT_EQ(a->style, (uint32_t)(DLG_MARK_CONFIRM | DLG_HOLD_END | DLG_KEEP_BUTTON | DLG_AUTO_CLOSE | DLG_WAITING));
    EXPECT_EQ(a->autoClose, 30u);
    EXPECT_EQ(a->anchorX, 160);
    EXPECT_EQ(a->anchorY, 96);
    EXPECT_EQ(a->height, kTextLine);   // one line high (105)
    EXPECT_EQ(TalkState & TALK_STATE_COUNT, 1u);
    EXPECT_EQ(TalkContext.dialogState, 1);
    EXPECT_EQ(DialogueOptions, -1);
    EXPECT_EQ(DialogueAutoCloseRequest, 0);
    EXPECT_EQ(std::string((const char*)a->text), "First.%Q");
    Frames(1);
    ASSERT_EQ(OpenBoxes(), 2);
    EXPECT_EQ(BoxAt(1)->style, 0u);
    EXPECT_EQ(TalkState & TALK_STATE_COUNT, 1u);   // a non-waiting box does not count
    // The context counts both of its open boxes, while TalkState counts just the waiting one.
    EXPECT_EQ(TalkContext.dialogState, 2);
}

TEST_F(DialogCmdTest, SpeakerIsResolvedAndWrittenBack)
{
    TalkScript s;
    s.box(1, 0xFFF0, "Hello.");
    s.op(158);
    WriteScript(s);
    Request(1, 50);
    Frames(1);
    ASSERT_EQ(OpenBoxes(), 1);
    EXPECT_EQ(BoxAt(0)->speakerSlot, role);
    EXPECT_EQ(RoleSlots[role].dialogState, 1);
    // 0xFFF0 stands for the talk's own role. The command writes 50 over it in the window, so the
    // operand now names the real speaker.
    EXPECT_EQ(TalkWindow[2] | TalkWindow[3] << 8, 50);
    // A box whose speaker is not on the map never counts as waiting.
    TalkScript gone;
    gone.box(1, 77, "Nobody.").op(158);
    WriteScript(gone);
    // The first talk's waiting box is still counted here; zeroing the state lets the check below
    // see the new box alone.
    TalkState = 0;
    Request(1);
    Frames(1);
    EXPECT_EQ(TalkState & TALK_STATE_COUNT, 0u);
}

TEST_F(DialogCmdTest, AnchorOfTheNextBoxIsAScreenPoint)
{
    TalkScript s;
    s.op(108).w(700).w(100).box(2, 50, "Here.").op(158);
    WriteScript(s);
    Request(1);
    Frames(1);
    ASSERT_EQ(OpenBoxes(), 1);
    // The x of 700 lies beyond the 640-wide screen and comes out as 16, while the y of 100 is
    // kept. With the view's corner added, the anchor is 48, 148.
    EXPECT_EQ(BoxAt(0)->anchorX, 32 + 16);
    EXPECT_EQ(BoxAt(0)->anchorY, 48 + 100);
    EXPECT_EQ(NextBoxAnchorX, (int16_t)0x8000);
}

TEST_F(DialogCmdTest, WaitsAndClosing)
{
    // 14 on a speaker without a box goes on at once (and ends the frame).
    TalkScript s;
    s.op(14).w(50).op(29).w(9).w(1);
    s.box(1, 50, "One.").box(1, 50, "Two.").box(2, 0xFFFD, "Other.");
    s.op(119).w(50).op(29).w(9).w(2);
    s.op(118).w(50).op(29).w(9).w(3).op(158);
    WriteScript(s);
    Request(1);
    Frames(1);
    EXPECT_EQ(TalkVars[9], 0);
    Frames(1);
    EXPECT_EQ(TalkVars[9], 1);
    // Each box command ends its frame, so three boxes take three frames. "One." and "Two." wait
    // and count; "Other." does not.
    Frames(3);
    ASSERT_EQ(OpenBoxes(), 3);
    EXPECT_EQ(TalkState & TALK_STATE_COUNT, 2u);
    Frames(2);
    EXPECT_EQ(TalkVars[9], 1);   // 119 waits for the first box of 50 to be done
    // Only "One." is marked done. 119 is content with that, and 118 then closes "Two." as well,
    // finished or not.
    BoxAt(0)->style |= DLG_DONE;
    Frames(1);
    // 119 went on, and so did 29 and 118 in the same frame: both boxes of 50 closed.
    EXPECT_EQ(TalkVars[9], 3);
    ASSERT_EQ(OpenBoxes(), 1);
    EXPECT_EQ(BoxAt(0)->speakerSlot, kNoSpeaker);
    EXPECT_EQ(RoleSlots[role].dialogState, 0);
    EXPECT_EQ(TalkState & TALK_STATE_COUNT, 0u);
}

TEST_F(DialogCmdTest, ResetClosesEveryBox)
{
    TalkScript s;
    // The 7 leaves an option pending with no box to take it, so the reset has to clear that too.
    // Frames one and two open the boxes, the third runs 786, and the fourth reaches 29 and 122.
    s.box(1, 50, "One.").box(1, 0xFFFD, "Two.").op(7).op(786).op(29).w(9).w(1).op(122).op(125).text("skip me").op(158);
    WriteScript(s);
    FastTextMode = 1;
    Request(1);
    Frames(2);
    ASSERT_EQ(OpenBoxes(), 2);
    Frames(1);
    EXPECT_EQ(OpenBoxes(), 0);
    EXPECT_EQ(TalkState, 0u);
    EXPECT_EQ(DialogueOptions, -1);
    EXPECT_EQ(RoleSlots[role].dialogState, 0);
    EXPECT_EQ(TalkContext.dialogState, 0);
    Frames(1);
    EXPECT_EQ(TalkVars[9], 1);
    EXPECT_EQ(FastTextMode, 0);
    Frames(1);
    // The talk now stands on 158, which shows that 125 stepped over its whole inline text.
    EXPECT_EQ(TalkWindow[TalkContext.pc] | TalkWindow[TalkContext.pc + 1] << 8, 158);
}

TEST_F(DialogCmdTest, CaptionsFromTheNameFile)
{
    ASSERT_TRUE(datakit::WriteFile(dir + "namex.dat", datakit::NameFileBytes({{2, "Mara"}, {5, "Tobin"}})));
    // 162 names a variable that holds the name's number. Variable 12 holds 0 and is refused, the
    // operand 3 is refused as well, and variable 11 gives name 5, "Tobin". The refusals do not end
    // the frame, so two frames are enough for both boxes.
    TalkVars[12] = 0;
    TalkVars[11] = 5;
    TalkScript s;
    s.op(91).w(2).box(2, 50, "Hi.");
    s.op(162).w(12).op(162).w(3).op(162).w(11).box(2, 50, "Hey.").op(158);
    WriteScript(s);
    Request(1);
    Frames(2);
    ASSERT_EQ(OpenBoxes(), 2);
    ASSERT_TRUE(BoxAt(0)->caption);
    EXPECT_STREQ(BoxAt(0)->caption, "Mara");
    ASSERT_TRUE(BoxAt(1)->caption);
    EXPECT_STREQ(BoxAt(1)->caption, "Tobin");
    // The box takes the caption with it, so a later box does not inherit the name.
    EXPECT_EQ(CaptionText[0], 0);
    auto boxes = BoxesCaptioned("對話系統(Caption2)");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "設定的變數(0)和系統衝突");
    EXPECT_EQ(boxes[1].text, "設定的變數(3)和系統衝突");
}
