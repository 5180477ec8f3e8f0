// Lenient RIFF WAVE reader. The effect bank's rebuilt headers state a RIFF
// size and a data size a few bytes short of the image, so sizes are taken as
// upper bounds and cut to what the image holds; nothing is read past its end.
#include "platform/audio.h"

#include <cstring>

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

}   // namespace

int ParseWav(const uint8_t* image, size_t size, WavInfo* out, const char** error)
{
    const char* dummy;
    if (!error) error = &dummy;
    *out = WavInfo{};
    if (!image || size < 12 || memcmp(image, "RIFF", 4) != 0 || memcmp(image + 8, "WAVE", 4) != 0) {
        *error = "not a RIFF WAVE image";
        return 0;
    }
    // The RIFF size is not trusted either way: chunks are walked to the image's end.
    bool haveFmt = false;
    size_t pos = 12;
    while (pos + 8 <= size) {
        const uint8_t* chunk = image + pos;
        uint32_t chunkSize = Le32(chunk + 4);
        size_t bodyAt = pos + 8;
        size_t avail = size - bodyAt;
        size_t body = chunkSize < avail ? chunkSize : avail;
        if (memcmp(chunk, "fmt ", 4) == 0) {
            if (body < 16) {
                *error = "fmt chunk too short";
                return 0;
            }
            const uint8_t* f = image + bodyAt;
            out->formatTag = Le16(f);
            out->channels = Le16(f + 2);
            out->rate = (int)Le32(f + 4);
            out->blockAlign = Le16(f + 12);
            out->bits = Le16(f + 14);
            haveFmt = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            if (!haveFmt) {
                *error = "data chunk before fmt chunk";
                return 0;
            }
            out->data = image + bodyAt;
            out->dataSize = body;
            break;
        }
        if (bodyAt + body >= size) break;
        pos = bodyAt + body + (body & 1);   // chunks are word aligned
    }
    if (!haveFmt) {
        *error = "no fmt chunk";
        return 0;
    }
    if (!out->data) {
        *error = "no data chunk";
        return 0;
    }
    if (out->formatTag != 1) {
        *error = "not PCM";
        return 0;
    }
    if (out->channels < 1 || out->channels > 8 || (out->bits != 8 && out->bits != 16) || out->rate < 1000 ||
        out->rate > 192000) {
        *error = "unsupported PCM format";
        return 0;
    }
    int frameBytes = out->channels * out->bits / 8;
    if (out->blockAlign != frameBytes) out->blockAlign = frameBytes;
    out->dataSize -= out->dataSize % (size_t)frameBytes;
    return 1;
}

int DecodeWav(const uint8_t* image, size_t size, DecodedSound* out, const char** error)
{
    WavInfo info;
    if (!ParseWav(image, size, &info, error)) return 0;
    int outCh = info.channels >= 2 ? 2 : 1;
    size_t frames = info.dataSize / (size_t)info.blockAlign;
    out->channels = outCh;
    out->rate = info.rate;
    out->pcm.resize(frames * (size_t)outCh);
    int16_t* d = out->pcm.data();
    const uint8_t* s = info.data;
    for (size_t i = 0; i < frames; i++, s += info.blockAlign) {
        for (int c = 0; c < outCh; c++) {
            if (info.bits == 8) *d++ = (int16_t)((s[c] - 128) << 8);
            else *d++ = (int16_t)Le16(s + 2 * c);
        }
    }
    return 1;
}
