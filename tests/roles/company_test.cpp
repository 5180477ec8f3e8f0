// The company trailing the hero, joining and leaving it, and roles put back
// onto the grid.
#include "roles.h"

namespace {

// Tests how roles join the company behind the hero, trail him, leave again and are put back onto
// the grid. CompanyScene resets the shared walk records, company list and trail and puts the hero
// in entry 0. Roles join through BeginScriptedWalk and leave through EndScriptedWalk, and a frame
// is UpdateRoles followed by CompanyMove. Results are read from global slots, cells and records,
// so each test builds its own scene.
struct CompanyScene {
    Grid grid;
    RoleTableFixture records;
    int hero;
    explicit CompanyScene(int w = 40, int h = 30) : grid(w, h)
    {
        ClearAllWalks();
        std::memset(StoryFlags, 0, sizeof StoryFlags);
        hero = grid.Place(1, 10, 10, 1, 1, ROLE_ACTIVE | ROLE_SOLID);
        // An entry of -1 is empty; the hero alone makes a count of 1.
        for (int& c : CompanyList) c = -1;
        CompanyList[0] = hero;
        CompanyCount = 1;
        // The view is 40 by 30 cells of 16 pixels, just the size of the default grid.
        ViewRect = {0, 0, 640, 480};
        HeroStill = 1;
        TrailFrom(10, 10);
    }
    ~CompanyScene()
    {
        ClearAllWalks();
        for (int& c : CompanyList) c = -1;
        CompanyCount = 0;
    }
    // The hero stands at (x, y) having walked east along the row.
    void TrailFrom(int x, int y)
    {
        // Entry t lies t cells west of the head: from x = 10, entry 2 is at cell 8. Only the trail
        // is written; the hero's slot stays where it was.
        for (int t = 0; t < kTrailLength; ++t) {
            HeroTrailX[t] = (x - t) * 16;
            HeroTrailY[t] = y * 16;
        }
    }
    int Follower(uint16_t guid, int x, int y)
    {
        int slot = grid.Place(guid, x, y, 1, 1, ROLE_ACTIVE | ROLE_SOLID);
        // Joining sets the follower bit in the role's record, so the record has to exist first.
        records.Add(1, guid);
        BeginScriptedWalk(slot);
        return slot;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            UpdateRoles();
            CompanyMove();
        }
    }
};

}   // namespace

TEST(Company, MembersTrailTheHeroTwoPositionsApart)
{
    CompanyScene scene;
    int a = scene.Follower(50, 3, 12);
    int b = scene.Follower(51, 2, 14);
    EXPECT_EQ(CompanyCount, 3);
    EXPECT_TRUE(RoleSlots[a].flags & ROLE_FOLLOWER);
    EXPECT_FALSE(RoleSlots[a].flags & ROLE_SOLID);
    scene.Frames(60);
    // The first member takes trail entry 2, cell 10 - 2 = 8, and the second entry 4, cell 6.
    EXPECT_EQ(RoleSlots[a].x, 8 * 16);
    EXPECT_EQ(RoleSlots[a].y, 10 * 16);
    EXPECT_EQ(RoleSlots[b].x, 6 * 16);
    EXPECT_EQ(RoleSlots[b].y, 10 * 16);
    EXPECT_EQ(scene.grid.At(8, 10) & CELL_ROLE, CELL_ROLE);
    EXPECT_EQ(scene.grid.At(3, 12) & CELL_ROLE, 0u);
    // Standing at the end of the route: it stands and faces as the hero does.
    EXPECT_EQ(RoleSlots[a].act->qq, 0);
    EXPECT_EQ(RoleSlots[a].act->dir, RoleSlots[scene.hero].act->dir);
    // The hero walks five cells on.
    scene.TrailFrom(15, 10);
    scene.Frames(40);
    EXPECT_EQ(RoleSlots[a].x, 13 * 16);
    EXPECT_EQ(RoleSlots[b].x, 11 * 16);
}

TEST(Company, MemberFarOffScreenCatchesUpToTheViewAtOnce)
{
    CompanyScene scene(200, 60);
    int a = scene.Follower(50, 150, 50);
    // One call, without CompanyMove, brings the role from pixel (2400, 800) to at most (720, 640).
    UpdateRoles();
    const RoleSlot& s = RoleSlots[a];
    EXPECT_LE((int)s.x, ViewRect.right + 80);
    EXPECT_LE((int)s.y, ViewRect.bottom + 160);
    EXPECT_GT((int)s.x, ViewRect.right);   // it still walks the last stretch
    EXPECT_EQ(scene.grid.At(150, 50) & CELL_ROLE, 0u);
    int cx, cy;
    ASSERT_TRUE(SlotCell(s, &cx, &cy));
    EXPECT_EQ(cx, s.x >> 4);
    EXPECT_EQ(cy, s.y >> 4);
    EXPECT_EQ(scene.grid.At(cx, cy) & CELL_ROLE, CELL_ROLE);
}

TEST(Company, JoiningIsLimitedToEightAndLeavingMovesTheRestDown)
{
    CompanyScene scene;
    int slots[8];
    for (int i = 0; i < 8; ++i) slots[i] = scene.Follower((uint16_t)(50 + i), 2 + i, 20);
    // The hero counts as one of the eight, so guids 50 to 56 fill entries 1 to 7.
    EXPECT_EQ(CompanyCount, 8);   // the eighth follower found no room
    EXPECT_EQ(CompanyIndexOf(slots[7]), -1);
    BeginScriptedWalk(slots[0]);   // a member joins once
    EXPECT_EQ(CompanyCount, 8);
    StoreLe16(RoleRecordAt(1) + ROLE_FLAGS, 0x8080);
    // The slot takes path 6, talk 7, qq 8 and flags 0xC000. The record takes path and talk but
    // keeps its own flags less 0x80: 0x8080 becomes 0x8000.
    EndScriptedWalk(51, 6, 7, 2, 8, 3, 0xC000);
    EXPECT_EQ(CompanyCount, 7);
    EXPECT_EQ(CompanyList[1], slots[0]);
    // slots[2] moves from entry 3 to 2, and the last entry becomes empty.
    EXPECT_EQ(CompanyList[2], slots[2]);
    EXPECT_EQ(CompanyList[7], -1);
    const RoleSlot& left = RoleSlots[slots[1]];
    EXPECT_EQ(left.flags, 0xC000u);
    EXPECT_EQ(left.pathNumber, 6);
    EXPECT_EQ(left.talkNumber, 7);
    EXPECT_EQ(left.act->qq, 8);
    // No frame has run, so the role still stands at x = 2 + 1 = 3. It lost its solid flag on
    // joining and blocks the cell again now.
    EXPECT_EQ(scene.grid.At(3, 20) & CELL_SOLID, CELL_SOLID);
    const uint8_t* rec = RoleRecordAt(1);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_FLAGS), 0x8000);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_PATH), 6);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_TALK), 7);
    // A role not on the map only loses the company bit of its record.
    uint8_t* away = scene.records.Add(2, 99);
    StoreLe16(away + ROLE_FLAGS, 0x0081);
    EndScriptedWalk(99, 1, 1, 1, 1, 1, 0);
    EXPECT_EQ(RoleRecordWord(RoleRecordAt(8), ROLE_FLAGS), 0x0001);
}

TEST(Company, RolesBetweenCellsArePutBackOntoTheGrid)
{
    struct Case {
        const char* name;
        int x, y;      // pixels
        uint8_t dir;   // the walk's current step
        int wantX, wantY;
    };
    // The current step decides the way back: at x = 92 heading east the role came from 80, though
    // rounding would give 96. At (84, 90) the row does not fit an eastward step, so both are
    // rounded, to 80 and 96.
    const Case cases[] = {
        {"east, back to the cell it came from", 5 * 16 + 12, 80, 7, 80, 80},
        {"north-west, back", 5 * 16 - 4, 5 * 16 - 4, 4, 80, 80},
        {"east, off the grid vertically: rounded", 5 * 16 + 4, 5 * 16 + 10, 7, 80, 96},
        {"no step: rounded both ways", 5 * 16 + 9, 5 * 16 + 7, 255, 96, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompanyScene scene;
        int role = scene.grid.Place(60, 5, 5);
        scene.records.Add(1, 60);
        RoleSlots[role].pathNumber = 3;
        RoleSlots[role].x = (uint16_t)c.x;
        RoleSlots[role].y = (uint16_t)c.y;
        PathWalk& w = PathWalks[3];
        w.slot = (uint16_t)role;
        // The step indexes dirs, so dirs[2] is the direction under way.
        w.step = 2;
        w.kind = 1;
        w.dirs[2] = c.dir;
        BeginScriptedWalk(role);
        EXPECT_EQ(RoleSlots[role].x, c.wantX);
        EXPECT_EQ(RoleSlots[role].y, c.wantY);
        EXPECT_EQ(w.slot, 0xFFFF);
        EXPECT_EQ(RoleRecordWord(RoleRecordAt(0), ROLE_FLAGS) & ROLE_FOLLOWER, ROLE_FOLLOWER);
        EXPECT_EQ(CompanyIndexOf(role), 1);
    }
}

TEST(Company, TalkEndTurnsBackAndPutsAWalkerOnTheGrid)
{
    CompanyScene scene;
    int role = scene.grid.Place(60, 5, 5, 1, 1, ROLE_ACTIVE | ROLE_FACES_HERO | ROLE_IN_TALK | ROLE_TALK_WALK);
    ActRecord& a = *RoleSlots[role].act;
    a.qq = 0;
    a.dir = 3;
    a.savedQq = 8;
    // -1 means nothing was saved, so dir keeps its 3 while qq goes back to 8.
    a.savedDir = -1;
    // Half a cell into a step south, at 88, the role must return to 80, where the step began.
    RoleSlots[role].y = 5 * 16 + 8;
    PathWalk& w = PathWalks[0];
    w.slot = (uint16_t)role;
    w.step = 0;
    w.dirs[0] = 1;   // south
    Talkend(role);
    EXPECT_EQ(RoleSlots[role].y, 5 * 16);
    EXPECT_EQ(RoleSlots[role].flags & (ROLE_IN_TALK | ROLE_TALK_WALK), 0u);
    EXPECT_EQ(a.qq, 8);
    EXPECT_EQ(a.dir, 3);
    EXPECT_EQ(a.savedQq, -1);
    EXPECT_EQ(a.savedDir, -1);
    // Only a role in a talk is touched.
    a.savedQq = 4;
    // The first call cleared ROLE_IN_TALK, so the saved 4 is not copied into qq.
    Talkend(role);
    EXPECT_EQ(a.qq, 8);
}

TEST(UpdateRoles, EachRoleGetsTheTurnItsFlagsGive)
{
    struct Case {
        const char* name;
        uint32_t flags;
        uint16_t hold, path;
        bool scriptRuns, footprintSet;
    };
    const Case cases[] = {
        {"path script", ROLE_ACTIVE, 0, 1, true, false},
        {"in a talk: only the footprint", ROLE_ACTIVE | ROLE_IN_TALK, 0, 1, false, true},
        {"held: only the footprint", ROLE_ACTIVE, 1, 1, false, true},
        {"inactive: nothing", 0, 0, 1, false, false},
        {"idle animation sets the footprint", ROLE_ACTIVE | ROLE_IDLE_ANIM, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompanyScene scene;
        // Operation 19 writes 1 to TalkVars[9] and 46 ends the frame, so the variable shows
        // whether the script ran.
        PathFile file({{1, std::vector<uint16_t>{19, 9, 1, 46}}});
        TalkVars[9] = 0;
        int role = scene.grid.Place(60, 5, 5, 1, 1, c.flags);
        RoleSlots[role].act->act = 1;
        RoleSlots[role].hold = c.hold;
        RoleSlots[role].pathNumber = c.path;
        // Place has already marked the cell; wiping it makes a set bit proof that this call wrote
        // it.
        scene.grid.At(5, 5) = 0;   // the footprint as UpdateRoles leaves it
        UpdateRoles();
        EXPECT_EQ(TalkVars[9] == 1, c.scriptRuns);
        EXPECT_EQ((scene.grid.At(5, 5) & CELL_ROLE) != 0, c.footprintSet);
    }
}
