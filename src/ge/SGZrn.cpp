// Act drawing of the GE layer.
#include "ge/SGZrn.h"

#include <cstdio>
#include <cstring>

#include "ge/DataFile.h"
#include "ge/SGCanvas.h"
#include "ge/SGDataBase.h"
#include "ge/ge.h"
#include "graphics/SGRleSys.h"
#include "graphics/memoryer.h"
#include "graphics/picput.h"
#include "graphics/picput_zoom.h"
#include "shell/misc.h"

// Steps act records, moves them to a chosen frame and draws their current picture with blending,
// tint, zoom, an overlay mask or a shadow. Pictures and effects reach the blitters through globals
// such as PutSource, AlphaLevel, RgbOffset and the zoom settings, so a draw sets these up first
// and resets the one-shot ones afterwards. A caller fills DrawEffectOverride before a draw; the
// drawing that follows uses or discards it. Frame numbers come from the record's frame counter,
// which StepAct advances.
DrawEffect DrawEffectOverride;
int StepOnDraw = 0;
const void* ZoomMask = nullptr;

namespace {

constexpr int kFrameLimit = 256;   // the frame counter holds frame numbers below 256
// Act frames are always run-length pictures: the put modes that fit them are
// the run-length and zoomed ones (the 0x40 bit picks raw and indexed blitters).
constexpr uint32_t kActPutModes = 0xBF;

// Leaves the saved fields alone, since DrawAct still reads them after this call.
void ClearOverride()
{
    DrawEffectOverride.mode = 0;
    DrawEffectOverride.level = 0;
    DrawEffectOverride.r = DrawEffectOverride.g = DrawEffectOverride.b = 0;
}

// Null when the frame or its image is missing; the drawers then skip the put but still reset their
// global state.
const SpriteFrame* PictureOf(const ActRecord* a)
{
    SpriteFrame* f = GetSpriteFrame((uint16_t)a->spriteId, (uint16_t)a->frame);
    return (f && f->image) ? f : nullptr;
}

void Put(const SpriteFrame* f, int x, int y, uint32_t mode)
{
    // PicPut has no picture parameter; the image goes through this global.
    PutSource = f->image;
    PutPalette = nullptr;
    PicPut(x, y, f->width, f->height, mode & kActPutModes, 0);
}

// Scale -1: the picture stretched into CaptureRect by way of the canvas.
void PutThroughWindow(const ActRecord* a, const SpriteFrame* f, int x, int y, uint32_t mode)
{
    const RleCaptureRect w = CaptureRect;
    // An empty or inverted window draws nothing.
    if (w.left >= w.right || w.top >= w.bottom) return;
    const int dx = x - a->hotX, dy = y - a->hotY;
    // With equal sizes no stretch is needed: a 64x48 picture and a window from (100,50) to
    // (164,98) go straight to the target.
    if (w.right - w.left == f->width && w.bottom - w.top == f->height) {
        Put(f, dx, dy, mode);
        return;
    }
    // The canvas is the scratch surface; while it is the target it holds the scene.
    if (EngineWords.word[EW_CANVAS_IS_TARGET] || !SwapCanvas()) return;
    // Pixels the picture does not cover keep the colour key.
    FillDrawTarget(RleColorKey);
    Put(f, 0, 0, mode | PUT_ADD);
    RECT src;
    src.right = f->width;
    src.bottom = f->height;
    RECT dst;
    dst.left = w.left;
    dst.top = w.top;
    dst.right = w.right;
    dst.bottom = w.bottom;
    BlitWithinTarget(&dst, &src);
    // Taken while the canvas is still the target; the swap after it brings the scene back as the
    // target.
    SGBitmap* bitmap = GetScreenBitmap();
    SwapCanvas();
    RleOffset = RleOffsets{RgbOffset.r, RgbOffset.g, RgbOffset.b};
    int blitMode = 1;
    BlitBitmap(dx, dy, bitmap, w.left, w.top, w.right, w.bottom, &blitMode);
}

}   // namespace

int StepActReported(ActRecord* record)
{
    if (!record) return 0;
    if (StepAct(record)) return 1;
    char text[64];
    // The longest text, with two 11-character numbers, takes 43 bytes with its terminator.
    std::snprintf(text, sizeof text, "Act Error !!ACT %d QQ %d", (int)record->act, (int)record->qq);
    GeReportError(text);
    return 0;
}

int SetActFrame(ActRecord* record, int n)
{
    if (!record) return 0;
    // The wipe below clears the whole record, so the two values that identify the act are kept
    // aside and put back before the first step.
    const uint32_t act = record->act;
    const int32_t qq = record->qq;
    std::memset(record, 0, sizeof *record);
    ResetActRecord(record);
    record->act = act;
    record->qq = qq;
    if (!StepAct(record)) return 0;
    const int count = ActFrameCount(record);
    // A counter of 0x0306 means frame 3 of 6, so asking for frame 9 stops at 6. A request at or
    // below the first frame skips the loop.
    const int target = n < count ? n : count;
    // The iteration limit ends the loop even if the act keeps changing frames without reaching the
    // target.
    for (int i = 0; i < kFrameLimit && ActFrameNumber(record) < target; ++i) {
        const int before = record->frameCounter;
        NextActFrame(record);
        if (record->frameCounter == before) break;   // ended early, or cannot be stepped
    }
    return ActFrameNumber(record);
}

void NextActFrame(ActRecord* record)
{
    if (!record) return;
    record->delayCounter = 0;
    record->aeValue = 0;
    StepActReported(record);
    // Cleared after the step, so frames passed over on the way to another leave no sound cue
    // behind.
    record->sound = 0;
}

int TakeActEvents(ActRecord* record)
{
    if (!record) return 0;
    const uint32_t e = record->aeValue;
    record->aeValue = 0;
    // An event word of 5 gives 6. Other bits are dropped, and a second call gives 0 until a step
    // sets new events.
    return ((e & 1) ? 2 : 0) | ((e & 4) ? 4 : 0);
}

void DrawAct(ActRecord* a, ActRecord* overlay, int x, int y, int scale)
{
    if (!a) return;
    if (StepOnDraw) {
        // Cleared so that a mode left from an earlier frame does not carry into this one.
        a->mode = 0;
        if (!StepAct(a)) {
            ShowActError("Act Err(Misc::DrawActData)", -1, a);
            return;
        }
    }
    if (overlay) {
        // Restarts the overlay and moves it to the act's frame after any step above, so both
        // match; a shorter overlay stops at its last frame.
        SetActFrame(overlay, ActFrameNumber(a));
        const SpriteFrame* of = PictureOf(overlay);
        ZoomMask = of ? of->image : nullptr;
    }
    const SpriteFrame* f = PictureOf(a);
    // The mode word of this draw; the record's own word is left as the act set it.
    uint32_t mode = (uint32_t)a->mode;
    const bool applied = DrawEffectOverride.mode > 0;
    if (applied) {
        // The override replaces the act's own alpha and light for this draw; the globals it
        // displaces are saved for the end.
        DrawEffectOverride.savedMode = a->mode;
        DrawEffectOverride.savedLevel = AlphaLevel;
        DrawEffectOverride.savedR = RgbOffset.r;
        DrawEffectOverride.savedG = RgbOffset.g;
        DrawEffectOverride.savedB = RgbOffset.b;
        mode = (uint32_t)DrawEffectOverride.mode;
        AlphaLevel = DrawEffectOverride.level;
        RgbOffset = RgbOffsets{DrawEffectOverride.r, DrawEffectOverride.g, DrawEffectOverride.b};
    } else {
        AlphaLevel = a->alphaLevel;
        WaveAmplitude = a->waveAmplitude;
        // A light of 0 leaves any offset the caller has set in force.
        if (a->light != 0) RgbOffset = RgbOffsets{a->light, a->light, a->light};
    }
    // Only the zoomed blitters read the mask, so a plain put is changed to zoomed alpha, keeping
    // mirror and flip. Modes that already ask for another effect stay as they are.
    if (ZoomMask && (mode & ~(uint32_t)(PUT_MIRROR | PUT_FLIP | PUT_RLE)) == 0)
        mode = (mode & (PUT_MIRROR | PUT_FLIP)) | PUT_ZOOM | PUT_ALPHA;
    bool zoomed = false;
    if (scale != 1024 && scale != -1) {
        mode |= PUT_ZOOM;
        SetZoom(a->hotX, a->hotY, scale, scale);
        zoomed = true;
    }
    // The act's own scale replaces the passed one rather than multiplying it: scale 2048 with 512
    // on both axes draws at half size.
    if (a->scaleX != 0 || a->scaleY != 0) {
        mode |= PUT_ZOOM;
        SetZoom(a->hotX, a->hotY, a->scaleX, a->scaleY);
        zoomed = true;
    }
    if (f) {
        if (scale == -1) PutThroughWindow(a, f, x, y, mode);
        else Put(f, x - a->hotX, y - a->hotY, mode);
    }
    ZoomMask = nullptr;
    // Back to 1:1, which a masked draw without scaling counts on, as it sets PUT_ZOOM without
    // calling SetZoom.
    if (zoomed) SetZoom(0, 0, 1024, 1024);
    if (applied) {
        ClearOverride();
        AlphaLevel = DrawEffectOverride.savedLevel;
        RgbOffset = RgbOffsets{DrawEffectOverride.savedR, DrawEffectOverride.savedG, DrawEffectOverride.savedB};
    }
}

void DrawActShadow(ActRecord* a, int x, int y, int style, int tint, int scale)
{
    if (!a) return;
    const SpriteFrame* f = PictureOf(a);
    // At scale 1024, styles below 5 are 512 high and the others 256. Odd styles lean one way, even
    // ones the other.
    const int yScale = style < 5 ? scale / 2 : scale / 4;
    SetZoomShear(a->hotX, a->hotY, scale, yScale, (style & 1) ? 1024 : -1024);
    RgbOffset = RgbOffsets{tint, tint, tint};
    uint32_t mode = ((uint32_t)a->mode & PUT_MIRROR) | PUT_ZOOM | PUT_TINT;
    // Styles 3, 4, 7 and 8 are flipped. Adding 4 keeps the remainder positive, so style 0 counts
    // as 3 and is flipped too.
    const int quarter = ((style - 1) % 4 + 4) % 4;
    if (quarter == 2 || quarter == 3) mode |= PUT_FLIP;
    if (f) Put(f, x - a->hotX, y - a->hotY, mode);
    // The zoomed put leaves the one-shot offsets alone; they are spent here.
    RgbOffset = RgbOffsets{0, 0, 0};
    // A pending override is dropped unused, so it cannot leak into the next DrawAct.
    if (DrawEffectOverride.mode) ClearOverride();
    SetZoom(0, 0, 1024, 1024);
}
