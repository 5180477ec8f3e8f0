// Temporary declarations of calls whose own headers have not landed yet, each
// with a least body in pending_shell.cpp. Each goes when its real one arrives.
#pragma once
#include <cstdint>
#include "platform/win.h"

struct WaterRipple;

// The head of the ripple list for a screen of w x h over the rectangle
// (left, top, right, bottom); null while ripples are not built.
WaterRipple* NewWaterRipple(int w, int h, int left, int top, int right, int bottom);
// Deletes the ripple list's head object.
void DeleteWaterRipple(WaterRipple* head);
