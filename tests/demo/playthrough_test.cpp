// The demo played through by the input scripts beside this file, on the real
// program, headless: the captured frames show Mara's question, her reply to
// the second answer, the in-game menu, and the map again; Bram's question, the
// fight with its command menu, its skill list and item list, a bandit falling
// to the skill, the reward box, the map with Bram's words and then without
// them, the menu's first page, and the map after the save, which holds the
// learned skill, the MP it cost and the tonic's spent use; a second run loads
// slot 3 and shows the hero where he was saved. No error box in either run.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "../capture_png.h"
#include "../demo_run.h"
#include "datakit/demo_fight.h"
#include "datakit/ge.h"
#include "fight/SGFightTools.h"
#include "menu/GeSaveLoad.h"
#include "platform/glyphs.h"

namespace {

using testpng::Differing;
using testpng::Png;
using testpng::ReadPng;

// Share of pixels that are not black.
double Lit(const Png& p)
{
    size_t lit = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        if (p.rgb[i] || p.rgb[i + 1] || p.rgb[i + 2]) ++lit;
    return (double)lit / (640.0 * 480.0);
}

// A headless run of the demo with the script beside this file; its output
// in out-TAG.txt and err-TAG.txt.
int RunDemo(const demorun::Sandbox& box, const char* launcher, const char* script, int frames,
            const std::string& captures, const std::string& cap, const std::string& tag)
{
    demorun::Options o = box.DemoRun();
    o.launcher = launcher;
    o.frames = frames;
    o.input = (std::filesystem::path(__FILE__).parent_path() / script).string();
    o.captureDir = cap;
    o.captureFrames = captures;
    o.out = box.dir + "/out-" + tag + ".txt";
    o.err = box.dir + "/err-" + tag + ".txt";
    return demorun::Run(o);
}

using demorun::ReadText;

// The pixel's red, green and blue.
struct Rgb8 {
    int r, g, b;
};
Rgb8 At(const Png& p, int x, int y)
{
    const size_t i = ((size_t)y * 640 + x) * 3;
    return {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
}

// Pixels of the text colours (warm, on a box's blue) inside [x0, x1) x [y0, y1).
int Warm(const Png& p, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb8 c = At(p, x, y);
            if (c.r > 100 && c.r > c.b + 30) ++n;
        }
    return n;
}

// Pixels of the tonic's red inside [x0, x1) x [y0, y1).
int Red(const Png& p, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb8 c = At(p, x, y);
            if (c.r > 150 && c.g < 90 && c.b < 130) ++n;
        }
    return n;
}

}   // namespace

TEST(Playthrough, FromTheOpeningThroughTheFightToASaveAndItsLoad)
{
    if (!FreeTypeGlyphSource()) GTEST_SKIP() << "no Ming face installed (fonts-arphic-uming)";
    demorun::Sandbox box("playthrough-");
    ASSERT_TRUE(box.Made());
    const std::string dir = box.dir, game = box.game, cap = box.cap, cap2 = dir + "/cap2";
    std::filesystem::create_directories(cap2);
    ASSERT_TRUE(box.WriteDemo());
    ASSERT_FALSE(std::filesystem::exists(game + "/Save/3.sav"));

    const int status =
        RunDemo(box, "start", "playthrough.input", 1630,
                "200,345,420,490,550,705,760,785,905,925,950,965,1025,1140,1225,1340,1370,1375,1430,1625", cap, "play");
    EXPECT_EQ(status, 0);
    const std::string err = ReadText(dir + "/err-play.txt");
    EXPECT_EQ(err.find('['), std::string::npos) << err;   // boxes reach stderr as "[caption] text"
    auto frame = [&](const std::string& from, int n) {
        Png png;
        EXPECT_TRUE(ReadPng(from + "/frame-" + std::to_string(n) + ".png", &png)) << n;
        return png;
    };
    const Png map = frame(cap, 200), question = frame(cap, 345), reply = frame(cap, 420), menu = frame(cap, 490),
              back = frame(cap, 550), atBram = frame(cap, 705), bramAsks = frame(cap, 760), choices = frame(cap, 785),
              fightMenu = frame(cap, 905), skills = frame(cap, 925), fighting = frame(cap, 950),
              afterSkill = frame(cap, 965), items = frame(cap, 1025), reward = frame(cap, 1140),
              gold = frame(cap, 1225), words = frame(cap, 1340), restored = frame(cap, 1370),
              beforeSave = frame(cap, 1375), status1 = frame(cap, 1430), saved = frame(cap, 1625);
    ASSERT_FALSE(HasFailure());

    // Mara: her boxes stand below her, the question, then the reply in its place.
    {
        const int x0 = 60, y0 = 280, x1 = 480, y1 = 380;
        EXPECT_GT(Differing(map, question, x0, y0, x1, y1), 800);
        EXPECT_GT(Differing(question, reply, x0, y0, x1, y1), 800);
    }
    EXPECT_GT(Lit(map), 0.9);
    EXPECT_GT(Differing(map, menu, 0, 0, 640, 480), 640 * 480 * 9 / 10);   // the menu's page covers the map
    EXPECT_GT(Lit(back), 0.9);                                             // the map again

    // Bram: the hero walked down to him (the map scrolled), his question in a box above them.
    const int bx0 = 210, by0 = 76, bx1 = 548, by1 = 180;
    EXPECT_GT(Differing(back, atBram, 0, 0, 640, 480), 640 * 480 / 4);
    EXPECT_GT(Differing(atBram, bramAsks, bx0, by0, bx1, by1), (bx1 - bx0) * (by1 - by0) / 2);
    // Its two answers stand on lines of their own, "Not now" on the third.
    EXPECT_GT(Warm(choices, 222, 140, 320, 162), 60);

    // The fight on its backdrop: sky over field, the command cross at the lower left
    // while the hero chooses, gone once the skill and its target are chosen.
    const Rgb8 sky = At(fightMenu, 320, 10), field = At(fightMenu, 320, 300);
    EXPECT_GT(sky.b, sky.g);
    EXPECT_GT(field.g, field.b);
    EXPECT_GT(Differing(atBram, fightMenu, 0, 0, 640, 480), 640 * 480 / 2);
    EXPECT_GT(Differing(fightMenu, fighting, 10, 340, 150, 455), 2000);
    // The skill list, then the item list, over the upper screen: the skill's
    // MP box holds its cost, the item list the tonic's picture.
    const int lx0 = 21, ly0 = 0, lx1 = 621, ly1 = 340;
    EXPECT_GT(Differing(fightMenu, skills, lx0, ly0, lx1, ly1), (lx1 - lx0) * (ly1 - ly0) / 2);
    EXPECT_GT(Differing(fightMenu, items, lx0, ly0, lx1, ly1), (lx1 - lx0) * (ly1 - ly0) / 2);
    EXPECT_GT(Differing(skills, items, 540, 148, 612, 168), 200);
    EXPECT_GT(Red(items, 99, 30, 195, 142), 1000);
    EXPECT_EQ(Red(skills, 99, 30, 195, 142), 0);
    // The skill felled the bandit it hit in the first round: an attack would not.
    EXPECT_GT(Differing(fightMenu, afterSkill, 165, 225, 210, 280), 100);
    // A bandit fell (they stand left of the middle), and the reward box came.
    EXPECT_GT(Differing(fightMenu, reward, 160, 150, 280, 285), 100);
    EXPECT_GT(Differing(fighting, reward, 100, 280, 540, 330), 800);
    // Its lines are written: the gold line's number stands out in warm glyphs
    // on the box's blue.
    EXPECT_GT(Warm(gold, 225, 302, 262, 318), 40);

    // The map again: the same place as before the fight, Bram's words in a box,
    // then closed, the map as it was.
    EXPECT_LT(Differing(atBram, words, 0, 200, 640, 480), 640 * 280 / 10);
    EXPECT_GT(Differing(atBram, words, 180, 96, 580, 160), 400 * 64 / 2);
    EXPECT_LT(Differing(atBram, restored, 180, 96, 580, 160), 400 * 64 / 10);
    EXPECT_GT(Lit(restored), 0.9);

    // The menu's first page (status) covers the map; after the save the map is back.
    EXPECT_GT(Differing(beforeSave, status1, 0, 0, 640, 480), 640 * 480 * 8 / 10);
    EXPECT_LT(Differing(beforeSave, saved, 0, 0, 640, 480), 640 * 480 / 10);
    EXPECT_TRUE(std::filesystem::exists(game + "/Save/3.sav"));

    // The save: the hero (2000, the first record) knows the skill and has not
    // won back all the MP it cost; of the two tonics one use is spent.
    {
        const std::string bytes = ReadText(game + "/Save/3.sav");
        ASSERT_GE(bytes.size(), 4u + (size_t)kSaveSlotBlockSize);
        std::vector<uint8_t> block(bytes.begin() + 4, bytes.begin() + 4 + kSaveSlotBlockSize);
        const uint8_t* hero = SlotCharacterRecord(block.data(), datakit::kDemoSparHero - kSlotFirstHero);
        ASSERT_NE(hero, nullptr);
        auto attribute = [&](int number) {
            for (int k = 0; k < kSlotCharacterAttributeCount; ++k)
                if (kSlotCharacterAttributes[k] == number) return CharacterWord(hero, CHAR_ATTRIBUTES + k);
            return -1;
        };
        std::vector<int32_t> learned;
        for (int k = 0; k < CharacterWord(hero, CHAR_SKILL_COUNT) && k < kSlotSkillMax; ++k)
            learned.push_back(CharacterWord(hero, CHAR_SKILLS + k));
        EXPECT_EQ(learned, std::vector<int32_t>{datakit::kDemoSparSkill});
        EXPECT_GE(attribute(ATTR_MP_MAX), datakit::kDemoSparSkillCost);
        EXPECT_LT(attribute(ATTR_MP), attribute(ATTR_MP_MAX));
        int tonics = -1, usesLeft = -1;
        for (int i = 0; i < BlockWord(block.data(), SLOT_ITEM_COUNT) && i < kSlotItemMax; ++i)
            if (SlotItemField(block.data(), i, ITEM_REC_ID) == datakit::kGeDemoTonic) {
                tonics = SlotItemField(block.data(), i, ITEM_REC_COUNT);
                usesLeft = SlotItemField(block.data(), i, ITEM_REC_PROP7);
            }
        EXPECT_EQ(tonics, datakit::kDemoBramTonics);
        EXPECT_EQ(usesLeft, 3 - 1);   // the tonic's three uses per item
    }

    // The second run loads slot 3: the hero stands where he was saved.
    const int status2 = RunDemo(box, "load", "playthrough_load.input", 130, "125", cap2, "load");
    EXPECT_EQ(status2, 0);
    const std::string err2 = ReadText(dir + "/err-load.txt");
    EXPECT_EQ(err2.find('['), std::string::npos) << err2;
    Png loaded;
    ASSERT_TRUE(ReadPng(cap2 + "/frame-125.png", &loaded));
    const int hx0 = 266, hy0 = 205, hx1 = 316, hy1 = 275;   // the hero and Bram beside him
    const int crop = (hx1 - hx0) * (hy1 - hy0);
    EXPECT_LT(Differing(beforeSave, loaded, hx0, hy0, hx1, hy1), crop / 20);
    EXPECT_GT(Differing(map, loaded, hx0, hy0, hx1, hy1), crop / 5);   // not the start's view
}
