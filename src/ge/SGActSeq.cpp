// Act sequences, screen captures and the scene transition.
#include "ge/SGActSeq.h"

#include <cstring>

#include "audio/audio.h"
#include "ge/DataFile.h"
#include "ge/SGCanvas.h"
#include "ge/SGData.h"
#include "ge/SGText.h"
#include "ge/ge.h"
#include "graphics/SGLine.h"
#include "graphics/arle.h"
#include "graphics/memoryer.h"
#include "graphics/picput.h"
#include "graphics/picput_blit.h"
#include "graphics/picput_zoom.h"
#include "shell/DDraw.h"
#include "shell/memory.h"
#include "shell/misc.h"

// Plays timed picture effects and the fade between scenes. NewActSequence puts a sequence in a
// list under an id, StepActSequence finds it and has PlayActSequence pick the picture and draw one
// step, and a finished sequence is deleted. The picture is either a sprite frame or the captured
// screen: CaptureScreen copies the frame, PackCapture compresses it and PrepareTransitionPicture
// points the shared transition picture at the result. Drawing passes its settings through globals
// such as RgbOffset, AlphaLevel and ClipRect, so their order around each put matters.
RecordList* ActSequenceList = nullptr;
// Each slot owns its pixels, raw or packed. TransitionPicture merely borrows the pointer, so it
// has to be cleared before the buffer it points to is freed.
ScreenCapture Captures[2] = {};
SpriteFrame TransitionPicture = {};
// Asked by the settling wave to learn when to stop. With a null pointer that kind does not end by
// itself.
int (*ActSequenceMoversDone)() = AllMoversDone;
ParticleEmitter* SceneEmitter = nullptr;

ActSequence::ActSequence()
{
    std::memset(&record, 0, sizeof record);
    eft.AttachSurface(&DDraw);
}

ActSequence::~ActSequence()
{
    if (decoded) MEM_FREE(decoded);
    decoded = nullptr;
    eft.Release();
}

namespace {

// The picture of the step in progress.
const void* Picture = nullptr;
int PicW = 0, PicH = 0;

// The height argument can be less than the picture's, which limits the put to the top rows, as the
// wipes do for their tinted part.
void Put(int x, int y, uint32_t mode, int h)
{
    PutSource = Picture;
    PutPalette = nullptr;
    PicPut(x, y, PicW, h, mode, 0);
}
void Put(int x, int y, uint32_t mode) { Put(x, y, mode, PicH); }
void Rgb(int v) { RgbOffset = RgbOffsets{v, v, v}; }

// Channel offsets over the frame, at most 640 x 480 of the kernel's target.
void FrameAddRgb(int r, int g, int b)
{
    if (!FramePixels) return;
    const int cols = ScreenWidth < kCaptureWidth ? ScreenWidth : kCaptureWidth;
    int rows = ScreenHeight < kCaptureHeight ? ScreenHeight : kCaptureHeight;
    // RowOffsets is indexed by row, so the count is also held to kMaxRows.
    if (rows > kMaxRows) rows = kMaxRows;
    for (int y = 0; y < rows; ++y) SpanAddRgb((uint16_t*)((uint8_t*)FramePixels + RowOffsets[y]), cols, r, g, b);
}

void DefeatLines()
{
    DrawStyledText("勝敗乃兵家常事也．．", 8, 212, 220);
    DrawStyledText("大俠請重新來過吧！！", 8, 212, 244);
}

// Step 0 makes the sequence start over if it is played again. The result 1 lets callers return
// this directly as their ended value.
int Finish(ActSequence* q)
{
    q->step = 0;
    std::memset(&q->record, 0, sizeof q->record);
    ResetActRecord(&q->record);
    return 1;
}

// Pixels subtracted from y at each step of SEQ_FLIP_HOP: step 4 draws 32 higher and step 14 draws
// 32 lower.
constexpr int kHopLift[15] = {0, 4, 12, 24, 32, 24, 16, 8, 4, 0, -4, -12, -16, -20, -32};

// Kind 13: the turned, growing ghost of the picture.
int TurnAndGrow(ActSequence* q, int s)
{
    // Steps run 0, 2, up to 98, which makes 50 draws. The scale grows by 4 before each, from 1028
    // at the first to 1224 at the last.
    if (s >= 100) return 1;
    if (s == 0) {
        int w = 0, h = 0, depth = 0;
        // A sequence played again still holds the pixels of its last run.
        if (q->decoded) MEM_FREE(q->decoded);
        q->decoded = static_cast<uint16_t*>(DecodeRle(Picture, &w, &h, &depth));
        // The request below assumes 16-bit pixels of exactly the frame's size, so any other result
        // ends the effect.
        if (q->decoded && (depth != 16 || w != PicW || h != PicH)) {
            MEM_FREE(q->decoded);
            q->decoded = nullptr;
        }
        if (!q->decoded) return 1;
        RotateRequest& r = q->rotate;
        r = RotateRequest{};
        r.pixels = q->decoded;
        r.width = (uint16_t)w;
        r.height = (uint16_t)h;
        r.halfWidth = w / 2;
        r.rows = h;
        r.x = q->x - w / 2;
        r.y = q->y;
        r.scaleX = r.scaleY = 1024;
        r.flags = (uint16_t)(0x16 | ((q->record.mode & PUT_MIRROR) ? ROTATE_MIRROR : 0));
        r.angle = 90;
    }
    if (!q->decoded) return 1;
    RotateRequest& r = q->rotate;
    r.red = r.green = r.blue = 5;
    r.scaleX += 4;
    r.scaleY += 4;
    // The effect's rows follow the kernel's target, which may be the canvas.
    const int rowLength = ScreenPitch / 2;
    // The row table is rebuilt only when the target's size has changed or no table exists, and the
    // clip is reset to the full target along with it.
    if (q->eft.targetLength != rowLength || q->eft.targetHeight != ScreenHeight || !q->eft.targetRows) {
        q->eft.SetTargetRows(rowLength, ScreenHeight);
        q->eft.clipLeft = q->eft.clipTop = 0;
        q->eft.clipRight = q->eft.targetLength;
        q->eft.clipBottom = q->eft.targetHeight;
    }
    q->eft.DrawRotated(FramePixels, &r);
    RgbOffset = RgbOffsets{0, 0, 0};   // the request's offsets are not for the next put
    q->step = (int16_t)(s + 2);
    return 0;
}

// Draws one step of the kind and moves its step; 1 when the kind has ended
// (then nothing is drawn).
int DrawKind(ActSequence* q, int X0, int Y0)
{
    // The step is copied at the start, so changes to q->step take effect on the next call. Kinds
    // count up or down from 0, and their first test is the end condition.
    const int w = PicW, h = PicH, s = q->step;
    switch (q->kind) {
    case SEQ_SPLIT_SIDES:
        if (s > 32) return 1;
        // The clip moves with the picture, so each put shows one half. At step 10 the left half is
        // 20 pixels up, the right half 20 down, and both are darkened by 10.
        SetClip(X0, Y0 - 2 * s, X0 + w / 2, Y0 + h - 2 * s);
        Rgb(-s);
        Put(X0, Y0 - 2 * s, PUT_ADD);
        SetClip(X0 + w / 2, Y0 + 2 * s, X0 + w, Y0 + h + 2 * s);
        Rgb(-s);
        Put(X0, Y0 + 2 * s, PUT_ADD);
        q->step += 2;
        return 0;
    case SEQ_SPLIT_HALVES:
        if (s > 32) return 1;
        SetClip(X0 - 2 * s, Y0, X0 + w - 2 * s, Y0 + h / 2);
        Rgb(-s);
        Put(X0 - 2 * s, Y0, PUT_ADD);
        SetClip(X0 + 2 * s, Y0 + h / 2, X0 + w + 2 * s, Y0 + h);
        Rgb(-s);
        Put(X0 + 2 * s, Y0, PUT_ADD);
        q->step += 2;
        return 0;
    case SEQ_DARK_WIPE:
        if (s >= h) return 1;
        // The whole picture is drawn plainly and its top s rows are then tinted over it. At 14
        // rows a step a picture 100 high takes 8 steps, the last with s at 98.
        Put(X0, Y0, PUT_COPY);
        Rgb(-24);
        Put(X0, Y0, PUT_TINT, s);
        q->step += 14;
        return 0;
    case SEQ_FADE_TO_DARK:
        // This kind counts down: s itself is the darkening, from 0 to -31 over 32 steps.
        if (s <= -32) return 1;
        Rgb(s);
        Put(X0, Y0, PUT_ADD);
        q->step -= 1;
        return 0;
    case SEQ_QUARTERS:
        if (s >= 32) return 1;
        SetClip(X0 - s, Y0 - s, X0 + w / 2 - s, Y0 + h / 2 - s);
        Rgb(-s);
        Put(X0 - s, Y0 - s, PUT_ADD, h / 2);
        SetClip(X0 - s, Y0 + h / 2 + s, X0 + w / 2 - s, Y0 + h + s);
        Rgb(-s);
        Put(X0 - s, Y0 + s, PUT_ADD);
        SetClip(X0 + w / 2 + s, Y0 - s, X0 + w + s, Y0 + h / 2 - s);
        Rgb(-s);
        Put(X0 + s, Y0 - s, PUT_ADD);
        SetClip(X0 + w / 2 + s, Y0 + h / 2 + s, X0 + w + s, Y0 + h + s);
        Rgb(-s);
        Put(X0 + s, Y0 + s + 16, PUT_ADD);
        q->step += 1;
        return 0;
    case SEQ_WAVE_DISSOLVE: {
        if (s >= 45) return 1;
        // The amplitude rises by one every three steps, from 1 to 15 at step 44, while the alpha
        // level falls from 14 to 0.
        const int amplitude = s / 3 + 1;
        WaveAmplitude = amplitude;
        AlphaLevel = 15 - amplitude;
        Put(X0, Y0, PUT_ALPHA);
        // The amplitude is global, so it is cleared lest later puts wave as well.
        WaveAmplitude = 0;
        q->step += 1;
        return 0;
    }
    case SEQ_BLUE_WIPE:
        if (s >= h) return 1;
        Put(X0, Y0, PUT_COPY);
        RgbOffset = RgbOffsets{0, 0, 16};
        Put(X0, Y0, PUT_TINT, s + 1);
        q->step += 4;
        return 0;
    case SEQ_RISING_SHADOW:
        if (s <= -32) return 1;
        // The still picture stays at level 15 down to step -16 and then fades to 0 at -31.
        // Meanwhile the darkening copy climbs 10 pixels a step: at -20 it is 200 up and the still
        // one is at level 11.
        AlphaLevel = s <= -16 ? s + 31 : 15;
        Put(X0, Y0, PUT_ALPHA);
        Rgb(s);
        Put(X0, Y0 + 10 * s, PUT_ADD);
        q->step -= 1;
        return 0;
    case SEQ_SQUASH:
        if (s >= 30) return 1;
        SetZoom(q->record.hotX, q->record.hotY, 1024, 1024 - s);
        Put(X0, Y0, PUT_ZOOM);
        // The zoom is shared state too and goes back to 1024 by 1024 after the put.
        SetZoom(0, 0, 1024, 1024);
        q->step += 1;
        return 0;
    case SEQ_BANDS: {
        if (s > 32) return 1;
        const int b = h / 4;
        const int from[4] = {0, b, 2 * b, 3 * b};
        // The last band ends at h, not at four times b, so leftover rows are kept. A height of 102
        // gives bands of 25, 25, 25 and 27.
        const int to[4] = {b, 2 * b, 3 * b, h};
        for (int i = 0; i < 4; ++i) {
            const int bx = (i & 1) ? X0 + 2 * s : X0 - 2 * s;
            SetClip(bx, Y0 + from[i], bx + w, Y0 + to[i]);
            Rgb(-s);
            Put(bx, Y0, PUT_ADD);
        }
        q->step += 2;
        return 0;
    }
    case SEQ_FADE_FROM_DARK:
        if (s <= -32) return 1;
        // The offset starts at -32 and reaches -1 at step -31, so the picture comes up from dark.
        Rgb(-(s + 32));
        Put(X0, Y0, PUT_ADD);
        q->step -= 1;
        return 0;
    case SEQ_FADE_AND_SLIDE:
        if (s <= -32) return 1;
        // The unmoved picture fades from level 15 to 0 over the first 16 steps, while the
        // darkening copy slides left for all 32.
        if (s >= -15) {
            AlphaLevel = s + 15;
            Put(X0, Y0, PUT_ALPHA);
        }
        Rgb(s);
        Put(X0 + 2 * s, Y0, PUT_ADD);
        q->step -= 1;
        return 0;
    case SEQ_FLIP_HOP:
        // Both bounds guard the index into kHopLift.
        if (s < 0 || s >= 15) return 1;
        AlphaLevel = 15 - s;
        Put(X0, Y0 - kHopLift[s], PUT_ALPHA | PUT_FLIP);
        q->step += 1;
        return 0;
    case SEQ_TURN_AND_GROW: return TurnAndGrow(q, s);
    case SEQ_WAVE_SETTLE:
        if (ActSequenceMoversDone && ActSequenceMoversDone()) return 1;
        WaveAmplitude = q->level;
        AlphaLevel = 15;
        Put(X0, Y0, PUT_ALPHA);
        WaveAmplitude = 0;
        if (q->step < INT16_MAX) q->step += 1;   // 0 would mean a first step again
        return 0;
    case SEQ_FADE_OUT:
        if (s >= 16) return 1;
        AlphaLevel = 15 - s;
        Put(X0, Y0, PUT_ALPHA);
        q->step += 1;
        return 0;
    case SEQ_DEFEAT:
        // Music and sound are started once, on the first step.
        if (s == 0) {
            SGRestartGeMusic();
            SGPlaySound(kDefeatSound);
        }
        if (s < 42) {
            Put(X0, Y0, PUT_COPY);
            // Red rises from 0 to 15, then at step 16 all channels are back at 0 and darken by one
            // a step, reaching -25 at step 41.
            if (s < 16) FrameAddRgb(s, 0, 0);
            else FrameAddRgb(16 - s, 16 - s, 16 - s);
            DefeatLines();
            q->step += 1;
            return 0;
        }
        // The step stays at 42 from here on, and the dark frame with its text is held until the
        // sound has finished.
        if (SGIsSoundDone(kDefeatSound)) return 1;
        FrameAddRgb(-31, -31, -31);
        DefeatLines();
        return 0;
    default: return 1;
    }
}

// Unlinks the node that carries the sequence and deletes both.
void DeleteSequence(ActSequence* q)
{
    if (ActSequenceList) {
        const uint32_t n = ActSequenceList->Count();
        for (uint32_t i = 0; i < n; ++i) {
            RecordNode* node = ActSequenceList->At(i);
            if (node && node->aux == q) {
                node = ActSequenceList->DetachAt(i);
                // The aux pointer is cleared before the node is freed, leaving the sequence to the
                // delete at the end, which also covers one that is in no list.
                if (node) node->aux = nullptr;
                RecordList::FreeNode(node, false);
                break;
            }
        }
    }
    delete q;
}

}   // namespace

// The returned sequence belongs to the list. Ids are not checked for duplicates, so a second call
// with the same id adds another entry. Positions are narrowed to 16 bits.
ActSequence* NewActSequence(uint32_t id, int x, int y, int act, int qq, int kind)
{
    if (!ActSequenceList) ActSequenceList = new RecordList();
    RecordNode* node = RecordList::NewNode(4);
    if (!node) return nullptr;
    ActSequence* q = new ActSequence();
    q->x = (int16_t)x;
    q->y = (int16_t)y;
    q->act = (uint16_t)act;
    q->qq = (uint16_t)qq;
    q->kind = (uint16_t)kind;
    uint8_t* key = static_cast<uint8_t*>(node->record);   // little-endian, as the list reads it
    for (int i = 0; i < 4; ++i) key[i] = (uint8_t)(id >> (8 * i));
    node->aux = q;
    ActSequenceList->Insert(node, RECORD_LAST);
    return q;
}

int PlayActSequence(ActSequence* q)
{
    if (!q) return 1;
    // The record is rebuilt on each call; progress is carried by the step and position in the
    // sequence.
    std::memset(&q->record, 0, sizeof q->record);
    ResetActRecord(&q->record);
    if (q->act == kScreenSequenceAct) {
        // The captured screen is played in GeMode 1 alone, and in other modes the sequence ends at
        // once.
        if (GeMode != 1) return Finish(q);
        if (!TransitionPicture.image || TransitionPicture.width == 0 || TransitionPicture.height == 0) return Finish(q);
        Picture = TransitionPicture.image;
        PicW = TransitionPicture.width;
        PicH = TransitionPicture.height;
    } else {
        q->record.act = q->act;
        q->record.qq = q->qq;
        if (!StepAct(&q->record)) return Finish(q);
        const SpriteFrame* f = GetSpriteFrame((uint16_t)q->record.spriteId, (uint16_t)q->record.frame);
        if (!f || !f->image || f->width == 0 || f->height == 0) return Finish(q);
        Picture = f->image;
        PicW = f->width;
        PicH = f->height;
    }
    // On the first step the stored position becomes a drawing position: x 300 with hotX 40 and
    // view x 100 becomes 160. A kind must therefore leave step 0 after its first draw, or the
    // shift would be applied again. The hotY part is subtracted at each draw instead.
    if (q->step == 0) {
        int x = q->x - q->record.hotX, y = q->y;
        if (ViewRelative) {
            x -= EngineWords.word[EW_VIEW_X];
            y -= EngineWords.word[EW_VIEW_Y];
        }
        q->x = (int16_t)x;
        q->y = (int16_t)y;
    }
    // The clip the caller had comes back after the clipped kinds (the canvas
    // may be larger than the screen).
    const ClipRectangle clip = ClipRect;
    const int ended = DrawKind(q, q->x, q->y - q->record.hotY);
    ClipRect = clip;
    Picture = nullptr;
    return ended ? Finish(q) : 0;
}

// An unknown id counts as ended, so a caller waiting for it is not held up. After a result of 1
// for a sequence that was found, pointers to it are dead.
int StepActSequence(int id)
{
    if (!ActSequenceList) return 1;
    RecordNode* node = ActSequenceList->Find(0, (uint32_t)id, 4);
    if (!node || !node->aux) return 1;
    ActSequence* q = static_cast<ActSequence*>(node->aux);
    if (!PlayActSequence(q)) return 0;
    DeleteSequence(q);
    return 1;
}

void FreeActSequences()
{
    if (!ActSequenceList) return;
    const uint32_t n = ActSequenceList->Count();
    for (uint32_t i = 0; i < n; ++i) {
        RecordNode* node = ActSequenceList->At(i);
        if (node) {
            delete static_cast<ActSequence*>(node->aux);
            // Cleared so that the list does not keep a pointer to the deleted sequence while it is
            // itself being deleted.
            node->aux = nullptr;
        }
    }
    delete ActSequenceList;
    ActSequenceList = nullptr;
}

void CaptureScreen(int slot)
{
    if (slot < 0 || slot > 1 || !FramePixels) return;
    ScreenCapture& c = Captures[slot];
    // A packed buffer is smaller or larger than a raw frame needs, so it is given up and a new one
    // allocated. A raw buffer is used again as it is.
    if (c.pixels && c.packed) {
        if (TransitionPicture.image == c.pixels) TransitionPicture = SpriteFrame{};
        MEM_FREE(c.pixels);
        c = ScreenCapture{};
    }
    if (!c.pixels) {
        c.pixels = MEM_ALLOC(kCaptureBytes);
        if (!c.pixels) return;
        c.packed = 0;
        c.bytes = kCaptureBytes;
    }
    // Row by row within the kernel's target; what it lacks stays black.
    uint16_t* out = static_cast<uint16_t*>(c.pixels);
    const int cols = ScreenWidth < kCaptureWidth ? (ScreenWidth > 0 ? ScreenWidth : 0) : kCaptureWidth;
    int rows = ScreenHeight < kCaptureHeight ? (ScreenHeight > 0 ? ScreenHeight : 0) : kCaptureHeight;
    if (rows > kMaxRows) rows = kMaxRows;
    if (!FramePixels) rows = 0;
    // The buffer is blanked only when the frame does not cover it completely.
    if (cols < kCaptureWidth || rows < kCaptureHeight) std::memset(out, 0, kCaptureBytes);
    for (int y = 0; y < rows; ++y)
        std::memcpy(out + (size_t)y * kCaptureWidth, (const uint8_t*)FramePixels + RowOffsets[y], (size_t)cols * 2);
}

void FreeCaptures()
{
    for (ScreenCapture& c : Captures) {
        if (c.pixels) MEM_FREE(c.pixels);
        c = ScreenCapture{};
    }
    TransitionPicture = SpriteFrame{};
}

// The slot keeps ownership of the returned buffer. A packed slot returns the same pointer again,
// and a failed encoding returns null with the raw pixels still in place.
void* PackCapture(int slot)
{
    if (slot < 0 || slot > 1) return nullptr;
    ScreenCapture& c = Captures[slot];
    if (!c.pixels) return nullptr;
    if (c.packed) return c.pixels;
    int bytes = 0;
    void* packed = EncodeRle(c.pixels, &bytes, kCaptureWidth, kCaptureHeight, 16);
    if (!packed) return nullptr;
    // The borrowed pointer is dropped before its buffer is freed, so callers wanting the packed
    // picture must set TransitionPicture anew.
    if (TransitionPicture.image == c.pixels) TransitionPicture = SpriteFrame{};
    MEM_FREE(c.pixels);
    c.pixels = packed;
    c.packed = 1;
    c.bytes = bytes;
    return packed;
}

void PrepareTransitionPicture()
{
    // Cleared first so that an empty slot 0 leaves no picture from an earlier transition.
    TransitionPicture = SpriteFrame{};
    PackCapture(0);
    const ScreenCapture& c = Captures[0];
    if (!c.pixels) return;
    TransitionPicture.image = static_cast<RleSprite*>(c.pixels);
    TransitionPicture.width = kCaptureWidth;
    TransitionPicture.height = kCaptureHeight;
    TransitionPicture.imageBytes = (uint32_t)c.bytes;
}

void CreateSceneEmitter()
{
    if (!SceneEmitter) SceneEmitter = new ParticleEmitter();
}

void DeleteSceneEmitter()
{
    delete SceneEmitter;
    SceneEmitter = nullptr;
}

void StartSceneTransition()
{
    CreateSceneEmitter();
    // The sequence runs under kSceneTransitionId, the id that the step and end functions look for.
    StartActSequence(-1, kSceneTransitionId, 0, 0, 0, SEQ_FADE_OUT, 0);
}

// Returns 0 while the fade is running. Leaving GeMode 1 ends it at once, and both ways out go
// through EndSceneTransition, which drops the picture and the emitter.
int StepSceneTransition()
{
    if (GeMode == 1 && StepActSequence(kSceneTransitionId) == 0) return 0;
    EndSceneTransition();
    return 1;
}

void EndSceneTransition()
{
    TransitionPicture = SpriteFrame{};
    // A transition ended before its last step must not play again over the
    // next captured picture.
    while (ActSequenceList) {
        // Several entries may share the id, so the search repeats until none is left. Each pass
        // removes one, which is what ends the loop.
        RecordNode* node = ActSequenceList->Find(0, kSceneTransitionId, 4);
        if (!node) break;
        ActSequence* q = static_cast<ActSequence*>(node->aux);
        if (q) {
            DeleteSequence(q);
        } else {
            // An entry without a sequence cannot be found by DeleteSequence, which matches on the
            // aux pointer, so it is detached by its key.
            node = ActSequenceList->DetachByKey(0, kSceneTransitionId, 4);
            RecordList::FreeNode(node, false);
        }
    }
    DeleteSceneEmitter();
}
