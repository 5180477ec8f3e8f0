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
int32_t TalkVars[kTalkVars] = {};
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
void DrawFrameWindow(int, int, int, int, int, int, int) {}

int WriteBmpFile(const uint16_t* pixels, int width, int height, const char* path)
{
    if (!pixels || width <= 0 || height <= 0 || width > 8192 || height > 8192 || !path) return 0;
    uint32_t rowBytes = ((uint32_t)width * 3 + 3) & ~3u;
    uint32_t imageBytes = rowBytes * (uint32_t)height;
    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, 54 + imageBytes);
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, (uint32_t)width);
    Put32(header + 22, (uint32_t)height);
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, imageBytes);
    uint8_t* row = (uint8_t*)MEM_ALLOC_ZERO(rowBytes);
    if (!row) return 0;
    bool six = DisplayPixelLayout() == 565;
    cFile f;
    int ok = f.Open(path, CREATE_ALWAYS, GENERIC_WRITE) && f.WriteExact(header, sizeof header);
    for (int y = height - 1; ok && y >= 0; --y) {
        const uint16_t* src = pixels + (size_t)y * (size_t)width;
        for (int x = 0; x < width; ++x) {
            uint16_t v = src[x];
            int r = six ? (v >> 11) & 31 : (v >> 10) & 31;
            int g = six ? ((v >> 5) & 63) >> 1 : (v >> 5) & 31;
            int b = v & 31;
            row[x * 3 + 0] = (uint8_t)(b << 3);
            row[x * 3 + 1] = (uint8_t)(g << 3);
            row[x * 3 + 2] = (uint8_t)(r << 3);
        }
        ok = f.WriteExact(row, rowBytes);
    }
    f.Close();
    MEM_FREE(row);
    return ok ? 1 : 0;
}

// Input state of the dialogue boxes, read by the map's player control.
int TalkInputCountdown = 0;
int DialogAdvanceCount = 0;
int FastTextMode = 0;
int DialogBoxesOpen() { return 0; }
void MoveChoiceCursor(int) {}
