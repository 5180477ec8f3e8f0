// What the GE interpreter asks of the game-side bridge.
#pragma once

// 1 when no story-script talk runs (or story flag 16 is set).
int TalkIdle();
// 1 when no dialogue box is open.
int NoDialogueBox();
