// Program entry, the window procedure and the main loop's state.
#pragma once
#include <cstdint>
#include "platform/win.h"

int WinMain(HINSTANCE instance, HINSTANCE prev, const char* cmdLine, int show);
LRESULT MainWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
