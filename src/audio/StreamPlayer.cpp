// The stream player: up to two music files playing as streams by id, with
// volumes kept in sixteenths so that frame-counted fades move evenly.
#include "audio/audio.h"

#include <cstdio>
#include <cstring>

#include "platform/audio.h"
#include "shell/memory.h"

namespace {

// Plays music files as streams that callers name by an id of their own choice. Init makes a fixed
// set of nodes, Play moves one from the free list to the active list, and Update closes streams
// that have ended or faded out and gives their nodes back. FadeOut and FadeAll just mark a stream
// and set its step; the volume falls in Update, so that has to run once per frame for fades to
// last as asked. The lists and the borrowed driver are in S.
constexpr uint32_t kFading = 0x80000000u;

// An active node owns its stream and its copy of the path; on the free list both are null.
struct StreamNode {
    SoundStream* handle;
    char* path;
    int fadeStep;
    // Sixteenths of a volume step, so full volume 127 is 2032.
    int volume16;
    uint32_t flags;
    StreamNode* next;
};

struct StreamPlayerState {
    SoundDriver* driver = nullptr;
    int fadePeriod = 30;
    int initialised = 0;
    int acquired = 0;
    char lastError[1024] = {};
    StreamNode* active = nullptr;   // newest first
    StreamNode* freeList = nullptr;
};

StreamPlayerState S;

bool IsOpen() { return S.initialised == 1 && S.acquired == 1; }
int Clamp127(int v) { return v < 0 ? 0 : (v > 127 ? 127 : v); }

StreamNode* Find(int id)
{
    for (StreamNode* n = S.active; n; n = n->next)
        if (AudioStreamUserData(n->handle, 0) == id) return n;
    return nullptr;
}

// Volume 100 is 1600 sixteenths; over 30 frames the step is 53, and after 30 updates 10 are left,
// which rounds down to silence. The step is at least 1, or a quiet stream would never fade: volume
// 5 over 200 frames gives 80 / 200 = 0. Zero frames count as one, to avoid dividing by zero.
void StartFade(StreamNode* n, int frames)
{
    if (frames == 0) frames = 1;
    int step = n->volume16 / frames;
    n->fadeStep = step == 0 ? 1 : step;
    n->flags |= kFading;
}

// Closes the stream of an active node and moves the node to the free list;
// returns the node that followed it.
StreamNode* CloseNode(StreamNode** link)
{
    StreamNode* n = *link;
    AudioCloseStream(n->handle);
    MEM_FREE(n->path);
    n->handle = nullptr;
    n->path = nullptr;
    n->fadeStep = 0;
    n->flags = 0;
    *link = n->next;
    n->next = S.freeList;
    S.freeList = n;
    return *link;
}

}   // namespace

namespace StreamPlayer {

// The driver stays the caller's; Shutdown closes the streams but not the driver.
int Init(SoundDriver* driver)
{
    S.driver = driver;
    S.initialised = 1;
    S.acquired = 1;
    for (int i = 0; i < kMixerStreams; i++) {
        StreamNode* n = static_cast<StreamNode*>(MEM_ALLOC_ZERO(sizeof(StreamNode)));
        if (!n) break;
        n->next = S.freeList;
        S.freeList = n;
    }
    return 1;
}

int Shutdown()
{
    if (!S.initialised) return 0;
    for (StreamNode* list : {S.active, S.freeList}) {
        while (list) {
            StreamNode* next = list->next;
            MEM_FREE(list->path);
            if (list->handle) AudioCloseStream(list->handle);
            MEM_FREE(list);
            list = next;
        }
    }
    S.active = nullptr;
    S.freeList = nullptr;
    S.initialised = 0;
    S.acquired = 0;
    return 1;
}

// Returns the id, or 0 if nothing was started. Id 0 is refused since it stands for no stream, and
// an id already playing is refused so that Find stays unambiguous.
int Play(const char* path, int id, int volume, int loopCount)
{
    if (id == 0 || Find(id) || !S.freeList || !path) return 0;
    StreamNode* n = S.freeList;
    S.freeList = n->next;
    n->next = nullptr;
    n->handle = AudioOpenStream(S.driver, path, 0);
    // The node goes back to the free list, or each failed open would use one up for good.
    if (!n->handle) {
        snprintf(S.lastError, sizeof S.lastError, "%s", AudioLastError());
        n->next = S.freeList;
        S.freeList = n;
        return 0;
    }
    size_t len = strlen(path);
    n->path = static_cast<char*>(MEM_ALLOC(len + 1));
    // Without memory for the path copy the stream still plays.
    if (n->path) memcpy(n->path, path, len + 1);
    int v = Clamp127(volume);
    n->volume16 = v * 16;
    n->fadeStep = 0;
    n->flags = 0;
    AudioSetStreamUserData(n->handle, 0, id);
    AudioSetStreamVolume(n->handle, v);
    AudioSetStreamLoopCount(n->handle, loopCount);
    AudioStartStream(n->handle);
    n->next = S.active;
    S.active = n;
    return id;
}

int FadeOut(int id, int frames)
{
    if (!IsOpen() || id == 0) return 0;
    StreamNode* n = Find(id);
    if (!n) return 0;
    StartFade(n, frames);
    return id;
}

int FadeAll()
{
    if (!IsOpen()) return 0;
    for (StreamNode* n = S.active; n; n = n->next) StartFade(n, 200);
    return 1;
}

// A fading stream closes when fewer than 16 sixteenths are left; others close when the stream
// reports its end.
void Update()
{
    StreamNode** link = &S.active;
    while (*link) {
        StreamNode* n = *link;
        bool close;
        if (n->flags & kFading) {
            n->volume16 -= n->fadeStep;
            int v = Clamp127(n->volume16 / 16);
            close = v == 0;
            if (!close) AudioSetStreamVolume(n->handle, v);
        } else {
            close = AudioStreamStatus(n->handle) == SOUND_DONE;
        }
        // CloseNode has already put the next node into *link, so link must not advance as well.
        if (close) CloseNode(link);
        else link = &n->next;
    }
}

// Returns 0 before Init and -1 for an unknown id. A running fade is not cancelled: it goes on from
// the new level with its old step.
int SetVolume(int id, int volume)
{
    if (!S.initialised) return 0;
    StreamNode* n = Find(id);
    if (!n) return -1;
    int v = Clamp127(volume);
    n->volume16 = v * 16;
    AudioSetStreamVolume(n->handle, v);
    return AudioStreamVolume(n->handle);
}

int IsDone(int id) { return Find(id) == nullptr; }

// With nothing playing this gives 0, an id that Find cannot match because Play refuses it.
int NewestId() { return S.active ? (int)AudioStreamUserData(S.active->handle, 0) : 0; }

int Volume16(int id)
{
    StreamNode* n = Find(id);
    return n ? n->volume16 : -1;
}

int IsOpenPlayer() { return IsOpen() ? 1 : 0; }
const char* LastError() { return S.lastError; }

}   // namespace StreamPlayer
