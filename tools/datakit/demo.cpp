/*
 * Writes a complete small install folder: sprites, acts, sounds, two maps, the database of people
 * and the scripts behind them. WriteDemo runs it all from one root path and stops at the first
 * file that fails. BuildLayout comes before the rest of the map work, since DemoDatabase looks at
 * its walls to place people and DemoMap copies its cells and tiles. The database is then passed
 * from helper to helper, and maps.dat is written only after the last of them. Pictures are drawn
 * on a Canvas and encoded into blocks, which are gathered by id before a pack is written.
 */
#include "datakit/demo.h"
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include "datakit/act.h"
#include "datakit/ani.h"
#include "datakit/bytes.h"
#include "datakit/canvas.h"
#include "datakit/demo_defeat.h"
#include "datakit/demo_fight.h"
#include "datakit/demo_fightmenu.h"
#include "datakit/demo_menu.h"
#include "datakit/demo_mouse.h"
#include "datakit/demo_roles.h"
#include "datakit/demo_story.h"
#include "datakit/dialogkit.h"
#include "datakit/env.h"
#include "datakit/ge.h"
#include "datakit/mapfiles.h"
#include "datakit/picture.h"
#include "datakit/qhv.h"
#include "datakit/sound.h"

namespace datakit {

namespace {

bool Check(bool ok, const std::string& what)
{
    if (!ok) std::fprintf(stderr, "datakit: cannot write %s\n", what.c_str());
    return ok;
}

// ---- Ground tiles -------------------------------------------------------------------------

// clang-format off
enum DemoTile : int {
    // The values are tile numbers in the maps and also positions in the image from DemoTileSet, so
    // the order matters: a tile put in the middle moves those after it. T_COUNT has to stay last.
    T_GRASS = 0, T_GRASS2, T_FLOWERS, T_DIRT, T_STONE, T_WATER_A, T_WATER_B, T_ROOF, T_DOOR, T_BRICK, T_COUNT
};
// clang-format on

Canvas Tile(int t)
{
    Canvas c(16, 16, 0);
    Rng rng(100 + (uint32_t)t);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            int n = rng.Below(4);
            uint16_t v = 0;
            switch (t) {
            case T_GRASS: v = Rgb(5 + n / 2, 17 + n, 5); break;
            case T_GRASS2: v = Rgb(6, 15 + n, 4 + n / 2); break;
            case T_FLOWERS:
                v = Rgb(5 + n / 2, 17 + n, 5);
                if ((x == 4 && y == 5) || (x == 11 && y == 10) || (x == 7 && y == 13)) v = Rgb(31, 28, 8);
                if ((x == 3 || x == 5) && y == 5) v = Rgb(31, 12, 20);
                break;
            case T_DIRT: v = Rgb(20 + n, 15 + n / 2, 9); break;
            case T_STONE:
                v = Rgb(15 + n, 15 + n, 16 + n);
                if (y % 8 == 7 || (x % 8 == ((y / 8) % 2) * 4 + 3)) v = Rgb(9, 9, 10);
                break;
            case T_WATER_A:
            case T_WATER_B: {
                // The waves repeat every 8 pixels across and every 4 down, so those of
                // neighbouring tiles join. In the top row the crests are at x = 0 and 8 for
                // T_WATER_A and, with 5 added, at 3 and 11 for T_WATER_B.
                int wave = (x + y * 2 + (t == T_WATER_B ? 5 : 0)) % 8;
                v = wave == 0 ? Rgb(18, 24, 31) : Rgb(4, 9 + n / 2, 22 + n);
                break;
            }
            case T_ROOF:
                v = Rgb(22 + n, 6, 5);
                if (y % 4 == 3) v = Rgb(14, 3, 3);
                break;
            case T_DOOR:
                v = Rgb(16 + n / 2, 9, 4);
                if (x == 0 || x == 15 || y == 0) v = Rgb(8, 4, 2);
                if (x == 12 && y == 8) v = Rgb(30, 27, 10);
                break;
            case T_BRICK:
                v = Rgb(24 + n / 2, 20, 14);
                if (y % 4 == 3 || x % 8 == ((y / 4) % 2) * 4) v = Rgb(14, 11, 8);
                break;
            }
            c.Set(x, y, v);
        }
    return c;
}

// ---- People ------------------------------------------------------------------------------------

struct Look {
    uint16_t shirt, hair, legs;
};

// One 32 x 48 view of a person: view 0 up, 1 down, 2 left, 3 right; step -1, 0, 1.
Canvas Person(const Look& look, int view, int step)
{
    Canvas c(32, 48);
    uint16_t skin = Rgb(29, 22, 17), dark = Rgb(3, 3, 4), boots = Rgb(8, 5, 3);
    // Legs and feet.
    int lift = step == 0 ? 0 : 2;
    c.Rect(11, 34 - (step < 0 ? lift : 0), 4, 10, look.legs);
    c.Rect(17, 34 - (step > 0 ? lift : 0), 4, 10, look.legs);
    c.Rect(10, 43 - (step < 0 ? lift : 0), 6, 3, boots);
    c.Rect(16, 43 - (step > 0 ? lift : 0), 6, 3, boots);
    // Body and arms.
    c.Rect(9, 20, 14, 15, look.shirt);
    // The arms swing opposite ways, and each hand takes the same shift so it stays at the end of
    // its sleeve: with step 1 the arm at x = 6 covers rows 23 to 33 and its hand starts at 34.
    int swing = step * 2;
    c.Rect(6, 21 + swing, 3, 11, look.shirt);
    c.Rect(23, 21 - swing, 3, 11, look.shirt);
    c.Rect(6, 32 + swing, 3, 2, skin);
    c.Rect(23, 32 - swing, 3, 2, skin);
    // Head.
    c.Ellipse(16, 12, 7, 8, skin);
    if (view == 0) {
        c.Ellipse(16, 11, 7, 8, look.hair);
    } else {
        c.Rect(9, 4, 15, 4, look.hair);
        if (view == 1) {
            c.Rect(12, 12, 2, 2, dark);
            c.Rect(19, 12, 2, 2, dark);
            c.Rect(14, 17, 4, 1, Rgb(20, 8, 8));
        } else if (view == 2) {
            c.Rect(10, 12, 2, 2, dark);
            c.Rect(18, 5, 6, 10, look.hair);
        } else {
            c.Rect(20, 12, 2, 2, dark);
            c.Rect(8, 5, 6, 10, look.hair);
        }
    }
    return c;
}

std::vector<uint8_t> PersonBlock(const Look& look)
{
    // The frame number is view * 3 plus 0 for standing, 1 for step -1 and 2 for step 1;
    // PersonActSet counts on this order. View 2 thus has frames 6, 7 and 8.
    std::vector<QhvFrame> frames;
    for (int view = 0; view < 4; ++view)
        for (int step : {0, -1, 1}) {
            Canvas c = Person(look, view, step);
            frames.push_back(EncodeQhvFrame(16, c.w, c.h, c.px.data()));
        }
    return BuildSpriteBlock(16, {}, frames);
}

std::vector<uint8_t> SingleBlock(const Canvas& c)
{
    return BuildSpriteBlock(16, {}, {EncodeQhvFrame(16, c.w, c.h, c.px.data())});
}

// A fault in the script is printed but does not stop the demo: the empty vector becomes an entry
// with offset 0 in the act set.
std::vector<uint16_t> Asm(const std::string& text)
{
    std::string error;
    std::vector<uint16_t> w = AssembleAct(text, &error);
    if (!error.empty()) std::fprintf(stderr, "datakit: act script: %s\n", error.c_str());
    return w;
}

// A person's act set: entries qq + dir for stand (qq 0), walk (8) and run (16).
std::vector<uint8_t> PersonActSet(int sprite)
{
    // Eight directions share four views; directions 4 to 7 borrow the side views, left for 4 and
    // 6, right for 5 and 7.
    static const int kView[8] = {0, 1, 2, 3, 2, 3, 2, 3};
    std::vector<std::vector<uint16_t>> entries(24);
    for (int dir = 0; dir < 8; ++dir) {
        int base = kView[dir] * 3;
        std::string head = "XY 0 32 WH 2 1 RF " + std::to_string(sprite) + " ";
        entries[dir] = Asm(head + "SD 6 PA " + std::to_string(base) + " ED OV");
        for (int run = 0; run < 2; ++run) {
            std::string d = run ? "SD 1 " : "SD 3 ";
            std::string s = "PA " + std::to_string(base) + " ED ";
            std::string a = "PA " + std::to_string(base + 1) + " ED ";
            std::string b = "PA " + std::to_string(base + 2) + " ED ";
            // The cycle passes through standing between the two steps. For direction 1 the frames
            // are 4, 3, 5, 3, kept in entry 9 for the walk and 17 for the run, which differ only
            // in the SD value.
            entries[(run ? 16 : 8) + dir] = Asm(head + d + a + s + b + s + "OV");
        }
    }
    return BuildActSet(entries);
}

// An act set with one still entry at each listed index.
std::vector<uint8_t> StillActSet(int sprite, const std::vector<int>& at, int framesFrom = -1)
{
    // The highest index sets the table's length; the gaps stay empty streams. The list {0, 96}
    // makes 97 entries, of which 95 have offset 0.
    int top = 0;
    for (int e : at) top = e > top ? e : top;
    std::vector<std::vector<uint16_t>> entries((size_t)top + 1);
    for (size_t i = 0; i < at.size(); ++i) {
        // With framesFrom the frame follows the place in the list, not the index: the icons pass
        // 20 to 32 from frame 0, so entry 20 shows frame 0 and entry 32 frame 12.
        int frame = framesFrom >= 0 ? framesFrom + (int)i : 0;
        entries[(size_t)at[i]] = Asm("RF " + std::to_string(sprite) + " PA " + std::to_string(frame) + " ED OV");
    }
    return BuildActSet(entries);
}

// A lantern post whose sprite is an 8-bit block (palette and indices), drawn
// unscaled: all_char sprite and act kDemoLanternSprite.
void AddLantern(std::map<int, std::vector<uint8_t>>& sprites, std::map<int, std::vector<uint8_t>>& acts)
{
    int w = 0, h = 0;
    std::vector<uint16_t> colours = DemoLanternImage(&w, &h);
    // Index 1 is the key (3 the second key); every colour gets an index from 4 on.
    std::vector<uint16_t> palette(256, 0);
    std::vector<uint8_t> indices(colours.size(), 1);
    int used = 4;
    for (size_t i = 0; i < colours.size(); ++i) {
        if (colours[i] == kKey) continue;
        // The search runs over the colours met so far and stops at used when none matches, which
        // is then the index the new colour takes. Scanning from the top, the roof gets 4 and the
        // frame 5; the lantern's six colours end at 9.
        int k = 4;
        while (k < used && palette[(size_t)k] != colours[i]) ++k;
        if (k == used && used < 256) palette[(size_t)used++] = colours[i];
        indices[i] = (uint8_t)k;
    }
    sprites[kDemoLanternSprite] = BuildSpriteBlock(8, palette, {EncodeQhvFrame(8, w, h, indices.data())});
    acts[kDemoLanternSprite] = StillActSet(kDemoLanternSprite, {0, 1, 2, 3});
}

// Both maps of a pack are filled completely before it is written, and a later assignment to the
// same key replaces an earlier one, so the order of the steps can decide which picture stays.
// Packs written before a failure are left on disk.
bool WritePacks(const std::string& root)
{
    // Sprites of people in all_char.qhv (ids 1..4), their acts in all_char.act.
    const Look looks[4] = {
        {Rgb(4, 8, 26), Rgb(6, 3, 1), Rgb(6, 6, 10)},
        {Rgb(24, 6, 6), Rgb(25, 20, 6), Rgb(8, 6, 4)},
        {Rgb(6, 20, 8), Rgb(2, 2, 2), Rgb(12, 10, 6)},
        {Rgb(22, 10, 24), Rgb(28, 28, 28), Rgb(5, 5, 12)},
    };
    std::map<int, std::vector<uint8_t>> charSprites, charActs;
    for (int i = 0; i < 4; ++i) {
        charSprites[i + 1] = PersonBlock(looks[i]);
        charActs[i + 1] = PersonActSet(i + 1);
    }
    AddLantern(charSprites, charActs);
    AddDemoBanditActs(charActs);
    // The GE layer's acts of the party (1000 the fallback, 1001-1013 and 1022
    // the heroes' poses): the person standing, in every pose entry the fights use.
    std::vector<int> poses;
    for (int q = 0; q < 144; ++q) poses.push_back(q);
    for (int act : {1000, 1001, 1002, 1003, 1004, 1005, 1010, 1011, 1012, 1013, 1022})
        charActs[act] = StillActSet(act == 1001 || act == 1011 ? 2 : 1, poses);
    if (!Check(WriteQhvPack(root + "all_char.qhv", charSprites), "all_char.qhv")) return false;
    if (!Check(WriteActPack(root + "all_char.act", charActs), "all_char.act")) return false;

    // The system acts 9001..9105 (all_sys local 1..105) with small pictures of their own.
    std::map<int, std::vector<uint8_t>> sysSprites, sysActs;
    Canvas cursor(12, 18);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x <= y * 2 / 3 && x < 12; ++x)
            cursor.Set(x, y, x == 0 || x == y * 2 / 3 ? Rgb(0, 0, 0) : Rgb(31, 31, 31));
    // Map keys are ids inside the pack, while the act scripts name sprites by the full number: key
    // 1 here is sprite 9001 in the acts.
    sysSprites[1] = SingleBlock(cursor);
    // qq 1: the down-arrow pointer of the map-side save screen.
    sysActs[1] = StillActSet(9001, {0, 1, 8, 13});

    Canvas loading(400, 76, Rgb(3, 4, 10));
    loading.Rect(0, 0, 400, 3, Rgb(20, 20, 26));
    loading.Rect(0, 73, 400, 3, Rgb(20, 20, 26));
    for (int i = 0; i < 10; ++i) loading.Rect(40 + i * 33, 32, 20, 12, Rgb(10 + i * 2, 18, 31 - i * 2));
    sysSprites[2] = SingleBlock(loading);
    sysActs[2] = StillActSet(9002, {79});

    Canvas dot(4, 4, Rgb(28, 28, 31));
    sysSprites[3] = SingleBlock(dot);
    sysActs[3] = StillActSet(9003, {0, 96});

    // Every system act from 9001 to 9015 exists; those without a picture of their own get a small box.
    for (int local : {4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 105}) {
        Canvas box(16, 16, Rgb(6, 8, 16));
        box.Rect(0, 0, 16, 1, Rgb(28, 26, 18));
        box.Rect(0, 15, 16, 1, Rgb(28, 26, 18));
        sysSprites[local] = SingleBlock(box);
        sysActs[local] = StillActSet(9000 + local, {0});
    }

    std::vector<QhvFrame> icons;
    for (int i = 0; i < 13; ++i) {
        Canvas icon(16, 20);
        icon.Ellipse(8, 8, 7, 7, Rgb(31, 31, 31));
        icon.Rect(7, 3, 2, 7, Rgb(20 + i / 2, 4, 4));
        icon.Rect(7, 12, 2, 2, Rgb(20 + i / 2, 4, 4));
        icons.push_back(EncodeQhvFrame(16, icon.w, icon.h, icon.px.data()));
    }
    sysSprites[6] = BuildSpriteBlock(16, {}, icons);
    std::vector<int> iconEntries;
    for (int q = 20; q <= 32; ++q) iconEntries.push_back(q);
    sysActs[6] = StillActSet(9006, iconEntries, 0);

    // The in-game menu's pictures (acts 10000, 10002, 10003 the slot cards'
    // portraits, 10004 and 10010, every entry its pages use): the small box,
    // until the demo has menu art.
    std::vector<int> menuEntries;
    for (int q = 0; q < 100; ++q) menuEntries.push_back(q);
    // No sprites are added for these acts here: each of their 100 entries shows frame 0 of sprite
    // 9004, stored under key 4.
    for (int local : {1000, 1002, 1003, 1004, 1010}) sysActs[local] = StillActSet(9004, menuEntries);
    // The fight menu's art first: the menu pages' pictures keep the entries they do not own.
    AddFightMenuArt(sysSprites, sysActs, 9004);
    AddDemoMenuPictures(sysSprites, sysActs);

    // The dialogue frames, caption plate and button replace their boxes.
    for (auto& [k, b] : DialogSpriteBlocks()) sysSprites[k] = b;
    // Both loops must follow the box loop, or the plain boxes would replace the dialogue pictures
    // under the same keys.
    for (auto& [k, a] : DialogActSets()) sysActs[k] = a;
    AddSwimPictures(sysSprites, sysActs);

    if (!Check(WriteQhvPack(root + "all_sys.qhv", sysSprites), "all_sys.qhv")) return false;
    if (!Check(WriteActPack(root + "all_sys.act", sysActs), "all_sys.act")) return false;

    // The fight backdrop and the tonic's picture; the other packs exist, empty.
    if (!Check(WriteDemoFightPacks(root), "all_map2")) return false;
    if (!Check(WriteDemoItemPacks(root), "all_item")) return false;
    for (int p : {2, 4}) {
        if (!Check(WriteQhvPack(root + QhvPackNames[p], {}), QhvPackNames[p])) return false;
        if (!Check(WriteActPack(root + ActPackNames[p], {}), ActPackNames[p])) return false;
    }
    return true;
}

// ---- The map ------------------------------------------------------------------------------------

Canvas TreePicture()
{
    Canvas c(48, 64);
    c.Rect(20, 40, 8, 24, Rgb(12, 7, 3));
    c.Ellipse(24, 24, 22, 22, Rgb(3, 12, 4));
    c.Ellipse(22, 22, 18, 18, Rgb(4, 16, 5));
    c.Ellipse(18, 16, 8, 7, Rgb(8, 21, 7));
    return c;
}

// The ground of a map while it is built. A cell word holds the zone number in its low bits and
// 0x40000000 for a wall; both are added with OR so that neither wipes the other.
struct Layout {
    int w, h;
    std::vector<uint32_t> cells;
    std::vector<uint32_t> tiles;   // two animation frames
    std::vector<ObjectDef> trees;

    Layout(int width, int height)
        : w(width), h(height), cells((size_t)width * height, 0), tiles((size_t)width * height * 2, 0)
    {}
    uint32_t& Cell(int x, int y) { return cells[(size_t)y * w + x]; }
    void SetTile(int x, int y, int t, int t2 = -1)
    {
        tiles[(size_t)y * w + x] = (uint32_t)t;
        // The second frame lies a whole map further on: in a 64 x 48 layout cell (2, 1) is word 66
        // in the first frame and 3072 + 66 = 3138 in the second. Without t2 both frames show the
        // same tile.
        tiles[(size_t)w * h + (size_t)y * w + x] = (uint32_t)(t2 < 0 ? t : t2);
    }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

Layout BuildLayout(const DemoOptions& o)
{
    // Each step may draw over the ones before, so their order shapes the map. Trees come last
    // because they look for walls, water and border that must already be marked.
    Layout L(o.width, o.height);
    Rng rng(o.seed);
    for (int y = 0; y < L.h; ++y)
        for (int x = 0; x < L.w; ++x) {
            int r = rng.Below(20);
            L.SetTile(x, y, r == 0 ? T_FLOWERS : r < 6 ? T_GRASS2 : T_GRASS);
        }
    // Paths.
    for (int x = 1; x < L.w - 1; ++x)
        for (int y = 12; y <= 13; ++y) L.SetTile(x, y, T_DIRT);
    for (int y = 1; y < L.h - 1; ++y)
        for (int x = 20; x <= 21; ++x) L.SetTile(x, y, T_DIRT);
    // The house: roof and front wall, a door, the trigger zone before it.
    for (int y = 4; y <= 10; ++y)
        for (int x = 26; x <= 35; ++x) {
            L.SetTile(x, y, y <= 7 ? T_ROOF : T_BRICK);
            L.Cell(x, y) |= 0x40000000u;
        }
    for (int x = kDemoZoneCellX; x < kDemoZoneCellX + 2; ++x) {
        L.SetTile(x, 10, T_DOOR);
        L.SetTile(x, 11, T_DIRT);
        L.Cell(x, kDemoZoneCellY) |= (uint32_t)kDemoZone;
    }
    // A pond, animated.
    int pcx = L.w * 45 / 64, pcy = L.h * 30 / 48;
    for (int y = 0; y < L.h; ++y)
        for (int x = 0; x < L.w; ++x) {
            // Half axes of 6.5 and 4.5 cells make the pond 13 cells wide and 9 high. Its centre
            // scales with the map: (45, 30) at 64 x 48, (33, 22) at 48 x 36.
            double dx = (x - pcx) / 6.5, dy = (y - pcy) / 4.5;
            if (dx * dx + dy * dy <= 1.0) {
                L.SetTile(x, y, T_WATER_A, T_WATER_B);
                L.Cell(x, y) |= 0x40000000u;
            }
        }
    // Border walls.
    for (int y = 0; y < L.h; ++y)
        for (int x = 0; x < L.w; ++x)
            if (x == 0 || y == 0 || x == L.w - 1 || y == L.h - 1) {
                L.SetTile(x, y, T_STONE);
                L.Cell(x, y) |= 0x40000000u;
            }
    // Trees: map objects of the middle layer, their trunks walls.
    const int spots[][2] = {{5, 4}, {14, 3}, {40, 18}, {8, 24}, {15, 32}, {28, 36}, {52, 8}, {56, 40}, {3, 40}};
    for (auto& s : spots) {
        int cx = s[0] * L.w / 64, cy = s[1] * L.h / 48;
        // Spots on blocked ground are skipped. The border is already wall here, so a tree that
        // passes has cx between 1 and w - 2, and the trunk cell at cx + 1 stays on the map.
        if (!L.Inside(cx, cy + 3) || (L.Cell(cx, cy + 3) & 0x40000000u)) continue;
        ObjectDef t;
        t.picture = 1;
        // In the picture the trunk covers columns 20 to 27 and ends at row 63. Shifted by -4 it
        // lies 16 to 23 pixels from cx * 16, inside cell cx + 1, and its foot falls in row cy + 3,
        // the cell marked as wall below.
        t.x = (uint16_t)(cx * 16 - 4);
        t.top = (uint16_t)(cy * 16);
        t.base = (uint16_t)(cy * 16 + 60);
        t.flags = 1 << 8;
        L.trees.push_back(t);
        L.Cell(cx + 1, cy + 3) |= 0x40000000u;
    }
    return L;
}

MapDef DemoMap(const DemoOptions& o, const Layout& L)
{
    MapDef m;
    m.code = 1;
    m.width = (uint16_t)L.w;
    m.height = (uint16_t)L.h;
    m.frames = 2;
    m.style = (uint16_t)o.mapStyle;
    m.cells = L.cells;
    m.tiles = L.tiles;
    m.zones.push_back({(uint32_t)kDemoZone, (uint32_t)kDemoZoneTalk, 0, 0, "door"});
    PictureDef tree;
    tree.index = 1;
    Canvas tc = TreePicture();
    Picture p;
    p.width = tc.w;
    p.height = tc.h;
    p.pixels = tc.px;
    tree.data = EncodePicture(p);
    m.pictures.push_back(tree);
    m.objects = L.trees;
    m.tileImage = DemoTileSet();
    if (o.rowScales) {
        std::vector<uint32_t> rows;
        // One scale per cell row, growing downwards from 800: at 48 rows the last is 800 + 47 *
        // 400 / 48 = 1191.
        for (int r = 0; r < L.h; ++r) rows.push_back((uint32_t)(800 + r * 400 / L.h));
        m.rowScale = RowScaleSection(2, rows);
    }
    return m;
}

MapsDat DemoDatabase(const DemoOptions& o, const Layout& L)
{
    MapsDat d;
    RoleRec hero;
    hero.guid = kDemoHeroGuid;
    hero.act = 1;
    hero.dir = 1;
    hero.cellX = kDemoHeroCellX;
    hero.cellY = kDemoHeroCellY;
    hero.flags = 0xD100;
    d.roles.push_back(hero);
    auto role = [&](uint16_t guid, uint16_t act, int x, int y, uint16_t talk, uint16_t path, uint16_t flags,
                    uint16_t dir) {
        RoleRec r;
        r.guid = guid;
        r.act = act;
        r.dir = dir;
        r.cellX = (uint16_t)x;
        r.cellY = (uint16_t)y;
        r.talk = talk;
        r.path = path;
        r.flags = flags;
        d.roles.push_back(r);
    };
    role(100, 2, 16, 15, 3, 0, 0xD900, 1);                        // addressed with confirm, turns to the hero
    role(101, 3, 24, 20, 0, 1, 0xD100, 3);                        // walks path 1
    role((uint16_t)kDemoTouchGuid, 4, 12, 20, 4, 0, 0xF100, 2);   // touch trigger
    role((uint16_t)kDemoTellerGuid, 2, 8, 30, (uint16_t)kDemoTellerTalk, 0, 0xD900, 0);   // the storyteller
    role((uint16_t)kDemoLanternGuid, (uint16_t)kDemoLanternSprite, kDemoLanternCellX, kDemoLanternCellY, 0, 0, 0x9108,
         1);
    Rng rng(o.seed * 31 + 5);
    int areaL = o.roleLeft < 1 ? 1 : o.roleLeft, areaT = o.roleTop < 1 ? 1 : o.roleTop;
    // A person takes two cells, x and x + 1, so the right limit is w - 3: at width 64 that is
    // cells 61 and 62 beside the wall at 63. A negative right or bottom limit means as far as the
    // map allows.
    int areaR = o.roleRight < 0 || o.roleRight > L.w - 3 ? L.w - 3 : o.roleRight;
    int areaB = o.roleBottom < 0 || o.roleBottom > L.h - 2 ? L.h - 2 : o.roleBottom;
    // i grows only when a place is found, while tries always grows, so a crowded area ends the
    // loop after 50 tries per wanted person with fewer people placed. An area turned inside out by
    // the limits places none.
    for (int i = 0, tries = 0; i < o.extraRoles && tries < o.extraRoles * 50 && areaL <= areaR && areaT <= areaB;
         ++tries) {
        int x = rng.Range(areaL, areaR), y = rng.Range(areaT, areaB);
        bool blocked = false;
        for (int k = 0; k < 2; ++k)
            if (const_cast<Layout&>(L).Cell(x + k, y) & 0x40000000u) blocked = true;
        if (blocked) continue;
        role((uint16_t)(200 + i), (uint16_t)(1 + i % 4), x, y, 0, 0, 0x9100, (uint16_t)(i % 8));
        ++i;
    }
    MapEntryRec e;
    e.map = 1;
    e.code = 1;
    // Only the low four bits of the style go in, so it cannot reach the rain bit: style 1 with
    // rain gives 0x401.
    e.flags = (uint16_t)((o.mapStyle & 0xF) | (o.rain ? 0x400 : 0));   // 0x400: it rains
    e.word6 = 4;
    e.animPeriod = 8;
    d.maps.push_back(e);
    // The start repeats the cell, act, direction and guid of the hero's role above; the two have
    // to agree.
    d.start.map = 1;
    d.start.cellX = kDemoHeroCellX;
    d.start.cellY = kDemoHeroCellY;
    d.start.act = 1;
    d.start.qq = 0;
    d.start.dir = 1;
    d.start.heroGuid = kDemoHeroGuid;
    d.start.openingTalk = 1;
    d.names.push_back({1, "Demo"});
    AddDemoShopkeeper(&d);
    return d;
}

// The second map, behind the house door: a small room with a rug in the middle
// (its zone talk plays music and warms the light) and the door back out.
MapDef DemoRoom()
{
    Layout L(kDemoRoomWidth, kDemoRoomHeight);
    for (int y = 0; y < L.h; ++y)
        for (int x = 0; x < L.w; ++x) {
            bool wall = x == 0 || y <= 2 || x == L.w - 1 || y == L.h - 1;
            L.SetTile(x, y, wall ? T_BRICK : T_DIRT);
            if (wall) L.Cell(x, y) |= 0x40000000u;
        }
    // The door is drawn on the bottom wall row, which stays blocked, so its zone is put on the row
    // above, where one can stand.
    for (int x = kDemoRoomDoorX; x < kDemoRoomDoorX + 2; ++x) {
        L.SetTile(x, L.h - 1, T_DOOR);
        L.Cell(x, L.h - 2) |= (uint32_t)kDemoRoomDoorZone;
    }
    for (int y = kDemoRugCellY - 1; y <= kDemoRugCellY + 1; ++y)
        for (int x = kDemoRoomDoorX - 2; x < kDemoRoomDoorX + 4; ++x) L.SetTile(x, y, T_ROOF);
    for (int x = kDemoRoomDoorX; x < kDemoRoomDoorX + 2; ++x) L.Cell(x, kDemoRugCellY) |= (uint32_t)kDemoRugZone;
    MapDef m;
    m.code = (uint32_t)kDemoRoomMap;
    m.width = (uint16_t)L.w;
    m.height = (uint16_t)L.h;
    m.frames = 2;
    m.cells = L.cells;
    m.tiles = L.tiles;
    m.zones.push_back({(uint32_t)kDemoRoomDoorZone, (uint32_t)kDemoRoomDoorTalk, 0, 0, "room door"});
    m.zones.push_back({(uint32_t)kDemoRugZone, (uint32_t)kDemoRugTalk, 0, 0, "rug"});
    m.tileImage = DemoTileSet();
    return m;
}

void AddDemoRoom(MapsDat* d)
{
    MapEntryRec e;
    e.map = (uint16_t)kDemoRoomMap;
    e.code = (uint16_t)kDemoRoomMap;
    e.flags = 1;
    e.word6 = 4;
    e.animPeriod = 8;
    d->maps.push_back(e);
    d->names.push_back({(uint16_t)kDemoRoomMap, "Room"});
    d->tracks = {"", kDemoMusicFile};
}

std::vector<uint8_t> DemoMusic()
{
    std::vector<int16_t> pcm = SinePcm16(22050 * 2, 22050, 1, 330.0, 5000);
    return MakeWav(1, 22050, 16, PcmBytes(pcm, 16));
}

}   // namespace

std::vector<uint16_t> DemoLanternImage(int* width, int* height)
{
    // The canvas starts filled with kKey, which AddLantern leaves at index 1, so only the drawn
    // parts get colours. Rgb never gives kKey, so no drawn pixel can be taken for background.
    Canvas c(12, 40);
    c.Rect(5, 14, 2, 26, Rgb(6, 6, 7));    // post
    c.Rect(3, 38, 6, 2, Rgb(9, 9, 10));    // foot
    c.Rect(1, 2, 10, 12, Rgb(10, 8, 4));   // frame
    c.Rect(3, 4, 6, 8, Rgb(31, 27, 9));    // light
    c.Rect(5, 6, 2, 4, Rgb(31, 31, 24));
    c.Rect(0, 0, 12, 2, Rgb(14, 4, 3));   // roof
    *width = c.w;
    *height = c.h;
    return c.px;
}

std::vector<uint8_t> DemoTileSet()
{
    std::vector<uint8_t> set;
    // Tiles follow one another without a head, 16 * 16 * 2 = 512 bytes each: tile t starts at t *
    // 512 and the ten make 5120 bytes.
    for (int t = 0; t < T_COUNT; ++t) {
        std::vector<uint8_t> b = Tile(t).Bytes16();
        set.insert(set.end(), b.begin(), b.end());
    }
    return set;
}

bool WriteDemo(const std::string& dir) { return WriteDemo(dir, DemoOptions{}); }

bool WriteDemo(const std::string& dir, const DemoOptions& options)
{
    // "Env.dat" names the install folder, and the game runs inside it: a
    // relative path would be taken from there, so the folder is made absolute.
    std::error_code ec;
    std::string root = std::filesystem::absolute(dir.empty() ? "." : dir, ec).lexically_normal().string();
    if (ec) root = dir.empty() ? "." : dir;
    // Later paths are joined by plain appending, so the slash must be there. An empty dir has been
    // replaced by the current folder, so back() has a character to look at.
    if (root.back() != '/') root += '/';
    if (!Check(MakeDirs(root), root)) return false;
    // The folders come first because WriteFile does not create them: the music and the opening
    // would fail without theirs.
    for (const char* sub : {"data", "Save", "Music", "ScrnShot", "Video"})
        if (!Check(MakeDirs(root + sub), root + sub)) return false;

    DemoOptions o = options;
    // The house and the paths start at fixed cells, the house reaching column 35; on too small a
    // map they would be written outside its arrays.
    if (o.width < 48) o.width = 48;
    if (o.height < 36) o.height = 36;

    // The program finds its install folder through "Env.dat" of its current folder.
    EnvSettings env;
    env.installPath = root;
    if (!Check(WriteEnvFile(root + "Env.dat", env), "Env.dat")) return false;

    // A few short effects so the effect player has a bank to open.
    std::vector<SoundBankEntry> sounds;
    for (int n : {1, 2, 140}) {
        SoundBankEntry e;
        e.effect = n;
        e.kind = 1;
        e.bytes = MakeWav(1, 22050, 16, PcmBytes(SinePcm16(2205, 22050, 1, 440.0 + 110.0 * n, 8000), 16));
        sounds.push_back(e);
    }
    if (!Check(WriteSoundBank(root + "all.snd", sounds), "all.snd")) return false;

    if (!WritePacks(root)) return false;

    Layout layout = BuildLayout(o);
    MapsDat database = DemoDatabase(o, layout);
    // This gets the cells and tiles to change in place, so it has to run before DemoMap copies
    // them for HUGE.lmf.
    AddDemoMouseCorner(layout.w, &layout.cells, &layout.tiles, T_STONE, &database);
    AddStoryRoles(&database);
    if (!Check(WriteLmf(root + "HUGE.lmf", {DemoMap(o, layout), DemoRoom()}), "HUGE.lmf")) return false;
    AddDemoRoom(&database);
    if (!Check(WriteFile(root + "Music/" + kDemoMusicFile, DemoMusic()), kDemoMusicFile)) return false;
    // Path 1: walk right along the row and back (walk ops of the path scripts).
    std::map<int, std::vector<uint16_t>> paths;
    // The pairs 30, 20 and 24, 20 are cells; role 101 uses this path and starts at 24, 20, so it
    // comes back to where it began.
    paths[1] = {7, 30, 20, 8, 7, 24, 20, 8, 0};
    if (options.walkers) AddDemoWalkers(&database, &paths);
    AddDemoBram(&database);
    AddDemoStranger(&database);
    // Everything that adds people or maps has to be done by here: later changes to database would
    // not reach the file.
    if (!Check(WriteMapsDat(root + "maps.dat", database), "maps.dat")) return false;
    if (!Check(WritePathFiles(root, paths), "path%d.dat")) return false;
    if (!Check(WriteDemoTalks(root, o.openingAnimation), "Talk1.dat")) return false;
    if (!Check(WriteGeDemo(root), "the GE data files")) return false;
    if (!Check(WriteSceneDemo(root), "Video/opening.ani")) return false;
    return true;
}

}   // namespace datakit
