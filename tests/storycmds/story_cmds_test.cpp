// The talk commands over the GE hand-over, the party, items, skills and the
// name texts: each command's bytes through the interpreter, then the state.
#include <functional>
#include "fight/SGItems.h"
#include "story_fixture.h"

using namespace story;

namespace {

// One row of the command table. before sets up the state, command writes the bytes under test, and
// check looks at the result after a single frame, before the rest of the script is run out.
struct Case {
    const char* what;
    std::function<void()> before;
    std::function<void(TalkScript&)> command;
    bool sameFrame;   // the command lets the next one run in its frame
    std::function<void()> check;
};

// A missing object and a missing count property both give 0, so a check for 0 does not tell an
// item that was used up from one that was never given.
int ItemCount(int32_t id)
{
    GeObject* o = FindItemObject(id);
    const int32_t* n = o ? GetListProperty(o->record, ITEM_COUNT) : nullptr;
    return n ? *n : 0;
}

// Collects the skill values in the order of the object's property list. The loop condition also
// covers a null object or record, which gives an empty list. Each record is copied out with
// memcpy, so the raw bytes need no particular alignment.
std::vector<int32_t> Skills(GeObject* o)
{
    std::vector<int32_t> v;
    for (uint32_t i = 0; o && o->record && i < o->record->Count(); ++i) {
        PropertyRecord p;
        std::memcpy(&p, o->record->At(i)->record, sizeof p);
        if (p.group == PROP_GROUP_FIGHTER && p.number == ATTR_SKILL) v.push_back(p.value);
    }
    return v;
}

GeObject* Hero() { return FindTargetObject(2000); }

// A null pointer becomes "(none)", which keeps a freed text apart from one that is present but
// empty.
std::string NameText(int which) { return NameTexts[which] ? std::string((const char*)NameTexts[which]) : "(none)"; }

}   // namespace

TEST_F(StoryTest, CommandsThroughTheInterpreter)
{
    // The 173 case captures this string by reference, so it has to outlive the table.
    const std::string longText(60, 'x');
    // Member m's party flag is 29 + m: 92 for member 2 sets flag 31, and 93 for member 3 clears
    // flag 32.
    std::vector<Case> cases = {
        {"92 member 2 joins", [] {}, [](TalkScript& s) { s.op(92).w(2); }, true, [] { EXPECT_TRUE(CheckFlag(31)); }},
        {"93 member 3 leaves", [] { SetFlag(32); }, [](TalkScript& s) { s.op(93).w(3); }, true,
         [] { EXPECT_FALSE(CheckFlag(32)); }},
        {"92 member 5 is refused", [] {}, [](TalkScript& s) { s.op(92).w(5); }, true,
         [this] {
             // The range goes past both ends of the four members' flags, 30 to 33, so it would
             // also catch flag 34, which 29 + 5 would give.
             for (int f = 29; f <= 35; ++f) EXPECT_FALSE(CheckFlag(f)) << f;
             ASSERT_EQ(BoxesCaptioned("對話系統(Addd_FMan)").size(), 1u);
             EXPECT_EQ(BoxesCaptioned("對話系統(Addd_FMan)")[0].text, "人物號碼不對");
         }},
        {"134 stays inside 0..maximum",
         [] {
             SetFlag(30);
             // With the command's +50, -20 and +5, hit points go 80 + 50 = 130 and stop at 100,
             // magic points go 10 - 20 and stop at 0, and the third value goes 3 + 5 = 8 and stops
             // at 6. The status bit set below must be gone afterwards.
             SetMember(1, 80, 100, 10, 50, 3, 6);
             PartyRecords[0][PARTY_STATUS + 1] = 0x80;
         },
         [](TalkScript& s) { s.op(134).w(1).w(50).w((uint16_t)-20).w(5); }, true,
         [] {
             EXPECT_EQ(MemberWord(1, PARTY_HP), 100);
             EXPECT_EQ(MemberWord(1, PARTY_MP), 0);
             EXPECT_EQ(MemberWord(1, PARTY_THIRD), 6);
             EXPECT_EQ(MemberStatus(1), 0u);
         }},
        {"134 a member falls while another stands",
         [] {
             SetFlag(30);
             SetFlag(31);
             // Member 1 keeps 30 hit points, so member 2's fall only marks that record as down and
             // the game goes on.
             SetMember(1, 30, 100);
             SetMember(2, 40, 100);
         },
         [](TalkScript& s) { s.op(134).w(2).w((uint16_t)-5000).w(0).w(0); }, true,
         [] {
             EXPECT_EQ(MemberWord(2, PARTY_HP), 0);
             EXPECT_EQ(MemberStatus(2), PARTY_DOWN);
             EXPECT_EQ(GeActive, 0);
         }},
        {"134 the last one standing falls: game over",
         [] {
             SetFlag(30);
             SetFlag(31);
             // Member 1 is in the party but has 0 hit points and does not count as standing. When
             // member 2 drops from 40 to 0, nobody is left.
             SetMember(1, 0, 100);
             SetMember(2, 40, 100);
         },
         [](TalkScript& s) { s.op(134).w(2).w((uint16_t)-5000).w(0).w(0); }, false,
         [this] {
             EXPECT_EQ(MemberWord(2, PARTY_HP), 0);
             // 134 is an opcode and four words, ten bytes in all, so offset 10 is where the
             // probe's opcode stood. It is overwritten with 144, which runs in this same frame,
             // and TalkVars[9] therefore stays 0.
             EXPECT_EQ(Word(TalkWindow + 10), 144) << "the next command becomes the title page";
             EXPECT_EQ(GeActive, 1);
             EXPECT_FALSE(Running());
         }},
        {"134 member 0 is refused", [] { SetMember(1, 5, 100); }, [](TalkScript& s) { s.op(134).w(0).w(50).w(0).w(0); },
         true,
         [this] {
             EXPECT_EQ(MemberWord(1, PARTY_HP), 5);
             ASSERT_EQ(BoxesCaptioned("對話系統(Healing)").size(), 1u);
             // The message shows the zero-based index: member 0 becomes 0 - 1 = -1.
             EXPECT_EQ(BoxesCaptioned("對話系統(Healing)")[0].text, "角色序號[-1]超過有效範圍 4.");
         }},
        {"128 gives items", [] {}, [](TalkScript& s) { s.op(128).w(1500).w(3); }, false,
         [] { EXPECT_EQ(ItemCount(1500), 3); }},
        {"128 takes items", [] { GiveItem(1500, 3); }, [](TalkScript& s) { s.op(128).w(1500).w((uint16_t)-2); }, false,
         [] { EXPECT_EQ(ItemCount(1500), 1); }},
        {"131 grants a skill", [] { actors::PutFighter(2000); }, [](TalkScript& s) { s.op(131).w(2000).w(6001); }, true,
         [] { EXPECT_EQ(Skills(Hero()), (std::vector<int32_t>{6001})); }},
        {"131 with a negative skill removes it",
         [] {
             actors::PutFighter(2000);
             // The operand -6001 travels as the word 59535 and is read back as signed. With two
             // skills granted, the check shows that the matching one goes and 6002 stays.
             GrantSkill(2000, 6001);
             GrantSkill(2000, 6002);
         },
         [](TalkScript& s) { s.op(131).w(2000).w((uint16_t)-6001); }, true,
         [] { EXPECT_EQ(Skills(Hero()), (std::vector<int32_t>{6002})); }},
        {"132 takes the item off into the inventory",
         [] {
             GeObject* h = actors::PutFighter(2000);
             AddProperty(h, PROP_GROUP_FIGHTER, ATTR_EQUIPPED, 3305, 1);
         },
         [](TalkScript& s) { s.op(132).w(2000).w(1).w(3305); }, true,
         [] {
             // The item has to leave the slot and appear in the inventory once; checking one side
             // alone would miss a lost or doubled item.
             EXPECT_EQ(GetEquipped(Hero(), 3), nullptr);
             EXPECT_EQ(ItemCount(3305), 1);
         }},
        {"132 without the item worn changes nothing",
         [] {
             GeObject* h = actors::PutFighter(2000);
             AddProperty(h, PROP_GROUP_FIGHTER, ATTR_EQUIPPED, 3305, 1);
         },
         [](TalkScript& s) { s.op(132).w(2000).w(1).w(3251); }, true,
         [] {
             ASSERT_NE(GetEquipped(Hero(), 3), nullptr);
             EXPECT_EQ(*GetEquipped(Hero(), 3), 3305);
             // Asking for 3251 while 3305 is worn must not create a 3251 in the inventory.
             EXPECT_EQ(ItemCount(3251), 0);
         }},
        {"132 mode 0 puts the item in the first slot",
         [] {
             GeObject* h = actors::PutFighter(2000);
             // 3251 already sits in slot 0, so putting on 3252 has to push it out. The check finds
             // it in the inventory with a count of 1.
             AddProperty(h, PROP_GROUP_FIGHTER, ATTR_EQUIPPED, 3251, 1);
             GiveItem(3252, 1);
         },
         [](TalkScript& s) { s.op(132).w(2000).w(0).w(3252); }, true,
         [] {
             ASSERT_NE(GetEquipped(Hero(), 0), nullptr);
             EXPECT_EQ(*GetEquipped(Hero(), 0), 3252);
             EXPECT_EQ(ItemCount(3251), 1);
         }},
        {"171 sets name text A", [] {}, [](TalkScript& s) { s.op(171).text("Tiger"); }, false,
         [] {
             // The stored text carries the "%Q" end mark. Flag 77 goes with text A and flag 78
             // with text B.
             EXPECT_EQ(NameText(0), "Tiger%Q");
             EXPECT_TRUE(CheckFlag(77));
         }},
        {"171 then 170 leaves it empty", [] {}, [](TalkScript& s) { s.op(171).text("Tiger").op(170); }, false,
         [this] {
             // 171 ends its frame, so 170 has not run yet when the check begins and needs this
             // extra frame.
             Frames(1);
             EXPECT_EQ(NameTexts[0], nullptr);
             EXPECT_FALSE(CheckFlag(77));
         }},
        {"173 cuts a long text to its block", [] {}, [&](TalkScript& s) { s.op(173).text(longText); }, false,
         [] {
             std::string t = NameText(1);
             // The limit leaves one byte of the block for the terminator. The cut must take x's
             // and not the "%Q", or the text would lose its end mark.
             EXPECT_LE(t.size(), (size_t)kNameTextBytes - 1);
             EXPECT_EQ(t.substr(t.size() - 2), "%Q");
             EXPECT_EQ(t.substr(0, 4), "xxxx");
             EXPECT_TRUE(CheckFlag(78));
             EXPECT_EQ(NameText(0), "(none)");
         }},
        {"172 clears name text B", [] { SetNameText(1, (const uint8_t*)"B%Q", 3); }, [](TalkScript& s) { s.op(172); },
         false,
         [] {
             EXPECT_EQ(NameTexts[1], nullptr);
             EXPECT_FALSE(CheckFlag(78));
         }},
        {"88 asks the map for a fight of a group", [] {}, [](TalkScript& s) { s.op(88).w(7); }, false,
         [] { EXPECT_EQ(MapFightRequest, 0x80000007u); }},
        {"135 opens the save screen on its slot page",
         [] {
             // Both values start opposite to what 135 should leave, so the check can't pass on
             // state that was already there.
             SaveScreenPage = 0;
             SaveScreenLoad = 1;
         },
         [](TalkScript& s) { s.op(135); }, false,
         [] {
             EXPECT_EQ(SaveLoadUiMode, 3);
             EXPECT_EQ(SaveScreenPage, 1);
             EXPECT_EQ(SaveScreenLoad, 0);
         }},
        {"133 holds the map and skips its list", [] {}, [](TalkScript& s) { s.op(133).w(5).w(6).w(0); }, false,
         [] { EXPECT_EQ((uint32_t)ModalUiOpen, 0x80000002u); }},
        {"144 returns to the title page", [] {}, [](TalkScript& s) { s.op(144).w(0); }, false,
         [this] {
             EXPECT_EQ(GeActive, 1);
             EXPECT_NE(GeMode, -1);
             EXPECT_FALSE(Running());
             EXPECT_EQ(TalkContextSaved(0), 0);
         }},
        {"778 at full strength only sets the flag",
         [] {
             GeObject* h = actors::PutFighter(2000, 100);
             // Magic points are set equal to their maximum, because a shortfall there would also
             // count as not being at full strength.
             SetAttribute(h, ATTR_MP_MAX, 20);
             SetAttribute(h, ATTR_MP, 20);
         },
         [](TalkScript& s) { s.op(778).w(1200); }, false,
         [] {
             EXPECT_TRUE(CheckFlag(1200));
             EXPECT_FALSE(CheckFlag(kRestedFlag));
         }},
        {"778 below full runs the rest script",
         [] {
             actors::PutFighter(2000, 60);
             // The flag is set beforehand so that the check can see 778 clear it. kRestedFlag then
             // shows that script 8001 ran, and FightRequest still at -1 shows that no fight was
             // asked for.
             SetFlag(1200);
         },
         [](TalkScript& s) { s.op(778).w(1200); }, false,
         [] {
             EXPECT_FALSE(CheckFlag(1200));
             EXPECT_TRUE(CheckFlag(kRestedFlag));
             EXPECT_EQ(FightRequest, -1);
         }},
        {"210 starts the swimming game", [] {}, [](TalkScript& s) { s.op(210); }, false,
         [] {
             EXPECT_TRUE(MainFlags & MAINFLAG_SWIMMING);
             ASSERT_NE(SwimState, nullptr);
             EXPECT_EQ(SwimState->startParameter, 100);
             EXPECT_EQ(SwimState->air, 100);
             for (int i = 0; i < kSwimObstacles; ++i) {
                 EXPECT_EQ(SwimState->kinds[i][0], 9010) << i;
                 // The second number cycles through 3, 4, 5, 6: obstacle 5 gets 3 + 5 % 4 = 4.
                 EXPECT_EQ(SwimState->kinds[i][1], 3 + i % 4) << i;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All the rows share one test body, so SetUp runs once for the lot. Without this restart,
        // items, worn gear and party records would leak from row to row. TalkVars is cleared
        // separately, as the probe below needs a 0 to start from.
        RestartGe();
        std::memset(TalkVars, 0, sizeof TalkVars);
        c.before();
        TalkScript s;
        c.command(s);
        s.op(29).w(9).w(1).end();
        WriteScript(s);
        Request(1);
        Frames(1);
        // The probe follows the command directly, so a 1 after one frame means the command let the
        // next one run at once.
        EXPECT_EQ(TalkVars[9], c.sameFrame ? 1 : 0);
        c.check();
        // A talk that is still going gets two more frames to run the probe and reach its end. A
        // row that ended it early, such as the title page, skips them.
        if (Running()) Frames(2);
        EXPECT_FALSE(Running());
    }
}

// The commands' layouts from the bytes themselves: 134's ten bytes, 171's
// odd-length text putting the next opcode on an odd byte, 92, and the end.
TEST_F(StoryTest, HandAssembledScript)
{
    const uint8_t script[] = {
        0x86, 0x00, 0x01, 0x00, 0x0A, 0x00, 0xFB, 0xFF, 0x02, 0x00,   // 134: member 1, +10, -5, +2
        0xAB, 0x00, 'O',  'x',  'e',  '%',  'Q',                      // 171 "Oxe%Q"
        0x5C, 0x00, 0x03, 0x00,                                       // 92: member 3
        0xFF, 0x3F,                                                   // the end
    };
    std::vector<uint8_t> file(4516 + sizeof script, 0);
    // The two bytes are low byte first: 0x0FA4 is 4004, and 4004 + 512 gives file byte 4516, where
    // the script is copied.
    file[516] = 0xA4;   // entry 1 at script offset 4004 (file byte 4516)
    file[517] = 0x0F;
    std::memcpy(file.data() + 4516, script, sizeof script);
    WriteBytes(1, file);
    SetFlag(30);
    SetMember(1, 50, 100, 20, 40, 1, 9);
    Request(1);
    Frames(1);
    // 50 + 10 = 60, 20 - 5 = 15 and 1 + 2 = 3. None of them touches a limit, so these show the
    // operands' order and sign; 0xFFFB is -5.
    EXPECT_EQ(MemberWord(1, PARTY_HP), 60);
    EXPECT_EQ(MemberWord(1, PARTY_MP), 15);
    EXPECT_EQ(MemberWord(1, PARTY_THIRD), 3);
    EXPECT_EQ(NameText(0), "Oxe%Q");
    EXPECT_FALSE(CheckFlag(32)) << "171 ends the frame";
    Frames(1);
    // 171 starts at byte 10 and takes 2 + 5 bytes, so 92 is read from byte 17. Rounding up to an
    // even offset would miss its opcode.
    EXPECT_TRUE(CheckFlag(32));
    EXPECT_FALSE(Running());
    EXPECT_TRUE(TalkBoxes().empty());
}
