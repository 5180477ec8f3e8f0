// A demo talk run in-process with the GE engine beside the entered demo map,
// as the map frame runs it: the engine brought up and down around a test, a
// talk started from its beginning, its boxes read and closed by the player.
#pragma once
#include <string>
#include "ge/GeBridge.h"
#include "ge/SGDataBase.h"
#include "ge/SGObj.h"
#include "ge/ge.h"
#include "ge/ge_fixture.h"
#include "map/fixture.h"
#include "shell/memory.h"
#include "talk/Dialog.h"

// The engine up over the install folder with a talk window and no talk
// parked; the window that was there before, for LeaveDemoEngine.
inline uint8_t* EnterDemoEngine()
{
    uint8_t* window = TalkWindow;
    if (!TalkWindow) TalkWindow = (uint8_t*)MEM_ALLOC_ZERO(kTalkWindowSize);
    GeSetDataFolder(InstallRoot);
    FightRequest = -1;
    ClearTalkContext(0);
    InitEngine();
    return window;
}

// The engine down, its objects (the inventory outlives it) freed, the window put back.
inline void LeaveDemoEngine(uint8_t* window)
{
    ReleaseEngine(1);
    FreeAllObjects();
    ResetGe();
    if (!window) MEM_FREE(TalkWindow);
    TalkWindow = window;
}

// Talk `talk` of role `guid` from its first command.
inline void StartTalk(int guid, int talk)
{
    TalkContext.guid = (uint16_t)guid;
    TalkContext.talkNumber = (uint16_t)talk;
    TalkContext.scriptOffset = 0;
    TalkContext.pc = 0;
    TalkContext.flags = 0;
}

inline std::string FirstBoxText()
{
    const DialogBox* b = DialogBoxList.next;
    return b && b->text ? std::string((const char*)b->text) : std::string();
}

// The talk stepped until it shows a box (a few steps at most); the box's text.
inline std::string StepToBox()
{
    for (int f = 0; f < 8 && !DialogBoxList.next; ++f) TalkStep(&TalkContext);
    return FirstBoxText();
}

// The player closes the open boxes (as the dialogue pass does on confirm).
inline void CloseBoxes()
{
    CloseSpeakerBoxes(10001);
    for (int slot = 1; slot < RoleCount; ++slot) RoleSlots[slot].dialogState = 0;
    TalkContext.dialogState = 0;
}
