// Least bodies of the services the GE engine calls in modules that are not
// built yet: the map music's silencing and the frame's sound service, act
// sequences and transitions, the object toolkit, the GE variables, items and
// attributes, and the fight. Each does the least that keeps the engine frame
// sound.
#include <cstring>
#include <initializer_list>

#include "audio/audio.h"
#include "ge/GeBridge.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGActSeq.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "shell/memory.h"
#include "ge/SGText.h"
#include "ge/ge.h"
#include "graphics/GrpFont.h"
#include "map/KeyCole.h"
#include "platform/display.h"
#include "shell/main.h"
#include "shell/misc.h"
#include "talk/talk.h"

// ---- Beside the game-side bridge ----------------------------------------------

void SilenceMapMusic() {}
void GeSoundService() {}
// The engine frame's names for the bridge's calls.
void RedrawDialogues() { RedrawDialogue(); }
void CountDialogueConfirms() { CountDialogueAdvance(); }
void GeTakeScreenshot() { TakeScreenshot(); }

// ---- GE variables, items and attributes ------------------------------------------

int32_t PrizePoints = 0;

// The actor objects come with the target module; until then no actor has a
// screen point.
int ActorScreenPoint(int32_t, int*, int*) { return 0; }
