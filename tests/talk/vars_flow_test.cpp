// Talk variables, role values, the clock and the alarm; jumps, tests and waits.
#include <array>
#include "menu/menu.h"
#include "shell/main.h"
#include "talk/talk_fixture.h"

namespace {

// Runs one script to its end (or 5 frames) from fresh variables 1..9.
struct VarCase {
    // Printed on failure, but also read by the test: a name containing "past the table" makes it
    // expect one message box.
    const char* what;
    std::vector<uint16_t> words;   // the commands before the end
    int var;
    // Signed, while some commands treat the same 32 bits as unsigned.
    int32_t expect;
};

}   // namespace

// Each case starts again from variable 3 = 10 and variable 4 = -1 and has to finish within one
// frame, so the commands also have to continue. The last case shows that a bad index costs one
// message and that single command, not the talk.
TEST_F(TalkTest, VariableCommands)
{
    // Splits a 32-bit operand into two words, low word first: 100000 is 0x000186A0 and becomes
    // 0x86A0, 0x0001. The cast before the shift keeps the high half of a negative number free of
    // sign bits.
    auto wide = [](int32_t x) { return std::vector<uint16_t>{(uint16_t)x, (uint16_t)((uint32_t)x >> 16)}; };
    auto cat = [](std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Variable 3 starts at 10, variable 4 at -1.
    std::vector<VarCase> cases = {
        {"29 set", {29, 3, 25}, 3, 25},
        {"29 negative into 0 is raised", {29, 0, (uint16_t)-5}, 0, 0},
        {"30 add", {30, 3, (uint16_t)-3}, 3, 7},
        {"31 below zero gives 0", {31, 3, 40}, 3, 0},
        {"181 wide set", cat({181, 3}, wide(100000)), 3, 100000},
        {"183 wide subtract", cat({183, 3}, wide(4)), 3, 6},
        {"782 multiply wraps", cat({782, 4}, wide(2)), 4, -2},
        {"783 unsigned divide", cat({783, 4}, wide(2)), 4, 0x7FFFFFFF},
        {"783 by 0 keeps the value", cat({783, 3}, wide(0)), 3, 10},
        {"225 exchange", {225, 3, 4}, 3, -1},
        {"an index past the table is skipped", {29, 300, 5, 29, 5, 1}, 5, 1},
    };
    for (const VarCase& c : cases) {
        TalkScript s;
        for (uint16_t w : c.words) s.w(w);
        s.end();
        WriteScript(s);
        // Variable 5 and the others start from zero, so a result can't come from an earlier case.
        std::memset(TalkVars, 0, sizeof TalkVars);
        TalkVars[3] = 10;
        TalkVars[4] = -1;
        MapBoxes().clear();
        Request(1);
        Frames(1);
        EXPECT_EQ(TalkVars[c.var], c.expect) << c.what;
        EXPECT_FALSE(Running()) << c.what;
        // Ties the box count to the case name, so renaming that case changes what is expected.
        EXPECT_EQ(MapBoxes().size(), std::string(c.what).find("past the table") != std::string::npos ? 1u : 0u)
            << c.what;
    }
}

// Each case: a test command jumping to "yes"; variable 9 tells which way it went.
TEST_F(TalkTest, TestsJumpOrSkip)
{
    struct Case {
        const char* what;
        // Writes only the test command; the loop below adds both landing places. The command must
        // use the label "yes" as its target.
        std::function<void(TalkScript&)> command;
        bool jumps;
    };
    // Role 12 has values 250 and 3, role 13 has 7 and 0. Neither is placed on the grid, so tests
    // on them have to read the records.
    Records({{12, 250, 3}, {13, 7, 0}});
    SetFlag(100);
    SetFlag(101);
    // 35 compares the clock with the low byte of its operand: 0x0105 gives 5, and 5 >= 5 jumps. 36
    // wants the clock above mark + x: 5 > 2 + 2 jumps, 5 > 2 + 3 does not.
    StoryClock = 5;
    StoryClockMark = 2;
    CurrentMap = 4;
    // Cell 10 is 160 units. The leader is at cell (2, 2), 8 cells away on both axes, a straight
    // distance of about 11.3 cells. That lies between the radii 10 and 12 used with 204, so a
    // measure by the longer axis (8) or by the sum (16) would fail one of the two cases.
    grid->Place(60, 10, 10);
    std::vector<Case> cases = {
        {"32: -1 >= 10 unsigned", [](TalkScript& s) { s.op(32).w(4).w(10).target("yes"); }, true},
        {"33: -1 <= 10 unsigned", [](TalkScript& s) { s.op(33).w(4).w(10).target("yes"); }, false},
        {"184 wide", [](TalkScript& s) { s.op(184).w(3).l(10).target("yes"); }, true},
        {"185 wide", [](TalkScript& s) { s.op(185).w(3).l(9).target("yes"); }, false},
        {"21 set flag", [](TalkScript& s) { s.op(21).w(100).target("yes"); }, true},
        {"22 clear flag", [](TalkScript& s) { s.op(22).w(100).target("yes"); }, false},
        {"23 all set", [](TalkScript& s) { s.op(23).w(100).w(101).w(0xFF00).target("yes"); }, true},
        {"23 not all", [](TalkScript& s) { s.op(23).w(100).w(102).w(0xFF00).target("yes"); }, false},
        {"23 empty list", [](TalkScript& s) { s.op(23).w(0xFF00).target("yes"); }, false},
        {"24 one of", [](TalkScript& s) { s.op(24).w(102).w(101).w(0xFF00).target("yes"); }, true},
        {"24 empty list", [](TalkScript& s) { s.op(24).w(0xFF00).target("yes"); }, false},
        {"87 one target", [](TalkScript& s) { s.op(87).target("yes").l(0xFF00FF00); }, true},
        {"200 value >= x", [](TalkScript& s) { s.op(200).w(12).w(1).w(250).target("yes"); }, true},
        {"201 x >= value", [](TalkScript& s) { s.op(201).w(12).w(1).w(249).target("yes"); }, false},
        {"202 x = value (value 2)", [](TalkScript& s) { s.op(202).w(12).w(2).w(3).target("yes"); }, true},
        {"213 a >= b", [](TalkScript& s) { s.op(213).w(12).w(1).w(13).w(1).target("yes"); }, true},
        {"213 a < b", [](TalkScript& s) { s.op(213).w(13).w(1).w(12).w(1).target("yes"); }, false},
        {"35 low byte of 0x0105", [](TalkScript& s) { s.op(35).w(0x0105).target("yes"); }, true},
        {"35 clock below", [](TalkScript& s) { s.op(35).w(6).target("yes"); }, false},
        {"36 clock above mark + x", [](TalkScript& s) { s.op(36).w(2).target("yes"); }, true},
        {"36 not above", [](TalkScript& s) { s.op(36).w(3).target("yes"); }, false},
        {"163 not this map", [](TalkScript& s) { s.op(163).w(4).target("yes"); }, false},
        {"164 this map", [](TalkScript& s) { s.op(164).w(4).target("yes"); }, true},
        {"230 open sides, y >= 160",
         [](TalkScript& s) { s.op(230).w(60).w(0xFFFF).w(0xFFFF).w(10).w(0xFFFF).target("yes"); }, true},
        {"230 below the top", [](TalkScript& s) { s.op(230).w(60).w(0xFFFF).w(0xFFFF).w(11).w(0xFFFF).target("yes"); },
         false},
        {"231 not inside", [](TalkScript& s) { s.op(231).w(60).w(0xFFFF).w(0xFFFF).w(11).w(0xFFFF).target("yes"); },
         true},
        {"204 farther than 16 r", [](TalkScript& s) { s.op(204).w(60).w(1).w(10).target("yes"); }, true},
        {"204 within", [](TalkScript& s) { s.op(204).w(60).w(1).w(12).target("yes"); }, false},
        {"193 slot on the cell", [](TalkScript& s) { s.op(193).w(1).w(2).w(2).target("yes"); }, true},
        {"126 act of a role off the map, from its record", [](TalkScript& s) { s.op(126).w(13).w(7).target("yes"); },
         true},
        {"16 without a talk walk", [](TalkScript& s) { s.op(16).w(60).target("yes"); }, false},
        {"17 without a talk walk", [](TalkScript& s) { s.op(17).w(60).target("yes"); }, false},
        {"165 with x 0 and no items", [](TalkScript& s) { s.op(165).w(5).w(0).target("yes"); }, false},
        {"166 with x 0 and no items", [](TalkScript& s) { s.op(166).w(5).w(0).target("yes"); }, true},
    };
    for (const Case& c : cases) {
        TalkScript s;
        c.command(s);
        // Falling through gives 1 and the jump gives 2. A 0 would mean that the talk stopped
        // before reaching either place.
        s.op(29).w(9).w(1).end();
        s.label("yes").op(29).w(9).w(2).end();
        WriteScript(s);
        TalkVars[3] = 10;
        // As an unsigned number -1 is the largest value there is, which makes 32 jump and 33 fall
        // through against 10.
        TalkVars[4] = -1;
        TalkVars[9] = 0;
        MapBoxes().clear();
        Request(1);
        Frames(1);
        EXPECT_EQ(TalkVars[9], c.jumps ? 2 : 1) << c.what;
        EXPECT_TRUE(MapBoxes().empty()) << c.what;
    }
    // SetUp doesn't reset the map number, so it is put back here for the tests that follow.
    CurrentMap = 0;
}

// One script runs all the value commands in a single frame, so each works on what the earlier ones
// left. Two of them fail on purpose, and the script has to go on after each.
TEST_F(TalkTest, RoleValueCommands)
{
    Records({{12, 250, 3}, {13, 0, 0}});
    TalkScript s;
    s.op(198).w(12).w(1).w(10);                                               // 250 + 10 keeps the low 8 bits: 4
    s.op(199).w(13).w(2).w(1);                                                // 0 - 1 gives 255
    s.op(197).w(99).w(1).w(1);                                                // no record: box, skip
    // Targets are counted from 0, so value 3 would need a fourth one. The switch reports this and
    // falls through. It has to come before the exchange, which turns this value into 0.
    s.op(203).w(12).w(2).target("a").target("b").target("c").l(0xFF00FF00);   // value 3 of 3 targets
    // Swaps role 12's value 2, which is 3, with role 13's value 1, which is 0.
    s.op(220).w(12).w(2).w(13).w(1);
    s.op(29).w(9).w(1).end();
    // All three targets lead here, so a switch that jumps anywhere leaves 2 in variable 9.
    s.label("a").label("b").label("c").op(29).w(9).w(2).end();
    WriteScript(s);
    Request(1);
    Frames(1);
    uint8_t* r12 = FindRoleRecord(12);
    uint8_t* r13 = FindRoleRecord(13);
    ASSERT_TRUE(r12 && r13);
    EXPECT_EQ(RoleRecordValue(r12, 1), 4);
    EXPECT_EQ(RoleRecordValue(r12, 2), 0);   // exchanged with 13's value 1
    EXPECT_EQ(RoleRecordValue(r13, 1), 3);
    EXPECT_EQ(RoleRecordValue(r13, 2), 255);
    EXPECT_EQ(TalkVars[9], 1);
    // The boxes come in script order, the missing record first and the switch second; the lines
    // below rely on that.
    ASSERT_EQ(MapBoxes().size(), 2u);
    EXPECT_EQ(MapBoxes()[0].caption, "Err(Talk:rv_set)");
    EXPECT_EQ(MapBoxes()[0].text, "找不到角色 99");
    EXPECT_EQ(MapBoxes()[1].caption, "Err(Talk:rv_switch)");
    EXPECT_EQ(MapBoxes()[1].text, "數值太大(3) 沒有定義 12");
    // 77 is a marker. Value number 3 doesn't exist, so the call still returns the role found but
    // leaves the variable alone. A role without a record returns 0.
    int value = 77;
    EXPECT_EQ(RoleValue(12, 3, &value, ROLE_VALUE_GET), 12);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(RoleValue(99, 1, &value, ROLE_VALUE_GET), 0);
}

TEST_F(TalkTest, ClockCommands)
{
    TalkScript s;
    s.op(34).w(1200);
    // 37 clears both the clock and its mark. Both start above zero, so the zeros checked below
    // have to come from it.
    s.op(29).w(9).w(1).op(37);
    WriteScript(s.end());
    StoryClock = 40;
    StoryClockMark = 3;
    Request(1);
    Frames(1);
    EXPECT_EQ(StoryClock, 0);
    EXPECT_EQ(StoryClockMark, 0);
}

// Variables 1 and 2 lose one per frame with no script involved, and 0 is where they stop: variable
// 2 reaches it after 3 frames and stays. Variable 3 shows that the others are untouched.
TEST_F(TalkTest, CountersOneAndTwoRunDown)
{
    TalkVars[1] = 5;
    TalkVars[2] = 3;
    TalkVars[3] = 5;
    Frames(5);
    EXPECT_EQ(TalkVars[1], 0);
    EXPECT_EQ(TalkVars[2], 0);
    EXPECT_EQ(TalkVars[3], 5);
    // The countdown tests for zero, not for a positive value, so a negative counter goes on
    // falling.
    TalkVars[1] = -1;
    Frames(1);
    EXPECT_EQ(TalkVars[1], -2);
}

TEST_F(TalkTest, AlarmGoesOffAfterItsFramesWhenNoTalkRuns)
{
    TalkScript s;
    s.op(142).w(0).w(1).w(7).end();
    WriteScript(s);
    Request(1);
    // 142 ends its frame, so the end command needs the second one.
    Frames(2);
    EXPECT_FALSE(Running());
    // The second operand counts in steps of 30 frames and the first in 60 of those, so SetAlarm(1,
    // 0, 3) further down gives 60 * 30 = 1800.
    EXPECT_EQ(StoryAlarm[0].countdown, 30);
    EXPECT_EQ(StoryAlarm[0].talkNumber, 7);
    EXPECT_TRUE(CheckFlag(16) && CheckFlag(18));
    GeActive = 0;
    ModalUiOpen = 0;
    SaveLoadUiMode = 0;
    // Thirty steps only use up the countdown. The talk starts on a later step, which leaves room
    // to put a running talk in the way.
    for (int i = 0; i < 30; ++i) StepStoryAlarms();
    EXPECT_FALSE(Running());
    // A talk running holds the expiry back.
    Request(1, TALK_NO_ROLE);
    StepStoryAlarms();
    EXPECT_EQ(TalkContext.talkNumber, 1);
    EXPECT_FALSE(CheckFlag(17));
    // With the other talk gone the next step fires at once, so the alarm was held back and not
    // lost.
    IdleTalk();
    StepStoryAlarms();
    EXPECT_TRUE(Running());
    EXPECT_EQ(TalkContext.talkNumber, 7);
    // The alarm's talk is requested in the player's name, not without a role.
    EXPECT_EQ(TalkContext.guid, (uint16_t)PlayerGuid);
    EXPECT_TRUE(CheckFlag(17));
    EXPECT_FALSE(CheckFlag(16));

    // 143 disarms.
    SetAlarm(1, 0, 3);
    EXPECT_EQ(StoryAlarm[0].countdown, 1800);
    TalkScript off;
    WriteScript(off.op(143).end());
    Request(1);
    Frames(2);
    // -1 means disarmed, as distinct from a countdown that has reached 0 and is due. Flags 16 and
    // 18 go with it.
    EXPECT_EQ(StoryAlarm[0].countdown, -1);
    EXPECT_FALSE(CheckFlag(16) || CheckFlag(18));
}

// Every landing place adds its own power of ten to variable 9, so the sum names the path. Choice 1
// goes to "second" and adds 10. The jump then resets the choice to 0, so the next 41 goes to
// "first2" and adds 100, giving 110. Without the reset it would be 1010.
TEST_F(TalkTest, ChoiceJumpTakesTheChoiceThenResetsIt)
{
    TalkScript s;
    s.op(41).target("first").target("second");
    s.label("first").op(30).w(9).w(1).op(41).target("first2").target("second2");
    s.label("second").op(30).w(9).w(10).op(41).target("first2").target("second2");
    s.label("first2").op(30).w(9).w(100).end();
    s.label("second2").op(30).w(9).w(1000).end();
    WriteScript(s);
    ChoiceNumber = 1;
    ChoiceZoneCount = 2;
    Request(1);
    Frames(1);
    EXPECT_EQ(TalkVars[9], 110);   // second, then first
    EXPECT_EQ(ChoiceNumber, 0);
    // A choice beyond the last box's items takes its last target.
    TalkVars[9] = 0;
    // With two zones, 7 is brought down to index 1, so the path is the same as before. Unlimited,
    // the jump would read words beyond its two targets.
    ChoiceNumber = 7;
    ChoiceZoneCount = 2;
    Request(1);
    Frames(1);
    EXPECT_EQ(TalkVars[9], 110);
    EXPECT_TRUE(MapBoxes().empty());
}

TEST_F(TalkTest, TimedWaitAndHalts)
{
    TalkScript s;
    s.op(67).w(500).op(29).w(9).w(1).op(158).end();
    WriteScript(s);
    // The wait measures from the frame in which it is first reached, so its start is 1000.
    FrameTime = 1000;
    Request(1);
    Frames(1);
    EXPECT_EQ(TalkVars[9], 0);
    // The top bit of the operand marks a wait that has begun. It is set in the loaded copy, so the
    // file stays as written.
    EXPECT_EQ(TalkWindow[2] | TalkWindow[3] << 8, 0x8000 | 500);   // progress in the window copy
    FrameTime = 1500;
    Frames(1);
    EXPECT_EQ(TalkVars[9], 0);
    // More than 500 has to pass: at 1500 exactly 500 have gone by and the talk still waits, at
    // 1501 it goes on.
    FrameTime = 1501;
    Frames(1);
    EXPECT_EQ(TalkVars[9], 1);
    // The mark is removed when the wait is over, leaving the operand as it was loaded.
    EXPECT_EQ(TalkWindow[2] | TalkWindow[3] << 8, 500);
    uint16_t pc = TalkContext.pc;
    Frames(5);
    EXPECT_TRUE(Running());
    EXPECT_EQ(TalkContext.pc, pc);   // the halt stays
    // SetUp doesn't reset the frame time, so it is put back for later tests.
    FrameTime = 0;
}
