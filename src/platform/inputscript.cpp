// Headless input scripts: ROVGAME_INPUT=FILE names a plain-text file of
// frame-numbered key, mouse and joystick events that are fed in as if typed.
//
// Syntax: one event per line, "FRAME COMMAND ARGUMENTS"; blank lines and text
// after '#' are ignored; words are separated by blanks or tabs; names and
// commands are case-insensitive. FRAME is a decimal frame number, counted as
// ROVGAME_CAPTURE counts them; the event is fed at the start of that frame
// (an event whose frame has already passed is fed at the next frame). Lines
// may come in any order; events of the same frame play in file order.
//
//   FRAME key down KEY         key pressed (held until "key up")
//   FRAME key up KEY           key released
//   FRAME key tap KEY          pressed in FRAME, released in FRAME + 1
//   FRAME text TEXT            UTF-8 text typed (the rest of the line, up to '#')
//   FRAME mouse move DX DY     device motion in mouse units (integers, may be negative)
//   FRAME mouse down BUTTON    BUTTON is left or right
//   FRAME mouse up BUTTON
//   FRAME mouse click BUTTON   down in FRAME, up in FRAME + 1
//   FRAME joy attach           the scripted joystick is plugged in
//   FRAME joy detach           ... and pulled out (the next read reports it lost)
//   FRAME joy lost             the next read reports the stick lost once
//   FRAME joy axis x|y VALUE   axis position, -1000..1000
//   FRAME joy button N down|up button N, 0..31
//
// KEY is a key name (Esc, Return, Space, Backspace, Tab, A..Z, 0..9, F1..F12,
// Left, Up, Right, Down, Home, End, PageUp, PageDown, Insert, Delete, LCtrl,
// RCtrl, LShift, RShift, LAlt, RAlt, Numpad0..Numpad9, NumpadEnter, NumpadPlus,
// NumpadMinus, Minus, Equals, Comma, Period, Slash, ...; also Escape, Enter,
// PgUp, PgDn) or a scan code, decimal 1..255 or hex 0x01..0xFF.
// A script that uses the joystick has it plugged in from the start, unless
// its first joy line is "joy attach".
//
// A malformed line refuses the whole script: the reason and the line number go
// to stderr and no event is fed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>
#include "platform/input.h"
#include "platform/sdl_internal.h"

void MarkScriptEvent(SDL_Event* e);   // input_sdl.cpp

namespace {

enum class Kind {
    KeyDown,
    KeyUp,
    Text,
    MouseMove,
    MouseDown,
    MouseUp,
    JoyAttach,
    JoyDetach,
    JoyLost,
    JoyAxis,
    JoyButtonDown,
    JoyButtonUp
};

struct Event {
    unsigned long frame = 0;
    size_t order = 0;
    Kind kind = Kind::KeyDown;
    int a = 0, b = 0;
    std::string text;
};

std::vector<Event> Events;
size_t Next = 0;
bool SettingsRead = false;

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) w.push_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

bool ParseInt(const std::string& s, long lo, long hi, long* out)
{
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = strtol(s.c_str(), &end, 0);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool ParseFrame(const std::string& s, unsigned long* out)
{
    if (s.empty() || s.size() > 12) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    *out = strtoul(s.c_str(), nullptr, 10);
    return true;
}

int ParseKey(const std::string& s)
{
    int dik = DikFromName(s.c_str());
    if (dik > 0) return dik;
    long v;
    if (!s.empty() && s[0] >= '0' && s[0] <= '9' && ParseInt(s, 1, 255, &v)) return (int)v;
    return -1;
}

int ParseButton(const std::string& s)
{
    if (strcasecmp(s.c_str(), "left") == 0) return 0;
    if (strcasecmp(s.c_str(), "right") == 0) return 1;
    return -1;
}

bool Is(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// One line into events; false with the reason set when it is malformed.
bool ParseLine(const std::string& raw, size_t* order, std::vector<Event>* out, std::string* why)
{
    std::string line = raw.substr(0, raw.find('#'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> w = Words(line);
    if (w.empty()) return true;
    Event e;
    if (!ParseFrame(w[0], &e.frame)) {
        *why = "a frame number was expected, not \"" + w[0] + "\"";
        return false;
    }
    if (w.size() < 2) {
        *why = "a command (key, text, mouse, joy) was expected after the frame";
        return false;
    }
    auto need = [&](size_t n, const char* usage) {
        if (w.size() == n) return true;
        *why = std::string(w.size() < n ? "too few words; usage: " : "too many words; usage: ") + usage;
        return false;
    };
    const std::string& cmd = w[1];
    e.order = (*order)++;
    if (Is(cmd, "key")) {
        if (!need(4, "FRAME key down|up|tap KEY")) return false;
        int dik = ParseKey(w[3]);
        if (dik < 0) {
            *why = "unknown key \"" + w[3] + "\"";
            return false;
        }
        e.a = dik;
        if (Is(w[2], "down")) e.kind = Kind::KeyDown;
        else if (Is(w[2], "up")) e.kind = Kind::KeyUp;
        else if (Is(w[2], "tap")) {
            e.kind = Kind::KeyDown;
            out->push_back(e);
            e.kind = Kind::KeyUp;
            e.frame += 1;
            e.order = (*order)++;
        } else {
            *why = "key wants down, up or tap, not \"" + w[2] + "\"";
            return false;
        }
        out->push_back(e);
        return true;
    }
    if (Is(cmd, "text")) {
        size_t at = line.find_first_not_of(" \t");
        at = line.find_first_of(" \t", at);   // after the frame
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);   // after "text"
        at = at == std::string::npos ? line.size() : line.find_first_not_of(" \t", at);
        std::string text = at == std::string::npos ? std::string() : line.substr(at);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
        if (text.empty()) {
            *why = "text wants the text to type";
            return false;
        }
        e.kind = Kind::Text;
        e.text = text;
        out->push_back(e);
        return true;
    }
    if (Is(cmd, "mouse")) {
        if (w.size() < 3) {
            *why = "mouse wants move, down, up or click";
            return false;
        }
        if (Is(w[2], "move")) {
            if (!need(5, "FRAME mouse move DX DY")) return false;
            long dx, dy;
            if (!ParseInt(w[3], -1000000, 1000000, &dx) || !ParseInt(w[4], -1000000, 1000000, &dy)) {
                *why = "mouse move wants two whole numbers";
                return false;
            }
            e.kind = Kind::MouseMove;
            e.a = (int)dx;
            e.b = (int)dy;
            out->push_back(e);
            return true;
        }
        bool click = Is(w[2], "click");
        if (!click && !Is(w[2], "down") && !Is(w[2], "up")) {
            *why = "mouse wants move, down, up or click, not \"" + w[2] + "\"";
            return false;
        }
        if (!need(4, "FRAME mouse down|up|click left|right")) return false;
        e.a = ParseButton(w[3]);
        if (e.a < 0) {
            *why = "mouse button is left or right, not \"" + w[3] + "\"";
            return false;
        }
        e.kind = Is(w[2], "up") ? Kind::MouseUp : Kind::MouseDown;
        out->push_back(e);
        if (click) {
            e.kind = Kind::MouseUp;
            e.frame += 1;
            e.order = (*order)++;
            out->push_back(e);
        }
        return true;
    }
    if (Is(cmd, "joy")) {
        if (w.size() < 3) {
            *why = "joy wants attach, detach, lost, axis or button";
            return false;
        }
        if (Is(w[2], "attach") || Is(w[2], "detach") || Is(w[2], "lost")) {
            if (!need(3, "FRAME joy attach|detach|lost")) return false;
            e.kind = Is(w[2], "attach") ? Kind::JoyAttach : Is(w[2], "detach") ? Kind::JoyDetach : Kind::JoyLost;
            out->push_back(e);
            return true;
        }
        if (Is(w[2], "axis")) {
            if (!need(5, "FRAME joy axis x|y VALUE")) return false;
            if (Is(w[3], "x")) e.a = 0;
            else if (Is(w[3], "y")) e.a = 1;
            else {
                *why = "joy axis is x or y, not \"" + w[3] + "\"";
                return false;
            }
            long v;
            if (!ParseInt(w[4], -1000, 1000, &v)) {
                *why = "joy axis value is -1000..1000, not \"" + w[4] + "\"";
                return false;
            }
            e.kind = Kind::JoyAxis;
            e.b = (int)v;
            out->push_back(e);
            return true;
        }
        if (Is(w[2], "button")) {
            if (!need(5, "FRAME joy button N down|up")) return false;
            long n;
            if (!ParseInt(w[3], 0, 31, &n)) {
                *why = "joy button is 0..31, not \"" + w[3] + "\"";
                return false;
            }
            if (Is(w[4], "down")) e.kind = Kind::JoyButtonDown;
            else if (Is(w[4], "up")) e.kind = Kind::JoyButtonUp;
            else {
                *why = "joy button wants down or up, not \"" + w[4] + "\"";
                return false;
            }
            e.a = (int)n;
            out->push_back(e);
            return true;
        }
        *why = "joy wants attach, detach, lost, axis or button, not \"" + w[2] + "\"";
        return false;
    }
    *why = "unknown command \"" + cmd + "\" (key, text, mouse or joy)";
    return false;
}

Uint16 CurrentMods()
{
    const uint8_t* k = InputKeyState();
    Uint16 m = 0;
    if (k[0x2A] & 0x80) m |= KMOD_LSHIFT;
    if (k[0x36] & 0x80) m |= KMOD_RSHIFT;
    if (k[0x1D] & 0x80) m |= KMOD_LCTRL;
    if (k[0x9D] & 0x80) m |= KMOD_RCTRL;
    if (k[0x38] & 0x80) m |= KMOD_LALT;
    if (k[0xB8] & 0x80) m |= KMOD_RALT;
    return m;
}

Uint32 MainWindowId()
{
    HWND h = SdlMainWindow();
    SDL_Window* w = h ? SdlWindowOf(h) : nullptr;
    return w ? SDL_GetWindowID(w) : 0;
}

// The window messages come from the pump, so the typed events go through it.
void PushKey(int dik, bool down)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    int sc = SdlScancodeFromDik(dik);
    if (sc == SDL_SCANCODE_UNKNOWN) return;
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = MainWindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = (SDL_Scancode)sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode((SDL_Scancode)sc);
    e.key.keysym.mod = CurrentMods();
    MarkScriptEvent(&e);
    SDL_PushEvent(&e);
}

void PushText(const std::string& text)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    size_t i = 0;
    while (i < text.size()) {
        // Whole UTF-8 characters, as many as fit one event.
        size_t j = i;
        while (j < text.size()) {
            size_t len = 1;
            unsigned char c = (unsigned char)text[j];
            if (c >= 0xF0) len = 4;
            else if (c >= 0xE0) len = 3;
            else if (c >= 0xC0) len = 2;
            if (j + len - i > SDL_TEXTINPUTEVENT_TEXT_SIZE - 1) break;
            j += len;
        }
        if (j == i) break;
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_TEXTINPUT;
        e.text.windowID = MainWindowId();
        memcpy(e.text.text, text.data() + i, std::min(j, text.size()) - i);
        SDL_PushEvent(&e);
        i = j;
    }
}

void Play(const Event& e)
{
    switch (e.kind) {
    case Kind::KeyDown:
    case Kind::KeyUp:
        InputFeedKey(e.a, e.kind == Kind::KeyDown);
        PushKey(e.a, e.kind == Kind::KeyDown);
        break;
    case Kind::Text: PushText(e.text); break;
    case Kind::MouseMove: InputFeedMouseMotion(e.a, e.b); break;
    case Kind::MouseDown: InputFeedMouseButton(e.a, true); break;
    case Kind::MouseUp: InputFeedMouseButton(e.a, false); break;
    case Kind::JoyAttach: InputFeedJoystickPresent(true); break;
    case Kind::JoyDetach: InputFeedJoystickPresent(false); break;
    case Kind::JoyLost: InputFeedJoystickLost(); break;
    case Kind::JoyAxis: InputFeedJoystickAxis(e.a, e.b); break;
    case Kind::JoyButtonDown: InputFeedJoystickButton(e.a, true); break;
    case Kind::JoyButtonUp: InputFeedJoystickButton(e.a, false); break;
    }
}

void SetError(char* error, size_t size, const std::string& text)
{
    if (error && size) snprintf(error, size, "%s", text.c_str());
}

}   // namespace

int LoadInputScriptText(const char* text, char* error, size_t errorSize)
{
    ClearInputScript();
    SetError(error, errorSize, "");
    std::vector<Event> parsed;
    size_t order = 0;
    size_t lineNo = 0;
    const char* p = text ? text : "";
    while (*p) {
        const char* nl = strchr(p, '\n');
        std::string line = nl ? std::string(p, (size_t)(nl - p)) : std::string(p);
        ++lineNo;
        std::string why;
        if (line.find('\0') != std::string::npos || !ParseLine(line, &order, &parsed, &why)) {
            SetError(error, errorSize, "line " + std::to_string(lineNo) + ": " + why);
            return 0;
        }
        p = nl ? nl + 1 : p + line.size();
    }
    std::stable_sort(parsed.begin(), parsed.end(), [](const Event& a, const Event& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
    });
    // A script that uses the stick has it plugged in, unless it plugs it in itself.
    Kind firstJoy = Kind::KeyDown;
    bool anyJoy = false;
    for (const Event& e : parsed) {
        if (e.kind >= Kind::JoyAttach) {
            if (!anyJoy) firstJoy = e.kind;
            anyJoy = true;
        }
    }
    if (anyJoy && firstJoy != Kind::JoyAttach) InputFeedJoystickPresent(true);
    Events = std::move(parsed);
    Next = 0;
    return 1;
}

int LoadInputScriptFile(const char* path, char* error, size_t errorSize)
{
    ClearInputScript();
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) {
        SetError(error, errorSize, std::string("cannot open: ") + strerror(errno));
        return 0;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        if (text.size() > (16u << 20)) {
            fclose(f);
            SetError(error, errorSize, "larger than 16 MiB");
            return 0;
        }
    }
    fclose(f);
    if (text.find('\0') != std::string::npos) {
        SetError(error, errorSize, "not a text file (it holds a NUL byte)");
        return 0;
    }
    return LoadInputScriptText(text.c_str(), error, errorSize);
}

void ReloadInputScriptSettings()
{
    SettingsRead = true;
    ClearInputScript();
    const char* path = getenv("ROVGAME_INPUT");
    if (!path || !*path) return;
    char why[512];
    if (!LoadInputScriptFile(path, why, sizeof why))
        fprintf(stderr, "ROVGAME_INPUT=%s: %s; the script is not used\n", path, why);
}

void ClearInputScript()
{
    Events.clear();
    Next = 0;
}

size_t InputScriptEventCount() { return Events.size(); }

void FeedInputScript(unsigned long frameNumber)
{
    if (!SettingsRead) ReloadInputScriptSettings();
    while (Next < Events.size() && Events[Next].frame <= frameNumber) Play(Events[Next++]);
}
