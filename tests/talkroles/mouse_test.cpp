// The map's mouse on a small grid: the held button presses the direction
// records toward the pointer, a click on an enabled area starts its talk,
// the pointer picks among choices, and with a talk running clicks only
// confirm boxes.
#include "map/City.h"
#include "map/MapArchive.h"
#include "talk/talk_fixture.h"

namespace {

class MouseTest : public TalkTest {
protected:
    ActRecord cursor{};
    MapZone zone{};
    void SetUp() override
    {
        TalkTest::SetUp();
        ViewRect = {0, 0, 640, 480};
        CursorAct = &cursor;
        TalkState = 0;
        // The leader at (2, 2), footprint 1 x 1: its point is (40, 40) on the screen.
        RoleSlots[hero].act->qq = 0;
    }
    void TearDown() override
    {
        FreeChoiceZones();
        MapZones = nullptr;
        CursorAct = nullptr;
        TalkTest::TearDown();
    }
    // One frame's input: the pointer and the left button (held since `frames` frames, 0 up).
    void Input(int x, int y, uint32_t held)
    {
        std::memset(ButtonState, 0, sizeof ButtonState);
        MouseX = x;
        MouseY = y;
        for (int b : {BTN_MOUSE_A, BTN_MOUSE_B}) {
            ButtonState[b].held = held;
            ButtonState[b].state = held ? 1 : 0;
        }
        cursor.qq = 13;
        MouseActiveStory();
    }
    bool Down(int b) const { return ButtonState[b].held != 0; }
    // Area 5 over cells (10..11, 10) with talk 42, enabled by story flag 600.
    void AddArea()
    {
        for (int x = 10; x <= 11; ++x) grid->At(x, 10) |= 5;
        zone.zone = 5;
        std::memset(zone.data, 0, sizeof zone.data);
        zone.data[0] = 42;
        zone.data[4] = 600 & 0xFF;
        zone.data[5] = 600 >> 8;
        MapZones = &zone;
    }
    void AddChoice(int left, int top, int right, int bottom)
    {
        ChoiceZone* z = (ChoiceZone*)MEM_ALLOC_ZERO(sizeof(ChoiceZone));
        z->left = (uint16_t)left;
        z->top = (uint16_t)top;
        z->right = (uint16_t)right;
        z->bottom = (uint16_t)bottom;
        ChoiceZone** at = &ChoiceZones.next;
        while (*at) at = &(*at)->next;
        *at = z;
    }
};

}   // namespace

TEST_F(MouseTest, HeldButtonPressesTheDirectionsTowardThePointer)
{
    struct Case {
        int x, y;
        bool up, down, left, right;
        int arrow;
    } cases[] = {
        {40, 30, false, false, false, false, 0},   // 10 pixels: too near to walk
        {40, 20, true, false, false, false, 0},    // 20 pixels straight up
        {20, 20, true, false, true, false, 4},     // up-left presses two
        {80, 40, false, false, false, true, 3},  {60, 60, false, true, false, true, 5},
        {40, 90, false, true, false, false, 1},
    };
    for (const Case& c : cases) {
        Input(c.x, c.y, 3);
        EXPECT_EQ(Down(BTN_UP), c.up) << c.x << "," << c.y;
        EXPECT_EQ(Down(BTN_DOWN), c.down) << c.x << "," << c.y;
        EXPECT_EQ(Down(BTN_LEFT), c.left) << c.x << "," << c.y;
        EXPECT_EQ(Down(BTN_RIGHT), c.right) << c.x << "," << c.y;
        EXPECT_EQ(cursor.qq, c.arrow) << c.x << "," << c.y;
    }
    // No button: an arrow, no walking; a leader between cells or held by the story does not walk.
    Input(40, 20, 0);
    EXPECT_FALSE(Down(BTN_UP));
    EXPECT_EQ(cursor.qq, 0);
    TalkState = TALK_STATE_HELD;
    Input(40, 20, 3);
    EXPECT_FALSE(Down(BTN_UP));
    TalkState = 0;
    RoleSlots[hero].x += 4;
    Input(40, 20, 3);
    EXPECT_FALSE(Down(BTN_UP));
}

TEST_F(MouseTest, ClickOnAnEnabledAreaStartsItsTalk)
{
    AddArea();
    // Flag clear: no area cursor, no talk.
    Input(10 * 16 + 5, 10 * 16 + 5, 1);
    EXPECT_NE(cursor.qq, 11);
    EXPECT_FALSE(Running());
    SetFlag(600);
    Input(10 * 16 + 5, 10 * 16 + 5, 0);
    EXPECT_EQ(cursor.qq, 11);
    EXPECT_FALSE(Running());
    Input(11 * 16 + 9, 10 * 16 + 3, 1);
    ASSERT_TRUE(Running());
    EXPECT_EQ(TalkContext.guid, TALK_NO_ROLE);
    EXPECT_EQ(TalkContext.talkNumber, 42);
    EXPECT_EQ(TalkContext.scriptOffset, 0u);
    EXPECT_EQ(TalkContext.x, 11 * 16);
    EXPECT_EQ(TalkContext.y, 10 * 16);
    EXPECT_EQ(TalkState, TALK_STATE_HELD);
    ActRecord* a = RoleSlots[hero].act;
    EXPECT_EQ(a->dir, 5);   // the area lies south-east of the leader
    EXPECT_EQ(a->savedDir, 1);
    EXPECT_EQ(ButtonState[BTN_MOUSE_B].held, 1u);   // the click stays
    // With the talk running: arrows only, and no second talk.
    TalkContext.talkNumber = 7;
    Input(10 * 16 + 5, 10 * 16 + 5, 1);
    EXPECT_NE(cursor.qq, 11);
    EXPECT_EQ(TalkContext.talkNumber, 7);
}

TEST_F(MouseTest, ChoicesByPointer)
{
    AddChoice(100, 300, 300, 320);
    AddChoice(100, 320, 300, 340);
    ChoiceNumber = 0;
    // Outside every zone: the choice and the zones stay.
    Input(50, 50, 1);
    EXPECT_EQ(cursor.qq, 13);
    EXPECT_EQ(ChoiceNumber, 0);
    EXPECT_NE(ChoiceZones.next, nullptr);
    Input(150, 330, 0);
    EXPECT_EQ(ChoiceNumber, 1);
    EXPECT_NE(ChoiceZones.next, nullptr);
    Input(150, 330, 1);
    EXPECT_EQ(ChoiceNumber, 1);
    EXPECT_EQ(ChoiceZones.next, nullptr);
    EXPECT_EQ(ButtonState[BTN_MOUSE_B].held, 2u);   // used up, not a new press next frame
    // Story flag 9 turns the mouse choice off.
    AddChoice(100, 300, 300, 320);
    SetFlag(9);
    Input(150, 310, 1);
    EXPECT_NE(ChoiceZones.next, nullptr);
}

TEST_F(MouseTest, ClickConfirmsAnOpenBox)
{
    DialogBox* box = (DialogBox*)MEM_ALLOC_ZERO(sizeof(DialogBox));
    AddDialogBox(box);
    TalkContext.guid = TALK_NO_ROLE;
    Input(300, 200, 1);
    EXPECT_EQ(ButtonState[BTN_CONFIRM].held, 1u);
    // The keyboard's own press is left alone.
    std::memset(ButtonState, 0, sizeof ButtonState);
    MouseX = 300;
    ButtonState[BTN_CONFIRM].held = 5;
    ButtonState[BTN_MOUSE_B].held = 1;
    MouseActiveStory();
    EXPECT_EQ(ButtonState[BTN_CONFIRM].held, 5u);
}
