// Dialogue boxes: the box record and its list, the set-up from a description
// (sizing, the speaker, placement near the speaker), the substitution of role
// values and hero names, and the per-frame drawing with typing, paging,
// choices, buttons, captions and the player's confirm.
#pragma once
#include <cstddef>
#include <cstdint>

struct ActRecord;

// Style bits of a box.
enum DialogStyle : uint32_t {
    DLG_DONE = 0x01,           // the end was reached while an advance stood
    DLG_KEEP_BUTTON = 0x02,    // a 0x400 box still shows its button until DLG_DONE
    DLG_AUTO_CLOSE = 0x08,     // closes or pages after its auto-close time
    DLG_WAITING = 0x10,        // closing it lowers the waiting count of TalkState
    DLG_MARK_CONFIRM = 0x20,   // confirm presses set bits 31 and 30
    DLG_FADE = 0x40,           // fades in and out; the player never pages or closes it
    DLG_NO_FRAME = 0x80,
    DLG_FULL_PAGE = 0x100,   // a page is shown at once
    DLG_CLOSE = 0x200,       // close (or next page) requested
    DLG_HOLD_END = 0x400,    // the player's advance is ignored at the end
    DLG_GE = 0x800,          // placed at a screen point, no speaker role
    DLG_CHOICES = 0x2000,
    DLG_PAGE_FULL = 0x4000,
    DLG_END = 0x8000,   // "%Q" reached
    DLG_FULL_SPEED_ENTERED = 0x20000000,
    DLG_FULL_SPEED = 0x40000000,   // one character a frame whatever the delay
    DLG_CONFIRMED = 0x80000000u,   // first confirm press of a DLG_MARK_CONFIRM box
};

// Form word of SetupDialog: bits 0..14 the form (0, 1 or 2), then these.
constexpr uint32_t DLG_FORM_MASK = 0x7FFF;
constexpr uint32_t DLG_FORM_OFFSET = 0x8000;      // move by (dx, dy) in place of the facing offset
constexpr uint32_t DLG_FORM_ONE_LINE = 0x10000;   // one line high, as wide as its widest line
constexpr uint32_t DLG_FORM_20000 = 0x20000;      // carried, no effect
constexpr uint32_t DLG_FORM_CENTRE_X = 0x40000;
constexpr uint32_t DLG_FORM_CENTRE_Y = 0x80000;

constexpr int kDialogTextBytes = 512;   // a box's text buffer
constexpr int kDialogTextRoom = 510;    // the substituted text stays within this
constexpr int kCaptionBytes = 32;       // caption text, at most 31 bytes
constexpr int kTextCell = 11;           // pixels of a half-width character; a line is 2 cells
constexpr int kTextLine = 2 * kTextCell;
constexpr uint16_t kNoSpeaker = 0xFFFD;
constexpr uint32_t kNoAutoClose = 0xFFFF;

// One open dialogue box. Owned by DialogBoxList once added (MemAlloc'd by the
// caller, zeroed). Anchor (0, 0) means none.
struct DialogBox {
    ActRecord* frameAct;     // entry of the frame-act table (DialogFrameActs 0..3)
    ActRecord* captionAct;   // entry of the caption-act table (DialogFrameActs 4..7), or null
    uint32_t style;          // DialogStyle bits
    uint32_t autoClose;      // tenths of a second; kNoAutoClose none
    uint32_t startTime;      // frame clock (ms) when the text was typed out; 0 until then
    uint16_t growth;         // 0..4
    uint16_t speakerSlot;    // role slot, kNoSpeaker none
    uint16_t fade;
    int16_t x, y;               // screen pixels of the text area
    int16_t anchorX, anchorY;   // map pixels of the point the box belongs to
    int16_t width, height;      // text area in pixels
    int16_t delay;              // typing delay in frames (-1 at full speed)
    int16_t countdown;          // typing countdown; negative: the next character is due
    uint16_t colour, outline;   // colour numbers (TextColors, TextEdgeColors)
    uint16_t savedColour, savedOutline;
    uint16_t textStyle;   // low byte the font draw style, high byte saved for the next page
    uint8_t* text;        // kDialogTextBytes, owned
    uint8_t* read;        // start of the page shown; null: the box is removed
    uint8_t* typed;       // end of the typed part
    char* caption;        // kCaptionBytes, owned, or null
    DialogBox* next;
};

// The sentinel: its next is the first open box, in the order added.
extern DialogBox DialogBoxList;

// The waiting count and hold bit of the interpreter (bit 15 the leader is
// held; bits 0..14 open waiting boxes). Defined by the interpreter.
extern uint32_t TalkState;
// Role values of the role-record table (talk variables): which 1 or 2, mode 1
// get (into *value) or 2 set; the GUID when the record exists, else 0.
// Defined by the talk variables.
int RoleValue(int guid, int which, int* value, int mode);

// The current choice (0-based; the keyboard and the mouse set it) and the
// number of choice zones the last choice box made (the choice command clamps
// to it). The end of a talk sets both to 0.
extern int ChoiceNumber;
extern int ChoiceZoneCount;

// Input state of the boxes, read and written by the map's player control
// (declared for it in map/KeyCole.h as well).
extern int TalkInputCountdown;   // frames player control stays off (12 after a waiting box closes)
extern int DialogAdvanceCount;   // confirm presses of this frame; any non-zero is an advance
extern int FastTextMode;         // dialogue fast-forward: every box runs to its end and closes
int DialogBoxesOpen();
// Moves ChoiceNumber by delta, wrapping over the choice zones.
void MoveChoiceCursor(int delta);

// Builds a box from a description: desc points at the speaker word, descBytes
// bytes are readable from there (the text is cut there when it has no "%Q",
// and "%Q" is added). caption: the name plate, null or "" for none. The box's
// style and anchor are set by the caller before the call. 1, or 0 when the
// speaker is not on the map (the box is then zeroed; added all the same, the
// next DlgMessage pass drops it).
int SetupDialog(DialogBox* box, const uint8_t* desc, size_t descBytes, const char* caption, uint32_t form, int dx,
                int dy);
// Appends the box at the end of DialogBoxList.
void AddDialogBox(DialogBox* box);
// Unlinks one box from the list and frees it with its text and caption (the
// speaker's dialogue state is the caller's).
void RemoveDialogBox(DialogBox* box);
// Frees every open box and empties the list.
void FreeDialogList();

// Substitutes "%I"n"." (role value 1 in full-width digits), drops "%T"n"."
// and replaces the hero-name keys with the current names, in place; the text
// never grows to size bytes or more (a substitution that does not fit is left
// out). Returns (lines << 16) | widest line in bytes.
uint32_t SubstituteRoleVars(char* text, size_t size);
// When the text at pos starts with key: the rest is moved behind the
// replacement and the replacement copied in; room = bytes available from pos
// to the end of the buffer. 1, or 0 when the key is not there or it does not fit.
int ReplaceAtStart(char* pos, const char* key, const char* replacement, size_t room);
// 1 when the whole text is an optional sign and 1 to 9 digits (*out gets the value).
int ParseSignedNumber(const char* text, int* out);

// The hero-name keys: three heroes x {surname at 0, given name at 6,
// nickname at 12} of 32 bytes each, the default names (taken at start-up from
// the hero-name table); texts that hold them show the current names.
extern uint8_t HeroNameKeys[96];
void TakeHeroNameKeys();

// Draws every open box once (called by the map's render pass and the GE
// redraw); nothing when no box is open.
void DlgMessage();
// One run of text in the dialogue font, colours by number from TextColors and
// TextEdgeColors, style a FontDrawFlags value.
void DrawMarkupText(uint16_t* pixels, int x, int y, int colour, int outline, const char* text, int style);

// Tests: every run DrawMarkupText draws is reported (text zero-ended, x and y
// in the box's text area); null turns it off.
using MarkupTextSpy = void (*)(int x, int y, int colour, int outline, const char* text, int style, void* user);
void SetMarkupTextSpy(MarkupTextSpy spy, void* user);
