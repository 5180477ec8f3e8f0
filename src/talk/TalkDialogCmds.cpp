// Talk dialogue commands: opening boxes from inline text, the one-shot
// options of the next box, captions, waiting for boxes and closing them.
#include <cstring>
#include "ge/ge.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/RoleSlots.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/talk.h"

int32_t DialogueOptions = -1;
int32_t DialogueAutoClose = 60;
int DialogueAutoCloseRequest = 0;
int16_t NextBoxAnchorX = (int16_t)0x8000, NextBoxAnchorY = (int16_t)0x8000;
int16_t NextBoxOffsetX = 0, NextBoxOffsetY = 0;
int NextBoxCentreH = 0, NextBoxCentreV = 0;
char CaptionText[kCaptionBytes] = {};

void ResetNextBoxOptions()
{
    NextBoxAnchorX = NextBoxAnchorY = (int16_t)0x8000;
    DialogueOptions = -1;
    DialogueAutoClose = 60;
    DialogueAutoCloseRequest = 0;
    CaptionText[0] = 0;
    NextBoxOffsetX = NextBoxOffsetY = 0;
    NextBoxCentreH = NextBoxCentreV = 0;
}

namespace {

bool OptionRequested(int bit) { return ((uint32_t)DialogueOptions & (1u << bit)) == 0; }
void RequestOption(int bit) { DialogueOptions = (int32_t)((uint32_t)DialogueOptions & ~(1u << bit)); }

// The dialogue state word of a speaker: the role's, or the context's for a
// role-less one; null when the role is not on the map.
uint16_t* SpeakerState(uint16_t guid)
{
    if (guid == TALK_NO_ROLE) return &TalkContext.dialogState;
    int slot = TalkRoleSlot(guid);
    return slot >= 0 ? &RoleSlots[slot].dialogState : nullptr;
}

// The speakerSlot value the boxes of a speaker carry; -1 for a role not on the map.
int SpeakerSlotOf(uint16_t guid)
{
    if (guid == TALK_NO_ROLE) return kNoSpeaker;
    return TalkRoleSlot(guid);
}

DialogBox* FirstBoxOf(int speakerSlot)
{
    for (DialogBox* b = DialogBoxList.next; b; b = b->next)
        if (b->speakerSlot == speakerSlot) return b;
    return nullptr;
}

int CountBoxes()
{
    int n = 0;
    for (DialogBox* b = DialogBoxList.next; b; b = b->next) ++n;
    return n;
}

void OpenBox(TalkCommand& c)
{
    // A script that opens boxes in a loop would fill the memory.
    if (CountBoxes() >= kTalkMaxBoxes) {
        TalkFault(c.talk, "開啟的對話框太多");
        c.ended = true;
        return;
    }
    // 1. The speaker, resolved and written back into the window.
    uint16_t speaker = c.W(0);
    if (speaker == TALK_TRIGGER) speaker = TalkContext.guid;
    else if (speaker == TALK_LEADER) speaker = (uint16_t)PlayerGuid;
    c.SetW(0, speaker);

    // 2.-4.
    DialogBox* box = (DialogBox*)MEM_ALLOC_ZERO(sizeof(DialogBox));
    if (!box) {
        c.Advance(false);
        ResetNextBoxOptions();
        return;
    }
    if (speaker == TALK_NO_ROLE) {
        box->anchorX = TalkContext.x;
        box->anchorY = TalkContext.y;
    }
    if (NextBoxAnchorX != (int16_t)0x8000 || NextBoxAnchorY != (int16_t)0x8000) {
        box->anchorX = (int16_t)(ViewRect.left + NextBoxAnchorX);
        box->anchorY = (int16_t)(ViewRect.top + NextBoxAnchorY);
    }
    uint32_t form = c.op <= 2 ? 0 : c.op <= 6 ? 1 : 2;
    uint32_t style = (c.op == 5 || c.op == 6) ? (uint32_t)DLG_FADE : 0;
    if (OptionRequested(31)) style |= DLG_MARK_CONFIRM;
    if (DialogueAutoCloseRequest) {
        style |= DLG_AUTO_CLOSE;
        box->autoClose = (uint32_t)DialogueAutoClose;
    }
    if (OptionRequested(30)) style |= DLG_HOLD_END;
    if (OptionRequested(29)) style |= DLG_NO_FRAME;
    if (OptionRequested(26)) style |= DLG_KEEP_BUTTON;
    if (OptionRequested(28)) form |= DLG_FORM_OFFSET;
    if (OptionRequested(27)) form |= DLG_FORM_ONE_LINE;
    if (OptionRequested(25)) form |= DLG_FORM_20000;
    if (NextBoxCentreH) form |= DLG_FORM_CENTRE_X;
    if (NextBoxCentreV) form |= DLG_FORM_CENTRE_Y;
    box->style = style;

    // 5. The description runs from the speaker word to the "%Q" the length found.
    int ok = SetupDialog(box, c.Bytes() + 2, c.length - 2, CaptionText, form, NextBoxOffsetX, NextBoxOffsetY);

    // 6.-7. A box whose speaker is not on the map is never shown (the next
    // drawing pass drops it): it neither opens the speaker's state nor counts
    // as waiting, or the count would never fall again.
    uint16_t* state = SpeakerState(speaker);
    if (ok) {
        if (state) *state = 2;
        if (c.op & 1) {
            box->style |= DLG_WAITING;
            if (state) *state = 1;
            if ((TalkState & TALK_STATE_COUNT) < TALK_STATE_COUNT) ++TalkState;
        }
    }
    AddDialogBox(box);

    // 8.-9.
    c.Advance(false);
    ResetNextBoxOptions();
}

void Caption(TalkCommand& c, int n)
{
    ReadNameText(n, kCaptionBytes, CaptionText, "%Q");
    CaptionText[kCaptionBytes - 1] = 0;
    SubstituteRoleVars(CaptionText, sizeof CaptionText);
}

// Closes every box of a speaker; the waiting count falls by one a box.
void CloseBoxesOf(uint16_t guid)
{
    int slot = SpeakerSlotOf(guid);
    if (slot < 0) return;
    for (DialogBox* b = DialogBoxList.next; b;) {
        DialogBox* next = b->next;
        if (b->speakerSlot == slot) {
            if (slot < kRoleSlotCount) RoleSlots[slot].dialogState = 0;
            RemoveDialogBox(b);
            if (TalkState & TALK_STATE_COUNT) --TalkState;
        }
        b = next;
    }
}

}   // namespace

int RunTalkDialogCommand(TalkCommand& c)
{
    switch (c.op) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 89:
    case 90: OpenBox(c); return 1;
    case 7: RequestOption(31); break;
    case 9: RequestOption(30); break;
    case 80: RequestOption(29); break;
    case 104:
        RequestOption(28);
        NextBoxOffsetX = c.S(0);
        NextBoxOffsetY = c.S(1);
        break;
    case 105: RequestOption(27); break;
    case 121: RequestOption(26); break;
    case 124: RequestOption(25); break;
    case 8:
        DialogueAutoClose = c.W(0);
        DialogueAutoCloseRequest = 1;
        break;
    case 108: {
        int x = c.S(0), y = c.S(1);
        NextBoxAnchorX = (int16_t)(x > 639 ? 16 : x);
        NextBoxAnchorY = (int16_t)(y > 479 ? 16 : y);
        break;
    }
    case 160: NextBoxCentreH = 1; break;
    case 233: NextBoxCentreV = 1; break;
    case 91: {
        int n = c.W(0);
        if (n == TALK_TRIGGER) n = TalkContext.guid;
        Caption(c, n);
        break;
    }
    case 162: {
        int v = c.S(0);
        if (v != 11 && v != 12) {
            ErrorBox("對話系統(Caption2)", "設定的變數(%d)和系統衝突", v);
            break;
        }
        int n = TalkVars[v];
        if (n == 0) {
            ErrorBox("對話系統(Caption2)", "設定的變數(0)和系統衝突");
            break;
        }
        Caption(c, n);
        break;
    }
    case 14: {
        uint16_t* state = SpeakerState(c.W(0));
        if (state && *state != 0) return 1;
        StopSceneEffects();
        c.Advance(false);
        return 1;
    }
    case 119:
    case 139: {
        int slot = SpeakerSlotOf(c.W(0));
        DialogBox* b = slot >= 0 ? FirstBoxOf(slot) : nullptr;
        uint32_t done = c.op == 119 ? (uint32_t)DLG_DONE : (uint32_t)DLG_END;
        if (b && !(b->style & done)) return 1;
        StopSceneEffects();
        break;
    }
    case 118: CloseBoxesOf(c.W(0)); break;
    case 786:
        ResetDialogueState();
        TalkState = 0;
        c.Advance(false);
        return 1;
    case 122: FastTextMode = 0; break;
    case 125: c.Advance(false); return 1;
    default: return 0;
    }
    c.Advance(true);
    return 1;
}
