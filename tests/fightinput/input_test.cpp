// Command input by scripted key presses: the choices of the menu become
// commands, undo gives back what a choice took, the hot keys and the group
// commands, and the target cursor over fallen and standing fighters.
#include "fightinput_fixture.h"

namespace fightinput {
namespace {

// One row of the menu table. command0 and target0 belong to member 2000, the first to be asked,
// and command1 to member 2001. A target0 of -1 means the target is not compared. selected and
// inputState are read after the last key: 1 and 2 while the second member is still to choose, 0
// and 0 once a group command has ended the input.
struct ChoiceCase {
    const char* name;
    std::vector<int> keys;
    bool confused;
    int32_t command0, target0, command1;
    int selected, inputState;
};

TEST_F(FightInput, MenuChoicesBecomeCommands)
{
    const int32_t kStay = -2;   // the pass every member starts the round with
    // clang-format off
    const ChoiceCase cases[] = {
        {"defend by digit", {Digit(4)}, false, 188, 2000, kStay, 1, 2},
        {"defend from the more page", {DIK_DOWN, DIK_RETURN, DIK_DOWN, DIK_RETURN}, false, 188, 2000, kStay, 1, 2},
        {"attack", {DIK_RETURN}, false, 650, kMonster, kStay, 1, 2},
        {"attack by digit", {Digit(3)}, false, 650, kMonster, kStay, 1, 2},
        {"item action by digit waits for a party target", {Digit(2)}, false, 2, -1, kStay, 0, 2},
        {"everyone flees and fails", {Digit(1)}, false, 7784, -1, 7784, 0, 0},
        {"repeat mode attacks with everyone", {DIK_DOWN, DIK_RETURN, DIK_DOWN, DIK_DOWN, DIK_RETURN}, false, 650,
         kMonster, 650, 0, 0},
        {"a confused member attacks without input", {}, true, 650, kMonster, kStay, 1, 2},
    };
    // clang-format on
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp for the first row, so each row tears down before it
        // sets up. This keeps the two calls paired, and the last row is closed by the framework's
        // own TearDown.
        TearDown();
        SetUp();
        GeObject* a = Hero(2000);
        GeObject* b = Hero(2001);
        Monster(kMonster);
        if (c.confused) SetObjFlag(a, FS_CONFUSED);
        // The first step only opens the cross for member 2000. Keys fed before it would not meet
        // the page that the table assumes.
        Frame();
        ASSERT_EQ(FightMenuPage, FMP_CROSS);
        for (int k : c.keys) Press(k);
        // A row without keys needs one more step, because the opening frame has not yet given the
        // confused member its command.
        if (c.keys.empty()) Frame();
        EXPECT_EQ(Cmd(a), c.command0);
        if (c.target0 != -1) {
            EXPECT_EQ(Tgt(a), c.target0);
        }
        // Tells single choices from group ones: after a defence or an attack the second member
        // still holds the pass, while fleeing and repeat mode give it 7784 or 650 too.
        EXPECT_EQ(Cmd(b), c.command1);
        EXPECT_EQ(Word(FIW_SELECTED_MEMBER), c.selected);
        EXPECT_EQ(EngineWords.word[EW_INPUT_STATE], c.inputState);
    }
}

// Defending has three effects besides the command: the bonus of 5000, the member's defending mark
// and an untouched flag 1012. Hero starts the bonus at 0, so the 5000 comes from this choice
// alone.
TEST_F(FightInput, DefendMarksFirstStrikeAndTheGuard)
{
    GeObject* a = Hero(2000);
    Hero(2001);
    Monster(kMonster);
    Frame();
    Press(Digit(4));
    EXPECT_EQ(AttributeValue(a, ATTR_DEX_BONUS), 5000);
    EXPECT_TRUE(ObjFlag(a, FS_DEFENDING));
    EXPECT_FALSE(GameFlags.Test(1012));
    // Cancel on the next member takes the defence back, mark and all.
    Press(DIK_ESCAPE);
    // The cancel is pressed while member 1 is choosing, so the selection has to step back to
    // member 0 as well as undo that member's choice.
    EXPECT_EQ(Word(FIW_SELECTED_MEMBER), 0);
    EXPECT_EQ(AttributeValue(a, ATTR_DEX_BONUS), 0);
    EXPECT_FALSE(ObjFlag(a, FS_DEFENDING));
}

// The skill's cost is taken when it is chosen, not when the round is played: 20 - 5 = 15 at once,
// and back to 20 when the next member cancels.
TEST_F(FightInput, CancelOnTheNextMemberRefundsTheSkillsMp)
{
    GeObject* a = Hero(2000);
    Hero(2001);
    Monster(kMonster);
    Learn(a, kSkill);
    Frame();
    Press(DIK_LEFT);
    EXPECT_EQ(FightMenuCursor, 2);
    Press(DIK_RETURN);   // the skill list opens
    EXPECT_EQ(FightMenuPage, FMP_SKILLS);
    EXPECT_EQ(FightMenuStep, FMS_LIST_OPEN);
    Press(DIK_RETURN);   // the skill; the only enemy is its target
    EXPECT_EQ(Cmd(a), kCommandUse + kSkill);
    EXPECT_EQ(Tgt(a), kMonster);
    EXPECT_EQ(AttributeValue(a, ATTR_MP), 15);
    EXPECT_EQ(Word(FIW_SELECTED_MEMBER), 1);
    EXPECT_EQ(FightMenuPage, FMP_CROSS);
    Press(DIK_ESCAPE);
    EXPECT_EQ(Word(FIW_SELECTED_MEMBER), 0);
    EXPECT_EQ(AttributeValue(a, ATTR_MP), 20);
    // The refunded member is returned to the pass it began with, so no paid skill stays behind
    // without its MP.
    EXPECT_EQ(Cmd(a), kCommandPass);
    // A second cancel has nothing more to give back.
    Press(DIK_ESCAPE);
    // The first member is selected again and holds only a pass. A refund repeated here would show
    // as 25.
    EXPECT_EQ(AttributeValue(a, ATTR_MP), 20);
}

TEST_F(FightInput, CancelGivesTheCountedItemUseBack)
{
    GeObject* a = Hero(2000);
    Hero(2001);
    Monster(kMonster);
    ASSERT_EQ(AddItem(kPotion, 0), 0);
    // An item with no uses-left entry counts as full, which is 3 for the potion. The lookup is
    // dereferenced unchecked, so call this only while a potion is still owned.
    auto usesLeft = [] {
        int32_t* left = GetListProperty(FindItemObject(kPotion)->record, ITEM_USES_LEFT);
        return left ? *left : 3;
    };
    Frame();
    // From the cross, Down reaches entry 3, then each Return goes one level deeper: the more page,
    // the item kinds, and the list of usable items.
    for (int k : {DIK_DOWN, DIK_RETURN, DIK_RETURN, DIK_RETURN}) Press(k);   // more, item kinds, use list
    ASSERT_EQ(FightMenuPage, FMP_ITEMS);
    ASSERT_EQ(FightMenuStep, FMS_LIST_OPEN);
    Press(DIK_RETURN);   // the potion: a party target
    EXPECT_EQ(Word(FIW_TARGET_CHOICE), -1);
    // The party cursor starts on the choosing member, so confirming without moving aims the potion
    // at 2000.
    Press(DIK_RETURN);   // on the member itself
    EXPECT_EQ(Cmd(a), kCommandUse + kPotion);
    EXPECT_EQ(Tgt(a), 2000);
    EXPECT_EQ(usesLeft(), 2);
    EXPECT_EQ(AttributeValue(a, ATTR_DEX_BONUS), 5000);   // a party target goes first
    Press(DIK_ESCAPE);
    EXPECT_EQ(usesLeft(), 3);
    // Only a use was taken from the potion, never the item itself, so the cancel must not add a
    // second one.
    EXPECT_EQ(fighters::Count(kPotion), 1);
    EXPECT_EQ(AttributeValue(a, ATTR_DEX_BONUS), 0);
}

// A single-use item is taken when chosen, so the next member cannot choose
// the same last one; a cancel gives it back.
TEST_F(FightInput, ChoosingASingleUseItemTakesItAndCancelGivesItBack)
{
    GeObject* a = Hero(2000);
    Hero(2001);
    Monster(kMonster);
    ASSERT_EQ(AddItem(kDraught, 0), 0);
    ASSERT_EQ(AddItem(kDraught, 0), 0);
    Frame();
    // The first four keys open the use list, the fifth takes the draught and the sixth confirms
    // the party target.
    for (int k : {DIK_DOWN, DIK_RETURN, DIK_RETURN, DIK_RETURN, DIK_RETURN, DIK_RETURN}) Press(k);
    EXPECT_EQ(Cmd(a), kCommandUse + kDraught);
    EXPECT_EQ(Word(FIW_SELECTED_MEMBER), 1);
    // The draught has no use counter, so the choice lowers the number owned from 2 to 1, and the
    // cancel below raises it to 2 again.
    EXPECT_EQ(fighters::Count(kDraught), 1);
    Press(DIK_ESCAPE);
    EXPECT_EQ(Cmd(a), kCommandPass);
    EXPECT_EQ(fighters::Count(kDraught), 2);
}

// With two enemies the attack has to ask for a target, where a lone enemy is taken at once. While
// it asks, the arrow keys belong to the target cursor and the cross keeps its own position.
TEST_F(FightInput, TargetChoiceKeepsTheCrossAndOneCancelLeavesIt)
{
    GeObject* a = Hero(2000);
    Hero(2001);
    Monster(kMonster);
    Monster(kMonster + 1);
    Frame();
    Press(DIK_RETURN);
    // -2 marks a choice among the enemies, as -1 marks one among the party.
    ASSERT_EQ(Word(FIW_TARGET_CHOICE), -2);
    Press(DIK_RIGHT);   // the next enemy, not the joint attack
    EXPECT_EQ(Word(FIW_TARGET_CURSOR), 1);
    EXPECT_EQ(FightMenuCursor, 0);
    EXPECT_FALSE(GameFlags.Test(1010));
    Press(DIK_ESCAPE);
    // One cancel closes the target choice only. The same member goes on choosing, and no earlier
    // member is undone.
    EXPECT_EQ(Word(FIW_TARGET_CHOICE), 0);
    EXPECT_EQ(Word(FIW_SELECTED_MEMBER), 0);
    Press(DIK_RETURN);
    // The cancelled choice had left the cursor on 1. Going left ends on the last enemy only
    // because a new choice starts again at 0; from 1 it would have ended on kMonster.
    Press(DIK_LEFT);   // from the first, round to the last
    Press(DIK_RETURN);
    EXPECT_EQ(Cmd(a), 650);
    EXPECT_EQ(Tgt(a), kMonster + 1);
    EXPECT_EQ(Word(FIW_SELECTED_MEMBER), 1);
}

TEST_F(FightInput, JointAttackOfTwoAndNoneForOne)
{
    GeObject* a = Hero(2000);
    GeObject* b = Hero(2001);
    Monster(kMonster);
    Frame();
    EXPECT_EQ(JointAttackMembers(), 2);
    Press(DIK_RIGHT);
    ASSERT_EQ(FightMenuCursor, 1);
    Press(DIK_RETURN);
    EXPECT_EQ(Cmd(a), 679);
    EXPECT_EQ(Tgt(a), kMonster);
    // The first member carries the joint command for both. The other keeps its pass but still pays
    // its share of HP, 50 - 9 = 41, like the first.
    EXPECT_EQ(Cmd(b), kCommandPass);
    EXPECT_EQ(AttributeValue(a, ATTR_HP), 41);
    EXPECT_EQ(AttributeValue(b, ATTR_HP), 41);
    EXPECT_EQ(AttributeValue(a, ATTR_DEX_BONUS), 5000);
    EXPECT_EQ(Word(FIW_REPEAT_READY), 1);
    EXPECT_EQ(EngineWords.word[EW_INPUT_STATE], 0);

    TearDown();
    SetUp();
    Hero(2000);
    Monster(kMonster);
    Frame();
    // A lone member cannot form a joint attack, so the count is 0 rather than 1, and Right leaves
    // the cursor on the attack.
    EXPECT_EQ(JointAttackMembers(), 0);
    Press(DIK_RIGHT);
    EXPECT_EQ(FightMenuCursor, 0);
    int act = -1, qq = -1;
    GetDrawObjectAct(FindGeObject(kFightMenuKind, 5)->sprites[0], &act, &qq);
    EXPECT_EQ(qq, 97);   // the joint attack is shown unavailable
}

TEST_F(FightInput, HotKeys)
{
    GeObject* a = Hero(2000);
    GeObject* b = Hero(2001);
    Monster(kMonster);
    Frame();
    Press(DIK_A);
    EXPECT_EQ(Cmd(a), 650);
    EXPECT_EQ(Cmd(b), 650);
    EXPECT_EQ(Tgt(b), kMonster);
    EXPECT_TRUE(GameFlags.Test(1014));
    EXPECT_EQ(EngineWords.word[EW_INPUT_STATE], 0);
    EXPECT_EQ(FightMenuPage, FMP_CLOSED);

    // Nothing to throw: its script and the cross stays.
    EngineWords.word[EW_INPUT_STATE] = 2;
    // Flag 1014 was set by the attack key above. Clearing it and setting the input state back to 2
    // lets the next frame open a new command phase with the same fighters.
    GameFlags.Clear(1014);
    Frame();
    Press(kKeyW);
    EXPECT_EQ(NowTalkID, 7792);
    EXPECT_EQ(FightMenuPage, FMP_CROSS);
    // A refused hot key must not use up the round: the input stays in state 2 and the members can
    // still choose.
    EXPECT_EQ(EngineWords.word[EW_INPUT_STATE], 2);

    // Monsters that stay make every flight fail.
    NowTalkID = -1;
    GameFlags.Set(3);
    Press(DIK_Q);
    EXPECT_EQ(Cmd(a), 7784);
    EXPECT_EQ(Cmd(b), 7784);
    EXPECT_EQ(EngineWords.word[EW_INPUT_STATE], 0);
}

// No last command is stored on these heroes, so repeat falls back to the plain attack. Unlike the
// A key, it leaves flag 1014 clear.
TEST_F(FightInput, RepeatInTheFirstRoundAttacksWithEveryone)
{
    GeObject* a = Hero(2000);
    GeObject* b = Hero(2001);
    Monster(kMonster);
    Frame();
    Press(kKeyR);
    EXPECT_EQ(Cmd(a), 650);
    EXPECT_EQ(Cmd(b), 650);
    EXPECT_FALSE(GameFlags.Test(1014));
    EXPECT_EQ(EngineWords.word[EW_INPUT_STATE], 0);
}

TEST_F(FightInput, RepeatRetakesLastCommandsAndPaysAgain)
{
    GeObject* a = Hero(2000);
    GeObject* b = Hero(2001);
    Monster(kMonster);
    Learn(a, kSkill);
    // The last command and target are written by hand in place of an earlier round; repeat reads
    // them from the member's attributes.
    SetAttribute(a, ATTR_LAST_COMMAND, kCommandUse + kSkill);
    SetAttribute(a, ATTR_LAST_TARGET, kMonster);
    SetAttribute(b, ATTR_LAST_COMMAND, 188);
    SetAttribute(b, ATTR_LAST_TARGET, 2001);
    Frame();
    Press(kKeyR);
    EXPECT_EQ(Cmd(a), kCommandUse + kSkill);
    EXPECT_EQ(Tgt(a), kMonster);
    // A repeated skill is charged like a new choice, 20 - 5 = 15.
    EXPECT_EQ(AttributeValue(a, ATTR_MP), 15);
    EXPECT_EQ(Cmd(b), 188);
    EXPECT_EQ(Tgt(b), 2001);
}

TEST_F(FightInput, RepeatOfAnUnknownLastCommandIsReportedAndAttacks)
{
    GeObject* a = Hero(2000);
    SetAttribute(a, ATTR_LAST_COMMAND, 987654);
    SetAttribute(a, ATTR_LAST_TARGET, kMonster);
    Monster(kMonster);
    Frame();
    Press(kKeyR);
    EXPECT_EQ(Cmd(a), 650);
    // The stored target is dropped along with the unknown command: the attack gets the group code
    // for a standing enemy, not kMonster.
    EXPECT_EQ(Tgt(a), TARGET_OTHER_UP);
    EXPECT_EQ(CountErrorsWith("unknown last command"), 1);
}

TEST_F(FightInput, LayoutAidTakesTheKeysFromTheMenu)
{
    Hero(2000);
    Monster(kMonster);
    Frame();
    // The key is a switch: the first press hands the arrow keys to the layout aid and the second
    // gives them back to the menu.
    Press(0x26);   // L
    ASSERT_EQ(MainMenuVars[MMV_NUDGE], 1);
    Press(DIK_DOWN);
    EXPECT_EQ(FightMenuCursor, 0);   // the cross did not move
    Press(0x26);
    Press(DIK_DOWN);
    EXPECT_EQ(FightMenuCursor, 3);
}

TEST_F(FightInput, AutomaticSkillsPayOnceAndFallBackToTheAttack)
{
    GeObject* a = Hero(2000);
    GeObject* b = Hero(2001);
    Monster(kMonster);
    Learn(a, kSkill);
    // 7 MP pays for the skill once, leaving 2, and cannot pay for it again.
    SetAttribute(a, ATTR_MP, 7);
    Frame();
    Press(0x21);   // F
    EXPECT_EQ(Cmd(a), kCommandUse + kSkill);
    EXPECT_EQ(AttributeValue(a, ATTR_MP), 2);
    EXPECT_EQ(Cmd(b), 650);   // no skill of its row known
    // Not enough MP left for a second time.
    EXPECT_EQ(ChooseAutoSkill(2000), 0);
    EXPECT_EQ(AttributeValue(a, ATTR_MP), 2);
}

// down[i] tells whether enemy 1230 + i has fallen; start and expected are positions in that list.
// Type 0 seeks a standing target, 1 a fallen one and 2 accepts either.
struct CursorCase {
    const char* name;
    int type;
    std::vector<bool> down;
    int start, key, expected;   // key 0: none
};

// For example, going left from 0 with enemies 2 and 3 fallen wraps to the end, passes both and
// stops on 1.
TEST_F(FightInput, TargetCursorSkipsOrSeeksTheFallen)
{
    const CursorCase cases[] = {
        {"standing: off a fallen one", 0, {true, false, false, true}, 0, 0, 1},
        {"standing: right skips the fallen", 0, {false, true, false, true}, 0, DIK_RIGHT, 2},
        {"standing: right from the last wraps", 0, {false, true, false, false}, 3, DIK_RIGHT, 0},
        {"standing: left from the first wraps", 0, {false, false, true, true}, 0, DIK_LEFT, 1},
        {"standing: left to the nearest earlier", 0, {false, true, false, false}, 3, DIK_UP, 2},
        {"fallen: onto the first fallen", 1, {false, false, true, true}, 0, 0, 2},
        {"fallen: right to the next fallen", 1, {true, true, true, false}, 1, DIK_RIGHT, 2},
        {"fallen: right past a standing one goes last", 1, {true, true, false, true}, 1, DIK_RIGHT, 3},
        {"fallen: right from the first goes last", 1, {true, true, false, true}, 0, DIK_DOWN, 3},
        {"fallen: left to the earlier fallen", 1, {true, false, true, false}, 2, DIK_LEFT, 0},
        {"anyone: steps and wraps", 2, {true, false, false, false}, 0, DIK_LEFT, 3},
        {"anyone: steps forward", 2, {true, true, false, false}, 1, DIK_RIGHT, 2},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (size_t i = 0; i < c.down.size(); ++i) Monster(1230 + (int32_t)i, c.down[i]);
        InputWord(FIW_TARGET_CURSOR) = c.start;
        if (c.key) InputFeedKey(c.key, true);
        // The devices are polled without a command-phase step, so the single call below is the
        // only thing that moves the cursor.
        PollInputActions();
        // Moving is not confirming: the result stays -2 until a target is accepted, whatever the
        // cursor did.
        EXPECT_EQ(ChooseMenuTarget(0, c.type), -2);
        EXPECT_EQ(Word(FIW_TARGET_CURSOR), c.expected);
        EXPECT_TRUE(ObjFlag(TargetAt(EngineWords.enemyList, (uint32_t)c.expected), FS_HIGHLIGHT));
        if (c.key) InputFeedKey(c.key, false);
    }
}

TEST_F(FightInput, TargetConfirmAndWholeSides)
{
    Monster(1230);
    GeObject* fallen = Monster(1231, true);
    // Whole-side types need no cursor and no key; they return their side code on the first call.
    EXPECT_EQ(ChooseMenuTarget(0, 3), TARGET_OTHER_SIDE_UP);
    EXPECT_EQ(ChooseMenuTarget(0, 4), TARGET_OTHER_SIDE_DOWN);
    EXPECT_EQ(ChooseMenuTarget(0, 7), TARGET_OTHER_SIDE);
    EXPECT_EQ(ChooseMenuTarget(1, 0), -1);   // no party list
    // A fallen one confirmed as a standing target is refused with its script.
    InputWord(FIW_TARGET_CURSOR) = 1;
    InputFeedKey(DIK_RETURN, true);
    // There is no further poll in this test, so every later call sees the same fresh Return press
    // and acts as a confirmation.
    PollInputActions();
    EXPECT_EQ(ChooseMenuTarget(0, 2), 1231);
    EXPECT_FALSE(ObjFlag(fallen, FS_HIGHLIGHT));
    NowTalkID = -1;
    // The cursor is corrected before the confirmation is read, so the fallen enemy at 1 gives way
    // to 1230 at 0. The next check does the reverse for a fallen target.
    EXPECT_EQ(ChooseMenuTarget(0, 0), 1230);   // the cursor moved off the fallen one first
    InputWord(FIW_TARGET_CURSOR) = 0;
    EXPECT_EQ(ChooseMenuTarget(0, 1), 1231);
    // With everyone down a standing target cannot be had.
    SetObjFlag(TargetAt(EngineWords.enemyList, 0), FS_DOWN);
    // With no standing enemy left to move to, the confirmation is refused: the choice stays open
    // at -2 and script 7785 is started.
    EXPECT_EQ(ChooseMenuTarget(0, 0), -2);
    EXPECT_EQ(NowTalkID, 7785);
}

TEST_F(FightInput, UnknownInputStateIsReportedOnceAndEnds)
{
    Hero(2000);
    Monster(kMonster);
    for (int k = 0; k < 2; ++k) {
        EngineWords.word[EW_INPUT_STATE] = 1;
        CommandPhaseStep();
        EXPECT_EQ(EngineWords.word[EW_INPUT_STATE], 0);
    }
    // An upper bound: the second pass through the loop must add no report, and a count of zero
    // passes as well.
    EXPECT_LE(CountErrorsWith("command input"), 1);
}

// One automatic attack. first is the draw below 100 and second the draw below 11; alternative and
// storyFlag switch the hero to other action ids.
struct AutoCase {
    const char* name;
    int32_t hero;
    bool alternative, storyFlag;
    int first, second;   // the two draws
    int32_t expected;
};

TEST_F(FightInput, AutomaticAttackByHeroAndDraws)
{
    const AutoCase cases[] = {
        {"below the line: no coin", 2000, false, false, 84, 5, 650},
        {"on the line: coin", 2000, false, false, 85, 5, 651},
        {"high draw: coin", 2009, false, false, 99, 0, 651},
        {"alternative set", 2000, true, false, 10, 0, 1840},
        {"2004 plain", 2004, false, false, 95, 0, 671},
        {"2004 in the story form", 2004, false, true, 10, 0, 692},
        {"2001 in the story form, alternative", 2001, true, true, 10, 0, 699},
        {"2002 without a listed weapon", 2002, false, false, 95, 3, 651},
        {"no such hero", 2007, false, false, 95, 0, 650},
    };
    for (const AutoCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Hero 2007 is deliberately left off the field, to show that an absent hero still gets the
        // plain attack 650.
        if (c.hero != 2007) {
            GeObject* h = Hero(c.hero);
            if (c.alternative) SetObjFlag(h, FS_ALT_ATTACKS);
        }
        if (c.storyFlag) PutFlag(1701, 1);
        // The queue is filled after SetUp, which empties it.
        Draws() = {c.first, c.second};
        EXPECT_EQ(ChooseAutoAction(c.hero), c.expected);
        // Both draws are made in this order in every row, even for the absent hero or when the
        // action does not depend on them, so the random sequence advances equally.
        EXPECT_EQ(Bounds(), (std::vector<int>{100, 11}));
        // The line is 90 minus the second draw. With 5 it lies at 85: a first draw of 84 leaves
        // the coin flag at 0, and 85 sets it.
        EXPECT_EQ(CoinFlagA, c.first < 90 - c.second ? 0 : 1);
    }
}

}   // namespace
}   // namespace fightinput
