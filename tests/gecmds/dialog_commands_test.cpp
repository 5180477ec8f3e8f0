// The dialogue, sound, item and menu commands, each run by the interpreter
// from a small script: the parameters in, the effect and the script's
// movement out.
#include <functional>

#include "audio/audio.h"
#include "datakit/sound.h"
#include "fight/SGItems.h"
#include "ge/GeBridge.h"
#include "geengine/engine_fixture.h"
#include "map/Overlay.h"
#include "map/Weather.h"
#include "platform/audio.h"
#include "talk/Dialog.h"
#include "talk/talk.h"

namespace gecmds {
namespace {

using geengine::Script;

constexpr int kMarker = 700;    // story flag the command after the tested one sets
constexpr int kSkipped = 701;   // story flag of the command after the marker

// Holds one script command in either of two forms: numeric parameters, or raw bytes in text. The
// constructor lets the case tables leave the text out.
struct Cmd {
    Cmd(uint32_t c, std::vector<int64_t> p, std::string t = std::string())
        : code(c), params(std::move(p)), text(std::move(t))
    {}
    uint32_t code;
    std::vector<int64_t> params;
    std::string text;   // a raw command's bytes (then no params)
};

// Appends the low byte first, so 0xFFFD becomes FD FF. Higher bits of v are dropped.
void Put16(std::string& s, int v)
{
    s.push_back((char)(v & 0xFF));
    s.push_back((char)((v >> 8) & 0xFF));
}

// The raw bytes of the dialogue command: kind, x, y, then a form-1
// description (speaker, frame act, position, size) and the text.
std::string Dialogue(int kind, int speaker, const std::string& text)
{
    // The head is nine 16-bit words, 18 bytes: three for kind, x and y, six for the description.
    // The 0x2035 case below relies on this layout when it cuts off the first 6 bytes.
    std::string s;
    Put16(s, kind);
    Put16(s, 40);
    Put16(s, 60);
    Put16(s, speaker);
    Put16(s, 9005);
    Put16(s, 100);
    Put16(s, 300);
    Put16(s, 20);
    Put16(s, 3);
    return s + text;
}

// The shift is done on an unsigned value so that bit 31, the sign bit, reads like the others.
bool Bit(int32_t word, int bit) { return ((uint32_t)word >> bit) & 1u; }

// DialogBoxList is a list head, so the first box is its next. No box and a box without text both
// give an empty string. Callers compare with rfind(prefix, 0) == 0, which looks at the start alone
// and leaves the tail of the text open.
std::string FirstBoxText()
{
    const DialogBox* b = DialogBoxList.next;
    return b && b->text ? std::string((const char*)b->text) : std::string();
}

// A failed ASSERT leaves this helper but not the test that called it; the case then goes on and
// fails on its own checks.
void OwnInventoryObject(int32_t id)
{
    GeObject* o = NewGeObject(30);   // owned items and skills;
    ASSERT_NE(o, nullptr);
    o->id = id;
    ASSERT_TRUE(AddGeObject(o, nullptr));
}

// Runs script 3000 in a real engine. A test calls Begin with its commands, changes the state as it
// needs, then counts steps until a story flag shows where the script went. The dialogue state is
// global, so it is reset at both ends of a test.
class DialogCommands : public geengine::Engine {
protected:
    void SetUp() override
    {
        Engine::SetUp();
        ResetDialogueState();
        // Zeroed buffers count as empty messages, which the case with text "3" depends on.
        std::memset(MessageBuffers, 0, sizeof MessageBuffers);
    }
    void TearDown() override
    {
        // Boxes and other dialogue state go while the engine they belong to is still up.
        ResetDialogueState();
        Engine::TearDown();
    }
    // The commands, then the marker and the skipped flag, as script 3000.
    void Begin(const std::vector<Cmd>& commands)
    {
        // The scripts are written before the engine starts, and 3000 can be selected only once the
        // engine is initialised. State that a test prepares belongs after Begin.
        GeRecordWriterFor(commands);
        Start();
        GeInit();
        ASSERT_EQ(SelectScript(3000), 1);
    }
    void GeRecordWriterFor(const std::vector<Cmd>& commands)
    {
        datakit::GeRecordWriter w = Script(3000);
        for (const Cmd& c : commands) {
            // The text decides the form: when it is not empty the command is written raw and
            // params is ignored.
            if (!c.text.empty()) w.Text(c.code, 1, c.text);
            else w.Cmd(c.code, 0, c.params);
        }
        // The two trailing commands reveal jumps. A skip of 1 lands on the marker; a skip of 2
        // passes over it and sets kSkipped alone.
        w.Cmd(0x204C, 0, {kMarker, 1}).Cmd(0x204C, 0, {kSkipped, 1});
        WriteScripts({w});
    }
    // Steps until the story flag is set (at most limit); the steps, or -1.
    int StepsUntil(int flag, int limit = 8)
    {
        // A command that continues lets the next one run in the same step, so the marker is set at
        // step 1. One that advances ends the step, so the marker needs step 2, and two advancing
        // commands make it 3. The limit keeps a script that never gets there from looping forever.
        for (int i = 1; i <= limit; ++i) {
            StepScript();
            if (CheckFlag(flag)) return i;
        }
        return -1;
    }
};

// One row of the table: the state to prepare, the commands to run, where the script should arrive
// and after how many steps, and what it should have changed.
struct Case {
    const char* name;
    std::function<void()> before;   // after the engine starts, before the first step
    std::vector<Cmd> commands;
    int flag;    // the flag waited for: kMarker, or kSkipped after a jump
    int steps;   // steps until it is set: 1 continue, 2 advance (or a true jump), -1 never
    std::function<void()> check;
};

// Takes the handlers through one table, with a freshly started engine for each row, so that a row
// sees nothing of its predecessors.
TEST_F(DialogCommands, HandlerCases)
{
    const auto none = [] {};
    const Case cases[] = {
        {"dialogue opens the GE speaker's waiting box",
         none,
         {{0xF027, {}, Dialogue(3, 0xFFFD, "Hello GE%Q")}},
         kMarker,
         2,
         [] {
             EXPECT_EQ(FirstBoxText().rfind("Hello GE", 0), 0u);
             // The speaker state tells the two kinds apart: the waiting kind 3 gives 1, the even
             // kind 4 in the next case gives 2.
             EXPECT_EQ(GeSpeakerState, 1);
             EXPECT_EQ(TalkState & TALK_STATE_COUNT, 1);
         }},
        {"dialogue of an even kind does not wait",
         none,
         {{0xF027, {}, Dialogue(4, 0xFFFD, "Shown")}},
         kMarker,
         2,
         [] {
             EXPECT_EQ(FirstBoxText().rfind("Shown", 0), 0u);
             EXPECT_EQ(GeSpeakerState, 2);
         }},
        {"dialogue text 0 shows message buffer 0",
         [] { std::snprintf(MessageBuffers[0], sizeof MessageBuffers[0], "Stolen goods%%Q"); },
         {{0xF027, {}, Dialogue(3, 0xFFFD, "0")}},
         kMarker,
         2,
         [] { EXPECT_EQ(FirstBoxText().rfind("Stolen goods", 0), 0u); }},
        {"dialogue of an empty message buffer opens nothing and advances",
         none,
         {{0xF027, {}, Dialogue(3, 0xFFFD, "3")}},
         kMarker,
         2,
         [] {
             // Text "3" names message buffer 3, which is still all zero. The script moves on as if
             // a box had been shown.
             EXPECT_EQ(DialogBoxList.next, nullptr);
             EXPECT_EQ(GeSpeakerState, 0);
         }},
        {"dialogue of an unknown kind is reported and skipped",
         none,
         {{0xF027, {}, Dialogue(7, 0xFFFD, "Never")}},
         kMarker,
         2,
         [] {
             // A bad kind must not stall the script: the marker still comes at step 2, and one
             // error is recorded.
             EXPECT_EQ(DialogBoxList.next, nullptr);
             EXPECT_EQ(CountErrorsWith("dialogue kind 7"), 1);
         }},
        {"dialogue without its head is reported and skipped",
         none,
         {{0xF027, {}, "ab"}},
         kMarker,
         2,
         [] {
             // Two bytes fall far short of the 18-byte head, so the command has to stop before it
             // reads the description.
             EXPECT_EQ(DialogBoxList.next, nullptr);
             EXPECT_EQ(CountErrorsWith("dialogue command"), 1);
         }},
        {"dialogue of a text longer than a box is cut, not overrun",
         none,
         {{0xF027, {}, Dialogue(3, 0xFFFD, std::string(3000, 'a'))}},
         kMarker,
         2,
         [] {
             // The 3000 letters exceed what a box holds. The start must survive and the stored
             // length must stay within kDialogTextBytes.
             const std::string t = FirstBoxText();
             EXPECT_EQ(t.rfind("aaaa", 0), 0u);
             EXPECT_LE(t.size(), (size_t)kDialogTextBytes);
         }},
        {"0x2028 asks for option 31",
         none,
         {{0x2028, {}}},
         kMarker,
         2,
         [] {
             // The option bits work inverted: asking for an option clears its bit. The
             // neighbouring bit is checked too, because 0x2028 and 0x202A are a pair that is
             // easily swapped.
             EXPECT_FALSE(Bit(DialogueOptions, 31));
             EXPECT_TRUE(Bit(DialogueOptions, 30));
         }},
        {"0x202A asks for option 30",
         none,
         {{0x202A, {}}},
         kMarker,
         2,
         [] {
             EXPECT_FALSE(Bit(DialogueOptions, 30));
             EXPECT_TRUE(Bit(DialogueOptions, 31));
         }},
        {"0x202B asks for option 29", none, {{0x202B, {}}}, kMarker, 2, [] { EXPECT_FALSE(Bit(DialogueOptions, 29)); }},
        {"0x202C asks for option 26",
         none,
         {{0x202C, {}}},
         kMarker,
         2,
         [] {
             // 0x202C and 0x202D form a pair like the one above, on bits 26 and 27.
             EXPECT_FALSE(Bit(DialogueOptions, 26));
             EXPECT_TRUE(Bit(DialogueOptions, 27));
         }},
        {"0x202D asks for option 27",
         none,
         {{0x202D, {}}},
         kMarker,
         2,
         [] {
             EXPECT_FALSE(Bit(DialogueOptions, 27));
             EXPECT_TRUE(Bit(DialogueOptions, 26));
         }},
        {"0x2029 sets the next box's auto-close",
         none,
         {{0x2029, {90}}},
         kMarker,
         2,
         [] {
             // The value and its request mark are separate, and both must be set.
             EXPECT_EQ(DialogueAutoClose, 90);
             EXPECT_EQ(DialogueAutoCloseRequest, 1);
         }},
        {"0x202E centres the next box", none, {{0x202E, {}}}, kMarker, 2, [] { EXPECT_EQ(NextBoxCentreH, 1); }},
        {"0x202F adds a region rounded to even sizes",
         none,
         {{0x202F, {5, 9, 1, 11, 21, 7, 5}}},
         kMarker,
         2,
         [] {
             ASSERT_NE(RegionEffects, nullptr);
             // The low byte of idState is the region's id, the bits above it are its state.
             EXPECT_EQ(RegionEffects->idState & 0xFF, 5);
             EXPECT_TRUE(RegionEffects->idState & 0x4000);
             // All four measures were given odd and come out one lower: 11, 21, 7, 5 become 10,
             // 20, 6, 4.
             EXPECT_EQ(RegionEffects->x, 10);
             EXPECT_EQ(RegionEffects->y, 20);
             EXPECT_EQ(RegionEffects->width, 6);
             EXPECT_EQ(RegionEffects->rows, 4);
             EXPECT_EQ(RegionEffects->a[3], 4);
         }},
        {"0x202F of a negative height keeps a region of no rows",
         none,
         {{0x202F, {6, 9, 0, 10, 20, 8, -40}}},
         kMarker,
         2,
         [] {
             ASSERT_NE(RegionEffects, nullptr);
             // A height of -40 is held at 0 rows instead of turning into a huge count; the region
             // itself is still added.
             EXPECT_EQ(RegionEffects->rows, 0);
         }},
        {"0x2030 type 2 deletes the region",
         none,
         {{0x202F, {5, 9, 1, 10, 20, 8, 4}}, {0x2030, {5, 2}}},
         kMarker,
         3,
         [] { EXPECT_EQ(RegionEffects, nullptr); }},
        {"0x2030 type 0 changes the state",
         none,
         {{0x202F, {5, 9, 1, 10, 20, 8, 4}}, {0x2030, {5, 0}}},
         kMarker,
         3,
         [] {
             ASSERT_NE(RegionEffects, nullptr);
             // The id 5 stays in the low byte while the state bits change from those set at
             // creation to 0x2000. The cast limits the comparison to the low 16 bits.
             EXPECT_EQ((uint16_t)RegionEffects->idState, 0x2005);
         }},
        {"0x2033 adds a head sliding in from the right",
         none,
         {{0x2033, {1, 0, 400, 50}}},
         kMarker,
         2,
         [] {
             ASSERT_NE(RoleHeads, nullptr);
             // The head starts 360 pixels to the right of its target, 760 against 400, and y is
             // final from the start.
             EXPECT_EQ(RoleHeads->x, 760);
             EXPECT_EQ(RoleHeads->targetX, 400);
             EXPECT_EQ(RoleHeads->y, 50);
         }},
        {"0x2033 with bit 15 of y stands at once",
         none,
         {{0x2033, {1, 0, 100, 0x8000 | 70}}},
         kMarker,
         2,
         [] {
             ASSERT_NE(RoleHeads, nullptr);
             // Bit 15 is a mark and not part of the position: 0x8000 | 70 gives y 70, with x
             // already at its target of 100.
             EXPECT_EQ(RoleHeads->x, 100);
             EXPECT_EQ(RoleHeads->y, 70);
         }},
        {"0x2034 lets the head leave",
         none,
         {{0x2033, {1, 0, 400, 50}}, {0x2034, {1, 0}}},
         kMarker,
         3,
         [] {
             // The command only starts the head moving; it stays in the list while it leaves.
             ASSERT_NE(RoleHeads, nullptr);
             EXPECT_EQ(RoleHeads->dx, 1);
         }},
        {"0x2035 closes every box and continues",
         [] {
             // OpenDialogue takes kind, x and y as arguments, so the first three words, 6 bytes,
             // are cut off and the data begins with the description.
             std::string d = Dialogue(3, 0xFFFD, "Open%Q").substr(6);
             ASSERT_EQ(OpenDialogue(3, 0, 0, (uint8_t*)d.data(), d.size()), 1);
             ASSERT_NE(DialogBoxList.next, nullptr);
         },
         {{0x2035, {10001}}},
         kMarker,
         1,
         [] {
             EXPECT_EQ(DialogBoxList.next, nullptr);
             // Closing the boxes must also clear the speaker state and the count of talks, or
             // later commands would still see an open dialogue.
             EXPECT_EQ(GeSpeakerState, 0);
             EXPECT_EQ(TalkState & TALK_STATE_COUNT, 0);
         }},
        {"0xF036 without effects starts both tracks at once",
         none,
         {{0xF036, {}, "M9.wav"}},
         kMarker,
         2,
         [] {
             // No effect is playing, so the wait counter never starts.
             EXPECT_EQ(CommandScratch[kScratchMusicWait], 0);
             for (int slot = 0; slot < 2; ++slot) {
                 const MusicTrack* t = MusicManager::Slot(MUSIC_GE, slot);
                 ASSERT_NE(t, nullptr);
                 ASSERT_NE(t->name, nullptr);
                 const std::string name = t->name;
                 // Compares the last six characters, the length of "M9.wav", because the stored
                 // name may carry a folder in front.
                 EXPECT_EQ(name.substr(name.size() - 6), "M9.wav") << slot;
             }
         }},
        {"0x2037 advances", none, {{0x2037, {}}}, kMarker, 2, none},
        {"0x2038 continues", none, {{0x2038, {12}}}, kMarker, 1, none},
        {"0x2039 without effects advances", none, {{0x2039, {}}}, kMarker, 2, none},
        {"0x2031 without regions or heads advances", none, {{0x2031, {}}}, kMarker, 2, none},
        {"0x2032 without a box advances", none, {{0x2032, {0, -3}}}, kMarker, 2, none},
        {"0x2041 advances", none, {{0x2041, {3001, 2}}}, kMarker, 2, none},
        {"0x2041 of a huge count advances", none, {{0x2041, {3001, 0x7EFFFFFF}}}, kMarker, 2, none},
        {"0x2042 advances", none, {{0x2042, {3001}}}, kMarker, 2, none},
        {"0x2044 advances", none, {{0x2044, {2000, 3001}}}, kMarker, 2, none},
        {"0x2045 advances", none, {{0x2045, {2000, -6001}}}, kMarker, 2, none},
        {"0x204D continues", none, {{0x204D, {1, 3001, -1, 0}}}, kMarker, 1, none},
        {"0x204E continues", none, {{0x204E, {1, 2, 3, 1}}}, kMarker, 1, none},
        {"0x204F continues", none, {{0x204F, {3001, 3002}}}, kMarker, 1, none},
        {"0x2053 advances", none, {{0x2053, {3001, 50}}}, kMarker, 2, none},
        {"0x2054 advances", none, {{0x2054, {2000}}}, kMarker, 2, none},
        {"0x2056 owned item takes the true skip",
         [] { OwnInventoryObject(3001); },
         {{0x2056, {3001, 1, 2}}},
         kMarker,
         2,
         none},
        {"0x2056 owned skill takes the true skip",
         [] { OwnInventoryObject(6001); },
         {{0x2056, {6001, 1, 2}}},
         kMarker,
         2,
         none},
        {"0x2056 missing item takes the false skip",
         [] { OwnInventoryObject(3002); },
         {{0x2056, {3001, 1, 2}}},
         kSkipped,
         2,
         [] { EXPECT_FALSE(CheckFlag(kMarker)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Begin(c.commands);
        // Cleared after Begin, so that the error counts cover the tested commands and not the
        // start of the engine.
        GeErrors().clear();
        ResetDialogueState();
        // A flag left from the row before would end StepsUntil at its first step.
        std::memset(StoryFlags, 0, sizeof StoryFlags);
        // Preparation follows the resets, which would otherwise wipe it. An ASSERT that fails in
        // before or check leaves that lambda alone, so the clean-up below still runs.
        c.before();
        EXPECT_EQ(StepsUntil(c.flag), c.steps);
        c.check();
        // Everything the row may have changed outside the engine goes first: dialogue, message
        // buffers, music. Then the engine is released and its state reset for the next Begin.
        ResetDialogueState();
        std::memset(MessageBuffers, 0, sizeof MessageBuffers);
        MusicManager::Reset();
        ReleaseEngine(1);
        geengine::ResetEngineState();
    }
}

// The waiting commands hold until their condition holds, then advance.
TEST_F(DialogCommands, DialogueWaitHoldsUntilTheBoxCloses)
{
    // The wait names its speaker as -3, which is 0xFFFD read as a signed 16-bit number, the
    // speaker of the box opened just before.
    Begin({{0xF027, {}, Dialogue(3, 0xFFFD, "Wait for me%Q")}, {0x2032, {0, -3}}});
    StepScript();   // the box opens
    ASSERT_NE(DialogBoxList.next, nullptr);
    // Four steps are enough to show that the wait repeats: without it the marker would have been
    // set by now.
    for (int i = 0; i < 4; ++i) StepScript();
    EXPECT_FALSE(CheckFlag(kMarker));
    CloseSpeakerBoxes(10001);   // as the player's confirm does
    // The first step finds the box gone and advances, which ends the step; the second runs the
    // marker.
    StepScript();
    StepScript();
    EXPECT_TRUE(CheckFlag(kMarker));
}

TEST_F(DialogCommands, RegionWaitHoldsWhileARegionOrHeadIsLeft)
{
    Begin({{0x202F, {5, 9, 1, 10, 20, 8, 4}}, {0x2033, {1, 0, 100, 50}}, {0x2031, {}}});
    // One step adds the region, one the head, and the remaining three are spent in the wait.
    for (int i = 0; i < 5; ++i) StepScript();
    EXPECT_FALSE(CheckFlag(kMarker));
    // The two lists are emptied one at a time to show that either of them alone keeps the wait
    // going.
    FreeRegionEffects();
    StepScript();
    EXPECT_FALSE(CheckFlag(kMarker));   // the head is still there
    FreeRoleHeads();
    StepScript();
    StepScript();
    EXPECT_TRUE(CheckFlag(kMarker));
}

// While an effect plays, the music command waits at most 31 frames.
TEST_F(DialogCommands, MusicWaitsForEffectsAtMost31Frames)
{
    Begin({{0xF036, {}, "M7.wav"}});
    AudioSelectBackend(AUDIO_BACKEND_MANUAL);
    datakit::SoundBankEntry e;
    e.effect = 5;
    // The effect is 44100 * 4 mono samples at 44100 a second, four seconds of sound.
    e.bytes = datakit::MakeWav(1, 44100, 16, datakit::PcmBytes(std::vector<int16_t>(44100 * 4, 100), 16));
    ASSERT_TRUE(datakit::WriteSoundBank(dir + "all.snd", {e}));
    // The sound bank has to be in the folder before the sound system and the effect player are
    // started on it.
    SoundSystem::Startup(dir.c_str());
    EffectPlayer::Init(dir.c_str());
    EffectPlayer::Play(5, 100, 0, 0);
    // The test means nothing unless the effect really is still unfinished here.
    ASSERT_EQ(SGAllSoundsDone(), 0);
    for (int i = 1; i <= 31; ++i) {
        // The command runs again in each frame and counts its own waiting in CommandScratch, from
        // 1 up to 31.
        StepScript();
        EXPECT_EQ(CommandScratch[kScratchMusicWait], i);
    }
    const MusicTrack* t = MusicManager::Slot(MUSIC_GE, 0);
    // Before the start there may be no track in the slot or a track without a name; both count as
    // no music.
    EXPECT_TRUE(!t || !t->name);
    StepScript();   // the 32nd frame: the music starts regardless
    // The counter returns to 0, so that a later music command begins its own wait from the start.
    EXPECT_EQ(CommandScratch[kScratchMusicWait], 0);
    t = MusicManager::Slot(MUSIC_GE, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->name, nullptr);
    EXPECT_NE(std::string(t->name).find("M7.wav"), std::string::npos);
    // Starting the music ended the previous step, so the marker needs one more.
    StepScript();
    EXPECT_TRUE(CheckFlag(kMarker));
    // Effects are stopped first, then the player, then the system beneath it. The highest effect
    // number and the music are global and are put back for the tests that follow.
    StopAllEffects();
    EffectPlayer::Shutdown();
    SoundSystem::Shutdown();
    HighestEffectNumber = 0;
    MusicManager::Reset();
}

}   // namespace
}   // namespace gecmds
