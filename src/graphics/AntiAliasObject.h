// Portrait overlays: large act animations drawn with soft edges over the map
// scene during dialogue, sliding in from outside the screen. One list, newest
// first; the story's talk commands show, hide and swap portraits, the map's
// portrait drawer draws and moves them every frame.
#pragma once
#include <cstdint>
#include "graphics/myact.h"

struct PortraitNode {
    PortraitNode* next;   // older portrait; null at the end
    int32_t keyAct;       // the act and qq it was shown or last changed with
    int32_t keyQq;
    int32_t x;   // current hot-spot position
    int32_t y;
    int32_t targetX;   // where x slides to
    int32_t targetY;   // y without bit 15; kept
    uint8_t* mask;     // soft-edge mask of the current frame; owned, null when the frame was missing
    ActRecord animation;
};

extern PortraitNode* PortraitList;

// Shows a portrait; bit 15 of y puts it at x at once, otherwise it slides in
// from -120 (x < 320) or 760. Returns act.
int CreatePortrait(int act, int qq, int x, int y);
// Unlinks and frees the newest portrait with that key. Returns 0.
int RemovePortrait(int act, int qq);
// Gives the newest portrait with key (act, qq) the new key and its first frame. Returns 0.
int ChangePortrait(int act, int qq, int newAct, int newQq);
PortraitNode* FindPortrait(int act, int qq);
// Unlinks and frees the newest portrait. Returns 0.
int PopPortrait();
PortraitNode** GetPortraitList();

// One frame of the map's portrait drawer: each portrait from the newest to the
// oldest is drawn through its mask at its position, then moves half of the
// remaining way (rounded toward zero) to its target.
void DrawPortraits();
