// The game-side bridge of the GE layer: GE scripts, fights and menus open
// the map engine's dialogue boxes, region effects and role heads, read and set
// story flags, park the running talk while a scene runs, and drive music and
// effects through the same players as the map side.
#include "ge/GeBridge.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "audio/audio.h"
#include "ge/GeHooks.h"
#include "ge/SGObj.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"
#include "graphics/GrpFont.h"
#include "map/City.h"
#include "map/Overlay.h"
#include "map/RoleSlots.h"
#include "map/SaveDatas.h"
#include "map/Weather.h"
#include "map/map.h"
#include "platform/display.h"
#include "shell/InputActions.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/Dialog.h"
#include "talk/talk.h"

// Carries GE requests into state shared with the map side: the dialogue box list, region effects,
// role heads, the running talk and the music modes. The option setters prepare globals that
// OpenDialogue reads when it builds and lists a box; WaitSpeaker later reports when the script may
// go on and then resets the dialogue state. A scene parks the running talk with SaveTalkContext,
// may start another through RequestStoryScript, and brings the first back with RestoreTalkContext.
// Music changes clear a mode's tracks, set any new ones and then request the mode, in that order.
char MessageBuffers[kMessageBuffers][kMessageBufferBytes] = {};
int FollowActorFlag = 0;
uint16_t GeSpeakerState = 0;
EventMusicRecord EventMusic = {};
int MusicRequestWord = 0;
int MusicFade = 0;
int* GeMusicVolume = nullptr;
int* GeEffectVolume = nullptr;

namespace {

constexpr int16_t kGeSpeaker = -3;
constexpr int kAllSpeakers = 10001;
constexpr int kStoryFlagLimit = 16384;

// The two parked talks: the context, its window and the file it reads.
struct SavedTalk {
    // Non-zero while the slot is occupied. SaveTalkContext refuses an occupied slot and
    // RestoreTalkContext an empty one, so a parked talk is neither overwritten nor restored twice.
    int saved;
    TalkRecord context;
    uint32_t windowBytes;
    int fileNumber;
    uint8_t window[kTalkWindowSize];
};
SavedTalk SavedTalks[2];

// Fallback volumes, used only while GeMusicVolume and GeEffectVolume are null when
// ApplySoundSettings runs; it then points them here.
int MusicWord = 80;
int EffectWord = 80;

// Low byte first: the bytes FD FF give 0xFFFD, which OpenDialogue reads as the signed speaker -3.
uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// The option bits are active low: a cleared bit is a request, a set bit means the default.
// RequestOption therefore clears, and leaves the other bits as they are.
bool OptionRequested(int bit) { return ((uint32_t)DialogueOptions & (1u << bit)) == 0; }
void RequestOption(int bit) { DialogueOptions = (int32_t)((uint32_t)DialogueOptions & ~(1u << bit)); }

// The form decides the description's layout, and with it the text offset; -1 marks a kind that
// opens no box. Whether the box waits is not decided here but by the kind's lowest bit.
int FormOfKind(int kind)
{
    if (kind == 1 || kind == 2) return 0;
    if (kind >= 3 && kind <= 6) return 1;
    if (kind == 89 || kind == 90) return 2;
    return -1;
}

// Where a form's text starts in a description.
size_t TextOffset(int form) { return form == 0 ? 4 : form == 2 ? 8 : 12; }

// The digit a description's text consists of, or -1: one byte, then "%Q",
// the record's "%%" or the end of the bytes.
int SingleDigit(const uint8_t* desc, size_t bytes, size_t at)
{
    // The length is checked before each byte is read, as the description need not end in a zero.
    // "3" and "3%Q" give 3, while "12" and "3%" followed by anything but Q or % give -1 and stay
    // ordinary text.
    if (at >= bytes) return -1;
    uint8_t c = desc[at];
    if (c < '0' || c > '9') return -1;
    size_t rest = bytes - at - 1;
    const uint8_t* p = desc + at + 1;
    if (rest == 0 || p[0] == 0) return c - '0';
    if (rest >= 2 && p[0] == '%' && (p[1] == 'Q' || p[1] == '%')) return c - '0';
    return -1;
}

// The cast lets both spellings of the speaker match: -3 and its unsigned 16-bit form 65533.
bool IsGeSpeaker(int speaker) { return (int16_t)speaker == kGeSpeaker; }

int PlayerSpeaker(int speaker) { return (uint16_t)speaker == TALK_LEADER ? (int)(uint16_t)PlayerGuid : speaker; }

// The slot value of a speaker's boxes; -1 when the role is not on the map.
int BoxSlotOf(int speaker)
{
    // kNoSpeaker is a marker that CloseBox and WaitSpeaker compare with a box's speakerSlot. It is
    // not an index into RoleSlots, so SpeakerState handles the GE speaker before it asks for a
    // slot.
    if (IsGeSpeaker(speaker)) return kNoSpeaker;
    int slot = -1;
    if (!FindRoleSlot((uint16_t)PlayerSpeaker(speaker), &slot) || slot < 0 || slot >= kRoleSlotCount) return -1;
    return slot;
}

uint16_t* SpeakerState(int speaker)
{
    if (IsGeSpeaker(speaker)) return &GeSpeakerState;
    int slot = BoxSlotOf(speaker);
    return slot >= 0 ? &RoleSlots[slot].dialogState : nullptr;
}

// Clears the speaker's state before the box leaves the list, since speakerSlot is read from the
// box. The test on the count bits keeps the decrement from borrowing from the rest of TalkState
// when the count is already 0.
void CloseBox(DialogBox* b)
{
    if (b->speakerSlot == kNoSpeaker) {
        GeSpeakerState = 0;
        // A role-less box a talk opened keeps its state in the context.
        if (TalkContext.guid != TALK_NONE) TalkContext.dialogState = 0;
    } else if (b->speakerSlot < kRoleSlotCount) {
        RoleSlots[b->speakerSlot].dialogState = 0;
    }
    RemoveDialogBox(b);
    if (TalkState & TALK_STATE_COUNT) --TalkState;
}

// Only the low byte of idState is the id, the high byte being its state, so ids 1 and 257 name the
// same effect. *prev is written only on a match and is null when the match heads the list.
RegionEffect* FindRegion(int id, RegionEffect** prev)
{
    RegionEffect* p = nullptr;
    for (RegionEffect* r = RegionEffects; r; p = r, r = r->next) {
        if ((r->idState & 0xFF) == (id & 0xFF)) {
            if (prev) *prev = p;
            return r;
        }
    }
    return nullptr;
}

// prev must be r's direct predecessor, or null for the list head, as FindRegion delivers it. The
// two row arrays belong to the record and are freed before it.
void UnlinkRegion(RegionEffect* r, RegionEffect* prev)
{
    if (prev) prev->next = r->next;
    else RegionEffects = r->next;
    MEM_FREE(r->a);
    MEM_FREE(r->b);
    MEM_FREE(r);
}

void MusicPath(char* out, size_t size, const char* folder, const char* name)
{
    std::snprintf(out, size, "%s%s%s", InstallRoot, folder, name ? name : "");
}

}   // namespace

// ---- Dialogue ------------------------------------------------------------------

int OpenDialogue(int kind, int x, int y, uint8_t* desc, size_t descBytes)
{
    // A result of 1 does not prove that a box was opened: an empty message buffer, a description
    // under 4 bytes and a failed allocation also give 1. Only a kind without a form gives 0.
    if (!desc) descBytes = 0;
    const int form = FormOfKind(kind);

    // 1. A text of one digit shows that message buffer.
    uint8_t built[12 + 100];
    // A kind without a form is probed at offset 12, as form 1 is.
    int n = desc ? SingleDigit(desc, descBytes, TextOffset(form < 0 ? 1 : form)) : -1;
    if (n >= 0) {
        if (FollowActorFlag) {
            // In a follow-actor call the actor picks the buffer and the digit in the text is
            // ignored: 2003 gives buffer 3, 2009 gives 0, and an id outside the range, such as
            // 2010, falls back to 0.
            n = FightSrcID == 2009 ? 0 : FightSrcID - 2000;
            if (n < 0 || n >= kMessageBuffers) n = 0;
        }
        const char* text = MessageBuffers[n];
        if (!text[0]) return 1;
        if (form >= 0) {
            // The form's head, its height word zeroed, then the buffer.
            size_t head = form == 0 ? 4 : TextOffset(form) - 2;
            if (head > descBytes) return 1;
            std::memcpy(built, desc, head);
            size_t at = head;
            if (form != 0) {
                built[at++] = 0;
                built[at++] = 0;
            }
            // The cap of 100 characters matches the size of built: form 1, the largest, needs 10 +
            // 2 + 100 = 112 bytes. No terminator is copied; descBytes carries the length.
            size_t len = strnlen(text, 100);
            std::memcpy(built + at, text, len);
            desc = built;
            descBytes = at + len;
        }
    }
    // 2.
    if (form < 0) return 0;
    if (descBytes < 4) return 1;

    // 3. The speaker; the player is written back as its GUID.
    int16_t speaker = (int16_t)Le16(desc);
    if ((uint16_t)speaker == TALK_LEADER) {
        speaker = (int16_t)(uint16_t)PlayerGuid;
        // This writes through desc, so the caller's description must be writable.
        desc[0] = (uint8_t)(speaker & 0xFF);
        desc[1] = (uint8_t)((uint16_t)speaker >> 8);
    }

    // 4.
    DialogBox* box = (DialogBox*)MEM_ALLOC_ZERO(sizeof(DialogBox));
    if (!box) return 1;
    // x and y matter only for the GE speaker, which has no role on the map to stand by.
    if (speaker == kGeSpeaker) {
        box->anchorX = (int16_t)x;
        box->anchorY = (int16_t)y;
    }
    // 0x8000 means that no anchor was set. One coordinate that differs is enough to replace both,
    // and this comes second so that it wins over the GE speaker's point.
    if (NextBoxAnchorX != (int16_t)0x8000 || NextBoxAnchorY != (int16_t)0x8000) {
        box->anchorX = (int16_t)(ViewRect.left + NextBoxAnchorX);
        box->anchorY = (int16_t)(ViewRect.top + NextBoxAnchorY);
    }

    // 5., 6.
    uint32_t formWord = (uint32_t)form;
    if (OptionRequested(28)) formWord |= DLG_FORM_OFFSET;
    if (OptionRequested(27)) formWord |= DLG_FORM_ONE_LINE;
    if (OptionRequested(25)) formWord |= DLG_FORM_20000;
    if (NextBoxCentreH) formWord |= DLG_FORM_CENTRE_X;
    uint32_t style = (kind == 5 || kind == 6) ? (uint32_t)DLG_FADE : 0;
    if (OptionRequested(31)) style |= DLG_MARK_CONFIRM;
    if (DialogueAutoCloseRequest) {
        style |= DLG_AUTO_CLOSE;
        box->autoClose = (uint32_t)DialogueAutoClose;
    }
    if (OptionRequested(30)) style |= DLG_HOLD_END;
    if (OptionRequested(29)) style |= DLG_NO_FRAME;
    if (OptionRequested(26)) style |= DLG_KEEP_BUTTON;
    box->style = style;

    // 7.
    int ok = SetupDialog(box, desc, descBytes, CaptionText, formWord, NextBoxOffsetX, NextBoxOffsetY);

    // 8. A box whose speaker is not on the map is dropped by the next drawing
    // pass: it neither opens a state nor counts as waiting.
    if (ok) {
        uint16_t* state = SpeakerState(speaker);
        if (state) *state = 2;
        // Odd kinds (1, 3, 5, 89) wait and turn the state from 2 to 1; even kinds stay merely
        // open.
        if (kind & 1) {
            box->style |= DLG_WAITING;
            if (state) *state = 1;
            // The count stops at its maximum, since one more would carry into the other bits of
            // TalkState.
            if ((TalkState & TALK_STATE_COUNT) < TALK_STATE_COUNT) ++TalkState;
        }
    }

    // 9.
    if (FollowActorFlag) {
        // This comes after SetupDialog, so the actor's point replaces the position the box has by
        // then. The flag serves one box and is cleared even when the actor has no object.
        int ax = 0, ay = 0;
        if (ActorScreenPoint(FightSrcID, &ax, &ay)) {
            box->x = (int16_t)ax;
            box->y = (int16_t)ay;
        }
        FollowActorFlag = 0;
    }

    // 10.
    AddDialogBox(box);
    return 1;
}

int ActorScreenPoint(int32_t id, int* x, int* y)
{
    // When the object is missing, *x and *y stay untouched, so test the result before using them.
    GeObject* o = FindTargetObject(id);
    if (!o) return 0;
    *x = o->x + o->dx;
    *y = o->y + o->dy;
    return 1;
}

void ClearDialogueBit31() { RequestOption(31); }
void ClearDialogueBit30() { RequestOption(30); }
void ClearDialogueBit29() { RequestOption(29); }
void ClearDialogueBit26() { RequestOption(26); }
void ClearDialogueBit27() { RequestOption(27); }

void SetDialogueAutoClose(int n)
{
    // The separate request flag lets n take any value, 0 included. OpenDialogue stores it
    // unsigned, so -1 becomes 0xFFFFFFFF, the value WaitSpeaker type 2 looks for.
    DialogueAutoClose = n;
    DialogueAutoCloseRequest = 1;
}

void CentreNextBox() { NextBoxCentreH = 1; }

void ResetDialogueOptions()
{
    ResetNextBoxOptions();
    SetRegionEffectState(1, 1);
}

// Type 0 waits until the speaker's state is 0. Type 2 waits for DLG_DONE with autoClose at
// 0xFFFFFFFF, type 3 for DLG_END, and other types until the speaker has no box. A role that is not
// on the map never blocks. Success has a wide effect: the reset closes the boxes of other speakers
// too.
int WaitSpeaker(int type, int speaker)
{
    if (type == 0) {
        // The dialogue pass closes a role-less box without knowing the GE
        // speaker: with no such box left, the GE speaker has none either.
        if (IsGeSpeaker(speaker)) {
            bool open = false;
            for (DialogBox* d = DialogBoxList.next; d && !open; d = d->next) open = d->speakerSlot == kNoSpeaker;
            if (!open) GeSpeakerState = 0;
        }
        uint16_t* state = SpeakerState(speaker);
        if (state && *state != 0) return 0;
    } else {
        int slot = BoxSlotOf(speaker);
        DialogBox* b = nullptr;
        if (slot >= 0)
            for (DialogBox* d = DialogBoxList.next; d && !b; d = d->next)
                if (d->speakerSlot == slot) b = d;
        if (b) {
            bool done;
            if (type == 2) done = (b->style & DLG_DONE) && b->autoClose == 0xFFFFFFFFu;
            else if (type == 3) done = (b->style & DLG_END) != 0;
            else done = false;
            if (!done) return 0;
        }
    }
    ResetDialogueState();
    return 1;
}

// The speaker affects only the order, because the final loop empties the list whoever owns the
// boxes. That loop takes the head each time and ends only because CloseBox removes it.
void CloseSpeakerBoxes(int speaker)
{
    int slot = speaker == kAllSpeakers ? -1 : BoxSlotOf(speaker);
    if (slot >= 0) {
        for (DialogBox* b = DialogBoxList.next; b;) {
            // The successor is read first, because CloseBox takes b out of the list.
            DialogBox* next = b->next;
            if (b->speakerSlot == slot) CloseBox(b);
            b = next;
        }
    }
    while (DialogBox* b = DialogBoxList.next) CloseBox(b);
}

void ResetDialogueState()
{
    ResetDialogueOptions();
    CloseSpeakerBoxes(kAllSpeakers);
    FreeRegionEffects();
    FreeRoleHeads();
}

void CountDialogueAdvance()
{
    // Presses made while no box is open are not counted. One call adds at most 1, even when key
    // and mouse are both active.
    if (!DialogBoxesOpen()) return;
    if (IsConfirmAction() || IsMouseLeft()) ++DialogAdvanceCount;
}

void RedrawDialogue()
{
    // The order decides what covers what: region effects lie lowest, role heads above them, and
    // the dialogue pass comes last.
    DrawRegionEffects();
    drawRoleHead();
    DlgMessage();
}

void ResizeFontsToSurface(Surface* surface)
{
    if (!surface) return;
    FontLarge.SetTargetSize(surface->Width(), surface->Height());
    FontMedium.SetTargetSize(surface->Width(), surface->Height());
    FontSmall.SetTargetSize(surface->Width(), surface->Height());
}

// ---- Region effects and role heads -----------------------------------------------

void AddRegionEffect(int id, int value, int type, int x, int y, int width, int height)
{
    // Existing effects with the same low id byte are removed first, so later lookups by id find
    // the new one.
    RegionEffect* prev = nullptr;
    while (RegionEffect* r = FindRegion(id, &prev)) UnlinkRegion(r, prev);

    // Rounded down to even and then clamped: 15 gives 14, -1 gives -2 and so 0.
    int rows = height & ~1;
    if (rows < 0) rows = 0;
    if (rows > kMaxRegionRows) rows = kMaxRegionRows;
    uint16_t state = type == 2 ? 0x0800 : type == 1 ? 0x4000 : 0x8000;
    RegionEffect* r = NewRegionEffect(x & ~1, y & ~1, width & ~1, rows, (int16_t)(state | (id & 0xFF)), value);
    if (!r) return;
    for (int i = 0; i < rows; ++i) {
        // Type 1 starts at the far end of the row, the others at 0: a width of 100 gives 98.
        r->a[i] = (int16_t)(type == 1 ? r->width - 2 : 0);
        r->b[i] = 2;
    }
}

void SetRegionEffectState(int id, int type)
{
    RegionEffect* prev = nullptr;
    RegionEffect* r = FindRegion(id, &prev);
    if (!r) return;
    // The new state replaces the old one and only the id survives: id 5 with type 1 becomes
    // 0x1005. Type 2 removes the effect at once, and an unlisted type leaves the bare id.
    uint16_t keep = (uint16_t)r->idState & 0xFF;
    if (type == 2) UnlinkRegion(r, prev);
    else if (type == 1) r->idState = (int16_t)(keep | 0x1000);
    else if (type == 0) r->idState = (int16_t)(keep | 0x2000);
    else r->idState = (int16_t)keep;
}

int RegionEffectsDone() { return RegionEffects == nullptr && RoleHeads == nullptr ? 1 : 0; }

void AddRoleHead(int act, int qq, int x, int yFlag)
{
    // Slides in from the nearer side; bit 15 of y: stands at x at once.
    if (yFlag & 0x8000) NewRoleHead(act, qq, x, yFlag & 0x7FFF, x, (int16_t)0x8000);
    else NewRoleHead(act, qq, x > 320 ? 760 : -120, yFlag & 0x7FFF, x, 0);
}

void ReleaseRoleHead(int act, int qq)
{
    for (RoleHead* h = RoleHeads; h; h = h->next) {
        if (h->act.act != (uint32_t)act || h->act.qq != qq) continue;
        // A head whose dx is already negative gets 10000. Any other gets a direction from its side
        // of 320: 1 at x = 400, -1 at x = 100. Only the first match is changed.
        if (h->dx < 0) h->dx = 10000;
        else h->dx = (int16_t)(h->x > 320 ? 1 : -1);
        return;
    }
}

// ---- Story flags and talk state ------------------------------------------------------

void GePutStoryFlag(int n, int value)
{
    if (n < 0 || n >= kStoryFlagLimit) return;
    if (value) SetFlag(n);
    else ClearFlag(n);
}

int GeCheckStoryFlag(int n) { return n >= 0 && n < kStoryFlagLimit ? CheckFlag(n) : 0; }

int RoleOnMap(int guid, int flag)
{
    int slot = -1;
    if (!FindRoleSlot((uint16_t)guid, &slot) || slot < 0 || slot >= kRoleSlotCount) return 0;
    // For the player, or with flag 0, having a slot is enough; any other role must also have bit
    // 0x80 in its flags.
    if ((uint32_t)(uint16_t)guid == (uint16_t)PlayerGuid || flag == 0) return 1;
    return (RoleSlots[slot].flags & 0x80) ? 1 : 0;
}

// Overwrites the running talk's context, so a talk that must go on later has to be parked with
// SaveTalkContext first.
void RequestStoryScript(int talk)
{
    TalkContext.scriptOffset = 0;
    TalkContext.pc = 0;
    TalkContext.talkNumber = (uint16_t)talk;
    TalkContext.guid = TALK_NO_ROLE;
    TalkContext.flags = 0;
    TalkContext.x = 0;
    TalkContext.y = 0;
}

int TalkIdle() { return (TalkContext.guid == TALK_NONE || CheckFlag(16)) ? 1 : 0; }
int NoDialogueBox() { return DialogBoxesOpen() ? 0 : 1; }

void ClearTalkContext(int slot)
{
    // Drops the parked talk without restoring it. A slot outside 0-1 skips this step, but the
    // running context is cleared all the same.
    if (slot >= 0 && slot < 2) SavedTalks[slot].saved = 0;
    std::memset(&TalkContext, 0xFF, sizeof TalkContext);
    TalkContext.guid = TALK_NONE;
}

void SaveTalkContext(int slot)
{
    if (slot < 0 || slot > 1 || SavedTalks[slot].saved) return;
    SavedTalk& s = SavedTalks[slot];
    s.context = TalkContext;
    if (TalkWindow) std::memcpy(s.window, TalkWindow, kTalkWindowSize);
    s.windowBytes = TalkWindowBytes;
    s.fileNumber = TalkFileNumber;
    s.saved = 1;
    // The running context is emptied after the copy, so TalkIdle reports idle while the talk is
    // parked.
    std::memset(&TalkContext, 0xFF, sizeof TalkContext);
    TalkContext.guid = TALK_NONE;
}

void RestoreTalkContext(int slot)
{
    if (slot < 0 || slot > 1 || !SavedTalks[slot].saved) return;
    SavedTalk& s = SavedTalks[slot];
    TalkContext = s.context;
    if (TalkWindow) std::memcpy(TalkWindow, s.window, kTalkWindowSize);
    TalkWindowBytes = s.windowBytes;
    // Jumps read the rest of the script from the file the talk had open.
    if (s.fileNumber != TalkFileNumber || (s.fileNumber && !TalkHandle.IsOpen())) {
        if (s.fileNumber) {
            OpenTalkFile(s.fileNumber);
        } else {
            TalkHandle.Close();
            TalkFileNumber = 0;
        }
    }
    s.saved = 0;
}

int TalkContextSaved(int slot) { return slot >= 0 && slot < 2 ? SavedTalks[slot].saved : 0; }

// ---- Sound and music ------------------------------------------------------------------

void StopSceneEffects()
{
    for (int n : {103, 104, 105, 106, 107, 116, 117}) EffectPlayer::Stop(n);
}

void GePlaySound(int n) { SGPlaySound(n); }
int GeSoundsIdle() { return EffectPlayer::IsDone(0); }
void SetMusicVolume(int volume) { MusicManager::SetVolume(volume); }

void SetEffectVolume(int volume)
{
    // The volume is held per effect number, so each one up to and including HighestEffectNumber is
    // set.
    for (int n = 0; n <= HighestEffectNumber; ++n) EffectPlayer::SetVolume(n, volume);
}

void ApplySoundSettings()
{
    if (!GeMusicVolume) {
        MusicWord = 80;
        GeMusicVolume = &MusicWord;
    }
    if (!GeEffectVolume) {
        EffectWord = 80;
        GeEffectVolume = &EffectWord;
    }
    EffectPlayer::SetMasterVolume(127);
    SetMusicVolume(*GeMusicVolume);
    SetEffectVolume(*GeEffectVolume);
    // With a negative GeMode only the volumes are applied. Otherwise what is playing is stopped
    // and the GE mode is requested with its tracks cleared, as SilenceMusicMode does.
    if (GeMode >= 0) {
        EffectPlayer::StopAll();
        StreamPlayer::FadeAll();
        MusicManager::ClearMode(MUSIC_GE);
        MusicManager::RequestMode(MUSIC_GE, 1, MusicFade);
    }
}

void LeaveGeMusic()
{
    // Outside GE music nothing is touched, so the map's own sound keeps playing when this is
    // called there.
    if (MusicManager::CurrentMode() != MUSIC_GE) return;
    EffectPlayer::StopAll();
    StreamPlayer::FadeAll();
    MusicManager::ClearMode(MUSIC_GE);
    if (EventMusicAtHandOver) {
        RestartEventMusic();
        SoundTick();
    } else {
        PlayMapMusic(CurrentMap);
    }
    // The GE track is still fading out, so the mode is still 3: only a request
    // that is not the event music just made falls back to the map's music.
    if (MusicManager::CurrentMode() == MUSIC_GE && MusicManager::RequestedMode() != MUSIC_EVENT)
        MusicManager::RequestMode(MUSIC_MAP, 1, MusicFade);
}

void GeSoundTick() { SoundTick(); }

// Asks for the mode now playing, not the requested one or EventMusic.on, so it can still answer 0
// just after event music was requested.
int IsEventMusicOn() { return MusicManager::CurrentMode() == MUSIC_EVENT ? 1 : 0; }

// The stream ids are the slot numbers plus one: the music manager takes no
// track whose id is 0.
int PlayMusicTracks(const char* name0, const char* name1, int loop, int mode)
{
    // Without a first name the call ends before ClearMode, leaving the mode's present tracks
    // alone.
    if (!name0 || !name0[0]) return 0;
    // Clearing first keeps an old second track from playing on beside the new first one when name1
    // is empty.
    MusicManager::ClearMode(mode);
    char path[PATH_CAPACITY + 300];
    MusicPath(path, sizeof path, "Music\\", name0);
    MusicManager::SetTrack(path, 1, 0, mode);
    if (name1 && name1[0]) {
        MusicPath(path, sizeof path, "Music\\", name1);
        MusicManager::SetTrack(path, 2, 1, mode);
    }
    MusicManager::RequestMode(mode, loop ? 1 : 2, MusicFade);
    return 1;
}

void RestartEventMusic()
{
    char path[PATH_CAPACITY + 300];
    MusicPath(path, sizeof path, "music\\", GetMusicName(EventMusic.first));
    MusicManager::SetTrack(path, 1, 0, MUSIC_EVENT);
    MusicPath(path, sizeof path, "music\\", GetMusicName(EventMusic.second));
    MusicManager::SetTrack(path, 2, 1, MUSIC_EVENT);
    MusicManager::RequestMode(MUSIC_EVENT, 1, MusicFade);
    // The request pair is cleared only after RequestMode has used MusicFade, so the fade applies
    // to this change and not to the next.
    MusicRequestWord = 0;
    MusicFade = 0;
    EventMusic.on = 1;
    SoundTick();
}

void PlayGeMusic(const char* name0, const char* name1, int loop) { PlayMusicTracks(name0, name1, loop, MUSIC_GE); }

void SilenceMusicMode(int mode)
{
    MusicManager::ClearMode(mode);
    MusicManager::RequestMode(mode, 1, MusicFade);
}

void StopGeMusic() { SilenceMusicMode(MUSIC_GE); }

// Multiplying before dividing keeps the integer result useful: level 5 gives 640 / 11 = 58,
// whereas 5 / 11 would already be 0.
void GePlayEffect(int n, int level) { EffectPlayer::Play(n, level * 128 / 11, 0, 1); }
void GeStopEffect(int n) { EffectPlayer::Stop(n); }
int GeIsEffectDone(int n) { return EffectPlayer::IsDone(n); }

// ---- The engine frame's names for the bridge's calls ----------------------------------------

void RedrawDialogues() { RedrawDialogue(); }
void CountDialogueConfirms() { CountDialogueAdvance(); }
void GeTakeScreenshot() { TakeScreenshot(); }

// The per-frame sound service of the engine frame.
void GeSoundService() { GeSoundTick(); }

// A new game from the title page: the map music falls silent before the start map is entered.
void SilenceMapMusic() { SilenceMusicMode(MUSIC_MAP); }
