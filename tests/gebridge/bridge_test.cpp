// The GE layer's bridge to the map engine: dialogue boxes opened from GE
// descriptions, region effects and role heads, story flags, parked talks.
#include "dialog/dialog_fixture.h"
#include "ge/GeBridge.h"
#include "ge/SGObj.h"
#include "ge/ge.h"
#include "map/City.h"
#include "map/Overlay.h"
#include "map/Weather.h"
#include "talk/talk_fixture.h"

namespace {

int OpenBoxes()
{
    int n = 0;
    for (DialogBox* b = DialogBoxList.next; b; b = b->next) ++n;
    return n;
}

std::string BoxText(const DialogBox* b) { return b && b->text ? std::string((const char*)b->text) : std::string(); }

}   // namespace

class BridgeTest : public TalkTest {
protected:
    int role = 0;
    void SetUp() override
    {
        TalkTest::SetUp();
        role = grid->Place(50, 8, 8);
        ViewRect = {32, 48, 32 + 640, 48 + 480};
        const int acts[8] = {9005, 9007, 9011, 9009, 9015, 9015, 9015, 9015};
        for (int i = 0; i < 8; ++i) {
            DialogFrameActs[i] = ActRecord{};
            DialogFrameActs[i].act = (uint32_t)acts[i];
        }
        std::memset(MessageBuffers, 0, sizeof MessageBuffers);
        FollowActorFlag = 0;
        GeSpeakerState = 0;
        FreeRegionEffects();
        FreeRoleHeads();
        ClearTalkContext(0);
        ClearTalkContext(1);
    }
    void TearDown() override
    {
        FreeRegionEffects();
        FreeRoleHeads();
        ClearTalkContext(0);
        ClearTalkContext(1);
        ViewRect = {};
        TalkTest::TearDown();
    }
};

TEST_F(BridgeTest, DialogueFromGeTakesTheOptionsOnce)
{
    ClearDialogueBit31();
    ClearDialogueBit30();
    ClearDialogueBit26();
    SetDialogueAutoClose(25);
    CentreNextBox();
    std::vector<uint8_t> d = Desc(-3, 9005, {100, 60, 10, 4}, "Hello GE%Q");
    ASSERT_EQ(OpenDialogue(5, 120, 90, d.data(), d.size()), 1);
    ASSERT_EQ(OpenBoxes(), 1);
    DialogBox* b = DialogBoxList.next;
    EXPECT_EQ(b->style,
              (uint32_t)(DLG_FADE | DLG_MARK_CONFIRM | DLG_AUTO_CLOSE | DLG_HOLD_END | DLG_KEEP_BUTTON | DLG_WAITING));
    EXPECT_EQ(b->autoClose, 25u);
    EXPECT_EQ(b->anchorX, 120);
    EXPECT_EQ(b->anchorY, 90);
    EXPECT_EQ(b->speakerSlot, kNoSpeaker);
    EXPECT_EQ(BoxText(b).substr(0, 8), "Hello GE");
    EXPECT_EQ(GeSpeakerState, 1);
    EXPECT_EQ(TalkState & TALK_STATE_COUNT, 1u);

    // The options stay until the dialogue ends (WaitSpeaker or a reset).
    EXPECT_NE(DialogueOptions, -1);
    EXPECT_EQ(WaitSpeaker(0, -3), 0);
    EXPECT_EQ(WaitSpeaker(1, -3), 0);

    // A non-waiting box of a role: state 2, no count; the anchor option wins.
    NextBoxAnchorX = 10;
    NextBoxAnchorY = 20;
    std::vector<uint8_t> r = Desc(50, 9005, {}, "Role%Q");
    ASSERT_EQ(OpenDialogue(2, 0, 0, r.data(), r.size()), 1);
    DialogBox* rb = DialogBoxList.next->next;
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->speakerSlot, role);
    EXPECT_EQ(rb->anchorX, 32 + 10);
    EXPECT_EQ(rb->anchorY, 48 + 20);
    EXPECT_EQ(RoleSlots[role].dialogState, 2);
    EXPECT_EQ(TalkState & TALK_STATE_COUNT, 1u);

    // Closing: every box goes, each lowers the count (never below 0), states back to 0.
    TalkState |= TALK_STATE_HELD;
    CloseSpeakerBoxes(50);
    EXPECT_EQ(OpenBoxes(), 0);
    EXPECT_EQ(GeSpeakerState, 0);
    EXPECT_EQ(RoleSlots[role].dialogState, 0);
    EXPECT_EQ(TalkState, TALK_STATE_HELD);
    EXPECT_EQ(WaitSpeaker(0, -3), 1);
    EXPECT_EQ(DialogueOptions, -1);
    EXPECT_EQ(DialogueAutoCloseRequest, 0);
    EXPECT_EQ(NextBoxCentreH, 0);
}

TEST_F(BridgeTest, DialogueKindsSpeakersAndWaitTypes)
{
    // Kinds outside 1-6, 89, 90 open nothing and report 0.
    std::vector<uint8_t> d = Desc(-3, 9005, {}, "No%Q");
    EXPECT_EQ(OpenDialogue(7, 0, 0, d.data(), d.size()), 0);
    EXPECT_EQ(OpenDialogue(0, 0, 0, d.data(), d.size()), 0);
    EXPECT_EQ(OpenBoxes(), 0);

    // The player speaker is written back as its GUID.
    std::vector<uint8_t> p = Desc((int16_t)0xFFF1, 9005, {12, 3}, "Me%Q");
    ASSERT_EQ(OpenDialogue(90, 0, 0, p.data(), p.size()), 1);
    EXPECT_EQ(p[0] | p[1] << 8, (int)PlayerGuid);
    ASSERT_EQ(OpenBoxes(), 1);
    DialogBox* b = DialogBoxList.next;
    EXPECT_EQ(b->speakerSlot, hero);
    EXPECT_EQ(b->width, 12 * kTextCell);

    // Type 3 waits for the end mark, type 2 for done without auto-close, others until gone.
    EXPECT_EQ(WaitSpeaker(3, 0xFFF1), 0);
    EXPECT_EQ(WaitSpeaker(2, 0xFFF1), 0);
    b->style |= DLG_DONE;
    b->autoClose = 0xFFFFFFFFu;
    EXPECT_EQ(WaitSpeaker(4, 0xFFF1), 0);
    b->style |= DLG_END;
    ClearDialogueBit29();
    EXPECT_EQ(WaitSpeaker(3, 0xFFF1), 1);
    EXPECT_EQ(OpenBoxes(), 0);   // the dialogue state was reset
    EXPECT_EQ(DialogueOptions, -1);
    // A GE box the dialogue pass closed (the player's confirm) ends the wait.
    std::vector<uint8_t> g = Desc(-3, 9005, {}, "GE%Q");
    ASSERT_EQ(OpenDialogue(1, 10, 10, g.data(), g.size()), 1);
    EXPECT_EQ(WaitSpeaker(0, -3), 0);
    RemoveDialogBox(DialogBoxList.next);
    EXPECT_EQ(WaitSpeaker(0, -3), 1);
    EXPECT_EQ(GeSpeakerState, 0);
    // A speaker without boxes, or not on the map, is done at once.
    EXPECT_EQ(WaitSpeaker(1, 999), 1);
    EXPECT_EQ(WaitSpeaker(0, 999), 1);
}

TEST_F(BridgeTest, OneDigitTextShowsItsMessageBuffer)
{
    std::snprintf(MessageBuffers[3], kMessageBufferBytes, "Stolen: herb");
    struct Case {
        int kind;
        std::vector<uint16_t> words;
        const char* text;
        bool opens;
        const char* shows;
    };
    const Case cases[] = {
        {3, {100, 60, 10, 4}, "3%Q", true, "Stolen: herb"},
        {4, {100, 60, 10, 4}, "3%%", true, "Stolen: herb"},
        {1, {}, "3%Q", true, "Stolen: herb"},
        {89, {10, 2}, "3", true, "Stolen: herb"},
        {3, {100, 60, 10, 4}, "4%Q", false, ""},     // empty buffer: done, no box
        {3, {100, 60, 10, 4}, "34%Q", true, "34"},   // two characters are a text
        // A form-0 text with a digit where a form-1 text would start is a text.
        {2, {}, "Hello GE3%Q", true, "Hello GE3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " kind " + std::to_string(c.kind));
        std::vector<uint8_t> d = Desc(-3, 9005, c.words, c.text);
        EXPECT_EQ(OpenDialogue(c.kind, 40, 40, d.data(), d.size()), 1);
        ASSERT_EQ(OpenBoxes(), c.opens ? 1 : 0);
        if (c.opens) {
            std::string t = BoxText(DialogBoxList.next);
            EXPECT_EQ(t.substr(0, t.find('%')), c.shows);
        }
        CloseSpeakerBoxes(10001);
    }

    // The follow-actor flag picks the current hero's buffer (2009 is buffer 0) and is cleared.
    std::snprintf(MessageBuffers[0], kMessageBufferBytes, "Zero");
    FollowActorFlag = 1;
    FightSrcID = 2009;
    std::vector<uint8_t> d = Desc(-3, 9005, {100, 60, 10, 4}, "3%Q");
    EXPECT_EQ(OpenDialogue(3, 0, 0, d.data(), d.size()), 1);
    ASSERT_EQ(OpenBoxes(), 1);
    EXPECT_EQ(BoxText(DialogBoxList.next).substr(0, 4), "Zero");
    EXPECT_EQ(FollowActorFlag, 0);
    FightSrcID = -1;
}

TEST_F(BridgeTest, RegionEffectsAndRoleHeads)
{
    AddRegionEffect(0x105, 7, 1, 11, 21, 7, 5);
    ASSERT_NE(RegionEffects, nullptr);
    RegionEffect* r = RegionEffects;
    EXPECT_EQ(r->x, 10);
    EXPECT_EQ(r->y, 20);
    EXPECT_EQ(r->width, 6);
    EXPECT_EQ(r->rows, 4);
    EXPECT_EQ((uint16_t)r->idState, 0x4005);
    EXPECT_EQ(r->colour, 7);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r->a[i], 4);
        EXPECT_EQ(r->b[i], 2);
    }
    AddRegionEffect(5, 1, 0, 0, 0, 8, 2);    // same id: replaces
    AddRegionEffect(6, 1, 2, 0, 0, 8, -3);   // no rows
    ASSERT_NE(RegionEffects->next, nullptr);
    EXPECT_EQ(RegionEffects->next->next, nullptr);
    EXPECT_EQ((uint16_t)RegionEffects->idState, 0x0806);
    EXPECT_EQ(RegionEffects->rows, 0);
    EXPECT_EQ((uint16_t)RegionEffects->next->idState, 0x8005);
    EXPECT_EQ(RegionEffects->next->a[0], 0);

    struct Step {
        int type;
        uint16_t state;
    };
    for (const Step& s : {Step{1, 0x1005}, Step{0, 0x2005}, Step{7, 0x0005}}) {
        SetRegionEffectState(5, s.type);
        EXPECT_EQ((uint16_t)RegionEffects->next->idState, s.state);
    }
    SetRegionEffectState(5, 2);
    EXPECT_EQ(RegionEffects->next, nullptr);
    SetRegionEffectState(6, 2);
    EXPECT_EQ(RegionEffects, nullptr);

    // Heads: from the right above x 320, from the left otherwise, in place with bit 15.
    EXPECT_EQ(RegionEffectsDone(), 1);
    AddRoleHead(7000, 1, 400, 100);
    AddRoleHead(7000, 2, 100, 110);
    AddRoleHead(7000, 3, 200, 0x8000 | 120);
    EXPECT_EQ(RegionEffectsDone(), 0);
    RoleHead* h3 = RoleHeads;
    RoleHead* h2 = h3->next;
    RoleHead* h1 = h2->next;
    EXPECT_EQ(h1->x, 760);
    EXPECT_EQ(h1->targetX, 400);
    EXPECT_EQ(h1->y, 100);
    EXPECT_EQ(h1->dx, 0);
    EXPECT_EQ(h1->act.act, 7000u);
    EXPECT_EQ(h1->act.qq, 1);
    EXPECT_EQ(h2->x, -120);
    EXPECT_EQ(h3->x, 200);
    EXPECT_EQ(h3->y, 120);
    EXPECT_EQ((uint16_t)h3->dx, 0x8000);
    ReleaseRoleHead(7000, 1);
    ReleaseRoleHead(7000, 2);
    ReleaseRoleHead(7000, 3);
    ReleaseRoleHead(7000, 9);   // none: nothing
    EXPECT_EQ(h1->dx, 1);
    EXPECT_EQ(h2->dx, -1);
    EXPECT_EQ(h3->dx, 10000);

    // The dialogue reset frees both lists; the option reset ends region 1.
    AddRegionEffect(1, 1, 0, 0, 0, 4, 4);
    ResetDialogueOptions();
    EXPECT_EQ((uint16_t)RegionEffects->idState, 0x1001);
    ResetDialogueState();
    EXPECT_EQ(RegionEffects, nullptr);
    EXPECT_EQ(RoleHeads, nullptr);
}

TEST_F(BridgeTest, StoryFlagsRolesAndScriptRequests)
{
    GePutStoryFlag(3500, 1);
    EXPECT_TRUE(CheckFlag(3500));
    EXPECT_EQ(GeCheckStoryFlag(3500), 1);
    GePutStoryFlag(3500, 0);
    EXPECT_EQ(GeCheckStoryFlag(3500), 0);
    GePutStoryFlag(16384, 1);   // outside the flags: ignored
    GePutStoryFlag(-1, 1);
    EXPECT_EQ(GeCheckStoryFlag(16384), 0);
    EXPECT_EQ(GeCheckStoryFlag(-1), 0);

    int walker = grid->Place(60, 4, 4, 1, 1, ROLE_ACTIVE | 0x80);
    (void)walker;
    struct Case {
        int guid, flag, result;
    };
    const Case cases[] = {{50, 0, 1}, {50, 1, 0}, {60, 1, 1}, {1, 1, 1}, {77, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guid * 10 + c.flag);
        EXPECT_EQ(RoleOnMap(c.guid, c.flag), c.result);
    }

    EXPECT_EQ(TalkIdle(), 1);
    RequestStoryScript(1234);
    EXPECT_EQ(TalkContext.guid, TALK_NO_ROLE);
    EXPECT_EQ(TalkContext.talkNumber, 1234);
    EXPECT_EQ(TalkContext.scriptOffset, 0u);
    EXPECT_EQ(TalkContext.pc, 0);
    EXPECT_EQ(TalkContext.flags, 0u);
    EXPECT_EQ(TalkContext.x, 0);
    EXPECT_EQ(TalkIdle(), 0);
    SetFlag(16);
    EXPECT_EQ(TalkIdle(), 1);
    ClearFlag(16);
    EXPECT_EQ(NoDialogueBox(), 1);
}

// A talk in Talk2.dat parks in slot 0 while a talk of Talk1.dat runs; restored,
// it goes on with its own window, its length and its own file.
TEST_F(BridgeTest, ParkedTalkComesBackWithItsWindowAndFile)
{
    TalkScript first;
    first.box(1, 0xFFFD, "Wait.");
    first.op(14).w(0xFFFD);
    first.jump("far");
    for (int i = 0; i < 300; ++i) first.op(1026);
    first.label("far");
    first.op(29).w(10).w(77);
    first.end();
    WriteFile(2, {{1, first}});

    TalkScript other;
    for (int i = 0; i < 400; ++i) other.op(29).w(11).w(5);
    other.end();
    WriteFile(1, {{1, other}});

    Request(1001);
    Frames(1);
    ASSERT_TRUE(Running());
    ASSERT_EQ(TalkFileNumber, 2);
    ASSERT_EQ(OpenBoxes(), 1);
    CloseSpeakerBoxes(10001);   // the player closes the box
    EXPECT_EQ(TalkContext.dialogState, 0);
    const TalkRecord parked = TalkContext;
    const uint32_t parkedBytes = TalkWindowBytes;
    std::vector<uint8_t> parkedWindow(TalkWindow, TalkWindow + kTalkWindowSize);

    SaveTalkContext(0);
    EXPECT_EQ(TalkContextSaved(0), 1);
    EXPECT_EQ(TalkContext.guid, TALK_NONE);
    EXPECT_EQ(TalkIdle(), 1);
    // A second save into a taken slot keeps the first copy.
    Request(1);
    SaveTalkContext(0);
    EXPECT_EQ(TalkContext.talkNumber, 1);
    // Slot 1 takes this one; a restore of a free slot changes nothing.
    SaveTalkContext(1);
    EXPECT_EQ(TalkContextSaved(1), 1);
    RestoreTalkContext(1);
    EXPECT_EQ(TalkContextSaved(1), 0);
    EXPECT_EQ(TalkContext.talkNumber, 1);
    RestoreTalkContext(1);
    EXPECT_EQ(TalkContext.talkNumber, 1);

    // The other talk runs to its end from Talk1.dat.
    Frames(3);
    EXPECT_FALSE(Running());
    EXPECT_EQ(TalkVars[11], 5);
    EXPECT_EQ(TalkFileNumber, 1);
    EXPECT_NE(TalkWindowBytes, parkedBytes);

    RestoreTalkContext(0);
    EXPECT_EQ(TalkContextSaved(0), 0);
    EXPECT_EQ(std::memcmp(&TalkContext, &parked, sizeof parked), 0);
    EXPECT_EQ(TalkWindowBytes, parkedBytes);
    EXPECT_EQ(std::memcmp(TalkWindow, parkedWindow.data(), kTalkWindowSize), 0);
    EXPECT_EQ(TalkFileNumber, 2);

    // The wait is over (the box closed); the jump reads Talk2.dat again.
    Frames(2);
    EXPECT_EQ(TalkVars[10], 77);
    EXPECT_FALSE(Running());
    EXPECT_TRUE(TalkBoxes().empty());

    // Clearing a slot forgets it and idles the context.
    Request(1);
    SaveTalkContext(1);
    ClearTalkContext(1);
    EXPECT_EQ(TalkContextSaved(1), 0);
    RestoreTalkContext(1);
    EXPECT_EQ(TalkContext.guid, TALK_NONE);
}

// The screen point of an actor is its position plus its one-frame draw offset;
// an id without an object gives none and leaves the outputs alone.
TEST(ActorPoint, PositionPlusDrawOffset)
{
    GeObject* o = NewGeObject(3);
    o->id = 2001;
    o->x = 100;
    o->y = 50;
    o->dx = 3;
    o->dy = -2;
    ASSERT_TRUE(AddGeObject(o, nullptr));
    int x = -1, y = -1;
    EXPECT_EQ(ActorScreenPoint(2001, &x, &y), 1);
    EXPECT_EQ(x, 103);
    EXPECT_EQ(y, 48);
    x = y = -7;
    EXPECT_EQ(ActorScreenPoint(2002, &x, &y), 0);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
    FreeAllObjects();
}
