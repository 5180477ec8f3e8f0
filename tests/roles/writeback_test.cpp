// Roles written back into their records and read out again, record changes
// by GUID, and roles sent away coming back after their respawn wait.
#include "roles.h"

namespace {

// A database block of 26 section offsets with only section 8 (respawn
// positions): map 3 has the one cell (12, 13).
struct RespawnBlock {
    std::vector<uint8_t> bytes;
    uint8_t* savedBlock = RoleDataBlock;
    uint32_t savedSize = RoleDataSize;
    RespawnBlock() : bytes(104, 0)
    {
        StoreLe32(&bytes[4 * 8], 104);
        for (uint16_t w :
             {(uint16_t)3, (uint16_t)12, (uint16_t)13, (uint16_t)0xFFFF, (uint16_t)0xFFFF, (uint16_t)0xFFFF}) {
            bytes.push_back((uint8_t)w);
            bytes.push_back((uint8_t)(w >> 8));
        }
        RoleDataBlock = bytes.data();
        RoleDataSize = (uint32_t)bytes.size();
    }
    ~RespawnBlock()
    {
        RoleDataBlock = savedBlock;
        RoleDataSize = savedSize;
    }
};

}   // namespace

TEST(WriteBack, RolesRoundTripThroughTheirRecords)
{
    Grid g(30, 30);
    RoleTableFixture records;
    ClearAllWalks();
    PathFile file({{1, {7, 10, 5, 8, 46}}});
    CurrentMap = 7;
    for (uint16_t guid : {1, 70, 71, 72, 73}) records.Add(4, guid);
    g.Place(1, 1, 1);
    int waiting = g.Place(70, 5, 5, 1, 1, ROLE_ACTIVE);
    int plain = g.Place(71, 3, 4, 1, 1, ROLE_ACTIVE | ROLE_IDLE_ANIM);
    int follower = g.Place(72, 8, 8, 1, 1, ROLE_ACTIVE | ROLE_FOLLOWER);
    int kept = g.Place(73, 9, 9, 1, 1, ROLE_ACTIVE | ROLE_NO_WRITE_BACK);
    int object = g.Place(0xFFFF, 2, 2);
    (void)kept;
    (void)object;
    RoleSlots[waiting].pathNumber = 1;
    RunPathScript(waiting);   // the walk starts and op 8 waits for it
    RunPathScript(waiting);
    ASSERT_EQ(RoleSlots[waiting].pathPosition, 3u);
    PathMove();   // now between cells
    ASSERT_NE(RoleSlots[waiting].x & 15, 0);
    RoleSlot& p = RoleSlots[plain];
    p.act->act = 2;
    p.act->qq = 8;
    p.act->dir = 5;
    p.talkNumber = 9;
    p.respawnCounter = 0x83;
    RoleSlots[follower].talkNumber = 4;

    WriteBackRoles(20, 21);

    const uint8_t* w = RoleRecordAt(1);
    EXPECT_EQ(RoleRecordWord(w, ROLE_CELL_X), 10);   // at its walk's end
    EXPECT_EQ(RoleRecordWord(w, ROLE_CELL_Y), 5);
    EXPECT_EQ(RoleRecordWord(w, ROLE_PATH), 1);
    EXPECT_EQ(RoleRecordWord(w, ROLE_PATH_POS), 4);   // past op 8
    const uint8_t* r = RoleRecordAt(2);
    EXPECT_EQ(RoleRecordWord(r, ROLE_ACT), 2);
    EXPECT_EQ(RoleRecordWord(r, ROLE_QQ), 8);
    EXPECT_EQ(RoleRecordWord(r, ROLE_DIR), 5);
    EXPECT_EQ(RoleRecordWord(r, ROLE_CELL_X), 3);
    EXPECT_EQ(RoleRecordWord(r, ROLE_CELL_Y), 4);
    EXPECT_EQ(RoleRecordWord(r, ROLE_TALK), 9);
    EXPECT_EQ(RoleRecordWord(r, ROLE_FLAGS), ROLE_ACTIVE | ROLE_IDLE_ANIM);
    EXPECT_EQ(RoleRecordRespawnCounter(r), 0x83);
    EXPECT_EQ(RoleRecordWord(r, ROLE_MAP), 4);   // a role stays on its map
    const uint8_t* f = RoleRecordAt(3);
    EXPECT_EQ(RoleRecordWord(f, ROLE_MAP), 7);   // followers go with the hero
    EXPECT_EQ(RoleRecordWord(f, ROLE_CELL_X), 20);
    EXPECT_EQ(RoleRecordWord(f, ROLE_CELL_Y), 21);
    EXPECT_EQ(RoleRecordWord(f, ROLE_TALK), 4);
    EXPECT_EQ(RoleRecordWord(f, ROLE_FLAGS), ROLE_ACTIVE | ROLE_FOLLOWER);
    EXPECT_EQ(RoleRecordWord(RoleRecordAt(4), ROLE_CELL_X), 0);   // not written back
    EXPECT_EQ(RoleRecordWord(RoleRecordAt(0), ROLE_CELL_X), 0);   // the hero neither

    // And back into a slot.
    ActRecord act{};
    RoleSlot back{};
    back.act = &act;
    EXPECT_EQ(LoadRoleFromRecord(&back, 71), 4);
    EXPECT_EQ(back.x, 3 * 16);
    EXPECT_EQ(back.y, 4 * 16);
    EXPECT_EQ(act.act, 2u);
    EXPECT_EQ(act.qq, 8);
    EXPECT_EQ(act.dir, 5);
    EXPECT_EQ(back.talkNumber, 9);
    EXPECT_EQ(back.flags, ROLE_ACTIVE | ROLE_IDLE_ANIM);
    EXPECT_EQ(LoadRoleFromRecord(&back, 555), -1);
    ClearAllWalks();
}

TEST(WriteBack, RoleWithoutARecordWarnsAndTheRestGoOn)
{
    Grid g(10, 10);
    RoleTableFixture records;
    records.Add(1, 70);
    g.Place(1, 1, 1);
    g.Place(66, 2, 2);
    g.Place(70, 4, 4);
    WriteBackRoles(0, 0);
    ASSERT_EQ(MapBoxes().size(), 1u);
    EXPECT_EQ(MapBoxes()[0].caption, "!!! 警告 !!!");
    EXPECT_NE(MapBoxes()[0].text.find("66"), std::string::npos);
    EXPECT_EQ(RoleRecordWord(RoleRecordAt(0), ROLE_CELL_X), 4);
}

TEST(WriteBack, RecordChangesKeepWhatTheyAreNotGiven)
{
    RoleTableFixture records;
    uint8_t* rec = records.Add(2, 70);
    StoreLe16(rec + ROLE_ACT, 5);
    StoreLe16(rec + ROLE_PATH_POS, 9);
    StoreLe16(rec + ROLE_FLAGS, 0x8013);
    SetRoleRecordValue(rec, 1, 4);
    SetRoleRecordValue(rec, 2, 6);
    EXPECT_EQ(
        UpdateRoleRecord(70, kKeepField, 3, -1, 11, kKeepField, kKeepField, 0, 0x0100, 0xFFF0, kKeepField, kKeepValues),
        1);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_ACT), 5);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_QQ), 3);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_CELL_X), 11);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_PATH), 0);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_PATH_POS), 0);     // a path restarts its script
    EXPECT_EQ(RoleRecordWord(rec, ROLE_FLAGS), 0x8110);   // and first, then or
    EXPECT_EQ(RoleRecordWord(rec, ROLE_MAP), 2);
    EXPECT_EQ(RoleRecordValue(rec, 1), 4);
    EXPECT_EQ(UpdateRoleRecord(70, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, 0x0201), 1);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_MAP), 9);
    EXPECT_EQ(RoleRecordValue(rec, 1), 1);
    EXPECT_EQ(RoleRecordValue(rec, 2), 2);
    EXPECT_EQ(UpdateRoleRecord(71, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), 0);
}

TEST(Respawn, CaughtRoleComesBackAfterItsWaitAtARespawnCell)
{
    Grid g(30, 30);
    RoleTableFixture records;
    RespawnBlock block;
    records.Add(3, 70);
    records.Add(3, 71);
    uint8_t* rec = RoleRecordAt(0);
    uint8_t* never = RoleRecordAt(1);
    SetRoleRecordRespawnWait(rec, 2);
    SetRoleRecordRespawnWait(never, 0);
    g.Place(1, 1, 1);
    int role = g.Place(70, 5, 6, 1, 1, ROLE_ACTIVE | ROLE_SOLID);
    int other = g.Place(71, 7, 6, 1, 1, ROLE_ACTIVE);
    // Both are sent away on this map (a path word above 49 does it).
    for (int slot : {role, other}) {
        ClearFootprint(slot);
        RoleSlots[slot].flags &= 0x7FFF;
        RoleSlots[slot].respawnCounter = 0x80;
    }
    RoleSlots[role].respawnWait = 2;
    CurrentMap = 3;
    // Leaving the map: written back, then the respawns of that entry.
    WriteBackRoles(1, 1);
    EXPECT_EQ(RoleRecordRespawnCounter(rec), 0x80);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_FLAGS) & ROLE_ACTIVE, 0);
    UpdateRespawns();
    EXPECT_EQ(RoleRecordRespawnCounter(rec), 0x81);   // still away
    EXPECT_EQ(RoleRecordWord(rec, ROLE_CELL_X), 5);
    EXPECT_EQ(RoleRecordRespawnCounter(never), 0);                   // loses the away bit ...
    EXPECT_EQ(RoleRecordWord(never, ROLE_FLAGS) & ROLE_ACTIVE, 0);   // ... but nothing brings it back
    UpdateRespawns();                                                // the next map entry
    EXPECT_EQ(RoleRecordRespawnCounter(rec), 0);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_CELL_X), 12);
    EXPECT_EQ(RoleRecordWord(rec, ROLE_CELL_Y), 13);
    UpdateRespawns();
    EXPECT_EQ(RoleRecordRespawnCounter(rec), 0);
}
