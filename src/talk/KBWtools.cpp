// The dialogue drawing (growing, typing with the inline codes, paging,
// choices, buttons, captions, the player's confirm) and the tools beside it:
// framed windows, formatted text, the BMP writer and the grid outlines.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "graphics/GrpFont.h"
#include "graphics/PixelFormat.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "graphics/picput_tile.h"
#include "graphics/qhv.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/RoleSlots.h"
#include "map/map.h"
#include "shell/File.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "shell/miscdraw.h"
#include "talk/Dialog.h"
#include "talk/FrameWindow.h"
#include "talk/talk.h"

namespace {

constexpr int kScreenW = 640, kScreenH = 480;

// The off-screen text surface of a box: 48 x 11 cells by 11 x 11.
constexpr int kTextSurfaceW = 48 * kTextCell;   // 528
// These are also the sizes the put in DrawBox uses, whatever the size of the box; the clip
// rectangle there cuts the surface down to the box.
constexpr int kTextSurfaceH = 11 * kTextCell;   // 121

constexpr int kEffectChoice = 192;    // "%A"
constexpr int kHighlightColour = 2;   // colour number of the chosen item
constexpr int kHighlightStyle = 0x84;
constexpr int kWaitCooldown = 12;   // frames player control rests after a waiting box
// As a signed 16-bit value this is -28673. Any negative countdown makes a character due, and the
// per-frame decrement stops at INT16_MIN, so it cannot wrap round to positive.
constexpr int16_t kCountdownNow = (int16_t)0x8FFF;
// Bound of the walk over one box's text in one frame (a code or character a step).
constexpr int kWalkSteps = 4 * kDialogTextBytes;

// Called by DrawMarkupText before each run is drawn; null switches it off. Pages are laid out
// again every frame, so the same run is reported again and again while it stands on the screen.
MarkupTextSpy Spy = nullptr;
void* SpyUser = nullptr;

// Writes byte by byte, low byte first, so the result depends neither on the alignment of p nor on
// the byte order of the machine.
inline void Put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, (uint16_t)v);
    Put16(p + 2, (uint16_t)(v >> 16));
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Two different values of autoClose mean "no limit", and both must be ruled out before the value
// is compared with elapsed time.
bool HasAutoClose(const DialogBox* b)
{
    return (b->style & DLG_AUTO_CLOSE) && b->autoClose != kNoAutoClose && b->autoClose != 0xFFFFFFFFu;
}

uint32_t NowMs()
{
    return FrameTime ? FrameTime : 1;   // 0 is "not set"
}

// Adds at the tail, so the zones stand in the order in which the items were typed. ChoiceZones
// itself is only the head node: its word carries flags and its next is null when there are no
// choices. Negative coordinates become 0 because the fields are unsigned 16-bit.
void AppendChoiceZone(int left, int top, int right, int bottom)
{
    ChoiceZone* z = (ChoiceZone*)MEM_ALLOC_ZERO(sizeof(ChoiceZone));
    if (!z) return;
    z->word = 1;
    z->left = (uint16_t)(left < 0 ? 0 : left);
    z->top = (uint16_t)(top < 0 ? 0 : top);
    z->right = (uint16_t)(right < 0 ? 0 : right);
    z->bottom = (uint16_t)(bottom < 0 ? 0 : bottom);
    ChoiceZone* tail = &ChoiceZones;
    int guard = 0;
    while (tail->next && guard++ < 4096) tail = tail->next;
    tail->next = z;
}

// Level 0 means a plain copy, not invisible; DrawFrameWindow and the fade code in DrawBox rely on
// this.
void DrawFrame(const SpriteFrame* f, int x, int y, int level)
{
    if (!f || !f->image) return;
    PutSource = f->image;
    if (level) {
        AlphaLevel = level;
        PicPut(x, y, f->width, f->height, PUT_ALPHA, 0);
    } else {
        PicPut(x, y, f->width, f->height, PUT_COPY, 0);
    }
}

// Draws an act record's current frame at (x, y) less its hot spot (not stepped).
void DrawActFrame(const ActRecord& a, int x, int y)
{
    if (!a.act) return;
    const SpriteFrame* f = GetSpriteFrame((uint16_t)a.spriteId, (uint16_t)a.frame);
    if (!f || !f->image) return;
    PutSource = f->image;
    AlphaLevel = a.alphaLevel;
    PicPut(x - a.hotX, y - a.hotY, f->width, f->height, (uint32_t)a.mode, 0);
}

// ---- The walk over a box's text --------------------------------------------------------------

// One frame's layout and typing of a box into the text surface.
struct Walk {
    DialogBox* box;
    uint16_t* surface;
    // Position of the next character in cells and text lines, counted from the page start at
    // box->read.
    int col = 0, line = 0;
    uint16_t colour = 0, outline = 0, style = 0;
    // Index of the next "%B" item on this page, compared with ChoiceNumber to find the chosen one.
    int item = 0;
    bool typeOne = false;   // one more character is due
    bool instant = false;   // type the whole page now
    bool stop = false;
    // The start of the page's second line and the state there (for "%L").
    uint8_t* line1 = nullptr;
    uint16_t line1Colour = 0, line1Outline = 0, line1Style = 0;
    // Set when "%L" has moved the page start; DrawBox then clears the surface and walks the page
    // again.
    bool scrolled = false;
    // The chosen item's rectangle in screen pixels.
    bool highlight = false;
    int hx = 0, hy = 0, hw = 0, hh = 0;
    // The run of plain characters being collected.
    char run[kDialogTextBytes + 2];
    // The column where the run began. The line is not kept, so a run has to be flushed before the
    // line changes.
    int runLen = 0, runCol = 0;

    int CellsWide() const { return box->width / kTextCell; }
    bool LineFits(int l) const { return (l + 1) * kTextLine <= box->height; }

    // Draws the collected run with the current colour, outline, style and line. Call it before
    // changing any of these, or characters already collected take on the new values.
    void Flush()
    {
        if (runLen <= 0) return;
        run[runLen] = 0;
        DrawMarkupText(surface, runCol * kTextCell, line * kTextLine, colour, outline, run, style);
        runLen = 0;
    }
    // A new line; false when it does not fit (the page is full).
    bool NewLine(uint8_t* next)
    {
        Flush();
        ++line;
        col = 0;
        // Only the first break of a page is remembered. next is the first byte of the second line:
        // behind the code for "%N" and "%L", but the character or item itself when a line wraps.
        if (line == 1) {
            line1 = next;
            line1Colour = colour;
            line1Outline = outline;
            line1Style = style;
        }
        return LineFits(line);
    }
    // Stops the walk with the page full; next is where the following page begins. The state
    // reached here is saved for that page, while colour, outline and the low byte of textStyle
    // still describe the start of the current one, which is walked again every frame until it is
    // turned.
    void PageFull(uint8_t* next)
    {
        Flush();
        box->style |= DLG_PAGE_FULL;
        box->savedColour = colour;
        box->savedOutline = outline;
        // The low byte is the style at the start of this page, the high byte the style for the
        // next. Starting with 4 and ending with 16 gives 0x1004, and the page turn makes that
        // 0x1010.
        box->textStyle = (uint16_t)((box->textStyle & 0xFF) | (style & 0xFF) << 8);
        // Set only when still 0, so walking the finished page again in later frames does not
        // restart the auto-close clock.
        if (!box->startTime) box->startTime = NowMs();
        if (next > box->typed) box->typed = next;
        if (ChoiceZones.next) ChoiceZones.word |= 0x1000;
        stop = true;
    }
    // The position stays on the end mark, so typed does not run past the text.
    void End(uint8_t* at)
    {
        Flush();
        box->style |= DLG_END;
        if (!box->startTime) box->startTime = NowMs();
        if (box->style & DLG_FADE) box->fade = 16;
        if (at > box->typed) box->typed = at;
        if (ChoiceZones.next) ChoiceZones.word |= 0x1000;
        stop = true;
    }
    // After one character at the frontier: the countdown restarts.
    void Typed(uint8_t* next)
    {
        if (next > box->typed) box->typed = next;
        // A delay of 2 types the next character on the third frame after this one: the countdown
        // goes 1, 0, -1, and only a negative value makes a character due. Delays of 0 and -1 both
        // give one character a frame.
        if (!instant) {
            box->countdown = box->delay;
            typeOne = false;
        }
    }

    void Run();
};

// Lays the page out again from box->read every frame. What lies before box->typed is simply
// redrawn; from there on is the frontier, where codes take effect once and move typed forward.
// Colour and style codes do not use up the due character, so they are handled together with the
// character behind them.
void Walk::Run()
{
    uint8_t* const base = box->text;
    uint8_t* const limit = base + kDialogTextRoom;
    uint8_t* p = box->read;
    for (int steps = 0; !stop && steps < kWalkSteps; ++steps) {
        // Tested before the frontier, so the box ends in the same frame as its last character. A
        // "%Q" at the frontier has to wait until another character is due.
        if (p >= limit || *p == 0) {
            End(p);
            break;
        }
        const bool frontier = p >= box->typed;
        if (frontier && !instant && !typeOne) break;
        if (p[0] == '%' && p + 1 < limit) {
            const char code = (char)p[1];
            const bool hasDigit = p + 2 < limit && IsDigit(p[2]);
            const int d = hasDigit ? p[2] - '0' : 0;
            // The digit is optional: "%C7" skips three bytes and gives 7, "%C" before a letter
            // skips two and gives 0.
            uint8_t* after = p + (hasDigit ? 3 : 2);
            switch (code) {
            case 'Q': End(p); continue;
            case 'N':
                // The next page starts behind the code. A wrapped character passes its own address
                // instead, so that it opens the next page and is not lost.
                if (!NewLine(p + 2)) {
                    PageFull(p + 2);
                    continue;
                }
                p += 2;
                if (frontier && p > box->typed) box->typed = p;
                continue;
            case 'P': PageFull(p + 2); continue;
            case 'L':
                if (frontier) {
                    // The page starts one line later; typing goes on from there.
                    Flush();
                    box->typed = p + 2;
                    if (line >= 1 && line1) {
                        box->read = line1;
                        box->colour = line1Colour;
                        box->outline = line1Outline;
                        box->textStyle = (uint16_t)((box->textStyle & 0xFF00) | line1Style);
                    } else {
                        // The page had only one line, so the new page starts empty behind the code
                        // and the "%L" is not met again.
                        box->read = p + 2;
                        box->colour = colour;
                        box->outline = outline;
                        box->textStyle = (uint16_t)((box->textStyle & 0xFF00) | style);
                    }
                    scrolled = true;
                    stop = true;
                    continue;
                }
                if (!NewLine(p + 2)) {
                    PageFull(p + 2);
                    continue;
                }
                p += 2;
                continue;
            case 'K':
                if (frontier) {
                    // The flag outlasts this code: a later "%S" then sets a delay of 0 whatever
                    // its digit.
                    box->style |= DLG_FULL_SPEED;
                    box->countdown = 0;
                    box->delay = 0;
                    box->typed = p + 2;
                }
                p += 2;
                continue;
            case 'S':
                if (frontier) {
                    // DlgMessage sets TextDelayBase to 0, so "%S3" gives a delay of 6, a character
                    // every seventh frame. It counts from the next typed character; the current
                    // countdown is left alone.
                    box->delay = (int16_t)((box->style & DLG_FULL_SPEED) ? 0 : 2 * (TextDelayBase + d));
                    box->typed = after;
                }
                p = after;
                continue;
            case 'C':
                Flush();
                // Sets the outline as well, so a different outline needs its "%D" after the "%C":
                // "%C2%D4" gives colour 2 with outline 4.
                colour = outline = (uint16_t)d;
                if (frontier) box->typed = after;
                p = after;
                continue;
            case 'D':
                Flush();
                outline = (uint16_t)d;
                if (frontier) box->typed = after;
                p = after;
                continue;
            case 'G':
                Flush();
                // Digits 0 and 1 stand for styles 4 and 16; 2 to 9 are taken as the style value
                // itself.
                style = (uint16_t)(d == 0 ? 4 : d == 1 ? 16 : d);
                if (frontier) box->typed = after;
                p = after;
                continue;
            case 'A':
            case 'a': {
                // The digits and one closing "." are skipped without being used or drawn.
                uint8_t* q = p + 2;
                while (q < limit && IsDigit(*q)) ++q;
                if (q < limit && *q == '.') ++q;
                if (code == 'A' && frontier) {
                    PlayEffect(kEffectChoice, EffectVolume);
                    // The code is rewritten in the box's own text, so later walks skip it without
                    // playing the effect again.
                    p[1] = 'a';
                }
                if (frontier) box->typed = q;
                p = q;
                continue;
            }
            case 'B':
            case 'b': {
                // The item up to "." is laid out and typed as one piece.
                Flush();
                uint8_t* q = p + 2;
                int cells = 0;
                // The item ends at ".", at "%Q" or at the end of the text. Other codes inside it
                // are not acted on here but go to DrawMarkupText as they stand.
                while (q < limit && *q && *q != '.' && !(q[0] == '%' && q + 1 < limit && q[1] == 'Q')) {
                    int step = (*q >= 0x80 && q + 1 < limit && q[1]) ? 2 : 1;
                    q += step;
                    cells += step;
                }
                // An item wraps as a whole. At column 0 it stays even when wider than the box,
                // since a new line would give it no more room.
                if (col > 0 && (col + cells) * kTextCell > box->width) {
                    if (!NewLine(p)) {
                        PageFull(p);
                        continue;
                    }
                }
                int len = (int)(q - (p + 2));
                char itemText[kDialogTextBytes + 2];
                std::memcpy(itemText, p + 2, (size_t)len);
                itemText[len] = 0;
                const int left = box->x + col * kTextCell, top = box->y + line * kTextLine;
                // The chosen item is drawn in the highlight colour and style, and its rectangle is
                // kept until DrawBox has put the text on the screen, where the cycling outline
                // goes over it.
                if (item == ChoiceNumber) {
                    DrawMarkupText(surface, col * kTextCell, line * kTextLine, kHighlightColour, outline, itemText,
                                   kHighlightStyle);
                    highlight = true;
                    hx = left;
                    hy = top;
                    hw = cells * kTextCell;
                    hh = kTextLine;
                } else {
                    DrawMarkupText(surface, col * kTextCell, line * kTextLine, colour, outline, itemText, style);
                }
                col += cells;
                // A zone is made once, on the first walk over the item; the rewrite to 'b' stops
                // the walks of later frames from adding it again. With the box at x 100, an item
                // at column 2 and 3 cells long spans 122 to 155.
                if (code == 'B') {
                    if (!ChoiceZones.next) ChoiceZoneCount = 0;   // a new set of choices
                    AppendChoiceZone(box->x + (col - cells) * kTextCell, top, box->x + col * kTextCell,
                                     top + kTextLine);
                    ++ChoiceZoneCount;
                    box->style |= DLG_CHOICES;
                    p[1] = 'b';
                }
                ++item;
                if (q < limit && *q == '.') ++q;
                p = q;
                // The whole item counts as one typed character, so the next one waits for the
                // delay.
                if (frontier) Typed(p);
                continue;
            }
            default: break;   // any other '%' is a plain character
            }
        }
        // A plain character: one cell, two for a Big5 pair.
        const int bytes = (p[0] >= 0x80 && p + 1 < limit && p[1]) ? 2 : 1;
        // In a box 110 pixels wide, column 9 still takes a single character (10 x 11 = 110), but a
        // Big5 pair would need 121 and wraps. The two bytes of a pair are not split over two
        // lines.
        if (col > 0 && (col + bytes) * kTextCell > box->width) {
            if (!NewLine(p)) {
                PageFull(p);
                continue;
            }
        }
        if (runLen == 0) runCol = col;
        std::memcpy(run + runLen, p, (size_t)bytes);
        runLen += bytes;
        col += bytes;
        p += bytes;
        if (frontier) Typed(p);
    }
    // The walk often breaks off at the frontier with a run still collected; without this the
    // characters since the last flush would be missing from the frame.
    Flush();
}

// Closes a box on its close request.
void CloseBox(DialogBox* b)
{
    // A speaker that faces the hero gets one step of its act on closing. A box without a speaker
    // resets the state in TalkContext instead.
    if (b->speakerSlot < kRoleSlotCount) {
        RoleSlot& s = RoleSlots[b->speakerSlot];
        if ((s.flags & ROLE_FACES_HERO) && s.act && !StepAct(s.act))
            ShowActError("Act Err(DlgMessage:Fr)", s.guid, s.act);
    } else if (b->speakerSlot == kNoSpeaker) {
        TalkContext.dialogState = 0;
    }
    if (b->style & DLG_WAITING) {
        TalkInputCountdown = kWaitCooldown;
        // The low 15 bits count waiting boxes and bit 15 is a separate flag that must survive:
        // 0x8002 becomes 0x8001. The count stops at 0.
        uint32_t count = TalkState & 0x7FFF;
        if (count > 0) --count;
        TalkState = (TalkState & 0x8000) | count;
    }
    // A null read marks the box as closed. It stays linked and allocated until the sweep in
    // DlgMessage, so the drawing loop can still follow its next.
    b->read = nullptr;
    // Clears the confirm button so that boxes later in the list do not react to the same press in
    // this frame.
    std::memset(&ButtonState[BTN_CONFIRM], 0, sizeof ButtonState[BTN_CONFIRM]);
}

// The growth origin on the screen.
void Origin(const DialogBox* b, int* ox, int* oy)
{
    // The anchor is already in screen pixels here. In the other two cases the point is on the map,
    // and the view's corner is taken off.
    if (b->style & DLG_GE) {
        *ox = b->anchorX;
        *oy = b->anchorY;
    } else if (b->speakerSlot < kRoleSlotCount) {
        *ox = RoleSlots[b->speakerSlot].x - ViewRect.left;
        *oy = RoleSlots[b->speakerSlot].y - ViewRect.top;
    } else {
        *ox = b->anchorX - ViewRect.left;
        *oy = b->anchorY - ViewRect.top;
    }
}

// Runs one frame of one box. Input is settled before the text is walked, so a page turn or a close
// returns early without drawing text. savedAdvance is the same for all boxes of the frame; advance
// is this box's own copy, which the steps below grant or refuse.
void DrawBox(DialogBox* b, uint16_t* surface, int savedAdvance)
{
    int advance = savedAdvance;

    // 2. Appearance.
    int level = 0;
    int left, top, w, h;
    if (b->style & DLG_FADE) {
        if (b->growth < 4) ++b->growth;
        // The box fades in with levels 4, 8 and 12; the fourth step would be 16 and becomes 0,
        // which means opaque. Once the text has ended, fade values below 8 fade it out again, 7
        // giving level 14.
        level = 4 * b->growth;
        if (level >= 16) level = 0;
        if ((b->style & DLG_END) && b->fade < 8) level = 2 * b->fade;
        left = b->x;
        top = b->y - 4;
        w = b->width + 2 * kTextCell;
        h = b->height + 8;
    } else {
        if (b->growth < 4) ++b->growth;
        const int t = b->growth;
        int ox, oy;
        Origin(b, &ox, &oy);
        // The box grows in quarters from its origin: from 300 towards an x of 100 the first frame
        // gives 250. Multiplying before dividing makes the fourth step land exactly on the final
        // place.
        left = ox + (b->x - ox) * t / 4;
        top = oy + (b->y - oy) * t / 4 - 4;
        w = (b->width + 2 * kTextCell) * t / 4;
        h = b->height * t / 4 + 8;
    }
    const bool grown = b->growth >= 4;

    // 3. The frame.
    if (!(b->style & DLG_NO_FRAME) && b->frameAct)
        DrawFrameWindow(b->frameAct->spriteId, left, top, left + w, top + h, level, 16);

    // 4.
    if (b->countdown > INT16_MIN) --b->countdown;

    // 5. Input.
    bool confirm = ButtonState[BTN_CONFIRM].held == 1 || ButtonState[BTN_MOUSE_B].held == 1;
    // Acts as if the player confirmed and asked to advance in every frame.
    if (FastTextMode) {
        b->countdown = kCountdownNow;
        advance = 1;
        confirm = true;
    }
    // 6.
    if ((b->style & DLG_MARK_CONFIRM) && confirm)
        b->style |= (b->style & DLG_CONFIRMED) ? DLG_FULL_SPEED : DLG_CONFIRMED;
    // 7.
    if (b->style & DLG_FULL_SPEED) {
        b->delay = -1;
        // The countdown is cut short only once, on entering full speed; after that the delay of -1
        // set above keeps a character due in each frame.
        if (!(b->style & DLG_FULL_SPEED_ENTERED)) {
            b->countdown = -1;
            b->style |= DLG_FULL_SPEED_ENTERED;
        }
    }
    if (!(b->style & (DLG_PAGE_FULL | DLG_END))) {
        // 8. Typing.
        b->fade = 36;
        // A box that counts confirms itself, in step 6, ignores the general advance request while
        // it types.
        if (b->style & DLG_MARK_CONFIRM) advance = 0;
        if (advance) b->style |= DLG_FULL_SPEED;
    } else {
        // 9. A full page or the end.
        const int standing = advance;
        if ((b->style & DLG_HOLD_END) && !FastTextMode) advance = 0;
        // Uses savedAdvance, because advance has just been cleared for a held box. The mark hides
        // a kept button in step 15.
        if ((b->style & DLG_END) && savedAdvance) b->style |= DLG_DONE;
        if (advance) b->style |= DLG_CLOSE;
        // Turning or closing needs both the advance request and a confirm; either alone leaves the
        // page standing.
        if (!confirm) {
            b->style &= ~(uint32_t)DLG_CLOSE;
            advance = 0;
        }
        if ((b->style & DLG_PAGE_FULL) && (b->style & DLG_HOLD_END) && !HasAutoClose(b)) advance = standing;
        // autoClose counts tenths of a second: 30 lets the box close from 3100 ms on. The unsigned
        // difference stays right when the clock wraps.
        if (HasAutoClose(b) && b->startTime && (uint32_t)(NowMs() - b->startTime) / 100 > b->autoClose) {
            // Gives the next page its own time; PageFull leaves a start time that is already set.
            if (b->style & DLG_PAGE_FULL) b->startTime = NowMs();
            b->style |= DLG_CLOSE;
            advance = 1;
        }
        if (b->style & DLG_FADE) {
            // A confirm does not close a fading box. DLG_CLOSE may be set by now, but step 11 also
            // needs advance, which returns here only when fade has reached 0.
            advance = 0;
            if (!HasAutoClose(b)) {
                b->fade = 16;
            } else if (b->startTime && (uint32_t)(NowMs() - b->startTime) / 100 > b->autoClose) {
                if (b->fade > 0) --b->fade;
                if (b->fade == 0) {
                    b->style |= DLG_CLOSE;
                    advance = 1;
                }
            }
        }
    }

    // 10. Choices.
    if (b->style & DLG_CHOICES) {
        b->fade = 32;
        // Zones are added when an item is typed, so an empty list here means they have been
        // removed since, and the box moves on by itself. While zones exist, step 11 neither turns
        // the page nor closes the box.
        if (!ChoiceZones.next) {
            b->fade = 1;
            advance = 1;
            b->style |= DLG_CLOSE;
        }
    }

    // Until the box is fully grown only its frame shows: no text, button or caption, and no paging
    // or closing.
    if (!grown) return;

    // 11. Paging and closing.
    if (advance) {
        if (!(b->style & DLG_MARK_CONFIRM) && !(b->style & DLG_FULL_SPEED)) b->countdown = kCountdownNow;
        if (!ChoiceZones.next) {
            if (b->style & DLG_PAGE_FULL) {
                // The next page starts where typing stopped, with the state PageFull saved.
                // Returning here leaves the box without text for this one frame.
                b->read = b->typed;
                b->style &= ~(uint32_t)(DLG_PAGE_FULL | DLG_CLOSE | DLG_FULL_PAGE);
                b->colour = b->savedColour;
                b->outline = b->savedOutline;
                b->textStyle = (uint16_t)((b->textStyle & 0xFF00) | (b->textStyle >> 8));
                return;
            }
            if (b->style & DLG_CLOSE) {
                CloseBox(b);
                return;
            }
        }
    }

    // 12, 13. Typing and choices.
    const uint32_t key = ColorKey & 0xFFFF;
    Walk walk;
    walk.box = b;
    walk.surface = surface;
    // Each "%L" reached at the frontier asks for another walk with the page moved up a line; at
    // most eight walks are made in a frame. The surface is cleared every time, as it still holds
    // the previous walk or another box's text.
    for (int restart = 0; restart < 8; ++restart) {
        for (int i = 0; i < kTextSurfaceW * kTextSurfaceH; ++i) surface[i] = (uint16_t)key;
        walk.col = walk.line = walk.item = 0;
        walk.colour = b->colour;
        walk.outline = b->outline;
        walk.style = (uint16_t)(b->textStyle & 0xFF);
        walk.stop = false;
        walk.scrolled = false;
        walk.line1 = nullptr;
        walk.highlight = false;
        walk.runLen = 0;
        // On a full or ended page both switches are off, so the walk only redraws what has been
        // typed.
        walk.instant = (FastTextMode || (b->style & DLG_FULL_PAGE)) && !(b->style & (DLG_PAGE_FULL | DLG_END));
        walk.typeOne = b->countdown < 0 && !(b->style & (DLG_PAGE_FULL | DLG_END));
        FontLarge.SetClip(0, 0, b->width, b->height);
        walk.Run();
        if (!walk.scrolled) break;
    }

    // 14. The text into the frame.
    const int copyW = kTextSurfaceW, copyH = kTextSurfaceH;
    // The put below copies the full 528 x 121 surface; this clip keeps a smaller box from covering
    // the screen around it.
    SetClip(b->x, b->y, b->x + (b->width < copyW ? b->width : copyW), b->y + (b->height < copyH ? b->height : copyH));
    PutSource = surface;
    if (level) {
        AlphaLevel = level;
        PicPut(b->x, b->y, copyW, copyH, PUT_ALPHA, 0);
    } else {
        PicPut(b->x, b->y, copyW, copyH, PUT_ADD, 0);
    }
    SetClip(0, 0, ScreenWidth, ScreenHeight);
    if (walk.highlight && FramePixels)
        DrawCyclingRect(FramePixels, walk.hx - 1, walk.hy, walk.hw + 2, walk.hh, ScreenPitch / 2);

    // 15. The button.
    if ((b->style & (DLG_PAGE_FULL | DLG_END)) &&
        (((b->style & DLG_KEEP_BUTTON) && !(b->style & DLG_DONE)) || !(b->style & DLG_HOLD_END))) {
        const ActRecord& button = (b->style & DLG_END) ? MouseActs[1] : MouseActs[2];
        DrawActFrame(button, b->x + b->width - 4, b->y + b->height - 8);
    }

    // 16. The caption plate.
    if (b->caption && b->captionAct && b->read) {
        // The plate follows the caption's length: with 4 characters the wash is 60 pixels wide and
        // the frame's inner part runs from x + 6 to x + 52.
        const int len = (int)strnlen(b->caption, kCaptionBytes - 1);
        PaintRect(b->x + 16, b->y - 16, 8 * len + 28, 15, 0, 0, 0, PAINT_WASH);
        DrawFrameWindow(b->captionAct->spriteId, b->x + 6, b->y - 27, b->x + 16 + 9 * len, b->y - 8, 0, 4);
        if (FramePixels) {
            FontMedium.SetEdgeColor((uint16_t)(TextEdgeColors[4] & 0xFFFF));
            FontMedium.DrawText(FramePixels, b->x + 12, b->y - 26, b->caption, (uint16_t)(TextColors[4] & 0xFFFF),
                                FONT_WIDE_SHADOW);
        }
    }
}

}   // namespace

void SetMarkupTextSpy(MarkupTextSpy spy, void* user)
{
    Spy = spy;
    SpyUser = user;
}

// Colour and outline numbers are cut to 0-15 before they index the colour tables. The text goes
// through FontLarge, whose target size and clip the caller must have set to match pixels.
void DrawMarkupText(uint16_t* pixels, int x, int y, int colour, int outline, const char* text, int style)
{
    if (!text) return;
    if (Spy) Spy(x, y, colour, outline, text, style, SpyUser);
    FontLarge.SetEdgeColor((uint16_t)(TextEdgeColors[outline & 15] & 0xFFFF));
    FontLarge.DrawText(pixels, x, y, text, (uint16_t)(TextColors[colour & 15] & 0xFFFF), (uint16_t)style);
}

// Meant to be called once a frame. It draws all boxes through one shared text surface and only
// then frees the closed ones, so that no box disappears while the list is being drawn.
void DlgMessage()
{
    if (!DialogBoxList.next) return;
    // 1.
    TextDelayBase = 0;
    uint16_t* surface = (uint16_t*)MEM_ALLOC((size_t)kTextSurfaceW * kTextSurfaceH * sizeof(uint16_t));
    // Without the surface the boxes are not drawn in this frame, but the clean-up, the button acts
    // and the restoring of the font still run.
    if (surface) {
        FontLarge.SetTargetSize(kTextSurfaceW, kTextSurfaceH);
        // Read once and cleared after the loop, so every box of the frame sees the same request
        // and none is carried over to the next.
        const int savedAdvance = DialogAdvanceCount;
        // 2.
        int guard = 0;
        for (DialogBox* b = DialogBoxList.next; b && guard < 4096; b = b->next, ++guard)
            if (b->read && b->text) DrawBox(b, surface, savedAdvance);
        // 3.
        MEM_FREE(surface);
    }
    SetClip(0, 0, ScreenWidth, ScreenHeight);
    DialogAdvanceCount = 0;

    // 4. Closed boxes (and boxes that were never set up) go.
    for (DialogBox* prev = &DialogBoxList; prev->next;) {
        DialogBox* b = prev->next;
        if (b->read && b->text) {
            prev = b;
            continue;
        }
        // The box owns its text and caption, so they are freed with it, and its speaker's slot is
        // released for another dialogue. Keeping prev as a node lets the first box go the same way
        // as the others.
        prev->next = b->next;
        if (b->speakerSlot < kRoleSlotCount) RoleSlots[b->speakerSlot].dialogState = 0;
        if (b->text) MEM_FREE(b->text);
        if (b->caption) MEM_FREE(b->caption);
        MEM_FREE(b);
    }

    // 5.
    if (MouseActs[1].act && !StepAct(&MouseActs[1])) ShowActError("Act Err(DlgMessage:EndBtn)", -1, &MouseActs[1]);
    if (MouseActs[2].act && !StepAct(&MouseActs[2])) ShowActError("Act Err(DlgMessage:NextPage)", -1, &MouseActs[2]);
    FontLarge.SetTargetSize(kScreenW, kScreenH);
}

// ---- Framed windows ------------------------------------------------------------------------------

void DrawFrameWindow(int packId, int x1, int y1, int x2, int y2, int blend, int border)
{
    // border carries two things: the top bit switches the centre off and the other 31 bits are the
    // width, so kFrameNoCentre | 16 is a hollow frame with a 16-pixel border.
    const bool noCentre = (border & kFrameNoCentre) != 0;
    const int b = border & 0x7FFFFFFF;
    if (b > 4096 || x2 < x1 || y2 < y1 || x2 - x1 > 8192 || y2 - y1 > 8192) return;
    const uint16_t id = (uint16_t)packId;
    auto piece = [&](int n) -> const SpriteFrame* {
        const SpriteFrame* f = GetSpriteFrame(id, (uint16_t)n);
        // Pieces without a positive size count as missing, because the tiling loops step by width
        // and height and would not end on 0.
        return f && f->image && f->width > 0 && f->height > 0 ? f : nullptr;
    };
    // Draws f at (x, y) clipped to the strip [l, r) x [t, bt); tiled across
    // and/or down the strip when asked.
    auto strip = [&](const SpriteFrame* f, int x, int y, int l, int t, int r, int bt, bool across, bool down) {
        if (!f || r <= l || bt <= t) return;
        SetClip(l, t, r, bt);
        for (int yy = y; down ? yy < bt : yy == y; yy += f->height) {
            for (int xx = x; across ? xx < r : xx == x; xx += f->width) DrawFrame(f, xx, yy, blend);
            if (!down) break;
        }
    };

    // 1. Ornament and centre.
    if (!noCentre) {
        // The ornament belongs to the centre step, so a window without a centre does not get it
        // either.
        if (packId == kOrnamentFrameSet) {
            if (const SpriteFrame* o = piece(9)) {
                SetClip(0, 0, ScreenWidth, ScreenHeight);
                DrawFrame(o, x2 + o->width - b, (y1 + y2) / 2 - 12, blend);
            }
        }
        strip(piece(4), x1, y1, x1, y1, x2, y2, true, true);
    }
    // 2. Corners and edges, each in its own strip.
    const SpriteFrame* p0 = piece(0);
    const SpriteFrame* p2 = piece(2);
    const SpriteFrame* p5 = piece(5);
    const SpriteFrame* p6 = piece(6);
    const SpriteFrame* p7 = piece(7);
    const SpriteFrame* p8 = piece(8);
    strip(p0, x1 - b, y1 - b, x1 - b, y1 - b, x1, y1, false, false);
    strip(piece(1), x1, y1 - b, x1, y1 - b, x2, y1, true, false);
    // Right and bottom pieces are placed by their outer edge. With x2 = 200 and a border of 16, a
    // piece 24 wide starts at 192, and the strip cuts off its first 8 pixels.
    if (p2) strip(p2, x2 + b - p2->width, y1 - b, x2, y1 - b, x2 + b, y1, false, false);
    strip(piece(3), x1 - b, y1, x1 - b, y1, x1, y2, false, true);
    if (p5) strip(p5, x2 + b - p5->width, y1, x2, y1, x2 + b, y2, false, true);
    if (p6) strip(p6, x1 - b, y2 + b - p6->height, x1 - b, y2, x1, y2 + b, false, false);
    if (p7) strip(p7, x1, y2 + b - p7->height, x1, y2, x2, y2 + b, true, false);
    if (p8) strip(p8, x2 + b - p8->width, y2 + b - p8->height, x2, y2, x2 + b, y2 + b, false, false);
    // 4.
    SetClip(0, 0, kScreenW, kScreenH);
}

// ---- Text and pictures -----------------------------------------------------------------------------

int FontPrintf(uint16_t* pixels, int x, int y, uint32_t colour, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    if (n < 0) return 0;
    FontMedium.DrawText(pixels, x, y, text, (uint16_t)colour, FONT_WIDE_OUTLINE);
    // vsnprintf returns the length the full text would have had, so a 300-character result is
    // reported as the 255 that were kept.
    return n < (int)sizeof text ? n : (int)sizeof text - 1;
}

int WriteBmpFile(const uint16_t* pixels, int width, int height, const char* path)
{
    // The size limit also keeps the byte arithmetic within 32 bits: 8192 x 8192 gives about 201
    // million bytes.
    if (!pixels || width <= 0 || height <= 0 || width > 8192 || height > 8192 || !path) return 0;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored as 16.
    const uint32_t stride = ((uint32_t)width * 3 + 3) & ~3u;
    const size_t count = (size_t)width * (size_t)height;
    // The conversion works in place, so it is done on a copy and the caller's picture stays as it
    // was.
    uint16_t* copy = (uint16_t*)MEM_ALLOC(count * sizeof(uint16_t));
    if (!copy) return 0;
    std::memcpy(copy, pixels, count * sizeof(uint16_t));
    ConvertPixelsBack(copy, (int)count);
    cFile f;
    if (!f.Open(path, CREATE_ALWAYS, GENERIC_WRITE)) {
        MEM_FREE(copy);
        return 0;
    }
    // The file size at offset 2 and the pixel offset at 10 stay 0 for now and are filled in after
    // all rows have been written.
    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 14, 40);
    Put32(header + 18, (uint32_t)width);
    Put32(header + 22, (uint32_t)height);
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    // Zeroed because the loop writes only the pixel bytes; the padding at the end of each row
    // keeps these zeros.
    uint8_t* row = (uint8_t*)MEM_ALLOC_ZERO(stride);
    int ok = row && f.WriteExact(header, sizeof header);
    for (int y = height - 1; ok && y >= 0; --y) {
        const uint16_t* src = copy + (size_t)y * (size_t)width;
        for (int x = 0; x < width; ++x) {
            const uint16_t v = src[x];
            // After the conversion a pixel has 5 bits each of red, green and blue, with blue
            // lowest; BMP stores blue first. 0x7C00 becomes 0, 0, 248.
            row[x * 3 + 0] = (uint8_t)((v & 31) << 3);
            row[x * 3 + 1] = (uint8_t)(((v >> 5) & 31) << 3);
            row[x * 3 + 2] = (uint8_t)(((v >> 10) & 31) << 3);
        }
        ok = f.WriteExact(row, stride);
    }
    if (ok) {
        uint8_t word[4];
        // For 640 x 480 the stride is 1920 and the size 54 + 921600 = 921654.
        Put32(word, 54 + stride * (uint32_t)height);
        ok = f.SeekBegin(2) >= 0 && f.WriteExact(word, 4);
        Put32(word, 54);
        ok = ok && f.SeekBegin(10) >= 0 && f.WriteExact(word, 4);
    }
    f.Close();
    if (row) MEM_FREE(row);
    MEM_FREE(copy);
    return ok ? 1 : 0;
}

void OutlineRect(int x, int y, int width, int height, uint32_t colour)
{
    if (!FramePixels || width <= 0 || height <= 0) return;
    const uint16_t c = (uint16_t)colour;
    const int pitch = ScreenPitch / 2;
    // Each pixel is tested on its own, so a rectangle partly off the screen keeps the part of its
    // outline that is visible.
    auto put = [&](int px, int py) {
        if (px >= 0 && py >= 0 && px < ScreenWidth && py < ScreenHeight) FramePixels[(intptr_t)py * pitch + px] = c;
    };
    for (int i = 0; i < width; ++i) {
        put(x + i, y);
        put(x + i, y + height - 1);
    }
    for (int j = 0; j < height; ++j) {
        put(x, y + j);
        put(x + width - 1, y + j);
    }
}

void MarkGridCells(uint32_t mask, uint32_t colour, int scrollX, int scrollY, int inset)
{
    if (!gMap.CellGrid || gMap.width <= 0 || gMap.height <= 0) return;
    // The near edges move in by inset while the far ones stay at offset 14 of the 16-pixel cell.
    // With an inset of 15 or more OutlineRect draws nothing.
    const int side = 15 - inset;
    // The scan begins one cell in, at screen 16 less the part of a cell scrolled off. With scrollX
    // 40 the first cell is 3 and subX is 8, so it is drawn at 8, which is its map position 48 less
    // 40.
    const int cx0 = (scrollX + 16) / 16, cy0 = (scrollY + 16) / 16;
    const int subX = scrollX & 15, subY = scrollY & 15;
    for (int j = 0, sy = 16; sy <= 462; sy += 16, ++j) {
        const int cy = cy0 + j;
        if (cy < 0 || cy >= gMap.height) continue;
        for (int i = 0, sx = 16; sx <= 623; sx += 16, ++i) {
            const int cx = cx0 + i;
            if (cx < 0 || cx >= gMap.width) continue;
            if (!(gMap.CellGrid[(size_t)cy * (size_t)gMap.width + (size_t)cx] & mask)) continue;
            OutlineRect(sx + inset - subX, sy + inset - subY, side, side, colour);
        }
    }
}
