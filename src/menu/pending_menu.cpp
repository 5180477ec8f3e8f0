// Least bodies of the menus' services until the menu subsystem lands.
#include <cstring>
#include "menu/menu.h"
#include "map/KeyCole.h"
#include "graphics/picput.h"

int SaveLoadUiMode = 0;
int MainMenuPage = 0;
int32_t MainMenuVars[kMainMenuVarCount] = {};

int AnySaveExists() { return 0; }
void DrawMainMenu() {}
void RequestMenuPage(int page) { MainMenuVars[38] = page; }
void OpenMenuPage() { MainMenuPage = MainMenuVars[38]; }
void CloseMainMenu()
{
    MainMenuPage = -1;
    for (int i = 39; i <= 43; ++i) MainMenuVars[i] = 0;
}
void MainMenuInput() {}

uint8_t SaveSlotBlock[kSaveSlotBlockSize] = {};
void ClearSaveSlotBlock() { memset(SaveSlotBlock, 0, sizeof SaveSlotBlock); }
void GrabThumbnail() {}
void FreeSlotCards() {}
void SaveLoadScreen() {}

// The map-side save screen's page state, reset by the map's player control.
int SaveScreenPage = 0;
int SaveScreenLoad = 0;
void ResetSaveScreen() {}

// The slot cards' thumbnail, clipped to the frame.
void DrawThumbnail(const uint16_t* pixels, int x, int y)
{
    if (!pixels || !FramePixels) return;
    const int rowLength = ScreenPitch / 2;
    for (int r = 0; r < 60; r++) {
        const int fy = y + r;
        if (fy < 0 || fy >= ScreenHeight) continue;
        for (int c = 0; c < 80; c++) {
            const int fx = x + c;
            if (fx >= 0 && fx < ScreenWidth) FramePixels[(size_t)fy * rowLength + fx] = pixels[r * 80 + c];
        }
    }
}
