// The full-screen animation player: frames, bars, fades, palettes, pausing and
// damaged files.
#include <array>
#include <functional>
#include "datakit/ani.h"
#include "datakit/bytes.h"
#include "map/Ani.h"
#include "map/LzoPack.h"
#include "map/Overlay.h"
#include "map/PicPaint.h"
#include "scene_fixture.h"
#include "shell/main.h"
#include "shell/memory.h"

namespace {

// Plays small generated animations one AniFrameStep at a time and checks pixels and player state
// in between. AniOpen starts the player, and AniCounter tells the phase: below 1 the opening bars,
// from 1 the frame to play, then kAniClosing until a step returns 1. Files come from datakit's
// writer or are built byte by byte, and one test holds the two against each other. The player's
// state is global, so the fixture clears its flags and closes it around each test.
constexpr int kRow = (480 - 2) / 2;   // first row of a 2-row frame area

// A 16-bit file of n frames, 2 rows high; frame k paints 4 pixels of colour k at row 0.
datakit::AniLayout Tiny(int n)
{
    datakit::AniLayout desc;
    desc.height = 2;
    // Counting from 1 keeps every frame's colour apart from the black of the bars. A channel has 5
    // bits, so n must not pass 31.
    for (int k = 1; k <= n; ++k) {
        datakit::AniFrame f;
        datakit::AniSegment s;
        s.offset = 0;
        s.pixels.assign(4, Rgb555(k, k, k));
        f.segments.push_back(s);
        desc.frames.push_back(f);
    }
    return desc;
}

// The screen starts in grey 20, which neither the bars nor the short test films use, so an
// untouched pixel can be recognised. The guards are checked in TearDown, so a write outside the
// screen fails whichever test caused it.
struct AniTest : ::testing::Test {
    TempInstall install;
    GuardedScreen screen{Rgb555(20, 20, 20)};
    void SetUp() override
    {
        SceneFlags = 0;
        MainFlags = 0;
    }
    void TearDown() override
    {
        // A test may stop in the middle of playback, as the palette test does in the closing
        // phase, so the player is closed here.
        AniClose();
        FreeRoleHeads();
        SceneFlags = 0;
        MainFlags = 0;
        EXPECT_TRUE(screen.GuardsIntact());
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(datakit::WriteFile(install.root + "Video/" + name, bytes));
    }
    int BottomBar()
    {
        // Column 320 lies clear of the pixels the test frames paint, so only bars or a blank map
        // make it black. A wholly black column gives 480, where the limit also keeps the row on
        // the screen.
        int n = 0;
        while (n < 480 && screen.At(320, 479 - n) == 0) ++n;
        return n;
    }
    int TopBar()
    {
        int n = 0;
        while (n < 480 && screen.At(320, n) == 0) ++n;
        return n;
    }
};

TEST_F(AniTest, OpeningBarsPlaybackAndClosing)
{
    Write("tiny.ani", datakit::MakeAniFile(Tiny(3)));
    ASSERT_EQ(AniOpen("tiny.ani", 0), 1);
    EXPECT_TRUE(MainFlags & MAINFLAG_ANIMATION);
    // The steps from -13 to 0 are the fourteen opening ones; the film proper starts at 1.
    EXPECT_EQ(AniCounter, -13);
    // The first frame 14 times behind bars of 0, 4, ..., 52 rows.
    for (int i = 0; i < 14; ++i) {
        // Refilled so that the measured height is what this step drew and not a bar left from the
        // step before.
        screen.Fill(Rgb555(20, 20, 20));
        EXPECT_EQ(AniFrameStep(), 0);
        EXPECT_EQ(TopBar(), 4 * i) << "opening frame " << i;
        EXPECT_EQ(BottomBar(), 4 * i);
        EXPECT_EQ(screen.At(0, kRow), Rgb555(1, 1, 1));
    }
    // Then frames 1, 2, 3.
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(AniFrameStep(), 0);
        EXPECT_EQ(screen.At(0, kRow), Rgb555(k, k, k));
        EXPECT_EQ(screen.At(4, kRow), Rgb555(20, 20, 20)) << "only the segment is drawn";
    }
    // The step after the last frame switches to closing and still returns 0.
    EXPECT_EQ(AniFrameStep(), 0);
    EXPECT_EQ(AniCounter, kAniClosing);
    // Closing bars from 60 rows to 0 over 31 frames; the map goes blank.
    int steps = 0, last = 0;
    // The bars lose 2 rows a step: 60, 58, down to 0 in 31 calls. The last call returns 1 and ends
    // the loop before ++steps, so steps is 30. The 100 stops a player that never ends.
    while ((last = AniFrameStep()) == 0 && ++steps < 100) {
        if (steps == 1) {
            EXPECT_EQ(TopBar(), 480) << "the map is blank behind the first bars";
        }
    }
    EXPECT_EQ(last, 1);
    EXPECT_EQ(steps, 30);
    EXPECT_EQ(AniActive, 0);
    EXPECT_FALSE(MainFlags & MAINFLAG_ANIMATION);
    EXPECT_TRUE(SceneFlags & SCENE_BLANK);
    EXPECT_EQ(FrameInterval, 35u);
}

TEST_F(AniTest, FadeOutWithoutBars)
{
    Write("tiny.ani", datakit::MakeAniFile(Tiny(2)));
    ASSERT_EQ(AniOpen("tiny.ani", ANI_FADE_OUT | ANI_NO_BARS), 1);
    // Without bars the opening is skipped and the counter starts at the first frame.
    EXPECT_EQ(AniCounter, 1);
    screen.Fill(Rgb555(20, 20, 20));
    AniFrameStep();
    EXPECT_EQ(screen.At(0, kRow), Rgb555(1, 1, 1));
    EXPECT_EQ(screen.At(0, 0), Rgb555(20, 20, 20)) << "no bars";
    AniFrameStep();
    AniFrameStep();   // past the last frame
    ASSERT_EQ(AniCounter, kAniClosing);
    // Darkened by 0, 2, 4, ... per frame; 16 closing frames.
    std::vector<int> levels;
    int r = 0, calls = 0;
    // The screen is not refilled, so the darkening adds up: 20, 18, 14, 8, 0, and it stays at 0
    // after that. The call that returns 1 is counted here, hence 16.
    while (r == 0 && calls < 40) {
        r = AniFrameStep();
        ++calls;
        // The mask takes one 5-bit channel, enough because grey has the same value in all three.
        levels.push_back(screen.At(100, 100) & 31);
    }
    EXPECT_EQ(calls, 16);
    EXPECT_EQ(levels[0], 20);
    EXPECT_EQ(levels[1], 18);
    EXPECT_EQ(levels[2], 14);
    EXPECT_EQ(levels.back(), 0);
    EXPECT_FALSE(SceneFlags & SCENE_BLANK);
}

TEST_F(AniTest, RoleHeadPausesAndResumes)
{
    Write("tiny.ani", datakit::MakeAniFile(Tiny(3)));
    ASSERT_EQ(AniOpen("tiny.ani", ANI_NO_BARS), 1);
    AniFrameStep();
    ASSERT_EQ(AniCounter, 2);
    ASSERT_NE(NewRoleHead(0, 0, 100, 100, 100, 0), nullptr);
    // The first step with the head up saves the screen, so this mark must be drawn before it to be
    // part of the copy.
    screen.At(5, 5) = Rgb555(31, 0, 0);
    AniFrameStep();
    screen.At(5, 5) = Rgb555(0, 31, 0);   // drawn over while paused
    AniFrameStep();
    EXPECT_EQ(screen.At(5, 5), Rgb555(31, 0, 0)) << "the saved screen comes back";
    EXPECT_EQ(AniCounter, 2);
    // Removing the head does not resume at once: the next step still puts the saved screen back
    // with the counter at 2, and the one after it plays frame 2.
    FreeRoleHeads();
    AniFrameStep();   // restores once more
    EXPECT_EQ(AniCounter, 2);
    AniFrameStep();
    EXPECT_EQ(AniCounter, 3);
    EXPECT_EQ(screen.At(0, kRow), Rgb555(2, 2, 2));
}

TEST_F(AniTest, MissingFileShowsTheBox)
{
    EXPECT_EQ(AniOpen("none.ani", 0), 0);
    // The count is asserted first because the next check indexes the list.
    ASSERT_EQ(MapBoxes().size(), 1u);
    EXPECT_EQ(MapBoxes()[0].caption, "MAni Open Failure!");
    EXPECT_EQ(AniActive, 0);
    EXPECT_FALSE(MainFlags & MAINFLAG_ANIMATION);
}

// Byte by byte from the layout: an 8-bit file, two palettes, palette 1 from frame 2.
std::vector<uint8_t> HandMade8Bit()
{
    datakit::Bytes b;
    std::vector<uint8_t> frames[2];
    for (int k = 0; k < 2; ++k) {
        datakit::Bytes f;
        // The length covers itself, the offset and three indexes: 4 + 4 + 3 = 11.
        f.u32(8 + 3);      // length with the head
        // Offsets count bytes of the 16-bit screen even in an 8-bit file: 1280 is a row of 640
        // pixels, 2 is one pixel.
        f.u32(1280 + 2);   // second row, second pixel
        f.u8(5);
        f.u8(5);
        f.u8(6);
        uint32_t n = 0;
        uint8_t* p = LzoPack(f.data.data(), (uint32_t)f.size(), &n);
        // The packed data is copied before the buffer is freed, which is left to the caller of
        // LzoPack.
        frames[k].assign(p, p + n);
        MEM_FREE(p);
    }
    // The size is 12 more than the packed data, as much as the three words written in front of
    // each frame.
    uint32_t s1 = (uint32_t)frames[0].size() + 12, s2 = (uint32_t)frames[1].size() + 12;
    b.u32(0);
    b.u32(2);   // +4 N
    b.u16(8);   // +8 bpp
    b.zeros(4);
    b.u16(1);   // +14 active
    b.u16(4);   // +16 H
    b.u16(0);
    b.u16(2);   // +20 P
    b.u16(0);
    b.u32(0);    // +24
    b.u32(1);    // +28 segments of frame 1
    b.u32(s1);   // +32 size of frame 1
    EXPECT_EQ(b.size(), 36u);
    b.raw(frames[0].data(), frames[0].size());
    b.u32(0);
    b.u32(1);
    b.u32(s2);
    b.raw(frames[1].data(), frames[1].size());
    // Three zero words stand where the next frame's would be; the palettes follow them.
    b.u32(0);
    b.u32(0);
    b.u32(0);
    for (int p = 0; p < 2; ++p) {
        std::array<uint8_t, 768> pal{};
        // An index has three bytes, so index 5 starts at 15: byte 15 is red and 17 blue. Eight
        // bits come out as five, 255 as 31 and 128 as 16.
        pal[3 * 5 + (p == 0 ? 0 : 2)] = 255;   // index 5: red, then blue
        pal[3 * 6 + 1] = 128;                  // index 6: half green
        b.raw(pal.data(), pal.size());
    }
    std::vector<uint16_t> table(512, 0);
    // Entry p is the frame at which palette p starts. Entry 0 stays 0, so palette 0 holds from the
    // beginning.
    table[1] = 2;
    for (uint16_t v : table) b.u16(v);
    return b.data;
}

TEST_F(AniTest, HandMadeEightBitFileSwitchesPalette)
{
    Write("hand.ani", HandMade8Bit());
    ASSERT_EQ(AniOpen("hand.ani", ANI_NO_BARS), 1);
    // An area of 4 rows starts at 238, and the segment's offset adds one row: 239. Its three
    // pixels are columns 1 to 3.
    int row = (480 - 4) / 2 + 1;
    AniFrameStep();
    EXPECT_EQ(screen.At(1, row), Rgb555(31, 0, 0));
    EXPECT_EQ(screen.At(2, row), Rgb555(31, 0, 0));
    EXPECT_EQ(screen.At(3, row), Rgb555(0, 16, 0));
    EXPECT_EQ(screen.At(0, row), Rgb555(20, 20, 20));
    AniFrameStep();
    EXPECT_EQ(screen.At(1, row), Rgb555(0, 0, 31)) << "palette 1 starts at frame 2";
    EXPECT_EQ(AniFrameStep(), 0);
    EXPECT_EQ(AniCounter, kAniClosing);
}

TEST_F(AniTest, TheSameLayoutFromDatakit)
{
    datakit::AniLayout desc;
    desc.bpp = 8;
    desc.height = 4;
    for (int k = 0; k < 2; ++k) {
        datakit::AniFrame f;
        datakit::AniSegment s;
        s.offset = 1280 + 2;
        s.indexes = {5, 5, 6};
        f.segments.push_back(s);
        desc.frames.push_back(f);
    }
    for (int p = 0; p < 2; ++p) {
        std::array<uint8_t, 768> pal{};
        pal[3 * 5 + (p == 0 ? 0 : 2)] = 255;
        pal[3 * 6 + 1] = 128;
        desc.palettes.push_back(pal);
    }
    desc.paletteStarts = {0, 2};
    // Equal bytes tie datakit's writer to the layout spelled out by hand, so the tests that use
    // its files rest on the same format.
    EXPECT_EQ(datakit::MakeAniFile(desc), HandMade8Bit());
}

// Damaged files: each plays what it can and nothing is written outside the screen.
TEST_F(AniTest, DamagedFilesStayInside)
{
    // The opens field is the expected result of AniOpen. A 1 does not mean a whole file: here only
    // the missing active word is refused at once, and the others must still come to an end. Words
    // are little-endian, so FF 7F at byte 16 makes a height of 32767.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int opens;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"height above 480", [](std::vector<uint8_t>& f) { f[16] = 0xFF; f[17] = 0x7F; }, 1},
        {"first record too small", [](std::vector<uint8_t>& f) { f[32] = 4; f[33] = f[34] = f[35] = 0; }, 1},
        {"first record past the file", [](std::vector<uint8_t>& f) { f[34] = 0x7F; }, 1},
        {"huge frame count", [](std::vector<uint8_t>& f) { f[4] = f[5] = f[6] = f[7] = 0xFF; }, 1},
        {"no active word", [](std::vector<uint8_t>& f) { f[14] = f[15] = 0; }, 0},
        {"short header", [](std::vector<uint8_t>& f) { f.resize(20); }, 1},
        {"cut in the first frame", [](std::vector<uint8_t>& f) { f.resize(40); }, 1},
        {"eight bits, palettes past the file", [](std::vector<uint8_t>& f) { f[8] = 8; f[20] = 0xFF; f[21] = 0x7F; }, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A frame whose segment would reach past the area, behind a good one.
        datakit::AniLayout desc = Tiny(2);
        datakit::AniSegment far;
        // Byte 2556 is pixel 638 of the second row, so two of the eight pixels fit and six would
        // run past the area.
        far.offset = 2 * 1280 - 4;
        far.pixels.assign(8, Rgb555(31, 0, 31));
        desc.frames[1].segments.push_back(far);
        std::vector<uint8_t> file = datakit::MakeAniFile(desc);
        c.damage(file);
        Write("bad.ani", file);
        screen.Fill(Rgb555(20, 20, 20));
        EXPECT_EQ(AniOpen("bad.ani", 0), c.opens) << c.what;
        // An undamaged file needs 14 opening steps, 2 frames, 1 switch and 31 closing steps, 48 in
        // all, so 200 is reached only by a player that does not end.
        for (int i = 0; i < 200 && AniActive; ++i) AniFrameStep();
        EXPECT_EQ(AniActive, 0) << c.what << ": the player ends";
        EXPECT_TRUE(screen.GuardsIntact()) << c.what;
        // Runs after a refused file too, so each case starts with a closed player.
        AniClose();
    }
    // Undamaged, the good segment of frame 2 is drawn and the one past the area is not.
    datakit::AniLayout desc = Tiny(2);
    datakit::AniSegment far;
    far.offset = 2 * 1280 - 4;
    far.pixels.assign(8, Rgb555(31, 0, 31));
    desc.frames[1].segments.push_back(far);
    Write("bad.ani", datakit::MakeAniFile(desc));
    ASSERT_EQ(AniOpen("bad.ani", ANI_NO_BARS), 1);
    screen.Fill(Rgb555(20, 20, 20));
    AniFrameStep();
    AniFrameStep();
    // Shows that good segments do get drawn; the cases above would also pass for a player that
    // painted nothing.
    EXPECT_EQ(screen.At(0, kRow), Rgb555(2, 2, 2));
    // Pixel 638 would fit but stays grey: a segment that runs past the area is dropped whole, not
    // cut short.
    EXPECT_EQ(screen.At(638, kRow + 1), Rgb555(20, 20, 20));
    EXPECT_EQ(screen.At(0, kRow + 2), Rgb555(20, 20, 20));
}

}   // namespace
