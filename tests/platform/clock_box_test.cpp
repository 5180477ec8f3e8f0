/*
 * Checks the platform layer that stands in for Win32 calls: the millisecond clock, message boxes,
 * the settings read from the environment, and the lock that admits one running copy. The clock
 * override, the box hook and the environment are shared by the whole process, so a test's changes
 * outlast it unless undone. Environment changes are followed by ReloadHeadlessSettings before the
 * code under test runs. The instance test needs a second process and keeps in step with it through
 * two pipes.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "platform/sdl_internal.h"
#include "platform/win.h"

namespace {

TEST(Clock, FixedClockMovesOnlyWhenToldAndOnSleep)
{
    SetClockOverride(true, 100);
    EXPECT_EQ(timeGetTime(), 100u);
    EXPECT_EQ(timeGetTime(), 100u);
    AdvanceFixedClock(35);
    EXPECT_EQ(timeGetTime(), 135u);
    // Under the fixed clock a sleep moves time by its argument: 135 + 300 = 435, then the event
    // wait adds 5 for 440.
    Sleep(300);
    EXPECT_EQ(timeGetTime(), 435u);
    WaitForEvents(5);
    EXPECT_EQ(timeGetTime(), 440u);
    SetClockOverride(false, 0);
}

TEST(Clock, WrapsAtThirtyTwoBits)
{
    SetClockOverride(true, 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 exceeds 32 bits and leaves 0x10; the unsigned subtraction below still
    // gives the true 0x20 elapsed.
    AdvanceFixedClock(0x20);
    EXPECT_EQ(timeGetTime(), 0x10u);
    EXPECT_EQ((uint32_t)(timeGetTime() - 0xFFFFFFF0u), 0x20u);
    // The real clock continues from a chosen value, and wraps the same way.
    SetClockOverride(false, 0xFFFFFFFFu);
    DWORD t = timeGetTime();
    // Either no millisecond has passed yet, or the counter has wrapped to a small number; 1000
    // leaves room for a slow machine.
    EXPECT_TRUE(t == 0xFFFFFFFFu || t < 1000u);
    SetClockOverride(false, 0);
}

std::string LastText;
// IDNO differs from the IDYES that headless mode gives for MB_YESNO, so the result shows that the
// hook takes precedence.
int Answer(const char* text, const char*, UINT)
{
    LastText = text;
    return IDNO;
}

TEST(MessageBoxes, HookAnswersAndHeadlessTakesFirstButton)
{
    setenv("ROVGAME_HEADLESS", "1", 1);
    ReloadHeadlessSettings();
    SetMessageBoxHook(Answer);
    EXPECT_EQ(MessageBox(nullptr, "RoleDataBase init Failed.", "ZRN3", MB_YESNO), IDNO);
    EXPECT_EQ(LastText, "RoleDataBase init Failed.");
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_OK), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_ABORTRETRYIGNORE | MB_ICONHAND), IDABORT);
}

// The hook is a plain function pointer with no context argument, so the window and the recorded
// flags pass through these globals.
Uint32 FlagsDuringBox = 0;
SDL_Window* BoxParent = nullptr;
int RecordFlags(const char*, const char*, UINT)
{
    FlagsDuringBox = SDL_GetWindowFlags(BoxParent);
    return IDOK;
}

// A box is shown over a window, not under a full screen; the full screen
// comes back once it is answered.
TEST(MessageBoxes, FullScreenLeftForTheBoxAndRestoredAfterIt)
{
    unsetenv("ROVGAME_HEADLESS");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ReloadHeadlessSettings();
    HWND w = CreatePlatformWindow("Quorvane", "ROVGAME", 640, 480, DefWindowProc, nullptr);
    ASSERT_NE(w, nullptr);
    BoxParent = SdlWindowOf(w);
    if (!BoxParent) GTEST_SKIP() << "no SDL video";
    ASSERT_EQ(SDL_SetWindowFullscreen(BoxParent, SDL_WINDOW_FULLSCREEN_DESKTOP), 0);
    ASSERT_EQ(SDL_GetWindowFlags(BoxParent) & SDL_WINDOW_FULLSCREEN_DESKTOP, (Uint32)SDL_WINDOW_FULLSCREEN_DESKTOP);
    SetMessageBoxHook(RecordFlags);
    EXPECT_EQ(MessageBox(w, "text", "caption", MB_OK), IDOK);
    SetMessageBoxHook(nullptr);
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so testing this one
    // bit rules out both kinds of full screen.
    EXPECT_EQ(FlagsDuringBox & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(SDL_GetWindowFlags(BoxParent) & SDL_WINDOW_FULLSCREEN_DESKTOP, (Uint32)SDL_WINDOW_FULLSCREEN_DESKTOP);
    DestroyWindow(w);
    setenv("ROVGAME_HEADLESS", "1", 1);
    ReloadHeadlessSettings();
}

TEST(Headless, ReadsTheEnvironment)
{
    setenv("ROVGAME_HEADLESS", "1", 1);
    setenv("ROVGAME_FRAMES", "20", 1);
    setenv("ROVGAME_FIXED_CLOCK", "1", 1);
    setenv("ROVGAME_SEED", "1234", 1);
    ReloadHeadlessSettings();
    EXPECT_TRUE(Headless().headless);
    EXPECT_EQ(Headless().frames, 20);
    EXPECT_TRUE(Headless().fixedClock);
    EXPECT_TRUE(Headless().haveSeed);
    EXPECT_EQ(Headless().seed, 1234u);
    EXPECT_STREQ(getenv("SDL_VIDEODRIVER"), "dummy");
    EXPECT_STREQ(getenv("SDL_AUDIODRIVER"), "dummy");
    // A frame count that is not a number reads as -1.
    setenv("ROVGAME_FRAMES", "junk", 1);
    unsetenv("ROVGAME_SEED");
    unsetenv("ROVGAME_FIXED_CLOCK");
    ReloadHeadlessSettings();
    EXPECT_EQ(Headless().frames, -1);
    EXPECT_FALSE(Headless().haveSeed);
    EXPECT_FALSE(Headless().fixedClock);
    unsetenv("ROVGAME_FRAMES");
    ReloadHeadlessSettings();
}

TEST(Instance, SecondHolderIsRefusedAndSeesTheForeignWindow)
{
    // mkdtemp fills in the X's in place, so this must be a writable array. The fresh directory
    // keeps the test's lock apart from a real game's.
    char dir[] = "/tmp/rovlockXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    setenv("XDG_RUNTIME_DIR", dir, 1);
    // ready carries the child's lock result to the parent; go tells the child to end.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    if (child == 0) {
        // The running copy: holds the lock until told to end.
        char c = AcquireInstanceLock("rovgame") ? 1 : 0;
        // _exit skips the exit handlers and stdio buffers inherited from the test runner; codes 2
        // and 3 tell which pipe step failed.
        if (write(ready[1], &c, 1) != 1) _exit(2);
        if (read(go[0], &c, 1) != 1) _exit(3);
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has tried the lock, so the checks below cannot run too early.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 1);
    EXPECT_EQ(AcquireInstanceLock("rovgame"), 0);
    // The child opens no window: the handle found here stands for the lock's holder, and the
    // search fails once that process has ended.
    HWND other = FindWindow("Quorvane", "ROVGAME");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(IsWindow(other));
    EXPECT_EQ(SendMessage(other, WM_USER + 1, 0, 0), 0);   // nothing crosses to it
    EXPECT_EQ(FindWindow("QvZrn3eg", "Ghost"), nullptr);   // the companion is never there

    c = 1;
    ASSERT_EQ(write(go[1], &c, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The lock goes with the process.
    EXPECT_EQ(FindWindow("Quorvane", "ROVGAME"), nullptr);
    EXPECT_EQ(AcquireInstanceLock("rovgame"), 1);
    ReleaseInstanceLock();
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    std::string lock = std::string(dir) + "/rovgame.lock";
    // rmdir removes only an empty directory, so the lock file goes first.
    unlink(lock.c_str());
    rmdir(dir);
}

}   // namespace
