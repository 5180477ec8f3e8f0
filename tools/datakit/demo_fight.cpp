// The demo's sparring fight with Bram.
#include "datakit/demo_fight.h"

#include <cstdio>
#include <string>

#include "datakit/act.h"
#include "datakit/canvas.h"
#include "datakit/demo_menu.h"
#include "datakit/ge.h"
#include "datakit/ge_rewards.h"
#include "datakit/mapfiles.h"
#include "datakit/qhv.h"
#include "datakit/talk.h"

namespace datakit {

namespace {

constexpr uint16_t kTrigger = 0xFFF0;
constexpr int64_t kTargetDest = 0x7EFF1001, kTargetOtherUp = 0x7EFF1005;
constexpr int kHp = 17;

std::vector<uint16_t> Asm(const std::string& text)
{
    std::string error;
    std::vector<uint16_t> w = AssembleAct(text, &error);
    if (!error.empty()) std::fprintf(stderr, "datakit: act script: %s\n", error.c_str());
    return w;
}

// One still frame of a sprite in every listed entry.
std::vector<uint8_t> Still(int sprite, int entries)
{
    std::vector<std::vector<uint16_t>> e((size_t)entries);
    for (auto& x : e) x = Asm("RF " + std::to_string(sprite) + " PA 0 ED OV");
    return BuildActSet(e);
}

TalkScript& Say(TalkScript& s, const std::string& text)
{
    s.op(91).w((uint16_t)kDemoNameBram);
    s.box(1, kTrigger, text);
    return s.op(14).w(kTrigger);
}

GeRecordWriter Script(uint32_t id) { return GeRecordWriter(kGeHeadScript, id); }

// A dusk sky over a field, with a horizon line: the backdrop of every fight.
std::vector<uint16_t> Backdrop(int w, int h)
{
    std::vector<uint16_t> px((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t c;
            if (y < h * 2 / 5) c = Rgb(4 + y * 10 / (h * 2 / 5), 6 + y * 8 / (h * 2 / 5), 16);
            else if (y < h * 2 / 5 + 3) c = Rgb(20, 18, 10);
            else c = Rgb(5, 12 + ((x / 32 + y / 24) & 1), 4);
            px[(size_t)y * w + x] = c;
        }
    return px;
}

}   // namespace

void AddDemoBram(MapsDat* d)
{
    d->roles.push_back(StandingRole(kDemoBramGuid, 3, kDemoBramCellX, kDemoBramCellY, kDemoBramTalk, 3));
}

void AddDemoBramTalk(std::map<int, TalkScript>& t)
{
    TalkScript& s = t[kDemoBramTalk];
    Say(s, "Care for a sparring match?%N%BYes, let's fight!.%N%BNot now.");
    s.op(41).target("bram_yes").target("bram_no");
    // What the fight needs comes before it: tonics for the hero and a skill
    // he can use from the fight menu.
    s.label("bram_yes");
    Say(s, "Take two tonics, and try the bolt I showed you.");
    s.op(128).w((uint16_t)kGeDemoTonic).w((uint16_t)kDemoBramTonics);
    // A GE script run at once brings the party onto the GE side first: a
    // game started on the map has no hero object there for the skill yet.
    s.op(777).w((uint16_t)kDemoSparGather);
    s.op(131).w((uint16_t)kDemoSparHero).w((uint16_t)kDemoSparSkill);
    s.op(777).w((uint16_t)kDemoSparScene);
    Say(s, "Well fought! Come back any time.").end();
    s.label("bram_no");
    Say(s, "Another day, then.").end();
}

void AddGeDemoSpar(std::map<int, GeDataFile>& files)
{
    // Two bandits share one record; their command is their attack at a hero.
    GeRecordWriter bandit(kGeHeadObject, kDemoBanditRecord);
    bandit.Text(0xF000, 2, "Bandit");
    const std::vector<std::pair<int, int64_t>> props = {{5, 1},
                                                        {16, 30},
                                                        {17, 30},
                                                        {29, 6},
                                                        {41, 2},
                                                        {47, 5},
                                                        {182, 0xEFFF},
                                                        {190, 12},
                                                        {219, 6},
                                                        {180, kDemoBanditAttack},
                                                        {181, kTargetOtherUp}};
    for (const auto& [n, v] : props) bandit.Cmd(0x1001, 0, {n, v});
    files[5].records.push_back(bandit);

    // The set-up: the game goes on after a defeat, the main script, the
    // party and the bandits on their slots, the scene drawn.
    GeRecordWriter setUp = Script(kDemoSparScene);
    setUp.Cmd(0x2013, 0, {4, 1})
        .Cmd(0x2010, 0, {kDemoSparMain})
        .Cmd(0x2005, 0, {2000, 0})
        // The bandits' slots nearer the middle, in the part of the scene the screen shows.
        .Cmd(0x2014, 0, {4, 330, 350})
        .Cmd(0x2014, 0, {5, 400, 280})
        .Cmd(0x2005, 0, {1250, 4})
        .Cmd(0x2005, 0, {1250, 5})
        .Cmd(0x2013, 0, {0, 1})
        .Cmd(0x2051, 0, {3});
    // After every action: a fallen party loses, fallen bandits win (the
    // victory script runs once the victory steps are done).
    GeRecordWriter main = Script(kDemoSparMain);
    main.Cmd(0x200C, 0, {kDemoSparLost}).Cmd(0x200D, 0, {kDemoSparWon});
    GeRecordWriter won = Script(kDemoSparWon);
    won.Cmd(0x200E, 0, {});
    GeRecordWriter lost = Script(kDemoSparLost);
    lost.Cmd(0x200F, 0, {});
    // The hero's attack (both forms) hits the target chosen at its turn; a
    // bandit picks a living hero first.
    std::vector<GeRecordWriter> s = {setUp, main, won, lost};
    for (int id : {kDemoHeroAttack, kDemoHeroAttack + 1})
        s.push_back(Script(id).Cmd(0x2051, 0, {6}).Cmd(0x200B, 0, {kTargetDest, kHp, -kDemoSparDamage}));
    s.push_back(Script(kDemoBanditAttack)
                    .Cmd(0x2007, 0, {kTargetOtherUp})
                    .Cmd(0x2051, 0, {6})
                    .Cmd(0x200B, 0, {kTargetDest, kHp, -kDemoBanditDamage}));
    // The tonic heals whoever the hero chose; the bolt hits the chosen bandit.
    s.push_back(Script(kDemoTonicFightUse).Cmd(0x2051, 0, {6}).Cmd(0x200B, 0, {kTargetDest, kHp, kDemoTonicHeal}));
    // Used from the in-game menu it heals the lead hero.
    s.push_back(Script(kDemoTonicMenuUse).Cmd(0x200B, 0, {2000, kHp, kDemoTonicHeal}));
    s.push_back(
        Script(kDemoSparSkillScript).Cmd(0x2051, 0, {6}).Cmd(0x200B, 0, {kTargetDest, kHp, -kDemoSparSkillDamage}));
    s.push_back(Script(kDemoSparGather));
    for (auto& r : s) files[0].records.push_back(r);

    // The skill: one living enemy as its target, its cost, its fight script.
    GeRecordWriter skill(kGeHeadItem, kDemoSparSkill);
    skill.Text(0xF000, 2, "Bolt").Text(0xF001, 2, "A spark of force at one foe.");
    for (const auto& [n, v] :
         std::vector<std::pair<int, int64_t>>{{0, 0}, {2, kDemoSparSkillScript}, {5, kDemoSparSkillCost}, {8, 2}})
        skill.Cmd(0x0001, 0, {n, v});
    files[8].records.push_back(skill);
}

void AddDemoBanditActs(std::map<int, std::vector<uint8_t>>& charActs)
{
    // Monster act = (id + 20000) / 10: a person sprite in every pose entry.
    charActs[(kDemoBanditRecord + 20000) / 10] = Still(4, 144);
}

bool WriteDemoFightPacks(const std::string& root)
{
    const int w = 800, h = 600;   // fights are laid out on 800 x 600
    std::vector<uint16_t> px = Backdrop(w, h);
    std::map<int, std::vector<uint8_t>> sprites, acts;
    sprites[1] = BuildSpriteBlock(16, {}, {EncodeQhvFrame(16, w, h, px.data())});
    acts[1] = Still(kDemoFightBackdrop, 1);
    return WriteQhvPack(root + "all_map2.qhv", sprites) && WriteActPack(root + "all_map2.act", acts);
}

bool WriteDemoItemPacks(const std::string& root)
{
    // Each item's picture beside the description of the item lists, which
    // draw act id (entry 0) at (-47, 3): keyed up to (kPictureX, kPictureY).
    // Every demo item has one: a list that reaches an item without it stops
    // with an error box.
    constexpr int kPictureX = 52, kPictureY = 30;
    const int ox = kPictureX + 47, oy = kPictureY - 3;
    auto picture = [&](int id) {
        Canvas c(ox + 96, oy + 112);
        const uint16_t glass = Rgb(20, 24, 28), tonic = Rgb(26, 6, 10), cork = Rgb(18, 11, 5);
        const uint16_t steel = Rgb(24, 25, 27), hilt = Rgb(20, 14, 4), leaf = Rgb(6, 22, 6);
        switch (id) {
        case kGeDemoTonic:
            c.Rect(ox + 38, oy, 20, 12, cork);
            c.Rect(ox + 40, oy + 12, 16, 28, glass);
            c.Ellipse(ox + 48, oy + 74, 40, 36, glass);
            c.Ellipse(ox + 48, oy + 78, 34, 30, tonic);
            c.Rect(ox + 43, oy + 16, 10, 24, tonic);
            c.Ellipse(ox + 34, oy + 64, 6, 9, Rgb(31, 22, 24));   // a light on the glass
            break;
        case kGeDemoSlimeDrop:   // the herb
            c.Rect(ox + 46, oy + 50, 4, 60, Rgb(4, 14, 4));
            c.Ellipse(ox + 32, oy + 50, 16, 10, leaf);
            c.Ellipse(ox + 64, oy + 36, 16, 10, leaf);
            c.Ellipse(ox + 48, oy + 20, 10, 16, leaf);
            break;
        case kGeDemoSalve:   // a round tin
            c.Ellipse(ox + 48, oy + 70, 44, 28, Rgb(18, 18, 20));
            c.Ellipse(ox + 48, oy + 62, 44, 24, Rgb(26, 26, 28));
            c.Ellipse(ox + 48, oy + 62, 30, 14, Rgb(28, 24, 12));
            break;
        case kGeDemoCap:
            c.Ellipse(ox + 48, oy + 70, 34, 30, Rgb(22, 16, 8));
            c.Rect(ox + 4, oy + 70, 88, 10, Rgb(16, 11, 5));
            break;
        case kGeDemoSword:
        case kGeDemoIronSword:
            c.Rect(ox + 44, oy, 8, 80, id == kGeDemoSword ? steel : Rgb(16, 17, 19));
            c.Rect(ox + 24, oy + 80, 48, 8, hilt);
            c.Rect(ox + 44, oy + 88, 8, 20, hilt);
            break;
        default:   // the key
            c.Ellipse(ox + 48, oy + 24, 20, 20, Rgb(28, 22, 6));
            c.Ellipse(ox + 48, oy + 24, 10, 10, kKey);
            c.Rect(ox + 44, oy + 44, 8, 60, Rgb(28, 22, 6));
            c.Rect(ox + 52, oy + 88, 14, 6, Rgb(28, 22, 6));
            c.Rect(ox + 52, oy + 98, 10, 6, Rgb(28, 22, 6));
            break;
        }
        return c;
    };
    std::map<int, std::vector<uint8_t>> sprites, acts;
    for (int id :
         {kGeDemoSlimeDrop, kGeDemoTonic, kGeDemoSalve, kGeDemoCap, kGeDemoSword, kGeDemoIronSword, kGeDemoKey}) {
        const int local = id - 3000;
        sprites[local] = BuildSpriteBlock(16, {}, {picture(id).Frame()});
        acts[local] = BuildActSet({Asm("RF " + std::to_string(id) + " PA 0 ED OV")});
    }
    return WriteQhvPack(root + "all_item.qhv", sprites) && WriteActPack(root + "all_item.act", acts);
}

}   // namespace datakit
