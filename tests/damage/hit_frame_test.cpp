// Hit frames of effect objects: the modifier bits of both fighters, guards,
// counters, absorbing, money, shakes and the floating number each shows.
#include "damage_fixture.h"

#include <cstring>

namespace damage {
namespace {

// A copy of what one floating number shows, text included, so it stays valid after the objects are
// freed.
struct Shown {
    int style;
    int32_t value;
    int x, y;
    std::string text;
};

// Picks the floating numbers out of the kind 5 list by id 0xFFFF and a label in sprite slot 0.
// They stay listed until the objects are freed, so a second hit in a test adds to the result of
// the first. A missing list gives an empty vector.
std::vector<Shown> Numbers()
{
    std::vector<Shown> out;
    RecordList* list = GetKindList(5);
    for (uint32_t i = 0; list && i < list->Count(); ++i) {
        GeObject* o = NodeObject(list->At(i));
        if (!o || o->id != 0xFFFF || !o->sprites[0] || o->sprites[0]->kind != DRAW_LABEL) continue;
        EXPECT_TRUE(ObjFlag(o, 1)) << "floating numbers are one-shot";
        const DrawLabel* l = static_cast<const DrawLabel*>(o->sprites[0]->resource);
        out.push_back({l->style, l->number, o->x, o->y, l->text ? l->text : ""});
    }
    return out;
}

// Each test puts targets on an effect's hit list, scripts the draws, calls ApplyHitFrame and then
// reads the targets and the numbers left behind.
class HitFrame : public DamageTest {
protected:
    void SetUp() override
    {
        // The base comes first: it frees all objects and zeroes the effect words, which would undo
        // the actor and the kind set below.
        DamageTest::SetUp();
        // Hero 2000, ATT 100, against monster 1230, DEF 20: K1 with r = 3 is -114.
        hero_ = Actor(2000, {{ATTR_ATT, 100}, {ATTR_LEVEL, 1}});
        EffectKind() = 1;
        EffectValue() = 0;
    }
    void TearDown() override
    {
        // The effect is on no object list, so the base would not free it. The hero is on one and
        // must not be freed here.
        FreeGeObject(effect_);
        effect_ = nullptr;
        DamageTest::TearDown();
    }
    // Scale 1024 is full size, so the number's height is 200 - 50 * 1024 / 1024 = 150. The target
    // goes to the fixture's loose objects and outlives a FreeAllObjects in mid-test.
    GeObject* Target(int32_t id = 1230)
    {
        GeObject* t = Fighter(id, {{ATTR_DEF, 20}, {ATTR_HP_MAX, 500}, {ATTR_HP, 500}});
        t->x = 100;
        t->y = 200;
        t->height = 50;
        t->scale = 1024;
        return t;
    }
    // An effect of the kind whose sprite slot 0 took these frame events.
    GeObject* Effect(std::initializer_list<GeObject*> targets, int32_t events = DRAW_FLAG_EVENT1, int kind = 4)
    {
        // Only one effect exists at a time: a pointer from an earlier call is dead after the next
        // one.
        FreeGeObject(effect_);
        effect_ = NewGeObject(kind);
        effect_->sprites[0] = NewLabelDrawObject(0);
        effect_->sprites[0]->flags = events;
        effect_->hits = new RecordList;
        for (GeObject* t : targets) {
            RecordNode* n = RecordList::NewNode(0);
            // The node only points at the target, so the same fighter can be listed twice and be
            // hit twice.
            n->aux = t;
            effect_->hits->Insert(n, RECORD_LAST);
        }
        return effect_;
    }
    GeObject* hero_ = nullptr;
    GeObject* effect_ = nullptr;
};

TEST_F(HitFrame, PlainHitShowsTheLossAboveTheTarget)
{
    GeObject* t = Target();
    Expect({{11, 2}});
    ApplyHitFrame(Effect({t}));
    auto n = Numbers();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].style, 4);
    EXPECT_EQ(n[0].value, 114);
    EXPECT_EQ(n[0].text, "114");
    EXPECT_EQ(n[0].x, 116);   // x + 16
    EXPECT_EQ(n[0].y, 150);   // y - height·scale/1024
    // The target attribute shows that the hit went through ComputeDamage, which marks a monster
    // struck by a hero.
    EXPECT_EQ(AttributeValue(t, ATTR_TARGET), 2000);
}

// Words 2 and 3 of the target shift the number in x and y: 100 + 16 + 5 = 121. Half scale also
// halves the height taken off, 50 * 512 / 1024 = 25.
TEST_F(HitFrame, NumberOffsetsMoveTheNumber)
{
    GeObject* t = Target();
    t->words[2] = 5;
    t->words[3] = -7;
    t->scale = 512;
    Expect({{11, 2}});
    ApplyHitFrame(Effect({t}));
    auto n = Numbers();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].x, 121);
    EXPECT_EQ(n[0].y, 168);   // 200 - 25 - 7
}

// -114 through the modifier bits, in their order (halving in floating point,
// the shown number truncated).
TEST_F(HitFrame, ModifierBitsOfBothFighters)
{
    struct Row {
        const char* what;
        std::vector<int> actorBits, targetBits;
        int style;
        int32_t shown;
    };
    const Row rows[] = {
        {"none", {}, {}, 4, 114},
        {"T31 halves", {}, {31}, 4, 57},
        {"A20 halves", {20}, {}, 4, 57},
        {"T21 doubles", {}, {21}, 4, 228},
        {"A22 doubles, T23 halves", {22}, {23}, 4, 114},
        {"A20 and T31: -28.5", {20}, {31}, 4, 28},
        {"A20, T23, T31: -14.25", {20}, {23, 31}, 4, 14},
        {"T25 absorbs: 0 in style 4", {}, {25}, 4, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Clears the previous row's number, so that exactly one is found, and the hero with that
        // row's bits. This leaves hero_ dangling until the new actor replaces it.
        FreeAllObjects();
        InitObjects();
        hero_ = Actor(2000, {{ATTR_ATT, 100}});
        for (int b : r.actorBits) SetObjFlag(hero_, b);
        GeObject* t = Target();
        for (int b : r.targetBits) SetObjFlag(t, b);
        Expect({{11, 2}});
        ApplyHitFrame(Effect({t}));
        auto n = Numbers();
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0].style, r.style);
        EXPECT_EQ(n[0].value, r.shown);
        EXPECT_TRUE(Draws().empty());
    }
}

// The target is listed twice, so two hits run in one call and each takes its own draw. Starting
// from -6 proves that the loss is added to word 0, not written over it: -6 - 114 - 114 = -234.
TEST_F(HitFrame, AbsorbingStoresTheLoss)
{
    GeObject* t = Target();
    SetObjFlag(t, FS_ABSORBS);
    t->words[0] = -6;
    Expect({{11, 2}, {11, 2}});
    ApplyHitFrame(Effect({t, t}));
    EXPECT_EQ(t->words[0], -6 - 114 - 114);
}

TEST_F(HitFrame, GuardedTargets)
{
    // With GameFlags 6 set the guard stays: the hit is nulled and shows 1.
    GameFlags.Set(6);
    GeObject* guarded = Target();
    SetObjFlag(guarded, FS_GUARDED);
    SetObjFlag(guarded, FS_DEFENDING);
    Expect({{11, 2}});
    ApplyHitFrame(Effect({guarded}));
    auto n = Numbers();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].style, 4);
    EXPECT_EQ(n[0].value, 1);
    EXPECT_TRUE(ObjFlag(guarded, FS_GUARDED));
    // Without it the guard is dropped before the hit, which lands in full.
    GameFlags.Clear(6);
    // The first number must go before the next is counted. The actor goes with it and has to be
    // built again, while the first target, being loose, remains.
    FreeAllObjects();
    InitObjects();
    hero_ = Actor(2000, {{ATTR_ATT, 100}});
    GeObject* t = Target();
    SetObjFlag(t, FS_NO_DAMAGE);
    SetObjFlag(t, FS_DEFENDING);
    Expect({{11, 2}});
    ApplyHitFrame(Effect({t}));
    n = Numbers();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].value, 114);
    EXPECT_FALSE(ObjFlag(t, FS_NO_DAMAGE));
    EXPECT_FALSE(ObjFlag(t, FS_DEFENDING));
}

// A countering target keeps the loss it took in word 1, sign included. In the second half that
// store sits on the attacker and NowTalkID names the meeting script. Integer division cuts -41 / 2
// to -20, so -114 - 20 shows as 134; rounding down to -21 would show 135.
TEST_F(HitFrame, CounterStoreAndCounterAttack)
{
    GeObject* t = Target();
    SetObjFlag(t, FS_COUNTERS);
    Expect({{11, 2}});
    ApplyHitFrame(Effect({t}));
    EXPECT_EQ(t->words[1], -114);
    // The counter-attack adds half the attacker's store.
    FreeAllObjects();
    InitObjects();
    hero_ = Actor(2000, {{ATTR_ATT, 100}});
    hero_->words[1] = -41;
    NowTalkID = MeetingScript;
    GeObject* u = Target();
    Expect({{11, 2}});
    ApplyHitFrame(Effect({u}));
    auto n = Numbers();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].value, 134);   // -114 + (-41 / 2)
}

// Only 100 of the 500 can be taken, and the number reports that -100, not the effect's value.
// Style 71 keeps the sign, where style 4 shows a loss as positive. The sum is compared so that the
// order of the two numbers does not matter. No draws are scripted, since this kind takes none.
TEST_F(HitFrame, MoneyNeverBelowZero)
{
    EffectKind() = 71;
    EffectValue() = -500;
    PartyMoney = 100;
    GeObject* t = Target(2001);
    ApplyHitFrame(Effect({t}));
    EXPECT_EQ(PartyMoney, 0);
    EffectValue() = 50;
    ApplyHitFrame(Effect({t}));
    EXPECT_EQ(PartyMoney, 50);
    auto n = Numbers();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].style, 71);
    EXPECT_EQ(n[0].value + n[1].value, -100 + 50);
}

// A hit of zero still shows its number, while a target that is down shows none. The second hit
// nevertheless has its draw scripted: the change is computed even for a fallen target.
TEST_F(HitFrame, ZeroKindsShowZeroAndDownTargetsShowNothing)
{
    EffectKind() = 45;
    GeObject* t = Target();
    ApplyHitFrame(Effect({t}));
    auto n = Numbers();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].style, 4);
    EXPECT_EQ(n[0].value, 0);

    EffectKind() = 1;
    FreeAllObjects();
    InitObjects();
    hero_ = Actor(2000, {{ATTR_ATT, 100}});
    GeObject* down = Target();
    SetObjFlag(down, FS_DOWN);
    Expect({{11, 2}});
    ApplyHitFrame(Effect({down}));
    EXPECT_TRUE(Numbers().empty());
}

// Each shake draws twice below 40, x before y, and adds 20 minus the outcome: 20 - 5 = 15 and 20 -
// 30 = -10. The offsets build up, so the second shake takes dx from 15 to 35. Flag 7 on the effect
// passes to the target.
TEST_F(HitFrame, ShakeFramesAndOffsetFlag)
{
    GeObject* t = Target();
    Expect({{40, 5}, {40, 30}});
    GeObject* e = Effect({t}, DRAW_FLAG_EVENT2);
    SetObjFlag(e, 7);
    ApplyHitFrame(e);
    EXPECT_EQ(t->dx, 15);
    EXPECT_EQ(t->dy, -10);
    EXPECT_TRUE(ObjFlag(t, 7));
    EXPECT_TRUE(Numbers().empty());
    // A hit and shake frame shakes first, then hits.
    Expect({{40, 0}, {40, 0}, {11, 2}});
    // The script fixes the order, with both draws below 40 before the one below 11. Effect kind 1
    // is accepted here just as kind 4 is elsewhere.
    ApplyHitFrame(Effect({t}, DRAW_FLAG_EVENT1 | DRAW_FLAG_EVENT2, 1));
    EXPECT_EQ(t->dx, 35);
    EXPECT_EQ(Numbers().size(), 1u);
}

// No draws are scripted, so a call that got as far as rolling would fail as well. The missing
// target attribute shows that no damage was computed, not just that no number appeared.
TEST_F(HitFrame, NothingWithoutAHitFrameListOrActor)
{
    GeObject* t = Target();
    ApplyHitFrame(Effect({t}, 0));                     // no event bits
    ApplyHitFrame(Effect({t}, DRAW_FLAG_EVENT1, 3));   // not an effect kind
    ApplyHitFrame(nullptr);
    FightSrcID = -1;   // no actor: the shake alone
    ApplyHitFrame(Effect({t}));
    EXPECT_TRUE(Numbers().empty());
    EXPECT_EQ(GetAttribute(t, ATTR_TARGET), nullptr);
}

}   // namespace
}   // namespace damage
