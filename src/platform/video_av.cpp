// Video clips through libavformat/libavcodec: one video stream decoded a
// frame at a time and copied into 16-bit screen rows, the first audio stream
// resampled into the mixer's video queue.
#include "platform/audio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace {

// Plays a clip by decoding just as far as the caller's current frame. VideoOpen prepares the
// streams and decoders, VideoCopyCurrent decodes up to the current picture and draws it, and
// VideoNextFrame only moves the counter. VideoIsEarly and VideoMsUntilDue pace the caller against
// a clock that the first copy starts. Sound has no call of its own: its packets are decoded as
// they turn up between those of the pictures. VideoWriteTestClip stands apart and encodes a small
// clip with known colours.
constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 480;

// Read when a clip is opened, so it must be set before VideoOpen; without it clips play silently.
SoundDriver* g_videoDriver = nullptr;

// Monotonic, so setting the system's time does not disturb the pacing.
uint64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

// An err of 0 marks a message of our own, with no library text after it.
void ErrText(char* out, size_t size, const char* what, int err)
{
    if (!out || !size) return;
    char buf[128] = {};
    if (err) av_strerror(err, buf, sizeof buf);
    snprintf(out, size, "%s%s%s", what, err ? ": " : "", buf);
}

// Masks of a layout code as (shift, bits) per channel.
struct Packing {
    int rShift, rBits, gShift, gBits, bShift, bBits;
};

// The digits of a code are the bits of red, green and blue, red highest in the word.
Packing PackingOf(int layout)
{
    switch (layout) {
    case 555: return {10, 5, 5, 5, 0, 5};
    case 556: return {11, 5, 6, 5, 0, 6};
    case 655: return {10, 6, 5, 5, 0, 5};
    default: return {11, 5, 5, 6, 0, 5};   // 565
    }
}

}   // namespace

// Owns everything it points to; VideoClose releases it. The counters drive the playback: current
// is the frame wanted, decoded the number taken from the stream so far, and decoding runs while
// decoded is behind.
struct VideoDecoder {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;   // the last decoded picture
    AVFrame* scratch = nullptr;
    AVPacket* packet = nullptr;
    std::vector<uint8_t> rgb;   // the current picture as RGB24
    int width = 0, height = 0;
    int frameCount = 0;
    int current = 1;   // 1-based, as shown next
    int decoded = 0;   // frames decoded so far
    bool haveRgb = false;
    bool eof = false;
    double fps = 15.0;
    uint64_t startMs = 0;
    bool started = false;
    bool sound = false;
    int mixRate = 0;
};

namespace {

// Reads the file through a context of its own, so the position of the playing one is not moved.
// Each packet of the stream counts as one frame. Gives 0 when the file cannot be read.
int CountVideoPackets(const std::string& path, int index)
{
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return 0;
    int n = 0;
    if (avformat_find_stream_info(f, nullptr) >= 0) {
        AVPacket* p = av_packet_alloc();
        while (p && av_read_frame(f, p) >= 0) {
            if (p->stream_index == index) n++;
            av_packet_unref(p);
            if (n > 10000000) break;
        }
        av_packet_free(&p);
    }
    avformat_close_input(&f);
    return n;
}

// Used for pictures and sound alike. The caller owns the context; null means there is no decoder
// or it would not open.
AVCodecContext* OpenDecoder(AVStream* st)
{
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    if (avcodec_parameters_to_context(c, st->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

void QueueAudio(VideoDecoder* v, AVFrame* f)
{
    if (!v->sound) return;
    // The resampler is made at the first frame, whose format, layout and rate describe its input.
    if (!v->swr) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&v->swr, &stereo, AV_SAMPLE_FMT_S16, v->mixRate, &f->ch_layout,
                                (AVSampleFormat)f->format, f->sample_rate, 0, nullptr) < 0 ||
            swr_init(v->swr) < 0) {
            swr_free(&v->swr);
            v->sound = false;
            return;
        }
    }
    // An upper bound that includes samples the resampler still holds back from earlier calls.
    int outMax = swr_get_out_samples(v->swr, f->nb_samples);
    if (outMax <= 0) return;
    // Two values per output frame, left and right interleaved in a single plane.
    std::vector<int16_t> out((size_t)outMax * 2);
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    int got = swr_convert(v->swr, outPlanes, outMax, (const uint8_t**)f->extended_data, f->nb_samples);
    if (got > 0) AudioVideoQueue(out.data(), got);
}

// One packet can yield several frames, so this takes them until the decoder has no more. It uses
// scratch, leaving v->frame to the pictures.
void DrainAudio(VideoDecoder* v)
{
    while (avcodec_receive_frame(v->audio, v->scratch) >= 0) {
        QueueAudio(v, v->scratch);
        av_frame_unref(v->scratch);
    }
}

// The next picture of the stream into v->frame; false when there is none.
bool DecodeNextPicture(VideoDecoder* v)
{
    // Asks the decoder first and reads a packet only when it has nothing ready. The count bounds
    // the turns, so a file without usable pictures cannot hold the caller for ever.
    for (int guard = 0; guard < 100000; guard++) {
        int rc = avcodec_receive_frame(v->video, v->frame);
        if (rc >= 0) {
            v->decoded++;
            return true;
        }
        if (rc == AVERROR_EOF) return false;
        if (rc != AVERROR(EAGAIN)) return false;
        // At the end of the file an empty packet tells the decoder to give out the pictures it
        // still holds; after the last one it reports AVERROR_EOF.
        if (v->eof) {
            avcodec_send_packet(v->video, nullptr);
            continue;
        }
        rc = av_read_frame(v->fmt, v->packet);
        if (rc < 0) {
            v->eof = true;
            continue;
        }
        if (v->packet->stream_index == v->videoIndex) {
            avcodec_send_packet(v->video, v->packet);   // a damaged packet is skipped
        } else if (v->audio && v->packet->stream_index == v->audioIndex) {
            // Sound on the way to the next picture is queued here, which keeps it in step with the
            // decoding.
            if (avcodec_send_packet(v->audio, v->packet) >= 0) DrainAudio(v);
        }
        // Every packet read holds a reference, also those of streams not played.
        av_packet_unref(v->packet);
    }
    return false;
}

// Changes the pixel format only, as both sizes are the same. When it fails, the former picture
// stays in rgb and is shown on.
bool ConvertPicture(VideoDecoder* v)
{
    AVFrame* f = v->frame;
    if (f->width != v->width || f->height != v->height) return false;   // a size change is not followed
    // The context is reused as long as size and format stay the same.
    v->sws = sws_getCachedContext(v->sws, f->width, f->height, (AVPixelFormat)f->format, v->width, v->height,
                                  AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    if (!v->sws) return false;
    // Rows are packed without padding; VideoCopyCurrent counts on width * 3 bytes per row.
    v->rgb.resize((size_t)v->width * v->height * 3);
    uint8_t* dst[1] = {v->rgb.data()};
    int dstStride[1] = {v->width * 3};
    sws_scale(v->sws, f->data, f->linesize, 0, f->height, dst, dstStride);
    v->haveRgb = true;
    return true;
}

}   // namespace

void VideoSetSoundDriver(SoundDriver* driver) { g_videoDriver = driver; }

// Returns null and fills error when there is no playable picture stream. Missing sound is no
// error: the clip then opens silently.
VideoDecoder* VideoOpen(const char* path, char* error, size_t errorSize)
{
    if (!path || !*path) {
        ErrText(error, errorSize, "no video file name", 0);
        return nullptr;
    }
    av_log_set_level(AV_LOG_QUIET);
    std::string real = plat::ResolvePath(path);
    VideoDecoder* v = new VideoDecoder;
    int rc = avformat_open_input(&v->fmt, real.c_str(), nullptr, nullptr);
    if (rc < 0) {
        ErrText(error, errorSize, "cannot open the video", rc);
        // The library has already freed its context after a failed open, so only the decoder
        // object is left.
        delete v;
        return nullptr;
    }
    // From here on a failure goes through VideoClose, which copes with a half-built decoder.
    auto fail = [&](const char* what, int err) {
        ErrText(error, errorSize, what, err);
        VideoClose(v);
        return nullptr;
    };
    rc = avformat_find_stream_info(v->fmt, nullptr);
    if (rc < 0) return fail("cannot read the video", rc);
    v->videoIndex = av_find_best_stream(v->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v->videoIndex < 0) return fail("no picture stream", 0);
    AVStream* vs = v->fmt->streams[v->videoIndex];
    v->width = vs->codecpar->width;
    v->height = vs->codecpar->height;
    // Checked before a decoder is opened, so an oversized clip costs no more than its headers.
    if (v->width <= 0 || v->height <= 0 || v->width > kMaxWidth || v->height > kMaxHeight)
        return fail("video frame larger than the screen", 0);
    v->video = OpenDecoder(vs);
    if (!v->video) return fail("no decoder for the video", 0);
    // The average rate is preferred; 30000/1001 becomes about 29.97. A rate outside 1..240 is
    // replaced by 15.
    AVRational r = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    if (r.num > 0 && r.den > 0) v->fps = av_q2d(r);
    if (v->fps < 1 || v->fps > 240) v->fps = 15.0;
    // The container's own count is taken when it is plausible and fits an int. Otherwise the whole
    // file is read once to count, which takes time on a long clip.
    v->frameCount = vs->nb_frames > 0 && vs->nb_frames < 100000000 ? (int)vs->nb_frames : 0;
    if (v->frameCount == 0) v->frameCount = CountVideoPackets(real, v->videoIndex);
    if (v->frameCount <= 0) return fail("the video has no frames", 0);
    // Naming the picture stream as related prefers sound that belongs to the same programme.
    v->audioIndex = av_find_best_stream(v->fmt, AVMEDIA_TYPE_AUDIO, -1, v->videoIndex, nullptr, 0);
    if (v->audioIndex >= 0 && g_videoDriver && AudioVideoOpen(g_videoDriver)) {
        v->audio = OpenDecoder(v->fmt->streams[v->audioIndex]);
        v->sound = v->audio != nullptr;
        v->mixRate = AudioMixRate(g_videoDriver);
        // The mixer's queue was opened before the decoder, so it is closed again if there is no
        // decoder.
        if (!v->sound) AudioVideoClose();
    }
    v->frame = av_frame_alloc();
    v->scratch = av_frame_alloc();
    v->packet = av_packet_alloc();
    if (!v->frame || !v->scratch || !v->packet) return fail("out of memory", 0);
    return v;
}

// Accepts null, and members still null are passed over by the library's free calls.
void VideoClose(VideoDecoder* v)
{
    if (!v) return;
    if (v->sound) AudioVideoClose();
    sws_freeContext(v->sws);
    swr_free(&v->swr);
    av_frame_free(&v->frame);
    av_frame_free(&v->scratch);
    av_packet_free(&v->packet);
    avcodec_free_context(&v->video);
    avcodec_free_context(&v->audio);
    avformat_close_input(&v->fmt);
    delete v;
}

int VideoFrameCount(VideoDecoder* v) { return v ? v->frameCount : 0; }
int VideoCurrentFrame(VideoDecoder* v) { return v ? v->current : 0; }
int VideoWidth(VideoDecoder* v) { return v ? v->width : 0; }
int VideoHeight(VideoDecoder* v) { return v ? v->height : 0; }

int VideoIsEarly(VideoDecoder* v)
{
    if (!v || !v->started) return 0;
    // Counted from the start and not from the last frame, so rounding does not add up. At 15 fps
    // frame 4 is due 3 * 1000 / 15 = 200 ms after the start. Before the first copy no frame is
    // early.
    uint64_t due = v->startMs + (uint64_t)((v->current - 1) * 1000.0 / v->fps);
    return NowMs() < due ? 1 : 0;
}

int VideoMsUntilDue(VideoDecoder* v)
{
    if (!v || !v->started) return 0;
    uint64_t due = v->startMs + (uint64_t)((v->current - 1) * 1000.0 / v->fps);
    uint64_t now = NowMs();
    if (now >= due) return 0;
    // At most a second at a time, so the caller gets control back regularly at low rates.
    return due - now > 1000 ? 1000 : (int)(due - now);
}

// Draws the current picture at (x, y), with pitch in bytes and height in rows. Returns 0 when
// nothing was drawn. Repeated calls for the same frame decode nothing new.
int VideoCopyCurrent(VideoDecoder* v, uint16_t* dest, int pitch, int height, int x, int y, int layout)
{
    if (!v || !dest || pitch <= 0 || height <= 0) return 0;
    if (!v->started) {
        v->started = true;
        v->startMs = NowMs();
    }
    // Catch up to the current frame; a stream that ends early keeps its last picture.
    while (v->decoded < v->current) {
        if (!DecodeNextPicture(v)) break;
        // Skipped pictures must be decoded, since later ones may build on them, but need no
        // conversion. With decoded at 2 and current at 5, three are decoded and only the fifth is
        // converted.
        if (v->decoded == v->current) ConvertPicture(v);
        av_frame_unref(v->frame);
    }
    if (!v->haveRgb) return 0;
    // A pitch of 1280 bytes is 640 pixels.
    int cols = pitch / 2;
    if (x < 0 || y < 0 || x >= cols || y >= height) return 0;
    int w = v->width, h = v->height;
    if (w > cols - x) w = cols - x;
    if (h > height - y) h = height - y;
    // The picture is cut to the target and to the 640 by 480 screen. At x = 600 in a row of 800
    // pixels, a clip 320 wide is first cut to 200 and then to 40.
    if (w > kMaxWidth - x) w = kMaxWidth - x;
    if (h > kMaxHeight - y) h = kMaxHeight - y;
    if (w <= 0 || h <= 0) return 0;
    Packing pk = PackingOf(layout);
    for (int row = 0; row < h; row++) {
        // Steps by the full picture width, even when fewer pixels are drawn.
        const uint8_t* s = v->rgb.data() + (size_t)row * v->width * 3;
        uint16_t* d = dest + (size_t)(y + row) * cols + x;
        for (int i = 0; i < w; i++, s += 3) {
            // Drops the low bits of each channel and moves the rest into place. In 565, (255, 128,
            // 0) becomes 0xF800 + 0x0400 = 0xFC00.
            d[i] = (uint16_t)(((s[0] >> (8 - pk.rBits)) << pk.rShift) | ((s[1] >> (8 - pk.gBits)) << pk.gShift) |
                              ((s[2] >> (8 - pk.bBits)) << pk.bShift));
        }
    }
    return 1;
}

// Stops at the last frame. Nothing is decoded until the next copy, so several steps in a row skip
// frames.
void VideoNextFrame(VideoDecoder* v)
{
    if (v && v->current < v->frameCount) v->current++;
}

void VideoSetVolume(VideoDecoder* v, int volume32768)
{
    if (v && v->sound) AudioVideoSetVolume(volume32768);
}

// Writes a NUT file with lossless FFV1 pictures and, if asked, PCM sound, so a test can compare
// exact colours. fps must be above 0, as it divides the sample rate. Returns 1 only if the trailer
// was written too.
int VideoWriteTestClip(const char* path, int width, int height, int frames, int fps, int withTone)
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "nut", path) < 0 || !out) return 0;
    bool ok = false;
    AVCodecContext* venc = nullptr;
    AVCodecContext* aenc = nullptr;
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    // Writes out what an encoder has ready. Times are converted because the container may choose
    // another time base than the encoder's.
    auto drain = [&](AVCodecContext* enc, AVStream* st) {
        while (avcodec_receive_packet(enc, p) >= 0) {
            av_packet_rescale_ts(p, enc->time_base, st->time_base);
            p->stream_index = st->index;
            av_interleaved_write_frame(out, p);
        }
    };
    // A loop that runs once, so that break leads from any failure to the clean-up below.
    do {
        const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_FFV1);
        if (!vc || !f || !p) break;
        venc = avcodec_alloc_context3(vc);
        venc->width = width;
        venc->height = height;
        venc->pix_fmt = AV_PIX_FMT_BGR0;
        venc->time_base = AVRational{1, fps};
        venc->framerate = AVRational{fps, 1};
        if (out->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(venc, vc, nullptr) < 0) break;
        vs = avformat_new_stream(out, nullptr);
        if (!vs) break;
        avcodec_parameters_from_context(vs->codecpar, venc);
        vs->time_base = venc->time_base;
        if (withTone) {
            const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
            if (!ac) break;
            aenc = avcodec_alloc_context3(ac);
            aenc->sample_rate = 22050;
            aenc->sample_fmt = AV_SAMPLE_FMT_S16;
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            av_channel_layout_copy(&aenc->ch_layout, &stereo);
            aenc->time_base = AVRational{1, 22050};
            if (avcodec_open2(aenc, ac, nullptr) < 0) break;
            as = avformat_new_stream(out, nullptr);
            if (!as) break;
            avcodec_parameters_from_context(as->codecpar, aenc);
            as->time_base = aenc->time_base;
        }
        if (!(out->oformat->flags & AVFMT_NOFILE) && avio_open(&out->pb, path, AVIO_FLAG_WRITE) < 0) break;
        if (avformat_write_header(out, nullptr) < 0) break;
        bool failed = false;
        for (int k = 0; k < frames && !failed; k++) {
            // Pictures and sound share this frame; clearing it drops the old buffer and settings,
            // so all fields are set anew.
            av_frame_unref(f);
            f->format = AV_PIX_FMT_BGR0;
            f->width = width;
            f->height = height;
            if (av_frame_get_buffer(f, 0) < 0) {
                failed = true;
                break;
            }
            for (int yy = 0; yy < height; yy++) {
                uint8_t* row = f->data[0] + (size_t)yy * f->linesize[0];
                for (int xx = 0; xx < width; xx++) {
                    row[4 * xx + 0] = 100;                      // blue
                    // The colour tells the frame: number 3 has red 24 and green 231. At 32 the
                    // bytes wrap and the colours repeat from frame 0.
                    row[4 * xx + 1] = (uint8_t)(255 - 8 * k);   // green
                    row[4 * xx + 2] = (uint8_t)(8 * k);         // red
                    row[4 * xx + 3] = 0;
                }
            }
            f->pts = k;
            if (avcodec_send_frame(venc, f) < 0) failed = true;
            drain(venc, vs);
            if (aenc) {
                // Samples per picture, rounded down: 1470 at 15 fps.
                int n = 22050 / fps;
                av_frame_unref(f);
                f->format = AV_SAMPLE_FMT_S16;
                f->sample_rate = 22050;
                f->nb_samples = n;
                av_channel_layout_copy(&f->ch_layout, &aenc->ch_layout);
                if (av_frame_get_buffer(f, 0) < 0) {
                    failed = true;
                    break;
                }
                int16_t* s = reinterpret_cast<int16_t*>(f->data[0]);
                // A square wave of 50 samples per period, 441 Hz. Counting from the start of the
                // clip lets it run on across frames without a jump.
                for (int i = 0; i < n; i++) s[2 * i] = s[2 * i + 1] = (int16_t)(((k * n + i) % 50) < 25 ? 8000 : -8000);
                // Sound time is counted in samples, as the encoder's time base is 1/22050.
                f->pts = (int64_t)k * n;
                if (avcodec_send_frame(aenc, f) < 0) failed = true;
                drain(aenc, as);
            }
        }
        if (failed) break;
        // A null frame makes the encoder release what it still holds; this must come before the
        // trailer.
        avcodec_send_frame(venc, nullptr);
        drain(venc, vs);
        if (aenc) {
            avcodec_send_frame(aenc, nullptr);
            drain(aenc, as);
        }
        ok = av_write_trailer(out) >= 0;
    } while (false);
    if (out && !(out->oformat->flags & AVFMT_NOFILE)) avio_closep(&out->pb);
    avformat_free_context(out);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    av_frame_free(&f);
    av_packet_free(&p);
    return ok ? 1 : 0;
}
