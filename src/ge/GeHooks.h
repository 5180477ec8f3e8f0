// Services the engine frame and the object pass call in the fight, the
// object toolkit, the GE variables, the act sequences and the game-side
// bridge. Each is owned by its own module.
#pragma once
#include <cstdint>

struct GeObject;
struct ActRecord;

#include "fight/SGFight.h"
#include "fight/SGFightTools.h"   // IdClass and the attributes
#include "fight/SGFightTurns.h"
#include "fight/SGItems.h"
#include "ge/SGTargets.h"   // GE variables and the shared target list

// Object toolkit.
GeObject* CreateSpriteObject(int kind, int id, int act, int qq, int x, int y);
int PlaceActor(int id, int slot);
void RemoveActor(int id);
void LayoutFormation();
void RefreshActorAct(int id);

// Items and attributes.
int GiveItem(int item, int count);
int32_t AddTargetAttribute(int32_t target, int attribute, int32_t amount);
void ClearPrizeState();
void DeleteRefiningLists();
void ClearLootList();
// The menu's points counter (MainMenuVars word 44).
extern int32_t& PrizePoints;
struct RefineMaterial;
struct RefineRule;
struct RefineRecipe;
void RegisterItem(int32_t item);
void EquipFirstSlot(int32_t target, int32_t item);
void GrantSkill(int32_t target, int32_t skill);
void AddPrize(int32_t item, int32_t points);
void TransferPoints(int32_t target);
RefineMaterial* RefineMaterialEntry(int32_t group, int32_t item, int32_t level, int32_t value);
RefineRule* RefineRuleEntry(int32_t a, int32_t b, int32_t result, int32_t step);
RefineRecipe* RefineRecipeEntry(int32_t item, int32_t result);

// The fight.
// Start, end, phases and the main script: fight/SGFight.h.
int FightFlagTest(int n, int expected);
void CloseFightMenu();
void DrawFightItemList(int redraw);
int FightMenuState();
int FightShowsItemList();
// The fight menu's page (-1 closed) and cursor; the menu's cancel reads them.
extern int FightMenuPage;
extern int FightMenuCursor;
void ApplyHitFrame(GeObject* object);
// Side lists, poses and status visuals: fight/SGFightTurns.h.

// Act sequences, captures and transitions: ge/SGActSeq.h.

// The game-side bridge.
// (ApplySoundSettings, LeaveGeMusic and PlayGeMusic: audio/audio.h.)
void ResetDialogueState();
void SilenceMapMusic();
void GePlaySound(int effect);
void RedrawDialogues();
void CountDialogueConfirms();
void GeSoundService();
void RequestStoryScript(int talk);
int GeCheckStoryFlag(int flag);
void GePutStoryFlag(int flag, int set);
void GeTakeScreenshot();
// The menu's volumes (0..127) applied to the players: ge/GeBridge.h.
