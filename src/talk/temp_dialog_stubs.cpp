// TEMPORARY: stand-ins for the dialogue-box code being built beside the
// interpreter (talk/Dialog.h); removed when that code is merged.
#include <cstring>
#include "map/RoleSlots.h"
#include "shell/memory.h"
#include "talk/Dialog.h"

// Builds dialogue boxes from a byte descriptor and keeps them on a singly linked list. The list
// head is a static box that holds no dialogue, so adding and removing need no empty-list case.
// SetupDialog fills a box the caller supplies, and RemoveDialogBox frees its text, its caption and
// the box itself.
DialogBox DialogBoxList = {};
int ChoiceNumber = 0;
int ChoiceZoneCount = 0;

int SetupDialog(DialogBox* box, const uint8_t* desc, size_t descBytes, const char* caption, uint32_t form, int, int)
{
    if (!box || !desc || descBytes < 4) return 0;
    int16_t speaker = (int16_t)(desc[0] | desc[1] << 8);
    int slot = kNoSpeaker;
    // Bytes FD FF read as -3, which skips the role lookup and keeps kNoSpeaker.
    if (speaker != -3 && !FindRoleSlot((uint16_t)speaker, &slot)) {
        std::memset(box, 0, sizeof *box);
        return 0;
    }
    // The form sets the header length: with form 2, a 20-byte descriptor leaves 12 bytes of text.
    size_t skip = (form & DLG_FORM_MASK) == 1 ? 12 : (form & DLG_FORM_MASK) == 2 ? 8 : 4;
    box->text = (uint8_t*)MEM_ALLOC_ZERO(kDialogTextBytes);
    if (descBytes > skip) {
        size_t n = descBytes - skip;
        // Leaves room for the terminating zero.
        if (n > kDialogTextBytes - 1) n = kDialogTextBytes - 1;
        std::memcpy(box->text, desc + skip, n);
    }
    box->read = box->typed = box->text;
    box->speakerSlot = (uint16_t)slot;
    if (caption && *caption) {
        box->caption = (char*)MEM_ALLOC_ZERO(kCaptionBytes);
        std::strncpy(box->caption, caption, kCaptionBytes - 1);
    }
    return 1;
}

void AddDialogBox(DialogBox* box)
{
    DialogBox* p = &DialogBoxList;
    while (p->next) p = p->next;
    p->next = box;
    box->next = nullptr;
}

void RemoveDialogBox(DialogBox* box)
{
    for (DialogBox* p = &DialogBoxList; p->next; p = p->next)
        if (p->next == box) {
            p->next = box->next;
            break;
        }
    MEM_FREE(box->text);
    MEM_FREE(box->caption);
    MEM_FREE(box);
}

uint32_t SubstituteRoleVars(char* text, size_t) { return text ? (uint32_t)(1u << 16) : 0; }
