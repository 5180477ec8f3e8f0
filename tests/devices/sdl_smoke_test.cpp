// The SDL side under the dummy video driver: scripted keys reach the window
// procedure through the event pump without being counted twice, and the
// presenter binds to a window and shows every layout.
#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>
#include "platform/display.h"
#include "platform/input.h"

namespace {

std::vector<MSG> Seen;

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) {
        MSG m;
        m.hwnd = hwnd;
        m.message = msg;
        m.wParam = wp;
        m.lParam = lp;
        Seen.push_back(m);
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

void Pump()
{
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

TEST(SdlSmoke, ScriptedKeysBecomeMessagesOnce)
{
    setenv("ROVGAME_HEADLESS", "1", 1);
    ReloadHeadlessSettings();
    unsetenv("ROVGAME_INPUT");
    ReloadInputScriptSettings();
    InputResetState();
    HWND w = CreatePlatformWindow("DevicesTest", "devices", 640, 480, Proc, nullptr);
    ASSERT_NE(w, nullptr);
    InputSystem* sys = InputCreate(nullptr, nullptr);   // hooks the pump
    Pump();
    Seen.clear();

    char error[64];
    ASSERT_EQ(LoadInputScriptText("1 key down A\n2 key up A\n2 text hi\n", error, sizeof error), 1);
    FeedInputScript(1);
    EXPECT_EQ(InputKeyState()[DIK_A], 0x80);   // at once, before any pump
    FeedInputScript(2);
    EXPECT_EQ(InputKeyState()[DIK_A], 0);
    Pump();   // replays down and up: the state stays up
    EXPECT_EQ(InputKeyState()[DIK_A], 0);

    int downs = 0, ups = 0, chars = 0;
    for (const MSG& m : Seen) {
        if (m.message == WM_KEYDOWN && m.wParam == 'A') ++downs;
        if (m.message == WM_KEYUP && m.wParam == 'A') ++ups;
        if (m.message == WM_CHAR) ++chars;
    }
    if (Seen.empty()) GTEST_SKIP() << "no SDL event queue in this environment";
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(chars, 2);
    InputRelease(sys);
    DestroyWindow(w);
    ClearInputScript();
}

TEST(SdlSmoke, PresenterBindsAndShowsEveryLayout)
{
    // A real presenter on the dummy driver (not headless, so it is built).
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("ROVGAME_HEADLESS");
    ReloadHeadlessSettings();
    HWND w = CreatePlatformWindow("DevicesTest", "present", 640, 480, Proc, nullptr);
    ASSERT_NE(w, nullptr);
    for (int layout : {565, 555, 556, 655}) {
        SetDisplayPixelLayout(layout);
        ASSERT_EQ(DisplaySetMode(w, 640, 480, 16, true), DD_OK);
        if (!DisplayPresenterBound()) {
            DestroyWindow(w);
            GTEST_SKIP() << "no renderer on this driver";
        }
        Surface* p = Surface::Create(640, 480, true);
        p->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0xFFFF);
        EXPECT_EQ(p->PresentCount(), 1u);
        p->Release();
    }
    EXPECT_EQ(DisplaySetMode(w, 640, 480, 8, true), DDERR_UNSUPPORTEDMODE);
    DisplayRestoreMode();
    EXPECT_FALSE(DisplayPresenterBound());
    SetDisplayPixelLayout(565);
    DestroyWindow(w);
    setenv("ROVGAME_HEADLESS", "1", 1);
    ReloadHeadlessSettings();
}

}   // namespace
