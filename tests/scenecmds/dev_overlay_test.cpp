// The developer overlay: the cell marks by kind and colour, and the text lines
// (with the zone and the roles under the mouse) only while switched on.
#include <algorithm>
#include "graphics/GrpFont.h"
#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "map/City.h"
#include "map/PicPaint.h"
#include "map/fixture.h"
#include "platform/glyphs.h"
#include "shell/Registry.h"
#include "shell/miscdraw.h"

namespace {

// Draws the developer overlay into a plain 640 x 480 buffer and reads the pixels back, with no
// game running. The fixture points the draw kernel at the buffer, builds an empty grid and sets
// the display masks, so that the expected colours are plain 555 values. One test writes kind bits
// into grid cells and looks for outlines; the other places a role under the mouse and looks for
// text in bands of rows. The switches, masks and mouse position are globals, so a test starts from
// known values and TearDown puts the switches and masks back.
struct DevOverlay : ::testing::Test {
    std::vector<uint16_t> frame = std::vector<uint16_t>(640 * 480, 0);
    std::unique_ptr<Grid> grid;
    uint16_t masks[3];

    void SetUp() override
    {
        // The pitch is in bytes: 640 pixels of two bytes are 1280.
        DrawKernelInitRaw(frame.data(), 640, 480, 1280, LAYOUT_555);
        grid = std::make_unique<Grid>(40, 30);
        std::copy(DisplayMasks, DisplayMasks + 3, masks);
        DisplayMasks[0] = 0x7C00;
        DisplayMasks[1] = 0x03E0;
        DisplayMasks[2] = 0x001F;
        MouseX = MouseY = 0;
    }
    void TearDown() override
    {
        DevOverlayText = DevOverlayMarks = 0;
        std::copy(masks, masks + 3, DisplayMasks);
        grid.reset();
        // The buffer goes away with the fixture, so the global pointer must not keep its address.
        FramePixels = nullptr;
    }
    uint16_t At(int x, int y) const { return frame[(size_t)y * 640 + x]; }
    bool RowsBlank(int top, int bottom) const
    {
        // The range takes in top but not bottom, so neighbouring bands can share a number without
        // sharing a row.
        return std::all_of(frame.begin() + top * 640, frame.begin() + bottom * 640, [](uint16_t p) { return p == 0; });
    }
};

TEST_F(DevOverlay, CellMarksByKind)
{
    // Cell (c, 3) shows at screen (16 c, 48) from view (0, 0), moved in by its inset.
    struct Mark {
        int cx;
        uint32_t bits;
        int inset;
        uint16_t colour;
    } marks[] = {{5, 0x40000000u, 0, 0x7FFF},     // wall: white
                 {7, 0x10000000u, 2, 0x03FF},     // role footprint: cyan
                 {9, 0x00000003u, 4, 0x7FE0},     // zone: yellow
                 {11, 0x20000000u, 6, 0x7C00},    // solid footprint: red
                 {13, 0x00800000u, 8, 0x7C1F}};   // path-blocking footprint: magenta
    // The marked cells lie two columns apart, so the pixel to the left of a mark belongs to
    // nothing else and can be tested as blank.
    for (const Mark& m : marks) grid->At(m.cx, 3) = m.bits;
    DrawDeveloperOverlay(0, 0);
    // The marks are already in the grid at this point, so a blank frame proves that the switches
    // hold them back.
    EXPECT_TRUE(RowsBlank(0, 480)) << "nothing is drawn while both switches are off";
    DevOverlayMarks = 1;
    DrawDeveloperOverlay(0, 0);
    for (const Mark& m : marks) {
        SCOPED_TRACE(m.cx);
        // The side shrinks by the inset. For column 7 with inset 2 the outline starts at (114,
        // 50), is 13 wide and ends at (126, 62).
        int x = 16 * m.cx + m.inset, y = 48 + m.inset, side = 15 - m.inset;
        EXPECT_EQ(At(x, y), m.colour);
        EXPECT_EQ(At(x + side - 1, y + side - 1), m.colour);
        EXPECT_EQ(At(x - 1, y), 0);
        // The middle is empty: a mark is an outline and leaves the map under it visible.
        EXPECT_EQ(At(x + side / 2, y + side / 2), 0);
    }
    EXPECT_TRUE(RowsBlank(0, 48)) << "text lines while only the marks are on";
}

TEST_F(DevOverlay, TextLinesAndTheRoleUnderTheMouse)
{
    if (!FreeTypeGlyphSource()) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    CreateTextFonts(&FontMedium, 640, 480, 16, "細明體");
    // The colour table is shared with other tests. The skip above returns before it is changed, so
    // nothing has to be put back on that path.
    uint32_t kept[16];
    std::copy(TextColors, TextColors + 16, kept);
    TextColors[0] = TextColors[3] = 0x7FFF;
    grid->Place(77, 20, 20);
    // 20 * 16 + 4 = 324 lies inside cell 20, which covers pixels 320 to 335, so the mouse is over
    // the role placed there.
    MouseX = 20 * 16 + 4;
    MouseY = 20 * 16 + 4;
    DevOverlayText = 1;
    DrawDeveloperOverlay(0, 0);
    EXPECT_FALSE(RowsBlank(0, 160)) << "the status lines";
    EXPECT_TRUE(RowsBlank(160, 400));
    EXPECT_FALSE(RowsBlank(416, 432)) << "the role line";
    EXPECT_FALSE(RowsBlank(464, 480)) << "the role's slot line";
    EXPECT_TRUE(RowsBlank(400, 416)) << "one role: no overlap warning";

    // The overlay paints over what is there and does not erase, so the role's lines would survive
    // into the second look.
    std::fill(frame.begin(), frame.end(), 0);
    MouseX = MouseY = 100;   // over nothing
    DrawDeveloperOverlay(0, 0);
    // The status lines do not depend on the mouse. The lines about a role must be gone.
    EXPECT_FALSE(RowsBlank(0, 160));
    EXPECT_TRUE(RowsBlank(160, 480));
    // Reached even when an expectation fails, because EXPECT does not return. An ASSERT after the
    // colours are changed would skip this.
    std::copy(kept, kept + 16, TextColors);
    FontMedium.Release();
}

}   // namespace
