// The talk system's records, globals and calls: the story-script interpreter,
// its variables, clock and alarm, and the one-shot options of the next
// dialogue box.
#pragma once
#include <cstdint>
#include "shell/File.h"
#include "talk/Dialog.h"

// The running talk: a record of the role-slot layout without pointers, so
// "every byte 0xFF" stays the idle state.
struct TalkRecord {
    uint32_t next;
    int16_t x, y;   // trigger position
    uint32_t cell;
    uint32_t flags;          // trigger flags
    uint32_t scriptOffset;   // 0 = requested, not loaded yet
    uint32_t pathPosition;
    uint16_t pathNumber;
    uint16_t talkNumber;
    uint16_t pc;   // script position
    uint16_t wait;
    uint16_t guid;   // trigger GUID: the talk request word, 0xFFFF = none
    uint16_t hold;
    uint16_t xShift, yShift;
    uint32_t emitterTimer;
    uint16_t emitterSound;
    uint16_t textKind;
    uint32_t text;
    int16_t respawnWait;
    uint16_t respawnCounter;
    uint32_t overlayAct;
    uint32_t act;
    uint16_t pictureMode;
    uint16_t pictureIndex;
    uint16_t pictureTop;
    uint16_t dialogState;
};
static_assert(sizeof(TalkRecord) == 72, "the talk record keeps the slot layout");

constexpr uint16_t TALK_NONE = 0xFFFF;            // trigger GUID of no talk
constexpr uint16_t TALK_NO_ROLE = 0xFFFD;         // a role-less trigger (an area)
constexpr uint16_t TALK_TRIGGER = 0xFFF0;         // operand: the trigger's GUID
constexpr uint16_t TALK_LEADER = 0xFFF1;          // operand: the leader's GUID
constexpr uint32_t ROLE_TALK_TRIGGER = 0x80000;   // slot flag of the running talk's trigger role

extern TalkRecord TalkContext;
extern uint8_t* TalkWindow;   // 32,768 bytes of script text
constexpr uint32_t kTalkWindowSize = 32768;
// Bytes of the window read from the file by the last load or jump; nothing
// past them is read as script.
extern uint32_t TalkWindowBytes;
extern cFile TalkHandle;     // the open "Talk%d.dat"
extern int TalkFileNumber;   // its number, 0 when none is open
// Opens "%sTalk%d.dat" as TalkHandle (the old one closed first); 1, or 0 with none open.
int OpenTalkFile(int file);

// Bit 15: the story holds the leader; bits 0..14: open waiting boxes.
extern uint32_t TalkState;
constexpr uint32_t TALK_STATE_HELD = 0x8000;
constexpr uint32_t TALK_STATE_COUNT = 0x7FFF;
extern uint16_t TalkPrevOpcode;   // the last opcode run (the unknown-command box names it)

// ---- Variables, role values, clock and alarm ---------------------------------------------------

constexpr int kTalkVars = 256;
extern int32_t TalkVars[kTalkVars];
extern int StoryClock;           // 0..1000
extern int32_t StoryClockMark;   // a clock reading (opcodes 36, 37)

// Alarm 0 starts a talk; alarm 1 only sets story flag 75.
struct StoryAlarmRecord {
    int32_t countdown;
    uint16_t talkNumber;
};
extern StoryAlarmRecord StoryAlarm[2];

void SetAlarm(int minutes, int seconds, int talkNumber);

// The role-table record of a GUID, or null (the table ends at map and GUID 0xFFFF).
uint8_t* FindRoleRecord(uint16_t guid);
constexpr int ROLE_VALUE_GET = 1, ROLE_VALUE_SET = 2;
// Role value 1 (low byte) or 2 (high byte) of a record; the GUID when it exists, else 0.
int RoleValue(int guid, int which, int* value, int mode);

// ---- One-shot options of the next dialogue box ---------------------------------------------------

extern int32_t DialogueOptions;     // all ones: none; a cleared bit asks for an option
extern int32_t DialogueAutoClose;   // tenths of a second (60)
extern int DialogueAutoCloseRequest;
extern int16_t NextBoxAnchorX, NextBoxAnchorY;   // 0x8000: none
extern int16_t NextBoxOffsetX, NextBoxOffsetY;
extern int NextBoxCentreH, NextBoxCentreV;
extern char CaptionText[kCaptionBytes];
// Every one-shot option back to its default.
void ResetNextBoxOptions();

// ---- The interpreter ----------------------------------------------------------------------------

// The file number of a talk and its entry (talk n: file n/1000 + 1, entry
// n mod 1000, except entry 1000 of file n/1000 for a multiple of 1000).
int TalkFileOf(uint16_t talk, int* entry);
// Runs the talk for one frame; 1, or 0 after the missing-file error.
int TalkStep(TalkRecord* talk);
// Reloads the window from a script offset; pc := 0. 0 when the offset lies
// outside the open file (the window then holds nothing).
int TalkJump(TalkRecord* talk, uint32_t offset);
// Opcode 161: entry n mod 1000 of file n/1000 + 1 in place of the current one.
int LoadTalkEntry(TalkRecord* talk, int n);
// The end of a talk (opcode 16383): roles released, the context idle.
void EndTalk(TalkRecord* talk);
// A damaged script: one box naming the talk and the place, then the end of the talk.
void TalkFault(TalkRecord* talk, const char* what);

// How a command's length is found.
enum TalkShape : uint8_t {
    SHAPE_FIXED,     // words words
    SHAPE_TEXT,      // words words, then a text up to and including "%Q"
    SHAPE_LIST16,    // words words, 16-bit words up to 0xFF00, then tail words
    SHAPE_LIST32,    // words words, 32-bit words up to 0xFF00FF00, then tail words
    SHAPE_COUNTED,   // words words, the first operand (low 14 bits with count14) entries of entry words
    SHAPE_ZERO,      // words words, 16-bit words up to and including a 0 word
    SHAPE_CHOICE,    // opcode 41: as many targets as the choice needs
};
// Whether the next command runs in the same frame.
enum TalkGoOn : uint8_t {
    GO_STOP,           // the frame ends after it (a wait: once it is done)
    GO_ON,             // the next command runs in the same frame
    GO_ON_WHEN_DONE,   // a wait: stays (frame ends) until done, then goes on
    GO_STAY,           // a halt: never advances
};
// The command families, each run by its own handler.
enum TalkFamily : uint16_t {
    FAMILY_BLOCK = 1,   // the run block
    FAMILY_VARS,        // variables, role values, clock and alarm
    FAMILY_FLOW,        // jumps, tests, waits and halts
    FAMILY_ROLES,       // role acts, flags, presence and placement
    FAMILY_WALKS,       // role walks and the company
    FAMILY_DIALOG,      // dialogue boxes and their options
    FAMILY_SCENE,       // scene, screen, music, video and map
    FAMILY_HANDOVER,    // the GE hand-over, the party, items, names and games
};
struct TalkOpInfo {
    uint16_t op;
    uint8_t shape;
    uint8_t words;     // fixed words including the opcode word (before the list or text)
    uint8_t tail;      // words after a list's end marker
    uint8_t entry;     // words per counted entry
    uint8_t count14;   // counted: only the low 14 bits of the count word count
    uint8_t goOn;
    uint16_t family;   // TalkFamily: which handler runs it
};
// The entry of an opcode, or null for an unknown one (219 among them).
const TalkOpInfo* FindTalkOp(uint16_t op);
// Every known opcode in ascending order (tests walk it).
const TalkOpInfo* TalkOpTable(int* count);
// The length in bytes of the command at pc in bytes[0..size); 0 when it does
// not fit (a list or text without its end inside the bytes). 41 reports the
// length up to and including target `choice`.
uint32_t TalkCommandLength(const uint8_t* bytes, uint32_t size, uint32_t pc, int choice = 0);

// Commands per frame and jumps per frame before the frame ends regardless.
constexpr int kTalkStepsPerFrame = 4096;
constexpr int kTalkJumpsPerFrame = 256;
// Open dialogue boxes a script may have at once.
constexpr int kTalkMaxBoxes = 64;

// One command being run: its bytes in the window and what it did.
struct TalkCommand {
    TalkRecord* talk;
    const TalkOpInfo* info;
    uint16_t op;
    uint32_t pc;
    uint32_t length;
    bool goOn = false;           // the continue flag
    bool stopRunBlock = false;   // a jump that leaves the run block
    bool ended = false;          // the talk ended (or faulted)

    uint8_t* Bytes() const;
    uint16_t W(int i) const;   // operand word i (0 = the first after the opcode)
    int16_t S(int i) const { return (int16_t)W(i); }
    uint32_t L(int i) const;   // 32-bit operand starting at operand word i
    void SetW(int i, uint16_t v);
    void Advance(bool on);
    void Jump(uint32_t target, bool on = true);
    void Stay() {}
};
// Family handlers: 1 when the opcode was theirs.
int RunTalkVarCommand(TalkCommand& c);        // variables, role values, clock, alarm
int RunTalkFlowCommand(TalkCommand& c);       // jumps, tests, waits, halts
int RunTalkDialogCommand(TalkCommand& c);     // dialogue boxes and their options
int RunTalkHandOverCommand(TalkCommand& c);   // hand-over to the GE engine
int RunTalkRoleCommand(TalkCommand& c);       // role acts, flags, presence and placement
int RunTalkWalkCommand(TalkCommand& c);       // role walks and the company
int RunTalkSceneCommand(TalkCommand& c);      // scene, screen, music, video and map commands
int RunTalkPartyCommand(TalkCommand& c);      // the party, items, skills, names and the swimming game
// The slot of a role operand (0xFFF0 the trigger, 0xFFF1 the leader); -1 when not on the map.
int TalkRoleSlot(uint16_t guid);
// A role operand looked up as written (0xFFF0 is not the trigger): its slot, or -1.
int TalkRawSlot(uint16_t guid);
// The GUID a role operand names (for the record of a role not on the map).
uint16_t TalkOperandGuid(uint16_t guid);

// ---- Talk-driven role walks ------------------------------------------------------------------

// Walks (mode 0) or places (low nibble of mode not 0) a role at a pixel
// position; bit 15 of mode releases it on arrival. Final act, qq and dir -1
// keep. 1 when a walk record was used, 0 when the role was put there directly.
int WalkRoleTo(int slot, int x, int y, int mode, int act, int qq, int dir);
// One step of a talk-driven walk: 0 none, 1 stepping, 2 arrived.
int StepRoleWalk(int slot);
// Stops a role on the cell grid and holds it for the talk; 1.
int HaltRole(int slot);
// FinishRoleWalk is declared in map/PicPaint.h.
// ---- Scene commands' state ---------------------------------------------------------------------

// The shake table the scene reads: (dx, dy) pairs, the empty word 0xCFCF ends it.
constexpr int kShakeWords = 64;
constexpr int kShakeMaxPairs = 31;
extern int16_t ShakeWords[kShakeWords];
// Set by opcode 214: the next reopen of the map archive after a video or an animation is skipped.
extern int SuppressArchiveReopen;
// Opens "HUGE.lmf" (or "HUGE2.lmf" with story flag 34) again; a failure is only logged.
void ReopenMapArchive();
// The map change: buttons and the leader's moves cleared, LoadCity with 0xFFFF taken from the leader.
void ChangeMapTo(int map, int x, int y, int act, int qq, int dir);

// ---- GE hand-over, party, names and games ------------------------------------------------------

// The engine restarted on its title page; the running and the parked talk end.
void ReturnToTitle();

// Name texts A (0) and B (1): 52-byte blocks, null when not set (story flags 77 and 78 tell).
constexpr int kNameTextBytes = 52;
extern uint8_t* NameTexts[2];
// Replaces a name text with the n bytes of text (cut to fit, still ending in
// "%Q"); 1, or 0 for a bad index or no memory.
int SetNameText(int which, const uint8_t* text, int n);
void FreeNameText(int which);
void FreeNameTexts();

// The name-entry form over the map (opcode 209): three fields over a hero's
// names. Each map frame reads its fields and draws them; Enter keeps the
// names, Esc keeps the old ones, and either closes it.
class cIme;
extern int NameEntryHero;
int NameEntryFormOpen();
cIme* NameEntryField(int i);   // 0 surname, 1 given name, 2 nickname; null when closed
void StepNameEntryForm();
// Frees the fields, clears the form's main flag bit and story flag 80; with
// keep the typed names go into the hero's entry first.
void CloseNameEntryForm(int keep);

// ---- Shell-side services ------------------------------------------------------------------------

// One clickable choice line of the dialogue text box.
struct ChoiceZone {
    uint32_t word;
    ChoiceZone* next;
    uint16_t left, top, right, bottom;
    uint32_t extra;
};
// The head: its word is the text box's state word, its next starts the list.
extern ChoiceZone ChoiceZones;

void MouseActiveStory();
