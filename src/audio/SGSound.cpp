// The sound front ends: the library's start and stop, the map side's effect
// calls on levels 0..11, positional effects and the GE side's wrappers.
#include "audio/audio.h"

#include <cmath>
#include <cstdlib>

#include "map/map.h"
#include "platform/audio.h"
#include "shell/main.h"
#include "shell/memory.h"

int EffectVolume = 6;
int MusicVolume = 6;

namespace {

bool g_exitHook = false;

void ShutdownAtExit() { AudioShutdown(); }

// A level 0..11 as a player volume (the player clamps 128 to 127).
int LevelVolume(int level) { return level * 128 / 11; }

}   // namespace

namespace SoundSystem {

void Startup(const char* folder)
{
    AudioSetRedistDirectory(folder);
    if (!g_exitHook) {
        atexit(ShutdownAtExit);
        g_exitHook = true;
    }
    AudioStartup();
}

void Shutdown()
{
    AudioShutdown();
    // The music slots' names would otherwise outlive the memory report.
    MusicManager::Reset();
}

}   // namespace SoundSystem

void PlayEffect(int n, int level) { EffectPlayer::Play(n, LevelVolume(level), 0, 1); }
void StopEffect(int n) { EffectPlayer::Stop(n); }
void StopAllEffects() { EffectPlayer::StopAll(); }
void SoundStopHook() {}

void PlayPositionalEffect(int n, int x, int y)
{
    // No hero on the map: there is no listener to place the sound for.
    if (HeroSlot < 0 || HeroSlot >= kRoleSlotCount) return;
    const RoleSlot& hero = RoleSlots[HeroSlot];
    PlayPositionalEffectAt(n, x, y, hero.x, hero.y);
}

void PlayPositionalEffectAt(int n, int x, int y, int heroX, int heroY)
{
    double dx = (double)heroX - x, dy = (double)heroY - y;
    int d = (int)std::sqrt(dx * dx + dy * dy);
    if (d >= 512) return;
    EffectPlayer::Play(n, 0, 0, 1);
    EffectPlayer::SetVolume(n, (128 - d * 128 / 512) * EffectVolume / 11);
    EffectPlayer::SetPan(n, ((x - heroX) * 64) / 512);
}

void SGPlaySound(int n)
{
    EffectPlayer::Stop(n);
    EffectPlayer::Play(n, LevelVolume(EffectVolume), 0, 1);
}

void SGPlaySoundRecord(SoundRecord* record)
{
    if (!record) return;
    if (record->volume == 0) record->volume = EffectVolume;
    if (record->disabled) return;
    EffectPlayer::Stop(record->effect);
    EffectPlayer::Play(record->effect, LevelVolume(record->volume), 0, 1);
}

int SGIsSoundRecordDone(const SoundRecord* record) { return record ? EffectPlayer::IsDone(record->effect) : 1; }
int SGIsSoundDone(int n) { return EffectPlayer::IsDone(n); }
int SGAllSoundsDone() { return HighestEffectNumber == 0 ? 1 : EffectPlayer::IsDone(0); }
void SGFreeSound(SoundRecord* record) { MEM_FREE(record); }
void SGSoundTick() { SoundTick(); }
