// The GE command handlers and their shared scratch words.
#pragma once
#include <cstdint>

constexpr int kCommandScratchWords = 32;
constexpr int kScratchParamWords = 20;   // parameters a handler copies in
constexpr int kScratchMusicWait = 20;
constexpr int kScratchFrameWait = 21;
constexpr int kScratchActOverlay = 28;   // words 28 and 29

extern int32_t CommandScratch[kCommandScratchWords];

// The handlers of script flow, GE variables, flags and waits.
void RegisterFlowCommands();
// The handlers of actors, sprites and the scene.
void RegisterActorCommands();
// The handlers of fight control.
void RegisterFightCommands();
// The handlers of dialogue, sound, items and menus.
void RegisterDialogueCommands();
