// Services the engine frame and the object pass call in the fight, the
// object toolkit, the GE variables, the act sequences and the game-side
// bridge. Each is owned by its own module; until that lands its body is a
// least one (pending_ge.cpp).
#pragma once
#include <cstdint>

struct GeObject;
struct ActRecord;

// Id classes: 0 hero (2000-2999), 1 monster (below 2000), 2 other.
int IdClass(int32_t id);

// Object toolkit.
GeObject* CreateSpriteObject(int kind, int id, int act, int qq, int x, int y);
int PlaceActor(int id, int slot);
void RemoveActor(int id);
void LayoutFormation();
void RefreshActorAct(int id);
void FreeSharedTargetList();

// GE variables.
void NewGeVar(int32_t var);
void GeVarOp(int op, int32_t var, int32_t value);
int GeVarCompare(int test, int32_t var, int32_t value);
void FreeGeVars();

// Items and attributes.
void GiveItem(int item, int count);
int32_t GetAttribute(GeObject* object, int attribute);
void SetAttribute(GeObject* object, int attribute, int32_t value);
// Value plus bonus (attribute n - 3).
int32_t GetAttributeTotal(GeObject* object, int attribute);
void AddTargetAttribute(int32_t target, int attribute, int32_t amount);
void ClearPrizeState();
void DeleteRefiningLists();
void ClearLootList();
void ClearKeyItemList();
// Re-applies the bonuses of a fighter's equipped items.
void ReapplyEquipment(GeObject* fighter);
extern int32_t PrizePoints;

// The fight.
void StartFight();
void EndFight();
void FightPhaseStep();
void FightFrameHook();
void ResumeFightScript();
int FightFlagTest(int n, int expected);
void CloseFightMenu();
void DrawFightItemList(int redraw);
int FightMenuState();
int FightShowsItemList();
// The fight menu's page (-1 closed) and cursor; the menu's cancel reads them.
extern int FightMenuPage;
extern int FightMenuCursor;
void ApplyStatusEffects(GeObject* object);
void ApplyHitFrame(GeObject* object);
void UpdateFighterPose(GeObject* object);
void FreeFighterLists();
// The party's fighters (kind-3 objects), in party order; null when none.
int PartyCount();
GeObject* PartyMember(int i);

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
// The menu's volumes (0..127) applied to the players.
void SetMusicVolume(int volume);
void SetEffectVolume(int volume);
// The developer chord of the fight: every enemy loses 10,000 HP and the
// win-fight script is selected.
void DeveloperWinFight();
