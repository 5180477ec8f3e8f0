// The GE command handlers and their shared scratch words.
#pragma once
#include <cstdint>

constexpr int kCommandScratchWords = 32;
constexpr int kScratchParamWords = 20;   // parameters a handler copies in
constexpr int kScratchMusicWait = 20;
constexpr int kScratchFrameWait = 21;
constexpr int kScratchActOverlay = 28;   // words 28 and 29

extern int32_t CommandScratch[kCommandScratchWords];

struct GeParamBlock;
// The parameters into the first scratch words (never the counters above them).
void CopyCommandParams(const GeParamBlock* b);
// The handler is done: the script moves on and the next command runs in the
// same step.
void ContinueCommand();

// The handlers of script flow, GE variables, flags and waits.
void RegisterFlowCommands();
// The handlers of actors, sprites and the scene.
void RegisterActorCommands();
// The handlers of fight control.
void RegisterFightCommands();
// The handlers of dialogue, sound, items and menus.
void RegisterDialogueCommands();
