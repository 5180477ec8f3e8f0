// Path-script operations as a table: a script, the frames it runs, where its
// position stands after them and what it changed.
#include <functional>
#include "roles.h"
#include "shell/Random.h"
#include "shell/memory.h"

namespace {

// Runs short scripts of 16-bit words through RunPathScript and checks where the position stands
// and what changed in slots, records, variables and cells. ScriptScene resets the shared state and
// places the role that runs path 1, and PathFile supplies the scripts before the first frame. The
// table never calls PathMove, so a walk there is planned but not taken. Later tests alternate
// RunPathScript with PathMove, or call DecidePathStep directly, to follow a walk over the grid.
constexpr uint16_t kSelf = 0xFFF0;
constexpr uint16_t kOther = 80;

// The role self runs the script and other is the target of operations that name a role. Scripts
// mean their own role by kSelf and the second by its guid, kOther.
struct ScriptScene {
    Grid grid{20, 20};
    RoleTableFixture records;
    int self, other;
    ScriptScene()
    {
        ClearAllWalks();
        std::memset(TalkVars, 0, sizeof TalkVars);
        std::memset(StoryFlags, 0, sizeof StoryFlags);
        StoryClock = 0;
        StoryClockMark = 0;
        grid.Place(1, 1, 1);
        self = grid.Place(70, 5, 5, 1, 1, ROLE_ACTIVE | ROLE_SOLID);
        other = grid.Place(kOther, 10, 10, 1, 1, ROLE_ACTIVE | ROLE_SOLID);
        RoleSlots[self].pathNumber = 1;
        RoleSlots[other].act->dir = 1;   // facing south
        // Record 0 is self's, with value 1 set to 3. The value cases rest on it: at least 3 jumps,
        // equal to 4 does not, and the switch, counting targets from 0, takes the fourth, J(14).
        SetRoleRecordValue(records.Add(1, 70), 1, 3);
        records.Add(1, kOther);
        // Guid 999 has a record but no slot, which makes it a role off the map.
        records.Add(2, 999);
    }
    ~ScriptScene()
    {
        // A script's floating text is allocated memory held by a global slot, so it is freed and
        // the pointer cleared before the next scene uses the slots.
        for (int i = 1; i < RoleCount; ++i) {
            MEM_FREE(RoleSlots[i].text);
            RoleSlots[i].text = nullptr;
        }
        ClearAllWalks();
    }
    RoleSlot& Self() { return RoleSlots[self]; }
};

// One row of the table. Setup runs after the script file is in place and before the first frame; a
// null setup or check is skipped.
struct OpCase {
    const char* name;
    std::vector<uint16_t> script;
    int frames;
    uint32_t position;   // after the frames
    std::function<void(ScriptScene&)> setup;
    std::function<void(ScriptScene&)> check;
};

}   // namespace

TEST(PathScript, OperationsTable)
{
    // 46 ends a frame and holds the position on itself, so it serves as a landing mark. J gives a
    // jump target as two words: in {13, 300}, J(5), {46, 46} the words 4 and 5 are both 46, so
    // position 5 means the jump was taken and 4 that it was not. In the loop without a yield each
    // pass is two operations, an add and a jump, so the budget allows kPathOpsPerFrame / 2 adds.
    // Read as unsigned, -1 is very large: at least 10 holds, at most 10 does not.
    const OpCase cases[] = {
        {"wait 3 holds three frames", {4, 3, 5, 46}, 3, 2, nullptr, nullptr},
        {"wait 3 moves on in the fourth", {4, 3, 5, 46}, 4, 3, nullptr, nullptr},
        {"act qq then dir",
         {2, 9, 3, 6, 46},
         2,
         4,
         nullptr,
         [](ScriptScene& s) {
             EXPECT_EQ(s.Self().act->qq, 9);
             EXPECT_EQ(s.Self().act->dir, 6);
         }},
        {"end of script", {1}, 1, 0, nullptr, [](ScriptScene& s) { EXPECT_EQ(s.Self().pathNumber, 0); }},
        {"all of an empty list jumps", Words({{15, 0xFFFF}, J(5), {46, 46}}), 1, 5, nullptr, nullptr},
        {"any of an empty list never jumps", Words({{16, 0xFFFF}, J(5), {46, 46}}), 1, 4, nullptr, nullptr},
        {"all listed flags set", Words({{15, 100, 101, 0xFFFF}, J(7), {46, 46}}), 1, 7,
         [](ScriptScene&) { SetFlag(100), SetFlag(101); }, nullptr},
        {"not all listed flags set", Words({{15, 100, 101, 0xFFFF}, J(7), {46, 46}}), 1, 6,
         [](ScriptScene&) { SetFlag(101); }, nullptr},
        {"any listed flag set", Words({{16, 100, 101, 0xFFFF}, J(7), {46, 46}}), 1, 7,
         [](ScriptScene&) { SetFlag(101); }, nullptr},
        {"flag set jumps", Words({{13, 300}, J(5), {46, 46}}), 1, 5, [](ScriptScene&) { SetFlag(300); }, nullptr},
        {"flag clear jumps", Words({{14, 300}, J(5), {46, 46}}), 1, 5, nullptr, nullptr},
        {"set and clear flags",
         {17, 200, 18, 201, 46},
         1,
         4,
         [](ScriptScene&) { SetFlag(201); },
         [](ScriptScene&) {
             EXPECT_TRUE(CheckFlag(200));
             EXPECT_FALSE(CheckFlag(201));
         }},
        {"flag numbers past the table are ignored", {17, 40000, 46}, 1, 2, nullptr, nullptr},
        {"add saturates at 1000",
         {19, 5, 990, 20, 5, 20, 46},
         1,
         6,
         nullptr,
         [](ScriptScene&) { EXPECT_EQ(TalkVars[5], 1000); }},
        {"subtract stops at 0",
         {19, 5, 3, 21, 5, 10, 46},
         1,
         6,
         nullptr,
         [](ScriptScene&) { EXPECT_EQ(TalkVars[5], 0); }},
        {"variables past 255 are left alone", {19, 300, 7, 46}, 1, 3, nullptr, nullptr},
        {"at least, unsigned", Words({{22, 6, 10}, J(6), {46, 46}}), 1, 6, [](ScriptScene&) { TalkVars[6] = -1; },
         nullptr},
        {"at most, unsigned", Words({{23, 6, 10}, J(6), {46, 46}}), 1, 5, [](ScriptScene&) { TalkVars[6] = -1; },
         nullptr},
        {"clock reached", Words({{10, 400}, J(5), {46, 46}}), 1, 5, [](ScriptScene&) { StoryClock = 500; }, nullptr},
        {"clock wait", {9, 600, 46}, 1, 0, [](ScriptScene&) { StoryClock = 500; }, nullptr},
        {"clock set above 1000 gives 0",
         {11, 1200, 46},
         1,
         2,
         [](ScriptScene&) { StoryClock = 5; },
         [](ScriptScene&) { EXPECT_EQ(StoryClock, 0); }},
        {"elapsed since the mark", Words({{26, 25, 10}, J(7), {46, 46}}), 1, 5, [](ScriptScene&) { StoryClock = 100; },
         [](ScriptScene&) { EXPECT_EQ(StoryClockMark, 100u); }},
        {"first word above 49 sends the role away",
         {60, 46},
         1,
         0,
         [](ScriptScene& s) { s.Self().respawnWait = 2; },
         [](ScriptScene& s) {
             // Every flag from 0x8000 up is gone. A respawnWait of 2 gives a counter of 0x80, and
             // the footprint is lifted so that the empty cell does not look occupied.
             EXPECT_EQ(s.Self().flags & ~0x7FFFu, 0u);
             EXPECT_EQ(s.Self().respawnCounter, 0x80);
             EXPECT_EQ(s.grid.At(5, 5) & CELL_ROLE, 0u);
         }},
        {"a word above 49 later starts over",
         {4, 2, 5, 99},
         4,
         2,
         nullptr,
         [](ScriptScene& s) { EXPECT_EQ(s.Self().wait, 1); }},
        {"random choice among none goes on", {38, 0, 46}, 1, 2, nullptr, nullptr},
        {"random choice jumps to a listed target", Words({{38, 1}, J(5), {46, 46}}), 1, 5, nullptr, nullptr},
        {"a loop without a yield stops at the budget", Words({{20, 7, 1, 12}, J(0)}), 1, 0, nullptr,
         [](ScriptScene&) { EXPECT_EQ(TalkVars[7], kPathOpsPerFrame / 2); }},
        {"a new path of its own runs at once",
         {24, kSelf, 2},
         1,
         2,
         nullptr,
         [](ScriptScene& s) {
             // Script 1 has no word after the operation. The same frame goes on in path 2, sets qq
             // to 9 and rests on word 2 of that path, so the expected position counts there.
             EXPECT_EQ(s.Self().pathNumber, 2);
             EXPECT_EQ(s.Self().act->qq, 9);
         }},
        {"a new path of another role",
         {24, kOther, 2, 46},
         1,
         3,
         nullptr,
         [](ScriptScene& s) { EXPECT_EQ(RoleSlots[s.other].pathNumber, 2); }},
        {"placed at a cell",
         {29, 8, 9, 46},
         1,
         3,
         nullptr,
         [](ScriptScene& s) {
             EXPECT_EQ(s.Self().x, 8 * 16);
             EXPECT_EQ(s.Self().y, 9 * 16);
             EXPECT_EQ(s.grid.At(5, 5) & CELL_ROLE, 0u);
             EXPECT_EQ(s.grid.At(8, 9) & CELL_ROLE, CELL_ROLE);
         }},
        {"moved by cells",
         {49, 0xFFFF, 2, 46},
         1,
         3,
         nullptr,
         [](ScriptScene& s) {
             // 0xFFFF is -1 as a signed word, so the offset (-1, 2) takes cell (5, 5) to (4, 7).
             EXPECT_EQ(s.Self().x, 4 * 16);
             EXPECT_EQ(s.Self().y, 7 * 16);
         }},
        {"floating text up to its end code",
         {34, 3, 'A' | 'B' << 8, '%' | 'Q' << 8, 46},
         1,
         4,
         nullptr,
         [](ScriptScene& s) {
             // Each word holds two characters, low byte first. The pair %Q ends the text and is
             // not stored, and the position moves past it to 4.
             ASSERT_NE(s.Self().text, nullptr);
             EXPECT_STREQ(s.Self().text, "AB");
             EXPECT_EQ(s.Self().textKind, 3);
         }},
        {"floating text without an end code waits",
         {34, 3, 'A' | 'B' << 8},
         1,
         0,
         nullptr,
         [](ScriptScene& s) { EXPECT_EQ(s.Self().text, nullptr); }},
        {"text freed",
         {34, 12, '%' | 'Q' << 8, 35, 46},
         2,
         4,
         nullptr,
         [](ScriptScene& s) {
             EXPECT_EQ(s.Self().text, nullptr);
             EXPECT_EQ(s.Self().textKind, 0);
         }},
        {"hide another role",
         {27, kOther, 46},
         1,
         2,
         nullptr,
         [](ScriptScene& s) {
             EXPECT_EQ(RoleSlots[s.other].flags & (ROLE_ACTIVE | ROLE_SOLID), 0u);
             EXPECT_EQ(s.grid.At(10, 10) & CELL_ROLE, 0u);
         }},
        {"hide a role off the map in its record",
         {27, 999, 28, 999, 27, 999, 46},
         1,
         6,
         [](ScriptScene&) { StoreLe16(RoleRecordAt(2) + ROLE_FLAGS, 0x8004); },
         [](ScriptScene&) { EXPECT_EQ(RoleRecordWord(RoleRecordAt(2), ROLE_FLAGS), 0x0004); }},
        {"walk beside a role facing south",
         {36, kOther, 1, 2, 46},
         1,
         4,
         nullptr,
         [](ScriptScene& s) {
             PathWalk* w = FindRoleWalk(s.self);
             ASSERT_NE(w, nullptr);
             // Facing south from (10, 10), two cells ahead is y = 12, and one cell to the role's
             // right is west, x = 9.
             EXPECT_EQ(w->targetX, 9 * 16);
             EXPECT_EQ(w->targetY, 12 * 16);
         }},
        {"walk to a role not on the map passes over it",
         {33, 1234, 46},
         1,
         2,
         nullptr,
         [](ScriptScene& s) { EXPECT_EQ(FindRoleWalk(s.self), nullptr); }},
        {"role not within 5 cells", Words({{37, kOther, 5}, J(6), {46, 46}}), 1, 5, nullptr, nullptr},
        {"role within 8 cells", Words({{37, kOther, 8}, J(6), {46, 46}}), 1, 6, nullptr, nullptr},
        {"role farther than 5 cells", Words({{45, kOther, 5}, J(6), {46, 46}}), 1, 6, nullptr, nullptr},
        {"role values set and added",
         {39, kSelf, 2, 7, 40, kSelf, 2, 5, 46},
         1,
         8,
         nullptr,
         [](ScriptScene&) { EXPECT_EQ(RoleRecordValue(RoleRecordAt(0), 2), 12); }},
        {"role value at least", Words({{41, kSelf, 1, 3}, J(7), {46, 46}}), 1, 7, nullptr, nullptr},
        {"role value equal", Words({{43, kSelf, 1, 4}, J(7), {46, 46}}), 1, 6, nullptr, nullptr},
        {"switch on a role value",
         Words({{44, kSelf, 1}, J(11), J(12), J(13), J(14), {0xFF00, 0xFF00}, {46, 46, 46, 46}}), 1, 14, nullptr,
         nullptr},
        {"switch past its targets goes on after the list",
         Words({{44, kSelf, 1}, J(9), {0xFF00, 0xFF00}, {46, 46, 46}}), 1, 7, nullptr, nullptr},
        {"overlay icon and none",
         {47, 4, 48, 46},
         1,
         2,
         nullptr,
         [](ScriptScene& s) { EXPECT_EQ(s.Self().overlayAct, &AttachedActs[4]); }},
        {"a jump out of the script waits", {12, 0, 0}, 2, 0, nullptr, nullptr},
    };
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptScene scene;
        PathFile file({{1, c.script}, {2, {2, 9, 46}}});
        if (c.setup) c.setup(scene);
        for (int f = 0; f < c.frames; ++f) RunPathScript(scene.self);
        EXPECT_EQ(scene.Self().pathPosition, c.position);
        if (c.check) c.check(scene);
    }
}

TEST(PathScript, OperandsPastTheEndOfTheFileWait)
{
    // The script is the file's last: its operation's operands are missing.
    for (const std::vector<uint16_t>& script :
         {std::vector<uint16_t>{13, 5}, std::vector<uint16_t>{15, 4, 5}, std::vector<uint16_t>{44, kSelf, 1, 0}}) {
        // {13, 5} lacks its jump target, {15, 4, 5} the 0xFFFF that closes the list, and {44,
        // kSelf, 1, 0} half of its first target.
        ScriptScene scene;
        PathFile file({{1, script}});
        for (int f = 0; f < 3; ++f) RunPathScript(scene.self);
        // The operation is not passed over, and the role is not sent away as it is for a first
        // word above 49.
        EXPECT_EQ(scene.Self().pathPosition, 0u);
        EXPECT_EQ(scene.Self().flags & ROLE_ACTIVE, ROLE_ACTIVE);
    }
}

TEST(PathScript, WalkToACellAndGoOnWhenItEnds)
{
    ScriptScene scene;
    // Operation 7 plans the walk to cell (10, 5), and 8 at word 3 holds the script until the walk
    // is over, so reaching word 4 means arrival.
    PathFile file({{1, {7, 10, 5, 8, 46}}});
    int frames = 0;
    // The cap of 200 keeps a walk that never arrives from hanging the test.
    while (scene.Self().pathPosition != 4 && frames < 200) {
        RunPathScript(scene.self);
        PathMove();
        ++frames;
    }
    EXPECT_EQ(scene.Self().pathPosition, 4u);
    EXPECT_EQ(scene.Self().x, 10 * 16);
    EXPECT_EQ(scene.Self().y, 5 * 16);
    EXPECT_EQ(scene.grid.At(5, 5) & CELL_ROLE, 0u);
    EXPECT_EQ(scene.grid.At(10, 5) & CELL_ROLE, CELL_ROLE);
    EXPECT_EQ(FindRoleWalk(scene.self), nullptr);   // the walk record is free again
    EXPECT_LT(frames, 20);                          // 80 pixels at 8 a frame, and the decisions
}

TEST(PathScript, BlockedStepsWaitThenOnlyWallsCount)
{
    ScriptScene scene;
    PathFile file({{1, {7, 10, 5, 8, 46}}});
    // A solid role across the way after the route was planned.
    RunPathScript(scene.self);
    int blocker = scene.grid.Place(90, 6, 5, 1, 1, ROLE_ACTIVE | ROLE_SOLID);
    (void)blocker;
    PathWalk* w = FindRoleWalk(scene.self);
    ASSERT_NE(w, nullptr);
    // Planning may already have touched the record. Zeroing the count and setting 0x8000, the mark
    // of a step not yet decided, starts the loop at the first step with no refusals.
    w->blocked = 0;
    w->step = 0x8000;
    for (int i = 0; i < 9; ++i) {
        // The return value is 1 for a refused step and an accepted one alike, so the 0x8000 bit
        // tells them apart. Nine calls leave it set and the tenth clears it.
        EXPECT_EQ(DecidePathStep(scene.self), 1);
        EXPECT_TRUE(w->step & 0x8000) << i;
    }
    // After eight refusals the walker takes only walls as blocking.
    EXPECT_EQ(DecidePathStep(scene.self), 1);
    EXPECT_FALSE(w->step & 0x8000);
    EXPECT_EQ(w->dx, 4);
}

TEST(PathScript, WanderingStaysInsideTheWalls)
{
    Grid g(8, 8);
    // Walls close the border and leave cells 1 to 6 each way, hence the bounds of 16 and 6 * 16 =
    // 96 below.
    for (int i = 0; i < 8; ++i) g.Wall(i, 0), g.Wall(i, 7), g.Wall(0, i), g.Wall(7, i);
    RoleTableFixture records;
    // There is no ScriptScene here, so the test clears the shared walk records itself, before and
    // after.
    ClearAllWalks();
    g.Place(1, 1, 1);
    int role = g.Place(70, 3, 3, 1, 1, ROLE_ACTIVE);
    RoleSlots[role].pathNumber = 1;
    PathFile file({{1, std::vector<uint16_t>{30}}});
    // A fixed seed gives the same wandering on every run.
    SeedRandom(5);
    int moved = 0;
    for (int f = 0; f < 2000; ++f) {
        RunPathScript(role);
        PathMove();
        const RoleSlot& s = RoleSlots[role];
        ASSERT_GE(s.x, 16);
        ASSERT_GE(s.y, 16);
        ASSERT_LE(s.x, 6 * 16);
        ASSERT_LE(s.y, 6 * 16);
        // A role that never left (3, 3) would pass the bounds checks as well, so frames spent away
        // from it are counted.
        if (s.x != 3 * 16 || s.y != 3 * 16) ++moved;
    }
    EXPECT_GT(moved, 0);
    EXPECT_EQ(RoleSlots[role].pathPosition, 0u);   // wandering never moves on
    ClearAllWalks();
}
