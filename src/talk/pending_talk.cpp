// Least bodies of the talk system's services whose own code has not landed:
// the talk commands of the families not built yet.
#include "talk/talk.h"
#include "shell/memory.h"

// The name texts until the name commands land (they own them).
uint8_t* NameTexts[2] = {};
void FreeNameTexts()
{
    for (uint8_t*& t : NameTexts) {
        MEM_FREE(t);
        t = nullptr;
    }
}

// Talk commands of the families not built yet (scene and sound, the GE
// hand-over): the script walks past each by its length and continuing rule;
// waits count as done, halts stay.
int RunPendingTalkCommand(TalkCommand& c)
{
    switch (c.info ? (int)c.info->goOn : (int)GO_STOP) {
    case GO_STAY: c.Stay(); break;
    case GO_STOP: c.Advance(false); break;
    default: c.Advance(true); break;
    }
    return 1;
}
