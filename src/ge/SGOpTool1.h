// The object toolkit of GE scripts, the fight and the menus: actors on their
// formation slots with their shadow twins, sprite and one-shot act objects,
// object properties, and the operations on fighters' attributes, flags,
// items, skills, money and points.
#pragma once
#include <cstdint>

#include "fight/SGFight.h"
#include "fight/SGFightTurns.h"
#include "ge/SGData.h"

struct GeObject;
struct DrawObject;

constexpr int kFormationSlots = 9;      // slots 0-8 in EngineWords 339-365
constexpr int kFormationSlotMax = 10;   // PlaceAtSlot stores up to 10
constexpr int kActorQqStart = 36;       // "$"
constexpr int kCanvasShiftX = -80;      // an 800 x 600 layout on a 640-wide canvas
constexpr int kCanvasShiftY = -60;
constexpr int32_t kFighterMode = 0x7F101000;   // GE record mode of fighters
constexpr int32_t kItemMode = 0x7F100000;      // GE record mode of items
constexpr int32_t MONEY_ITEM = 0x7EFFE002;
constexpr int32_t MONEY_REWARD_ITEM = 0x7EFFE003;
constexpr int32_t kMoneyCap = 60000;
constexpr int32_t kStealScript = 8004;
constexpr int32_t kNoDeathScript = 0xEFFF;
constexpr int kNoUnequipItem = 3063;   // worn: status bits 32-100 cannot be set

// Act options of the next act on targets (cleared after it; ActTint stays).
extern uint32_t ActOptionsA;
extern uint32_t ActOptionsB;
extern uint8_t ActTint[3];
extern int32_t ActScale;
// Fight triggers {source, target, script, round, repeat, limit, flags}.
struct FightTrigger {
    int32_t source, target, script, round, repeat, limit, flags;
};
static_assert(sizeof(FightTrigger) == 28, "seven words");
struct RefineMaterial {
    int32_t group, item, level, value;
};
struct RefineRule {
    int32_t groupA, groupB, result, step;
};
struct RefineRecipe {
    int32_t item, result;
};
struct PrizeRecord {
    int32_t item, points;
};

// Formation table access: slots 0-8 only (0 when outside).
int FormationX(int slot);
int FormationY(int slot);
void SetFormationSlot(int slot, int x, int y);

// Actors.
int PlaceActor(int id, int slot);
void RemoveActor(int id);
int GetActorActId(int32_t id);
int MapQqCode(int qq);
int ActorQqCode(int32_t id);
void RefreshActorAct(int id);
void MarkTurnDone(int32_t id);
void PutGameFlag(int n, int set);
void LayoutFormation();
void PlaceAtSlot(int kind, int32_t id, int slot, int dx, int dy);

// Sprites.
GeObject* CreateSpriteObject(int kind, int id, int act, int qq, int x, int y);
void DeleteSpriteObject(int kind, int32_t id);
// Takes the draw object (freed when it has no holder).
void SetObjectSprite(int kind, int32_t id, int slot, DrawObject* sprite);
void FreeSpriteSlot(int32_t id, int slot);
void FastForwardSprite(int kind, int32_t id, int slot, int frame);
void AddSceneSprite(int kind, int act, int qq);

// Act objects.
GeObject* NewActObject(int act, int qq, int first, int last);
void ActOnTargets(int32_t targetId, int x1, int y1, int x2, int y2, int act, int qq, int first, int last);

// Other object properties.
void MoveTargets(int32_t id, int dx, int dy);
void SetTargetEffect(int32_t id, int mode, int level, int r, int g, int b);
void SetObjectScale(int kind, int32_t id, int scale);
void SetScriptWord(int kind, int32_t id, int index, int32_t value);
void StartActSequence(int kind, int id, int slot, int dx, int dy, int mode, int link);
void SetViewSizeCentred(int width, int height);

// Attributes and flags.
int32_t AddTargetAttribute(int32_t target, int n, int32_t value);
void SetTargetFlag(int32_t target, int bit, int set);
int TargetTest(int test, int32_t target, int n, int32_t value);
int TargetFlagTest(int32_t target, int bit, int expected);
int TargetHasId(int32_t target, int32_t wanted);
int ActedTest(int32_t target);
int FightFlagTest(int n, int expected);
int WeaponKindTest(int32_t target, int kind);
int IsEquipped(int32_t target, int32_t item);
int LeadHeroAtFull();

// Fight.
void SettleFallen(int side, int32_t script);
void RoundTest(int test, int32_t value, int32_t script);
void AddFightTrigger(int32_t script, int32_t rounds, int32_t limit, int32_t flags);
void RemoveFightTrigger(int32_t script);
void StealFrom(int32_t target, int mode);

// Items, skills, money, points.
int GiveItem(int item, int count);
void RegisterItem(int32_t item);
void EquipFirstSlot(int32_t target, int32_t item);
void GrantSkill(int32_t target, int32_t skill);
void LevelUp(int32_t target);
void AddPrize(int32_t item, int32_t points);
void TransferPoints(int32_t target);
RefineMaterial* RefineMaterialEntry(int32_t group, int32_t item, int32_t level, int32_t value);
RefineRule* RefineRuleEntry(int32_t a, int32_t b, int32_t result, int32_t step);
RefineRecipe* RefineRecipeEntry(int32_t item, int32_t result);
void DeleteRefiningLists();
void ClearPrizeState();

// Services of the fight, the save-slot block and the act sequences that the
// toolkit calls (their own modules own them).
// (The fight's lists, trigger list and main script: fight/SGFight.h and fight/SGFightTurns.h.)
int32_t TakeMonsterGold(GeObject* monster, int fallen);
int32_t TakeMonsterItem(GeObject* monster, int fallen);
void RollLevelGains(GeObject* fighter, RecordList* levelRecord);
int ActSequencesRunning();
