// Shared set-up of the audio tests: a temporary install folder and the
// manual sound back end (nothing plays; the tests pull mixed frames).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "datakit/bytes.h"
#include "datakit/sound.h"
#include "platform/audio.h"

inline std::string MakeTempDir()
{
    char tmpl[] = "/tmp/audio-test-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? std::string(d) + "/" : std::string("/tmp/");
}

// Mixes n frames and returns them (stereo interleaved).
inline std::vector<int16_t> MixFrames(int n)
{
    std::vector<int16_t> out((size_t)n * 2);
    AudioMix(out.data(), n);
    return out;
}

class AudioWorld : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        dir = MakeTempDir();
        AudioSelectBackend(AUDIO_BACKEND_MANUAL);
        AudioSetOpenHook(nullptr);
        HighestEffectNumber = 0;
        MusicManager::Reset();
    }

    // Starts the sound system as the shell does, with the bank written first.
    void StartSound(const std::vector<datakit::SoundBankEntry>& bank)
    {
        ASSERT_TRUE(datakit::WriteSoundBank(dir + "all.snd", bank));
        SoundSystem::Startup(dir.c_str());
        EffectPlayer::Init(dir.c_str());
        StreamPlayer::Init(EffectPlayer::DriverHandle());
    }

    void TearDown() override
    {
        StopAllEffects();
        StreamPlayer::Shutdown();
        EffectPlayer::Shutdown();
        SoundSystem::Shutdown();
        AudioSetOpenHook(nullptr);
        AudioSelectBackend(AUDIO_BACKEND_MANUAL);
        HighestEffectNumber = 0;
        std::string cmd = "rm -rf '" + dir + "'";
        if (dir.rfind("/tmp/audio-test-", 0) == 0) (void)std::system(cmd.c_str());
    }

    // One frame of the sound service, as the shell's SoundTick runs it.
    static void Tick()
    {
        MusicManager::Update();
        StreamPlayer::Update();
        EffectPlayer::Update();
    }
};

// A short 16-bit mono WAV of a constant value.
inline std::vector<uint8_t> ConstantWav(int frames, int16_t value, int rate = 44100)
{
    std::vector<int16_t> pcm((size_t)frames, value);
    return datakit::MakeWav(1, rate, 16, datakit::PcmBytes(pcm, 16));
}
