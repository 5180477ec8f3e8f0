// A plain per-pixel model of PicPut and every put mode below the zoom path,
// written from the mode tables, for differential tests of the blitters.
//
// It knows nothing of runs, PutWindow or pixel pairs: each picture pixel is
// placed by the geometry rules (flipped: row y + h - 1 - r shows picture row r;
// mirrored: column x + w - 1 - c shows column c), kept when it falls inside the
// clip (ClipRect within the frame), moved by the wave for the run-length
// members, dropped when the wave moves it off the frame, and combined with the
// frame pixel by the member's operation. It reads the layout's masks, shifts
// and HalfMask from PixelFormat.h (detect a layout first) and computes the
// wave from the sine itself.
//
// Any blitter test may use it: build a RefPicture, run the kernel's PicPut on
// a frame and RefPicPut on a copy with the same inputs, compare frames and the
// effect values afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datakit/picture.h"

namespace ref {

// The frame as the reference sees it: width x height pixels, no padding.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint16_t> px;
    uint16_t& at(int x, int y) { return px[(size_t)y * width + x]; }
};

struct Clip {
    int left = 0, top = 0, width = 0, height = 0;
};

// A picture: run-length pictures keep an opaque flag per pixel; raw bitmaps
// are w x h display pixels (or bytes with a palette) with no flags.
struct RefPicture {
    int w = 0, h = 0;
    bool rle = false;
    bool eightBit = false;         // rle: an 8-bit picture (drawn by nothing here)
    std::vector<uint16_t> px;      // display pixels (rle: literal values; raw 16-bit: all)
    std::vector<uint8_t> opaque;   // rle only
    std::vector<uint8_t> idx;      // raw with palette: w x h indices
};

// From a stored-form datakit picture: pixels converted to the display layout
// with ConvertPixels. rle: both key kinds transparent; raw: every pixel kept
// (a raw key pixel becomes ColorKey, which keyed raw puts skip).
RefPicture FromStored(const datakit::Picture& picture, bool rle);

// The effect globals around a put; RefPicPut updates them as PicPut does
// (one-shots reset on the normal path, WavePhase advanced per member).
struct Effects {
    int alpha = 0;
    int r = 0, g = 0, b = 0;
    int waveAmp = 0, wavePhase = 0;
};

// palette: the 256 display colours when the put is paletted (PutPalette set),
// else null; a run-length picture with a palette is taken as a raw bitmap of
// its bytes, so pass a raw RefPicture then. solid: the PUT_SOLID colour word.
void RefPicPut(Frame& frame, const Clip& clip, const RefPicture& pic, const uint16_t* palette, int x, int y, int w,
               int h, uint32_t mode, uint32_t solid, Effects& fx);

// Whether the mode tables give slot `slot` (0..255) a blitter.
bool SlotHasBlitter(unsigned slot);

// The sixteen-level blend of one pixel (level 0 keeps d, 15 gives s).
uint16_t Blend(uint16_t s, uint16_t d, int level);

// The wave's shift for amplitude a (1..15) at entry k (0..32).
int WaveEntry(int a, int k);

// A destination with a guard band: the kernel is bound to the inner
// width x height pixels, rows `stride` pixels apart; every pixel around them
// (and in the gap at each row's end) holds a pattern that must stay untouched.
struct GuardedFrame {
    int width, height, guard, stride;
    std::vector<uint16_t> buf;
    GuardedFrame(int width, int height, int guard = 24);
    uint16_t* Inner() { return buf.data() + (size_t)guard * stride + guard; }
    int PitchBytes() const { return stride * 2; }
    // DrawKernelInitRaw on the inner part with this layout; 1 on success.
    int Bind(int layout);
    void FillRandom(uint32_t seed);
    Frame Snapshot() const;
    void Load(const Frame& f);
    // The first guard pixel that changed as "x,y" (buffer coordinates), or "".
    std::string GuardDamage() const;
};

}   // namespace ref
