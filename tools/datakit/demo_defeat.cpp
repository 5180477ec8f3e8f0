// The demo's fight that goes to the title page when lost.
#include "datakit/demo_defeat.h"

#include <string>
#include <utility>
#include <vector>

#include "datakit/ge.h"
#include "datakit/mapfiles.h"
#include "datakit/talk.h"

namespace datakit {

namespace {

// The talk, the monster's record and the fight scripts are built by separate functions that meet
// only through shared ids. Answering yes makes the talk run the set-up script, which places both
// sides and names the main script; that one names the scripts for a lost and a won fight. The
// monster's record in turn names its attack script, so an id changed in one place must still match
// the record it points to.
constexpr uint16_t kTrigger = 0xFFF0;
constexpr int64_t kTargetDest = 0x7EFF1001, kTargetOtherUp = 0x7EFF1005;
constexpr int kHp = 17;
constexpr int kBanditGroup = 1250;

// Sets the caption before the box; op 14 takes the same trigger word as the box. Returning s lets
// a caller chain end().
TalkScript& Say(TalkScript& s, const std::string& text)
{
    s.op(91).w((uint16_t)kDemoNameStranger);
    s.box(1, kTrigger, text);
    return s.op(14).w(kTrigger);
}

GeRecordWriter Script(uint32_t id) { return GeRecordWriter(kGeHeadScript, id); }

}   // namespace

void AddDemoStranger(MapsDat* d)
{
    d->roles.push_back(StandingRole(kDemoStrangerGuid, 2, kDemoStrangerCellX, kDemoStrangerCellY, kDemoStrangerTalk));
}

void AddDemoStrangerName(std::map<int, std::string>& names) { names[kDemoNameStranger] = "Stranger"; }

void AddDemoStrangerTalk(std::map<int, TalkScript>& t)
{
    TalkScript& s = t[kDemoStrangerTalk];
    Say(s, "Nobody has ever beaten me. Fight me, and your journey ends here.%N%BYes, fight!%N%BNo, leave.");
    // Targets follow the order of the %B answers in the text: first yes, then no.
    s.op(41).target("stranger_yes").target("stranger_no");
    s.label("stranger_yes");
    // Without end() here the yes branch would run on into the stranger_no words.
    s.op(777).w((uint16_t)kDemoDefeatScene).end();
    s.label("stranger_no");
    Say(s, "Wise. Walk on.").end();
}

void AddGeDemoDefeat(std::map<int, GeDataFile>& files)
{
    GeRecordWriter monster(kGeHeadObject, kDemoDefeatMonster);
    monster.Text(0xF000, 2, "Stranger");
    // Properties 16 and 17 both start at 900; 17 is the one the blow lowers. 180 names the attack
    // script.
    const std::vector<std::pair<int, int64_t>> props = {{5, 1},
                                                        {16, kDemoDefeatMonsterHp},
                                                        {17, kDemoDefeatMonsterHp},
                                                        {29, 30},
                                                        {41, 20},
                                                        {47, 20},
                                                        {182, 0xEFFF},
                                                        {190, 1},
                                                        {219, 1},
                                                        {180, kDemoDefeatAttack},
                                                        {181, kTargetOtherUp}};
    for (const auto& [n, v] : props) monster.Cmd(0x1001, 0, {n, v});
    files[5].records.push_back(monster);

    // GameFlags bit 4 is left clear: a lost fight ends the game.
    GeRecordWriter setUp = Script(kDemoDefeatScene);
    setUp.Cmd(0x2010, 0, {kDemoDefeatMain})
        .Cmd(0x2005, 0, {2000, 0})
        .Cmd(0x2014, 0, {kDemoDefeatMonsterSlot, 360, 310})
        .Cmd(0x2005, 0, {kBanditGroup, kDemoDefeatMonsterSlot})
        .Cmd(0x2013, 0, {0, 1})
        .Cmd(0x2051, 0, {3});
    GeRecordWriter main = Script(kDemoDefeatMain);
    main.Cmd(0x200C, 0, {kDemoDefeatLost}).Cmd(0x200D, 0, {kDemoDefeatWon});
    GeRecordWriter won = Script(kDemoDefeatWon);
    won.Cmd(0x200E, 0, {});
    GeRecordWriter lost = Script(kDemoDefeatLost);
    lost.Cmd(0x200F, 0, {});
    GeRecordWriter attack = Script(kDemoDefeatAttack);
    // The target is picked before the hit that uses it. The amount is negative to take HP away:
    // 100 falls to 40, and the next 60 exceeds what is left.
    attack.Cmd(0x2007, 0, {kTargetOtherUp}).Cmd(0x2051, 0, {6}).Cmd(0x200B, 0, {kTargetDest, kHp, -kDemoDefeatDamage});
    // Records are stored as copies, so every command must be added before this loop.
    for (auto* r : {&setUp, &main, &won, &lost, &attack}) files[0].records.push_back(*r);
}

}   // namespace datakit
