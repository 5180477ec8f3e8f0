// Headless frame capture: ROVGAME_CAPTURE=DIR:N1,N2,... writes the frame
// surface as DIR/frame-N.png after each listed frame N, so that any frame of
// an unattended run can be looked at. A malformed setting is reported once on
// stderr and captures nothing.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <png.h>
#include <sys/stat.h>
#include "platform/display.h"

namespace {

// Address of the caller's surface pointer, not of a surface: it is followed again at each capture,
// so the variable it points to must outlive the captures.
Surface* const* Source = nullptr;
// Set by the first load even when the setting is missing or malformed, so a bad value is not
// reported again every frame.
bool Loaded = false;
std::string Dir;
std::vector<unsigned long> Frames;   // sorted, unique

// Channels keep five significant bits: the low bit of a six-bit field is
// always 0 in the game's pixels, so white must come out 255, not 251.
uint8_t Expand8(uint32_t p, uint32_t mask)
{
    // __builtin_ctz is undefined for 0, and a zero max would divide by zero below.
    if (!mask) return 0;
    // Anding with the shifted mask drops its lowest bit: 0x07E0 & 0x0FC0 gives 0x07C0, five bits
    // starting at bit 6.
    if (__builtin_popcount(mask) == 6) mask &= mask << 1;
    int shift = __builtin_ctz(mask);
    int bits = __builtin_popcount(mask);
    uint32_t v = (p & mask) >> shift;
    uint32_t max = (1u << bits) - 1;
    // Adding max / 2 rounds to nearest: with five bits, 16 gives (4080 + 15) / 31 = 132, and 31
    // gives 255.
    return (uint8_t)((v * 255 + max / 2) / max);
}

// Returns false with a reason in why; dir and frames may then be partly filled, and Load clears
// them. "out:5,2,5" yields "out" and {2, 5}.
bool ParseSetting(const char* value, std::string* dir, std::vector<unsigned long>* frames, std::string* why)
{
    // Splitting at the last colon lets the directory itself contain colons.
    const char* colon = strrchr(value, ':');
    if (!colon || colon == value) {
        *why = "expected DIR:N1,N2,...";
        return false;
    }
    dir->assign(value, (size_t)(colon - value));
    frames->clear();
    const char* p = colon + 1;
    if (!*p) {
        *why = "no frame numbers after ':'";
        return false;
    }
    while (*p) {
        // strtoul would also accept leading spaces and a sign, so a digit is required first; this
        // also rejects an empty entry such as "3,,4".
        if (*p < '0' || *p > '9') {
            *why = std::string("bad frame number at \"") + p + "\"";
            return false;
        }
        // strtoul leaves errno alone on success, so a stale value would look like an overflow.
        errno = 0;
        char* end = nullptr;
        unsigned long n = strtoul(p, &end, 10);
        if (errno) {
            *why = "frame number out of range";
            return false;
        }
        frames->push_back(n);
        p = end;
        if (*p == ',') {
            ++p;
            if (!*p) {
                *why = "trailing ','";
                return false;
            }
        } else if (*p) {
            *why = std::string("bad frame number at \"") + p + "\"";
            return false;
        }
    }
    // CaptureAfterFrame's binary search needs this order, and std::unique removes only adjacent
    // duplicates.
    std::sort(frames->begin(), frames->end());
    frames->erase(std::unique(frames->begin(), frames->end()), frames->end());
    return true;
}

void Load()
{
    Loaded = true;
    Dir.clear();
    Frames.clear();
    const char* v = getenv("ROVGAME_CAPTURE");
    if (!v || !*v) return;
    std::string why;
    if (!ParseSetting(v, &Dir, &Frames, &why)) {
        fprintf(stderr, "ROVGAME_CAPTURE=%s: %s; no frames are captured\n", v, why.c_str());
        Dir.clear();
        Frames.clear();
        return;
    }
    // An existing directory is fine. Any other failure is only reported: the frame list stays, and
    // each listed frame still tries its write.
    if (mkdir(Dir.c_str(), 0777) != 0 && errno != EEXIST)
        fprintf(stderr, "ROVGAME_CAPTURE: cannot create %s: %s\n", Dir.c_str(), strerror(errno));
}

}   // namespace

void SetCaptureSource(Surface* const* source) { Source = source; }

void ReloadCaptureSettings() { Load(); }

int WriteSurfacePng(const Surface* surface, const char* path)
{
    if (!surface || !path) return 0;
    FILE* f = fopen(path, "wb");
    if (!f) return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return 0;
    }
    const int w = surface->Width(), h = surface->Height();
    // Constructed before setjmp so that a longjmp out of libpng does not skip its constructor or
    // destructor.
    std::vector<uint8_t> row((size_t)w * 3);
    // libpng reports errors by jumping back here, where the half-written file is closed and
    // removed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        remove(path);
        return 0;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const SurfaceFormat& fmt = surface->Format();
    for (int y = 0; y < h; ++y) {
        // Pitch is exactly two bytes per pixel, so rows lie w pixels apart with no padding.
        const uint16_t* src = surface->Pixels() + (size_t)y * w;
        for (int x = 0; x < w; ++x) {
            row[(size_t)x * 3 + 0] = Expand8(src[x], fmt.redMask);
            row[(size_t)x * 3 + 1] = Expand8(src[x], fmt.greenMask);
            row[(size_t)x * 3 + 2] = Expand8(src[x], fmt.blueMask);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only at fclose, so its result decides success.
    return fclose(f) == 0 ? 1 : 0;
}

void CaptureAfterFrame(unsigned long frameNumber)
{
    // Loads lazily on the first frame, unless ReloadCaptureSettings has already run.
    if (!Loaded) Load();
    if (Frames.empty() || !std::binary_search(Frames.begin(), Frames.end(), frameNumber)) return;
    const Surface* s = Source ? *Source : nullptr;
    if (!s) {
        fprintf(stderr, "ROVGAME_CAPTURE: frame %lu: no frame surface yet\n", frameNumber);
        return;
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/frame-%lu.png", Dir.c_str(), frameNumber);
    if (!WriteSurfacePng(s, path)) fprintf(stderr, "ROVGAME_CAPTURE: cannot write %s\n", path);
}
