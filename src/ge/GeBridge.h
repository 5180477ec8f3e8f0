// What the GE interpreter asks of the game-side bridge.
#pragma once

class Surface;

// 1 when no story-script talk runs (or story flag 16 is set).
int TalkIdle();
// 1 when no dialogue box is open.
int NoDialogueBox();
// The three fonts' target size follows the surface (the canvas swap calls it).
void ResizeFontsToSurface(Surface* surface);
