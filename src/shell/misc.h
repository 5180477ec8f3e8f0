// Story flags, the error box, the log hook and the small shell services.
#pragma once
#include <cstdint>

// Small services over shared globals: story flags packed eight to a byte, geometry that turns two
// points into an angle and then a direction code, and walks over the zone lists. Flag 10, for
// example, is bit 2 of byte 1.
extern uint8_t StoryFlags[2048];
int CheckFlag(int n);
void SetFlag(int n);
void ClearFlag(int n);
void PutFlag(int n, int value);

int ErrorBox(const char* caption, const char* format, ...) __attribute__((format(printf, 2, 3)));
int DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ShowNotice(const char* text, int value);

int SetFrameInterval(uint32_t ms);
int ClearFrameInterval();
void SetMoveStep(int step);
int GetMoveStep();
extern int MoveStep;

int DiskFreeMB();

extern const int16_t SineTable[91];
int AngleBetween(int x1, int y1, int x2, int y2, int* distance);
int DirFromAngle(int angle);
int HeroDirectionTo(int x, int y);

struct ChoiceZone;
struct MapZone;
int CountChoiceZones();
int ChoiceZoneAtMouse(ChoiceZone** zone);
void FreeChoiceZones();
MapZone* FindMapZone(uint32_t key);

struct ActRecord;
void ResetActRecord(ActRecord* record);
void ClearWalkPath(void* path540);

// Returns the text's length in bytes; dest is always zero-terminated when it is non-null and
// maxBytes is positive.
int ReadNameText(int index, int maxBytes, char* dest, const char* terminator);
