// Pixel layout detection, converters and colour keys.
#include "graphics/PixelFormat.h"
#include "graphics/picput.h"
#include "platform/display.h"

// Works out how a 16-bit surface packs its colour channels and derives from that the globals used
// for colour arithmetic. A surface is locked only long enough to read its geometry; its masks are
// then looked up in kLayouts, and the matching row supplies converters, shifts and a trimmed mask.
// Halving masks, units, level tables and the display form of the key are computed from the trimmed
// masks. The results are shared globals, so a detection has to run before masks or tables are
// read, while the converters start out as the identity.
PixelLayout DisplayLayout = LAYOUT_NONE;

namespace {

void ConvertIdentity(uint16_t*, int) {}

void Convert556(uint16_t* p, int n)
{
    for (int i = 0; i < n; ++i) p[i] = StoredTo556(p[i]);
}

void Convert565(uint16_t* p, int n)
{
    for (int i = 0; i < n; ++i) p[i] = StoredTo565(p[i]);
}

// Moves red and green down over the bit that StoredTo565 leaves empty: 0xFFDF becomes 0x7FE0 |
// 0x001F = 0x7FFF. Green's sixth bit is lost, so 0xFFFF gives 0x7FFF too.
void Back565(uint16_t* p, int n)
{
    for (int i = 0; i < n; ++i) p[i] = (uint16_t)(((p[i] >> 1) & 0xFFE0) | (p[i] & 0x001F));
}

void Convert655(uint16_t* p, int n)
{
    for (int i = 0; i < n; ++i) p[i] = StoredTo655(p[i]);
}

struct LayoutRow {
    PixelLayout code;
    uint32_t red, green, blue;
    int trimmed;            // 0 red, 1 green, 2 blue, -1 none
    uint32_t trimmedMask;   // the channel's mask after trimming
    uint32_t shifts[3];
    PixelConvertFunc to, back;
};

// Masks are compared untrimmed, while each shift names the lowest bit that survives trimming:
// green in 5-6-5 loses bit 5, so its shift is 6.
const LayoutRow kLayouts[4] = {
    {LAYOUT_555, 0x7C00, 0x03E0, 0x001F, -1, 0, {10, 5, 0}, ConvertIdentity, ConvertIdentity},
    {LAYOUT_556, 0xF800, 0x07C0, 0x003F, 2, 0x003E, {11, 6, 1}, Convert556, ConvertIdentity},
    {LAYOUT_565, 0xF800, 0x07E0, 0x001F, 1, 0x07C0, {11, 6, 0}, Convert565, Back565},
    {LAYOUT_655, 0xFC00, 0x03E0, 0x001F, 0, 0xF800, {11, 5, 0}, Convert655, ConvertIdentity},
};

// With the 5-5-5 red unit 0x0400, the sum 20 + 15 = 35 gives the mask 0x7C00, and the difference 5
// - 9 = -4 gives 0.
void FillLevels(LevelTable& t, uint32_t unit, uint32_t mask)
{
    for (int l = -32; l < 64; ++l) t.v[l + 32] = l < 0 ? 0 : l < 32 ? (uint32_t)l * unit : mask;
}

}   // namespace

PixelConvertFunc PixelConverter = ConvertIdentity;
PixelConvertFunc PixelBackConverter = ConvertIdentity;
PixelLayout ConverterLayout = LAYOUT_NONE;

uint32_t RawPixelMasks[3];
uint32_t RedMask, GreenMask, BlueMask;
uint32_t NotRedMask, NotGreenMask, NotBlueMask;
uint32_t RedShift, GreenShift, BlueShift;
uint32_t RedUnit, GreenUnit, BlueUnit;
uint32_t HalfMask[6];
LevelTable RedLevels, GreenLevels, BlueLevels;
uint32_t ColorKey, ColorKeyRaw, AltColorKey, RleMagic, KeyIndex8, AltKeyIndex8, FillGreen;

int PixelLayoutMasks(int layout, uint32_t* red, uint32_t* green, uint32_t* blue)
{
    for (const LayoutRow& row : kLayouts) {
        if (row.code != layout) continue;
        if (red) *red = row.red;
        if (green) *green = row.green;
        if (blue) *blue = row.blue;
        return 1;
    }
    return 0;
}

int DetectPixelFormatDesc(const PixelSurfaceDesc* desc)
{
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (desc) {
        if (!desc->pixels) return 0;   // the lock failed: nothing changes
        ScreenPitch = desc->pitch;
        ScreenWidth = desc->width;
        ScreenHeight = desc->height;
        masks[0] = desc->redMask;
        masks[1] = desc->greenMask;
        masks[2] = desc->blueMask;
    }
    // Copied before the loop below, which trims masks in place.
    for (int c = 0; c < 3; ++c) RawPixelMasks[c] = masks[c];

    // A triple matching no row keeps converters and shifts as they were and its
    // masks untrimmed; the layout is then treated as 5-5-5 by name.
    DisplayLayout = LAYOUT_555;
    for (const LayoutRow& row : kLayouts) {
        if (row.red != masks[0] || row.green != masks[1] || row.blue != masks[2]) continue;
        DisplayLayout = row.code;
        PixelConverter = row.to;
        ConverterLayout = row.code;
        PixelBackConverter = row.back;
        RedShift = row.shifts[0];
        GreenShift = row.shifts[1];
        BlueShift = row.shifts[2];
        if (row.trimmed >= 0) masks[row.trimmed] = row.trimmedMask;
        break;
    }

    RedMask = masks[0] & 0xFFFF;
    GreenMask = masks[1] & 0xFFFF;
    BlueMask = masks[2] & 0xFFFF;
    NotRedMask = ~RedMask;
    NotGreenMask = ~GreenMask;
    NotBlueMask = ~BlueMask;
    FillGreen = GreenMask | GreenMask << 16;

    uint32_t h[3][6];
    const uint32_t m[3] = {RedMask, GreenMask, BlueMask};
    for (int c = 0; c < 3; ++c) {
        h[c][0] = m[c];
        // Masking after each shift drops the bit that crosses into the next channel. Red 0x7C00
        // goes 0x3C00, 0x1C00, 0x0C00, 0x0400, 0, so step 4 leaves just the channel's lowest bit,
        // which serves as its unit.
        for (int k = 1; k <= 5; ++k) h[c][k] = (h[c][k - 1] >> 1) & m[c];
    }
    HalfMask[0] = 0;
    for (int k = 1; k <= 5; ++k) {
        uint32_t v = h[0][k] | h[1][k] | h[2][k];
        // In 5-5-5, HalfMask[1] is 0x3C00 | 0x01E0 | 0x000F = 0x3DEF, doubled to 0x3DEF3DEF for
        // pixel pairs.
        HalfMask[k] = v | v << 16;
    }
    RedUnit = h[0][4];
    GreenUnit = h[1][4];
    BlueUnit = h[2][4];

    ColorKeyRaw = kColorKeyRaw;
    ColorKey = kColorKeyRaw;
    AltColorKey = kAltColorKey;
    uint16_t fill = (uint16_t)FillGreen;
    PixelConverter(&fill, 1);
    FillGreen = (FillGreen & 0xFFFF0000u) | fill;
    uint16_t key = (uint16_t)ColorKey;
    PixelConverter(&key, 1);
    // Under 5-6-5 the key 0x026B converts to 0x04CB and is kept as 0x04CB04CB.
    ColorKey = (uint32_t)key | (uint32_t)key << 16;
    RleMagic = kRleMagic;
    KeyIndex8 = kKeyIndex8;
    AltKeyIndex8 = kAltKeyIndex8;
    RgbOffset = RgbOffsets{0, 0, 0};

    FillLevels(RedLevels, RedUnit, RedMask);
    FillLevels(GreenLevels, GreenUnit, GreenMask);
    FillLevels(BlueLevels, BlueUnit, BlueMask);
    return 1;
}

int DetectPixelFormat(Surface* surface)
{
    if (!surface) return DetectPixelFormatDesc(nullptr);
    SurfaceDesc locked;
    if (surface->Lock(&locked, DDLOCK_WAIT) != DD_OK) return 0;
    // From here on the pixel pointer is only tested for null, not read through, so the surface
    // need not stay locked.
    surface->Unlock();
    SurfaceFormat format;
    surface->GetPixelFormat(&format);   // the result is not examined
    PixelSurfaceDesc desc;
    desc.pixels = locked.pixels;
    desc.pitch = locked.pitch;
    desc.width = locked.width;
    desc.height = locked.height;
    desc.redMask = format.redMask;
    desc.greenMask = format.greenMask;
    desc.blueMask = format.blueMask;
    if (!desc.pixels) return 0;
    return DetectPixelFormatDesc(&desc);
}

void GetPixelMasks(uint32_t* red, uint32_t* green, uint32_t* blue)
{
    if (red) *red = RawPixelMasks[0];
    if (green) *green = RawPixelMasks[1];
    if (blue) *blue = RawPixelMasks[2];
}

void ConvertPixels(uint16_t* pixels, int count)
{
    if (pixels && count > 0) PixelConverter(pixels, count);
}

void ConvertPixelsBack(uint16_t* pixels, int count)
{
    if (pixels && count > 0) PixelBackConverter(pixels, count);
}

// Levels wrap instead of clamping: 33 becomes 1. In 5-6-5, MakeColor(31, 0, 0) builds 0x7C00,
// converts it to 0xF800 and returns 0xF800F800.
uint32_t MakeColor(int r, int g, int b)
{
    uint16_t c[2];
    c[0] = c[1] = (uint16_t)(((r & 31) << 10) | ((g & 31) << 5) | (b & 31));
    ConvertPixels(c, 2);
    return (uint32_t)c[0] | (uint32_t)c[1] << 16;
}
