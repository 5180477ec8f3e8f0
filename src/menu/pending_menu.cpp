// Least bodies of the menus' services until the menu subsystem lands.
#include <cstring>
#include "menu/menu.h"
#include "menu/MenuPages.h"
#include "map/KeyCole.h"
#include "graphics/picput.h"

int SaveLoadUiMode = 0;

int AnySaveExists() { return 0; }

// ---- Page drawers and inputs of the menu's later pages ----
void DrawSlotPage(int) {}
void SlotPageInput(int) {}
void TitlePageConfirm() {}
int AnySlotFileExists() { return AnySaveExists(); }

void FreeSlotCards() {}
void SaveLoadScreen() {}

// The map-side save screen's page state, reset by the map's player control.
int SaveScreenPage = 0;
int SaveScreenLoad = 0;
void ResetSaveScreen() {}
