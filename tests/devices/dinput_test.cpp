/*
 * Drives cDINPUT and the joystick functions with fed input and injected faults, so no real device
 * is needed. The fixture resets the input state, the faults and the recorded message boxes before
 * each of its tests, then makes a new object. The usual path is Init, a feed that changes the
 * device, a read on the object, and a check of what the read gave. That order matters, because a
 * feed shows up in the object only after the next read.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "shell/DInput.h"

namespace {

// Shared by the whole test program, so SetUp empties it before each test.
std::vector<std::string> Boxes;

// Takes the place of the real message box: it keeps "caption|text" and answers IDOK, so the caller
// goes on without a user.
int RecordBox(const char* text, const char* caption, UINT)
{
    Boxes.push_back(std::string(caption) + "|" + text);
    return IDOK;
}

class DInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ROVGAME_HEADLESS", "1", 1);
        ReloadHeadlessSettings();
        // Input state and faults live outside the cDINPUT object; a new object alone would still
        // see the keys and faults of the test before.
        InputResetState();
        ClearInputFaults();
        Boxes.clear();
        SetMessageBoxHook(RecordBox);
        in = new cDINPUT;
    }
    void TearDown() override
    {
        // Goes before the delete, because the joystick was opened from in->DirectInput, which the
        // destructor releases.
        ReleaseForceFeedback();
        delete in;   // the destructor releases
        InputResetState();
        ClearInputFaults();
        SetMessageBoxHook(nullptr);
    }
    cDINPUT* in = nullptr;
};

// SDL scancodes are USB usage numbers; spot checks of the one table.
TEST(KeyTable, SpotChecksAndRoundTrips)
{
    const std::pair<int, int> sdlToDik[] = {
        {4, 0x1E},     // A
        {29, 0x2C},    // Z
        {39, 0x0B},    // 0
        {40, 0x1C},    // Return
        {41, 0x01},    // Esc
        {42, 0x0E},    // Backspace
        {44, 0x39},    // Space
        {58, 0x3B},    // F1
        {65, 0x42},    // F8
        {74, 0xC7},    // Home
        {75, 0xC9},    // Page Up
        {77, 0xCF},    // End
        {78, 0xD1},    // Page Down
        {79, 0xCD},    // Right
        {80, 0xCB},    // Left
        {81, 0xD0},    // Down
        {82, 0xC8},    // Up
        {86, 0x4A},    // numpad -
        {87, 0x4E},    // numpad +
        {88, 0x9C},    // numpad Enter
        {96, 0x48},    // numpad 8
        {98, 0x52},    // numpad 0
        {224, 0x1D},   // left Ctrl
        {228, 0x9D},   // right Ctrl
        {230, 0xB8},   // right Alt
    };
    for (auto [sdl, dik] : sdlToDik) {
        EXPECT_EQ(DikFromSdlScancode(sdl), dik) << sdl;
        EXPECT_EQ(SdlScancodeFromDik(dik), sdl) << dik;
    }
    EXPECT_EQ(DikFromSdlScancode(0), 0);
    EXPECT_EQ(SdlScancodeFromDik(0x54), 0);   // no key there
    int named = 0;
    // Every code that has a scancode must survive both round trips, by number and by name. Codes
    // without a key answer 0 and are skipped.
    for (int dik = 1; dik < 256; ++dik) {
        int sdl = SdlScancodeFromDik(dik);
        if (!sdl) continue;
        ++named;
        EXPECT_EQ(DikFromSdlScancode(sdl), dik);
        EXPECT_EQ(DikFromName(DikName(dik)), dik) << DikName(dik);
    }
    // Without this count a table that answers 0 for everything would pass the loop unchecked.
    EXPECT_GT(named, 100);
    EXPECT_EQ(DikFromName("numpad8"), 0x48);
    EXPECT_EQ(DikFromName("Escape"), 0x01);
    // An unknown name gives -1, while the number lookups answer 0 for no key.
    EXPECT_EQ(DikFromName("NoSuchKey"), -1);
}

TEST_F(DInputTest, InitReturnsZeroAndFailuresRelease)
{
    EXPECT_EQ(in->Init(nullptr, nullptr), 0);
    EXPECT_NE(in->DirectInput, nullptr);
    EXPECT_NE(in->Keyboard, nullptr);
    EXPECT_NE(in->Mouse, nullptr);
    in->Release();
    EXPECT_EQ(in->DirectInput, nullptr);
    in->Release();   // twice is harmless

    // A fault in any one of these steps must leave all three pointers null, also those of objects
    // already made. The same object is initialised again on each pass, so a failed Init must not
    // spoil the next one.
    const InputStep steps[] = {InputStep::CreateKeyboard, InputStep::KeyboardSetup, InputStep::KeyboardAcquire,
                               InputStep::CreateMouse,    InputStep::MouseSetup,    InputStep::MouseAcquire};
    for (InputStep s : steps) {
        InjectInputFault(s, DIERR_GENERIC);
        EXPECT_EQ(in->Init(nullptr, nullptr), 1);
        EXPECT_EQ(in->DirectInput, nullptr);
        EXPECT_EQ(in->Keyboard, nullptr);
        EXPECT_EQ(in->Mouse, nullptr);
        ClearInputFaults();
    }
    // The six failures above are silent; only a failure of Create shows a box.
    EXPECT_TRUE(Boxes.empty());
    InjectInputFault(InputStep::Create, DIERR_GENERIC);
    EXPECT_EQ(in->Init(nullptr, nullptr), 1);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "cDINPUT|Direct Input Failure!");
}

TEST_F(DInputTest, KeyboardAnswers0x80AndPressKeyLastsOneRead)
{
    ASSERT_EQ(in->Init(nullptr, nullptr), 0);
    InputFeedKey(DIK_RETURN, true);
    // KeyDown answers from the copy made by the last ReadKeyboard, not from the device.
    EXPECT_EQ(in->KeyDown(DIK_RETURN), 0);   // not read yet
    in->ReadKeyboard();
    EXPECT_EQ(in->KeyDown(DIK_RETURN), 0x80);
    EXPECT_EQ(in->FirstKeyDown(), DIK_RETURN);
    // Goes into the copy without a read. FirstKeyDown still gives Return, whose code 28 is lower
    // than 57.
    in->PressKey(57);
    EXPECT_EQ(in->KeyDown(57), 0x80);
    EXPECT_EQ(in->FirstKeyDown(), DIK_RETURN);
    // The read overwrites the copy with the device's keys, and 57 was never down there.
    in->ReadKeyboard();
    EXPECT_EQ(in->KeyDown(57), 0);
    // Codes outside 0..255 answer 0.
    EXPECT_EQ(in->KeyDown(-1), 0);
    EXPECT_EQ(in->KeyDown(256), 0);
    InputFeedKey(DIK_RETURN, false);
    in->ReadKeyboard();
    EXPECT_EQ(in->FirstKeyDown(), 0);
}

TEST_F(DInputTest, MouseOriginSpeedAndEdges)
{
    InputFeedMouseMotion(5000, -300);   // the device starts anywhere
    ASSERT_EQ(in->Init(nullptr, nullptr), 0);
    in->SetMouseSpeed(2.0);
    // The speed is kept in tenths: 2.0 becomes 20.
    EXPECT_EQ(in->MouseSpeed, 20);
    in->SetMousePos(320, 240);
    int x = -1, y = -1;
    EXPECT_EQ(in->ReadMouse(&x, &y), 0);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);

    // 10 units at speed 2.0 are 20 pixels: 320 + 20 = 340.
    InputFeedMouseMotion(10, 0);
    in->ReadMouse(&x, &y);
    EXPECT_EQ(x, 340);

    // Far left: held at 0, and the origin follows, so moving back counts at once.
    InputFeedMouseMotion(-5000, 0);
    in->ReadMouse(&x, &y);
    EXPECT_EQ(x, 0);
    // At 340 the pointer stood 170 units from the origin, so -5000 went 4830 units past the edge.
    // Had the origin stayed, these 5 units would still read 0; as it followed, they give 5 * 2 =
    // 10.
    InputFeedMouseMotion(5, 0);
    in->ReadMouse(&x, &y);
    EXPECT_EQ(x, 10);

    // Far right: 639, origin 319 units behind; the next read gives 638.
    InputFeedMouseMotion(100000, 0);
    in->ReadMouse(&x, &y);
    EXPECT_EQ(x, 639);
    MouseRecord rec;
    ASSERT_EQ(InputGetMouseState(in->Mouse, &rec), DI_OK);
    // 639 / 2 rounds down to 319, and 319 * 2 is 638, so a read without new motion lands one pixel
    // inside the edge.
    EXPECT_EQ(in->MouseOrigin[0], rec.x - 319);
    in->ReadMouse(&x, &y);
    EXPECT_EQ(x, 638);

    // Bottom edge, the same rules.
    InputFeedMouseMotion(0, 100000);
    in->ReadMouse(&x, &y);
    EXPECT_EQ(y, 479);
    in->ReadMouse(&x, &y);
    EXPECT_EQ(y, 478);

    // A position set from outside has a tighter limit on x than motion has: 700 comes back as 620,
    // not 639.
    in->SetMousePos(700, -5);
    in->ReadMouse(&x, &y);
    EXPECT_EQ(x, 620);
    EXPECT_EQ(y, 0);

    // The result is a bit set: 1 for button 0, 2 for button 1, 3 for both.
    InputFeedMouseButton(0, true);
    EXPECT_EQ(in->ReadMouse(&x, &y), 1);
    InputFeedMouseButton(1, true);
    EXPECT_EQ(in->ReadMouse(&x, &y), 3);
    InputFeedMouseButton(0, false);
    EXPECT_EQ(in->ReadMouse(&x, &y), 2);

    // A failing read sees a zeroed record: no buttons.
    InjectInputFault(InputStep::MouseRead, DIERR_INPUTLOST);
    // Button 1 is still held here, so a working read would have answered 2.
    EXPECT_EQ(in->ReadMouse(&x, &y), 0);

    in->SetMouseSpeed(0.01);   // held at 0.1: the reads divide by it
    EXPECT_EQ(in->MouseSpeed, 1);
}

TEST_F(DInputTest, NoJoystickAttached)
{
    ASSERT_EQ(in->Init(nullptr, nullptr), 0);
    EXPECT_EQ(InitForceFeedback(nullptr, nullptr), 0);
    EXPECT_EQ(InitForceFeedback(nullptr, in->DirectInput), 0);
    EXPECT_EQ(JoyDevice, nullptr);
    // A marker value: with no joystick the poll reports 1 and must leave the state alone.
    JoystickState.x = 777;
    EXPECT_EQ(PollForceFeedback(), 1);
    EXPECT_EQ(JoystickState.x, 777);
    EXPECT_EQ(AcquireForceFeedback(), 0);
}

TEST_F(DInputTest, JoystickPollsScaledStateAndReacquiresWhenLost)
{
    ASSERT_EQ(in->Init(nullptr, nullptr), 0);
    InputFeedJoystickPresent(true);
    ASSERT_EQ(InitForceFeedback(nullptr, in->DirectInput), 1);
    EXPECT_NE(JoyDevice, nullptr);
    EXPECT_NE(JoyEffect, nullptr);
    InputFeedJoystickAxis(0, -1000);
    InputFeedJoystickAxis(1, 400);
    InputFeedJoystickButton(3, true);
    EXPECT_EQ(PollForceFeedback(), 1);
    EXPECT_EQ(JoystickState.x, -1000);
    EXPECT_EQ(JoystickState.y, 400);
    EXPECT_EQ(JoystickState.buttons[3], 0x80);
    EXPECT_EQ(JoystickState.buttons[2], 0);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&JoystickState);
    // The byte offset is part of the contract, so a change to the record's fields must keep it.
    EXPECT_EQ(raw[48 + 3], 0x80);   // buttons at offset 48

    // Lost: the poll re-acquires and keeps the previous values until the next poll.
    InputFeedJoystickAxis(0, 1000);
    InputFeedJoystickLost();
    EXPECT_EQ(PollForceFeedback(), 1);
    EXPECT_EQ(JoystickState.x, -1000);
    EXPECT_EQ(PollForceFeedback(), 1);
    EXPECT_EQ(JoystickState.x, 1000);

    // Pulled out: the re-acquire fails, the poll reports 0.
    InputFeedJoystickPresent(false);
    // 0 means an open joystick that cannot be read. After the release below there is none, and the
    // poll answers 1 again.
    EXPECT_EQ(PollForceFeedback(), 0);
    ReleaseForceFeedback();
    EXPECT_EQ(JoyDevice, nullptr);
    EXPECT_EQ(JoyInput, nullptr);
    EXPECT_EQ(PollForceFeedback(), 1);
}

TEST_F(DInputTest, JoystickOpenFailures)
{
    ASSERT_EQ(in->Init(nullptr, nullptr), 0);
    InputFeedJoystickPresent(true);
    const InputStep steps[] = {InputStep::EnumJoysticks, InputStep::CreateJoystick, InputStep::QueryJoystick2,
                               InputStep::JoystickSetup, InputStep::JoystickRange};
    for (InputStep s : steps) {
        InjectInputFault(s, DIERR_GENERIC);
        EXPECT_EQ(InitForceFeedback(nullptr, in->DirectInput), 0);
        // Drops whatever the failed open had made before the next step is tried.
        ReleaseForceFeedback();
        ClearInputFaults();
    }
    // Succeeds only if none of the failed opens left something behind that blocks a new one.
    EXPECT_EQ(InitForceFeedback(nullptr, in->DirectInput), 1);
}

}   // namespace
