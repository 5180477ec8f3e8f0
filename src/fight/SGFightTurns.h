// The fighters' side of a round: the party and enemy lists with their random
// pickers, who can act, the speed order of the kind-3 list, one fighter's
// turn (its stored command becomes a GE script), the escape contest, and the
// poses and status visuals of the fighters.
#pragma once
#include <cstdint>

#include "ge/SGData.h"

struct GeObject;

// Turn-word values of a kind-3 object.
constexpr int32_t kTurnActed = 1;
constexpr int32_t kTurnAgain = 0x7EFEFFFF;   // acts again at once
constexpr int32_t kTurnWhileDown = 999;
constexpr int32_t kTurnFastest = 0x7EFEFFFE;   // computed speeds stay below the sentinels
constexpr int32_t kTurnSlowest = 2;

// Scripts the turns run.
constexpr int32_t kMonsterFleeAction = 7796;
constexpr int32_t kFleeSucceeded = 676;
constexpr int32_t kFleeFailed = 677;

// Weapon kinds of the item in equipment slot 3.
int WeaponKind(int32_t item);
bool IsFirstStrikeUse(int32_t id);
bool IsFirstStrikeAction(int32_t action);

// 1 when the fighter has none of bits 66, 67, 2 and HP above 0. During the
// action phase a fighter that cannot act (and has no bit 98) is marked done.
int CanAct(GeObject* fighter);
void ComputeTurnOrder();
void FighterTurn(GeObject* fighter);
int EscapeContest(GeObject* escaper, GeObject* opponent);

// Side lists: heroes in the party, every other fighter with the enemies. The
// lists never own their objects.
int AddFighter(GeObject* fighter);
void RemoveFighter(int32_t id, int slot = -1);
void FreeFighterLists();
int AllPartyDown();
int AllEnemiesDown();
int AnyPartyDown();
int PartyCount();
GeObject* PartyMember(int i);
int32_t* PickPartyMember(int type);
int32_t* PickEnemy(int type);
int32_t* PickOwnSide(int type);
int32_t* PickOtherSide(int type);
RecordList* GetSideList(int opposite);
// The kind-3 list in a stable order: by id, then by turn word, both
// descending and compared unsigned.
void SortBySpeed();

void UpdateFighterPose(GeObject* fighter);
void ApplyStatusEffects(GeObject* object);
void DeveloperWinFight();
