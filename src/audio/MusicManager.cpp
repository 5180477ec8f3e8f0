// The music manager: three modes (map, event, GE) of two track slots each,
// one track at a time through the stream player. A mode change is a request
// that takes effect once the fading track has closed.
#include "audio/audio.h"

#include <cstring>

#include "shell/memory.h"

namespace {

// Chooses which music track plays next and hands it to the stream player. SetTrack fills the two
// slots of a mode, and RequestMode fades the current track and notes the wanted mode. Update must
// be called regularly: once the current track is done it applies a pending request, starts the
// track at the mode's slot index and moves the index on. The state is in M, where the slots own
// their name strings and the current track borrows one.
struct ModeState {
    int slotIndex;
    int loopType;
};

struct MusicManagerState {
    int fadePeriod = 30;
    int reserved[2] = {0, 0};
    int currentMode = MUSIC_SILENCE_REQUEST;
    int requestedMode = MUSIC_SILENCE_REQUEST;
    ModeState modes[4] = {};   // by mode number 1..3
    int volume = 127;
    MusicTrack current = {};
    // The first index is the mode number itself, so row 0 goes unused.
    MusicTrack slots[4][2] = {};   // by mode number 1..3
};

MusicManagerState M;

bool ValidMode(int mode) { return mode >= 1 && mode <= 3; }

// The sequence player's output is never opened: it answers as if done.
int SequencePlay(const char*, int, int, int) { return 0; }
int SequenceFadeOut(int, int) { return 0; }
// A sequence track therefore counts as finished at once, and the next Update passes on to the
// following slot.
int SequenceIsDone(int) { return 1; }

// Matches anywhere in the path, and wav or mp3 win over xmi. Kind 0 means nothing to play.
int KindOf(const char* path)
{
    if (strstr(path, "wav") || strstr(path, "mp3")) return 1;
    if (strstr(path, "xmi")) return 2;
    return 0;
}

// The current track may hold the same name pointer, so callers clear that first.
void FreeSlot(MusicTrack& t)
{
    MEM_FREE(t.name);
    t = MusicTrack{};
}

}   // namespace

namespace MusicManager {

// A null path or an unknown type empties the slot but still records the id. Names are cut at 1023
// characters.
int SetTrack(const char* path, int id, int slot, int mode)
{
    if (id <= 0 || slot < 0 || slot > 1 || !ValidMode(mode)) return 0;
    MusicTrack& t = M.slots[mode][slot];
    // The current track shares the name: it keeps playing but forgets it.
    if (M.current.name && M.current.name == t.name) M.current.name = nullptr;
    FreeSlot(t);
    t.kind = path ? KindOf(path) : 0;
    if (t.kind != 0) {
        size_t len = strnlen(path, 1023);
        t.name = static_cast<char*>(MEM_ALLOC(len + 1));
        if (t.name) {
            memcpy(t.name, path, len);
            t.name[len] = 0;
        } else {
            t.kind = 0;
        }
    }
    t.id = id;
    return 0;
}

void ClearMode(int mode)
{
    if (!ValidMode(mode)) return;
    for (MusicTrack& t : M.slots[mode]) {
        if (M.current.name && M.current.name == t.name) M.current.name = nullptr;
        FreeSlot(t);
    }
}

// The level is kept even when no player is open, and the next track starts with it.
void SetVolume(int volume)
{
    M.volume = volume;
    if (StreamPlayer::IsOpenPlayer()) StreamPlayer::SetVolume(StreamPlayer::NewestId(), volume);
}

// The switch itself waits for Update. Loop types other than 1 and 2 are taken as 1.
int RequestMode(int mode, int loopType, int frames)
{
    if (M.current.kind == 1) StreamPlayer::FadeOut(M.current.id, frames);
    else if (M.current.kind == 2) SequenceFadeOut(M.current.id, frames);
    M.requestedMode = mode;
    if (ValidMode(mode)) {
        M.modes[mode].slotIndex = 0;
        M.modes[mode].loopType = (loopType == 1 || loopType == 2) ? loopType : 1;
    } else {
        for (int m = 1; m <= 2; m++) {
            M.modes[m].slotIndex = 0;
            M.modes[m].loopType = 1;
        }
    }
    return 0;
}

int IsTrackDone()
{
    if (M.current.kind == 1) return StreamPlayer::IsDone(M.current.id);
    if (M.current.kind == 2) return SequenceIsDone(M.current.id);
    return 1;
}

void Update()
{
    if (!IsTrackDone()) return;
    M.current = MusicTrack{};
    if (ValidMode(M.requestedMode)) {
        M.currentMode = M.requestedMode;
        // Zero means that no request is pending.
        M.requestedMode = 0;
        M.modes[M.currentMode].slotIndex = 0;
    } else if (M.requestedMode == MUSIC_SILENCE_REQUEST) {
        M.currentMode = 0;
        M.requestedMode = 0;
    }
    if (!ValidMode(M.currentMode)) return;
    ModeState& ms = M.modes[M.currentMode];
    if (ms.slotIndex < 0 || ms.slotIndex > 1) return;
    // An empty slot or a stream that fails to open counts as done at the next Update, so the
    // rotation goes on.
    M.current = M.slots[M.currentMode][ms.slotIndex];
    if (M.current.name) {
        if (M.current.kind == 1) StreamPlayer::Play(M.current.name, M.current.id, M.volume, 1);
        else if (M.current.kind == 2) SequencePlay(M.current.name, M.current.id, M.volume, 1);
    }
    ms.slotIndex++;
    // Loop type 1 plays slots 0, 1, 0, 1 and so on. Type 2 lets the index reach 2, and the range
    // check above then keeps silence until a new request.
    if (ms.loopType == 1 && ms.slotIndex >= 2) ms.slotIndex = 0;
}

int CurrentMode() { return M.currentMode; }
int RequestedMode() { return M.requestedMode; }
int SlotIndex(int mode) { return ValidMode(mode) ? M.modes[mode].slotIndex : 0; }
int LoopType(int mode) { return ValidMode(mode) ? M.modes[mode].loopType : 0; }
int Volume() { return M.volume; }
const MusicTrack* CurrentTrack() { return &M.current; }
const MusicTrack* Slot(int mode, int slot)
{
    return ValidMode(mode) && slot >= 0 && slot < 2 ? &M.slots[mode][slot] : nullptr;
}

void Reset()
{
    // The names must be freed before the assignment below overwrites the pointers to them.
    for (int m = 3; m >= 1; m--) ClearMode(m);
    M = MusicManagerState{};
}

}   // namespace MusicManager
