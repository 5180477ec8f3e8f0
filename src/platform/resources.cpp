// The program's resources, made once in code: nothing is loaded from files.
#include "platform/resources.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Computes two sounds and three pictures from formulas and keeps them for the life of the process.
// The first lookup that needs the store builds all five at once; later lookups only hand out
// pointers into its vectors. Callers borrow those pointers and must not free them, and the vectors
// must not be changed after they are built. Sounds pass through Clamp16 and MakeWave, pictures
// through Argb.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Lowest byte first: 22050 (0x5622) in 4 bytes becomes 22 56 00 00.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}

// Puts a 44-byte header before the samples. The click's 992 samples give 1984 data bytes and an
// image of 2028.
std::vector<uint8_t> MakeWave(const std::vector<int16_t>& pcm)
{
    std::vector<uint8_t> w;
    uint32_t dataBytes = (uint32_t)pcm.size() * 2;
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte chunk header: the other 36 header bytes plus the
    // data.
    PutLe(w, 36 + dataBytes, 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(w, 16, 4);
    PutLe(w, 1, 2);   // PCM
    PutLe(w, 1, 2);   // mono
    PutLe(w, kRate, 4);
    // Bytes per second, then bytes per frame, then bits per sample; all three follow from 16-bit
    // mono and must change with it.
    PutLe(w, kRate * 2, 4);
    PutLe(w, 2, 2);
    PutLe(w, 16, 2);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    PutLe(w, dataBytes, 4);
    for (int16_t s : pcm) PutLe(w, (uint16_t)s, 2);
    return w;
}

// Saturates, since a plain cast of a value out of range would not give a loud sample but an
// unusable one.
int16_t Clamp16(double v)
{
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return (int16_t)std::lround(v);
}

// A short wooden tick: a high partial and a lower body, both dying fast.
std::vector<uint8_t> MakeClick()
{
    std::vector<int16_t> pcm((size_t)(kRate * 0.045));
    for (size_t i = 0; i < pcm.size(); ++i) {
        double t = (double)i / kRate;
        // After 45 ms the envelope is down to about 0.0045, so the sound ends near silence.
        double env = std::exp(-t * 120.0);
        double v = 0.6 * std::sin(2 * kPi * 2400.0 * t) + 0.4 * std::sin(2 * kPi * 900.0 * t);
        pcm[i] = Clamp16(v * env * 12000.0);
    }
    return MakeWave(pcm);
}

// Four rising notes of a major chord, the last one held.
std::vector<uint8_t> MakeJingle()
{
    const double notes[4] = {523.25, 659.25, 783.99, 1046.50};
    const double lengths[4] = {0.14, 0.14, 0.14, 0.55};
    std::vector<int16_t> pcm;
    for (int n = 0; n < 4; ++n) {
        size_t count = (size_t)(kRate * lengths[n]);
        for (size_t i = 0; i < count; ++i) {
            // Time restarts with each note, and so do its attack and decay.
            double t = (double)i / kRate;
            // A 10 ms rise from zero keeps the start of a note from clicking.
            double attack = t < 0.01 ? t / 0.01 : 1.0;
            double env = attack * std::exp(-t * (n == 3 ? 4.0 : 9.0));
            double f = notes[n];
            double v =
                std::sin(2 * kPi * f * t) + 0.3 * std::sin(2 * kPi * 2 * f * t) + 0.1 * std::sin(2 * kPi * 3 * f * t);
            // The three partials add up to at most 1.4, or 9800 after scaling, well inside 16
            // bits.
            pcm.push_back(Clamp16(v * env * 7000.0));
        }
    }
    return MakeWave(pcm);
}

// Each channel is limited to 0..255 first, so an overshoot cannot spill into its neighbour.
uint32_t Argb(int r, int g, int b, int a = 255)
{
    auto c = [](int v) { return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Gives a at t = 0 and b at t = 1, cut to a whole number; t itself is not limited.
int Mix(int a, int b, double t) { return (int)(a + (b - a) * t); }

// A lake valley at dusk under two mountain ridges.
std::vector<uint32_t> MakeLauncherPicture(int w, int h)
{
    std::vector<uint32_t> px((size_t)w * h);
    // For the 146 rows in use the horizon is row 90; row 100 then mirrors row 80.
    const int horizon = h * 62 / 100;
    auto ridge = [&](int x, double base, double a1, double f1, double a2, double f2) {
        return base - a1 * std::sin(x * f1 + 0.7) - a2 * std::sin(x * f2 + 2.1) - 2.5 * std::sin(x * 0.11);
    };
    const double sunX = w * 0.68, sunY = horizon - h * 0.16, sunR = h * 0.11;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sy = y < horizon ? y : 2 * horizon - y;   // the lake mirrors the sky
            double t = (double)sy / horizon;
            int r = Mix(24, 238, t * t), g = Mix(30, 150, t * t), b = Mix(86, 96, t);
            double d = std::hypot(x - sunX, sy - sunY);
            if (d < sunR) {
                r = 255, g = 214, b = 140;
            } else if (d < sunR * 2.5) {
                // Falls from 1 at the sun's rim to 0 at 2.5 radii, where the glow meets the plain
                // sky.
                double glow = 1.0 - (d - sunR) / (sunR * 1.5);
                r = Mix(r, 255, glow * 0.5), g = Mix(g, 190, glow * 0.4), b = Mix(b, 120, glow * 0.2);
            }
            // Rows grow downwards, so a pixel at or below the ridge line is mountain. The order
            // matters: both ridges cover the sun, and the near one covers the far one.
            double far = ridge(x, horizon - h * 0.10, h * 0.10, 0.021, h * 0.05, 0.057);
            double near = ridge(x, horizon + 1, h * 0.07, 0.013, h * 0.04, 0.041);
            if (sy >= far) r = Mix(r, 92, 0.8), g = Mix(g, 70, 0.8), b = Mix(b, 110, 0.8);
            if (sy >= near) r = 40, g = 34, b = 58;
            if (y >= horizon) {
                // Water: darker, with a ripple every few rows.
                double ripple = 0.5 + 0.5 * std::sin(y * 1.9 + x * 0.05);
                // Keeps 55 to 70 percent of the mirrored colour.
                double k = 0.55 + 0.15 * ripple;
                r = (int)(r * k), g = (int)(g * k), b = (int)(b * k + 20);
            }
            px[(size_t)y * w + x] = Argb(r, g, b);
        }
    }
    // A thin frame so the picture sits in the dialog.
    for (int x = 0; x < w; ++x) px[x] = px[(size_t)(h - 1) * w + x] = Argb(20, 20, 28);
    for (int y = 0; y < h; ++y) px[(size_t)y * w] = px[(size_t)y * w + w - 1] = Argb(20, 20, 28);
    return px;
}

// Counts the outline edges to the right of the point; an odd number means inside. For (2, 5) only
// the slanted edge from (12, 12) to (0, 0) counts, crossing at x = 5. An edge is divided by its
// height only when its ends lie on different sides of y, so that height is not zero.
bool InsideArrow(double x, double y)
{
    // The pointer's outline, tip at (0, 0).
    static const double vx[7] = {0, 0, 4.5, 7.5, 10, 7, 12};
    static const double vy[7] = {0, 17, 13, 20, 19, 12, 12};
    bool in = false;
    for (int i = 0, j = 6; i < 7; j = i++) {
        if ((vy[i] > y) != (vy[j] > y) && x < (vx[j] - vx[i]) * (y - vy[i]) / (vy[j] - vy[i]) + vx[i]) in = !in;
    }
    return in;
}

// Samples pixel centres. The centre of pixel (0, 0) lies exactly on the slanted edge and tests as
// outside, which is why that pixel is set by hand at the end.
std::vector<uint32_t> MakeCursor()
{
    std::vector<uint32_t> px(32 * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (!InsideArrow(x + 0.5, y + 0.5)) continue;
            // A pixel with an outside neighbour on one of its four sides belongs to the black
            // outline.
            bool edge = !InsideArrow(x - 0.5, y + 0.5) || !InsideArrow(x + 1.5, y + 0.5) ||
                        !InsideArrow(x + 0.5, y - 0.5) || !InsideArrow(x + 0.5, y + 1.5);
            px[(size_t)y * 32 + x] = edge ? Argb(0, 0, 0) : Argb(250, 236, 200);
        }
    // The hot spot itself is always drawn.
    px[0] = Argb(0, 0, 0);
    return px;
}

// Projects the point on the line and limits t to the segment, so beyond an end the distance is to
// that end. The two ends must differ, or the division is by zero.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    double dx = bx - ax, dy = by - ay;
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A gold disc with a dark V.
std::vector<uint32_t> MakeIcon()
{
    std::vector<uint32_t> px(32 * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            double cx = x + 0.5, cy = y + 0.5;
            double d = std::hypot(cx - 16, cy - 16);
            // Pixels outside the disc stay 0, fully transparent.
            if (d > 15.5) continue;
            uint32_t c = d > 14 ? Argb(120, 80, 20) : Argb(Mix(250, 200, d / 14), Mix(210, 150, d / 14), 60);
            double v = std::min(SegmentDistance(cx, cy, 9, 8, 16, 25), SegmentDistance(cx, cy, 23, 8, 16, 25));
            // Both strokes are 4.4 pixels wide and painted over disc and rim.
            if (v < 2.2) c = Argb(30, 36, 80);
            px[(size_t)y * 32 + x] = c;
        }
    return px;
}

struct Store {
    std::vector<uint8_t> click, jingle;
    std::vector<uint32_t> picture, cursor, icon;
};

Store& Resources()
{
    // The language runs this initialiser once, even if threads arrive together.
    static Store s = [] {
        Store t;
        t.click = MakeClick();
        t.jingle = MakeJingle();
        t.picture = MakeLauncherPicture(308, 146);
        t.cursor = MakeCursor();
        t.icon = MakeIcon();
        return t;
    }();
    return s;
}

}   // namespace

// An unknown id gives null and a size of 0, and does not build the store.
const uint8_t* ResourceWave(int id, size_t* size)
{
    const std::vector<uint8_t>* w = nullptr;
    if (id == RES_WAVE_CLICK) w = &Resources().click;
    if (id == RES_WAVE_JINGLE) w = &Resources().jingle;
    if (size) *size = w ? w->size() : 0;
    return w ? w->data() : nullptr;
}

bool ResourcePicture(int id, ResourceImage* out)
{
    if (!out) return false;
    Store& s = Resources();
    switch (id) {
    // The size must match the one MakeLauncherPicture was called with, or rows are read wrongly.
    case RES_BITMAP_LAUNCHER: *out = {308, 146, s.picture.data(), 0, 0}; return true;
    // Hot spot (0, 0) is the arrow's tip.
    case RES_CURSOR: *out = {32, 32, s.cursor.data(), 0, 0}; return true;
    case RES_ICON: *out = {32, 32, s.icon.data(), 0, 0}; return true;
    default: return false;
    }
}
