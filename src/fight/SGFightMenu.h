// The fight menu on layer 25: the command cross of the member being
// commanded, the pages of more commands, item kinds, the item, throw and
// skill lists, and one status panel per party member along the bottom.
#pragma once
#include <cstdint>

struct GeObject;

constexpr int kFightMenuKind = 25;
constexpr int kPointerKind = 6;   // the pointer sprite is kind 6, id 0

// Pages (FightMenuPage).
enum FightMenuPageId : int {
    FMP_CLOSED = -1,
    FMP_CROSS = 0,
    FMP_SKILLS = 1,
    FMP_MORE = 2,
    FMP_ITEM_KINDS = 3,
    FMP_ITEMS = 4,
    FMP_THROW = 5,
};
// Steps (FightMenuStep).
enum FightMenuStepId : int {
    FMS_BROWSE = 0,
    FMS_LIST_OPEN = 1,
    FMS_PARTY_TARGET = 2,
    FMS_ENEMY_TARGET = 3,
    FMS_TARGET_CHOSEN = 4,
    FMS_THROW_CHOSEN = 5,
    FMS_DEFEND = 10,
    FMS_REPEAT = 11,
    FMS_FLEE = 12,
};

extern int FightMenuPage;   // also the engine's hooks read them
extern int FightMenuCursor;
extern int FightMenuMember;
extern int FightMenuStep;
extern int32_t FightMenuChoice;
extern int32_t FightTargetType;

void OpenFightMenu();
void CloseFightMenu();
int FightMenuInput();
void DrawFightMenu();
void DrawFightItemList(int redraw);
void DrawFightSkillList(int redraw);
void DrawFightPanels(int front);
int GetStatusIcon(int32_t id);
// The menu's step word (the engine frame reads it).
int FightMenuState();
// 1 while the item or throw list is up.
int FightShowsItemList();
// 0 none, 1 the item page, 2 the throw page.
int FightItemPage();
