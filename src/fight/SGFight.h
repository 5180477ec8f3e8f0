// The fight's state machine between GE scripts: the start and end of a
// fight, the round phases run by the idle hook, the frame hook with its
// placement tool, the return to the fight's main script after every action,
// the queued counter-attacks, and the fight backdrop of a map cell.
#pragma once
#include <cstdint>

#include "ge/DataFile.h"
#include "ge/SGData.h"

// Plain words of the fight in EngineWords.
constexpr int EW_PLACEMENT_MODE = 385;
constexpr int EW_FIGHT_ROUND = 386;
constexpr int EW_PARTY_DOWN = 390;
constexpr int EW_ENEMY_DOWN = 391;
constexpr int EW_REWARD_CURSOR = 393;
constexpr int EW_LAST_MP_COST = 397;
constexpr int EW_REWARD_SHOWN = 402;
constexpr int EW_TURN_ORDER_DONE = 403;
constexpr int EW_ROUND_ITEM_RAN = 404;
constexpr int EW_SELECTED_MEMBER = 429;

inline int32_t& FightPhase() { return EngineWords.word[EW_FIGHT_PHASE]; }
inline int32_t& FightRound() { return EngineWords.word[EW_FIGHT_ROUND]; }
inline int32_t& FightInputState() { return EngineWords.word[EW_INPUT_STATE]; }
inline int32_t& TurnOrderDone() { return EngineWords.word[EW_TURN_ORDER_DONE]; }
inline int32_t& SelectedMember() { return EngineWords.word[EW_SELECTED_MEMBER]; }

// GameFlags of the fight.
constexpr int GF_MONSTERS_STAY = 3;
constexpr int GF_GOES_ON_AFTER_DEFEAT = 4;
constexpr int GF_KEEP_GUARDS = 6;
constexpr int GF_NO_SCRIPTS = 96;
constexpr int GF_VICTORY = 1000;
constexpr int GF_DEFEAT = 1001;
constexpr int GF_ESCAPE = 1002;
constexpr int GF_JOINT_ATTACK = 1010;
constexpr int GF_PARTY_FLED = 1011;
constexpr int GF_FIRST_STRIKE = 1012;
constexpr int GF_REPEAT = 1014;
constexpr int GF_FIGHT_FLAG_BASE = 1020;

constexpr int32_t kDefaultFightScene = 15001;
constexpr int32_t kRoundItem = 3064;
constexpr int32_t kRoundItemScript = 1764;
constexpr int32_t kCommandsFighter = 2005;   // on the field: no command input
constexpr uint32_t kFightAreaCommand = 0x3002;

struct MeetingRecord {
    int32_t source, target, script;
};
static_assert(sizeof(MeetingRecord) == 12, "three words");

extern int32_t FightMainScript;
extern int32_t MeetingScript;
extern int32_t FightSceneId;
extern RecordList* FightTriggerList;
extern RecordList* MeetingQueue;
// The level record being shown after a victory (a GE record owned here).
extern RecordList* LevelUpRecord;

void StartFight();
void EndFight();
void FightPhaseStep();
void FightFrameHook();
int32_t ResumeFightScript();
void QueueMeeting(int32_t source, int32_t target);
int RunNextMeeting();
int32_t FindFightScene(int32_t mapId, int32_t cellX, int32_t cellY);
void SetFightFlag(int n);
void ClearFightFlag(int n);
int TestFightFlag(int n);
void FreeLevelUpRecord();
// Selects a script of the fight; a missing one is reported once (by id).
int SelectFightScript(int32_t id);
// A fighter's command that means nothing: reported once, and the turn passes.
void ReportUnknownFightCommand(int32_t command);
