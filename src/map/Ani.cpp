// Full-screen frame animations: the file's frame index, unpacking, the
// letterbox bars and the closing of the player.
#include "map/Ani.h"
#include <cstdio>
#include <cstring>
#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "graphics/picput_blit.h"
#include "map/KeyCole.h"
#include "map/LzoPack.h"
#include "map/Overlay.h"
#include "map/PicPaint.h"
#include "map/SaveDatas.h"
#include "map/Weather.h"
#include "platform/win.h"
#include "shell/DDraw.h"
#include "shell/File.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "talk/talk.h"

uint16_t AniActive = 0;
int AniHeight = 0;
// Lowered by SeekAniFrame when a record cannot be read, which shortens the animation to the frames
// before it.
uint32_t AniFrameCount = 0;
int AniBitsPerPixel = 16;
int AniPaletteCount = 0;
// Drives the phases of AniFrameStep: up to 0 the opening bars, from 1 to below kAniClosing the
// number of the frame to show, from kAniClosing on the closing.
int AniCounter = 0;
uint32_t AniOptions = 0;
int AniSavedScreen = 0;
// The node last unpacked. It belongs to the list behind AniRoot and goes with FreeNodes.
AniNode* AniCurrent = nullptr;
uint8_t* AniFrameBuffer = nullptr;
// Length of the unpacked data in AniFrameBuffer; 0 makes ForEachSegment visit nothing.
uint32_t AniFrameBytes = 0;

namespace {

constexpr uint32_t kScreenBytes = 640 * 480 * 2;
constexpr int kPaletteTableBytes = 1024;
constexpr int kPaletteBytes = 768;

cFile AniFile;
uint32_t AniFileSize = 0;
// Holds a packed record while a frame is read and a copy of the screen during a pause. The two
// uses do not collide, because a paused step returns before SeekAniFrame and each unpacking reads
// its record afresh.
uint8_t* AniWorkBuffer = nullptr;
uint16_t* AniPalette = nullptr;        // 256 display colours
uint16_t* AniPaletteTable = nullptr;   // 512 frame numbers
// Index of the next palette to switch to; it only moves forward while an animation plays.
int AniNextPalette = 0;
AniNode AniRoot = {};   // node 0, the header

// The copies and clears below assume 1280-byte rows and 480 of them, so a surface of another shape
// is left untouched.
bool ScreenUsable() { return FramePixels && ScreenWidth == 640 && ScreenHeight == 480 && ScreenPitch == 1280; }

void FreeNodes()
{
    AniNode* n = AniRoot.next;
    while (n) {
        AniNode* next = n->next;
        MEM_FREE(n);
        n = next;
    }
    AniRoot.next = nullptr;
    AniCurrent = nullptr;
}

// Reads count bytes at a file position; false unless all of them arrive.
bool ReadAt(uint32_t position, void* dest, uint32_t count)
{
    if (count == 0 || (uint64_t)position + count > AniFileSize) return false;
    if (AniFile.Seek(FILE_BEGIN, (int32_t)position) != (int32_t)position) return false;
    uint32_t n = count;
    // n carries the wanted count in and the count read out, so a short read fails.
    return AniFile.Read(dest, &n) && n == count;
}

// Palette i of an 8-bit file into the display colours; false when it is not inside the file.
bool LoadPalette(int index)
{
    if (!AniPalette) return false;
    // Palettes lie in order in front of the 1024-byte table that ends the file, so the position is
    // counted back from the end: with 3 palettes, palette 1 starts (3 - 1) * 768 + 1024 = 2560
    // bytes before it. With a count of 0 the single palette is the last 768 bytes.
    uint64_t back = AniPaletteCount > 0 ? (uint64_t)(AniPaletteCount - index) * kPaletteBytes + kPaletteTableBytes
                                        : (uint64_t)kPaletteBytes;
    if (back > AniFileSize || AniFileSize - back < (uint32_t)kAniHeaderBytes) return false;
    uint8_t rgb[kPaletteBytes];
    if (!ReadAt((uint32_t)(AniFileSize - back), rgb, sizeof rgb)) return false;
    // Three bytes become a 5-5-5 word, red highest: (255, 0, 0) gives 31 << 10 = 31744.
    // ConvertPixels then turns the words into the display layout.
    for (int i = 0; i < 256; ++i)
        AniPalette[i] = (uint16_t)(((rgb[3 * i] >> 3) << 10) | ((rgb[3 * i + 1] >> 3) << 5) | (rgb[3 * i + 2] >> 3));
    ConvertPixels(AniPalette, 256);
    return true;
}

// Bytes of the frame area (from row (480 - H) / 2).
uint32_t AreaBytes() { return (uint32_t)AniHeight * 1280u; }

// Calls visit(pixels, bytes, offset) for each segment of the current frame that
// lies inside the unpacked data and inside the frame area; stops at the first
// one that does not.
template <typename F>
void ForEachSegment(F visit)
{
    if (!AniCurrent || !AniFrameBuffer) return;
    uint32_t pos = 0, area = AreaBytes();
    for (uint32_t k = 0; k < AniCurrent->segments; ++k) {
        // The eight bytes of the segment head must still fit; testing for fewer than 8 first keeps
        // the subtraction from wrapping.
        if (AniFrameBytes < 8 || pos > AniFrameBytes - 8) return;
        // The length includes the 8-byte head, so 108 means 100 bytes of pixels. The offset is in
        // screen bytes from the start of the frame area.
        uint32_t length = LoadLe32(AniFrameBuffer + pos), offset = LoadLe32(AniFrameBuffer + pos + 4);
        if (length < 8 || length > AniFrameBytes - pos) return;
        uint32_t bytes = length - 8;
        // Palette indexes double in size on the screen: 100 of them fill 200 bytes, and that is
        // the size to hold against the area.
        uint64_t written = AniBitsPerPixel == 8 ? 2ull * bytes : bytes;
        if ((uint64_t)offset + written > area) return;
        visit(AniFrameBuffer + pos + 8, bytes, offset);
        pos += length;
    }
}

// The record of node n into the work buffer, unpacked into the frame buffer.
// A record that cannot be read or unpacked leaves the previous pixels.
void UnpackNode(AniNode* n)
{
    if (n->size < 12 || n->size > kAniBufferBytes || !ReadAt(n->offset + 12, AniWorkBuffer, n->size)) {
        DebugLog("MAni ,frame %d record unreadable", n->frame);
        return;
    }
    // Capacity going in, unpacked length coming out.
    uint32_t length = kAniBufferBytes;
    // The last 12 bytes of a record are its trailer, not packed data.
    if (!LzoUnpack(AniWorkBuffer, AniFrameBuffer, n->size - 12, &length)) {
        DebugLog("MAni ,frame %d does not unpack", n->frame);
        return;
    }
    // Both are set before the conversion below, since ForEachSegment takes its bounds and segment
    // count from them.
    AniFrameBytes = length;
    AniCurrent = n;
    // 16-bit pixels go to the display layout once; segment heads stay as they are.
    if (AniBitsPerPixel != 8) {
        ForEachSegment([](uint8_t* pixels, uint32_t bytes, uint32_t) {
            for (uint32_t i = 0; i + 1 < bytes; i += 2) {
                // Goes through a local because a segment may start at an odd address.
                uint16_t v = LoadLe16(pixels + i);
                ConvertPixels(&v, 1);
                std::memcpy(pixels + i, &v, 2);
            }
        });
    }
}

void ClearRows(int first, int count)
{
    if (!ScreenUsable() || count <= 0) return;
    // Rows above the screen are taken off the count: first -10 with count 30 clears rows 0 to 19.
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (first + count > 480) count = 480 - first;
    if (count > 0) std::memset((uint8_t*)FramePixels + RowOffsets[first], 0, (size_t)count * 1280);
}

bool Paused()
{
    return DialogBoxesOpen() || RegionEffectCount() > 0 || RoleHeadCount() > 0 || (AniOptions & ANI_PAUSE);
}

}   // namespace

namespace {
void ReleaseAni()
{
    // Has to run before AniRoot is reset, or the list behind it would be lost.
    FreeNodes();
    MEM_FREE(AniFrameBuffer);
    MEM_FREE(AniWorkBuffer);
    MEM_FREE(AniPalette);
    MEM_FREE(AniPaletteTable);
    AniFrameBuffer = nullptr;
    AniWorkBuffer = nullptr;
    AniPalette = nullptr;
    AniPaletteTable = nullptr;
    AniRoot = AniNode{};
    AniActive = 0;
    AniHeight = 0;
    AniCounter = 0;
    AniFrameBytes = 0;
    AniFile.Close();
    AniFileSize = 0;
}
}   // namespace

void AniClose()
{
    ReleaseAni();
    MainFlags &= ~MAINFLAG_ANIMATION;
    SetFrameInterval(35);
}

int AniOpen(const char* name, uint32_t options)
{
    if (!name) name = "";
    char path[PATH_CAPACITY + 64];
    // At most 31 characters of the name go into the path.
    std::snprintf(path, sizeof path, "%sVideo\\%.*s", InstallRoot, 31, name);
    DebugLog("Talk:Ani_Open::%s", name);
    ReleaseAni();
    if (!AniFile.Open(path, OPEN_EXISTING, GENERIC_READ)) {
        ErrorBox("MAni Open Failure!", "MAni File Error!\n%s", name);
        MainFlags &= ~MAINFLAG_ANIMATION;
        return 0;
    }
    int32_t size = AniFile.Size();
    AniFileSize = size > 0 ? (uint32_t)size : 0;

    FreeNodes();
    // Zeroed so that a header read which delivers nothing leaves the active word 0, and the open
    // is given up below.
    uint8_t head[kAniHeaderBytes] = {};
    uint32_t got = sizeof head;
    if (AniFile.Seek(FILE_BEGIN, 0) != 0 || !AniFile.Read(head, &got) || got < sizeof head) {
        DebugLog("Talk:Ani_Open Header read fail ,%s", AniFile.LastError());
        Sleep(250);
    }
    // The header acts as frame 0. Offset 0 plus size 24 puts frame 1 at 24, with its data 12 bytes
    // further on at 36; the header also supplies the size and segment count of frame 1.
    AniRoot = AniNode{0, 24, 1, LoadLe32(head + 24), LoadLe32(head + 32), LoadLe32(head + 28), 0, nullptr};
    AniFrameCount = LoadLe32(head + 4);
    // Every value other than 8 is treated as 16-bit.
    AniBitsPerPixel = LoadLe16(head + 8) == 8 ? 8 : 16;
    AniActive = LoadLe16(head + 14);
    AniHeight = LoadLe16(head + 16);
    AniPaletteCount = LoadLe16(head + 20);
    // The frame area must fit the screen.
    if (AniHeight > 480) AniHeight = 480;
    AniOptions = options;
    if (!AniActive) {
        // An active word of 0 would never play nor close.
        DebugLog("MAni ,%s has no active word", name);
        ReleaseAni();
        MainFlags &= ~MAINFLAG_ANIMATION;
        return 0;
    }

    AniFrameBuffer = (uint8_t*)MEM_ALLOC_ZERO(kAniBufferBytes);
    AniWorkBuffer = (uint8_t*)MEM_ALLOC_ZERO(kAniBufferBytes);
    if (!AniFrameBuffer || !AniWorkBuffer) {
        ReleaseAni();
        MainFlags &= ~MAINFLAG_ANIMATION;
        return 0;
    }
    if (AniBitsPerPixel == 8) {
        AniPalette = (uint16_t*)MEM_ALLOC_ZERO(512);
        // Palettes that do not fit behind the header are not read.
        if (AniPaletteCount > 0 &&
            (uint64_t)AniPaletteCount * kPaletteBytes + kPaletteTableBytes + kAniHeaderBytes > AniFileSize) {
            DebugLog("MAni ,%s palettes past the file", name);
            AniPaletteCount = 0;
        }
        AniNextPalette = 0;
        if (AniPaletteCount > 0) {
            AniPaletteTable = (uint16_t*)MEM_ALLOC_ZERO(kPaletteTableBytes);
            uint8_t table[kPaletteTableBytes];
            if (AniPaletteTable && ReadAt(AniFileSize - kPaletteTableBytes, table, sizeof table))
                for (int i = 0; i < 512; ++i) AniPaletteTable[i] = LoadLe16(table + 2 * i);
            // Palette 0 is loaded just below, so the first switch is to palette 1.
            AniNextPalette = 1;
        }
        if (!LoadPalette(0)) DebugLog("MAni ,%s palette 0 unreadable", name);
    }

    AniCounter = 1;
    // Unpacks frame 1 ahead of time, because the opening steps draw the current frame without
    // seeking. The counter moves to the opening only afterwards, as the seek takes its target from
    // it.
    SeekAniFrame();
    AniCounter = kAniOpeningStart;
    if (options & ANI_NO_BARS) {
        // A counter of 1 goes straight to playing, past the opening bars.
        AniCounter = 1;
        Surface* primary = DDraw.GetSurface(SURFACE_PRIMARY);
        if (primary && BackSurface) primary->Blt(nullptr, BackSurface, nullptr, 0);
    }
    AniSavedScreen = 0;
    MainFlags |= MAINFLAG_ANIMATION;
    return 1;
}

// Makes frame AniCounter current and returns 0, or returns 1 when it cannot be reached. A record
// tells only the size and segment count of the one after it, so unknown frames are found by
// walking on from the last known node, and the nodes are kept for later seeks. A frame that is
// found but does not unpack still returns 0, with the previous pixels.
int SeekAniFrame()
{
    if (!AniFrameBuffer || !AniWorkBuffer) return 1;
    int target = AniCounter;
    AniNode* last = &AniRoot;
    // Looks among the known nodes first; when the target is not there, last ends up at the tail.
    // The root is excluded because it has no picture.
    for (AniNode* n = &AniRoot; n; n = n->next) {
        if (n->frame == target && n != &AniRoot) {
            UnpackNode(n);
            return 0;
        }
        last = n;
    }
    // clang-format off
    for (int frame = last->frame + 1; frame <= target; ++frame) {
        if ((uint32_t)frame > AniFrameCount) {
            if (ScreenUsable()) std::memcpy(AniFrameBuffer, FramePixels, kScreenBytes);
            // The buffer now holds plain screen pixels, which must not be parsed as segments.
            AniFrameBytes = 0;
            return 1;
        }
        // The next record starts where this one's size ends: frame 1 at 24 with size 1000 puts
        // frame 2 at 1024 and its data at 1036.
        uint64_t offset = (uint64_t)last->offset + last->size;
        uint32_t size = last->nextSize;
        uint8_t trailer[12];
        // A record that cannot be read ends the animation at the frame before it:
        // the frames behind it cannot be found.
        if (offset > 0xFFFFFFFFull - 12 || size < 12 || size > kAniBufferBytes ||
            !ReadAt((uint32_t)offset + 12, AniWorkBuffer, size)) {
            DebugLog("MAni ,frame %d record unreadable", frame);
            // With the count lowered, later seeks beyond this frame stop at the check above
            // without reading.
            AniFrameCount = (uint32_t)(frame - 1);
            return 1;
        }
        // The trailer describes the following record, and the new node keeps it for the next step
        // of the walk.
        std::memcpy(trailer, AniWorkBuffer + size - 12, 12);
        AniNode* n = (AniNode*)MEM_ALLOC_ZERO(sizeof(AniNode));
        if (!n) return 1;
        *n = AniNode{(uint32_t)offset, size, last->nextSegments, LoadLe32(trailer), LoadLe32(trailer + 8),
                     LoadLe32(trailer + 4), frame, nullptr};
        last->next = n;
        last = n;
        // Entry i of the table is the frame at which palette i takes over: with entry 1 at 40,
        // palette 1 is loaded when frame 40 is the target. This happens only while nodes are being
        // added, so going back to a known frame does not change the palette.
        if (AniPaletteCount > 0 && AniPaletteTable && AniNextPalette < AniPaletteCount && AniNextPalette < 512 &&
            target == AniPaletteTable[AniNextPalette]) {
            LoadPalette(AniNextPalette);
            ++AniNextPalette;
        }
    }
    // clang-format on
    UnpackNode(last);
    return 0;
}

void DrawAniFrame()
{
    if (!ScreenUsable() || !AniCurrent) return;
    // Centres the area vertically: a height of 400 starts at row 40.
    uint8_t* area = (uint8_t*)FramePixels + RowOffsets[(480 - AniHeight) / 2];
    if (AniBitsPerPixel == 8) {
        if (!AniPalette) return;
        ForEachSegment([area](uint8_t* indexes, uint32_t bytes, uint32_t offset) {
            uint8_t* out = area + offset;
            // Copied as bytes because a segment's offset may be odd.
            for (uint32_t i = 0; i < bytes; ++i) std::memcpy(out + 2 * i, &AniPalette[indexes[i]], 2);
        });
    } else {
        ForEachSegment(
            [area](uint8_t* pixels, uint32_t bytes, uint32_t offset) { std::memcpy(area + offset, pixels, bytes); });
    }
}

// Runs one step per call and returns 1 only on the call that closes the animation.
int AniFrameStep()
{
    if (!AniActive) return 0;
    bool usable = ScreenUsable();
    // 1, 2. Paused: the screen under the overlays is kept in the work buffer.
    if (Paused()) {
        if (usable && AniWorkBuffer) {
            // The first paused step saves the screen; later ones put it back, which wipes what was
            // drawn over it since.
            if (!AniSavedScreen) std::memcpy(AniWorkBuffer, FramePixels, kScreenBytes);
            else std::memcpy(FramePixels, AniWorkBuffer, kScreenBytes);
        }
        AniSavedScreen = 1;
        return 0;
    }
    // The first step after a pause only restores the saved screen; the counter does not move, so
    // no frame is skipped.
    if (AniSavedScreen) {
        if (usable && AniWorkBuffer) std::memcpy(FramePixels, AniWorkBuffer, kScreenBytes);
        AniSavedScreen = 0;
        return 0;
    }
    // 3. Opening bars.
    if (AniCounter <= 0) {
        DrawAniFrame();
        // The bars grow by 4 rows a step: counter -10 gives 12 rows at top and bottom, counter 0
        // gives 52.
        int m = 4 * AniCounter + 52;
        ClearRows(0, m);
        ClearRows(480 - m, m);
        ++AniCounter;
        return 0;
    }
    // 4. Playing.
    if (AniCounter < kAniClosing) {
        if (SeekAniFrame() == 0) {
            DrawAniFrame();
            ++AniCounter;
        } else {
            // No further frame can be had, so the next step begins the closing.
            AniCounter = kAniClosing;
        }
        return 0;
    }
    // 5. Closing.
    int limit;
    if (!(AniOptions & ANI_FADE_OUT)) {
        uint16_t active = AniActive;
        // While RenderScene runs, a nested AniFrameStep would return at once. The value is put
        // back afterwards, or the closing would stop after one step.
        AniActive = 0;
        ClearRows(0, 480);
        RenderScene();
        SceneFlags |= SCENE_BLANK;
        AniActive = active;
        // The bars shrink by 2 rows a step over the scene just drawn: counter 10020 leaves 20 rows
        // each, 10030 none.
        int m = 2 * (10030 - AniCounter);
        ClearRows(0, m);
        ClearRows(480 - m, m);
        limit = 10030;
    } else {
        // Falls by 2 with each step: five steps past kAniClosing it is -10 for all three channels.
        int d = -2 * (AniCounter - kAniClosing);
        if (usable) SpanAddRgb(FramePixels, 640 * 480, d, d, d);
        limit = 10015;
    }
    ++AniCounter;
    // The step at the limit itself is still drawn; the counter then passes it and the animation
    // closes in the same call.
    if (AniCounter <= limit) return 0;
    // 6.
    AniClose();
    return 1;
}
