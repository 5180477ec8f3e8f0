// Damaged and foreign files in a slot: each is refused with the running game
// untouched, or loads as far as it goes.
#include "save_fixture.h"

#include <functional>

namespace savetest {
namespace {

// Start offsets of the eleven body sections of a GE file.
std::vector<size_t> Sections(const std::vector<uint8_t>& f)
{
    std::vector<size_t> s;
    // The body follows the length word and the block: 4 + 27220 = 27224.
    size_t at = 27224;
    // A packed section is a packed length, an unpacked length and the packed bytes, so the next
    // one starts 8 bytes plus the packed length on. The lengths come from the file, so this needs
    // an undamaged one.
    auto lzo = [&] {
        s.push_back(at);
        at += 8 + Le32At(f, at);
    };
    // In order: flags, role table, the 28 bytes of the hero, story state. These are s[0] to s[3]
    // in the rows below.
    lzo();
    lzo();
    s.push_back(at);
    at += 28;
    lzo();
    // Sections of fixed size: hero names, play seconds, position with alarm, story blocks.
    for (size_t n : {128u, 4u, 64u, 384u}) {
        s.push_back(at);
        at += n;
    }
    // The opaque section has one length word and no unpacked length, so its header is 4 bytes, not
    // 8.
    s.push_back(at);
    at += 4 + Le32At(f, at);
    s.push_back(at);
    at += 132;
    lzo();
    return s;
}

// REFUSED means a zero result, a reason and an unchanged game; LOADS means a result of 1 and then
// the row's own check.
enum Outcome { REFUSED, LOADS };

// The damage function gets a fresh copy of the good file and the section offsets measured before
// the damage.
struct Row {
    const char* name;
    Outcome outcome;
    std::function<void(std::vector<uint8_t>&, const std::vector<size_t>&)> damage;
    std::function<void()> check;   // for a file that loads
};

class Damaged : public SaveGame {
protected:
    std::vector<uint8_t> good;
    void SetUp() override
    {
        SaveGame::SetUp();
        MoveHero(12, 14);
        for (int i = 0; i < 256; ++i) TalkVars[i] = i;
        ShakeWords[0] = 5;
        NameTexts[0] = (uint8_t*)MEM_ALLOC_ZERO(52);
        std::memcpy(NameTexts[0], "saved", 6);
        // An item record, and a hero with a skill list.
        PackGameState();
        // The item is written straight into the packed block, after PackGameState has filled it
        // and before the file is made from it.
        SetSlotItemField(SaveSlotBlock, 0, ITEM_REC_ID, 3001);
        SetSlotItemField(SaveSlotBlock, 0, ITEM_REC_COUNT, 2);
        SetBlockWord(SaveSlotBlock, SLOT_ITEM_COUNT, 1);
        ASSERT_TRUE(WriteSaveFile(2, SaveSlotBlock));
        good = ReadBytes(SlotPath(2));
    }
    // A running game that differs from the saved one everywhere the rows look.
    void Sentinels()
    {
        // This has to run again for each row, since a file that loads replaces this state.
        LoadCity(kDemoRoomMap, 5, 6, 0, 0, 0, 0);
        PartyMoney = 31337;
        for (int i = 0; i < 256; ++i) TalkVars[i] = 0x7777;
        SetFlag(4000);
        // Texts left by an earlier row are freed before the pointer is set again.
        FreeNameTexts();
        NameTexts[1] = (uint8_t*)MEM_ALLOC_ZERO(52);
        std::memcpy(NameTexts[1], "live", 5);
        std::memset(ShakeWords, 0, sizeof ShakeWords);
    }
    // Each value here is one that Sentinels set, so the two must be changed together.
    void ExpectUntouched()
    {
        EXPECT_EQ(CurrentMap, kDemoRoomMap);
        EXPECT_EQ(HeroCellX(), 5);
        EXPECT_EQ(HeroCellY(), 6);
        EXPECT_EQ(PartyMoney, 31337);
        EXPECT_EQ(TalkVars[7], 0x7777);
        EXPECT_TRUE(CheckFlag(4000));
        ASSERT_NE(NameTexts[1], nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(NameTexts[1]), "live");
        EXPECT_EQ(ShakeWords[0], 0);
    }
};

TEST_F(Damaged, EachFileIsRefusedOrLoadsAsFarAsItGoes)
{
    // The sentinels leave these words at zero, so the filler shows that a load resets them when
    // the file ends before the shake section.
    auto shakeFilled = [] {
        for (int16_t w : ShakeWords) EXPECT_EQ(w, (int16_t)0xCFCF);
    };
    // The sentinels leave a text in entry 1; null proves that the load dropped it.
    auto textsEmpty = [] {
        EXPECT_EQ(NameTexts[0], nullptr);
        EXPECT_EQ(NameTexts[1], nullptr);
    };
    // Offsets into the block are written as 4 + n because the length word comes first. The role
    // table rows split two checks: 26 more still makes whole records but more than unpacks, while
    // one less leaves a remainder of 25.
    const Row rows[] = {
        {"length word 27219", REFUSED, [](auto& f, auto&) { StoreLe32(&f[0], 27219); }, nullptr},
        {"cut inside the block", REFUSED, [](auto& f, auto&) { f.resize(27223); }, nullptr},
        {"empty", REFUSED, [](auto& f, auto&) { f.clear(); }, nullptr},
        {"cut inside the flags", REFUSED, [](auto& f, auto& s) { f.resize(s[0] + 20); }, nullptr},
        {"flags raw length 2047", REFUSED, [](auto& f, auto& s) { StoreLe32(&f[s[0] + 4], 2047); }, nullptr},
        {"flags packed length past the end", REFUSED, [](auto& f, auto& s) { StoreLe32(&f[s[0]], 0x7FFFFFF0); },
         nullptr},
        {"role table unpacks short of its length", REFUSED,
         [](auto& f, auto& s) { StoreLe32(&f[s[1] + 4], Le32At(f, s[1] + 4) + 26); }, nullptr},
        {"role table not whole records", REFUSED,
         [](auto& f, auto& s) { StoreLe32(&f[s[1] + 4], Le32At(f, s[1] + 4) - 1); }, nullptr},
        {"role table packed bytes garbled", REFUSED,
         [](auto& f, auto& s) {
             // Both lengths in the header stay right, so the fault shows up in unpacking.
             for (size_t i = s[1] + 8; i < s[2]; ++i) f[i] = 0xFF;
         },
         nullptr},
        {"unknown map", REFUSED, [](auto& f, auto& s) { StoreLe32(&f[s[2] + 4], 60000); }, nullptr},
        {"story state of a wrong length", REFUSED, [](auto& f, auto& s) { StoreLe32(&f[s[3] + 4], 1271); }, nullptr},
        {"name texts of a wrong length", REFUSED, [](auto& f, auto& s) { StoreLe32(&f[s[10] + 4], 103); }, nullptr},
        {"skill count 101", REFUSED, [](auto& f, auto&) { StoreLe32(&f[4 + 20 + 27 * 4], 101); }, nullptr},
        {"item count 301", REFUSED, [](auto& f, auto&) { StoreLe32(&f[4 + 11060], 301); }, nullptr},
        {"a save of the map screen", REFUSED,
         [](auto& f, auto& s) {
             // A valid head of the other layout followed by this file's own sections: the GE load
             // must refuse it although the body is good.
             std::vector<uint8_t> ext(38444, 0);
             std::memcpy(ext.data(), "202612261905", 12);
             ext.insert(ext.end(), f.begin() + (long)s[0], f.end());
             f = ext;
         },
         nullptr},
        {"cut after the hero", LOADS, [](auto& f, auto& s) { f.resize(s[3]); },
         [&] {
             // The cut at s[3] keeps flags, roles and hero, which is enough to enter the map at
             // the saved cell.
             EXPECT_EQ(CurrentMap, 1);
             EXPECT_EQ(HeroCellX(), 12);
             EXPECT_EQ(TalkVars[7], 0x7777);   // the later state is left as it was
             shakeFilled();
             textsEmpty();
         }},
        {"opaque section longer than the file", LOADS, [](auto& f, auto& s) { StoreLe32(&f[s[8]], 0xFFFFFFFFu); },
         [&] {
             // The talk variables are in s[3], ahead of the bad length in s[8], so they load;
             // shake and texts come after it and count as missing.
             EXPECT_EQ(TalkVars[7], 7);
             shakeFilled();
             textsEmpty();
         }},
        {"item count of 2^31 - 1", LOADS, [](auto& f, auto&) { StoreLe32(&f[4 + 11064 + 4], 0x7FFFFFFFu); },
         [] { EXPECT_EQ(SlotItemField(SaveSlotBlock, 0, ITEM_REC_COUNT), 99); }},
        {"negative item count", LOADS, [](auto& f, auto&) { StoreLe32(&f[4 + 11064 + 4], 0x80000000u); },
         [] { EXPECT_EQ(SlotItemField(SaveSlotBlock, 0, ITEM_REC_COUNT), 1); }},
        {"texts without their ends", LOADS, [](auto& f, auto&) { std::memset(&f[4 + 17064], 'A', 12 + 32); },
         [] {
             // The fill covers the 12 bytes of the time and the 32 of the map name without a zero,
             // and the load must end each text in its last byte.
             EXPECT_EQ(strnlen(reinterpret_cast<const char*>(SaveSlotBlock + SLOT_TIME), 12), 11u);
             EXPECT_EQ(strnlen(reinterpret_cast<const char*>(SaveSlotBlock + SLOT_MAP_NAME), 32), 31u);
         }},
        {"the whole file", LOADS, [](auto&, auto&) {},
         [] {
             // The untouched file has to load, or the refusals above would prove nothing.
             EXPECT_EQ(TalkVars[7], 7);
             EXPECT_EQ(ShakeWords[0], 5);
             ASSERT_NE(NameTexts[0], nullptr);
             EXPECT_EQ(NameTexts[1], nullptr);
         }},
    };
    const std::vector<size_t> sections = Sections(good);
    ASSERT_EQ(sections.size(), 11u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> f = good;
        row.damage(f, sections);
        WriteBytes(SlotPath(2), f);
        // The sentinels go in after the file is written and before it is read, so what the checks
        // find comes from the read.
        Sentinels();
        const char* why = nullptr;
        const int read = ReadSaveFile(2, SaveSlotBlock, 1, &why);
        if (row.outcome == REFUSED) {
            EXPECT_EQ(read, 0);
            EXPECT_NE(why, nullptr);
            ExpectUntouched();
            EXPECT_FALSE(CheckSaveFile(2, nullptr));
        } else {
            // The reason may be null, and a null string must not be streamed.
            EXPECT_EQ(read, 1) << (why ? why : "");
            if (row.check) row.check();
        }
    }
}

TEST_F(Damaged, ACardOfTheOtherLayoutReadsNothing)
{
    std::vector<uint8_t> ext(38444, 0);
    std::memcpy(ext.data(), "202612261905", 12);
    ext.insert(ext.end(), good.begin() + 27224, good.end());
    WriteBytes(SlotPath(2), ext);
    EXPECT_EQ(SlotLayout(2), SaveLayout::MapSide);
    // The fill byte shows that a refused read leaves the caller's block alone from first to last
    // byte.
    std::vector<uint8_t> block(kSaveSlotBlockSize, 0xEE);
    EXPECT_EQ(ReadSaveFile(2, block.data(), 0), 0);
    for (uint8_t b : block) ASSERT_EQ(b, 0xEE);
}

}   // namespace
}   // namespace savetest
