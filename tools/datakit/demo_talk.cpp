// The demo's story scripts: the opening talk, a conversation with a choice,
// the touch trigger's talk, the house door and the room behind it, the
// storyteller's hand-over and the talk that walks Wren over to the hero.
#include "datakit/bytes.h"
#include "datakit/demo.h"
#include "datakit/demo_defeat.h"
#include "datakit/demo_fight.h"
#include "datakit/demo_menu.h"
#include "datakit/demo_mouse.h"
#include "datakit/demo_story.h"
#include "datakit/talk.h"

namespace datakit {

namespace {

constexpr uint16_t kTrigger = 0xFFF0, kLeader = 0xFFF1, kNoRole = 0xFFFD;

// A caption from the name file, a waiting box, and the wait for its close.
TalkScript& Say(TalkScript& s, uint16_t speaker, int name, const std::string& text)
{
    if (name > 0) s.op(91).w((uint16_t)name);
    s.box(1, speaker, text);
    return s.op(14).w(speaker);
}

// The opening animation before the first words (no opening bars, a fade at
// its end, so the words come soon); the map shows again after it.
TalkScript& OpeningAnimation(TalkScript& s) { return s.op(96).text("%*opening.ani").op(97).op(60); }

// The scene talks: the house door and the room's door change the map; the
// room's rug plays music, warms the light and shakes the floor.
void AddSceneTalks(std::map<int, TalkScript>& t)
{
    t[kDemoZoneTalk] = TalkScript();
    t[kDemoZoneTalk]
        .op(59)
        .w(1)
        .op(27)
        .w((uint16_t)kDemoRoomMap)
        .w((uint16_t)kDemoRoomCellX)
        .w((uint16_t)kDemoRoomCellY)
        .w(0xFFFF)
        .w(0xFFFF)
        .w(0)
        .end();
    t[kDemoRoomDoorTalk]
        .op(27)
        .w(1)
        .w((uint16_t)kDemoBackCellX)
        .w((uint16_t)kDemoBackCellY)
        .w(0xFFFF)
        .w(0xFFFF)
        .w(1)
        .end();
    TalkScript& rug = t[kDemoRugTalk];
    rug.op(114).w(1).w(1).w(1);
    rug.op(52).w(0).w(0).w(0).w(10).w(6).w((uint16_t)-4).w(20).op(53);
    rug.op(63).w(2);
    for (int v : {4, 0, -4, 0, 0, 3, 0, -3}) rug.w((uint16_t)(int16_t)v);
    rug.w(0xFF00);
    Say(rug, kNoRole, kDemoNameNarrator, "The old rug glows warm in the light%Nand a tune rises from nowhere.");
    rug.op(64);
    rug.op(52).w(10).w(6).w((uint16_t)-4).w(0).w(0).w(0).w(20).op(53);
    rug.op(137).end();
}

}   // namespace

std::map<int, TalkScript> DemoTalkScripts(bool openingAnimation)
{
    std::map<int, TalkScript> t;

    // 1: the opening, spoken by the narrator over the hero.
    if (openingAnimation) OpeningAnimation(t[1]);
    Say(t[1], kLeader, kDemoNameNarrator,
        "Welcome to the demo village.%NWalk with the arrow keys and press%NSpace to talk to the people here.")
        .end();

    // 2: the house door (a role-less trigger zone).
    Say(t[2], kNoRole, 0, "The door is locked.%NNobody seems to be at home.").end();

    // 3: the woman by the road; her question has two answers.
    TalkScript& s = t[3];
    s.op(21).w((uint16_t)kDemoFlagLovely).target("asked");
    s.op(21).w((uint16_t)kDemoFlagWhere).target("asked");
    Say(s, kTrigger, kDemoNameMara, "Have you seen the pond?%N%BYes, it is lovely.%N%BNo, where is it?.");
    s.op(41).target("yes").target("no");
    s.label("yes").op(25).w((uint16_t)kDemoFlagLovely);
    Say(s, kTrigger, kDemoNameMara, "Isn't it? Ducks live there%Nall year round.").end();
    s.label("no").op(25).w((uint16_t)kDemoFlagWhere);
    Say(s, kTrigger, kDemoNameMara, "Go south-east, past the road.%NYou cannot miss it.").end();
    s.label("asked");
    Say(s, kTrigger, kDemoNameMara, "Good day to you again.").end();

    // 4: the boy with the touch trigger.
    Say(t[4], kTrigger, kDemoNameBoy, "Hey, watch where you walk!").end();

    // 5: the storyteller hands the frame to a GE scene and goes on when it is back.
    Say(t[5], kTrigger, kDemoNameTeller, "Listen, I will show you a tale.");
    t[5].op(777).w((uint16_t)kDemoTaleScene);
    Say(t[5], kTrigger, kDemoNameTeller, "That was the tale. Come again!").end();

    // 6: Wren, clicked: the hero is walked to the meeting spot, she walks
    // over to him, they turn to face each other and she speaks.
    TalkScript& w = t[kDemoWrenTalk];
    w.op(20).w(1).w(kLeader).w((uint16_t)kDemoMeetCellX).w((uint16_t)kDemoMeetCellY);
    w.op(20).w(1).w(kTrigger).w((uint16_t)kDemoWrenMeetCellX).w((uint16_t)kDemoMeetCellY);
    w.op(76).w(kTrigger).w(kLeader);
    w.op(76).w(kLeader).w(kTrigger);
    Say(w, kTrigger, kDemoNameWren, "I saw you by the wall,%Nso I came over to say hello.").op(19).end();

    AddSceneTalks(t);
    AddStoryTalks(t);
    AddDemoShopTalk(t);
    AddDemoBramTalk(t);
    AddDemoStrangerTalk(t);
    return t;
}

bool WriteDemoTalks(const std::string& root, bool openingAnimation)
{
    std::map<int, std::string> names = {{kDemoNameNarrator, "Narrator"}, {kDemoNameMara, "Mara"},
                                        {kDemoNameBoy, "Tobin"},         {kDemoNameTeller, "Old Wen"},
                                        {kDemoNameWren, "Wren"},         {kDemoNameShopkeeper, "Shopkeeper"},
                                        {kDemoNameBram, "Bram"}};
    AddStoryNames(names);
    AddDemoStrangerName(names);
    return WriteTalkFile(root + "Talk1.dat", DemoTalkScripts(openingAnimation)) &&
           WriteFile(root + "namex.dat", NameFileBytes(names));
}

}   // namespace datakit
