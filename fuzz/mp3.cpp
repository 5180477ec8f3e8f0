// MP3 images: the whole-image decoder and the incremental reader (with a
// rewind) on the input.
#include "datakit/sound.h"
#include "fuzz_common.h"
#include "platform/audio.h"

// The same bytes are decoded twice over, once in a single call and once through a reader that is
// read, rewound and read again. Neither result is compared; only crashes and bad memory accesses
// count.
static fuzz::Seeds FuzzSeeds() { return {datakit::MakeSilentMp3(1), datakit::MakeSilentMp3(3)}; }
FUZZ_SEEDS_INIT(FuzzSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(data, data + size);
    const uint8_t* p = image.empty() ? nullptr : image.data();
    DecodedSound sound;
    const char* error = nullptr;
    DecodeMp3(p, size, &sound, &error);
    if (Mp3Reader* r = Mp3Open(p, size)) {
        static int16_t out[4096 * 2];
        int rate = 0, channels = 0;
        Mp3Format(r, &rate, &channels);
        for (int pass = 0; pass < 2; pass++) {
            // At most 64 reads of 4096 frames bound each pass; an end or an error stops it sooner.
            for (int i = 0; i < 64; i++)
                if (Mp3Read(r, out, 4096) <= 0) break;
            Mp3Rewind(r);
        }
        Mp3Close(r);
    }
    return 0;
}
