/*
 * Draws small 16-bit pictures in memory, encodes each as a sprite frame and builds two act sets
 * whose entries show them. Each picture goes through a local helper that records which entry it
 * belongs to and appends the frame; the finished frames become one sprite block, and every entry
 * then gets a short script naming its sprite and frame. Both act sets are written whole, so
 * anything already stored under their ids is lost. AddDemoMenuPictures patches the same two sets
 * and keeps what it finds there, so it has to run after this code.
 */
#include "datakit/demo_fightmenu.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "datakit/act.h"
#include "datakit/qhv.h"

namespace datakit {

// These match the entries AddFightMenuArt passes to addFrame, so a frame added or dropped there
// needs the same change here.
const int kFightMenuFrameEntries[] = {6, 20, 32, 33, 34, 35, 36, 37, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49};
// The header declares the array without a size, so sizeof works only here and other files need
// this count, 19 at present.
const int kFightMenuFrameEntryCount = (int)(sizeof kFightMenuFrameEntries / sizeof kFightMenuFrameEntries[0]);

namespace {

constexpr uint16_t kKey = 0x026B;

// Packs three 5-bit channels as red << 10, green << 5, blue, after clamping each to 0..31. A
// result equal to kKey would turn see-through, so its lowest bit is flipped: Rgb(0, 19, 11) packs
// to 0x026B and comes back as 0x026A. 0x319F is avoided in the same way.
uint16_t Rgb(int r, int g, int b)
{
    auto c5 = [](int v) { return v < 0 ? 0 : v > 31 ? 31 : v; };
    uint16_t v = (uint16_t)(c5(r) << 10 | c5(g) << 5 | c5(b));
    if (v == kKey || v == 0x319F) v ^= 1;
    return v;
}

// A canvas stored row by row, which starts out fully see-through unless a fill is given. Later
// shapes overwrite earlier ones, so backgrounds are drawn first.
struct Pic {
    int w, h;
    std::vector<uint16_t> px;
    Pic(int width, int height, uint16_t fill = kKey) : w(width), h(height), px((size_t)width * height, fill) {}
    void Set(int x, int y, uint16_t c)
    {
        // The shapes all draw through this bounds check, so they may reach over the edge and are
        // simply cut off.
        if (x >= 0 && y >= 0 && x < w && y < h) px[(size_t)y * w + x] = c;
    }
    void Rect(int x, int y, int rw, int rh, uint16_t c)
    {
        for (int j = 0; j < rh; ++j)
            for (int i = 0; i < rw; ++i) Set(x + i, y + j, c);
    }
    void Frame(int x, int y, int rw, int rh, int t, uint16_t c)
    {
        Rect(x, y, rw, t, c);
        Rect(x, y + rh - t, rw, t, c);
        Rect(x, y, t, rh, c);
        Rect(x + rw - t, y, t, rh, c);
    }
    void Disc(int cx, int cy, int r, uint16_t c)
    {
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r) Set(cx + x, cy + y, c);
    }
    // Every other pixel: a see-through shade.
    void Shade(uint16_t c)
    {
        for (int y = 0; y < h; ++y)
            for (int x = (y & 1); x < w; x += 2) Set(x, y, c);
    }
    // A triangle pointing down (dir 1) or up (dir -1), apex at (cx, y0).
    void Triangle(int cx, int y0, int half, int dir, uint16_t c)
    {
        // Row k lies k rows from the apex and is 2k + 1 wide, so dir 1 widens downward and dir -1
        // upward. A half of 7 gives 8 rows, the last 15 wide.
        for (int k = 0; k <= half; ++k) Rect(cx - k, y0 + dir * k, 2 * k + 1, 1, c);
    }
    QhvFrame Encode() const { return EncodeQhvFrame(16, w, h, px.data()); }
};

const uint16_t kRim = Rgb(28, 24, 12), kFill = Rgb(3, 5, 12), kLight = Rgb(12, 14, 24);

// A command picture of the cross: a framed tile with a sign of its own.
Pic CommandPicture(int k)
{
    // k indexes this table directly, so it has to stay in 0..3 even though the switch below has a
    // default.
    static const uint16_t tints[4] = {Rgb(22, 5, 4), Rgb(24, 14, 3), Rgb(5, 10, 24), Rgb(5, 18, 7)};
    Pic p(44, 36, tints[k]);
    p.Frame(0, 0, 44, 36, 2, kRim);
    const uint16_t ink = Rgb(31, 31, 28);
    switch (k) {
    case 0:   // a blade
        for (int i = 0; i < 22; ++i) p.Rect(10 + i, 26 - i, 3, 2, ink);
        p.Rect(8, 24, 8, 3, kRim);
        break;
    case 1:   // two blades crossed
        for (int i = 0; i < 22; ++i) p.Rect(10 + i, 26 - i, 2, 2, ink), p.Rect(32 - i, 26 - i, 2, 2, ink);
        break;
    case 2:   // a spark
        p.Disc(22, 18, 7, ink);
        p.Rect(21, 4, 3, 28, ink);
        p.Rect(8, 17, 28, 3, ink);
        break;
    default:   // three dots
        for (int i = 0; i < 3; ++i) p.Disc(11 + 11 * i, 18, 3, ink);
        break;
    }
    return p;
}

// Signs of the page entries, drawn in a 20 x 16 box at (x, y).
enum Sign { kFlask, kShield, kRing, kArrow, kBars, kThrow, kBag };
// clang-format off
void DrawSign(Pic& p, Sign sign, int x, int y, uint16_t c) {
    switch (sign) {
    case kFlask: p.Rect(x + 8, y, 4, 5, c); p.Disc(x + 10, y + 10, 6, c); break;
    // The triangle's apex is at y + 15 and it widens upward to y + 8, just under the 8 rows of the
    // block, so the shield ends in a point.
    case kShield: p.Rect(x + 3, y, 14, 8, c); p.Triangle(x + 10, y + 15, 7, -1, c); break;
    case kRing:
        p.Disc(x + 10, y + 8, 7, c);
        // The hole and the gap are painted over the disc in the colour of kFill, not in the
        // see-through key, so they must come after it.
        p.Disc(x + 10, y + 8, 4, Rgb(3, 5, 12));
        p.Rect(x + 14, y + 1, 6, 5, Rgb(3, 5, 12));
        break;
    case kArrow: p.Rect(x, y + 6, 12, 4, c); p.Triangle(x + 12, y + 8, 0, 1, c);
        // Column k is 14 - 2k high, so the head narrows from 14 pixels to 2, and k = 7 draws
        // nothing.
        for (int k = 0; k <= 7; ++k) p.Rect(x + 12 + k, y + 1 + k, 1, 14 - 2 * k, c);
        break;
    // Top and height change together, so bars of 4, 7, 10 and 13 pixels all end at y + 16.
    case kBars: for (int k = 0; k < 4; ++k) p.Rect(x + 1 + 5 * k, y + 12 - 3 * k, 3, 4 + 3 * k, c); break;
    case kThrow: for (int k = 0; k < 12; ++k) p.Rect(x + k, y + 12 - k, 3, 3, c); p.Disc(x + 16, y + 3, 3, c); break;
    default: p.Rect(x + 2, y + 4, 16, 12, c); p.Rect(x + 6, y, 8, 4, c); break;
    }
}
// clang-format on

// A page picture: rows of entries, each with its sign, the chosen one lit.
Pic RowsPicture(const std::vector<Sign>& signs, int lit, int w)
{
    // Six pixels of margin above and below the rows: five entries make a picture 5 * 26 + 12 = 142
    // high.
    const int rowH = 26, rows = (int)signs.size();
    Pic p(w, rows * rowH + 12, kFill);
    p.Frame(0, 0, p.w, p.h, 2, kRim);
    for (int r = 0; r < rows; ++r) {
        const int y = 6 + r * rowH;
        if (r == lit) p.Rect(6, y, w - 12, rowH - 4, Rgb(10, 14, 26));
        // A marker pointing right, its columns shrinking from 11 pixels to 1. It is baked in, so
        // callers make one picture for each row that can be lit.
        if (r == lit)
            for (int k = 0; k <= 5; ++k) p.Rect(9 + k, y + 5 + k, 1, 11 - 2 * k, Rgb(31, 28, 10));
        DrawSign(p, signs[(size_t)r], 24, y + 3, r == lit ? Rgb(31, 31, 31) : kLight);
    }
    return p;
}

// An assembly error is only printed; the words returned are still used and the build goes on.
std::vector<uint16_t> Asm(const std::string& text)
{
    std::string error;
    std::vector<uint16_t> w = AssembleAct(text, &error);
    if (!error.empty()) std::fprintf(stderr, "datakit: act script: %s\n", error.c_str());
    return w;
}
// Takes the full sprite id, not the local one: local sprite 1102 is passed as 10102.
std::vector<uint16_t> Still(int sprite, int frame)
{
    return Asm("RF " + std::to_string(sprite) + " PA " + std::to_string(frame) + " ED OV");
}

}   // namespace

void AddFightMenuArt(std::map<int, std::vector<uint8_t>>& sprites, std::map<int, std::vector<uint8_t>>& acts,
                     int boxSprite)
{
    // Act 10002: qq -> frame of its sprite.
    std::vector<QhvFrame> marks;
    std::map<int, int> markFrame;
    auto addMark = [&](int qq, const Pic& p) {
        // The frame number is the list's size before the push, so this line must come first.
        markFrame[qq] = (int)marks.size();
        marks.push_back(p.Encode());
    };
    for (int k = 0; k < 4; ++k) addMark(k, CommandPicture(k));
    Pic dim(44, 36);
    dim.Shade(Rgb(1, 1, 3));
    addMark(4, dim);
    Pic pointer(14, 10);
    pointer.Triangle(7, 9, 6, -1, Rgb(31, 28, 6));
    addMark(5, pointer);
    // More commands: items, defend, repeat mode, flee, status; item kinds: use, throw, the item page.
    const std::vector<Sign> more = {kFlask, kShield, kRing, kArrow, kBars}, kinds = {kFlask, kThrow, kBag};
    for (int k = 0; k < 5; ++k) addMark(10 + k, RowsPicture(more, k, 120));
    for (int k = 0; k < 3; ++k) addMark(16 + k, RowsPicture(kinds, k, 110));
    static const uint16_t markTints[4] = {Rgb(8, 24, 31), Rgb(31, 8, 8), Rgb(20, 20, 20), Rgb(31, 22, 4)};
    for (int k = 0; k < 4; ++k) {
        Pic m(20, 20);
        m.Disc(10, 10, 9, kRim);
        m.Disc(10, 10, 7, markTints[k]);
        addMark(30 + k, m);
    }
    // Both entries get the same picture, each with a frame of its own.
    for (int qq : {97, 99}) {
        Pic off(44, 36);
        off.Shade(Rgb(1, 1, 2));
        for (int i = 0; i < 30; ++i)
            off.Rect(7 + i, 3 + i, 2, 2, Rgb(26, 4, 4)), off.Rect(36 - i, 3 + i, 2, 2, Rgb(26, 4, 4));
        addMark(qq, off);
    }
    const int markSprite = 9000 + kFightMarkSpriteLocal;
    sprites[kFightMarkSpriteLocal] = BuildSpriteBlock(16, {}, marks);
    std::vector<std::vector<uint16_t>> markEntries(100);
    // An entry without a picture shows frame 0 of boxSprite, so none of the 100 is left empty.
    for (int q = 0; q < 100; ++q)
        markEntries[(size_t)q] = markFrame.count(q) ? Still(markSprite, markFrame[q]) : Still(boxSprite, 0);
    acts[kFightMarkLocal] = BuildActSet(markEntries);

    // Act 10000: the fight menu's frames.
    std::vector<QhvFrame> frames;
    std::map<int, int> frameOf;
    auto addFrame = [&](int qq, const Pic& p) {
        frameOf[qq] = (int)frames.size();
        frames.push_back(p.Encode());
    };
    // The panel is see-through between its lines, so the highlight behind it
    // shows.
    Pic panel(146, 100);
    panel.Shade(kFill);
    panel.Frame(0, 0, 146, 100, 2, kRim);
    panel.Rect(4, 58, 138, 1, kLight);
    addFrame(6, panel);
    Pic lit(154, 84, Rgb(14, 11, 2));
    lit.Frame(0, 0, 154, 84, 3, Rgb(31, 29, 8));
    addFrame(20, lit);
    // The lists' backdrop, also the menu's item and skill pages': solid over
    // the pages (the canvas is not filled under them), shaded over the bar.
    Pic backdrop(640, 480);
    backdrop.Shade(Rgb(0, 0, 2));
    // Drawn over the shade, this makes the top 376 rows solid and leaves the lower 104
    // see-through.
    backdrop.Rect(0, 0, 640, 376, Rgb(3, 4, 9));
    addFrame(32, backdrop);
    Pic listFrame(600, 374, kFill);
    listFrame.Frame(0, 0, 600, 374, 3, kRim);
    listFrame.Rect(16, 196, 568, 1, kLight);
    addFrame(33, listFrame);
    Pic mpBox(124, 64, Rgb(4, 6, 16));
    mpBox.Frame(0, 0, 124, 64, 2, kRim);
    addFrame(34, mpBox);
    // Bit 0 of k draws the upper arrow and bit 1 the lower, so entry 35 is blank and 38 has both.
    // The blank one is still needed, since a missing entry would show the box.
    for (int k = 0; k < 4; ++k) {
        Pic arrows(20, 200);
        if (k & 1) arrows.Triangle(10, 2, 8, 1, Rgb(31, 28, 6));
        if (k & 2) arrows.Triangle(10, 196, 8, -1, Rgb(31, 28, 6));
        addFrame(35 + k, arrows);
    }
    for (int k = 0; k < 10; ++k) {
        Pic icon(24, 24);
        icon.Disc(12, 12, 11, kRim);
        // The modulo keeps blue within range: k = 9 gives 8 + 63 % 24 = 23.
        icon.Disc(12, 12, 9, Rgb(4 + 3 * k, 30 - 2 * k, 8 + (k * 7) % 24));
        addFrame(40 + k, icon);
    }
    const int frameSprite = 9000 + kFightMenuSpriteLocal;
    sprites[kFightMenuSpriteLocal] = BuildSpriteBlock(16, {}, frames);
    std::vector<std::vector<uint16_t>> entries(100);
    for (int q = 0; q < 100; ++q)
        entries[(size_t)q] = frameOf.count(q) ? Still(frameSprite, frameOf[q]) : Still(boxSprite, 0);
    acts[kFightMenuFramesLocal] = BuildActSet(entries);
}

}   // namespace datakit
