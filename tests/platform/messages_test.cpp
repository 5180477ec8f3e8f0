/*
 * Exercises the window and message layer in headless mode: what a window procedure receives, what
 * the queue hands back, and how text becomes messages. Windows made by the fixture share one
 * recording procedure, which logs a message before acting on it, so tests compare the log with an
 * expected sequence. A send reaches the log at once, a post only after it is fetched and
 * dispatched. Queue and log are shared across tests, so the fixture empties both before creating
 * its window.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "platform/sdl_internal.h"
#include "platform/win.h"

namespace {

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};
std::vector<Seen> Log;
int Depth = 0;
int MaxDepth = 0;

LRESULT Recorder(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Log.push_back({hwnd, msg, wp, lp});
    // The 7 comes back as wParam of WM_QUIT in the close test.
    if (msg == WM_DESTROY) PostQuitMessage(7);
    // Re-entry: a send from inside the procedure runs at once, nested.
    if (msg == WM_USER + 10) {
        ++Depth;
        if (Depth > MaxDepth) MaxDepth = Depth;
        if (wp > 0) SendMessage(hwnd, WM_USER + 10, wp - 1, 0);
        --Depth;
        return (LRESULT)(wp * 10);
    }
    // WM_CLOSE ends up here; the default handling destroys the window, so WM_DESTROY is logged
    // while the close is still being sent.
    return DefWindowProc(hwnd, msg, wp, lp);
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ROVGAME_HEADLESS", "1", 1);
        // The variable has to be set before this call, which reads the settings again.
        ReloadHeadlessSettings();
        ResetMessageQueue();
        Log.clear();
        w = CreatePlatformWindow("TestClass", "Test", 64, 48, Recorder, nullptr);
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override
    {
        if (IsWindow(w)) DestroyWindow(w);
        // Destroying the window made Recorder post a quit; it must not reach the next test.
        ResetMessageQueue();
    }
    std::vector<UINT> Messages_() const
    {
        std::vector<UINT> out;
        for (auto& s : Log) out.push_back(s.msg);
        return out;
    }
    HWND w = nullptr;
};

TEST_F(Messages, CreateSendsWmCreateAndFindWindowSeesIt)
{
    // The log was emptied before creation, so this one entry was sent during CreatePlatformWindow.
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].msg, WM_CREATE);
    EXPECT_EQ(FindWindow("TestClass", "Test"), w);
    EXPECT_EQ(FindWindow("TestClass", "Other"), nullptr);
    EXPECT_EQ(GetWindowProc(w), &Recorder);
}

TEST_F(Messages, PostedMessagesComeInOrderThenQuitLast)
{
    Log.clear();
    PostMessage(w, WM_USER + 1, 1, 2);
    PostQuitMessage(3);
    PostMessage(w, WM_USER + 2, 0, 0);   // posted after the quit, still delivered before it
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_EQ(QueuedMessageCount(), 3u);   // peeking without removal leaves it

    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.lParam, 2);
    DispatchMessage(&m);
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_USER + 2);
    // Zero is the return for WM_QUIT, yet the message is still filled in.
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    // The second message was fetched but not dispatched, so Recorder saw only the first.
    EXPECT_EQ(Messages_(), (std::vector<UINT>{WM_USER + 1}));
}

TEST_F(Messages, FilterTakesOnlyTheRange)
{
    PostMessage(w, WM_KEYDOWN, 'A', 0);
    PostMessage(w, WM_USER + 5, 0, 0);
    MSG m;
    // Both bounds are inclusive in Win32 filters; the search passes over the older key message and
    // leaves it queued.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 5);
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_USER, WM_USER + 9, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
}

TEST_F(Messages, CloseDestroysWhichSendsDestroyOnceAndDropsItsMessages)
{
    Log.clear();
    PostMessage(w, WM_USER + 3, 0, 0);
    EXPECT_EQ(SendMessage(w, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(Messages_(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(FindWindow("TestClass", "Test"), nullptr);
    // Later sends and posts to the dead window go nowhere; its queued message is gone.
    EXPECT_EQ(SendMessage(w, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(PostMessage(w, WM_USER, 0, 0), 0);
    EXPECT_EQ(DestroyWindow(w), 0);
    // Still two entries: none of the three calls on the dead window reached Recorder.
    EXPECT_EQ(Messages_().size(), 2u);
    MSG m;
    // WM_USER + 3 was queued before the quit, so it would come out here had it survived the
    // window.
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.wParam, 7u);
}

TEST_F(Messages, SendMessageReentersDirectly)
{
    // SetUp does not reset this mark. Sending 3 nests calls for 3, 2, 1 and 0, giving depth 4, and
    // the outermost returns 3 * 10.
    MaxDepth = 0;
    EXPECT_EQ(SendMessage(w, WM_USER + 10, 3, 0), 30);
    EXPECT_EQ(MaxDepth, 4);
    EXPECT_EQ(QueuedMessageCount(), 0u);
}

TEST_F(Messages, DestroyFromInsideDestroyIsRefused)
{
    struct Local {
        static LRESULT Proc(HWND h, UINT msg, WPARAM, LPARAM)
        {
            if (msg == WM_DESTROY) {
                // The outer DestroyWindow is still running here; the nested call gets 0 while the
                // outer one returns 1.
                EXPECT_EQ(DestroyWindow(h), 0);
            }
            return 0;
        }
    };
    HWND v = CreatePlatformWindow("Other", "Other", 8, 8, &Local::Proc, nullptr);
    EXPECT_EQ(DestroyWindow(v), 1);
    EXPECT_FALSE(IsWindow(v));
}

TEST(TextInput, Big5BytesBecomeCharAndImeCharMessages)
{
    setenv("ROVGAME_HEADLESS", "1", 1);
    ReloadHeadlessSettings();
    ResetMessageQueue();
    HWND w = CreatePlatformWindow(
        "T", "T", 8, 8, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
    PostTextMessages(w, (const char*)u8"a中");   // 中 is A4 A4 in Big5
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_CHAR);
    EXPECT_EQ(m.wParam, (WPARAM)'a');
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_IME_CHAR);
    // Both bytes travel in one message, not as two WM_CHARs.
    EXPECT_EQ(m.wParam, 0xA4A4u);
    // A character without a Big5 form is skipped alone.
    PostTextMessages(w, (const char*)u8"\U0001F600b");
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_CHAR);
    EXPECT_EQ(m.wParam, (WPARAM)'b');
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(w);
}

TEST(TextInput, VirtualKeys)
{
    // Letters map to their uppercase code: p is 0x70 in SDL and 0x50 here, while digits keep their
    // ASCII value.
    EXPECT_EQ(VirtualKeyOf(SDLK_p), 0x50u);
    EXPECT_EQ(VirtualKeyOf(SDLK_F8), VK_F8);
    EXPECT_EQ(VirtualKeyOf(SDLK_RETURN), VK_RETURN);
    EXPECT_EQ(VirtualKeyOf(SDLK_ESCAPE), VK_ESCAPE);
    EXPECT_EQ(VirtualKeyOf(SDLK_5), 0x35u);
    // Right Alt gives the general Alt key, not a right-hand one.
    EXPECT_EQ(VirtualKeyOf(SDLK_RALT), VK_MENU);
}

TEST(Big5, ToUtf8ConvertsAndMarksBadBytes)
{
    char out[64];
    Big5ToUtf8(
        "\xA4\xA4"
        "A",
        out, sizeof out);
    EXPECT_STREQ(out, (const char*)u8"中A");
    Big5ToUtf8("\xFF", out, sizeof out);
    EXPECT_STREQ(out, "?");
    // Room for three characters and the terminator, so the text is cut after C.
    char small[4];
    Big5ToUtf8("ABCDEFG", small, sizeof small);
    EXPECT_STREQ(small, "ABC");
}

}   // namespace
