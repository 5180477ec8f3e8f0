// The program on a real X server with a window manager (Xvfb and openbox,
// started here on a display number of their own), driven with real X input:
// the launcher's "Start Game" must leave the game's window on screen, showing
// the map, with the keyboard focus.
#include <gtest/gtest.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include "datakit/demo.h"

namespace {

// Tries each PATH entry from left to right and returns the first path that may be executed, or an
// empty string if none may. With "/usr/bin:/bin" the first entry ends at 8, the second runs from 9
// to 13, and the next start, 14, is past the size and ends the loop.
std::string FindTool(const char* name)
{
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return {};
}

void SleepMs(int ms) { usleep((useconds_t)ms * 1000); }

// Starts argv with the extra environment; the child's stdout and stderr go to logPath.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& logPath,
            const std::string& cwd = {}, int keepFd = -1)
{
    // The parent returns here with the child's pid, or with -1 if fork failed, a value Stop
    // ignores. Everything below runs in the child alone.
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(120);
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
    }
    // The child would otherwise inherit the test's open descriptors. The log's own descriptor may
    // go too, as 1 and 2 already hold copies of it; keepFd survives because Xvfb has to write its
    // display number to it.
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd) close(fd);
    // An entry with no "=" removes that variable. The split is at the first "=", so
    // LSAN_OPTIONS=suppressions=... sets LSAN_OPTIONS to a value that has an "=" in it.
    for (const std::string& kv : env) {
        size_t eq = kv.find('=');
        if (eq == std::string::npos) unsetenv(kv.c_str());
        else setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
    }
    // execv wants a null-terminated array and does no PATH search, so argv[0] must already be a
    // path; that is why the tools go through FindTool. The pointers stay good because argv
    // outlives the call.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit leaves without running the exit handlers or flushing
    // the stdio buffers copied from the test process; 121 sets this apart from a failed chdir,
    // 120.
    _exit(121);
}

// Exit status, or -1 when it has not ended within ms.
int WaitExit(pid_t pid, int ms)
{
    for (int t = 0; t < ms; t += 10) {
        int status = 0;
        // A child ended by a signal gives 200, so -1 is left to mean a timeout. Success also reaps
        // the child, after which the pid must not be waited for again.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
        SleepMs(10);
    }
    return -1;
}

void Stop(pid_t pid)
{
    // kill would treat 0 as the caller's process group and -1 as every process it may signal, so a
    // child that was never started must not get that far.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Three seconds to end on SIGTERM, then SIGKILL, which cannot be caught; the blocking waitpid
    // after it collects the child so that no zombie stays.
    if (WaitExit(pid, 3000) == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// A tool's standard output (its stderr is dropped).
std::string Output(const std::string& display, const std::string& command)
{
    // The shell parses this line, so arguments with special characters need their own quotes. The
    // DISPLAY prefix covers just the one command and leaves the test's own environment alone.
    std::string line = "DISPLAY=" + display + " " + command + " 2>/dev/null";
    FILE* p = popen(line.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

struct Rgb {
    std::vector<uint8_t> px;   // 3 bytes a pixel
    int w = 0, h = 0;
    // Does no range check: callers must keep x within 0..w-1 and y within 0..h-1. In an image 640
    // wide, pixel (2, 1) starts at byte 642 * 3 = 1926.
    const uint8_t* At(int x, int y) const { return &px[((size_t)y * w + x) * 3]; }
};

bool ReadPng(const std::string& path, Rgb* out)
{
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // The format is set after the header has been read, since that call fills it in with the
    // file's own. Asking for RGB makes libpng convert whatever the file holds to three 8-bit
    // channels, the layout Rgb expects.
    img.format = PNG_FORMAT_RGB;
    out->w = (int)img.width;
    out->h = (int)img.height;
    out->px.assign(PNG_IMAGE_SIZE(img), 0);
    bool ok = png_image_finish_read(&img, nullptr, out->px.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}

// Reads a big-endian number. Each char goes through uint8_t first, or a byte of 0x80 and above
// would be sign-extended over the higher bits. Four bytes must exist from at onwards.
uint32_t Be32(const std::string& s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] << 24 | (uint32_t)(uint8_t)s[at + 1] << 16 | (uint32_t)(uint8_t)s[at + 2] << 8 |
           (uint32_t)(uint8_t)s[at + 3];
}

// The screen as the X server holds it (xwd of the root window, 24/32-bit TrueColor).
bool GrabScreen(const std::string& display, const std::string& path, Rgb* out)
{
    // Output returns only after the command has ended, so the dump is complete when it is opened
    // below.
    Output(display, "xwd -silent -root -out '" + path + "'");
    std::ifstream f(path, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The last header field read below starts at 76 and ends at byte 80, within the length checked
    // here.
    if (s.size() < 100) return false;
    uint32_t headerSize = Be32(s, 0), width = Be32(s, 16), height = Be32(s, 20), byteOrder = Be32(s, 28);
    uint32_t bpp = Be32(s, 44), stride = Be32(s, 48);
    uint32_t rmask = Be32(s, 56), gmask = Be32(s, 60), bmask = Be32(s, 64), ncolors = Be32(s, 76);
    if ((bpp != 24 && bpp != 32) || width == 0 || height == 0 || width > 8192 || height > 8192) return false;
    size_t step = bpp / 8;
    // Rows may be padded, so stride can be larger than width * step, but not smaller; pixel
    // addresses below are therefore built from stride.
    if (stride < width * step) return false;
    // The pixels come after the header, whose size the file itself gives, and a colour table of 12
    // bytes an entry.
    size_t data = (size_t)headerSize + (size_t)ncolors * 12;
    if (s.size() < data + (size_t)stride * height) return false;
    out->w = (int)width;
    out->h = (int)height;
    out->px.assign((size_t)width * height * 3, 0);
    // Moves the masked bits down to bit 0 and scales them to 0..255. With mask 0xF800 a field of
    // 31 gives 255 and one of 16 gives 16 * 255 / 31 = 131. A zero mask is caught first because
    // __builtin_ctz(0) is undefined.
    auto channel = [](uint32_t v, uint32_t mask) {
        if (!mask) return (uint8_t)0;
        return (uint8_t)(((v & mask) >> __builtin_ctz(mask)) * 255 / (mask >> __builtin_ctz(mask)));
    };
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            size_t at = data + (size_t)y * stride + (size_t)x * step;
            uint32_t v = 0;
            for (size_t k = 0; k < step; ++k) {
                uint32_t b = (uint8_t)s[at + k];
                // Order 0 puts the least significant byte first: bytes 01 02 03 become 0x030201,
                // and with the other order 0x010203.
                v |= byteOrder == 0 ? b << (8 * k) : b << (8 * (step - 1 - k));
            }
            uint8_t* p = &out->px[((size_t)y * width + x) * 3];
            p[0] = channel(v, rmask);
            p[1] = channel(v, gmask);
            p[2] = channel(v, bmask);
        }
    return true;
}

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    bool viewable = false;
};

Geometry WindowGeometry(const std::string& display, const std::string& id)
{
    Geometry g;
    std::string info = Output(display, "xwininfo -id " + id);
    // Takes the integer after the first occurrence of the key, atoi skipping the blanks, or -1 if
    // the key is absent. When xwininfo prints nothing, all four numbers are -1 and viewable is
    // false, which Agreement scores as 0.
    auto number = [&](const char* key) {
        size_t at = info.find(key);
        return at == std::string::npos ? -1 : atoi(info.c_str() + at + strlen(key));
    };
    g.x = number("Absolute upper-left X:");
    g.y = number("Absolute upper-left Y:");
    g.w = number("Width:");
    g.h = number("Height:");
    g.viewable = info.find("Map State: IsViewable") != std::string::npos;
    return g;
}

bool Iconic(const std::string& display, const std::string& id)
{
    // Asks for both signs of a minimised window: the older WM_STATE property and the hidden state
    // of _NET_WM_STATE.
    std::string state = Output(display, "xprop -id " + id + " WM_STATE _NET_WM_STATE");
    return state.find("Iconic") != std::string::npos || state.find("_NET_WM_STATE_HIDDEN") != std::string::npos;
}

std::string Title(const std::string& display, const std::string& id)
{
    // The tool ends the name with a newline, which has to go before the caller compares titles for
    // equality.
    std::string t = Output(display, "xdotool getwindowname " + id);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    return t;
}

// The part of the screen the window covers, sampled down to the frame's size,
// against the frame: the share of pixels within the tolerance of every channel.
double Agreement(const Rgb& screen, const Geometry& g, const Rgb& frame, int tolerance)
{
    if (g.w <= 0 || g.h <= 0 || frame.w <= 0 || frame.h <= 0) return 0;
    long same = 0, total = 0;
    for (int y = 0; y < frame.h; y += 2)
        for (int x = 0; x < frame.w; x += 2) {
            // Maps the centre of a frame pixel, not its left edge, to the screen. For x = 100 in a
            // 640-wide frame shown 1024 wide: 201 * 1024 / 1280 = 160, added to g.x. The 64-bit
            // product keeps large sizes from overflowing.
            int sx = g.x + (int)(((int64_t)x * 2 + 1) * g.w / (2 * frame.w));
            int sy = g.y + (int)(((int64_t)y * 2 + 1) * g.h / (2 * frame.h));
            ++total;
            // Points off the screen have already been counted in total, so a window that hangs
            // over the edge lowers the share.
            if (sx < 0 || sy < 0 || sx >= screen.w || sy >= screen.h) continue;
            const uint8_t* a = screen.At(sx, sy);
            const uint8_t* b = frame.At(x, y);
            bool near = true;
            for (int c = 0; c < 3; ++c)
                if (abs((int)a[c] - (int)b[c]) > tolerance) near = false;
            if (near) ++same;
        }
    return total ? (double)same / (double)total : 0;
}

// Share of the window's pixels that differ between two grabs.
double Changed(const Rgb& a, const Rgb& b, const Geometry& g)
{
    long changed = 0, total = 0;
    // Looks at every second pixel of every second row and stops at the edge of the smaller grab.
    // g.x and g.y must not be negative, as At checks nothing.
    for (int y = g.y; y < g.y + g.h && y < a.h && y < b.h; y += 2)
        for (int x = g.x; x < g.x + g.w && x < a.w && x < b.w; x += 2) {
            ++total;
            if (memcmp(a.At(x, y), b.At(x, y), 3) != 0) ++changed;
        }
    return total ? (double)changed / (double)total : 0;
}

int DistinctColours(const Rgb& img)
{
    std::vector<bool> seen(1 << 15, false);
    int n = 0;
    for (size_t i = 0; i + 2 < img.px.size(); i += 3) {
        // Keeps the top five bits of each channel, making a 15-bit key that fits the 32768 flags.
        // (255, 8, 7) gives 31 << 10 | 1 << 5 | 0 = 31776, and shades that differ only in their
        // low three bits count as one colour.
        int key = (img.px[i] >> 3) << 10 | (img.px[i + 1] >> 3) << 5 | (img.px[i + 2] >> 3);
        if (!seen[(size_t)key]) {
            seen[(size_t)key] = true;
            ++n;
        }
    }
    return n;
}

class Desktop : public ::testing::Test {
protected:
    std::string dir, display;
    // -1 means not started; TearDown passes both to Stop whatever point SetUp reached.
    pid_t xserver = -1, wm = -1;

    void SetUp() override
    {
        std::string xvfb = FindTool("Xvfb");
        // A machine without Xvfb skips the test, but once Xvfb is there a missing helper tool is a
        // failure.
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";
        for (const char* tool : {"openbox", "xdotool", "xprop", "xwininfo", "xwd"})
            ASSERT_FALSE(FindTool(tool).empty()) << tool << " is missing; scripts/deps.sh installs it";
        char tmpl[] = "/tmp/rovdesktopXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The server picks a free display number itself and writes it to the pipe.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xserver = Spawn(
            {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
            {}, dir + "/xvfb.log", {}, fds[1]);
        // With the parent's copy of the write end closed, a server that dies makes read return 0
        // and ends the loop below early.
        close(fds[1]);
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        // The number may arrive in pieces, so reading goes on until its newline, for up to 100
        // polls of 100 ms. "99\n" becomes display ":99".
        for (int t = 0; t < 100 && number.find('\n') == std::string::npos; ++t) {
            if (poll(&pfd, 1, 100) > 0) {
                char c[16];
                ssize_t n = read(fds[0], c, sizeof c);
                if (n <= 0) break;
                number.append(c, (size_t)n);
            }
        }
        close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
        display = ":" + number.substr(0, number.find('\n'));
        wm = Spawn({FindTool("openbox")}, {"DISPLAY=" + display}, dir + "/openbox.log");
        bool managed = false;
        // A window manager publishes this root property once it is in charge. Windows opened
        // earlier might not be managed, so nothing else starts until it appears.
        for (int t = 0; t < 100 && !managed; ++t) {
            managed = Output(display, "xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
            if (!managed) SleepMs(100);
        }
        ASSERT_TRUE(managed) << "openbox did not take the screen";
        datakit::DemoOptions options;
        options.openingAnimation = false;   // the map, not the animation, is on screen when it is sampled
        ASSERT_TRUE(datakit::WriteDemo(dir + "/game", options));
    }

    void TearDown() override
    {
        // The window manager goes before the server it is connected to, and the directory last,
        // since both processes log into it.
        Stop(wm);
        Stop(xserver);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // The first visible window with exactly this title, or "".
    std::string VisibleWindow(const char* title, int ms)
    {
        for (int t = 0; t < ms; t += 100) {
            // The title is placed in an anchored regular expression, so characters special to one
            // would not be taken literally. Matches come one id a line, and the first is used.
            std::string ids = Output(display, std::string("xdotool search --onlyvisible --name '^") + title + "$'");
            if (!ids.empty()) return ids.substr(0, ids.find('\n'));
            SleepMs(100);
        }
        return {};
    }
};

TEST_F(Desktop, StartGameKeepsTheGameOnScreenWithTheMapAndTheFocus)
{
    struct Case {
        const char* name;
        const char* window;   // ROVGAME_WINDOW
    };
    for (Case c : {Case{"desktop full screen", "0"}, Case{"window", "1"}}) {
        SCOPED_TRACE(c.name);
        // Each case has its own capture directory; otherwise frame-30.png from the first run would
        // satisfy the wait in the second.
        std::string cap = dir + "/cap-" + c.window;
        std::filesystem::create_directories(cap);
        std::filesystem::create_directories(dir + "/xdg");
        std::string log = dir + "/game-" + c.window + ".log";
        // Under the leak checker: what the desktop's message bus library keeps
        // for the process's life is not the game's.
        std::ofstream(dir + "/lsan.supp") << "leak:libdbus-1.so\n";
        // The names without a value are removed from the child's environment, so settings in the
        // tester's shell cannot change this run. The game starts in the demo directory, where its
        // report is looked for at the end.
        pid_t game =
            Spawn({ROVGAME_EXE},
                  {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + dir + "/xdg", "SDL_AUDIODRIVER=dummy",
                   std::string("ROVGAME_WINDOW=") + c.window, "ROVGAME_CAPTURE=" + cap + ":30", "ROVGAME_SEED=7",
                   "ROVGAME_HEADLESS", "ROVGAME_FRAMES", "ROVGAME_LAUNCHER", "ROVGAME_INPUT", "ROVGAME_FIXED_CLOCK",
                   "SDL_VIDEODRIVER", "LSAN_OPTIONS=suppressions=" + dir + "/lsan.supp"},
                  log, dir + "/game");
        std::string launcher = VisibleWindow("Veyrath", 20000);
        ASSERT_FALSE(launcher.empty()) << "no launcher window";
        // A real click on "Start Game" (dialog units 7, 84, 154 x 14, two pixels a unit).
        Output(display, "xdotool mousemove --window " + launcher + " 168 182");
        // The point is the button's middle: (7 + 154 / 2) * 2 = 168 and (84 + 14 / 2) * 2 = 182.
        // The pause lets the pointer's move be handled before the click.
        SleepMs(200);
        Output(display, "xdotool click 1");

        // The launcher's window becomes the game's.
        std::string id;
        // Watches the title of the launcher's own window id, so a game that opened a second window
        // instead would fail here.
        for (int t = 0; t < 20000 && id.empty(); t += 100) {
            if (Title(display, launcher) == "ROVGAME") id = launcher;
            else SleepMs(100);
        }
        ASSERT_FALSE(id.empty()) << "the game did not start";
        std::string frame = cap + "/frame-30.png";
        for (int t = 0; t < 20000 && !std::filesystem::exists(frame); t += 50) SleepMs(50);
        // The file can exist before its last byte is written, so it is given a moment before being
        // read.
        SleepMs(300);
        Geometry g = WindowGeometry(display, id);
        EXPECT_TRUE(g.viewable) << "the game's window is not viewable";
        EXPECT_FALSE(Iconic(display, id)) << "the game's window was iconified";
        // Full screen must match the 1024x768 screen that SetUp gave Xvfb.
        if (c.window[0] == '0') {
            EXPECT_EQ(g.w, 1024);
            EXPECT_EQ(g.h, 768);
        } else {
            EXPECT_EQ(g.w, 640);
            EXPECT_EQ(g.h, 480);
        }

        // What the screen shows is the frame the game drew, and that frame is a map.
        Rgb drawn, before, after;
        ASSERT_TRUE(ReadPng(frame, &drawn)) << "no frame 30 captured";
        EXPECT_GT(DistinctColours(drawn), 24) << "frame 30 is no map";
        ASSERT_TRUE(GrabScreen(display, dir + "/screen.xwd", &before));
        EXPECT_GT(Agreement(before, g, drawn, 40), 0.85) << "the screen does not show the game's frame";

        // The keyboard reaches the game: F8 shows the pause panel over the
        // map, F8 again takes it away.
        Output(display, "xdotool key F8");
        SleepMs(500);
        ASSERT_TRUE(GrabScreen(display, dir + "/screen2.xwd", &after));
        Geometry panel = g;
        // The panel's rectangle is given in 640x480 coordinates and scaled to the window. At
        // 1024x768 with the window at 0, 0 it becomes x 318, y 366, 387 wide and 35 high.
        panel.x = g.x + 199 * g.w / 640;
        panel.y = g.y + 229 * g.h / 480;
        panel.w = 242 * g.w / 640;
        panel.h = 22 * g.h / 480;
        EXPECT_GT(Changed(before, after, panel), 0.5) << "F8 did not reach the game";
        Output(display, "xdotool key F8");
        SleepMs(500);
        ASSERT_TRUE(GrabScreen(display, dir + "/screen3.xwd", &after));
        // Compared with the grab from before the first F8, not with the paused one, so a low share
        // means the panel is gone. The 0.2 leaves room for other changes on the map.
        EXPECT_LT(Changed(before, after, panel), 0.2) << "the second F8 did not end the pause";
        EXPECT_TRUE(WindowGeometry(display, id).viewable);
        EXPECT_FALSE(Iconic(display, id));

        // Closed by the window manager (Alt+F4): the ordinary end.
        Output(display, "xdotool key alt+F4");
        int code = WaitExit(game, 20000);
        // A game that did not end in time is killed here, so the next case does not share the
        // display with it. The code stays -1 and fails the check below.
        if (code == -1) Stop(game);
        std::ifstream logIn(log);
        std::string output((std::istreambuf_iterator<char>(logIn)), std::istreambuf_iterator<char>());
        EXPECT_EQ(code, 0) << "the game did not end well when its window was closed:\n" << output.substr(0, 4000);
        std::ifstream in(dir + "/game/_memDbg.txt");
        std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An empty or absent report would also contain no "Leak::", so the text has to be there
        // before its absence means anything.
        EXPECT_FALSE(report.empty());
        EXPECT_EQ(report.find("Leak::"), std::string::npos) << report;
    }
}

}   // namespace
