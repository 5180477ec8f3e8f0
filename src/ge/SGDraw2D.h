// Draw objects: what a GE object shows in one of its sprite slots, an
// animated act, a text label or a small raw image, with its frame range,
// tick count, hold and the one-frame effects.
//
// A draw object owns its resource (and overlay); give every holder its own
// object (CopyDrawObject), never one object to several holders.
#pragma once
#include <cstdint>

struct ActRecord;
struct SGBitmap;

enum DrawKind : int16_t {
    DRAW_ACT = 0,
    DRAW_LABEL = 2,
    DRAW_IMAGE = 3,
};

// DrawObject::flags
constexpr int32_t DRAW_FLAG_STEP = 1 << 0;     // step the act when drawn
constexpr int32_t DRAW_FLAG_EVENT1 = 1 << 1;   // act events taken by the last update
constexpr int32_t DRAW_FLAG_EVENT2 = 1 << 2;
constexpr int32_t DRAW_FLAG_HOLD = 1 << 3;     // hold the last frame
constexpr int32_t DRAW_FLAG_EFFECT = 1 << 5;   // draw plainly first, then with the effect

constexpr int32_t kHoldTicks = 0xFFFF;   // a tick counter from here on holds the last frame

struct DrawLabel {
    int32_t style;
    int32_t number;     // shown when there is no text
    char* text;         // owned, or null
    int32_t textSize;   // bytes of text (the buffer a writer may fill)
    int32_t dx, dy;
    int32_t limit, timer, step;
};

struct DrawImage {
    int32_t bytes;
    uint16_t* pixels;   // owned; 80 x 60 thumbnails
};
constexpr int kThumbnailWidth = 80;
constexpr int kThumbnailHeight = 60;

struct DrawObject {
    int16_t kind;
    void* resource;        // ActRecord, DrawLabel or DrawImage by kind; owned
    ActRecord* overlay;    // kind 0 only; owned
    int32_t first, last;   // 1-based frame numbers; last below first plays backwards
    int32_t frameCount;    // |last - first| + 1
    int32_t framesPlayed;
    int32_t totalTicks;                         // display times of the frames first..last
    int32_t tickCounter;                        // kHoldTicks and above: holding
    int32_t effectMode, effectLevel, r, g, b;   // one-frame effect
    int32_t flags;
};

ActRecord* NewActRecord(int act, int qq);
void* NewDrawResource(int kind, int a, int b);
DrawObject* NewDrawObject(int kind, void* resource, ActRecord* overlay, int first, int last);
DrawObject* NewAnimation(int kind, int a, int b);
DrawObject* NewAnimationRange(int kind, int a, int b, int first, int last);
DrawObject* NewLabelDrawObject(int textSize);
DrawObject* NewImageDrawObject(int bytes);
// A deep copy: its own resource, text, pixels and overlay; null for null or
// when memory runs out.
DrawObject* CopyDrawObject(const DrawObject* object);
void FreeDrawObject(DrawObject* object);

int GetDrawObjectAct(const DrawObject* object, int* act, int* qq);
int GetDrawObjectSize(int kind, void* resource, int* width, int* height);
int SetDrawObjectFrame(int kind, void* resource, int n);
int GetDrawObjectFrame(int kind, void* resource);
int GetDrawObjectFrameCount(int kind, void* resource);
int GetDrawObjectDelay(int kind, void* resource);
void FreeBitmapRecord(SGBitmap* bitmap);

// One tick (kind 0).
void UpdateDrawObject(DrawObject* object);
// Draws the object; 1 for a missing object, a completed kind-0 range and a
// label whose timer ran out, else 0.
int DrawDrawObject(DrawObject* object, int x, int y, int scale);
int DrawDrawObjectShadow(DrawObject* object, int x, int y, int scale);
void DrawLabelObject(DrawObject* object, int x, int y);
void DrawNumber(int style, int number, int x, int y);

// One-frame effects (kind 0).
void SetDrawTint(DrawObject* object);
void SetDrawPulse(DrawObject* object);
void SetDrawFlash(DrawObject* object);
void SetDrawRedTint(DrawObject* object);
void SetDrawDim(DrawObject* object);
void SetDrawHalfAlpha(DrawObject* object);
void SetDrawAdditive(DrawObject* object);
