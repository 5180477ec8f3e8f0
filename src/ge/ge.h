// The GE engine's globals and calls that the shell and the graphics use.
#pragma once
#include <cstdint>
#include "platform/win.h"

extern int GeMode;              // -1 not started, 0 idle, 1 fight, 2 menu pages
extern int32_t FightRequest;    // -1 = none
extern int DeveloperMode;
extern HWND EngineWindow;
extern const void* ZoomMask;

void InitEngine();
// One GE frame: 1 keeps the frame, 0 hands it back, 2 a defeat, 4 closed itself.
int UpdateEngine();
void SwitchScene(int code);
void LeaveScene();
void ReleaseEngine(int n);
void ClearTalkContext(int slot);
void RestoreTalkContext(int slot);
int IsEventMusicOn();
void CountFrames();
int ScriptFinished(int n);
int StepActSequence(int id);
void CaptureScreen(int n);
void StartSceneTransition();
void EndSceneTransition();
void GeSoundTick();
void RestartEventMusic();
int TestBit(const int32_t* bits, int n);
extern int32_t PartyMoney;
// Loads the GE data index once.
void GeInit();
// Stops the scene's looping effects (103-107, 116, 117).
void StopSceneEffects();
// Next-box options back to their defaults, every dialogue box closed, region effects and role heads freed.
void ResetDialogueState();

// The talk system's share of the bridge's music state: the event music and
// the music request pair (a request word and the fade in frames).
struct EventMusicRecord {
    int on;
    uint16_t track1, track2;
};
extern EventMusicRecord EventMusic;
extern int MusicRequestWord, MusicRequestFade;
// 1 when effect n no longer plays (0: nothing plays).
int GeIsEffectDone(int n);
// 1 with *value when GE variable id exists.
int GeVarValue(int id, int32_t* value);
// Adds count of item to the party's inventory.
int GiveItem(int item, int count);
