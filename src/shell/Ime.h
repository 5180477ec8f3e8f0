// The one-line text-entry field for Big5 text, fed by the main window's
// messages while story flag 80 is set (the name-entry form).
#pragma once
#include <cstdint>
#include "platform/win.h"

// The keyboard layout changed; lParam names the new layout.
constexpr UINT WM_INPUTLANGCHANGE = 0x0051;

// Big5 character steps over a zero-terminated text: a lead byte (0x81..0xFE)
// and the byte after it form one character, but never past the terminator.
const char* Big5CharNext(const char* p);
// The start of the character before p, found by walking from start.
const char* Big5CharPrev(const char* start, const char* p);
// Byte length of the longest prefix of whole characters of text that is at
// most n bytes (0 for n <= 0 or a null text).
int FitChars(const char* text, int n);
// 1 when the layout is one of an input-method editor (its device nibble is 0xE).
int ImmIsIME(uintptr_t layout);

class cIme {
public:
    cIme();                        // capacity 16 at (0, 0), empty
    cIme(int max, int x, int y);   // empty
    cIme(const char* text, int max, int x, int y);
    ~cIme();
    cIme(const cIme&) = delete;
    cIme& operator=(const cIme&) = delete;

    // 0 when the message is consumed (WM_IME_CHAR), 1 otherwise.
    int OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    int GetState() const { return state_; }   // 0 editing, 1 Enter, 2 Esc
    // Fills n bytes of dest with zeros and copies the longest prefix of whole
    // characters that fits in min(n - 1, max) bytes, so the copy always ends in
    // a terminator. Returns 1 (0 for a null or empty destination).
    int GetText(char* dest, int n) const;
    int GetX() const { return x_; }
    int GetY() const { return y_; }
    int GetMax() const { return max_; }
    int GetCursor() const { return cursor_; }
    int GetInsert() const { return insert_; }
    void SetInsert(int value);   // the field always inserts
    int GetImeFlag() const { return imeFlag_; }
    const char* Text() const { return text_; }
    const char* CursorPointer() const { return text_ + cursor_; }

    int CursorLeft();    // 1 when the cursor is not at 0 afterwards
    int CursorRight();   // 0 without moving at the end of the text
    void InsertText(const char* text);
    void DeleteChar();
    void SetText(const char* text);   // cursor unchanged (kept inside the text)
    void Unused(int) {}

private:
    void InsertByte(uint8_t c);

    char* text_ = nullptr;   // max + 1 bytes
    int x_ = 0, y_ = 0;
    int max_ = 0;
    int cursor_ = 0;
    int state_ = 0;
    int imeFlag_ = 0;
    int insert_ = 1;
};

// The field that receives the window's messages.
extern cIme* ActiveIme;
// 1 after a lead byte arrived through WM_CHAR and was inserted (shared by all fields).
extern int DbcsLeadPending;

// Draws a field: with frame set the form's background (sprite 9038) first,
// then the text (lone lead bytes as '@') and the cursor box.
void DrawImeField(cIme* field, int active, int frame);
