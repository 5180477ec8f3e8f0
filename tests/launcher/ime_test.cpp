// The text-entry field driven by window messages, as the window procedure
// hands them over while the name form is open.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "audio/audio.h"
#include "datakit/sound.h"
#include "graphics/GrpFont.h"
#include "graphics/picput.h"
#include "platform/audio.h"
#include "platform/glyphs.h"
#include "shell/Ime.h"
#include "shell/memory.h"
#include "shell/miscdraw.h"

namespace {

struct Msg {
    UINT msg;
    WPARAM wp;
    LPARAM lp = 0;
};

// Feeds the messages and returns what the field holds.
std::string Feed(cIme& f, std::initializer_list<Msg> msgs)
{
    // The window handle is null throughout; the field is driven by the message values alone.
    for (const Msg& m : msgs) f.OnMessage(nullptr, m.msg, m.wp, m.lp);
    return f.Text();
}

// Going through uint8_t keeps '\xA4' as 0xA4; a signed char would widen to a huge WPARAM.
Msg Char(char c) { return {WM_CHAR, (WPARAM)(uint8_t)c}; }
Msg Key(WPARAM vk) { return {WM_KEYDOWN, vk}; }
// Both bytes travel in one message, the lead byte on top: Ime(0xA4, 0xE5) sends 0xA4E5.
Msg Ime(uint8_t lead, uint8_t trail) { return {WM_IME_CHAR, (WPARAM)((lead << 8) | trail)}; }

class ImeField : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemStart();
        // This flag is a global and outlives any single field, so a test that ends after a lead
        // byte would otherwise affect the next one. It is cleared on both sides of each test.
        DbcsLeadPending = 0;
    }
    void TearDown() override
    {
        DbcsLeadPending = 0;
        MemStop();
    }
};

TEST_F(ImeField, CapacityKeepsWholeCharactersAndMovesTheCursor)
{
    // An insert into a full field pushes characters off the end, whole ones only. In the middle
    // insert, "a" and a two-byte character take 3 of 4 bytes; x fills the fourth, and y then drops
    // the whole two-byte character, leaving "axy". Appending at the end of a full field changes
    // nothing instead.
    struct Case {
        const char* name;
        const char* initial;
        // Counted in bytes without the terminator, so a two-byte character uses two.
        int max;
        std::initializer_list<Msg> msgs;
        const char* text;
        // A byte offset, not a character count: "ab" and one two-byte character put the end at 4.
        // A new field starts at 0, which is why many cases send End or Right first.
        int cursor;
    };
    // "中" is A4 A4 in Big5, "文" A4 E5.
    const Case cases[] = {
        {"five letters into four", "", 4, {Char('a'), Char('b'), Char('c'), Char('d'), Char('e')}, "abcd", 4},
        {"two-byte into 3 of 4", "abc", 4, {Key(VK_END), Ime(0xA4, 0xA4)}, "abc", 3},
        {"two-byte into 2 of 4", "ab", 4, {Key(VK_END), Ime(0xA4, 0xA4)}, "ab\xA4\xA4", 4},
        {"full field, Home, insert", "abcd", 4, {Key(VK_HOME), Char('x')}, "xabc", 1},
        {"middle insert drops a whole trailing character",
         "a\xA4\xA4",
         4,
         {Key(VK_RIGHT), Char('x'), Char('y')},
         "axy",
         3},
        {"backspace at the start removes the first", "ab", 4, {Key(VK_BACK)}, "b", 0},
        {"backspace removes a two-byte character whole",
         "\xA4\xA4\xA4\xE5",
         4,
         {Key(VK_END), Key(VK_BACK)},
         "\xA4\xA4",
         2},
        {"delete at the cursor", "abc", 4, {Key(VK_RIGHT), Key(VK_DELETE)}, "ac", 1},
        {"left steps over a two-byte character",
         "a\xA4\xE5",
         4,
         {Key(VK_END), Key(VK_LEFT), Char('z')},
         "az\xA4\xE5",
         2},
        {"initial text cut at a whole character", "ab\xA4\xA4", 3, {}, "ab", 0},
        {"single-byte IME character inserts nothing", "a", 4, {{WM_IME_CHAR, (WPARAM)'b'}}, "a", 0},
        {"control bytes are ignored", "", 4, {Char('\x08'), Char('\x1E'), Char('\x1F')}, "\x1F", 1},
    };
    for (const Case& c : cases) {
        cIme f(c.initial, c.max, 290, 238);
        EXPECT_EQ(Feed(f, c.msgs), c.text) << c.name;
        EXPECT_EQ(f.GetCursor(), c.cursor) << c.name;
        EXPECT_LE((int)strlen(f.Text()), c.max) << c.name;
    }
}

TEST_F(ImeField, EnterAndEscEndTheEntryButTheFieldStillEdits)
{
    cIme f("", 8, 0, 0);
    // The state is 0 while the entry is open, 1 after Return and 2 after Escape; a later Escape
    // replaces the 1, and typing between the two still lands in the text.
    EXPECT_EQ(f.GetState(), 0);
    Feed(f, {Key(VK_RETURN)});
    EXPECT_EQ(f.GetState(), 1);
    Feed(f, {Char('q'), Key(VK_ESCAPE)});
    EXPECT_EQ(f.GetState(), 2);
    EXPECT_STREQ(f.Text(), "q");
    Feed(f, {Key(VK_INSERT)});
    EXPECT_EQ(f.GetInsert(), 1);
}

TEST_F(ImeField, OnlyTheImeCharacterIsConsumed)
{
    cIme f("", 4, 0, 0);
    // A result of 0 means the field used the message up, 1 that the caller should go on handling
    // it. Even a typed character that is inserted returns 1.
    EXPECT_EQ(f.OnMessage(nullptr, WM_IME_CHAR, 0xA4A4, 0), 0);
    for (UINT m : {WM_CHAR, WM_KEYDOWN, WM_KEYUP, WM_INPUTLANGCHANGE, WM_SIZE})
        EXPECT_EQ(f.OnMessage(nullptr, m, 'a', 0), 1) << m;
}

TEST_F(ImeField, ImeLayoutSilencesTypedCharactersUntilItChangesBack)
{
    cIme f("", 8, 0, 0);
    // The layout handle arrives in lParam. Its top digit E marks an IME layout; the plain 04090409
    // sent later has none and turns the flag off again.
    Feed(f, {{WM_INPUTLANGCHANGE, 0, (LPARAM)0xE0090404u}});
    EXPECT_EQ(f.GetImeFlag(), 1);
    Feed(f, {Char('a'), Char('b')});
    EXPECT_STREQ(f.Text(), "");
    Feed(f, {Ime(0xA4, 0xE5)});   // characters from the IME still arrive
    EXPECT_STREQ(f.Text(), "\xA4\xE5");
    Feed(f, {{WM_INPUTLANGCHANGE, 0, (LPARAM)0x04090409}, Char('c')});
    EXPECT_EQ(f.GetImeFlag(), 0);
    // The literal is split because c is a hex digit: written together, \xE5c would be read as one
    // escape.
    EXPECT_STREQ(f.Text(),
                 "\xA4\xE5"
                 "c");
}

TEST_F(ImeField, LeadBytesThroughTypedCharactersFollowThePendingFlag)
{
    cIme f("", 8, 0, 0);
    // A lead byte goes in alone; a high byte after it is dropped, a low one taken.
    Feed(f, {Char('\xA4'), Char('\xA4')});
    EXPECT_STREQ(f.Text(), "\xA4");
    // The dropped high byte leaves the flag set, so the field still waits for a trail byte and the
    // 0x40 that follows completes the character.
    EXPECT_EQ(DbcsLeadPending, 1);
    Feed(f, {Char('\x40')});
    EXPECT_STREQ(f.Text(), "\xA4\x40");
    EXPECT_EQ(DbcsLeadPending, 0);
}

TEST_F(ImeField, PercentIsRefusedWithItsSound)
{
    char tmpl[] = "/tmp/imeXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = std::string(tmpl) + "/";
    datakit::SoundBankEntry e;
    // The bank holds this one effect, so the refusal has a real sound to play.
    e.effect = 140;
    e.bytes = datakit::MakeWav(1, 22050, 16, datakit::PcmBytes(datakit::SinePcm16(500, 22050, 1, 440, 8000), 16));
    ASSERT_TRUE(datakit::WriteSoundBank(dir + "all.snd", {e}));
    AudioSelectBackend(AUDIO_BACKEND_MANUAL);
    SoundSystem::Startup(dir.c_str());
    EffectPlayer::Init(dir.c_str());
    // Set to 0 just before typing, so finding 140 afterwards shows that the refused key asked for
    // the sound.
    HighestEffectNumber = 0;

    cIme f("ab", 8, 0, 0);
    Feed(f, {Key(VK_END), Char('%')});
    EXPECT_STREQ(f.Text(), "ab");
    EXPECT_EQ(f.GetCursor(), 2);
    EXPECT_EQ(HighestEffectNumber, 140);
    EXPECT_GE(EffectPlayer::NewestVolume(140), 0);

    // Players are shut down in the reverse of their start order, and the bank's directory is
    // deleted only after that.
    EffectPlayer::Shutdown();
    SoundSystem::Shutdown();
    HighestEffectNumber = 0;
    std::filesystem::remove_all(tmpl);
}

TEST_F(ImeField, GetTextAlwaysEndsItsCopy)
{
    cIme f("ab\xA4\xA4", 4, 0, 0);
    char out[8];
    // The filler shows how far the copy writes: with a limit of 4, out[3] must be zero and out[4]
    // must still be Z.
    memset(out, 'Z', sizeof out);
    ASSERT_EQ(f.GetText(out, 4), 1);   // n <= max: room for 3, the two-byte character does not fit
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 'Z');
    f.GetText(out, 8);
    EXPECT_STREQ(out, "ab\xA4\xA4");
}

TEST(ImeChars, FitAndStepNeverPassTheTerminator)
{
    // The result is the number of bytes taken by the whole characters that fit. With a limit of 2,
    // "a" takes 1 and the next character would reach 3, so the answer is 1; a limit of 3 takes
    // both.
    EXPECT_EQ(FitChars("a\xA4\xA4"
                       "b",
                       2),
              1);
    EXPECT_EQ(FitChars("a\xA4\xA4"
                       "b",
                       3),
              3);
    EXPECT_EQ(FitChars("abc", 0), 0);
    EXPECT_EQ(FitChars(nullptr, 4), 0);
    const char lone[] = "\xA4";
    EXPECT_EQ(Big5CharNext(lone), lone + 1);   // a lone lead byte steps alone
    EXPECT_EQ(FitChars(lone, 4), 1);
    const char s[] =
        "a\xA4\xE5"
        "b";
    // The byte before s + 3 is the trail byte 0xE5, which could also be a lead byte in Big5, so
    // looking at it alone does not tell where the character starts.
    EXPECT_EQ(Big5CharPrev(s, s + 3), s + 1);
    EXPECT_EQ(Big5CharPrev(s, s), s);
}

// Every character gets its own mark: its first byte as a row of ink.
struct MarkGlyphs : GlyphSource {
    // Writes the bits of the first byte into the top row, lowest bit leftmost: 0xA4 inks columns
    // 2, 5 and 7, while "@", 0x40, inks column 6 only. Different first bytes thus give different
    // pictures without a real font.
    int Render(uint8_t first, uint8_t, int, int cellWidth, int, uint8_t* cell) override
    {
        for (int x = 0; x < 8 && x < cellWidth; ++x)
            if (first & (1 << x)) cell[x] = 1;
        return 1;
    }
};

TEST_F(ImeField, LoneLeadByteIsDrawnAsTheAtSign)
{
    MarkGlyphs glyphs;
    SetGlyphSource(&glyphs);
    std::vector<uint16_t> frame(640 * 480);
    // The pitch is in bytes: 640 pixels of two bytes make 1280.
    ASSERT_EQ(DrawKernelInitRaw(frame.data(), 640, 480, 1280, LAYOUT_555), 1);
    CreateTextFonts(&FontLarge, 640, 480, 20, "x");
    // Clears the frame before each text and returns a copy, so the three pictures can be compared
    // after the buffer has been reused.
    auto draw = [&](const char* text) {
        std::fill(frame.begin(), frame.end(), 0);
        cIme f(text, 8, 100, 100);
        DrawImeField(&f, 1, 0);
        return frame;
    };
    std::vector<uint16_t> lone = draw("a\xA4"), at = draw("a@"), whole = draw("a\xA4\xA4");
    EXPECT_EQ(lone, at);
    // Guards the check above: if nothing were drawn, or every text looked alike, the lone byte
    // would match the at sign for no good reason.
    EXPECT_NE(whole, at);
    FontLarge.Release();
    // glyphs is a local, so the global source must let go of it before the test returns.
    SetGlyphSource(nullptr);
}

}   // namespace
