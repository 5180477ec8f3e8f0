// Draw objects.
#include "ge/SGDraw2D.h"

#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "ge/DataFile.h"
#include "ge/SGCanvas.h"
#include "ge/SGText.h"
#include "ge/SGZrn.h"
#include "graphics/SGRleSys.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "menu/menu.h"
#include "shell/memory.h"
#include "shell/misc.h"

namespace {

// Builds, copies, ticks and draws the pictures of game objects. A creator makes the resource for a
// kind and wraps it in a DrawObject, which for an act also measures the frame range in ticks. Per
// frame, UpdateDrawObject advances the act, an effect setter may then mark the object, and
// DrawDrawObject draws it, drops the effect and handles the end of the range. That order matters
// because the update clears the flag an effect sets. Effects reach the drawing code through the
// shared DrawEffectOverride, so a setter that writes only there must be followed directly by its
// draw.
constexpr int kPulseTop = 44;
// Frame numbers an act can reach (its frame counter is one byte).
constexpr int kLastFrameNumber = 255;

ActRecord* ActOf(const DrawObject* o)
{
    return (o && o->kind == DRAW_ACT) ? static_cast<ActRecord*>(o->resource) : nullptr;
}

int ClampFrame(int v) { return v < 1 ? 1 : v > kLastFrameNumber ? kLastFrameNumber : v; }

// A range bound given as 0 (the first frame), -1 (the last) or below -1 (from the end).
int ResolveBound(int v, int count)
{
    // With 10 frames, 0 gives 1, -1 gives 10 and -3 gives 10 + 1 - 3 = 8. The sum is made in 64
    // bits so that a very low bound cannot overflow. A positive bound is limited to 255 only, not
    // to the act's own frame count.
    if (v == 0) return 1;
    if (v == -1) return ClampFrame(count);
    if (v < -1) {
        const long long n = (long long)count + 1 + v;
        return n < 1 ? 1 : ClampFrame((int)n);
    }
    return ClampFrame(v);
}

void SetBoth(DrawObject* o, ActRecord* a, int frame)
{
    SetActFrame(a, frame);
    // The overlay is a second act drawn with the first, so a jump to a frame must move both or
    // they drift apart.
    if (o->overlay) SetActFrame(o->overlay, frame);
}

// Effect fields into the override at once (the draw copies them again).
void StoreOverride(const DrawObject* o)
{
    DrawEffectOverride.mode = o->effectMode;
    DrawEffectOverride.level = o->effectLevel;
    DrawEffectOverride.r = o->r;
    DrawEffectOverride.g = o->g;
    DrawEffectOverride.b = o->b;
}

void SetEffect(DrawObject* o, int mode, int r, int g, int b)
{
    // effectLevel is left as it is. The flag must be set after the tick, since UpdateDrawObject
    // keeps only DRAW_FLAG_HOLD from the old flags.
    o->effectMode = mode;
    o->r = r;
    o->g = g;
    o->b = b;
    o->flags |= DRAW_FLAG_EFFECT;
    StoreOverride(o);
}

void ClearOwnEffect(DrawObject* o)
{
    o->effectMode = 0;
    o->effectLevel = 0;
    o->r = o->g = o->b = 0;
}

void* CopyBlock(const void* p, size_t n)
{
    if (!p || n == 0) return nullptr;
    void* q = MEM_ALLOC(n);
    if (q) std::memcpy(q, p, n);
    return q;
}

}   // namespace

ActRecord* NewActRecord(int act, int qq)
{
    ActRecord* r = static_cast<ActRecord*>(MEM_ALLOC_ZERO(sizeof(ActRecord)));
    if (!r) return nullptr;
    ResetActRecord(r);
    // Both numbers are cut to 16 bits, so a qq of -1 is stored as 65535.
    r->act = (uint32_t)(act & 0xFFFF);
    r->qq = qq & 0xFFFF;
    return r;
}

void* NewDrawResource(int kind, int a, int b)
{
    switch (kind) {
    case DRAW_ACT: return a >= 0 ? NewActRecord(a, b) : nullptr;
    case DRAW_LABEL: {
        DrawLabel* l = static_cast<DrawLabel*>(MEM_ALLOC_ZERO(sizeof(DrawLabel)));
        if (l) {
            // DrawDrawObject adds step to timer at each draw and reports the end at limit: with 3
            // and 30 that is the tenth draw.
            l->limit = 30;
            l->step = 3;
        }
        return l;
    }
    case DRAW_IMAGE: return MEM_ALLOC_ZERO(sizeof(DrawImage));
    default: return nullptr;
    }
}

DrawObject* NewDrawObject(int kind, void* resource, ActRecord* overlay, int first, int last)
{
    if (!resource) return nullptr;
    DrawObject* o = static_cast<DrawObject*>(MEM_ALLOC_ZERO(sizeof(DrawObject)));
    if (!o) return nullptr;
    o->kind = (int16_t)kind;
    o->resource = resource;
    // On success the new object owns resource and overlay, and FreeDrawObject frees them with it.
    o->overlay = kind == DRAW_ACT ? overlay : nullptr;
    if (kind != DRAW_ACT) {
        if (overlay) MEM_FREE(overlay);   // only acts carry an overlay
        return o;
    }
    ActRecord* a = static_cast<ActRecord*>(resource);
    SetActFrame(a, 1);
    const int count = ActFrameCount(a);
    o->first = ResolveBound(first, count);
    o->last = ResolveBound(last, count);
    o->frameCount = (o->last > o->first ? o->last - o->first : o->first - o->last) + 1;
    const int step = o->last >= o->first ? 1 : -1;
    // The act is walked once through the range to add up how long each frame stays, its delay
    // counter plus 1. Counters of 2, 0 and 1 give 3 + 1 + 2 = 6 ticks. The end test comes after
    // the sum, so a range of one frame is counted too, and a range from 3 to 1 is walked
    // downwards.
    int total = 0;
    for (int f = o->first;; f += step) {
        SetActFrame(a, f);
        total += a->delayCounter + 1;
        if (f == o->last) break;
    }
    o->totalTicks = total;
    // The walk left the act on the last frame, so it goes back to the start of the range.
    SetActFrame(a, o->first);
    o->flags = DRAW_FLAG_STEP;
    return o;
}

DrawObject* NewAnimation(int kind, int a, int b)
{
    return NewDrawObject(kind, NewDrawResource(kind, a, b), nullptr, 0, -1);
}

DrawObject* NewAnimationRange(int kind, int a, int b, int first, int last)
{
    return NewDrawObject(kind, NewDrawResource(kind, a, b), nullptr, first, last);
}

DrawObject* NewLabelDrawObject(int textSize)
{
    DrawLabel* l = static_cast<DrawLabel*>(NewDrawResource(DRAW_LABEL, 0, 0));
    if (!l) return nullptr;
    // A step of 0 keeps the timer below the limit of 1, so such a label stays until a caller
    // changes these fields. With no text buffer the label shows its number instead.
    l->limit = 1;
    l->timer = 0;
    l->step = 0;
    if (textSize > 0) {
        l->text = static_cast<char*>(MEM_ALLOC_ZERO((size_t)textSize));
        l->textSize = l->text ? textSize : 0;
    }
    DrawObject* o = NewDrawObject(DRAW_LABEL, l, nullptr, 0, 0);
    // NewDrawObject does not free the resource when it fails, so the label and its text are freed
    // here.
    if (!o) {
        MEM_FREE(l->text);
        MEM_FREE(l);
    }
    return o;
}

DrawObject* NewImageDrawObject(int bytes)
{
    DrawImage* image = static_cast<DrawImage*>(NewDrawResource(DRAW_IMAGE, 0, 0));
    if (!image) return nullptr;
    if (bytes > 0) {
        image->pixels = static_cast<uint16_t*>(MEM_ALLOC((size_t)bytes));
        if (image->pixels) {
            image->bytes = bytes;
            // Only the first 4 bytes are cleared. The rest holds whatever the allocation returned
            // until a writer fills the buffer.
            std::memset(image->pixels, 0, bytes < 4 ? (size_t)bytes : 4);
        }
    }
    DrawObject* o = NewDrawObject(DRAW_IMAGE, image, nullptr, 0, 0);
    if (!o) {
        MEM_FREE(image->pixels);
        MEM_FREE(image);
    }
    return o;
}

DrawObject* CopyDrawObject(const DrawObject* src)
{
    if (!src) return nullptr;
    DrawObject* o = static_cast<DrawObject*>(MEM_ALLOC(sizeof(DrawObject)));
    if (!o) return nullptr;
    *o = *src;
    // The struct copy also copied the source's pointers. They are cleared first so that a failure
    // below, which frees the copy, cannot free what the source owns.
    o->resource = nullptr;
    o->overlay = nullptr;
    bool ok = true;
    switch (src->kind) {
    case DRAW_ACT:
        o->resource = CopyBlock(src->resource, sizeof(ActRecord));
        ok = o->resource != nullptr;
        if (ok && src->overlay) {
            o->overlay = static_cast<ActRecord*>(CopyBlock(src->overlay, sizeof(ActRecord)));
            ok = o->overlay != nullptr;
        }
        break;
    case DRAW_LABEL: {
        const DrawLabel* l = static_cast<const DrawLabel*>(src->resource);
        DrawLabel* c = static_cast<DrawLabel*>(CopyBlock(l, sizeof(DrawLabel)));
        o->resource = c;
        ok = c != nullptr;
        if (ok && l->text) {
            // Until this assignment the copied label still points at the source's text. A failed
            // copy leaves null here, so FreeDrawObject does not touch the source's buffer.
            c->text = static_cast<char*>(CopyBlock(l->text, (size_t)l->textSize));
            if (!c->text) c->textSize = 0;
            ok = c->text != nullptr;
        }
        break;
    }
    case DRAW_IMAGE: {
        const DrawImage* im = static_cast<const DrawImage*>(src->resource);
        DrawImage* c = static_cast<DrawImage*>(CopyBlock(im, sizeof(DrawImage)));
        o->resource = c;
        ok = c != nullptr;
        if (ok && im->pixels) {
            c->pixels = static_cast<uint16_t*>(CopyBlock(im->pixels, (size_t)im->bytes));
            if (!c->pixels) c->bytes = 0;
            ok = c->pixels != nullptr;
        }
        break;
    }
    default: break;
    }
    if (!ok) {
        FreeDrawObject(o);
        return nullptr;
    }
    return o;
}

void FreeDrawObject(DrawObject* o)
{
    if (!o) return;
    switch (o->kind) {
    case DRAW_ACT:
        MEM_FREE(o->resource);
        MEM_FREE(o->overlay);
        break;
    case DRAW_LABEL:
        // The inner buffer goes first, because its pointer is stored in the resource that is freed
        // next.
        if (o->resource) MEM_FREE(static_cast<DrawLabel*>(o->resource)->text);
        MEM_FREE(o->resource);
        break;
    case DRAW_IMAGE:
        if (o->resource) MEM_FREE(static_cast<DrawImage*>(o->resource)->pixels);
        MEM_FREE(o->resource);
        break;
    default: break;
    }
    MEM_FREE(o);
}

int GetDrawObjectAct(const DrawObject* o, int* act, int* qq)
{
    const ActRecord* a = ActOf(o);
    if (!a) return 0;
    if (act) *act = (int)a->act;
    if (qq) *qq = a->qq;
    return 1;
}

int GetDrawObjectSize(int kind, void* resource, int* width, int* height)
{
    if (kind != DRAW_ACT || !resource) return 0;
    ActRecord* a = static_cast<ActRecord*>(resource);
    SpriteFrame* f = GetSpriteFrame((uint16_t)a->spriteId, (uint16_t)a->frame);
    // An act with no picture yet is stepped once to get one, so asking for the size can change the
    // act. On a return of 0, width and height are left untouched.
    if (!f || !f->image) {
        if (!StepAct(a)) {
            ShowActError("Act Err(Misc::DrawActData)", -1, a);
            return 0;
        }
        f = GetSpriteFrame((uint16_t)a->spriteId, (uint16_t)a->frame);
    }
    if (!f || !f->image) return 0;
    if (width) *width = f->width;
    if (height) *height = f->height;
    return 1;
}

int SetDrawObjectFrame(int kind, void* resource, int n)
{
    if (!resource) return 0;
    if (kind != DRAW_ACT) return kind;
    return SetActFrame(static_cast<ActRecord*>(resource), n);
}

int GetDrawObjectFrame(int kind, void* resource)
{
    if (!resource) return 1;
    return kind == DRAW_ACT ? ActFrameNumber(static_cast<ActRecord*>(resource)) : 1;
}

int GetDrawObjectFrameCount(int kind, void* resource)
{
    if (!resource) return 0;
    return kind == DRAW_ACT ? ActFrameCount(static_cast<ActRecord*>(resource)) : 0;
}

int GetDrawObjectDelay(int kind, void* resource)
{
    if (!resource) return -1;
    // This is the same delay plus 1 that NewDrawObject adds up for totalTicks. -1 means no
    // resource, 0 a kind without frames.
    return kind == DRAW_ACT ? static_cast<ActRecord*>(resource)->delayCounter + 1 : 0;
}

void FreeBitmapRecord(SGBitmap* bitmap) { FreeSGBitmap(bitmap); }

void UpdateDrawObject(DrawObject* o)
{
    ActRecord* a = ActOf(o);
    if (!a) return;
    const int32_t before = o->flags;
    o->flags = 0;
    // On tick 0 the act has not yet been placed on its first frame, so its events are not taken.
    if (o->tickCounter != 0) o->flags |= TakeActEvents(a);
    // A holding object (kHoldTicks and above) is left on its last frame.
    if (o->tickCounter < kHoldTicks && o->totalTicks > 1) {
        o->flags |= DRAW_FLAG_STEP;
        if (o->tickCounter == 0) {
            // The first tick only places the act on the first frame; stepping as well would skip
            // ahead.
            SetBoth(o, a, o->first);
            o->flags &= ~DRAW_FLAG_STEP;
        } else if (o->last < o->first) {
            if (a->delayCounter == 0) {
                // Backwards the frames are set one by one, first - 1 down to last.
                ++o->framesPlayed;
                // For a range from 5 to 3 the values are 4, then 3, and a further step would give
                // 2, which is held at 3. While the delay counter is not 0 the act is stepped
                // normally instead, so each frame keeps its display time.
                int f = o->first - o->framesPlayed;
                if (f < o->last) f = o->last;
                SetBoth(o, a, f);
                o->flags &= ~DRAW_FLAG_STEP;
            }
        } else if (a->delayCounter == 0) {
            ++o->framesPlayed;
        }
        ++o->tickCounter;
    }
    // The hold request outlives the tick; the other flags are rebuilt from nothing each time.
    o->flags |= before & DRAW_FLAG_HOLD;
    if (o->flags & DRAW_FLAG_STEP) {
        StepActReported(a);
        // The step has been done here, so the draw that follows must not step the act again.
        o->flags &= ~DRAW_FLAG_STEP;
    }
}

int DrawDrawObject(DrawObject* o, int x, int y, int scale)
{
    if (!o) return 1;
    if (ViewRelative) {
        x -= EngineWords.word[EW_VIEW_X];
        y -= EngineWords.word[EW_VIEW_Y];
    }
    if (o->tickCounter > kHoldTicks - 1) o->flags &= ~DRAW_FLAG_STEP;
    switch (o->kind) {
    case DRAW_ACT: {
        ActRecord* a = static_cast<ActRecord*>(o->resource);
        if (!a) return 1;
        StepOnDraw = (o->flags & DRAW_FLAG_STEP) ? 1 : 0;
        if (o->effectMode == PUT_TINT) o->flags |= DRAW_FLAG_EFFECT;
        if (o->flags & DRAW_FLAG_EFFECT) {
            // The plain picture goes down first, with the override cleared so that nothing set
            // earlier colours it. StepOnDraw is reset afterwards, so the second DrawAct shows the
            // same frame.
            DrawEffectOverride.mode = 0;
            DrawEffectOverride.level = 0;
            DrawEffectOverride.r = DrawEffectOverride.g = DrawEffectOverride.b = 0;
            DrawAct(a, o->overlay, x, y, scale);
            StepOnDraw = 0;
        }
        // With effectMode 0 the override is left alone, which lets the values written by
        // SetDrawDim, SetDrawHalfAlpha or SetDrawAdditive reach the DrawAct below.
        if (o->effectMode) StoreOverride(o);
        DrawAct(a, o->overlay, x, y, scale);
        StepOnDraw = 0;
        if (a->sound) {
            SoundRecord cue{a->sound, 0, 0};
            SGPlaySoundRecord(&cue);
            // Cleared once played, or the cue would sound again at each draw of the same frame.
            a->sound = 0;
        }
        break;
    }
    case DRAW_LABEL: {
        DrawLabel* l = static_cast<DrawLabel*>(o->resource);
        if (!l) return 1;
        DrawLabelObject(o, x, y);
        l->timer += l->step;
        return l->timer >= l->limit ? 1 : 0;
    }
    case DRAW_IMAGE: {
        const DrawImage* im = static_cast<const DrawImage*>(o->resource);
        if (im && im->pixels && im->bytes >= kThumbnailWidth * kThumbnailHeight * 2) DrawThumbnail(im->pixels, x, y);
        return 0;
    }
    default: return 0;
    }
    // The effect lasts one draw. The colour stays in r, g and b, where SetDrawTint picks it up
    // again.
    o->effectMode = 0;
    o->effectLevel = 0;
    // With totalTicks 6 the draw after the sixth tick passes this test. A range of one tick passes
    // it at each draw, since UpdateDrawObject never counts it.
    if (o->tickCounter < o->totalTicks && o->totalTicks != 1) return 0;
    // The end of the range: hold the last frame, or start again.
    ActRecord* a = static_cast<ActRecord*>(o->resource);
    StepActReported(a);
    if (a->finished) o->flags |= DRAW_FLAG_HOLD;
    if (o->flags & DRAW_FLAG_HOLD) {
        SetActFrame(a, o->last);
        // The first holding draw sets exactly kHoldTicks and later ones count above it. UpdateAt
        // in the object manager relies on this to count a completion once.
        o->tickCounter = o->tickCounter < kHoldTicks ? kHoldTicks : o->tickCounter + 1;
    } else {
        SetActFrame(a, o->first);
        o->framesPlayed = 0;
        o->tickCounter = 0;
    }
    return 1;
}

int DrawDrawObjectShadow(DrawObject* o, int x, int y, int scale)
{
    if (!o) return 0;
    if (o->kind != DRAW_ACT) return o->kind;
    if (ViewRelative) {
        x -= EngineWords.word[EW_VIEW_X];
        y -= EngineWords.word[EW_VIEW_Y];
    }
    DrawActShadow(static_cast<ActRecord*>(o->resource), x, y, 1, -5, scale);
    return 0;
}

void DrawLabelObject(DrawObject* o, int x, int y)
{
    if (!o || o->kind != DRAW_LABEL || !o->resource) return;
    const DrawLabel* l = static_cast<const DrawLabel*>(o->resource);
    if (l->text) {
        // The buffer is filled by its writers; never read past its end.
        if (l->textSize > 0 && std::memchr(l->text, 0, (size_t)l->textSize))
            DrawStyledText(l->text, l->style, x + l->dx, y + l->dy);
    } else {
        DrawNumber(l->style, l->number, x + l->dx, y + l->dy);
    }
}

void DrawNumber(int style, int number, int x, int y)
{
    if (style != 0) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    DrawStyledText(text, 0, x, y);
}

void SetDrawTint(DrawObject* o)
{
    if (!ActOf(o)) return;
    SetEffect(o, PUT_TINT, o->r, o->g, o->b);
}

void SetDrawPulse(DrawObject* o)
{
    if (!ActOf(o)) return;
    // The counter is shared by all pulsing objects and moves once per call. It runs from 1 to 44
    // and starts over, so the brightness climbs from 0 to 44 / 3 = 14 and then drops back to 0.
    int c = EngineWords.word[EW_PULSE] + 1;
    if (c > kPulseTop || c < 1) c = 1;
    EngineWords.word[EW_PULSE] = c;
    SetEffect(o, PUT_TINT, c / 3, c / 3, c / 3);
}

void SetDrawFlash(DrawObject* o)
{
    if (!ActOf(o)) return;
    SetEffect(o, PUT_ADD, 31, 31, 31);
}

void SetDrawRedTint(DrawObject* o)
{
    if (!ActOf(o)) return;
    SetEffect(o, PUT_TINT, 31, 0, 0);
}

void SetDrawDim(DrawObject* o)
{
    if (!ActOf(o)) return;
    // Clearing the own effect keeps DrawDrawObject from copying it over the values written below.
    ClearOwnEffect(o);
    DrawEffectOverride.mode = PUT_TINT;
    DrawEffectOverride.r = DrawEffectOverride.g = DrawEffectOverride.b = -8;
}

void SetDrawHalfAlpha(DrawObject* o)
{
    if (!ActOf(o)) return;
    // The object's own effect is not cleared here; if one is set, StoreOverride replaces these
    // values at the draw.
    DrawEffectOverride.mode = PUT_ALPHA;
    DrawEffectOverride.level = 8;
    DrawEffectOverride.r = DrawEffectOverride.g = DrawEffectOverride.b = 0;
}

void SetDrawAdditive(DrawObject* o)
{
    if (!ActOf(o)) return;
    ClearOwnEffect(o);
    DrawEffectOverride.mode = PUT_ADD;
}
