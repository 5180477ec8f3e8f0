// The save, load and title pages by scripted key presses through the engine
// frame: slot navigation, the cards, the overwrite question and the title's
// entries.
#include "../menu/menu_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "graphics/myact.h"
#include "menu/GeSaveLoad.h"
#include "menu/GeSlotPages.h"
#include "menu/MenuPages.h"
#include "menu/SaveFile.h"
#include "shell/main.h"

namespace menutest {
namespace {

// Checks the slot and title pages against real files in a Save folder. The page tests open the
// menu with -7 (options) or -9 (title), send keys, then read the page and cursor globals, the
// page's objects by id and the bytes of the slot files. Slot files made by hand are written before
// the menu opens. Card objects are numbered by row, from 500 for row 0 and 510 for row 1, so the
// slot behind an id depends on the first card shown.
constexpr int kHome = 0xC7, kEnd = 0xCF, kPageUp = 0xC9, kPageDown = 0xD1;

class SlotPages : public Menu {
protected:
    void SetUp() override
    {
        Menu::SetUp();
        // The folder has to exist before a slot is written: an ofstream creates files but not
        // folders.
        std::filesystem::create_directories(dir + "Save");
        // The overwrite question waits a few frames, then finishes.
        geengine::ResetEngineState();
        // The question's wait is given as 6, which Frames(10) in the tests outlasts.
        WriteStandardScripts(
            {geengine::Script(7799).Cmd(0x2051, 0, {1000}), geengine::Script(kOverwriteScript).Cmd(0x2051, 0, {6})});
        Start();
    }
    std::string Path(int slot) const { return dir + "Save/" + std::to_string(slot) + ".sav"; }
    std::vector<uint8_t> Bytes(int slot) const
    {
        // A file that can't be opened gives an empty vector, so an empty result stands for an
        // unused slot.
        std::ifstream in(Path(slot), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // A slot file holding only the length word and a block.
    void WriteCard(int slot, const std::vector<uint8_t>& block)
    {
        // The block starts at byte 4, behind the little-endian length, which is why the tests add
        // 4 to Bytes() before reading a word.
        std::vector<uint8_t> f(4, 0);
        StoreLe32(f.data(), 27220);
        f.insert(f.end(), block.begin(), block.end());
        std::ofstream(Path(slot), std::ios::binary).write(reinterpret_cast<const char*>(f.data()), (long)f.size());
    }
    void WriteForeign(int slot)
    {
        // Zeros behind a twelve-character text, with no length word in front, so the load page
        // must tell it from a file made by WriteCard.
        std::vector<char> f(38444 + 100, 0);
        std::memcpy(f.data(), "202612261905", 12);
        std::ofstream(Path(slot), std::ios::binary).write(f.data(), (long)f.size());
    }
    void Frames(int n)
    {
        // No key is fed here, so frames pass for a waiting script without changing the choice.
        for (int i = 0; i < n; ++i) lastResult = UpdateEngine();
    }
    static int PortraitFrame(int id)
    {
        GeObject* o = FindGeObject(0, id);
        // With -1 a missing portrait fails the comparison instead of reading through a null
        // pointer. The cast holds only for objects whose resource is an ActRecord.
        if (!o || !o->sprites[0] || !o->sprites[0]->resource) return -1;
        return static_cast<ActRecord*>(o->sprites[0]->resource)->qq;
    }
};

TEST_F(SlotPages, LoadPageNavigation)
{
    std::vector<uint8_t> block(kSaveSlotBlockSize, 0);
    // These are the only two files, so Home must find slot 3 and End slot 40.
    WriteCard(3, block);
    WriteForeign(40);
    Party({2000});
    Open(-7);
    Press(kDown);
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, PAGE_LOAD);
    struct Step {
        int key, cursor;
        const char* firstCard;   // slot number shown on row 0
    };
    // The first card is the cursor rounded down to a multiple of five: 8 puts slot 5 on row 0. Up
    // at 0 stays there, and PageUp from 3 stops at 0 instead of reaching -2.
    const Step steps[] = {
        {kUp, 0, "0"}, {kDown, 1, "0"},  {kDown, 2, "0"}, {kDown, 3, "0"},     {kDown, 4, "0"},   {kDown, 5, "5"},
        {kUp, 4, "0"}, {kEnd, 40, "40"}, {kHome, 3, "0"}, {kPageDown, 8, "5"}, {kPageUp, 3, "0"}, {kPageUp, 0, "0"},
    };
    int row = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(row++);
        Press(s.key);
        EXPECT_EQ(MainMenuPage, PAGE_LOAD);
        EXPECT_EQ(MainMenuVars[MMV_CURSOR], s.cursor);
        EXPECT_STREQ(LabelText(560), s.firstCard);
        for (int j = 0; j < 5; ++j) EXPECT_EQ(Hidden(570 + j), j == s.cursor % 5) << "shade " << j;
    }
    // From 0, nineteen presses reach 95 and the twentieth stops at 99, not 100. That page starts
    // at 95, so row 4 shows 99.
    for (int i = 0; i < 20; ++i) Press(kPageDown);
    ASSERT_EQ(MainMenuVars[MMV_CURSOR], 99);
    Press(kDown);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR], 99);
    EXPECT_STREQ(LabelText(564), "99");

    // Slot 40 holds a save of the map screen: its card says so and it does not load.
    Press(kEnd);
    EXPECT_TRUE(Hidden(500));
    EXPECT_FALSE(Hidden(501));
    EXPECT_STRNE(LabelText(502), "");
    // The page keys then go from 3 to 8 and back to 3, so the first page's cards are shown again
    // and object 530 belongs to slot 3.
    MainMenuVars[MMV_CURSOR] = 3;
    Press(kPageDown);
    Press(kPageUp);
    EXPECT_FALSE(Hidden(530));   // slot 3 holds a block
}

TEST_F(SlotPages, CardsShowTheBlock)
{
    std::vector<uint8_t> block(kSaveSlotBlockSize, 0);
    SetBlockWord(block.data(), SLOT_MONEY, 4242);
    const int32_t party[4] = {2009, 1230, 2001, 2003};
    for (int i = 0; i < 4; ++i) SetBlockWord(block.data(), SLOT_PARTY + 4 * i, party[i]);
    SetBlockWord(block.data(), SLOT_HERO_2001_FORM, 2);
    // Hero 2002's record is the first with HP: its level is shown.
    SetCharacterWord(SlotCharacterRecord(block.data(), 2), 6, 50);
    // Hero 2002 is not in this party, so a 17 on the card proves that the level comes from the
    // character records and not from the members.
    SetCharacterWord(SlotCharacterRecord(block.data(), 2), 1, 17);
    // The sizes count the closing zero: "9:5" takes 4 bytes, "Harbour" 8.
    std::memcpy(block.data() + SLOT_TIME, "9:5", 4);
    std::memcpy(block.data() + SLOT_MAP_NAME, "Harbour", 8);
    WriteCard(1, block);
    const int32_t four[4] = {2000, 2001, 2002, 2003};
    for (int i = 0; i < 4; ++i) SetBlockWord(block.data(), SLOT_PARTY + 4 * i, four[i]);
    // Slot 2 reuses the block, so the form must go back to 0 for 2001 to show portrait 31 instead
    // of 36.
    SetBlockWord(block.data(), SLOT_HERO_2001_FORM, 0);
    WriteCard(2, block);

    Party({2000});
    Open(-7);
    Press(kDown);
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, PAGE_LOAD);
    EXPECT_FALSE(Hidden(510));
    EXPECT_TRUE(Hidden(511));
    EXPECT_STREQ(LabelText(512), "Harbour");
    // The name is centred on 318 by moving left 4 pixels per letter: 318 - 28 = 290.
    EXPECT_EQ(FindGeObject(0, 512)->x, 318 - 4 * 7);
    EXPECT_STREQ(LabelText(513), "17");
    EXPECT_STREQ(LabelText(514), "4242");
    EXPECT_STREQ(LabelText(515), "9:5");
    EXPECT_EQ(PortraitFrame(516), 30);   // 2009 shows as 2000
    EXPECT_EQ(PortraitFrame(517), 36);   // 2001 in its second form; the monster is skipped
    EXPECT_EQ(PortraitFrame(518), 33);
    // Portraits stand 46 pixels apart. 2001 is third in the party but takes the second place, as
    // the monster leaves no gap.
    EXPECT_EQ(FindGeObject(0, 517)->x, 364 + 46);
    // Four heroes: three portraits.
    EXPECT_EQ(PortraitFrame(526), 30);
    EXPECT_EQ(PortraitFrame(527), 31);
    EXPECT_EQ(PortraitFrame(528), 32);
    // An empty slot.
    EXPECT_TRUE(Hidden(500));
    EXPECT_FALSE(Hidden(501));
    EXPECT_STREQ(LabelText(560), "0");
    EXPECT_EQ(FindGeObject(0, 560)->x, 598);
}

TEST_F(SlotPages, OverwriteOnlyOnYes)
{
    Party({2000});
    PartyMoney = 10;
    Open(-7);
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, PAGE_SAVE);
    // On this page CURSOR2 holds the stage: 1 while choosing a slot, 3 with the question on no, 2
    // with it on yes.
    EXPECT_EQ(MainMenuVars[MMV_CURSOR2], 1);

    // An empty slot is written at once and the menu goes back to the options.
    Press(kConfirm);
    ASSERT_FALSE(Bytes(0).empty());
    EXPECT_EQ(MainMenuPage, PAGE_OPTIONS);
    EXPECT_EQ(BlockWord(Bytes(0).data() + 4, SLOT_MONEY), 10);

    // A used slot asks; no keeps the file.
    PartyMoney = 20;
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, PAGE_SAVE);
    Press(kConfirm);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR2], 3);
    EXPECT_FALSE(Hidden(1118));
    EXPECT_TRUE(Hidden(1117));
    EXPECT_EQ(FindGeObject(0, 1120)->x, 386);
    // No key confirms the answer: whichever is lit when the script's wait runs out counts.
    Frames(10);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR2], 1);   // back to choosing
    EXPECT_EQ(BlockWord(Bytes(0).data() + 4, SLOT_MONEY), 10);
    EXPECT_EQ(MainMenuPage, PAGE_SAVE);

    // Yes writes it.
    Press(kConfirm);
    ASSERT_EQ(MainMenuVars[MMV_CURSOR2], 3);
    Press(kLeft);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR2], 2);
    EXPECT_FALSE(Hidden(1117));
    EXPECT_FALSE(Hidden(1120));
    EXPECT_TRUE(Hidden(1118));
    Frames(10);
    EXPECT_EQ(BlockWord(Bytes(0).data() + 4, SLOT_MONEY), 20);
    EXPECT_EQ(MainMenuPage, PAGE_OPTIONS);
}

TEST_F(SlotPages, AFailedSaveSaysSoAndKeepsTheOldFile)
{
    Party({2000});
    PartyMoney = 10;
    Open(-7);
    Press(kConfirm);
    Press(kConfirm);
    const std::vector<uint8_t> old = Bytes(0);
    ASSERT_FALSE(old.empty());
    // Chunk 0 goes through and chunk 1 fails, so the save breaks off after it has begun, when a
    // half-written file could replace the old one.
    SetSaveWriteHook([](int chunk) { return chunk == 1 ? (int)SAVE_STEP_FAIL : (int)SAVE_STEP_GO; });
    std::vector<std::string> boxes;
    // The lambda captures nothing, so it can serve as a plain function pointer; it reaches the
    // local list through this static, set anew on each run.
    static std::vector<std::string>* seen;
    seen = &boxes;
    SetMessageBoxHook([](const char* text, const char*, UINT) {
        seen->push_back(text ? text : "");
        return IDOK;
    });
    PartyMoney = 20;
    Press(kConfirm);
    ASSERT_EQ(MainMenuPage, PAGE_SAVE);
    Press(kConfirm);
    Press(kLeft);
    Frames(10);
    SetSaveWriteHook(nullptr);
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(Bytes(0), old);
    int failures = 0;
    // Other boxes may appear too; exactly one must hold the failure text.
    for (const std::string& b : boxes) failures += b.find("存檔失敗") != std::string::npos;
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(MainMenuVars[MMV_SAVED], 0);
    EXPECT_EQ(MainMenuPage, PAGE_SAVE);
}

TEST_F(SlotPages, TitleEntries)
{
    WriteCard(7, std::vector<uint8_t>(kSaveSlotBlockSize, 0));
    Party({2000});
    Open(-9);
    ASSERT_EQ(MainMenuPage, PAGE_TITLE);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR], 1);   // a save exists: the cursor starts on load
    Press(kConfirm);
    EXPECT_EQ(MainMenuPage, PAGE_LOAD);
    // The load page starts at slot 0, not at the used slot 7. Cancel brings the title cursor back
    // to 1, so one Down reaches 2.
    EXPECT_EQ(MainMenuVars[MMV_CURSOR], 0);
    Press(kCancel);
    ASSERT_EQ(MainMenuPage, PAGE_TITLE);

    Press(kDown);
    ASSERT_EQ(MainMenuVars[MMV_CURSOR], 2);
    Press(kConfirm);   // the question opens with no lit
    EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], 1);
    EXPECT_EQ(MainMenuVars[MMV_CURSOR2], 1);
    EXPECT_FALSE(Hidden(1118));
    Press(kConfirm);   // no closes it
    EXPECT_EQ(MainMenuVars[MMV_SUBSTATE], 0);
    EXPECT_EQ(QuitFromTitle, 0);
    Press(kConfirm);
    Press(kLeft);
    // Here yes is 0 and no is 1, unlike 2 and 3 on the save page.
    EXPECT_EQ(MainMenuVars[MMV_CURSOR2], 0);
    // The key is fed by hand around a single update, so the checks see the state right after the
    // frame that took it.
    InputFeedKey(kConfirm, true);
    UpdateEngine();
    InputFeedKey(kConfirm, false);
    EXPECT_EQ(QuitFromTitle, 1);
    EXPECT_FALSE(GameFlags.Test(0));
    // The flag is global and would carry over into later tests.
    QuitFromTitle = 0;
}

TEST_F(SlotPages, TitleNewGameEndsTheScene)
{
    Party({2000});
    Open(-9);
    ASSERT_EQ(MainMenuVars[MMV_CURSOR], 0);   // no save: new game
    // The handler is called directly, with no engine frame after it, so the checks see what the
    // call itself sets.
    TitlePageConfirm();
    EXPECT_TRUE(GameFlags.Test(2));
    EXPECT_EQ(MainMenuPage, PAGE_TOP);
    EXPECT_EQ(MainMenuVars[MMV_REQUESTED], PAGE_TOP);
}

TEST_F(SlotPages, AnySaveLooksWithoutCreating)
{
    EXPECT_EQ(AnySaveExists(), 0);
    EXPECT_EQ(AnySlotFileExists(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir + "Save"));
    // Slot 99 has to come first: with 98 present, AnySaveExists would give 1 whatever it made of
    // 99.
    WriteCard(99, std::vector<uint8_t>(kSaveSlotBlockSize, 0));
    EXPECT_EQ(AnySlotFileExists(), 1);
    EXPECT_EQ(AnySaveExists(), 0);   // the map screen's slots end at 98
    WriteCard(98, std::vector<uint8_t>(kSaveSlotBlockSize, 0));
    EXPECT_EQ(AnySaveExists(), 1);
}

}   // namespace
}   // namespace menutest
