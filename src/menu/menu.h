// The menus' and save games' globals and calls that the shell uses.
#pragma once
#include <cstdint>

extern int SaveLoadUiMode;          // non-zero while the map-side save/load screen is open
extern int MainMenuPage;
constexpr int kMainMenuVarCount = 64;
extern int32_t MainMenuVars[kMainMenuVarCount];   // entry 18: the opening sound, 39: slot cursor

int AnySaveExists();
void DrawMainMenu();
void GrabThumbnail();
void FreeSlotCards();
void SaveLoadScreen();
// Copies an 80 x 60 picture into FramePixels with its top-left corner at (x, y).
void DrawThumbnail(const uint16_t* pixels, int x, int y);
