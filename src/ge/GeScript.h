// The GE script interpreter: event scripts (mode-2 records) run command by
// command through a table of handlers keyed by command code. A handler moves
// the script itself (NextCommand), waits by not moving, and lets the next
// command run in the same step by clearing run flag bit 0 (GeContinue).
#pragma once
#include <cstdint>

#include "ge/SGDataBase.h"

using GeHandler = void (*)(GeParamBlock* params);

constexpr int32_t GE_NO_SCRIPT = 0xEFFF;
constexpr int GE_SCRIPT_CACHE_SIZE = 50;
constexpr int GE_RUN_STEP_CAP = 9999;
// Commands one step runs at most, so a script whose commands keep clearing
// run bit 0 in a cycle still gives the frame back.
constexpr int GE_STEP_COMMAND_CAP = 4096;
// RunScript calls inside handlers nest at most this deep, so a script that
// runs itself cannot exhaust the stack.
constexpr int GE_RUN_DEPTH_CAP = 8;

extern int32_t NowTalkID;          // the current script, -1 none
extern int32_t PrevTalkID;         // the script to return to, -1 none
extern int32_t WinFightScriptID;   // set by the win-fight command, -1 none

// Nodes {full keyword}, aux the handler.
extern RecordList* CommandTable;

struct ScriptStateRec {
    GeParamBlock params;      // of the command being executed
    RecordList* cache;        // nodes {u32 id, u32 byte length}, aux the GeRecord
    int32_t runFlags[8];      // bit 0: yield after this command
    RecordNode* scriptNode;   // the current script's cache node
    GeRecord* commands;       // its command list; the cursor is the position
    GeHandler handler;
    RecordNode* command;
    RecordNode* handlerNode;
    int32_t savedId;   // NowTalkID when RunScript began
};
extern ScriptStateRec ScriptState;

void InitInterpreter();
void RegisterCommand(uint32_t keyword, GeHandler handler);
void RegisterGeCommands();
RecordNode* LoadScript(int32_t id);
int SelectScript(int32_t id);
void SwitchBack(int restart);
RecordNode* NextCommand(int n);
int ScriptFinished(int alsoTalk);
uint32_t StepScript();
int RunScript(int32_t id);
void LeaveScripts();
void ReleaseInterpreter(int full);
void FreeScriptCache();

// The handler lets the next command run in the same step.
inline void GeContinue() { ScriptState.runFlags[0] &= ~1; }
