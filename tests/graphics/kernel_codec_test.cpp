// The run-length codec: byte goldens, round trips, conversion and validation.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "datakit/picture.h"
#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_zoom.h"
#include "graphics/reference.h"
#include "shell/memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the encoder and moves its result into a vector, freeing the encoder's block, so no test
// below has to own it. An empty vector means the encoder refused, since even a picture of height 0
// comes back as 10 bytes.
Bytes Encode(const void* px, unsigned w, unsigned h, int depth)
{
    // Starts at -1 so that the check for 0 on refusal proves the encoder wrote the count itself.
    int n = -1;
    void* p = EncodeRle(px, &n, w, h, depth);
    Bytes out;
    if (p) {
        out.assign((uint8_t*)p, (uint8_t*)p + n);
        MEM_FREE(p);
    } else {
        EXPECT_EQ(n, 0);
    }
    return out;
}

// Builds a little-endian word from two bytes, so it works at odd offsets too. There is no bounds
// check: at + 1 must lie inside b.
uint16_t W(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

class Codec : public ::testing::Test {
protected:
    // Every test starts bound to a 5-5-5 frame. The tests that check colour conversion bind again
    // as 5-6-5.
    void SetUp() override { ASSERT_EQ(DrawKernelInitRaw(frame, 8, 8, 16, 555), 1); }
    uint16_t frame[64];
};

TEST_F(Codec, Goldens)
{
    // Height 0: header and the final word.
    Bytes empty = Encode(nullptr, 5, 0, 16);
    // Four header words of 2 bytes (magic, width, height, depth) plus the final zero word make 10.
    ASSERT_EQ(empty.size(), 10u);
    EXPECT_EQ(W(empty, 0), 0xFFFF);
    EXPECT_EQ(W(empty, 2), 5);
    EXPECT_EQ(W(empty, 4), 0);
    EXPECT_EQ(W(empty, 6), 16);
    EXPECT_EQ(W(empty, 8), 0);

    // A row of keys: one key run, row header 6, depth gets bit 15.
    const uint16_t keys[4] = {0x026B, 0x026B, 0x026B, 0x026B};
    Bytes k = Encode(keys, 4, 1, 16);
    ASSERT_EQ(k.size(), 8u + 6u + 2u);
    EXPECT_EQ(W(k, 6), 0x8010);
    EXPECT_EQ(W(k, 8), 6);
    // The top two bits of a code give the kind of run and the low 14 the count: 11 is a key run,
    // so 0xC004 is four keys. 10 is an alt-key run and 00 a literal, whose pixels follow the code.
    EXPECT_EQ(W(k, 10), 0xC004);
    EXPECT_EQ(W(k, 12), 0);
    EXPECT_EQ(W(k, 14), 0);

    // Alt keys alone: an alt-key run, depth without bit 15.
    const uint16_t alts[3] = {0x319F, 0x319F, 0x319F};
    Bytes a = Encode(alts, 3, 1, 16);
    EXPECT_EQ(W(a, 6), 16);
    EXPECT_EQ(W(a, 8), 6);
    EXPECT_EQ(W(a, 10), 0x8003);

    // Three opaque pixels: 0C 80 03 00 p1 p2 p3 00 00.
    const uint16_t three[3] = {0x1234, 0x0001, 0x7FFF};
    Bytes t = Encode(three, 3, 1, 16);
    // Cuts off the 8 header bytes and the 2 bytes of the final word, leaving one row with its own
    // end word.
    const Bytes row(t.begin() + 8, t.end() - 2);
    // The row header counts itself: 2 for the header, 2 for the code, 6 for three pixels and 2 for
    // the end word give 12, or 0x0C. Bit 15 is added because the row opens with an opaque pixel,
    // which makes the word 0x800C.
    const Bytes want = {0x0C, 0x80, 0x03, 0x00, 0x34, 0x12, 0x01, 0x00, 0xFF, 0x7F, 0x00, 0x00};
    EXPECT_EQ(row, want);

    // 8-bit: one opaque index, two keys; the key code sits at an odd offset.
    const uint8_t e[3] = {7, 1, 1};
    Bytes b = Encode(e, 3, 1, 8);
    EXPECT_EQ(W(b, 6), 0x8008);
    const Bytes row8(b.begin() + 8, b.end() - 2);
    // Literal pixels take one byte here and are not padded: 2 + 2 + 1 + 2 + 2 gives 9, and the key
    // code 0xC002 starts at offset 5 of the row.
    const Bytes want8 = {0x09, 0x80, 0x01, 0x00, 0x07, 0x02, 0xC0, 0x00, 0x00};
    EXPECT_EQ(row8, want8);

    // Mixed row: literal, alt run, literal, key run; first pixel a key clears bit 15.
    const uint16_t mixed[6] = {0x026B, 0x0005, 0x319F, 0x319F, 0x0006, 0x026B};
    Bytes m = Encode(mixed, 6, 1, 16);
    const Bytes rowm(m.begin() + 8, m.end() - 2);
    const Bytes wantm = {0x12, 0x00, 0x01, 0xC0, 0x01, 0x00, 0x05, 0x00, 0x02,
                         0x80, 0x01, 0x00, 0x06, 0x00, 0x01, 0xC0, 0x00, 0x00};
    ASSERT_EQ(rowm.size(), 18u);
    EXPECT_EQ(W(rowm, 0), 18);
    EXPECT_EQ(Bytes(rowm.begin() + 2, rowm.end()), Bytes(wantm.begin() + 2, wantm.end()));
}

// Encodes random pictures of both depths, checks them with both validators, then decodes and
// compares with the raw pixels. The comparison covers key and alt-key pixels as well, so
// transparent places must come back with their stored values.
TEST_F(Codec, RoundTripBothDepths)
{
    for (int depth : {16, 8}) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            datakit::Rng rng(seed * 7);
            const int w = rng.Range(1, 70), h = rng.Range(1, 20);
            datakit::PictureMix mix;
            mix.keyPercent = rng.Range(0, 60);
            mix.altPercent = rng.Range(0, 30);
            mix.maxRun = rng.Range(1, 40);
            datakit::Picture pic = datakit::RandomPicture(seed, w, h, depth, mix);
            Bytes rle = datakit::EncodePicture(pic);
            ASSERT_FALSE(rle.empty());
            ASSERT_EQ(ValidateRle(rle.data(), rle.size()), rle.size());
            ASSERT_EQ(ValidateRleSized(rle.data(), rle.size(), w, h), rle.size());
            // The sized validator ties the picture to the dimensions the caller expects: a
            // well-formed picture of another width is refused.
            EXPECT_EQ(ValidateRleSized(rle.data(), rle.size(), w + 1, h), 0u);
            int ow = 0, oh = 0, od = 0;
            void* raw = DecodeRle(rle.data(), &ow, &oh, &od);
            ASSERT_NE(raw, nullptr);
            EXPECT_EQ(ow, w);
            EXPECT_EQ(oh, h);
            EXPECT_EQ(od, depth);
            Bytes in = pic.RawBytes();
            EXPECT_EQ(std::memcmp(raw, in.data(), in.size()), 0) << "seed " << seed << " depth " << depth;
            MEM_FREE(raw);
        }
    }
}

TEST_F(Codec, DecodeRefusesAndReports)
{
    Bytes bad = {0xFE, 0xFF, 1, 0, 1, 0, 16, 0, 0, 0};
    int w = -1, h = -1, d = -1;
    EXPECT_EQ(DecodeRle(bad.data(), &w, &h, &d), nullptr);
    EXPECT_EQ(w, -1);   // nothing written before the magic matches
    // The depth word is 0x8018. The magic matches, so the size and depth are reported although the
    // decode is refused, and the depth comes back as 24 with bit 15 removed.
    Bytes deep = {0xFF, 0xFF, 3, 0, 2, 0, 24, 0x80, 0, 0};
    EXPECT_EQ(DecodeRle(deep.data(), &w, &h, &d), nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(d, 24);
}

TEST_F(Codec, DecodeStaysInsideTheImageWhateverTheRuns)
{
    // Runs far longer than the width: the image still gets exactly w x h pixels.
    Bytes p = {0xFF, 0xFF, 2,    0,    1,    0,    16,   0, 10,
               0,    0x00, 0xC1, 0x01, 0x00, 0x11, 0x11, 0, 0,   // key run of 256, then a literal of 1
               0,    0};
    void* raw = DecodeRle(p.data(), nullptr, nullptr, nullptr);
    ASSERT_NE(raw, nullptr);
    uint16_t px[2];
    std::memcpy(px, raw, 4);
    EXPECT_EQ(px[0], 0x026B);
    EXPECT_EQ(px[1], 0x026B);
    EXPECT_EQ(MemCheckRange(raw, 4, __FILE__, __LINE__), 1);   // inside its block, guards intact
    MEM_FREE(raw);
    // The decoder bounds its output even for runs that do not fit, while the validator refuses the
    // same bytes.
    EXPECT_EQ(ValidateRle(p.data(), p.size()), 0u);
}

TEST_F(Codec, ConvertRle16)
{
    ASSERT_EQ(DrawKernelInitRaw(frame, 8, 8, 16, 565), 1);
    const uint16_t px[4] = {0x7FFF, 0x026B, 0x319F, 0x4210};
    Bytes rle = Encode(px, 4, 1, 16);
    uint16_t w = 0, h = 0, d = 0;
    ASSERT_EQ(ConvertRle16(rle.data(), &w, &h, &d), 1);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 1);
    // The key pixel puts bit 15 into the stored depth word, but the reported depth comes without
    // it.
    EXPECT_EQ(d, 0x10);
    void* raw = DecodeRle(rle.data(), nullptr, nullptr, nullptr);
    uint16_t out[4];
    std::memcpy(out, raw, 8);
    MEM_FREE(raw);
    // Red and green move up one bit and blue stays: 0x7FE0 becomes 0xFFC0, and with blue 0x1F that
    // is 0xFFDF. The new low green bit stays 0. In the same way 0x4210 becomes 0x8410.
    EXPECT_EQ(out[0], 0xFFDF);
    EXPECT_EQ(out[1], 0x026B);   // keys come back in stored form
    EXPECT_EQ(out[2], 0x319F);
    EXPECT_EQ(out[3], 0x8410);
    EXPECT_EQ(ConvertRle16(nullptr, nullptr, nullptr, nullptr), 0);

    // 8-bit: refused, outputs written, pixels untouched.
    const uint8_t idx[3] = {9, 1, 200};
    Bytes r8 = Encode(idx, 3, 1, 8);
    Bytes before = r8;
    d = 0;
    EXPECT_EQ(ConvertRle16(r8.data(), &w, &h, &d), 0);
    EXPECT_EQ(d, 8);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(r8, before);
    Bytes notRle = {0x00, 0x10, 1, 0, 1, 0, 16, 0, 0, 0};
    // A marker value: with the wrong magic the width must not be written, and null outputs must be
    // accepted.
    w = 77;
    EXPECT_EQ(ConvertRle16(notRle.data(), &w, nullptr, nullptr), 0);
    EXPECT_EQ(w, 77);
}

TEST_F(Codec, EightBitToSixteen)
{
    ASSERT_EQ(DrawKernelInitRaw(frame, 8, 8, 16, 565), 1);
    std::vector<uint16_t> palette(256);
    // Spreads the indices over 15-bit colours. Index 2 gives 0x0102; index 255 gives 0x807F, which
    // the mask cuts to 0x007F.
    for (int i = 0; i < 256; ++i) palette[i] = (uint16_t)(i * 0x0081 & 0x7FFF);
    datakit::PictureMix mix;
    mix.keyPercent = 40;
    for (uint32_t seed = 1; seed < 10; ++seed) {
        datakit::Picture pic = datakit::RandomPicture(seed, 23, 7, 8, mix);
        Bytes r8 = datakit::EncodePicture(pic);
        int n = 0;
        void* r16 = ConvertRle8To16(r8.data(), palette.data(), &n);
        ASSERT_NE(r16, nullptr);
        ASSERT_EQ(ValidateRleSized(r16, n, 23, 7), (size_t)n);
        const uint8_t* b = (const uint8_t*)r16;
        // Conversion changes the depth to 16 but must carry over the 8-bit picture's bit 15.
        EXPECT_EQ(b[6] | b[7] << 8, 16 | (W(r8, 6) & 0x8000));
        EXPECT_EQ(b[9] & 0x80, 0);   // first row header without bit 15
        int w, h, d;
        void* raw = DecodeRle(r16, &w, &h, &d);
        ASSERT_NE(raw, nullptr);
        const uint16_t* px = (const uint16_t*)raw;
        for (size_t i = 0; i < pic.pixels.size(); ++i) {
            uint16_t v = pic.pixels[i];
            // Indices 1 and 3 are the 8-bit key and alt key. They must turn into the 16-bit key
            // values whatever the palette holds at those places.
            uint16_t want = v == 1 ? 0x026B : v == 3 ? 0x319F : palette[v];
            // The palette goes in as 5-5-5 and opaque pixels come out in the display's layout, so
            // the expected colour is converted here. Keys are left out, because converting them
            // would change their values.
            if (v != 1 && v != 3) ConvertPixels(&want, 1);
            ASSERT_EQ(px[i], want) << i;
        }
        MEM_FREE(raw);
        MEM_FREE(r16);
    }
    // A picture that is already 16-bit is the wrong input: the result is null and the count is set
    // to 0.
    Bytes r16 = Encode(palette.data(), 16, 1, 16);
    int n = 5;
    EXPECT_EQ(ConvertRle8To16(r16.data(), palette.data(), &n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(Codec, EncodeRefusesRowsThatCannotKeepTheirLength)
{
    // The limit goes by width, not by the encoded size. One long literal costs 2 bytes a pixel,
    // less than the 3 of the alternating row below, and is still refused one pixel past the limit.
    std::vector<uint16_t> wide(kRleMaxWidth16 + 1, 0x1111);
    EXPECT_TRUE(Encode(wide.data(), kRleMaxWidth16 + 1, 1, 16).empty());
    // The widest allowed row in its worst case (alternating) still validates.
    std::vector<uint16_t> alt(kRleMaxWidth16);
    // Each opaque and key pair costs 6 bytes: a code and a pixel, then another code. The row
    // length has 15 bits in its header, which is why the width must be bounded by this case.
    for (size_t i = 0; i < alt.size(); ++i) alt[i] = i % 2 ? 0x026B : 0x1111;
    Bytes ok = Encode(alt.data(), kRleMaxWidth16, 1, 16);
    ASSERT_FALSE(ok.empty());
    EXPECT_EQ(ValidateRle(ok.data(), ok.size()), ok.size());
    EXPECT_LE(W(ok, 8) & 0x7FFF, kRleMaxRowBytes);
    // The same for 8-bit rows: alternating opaque and key indices.
    std::vector<uint8_t> alt8(kRleMaxWidth8 + 1);
    // A pair costs 5 bytes here. The buffer is one pixel longer than allowed, so it serves the
    // refused width first and then the widest allowed one.
    for (size_t i = 0; i < alt8.size(); ++i) alt8[i] = i % 2 ? 1 : 9;
    EXPECT_TRUE(Encode(alt8.data(), kRleMaxWidth8 + 1, 1, 8).empty());
    Bytes ok8 = Encode(alt8.data(), kRleMaxWidth8, 1, 8);
    ASSERT_FALSE(ok8.empty());
    EXPECT_EQ(ValidateRle(ok8.data(), ok8.size()), ok8.size());
    EXPECT_GE(W(ok8, 8) & 0x7FFF, kRleMaxRowBytes - 2);   // the bound is tight
}

// A valid picture, damaged one way at a time: each is refused.
TEST_F(Codec, ValidatorRefusesDamagedPictures)
{
    // Two rows of 4: literal 2 + key 2; alt 1 + literal 3.
    const uint16_t px[8] = {0x1111, 0x2222, 0x026B, 0x026B, 0x319F, 0x3333, 0x4444, 0x5555};
    const Bytes good = Encode(px, 4, 2, 16);
    ASSERT_EQ(ValidateRle(good.data(), good.size()), good.size());
    // Row 0 at 8: header 12 (0x800C), code 2, p, p, C002, 0. Row 1 at 20: header 14, 8001, 3, ppp, 0. End at 34.
    ASSERT_EQ(W(good, 8), 0x800C);
    ASSERT_EQ(W(good, 20), 14);
    ASSERT_EQ(good.size(), 36u);

    // One damage: the word at byte offset at is replaced by value, low byte first.
    struct Damage {
        const char* what;
        size_t at;
        uint16_t value;
    };
    // Offsets follow the layout above. At 20, a length of 40 would end at 60 in a block of 36. At
    // 16, 0xC003 makes 2 + 3 columns in a width of 4. At 10, a literal of 5 needs 10 bytes from
    // offset 12, past the row's end at 20. With height 3, the final word at 34 stands where a
    // third row header should be.
    const Damage cases[] = {
        {"magic", 0, 0xFFFE},
        {"depth 24", 6, 24},
        {"depth 0", 6, 0x8000},
        {"row longer than the block", 20, 40},
        {"row too short", 8, 0x8002},
        {"row length off by two", 8, 0x800E},
        {"run beyond the width", 16, 0xC003},
        {"literal beyond the row", 10, 5},
        {"literal after literal", 16, 0x0002},
        {"code 01", 16, 0x4002},
        {"empty key run", 16, 0xC000},
        {"early end word", 10, 0},
        {"missing final word", 34, 0x0004},
        {"height beyond the rows", 4, 3},
    };
    for (const Damage& d : cases) {
        Bytes b = good;
        b[d.at] = d.value & 0xFF;
        b[d.at + 1] = d.value >> 8;
        EXPECT_EQ(ValidateRle(b.data(), b.size()), 0u) << d.what;
    }
    // Every truncation is refused; trailing bytes are allowed.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_EQ(ValidateRle(good.data(), n), 0u) << n;
    Bytes longer = good;
    longer.resize(good.size() + 7, 0xEE);
    // The result is the picture's own length, 36, not the 43 bytes handed in, so a caller can
    // learn where the picture ends.
    EXPECT_EQ(ValidateRle(longer.data(), longer.size()), good.size());
    EXPECT_EQ(ValidateRle(nullptr, 100), 0u);
}

TEST_F(Codec, ValidatorSurvivesRandomDamage)
{
    // Flipped bytes: whatever the validator accepts decodes within its image,
    // agrees with the pixel probe, and is drawn in every mode inside its box and
    // inside the frame. Each accepted picture is an exact-size heap copy, so
    // that a read past it shows under the address sanitizer.
    ref::GuardedFrame frame(64, 32, 16);
    // This is the local guarded frame, which hides the fixture's array of the same name. It is
    // bound as 5-5-5, the stored layout, so pixels can be compared without conversion.
    ASSERT_EQ(frame.Bind(555), 1);
    uint16_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = (uint16_t)(0x7000 + i);
    // The same 16-bit colour in both halves. PicPut receives its address as the parameter, so the
    // variable must outlive the puts.
    const uint32_t solid = 0x7C1F7C1Fu;
    struct Put {
        uint32_t mode;
        bool zoomed, boxed;   // boxed: no pixel outside the picture's box may change
    };
    // clang-format off
    const Put puts16[] = {
        {PUT_COPY, false, true},          {PUT_MIRROR | PUT_FLIP, false, true}, {PUT_ADD, false, true},
        {PUT_TINT | PUT_MIRROR, false, true}, {PUT_ALPHA | PUT_FLIP, false, true}, {PUT_ALPHA + PUT_FADE, false, true},
        {PUT_SOLID | PUT_MIRROR, false, true}, {PUT_GREY, false, true},         {PUT_SUB, false, true},
        {PUT_ZOOM, true, true},           {PUT_ZOOM | PUT_ALPHA | PUT_MIRROR | PUT_FLIP, true, false},
        {PUT_ZOOM | PUT_SUB | PUT_FLIP, true, false},
    };
    // clang-format on
    const Put puts8[] = {{PUT_INDEXED, false, true}, {PUT_INDEXED | PUT_MIRROR | PUT_FLIP, false, true}};
    // Inside the frame, over the top left corner, and over the bottom right one: a picture 20 wide
    // at x 54 would reach 74 in a frame of 64.
    const int places[][2] = {{5, 5}, {-4, -3}, {54, 27}};

    int accepted = 0;
    for (uint32_t seed = 1; seed <= 600; ++seed) {
        datakit::Rng rng(seed);
        datakit::Picture pic = datakit::RandomPicture(seed, rng.Range(1, 20), rng.Range(1, 6), seed % 2 ? 16 : 8);
        const Bytes good = datakit::EncodePicture(pic);
        Bytes b = good;
        const int flips = 1 + rng.Below(3);
        // The added 1 keeps the mask from being 0, so each step really alters the byte it picks.
        for (int k = 0; k < flips; ++k) b[rng.Below((int)b.size())] ^= (uint8_t)(1 + rng.Below(255));
        const size_t n = ValidateRle(b.data(), b.size());
        if (!n) continue;
        ++accepted;
        std::unique_ptr<uint8_t[]> exact(new uint8_t[n]);
        std::memcpy(exact.get(), b.data(), n);
        const uint8_t* sprite = exact.get();
        const int w = RleWidth(sprite), h = RleHeight(sprite);
        // Bit 15 of the depth word is a flag, so it is masked off before the comparison.
        const bool wide = (RleDepth(sprite) & 0x7FFF) == 16;
        const size_t px = wide ? 2 : 1;

        int dw = -1, dh = -1, dd = -1;
        uint8_t* raw = static_cast<uint8_t*>(DecodeRle(sprite, &dw, &dh, &dd));
        ASSERT_NE(raw, nullptr) << seed;
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        EXPECT_EQ(MemCheckRange(raw, (int32_t)((size_t)w * h * px), __FILE__, __LINE__), 1)
            << "decode wrote past " << w << " x " << h << ", seed " << seed;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                const size_t i = (size_t)row * w + x;
                const int got = wide ? (int)W(Bytes(raw + 2 * i, raw + 2 * i + 2), 0) : (int)raw[i];
                int probe = -1;
                // The probe succeeds on opaque pixels and gives their value. Elsewhere the decoder
                // may leave a key, an alt key or 0, but no other colour.
                if (ProbeRle(sprite, x, row, &probe))
                    ASSERT_EQ(got, probe) << "seed " << seed << " at " << x << "," << row;
                else if (wide) ASSERT_TRUE(got == 0 || got == kColorKeyRaw || got == kAltColorKey) << seed;
                else ASSERT_TRUE(got == 0 || got == kKeyIndex8 || got == kAltKeyIndex8) << seed;
            }
        MEM_FREE(raw);

        SetZoom(0, 0, 2048, 2048);
        // The two lists differ in length, so both are copied into vectors to give the conditional
        // a single type. The indexed modes are kept for 8-bit pictures.
        for (const Put& p : wide ? std::vector<Put>(std::begin(puts16), std::end(puts16))
                                 : std::vector<Put>(std::begin(puts8), std::end(puts8))) {
            for (auto& at : places) {
                frame.FillRandom(seed);
                const ref::Frame before = frame.Snapshot();
                PutSource = sprite;
                PutPalette = wide ? nullptr : palette;
                AlphaLevel = 9;
                RgbOffset = RgbOffsets{4, -4, 2};
                PicPut(at[0], at[1], w, h, p.mode, (uintptr_t)&solid);
                // The kernel's inputs are globals, so they are put back after each put and cannot
                // leak into the next one.
                PutPalette = nullptr;
                AlphaLevel = 0;
                RgbOffset = RgbOffsets{0, 0, 0};
                ASSERT_EQ(frame.GuardDamage(), "") << "seed " << seed << " mode 0x" << std::hex << p.mode;
                if (!p.boxed) continue;
                const int scale = p.zoomed ? 2 : 1;
                const ref::Frame after = frame.Snapshot();
                for (int y = 0; y < frame.height; ++y)
                    for (int x = 0; x < frame.width; ++x) {
                        // The box grows with the zoom, since each source pixel covers scale x
                        // scale frame pixels.
                        const bool inBox = x >= at[0] && x < at[0] + scale * w && y >= at[1] && y < at[1] + scale * h;
                        if (!inBox) {
                            ASSERT_EQ(after.px[(size_t)y * frame.width + x], before.px[(size_t)y * frame.width + x])
                                << "seed " << seed << " mode 0x" << std::hex << p.mode << " outside the box at " << x
                                << "," << y;
                        }
                    }
                // A plain put shows exactly the opaque pixels the probe finds.
                if (p.mode == PUT_COPY || p.mode == PUT_INDEXED || p.mode == PUT_ZOOM)
                    for (int row = 0; row < h; ++row)
                        for (int c = 0; c < w; ++c)
                            for (int sy = 0; sy < scale; ++sy)
                                for (int sx = 0; sx < scale; ++sx) {
                                    const int x = at[0] + scale * c + sx, y = at[1] + scale * row + sy;
                                    // Parts off the frame have nothing to compare. At x -4 with
                                    // scale 2, column 1 covers -2 and -1 and is skipped, while
                                    // column 2 covers 0 and 1.
                                    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) continue;
                                    const size_t i = (size_t)y * frame.width + x;
                                    int probe = -1;
                                    // A 16-bit pixel shows as stored, an 8-bit one through the
                                    // palette, and a transparent one leaves what the frame held
                                    // before the put.
                                    const int want = ProbeRle(sprite, c, row, &probe) ? (wide ? probe : palette[probe])
                                                                                      : before.px[i];
                                    ASSERT_EQ(after.px[i], want) << "seed " << seed << " mode 0x" << std::hex << p.mode
                                                                 << " at " << x << "," << y;
                                }
            }
        }
        SetZoom(0, 0, 1024, 1024);
    }
    // The last picture's heap copy was freed with its loop pass, so the global must not keep
    // pointing at it.
    PutSource = nullptr;
    // Every accepted picture is a damaged one; enough must get through.
    EXPECT_GT(accepted, 100);
}

}   // namespace
