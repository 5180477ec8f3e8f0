// The actor, sprite and scene commands run by the interpreter: one table of
// cases, each a small script followed by a story-flag marker that shows when
// the next command ran.
#include <functional>

#include "actors_fixture.h"
#include "graphics/myact.h"
#include "graphics/picput.h"

namespace actors {
namespace {

using Cmds = std::vector<std::vector<int64_t>>;   // {code, params...}
// The reset between cases clears this flag. A case that set it itself would end the step count too
// early.
constexpr int kMarker = 650;

// markerStep shows which commands end a step. One command that continues leaves the marker in step
// 1, one that ends the step moves it to 2, and the two formation commands below give 3.
struct HandlerCase {
    const char* name;
    Cmds commands;
    int markerStep;                 // step in which the marker runs; -1 never
    std::function<void()> before;   // state before the script, or null
    std::function<void()> check;    // the result
};

// Run writes the files and selects the script but executes nothing; StepsToMarker then drives it
// one step at a time.
class Handlers : public Actors {
protected:
    int Run(const Cmds& cmds, const std::vector<GeRecordWriter>& records)
    {
        GeRecordWriter w = Script(3000);
        for (const auto& c : cmds) {
            // Parameters at 4 bytes each: symbolic ids and negatives keep their value.
            w.Cmd((uint32_t)c[0], 0, std::vector<int64_t>(c.begin() + 1, c.end()));
        }
        // Comes last in the script, so the flag is set only after the case's commands have let the
        // script move on.
        w.Cmd(0x204C, 0, {kMarker, 1});
        Load(records, {w, Script(3001).Cmd(0x2012, 0, {})});
        EXPECT_EQ(SelectScript(3000), 1);
        return 0;
    }
    // The flag is tested after each step and counting starts at 1, so a marker reached in the
    // first step gives 1. Returns -1 when the limit runs out.
    int StepsToMarker(int limit)
    {
        for (int i = 1; i <= limit; ++i) {
            StepScript();
            if (CheckFlag(kMarker)) return i;
        }
        return -1;
    }
};

// Gives null for no object and also for several, so a non-null result proves there is exactly one.
GeObject* Only(int kind) { return GetKindList(kind)->Count() == 1 ? GeObjectAt(kind, 0) : nullptr; }

// A failed ASSERT inside a check leaves only that lambda, so the loop still goes on to the
// remaining cases.
TEST_F(Handlers, TableOfCases)
{
    const int32_t other = TARGET_OTHER_SIDE;
    // clang-format off
    const HandlerCase cases[] = {
        {"scene sprite on kind 4", {{0x2003, 1, 3300, 36}}, 2, nullptr, [] {
             ASSERT_NE(Only(4), nullptr);
             EXPECT_EQ(SlotAct(Only(4)), 3300);
         }},
        {"scene sprite on kind 0", {{0x2003, 0, 3300, 36}}, 2, nullptr, [] { EXPECT_NE(Only(0), nullptr); }},
        {"direct act with 7 parameters", {{0x2004, 0, 11, 22, 3400, 36, 1, 3}}, 2, nullptr, [] {
             // A direct act names no actor; its object is found as kind 3 under the id 0xFFFF.
             GeObject* o = FindGeObject(3, 0xFFFF);
             ASSERT_NE(o, nullptr);
             EXPECT_EQ(o->x, 11);
             EXPECT_EQ(o->y, 22);
             EXPECT_TRUE(ObjFlag(o, OBJ_ONE_SHOT));
             EXPECT_EQ(SlotAct(o), 3400);
         }},
        {"direct act 0 with 9 parameters makes nothing", {{0x2004, 0, 1, 2, 3, 4, 5, 6, 7, 8}}, 2, nullptr, [] {
             // The refused command logs one error, yet the script still reaches the marker in step
             // 2.
             EXPECT_EQ(GetKindList(3)->Count(), 0u);
             EXPECT_EQ(GeErrors().size(), 1u);
         }},
        {"act with 8 parameters makes nothing", {{0x2004, (int64_t)TARGET_OTHER_SIDE, 1, 2, 3, 4, 5, 6, 7}}, 2,
         nullptr, [] { EXPECT_EQ(GeErrors().size(), 1u); }},
        {"overlay act 20 with 9 parameters", {{0x2004, 20, 5, 6, 3400, 36, 3500, 37, 1, 2}}, 2, nullptr, [] {
             GeObject* o = FindGeObject(3, 0xFFFF);
             ASSERT_NE(o, nullptr);
             // The second act, 3500, hangs on the sprite in slot 0 as its overlay instead of
             // taking a slot of its own.
             ASSERT_NE(o->sprites[0]->overlay, nullptr);
             EXPECT_EQ((int)o->sprites[0]->overlay->act, 3500);
         }},
        {"bit 17 lets the act continue, then is gone", {{0x2020, 1, 17, 1}, {0x2004, 0, 1, 2, 3400, 36, 1, 1}}, 1,
         nullptr, [] { EXPECT_EQ(ActOptionsB, 0u); }},
        {"a direct act keeps the other options", {{0x2020, 1, 7, 1}, {0x2023, 2048}, {0x2004, 0, 1, 2, 3400, 36, 1, 1}},
         2, nullptr, [] {
             // Bit 7 and the scale outlive a direct act, while the act on targets in the next case
             // clears both. The two option commands continue and only the act ends the step, hence
             // step 2.
             EXPECT_EQ(ActOptionsB, 1u << 7);
             EXPECT_EQ(ActScale, 2048);
         }},
        {"act on targets uses and clears the options",
         {{0x2020, 1, 16, 1, 10, 20, 300}, {0x2021, 3500, 36}, {0x2023, 2048},
          {0x2004, (int64_t)TARGET_OTHER_SIDE, 0, 0, 0, 0, 3400, 36, 1, 2}},
         2,
         [] {
             // Fighter 2000 is the source, so the other side is the enemy list, which holds only
             // 1200.
             PutFighter(2000);
             PutFighter(1200, 50, 0, 70, 80);
             FightSrcID = 2000;
             FightDesID = 1200;
         },
         [] {
             GeObject* o = Only(4);
             ASSERT_NE(o, nullptr);
             EXPECT_EQ(o->x, 70);
             EXPECT_EQ(o->scale, 2048);
             EXPECT_TRUE(ObjFlag(o, OBJ_TINTED));
             EXPECT_EQ(o->sprites[0]->effectMode, PUT_TINT);
             // 300 - 256 leaves 44.
             EXPECT_EQ(o->sprites[0]->b, 300 & 0xFF);   // unsigned bytes
             EXPECT_EQ(ActScale, 0);
             EXPECT_EQ(ActOptionsB, 0u);
             EXPECT_EQ(ActTint[0], 10);   // the tint stays
         }},
        {"option bits past 31 change nothing", {{0x2020, 0, 40, 1}, {0x2020, 2, 3, 1}}, 1, nullptr, [] {
             // Bit 40 lies outside the 32 option bits, and word 2 is neither of the two option
             // words, so both commands are ignored.
             EXPECT_EQ(ActOptionsA, 0u);
             EXPECT_EQ(ActOptionsB, 0u);
         }},
        {"show actor: 2 parameters place it", {{0x2005, 2000, 1}}, 1, [] { SetFormationSlot(1, 300, 200); }, [] {
             GeObject* o = FindGeObject(3, 2000);
             ASSERT_NE(o, nullptr);
             EXPECT_EQ(o->slot, 1);
             // The 800 x 600 layout is shifted by (-80, -60) on this canvas: 300 - 80 = 220.
             EXPECT_EQ(o->x, 220);
         }},
        {"show actor 5 with 4 parameters makes 1008", {{0x2005, 5, 1, 3600, 36}}, 1,
         [] { SetFormationSlot(1, 300, 200); }, [] {
             // The small number 5 is not kept as the id; the object appears as 1008, which is why
             // Run is given a record for 1008.
             GeObject* o = FindGeObject(3, 1008);
             ASSERT_NE(o, nullptr);
             EXPECT_EQ(o->x, 220);
             EXPECT_EQ(o->y, 140);
             EXPECT_EQ(SlotAct(o), 3600);
             EXPECT_EQ(EngineWords.enemyList->Count(), 1u);
         }},
        {"show actor 0 at a position", {{0x2005, 0, 400, 300, 3600, 36}}, 1, nullptr, [] {
             GeObject* o = FindGeObject(3, 1000);
             ASSERT_NE(o, nullptr);
             // An explicit position gets the same shift as a slot: 400 - 80 = 320 and 300 - 60 =
             // 240.
             EXPECT_EQ(o->x, 320);
             EXPECT_EQ(o->y, 240);
         }},
        {"remove actor", {{0x2006, 2000}}, 2, [] { PutFighter(2000); }, [] {
             EXPECT_EQ(FindGeObject(3, 2000), nullptr);
             EXPECT_EQ(EngineWords.partyList->Count(), 0u);
         }},
        {"target flag continues", {{0x2011, 2000, 70, 1}}, 1, [] { PutFighter(2000); },
         [] { EXPECT_TRUE(ObjFlag(FindGeObject(3, 2000), 70)); }},
        {"formation slot", {{0x2014, 4, 12, 34}, {0x2014, 9, 56, 78}}, 3, nullptr, [] {
             EXPECT_EQ(FormationX(4), 12);
             EXPECT_EQ(FormationY(4), 34);
             // A slot takes three words, so slot 9 would begin at word 9 * 3 = 27. It is refused
             // and the word stays 0.
             EXPECT_EQ(EngineWords.word[EW_FORMATION + 27], 0);
         }},
        {"move targets sets the offset of actor and twin", {{0x2024, 2000, 3, -4}}, 2,
         [] {
             PutFighter(2000);
             // The kind 2 twin shares the actor's id and can be made only once the actor exists.
             CreateSpriteObject(2, 2000, 1000, '$', 0, 0);
         },
         [] {
             for (int k : {2, 3}) {
                 GeObject* o = FindGeObject(k, 2000);
                 EXPECT_TRUE(ObjFlag(o, OBJ_OFFSET));
                 EXPECT_EQ(o->dx, 3);
                 EXPECT_EQ(o->dy, -4);
             }
         }},
        {"effect on every slot", {{0x2025, 2000, 16, 3, 1, 2, 3}}, 2,
         [] {
             GeObject* o = PutFighter(2000);
             o->sprites[0] = NewAnimation(DRAW_ACT, 1000, '$');
             // Slot 1 stays empty, so the command has to pass over a null slot to reach this one.
             o->sprites[2] = NewAnimation(DRAW_ACT, 1000, '$');
         },
         [] {
             GeObject* o = FindGeObject(3, 2000);
             EXPECT_EQ(o->sprites[2]->effectMode, 16);
             EXPECT_EQ(o->sprites[2]->b, 3);
             EXPECT_EQ(o->sprites[0]->effectLevel, 3);
         }},
        {"create and delete a sprite", {{0x203A, 6, 19, 3300, 36, 5, 6}, {0x203B, 6, 19}, {0x203A, 6, 20, 3300, 36, 5, 6}},
         4, nullptr, [] {
             // Id 19 is taken literally. In the next case 9 is read as a party position, no member
             // is found there, and the sprite with id 9 survives.
             EXPECT_EQ(FindGeObject(6, 19), nullptr);
             EXPECT_NE(FindGeObject(6, 20), nullptr);
         }},
        {"delete resolves a small id first", {{0x203A, 6, 9, 3300, 36, 5, 6}, {0x203B, 6, 9}}, 3, nullptr,
         [] { EXPECT_NE(FindGeObject(6, 9), nullptr); }},
        {"slot act of another kind", {{0x203E, 6, 9, 1, 3301, 37}}, 1,
         [] { CreateSpriteObject(6, 9, 3300, 36, 0, 0); }, [] { EXPECT_EQ(SlotAct(FindGeObject(6, 9), 1), 3301); }},
        {"own act with qq \":\" on a defending hero sets the act", {{0x203E, 3, 2000, 0, -1, ':'}}, 1,
         [] { SetObjFlag(PutFighter(2000), FS_DEFENDING); }, [] {
             GeObject* o = FindGeObject(3, 2000);
             int qq = 0;
             // Act -1 asks for the actor's own act, 1000 for this hero.
             EXPECT_EQ(SlotAct(o, 0, &qq), 1000);
             EXPECT_EQ(qq, ':');
             ASSERT_NE(FindGeObject(2, 2000), nullptr);   // ":" has a twin code
             EXPECT_FALSE(ObjFlag(o, OBJ_NO_SHADOW));
         }},
        {"own act with qq \"$\" on a hero follows its status", {{0x203E, 3, 2000, 0, -1, '$'}}, 1,
         [] {
             GeObject* o = PutFighter(2000);
             // Set in advance so that the check can show the command clearing it.
             SetObjFlag(o, OBJ_NO_SHADOW);
         },
         [] {
             GeObject* o = FindGeObject(3, 2000);
             int qq = 0;
             EXPECT_EQ(SlotAct(o, 0, &qq), 1000);   // at half HP: the standing pose
             EXPECT_EQ(qq, '$');
             EXPECT_FALSE(ObjFlag(o, OBJ_NO_SHADOW));
         }},
        {"own act of a monster without a twin code drops the twin", {{0x203E, 3, 1200, 0, -1, 'b'}}, 1,
         [] {
             PutFighter(1200);
             CreateSpriteObject(2, 1200, 3300, 36, 0, 0);
         },
         [] {
             // A monster's own act comes from its id: (1200 + 20000) / 10 = 2120.
             EXPECT_EQ(SlotAct(FindGeObject(3, 1200)), 2120);
             // MapQqCode gives -1 for 'b', so the old twin has no act to show and is removed.
             EXPECT_EQ(FindGeObject(2, 1200), nullptr);
             EXPECT_TRUE(ObjFlag(FindGeObject(3, 1200), OBJ_NO_SHADOW));
         }},
        {"own act with no target only advances", {{0x203E, 3, 9999, 0, -1, '$'}}, 2, nullptr, nullptr},
        {"free a slot", {{0x203F, 0, 2000, 9}}, 2,
         [] { PutFighter(2000)->sprites[3] = NewAnimation(DRAW_ACT, 1000, '$'); },
         [] { EXPECT_EQ(FindGeObject(3, 2000)->sprites[3], nullptr); }},
        {"scale and script word", {{0x2043, 6, 9, 700}, {0x2048, 6, 9, 12, 5}}, 3,
         [] { CreateSpriteObject(6, 9, 3300, 36, 0, 0); }, [] {
             EXPECT_EQ(FindGeObject(6, 9)->scale, 700);
             // Index 12 is capped to the last word, 9.
             EXPECT_EQ(FindGeObject(6, 9)->words[9], 5);
         }},
        {"act sequence advances", {{0x2049, 6, 9, 0, 0, 0, 1, 0}}, 2, nullptr, nullptr},
        {"no act sequence: the wait continues", {{0x204A}}, 1, nullptr, nullptr},
        {"place at slot continues", {{0x204B, 3, 2000, 2, 1, 1}}, 1,
         [] {
             PutFighter(2000);
             SetFormationSlot(2, 50, 60);
         },
         [] {
             // Slot x 50 plus the offset 1, without the canvas shift that show actor applies.
             EXPECT_EQ(FindGeObject(3, 2000)->x, 51);
             EXPECT_EQ(FindGeObject(3, 2000)->slot, 2);
         }},
        {"scene tint 0, 0, 0 still tints", {{0x2050, 0, 0, 0}}, 2, nullptr, [] {
             // The mode alone tells a black tint from no tint, since the colours are 0 in both
             // cases.
             EXPECT_EQ(SceneTint.mode, PUT_TINT);
             EXPECT_EQ(SceneTint.r + SceneTint.g + SceneTint.b, 0);
         }},
        {"view size keeps the centre", {{0x200A, 320, 240}}, 2, [] { CreateCanvas(800, 600); }, [] {
             EXPECT_EQ(Canvas.viewWidth, 320);
             // Narrowing the view from 640 to 320 moves its left edge by half the difference, 160.
             // The centre stays at 240 + 160 = 400.
             EXPECT_EQ(EngineWords.word[EW_VIEW_X], 80 + 160);
             ReleaseCanvas();
         }},
    };
    // clang-format on
    (void)other;
    for (const HandlerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each case repeats the reset here. Without it,
        // the marker flag left by one case would make the next report step 1.
        ResetActorState();
        ResetGe();
        std::snprintf(GeDataFolder, sizeof GeDataFolder, "%s", dir.c_str());
        GeErrors().clear();
        // The lists must exist before the case's own preparation puts fighters and sprites into
        // them.
        InitObjects();
        if (c.before) c.before();
        // The preparation has already run, so loading the records must leave its objects in place.
        Run(c.commands, {Fighter(2000), Fighter(1008), Fighter(1000)});
        // Six steps leave room beyond the largest expected value, 4, so a late marker is reported
        // with its real step.
        EXPECT_EQ(StepsToMarker(6), c.markerStep);
        if (c.check) c.check();
    }
}

}   // namespace
}   // namespace actors
