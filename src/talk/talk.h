// The talk system's records, globals and calls that the shell uses.
#pragma once
#include <cstdint>

// The running talk: a record of the role-slot layout without pointers, so
// "every byte 0xFF" stays the idle state.
struct TalkRecord {
    uint32_t next;
    int16_t x, y;               // trigger position
    uint32_t cell;
    uint32_t flags;             // trigger flags
    uint32_t scriptOffset;      // 0 = requested, not loaded yet
    uint32_t pathPosition;
    uint16_t pathNumber;
    uint16_t talkNumber;
    uint16_t pc;                // script position
    uint16_t wait;
    uint16_t guid;              // trigger GUID: the talk request word, 0xFFFF = none
    uint16_t hold;
    uint16_t xShift, yShift;
    uint32_t emitterTimer;
    uint16_t emitterSound;
    uint16_t textKind;
    uint32_t text;
    int16_t respawnWait;
    uint16_t respawnCounter;
    uint32_t overlayAct;
    uint32_t act;
    uint16_t pictureMode;
    uint16_t pictureIndex;
    uint16_t pictureTop;
    uint16_t dialogState;
};
static_assert(sizeof(TalkRecord) == 72, "the talk record keeps the slot layout");

extern TalkRecord TalkContext;
extern uint8_t* TalkWindow;             // 32,768 bytes of script text
constexpr uint32_t kTalkWindowSize = 32768;
constexpr int kTalkVars = 256;
extern int32_t TalkVars[kTalkVars];
extern int StoryClock;                  // 0..1000

// Alarm 0 starts a talk; alarm 1 only sets story flag 75.
struct StoryAlarmRecord {
    int32_t countdown;
    uint16_t talkNumber;
};
extern StoryAlarmRecord StoryAlarm[2];

// One clickable choice line of the dialogue text box.
struct ChoiceZone {
    uint32_t word;
    ChoiceZone* next;
    uint16_t left, top, right, bottom;
    uint32_t extra;
};
// The head: its word is the text box's state word, its next starts the list.
extern ChoiceZone ChoiceZones;

void MouseActiveStory();
int TalkStep(TalkRecord* context);
// Writes a 640-wide-pitch 16-bit picture as a 24-bit bottom-up BMP; 1 on success.
int WriteBmpFile(const uint16_t* pixels, int width, int height, const char* path);
void DrawFrameWindow(int packId, int left, int top, int right, int bottom, int a, int b);
