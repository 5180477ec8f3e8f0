/*
 * Draws the dialogue box frames, the caption plate and the page button in code and wraps each as a
 * sprite block plus a one-entry act set. Piece paints one of nine tiles, FrameSet encodes all nine
 * in order, and StillAct makes the script that shows the sprite. Both public maps use the same
 * local ids, while the scripts name sprites by 9000 plus that id.
 */
#include "datakit/dialogkit.h"

#include <algorithm>
#include <string>

#include "datakit/act.h"
#include "datakit/qhv.h"

namespace datakit {

namespace {

// Marks the pixels outside a shape: the cut corners of a frame and the button's background.
constexpr uint16_t kKey = 0x026B;

// Five bits a channel with red on top, so Rgb(2, 4, 10) is 0x088A. A channel above 31 wraps round
// instead of being clamped.
uint16_t Rgb(int r, int g, int b) { return (uint16_t)((r & 31) << 10 | (g & 31) << 5 | (b & 31)); }

struct Look {
    uint16_t fill, rim, light;
};

// Piece n (0..8) of a frame set: a rim on the outer sides, a lighter line
// inside it, the centre filled.
std::vector<uint16_t> Piece(int n, const Look& look)
{
    const int s = kFramePiece;
    std::vector<uint16_t> px((size_t)s * s, look.fill);
    const int col = n % 3, row = n / 3;
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            // Distance to the outer edge of the window on this piece's sides.
            int d = s;
            // Only sides on the window's outer edge lower d. The centre piece keeps d = 16, so it
            // is all fill; piece 5 measures from its right side alone.
            if (col == 0) d = std::min(d, x);
            if (col == 2) d = std::min(d, s - 1 - x);
            if (row == 0) d = std::min(d, y);
            if (row == 2) d = std::min(d, s - 1 - y);
            uint16_t& v = px[(size_t)y * s + x];
            if (d < 2) v = look.rim;
            else if (d < 4) v = look.light;
            // Rounded outer corners.
            if ((col != 1 && row != 1)) {
                int cx = col == 0 ? x : s - 1 - x, cy = row == 0 ? y : s - 1 - y;
                // Cuts six pixels from each outer corner, and runs after the rim is painted so
                // that it overrides it.
                if (cx + cy < 3) v = kKey;
            }
        }
    return px;
}

std::vector<uint8_t> FrameSet(const Look& look)
{
    std::vector<QhvFrame> frames;
    for (int n = 0; n < 9; ++n) {
        std::vector<uint16_t> px = Piece(n, look);
        frames.push_back(EncodeQhvFrame(16, kFramePiece, kFramePiece, px.data()));
    }
    return BuildSpriteBlock(16, {}, frames);
}

std::vector<uint8_t> StillAct(int sprite)
{
    std::vector<std::vector<uint16_t>> entries(1);
    entries[0] = AssembleAct("RF " + std::to_string(sprite) + " PA 0 ED OV");
    return BuildActSet(entries);
}

}   // namespace

std::map<int, std::vector<uint8_t>> DialogSpriteBlocks()
{
    std::map<int, std::vector<uint8_t>> blocks;
    const Look looks[4] = {
        {Rgb(2, 4, 10), Rgb(24, 22, 14), Rgb(10, 12, 20)},
        {Rgb(10, 6, 3), Rgb(26, 20, 10), Rgb(18, 12, 6)},
        {Rgb(3, 9, 5), Rgb(20, 26, 18), Rgb(8, 16, 10)},
        {Rgb(6, 8, 16), Rgb(28, 26, 18), Rgb(12, 14, 24)},
    };
    // Pairs by position: the first look goes to local id 5, the last to 11.
    for (int i = 0; i < 4; ++i) blocks[kDialogFrameLocals[i]] = FrameSet(looks[i]);
    blocks[kCaptionLocal] = FrameSet({Rgb(8, 3, 3), Rgb(28, 22, 12), Rgb(16, 8, 6)});

    // The button: a small downward triangle.
    const int w = 12, h = 8;
    std::vector<uint16_t> px((size_t)w * h, kKey);
    // Each row loses a pixel at both ends, from 12 wide at the top to 2 in row 5; the last two
    // rows stay empty.
    for (int y = 0; y < h; ++y)
        for (int x = y; x < w - y; ++x)
            px[(size_t)y * w + x] = (x == y || x == w - 1 - y) ? Rgb(12, 8, 2) : Rgb(31, 26, 8);
    blocks[kButtonLocal] = BuildSpriteBlock(16, {}, {EncodeQhvFrame(16, w, h, px.data())});
    return blocks;
}

std::map<int, std::vector<uint8_t>> DialogActSets()
{
    std::map<int, std::vector<uint8_t>> sets;
    for (int local : kDialogFrameLocals) sets[local] = StillAct(9000 + local);
    sets[kCaptionLocal] = StillAct(9000 + kCaptionLocal);
    sets[kButtonLocal] = StillAct(9000 + kButtonLocal);
    return sets;
}

}   // namespace datakit
