// The launcher dialog drawn by us in the program's window, the resource
// sounds and the system cursor.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "platform/audio.h"
#include "platform/glyphs.h"
#include "platform/input.h"
#include "platform/launcher.h"
#include "platform/resources.h"
#include "platform/sdl_internal.h"

namespace {

// Dialog 130: the launcher.
const DialogControl LauncherControls[] = {
    {1065, DIALOG_PICTURE, 7, 3, 154, 73, nullptr, RES_BITMAP_LAUNCHER},
    {1022, DIALOG_BUTTON, 7, 84, 154, 14, "Start Game", 0},
    {1021, DIALOG_BUTTON, 7, 101, 154, 14, "Load Game", 0},
    {1025, DIALOG_BUTTON, 7, 118, 154, 14, "Exit Game", 0},
    {1023, DIALOG_BUTTON, 7, 135, 154, 14, "Visit Website", 0},
    {1024, DIALOG_BUTTON, 7, 152, 154, 14, "Readme", 0},
};
// The sizes are dialog units, so 168 by 176 becomes a view of 336 by 352 pixels at the scale of 2.
// The count has to match the LauncherControls array, because every loop over the controls runs up
// to it.
const DialogTemplate LauncherTemplate = {RES_DIALOG_LAUNCHER, 168, 176, "Veyrath", "Times New Roman",
                                         LauncherControls,    6};

constexpr int kTurnMs = 35;
// Both the glyph size asked of the glyph source and the width of one label cell; LabelTexture
// makes the cell four rows higher, 16 by 20.
constexpr int kLabelPixels = 16;

// The one modal dialog at a time.
PlatformWindow DialogWindow;
// Reset by DialogBoxParam before the dialog procedure first runs, then set by EndDialog or by a
// WM_QUIT. The loops below poll it, so an end takes effect at their next check and not inside the
// call that asked for it.
bool DialogEnded = false;
intptr_t DialogResult = 0;

DialogDriver Driver = nullptr;
void* DriverUser = nullptr;

// Starts at 0, which counts as shown, so a single hide is enough to make the cursor vanish.
int CursorCount = 0;
SDL_Cursor* ClassCursor = nullptr;

// Opened by the first PlaySound that needs it and kept open between sounds, until
// StopResourceSounds gives it back.
SoundDriver* SoundOut = nullptr;
SoundSample* SoundVoice = nullptr;

// The state of one interactive run. It lives on the stack of Interactive while the event observer
// holds a pointer to it, so the observer has to be removed before it goes.
struct Run {
    const DialogTemplate* tpl = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* picture = nullptr;
    // Stays empty when no renderer could be made; Draw returns early in that case, so DrawButton
    // can index it without a check.
    std::vector<SDL_Texture*> labels;   // by control index
    std::vector<int> labelW, labelH;
    int hover = -1;     // control index under the pointer
    int pressed = -1;   // control index the left button went down on
    int focus = -1;     // control index with the keyboard focus
    // Button ids waiting for the dialog procedure. Mouse and keyboard only add to this list, and
    // Interactive hands it over once a turn, so the procedure is not called from inside event
    // handling.
    std::vector<int> commands;
    // What the window shows: drawn again only when one of these changes or
    // the window system asks (exposed, resized, shown again, lost renderer).
    bool stale = true;
    int shownHover = -1, shownPressed = -1, shownFocus = -1;
};

int Px(int dialogUnits) { return dialogUnits * kDialogUnitScale; }

// Returns the index of the button under a pixel, or -1; pictures do not count. The right and
// bottom edges are exclusive: the Start Game button covers x 14 to 321 and y 168 to 195.
int ControlAt(const Run& run, int x, int y)
{
    for (int i = 0; i < run.tpl->count; ++i) {
        const DialogControl& c = run.tpl->controls[i];
        if (c.kind != DIALOG_BUTTON) continue;
        if (x >= Px(c.x) && x < Px(c.x + c.w) && y >= Px(c.y) && y < Px(c.y + c.h)) return i;
    }
    return -1;
}

// Walks the controls in a ring until it meets a button, at most once around. With the launcher's
// six controls, stepping forward from 5 passes the picture at 0 and gives 1, and stepping back
// from 1 gives 5. Without a button it returns `from` unchanged.
int NextButton(const Run& run, int from, int step)
{
    int n = run.tpl->count;
    // With no focus yet, the start is placed so that the first step lands on index 0 going forward
    // or on the last index going back.
    int i = from < 0 ? (step > 0 ? -1 : 0) : from;
    for (int k = 0; k < n; ++k) {
        // The remainder of a negative number is negative in C++, hence the second one: from 0 back
        // by 1 with n = 6 is -1, then 5.
        i = ((i + step) % n + n) % n;
        if (run.tpl->controls[i].kind == DIALOG_BUTTON) return i;
    }
    return from;
}

// Only records what happened in the Run; drawing and the calls to the dialog procedure come later
// in the turn.
void ObserveEvent(const SDL_Event& e, void* user)
{
    Run& run = *static_cast<Run*>(user);
    switch (e.type) {
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: run.stale = true; break;
        default: break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: run.stale = true; break;
    case SDL_MOUSEMOTION: run.hover = ControlAt(run, e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
            run.pressed = ControlAt(run, e.button.x, e.button.y);
            // A click beside the buttons leaves the keyboard focus where it was.
            if (run.pressed >= 0) run.focus = run.pressed;
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) {
            int at = ControlAt(run, e.button.x, e.button.y);
            // A click counts only when the button goes up over the same control it went down on,
            // so dragging off before the release cancels it.
            if (at >= 0 && at == run.pressed) run.commands.push_back(run.tpl->controls[at].id);
            run.pressed = -1;
        }
        break;
    default: break;
    }
}

// Copies w by h pixels of 32 bits into a new texture that the caller must destroy; null when it
// cannot be made. Blending lets the background show through where alpha is 0.
SDL_Texture* TextureOf(SDL_Renderer* r, const uint32_t* argb, int w, int h)
{
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, argb, w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

// One line of ASCII text from the glyph source, in dark ink on transparency.
SDL_Texture* LabelTexture(SDL_Renderer* r, const char* text, int* w, int* h)
{
    *w = *h = 0;
    GlyphSource* glyphs = GetGlyphSource();
    if (!glyphs || !text) return nullptr;
    const int cellW = kLabelPixels, cellH = kLabelPixels + 4;
    // Two passes: the first renders each character and measures its ink, the second copies them
    // side by side into one image whose width is then known.
    std::vector<std::vector<uint8_t>> cells;
    std::vector<int> widths;
    int total = 0;
    for (const char* p = text; *p; ++p) {
        std::vector<uint8_t> cell((size_t)cellW * cellH, 0);
        glyphs->Render((uint8_t)*p, 0, kLabelPixels, cellW, cellH, cell.data());
        int right = -1;
        int left = cellW;
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x)
                if (cell[(size_t)y * cellW + x]) {
                    if (x > right) right = x;
                    if (x < left) left = x;
                }
        // Proportional spacing from the ink itself: a glyph whose last inked column is 8 advances
        // 10, leaving one blank column. A cell without ink, such as a space, advances 16 / 3 = 5.
        int adv = right < 0 ? kLabelPixels / 3 : right + 2;
        cells.push_back(std::move(cell));
        widths.push_back(adv);
        total += adv;
    }
    // An empty text has no width, and a texture needs at least one pixel.
    if (total <= 0) return nullptr;
    std::vector<uint32_t> px((size_t)total * cellH, 0);
    int x0 = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
        // A glyph inked up to column 15 advances 17, one more than its cell is wide, so the copy
        // also stops at cellW to stay inside the row.
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < widths[k] && x < cellW; ++x)
                if (cells[k][(size_t)y * cellW + x]) px[(size_t)y * total + x0 + x] = 0xFF101010u;
        x0 += widths[k];
    }
    *w = total;
    *h = cellH;
    return TextureOf(r, px.data(), total, cellH);
}

void Fill(SDL_Renderer* r, int x, int y, int w, int h, uint8_t cr, uint8_t cg, uint8_t cb)
{
    SDL_SetRenderDrawColor(r, cr, cg, cb, 255);
    SDL_Rect rect{x, y, w, h};
    SDL_RenderFillRect(r, &rect);
}

void DrawButton(Run& run, int i)
{
    const DialogControl& c = run.tpl->controls[i];
    SDL_Renderer* r = run.renderer;
    int x = Px(c.x), y = Px(c.y), w = Px(c.w), h = Px(c.h);
    // Looks held only while the pointer is still over it, matching the release rule in
    // ObserveEvent: a button drawn raised again will not fire.
    bool down = run.pressed == i && run.hover == i;
    uint8_t face = run.hover == i ? 226 : 212;
    Fill(r, x, y, w, h, face, (uint8_t)(face - 4), (uint8_t)(face - 12));
    // Raised edges, or sunken while held.
    uint8_t light = down ? 64 : 255, dark = down ? 255 : 64, mid = 128;
    Fill(r, x, y, w, 1, light, light, light);
    Fill(r, x, y, 1, h, light, light, light);
    Fill(r, x, y + h - 1, w, 1, dark, dark, dark);
    Fill(r, x + w - 1, y, 1, h, dark, dark, dark);
    if (!down) {
        Fill(r, x + 1, y + h - 2, w - 2, 1, mid, mid, mid);
        Fill(r, x + w - 2, y + 1, 1, h - 2, mid, mid, mid);
    }
    if (run.labels[(size_t)i]) {
        int lw = run.labelW[(size_t)i], lh = run.labelH[(size_t)i];
        // Centred, then set 2 pixels lower, and shifted 1 pixel right and down while held. For a
        // 28 pixel high button and a 20 pixel label the top is y + 4 + 2.
        SDL_Rect dst{x + (w - lw) / 2 + (down ? 1 : 0), y + (h - lh) / 2 + 2 + (down ? 1 : 0), lw, lh};
        SDL_RenderCopy(r, run.labels[(size_t)i], nullptr, &dst);
    }
    if (run.focus == i) {
        SDL_SetRenderDrawColor(r, 40, 40, 40, 255);
        // Every second pixel makes a dotted focus frame, 4 pixels inside the button's edges.
        for (int k = x + 4; k < x + w - 4; k += 2) {
            SDL_RenderDrawPoint(r, k, y + 4);
            SDL_RenderDrawPoint(r, k, y + h - 5);
        }
        for (int k = y + 4; k < y + h - 4; k += 2) {
            SDL_RenderDrawPoint(r, x + 4, k);
            SDL_RenderDrawPoint(r, x + w - 5, k);
        }
    }
}

// Repaints the whole dialog, then notes the state it has shown so that DrawIfChanged can compare
// against it. Without a renderer it does nothing.
void Draw(Run& run)
{
    if (!run.renderer) return;
    SDL_Renderer* r = run.renderer;
    Fill(r, 0, 0, Px(run.tpl->w), Px(run.tpl->h), 212, 208, 200);
    for (int i = 0; i < run.tpl->count; ++i) {
        const DialogControl& c = run.tpl->controls[i];
        if (c.kind == DIALOG_PICTURE && run.picture) {
            ResourceImage img;
            // Asked for again only to learn the size; the pixels are already in run.picture.
            ResourcePicture(c.bitmap, &img);
            // A picture control takes its bitmap's own size.
            SDL_Rect dst{Px(c.x), Px(c.y), img.width, img.height};
            SDL_RenderCopy(r, run.picture, nullptr, &dst);
        } else if (c.kind == DIALOG_BUTTON) {
            DrawButton(run, i);
        }
    }
    SDL_RenderPresent(r);
    run.stale = false;
    run.shownHover = run.hover;
    run.shownPressed = run.pressed;
    run.shownFocus = run.focus;
}

// A still dialog costs nothing: it is drawn only when what it shows changed.
void DrawIfChanged(Run& run)
{
    if (run.stale || run.hover != run.shownHover || run.pressed != run.shownPressed || run.focus != run.shownFocus)
        Draw(run);
}

// The rest of a turn that began at `start` (SDL ticks), asleep until an event
// or the turn's end. Events are taken in as they come, so the wait blocks
// again (and a new hover shows at once); commands wait for the next turn.
void WaitOutTurn(Run& run, uint64_t start)
{
    if (!run.window) {   // no video: a plain sleep
        WaitSdlEvent(kTurnMs);
        return;
    }
    for (;;) {
        const uint64_t now = SDL_GetTicks64();
        if (now - start >= (uint64_t)kTurnMs || DialogEnded || !run.commands.empty()) return;
        // The check above leaves at least 1 ms here: a turn begun at 1000 and now at 1012 waits at
        // most 23 ms more.
        WaitSdlEvent((int)(start + kTurnMs - now));
        PumpSdlEvents();
        DrawIfChanged(run);
    }
}

// Borrows the owner's window for the dialog and builds the textures. It may stop early, without a
// window or a renderer; the pointers then stay null and the rest of the run copes with that.
void OpenView(Run& run, HWND owner)
{
    run.window = SdlWindowOf(owner);
    if (!run.window) return;
    char title[128];
    Big5ToUtf8(run.tpl->caption, title, sizeof title);
    NoteWindowChange();
    // Fullscreen is left first, because the size and position set below are those of an ordinary
    // window.
    SDL_SetWindowFullscreen(run.window, 0);
    SDL_SetWindowTitle(run.window, title);
    SDL_SetWindowSize(run.window, Px(run.tpl->w), Px(run.tpl->h));
    SDL_SetWindowPosition(run.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_ShowWindow(run.window);
    run.renderer = SDL_CreateRenderer(run.window, -1, 0);
    if (!run.renderer) return;
    // Keeps drawing in the dialog's own pixels even if the window ends up another size; SDL then
    // reports mouse positions in the same coordinates, which ControlAt relies on.
    SDL_RenderSetLogicalSize(run.renderer, Px(run.tpl->w), Px(run.tpl->h));
    // One slot for each control, so a label has the same index as its button; the picture's slot
    // stays null.
    run.labels.assign((size_t)run.tpl->count, nullptr);
    run.labelW.assign((size_t)run.tpl->count, 0);
    run.labelH.assign((size_t)run.tpl->count, 0);
    for (int i = 0; i < run.tpl->count; ++i) {
        const DialogControl& c = run.tpl->controls[i];
        if (c.kind == DIALOG_PICTURE) {
            ResourceImage img;
            // Only the first picture that loads is kept, as Run has room for one.
            if (!run.picture && ResourcePicture(c.bitmap, &img))
                run.picture = TextureOf(run.renderer, img.pixels, img.width, img.height);
        } else {
            run.labels[(size_t)i] = LabelTexture(run.renderer, c.text, &run.labelW[(size_t)i], &run.labelH[(size_t)i]);
        }
    }
}

void CloseView(Run& run, HWND owner)
{
    // Textures belong to their renderer and are destroyed along with it, so they have to be
    // released before it.
    for (SDL_Texture* t : run.labels)
        if (t) SDL_DestroyTexture(t);
    run.labels.clear();
    if (run.picture) SDL_DestroyTexture(run.picture);
    // The display makes its own renderer for this window later.
    if (run.renderer) SDL_DestroyRenderer(run.renderer);
    run.picture = nullptr;
    run.renderer = nullptr;
    if (!run.window) return;
    // The window stays mapped: it becomes the game's screen next, and hiding
    // it would hand the focus to some other window on the desktop.
    NoteWindowChange();
    char title[128];
    Big5ToUtf8(owner->title, title, sizeof title);
    SDL_SetWindowTitle(run.window, title);
    // A fixed size, not the one the window had before OpenView changed it.
    SDL_SetWindowSize(run.window, 640, 480);
    SDL_SetWindowPosition(run.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

bool KeyMessage(UINT msg)
{
    return msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP ||
           msg == WM_IME_CHAR;
}

// The dialog owns every key while it runs (the game's window procedure would
// act on Alt+Enter and the like): Tab and the arrows move the focus, Enter
// and Space press the focused button, everything else is dropped.
bool DialogKey(Run& run, const MSG& m)
{
    if (!KeyMessage(m.message)) return false;
    // Returning true means the message is used up. Key releases and characters are swallowed here
    // too, so the owner's window procedure does not see half of a key press.
    if (m.message != WM_KEYDOWN) return true;
    switch (m.wParam) {
    case VK_TAB:
    case VK_DOWN:
    case VK_RIGHT: run.focus = NextButton(run, run.focus, 1); break;
    case VK_UP:
    case VK_LEFT: run.focus = NextButton(run, run.focus, -1); break;
    case VK_RETURN:
    case VK_SPACE:
        // Queued like a mouse click. Messages are read before the queue is emptied, so the command
        // goes out in the same turn.
        if (run.focus >= 0) run.commands.push_back(run.tpl->controls[run.focus].id);
        break;
    default: break;
    }
    return true;
}

// Runs the dialog in turns: feed the input script, read the messages, pass on the queued commands,
// draw if needed, then sleep out the turn. It returns once DialogEnded is set, leaving the result
// in DialogResult.
void Interactive(const DialogTemplate* tpl, HWND owner, HWND dialog, DLGPROC proc)
{
    Run run;
    run.tpl = tpl;
    // The first button, index 1, has the focus from the start, so Enter alone picks Start Game.
    run.focus = NextButton(run, -1, 1);
    OpenView(run, owner);
    AddSdlEventObserver(ObserveEvent, &run);
    const HeadlessSettings& hs = Headless();
    long turns = 0;
    while (!DialogEnded) {
        const uint64_t turnStart = SDL_GetTicks64();
        // An input script plays in the dialog's turns too, so it can press
        // the buttons; its frame numbers count these turns.
        FeedInputScript((unsigned long)turns + 1);
        MSG m;
        while (!DialogEnded && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // Leave the quit for the caller's loop.
                PostQuitMessage((int)m.wParam);
                // Ending here also stops the message loop, which would otherwise read the quit it
                // has just posted again.
                DialogEnded = true;
                DialogResult = 0;
                break;
            }
            bool ours = m.hwnd == owner || m.hwnd == dialog;
            if (ours && m.message == WM_CLOSE) {
                // A close aimed at the owner goes to the dialog procedure instead. It does not end
                // the dialog by itself; the procedure has to call EndDialog.
                proc(dialog, WM_CLOSE, 0, 0);
                continue;
            }
            if (DialogKey(run, m)) continue;
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        std::vector<int> commands;
        // The swap empties the queue before the procedure runs, so the list being walked cannot
        // change under the loop.
        commands.swap(run.commands);
        for (int id : commands) {
            // Commands queued behind the one that ended the dialog are dropped.
            if (DialogEnded) break;
            proc(dialog, WM_COMMAND, (WPARAM)id, 0);
        }
        if (DialogEnded) break;
        DrawIfChanged(run);
        ++turns;
        // A negative frame count means no limit. With 3, the dialog closes after the third turn
        // has drawn, without waiting that turn out; with 0 it still completes one turn.
        if (hs.headless && hs.frames >= 0 && turns >= hs.frames) {
            proc(dialog, WM_CLOSE, 0, 0);
            // The run has to stop here even if the procedure ignores the close; the result is then
            // 0.
            if (!DialogEnded) DialogEnded = true;
            break;
        }
        WaitOutTurn(run, turnStart);
    }
    // Must come before `run` goes out of scope, as the observer holds its address.
    RemoveSdlEventObserver(ObserveEvent, &run);
    CloseView(run, owner);
}

// The surface borrows the image's pixels and does not copy them, so they must outlive it; freeing
// the surface leaves them alone. The cast is only there because SDL takes a non-const pointer.
SDL_Surface* SurfaceOf(const ResourceImage& img)
{
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(img.pixels), img.width, img.height, 32,
                                              img.width * 4, SDL_PIXELFORMAT_ARGB8888);
}

}   // namespace

const DialogTemplate* FindDialogTemplate(int id) { return id == LauncherTemplate.id ? &LauncherTemplate : nullptr; }

// The match is exact, including case: "Start" gives 0, which DialogBoxParam treats as no choice
// made.
int LauncherChoiceFromEnv()
{
    const char* v = getenv("ROVGAME_LAUNCHER");
    if (!v) return 0;
    if (strcmp(v, "start") == 0) return 1022;
    if (strcmp(v, "load") == 0) return 1021;
    if (strcmp(v, "exit") == 0) return 1025;
    return 0;
}

// The setting stays for later dialogs until it is replaced; a null driver brings back the normal
// paths.
void SetDialogDriver(DialogDriver driver, void* user)
{
    Driver = driver;
    DriverUser = user;
}

BOOL EndDialog(HWND dialog, intptr_t result)
{
    // The first call wins: a second one returns 0 and leaves the first result in place.
    if (dialog != &DialogWindow || DialogEnded) return 0;
    DialogEnded = true;
    DialogResult = result;
    return 1;
}

// Sets up the shared dialog state, sends WM_INITDIALOG and then takes one of four ways: a test
// driver, the choice from the environment, a close when there is nowhere to draw, or the
// interactive loop. The earlier ones take precedence.
intptr_t DialogBoxParam(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc, LPARAM param)
{
    const DialogTemplate* tpl = FindDialogTemplate(templateId);
    if (!tpl || !proc) return -1;
    DialogWindow = PlatformWindow{};
    snprintf(DialogWindow.className, sizeof DialogWindow.className, "#32770");
    snprintf(DialogWindow.title, sizeof DialogWindow.title, "%s", tpl->caption);
    DialogWindow.proc = proc;
    DialogWindow.instance = instance;
    HWND dialog = &DialogWindow;
    // Cleared before WM_INITDIALOG, because the procedure may already end the dialog there; the
    // result must not be wiped afterwards.
    DialogEnded = false;
    DialogResult = 0;

    proc(dialog, WM_INITDIALOG, 0, param);
    if (!DialogEnded) {
        if (Driver) {
            Driver(dialog, proc, DriverUser);
        } else if (int choice = LauncherChoiceFromEnv()) {
            // Sent only once. If the procedure does not end the dialog on this command,
            // DialogBoxParam returns 0.
            proc(dialog, WM_COMMAND, (WPARAM)choice, 0);
        } else if (!SdlWindowOf(owner) && !Headless().headless) {
            // Nowhere to show it and nobody to click it: as if it were closed.
            fprintf(stderr, "launcher: no window to show it in; ROVGAME_LAUNCHER=start|load|exit picks a button\n");
            proc(dialog, WM_CLOSE, 0, 0);
        } else {
            Interactive(tpl, owner, dialog, proc);
        }
    }
    DialogWindow.alive = false;
    return DialogEnded ? DialogResult : 0;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags)
{
    if (hwnd == &DialogWindow) return 1;   // the dialog lies in its owner's window
    SDL_Window* w = SdlWindowOf(hwnd);
    // A live window without an SDL window behind it accepts the call, though nothing moves.
    if (!w) return PlatformWindowAlive(hwnd) ? 1 : 0;
    if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(w, x, y);
    if (!(flags & SWP_NOSIZE) && cx > 0 && cy > 0) SDL_SetWindowSize(w, cx, cy);
    // Raising needs both flags absent; the insertAfter argument is not looked at.
    if (!(flags & SWP_NOZORDER) && !(flags & SWP_NOACTIVATE)) SDL_RaiseWindow(w);
    return 1;
}

// Triggers no drawing; it only tells whether the window is alive.
BOOL UpdateWindow(HWND hwnd) { return PlatformWindowAlive(hwnd) ? 1 : 0; }

// Hides and shows have to balance: after two hides the count is -2, one show gives -1 and the
// cursor stays hidden, the next gives 0 and it appears. Before SDL's video is up only the count
// changes.
int ShowCursor(BOOL show)
{
    CursorCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(CursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return CursorCount;
}

void ApplyClassResources(HWND hwnd)
{
    SDL_Window* w = SdlWindowOf(hwnd);
    if (!w) return;
    ResourceImage img;
    if (ResourcePicture(RES_ICON, &img)) {
        if (SDL_Surface* s = SurfaceOf(img)) {
            // SDL keeps its own copy of the icon, so the surface can be freed right away; the same
            // goes for the cursor below.
            SDL_SetWindowIcon(w, s);
            SDL_FreeSurface(s);
        }
    }
    // Made once and reused by later calls. SDL has one current cursor for the whole program, not
    // one for each window.
    if (!ClassCursor && ResourcePicture(RES_CURSOR, &img)) {
        if (SDL_Surface* s = SurfaceOf(img)) {
            ClassCursor = SDL_CreateColorCursor(s, img.hotX, img.hotY);
            SDL_FreeSurface(s);
        }
    }
    if (ClassCursor) SDL_SetCursor(ClassCursor);
}

// The instance and flags are not looked at. It returns 0 when the resource is missing, the device
// cannot be opened, or the wave cannot be loaded.
BOOL PlaySound(int resourceId, HINSTANCE, UINT)
{
    size_t size = 0;
    const uint8_t* wave = ResourceWave(resourceId, &size);
    if (!wave) return 0;
    // The game's own sound may hold the device; then the sound is not heard.
    if (!SoundOut && AudioOpenDriver(&SoundOut, kDefaultMixRate, 16, 2) != 0) return 0;
    if (!SoundVoice) SoundVoice = AudioAllocateSample(SoundOut);
    if (!SoundVoice) return 0;
    // One voice serves all the resource sounds, so the sound still playing is stopped before the
    // voice is set up for the next.
    AudioEndSample(SoundVoice);
    AudioInitSample(SoundVoice);
    if (!AudioSetSampleFile(SoundVoice, wave, size)) return 0;
    AudioStartSample(SoundVoice);
    return 1;
}

// The voice came from the driver and is released before it. Clearing both pointers makes a second
// call harmless and lets a later PlaySound open the device anew.
void StopResourceSounds()
{
    if (SoundVoice) {
        AudioEndSample(SoundVoice);
        AudioReleaseSample(SoundVoice);
    }
    SoundVoice = nullptr;
    if (SoundOut) AudioCloseDriver(SoundOut);
    SoundOut = nullptr;
}
