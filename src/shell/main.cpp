#include "shell/main.h"

int WinMain(HINSTANCE, HINSTANCE, const char*, int) { return 0; }
LRESULT MainWndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
