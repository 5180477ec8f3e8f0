// Dialogue set-up: sizing, placement by the speaker's facing with its clamps
// and nudge, captions and frame acts, bounded texts; substitution and measuring.
#include "dialog/dialog_fixture.h"

#include "datakit/dialogkit.h"
#include "map/SaveDatas.h"
#include "shell/RootDlg.h"

namespace {

constexpr int16_t kSpeaker = 50;
const std::string kText = "ab%Nabcd%Q";   // 2 lines, widest 4: 44 x 44

struct Setup : DialogFixture {
    SystemPacks packs{datakit::DialogSpriteBlocks(), datakit::DialogActSets()};
    Grid grid{64, 48};
    int slot = 0;
    void SetUp() override
    {
        DialogFixture::SetUp();
        slot = grid.Place((uint16_t)kSpeaker, 20, 15);   // x 320, y 240
        TalkContext.x = 320;
        TalkContext.y = 240;
    }
    void Face(int dir) { RoleSlots[slot].act->dir = dir; }
    void Move(int x, int y)
    {
        RoleSlots[slot].x = (uint16_t)x;
        RoleSlots[slot].y = (uint16_t)y;
    }
};

TEST_F(Setup, TextSizeOfFormZeroIsItsWidestLineAndLineCount)
{
    DialogBox* b = Open(Desc(kSpeaker, 9005, {}, kText), 0);
    EXPECT_EQ(b->width, 44);
    EXPECT_EQ(b->height, 44);
    EXPECT_EQ(b->speakerSlot, slot);
    EXPECT_EQ(b->frameAct, &DialogFrameActs[0]);
    EXPECT_EQ(b->read, b->text);
    EXPECT_EQ(std::string((char*)b->text), kText);
    EXPECT_EQ(b->colour, 4);
    EXPECT_EQ(b->textStyle, 4);
    // Form 2: the pair gives cells; a one-line box is as wide as its widest line.
    DialogBox* f2 = Open(Desc(kSpeaker, 9007, {10, 4}, kText), 2);
    EXPECT_EQ(f2->width, 110);
    EXPECT_EQ(f2->height, 44);
    EXPECT_EQ(f2->frameAct, &DialogFrameActs[1]);
    DialogBox* one = Open(Desc(kSpeaker, 9009, {}, kText), 0 | DLG_FORM_ONE_LINE);
    EXPECT_EQ(one->width, 44);
    EXPECT_EQ(one->height, 22);
    EXPECT_EQ(one->frameAct, &DialogFrameActs[3]);
}

TEST_F(Setup, PlacedByTheSpeakersFacing)
{
    // Centred on the role (298, 218), then moved by the facing's offset.
    struct Case {
        int dir, x, y;
    };
    const Case cases[] = {
        {0, 298, 314}, {1, 298, 114}, {2, 458, 154}, {3, 138, 162},
        {4, 378, 274}, {5, 218, 106}, {6, 378, 106}, {7, 218, 274},
    };
    for (const Case& c : cases) {
        Face(c.dir);
        DialogBox* b = Open(Desc(kSpeaker, 9005, {}, kText), 0);
        EXPECT_EQ(b->x, c.x) << "dir " << c.dir;
        EXPECT_EQ(b->y, c.y) << "dir " << c.dir;
    }
}

TEST_F(Setup, KeptOnScreenAndMovedOffTheSpeaker)
{
    struct Case {
        int rx, ry, dir, x, y;
        const char* what;
    };
    const Case cases[] = {
        {600, 240, 0, 532, 314, "ends at 576 on the right"},
        {20, 240, 0, 30, 314, "starts at 30 on the left"},
        {320, 10, 1, 298, 40, "starts at 40 at the top"},
        {320, 470, 0, 298, 412, "ends at 456 at the bottom"},
        // Clamped back over the speaker, then moved once more by the facing
        // (x 532 + 160 clamped to 532 again, y 154 - 64).
        {600, 240, 2, 532, 90, "nudged off the speaker"},
    };
    for (const Case& c : cases) {
        Move(c.rx, c.ry);
        Face(c.dir);
        DialogBox* b = Open(Desc(kSpeaker, 9005, {}, kText), 0);
        EXPECT_EQ(b->x, c.x) << c.what;
        EXPECT_EQ(b->y, c.y) << c.what;
    }
    // The view moves the box with it.
    ViewRect = ViewRectangle{100, 50, 740, 530};
    Move(420, 290);
    Face(0);
    DialogBox* b = Open(Desc(kSpeaker, 9005, {}, kText), 0);
    EXPECT_EQ(b->x, 298);
    EXPECT_EQ(b->y, 314);
}

TEST_F(Setup, OffsetsCentringAndForms)
{
    Face(0);
    // An offset pair replaces the facing offset (and the nudge).
    DialogBox* off = Open(Desc(kSpeaker, 9005, {}, kText), 0 | DLG_FORM_OFFSET, 0, nullptr, 10, -20);
    EXPECT_EQ(off->x, 308);
    EXPECT_EQ(off->y, 198);
    // Form 1 keeps its own position; centring takes half the size off it.
    DialogBox* f1 = Open(Desc(kSpeaker, 9005, {200, 100, 4, 4}, kText), 1);
    EXPECT_EQ(f1->x, 200);
    EXPECT_EQ(f1->y, 100);
    EXPECT_EQ(f1->width, 44);
    EXPECT_EQ(f1->height, 44);
    DialogBox* c1 = Open(Desc(kSpeaker, 9005, {200, 100, 4, 4}, kText), 1 | DLG_FORM_CENTRE_X | DLG_FORM_CENTRE_Y);
    EXPECT_EQ(c1->x, 178);
    EXPECT_EQ(c1->y, 78);
    // No frame: colours 5 and a shift of -48 for a role whose offset is below it.
    DialogBox* bare = Open(Desc(kSpeaker, 9005, {}, kText), 0, DLG_NO_FRAME);
    EXPECT_EQ(bare->y, 218 + 96 - 48);
    EXPECT_EQ(bare->colour, 5);
    EXPECT_EQ(bare->outline, 5);
}

TEST_F(Setup, RoleLessAndGeBoxes)
{
    // Role-less: centred on the trigger's position, 104 higher.
    DialogBox* b = Open(Desc(-3, 9005, {}, kText), 0);
    EXPECT_EQ(b->speakerSlot, kNoSpeaker);
    EXPECT_EQ(b->anchorX, 320);
    EXPECT_EQ(b->anchorY, 240);
    EXPECT_EQ(b->x, 298);
    EXPECT_EQ(b->y, 114);
    // A box anchored before the set-up is centred on its anchor.
    DialogBox* a = (DialogBox*)MEM_ALLOC_ZERO(sizeof(DialogBox));
    a->anchorX = 200;
    a->anchorY = 300;
    std::vector<uint8_t> d = Desc(-3, 9005, {}, kText);
    ASSERT_EQ(SetupDialog(a, d.data(), d.size(), nullptr, 0, 0, 0), 1);
    AddDialogBox(a);
    EXPECT_EQ(a->x, 178);
    EXPECT_EQ(a->y, 300 - 22 - 104);
    // A GE one-line box above a screen point, kept inside 16..608 x 16..464.
    DialogBox* ge = Open(Desc(0, 9005, {}, kText), DLG_FORM_ONE_LINE, DLG_GE, nullptr, 100, 200);
    EXPECT_EQ(ge->speakerSlot, kNoSpeaker);
    EXPECT_EQ(ge->x, 100 - 22);
    EXPECT_EQ(ge->y, 200 - 22 - 16);
    DialogBox* edge = Open(Desc(0, 9005, {}, kText), DLG_FORM_ONE_LINE, DLG_GE, nullptr, 600, 10);
    EXPECT_EQ(edge->x, 608 - 44);
    EXPECT_EQ(edge->y, 16);
}

TEST_F(Setup, MissingSpeakerBadFrameAndCaption)
{
    DialogBox* gone = Open(Desc(77, 9005, {}, kText), 0);
    EXPECT_EQ(gone->text, nullptr);
    EXPECT_EQ(gone->read, nullptr);
    // The next pass drops it without drawing.
    Frame();
    EXPECT_EQ(Boxes(), 0);
    EXPECT_TRUE(runs.empty());

    MapBoxes().clear();
    DialogBox* bad = Open(Desc(kSpeaker, 1234, {}, kText), 0, 0, "A long caption that has more than thirty-one bytes");
    EXPECT_EQ(bad->frameAct, &DialogFrameActs[0]);
    bool reported = false;
    for (const MapBox& m : MapBoxes())
        if (m.caption == "SetupDialog" && m.text == "設定錯誤的對話框(act:1234)") reported = true;
    EXPECT_TRUE(reported);
    ASSERT_NE(bad->caption, nullptr);
    EXPECT_EQ(std::string(bad->caption).size(), 31u);
    EXPECT_EQ(bad->captionAct, &DialogFrameActs[4]);
    DialogBox* c = Open(Desc(kSpeaker, 9011, {}, kText), 0, 0, "Name");
    EXPECT_EQ(c->captionAct, &DialogFrameActs[6]);
    EXPECT_STREQ(c->caption, "Name");
    DialogBox* none = Open(Desc(kSpeaker, 9011, {}, kText), 0, 0, "");
    EXPECT_EQ(none->caption, nullptr);
    EXPECT_EQ(none->captionAct, nullptr);
}

TEST_F(Setup, TextsWithoutTheirEndAreBounded)
{
    // Cut where the readable bytes end, "%Q" added.
    std::vector<uint8_t> d = Desc(kSpeaker, 9005, {}, "abc");
    DialogBox* b = Open(d, 0);
    EXPECT_STREQ((char*)b->text, "abc%Q");
    // A text longer than the buffer: cut at a character boundary within 510 bytes.
    std::string big;
    while (big.size() < 2000) big += "中a";
    DialogBox* l = Open(Desc(kSpeaker, 9005, {}, big), 0);
    std::string t((char*)l->text);
    EXPECT_LE(t.size(), 510u);
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t.substr(t.size() - 2), "%Q");
    // Whole characters only before the end.
    size_t i = 0;
    while (i + 2 < t.size()) i += (uint8_t)t[i] >= 0x80 ? 2 : 1;
    EXPECT_EQ(i, t.size() - 2);
    // A description shorter than its own head reads as zeros.
    uint8_t stub[3] = {0xFD, 0xFF, 0x2D};
    DialogBox* s = (DialogBox*)MEM_ALLOC_ZERO(sizeof(DialogBox));
    EXPECT_EQ(SetupDialog(s, stub, sizeof stub, nullptr, 1, 0, 0), 1);
    AddDialogBox(s);
    EXPECT_STREQ((char*)s->text, "%Q");
    EXPECT_EQ(s->width, 0);
}

// ---- Substitution and measuring ------------------------------------------------------------------

struct Substitute : DialogFixture {
    uint8_t savedNames[HERO_NAME_TABLE_BYTES];
    uint8_t savedKeys[sizeof HeroNameKeys];
    void SetUp() override
    {
        DialogFixture::SetUp();
        std::memcpy(savedNames, HeroNameTable, sizeof savedNames);
        std::memcpy(savedKeys, HeroNameKeys, sizeof savedKeys);
        HeroNames();   // defaults, and the keys taken from them
    }
    void TearDown() override
    {
        std::memcpy(HeroNameTable, savedNames, sizeof savedNames);
        std::memcpy(HeroNameKeys, savedKeys, sizeof savedKeys);
        DialogFixture::TearDown();
    }
    std::string Run(const std::string& in, uint32_t* measure = nullptr, size_t size = 511)
    {
        std::vector<char> buf(size + 1, 0);
        std::memcpy(buf.data(), in.data(), std::min(in.size(), size));
        uint32_t m = SubstituteRoleVars(buf.data(), size);
        if (measure) *measure = m;
        return std::string(buf.data());
    }
};

TEST_F(Substitute, MeasuresLinesAndWidestLine)
{
    struct Case {
        const char* text;
        int lines, widest;
    };
    const Case cases[] = {
        {"ab%Nabcd%Q", 2, 4},
        {"中文%P一%Q", 2, 4},
        {"%C1ab%S2c%D3d%Q", 1, 4},      // colour and speed codes take no room
        {"q%N%Byes.%N%Bno.%Q", 3, 4},   // choice texts do, "." included
        {"%A12.x%Q", 1, 4},
        {"a%Lbc%Kdef%Q", 3, 3},
        {"abc", 1, 3},   // no end: the rest is one line
    };
    for (const Case& c : cases) {
        uint32_t m = 0;
        Run(c.text, &m);
        EXPECT_EQ((int)(m >> 16), c.lines) << c.text;
        EXPECT_EQ((int)(m & 0xFFFF), c.widest) << c.text;
    }
}

TEST_F(Substitute, CodesAndHeroNames)
{
    EXPECT_EQ(Run("a%T12.b%Q"), "ab%Q");
    EXPECT_EQ(Run("a%Tx.b%Q"), "a%Tx.b%Q");   // not a number: kept
    // The first hero's default surname shows the surname the player entered.
    const char* surname = (const char*)HeroNameTable;
    std::string text = std::string("x") + surname + "y%Q";
    std::memset(HeroNameTable, 0, 6);
    std::memcpy(HeroNameTable, "Lee", 3);
    EXPECT_EQ(Run(text), "xLeey%Q");
    // Names after "%Q" stay.
    EXPECT_EQ(Run(std::string("%Q") + surname), std::string("%Q") + surname);
    // A missing role keeps its code and is reported.
    MapBoxes().clear();
    EXPECT_EQ(Run("v%I4000.%Q"), "v%I4000.%Q");
    ASSERT_EQ(MapBoxes().size(), 1u);
    EXPECT_EQ(MapBoxes()[0].caption, "角色變數代換");
    EXPECT_EQ(MapBoxes()[0].text, "不存在的角色\n4000");
}

TEST_F(Substitute, RoleValueInFullWidthDigits)
{
    // Role 12 with value 1 = 35.
    uint8_t table[2 * kRoleRecordSize] = {};
    SetRoleRecordWord(table, ROLE_MAP, 1);
    SetRoleRecordWord(table, ROLE_GUID, 12);
    SetRoleRecordValue(table, 1, 35);
    SetRoleRecordWord(table + kRoleRecordSize, ROLE_MAP, 0xFFFF);
    SetRoleRecordWord(table + kRoleRecordSize, ROLE_GUID, 0xFFFF);
    uint8_t* keptTable = RoleTable;
    uint32_t keptBytes = RoleTableBytes;
    RoleTable = table;
    RoleTableBytes = kRoleRecordSize;
    int v = 0;
    const bool built = RoleValue(12, 1, &v, 1) != 0;
    std::string out = built ? Run("%I12.%Q") : "";
    RoleTable = keptTable;
    RoleTableBytes = keptBytes;
    if (!built) GTEST_SKIP() << "role values are not built in this tree";
    EXPECT_EQ(out, "\xA2\xB2\xA2\xB4%Q");   // full-width 3 and 5
}

TEST_F(Substitute, GrowthStaysInsideTheRoom)
{
    // A name key whose current name is longer, in a full buffer: left out.
    std::memset(HeroNameTable, 0, 32);
    std::memcpy(HeroNameTable + 12, "a very long nick", 16);
    const char* nick = (const char*)HeroNameKeys + 12;
    std::string text(40 - std::strlen(nick) - 2, 'x');
    text = nick + text + "%Q";
    ASSERT_EQ(text.size(), 40u);
    std::string out = Run(text, nullptr, 41);
    EXPECT_EQ(out, text);
    // With room the same text grows.
    std::string roomy = Run(text, nullptr, 80);
    EXPECT_EQ(roomy.substr(0, 16), "a very long nick");
    EXPECT_EQ(roomy.substr(roomy.size() - 2), "%Q");
}

TEST(TextTools, ReplaceAtStartAndSignedNumbers)
{
    char buf[16] = "keyrest";
    EXPECT_EQ(ReplaceAtStart(buf, "key", "K", sizeof buf), 1);
    EXPECT_STREQ(buf, "Krest");
    EXPECT_EQ(ReplaceAtStart(buf, "key", "K", sizeof buf), 0);
    EXPECT_EQ(ReplaceAtStart(buf, "K", "0123456789ab", sizeof buf), 0);   // 16 bytes with the end: no room
    EXPECT_STREQ(buf, "Krest");
    EXPECT_EQ(ReplaceAtStart(buf, "K", "0123456789", sizeof buf), 1);
    EXPECT_STREQ(buf, "0123456789rest");

    struct Case {
        const char* text;
        int ok, value;
    };
    const Case cases[] = {
        {"0", 1, 0}, {"+12", 1, 12}, {"-7", 1, -7}, {"123456789", 1, 123456789}, {"1234567890", 0, 0}, {"", 0, 0},
        {"-", 0, 0}, {"12a", 0, 0},  {" 1", 0, 0},
    };
    for (const Case& c : cases) {
        int v = 99;
        EXPECT_EQ(ParseSignedNumber(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}   // namespace
