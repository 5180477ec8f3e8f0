// Least bodies of the menus' services until the menu subsystem lands.
#include <cstring>
#include "menu/menu.h"
#include "menu/MenuPages.h"
#include "map/KeyCole.h"
#include "graphics/picput.h"

int SaveLoadUiMode = 0;

// ---- Page drawers and inputs of the menu's later pages ----
// Nothing is drawn and no input is taken: the pages show only what the
// state machine itself shows.
void DrawSkillsPage(int) {}
void DrawItemPage(int, int) {}
void ListPageInput(int) {}
void DrawRefineList() {}
void DrawRefineSlots() {}
// Without refining no result animation runs.
void StepRefineResult() { MainMenuVars[57] = 0; }
// Back to the top page on the refining entry's parent.
void RefineCancel()
{
    MainMenuPage = 0;
    MainMenuVars[39] = MainMenuVars[40] = MainMenuVars[41] = 0;
}
void DrawShopPage(int) {}
int ShopEntryCount() { return 0; }
void UndoShopDeal() {}
// The list routines: no arrows and no description lines until they land.
int PageArrows(int, int, int) { return 0; }
void SplitTextLabels(const char*, int, int, int) {}
