/*
 * Pushes hand-made SDL events and checks the window messages that PeekMessage then yields, along
 * with the raw event observers and the handover of the single SDL window. The fixture creates the
 * window, keeps its SDL id for stamping the events, then drains the queue so that a test starts
 * quiet. Tests push first and read afterwards, because translation happens while messages are
 * being fetched. Without a video driver they are skipped.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "platform/sdl_internal.h"
#include "platform/win.h"

namespace {

std::vector<Uint32> Observed;
void Observe(const SDL_Event& e, void*) { Observed.push_back(e.type); }

class SdlEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ROVGAME_HEADLESS", "1", 1);
        ReloadHeadlessSettings();
        // The skip leaves w null and TearDown still runs, hence its IsWindow check.
        if (!EnsureSdlVideo()) GTEST_SKIP() << "no SDL video driver";
        ResetMessageQueue();
        w = CreatePlatformWindow(
            "Quorvane", "ROVGAME", 640, 480, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
        ASSERT_NE(SdlWindowOf(w), nullptr);
        EXPECT_EQ(SdlMainWindow(), w);
        id = SDL_GetWindowID(SdlWindowOf(w));
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {}
        ForgetWindowChanges();   // earlier tests may have changed the window
    }
    void TearDown() override
    {
        if (IsWindow(w)) DestroyWindow(w);
        ResetMessageQueue();
    }
    void Key(Uint32 type, SDL_Keycode sym, Uint16 mod)
    {
        SDL_Event e{};
        e.type = type;
        // The id links the event to w, which the key test expects back in m.hwnd.
        e.key.windowID = id;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void Window(Uint8 event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = event;
        SDL_PushEvent(&e);
    }
    // Drops restored-size messages unless wantRestore is set. An empty queue gives a zeroed MSG,
    // so a missing message fails the comparison instead of blocking the test.
    MSG Next()
    {
        MSG m{};
        // Other window events (shown, exposed) may come first; keep the ones we made.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message != WM_SIZE || m.wParam != SIZE_RESTORED || wantRestore) return m;
        return MSG{};
    }
    HWND w = nullptr;
    Uint32 id = 0;
    bool wantRestore = false;
};

TEST_F(SdlEvents, KeysBecomeKeyMessagesAndSysKeysWithAlt)
{
    Key(SDL_KEYDOWN, SDLK_F8, 0);
    Key(SDL_KEYUP, SDLK_F8, 0);
    Key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    // Alt pressed alone counts as a system key even with no modifier set in the event.
    Key(SDL_KEYDOWN, SDLK_LALT, 0);
    MSG m = Next();
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.wParam, VK_F8);
    EXPECT_EQ(m.hwnd, w);
    m = Next();
    EXPECT_EQ(m.message, WM_KEYUP);
    EXPECT_EQ(m.wParam, VK_F8);
    m = Next();
    EXPECT_EQ(m.message, WM_SYSKEYDOWN);
    EXPECT_EQ(m.wParam & 0xFF, VK_RETURN);
    // Bit 29 of lParam is the Win32 flag for Alt being held.
    EXPECT_NE((uint32_t)m.lParam & (1u << 29), 0u);
    m = Next();
    EXPECT_EQ(m.message, WM_SYSKEYDOWN);
    EXPECT_EQ(m.wParam, VK_MENU);
}

TEST_F(SdlEvents, WindowEventsBecomeCloseFocusAndSize)
{
    // Without this, Next() would swallow the last row of the table.
    wantRestore = true;
    Window(SDL_WINDOWEVENT_CLOSE);
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    Window(SDL_WINDOWEVENT_FOCUS_GAINED);
    Window(SDL_WINDOWEVENT_MINIMIZED);
    Window(SDL_WINDOWEVENT_RESTORED);
    struct Want {
        UINT msg;
        WPARAM wp;
    } want[] = {
        {WM_CLOSE, 0}, {WM_ACTIVATEAPP, 0}, {WM_ACTIVATEAPP, 1}, {WM_SIZE, SIZE_MINIMIZED}, {WM_SIZE, SIZE_RESTORED}};
    for (const Want& x : want) {
        MSG m = Next();
        EXPECT_EQ(m.message, x.msg);
        EXPECT_EQ(m.wParam, x.wp);
    }
}

// Showing, sizing or going full screen makes the window manager move the
// focus about; a loss that comes while such a change of the program's own
// settles is not the player's and is not reported. Later ones are.
TEST_F(SdlEvents, FocusLossCausedByTheProgramIsNotReported)
{
    ShowWindow(w, SW_SHOWNORMAL);
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    // The close serves as a marker: a reported focus loss would come out ahead of it.
    Window(SDL_WINDOWEVENT_CLOSE);
    MSG m = Next();
    EXPECT_EQ(m.message, WM_CLOSE) << "the loss was reported";
    // Must outlast the settling time started by ShowWindow, or the second loss would be dropped
    // too.
    SDL_Delay(900);
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    m = Next();
    EXPECT_EQ(m.message, WM_ACTIVATEAPP);
    EXPECT_EQ(m.wParam, 0u);
}

TEST_F(SdlEvents, ObserversSeeRawEventsFirst)
{
    Observed.clear();
    AddSdlEventObserver(Observe, nullptr);
    AddSdlEventObserver(Observe, nullptr);   // once only
    Key(SDL_KEYDOWN, SDLK_a, 0);
    // Text needs an event of its own; the key press alone yields WM_KEYDOWN with 0x41, not a
    // character.
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id;
    strcpy(e.text.text, "a");
    SDL_PushEvent(&e);
    MSG m = Next();
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.wParam, 0x41u);
    m = Next();
    EXPECT_EQ(m.message, WM_CHAR);
    EXPECT_EQ(m.wParam, (WPARAM)'a');
    // Each matching type adds 1, so a doubled registration would count 2.
    int keys = 0, texts = 0;
    for (Uint32 t : Observed) {
        keys += t == SDL_KEYDOWN;
        texts += t == SDL_TEXTINPUT;
    }
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(texts, 1);
    RemoveSdlEventObserver(Observe, nullptr);
    Observed.clear();
    Key(SDL_KEYDOWN, SDLK_a, 0);
    // Fetching makes the pushed key pass through translation; without it the empty list would
    // prove nothing.
    Next();
    EXPECT_TRUE(Observed.empty());
}

TEST_F(SdlEvents, TheSdlWindowPassesToTheNextWindow)
{
    SDL_Window* first = SdlWindowOf(w);
    HWND second = CreatePlatformWindow("Other", "Other", 8, 8, nullptr, nullptr);
    EXPECT_EQ(SdlWindowOf(second), nullptr);   // one real window
    // This window never held the SDL window, so destroying it leaves w's in place.
    DestroyWindow(second);
    DestroyWindow(w);
    EXPECT_EQ(SdlWindowOf(w), nullptr);
    // Assigned to w so that TearDown destroys the new window.
    w = CreatePlatformWindow("Quorvane", "ROVGAME", 640, 480, nullptr, nullptr);
    // The same pointer shows that the SDL window outlived its first owner and was reused.
    EXPECT_EQ(SdlWindowOf(w), first);
}

}   // namespace
