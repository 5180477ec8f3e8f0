// Mixer cost: the time column is the CPU spent per second of sound
// (44,100 frames, pulled in device-sized blocks of 1,024) with 16 looping samples and 2 looping streams, against a
// peer that only sums 18 ready int16 sources with gains and clamps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/sound.h"
#include "platform/audio.h"

namespace {

// Times AudioMix producing one second of 16-bit stereo at 44,100 Hz, and a bare summing loop to
// compare it with. MixerScene opens the driver and starts the samples and streams in its
// constructor; its destructor gives them back before closing the driver and shutting audio down.
// MixOneSecond builds its scene before the timed loop, so neither file writing nor setup is
// measured.
struct MixerScene {
    SoundDriver* drv = nullptr;
    std::vector<std::vector<uint8_t>> images;
    std::vector<SoundSample*> samples;
    SoundStream* streams[2] = {};
    std::string dir;

    explicit MixerScene(bool mp3Stream)
    {
        char tmpl[] = "/tmp/bench-mixer-XXXXXX";
        // mkdtemp fills in the X characters of tmpl itself, so tmpl holds the real folder name
        // afterwards. If it fails, the files go straight into /tmp/.
        dir = mkdtemp(tmpl) ? std::string(tmpl) + "/" : "/tmp/";
        // The backend is chosen before startup; MixOneSecond then pulls the sound itself through
        // AudioMix.
        AudioSelectBackend(AUDIO_BACKEND_MANUAL);
        AudioStartup();
        AudioOpenDriver(&drv, 44100, 16, 2);
        for (int i = 0; i < 16; i++) {
            // Mixes three rates with mono and stereo so that the samples differ in format: i = 5
            // gives 11025 Hz stereo at 420 Hz. Each lasts half a second, rate / 2 frames.
            int rate = (i % 3 == 0) ? 44100 : (i % 3 == 1 ? 22050 : 11025);
            int ch = i % 2 ? 2 : 1;
            images.push_back(datakit::MakeWav(
                ch, rate, 16, datakit::PcmBytes(datakit::SinePcm16(rate / 2, rate, ch, 220.0 + 40 * i, 3000), 16)));
        }
        for (int i = 0; i < 16; i++) {
            SoundSample* s = AudioAllocateSample(drv);
            AudioInitSample(s);
            // The sample is handed a raw pointer into images. That vector no longer grows at this
            // point, and as a member it is destroyed only after the destructor body has released
            // the samples.
            AudioSetSampleFile(s, images[i].data(), images[i].size());
            AudioSetSampleVolume(s, 100);
            AudioSetSamplePan(s, i * 8);
            // With a count of 0 the sample loops without end, so half a second of data keeps
            // sounding through the whole run.
            AudioSetSampleLoopCount(s, 0);
            AudioStartSample(s);
            samples.push_back(s);
        }
        std::string a = dir + "a.wav", b = dir + (mp3Stream ? "b.mp3" : "b.wav");
        datakit::WriteFile(
            a, datakit::MakeWav(2, 44100, 16, datakit::PcmBytes(datakit::SinePcm16(88200, 44100, 2, 330.0, 8000), 16)));
        // Only the second stream depends on the flag. Its WAV form is mono at half the output
        // rate, while the first stream already matches the output format.
        if (mp3Stream) datakit::WriteFile(b, datakit::MakeSilentMp3(200));
        else
            datakit::WriteFile(
                b, datakit::MakeWav(1, 22050, 16,
                                    datakit::PcmBytes(datakit::SinePcm16(44100, 22050, 1, 110.0, 8000), 16)));
        streams[0] = AudioOpenStream(drv, a.c_str(), 0);
        streams[1] = AudioOpenStream(drv, b.c_str(), 0);
        for (SoundStream* s : streams) {
            AudioSetStreamLoopCount(s, 0);
            AudioStartStream(s);
        }
    }
    ~MixerScene()
    {
        for (SoundStream* s : streams) AudioCloseStream(s);
        for (SoundSample* s : samples) AudioReleaseSample(s);
        AudioCloseDriver(drv);
        AudioShutdown();
        std::string cmd = "rm -rf '" + dir + "'";
        // The prefix test limits the recursive delete to a folder made by mkdtemp. After the
        // fallback dir is plain /tmp/, which does not match, and nothing is removed.
        if (dir.rfind("/tmp/bench-mixer-", 0) == 0) (void)std::system(cmd.c_str());
    }
};

void MixOneSecond(benchmark::State& state, bool mp3Stream)
{
    MixerScene scene(mp3Stream);
    std::vector<int16_t> out(1024 * 2);
    for (auto _ : state) {
        // 44,100 is not a multiple of 1,024: 43 full blocks make 44,032 frames, and a last call
        // asks for the remaining 68. The buffer holds two values per frame.
        for (int done = 0; done < 44100; done += 1024) AudioMix(out.data(), 44100 - done < 1024 ? 44100 - done : 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 44100);
    // Seconds of sound mixed per second of CPU: the margin over real time.
    state.counters["x_realtime"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    // Its inverse: CPU time per second of sound (4ms: the mixing takes 0.4 % of the sound's length).
    state.counters["cpu_per_sound_s"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MixerWavStreams(benchmark::State& state) { MixOneSecond(state, false); }
void BM_MixerMp3Stream(benchmark::State& state) { MixOneSecond(state, true); }

// The peer: 18 sources already at the output rate, stereo, summed with gains.
void BM_PeerSum18(benchmark::State& state)
{
    std::vector<std::vector<int16_t>> src;
    for (int i = 0; i < 18; i++) src.push_back(datakit::SinePcm16(44100, 44100, 2, 220.0 + 40 * i, 3000));
    std::vector<int32_t> acc(1024 * 2);
    std::vector<int16_t> out(1024 * 2);
    for (auto _ : state) {
        for (int done = 0; done + 1024 <= 44100; done += 1024) {
            // The sources add into acc, so it must start from zero for each block.
            std::fill(acc.begin(), acc.end(), 0);
            for (int s = 0; s < 18; s++) {
                // Samples are interleaved left and right, hence two values per frame in the
                // offset.
                const int16_t* p = src[s].data() + 2 * done;
                int32_t g = 20000 + s;
                // The gain is a fraction of 32,768: a sample of 3000 at gain 20000 gives 1831. The
                // largest product stays within 32 bits.
                for (int i = 0; i < 2048; i++) acc[i] += (p[i] * g) >> 15;
            }
            // Eighteen values of about 1831 add up to some 32,960, just over the int16 limit, so
            // the sum is clamped before it is narrowed.
            for (int i = 0; i < 2048; i++) out[i] = (int16_t)std::clamp(acc[i], -32768, 32767);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 44100);
}

}   // namespace

BENCHMARK(BM_MixerWavStreams)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerMp3Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerSum18)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
