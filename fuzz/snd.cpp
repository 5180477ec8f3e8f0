// The effect bank "all.snd": the input is one record (its first byte picks the
// kind and, with bit 7, a damaged length from the next four bytes), stored as
// effect 1 and 2 of a bank in a scratch folder; loaded, played and mixed.
#include "audio/audio.h"
#include "datakit/sound.h"
#include "fuzz_common.h"
#include "platform/audio.h"

// The input is split into a kind, an optional length and the sound bytes, and written to a bank as
// two effects. Each is loaded directly, then both are played together while mixing and updating
// alternate. The audio system starts once per process, but the effect player is set up and shut
// down in each run, because the bank changes with the input.
static fuzz::Seeds FuzzSeeds()
{
    fuzz::Seeds seeds;
    auto pcm = datakit::SinePcm16(64, 22050, 1, 440, 9000);
    std::vector<uint8_t> kind0 = datakit::MakeKind0Record(1, 22050, 16, datakit::PcmBytes(pcm, 16));
    std::vector<uint8_t> wav =
        datakit::MakeWav(2, 11025, 8, datakit::PcmBytes(datakit::SinePcm16(50, 11025, 2, 300, 5000), 8));
    std::vector<uint8_t> mp3 = datakit::MakeSilentMp3(2);
    for (auto& [kind, bytes] : std::vector<std::pair<uint8_t, std::vector<uint8_t>>>{{0, kind0}, {1, wav}, {1, mp3}}) {
        std::vector<uint8_t> s{kind};
        s.insert(s.end(), bytes.begin(), bytes.end());
        seeds.push_back(s);
    }
    return seeds;
}
FUZZ_SEEDS_INIT(FuzzSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string& dir = fuzz::ScratchDir();
    datakit::SoundBankEntry e;
    e.effect = 1;
    // Two bits allow kinds 0 to 3, though the seeds use only 0 and 1.
    e.kind = data[0] & 3;
    size_t at = 1;
    // The bytes 0x81, 0x10, 0, 0, 0 give kind 1 and length 16, with the sound starting at byte 5.
    // Below five bytes the flag is ignored and the sound starts at byte 1.
    if ((data[0] & 0x80) && size >= 5) {
        e.forceLength = data[1] | data[2] << 8 | data[3] << 16 | (uint32_t)data[4] << 24;
        at = 5;
    }
    e.bytes.assign(data + at, data + size);
    datakit::SoundBankEntry second = e;
    second.effect = 2;
    // The second effect holds the same bytes without the damaged length.
    second.forceLength = 0;
    if (!datakit::WriteSoundBank(dir + "all.snd", {e, second})) return 0;

    static bool started = [] {
        AudioSelectBackend(AUDIO_BACKEND_MANUAL);
        SoundSystem::Startup(fuzz::ScratchDir().c_str());
        return true;
    }();
    (void)started;
    EffectPlayer::Init(dir.c_str());
    uint32_t bytes = 0;
    for (int n = 1; n <= 2; n++) {
        uint8_t* image = EffectPlayer::LoadEffect(n, &bytes);
        // The loaded image belongs to the caller.
        if (image) MEM_FREE(image);
    }
    EffectPlayer::Play(1, 100, 10, 1);
    EffectPlayer::Play(2, 60, -20, 2);
    EffectPlayer::Play(1, 127, 0, 0);
    static int16_t mixed[2048 * 2];
    for (int i = 0; i < 4; i++) {
        AudioMix(mixed, 2048);
        EffectPlayer::Update();
    }
    EffectPlayer::StopAll();
    EffectPlayer::Shutdown();
    return 0;
}
