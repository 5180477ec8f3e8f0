// Least bodies of the menus' services until the menu subsystem lands.
#include "menu/menu.h"
#include "map/KeyCole.h"

int SaveLoadUiMode = 0;
int MainMenuPage = 0;
int32_t MainMenuVars[kMainMenuVarCount] = {};

int AnySaveExists() { return 0; }
void DrawMainMenu() {}
void GrabThumbnail() {}
void FreeSlotCards() {}
void SaveLoadScreen() {}

// The map-side save screen's page state, reset by the map's player control.
int SaveScreenPage = 0;
int SaveScreenLoad = 0;
void ResetSaveScreen() {}
