// Least bodies of the talk system's services until the talk subsystem lands.
// WriteBmpFile is whole already: the screenshot needs it.
#include <cstring>
#include "talk/talk.h"
#include "map/KeyCole.h"
#include "shell/File.h"
#include "shell/memory.h"
#include "platform/display.h"

namespace {
TalkRecord IdleTalk()
{
    TalkRecord t;
    memset(&t, 0xFF, sizeof t);
    return t;
}

void Put16(uint8_t* p, uint16_t v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, (uint16_t)v); Put16(p + 2, (uint16_t)(v >> 16)); }
} // namespace

TalkRecord TalkContext = IdleTalk();
uint8_t* TalkWindow = nullptr;
int StoryClock = 0;
StoryAlarmRecord StoryAlarm[2] = {{-1, 0}, {-1, 0}};
ChoiceZone ChoiceZones = {};

void MouseActiveStory() {}
// No interpreter yet: a requested talk ends at once, so the player keeps control.
int TalkStep(TalkRecord* talk)
{
    if (talk) *talk = IdleTalk();
    return 1;
}
// Of the talk variables and the interpreter, until they land.
uint32_t TalkState = 0;
int RoleValue(int, int, int*, int) { return 0; }
