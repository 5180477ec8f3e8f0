// The menus' and save games' globals and calls that the shell uses.
#pragma once
#include <cstdint>

extern int SaveLoadUiMode;   // non-zero while the map-side save/load screen is open
extern int MainMenuPage;
constexpr int kMainMenuVarCount = 67;
extern int32_t MainMenuVars[kMainMenuVarCount];   // entry 18: the opening sound, 39: slot cursor

int AnySaveExists();
void DrawMainMenu();
// The menu's page requests and hooks of the engine's scene switch.
void RequestMenuPage(int page);
void OpenMenuPage();
void CloseMainMenu();
void MainMenuInput();

// The save-slot block: the live store of the heroes between GE scenes.
constexpr int kSaveSlotBlockSize = 27220;
extern uint8_t SaveSlotBlock[kSaveSlotBlockSize];
void ClearSaveSlotBlock();
void GrabThumbnail();
void FreeSlotCards();
void SaveLoadScreen();
// Copies an 80 x 60 picture into FramePixels with its top-left corner at (x, y).
void DrawThumbnail(const uint16_t* pixels, int x, int y);
