// Rewards after a won fight (XP and gold, loot, stat gains, level-ups with
// their screen, learned skills), growth by use, the drop and steal rolls of
// monsters, the level records and the recovery after the fight.
#pragma once
#include <cstdint>

#include "ge/SGData.h"
#include "ge/SGDataBase.h"

struct GeObject;

// {hero id, skill id} records learned at level-ups (8 bytes).
struct LearnedSkillEntry {
    int32_t hero, skill;
};
// {hero id, value attribute, increase} records (12 bytes).
struct StatGainEntry {
    int32_t hero, attribute, increase;
};
static_assert(sizeof(LearnedSkillEntry) == 8 && sizeof(StatGainEntry) == 12, "list records");

// The fight's reward lists beside EngineWords.lootList, and the level record
// being shown (a fight word: owned, freed by the screen, the victory and the
// fight's end).
extern RecordList* LearnedSkillList;
extern RecordList* StatGainList;
extern GeRecord* LevelUpRecord;

// Message scripts of the reward steps.
constexpr int32_t kRewardScript = 8002;
constexpr int32_t kMessageScript = 8004;
constexpr int32_t kLevelUpScript = 8005;
constexpr int32_t kDoubleGoldItem = 3073;
// Levels stop here: level 100 of a hero's record code is the next hero's.
constexpr int32_t kLevelLimit = 99;

// The reward phases 6 to 10, one call per idle step; each returns 1 when done.
// They keep their party index in EngineWords 393 and the shown message in 402.
int GiveFightRewards();
int LootStep();
void BuildStatGains();
int StatGainStep();
int LevelUpStep();
void PostFightRecovery();
int LearnedSkillStep();

// The level-up screen of a hero (kind-6 objects 1 to 27).
int LevelUpScreen(GeObject* hero);
void BuildLevelUpScreen(GeObject* hero);
void HideLevelUpScreen();

// The level record's id for a hero at its current level; -1 out of range.
int32_t LevelCode(GeObject* hero);
// Randomises a level record's gains (the fighter is not used).
void RollLevelGains(GeObject* fighter, RecordList* levelRecord);
// Applies a level record to a hero's property list.
void AddLevelRecord(RecordList* levelRecord, RecordList* heroList);

// One use of an attribute group: 12 HP, 18 MP, 24 ATT, 30 SPP, 36 DEF, 42 DEX,
// 48 LUC (the use counter attribute).
void GrowByUse(GeObject* fighter, int useCounter);

// With fallen 1 the rewards of a fallen monster, with 0 a steal attempt by
// FightSrcID. Gold, or an item id (-1 none).
int32_t TakeMonsterGold(GeObject* monster, int fallen);
int32_t TakeMonsterItem(GeObject* monster, int fallen);
// Gold that a steal attempt for an item took instead (the monster had no
// item to steal), collected once; 0 when none.
int32_t TakeStolenGold();

// Empties the loot, stat-gain and learned-skill lists.
void ClearLootList();
