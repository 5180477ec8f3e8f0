// Least bodies of the talk system's services whose own code has not landed:
// the talk commands of the families not built yet.
#include "talk/talk.h"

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
