// The launcher's buttons, the browser command, the opener's argument vectors
// and the real mouse path through the drawn dialog.
#include <SDL.h>
#include "launcher/launcher_fixture.h"

using namespace launchertest;

namespace {

// Drives LauncherDlgProc in three ways: a scripted driver sends it messages directly,
// ROVGAME_LAUNCHER names a button, and SDL mouse events pass through the drawn dialog. In each way
// the dialog's result tells the choice: 2 starts, 1 loads and 6 exits or closes. The website and
// readme buttons only show up as recorded spawns. The browser command helpers are tested on plain
// strings without the fixture.
struct Script {
    std::vector<std::pair<UINT, int>> messages;
};

// Sends the whole list even when an earlier message has already ended the dialog. The lParam is 0
// throughout.
void RunScript(HWND dialog, DLGPROC proc, void* user)
{
    for (auto [msg, id] : static_cast<Script*>(user)->messages) proc(dialog, msg, (WPARAM)id, 0);
}

// The driver keeps the address of s after the return, so s must outlive the dialog; the next
// Launch or TearDown replaces it. A script that ends without a choice gives 0.
intptr_t Launch(Script& s)
{
    SetDialogDriver(RunScript, &s);
    return DialogBoxParam(nullptr, 130, nullptr, LauncherDlgProc, 0);
}

TEST_F(LauncherTest, ButtonsEndWithTheirResultsAndTheOpenersLeaveItOpen)
{
    struct Case {
        const char* name;
        std::vector<std::pair<UINT, int>> messages;
        intptr_t result;
        size_t spawns;
    };
    // In "then start" the ids 1023, 1024 and 1023 each spawn once and leave the dialog open, then
    // 1022 ends it: result 2 with 3 spawns.
    const Case cases[] = {
        {"Start Game", {{WM_COMMAND, 1022}}, 2, 0},
        {"Load Game", {{WM_COMMAND, 1021}}, 1, 0},
        {"Exit Game", {{WM_COMMAND, 1025}}, 6, 0},
        {"closed", {{WM_CLOSE, 0}}, 6, 0},
        // The notification code in the high word is not looked at.
        {"Start with a notification", {{WM_COMMAND, (5 << 16) | 1022}}, 2, 0},
        {"website and readme stay open", {{WM_COMMAND, 1023}, {WM_COMMAND, 1024}}, 0, 2},
        {"then start", {{WM_COMMAND, 1023}, {WM_COMMAND, 1024}, {WM_COMMAND, 1023}, {WM_COMMAND, 1022}}, 2, 3},
        {"unknown ids do nothing", {{WM_COMMAND, 1065}, {WM_COMMAND, 2}}, 0, 0},
    };
    for (const Case& c : cases) {
        // The spawn counts are per case, so the list must not carry over.
        Spawned().clear();
        Script s{c.messages};
        EXPECT_EQ(Launch(s), c.result) << c.name;
        EXPECT_EQ(Spawned().size(), c.spawns) << c.name;
    }
}

// Calls the procedure without a dialog around it. It answers 1 to messages it deals with and 0 to
// an unknown id or a key press.
TEST_F(LauncherTest, DialogProcedureAnswers)
{
    Script none;
    SetDialogDriver(RunScript, &none);
    HWND d = nullptr;
    EXPECT_EQ(LauncherDlgProc(d, WM_INITDIALOG, 0, 0), 1);
    EXPECT_EQ(LauncherDlgProc(d, WM_COMMAND, 1065, 0), 0);
    EXPECT_EQ(LauncherDlgProc(d, WM_KEYDOWN, VK_RETURN, 0), 0);
    EXPECT_EQ(LauncherDlgProc(d, WM_COMMAND, 1023, 0), 1);
}

TEST_F(LauncherTest, OpenersGetTheAddressAndTheReadmeAsOneArgument)
{
    // The blank, the question mark and the ampersand would be split or interpreted by a shell; the
    // address must arrive whole as one argv element.
    setenv("ROVGAME_WEBADDRESS", "https://example.net/a b?c=1&d=2", 1);
    LoadStartupSettings();
    std::string spaced = dir + "/with blank/";
    std::filesystem::create_directories(spaced);
    WriteFile(spaced + "README.TXT", "hello");
    snprintf(InstallRoot, sizeof InstallRoot, "%s", spaced.c_str());
    Script s{{{WM_COMMAND, 1023}, {WM_COMMAND, 1024}}};
    Launch(s);
    ASSERT_EQ(Spawned().size(), 2u);
    EXPECT_EQ(Spawned()[0], (std::vector<std::string>{"xdg-open", "https://example.net/a b?c=1&d=2"}));
    // The file is found whatever the case of its name.
    EXPECT_EQ(Spawned()[1], (std::vector<std::string>{"xdg-open", spaced + "README.TXT"}));
    unsetenv("ROVGAME_WEBADDRESS");
}

// The cut keeps everything up to and including the last blank, or the whole command when there is
// none. In "browser %1" the blank is at index 7, so 8 characters stay.
TEST(BrowserCommand, CutAfterTheLastBlank)
{
    struct Case {
        const char* command;
        const char* cut;
    };
    const Case cases[] = {
        {"xdg-open", "xdg-open"},
        {"\"C:\\Program Files\\browser.exe\" -nohome \"%1\"", "\"C:\\Program Files\\browser.exe\" -nohome "},
        {"browser %1", "browser "},
        {"browser ", "browser "},
        {" lead", " "},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[256];
        size_t n = CutBrowserCommand(c.command, out, sizeof out);
        EXPECT_STREQ(out, c.cut) << c.command;
        EXPECT_EQ(n, strlen(c.cut)) << c.command;
    }
    char small[5];
    // Five bytes hold four characters and the terminator; the returned length counts what was
    // stored, not what was asked for.
    EXPECT_EQ(CutBrowserCommand("xdg-open", small, sizeof small), 4u);
    EXPECT_STREQ(small, "xdg-");

    char line[64];
    BrowserCommandLine("xdg-open", "https://example.org/", line, sizeof line);
    EXPECT_STREQ(line, "xdg-open https://example.org/");
    // The cut leaves "browser " with its blank and the join adds another, hence two blanks before
    // the x.
    BrowserCommandLine("browser \"%1\"", "x", line, sizeof line);
    EXPECT_STREQ(line, "browser  x");
    EXPECT_STREQ(BrowserCommand(), "xdg-open");
}

TEST_F(LauncherTest, EnvironmentChoosesTheButtonWithoutDrawing)
{
    struct Case {
        const char* value;
        intptr_t result;
    };
    for (Case c : {Case{"start", 2}, Case{"load", 1}, Case{"exit", 6}}) {
        setenv("ROVGAME_LAUNCHER", c.value, 1);
        EXPECT_EQ(DialogBoxParam(nullptr, 130, nullptr, LauncherDlgProc, 0), c.result) << c.value;
    }
    // The variable still says "exit" here, yet a template number other than the launcher's gives
    // -1 instead of 6.
    EXPECT_EQ(DialogBoxParam(nullptr, 131, nullptr, LauncherDlgProc, 0), -1);
}

TEST_F(LauncherTest, MouseClicksOnTheDrawnButtons)
{
    setenv("ROVGAME_FRAMES", "40", 1);   // a lost click closes the dialog instead of hanging
    ReloadHeadlessSettings();
    HWND w = CreatePlatformWindow("Quorvane", "ROVGAME", 640, 480, DefWindowProc, nullptr);
    ASSERT_NE(w, nullptr);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "no SDL video";
    const DialogTemplate* t = FindDialogTemplate(130);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->caption, "Veyrath");
    // Turns a control's centre from dialog units into pixels. An id that the template lacks leaves
    // x and y as they were.
    auto centre = [&](int id, int* x, int* y) {
        for (int i = 0; i < t->count; ++i)
            if (t->controls[i].id == id) {
                *x = (t->controls[i].x + t->controls[i].w / 2) * kDialogUnitScale;
                *y = (t->controls[i].y + t->controls[i].h / 2) * kDialogUnitScale;
            }
    };
    // Queues a press and a release; dx moves only the release, so a drag off the button can be
    // played.
    auto click = [&](int id, int dx = 0) {
        int x = 0, y = 0;
        centre(id, &x, &y);
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x + (type == SDL_MOUSEBUTTONUP ? dx : 0);
            e.button.y = y;
            SDL_PushEvent(&e);
        }
    };
    // The events wait in SDL's queue until the dialog below runs its loop. Had the dragged press
    // on 1025 counted, the result would be 6 and the later clicks would be lost.
    click(1023);
    click(1025, 400);   // released outside the button: no click
    click(1024);
    click(1022);
    EXPECT_EQ(DialogBoxParam(nullptr, 130, w, LauncherDlgProc, 0), 2);
    ASSERT_EQ(Spawned().size(), 2u);
    EXPECT_EQ(Spawned()[0][1], WebAddress);
    DestroyWindow(w);
}

TEST_F(LauncherTest, HeadlessDialogWithoutAChoiceClosesAfterItsTurns)
{
    setenv("ROVGAME_FRAMES", "3", 1);
    ReloadHeadlessSettings();
    EXPECT_EQ(DialogBoxParam(nullptr, 130, nullptr, LauncherDlgProc, 0), 6);
}

}   // namespace
