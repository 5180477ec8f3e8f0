// The top of the GE engine: start-up and release, scene switching, the
// engine frame, suspended scenes, the party's hero objects, the frame-rate
// count and the developer digit entry.
#pragma once
#include <cstdint>

#include "ge/SGObj.h"

struct SceneHooksRec {
    void (*frame)();
    void (*idle)();
    void (*switched)();
    int (*veto)();   // 1 refuses a mode change
};

// One suspended engine mode.
struct SavedScene {
    int32_t mode;
    int32_t previousMode;
    RecordList* kinds[kGeKindCount];   // null for kinds 3, 30 and 31 (they stay live)
    int32_t pending[kGeKindCount];
    int32_t sortModes[kGeKindCount];
    uint64_t visible;
    uint32_t flags[256];   // GameFlags
    int32_t viewX, viewY, canvasWidth, canvasHeight;
    SceneHooksRec hooks;
};

constexpr int kEngineFrameWrap = 3000;
constexpr int32_t kPartyMoneyMax = 9999999;
constexpr int kStartupScript = 77777;
constexpr int kDigitEntrySize = 64;
constexpr int kDigitEntryLimit = 8;   // characters kept; the access code has four

extern int PreviousMode;
extern SceneHooksRec SceneHooks;
extern RecordList* SavedScenes;   // nodes {i32 mode}, aux the SavedScene
extern int32_t PartyMoney;
extern int EngineFrame;   // 0..3000
extern int FPS;
extern int FirstStart;
extern int DeveloperCodeUsed;
extern int32_t DeveloperAccessCode;   // -1: none
extern char DigitBuffer[kDigitEntrySize];
extern int DigitLength;
extern int FightStoryNote;   // 1701, 1702 or 0: which was set when the fight started
extern int LowFrameRate;
extern char LowFrameRateText[64];
// The engine's waits (500 ms after a save); tests replace it.
extern void (*GeSleep)(uint32_t ms);

int UpdateEngine();
void SuspendScene();
void ResumeScene(int code);
void DropSavedScene(int mode);
SavedScene* FindSavedScene(int mode);
void SyncPartyObjects();
void DigitEntry();
int GeStateOfMode(int code);
int EngineStarted();
void SetSceneFrameHook(void (*hook)());
void SetSceneIdleHook(void (*hook)());
void SetSceneSwitchHook(void (*hook)());
void SetSceneVetoHook(int (*hook)());
// The local time CountFrames reads; tests replace it (seconds since midnight).
extern int (*GeClockSeconds)();
