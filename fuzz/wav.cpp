// The lenient RIFF WAVE parser and decoder on the input as an image.
#include "datakit/sound.h"
#include "fuzz_common.h"
#include "platform/audio.h"

static fuzz::Seeds FuzzSeeds()
{
    fuzz::Seeds seeds;
    for (int bits : {8, 16}) {
        for (int channels : {1, 2}) {
            auto pcm = datakit::SinePcm16(40, 22050, channels, 440, 12000);
            seeds.push_back(datakit::MakeWav(channels, 22050, bits, datakit::PcmBytes(pcm, bits)));
        }
    }
    return seeds;
}
FUZZ_SEEDS_INIT(FuzzSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy: the parser must stay inside the image.
    std::vector<uint8_t> image(data, data + size);
    const uint8_t* p = image.empty() ? nullptr : image.data();
    WavInfo info;
    const char* error = nullptr;
    if (ParseWav(p, size, &info, &error)) {
        if (info.data && (info.data < p || info.data + info.dataSize > p + size)) __builtin_trap();
    }
    DecodedSound sound;
    DecodeWav(p, size, &sound, &error);
    return 0;
}
