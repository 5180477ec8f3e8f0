// Name entry (209): the form opens over a hero's names, the window's messages
// edit its fields, and the talk goes on only once the form has closed.
#include "story_fixture.h"

using namespace story;

namespace {

// One window message with its wParam. Send passes lParam as 0, so these tests drive the form by
// message number and wParam alone.
struct Msg {
    UINT msg;
    WPARAM wp;
};

// No terminator is copied. A name ends properly because the fixture zeroes HeroNameTable first,
// and a longer old name would leave its tail behind a shorter new one. Each hero has 32 bytes,
// with the three names at offsets 0, 6 and 12.
void PutName(int hero, int offset, const char* text)
{
    std::memcpy(HeroNameTable + hero * 32 + offset, text, std::strlen(text));
}

std::string NameAt(int hero, int offset, int room)
{
    // The length is bounded by the room, so a name that fills its room does not run on into the
    // next one.
    const char* p = (const char*)HeroNameTable + hero * 32 + offset;
    return std::string(p, strnlen(p, (size_t)room));
}

// The messages go through the window procedure, as typed keys do.
void Send(const std::vector<Msg>& msgs)
{
    for (const Msg& m : msgs) MainWndProc(nullptr, m.msg, m.wp, 0);
}

// One map frame of the form: a button pressed this frame, then the form's step.
void FormFrame(int button = -1)
{
    // Clearing the array first makes a press last a single call; otherwise BTN_DOWN from one step
    // would still be held in the next.
    std::memset(ButtonState, 0, sizeof ButtonState);
    if (button >= 0) ButtonState[button].held = 1;
    StepNameEntryForm();
}

}   // namespace

class NameEntryTest : public StoryTest {
protected:
    void SetUp() override
    {
        StoryTest::SetUp();
        PutName(1, 0, "Li");
        PutName(1, 6, "Wei");
        PutName(1, 12, "Fox");
        TalkScript s;
        // Command 29 is the probe: it puts 1 into TalkVars[9], so a 0 there means the talk has not
        // got past 209. The single frame below runs 209, and each test starts with the form open.
        s.op(209).w(1).op(29).w(9).w(1).end();
        WriteScript(s);
        Request(1);
        Frames(1);
    }
};

TEST_F(NameEntryTest, OpensOverTheHerosNamesAndHoldsTheTalk)
{
    EXPECT_TRUE(MainFlags & MAINFLAG_NAMEFORM);
    EXPECT_TRUE(CheckFlag(80));
    EXPECT_EQ(NameEntryHero, 1);
    struct Want {
        const char* text;
        int max, x, y;
    } want[3] = {{"Li", 4, 290, 238}, {"Wei", 4, 378, 238}, {"Fox", 8, 330, 280}};
    for (int i = 0; i < 3; ++i) {
        cIme* f = NameEntryField(i);
        ASSERT_NE(f, nullptr) << i;
        EXPECT_STREQ(f->Text(), want[i].text) << i;
        EXPECT_EQ(f->GetMax(), want[i].max) << i;
        EXPECT_EQ(f->GetX(), want[i].x) << i;
        EXPECT_EQ(f->GetY(), want[i].y) << i;
    }
    EXPECT_EQ(ActiveIme, NameEntryField(0));
    EXPECT_EQ(Word(TalkWindow + 2), 0x8001) << "the progress bit is kept in the window";
    // Both steppers run here, the form's and the talk's, and 209 still holds the talk back while
    // the form is open.
    for (int f = 0; f < 5; ++f) {
        FormFrame();
        Frames(1);
    }
    EXPECT_TRUE(Running());
    EXPECT_EQ(TalkVars[9], 0);
    EXPECT_GT(screen.CountNot(0), 0) << "the fields are drawn";
}

TEST_F(NameEntryTest, TypedNamesAreKeptOnEnterWithinTheirRooms)
{
    // The two backspaces empty "Li" before "Wu" is typed. In the second field "WeiX" reaches the
    // limit of 4, so Y and Z are dropped.
    Send({{WM_KEYDOWN, VK_END}, {WM_KEYDOWN, VK_BACK}, {WM_KEYDOWN, VK_BACK}, {WM_CHAR, 'W'}, {WM_CHAR, 'u'}});
    FormFrame(BTN_DOWN);
    EXPECT_EQ(ActiveIme, NameEntryField(1));
    Send({{WM_KEYDOWN, VK_END}, {WM_CHAR, 'X'}, {WM_CHAR, 'Y'}, {WM_CHAR, 'Z'}});   // one more fits
    FormFrame(BTN_DOWN);
    EXPECT_EQ(ActiveIme, NameEntryField(2));
    // Five two-byte characters into the nickname's 8 bytes: four fit.
    Send({{WM_KEYDOWN, VK_END}, {WM_KEYDOWN, VK_BACK}, {WM_KEYDOWN, VK_BACK}, {WM_KEYDOWN, VK_BACK}});
    for (int i = 0; i < 5; ++i) Send({{WM_IME_CHAR, 0xA4A4}});
    Send({{WM_KEYDOWN, VK_RETURN}});
    FormFrame();
    EXPECT_EQ(NameEntryField(0), nullptr);
    EXPECT_EQ(ActiveIme, nullptr);
    EXPECT_FALSE(MainFlags & MAINFLAG_NAMEFORM);
    EXPECT_FALSE(CheckFlag(80));
    EXPECT_EQ(NameAt(1, 0, 6), "Wu");
    EXPECT_EQ(NameAt(1, 6, 6), "WeiX");
    EXPECT_EQ(NameAt(1, 12, 20), "\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4");
    // Hero 1's second name has bytes 6 to 11 of the record. "WeiX" takes 6 to 9, and the last byte
    // must stay zero.
    EXPECT_EQ(HeroNameTable[32 + 11], 0);
    EXPECT_EQ(NameAt(0, 0, 32), "") << "the other heroes keep theirs";
    Frames(1);
    EXPECT_EQ(Word(TalkWindow + 2), 1);
    EXPECT_EQ(NameEntryHero, 0);
    EXPECT_EQ(TalkVars[9], 0) << "209 ends its frame";
    Frames(1);
    EXPECT_EQ(TalkVars[9], 1);
    EXPECT_FALSE(Running());
}

TEST_F(NameEntryTest, AClickOnAFieldMakesItActive)
{
    // The cases run in order, because a miss keeps the field chosen before it. 200,240 hits
    // nothing and leaves field 1 active; 289 is one pixel left of field 0, which starts at 290, so
    // field 0 stays active from the click before.
    struct Case {
        int x, y, active;
    } cases[] = {{330 + 11 * 8, 290, 2}, {380, 240, 1}, {200, 240, 1}, {291, 259, 0}, {289, 240, 0}};
    for (const Case& c : cases) {
        MouseX = c.x;
        MouseY = c.y;
        FormFrame(BTN_MOUSE_B);
        EXPECT_EQ(ActiveIme, NameEntryField(c.active)) << c.x << "," << c.y;
    }
}

TEST_F(NameEntryTest, EscapeKeepsTheOldNames)
{
    // The Q reaches the field's own text, while the table keeps "Li" because Escape closes the
    // form without storing.
    Send({{WM_CHAR, 'Q'}, {WM_KEYDOWN, VK_ESCAPE}});
    FormFrame();
    EXPECT_FALSE(MainFlags & MAINFLAG_NAMEFORM);
    EXPECT_EQ(NameAt(1, 0, 6), "Li");
    Frames(2);
    EXPECT_EQ(TalkVars[9], 1);
}

TEST_F(StoryTest, NameEntryForAHeroPastTheTableIsRefused)
{
    TalkScript s;
    // Hero 4 is refused with one message box, yet the talk still moves past 209, so the probe is
    // set by the second frame.
    s.op(209).w(4).op(29).w(9).w(1).end();
    WriteScript(s);
    Request(1);
    Frames(1);
    EXPECT_FALSE(MainFlags & MAINFLAG_NAMEFORM);
    EXPECT_EQ(NameEntryField(0), nullptr);
    EXPECT_EQ(TalkBoxes().size(), 1u);
    Frames(1);
    EXPECT_EQ(TalkVars[9], 1);
    EXPECT_FALSE(Running());
}
