// Least bodies for pending_shell.h.
#include "shell/pending_shell.h"

int cIme::OnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }
cIme* ActiveIme = nullptr;
void ReleaseGame() {}
void DeleteWaterRipple(WaterRipple*) {}
