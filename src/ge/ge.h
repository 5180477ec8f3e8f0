// The GE engine's globals and calls that the shell and the graphics use.
#pragma once
#include <cstdint>
#include "platform/win.h"

extern int GeMode;             // -1 not started, 0 idle, 1 fight, 2 menu pages
extern int32_t FightRequest;   // -1 = none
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
// The party's GE objects follow the map party.
void SyncPartyObjects();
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
