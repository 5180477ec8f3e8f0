// MP3 through libmpg123 in feed mode, from memory images: effects decode whole,
// streams decode a piece at a time inside the mixer.
#include "platform/audio.h"

#include <mutex>
#include <mpg123.h>

// Turns an MP3 image into 16-bit samples on demand. Mp3Read asks the decoder for samples and,
// whenever it wants more input, feeds the next piece of the image, with fed marking how far it
// got. Mp3Format answers only after a read has met the first format report. DecodeMp3 runs the
// same open, read and close cycle to the end. The image is borrowed, so it must outlive the
// reader, and once failed is set reads return -1 until Mp3Rewind succeeds.
struct Mp3Reader {
    mpg123_handle* h = nullptr;
    const uint8_t* image = nullptr;
    size_t size = 0;
    size_t fed = 0;
    int rate = 0;
    int channels = 0;
    bool known = false;
    bool failed = false;
};

namespace {

std::once_flag g_mpgInit;

mpg123_handle* NewHandle()
{
    // Several threads may open readers at once; the library is still initialised a single time.
    std::call_once(g_mpgInit, [] { mpg123_init(); });
    int err = 0;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h) return nullptr;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears the accepted formats and then allows signed 16-bit alone, because Mp3Read hands its
    // int16_t buffer straight to the decoder.
    mpg123_format_none(h);
    static const long rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (long r : rates) mpg123_format(h, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h) != MPG123_OK) {
        mpg123_delete(h);
        return nullptr;
    }
    return h;
}

}   // namespace

Mp3Reader* Mp3Open(const uint8_t* image, size_t size)
{
    if (!image || size == 0) return nullptr;
    mpg123_handle* h = NewHandle();
    if (!h) return nullptr;
    Mp3Reader* r = new Mp3Reader;
    r->h = h;
    r->image = image;
    r->size = size;
    return r;
}

void Mp3Close(Mp3Reader* r)
{
    if (!r) return;
    if (r->h) {
        mpg123_close(r->h);
        mpg123_delete(r->h);
    }
    delete r;
}

// Starts over with a fresh handle, as fed and the decoder's inner state must go back together. The
// known format is kept, so Mp3Format still answers.
void Mp3Rewind(Mp3Reader* r)
{
    if (!r) return;
    if (r->h) {
        mpg123_close(r->h);
        mpg123_delete(r->h);
    }
    r->h = NewHandle();
    r->fed = 0;
    r->failed = r->h == nullptr;
}

int Mp3Format(Mp3Reader* r, int* rate, int* channels)
{
    if (!r || !r->known) return 0;
    *rate = r->rate;
    *channels = r->channels;
    return 1;
}

// Returns the frames written (one sample per channel each), 0 at the end or when none are asked
// for, -1 on failure.
int Mp3Read(Mp3Reader* r, int16_t* out, int maxFrames)
{
    if (!r || r->failed || !r->h || maxFrames <= 0) return r && !r->failed ? 0 : -1;
    for (int guard = 0; guard < 4096; guard++) {
        int ch = r->known ? r->channels : 2;
        size_t want = (size_t)maxFrames * (size_t)ch * sizeof(int16_t);
        size_t done = 0;
        int rc = mpg123_read(r->h, reinterpret_cast<unsigned char*>(out), want, &done);
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, enc = 0;
            mpg123_getformat(r->h, &rate, &channels, &enc);
            if (r->known && (rate != r->rate || channels != r->channels)) {
                r->failed = true;   // a change of format mid-file is not followed
                return -1;
            }
            r->rate = (int)rate;
            r->channels = channels;
            r->known = true;
            // The format report usually comes without samples; the next turn sizes its request by
            // the real channel count.
            if (done == 0) continue;
        }
        if (done > 0) return (int)(done / ((size_t)(r->known ? r->channels : 2) * sizeof(int16_t)));
        if (rc == MPG123_NEED_MORE) {
            if (r->fed >= r->size) return 0;
            // A 40000-byte image goes in as 16384, 16384 and 7232 bytes.
            size_t piece = r->size - r->fed;
            if (piece > 16384) piece = 16384;
            if (mpg123_feed(r->h, r->image + r->fed, piece) != MPG123_OK) {
                r->failed = true;
                return -1;
            }
            r->fed += piece;
            continue;
        }
        if (rc == MPG123_DONE) return 0;
        if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) continue;
        r->failed = true;
        return -1;
    }
    return 0;
}

int DecodeMp3(const uint8_t* image, size_t size, DecodedSound* out, const char** error)
{
    const char* dummy;
    if (!error) error = &dummy;
    Mp3Reader* r = Mp3Open(image, size);
    if (!r) {
        *error = "mp3 decoder unavailable";
        return 0;
    }
    out->pcm.clear();
    int16_t buf[4096];
    for (;;) {
        int n = Mp3Read(r, buf, 2048);
        if (n < 0) {
            Mp3Close(r);
            *error = "mp3 decode error";
            return 0;
        }
        if (n == 0) break;
        out->pcm.insert(out->pcm.end(), buf, buf + (size_t)n * (size_t)r->channels);
        // The limit counts samples over all channels: 67108864, about 12 minutes of 44100 Hz
        // stereo.
        if (out->pcm.size() > (size_t)64 * 1024 * 1024) {   // bound a hostile image
            Mp3Close(r);
            *error = "mp3 too long";
            return 0;
        }
    }
    if (!r->known || out->pcm.empty()) {
        Mp3Close(r);
        *error = "no mp3 frames";
        return 0;
    }
    out->channels = r->channels;
    out->rate = r->rate;
    Mp3Close(r);
    return 1;
}
