// Temporary declarations of calls whose own headers have not landed yet, each
// with a least body in pending_shell.cpp. Each goes when its real one arrives.
#pragma once
#include <cstdint>
#include "platform/win.h"

struct WaterRipple;

// The text-entry field that gets the window's messages while story flag 80 is set.
class cIme {
public:
    // 0 when the message is consumed.
    int OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
};
extern cIme* ActiveIme;

// The release order of the game.
void ReleaseGame();

// Deletes the ripple list's head object.
void DeleteWaterRipple(WaterRipple* head);
