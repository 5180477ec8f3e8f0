// Full-screen video: the clip object over our video decoder, and the main
// loop's video turn, which decodes straight into the primary surface.
#include "audio/audio.h"

#include <cstdio>
#include <cstring>

#include "graphics/picput.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "shell/DDraw.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"

cBinkClip* PlayingClip = nullptr;
int32_t VideoPitch = 0;
int BinkSurfaceType = 565;

namespace {

int OverlayAct = -1;
int OverlayQq = -1;

// Where frames go when the primary surface cannot be locked: the video still
// advances, so it cannot hold the game up.
uint16_t ScratchFrame[640 * 480];

}   // namespace

cBinkClip::cBinkClip() {}

cBinkClip::~cBinkClip() { Close(); }

void cBinkClip::SetupOutput(Surface* primarySurface, int, SoundDriver* driver)
{
    // The sound goes to the one mixer whichever output the flag names.
    VideoSetSoundDriver(driver);
    int layout = primarySurface ? LayoutOfFormat(primarySurface->Format()) : DisplayPixelLayout();
    BinkSurfaceType = layout ? layout : 565;
}

int cBinkClip::Open(const char* path, int, int volume, void*)
{
    if (!path) return 0;
    Close();
    handle_ = VideoOpen(path, errorText_, sizeof errorText_);
    if (handle_) {
        int v = volume < 0 ? 0 : (volume > 127 ? 127 : volume);
        VideoSetVolume(handle_, v * 32768 / 127);
    }
    return 0;
}

int cBinkClip::Close()
{
    if (!handle_) return 0;
    VideoClose(handle_);
    handle_ = nullptr;
    return 1;
}

int cBinkClip::Wait() { return handle_ && VideoIsEarly(handle_) ? 1 : 0; }

int cBinkClip::MsUntilDue() { return handle_ ? VideoMsUntilDue(handle_) : 0; }

int cBinkClip::DecodeFrame(uint16_t* dest, int pitch, int height, int x, int y)
{
    if (!handle_) return -1;
    VideoCopyCurrent(handle_, dest, pitch, height, x, y, BinkSurfaceType);
    if (VideoCurrentFrame(handle_) < VideoFrameCount(handle_)) {
        VideoNextFrame(handle_);
        return 1;
    }
    return -1;
}

int cBinkClip::FrameNumber()
{
    if (!handle_) return -1;
    int n = VideoCurrentFrame(handle_);
    return n > VideoFrameCount(handle_) ? -n : n;
}

int PlayVideo(const uint8_t** cursor, int* position, const uint8_t* limit)
{
    if (!cursor || !*cursor) return 1;
    const uint8_t* p = *cursor;
    int moved = 0;
    // The command word, then the name up to "%Q" (bounded by the script's end
    // and by the path buffer).
    char name[512];
    size_t len = 0;
    for (int i = 0; i < 2 && (!limit || p < limit); i++, p++) moved++;
    while (!limit || p < limit) {
        if (p[0] == '%' && (!limit || p + 1 < limit) && p[1] == 'Q') {
            p += 2;
            moved += 2;
            break;
        }
        if (len + 1 < sizeof name) name[len++] = (char)*p;
        p++;
        moved++;
        if (!limit && moved > 4096) break;
    }
    name[len] = 0;
    *cursor = p;
    if (position) *position += moved;

    char* path = static_cast<char*>(MemAlloc(1024, 0, "BinkPlayer", __LINE__));
    if (!path) return 1;
    if (snprintf(path, 1024, "%sVideo\\%s", InstallRoot, name) >= 1024) path[0] = 0;   // too long: does not open
    delete PlayingClip;                                                                // one clip at a time
    PlayingClip = new cBinkClip();
    PlayingClip->Open(path, 0, 100, MainWindow);
    MemFree(path, "BinkPlayer", __LINE__);
    MainFlags |= VideoPlaying;
    int32_t height = 0;
    DDraw.GetPrimaryGeometry(&VideoPitch, &height);
    OverlayAct = OverlayQq = -1;
    return 1;
}

void StepVideo()
{
    if (!PlayingClip) return;
    if (!PlayingClip->IsOpen()) {
        StopVideo();
        return;
    }
    if (PlayingClip->Wait()) {
        // Asleep until the frame is due or an event comes (a key may end the video).
        const int ms = PlayingClip->MsUntilDue();
        WaitForEvents((DWORD)(ms > 0 ? ms : 1));
        return;
    }
    Surface* primary = DDraw.GetSurface(SURFACE_PRIMARY);
    SurfaceDesc desc;
    int result;
    if (primary && primary->Lock(&desc) == DD_OK && desc.pixels) {
        FramePixels = desc.pixels;
        // The surface's own pitch and height bound the copy.
        int pitch = VideoPitch > 0 && VideoPitch <= desc.pitch ? VideoPitch : desc.pitch;
        int rows = desc.height < 480 ? desc.height : 480;
        result = PlayingClip->DecodeFrame(desc.pixels, pitch, rows, 0, 0);
        primary->Unlock();   // shows the frame
    } else {
        result = PlayingClip->DecodeFrame(ScratchFrame, 640 * 2, 480, 0, 0);
    }
    if (result <= 0) StopVideo();
}

void StopVideo()
{
    delete PlayingClip;
    PlayingClip = nullptr;
    if (MainFlags & MAINFLAG_QUIT) SendMessage(MainWindow, WM_CLOSE, 0, 0);
    MainFlags &= ~VideoPlaying;
}

int VideoFrame() { return PlayingClip ? PlayingClip->FrameNumber() : -1; }

int SetVideoOverlay(int act, int qq)
{
    if (!PlayingClip) return 0;
    OverlayAct = act;
    OverlayQq = qq;
    return 1;
}
