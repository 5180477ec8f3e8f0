// The effect object of the GE act sequences: draws a 16-bit image into a
// 16-bit pixel buffer through row-offset tables of its own, outside the
// kernel's dispatch. DrawRotated draws the ghost image of an actor: scaled
// down by the request's scales, optionally mirrored, copied or added.
#pragma once
#include <cstdint>

class cDDRAW;

struct RotateRequest {
    uint16_t* pixels;   // width x height, row-major, display layout
    uint16_t width, height;
    int32_t halfWidth, rows;    // width / 2 and height; not read by DrawRotated
    int32_t x, y;               // placement in the target
    int32_t endX, endY;         // not read by DrawRotated
    int32_t scaleX, scaleY;     // source pixels per target pixel, 1/1024 (1024 = full size)
    uint16_t flags;             // 0x01 mirror; any of 0x02, 0x04, 0x10: add onto the target
    int32_t red, green, blue;   // copied into RgbOffset before drawing
    int32_t angle;              // degrees 0-359; the image is drawn unturned
};

constexpr uint16_t ROTATE_MIRROR = 0x01;
constexpr uint16_t ROTATE_ADD_BITS = 0x02 | 0x04 | 0x10;

// A walker over the direction table (StepDirection) or along a line (StepLine).
struct EftWalker {
    int angle;
    int x0, y0, x1, y1;   // StepLine: start and end
    int x, y;             // position
    int errX, errY;
};

class cGrpEft {
public:
    int32_t dirX[360];   // in 1/1000; angle 0 points left, 90 up, 180 right, 270 down
    int32_t dirY[360];
    int32_t* sourceRows;   // row r -> r x source row length
    int32_t* targetRows;   // row r -> r x target row length
    int32_t sourceLength, sourceHeight;
    int32_t targetLength, targetHeight;
    int32_t clipLeft, clipTop, clipRight, clipBottom;
    uint16_t* scratch;   // source-sized image of the further effects; null unless allocated
    int32_t scratchWidth, scratchHeight;

    cGrpEft();
    ~cGrpEft();
    cGrpEft(const cGrpEft&) = delete;
    cGrpEft& operator=(const cGrpEft&) = delete;

    // Target rows follow the back buffer's geometry; the clip is the whole target.
    void AttachSurface(cDDRAW* display);
    // Fitted into the target: cut at the left and top, moved at the right and bottom.
    void SetClip(int x, int y, int w, int h);
    void DrawRotated(uint16_t* target, RotateRequest* request);
    void Release();

    void SetSourceRows(int rowLength, int rows);
    void SetTargetRows(int rowLength, int rows);
    void SetSourceSize(int rowLength, int rows);
    void SetTargetSize(int rowLength, int rows);
    int AllocScratch(int w, int h);
    void FreeScratch();
    // Kind 11: source 1280 x 768, target 640 x 480 and a 1280 x 768 scratch image.
    void PrepareScratch(int kind);
    // Wrap-scrolls the scratch image by n: 0 up, 1 down, 2 left, 3 right.
    void ScrollScratch(int direction, int n);
    void ScaleSteps(uint32_t value1, int size1, int value2, int size2, int* out1, int* out2);

    void StepDirection(EftWalker* walker);
    // 1 once the position equals the end.
    int StepLine(EftWalker* walker);
};

// T(k) = 1000 x tan(k x 3.14 / 180), truncated.
int DirectionTangent(int k);
