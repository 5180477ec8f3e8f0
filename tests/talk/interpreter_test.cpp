// The interpreter: files and entries, the opcode index, the frame loop with
// the grid wait and the run block, the end of a talk, and damaged scripts.
#include <array>
#include <ctime>
#include <set>
#include "talk/talk_fixture.h"

namespace {

// Sets variable v to x (continues).
TalkScript& Set(TalkScript& s, int v, int x) { return s.op(29).w((uint16_t)v).w((uint16_t)x); }

}   // namespace

// Talks are numbered from 1 in blocks of 1000 per file: the file is (talk - 1) / 1000 + 1 and the
// entry (talk - 1) % 1000 + 1. Talk 2500 gives 2499 / 1000 + 1 = 3 and 499 + 1 = 500. The edges
// 1000 and 1001 are here because a plain talk / 1000 would put 1000 into file 2.
TEST_F(TalkTest, TalkNumbersNameFileAndEntry)
{
    struct Case {
        int talk, file, entry;
    } cases[] = {{1, 1, 1}, {999, 1, 999}, {1000, 1, 1000}, {1001, 2, 1}, {2000, 2, 1000}, {2500, 3, 500}};
    for (const Case& c : cases) {
        int entry = -1;
        EXPECT_EQ(TalkFileOf((uint16_t)c.talk, &entry), c.file) << c.talk;
        EXPECT_EQ(entry, c.entry) << c.talk;
        // The interpreter and datakit each have their own form of the split, and both must give
        // the same answer, or tools and game would look in different files.
        EXPECT_EQ(datakit::TalkFileNumber(c.talk, &entry), c.file) << c.talk;
        EXPECT_EQ(entry, c.entry) << c.talk;
    }
    // Talk 1000 runs entry 1000 of file 1, talk 1001 entry 1 of file 2; 161
    // with 2000 loads entry 0 of file 3.
    TalkScript a, b, c0, c1;
    Set(a, 10, 1000).end();
    // Script b needs no end of its own, because 161 replaces the running script. The same number
    // 2000 as a talk would be entry 1000 of file 2, so 161 counts differently from a talk request.
    Set(b, 10, 1001).op(161).w(2000);
    Set(c0, 11, 3000).end();
    // Entry 1 is a decoy: 3001 in variable 11 would mean that 161 picked the first ordinary entry
    // instead of entry 0.
    Set(c1, 11, 3001).end();
    WriteFile(1, {{1000, a}});
    WriteFile(2, {{1, b}});
    WriteFile(3, {{0, c0}, {1, c1}});
    Request(1000);
    Frames(1);
    EXPECT_EQ(TalkVars[10], 1000);
    EXPECT_FALSE(Running());
    Request(1001);
    Frames(1);
    EXPECT_EQ(TalkVars[10], 1001);
    EXPECT_EQ(TalkVars[11], 3000);
    EXPECT_FALSE(Running());
    EXPECT_TRUE(MapBoxes().empty());
}

// One file built here byte by byte from the layout, not by the writer.
TEST_F(TalkTest, HandAssembledFileRuns)
{
    // The offset table starts at byte 512 and has 1001 slots of 4 bytes, for entries 0 to 1000, so
    // the first script is at 512 + 4004 = 4516. Slots left at zero are entries without a script.
    std::vector<uint8_t> f(4516, 0);
    auto put16 = [&](std::vector<uint8_t>& v, uint16_t x) {
        v.push_back((uint8_t)x);
        v.push_back((uint8_t)(x >> 8));
    };
    // Entry 2's offset at 512 + 4*2; the script at file position 4516 (offset 4004).
    f[520] = 0xA4;
    // Offsets are counted from byte 512, not from the start of the file, and are stored low byte
    // first: 0x0FA4 is 4004.
    f[521] = 0x0F;
    put16(f, 29), put16(f, 5), put16(f, 7);           // var 5 := 7
    put16(f, 25), put16(f, 2000);                     // set flag 2000
    // A jump target uses the same base as the entry table and takes two words, low word first. The
    // 20 is made up of 6 bytes for the set, 4 for the flag, 6 for this jump and 4 for the skipped
    // pair.
    put16(f, 15), put16(f, 4004 + 20), put16(f, 0);   // jump over the next word pair
    put16(f, 29), put16(f, 5);                        // (skipped)
    put16(f, 0x3FFF);                                 // end, at offset 4004 + 20
    WriteBytes(1, f);
    Request(2);
    Frames(1);
    EXPECT_EQ(TalkVars[5], 7);
    EXPECT_TRUE(CheckFlag(2000));
    EXPECT_FALSE(Running());
    EXPECT_TRUE(MapBoxes().empty());

    // The writer lays the same script out the same way.
    TalkScript s;
    Set(s, 5, 7).op(25).w(2000).jump("end").w(29).w(5).label("end").end();
    std::vector<uint8_t> written = datakit::TalkFileBytes({{2, s}});
    // Comparing whole files also proves that the writer leaves the header and the unused slots
    // zero and adds nothing after the script.
    EXPECT_EQ(written, f);
}

// Checks the table in both directions: against a list of opcodes written out independently, and
// through the lookup, which must give the table's own rows and null for numbers in the gaps.
TEST(TalkOps, IndexHoldsEveryOpcodeOfTheFamiliesAndNothingElse)
{
    // Inclusive ranges. 219 is left out between the first two, and the lookups below test that
    // hole as well as the numbers beside the outer edges.
    const std::vector<std::pair<int, int>> ranges = {{1, 218}, {220, 233}, {777, 786}, {1024, 1026}, {16383, 16383}};
    std::set<int> expected;
    for (auto [lo, hi] : ranges)
        for (int op = lo; op <= hi; ++op) expected.insert(op);
    int count = 0;
    const TalkOpInfo* table = TalkOpTable(&count);
    std::set<int> got;
    for (int i = 0; i < count; ++i) {
        got.insert(table[i].op);
        // Strictly rising order also rules out a duplicate row, which the set would silently
        // swallow.
        if (i) {
            EXPECT_LT(table[i - 1].op, table[i].op);
        }
        // Addresses are compared, not contents, so the lookup has to return the row inside the
        // table and not a copy or a similar row.
        EXPECT_EQ(FindTalkOp(table[i].op), &table[i]);
        // The end command is 2 bytes long without operands, so even the shortest row counts one
        // word, that of the opcode.
        EXPECT_GE(table[i].words, 1) << table[i].op;
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(FindTalkOp(219), nullptr);
    EXPECT_EQ(FindTalkOp(0), nullptr);
    EXPECT_EQ(FindTalkOp(1027), nullptr);
}

// A length is in bytes and includes the opcode word. Zero means that the command can't be
// measured, because it is unknown or isn't complete within the given bytes; a caller must not step
// on by it.
TEST(TalkOps, CommandLengths)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t length;
    };
    // Takes 32-bit values so that expressions such as 0xC000 | 67 need no cast inside the braces;
    // each is then cut to 16 bits.
    auto words = [](std::initializer_list<uint32_t> ws) {
        datakit::Bytes b;
        for (uint32_t w : ws) b.u16((uint16_t)w);
        return b.data;
    };
    // Text follows the words directly, without padding, so a command can have an odd length and
    // the next one can begin at an odd byte.
    auto withText = [](std::vector<uint8_t> head, const std::string& text) {
        head.insert(head.end(), text.begin(), text.end());
        return head;
    };
    // Counted commands multiply out: 20 with 0xC002 drops the two top bits, leaving 2 walkers of 3
    // words each, so 2 + 6 words make 16 bytes. Listed commands include their end mark: 203 has 3
    // words, two targets of 2 words and a 2-word mark, 18 bytes in all. The list of 87 ends only
    // when both halves are 0xFF00, so 0xFF00 followed by 0xFF01 is still a target. Form 1 of 3 is
    // 7 words and 3 characters, 17 bytes.
    std::vector<Case> cases = {
        {"29 set", words({29, 1, 2}), 6},
        {"181 set wide", words({181, 1, 2, 0}), 8},
        {"32 test and jump", words({32, 1, 2, 0, 0}), 10},
        {"203 switch of two", words({203, 1, 1, 0, 0, 0, 0, 0xFF00, 0xFF00}), 18},
        {"213", words({213, 1, 1, 2, 1, 0, 0}), 14},
        {"23 empty list", words({23, 0xFF00, 0, 0}), 8},
        {"24 two flags", words({24, 5, 6, 0xFF00, 0, 0}), 12},
        {"63 shake of two words", words({63, 3, 1, 2, 0xFF00}), 10},
        {"87 one target", words({87, 0x10, 0, 0xFF00, 0xFF00}), 10},
        {"20 two walkers, progress bits set", words({20, 0xC002, 1, 2, 3, 4, 5, 6}), 16},
        {"169 one walker", words({169, 1, 1, 2, 3, 4, 5, 6}), 16},
        {"109 three roles", words({109, 3, 1, 2, 3}), 10},
        {"116 one walker", words({116, 1, 1, 2, 3}), 10},
        {"133 zero-ended", words({133, 7, 8, 0}), 8},
        {"1 form 0, odd text", withText(words({1, 0xFFFD, 9005}), "abc%Q"), 11},
        {"3 form 1", withText(words({3, 0xFFFD, 9005, 1, 2, 3, 4}), "x%Q"), 17},
        {"89 form 2", withText(words({89, 0xFFFD, 9005, 3, 4}), "%Q"), 12},
        {"125 skipped text", withText(words({125}), "%Q"), 4},
        {"progress bits do not change the opcode", words({0xC000 | 67, 0x8005}), 4},
        {"62 placement", words({62, 1, 2, 3, 4, 5, 6, 7, 8}), 18},
        {"16383", words({16383}), 2},
        {"unknown 219", words({219, 0, 0}), 0},
        {"text without its end", withText(words({2, 0xFFFD, 9005}), "abc%"), 0},
        {"list without its end", words({23, 1, 2, 3}), 0},
        {"32-bit list without its end", words({87, 0xFF00, 0xFF00 + 1}), 0},
        {"count past the bytes", words({20, 0x3FFF, 1, 2, 3}), 0},
        {"operands cut off", words({29, 1}), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TalkCommandLength(c.bytes.data(), (uint32_t)c.bytes.size(), 0), c.length) << c.what;
    // 41 needs as many targets as the choice.
    std::vector<uint8_t> choice = words({41, 1, 0, 2, 0});
    // The last argument is the choice, counted from 0, and choice n needs n + 1 targets of 4 bytes
    // after the opcode: 2 + 4 = 6, then 2 + 8 = 10. Choice 2 would need 14 bytes, more than the 10
    // given, so it can't be measured.
    EXPECT_EQ(TalkCommandLength(choice.data(), 10, 0, 0), 6u);
    EXPECT_EQ(TalkCommandLength(choice.data(), 10, 0, 1), 10u);
    EXPECT_EQ(TalkCommandLength(choice.data(), 10, 0, 2), 0u);
}

// Whether the command after each runs in the same frame: a command, then
// variable 9 := 1, then the end.
TEST_F(TalkTest, ContinuingRules)
{
    struct Case {
        std::vector<uint16_t> command;
        // True when variable 9 is already set after the first frame, false when the command gives
        // up the rest of that frame.
        bool goesOn;
    } cases[] = {
        {{7}, true},   // option
        {{8, 30}, true},
        {{25, 100}, true},         // flag
        {{30, 3, 1}, true},        // variable add
        {{34, 5}, true},           // clock
        {{142, 0, 1, 5}, false},   // alarm
        {{143}, false},
        {{155}, false},   // no-op that ends the frame
        {{157, 0, 0, 0}, true},
        {{115, 0}, false},                    // one-frame pause
        {{779, 3, 0}, false},                 // money
        {{10, 0xFFFD, 3}, true},              // role act (not built: walked past)
        {{68, 0xFFFD}, false},                // role shown
        {{59, 3}, false},                     // effect
        {{92, 1}, true},                      // party member joins
        {{51}, true},                         // a wait of a family not built counts as done, then goes on
        {{112}, false},                       // one that ends the frame when done
        {{20, 0xC001, 0xFFFD, 3, 3}, true},   // group walk
        {{1026}, true},
        {{1025}, false},
    };
    for (const Case& c : cases) {
        TalkScript s;
        for (uint16_t w : c.command) s.w(w);
        Set(s, 9, 1).end();
        WriteScript(s);
        // A 1 left by the previous case would otherwise look like a command that went on.
        TalkVars[9] = 0;
        Request(1);
        Frames(1);
        EXPECT_EQ(TalkVars[9] == 1, c.goesOn) << "opcode " << c.command[0];
        // A second frame tells a command that merely ends the frame from one that ends the talk or
        // waits for good.
        if (!c.goesOn) {
            Frames(1);
            EXPECT_EQ(TalkVars[9], 1) << "opcode " << c.command[0];
        }
        EXPECT_TRUE(MapBoxes().empty()) << "opcode " << c.command[0];
        IdleTalk();
    }
}

// A requested talk stays pending until the leader stands exactly on a cell. Cells are 16 units
// wide, so x = 40 is 2.5 cells and blocks the start, while x = 48 is cell 3 and lets it through.
TEST_F(TalkTest, StartsOnlyOnTheCellGrid)
{
    TalkScript s;
    Set(s, 4, 9).end();
    WriteScript(s);
    RoleSlots[hero].x = 40;   // half-way between cells
    Request(1);
    Frames(3);
    // Still the zero written by Request: during the wait the script has not even been located, and
    // the hold checked below is not yet taken.
    EXPECT_EQ(TalkContext.scriptOffset, 0u);
    EXPECT_EQ(TalkVars[4], 0);
    EXPECT_EQ(TalkState & TALK_STATE_HELD, 0u);
    RoleSlots[hero].x = 48;
    // Loading, running and ending all fit into the one frame in which the leader is on the grid.
    Frames(1);
    EXPECT_EQ(TalkVars[4], 9);
    EXPECT_FALSE(Running());
}

TEST_F(TalkTest, RunBlockRunsEverythingInOneFrame)
{
    // Without the block the no-op ends the frame; inside it, all runs up to 1025.
    TalkScript plain;
    plain.op(155);
    Set(plain, 3, 1).end();
    WriteScript(plain);
    Request(1);
    Frames(1);
    EXPECT_EQ(TalkVars[3], 0);
    Frames(1);
    EXPECT_EQ(TalkVars[3], 1);

    TalkScript block;
    block.op(1024).op(155);
    // Inside the block 155 no longer ends the frame, so variable 3 becomes 5 and then 5 + 2 = 7.
    // 1025 closes the block and ends the frame itself, which leaves variable 6 for the next one.
    Set(block, 3, 5).op(30).w(3).w(2).op(1025);
    Set(block, 6, 1).end();
    WriteScript(block);
    Request(1);
    Frames(1);
    EXPECT_EQ(TalkVars[3], 7);
    EXPECT_EQ(TalkVars[6], 0);
    EXPECT_TRUE(Running());
    Frames(1);
    EXPECT_EQ(TalkVars[6], 1);
    EXPECT_FALSE(Running());
}

// Sets up by hand the state a talk can leave behind, lets the talk run for one frame and end in
// the second, then checks what the end restores, what it clears and what it must leave alone.
TEST_F(TalkTest, EndOfTalkLeavesEverythingIdle)
{
    int role = grid->Place(50, 5, 5, 1, 1, ROLE_ACTIVE | ROLE_FACES_HERO);
    ActRecord* a = RoleSlots[role].act;
    // The current and the saved values differ, so the restore at the end of the talk can be seen.
    a->qq = 0;
    a->dir = 0;
    a->savedQq = 8;
    a->savedDir = 3;
    RoleSlots[role].flags |= ROLE_IN_TALK;
    // A talk-driven walk of another role (the trigger's own is ended by FinishRoleWalk).
    int walker = grid->Place(51, 9, 9, 1, 1, ROLE_ACTIVE);
    PathWalk& w = PathWalks[0];
    // Fills the record with 0xFF first, so that only the fields set below differ from a free
    // record.
    std::memset(&w, 0xFF, sizeof w);
    w.slot = (uint16_t)walker;
    w.kind = 2;
    RoleSlots[walker].pathNumber = 4;
    TalkScript s;
    // 155 keeps the talk open for one frame, so that its state can be checked and altered before
    // the end runs.
    s.op(155).end();
    WriteScript(s);
    Request(1, 50);
    Frames(1);
    EXPECT_TRUE(RoleSlots[role].flags & ROLE_TALK_TRIGGER);
    EXPECT_EQ(TalkState & TALK_STATE_HELD, TALK_STATE_HELD);
    // Adds a bit outside the hold. The end must take away only its own bits, not zero the whole
    // word.
    TalkState |= 2;
    ChoiceNumber = 1;
    ChoiceZoneCount = 2;
    Frames(1);
    // The comparison is by bytes over the whole struct, so an idle context has to be filled with
    // 0xFF throughout, any padding included.
    uint8_t idle[sizeof TalkContext];
    std::memset(idle, 0xFF, sizeof idle);
    EXPECT_EQ(std::memcmp(&TalkContext, idle, sizeof idle), 0);
    EXPECT_EQ(TalkWindow[0], 0xFF);
    EXPECT_EQ(TalkWindow[1], 0xFF);
    EXPECT_EQ(TalkState, 2u);   // the hold goes, the waiting count stays
    EXPECT_EQ(ChoiceNumber, 0);
    EXPECT_EQ(ChoiceZoneCount, 0);
    EXPECT_FALSE(RoleSlots[role].flags & ROLE_IN_TALK);
    EXPECT_EQ(a->qq, 8);
    EXPECT_EQ(a->dir, 3);
    // The saved values are used up by the restore; -1 marks that nothing is saved, so a later end
    // can't apply them again.
    EXPECT_EQ(a->savedQq, -1);
    EXPECT_EQ(a->savedDir, -1);
    // The walk belongs to a role that did not trigger the talk, yet its record is freed and the
    // role's link to it is cleared.
    EXPECT_EQ(w.slot, 0xFFFF);
    EXPECT_EQ(RoleSlots[walker].pathNumber, 0);
}

// Damaged and hostile scripts: each ends with at most one message, or stays
// put without messages, and no frame runs away.
TEST_F(TalkTest, DamagedScripts)
{
    // ENDS_WITH_BOX means stopped with exactly one interpreter message, ENDS_QUIETLY stopped with
    // no message at all, and KEEPS_RUNNING still active and holding after 20 frames, also without
    // a message.
    enum Outcome { ENDS_WITH_BOX, ENDS_QUIETLY, KEEPS_RUNNING };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;   // a whole Talk1.dat; talk 1 is run
        Outcome outcome;
    };
    auto script = [](const TalkScript& s) { return datakit::TalkFileBytes({{1, s}}); };
    // Adds no end command, so a case that wants one has to write 16383 itself.
    auto raw = [&](std::vector<uint16_t> ws) {
        TalkScript s;
        for (uint16_t w : ws) s.w(w);
        return script(s);
    };
    std::vector<uint8_t> noEntry = raw({16383});
    // Bytes 516 to 519 are the table slot of entry 1, at 512 + 4 * 1. A zero offset there means no
    // script.
    noEntry[516] = noEntry[517] = noEntry[518] = noEntry[519] = 0;
    std::vector<uint8_t> entryPast = raw({16383});
    // Changes the offset from 0x0FA4 to 0x70A4, which is 28836, far beyond this file of about 4500
    // bytes.
    entryPast[517] = 0x70;
    // 300 bytes end before byte 512, where the offset table begins, so the slot itself can't be
    // read.
    std::vector<uint8_t> shortFile(300, 0);
    TalkScript textNoEnd;
    textNoEnd.op(2).w(0xFFFD).w(9005).raw("no end to this text");
    TalkScript selfLoop;
    selfLoop.label("a").jump("a");
    TalkScript twoLoop;
    // Variable 8 counts the passes, which lets the check after the run see how far each frame got.
    twoLoop.label("a").op(30).w(8).w(1).jump("a");
    TalkScript waitInBlock;
    // The run block would keep the frame going, but the wait can't finish while the frame time
    // stands still, so the frame has to be given up with the block still open.
    waitInBlock.op(1024).op(67).w(20000).end();
    TalkScript boxLoop;
    // The run block removes the frame ends, so only the limit on open boxes can stop this loop.
    boxLoop.op(1024).label("a").box(2, 0xFFFD, "again").jump("a");
    TalkScript choicePast;
    // There is one target only. Choice 1 with one zone is brought down to index 0, so the jump
    // lands on the end command and no message appears.
    choicePast.op(41).target("x").label("x").end();
    std::vector<Case> cases = {
        {"the entry has no script", noEntry, ENDS_WITH_BOX},
        {"the entry points past the file", entryPast, ENDS_WITH_BOX},
        {"a file shorter than its table", shortFile, ENDS_WITH_BOX},
        {"the script runs off the end", raw({29, 1, 1}), ENDS_WITH_BOX},
        {"operands cut off at the end", raw({29, 1}), ENDS_WITH_BOX},
        {"a text without its end", script(textNoEnd), ENDS_WITH_BOX},
        {"a flag list without its end", raw({23, 1, 2, 3}), ENDS_WITH_BOX},
        {"a target list without its end", raw({87, 1, 2, 3}), ENDS_WITH_BOX},
        {"a walker count past the file", raw({20, 0x3FFF, 1, 2, 3}), ENDS_WITH_BOX},
        {"a jump past the file", raw({15, 0xFFFF, 0x7FFF}), ENDS_WITH_BOX},
        {"a jump to offset 0", raw({15, 0, 0}), ENDS_WITH_BOX},
        {"an unknown opcode", raw({219, 0, 0}), ENDS_WITH_BOX},
        {"an unknown opcode in a run block", raw({1024, 500, 16383}), ENDS_WITH_BOX},
        {"a negative entry load", raw({161, 0xFFFF}), ENDS_WITH_BOX},
        {"a choice past the file", script(choicePast), ENDS_QUIETLY},
        {"boxes opened in a loop", script(boxLoop), ENDS_WITH_BOX},
        {"a jump onto itself", script(selfLoop), KEEPS_RUNNING},
        {"a loop of continuing commands", script(twoLoop), KEEPS_RUNNING},
        {"a wait inside a run block", script(waitInBlock), KEEPS_RUNNING},
        {"a halt", raw({158}), KEEPS_RUNNING},
    };
    for (const Case& c : cases) {
        WriteBytes(1, c.file);
        MapBoxes().clear();
        TalkVars[8] = 0;
        // Set anew for each case, because the choice jump resets the choice and the end of a talk
        // clears both values.
        ChoiceNumber = 1;
        ChoiceZoneCount = 1;
        Request(1);
        // clock() measures processor time, so a busy machine doesn't fail the test. The 5 seconds
        // are there to catch a frame that never finishes, not to measure speed.
        std::clock_t start = std::clock();
        Frames(20);
        double seconds = (double)(std::clock() - start) / CLOCKS_PER_SEC;
        EXPECT_LT(seconds, 5.0) << c.what;
        switch (c.outcome) {
        case ENDS_WITH_BOX:
            EXPECT_FALSE(Running()) << c.what;
            // Twenty frames have passed, so this count also shows that the failed talk was not
            // tried again with a new message each frame.
            EXPECT_EQ(TalkBoxes().size(), 1u) << c.what;
            break;
        case ENDS_QUIETLY:
            EXPECT_FALSE(Running()) << c.what;
            EXPECT_TRUE(MapBoxes().empty()) << c.what;
            break;
        case KEEPS_RUNNING:
            EXPECT_TRUE(Running()) << c.what;
            EXPECT_TRUE(MapBoxes().empty()) << c.what;
            EXPECT_EQ(TalkState & TALK_STATE_HELD, TALK_STATE_HELD) << c.what;
            break;
        }
        // The cases carry no identifier, so the two with extra checks are recognised by comparing
        // their file bytes.
        if (c.file == script(boxLoop)) {
            int open = 0;
            // DialogBoxList is only the head of the list, so counting starts at the box after it.
            for (DialogBox* b = DialogBoxList.next; b; b = b->next) ++open;
            EXPECT_EQ(open, kTalkMaxBoxes);
        }
        while (DialogBoxList.next) RemoveDialogBox(DialogBoxList.next);
        // The continuing loop is cut each frame: it ran, and boundedly.
        if (c.file == script(twoLoop)) {
            // More than 20 passes in 20 frames means the loop ran several commands in a frame. The
            // upper bound holds because each pass takes at least one step and a frame has
            // kTalkStepsPerFrame of them.
            EXPECT_GT(TalkVars[8], 20);
            EXPECT_LE(TalkVars[8], 20 * kTalkStepsPerFrame);
        }
        IdleTalk();
    }
    // The unknown opcode's box is the system's own.
    WriteBytes(1, raw({219}));
    MapBoxes().clear();
    // The message ends with a second pair of numbers for the previous opcode. The cases above
    // leave one behind, so it is zeroed to get (0,0).
    TalkPrevOpcode = 0;
    Request(1);
    Frames(3);
    ASSERT_EQ(MapBoxes().size(), 1u);
    EXPECT_EQ(MapBoxes()[0].caption, "對話系統");
    // The first pair is the same opcode in decimal and in hexadecimal: 219 is 0xdb.
    EXPECT_EQ(MapBoxes()[0].text, "沒有指令(219,db),(0,0)");
}

// The step that fails to open the file returns 0 and shows the message. The next step returns 1
// and adds no second box.
TEST_F(TalkTest, MissingFileStopsTheProgramOnce)
{
    // (5001 - 1) / 1000 + 1 is 6, a file this test never writes.
    Request(5001);   // Talk6.dat does not exist
    EXPECT_EQ(TalkStep(&TalkContext), 0);
    EXPECT_EQ(TalkStep(&TalkContext), 1);
    ASSERT_EQ(MapBoxes().size(), 1u);
    EXPECT_EQ(MapBoxes()[0].caption, "Rov-Talk");
    EXPECT_EQ(MapBoxes()[0].text, "找不到 Talk6");
}
