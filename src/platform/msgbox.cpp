// Message boxes. Texts are Big5 and shown as UTF-8. Headless, or without a
// display, the box goes to stderr and is answered at once with its first button.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include "platform/sdl_internal.h"

namespace {

// Shows a message and returns the ID of the button that answers it. MessageBox converts both texts
// for display and logs them, then picks one of three answers: the hook if one is set, the first
// button if no display can be used, or a real SDL box through ShowBox. A hook wins even when
// headless, so it is asked before any default applies.
MessageBoxHook Hook = nullptr;

// Declared early because MessageBox calls it and its body comes last.
int ShowBox(SDL_Window* parent, const char* utext, const char* ucaption, UINT type);

int FirstButton(UINT type)
{
    switch (type & 0x0F) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDYES;
    default: return IDOK;
    }
}

}   // namespace

// Writes at most outSize bytes including the terminator and returns the length without it. A lone
// lead byte 0xA4 after "OK" cannot be converted, so the result is "OK?" and 3.
size_t Big5ToUtf8(const char* big5, char* out, size_t outSize)
{
    if (!out || outSize == 0) return 0;
    out[0] = 0;
    if (!big5) return 0;
    iconv_t cd = iconv_open("UTF-8", "CP950");
    size_t inLeft = strlen(big5);
    if (cd == (iconv_t)-1) {
        // Without a converter the raw bytes are copied, cut to fit.
        snprintf(out, outSize, "%s", big5);
        return strlen(out);
    }
    char* ip = const_cast<char*>(big5);
    char* op = out;
    // One byte is held back for the terminator.
    size_t outLeft = outSize - 1;
    while (inLeft > 0 && outLeft > 0) {
        if (iconv(cd, &ip, &inLeft, &op, &outLeft) != (size_t)-1) break;
        // A full buffer ends the text after the last whole character.
        if (errno == E2BIG) break;
        // A byte with no Big5 meaning: show it as '?' and go on.
        ++ip;
        --inLeft;
        *op++ = '?';
        --outLeft;
        // Puts the converter back in its initial state before it resumes at the next byte.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    *op = 0;
    return (size_t)(op - out);
}

void SetMessageBoxHook(MessageBoxHook hook) { Hook = hook; }

int MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    char utext[4096];
    char ucaption[512];
    Big5ToUtf8(text ? text : "", utext, sizeof utext);
    Big5ToUtf8(caption ? caption : "", ucaption, sizeof ucaption);
    fprintf(stderr, "[%s] %s\n", ucaption, utext);
    if (!Hook && (Headless().headless || !EnsureSdlVideo())) return FirstButton(type);
    SDL_Window* parent = SdlWindowOf(owner);
    // A full-screen window would cover the box; it goes back to full screen
    // (the same kind) once the box is answered.
    Uint32 fullScreen = parent ? SDL_GetWindowFlags(parent) & SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    // Noted before each switch, so that the focus lost to it is not reported as the player's
    // doing.
    if (fullScreen) {
        NoteWindowChange();
        SDL_SetWindowFullscreen(parent, 0);
    }
    // The hook gets the caller's Big5 texts, not the converted ones.
    int answer = Hook ? Hook(text ? text : "", caption ? caption : "", type) : ShowBox(parent, utext, ucaption, type);
    if (fullScreen) {
        NoteWindowChange();
        SDL_SetWindowFullscreen(parent, fullScreen);
    }
    return answer;
}

namespace {

int ShowBox(SDL_Window* parent, const char* utext, const char* ucaption, UINT type)
{
    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    // The low four bits of type choose the button set, the next four the icon.
    switch (type & 0x0F) {
    case MB_ABORTRETRYIGNORE:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDABORT, "Abort"};
        buttons[count++] = {0, IDRETRY, "Retry"};
        buttons[count++] = {0, IDIGNORE, "Ignore"};
        break;
    case MB_YESNO:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
        break;
    default:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK,
                            "OK"};
        break;
    }
    SDL_MessageBoxData data{};
    data.flags = (type & 0xF0) == MB_ICONHAND          ? SDL_MESSAGEBOX_ERROR
                 : (type & 0xF0) == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                       : SDL_MESSAGEBOX_INFORMATION;
    // A captured pointer would not reach the box's buttons.
    SDL_bool relative = SDL_GetRelativeMouseMode();
    if (relative) SDL_SetRelativeMouseMode(SDL_FALSE);
    data.window = parent;
    data.title = ucaption;
    data.message = utext;
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    int rc = SDL_ShowMessageBox(&data, &pressed);
    // Restored before the result is looked at, so a failed box also gives the pointer back.
    if (relative) SDL_SetRelativeMouseMode(SDL_TRUE);
    // A box that could not be shown, or was closed without a button, counts as the first button.
    if (rc != 0 || pressed < 0) return FirstButton(type);
    return pressed;
}

}   // namespace

void MessageBeep(UINT) {}
