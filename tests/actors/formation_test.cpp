// Formation positions, placing actors with their twins, sprites and act objects.
#include "actors_fixture.h"

namespace actors {
namespace {

struct Pos {
    int32_t id;
    int slot, x, y;
};

struct FormationCase {
    const char* name;
    std::vector<int32_t> heroes;   // in party order
    std::vector<Pos> expected;
};

TEST_F(Actors, LayoutFormationGoldenTable)
{
    // Slots and positions as the formation rules give them.
    const FormationCase cases[] = {
        {"one member takes slot 0", {2009}, {{2009, 0, 585, 384}}},
        {"two: the lead takes 2, the next 0", {2000, 2003}, {{2000, 2, 482, 428}, {2003, 0, 585, 384}}},
        {"three", {2000, 2001, 2002}, {{2000, 2, 482, 428}, {2001, 0, 585, 384}, {2002, 1, 643, 310}}},
        {"four without 2003",
         {2000, 2001, 2002, 2004},
         {{2000, 2, 433, 430}, {2001, 0, 544, 411}, {2002, 1, 643, 285}, {2004, 3, 629, 368}}},
        {"2009 leads when 2000 is absent",
         {2009, 2001, 2002, 2003},
         {{2009, 2, 433, 430}, {2001, 0, 544, 411}, {2002, 1, 643, 285}, {2003, 3, 629, 368}}},
        {"2003 and 2004 together both take 3",
         {2000, 2001, 2002, 2003, 2004},
         {{2000, 2, 433, 430}, {2001, 0, 544, 411}, {2002, 1, 643, 285}, {2003, 3, 629, 368}, {2004, 3, 629, 368}}},
    };
    for (const FormationCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetActorState();
        InitObjects();
        for (int32_t id : c.heroes) PutFighter(id);
        GameFlags.Set(0);
        LayoutFormation();
        for (const Pos& p : c.expected) {
            GeObject* o = FindGeObject(3, p.id);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->slot, p.slot) << p.id;
            EXPECT_EQ(o->x, p.x) << p.id;
            EXPECT_EQ(o->y, p.y) << p.id;
        }
    }
}

TEST_F(Actors, LayoutFormationNeedsFlagZero)
{
    PutFighter(2000);
    LayoutFormation();
    EXPECT_EQ(FormationX(0), 0);
    // Setting the flag through the flag operation lays the party out.
    PutGameFlag(0, 1);
    EXPECT_EQ(FormationX(0), 585);
    EXPECT_EQ(FindGeObject(3, 2000)->slot, 0);
}

TEST_F(Actors, FormationSlotsOutsideTheTableAreRefused)
{
    SetFormationSlot(8, 10, 20);
    SetFormationSlot(9, 30, 40);   // would write the words after the table
    SetFormationSlot(-1, 50, 60);
    EXPECT_EQ(EngineWords.word[EW_FORMATION + 24], 8);
    EXPECT_EQ(EngineWords.word[EW_FORMATION + 25], 10);
    EXPECT_EQ(EngineWords.word[EW_FORMATION + 27], 0);
    EXPECT_EQ(EngineWords.word[EW_FORMATION - 1], 0);
    EXPECT_EQ(FormationX(9), 0);
    EXPECT_EQ(FormationY(-1), 0);
}

TEST_F(Actors, PlaceActorPutsAMonsterOnItsSlotWithATwin)
{
    Load({Fighter(1234)});
    SetFormationSlot(2, 500, 400);
    Canvas.canvasWidth = 800;
    ASSERT_EQ(PlaceActor(1234, 2), 1);
    GeObject* o = FindGeObject(3, 1232);   // tens of the monster plus the slot
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(FindGeObject(3, 1234), nullptr);
    EXPECT_EQ(o->slot, 2);
    EXPECT_EQ(o->x, 500);
    EXPECT_EQ(o->y, 400);
    int qq = 0;
    EXPECT_EQ(SlotAct(o, 0, &qq), (1232 + 20000) / 10);
    EXPECT_EQ(qq, '$');
    EXPECT_TRUE(ObjFlag(o, OBJ_NO_SHADOW));
    for (int n : {ATTR_LEVEL, ATTR_HP, ATTR_DEF}) EXPECT_NE(GetAttribute(o, n), nullptr) << n;
    EXPECT_EQ(AttributeValue(o, ATTR_DEFEND_ACTION), 674);
    EXPECT_EQ(AttributeValue(o, ATTR_FLEE_ACTION), 676);
    GeObject* twin = FindGeObject(2, 1232);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->x, 500);
    EXPECT_EQ(SlotAct(twin, 0, &qq), (1232 + 20000) / 10);
    EXPECT_EQ(qq, MapQqCode('$'));
    ASSERT_NE(EngineWords.enemyList, nullptr);
    EXPECT_EQ(EngineWords.enemyList->Count(), 1u);

    // A second call re-uses the actor and does not join the side twice.
    ASSERT_EQ(PlaceActor(1234, 2), 1);
    EXPECT_EQ(GetKindList(3)->Count(), 1u);
    EXPECT_EQ(GetKindList(2)->Count(), 1u);
    EXPECT_EQ(EngineWords.enemyList->Count(), 1u);
}

TEST_F(Actors, PlaceActorRefusals)
{
    Load({Fighter(2000)});
    EXPECT_EQ(PlaceActor(3, 0), 0);      // ids below 4
    EXPECT_EQ(PlaceActor(2001, 0), 0);   // no record: the half-made actor goes
    EXPECT_EQ(GetKindList(3)->Count(), 0u);
    // On a 640-wide canvas the 800 x 600 layout moves by (-80, -60).
    SetFormationSlot(0, 585, 384);
    ASSERT_EQ(PlaceActor(2000, 0), 1);
    GeObject* h = FindGeObject(3, 2000);
    EXPECT_EQ(h->x, 505);
    EXPECT_EQ(h->y, 324);
    EXPECT_EQ(AttributeValue(h, ATTR_COMMAND), 2);
    EXPECT_EQ(AttributeValue(h, ATTR_FLEE_ACTION), 7797);
    delete KindList[2];
    KindList[2] = nullptr;
    EXPECT_EQ(PlaceActor(2000, 0), 0);
}

TEST_F(Actors, RemoveActorTakesActorTwinAndSide)
{
    Load({Fighter(1204), Fighter(2000)});
    ASSERT_EQ(PlaceActor(1204, 0), 1);
    ASSERT_EQ(PlaceActor(1204, 1), 1);
    ASSERT_EQ(PlaceActor(2000, 2), 1);
    RemoveActor(TARGET_OTHER_SIDE);   // not a fight: resolves from the party's point of view
    EXPECT_EQ(FindGeObject(3, 1200), nullptr);
    EXPECT_EQ(FindGeObject(3, 1201), nullptr);
    EXPECT_EQ(FindGeObject(2, 1201), nullptr);
    EXPECT_EQ(EngineWords.enemyList->Count(), 0u);
    EXPECT_NE(FindGeObject(3, 2000), nullptr);
    RemoveActor(2000);
    EXPECT_EQ(GetKindList(3)->Count(), 0u);
    EXPECT_EQ(GetKindList(2)->Count(), 0u);
}

TEST_F(Actors, ActIdTable)
{
    struct Case {
        int32_t id;
        bool actor;
        int storyFlag;
        int act;
    } cases[] = {
        {1234, false, 0, 2123},   {3000, false, 0, 1000}, {2009, false, 0, 1000},   {2003, false, 0, 1003},
        {2005, true, 0, 1006},    {2007, true, 0, 1008},  {2001, true, 0, 1001},    {2001, true, 1701, 1011},
        {2001, true, 1702, 1005}, {2002, true, 0, 1000},  {2000, true, 1701, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::memset(StoryFlags, 0, sizeof StoryFlags);
        if (c.storyFlag) SetFlag(c.storyFlag);
        if (c.actor) PutFighter(c.id);
        EXPECT_EQ(GetActorActId(c.id), c.act);
        if (c.actor) RemoveActor(c.id);
    }
}

TEST_F(Actors, QqCodeTable)
{
    const std::pair<int, int> cases[] = {{'$', 72}, {'-', 81}, {'#', 71}, {':', 79}, {'`', 82},
                                         {'a', 83}, {'c', 86}, {'b', -1}, {'.', -1}, {0, -1}};
    for (auto [qq, twin] : cases) EXPECT_EQ(MapQqCode(qq), twin) << qq;
}

TEST_F(Actors, PlaceAtSlotForms)
{
    SetFormationSlot(1, 100, 200);
    SetFormationSlot(3, 300, 400);
    GeObject* a = PutFighter(2000, 50, 1);
    GeObject* twin = CreateSpriteObject(2, 2000, 1000, '$', 0, 0);
    ASSERT_NE(twin, nullptr);
    PlaceAtSlot(3, 2000, -1, 5, 6);   // its own slot
    EXPECT_EQ(a->x, 105);
    EXPECT_EQ(a->y, 206);
    EXPECT_EQ(twin->x, 105);
    PlaceAtSlot(3, 2000, -5, 0, 0);   // slot 3, not stored
    EXPECT_EQ(a->x, 300);
    EXPECT_EQ(a->slot, 1);
    PlaceAtSlot(3, 2000, 3, 0, 1);   // stored
    EXPECT_EQ(a->slot, 3);
    EXPECT_EQ(a->y, 401);
    PlaceAtSlot(3, 2000, 10, 0, 0);   // a slot past the table stands at (0, 0)
    EXPECT_EQ(a->slot, 10);
    EXPECT_EQ(a->x, 0);
}

TEST_F(Actors, DeleteSpriteObjectResolvesSmallIds)
{
    GeObject* o = NewGeObject(0);
    o->id = 5;
    ASSERT_TRUE(AddGeObject(o, nullptr));
    PutFighter(2000);
    DeleteSpriteObject(0, 5);   // the sixth party member: none
    EXPECT_NE(FindGeObject(0, 5), nullptr);
    GeObject* b = NewGeObject(0);
    b->id = 2000;
    ASSERT_TRUE(AddGeObject(b, nullptr));
    DeleteSpriteObject(0, 0);   // the first party member's id
    EXPECT_EQ(FindGeObject(0, 2000), nullptr);
    EXPECT_NE(FindGeObject(0, 5), nullptr);
}

TEST_F(Actors, SetObjectSpriteRestartsEverySlot)
{
    GeObject* o = CreateSpriteObject(5, 77, 1000, '$', 1, 2);
    ASSERT_NE(o, nullptr);
    o->sprites[2] = NewAnimation(DRAW_ACT, 1001, '$');
    o->sprites[0]->tickCounter = 9;
    o->sprites[2]->tickCounter = 7;
    o->sprites[2]->framesPlayed = 3;
    SetObjectSprite(5, 77, 7, NewAnimation(DRAW_ACT, 1002, 'a'));   // slot capped at 3
    ASSERT_NE(o->sprites[3], nullptr);
    EXPECT_EQ(SlotAct(o, 3), 1002);
    EXPECT_EQ(o->sprites[0]->tickCounter, 0);
    EXPECT_EQ(o->sprites[2]->tickCounter, 0);
    EXPECT_EQ(o->sprites[2]->framesPlayed, 0);
    // Without the object the draw object is freed (the leak check sees it).
    SetObjectSprite(5, 78, 0, NewAnimation(DRAW_ACT, 1002, 'a'));
    EXPECT_EQ(FindGeObject(5, 78), nullptr);
    // Several targets each get their own draw object.
    GeObject* a = PutFighter(1200);
    GeObject* b = PutFighter(1201);
    SetObjectSprite(3, TARGET_OTHER_SIDE, 1, NewAnimation(DRAW_ACT, 1003, '$'));
    ASSERT_NE(a->sprites[1], nullptr);
    ASSERT_NE(b->sprites[1], nullptr);
    EXPECT_NE(a->sprites[1], b->sprites[1]);
}

TEST_F(Actors, CreateSpriteObjectRules)
{
    EXPECT_EQ(CreateSpriteObject(64, 1, 1000, '$', 0, 0), nullptr);
    EXPECT_EQ(CreateSpriteObject(5, 1, 1000, -1, 0, 0), nullptr);
    EXPECT_EQ(CreateSpriteObject(2, 2000, 1000, '$', 0, 0), nullptr);   // a twin needs its actor
    GeObject* a = PutFighter(2000, 50, 0, 40, 50);
    GeObject* t = CreateSpriteObject(2, 2000, 1000, '$', 1, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->x, 40);   // from the actor
    EXPECT_EQ(t->y, 50);
    // A symbolic x takes the first target's position, y added to its y.
    GeObject* s = CreateSpriteObject(6, 9, 1000, '$', 2000, 7);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x, 2000);   // 2000 is a concrete x
    FightSrcID = 2000;
    s = CreateSpriteObject(6, 10, 1000, '$', TARGET_SOURCE, 7);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x, a->x);
    EXPECT_EQ(s->y, a->y + 7);
    // Kind 1 is never re-skinned; others move and take the act.
    CreateSpriteObject(6, 10, 1005, '$', 3, 4);
    EXPECT_EQ(s->x, 3);
    EXPECT_EQ(SlotAct(s), 1005);
}

TEST_F(Actors, ActOnTheOpposingSideHitsEachFighterAlone)
{
    GeObject* h = PutFighter(2000, 50, 0, 10, 10);
    GeObject* m1 = PutFighter(1200, 50, 0, 100, 200);
    GeObject* m2 = PutFighter(1201, 50, 1, 300, 400);
    FightSrcID = 2000;
    FightDesID = 1200;
    ActScale = 2048;
    ActOptionsB = 1u << 7;
    CommandScratch[kScratchActOverlay] = 3100;
    ActOnTargets(TARGET_OTHER_SIDE, 5, -5, 0, 0, 3001, 'a', 1, 4);
    RecordList* k4 = GetKindList(4);
    ASSERT_EQ(k4->Count(), 2u);
    std::map<int, GeObject*> hit;
    for (uint32_t i = 0; i < k4->Count(); ++i) {
        GeObject* o = GeObjectAt(4, i);
        ASSERT_NE(o->hits, nullptr);
        ASSERT_EQ(o->hits->Count(), 1u);
        hit[o->x] = static_cast<GeObject*>(o->hits->At(0)->aux);
        EXPECT_EQ(o->id, 3001 * 1000 + 'a' * 10);
        EXPECT_EQ(o->scale, 2048);
        EXPECT_TRUE(ObjFlag(o, OBJ_ONE_SHOT));
        EXPECT_TRUE(ObjFlag(o, OBJ_OFFSET));
        EXPECT_NE(o->sprites[0]->overlay, nullptr);
    }
    EXPECT_EQ(hit[105], m1);
    EXPECT_EQ(hit[305], m2);
    // The options are gone after the act.
    EXPECT_EQ(ActScale, 0);
    EXPECT_EQ(ActOptionsB, 0u);
    EXPECT_EQ(CommandScratch[kScratchActOverlay], 0);
    ActOnTargets(TARGET_OTHER_SIDE, 0, 0, 0, 0, 3001, 'a', 1, 4);
    int plain = 0;
    for (uint32_t i = 0; i < k4->Count(); ++i) plain += GeObjectAt(4, i)->scale == 1024;
    EXPECT_EQ(plain, 2);
    // Removing the act objects leaves the fighters they hit.
    RemoveGeObject(4, 3001 * 1000 + 'a' * 10);
    EXPECT_NE(FindGeObject(3, 1200), nullptr);
    (void)h;
}

TEST_F(Actors, ProjectilesFlyFromTheActorAndBack)
{
    PutFighter(2000, 50, 0, 10, 20);
    GeObject* m = PutFighter(1200, 50, 0, 110, 220);
    FightSrcID = 2000;
    FightDesID = 1200;
    // One tick: no path; the hit list still names the target.
    ActOnTargets(TARGET_BASE + 0x33, 0, 0, 0, 0, 1000, '$', 1, 1);
    GeObject* o = FindGeObject(3, 1000 * 1000 + '$' * 10);   // kind 3: act below 3000
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->path, nullptr);
    ASSERT_NE(o->hits, nullptr);
    EXPECT_EQ(static_cast<GeObject*>(o->hits->At(0)->aux), m);
    // The return flight hits the actor.
    ActOnTargets(TARGET_BASE + 0x38, 0, 0, 0, 0, 3500, '$', 1, 1);
    GeObject* back = GeObjectAt(4, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<GeObject*>(back->hits->At(0)->aux), FindGeObject(3, 2000));
    // Without a current target nothing is made.
    FightDesID = -1;
    ActOnTargets(TARGET_BASE + 0x33, 0, 0, 0, 0, 3500, '$', 1, 1);
    EXPECT_EQ(GetKindList(4)->Count(), 1u);
}

TEST_F(Actors, ScriptWordIndexIsCappedAndViewMoves)
{
    GeObject* o = CreateSpriteObject(5, 3, 1000, '$', 0, 0);
    SetScriptWord(5, 3, 50, 7);
    EXPECT_EQ(o->words[9], 7);
    SetScriptWord(5, 3, -1, 8);   // refused, not written before the words
    EXPECT_EQ(o->words[0], 0);
    SetObjectScale(5, 3, 512);
    EXPECT_EQ(o->scale, 512);
    MoveTargets(0, 3, 4);
    EXPECT_EQ(EngineWords.word[EW_VIEW_X], 3);
    EXPECT_EQ(EngineWords.word[EW_VIEW_Y], 4);
}

}   // namespace
}   // namespace actors

namespace actors {
namespace {

TEST_F(Actors, FastForwardStopsWithinOneCycle)
{
    GeObject* a = PutFighter(2000);
    a->sprites[1] = NewAnimation(DRAW_ACT, 1000, '$');   // no act data: one frame
    ASSERT_NE(a->sprites[1], nullptr);
    FastForwardSprite(3, 2000, 1, 50);   // a frame it never reaches: bounded
    EXPECT_TRUE(ObjFlag(a, OBJ_SKIP_TICK));
    GeObject* twin = CreateSpriteObject(2, 2000, 1000, '$', 0, 0);
    ASSERT_NE(twin, nullptr);
    FastForwardSprite(2, 2000, 0, 2);
    EXPECT_TRUE(ObjFlag(twin, OBJ_SKIP_TICK));
    FastForwardSprite(4, 2000, 0, 2);   // only kinds 2 and 3
    ClearObjFlag(a, OBJ_SKIP_TICK);
    FastForwardSprite(3, 2000, 2, 2);   // an empty slot: nothing
    EXPECT_FALSE(ObjFlag(a, OBJ_SKIP_TICK));
}

}   // namespace
}   // namespace actors
