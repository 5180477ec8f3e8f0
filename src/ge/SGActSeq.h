// Act sequences: short self-running picture effects of the GE scene (a
// picture split, faded, tinted, squashed, flipped or turned over a fixed
// number of frames, then gone), the two screen captures and the scene
// transition that fades the old map picture out over a new fight.
//
// The picture of a sequence is the first frame of an act, or, for act id
// 0xFFFF, TransitionPicture (a packed capture of the whole screen).
#pragma once
#include <cstdint>
#include "graphics/GrpEft.h"
#include "graphics/myact.h"
#include "graphics/qhv.h"

class ParticleEmitter;
class RecordList;

enum ActSequenceKind : uint16_t {
    SEQ_SPLIT_SIDES = 0,
    SEQ_SPLIT_HALVES = 1,
    SEQ_DARK_WIPE = 2,
    SEQ_FADE_TO_DARK = 3,
    SEQ_QUARTERS = 4,
    SEQ_WAVE_DISSOLVE = 5,
    SEQ_BLUE_WIPE = 6,
    SEQ_RISING_SHADOW = 7,
    SEQ_SQUASH = 8,
    SEQ_BANDS = 9,
    SEQ_FADE_FROM_DARK = 10,
    SEQ_FADE_AND_SLIDE = 11,
    SEQ_FLIP_HOP = 12,
    SEQ_TURN_AND_GROW = 13,
    SEQ_WAVE_SETTLE = 14,
    SEQ_FADE_OUT = 15,
    SEQ_DEFEAT = 16,
    SEQ_KIND_COUNT = 17,
};

constexpr uint16_t kScreenSequenceAct = 0xFFFF;   // act id of a sequence over TransitionPicture
constexpr int kSceneTransitionId = 1000;
constexpr int kDefeatSound = 56;

// One running sequence (made with new; the list node's aux points at it).
struct ActSequence {
    ActRecord record;   // cleared and rebuilt at every step
    int16_t step = 0;   // counts up or down, by kind
    int32_t spare0 = 0;
    cGrpEft eft;              // the turned blit of kind 13
    RotateRequest rotate{};   // kind 13's request
    int32_t spare1 = 0;
    int16_t x = 0, y = 0;   // screen position; adjusted at the first step
    uint16_t act = 0, qq = 0;
    uint16_t reserved = 0xFFFF;
    uint16_t kind = 0;
    int32_t level = 0;             // kind 14: the wave amplitude
    uint16_t* decoded = nullptr;   // kind 13: the picture as plain pixels (MemAlloc)

    ActSequence();
    ~ActSequence();
    ActSequence(const ActSequence&) = delete;
    ActSequence& operator=(const ActSequence&) = delete;
};

// Records of 4 bytes (the owner's object id); several sequences may share an
// id and then play one after another. Null until the first sequence.
extern RecordList* ActSequenceList;

// A capture slot: null, a raw 640 x 480 frame copy, or (packed) that frame as
// a run-length picture of `bytes` bytes.
struct ScreenCapture {
    void* pixels;
    int packed;
    int bytes;
};
constexpr int kCaptureWidth = 640;
constexpr int kCaptureHeight = 480;
constexpr int kCaptureBytes = kCaptureWidth * kCaptureHeight * 2;   // 614,400
extern ScreenCapture Captures[2];

// The picture of the screen sequences: points into capture slot 0 (packed, or
// raw when packing failed); all zero when none is prepared.
extern SpriteFrame TransitionPicture;

// A sequence (step 0, level 0) appended under the id; callers then set its level.
ActSequence* NewActSequence(uint32_t id, int x, int y, int act, int qq, int kind);
// 1 when the id has no sequence, or its first one finished in this step (it
// is then deleted); 0 while it runs.
int StepActSequence(int id);
// One step: 0 while running, 1 when finished (nothing drawn that step).
int PlayActSequence(ActSequence* sequence);
// Deletes every sequence and the list (the engine's release).
void FreeActSequences();

// Copies the frame into slot 0 or 1 (other slots: nothing).
void CaptureScreen(int slot);
void FreeCaptures();
// Packs the slot's raw frame into a run-length picture in its place; the
// packed picture, or null when the slot is empty or encoding fails (the raw
// frame then stays). A slot already packed is returned as it is.
void* PackCapture(int slot);
void PrepareTransitionPicture();

// The engine's particle emitter: made when the engine starts and before a
// transition (when missing), deleted when a scene is left, the engine is
// released or a transition ends. Nothing emits from it.
extern ParticleEmitter* SceneEmitter;
void CreateSceneEmitter();
void DeleteSceneEmitter();

void StartSceneTransition();
// 0 while a fight's transition runs; 1 once it has ended (and it is ended).
int StepSceneTransition();
// Forgets the picture and drops the transition's sequence if it still runs.
void EndSceneTransition();

// Whether no GE object moves (kind 14 waits for it). Replaceable by tests;
// defaults to AllMoversDone.
extern int (*ActSequenceMoversDone)();

// Object-side services the sequences use (defined with the GE objects and the
// actors).
int AllMoversDone();
void StartActSequence(int kind, int id, int slot, int dx, int dy, int mode, int link);
