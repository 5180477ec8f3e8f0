// The story-flag editor on page 0 of the map-side save screen.
#include "mapsave/mapsave_fixture.h"

using namespace mapsave;

namespace {

struct FlagEditor : ScreenBase {
    void SetUp() override
    {
        ScreenBase::SetUp();
        std::memset(StoryFlags, 0, sizeof StoryFlags);
        OpenScreen(0, 0);
        ScreenFrame();
    }
};

struct CursorCase {
    int from;
    std::vector<int> keys;
    int frames;   // frames the keys are held
    int to;
};

}   // namespace

TEST_F(FlagEditor, CursorStepsAndWrapsOverTheFirst8192Flags)
{
    const CursorCase cases[] = {
        {0, {kLeft}, 1, 8191},         {8191, {kRight}, 1, 0},     {8190, {kDown}, 1, 0},   // 8196 becomes 0, not 4
        {5, {kUp}, 1, 8191},           {100, {kPageDown}, 1, 220}, {8100, {kPageDown}, 1, 0},
        {50, {kPageUp}, 1, 8191},      {10, {kRight}, 5, 13},   // held: the first frame, then from the fourth on
        {10, {kLeft, kDown}, 1, 16},                            // the later key of the order wins
        {10, {kUp, kPageUp}, 1, 8191},
    };
    for (const CursorCase& c : cases) {
        FlagCursor = c.from;
        Press(c.keys, c.frames);
        EXPECT_EQ(FlagCursor, c.to) << "from " << c.from << " held " << c.frames;
        EXPECT_EQ(SaveLoadUiMode, 1);
    }
}

TEST_F(FlagEditor, ConfirmTogglesTheFlagUnderTheCursor)
{
    FlagCursor = 8191;
    Press({kSpace});
    EXPECT_EQ(CheckFlag(8191), 1);
    EXPECT_EQ(CheckFlag(8192), 0);
    EXPECT_EQ(StoryFlags[1023], 0x80);
    Press({kSpace});
    EXPECT_EQ(CheckFlag(8191), 0);
    // Stepping past the last editable flag lands on 0: 8192 and up stay out of reach.
    SetFlag(8192);
    Press({kRight});
    Press({kSpace});
    EXPECT_EQ(FlagCursor, 0);
    EXPECT_EQ(CheckFlag(0), 1);
    EXPECT_EQ(CheckFlag(8192), 1);
}

TEST_F(FlagEditor, EscapeClosesTheScreenAndClearsTheModalState)
{
    ModalUiOpen = 1;
    Press({kEsc});
    EXPECT_EQ(SaveLoadUiMode, 0);
    EXPECT_EQ(ModalUiOpen, 0);
}
