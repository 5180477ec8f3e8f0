// The talk tests' fixture: a scratch install folder for "Talk%d.dat", the
// talk window, a small grid with the leader on it, recorded message boxes.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "datakit/bytes.h"
#include "datakit/talk.h"
#include "map/SaveDatas.h"
#include "map/fixture.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/Dialog.h"
#include "talk/talk.h"

using datakit::TalkScript;

// Runs the interpreter without the game around it. A test writes a talk file into the scratch
// folder, calls Request to fill the global TalkContext and then Frames to step it, and looks at
// variables, flags and recorded boxes. Interpreter state is global, so SetUp resets what it lists
// and TearDown releases it; a test that changes other globals has to put them back itself.
class TalkTest : public ::testing::Test {
protected:
    // Ends with a slash, so file names can be appended directly.
    std::string dir;
    std::unique_ptr<Grid> grid;
    // The leader's index into RoleSlots, not its guid, which is 1.
    int hero = 0;
    // Storage behind the global RoleTable pointer, so it has to live as long as that pointer is
    // set.
    std::vector<uint8_t> roleTable;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char tmpl[] = "/tmp/talktest-XXXXXX";
        const char* p = mkdtemp(tmpl);
        ASSERT_NE(p, nullptr);
        dir = std::string(p) + "/";
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
        TalkWindow = (uint8_t*)MEM_ALLOC_ZERO(kTalkWindowSize);
        grid = std::make_unique<Grid>(40, 30);
        hero = grid->Place(1, 2, 2);
        std::memset(TalkVars, 0, sizeof TalkVars);
        std::memset(StoryFlags, 0, sizeof StoryFlags);
        TalkState = 0;
        StoryClock = 0;
        StoryClockMark = 0;
        ChoiceNumber = 0;
        ChoiceZoneCount = 0;
        ResetNextBoxOptions();
        RoleTable = nullptr;
        RoleTableBytes = 0;
    }
    void TearDown() override
    {
        while (DialogBoxList.next) RemoveDialogBox(DialogBoxList.next);
        // Handle and file number are dropped together, before the folder is removed, so that the
        // next test starts with no file open.
        TalkHandle.Close();
        TalkFileNumber = 0;
        MEM_FREE(TalkWindow);
        TalkWindow = nullptr;
        RoleTable = nullptr;
        RoleTableBytes = 0;
        grid.reset();
        IdleTalk();
        InstallRoot[0] = 0;
        // The overload with an error code doesn't throw, so a failed cleanup can't break a test.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void WriteFile(int file, const std::map<int, TalkScript>& entries)
    {
        std::string error;
        std::vector<uint8_t> bytes = datakit::TalkFileBytes(entries, &error);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(error, "");
        WriteBytes(file, bytes);
    }
    // Takes the bytes unchecked, which is how damaged files get in.
    void WriteBytes(int file, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(datakit::WriteFile(dir + "Talk" + std::to_string(file) + ".dat", bytes));
    }
    // Entry 1 of Talk1.dat.
    void WriteScript(const TalkScript& s) { WriteFile(1, {{1, s}}); }

    void Request(uint16_t talk, uint16_t guid = TALK_NO_ROLE, int16_t x = 0, int16_t y = 0)
    {
        // Clears what an earlier talk left before the new request is filled in. Nothing runs until
        // Frames is called.
        IdleTalk();
        TalkContext.guid = guid;
        TalkContext.talkNumber = talk;
        TalkContext.scriptOffset = 0;
        TalkContext.pc = 0;
        TalkContext.flags = 0;
        TalkContext.x = x;
        TalkContext.y = y;
    }
    int Frames(int n)
    {
        // Only the last step's result is returned, so a 0 from an earlier frame is lost. Tests
        // that need it call TalkStep directly.
        int r = 1;
        for (int i = 0; i < n; ++i) r = TalkStep(&TalkContext);
        return r;
    }
    bool Running() const { return TalkContext.guid != TALK_NONE; }

    // Role records: {guid, value1, value2} each, the end mark after them.
    void Records(const std::vector<std::array<int, 3>>& recs)
    {
        // One record more than given, for the end mark.
        roleTable.assign((recs.size() + 1) * kRoleRecordSize, 0);
        for (size_t i = 0; i < recs.size(); ++i) {
            uint8_t* r = roleTable.data() + i * kRoleRecordSize;
            SetRoleRecordWord(r, ROLE_MAP, 1);
            SetRoleRecordWord(r, ROLE_GUID, (uint16_t)recs[i][0]);
            SetRoleRecordWord(r, ROLE_ACT, 7);
            SetRoleRecordValue(r, 1, (uint8_t)recs[i][1]);
            SetRoleRecordValue(r, 2, (uint8_t)recs[i][2]);
        }
        uint8_t* end = roleTable.data() + recs.size() * kRoleRecordSize;
        SetRoleRecordWord(end, ROLE_MAP, 0xFFFF);
        SetRoleRecordWord(end, ROLE_GUID, 0xFFFF);
        RoleTable = roleTable.data();
        // The byte count leaves out the end mark: two records allocate three but report the size
        // of two.
        RoleTableBytes = (uint32_t)(recs.size() * kRoleRecordSize);
    }

    // The boxes of the interpreter itself (not those of the box set-up and act steps).
    std::vector<MapBox> TalkBoxes() const
    {
        // rfind from position 0 matches only at the start of the caption.
        std::vector<MapBox> out;
        for (const MapBox& b : MapBoxes())
            if (b.caption.rfind("SetupDialog", 0) != 0 && b.caption.rfind("Act Err", 0) != 0) out.push_back(b);
        return out;
    }
    std::vector<MapBox> BoxesCaptioned(const std::string& caption) const
    {
        std::vector<MapBox> out;
        for (const MapBox& b : MapBoxes())
            if (b.caption == caption) out.push_back(b);
        return out;
    }
};
