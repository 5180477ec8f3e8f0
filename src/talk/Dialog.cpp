// Dialogue boxes: set-up from a description, text substitution and measuring,
// and the list the frame draws.
#include "talk/Dialog.h"

#include <cstring>

#include "graphics/myact.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/RoleSlots.h"
#include "map/map.h"
#include "shell/RootDlg.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/talk.h"

// Turns a dialogue description into a placed box and keeps the open boxes in a linked list.
// SetupDialog copies the text, has SubstituteRoleVars fill in numbers and names and measure the
// result, then sizes the box and places it by its speaker, anchor or screen point. It does not
// link the box; AddDialogBox does that, and RemoveDialogBox or FreeDialogList later frees the box
// with its text and caption. DialogBoxList is a static head whose next is the first real box.
// TakeHeroNameKeys has to run before hero names can be replaced, since empty keys are skipped.
DialogBox DialogBoxList = {};
int ChoiceNumber = 0;
int ChoiceZoneCount = 0;
int TalkInputCountdown = 0;
int DialogAdvanceCount = 0;
int FastTextMode = 0;
uint8_t HeroNameKeys[96] = {};

namespace {

constexpr int kFrameActs = 4;
// Frame acts in the order of the frame-act table (DialogFrameActs 0..3).
constexpr int kFrameActIds[kFrameActs] = {9005, 9007, 9011, 9009};

// Offsets of a box from its speaker by the speaker's facing.
constexpr int kFacingDx[8] = {0, 0, 160, -160, 80, -80, 80, -80};
constexpr int kFacingDy[8] = {96, -104, -64, -56, 56, -112, -112, 56};

// Name words of a hero entry: offset and field size.
constexpr int kNameWordOffset[3] = {0, 6, 12};
// The three fields add up to 32 bytes, the stride used for a hero in both HeroNameKeys and
// HeroNameTable.
constexpr int kNameWordSize[3] = {6, 6, 20};
constexpr int kNameKeyHeroes = 3;

// Big5 full-width digits 0..9: A2AF..A2B8.
constexpr uint8_t kFullDigitLead = 0xA2;
constexpr uint8_t kFullDigitZero = 0xAF;

uint16_t Word(const uint8_t* p, size_t bytes, size_t at)
{
    // Low byte first. A word that is not wholly readable counts as 0, so a short or null
    // description gives zero fields instead of a read past its end.
    return at + 2 <= bytes ? (uint16_t)(p[at] | p[at + 1] << 8) : 0;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Length of a name word, bounded by its field.
size_t WordLength(const uint8_t* field, int size) { return strnlen((const char*)field, (size_t)size); }

// "%I"/"%T" codes: the number between the code and ".", at most 10 bytes.
// 1 with the value and the code's full length.
int ReadCodeNumber(const char* code, int* value, size_t* length)
{
    char digits[12];
    size_t n = 0;
    const char* p = code + 2;
    // Ten bytes are enough for a sign and the nine digits ParseSignedNumber accepts. For "%I12."
    // the value is 12 and the length 5.
    while (n < 10 && p[n] && p[n] != '.') {
        digits[n] = p[n];
        ++n;
    }
    if (p[n] != '.') return 0;
    digits[n] = 0;
    if (!ParseSignedNumber(digits, value)) return 0;
    *length = 2 + n + 1;
    return 1;
}

// Copies the description's text into the box buffer: up to "%Q" within the
// readable bytes and the room, "%Q" added when it is missing or cut.
void CopyText(uint8_t* dest, const uint8_t* text, size_t bytes)
{
    const size_t limit = kDialogTextRoom;   // text including "%Q"
    size_t end = 0;
    bool found = false;
    // Both bytes of "%Q" must be readable and must end within 510 bytes, so the last start that
    // counts is 508.
    while (end + 1 < bytes && end + 2 <= limit) {
        if (text[end] == '%' && text[end + 1] == 'Q') {
            found = true;
            break;
        }
        ++end;
    }
    if (found) {
        std::memcpy(dest, text, end + 2);
        return;
    }
    // Cut at a character boundary so that the added "%Q" is not eaten by a lead byte.
    size_t cut = 0, max = bytes < limit - 2 ? bytes : limit - 2;
    while (cut < max) {
        size_t step = (text[cut] >= 0x80) ? 2 : 1;
        // A two-byte character that would cross the limit is dropped whole. With no readable bytes
        // cut stays 0 and the text becomes just "%Q".
        if (text[cut] == 0 || cut + step > max) break;
        cut += step;
    }
    std::memcpy(dest, text, cut);
    dest[cut] = '%';
    dest[cut + 1] = 'Q';
}

}   // namespace

// ---- The list -----------------------------------------------------------------------------------

int DialogBoxesOpen() { return DialogBoxList.next != nullptr ? 1 : 0; }

void MoveChoiceCursor(int delta)
{
    int n = CountChoiceZones();
    if (n <= 0) return;
    // The second modulo brings negative remainders back into range: with 4 zones, moving from 0 by
    // -1 gives -1, then 3.
    ChoiceNumber = ((ChoiceNumber + delta) % n + n) % n;
}

void AddDialogBox(DialogBox* box)
{
    if (!box) return;
    // The box must not be in the list already: clearing its link would cut off the boxes after it,
    // and the append would then link it to itself.
    box->next = nullptr;
    DialogBox* tail = &DialogBoxList;
    while (tail->next) tail = tail->next;
    tail->next = box;
}

namespace {
void FreeBox(DialogBox* box)
{
    // read and typed point into text and die with it. The frame and caption acts are entries of a
    // shared table, so they are not released here.
    if (box->text) MEM_FREE(box->text);
    if (box->caption) MEM_FREE(box->caption);
    MEM_FREE(box);
}
}   // namespace

void RemoveDialogBox(DialogBox* box)
{
    if (!box) return;
    // Walking by predecessor from the static head lets the first box be unlinked like the others.
    // A box that is not found is not freed.
    for (DialogBox* prev = &DialogBoxList; prev->next; prev = prev->next) {
        if (prev->next == box) {
            prev->next = box->next;
            FreeBox(box);
            return;
        }
    }
}

void FreeDialogList()
{
    DialogBox* box = DialogBoxList.next;
    while (box) {
        // The link has to be read before the box holding it is freed.
        DialogBox* next = box->next;
        FreeBox(box);
        box = next;
    }
    std::memset(&DialogBoxList, 0, sizeof DialogBoxList);
}

// ---- Text tools -----------------------------------------------------------------------------------

int ParseSignedNumber(const char* text, int* out)
{
    if (!text) return 0;
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int digits = 0;
    int value = 0;
    while (IsDigit((uint8_t)*p)) {
        // Nine digits at most keep the value, up to 999999999, inside an int without an overflow
        // test.
        if (++digits > 9) return 0;
        value = value * 10 + (*p++ - '0');
    }
    if (digits == 0 || *p) return 0;
    if (out) *out = negative ? -value : value;
    return 1;
}

int ReplaceAtStart(char* pos, const char* key, const char* replacement, size_t room)
{
    if (!pos || !key || !replacement || !*key) return 0;
    size_t klen = std::strlen(key);
    if (std::strncmp(pos, key, klen) != 0) return 0;
    size_t rlen = std::strlen(replacement);
    size_t tail = strnlen(pos, room);
    if (tail >= room) return 0;   // not terminated inside the room
    // Counts the text after the key, the replacement and the terminator. With room 10, a 5-byte
    // text, a 3-byte key and an 8-byte replacement it needs 11, so nothing is changed.
    if (tail - klen + rlen + 1 > room) return 0;
    // The tail moves first, with its terminator, because the replacement may be longer than the
    // key and would overwrite it.
    std::memmove(pos + rlen, pos + klen, tail - klen + 1);
    std::memcpy(pos, replacement, rlen);
    return 1;
}

void TakeHeroNameKeys()
{
    for (int hero = 0; hero < kNameKeyHeroes; ++hero)
        std::memcpy(HeroNameKeys + hero * 32, HeroNameTable + hero * 32, 32);
}

uint32_t SubstituteRoleVars(char* text, size_t size)
{
    if (!text || size == 0) return 0;
    // The text must end inside its buffer.
    text[size - 1] = 0;

    // Pass 1: substitution.
    size_t i = 0;
    while (i + 1 < size && text[i]) {
        char* p = text + i;
        if (p[0] == '%' && p[1] == 'Q') break;
        if (p[0] == '%' && (p[1] == 'T' || p[1] == 'I')) {
            int n = 0;
            size_t length = 0;
            if (ReadCodeNumber(p, &n, &length)) {
                if (p[1] == 'T') {
                    // The position stays where it is, so a code or name that slides into the gap
                    // is examined next.
                    std::memmove(p, p + length, strnlen(p + length, size - i - length) + 1);
                    continue;
                }
                int value = 0;
                if (RoleValue(n, 1, &value, 1) == 0) {
                    ErrorBox("角色變數代換", "不存在的角色\n%d", n);
                } else {
                    // Digits come out lowest first and are written back in reverse as two-byte
                    // characters: 305 becomes A2B2 A2AF A2B4. Ten digits at most make 20 bytes and
                    // a terminator, which fits.
                    char digits[24];
                    int count = 0;
                    unsigned v = (unsigned)value;
                    char reversed[12];
                    do {
                        reversed[count++] = (char)('0' + v % 10);
                        v /= 10;
                    } while (v && count < 10);
                    int k = 0;
                    while (count > 0) {
                        digits[k++] = (char)kFullDigitLead;
                        digits[k++] = (char)(kFullDigitZero + (reversed[--count] - '0'));
                    }
                    digits[k] = 0;
                    char key[16];
                    std::memcpy(key, p, length);
                    key[length] = 0;
                    if (ReplaceAtStart(p, key, digits, size - i)) {
                        // Steps over the inserted digits so that they are not scanned again.
                        i += (size_t)k;
                        continue;
                    }
                }
            }
            // An unreadable number, an unknown role or a lack of room leaves the code in the text;
            // only its two letters are stepped over.
            i += 2;
            continue;
        }
        bool replaced = false;
        for (int hero = 0; hero < kNameKeyHeroes && !replaced; ++hero) {
            for (int w = 0; w < 3 && !replaced; ++w) {
                const uint8_t* keyField = HeroNameKeys + hero * 32 + kNameWordOffset[w];
                size_t klen = WordLength(keyField, kNameWordSize[w]);
                // An empty key would match at every position, so it is skipped. The first match
                // wins, in the order hero, then word.
                if (klen == 0 || std::strncmp(p, (const char*)keyField, klen) != 0) continue;
                char key[24], name[24];
                std::memcpy(key, keyField, klen);
                key[klen] = 0;
                const uint8_t* nameField = HeroNameTable + hero * 32 + kNameWordOffset[w];
                size_t nlen = WordLength(nameField, kNameWordSize[w]);
                std::memcpy(name, nameField, nlen);
                name[nlen] = 0;
                if (ReplaceAtStart(p, key, name, size - i)) {
                    // Skipping the inserted name keeps a name that itself contains a key from
                    // being replaced again and again.
                    i += nlen;
                } else {
                    i += klen;   // no room: the key stays
                }
                replaced = true;
            }
        }
        if (replaced) continue;
        // Two-byte characters are stepped whole so that a match cannot begin at their second byte.
        // The test of p[1] keeps a lone lead byte from carrying the scan past the terminator.
        i += ((uint8_t)p[0] >= 0x80 && p[1]) ? 2 : 1;
    }

    // Pass 2: measure.
    uint32_t lines = 0, widest = 0, width = 0;
    i = 0;
    while (i < size && text[i]) {
        const char* p = text + i;
        if (p[0] == '%' && i + 1 < size) {
            char c = p[1];
            // These codes end a line and take no width. "ABC%C4DE%NF%Q" has lines of 5 and 1
            // bytes, so the result is 0x00020005.
            if (c == 'N' || c == 'L' || c == 'K' || c == 'P' || c == 'Q') {
                ++lines;
                if (width > widest) widest = width;
                width = 0;
                if (c == 'Q') break;
                i += 2;
                continue;
            }
            if (c == 'S' || c == 'C' || c == 'D') {
                // The digit after these codes is optional and is skipped with them, so it does not
                // widen the line.
                i += (i + 2 < size && IsDigit((uint8_t)p[2])) ? 3 : 2;
                continue;
            }
            if (c == 'B' || c == 'A' || c == 'b' || c == 'a') {
                i += 2;
                continue;
            }
        }
        // Width counts bytes, so a two-byte character takes two half-width cells, as SetupDialog
        // expects when it multiplies by kTextCell.
        ++width;
        ++i;
    }
    if (width) {
        ++lines;   // a text cut before its end
        if (width > widest) widest = width;
    }
    if (lines > 0xFFFF) lines = 0xFFFF;
    if (widest > 0xFFFF) widest = 0xFFFF;
    return lines << 16 | widest;
}

// ---- Set-up ---------------------------------------------------------------------------------------

int SetupDialog(DialogBox* box, const uint8_t* desc, size_t descBytes, const char* caption, uint32_t form, int dx,
                int dy)
{
    if (!box) return 0;
    if (!desc) descBytes = 0;
    const int kind = (int)(form & DLG_FORM_MASK);
    const bool oneLine = (form & DLG_FORM_ONE_LINE) != 0;
    const bool geBox = (box->style & DLG_GE) != 0;

    // 1, 2.
    size_t start = kind == 1 ? 12 : kind == 2 ? 8 : 4;
    // The text starts behind the words its form uses: speaker and frame alone take 4 bytes, a size
    // makes it 8, a position and a size 12. A one-line DLG_GE box has just the first two.
    if (oneLine && geBox) start = 4;
    uint8_t* text = (uint8_t*)MEM_ALLOC_ZERO(kDialogTextBytes);
    if (!text) {
        std::memset(box, 0, sizeof *box);
        return 0;
    }
    CopyText(text, desc ? desc + (start < descBytes ? start : descBytes) : text,
             start < descBytes ? descBytes - start : 0);
    box->text = box->read = box->typed = text;

    // 3.
    uint32_t measure = SubstituteRoleVars((char*)text, kDialogTextRoom + 1);
    const int lines = (int)(measure >> 16), widest = (int)(measure & 0xFFFF);

    // 4.
    int width, height;
    if (oneLine) {
        width = widest * kTextCell;
        height = kTextLine;
    } else if (kind == 1) {
        // Forms 1 and 2 give their size in cells of 11 pixels, so 20 x 4 becomes 220 x 44. The
        // other forms fit the measured text, with 22 pixels to a line.
        width = Word(desc, descBytes, 8) * kTextCell;
        height = Word(desc, descBytes, 10) * kTextCell;
    } else if (kind == 2) {
        width = Word(desc, descBytes, 4) * kTextCell;
        height = Word(desc, descBytes, 6) * kTextCell;
    } else {
        width = widest * kTextCell;
        height = lines * kTextLine;
    }
    // Keeps the later casts to int16_t from wrapping, as a size word can be as large as 65535
    // cells.
    width = Clamp(width, 0, 0x7FFF);
    height = Clamp(height, 0, 0x7FFF);

    // 5.
    const int16_t speaker = (int16_t)Word(desc, descBytes, 0);
    int slot = -1;
    const bool roleSpeaker = speaker != -3 && !geBox;
    if (roleSpeaker && (!FindRoleSlot((uint16_t)speaker, &slot) || slot < 0 || slot >= kRoleSlotCount)) {
        // The text is the only thing allocated by now. Zeroing the box also wipes the style and
        // anchor the caller had set.
        MEM_FREE(text);
        std::memset(box, 0, sizeof *box);
        return 0;
    }

    // 6.
    const int frameId = Word(desc, descBytes, 2);
    int entry = -1;
    for (int i = 0; i < kFrameActs; ++i)
        if (DialogFrameActs[i].act == (uint32_t)frameId) entry = i;
    // An unknown frame act is reported and the first entry is used, so the box always gets a frame
    // record.
    if (entry < 0) {
        ErrorBox("SetupDialog", "設定錯誤的對話框(act:%d)", frameId);
        entry = 0;
    }
    box->frameAct = &DialogFrameActs[entry];
    if (!StepAct(box->frameAct)) ShowActError("Act Err(Dialog:Frame)", -1, box->frameAct);

    // 7.
    box->captionAct = nullptr;
    box->caption = nullptr;
    if (caption && caption[0]) {
        // Caption acts follow the frame acts in the same order, so frame entry 2 pairs with entry
        // 6.
        box->captionAct = &DialogFrameActs[kFrameActs + entry];
        box->caption = (char*)MEM_ALLOC_ZERO(kCaptionBytes);
        if (box->caption) std::memcpy(box->caption, caption, strnlen(caption, kCaptionBytes - 1));
        if (!StepAct(box->captionAct)) ShowActError("Act Err(Dialog:Caption)", -1, box->captionAct);
    }

    // 8.
    RoleSlot* role = roleSpeaker ? &RoleSlots[slot] : nullptr;
    // The mask keeps the direction inside the eight-entry offset tables; a role without an act
    // counts as facing 0.
    const int facing = role && role->act ? (role->act->dir & 7) : 0;
    box->speakerSlot = role ? (uint16_t)slot : kNoSpeaker;
    box->growth = 0;
    box->delay = 0;
    box->countdown = 0;
    box->colour = box->outline = box->savedColour = box->savedOutline = 4;
    box->textStyle = 4;
    box->next = nullptr;
    box->width = (int16_t)width;
    box->height = (int16_t)height;
    int shift = 0;
    if (box->style & DLG_NO_FRAME) {
        box->colour = box->outline = box->savedColour = box->savedOutline = 5;
        // Brings a frameless box nearer to its speaker: the vertical offset of facing 0 shrinks
        // from 96 to 48, that of facing 1 from -104 to -72.
        if (role) shift = kFacingDy[facing] <= 0 ? 32 : -48;
    }

    // 9.
    if (role && slot == 0) {
        // This moves the role in slot 0 itself, not just the box, to 64 pixels right of and 16
        // below the view's corner. It has to come before the placement below, which reads the
        // role's position.
        role->x = (uint16_t)(ViewRect.left + 64);
        role->y = (uint16_t)(ViewRect.top + 16);
    }

    // 10.
    int x = (int16_t)Word(desc, descBytes, 4), y = (int16_t)Word(desc, descBytes, 6);
    // Only form 1 keeps this position, so the centring bits have no effect on the others, which
    // compute x and y afresh.
    if (form & DLG_FORM_CENTRE_X) x -= width / 2;
    if (form & DLG_FORM_CENTRE_Y) y -= height / 2;

    auto store = [&](int bx, int by) {
        box->x = (int16_t)Clamp(bx, -0x8000, 0x7FFF);
        box->y = (int16_t)Clamp(by, -0x8000, 0x7FFF);
    };

    // 11.
    if (geBox && oneLine) {
        // Here dx and dy are the screen point itself: the box is centred over it and ends 16
        // pixels above. For (320, 200) and a 110 x 22 box that gives (265, 162).
        x = dx - width / 2;
        y = dy - height - 16;
        if (x < 16) x = 16;
        if (y < 16) y = 16;
        if (x + width > 608) x = 608 - width;
        if (y + height > 464) y = 464 - height;
        store(x, y);
        return 1;
    }

    // 12.
    if (kind == 1) {
        // The described position is stored without the screen limits applied to the other forms.
        store(x, y);
        return 1;
    }

    // 13. A box anchored before the set-up is centred on its anchor.
    const bool anchored = box->anchorX != 0 || box->anchorY != 0;
    // A DLG_GE box is placed in screen pixels, so no view origin is taken off; other anchors are
    // map pixels.
    const int viewX = geBox ? 0 : ViewRect.left, viewY = geBox ? 0 : ViewRect.top;
    if (anchored) {
        x = box->anchorX - width / 2 - viewX;
        y = box->anchorY - height / 2 - viewY;
    } else if (role) {
        x = role->x - width / 2 - ViewRect.left;
        y = role->y - height / 2 - ViewRect.top;
    } else {
        // With neither anchor nor speaker, the talk's own position becomes the anchor and stays
        // recorded in the box.
        box->anchorX = TalkContext.x;
        box->anchorY = TalkContext.y;
        x = box->anchorX - width / 2 - viewX;
        y = box->anchorY - height / 2 - viewY;
    }

    // 14.
    if (geBox || !role) y -= 104;
    // An explicit offset replaces the facing offset and the frameless shift altogether.
    if (form & DLG_FORM_OFFSET) {
        x += dx;
        y += dy;
    } else if (role) {
        x += kFacingDx[facing];
        y += kFacingDy[facing] + shift;
    }

    // 15.
    if (x < 30) x = 30;
    if (y < 40) y = 40;
    if (x + width > 576) x = 576 - width;
    if (y + height > 456) y = 456 - height;

    // 16. Move off the speaker once more.
    if (role && !(form & DLG_FORM_OFFSET) && !(box->style & DLG_NO_FRAME)) {
        // The limits above can push the box back over its speaker, so the facing offset is applied
        // a second time. With the speaker at (100, 200) in the view, facing 3 and a 220 x 44 box,
        // the first placement ends at (30, 122). The speaker lies within the margins, so the box
        // moves on to (24, 66), clear of them.
        const int sx = role->x - ViewRect.left, sy = role->y - ViewRect.top;
        if (sx >= x - 16 && sx < x + width + 48 && sy >= y - 16 && sy < y + height + 64) {
            x += kFacingDx[facing];
            y += kFacingDy[facing];
            if (x < 24) x = 24;
            if (y < 32) y = 32;
            if (x + width > 576) x = 576 - width;
            if (y + height > 456) y = 456 - height;
        }
    }
    store(x, y);
    return 1;
}
