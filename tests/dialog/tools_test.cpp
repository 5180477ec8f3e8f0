// The tools beside the dialogue boxes: the BMP writer byte for byte, the
// framed 9-piece window, formatted text and the grid outlines.
#include "dialog/dialog_fixture.h"

#include <fstream>
#include <iterator>

#include "talk/FrameWindow.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST(BmpFile, ThreeByTwoByteForByte)
{
    std::vector<uint16_t> kernel(640 * 480);
    ASSERT_TRUE(DrawKernelInitRaw(kernel.data(), 640, 480, 1280, LAYOUT_565));
    // Pixels in the display layout (5-6-5): white, red, green / blue, black, grey.
    auto px = [](int r, int g, int b) {
        uint16_t v = (uint16_t)(r << 10 | g << 5 | b);
        ConvertPixels(&v, 1);
        return v;
    };
    const uint16_t pixels[6] = {px(31, 31, 31), px(31, 0, 0), px(0, 31, 0), px(0, 0, 31), px(0, 0, 0), px(16, 8, 4)};
    char tmpl[] = "/tmp/dialog-bmp-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/shot.bmp";
    ASSERT_EQ(WriteBmpFile(pixels, 3, 2, path.c_str()), 1);

    std::vector<uint8_t> want(78, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) want[at + i] = (uint8_t)(v >> (8 * i));
    };
    want[0] = 'B';
    want[1] = 'M';
    put32(2, 78);
    put32(10, 54);
    put32(14, 40);
    put32(18, 3);
    put32(22, 2);
    want[26] = 1;
    want[28] = 24;
    // The bottom row first, blue green red, 3 zero bytes of padding.
    const uint8_t rows[2][9] = {
        {248, 0, 0, 0, 0, 0, 32, 64, 128},       // blue, black, grey
        {248, 248, 248, 0, 0, 248, 0, 248, 0},   // white, red, green
    };
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 9; ++i) want[54 + 12 * r + i] = rows[r][i];
    EXPECT_EQ(ReadFile(path), want);

    // A path that cannot be opened fails.
    EXPECT_EQ(WriteBmpFile(pixels, 3, 2, (std::string(tmpl) + "/no/such/dir/x.bmp").c_str()), 0);
    EXPECT_EQ(WriteBmpFile(pixels, 0, 2, path.c_str()), 0);
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    FramePixels = nullptr;
}

// A 9-piece set of 16 x 16 solid pieces, piece n in colour n + 1 (and the
// ornament piece 9 of set 9034).
uint16_t PieceColour(int n) { return (uint16_t)((n + 1) << 10 | (2 * n) << 5 | (31 - n)); }

std::vector<uint8_t> SolidSet(int pieces)
{
    std::vector<datakit::QhvFrame> frames;
    for (int n = 0; n < pieces; ++n) {
        const int w = n == 9 ? 24 : 16;   // the ornament reaches past the border
        std::vector<uint16_t> px((size_t)w * 16, PieceColour(n));
        frames.push_back(datakit::EncodeQhvFrame(16, w, 16, px.data()));
    }
    return datakit::BuildSpriteBlock(16, {}, frames);
}

struct FrameWindow : DialogFixture {
    SystemPacks packs{{{5, SolidSet(9)}, {34, SolidSet(10)}}, {}};
    uint16_t Want(int n)
    {
        uint16_t v = PieceColour(n);
        ConvertPixels(&v, 1);
        return v;
    }
    uint16_t At(int x, int y) const { return frame[(size_t)y * 640 + x]; }
};

TEST_F(FrameWindow, NinePiecesAroundTheInnerRectangle)
{
    DrawFrameWindow(9005, 100, 100, 300, 200, 0, 16);
    // Covers (84, 84)-(316, 216) and nothing else.
    int minX = 640, minY = 480, maxX = -1, maxY = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (At(x, y)) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    EXPECT_EQ(minX, 84);
    EXPECT_EQ(minY, 84);
    EXPECT_EQ(maxX, 315);
    EXPECT_EQ(maxY, 215);
    struct Probe {
        int x, y, piece;
    };
    const Probe probes[] = {
        {84, 84, 0},  {99, 99, 0},   {100, 84, 1},  {299, 99, 1},  {300, 84, 2},  {315, 99, 2},
        {84, 100, 3}, {99, 199, 3},  {100, 100, 4}, {299, 199, 4}, {300, 100, 5}, {315, 199, 5},
        {84, 200, 6}, {100, 215, 7}, {299, 200, 7}, {300, 200, 8}, {315, 215, 8},
    };
    for (const Probe& p : probes) EXPECT_EQ(At(p.x, p.y), Want(p.piece)) << p.x << "," << p.y;
    // The clip is the whole screen again.
    EXPECT_EQ(ClipRect.left, 0);
    EXPECT_EQ(ClipRect.top, 0);
    EXPECT_EQ(ClipRect.width, 640);
    EXPECT_EQ(ClipRect.height, 480);
}

TEST_F(FrameWindow, NoCentreBlendAndOrnament)
{
    DrawFrameWindow(9005, 100, 100, 300, 200, 0, 16 | kFrameNoCentre);
    EXPECT_EQ(At(200, 150), 0);
    EXPECT_EQ(At(200, 90), Want(1));
    // A blend level mixes with what is there.
    std::fill(frame.begin(), frame.end(), 0);
    DrawFrameWindow(9005, 100, 100, 300, 200, 8, 16);
    const uint16_t c = At(200, 150);
    EXPECT_NE(c, 0);
    EXPECT_NE(c, Want(4));
    // Set 9034 draws its ornament on the right edge, outside the border.
    std::fill(frame.begin(), frame.end(), 0);
    DrawFrameWindow(9034, 100, 100, 300, 200, 0, 16);
    // At (300 + 24 - 16, 150 - 12): under the edge piece, then past the border.
    EXPECT_EQ(At(310, 141), Want(5));
    EXPECT_EQ(At(319, 141), Want(9));
    EXPECT_EQ(At(331, 153), Want(9));
    EXPECT_EQ(At(332, 141), 0);
    EXPECT_EQ(At(319, 137), 0);
    // A missing set draws nothing.
    std::fill(frame.begin(), frame.end(), 0);
    DrawFrameWindow(9007, 100, 100, 300, 200, 0, 16);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), 640 * 480);
}

TEST_F(DialogFixture, GridCellsAreOutlined)
{
    std::vector<uint32_t> cells(64 * 48, 0);
    MapRecord kept = gMap;
    gMap = MapRecord{};
    gMap.width = 64;
    gMap.height = 48;
    gMap.CellGrid = cells.data();
    cells[3 * 64 + 5] = 0x40000000;   // cell (5, 3)
    cells[3 * 64 + 6] = 0x100;        // not in the mask
    // View at (36, 20): the first cell shown is (3, 2) at screen (16, 16) less (4, 4).
    MarkGridCells(0x40000000, 0xFFFF, 36, 20, 2);
    gMap = kept;
    // Cell (5, 3): column 2, row 1 -> (16 + 32 + 2 - 4, 16 + 16 + 2 - 4) = (46, 30), side 13.
    int count = (int)std::count(frame.begin(), frame.end(), 0xFFFF);
    EXPECT_EQ(count, 4 * 12);
    EXPECT_EQ(frame[30 * 640 + 46], 0xFFFF);
    EXPECT_EQ(frame[(30 + 12) * 640 + 46 + 12], 0xFFFF);
    EXPECT_EQ(frame[(30 + 6) * 640 + 46 + 6], 0);
    EXPECT_EQ(frame[30 * 640 + 45], 0);
    // An outline past the screen's edge is cut, not wrapped.
    OutlineRect(630, 470, 20, 20, 0x1234);
    EXPECT_EQ(frame[470 * 640 + 639], 0x1234);
    EXPECT_EQ(frame[471 * 640 + 0], 0);
}

TEST(FormattedText, CutTo255Characters)
{
    std::vector<uint16_t> pixels(640 * 480, 0);
    const std::string longText(400, 'x');
    EXPECT_EQ(FontPrintf(pixels.data(), 8, 8, 0xFFFF, "%s", longText.c_str()), 255);
    EXPECT_EQ(FontPrintf(pixels.data(), 8, 8, 0xFFFF, "n=%d", 42), 4);
}

}   // namespace
