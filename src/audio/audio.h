// Audio and video: the effect bank and its player, the two music streams, the
// music manager, the game's sound front ends and full-screen video.
// Every player works on a 0..127 volume scale; the map side's settings are levels 0..11.
#pragma once
#include <cstdint>

struct SoundDriver;   // the digital output driver (platform/audio.h)
class Surface;        // platform/display.h

// The map side's effect and music volume settings (levels 0..11, default 6;
// the GE menu later keeps them on 0..127).
extern int EffectVolume;
extern int MusicVolume;

// The library's system object: start-up before any player, shutdown after all.
namespace SoundSystem {
void Startup(const char* folder);
void Shutdown();
}   // namespace SoundSystem

// ---- Effect bank and effect player ("all.snd") ----
constexpr int kEffectCount = 3000;   // effect numbers 1..3000
constexpr int kEffectDirOffset = 28;
constexpr int kEffectDirEntry = 44;
constexpr int kMaxEffectSamples = 16;

// Highest effect number ever passed to EffectPlayer::Play (only valid ones).
extern int HighestEffectNumber;

struct EffectBankEntry {
    uint32_t offset;       // file offset of the record, 0 = none
    uint32_t lengthKind;   // bits 0..25 length, bits 26..27 kind
    int playCount;         // samples of this effect playing now
    uint8_t* data;         // the loaded record while playCount > 0
    uint32_t dataSize;     // bytes in data (ours: the attach needs the image size)
};

namespace EffectPlayer {
int Init(const char* folder);
int Shutdown();
SoundDriver* DriverHandle();
int SetMasterVolume(int volume);
int Play(int n, int volume, int pan, int loopCount);
int IsDone(int n);
void Stop(int n);
void StopAll();
void SetVolume(int n, int volume);
void SetPan(int n, int pan);
void Update();
// The record of effect n as a playable image (kind 0 rebuilt to RIFF); null when
// there is none or it is damaged. *size gets the image's bytes.
uint8_t* LoadEffect(int n, uint32_t* size);
void FreeBank();
int IsOpen();
int SampleCount();   // size of the sample pool
int ActiveCount();   // samples on the active list
const char* LastError();
const char* DriverDescription();
const EffectBankEntry* BankEntry(int n);   // null outside 1..3000 or without a bank
int NewestVolume(int n);                   // volume / pan of the newest sample of n, -1 when none
int NewestPan(int n);
}   // namespace EffectPlayer

// ---- Stream player: two file streams by caller-chosen id ----
namespace StreamPlayer {
int Init(SoundDriver* driver);
int Shutdown();
int Play(const char* path, int id, int volume, int loopCount);
int FadeOut(int id, int frames);
int FadeAll();
void Update();
int SetVolume(int id, int volume);
int IsDone(int id);
int NewestId();
int Volume16(int id);   // volume x16 of an active stream, -1 when none (tests)
int IsOpenPlayer();
const char* LastError();
}   // namespace StreamPlayer

// ---- Music manager: three modes of two slots each ----
enum MusicModeValue { MUSIC_SILENT = 0, MUSIC_MAP = 1, MUSIC_EVENT = 2, MUSIC_GE = 3, MUSIC_SILENCE_REQUEST = 4 };

struct MusicTrack {
    char* name;   // owned copy of the full path (the current track shares it)
    int id;       // stream id, > 0
    int kind;     // 0 none, 1 file stream, 2 sequence
    int reserved[2];
};

namespace MusicManager {
int SetTrack(const char* path, int id, int slot, int mode);
void ClearMode(int mode);
void SetVolume(int volume);
int RequestMode(int mode, int loopType, int frames);
void Update();
int IsTrackDone();
int CurrentMode();
// Read-outs for tests and the save code.
int RequestedMode();
int SlotIndex(int mode);
int LoopType(int mode);
int Volume();
const MusicTrack* CurrentTrack();
const MusicTrack* Slot(int mode, int slot);
void Reset();   // back to the constructed state (frees the slots)
}   // namespace MusicManager

// ---- Front ends and volume scales ----
struct SoundRecord {
    int effect;     // an effect number
    int disabled;   // non-zero: silent
    int volume;     // 0..127; 0 = take EffectVolume at the first play
};

void PlayEffect(int n, int level);
void StopEffect(int n);
void StopAllEffects();
void SoundStopHook();
// Positional effect at map pixel (x, y), heard from the hero's role slot.
void PlayPositionalEffect(int n, int x, int y);
// The same with the listener given.
void PlayPositionalEffectAt(int n, int x, int y, int heroX, int heroY);

void SGPlaySound(int n);
void SGPlaySoundRecord(SoundRecord* record);
int SGIsSoundRecordDone(const SoundRecord* record);
int SGIsSoundDone(int n);
int SGAllSoundsDone();
void SGFreeSound(SoundRecord* record);
void SGSoundTick();   // the shell's per-frame sound service

// The GE bridge's music and settings calls, defined with the GE engine; the
// wrappers below only forward to them.
void ApplySoundSettings();
void LeaveGeMusic();
void PlayGeMusic(const char* name0, const char* name1, int loop);
void StopGeMusic();
inline void SGApplySoundSettings() { ApplySoundSettings(); }
inline void SGLeaveGeMusic() { LeaveGeMusic(); }
inline void SGPlayGeMusic(const char* name0, const char* name1, int loop) { PlayGeMusic(name0, name1, loop); }
inline void SGRestartGeMusic() { StopGeMusic(); }   // clears GE music and requests it again: silence

// ---- Full-screen video ----
class cBinkClip {
public:
    cBinkClip();
    ~cBinkClip();
    cBinkClip(const cBinkClip&) = delete;
    cBinkClip& operator=(const cBinkClip&) = delete;

    // Chooses the sound output and the decode format of all videos.
    static void SetupOutput(Surface* primarySurface, int useDirectSound, SoundDriver* driver);
    int Open(const char* path, int flag, int volume, void* window);
    int Close();
    int Wait();
    int MsUntilDue();   // how long Wait() will say so, in milliseconds
    int DecodeFrame(uint16_t* dest, int pitch, int height, int x, int y);
    int FrameNumber();
    const char* ErrorText() const { return errorText_; }
    bool IsOpen() const { return handle_ != nullptr; }

private:
    struct VideoDecoder* handle_ = nullptr;
    int reserved_ = 0;
    char errorText_[1024] = {};
};

extern cBinkClip* PlayingClip;
extern int32_t VideoPitch;
extern int BinkSurfaceType;   // the layout code videos are decoded to (555, 556, 565, 655)

void StepVideo();
void StopVideo();
int VideoFrame();
int SetVideoOverlay(int act, int qq);
// Starts the video named inline in a talk script (bytes after the command word up
// to "%Q"); *position advances by every byte consumed. limit bounds the scan.
int PlayVideo(const uint8_t** cursor, int* position, const uint8_t* limit);
