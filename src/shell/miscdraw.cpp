// The shell's drawing utilities.
#include "shell/miscdraw.h"

#include <cstring>
#include <initializer_list>

#include "graphics/GrpFont.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "graphics/picput_blit.h"
#include "graphics/picput_tile.h"
#include "graphics/qhv.h"
#include "map/LzoPack.h"
#include "map/map.h"
#include "shell/DDraw.h"
#include "shell/File.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/FrameWindow.h"
#include "talk/talk.h"

namespace {
// Red goes in the low byte: (255, 128, 0) gives 0x0080FF.
constexpr uint32_t WinColour(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// The game's screen: the font targets are sized to it.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

constexpr int kPanelAct = 9011;
constexpr int kDigitSprite = 9079;
constexpr int kDigitTailSprite = 9045;
constexpr int kMapPictures = 768;
// A map picture larger than this is a damaged table, not a picture.
constexpr uint32_t kMaxMapPictureBytes = 64u << 20;

// ScreenPitch counts bytes, so the row offset is added before the cast to pixels. FramePixels must
// not be null.
inline uint16_t* FrameRow(int y) { return (uint16_t*)((uint8_t*)FramePixels + (intptr_t)y * ScreenPitch); }

// Builds the value from single bytes, low byte first, so p may be at an odd address.
inline uint16_t Get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// Shifts two pixels in one 32-bit word; the mask removes bits that slid into a neighbouring
// channel or pixel. An odd last pixel is left as it was.
void ShiftPairs(uint16_t* row, int w, int shift, uint32_t mask)
{
    for (int i = 0; i + 1 < w; i += 2) StorePair(row + i, (LoadPair(row + i) >> shift) & mask);
}
}   // namespace

uint32_t TextColors[16] = {
    WinColour(129, 229, 255), WinColour(255, 218, 185), WinColour(252, 254, 163), WinColour(233, 207, 172),
    WinColour(123, 87, 44),   WinColour(230, 230, 255), WinColour(255, 128, 0),   WinColour(237, 200, 255),
    WinColour(181, 207, 133), WinColour(0, 0, 128),     WinColour(96, 96, 96),    WinColour(123, 87, 44),
    WinColour(192, 200, 233), WinColour(233, 207, 172), WinColour(236, 49, 13),   WinColour(236, 44, 0),
};
uint32_t TextEdgeColors[16] = {
    WinColour(0, 81, 177),    WinColour(229, 103, 115), WinColour(225, 129, 0),   WinColour(100, 77, 51),
    WinColour(174, 169, 125), WinColour(36, 79, 44),    WinColour(128, 48, 0),    WinColour(140, 126, 203),
    WinColour(100, 118, 74),  WinColour(0, 0, 255),     WinColour(96, 96, 96),    WinColour(174, 169, 125),
    WinColour(36, 79, 44),    WinColour(100, 77, 51),   WinColour(174, 169, 125), WinColour(36, 79, 44),
};

// Shared by every DrawCyclingRect call: each rectangle drawn moves it one step, modulo 32.
int CyclePhase = 0;
ActRecord PanelAct = {};

// Clips to ClipRect first, then applies one effect row by row to the pixels already in the frame.
// A rectangle wholly outside, or an unknown kind, changes nothing.
void PaintRect(int x, int y, int w, int h, int r, int g, int b, int kind)
{
    if (!FramePixels) return;
    const int left = ClipRect.left, top = ClipRect.top;
    const int right = left + ClipRect.width, bottom = top + ClipRect.height;
    // The part cut off must also come off the width: with left 0, x -10 and w 50 become x 0 and w
    // 40.
    if (x < left) {
        w -= left - x;
        x = left;
    }
    if (y < top) {
        h -= top - y;
        y = top;
    }
    if (x + w > right) w = right - x;
    if (y + h > bottom) h = bottom - y;
    if (w <= 0 || h <= 0) return;

    switch (kind) {
    case PAINT_WASH: {
        const uint32_t colour = MakeColor(r, g, b);
        for (int i = 0; i < h; ++i) SpanMixColor4(FrameRow(y + i) + x, colour, w);
        break;
    }
    case PAINT_ADD:
        for (int i = 0; i < h; ++i) SpanAddRgb(FrameRow(y + i) + x, w, r, g, b);
        break;
    case PAINT_QUARTER:
        for (int i = 0; i < h; ++i) ShiftPairs(FrameRow(y + i) + x, w, 2, HalfMask[2]);
        break;
    case PAINT_GREY:
        for (int i = 0; i < h; ++i) SpanGrey(FrameRow(y + i) + x, w);
        break;
    case PAINT_EIGHTH:
        for (int i = 0; i < h; ++i) ShiftPairs(FrameRow(y + i) + x, w, 3, HalfMask[3]);
        break;
    // Works inwards from the top and bottom rows together, adding more colour towards the middle.
    // The steps are scaled by 1024 to keep fractions: h 10 and r 100 give n 5 and stepR 20480, so
    // the rows add 0, 20, 40, 60 and 80. n is never 0, since h is at least 1 after clipping.
    case PAINT_RAMP: {
        const int n = (h + 1) / 2;
        const int64_t stepR = (int64_t)r * 1024 / n, stepG = (int64_t)g * 1024 / n, stepB = (int64_t)b * 1024 / n;
        for (int i = 0; i < n; ++i) {
            const int dr = (int)(i * stepR / 1024), dg = (int)(i * stepG / 1024), db = (int)(i * stepB / 1024);
            SpanAddRgb(FrameRow(y + i) + x, w, dr, dg, db);
            SpanAddRgb(FrameRow(y + h - 1 - i) + x, w, dr, dg, db);
        }
        break;
    }
    default: break;
    }
}

// The background reaches 8 pixels beyond the given rectangle on each side and is painted first, so
// the frame lies over it. If StepAct fails, the background stays without a frame.
void DrawPanel(int x, int y, int w, int h, int kind, int r, int g, int b)
{
    PaintRect(x - 8, y - 8, w + 16, h + 16, r, g, b, kind);
    PanelAct.act = kPanelAct;
    PanelAct.qq = 0;
    if (!StepAct(&PanelAct)) return;
    DrawFrameWindow(PanelAct.spriteId, x, y, x + w, y + h, 0, 16);
}

// Here pitch counts pixels, not bytes as ScreenPitch does.
void DrawCyclingRect(uint16_t* pixels, int x, int y, int w, int h, int pitch)
{
    // The right and bottom edges are drawn at x + w and y + h themselves, so those must stay below
    // 640 and 480.
    if (!pixels || x < 0 || y < 0 || x + w >= 640 || y + h >= 480) return;
    uint16_t greys[32];
    // Equal 5-bit levels in all three channels make 32 greys, which ConvertPixels then adjusts in
    // place before they are used.
    for (int l = 0; l < 32; ++l) greys[l] = (uint16_t)(l << 10 | l << 5 | l);
    ConvertPixels(greys, 32);
    int step = CyclePhase;
    auto put = [&](int px, int py) {
        // Runs the greys backwards: step 0 takes entry 31 and step 31 takes entry 0.
        pixels[(intptr_t)py * pitch + px] = greys[(63 - step) & 31];
        step = (step + 1) & 31;
    };
    // Goes clockwise from the top left. Each side leaves its end corner to the next, so the shade
    // runs on round 2 * (w + h) pixels without a repeat.
    for (int k = 0; k < w; ++k) put(x + k, y);
    for (int k = 0; k < h; ++k) put(x + w, y + k);
    for (int k = 0; k < w; ++k) put(x + w - k, y + h);
    for (int k = 0; k < h; ++k) put(x, y + h - k);
    CyclePhase = (CyclePhase + 1) & 31;
}

// Keeps every fourth pixel of every fourth row of a 640-pixel-wide picture. The 160 by 120 result
// is packed at the start of the same buffer, with rows 160 pixels apart.
void ShrinkToThumbnail(uint16_t* pixels)
{
    if (!pixels) return;
    // Every write lands at or before the pixels still to be read.
    for (int j = 0; j < 120; ++j)
        for (int i = 0; i < 160; ++i) pixels[j * 160 + i] = pixels[(4 * j) * 640 + 4 * i];
}

// x is the right edge: digits are drawn from the last to the first, each moving x left by its
// width. 305 draws 5, 0, 3, and 0 still draws one digit because the test comes last.
void DrawDigits(int x, int y, int ignored, uint32_t value)
{
    (void)ignored;
    do {
        const SpriteFrame* f = GetSpriteFrame(kDigitSprite, (uint16_t)(value % 10));
        // Divided before the sprite test, so a missing digit sprite is skipped and the loop still
        // ends.
        value /= 10;
        if (!f) continue;
        PutSource = f->image;
        AlphaLevel = IdleFade;
        PicPut(x - f->width, y + 1, f->width, f->height, PUT_ALPHA, 0);
        x -= f->width;
    } while (value != 0);
    // By now x is the left edge of the leading digit, so this sprite starts 24 pixels to the left
    // of the number.
    if (const SpriteFrame* tail = GetSpriteFrame(kDigitTailSprite, 0)) {
        PutSource = tail->image;
        AlphaLevel = IdleFade;
        PicPut(x - 24, y, tail->width, tail->height, PUT_ALPHA, 0);
    }
}

// StepAct must come first, because the sprite, frame, hot spot and mode are read from the record
// after it. The hot spot is subtracted so that it lands on (x, y).
void DrawActData(ActRecord* record, int x, int y)
{
    if (!record) return;
    if (!StepAct(record)) {
        ErrorBox("Act Err(Misc::DrawActData)", "設定錯誤 \nact[%d] qq[%d] dir[%d]", (int)record->act, record->qq,
                 record->dir);
        return;
    }
    const SpriteFrame* f = GetSpriteFrame((uint16_t)record->spriteId, (uint16_t)record->frame);
    if (!f) return;
    PutSource = f->image;
    AlphaLevel = record->alphaLevel;
    PicPut(x - record->hotX, y - record->hotY, f->width, f->height, (uint32_t)record->mode, 0);
}

void PutSpriteFrame(int id, int frame, int x, int y)
{
    const SpriteFrame* f = GetSpriteFrame((uint16_t)id, (uint16_t)frame);
    if (!f) return;
    PutSource = f->image;
    PicPut(x, y, f->width, f->height, PUT_COPY, 0);
}

void DrawSpriteFrame(int id, int frame, int x, int y) { PutSpriteFrame(id, frame, x, y); }

// On success the frame owns a MEM_ALLOC image that the caller must free. The frame is cleared
// without freeing what it held, so release an old image first. After a failure it holds no image
// and zero sizes.
int LoadMapPicture(int number, SpriteFrame* frame)
{
    if (!frame) return 0;
    frame->image = nullptr;
    frame->secondPlane = nullptr;
    frame->palette = nullptr;
    frame->width = frame->height = 0;
    frame->imageBytes = 0;
    if (number < 0 || number >= kMapPictures) return 0;
    // The three rows of the directory give the offset from MapRecordBase, the packed size and the
    // unpacked size.
    const uint32_t offset = MapPictureDir[0][number];
    const uint32_t packed = MapPictureDir[1][number];
    const uint32_t unpacked = MapPictureDir[2][number];
    if (packed == 0 || unpacked < kRleHeaderBytes || unpacked > kMaxMapPictureBytes || packed > kMaxMapPictureBytes)
        return 0;
    // Summed in 64 bits so that it cannot wrap. The test against the file size also keeps it
    // within the int32_t that Seek takes.
    const uint64_t at = (uint64_t)MapRecordBase + offset;
    const int32_t fileSize = MapArchiveFile.Size();
    if (fileSize < 0 || at + packed > (uint64_t)fileSize) return 0;

    // The picture's own buffer keeps its stated size; the packed bytes are read
    // into a buffer of their own, so the unpacking never overlaps its input.
    const uint32_t size = packed > unpacked ? unpacked + unpacked / 64 + 19 : unpacked + 16;
    // When the packed form is the larger, extra room is given: 640 unpacked bytes get 640 + 10 +
    // 19 = 669. Otherwise 16 spare bytes are added.
    uint8_t* image = (uint8_t*)MEM_ALLOC(size);
    uint8_t* source = (uint8_t*)MEM_ALLOC(packed);
    if (!image || !source) {
        if (image) MEM_FREE(image);
        if (source) MEM_FREE(source);
        return 0;
    }
    uint32_t got = packed;
    int ok = MapArchiveFile.Seek(FILE_BEGIN, (int32_t)at) >= 0 && MapArchiveFile.Read(source, &got);
    if (!ok) got = 0;
    // The directory keeps the count really read. After a failed read that is 0, and later calls
    // for this number stop at the packed == 0 test.
    MapPictureDir[1][number] = got;
    uint32_t length = unpacked;
    ok = ok && got == packed && LzoUnpack(source, image, got, &length) && length >= kRleHeaderBytes;
    MEM_FREE(source);
    if (!ok) {
        MEM_FREE(image);
        return 0;
    }
    frame->image = (RleSprite*)image;
    frame->imageBytes = length;

    // Width, height and depth are 16-bit fields at bytes 2, 4 and 6 of the header. Without the
    // magic at the start, a palette comes first and moves them all by QHV_PALETTE_BYTES.
    uint32_t depthAt = 6;
    if (Get16(image) != kRleMagic) {
        if (length < QHV_PALETTE_BYTES + kRleHeaderBytes) ok = 0;
        depthAt = QHV_PALETTE_BYTES + 6;
    }
    if (ok) {
        frame->width = Get16(image + depthAt - 4);
        frame->height = Get16(image + depthAt - 2);
        // The top two bits are not part of the depth and are masked off.
        const uint16_t depth = Get16(image + depthAt) & 0x3FFF;
        if (depth == 16) {
            // A 16-bit picture enters here: checked before its runs are walked.
            ok = depthAt == 6 && ValidateRle(image, length) != 0;
            uint16_t w, h, d;
            ok = ok && ConvertRle16(image, &w, &h, &d);
        } else {
            int bytes = 0;
            ok = ConvertPalettedRle(frame, &bytes);
        }
    }
    if (!ok) {
        // Goes by frame->image rather than the local pointer, because ConvertPalettedRle was
        // handed the frame itself.
        if (frame->image) MEM_FREE(frame->image);
        frame->image = nullptr;
        frame->imageBytes = 0;
        frame->width = frame->height = 0;
        return 0;
    }
    return 1;
}

// Only size changes the result; the two dimensions and the face name are ignored. Release runs
// first, so a font already set up can be passed again.
void CreateTextFonts(cGrpFont* font, int width, int height, int size, const char* face)
{
    (void)width;
    (void)height;
    (void)face;
    if (!font) return;
    font->Release();
    font->Init(&DDraw);
    font->SetTargetSize(kScreenWidth, kScreenHeight);
    font->CreateFontFace("細明體", size);
    // Sizes 20 and 16 get an advance of 24 and 18; for another size the advance is not set here.
    if (size == 20) font->SetAdvance(24);
    else if (size == 16) font->SetAdvance(18);
    font->SetBackColor(FONT_NO_BACK);
    font->SetEdgeColor(0);
}
