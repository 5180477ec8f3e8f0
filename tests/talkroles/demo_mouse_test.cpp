// The demo played in-process through the map frame with a scripted mouse:
// the held button walks the hero around the low wall, a click on Mara
// starts her talk, and a click on Wren walks her over to the hero.
#include "datakit/demo_mouse.h"
#include "map/City.h"
#include "map/PathWalk.h"
#include "map/fixture.h"
#include "shell/memory.h"
#include "talk/Dialog.h"

namespace {

struct MouseDemo : DemoGame {
    ButtonRecord held{}, click{};
    bool ownWindow = false;
    MouseDemo()
    {
        std::memset(DInput.KeyState, 0, sizeof DInput.KeyState);
        FrameTime = 1000;
        if (!TalkWindow) {
            TalkWindow = (uint8_t*)MEM_ALLOC_ZERO(kTalkWindowSize);
            ownWindow = true;
        }
        TalkState = 0;
        EXPECT_TRUE(Start());
    }
    ~MouseDemo()
    {
        FreeDialogList();
        TalkHandle.Close();
        IdleTalk();
        if (ownWindow) {
            MEM_FREE(TalkWindow);
            TalkWindow = nullptr;
        }
    }
    void EnterAt(int x, int y)
    {
        ASSERT_EQ(LoadCity(1, x, y, 1, 0, 1, 0), 1);
        IdleTalk();
        for (int i = 0; i < 3; ++i) Frame(0, 0, false);
    }
    // One map frame with the pointer at a map point and the left button up or down.
    void Frame(int mapX, int mapY, bool down)
    {
        FrameTime += 35;
        PollInput();
        int mx = mapX - ViewRect.left, my = mapY - ViewRect.top;
        MouseX = mx < 0 ? 0 : mx > 639 ? 639 : mx;
        MouseY = my < 0 ? 0 : my > 479 ? 479 : my;
        ButtonUpdate(&held, down);
        ButtonUpdate(&click, down);
        ButtonState[BTN_MOUSE_A] = held;
        ButtonState[BTN_MOUSE_B] = click;
        if (CursorAct) CursorAct->qq = 13;
        MouseActiveStory();
        click = ButtonState[BTN_MOUSE_B];
        PlayerControl();
        TalkStep(&TalkContext);
        UpdateRoles();
        Render();
    }
    // The middle of a role's drawn frame, in map pixels.
    bool RoleCentre(int slot, int* x, int* y)
    {
        const RoleSlot& s = RoleSlots[slot];
        if (!s.act) return false;
        const SpriteFrame* f = PeekSpriteFrame((uint16_t)s.act->spriteId, (uint16_t)s.act->frame);
        if (!f) return false;
        *x = s.x - s.act->hotX + f->width / 2;
        *y = s.y - s.act->hotY + f->height / 2;
        return true;
    }
    void ClickRole(int slot)
    {
        int x = 0, y = 0;
        ASSERT_TRUE(RoleCentre(slot, &x, &y));
        Frame(x, y, false);
        EXPECT_EQ(CursorAct->qq, 9);   // the talk cursor over a role with a talk
        Frame(x, y, true);
        Frame(x, y, false);
    }
};

}   // namespace

TEST(DemoMouse, HeldButtonWalksTheHeroAroundTheWall)
{
    using namespace datakit;
    MouseDemo game;
    game.EnterAt(8, kDemoWallRow + 2);
    const int goalX = (kDemoWallRight + 3) * 16, goalY = (kDemoWallRow - 3) * 16;
    bool passedTheEnd = false;
    int f = 0;
    for (; f < 300 && game.Hero().y > goalY; ++f) {
        game.Frame(goalX, goalY, true);
        if (RoleOnCell(game.Hero())) {
            ASSERT_FALSE(OnWall(game.Hero())) << f;
        }
        if (game.Hero().y < kDemoWallRow * 16 && game.Hero().x > kDemoWallRight * 16) passedTheEnd = true;
    }
    EXPECT_LE(game.Hero().y, goalY);
    EXPECT_TRUE(passedTheEnd);
    // Let go: the hero stops on a cell.
    for (int i = 0; i < 10; ++i) game.Frame(goalX, goalY, false);
    int x = game.Hero().x, y = game.Hero().y;
    for (int i = 0; i < 10; ++i) game.Frame(goalX, goalY, false);
    EXPECT_EQ(game.Hero().x, x);
    EXPECT_EQ(game.Hero().y, y);
    EXPECT_TRUE(RoleOnCell(game.Hero()));
    for (const MapBox& b : MapBoxes()) ADD_FAILURE() << b.caption << ": " << b.text;
}

TEST(DemoMouse, ClickingARoleStartsItsTalk)
{
    using namespace datakit;
    MouseDemo game;
    game.EnterAt(kDemoTalkCellX, kDemoTalkCellY - 3);
    int mara = SlotOf(kDemoTalkGuid);
    ASSERT_GT(mara, 0);
    game.ClickRole(mara);
    EXPECT_EQ(TalkContext.guid, kDemoTalkGuid);
    EXPECT_EQ(TalkContext.talkNumber, 3);
    for (int i = 0; i < 5 && !DialogBoxList.next; ++i) game.Frame(0, 0, false);
    ASSERT_NE(DialogBoxList.next, nullptr);
    EXPECT_EQ(std::string((const char*)DialogBoxList.next->text).rfind("Have you seen the pond?", 0), 0u);
    // She turned to the hero, north, and the hero to her.
    EXPECT_EQ(RoleSlots[mara].act->dir, 0);
    EXPECT_EQ(game.Hero().act->dir, 1);
    for (const MapBox& b : MapBoxes()) ADD_FAILURE() << b.caption << ": " << b.text;
}

TEST(DemoMouse, WrensTalkWalksHerOverToTheHero)
{
    using namespace datakit;
    MouseDemo game;
    game.EnterAt(12, 30);
    int wren = SlotOf(kDemoWrenGuid);
    ASSERT_GT(wren, 0);
    game.ClickRole(wren);
    ASSERT_EQ(TalkContext.guid, kDemoWrenGuid);
    int f = 0;
    for (; f < 400 && !DialogBoxList.next; ++f) {
        game.Frame(0, 0, false);
        if (RoleOnCell(RoleSlots[wren])) {
            ASSERT_FALSE(OnWall(RoleSlots[wren])) << f;
        }
    }
    ASSERT_NE(DialogBoxList.next, nullptr);
    EXPECT_GT(f, 10);   // they walked
    EXPECT_EQ(game.Hero().x, kDemoMeetCellX * 16);
    EXPECT_EQ(game.Hero().y, kDemoMeetCellY * 16);
    EXPECT_EQ(RoleSlots[wren].x, kDemoWrenMeetCellX * 16);
    EXPECT_EQ(RoleSlots[wren].y, kDemoMeetCellY * 16);
    EXPECT_EQ(RoleSlots[wren].act->dir, 2);   // west, to the hero
    EXPECT_EQ(game.Hero().act->dir, 3);       // east, to her
    // Clicks speed up her text and close her box; the talk ends with everyone free.
    for (int i = 0; i < 300 && TalkContext.guid != TALK_NONE; ++i) game.Frame(320, 240, i % 10 == 0);
    EXPECT_EQ(TalkContext.guid, TALK_NONE);
    EXPECT_EQ(DialogBoxList.next, nullptr);
    EXPECT_FALSE(RoleSlots[wren].flags & ROLE_IN_TALK);
    EXPECT_FALSE(game.Hero().flags & ROLE_IN_TALK);
    EXPECT_EQ(FindRoleWalk(wren), nullptr);
    EXPECT_EQ(TalkState & TALK_STATE_HELD, 0u);
    for (const MapBox& b : MapBoxes()) ADD_FAILURE() << b.caption << ": " << b.text;
}
