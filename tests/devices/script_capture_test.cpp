/*
 * Tests input scripts and frame capture. A script is loaded from text or from the file named in
 * ROVGAME_INPUT, and FeedInputScript then plays the events due by a given frame into the key state
 * and the devices. The capture test paints known pixels on the back surface, calls
 * CaptureAfterFrame for a row of frames and reads the PNG files back. Both settings come from
 * environment variables, so each change of a variable is followed by its Reload call.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include "../capture_png.h"
#include "platform/display.h"
#include "platform/input.h"
#include "shell/DDraw.h"

namespace {

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A script named in the environment of whoever runs the tests would otherwise add its own
        // events.
        unsetenv("ROVGAME_INPUT");
        ReloadInputScriptSettings();
        InputResetState();
    }
    void TearDown() override
    {
        ClearInputScript();
        InputResetState();
    }
};

TEST_F(ScriptTest, ParserTable)
{
    struct Case {
        const char* text;
        int ok;
        size_t events;
        const char* error;   // text the message must hold
    };
    // A tap or click counts as two events, the press and the release, so the mouse script has 1 +
    // 2 + 1 = 4. Keys may be names in any case, hex or decimal numbers. The range errors sit just
    // past the limits: 256, 1001 and 32.
    const Case cases[] = {
        {"", 1, 0, ""},
        {"# only a comment\n\n   \n", 1, 0, ""},
        {"5 key down Return\n", 1, 1, ""},
        {"5 KEY DOWN return   # case does not matter\n", 1, 1, ""},
        {"5 key tap 0x39\r\n", 1, 2, ""},
        {"7 key up 203\n", 1, 1, ""},
        {"1 text hello world\n", 1, 1, ""},
        {"1 mouse move -20 15\n2 mouse click left\n3 mouse down right\n", 1, 4, ""},
        {"0 joy attach\n1 joy axis x -1000\n2 joy button 9 down\n3 joy lost\n4 joy detach\n", 1, 5, ""},
        {"x key down A\n", 0, 0, "line 1: a frame number was expected"},
        {"-3 key down A\n", 0, 0, "line 1: a frame number"},
        {"4\n", 0, 0, "line 1: a command"},
        {"1 key down A\n2 key press A\n", 0, 0, "line 2: key wants down, up or tap"},
        {"1 key down Shiftt\n", 0, 0, "line 1: unknown key \"Shiftt\""},
        {"1 key down 256\n", 0, 0, "unknown key \"256\""},
        {"1 key down\n", 0, 0, "too few words"},
        {"1 key down A B\n", 0, 0, "too many words"},
        {"1 text\n", 0, 0, "text wants the text"},
        {"1 mouse move 3\n", 0, 0, "usage: FRAME mouse move DX DY"},
        {"1 mouse move 3 y\n", 0, 0, "two whole numbers"},
        {"1 mouse down middle\n", 0, 0, "left or right"},
        {"1 joy axis z 3\n", 0, 0, "x or y"},
        {"1 joy axis x 1001\n", 0, 0, "-1000..1000"},
        {"1 joy button 32 down\n", 0, 0, "0..31"},
        {"1 joy button 2 pressed\n", 0, 0, "down or up"},
        {"1 joy wiggle\n", 0, 0, "joy wants"},
        {"1 jump\n", 0, 0, "unknown command \"jump\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char error[256];
        EXPECT_EQ(LoadInputScriptText(c.text, error, sizeof error), c.ok);
        // A bad line refuses the whole script: "1 key down A" is good, yet with a bad second line
        // the count is 0.
        EXPECT_EQ(InputScriptEventCount(), c.events);
        EXPECT_NE(std::string(error).find(c.error), std::string::npos) << error;
        InputResetState();
    }
}

TEST_F(ScriptTest, PlaysByFrameInFileOrder)
{
    // The first line belongs to frame 3, so events must play by frame number and not by their
    // place in the text. The two moves of frame 2 add up: 5 + 1 = 6 and -2 + 1 = -1.
    const char* text =
        "3 key up Space\n"
        "1 key down Space\n"
        "1 key tap A\n"
        "2 mouse move 5 -2\n"
        "2 mouse move 1 1\n"
        "4 mouse click right\n"
        "6 joy axis y 700\n"
        "6 joy button 2 down\n";
    char error[128];
    ASSERT_EQ(LoadInputScriptText(text, error, sizeof error), 1) << error;
    // Fetched once and read after each feed, so this must point at the live state and not at a
    // copy.
    const uint8_t* keys = InputKeyState();
    FeedInputScript(0);
    EXPECT_EQ(keys[DIK_SPACE], 0);
    FeedInputScript(1);
    EXPECT_EQ(keys[DIK_SPACE], 0x80);
    EXPECT_EQ(keys[DIK_A], 0x80);
    FeedInputScript(2);
    EXPECT_EQ(keys[DIK_A], 0);   // the tap's release
    FeedInputScript(3);
    EXPECT_EQ(keys[DIK_SPACE], 0);

    // The mouse and stick through their devices.
    InputSystem* sys = InputCreate(nullptr, nullptr);
    InputDevice* mouse = InputCreateDevice(sys, InputDeviceKind::Mouse, nullptr);
    ASSERT_EQ(InputAcquire(mouse), DI_OK);
    MouseRecord rec;
    ASSERT_EQ(InputGetMouseState(mouse, &rec), DI_OK);
    EXPECT_EQ(rec.x, 6);
    EXPECT_EQ(rec.y, -1);
    FeedInputScript(4);
    InputGetMouseState(mouse, &rec);
    EXPECT_EQ(rec.buttons[1], 0x80);
    // Frames skipped by the caller are caught up.
    FeedInputScript(9);
    InputGetMouseState(mouse, &rec);
    EXPECT_EQ(rec.buttons[1], 0);
    ASSERT_EQ(InputJoystickCount(), 1);   // a script with joy lines has the stick plugged in
    InputDevice* joy = InputCreateJoystick(sys, 0, nullptr);
    ASSERT_NE(joy, nullptr);
    // With this range the script's 700 reads back as 700.
    InputSetAxisRange(joy, 4, -1000, 1000);
    ASSERT_EQ(InputAcquire(joy), DI_OK);
    JoystickStateRecord js;
    ASSERT_EQ(InputGetJoystickState(joy, &js), DI_OK);
    EXPECT_EQ(js.y, 700);
    EXPECT_EQ(js.buttons[2], 0x80);
    // The devices go before the system they were created from.
    InputReleaseDevice(joy);
    InputReleaseDevice(mouse);
    InputRelease(sys);
}

TEST_F(ScriptTest, AttachFirstMeansUnplugged)
{
    char error[64];
    // A script that begins with an attach has the stick out until that frame, unlike the script
    // above, whose joy lines have no attach.
    ASSERT_EQ(LoadInputScriptText("10 joy attach\n", error, sizeof error), 1);
    EXPECT_EQ(InputJoystickCount(), 0);
    FeedInputScript(10);
    EXPECT_EQ(InputJoystickCount(), 1);
}

TEST_F(ScriptTest, FileFromTheEnvironment)
{
    // mkdtemp writes the real name over the X's, so this must be an array and not a pointer to a
    // literal.
    char dir[] = "/tmp/rovscriptXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string good = std::string(dir) + "/good.txt", bad = std::string(dir) + "/bad.txt";
    FILE* f = fopen(good.c_str(), "w");
    fputs("2 key down Esc\n", f);
    fclose(f);
    f = fopen(bad.c_str(), "w");
    // The first line is good on purpose: the checks below show that it is dropped along with the
    // bad one.
    fputs("2 key down Esc\n3 key sideways Esc\n", f);
    fclose(f);

    setenv("ROVGAME_INPUT", good.c_str(), 1);
    ReloadInputScriptSettings();
    EXPECT_EQ(InputScriptEventCount(), 1u);
    FeedInputScript(2);
    EXPECT_EQ(InputKeyState()[DIK_ESCAPE], 0x80);

    // Esc is still down from the good script and would make the last key check fail.
    InputResetState();
    setenv("ROVGAME_INPUT", bad.c_str(), 1);
    // A load through the environment has no error buffer to fill, so the message is looked for on
    // stderr.
    testing::internal::CaptureStderr();
    ReloadInputScriptSettings();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("line 2: key wants down, up or tap"), std::string::npos) << err;
    EXPECT_NE(err.find("the script is not used"), std::string::npos);
    EXPECT_EQ(InputScriptEventCount(), 0u);
    // Frame 5 lies past both lines, so a script kept in part would have pressed Esc by now.
    FeedInputScript(5);
    EXPECT_EQ(InputKeyState()[DIK_ESCAPE], 0);

    char error[128];
    EXPECT_EQ(LoadInputScriptFile((std::string(dir) + "/missing").c_str(), error, sizeof error), 0);
    EXPECT_NE(std::string(error).find("cannot open"), std::string::npos);
    unsetenv("ROVGAME_INPUT");
    ReloadInputScriptSettings();
    remove(good.c_str());
    remove(bad.c_str());
    // rmdir takes only an empty folder, so both files are removed first.
    rmdir(dir);
}

// ---- Frame capture ----------------------------------------------------------------

using testpng::Png;
using testpng::ReadPng;

// Stands outside the ScriptTest fixture, so it puts the variable and BackSurface back itself at
// the end.
TEST(Capture, WritesListedFramesAsPng)
{
    char dir[] = "/tmp/rovcaptureXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string sub = std::string(dir) + "/shots";   // made when missing
    // The setting is a folder, a colon and frame numbers split by commas. They are out of order
    // here, so the capture may not count on a sorted list.
    setenv("ROVGAME_CAPTURE", (sub + ":5,3").c_str(), 1);
    ReloadCaptureSettings();

    // Set before the surface is created, because the pixel words below are 5-6-5 values.
    SetDisplayPixelLayout(565);
    Surface* saved = BackSurface;
    BackSurface = Surface::Create(640, 480);
    ASSERT_NE(BackSurface, nullptr);
    BackSurface->Pixels()[0] = 0xF800;                 // red
    BackSurface->Pixels()[1] = 0x07E0;                 // green
    // Index 307199. This holds only while a row is exactly 640 pixels long, with no padding.
    BackSurface->Pixels()[640 * 479 + 639] = 0x001F;   // blue, last pixel
    for (unsigned long n = 1; n <= 6; ++n) CaptureAfterFrame(n);

    struct stat st;
    // Frame 4 lies between the two listed frames and must leave no file.
    EXPECT_NE(stat((sub + "/frame-4.png").c_str(), &st), 0);
    Png png;
    ASSERT_TRUE(ReadPng(sub + "/frame-3.png", &png));
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 480);
    EXPECT_EQ(png.rgb[0], 255);
    EXPECT_EQ(png.rgb[1], 0);
    // Three bytes a pixel, so index 4 is the green of the second pixel.
    EXPECT_EQ(png.rgb[4], 255);
    // The last pixel starts 3 bytes before the end; its blue is at + 2.
    const size_t last = png.rgb.size() - 3;
    EXPECT_EQ(png.rgb[last + 2], 255);
    EXPECT_EQ(png.rgb[last], 0);
    EXPECT_TRUE(ReadPng(sub + "/frame-5.png", &png));

    // A 5-5-5 surface reads back with the same colours.
    Surface* s555 = Surface::Create(3, 2, FormatOfLayout(555));
    s555->Pixels()[0] = 0x7C00;
    s555->Pixels()[1] = 0x0010;
    ASSERT_EQ(WriteSurfacePng(s555, (sub + "/small.png").c_str()), 1);
    ASSERT_TRUE(ReadPng(sub + "/small.png", &png));
    EXPECT_EQ(png.width, 3);
    EXPECT_EQ(png.height, 2);
    EXPECT_EQ(png.rgb[0], 255);
    // 16 * 255 / 31 is 131.6, so 132. A plain shift by 3 would give 128 and would never bring 31
    // up to 255.
    EXPECT_EQ(png.rgb[5], 132);   // 16 of 31
    s555->Release();

    // A malformed setting captures nothing and says so.
    setenv("ROVGAME_CAPTURE", (sub + ":7,x").c_str(), 1);
    testing::internal::CaptureStderr();
    ReloadCaptureSettings();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("bad frame number"), std::string::npos) << err;
    CaptureAfterFrame(7);
    EXPECT_NE(stat((sub + "/frame-7.png").c_str(), &st), 0);

    unsetenv("ROVGAME_CAPTURE");
    ReloadCaptureSettings();
    // Released before the saved pointer goes back, since the assignment drops the test's only
    // pointer to it.
    BackSurface->Release();
    BackSurface = saved;
    // These are the three files written above; the inner folder must be empty before it can go,
    // and then the outer one.
    for (const char* n : {"frame-3.png", "frame-5.png", "small.png"}) remove((sub + "/" + n).c_str());
    rmdir(sub.c_str());
    rmdir(dir);
}

}   // namespace
