// The text-entry field: a byte cursor over a Big5 string of fixed capacity.
#include "shell/Ime.h"
#include <cstring>
#include <new>
#include "audio/audio.h"
#include "graphics/GrpFont.h"
#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "shell/memory.h"
#include "shell/miscdraw.h"

// Holds an editable Big5 string in a zero-filled buffer and turns window messages into edits of
// it. OnMessage sends keys to the cursor and delete methods, and typed characters to InsertText,
// which rebuilds the buffer. Each step goes through Big5CharNext or FitChars, so a two-byte
// character is crossed, cut or copied whole. DbcsLeadPending is shared by all fields and carries a
// half-typed character from one WM_CHAR to the next. DrawImeField works on its own copy of the
// text.
cIme* ActiveIme = nullptr;
int DbcsLeadPending = 0;

namespace {

constexpr int kDefaultMax = 16;
// A field never needs more; it bounds the buffer a caller's capacity can ask for.
constexpr int kMaxCapacity = 4096;
constexpr int kRefusedEffect = 140;

bool IsLead(uint8_t c) { return c >= 0x81 && c <= 0xFE; }

int ClampMax(int max) { return max < 0 ? 0 : max > kMaxCapacity ? kMaxCapacity : max; }

}   // namespace

const char* Big5CharNext(const char* p)
{
    // A lead byte with the terminator right after it counts as one byte, so a walk can't step over
    // the end.
    if (!p || !*p) return p;
    if (IsLead((uint8_t)p[0]) && p[1]) return p + 2;
    return p + 1;
}

// A byte alone doesn't tell whether it is a lead or a trail, since trail bytes can also lie in
// 0x81..0xFE, so the walk has to start at a known boundary. For A4 A4 41 and p at offset 3, it
// passes offset 2 and returns it.
const char* Big5CharPrev(const char* start, const char* p)
{
    if (!start || !p || p <= start) return start;
    const char* q = start;
    for (;;) {
        const char* n = Big5CharNext(q);
        if (n >= p || n == q) return q;
        q = n;
    }
}

// With two double-byte characters and n = 3 the result is 2: the second would end at 4, so it is
// left out whole.
int FitChars(const char* text, int n)
{
    if (!text || n <= 0) return 0;
    const char* p = text;
    while (*p) {
        const char* next = Big5CharNext(p);
        if (next - text > n) break;
        p = next;
    }
    return (int)(p - text);
}

// The mask also drops bits above 31, which a sign-extended 64-bit handle would set.
int ImmIsIME(uintptr_t layout) { return ((layout >> 28) & 0xF) == 0xE ? 1 : 0; }

cIme::cIme() : cIme(nullptr, kDefaultMax, 0, 0) {}

cIme::cIme(int max, int x, int y) : cIme(nullptr, max, x, y) {}

// If the allocation fails, text_ stays null and max_ becomes 0; the editing methods test text_ and
// then do nothing. The cursor starts at 0 even when text is given.
cIme::cIme(const char* text, int max, int x, int y) : x_(x), y_(y), max_(ClampMax(max))
{
    text_ = new (std::nothrow) char[(size_t)max_ + 1];
    if (!text_) max_ = 0;
    if (text_) memset(text_, 0, (size_t)max_ + 1);
    SetText(text);
    cursor_ = 0;
}

cIme::~cIme() { delete[] text_; }

void cIme::SetInsert(int) { insert_ = 1; }

// The text must not point into this field's own buffer, which is zeroed before the copy.
void cIme::SetText(const char* text)
{
    if (!text_) return;
    memset(text_, 0, (size_t)max_ + 1);
    int n = FitChars(text, max_);
    if (n > 0 && text) memcpy(text_, text, (size_t)n);
    if (cursor_ > n) cursor_ = n;
}

int cIme::GetText(char* dest, int n) const
{
    if (!dest || n <= 0) return 0;
    memset(dest, 0, (size_t)n);
    if (!text_) return 1;
    int room = n - 1 < max_ ? n - 1 : max_;
    int len = FitChars(text_, room);
    if (len > 0) memcpy(dest, text_, (size_t)len);
    return 1;
}

// The result tells whether there is more to the left, not whether the cursor moved; the Home key
// loops on it.
int cIme::CursorLeft()
{
    if (!text_) return 0;
    cursor_ = (int)(Big5CharPrev(text_, text_ + cursor_) - text_);
    return cursor_ != 0 ? 1 : 0;
}

int cIme::CursorRight()
{
    if (!text_ || !text_[cursor_]) return 0;
    cursor_ = (int)(Big5CharNext(text_ + cursor_) - text_);
    return 1;
}

// With max 16, cursor 2 and a two-byte character, 13 bytes move from offset 4 to 2 and the last
// two are zeroed. At the end of the text the length is 0 and nothing changes.
void cIme::DeleteChar()
{
    if (!text_) return;
    char* at = text_ + cursor_;
    int len = (int)(Big5CharNext(at) - at);
    if (len <= 0) return;
    // The rest of the buffer, terminator included, moves left.
    size_t rest = (size_t)(max_ + 1 - cursor_ - len);
    memmove(at, at + len, rest);
    memset(text_ + max_ + 1 - len, 0, (size_t)len);
}

// The new text gets the room first and the old tail keeps what still fits, so characters can drop
// off the end. With max 16, cursor 4 and 12 ASCII bytes behind it, inserting two bytes keeps 10 of
// the 12.
void cIme::InsertText(const char* text)
{
    if (!text_ || !text) return;
    int c = cursor_;
    int inserted = FitChars(text, max_ - c);
    int e = c + inserted;
    const char* tail = text_ + c;
    int kept = FitChars(tail, max_ - e);
    // Building the result aside keeps the tail readable while it shifts, and a failed allocation
    // leaves the field as it was.
    char* next = new (std::nothrow) char[(size_t)max_ + 1];
    if (!next) return;
    memset(next, 0, (size_t)max_ + 1);
    memcpy(next, text_, (size_t)c);
    memcpy(next + c, text, (size_t)inserted);
    memcpy(next + e, tail, (size_t)kept);
    memcpy(text_, next, (size_t)max_ + 1);
    delete[] next;
    cursor_ = e;
}

// The zeroed block supplies the terminator, so even a lone lead byte passes through FitChars as
// one character.
void cIme::InsertByte(uint8_t c)
{
    char* block = (char*)MEM_ALLOC_ZERO(8);
    if (!block) return;
    block[0] = (char)c;
    InsertText(block);
    MEM_FREE(block);
}

int cIme::OnMessage(HWND, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INPUTLANGCHANGE: imeFlag_ = ImmIsIME((uintptr_t)lp); break;
    case WM_KEYDOWN:
        switch (wp) {
        case VK_BACK:
            CursorLeft();
            DeleteChar();
            break;
        case VK_DELETE: DeleteChar(); break;
        case VK_RETURN: state_ = 1; break;
        case VK_ESCAPE: state_ = 2; break;
        case VK_HOME:
            while (CursorLeft()) {}
            break;
        case VK_END:
            while (CursorRight()) {}
            break;
        case VK_LEFT: CursorLeft(); break;
        case VK_RIGHT: CursorRight(); break;
        case VK_INSERT: SetInsert(!insert_); break;
        default: break;
        }
        break;
    case WM_CHAR: {
        // With an input-method layout, text is taken from WM_IME_CHAR alone.
        if (imeFlag_) break;
        uint8_t c = (uint8_t)wp;
        if (DbcsLeadPending) {
            if (c < 0x80) {
                InsertByte(c);
                DbcsLeadPending = 0;
            }
        } else if (c >= 0x80) {
            InsertByte(c);
            DbcsLeadPending = 1;
        } else if (c >= 0x1F) {
            // "%" opens the dialogue text's inline codes, into which names are put.
            if (c == '%') {
                PlayEffect(kRefusedEffect, EffectVolume);
            } else {
                InsertByte(c);
                DbcsLeadPending = 0;
            }
        }
        break;
    }
    case WM_IME_CHAR: {
        char* block = (char*)MEM_ALLOC_ZERO(8);
        if (block) {
            // The high byte is the lead and must come first: 0xA440 becomes A4 40.
            block[0] = (char)((wp >> 8) & 0xFF);
            block[1] = (char)(wp & 0xFF);
            InsertText(block);
            MEM_FREE(block);
        }
        return 0;
    }
    default: break;
    }
    return 1;
}

void DrawImeField(cIme* field, int active, int frame)
{
    if (!field) return;
    int x = field->GetX(), y = field->GetY();
    if (frame) PutSpriteFrame(9038, 0, x - 98, y - 54);
    char text[64];
    field->GetText(text, sizeof text);
    for (char* p = text; *p;) {
        char* next = (char*)Big5CharNext(p);
        // A one-byte step over a high byte means its partner has not arrived. Only the local copy
        // is changed.
        if (next - p == 1 && ((uint8_t)*p & 0x80)) *p = '@';
        p = next;
    }
    if (FramePixels) FontLarge.DrawText(FramePixels, x, y, text, (uint16_t)MakeColor(21, 15, 8), 4);
    // The cursor counts bytes and each is 11 pixels wide, so a Big5 character moves the box by 22.
    if (active) PaintRect(x + field->GetCursor() * 11, y, 11, 22, 20, 13, 0, PAINT_RAMP);
    else PaintRect(x + field->GetCursor() * 11, y, 11, 22, 10, 3, 0, PAINT_RAMP);
}
