/*
 * Puts a swimmer and a save point into the demo: their map records, talk scripts, caption names
 * and the pictures of the swimming game. A talk number links a role to its script, and a name
 * number links a caption op to its text, so both sides use the same constants. The pictures are
 * drawn on canvases, encoded into one sprite block and shown through an act set whose scripts pick
 * frames by position in that block.
 */
#include "datakit/demo_story.h"
#include <cstdio>
#include "datakit/act.h"
#include "datakit/canvas.h"
#include "datakit/qhv.h"

namespace datakit {

namespace {

constexpr uint16_t kTrigger = 0xFFF0;

// Deep water that tiles seamlessly: bands of light drifting across it.
Canvas Water()
{
    Canvas p(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The wave repeats every 32 pixels across and every 16 down, and 64 is a multiple of
            // both, so the bands meet at the tile's edges. The bubble dots do not repeat this way,
            // but being single pixels they show no seam.
            int wave = (x + 2 * y) % 32;
            int bubble = (x * 7 + y * 13) % 61 == 0;
            p.Set(x, y, bubble ? Rgb(22, 28, 31) : wave < 3 ? Rgb(6, 14, 26) : Rgb(2, 6 + (y % 16) / 8, 18));
        }
    return p;
}

Canvas Swimmer()
{
    Canvas p(24, 32);
    p.Ellipse(12, 6, 5, 5, Rgb(28, 22, 16));   // head
    p.Rect(10, 0, 5, 3, Rgb(6, 3, 1));         // hair
    p.Ellipse(12, 18, 6, 8, Rgb(4, 8, 26));    // body
    p.Rect(2, 12, 6, 3, Rgb(28, 22, 16));      // arms out
    p.Rect(16, 12, 6, 3, Rgb(28, 22, 16));
    p.Rect(8, 26, 3, 6, Rgb(28, 22, 16));   // legs
    p.Rect(13, 26, 3, 6, Rgb(28, 22, 16));
    return p;
}

Canvas Fish(int w, int h, uint16_t body, uint16_t fin)
{
    Canvas p(w, h);
    // For the 20 by 12 fish this is a body centred at (9, 6) with radii 7 and 5. The fin goes on
    // the right and the eye at (5, 5), so the fish faces left.
    p.Ellipse(w / 2 - 1, h / 2, w / 2 - 3, h / 2 - 1, body);
    for (int j = 0; j < h / 2; ++j) p.Rect(w - 4, h / 2 - j / 2, 3, j + 1, fin);
    p.Set(w / 4, h / 2 - 1, Rgb(0, 0, 0));
    return p;
}

Canvas Rock()
{
    Canvas p(40, 32);
    p.Ellipse(20, 18, 18, 13, Rgb(11, 11, 12));
    p.Ellipse(15, 13, 8, 5, Rgb(16, 16, 17));
    return p;
}

Canvas Jelly()
{
    Canvas p(28, 28);
    p.Ellipse(14, 9, 12, 8, Rgb(29, 14, 24));
    for (int x = 4; x < 26; x += 5) p.Rect(x, 16, 2, 12, Rgb(24, 10, 20));
    return p;
}

Canvas Weed()
{
    Canvas p(16, 48);
    // The stem sways by switching between x = 5 and x = 8 every six rows.
    for (int y = 0; y < 48; ++y) p.Rect(6 + (y / 6) % 2 * 3 - 1, y, 3, 1, Rgb(4, 18, 6));
    for (int y = 4; y < 44; y += 8) p.Rect(2, y, 5, 2, Rgb(6, 22, 8));
    return p;
}

Canvas Log()
{
    Canvas p(48, 16);
    p.Rect(2, 3, 44, 10, Rgb(14, 8, 3));
    p.Rect(2, 6, 44, 1, Rgb(9, 5, 2));
    p.Ellipse(4, 8, 3, 5, Rgb(20, 14, 7));
    return p;
}

std::vector<uint16_t> Asm(const std::string& text)
{
    std::string error;
    std::vector<uint16_t> w = AssembleAct(text, &error);
    // A script error is only printed; the words that came back are still returned and go into the
    // act set.
    if (!error.empty()) std::fprintf(stderr, "datakit: act script: %s\n", error.c_str());
    return w;
}

// A caption from the name file, a waiting box, and the wait for its close.
TalkScript& Say(TalkScript& s, int name, const std::string& text)
{
    s.op(91).w((uint16_t)name);
    s.box(1, kTrigger, text);
    return s.op(14).w(kTrigger);
}

}   // namespace

void AddStoryRoles(MapsDat* d)
{
    d->roles.push_back(StandingRole(kDemoSwimmerGuid, 3, kDemoSwimmerCellX, kDemoSwimmerCellY, kDemoSwimTalk));
    d->roles.push_back(StandingRole(kDemoSavePointGuid, 4, kDemoSavePointCellX, kDemoSavePointCellY, kDemoSaveTalk));
}

void AddStoryTalks(std::map<int, TalkScript>& t)
{
    // 11: the swimmer sends the hero down into the lake; the talk goes on once
    // the game has ended.
    TalkScript& swim = t[kDemoSwimTalk];
    Say(swim, kDemoNameSwimmer, "The lake is deep here.%NDive in and swim up to the surface!");
    swim.op(210);
    // Only this last box is followed by end(), because the script has to run on past op 210 to
    // reach it.
    Say(swim, kDemoNameSwimmer, "Well swum! Come back any time.").end();

    // 12: the save point opens the map's save screen on its slot page.
    TalkScript& save = t[kDemoSaveTalk];
    Say(save, kDemoNameSavePoint, "A quiet stone to rest by.%NWrite your journey down here.");
    save.op(135).end();
}

void AddStoryNames(std::map<int, std::string>& names)
{
    names[kDemoNameSwimmer] = "Nerin";
    names[kDemoNameSavePoint] = "Save Stone";
}

void AddSwimPictures(std::map<int, std::vector<uint8_t>>& sprites, std::map<int, std::vector<uint8_t>>& acts)
{
    // The position in this array becomes the frame number in the sprite block, so a new picture
    // goes at the end or entryFrame changes with it.
    const Canvas frames[] = {
        Water(), Swimmer(), Fish(20, 12, Rgb(30, 16, 4), Rgb(26, 10, 2)), Rock(), Jelly(),
        Weed(),  Log(),     Fish(14, 8, Rgb(30, 28, 6), Rgb(24, 22, 4)),
    };
    std::vector<QhvFrame> block;
    for (const Canvas& p : frames) block.push_back(p.Frame());
    sprites[kDemoSwimLocal] = BuildSpriteBlock(16, {}, block);

    // Entry -> frame; the water is tiled from its corner, the others are
    // placed by their centres.
    const int entryFrame[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {11, 7}};
    // Twelve slots because the highest entry is 11; entries 7 to 10 stay empty so that the second
    // fish keeps its number.
    std::vector<std::vector<uint16_t>> entries(12);
    const std::string sprite = std::to_string(9000 + kDemoSwimLocal);
    for (const auto& ef : entryFrame) {
        const Canvas& p = frames[ef[1]];
        // Entry 1 shows the 24 by 32 swimmer, so its script is "XY 12 16 RF 9010 PA 1 ED OV";
        // entry 0 has no XY part.
        std::string hot = ef[0] == 0 ? "" : "XY " + std::to_string(p.w / 2) + " " + std::to_string(p.h / 2) + " ";
        entries[(size_t)ef[0]] = Asm(hot + "RF " + sprite + " PA " + std::to_string(ef[1]) + " ED OV");
    }
    acts[kDemoSwimLocal] = BuildActSet(entries);
}

}   // namespace datakit
