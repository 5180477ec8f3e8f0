// The FreeType glyph source: a Ming face rendered monochrome, the way the
// text renderer expects a character to come out of a 1-bit cell.
#include "platform/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kFamily = "AR PL UMing TW";
constexpr const char* kDebianPath = "/usr/share/fonts/truetype/arphic/uming.ttc";

// Borrowed: nothing here deletes it, so whoever sets a source keeps it alive until it is replaced.
GlyphSource* gOverride = nullptr;

class FreeTypeSource final : public GlyphSource {
public:
    ~FreeTypeSource() override
    {
        // FT_Done_FreeType also destroys the faces of its library, so the face has to be released
        // before it.
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }

    bool Open()
    {
        // Three places are tried in order, and the first face that opens wins. A ROVGAME_FONT that
        // cannot be opened falls through to the other two. Index -1 makes OpenFile search a
        // collection for the family.
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return false;
        }
        const char* env = getenv("ROVGAME_FONT");
        if (env && *env && OpenFile(env, -1)) return true;
        if (OpenFromFontconfig()) return true;
        return OpenFile(kDebianPath, -1);
    }

    const char* Path(int* index) const
    {
        // The index is written even when no face is open, so the returned path is what tells
        // whether it means anything.
        if (index) *index = faceIndex_;
        return face_ ? path_ : nullptr;
    }

    int Render(uint8_t first, uint8_t second, int pixelSize, int cellWidth, int cellHeight, uint8_t* cell) override
    {
        // 0 is kept for calls that cannot be served. Further down, a character without a mapping
        // or glyph returns 1 and leaves the cell blank.
        if (!face_ || !cell || pixelSize <= 0 || cellWidth <= 0 || cellHeight <= 0) return 0;
        // Blanks, control bytes and a lone lead byte show nothing.
        if (first < 0x21 || (first >= 0x80 && second == 0) || first == 0x7F) return 1;
        uint32_t cp = Big5ToCodepoint(first, second);
        if (cp == 0) return 1;
        FT_UInt index = FT_Get_Char_Index(face_, cp);
        if (index == 0) return 1;
        // The size and baseline are kept between calls, as neighbouring glyphs tend to share them.
        // size_ starts at 0 and pixelSize is positive, so the first call sets both; a failed size
        // change leaves size_ alone and is tried again next time.
        if (pixelSize != size_) {
            if (FT_Set_Pixel_Sizes(face_, 0, (FT_UInt)pixelSize) != 0) return 0;
            size_ = pixelSize;
            baseline_ = Baseline(pixelSize);
        }
        // Embedded monochrome strikes are used where the face has them.
        if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return 1;
        FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        const int left = slot->bitmap_left;
        // bitmap_top counts upward from the baseline while cell rows count downward. With the
        // baseline at 14 and bitmap_top 12, the first bitmap row lands in cell row 2.
        const int top = baseline_ - slot->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r) {
            const int y = top + (int)r;
            if (y < 0 || y >= cellHeight) continue;
            // pitch is signed and may be negative. The cast keeps the unsigned r from turning the
            // product into a huge positive offset.
            const unsigned char* row = bm.buffer + (ptrdiff_t)r * bm.pitch;
            for (unsigned c = 0; c < bm.width; ++c) {
                const int x = left + (int)c;
                if (x < 0 || x >= cellWidth) continue;
                bool ink;
                // Monochrome rows hold eight pixels per byte, leftmost in the highest bit: c = 10
                // reads byte 1 with mask 0x20. Grey bitmaps count as ink from half coverage.
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO) ink = (row[c >> 3] & (0x80 >> (c & 7))) != 0;
                else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) ink = row[c] >= 0x80;
                else ink = false;
                // Only ink is written, so the background relies on the caller having zeroed the
                // cell.
                if (ink) cell[y * cellWidth + x] = 1;
            }
        }
        return 1;
    }

private:
    // Row of the baseline in a cell of the given size: the face's Windows
    // ascent scaled to the size, where the character cell's top sits at 0.
    int Baseline(int size) const
    {
        const TT_OS2* os2 = (const TT_OS2*)FT_Get_Sfnt_Table(face_, FT_SFNT_OS2);
        const int units = face_->units_per_EM > 0 ? face_->units_per_EM : 1000;
        // Falls back from the OS/2 table to the face's ascender, and then to 7/8 of the em.
        long ascent = os2 && os2->usWinAscent > 0 ? (long)os2->usWinAscent : (long)face_->ascender;
        if (ascent <= 0) ascent = units * 7 / 8;
        // Scaled and rounded to the nearest row: ascent 880 of 1000 units at size 16 gives (14080
        // + 500) / 1000 = 14. The clamps below keep the result between 1 and size.
        int base = (int)((ascent * size + units / 2) / units);
        if (base > size) base = size;
        if (base < 1) base = 1;
        return base;
    }

    static bool FamilyMatches(const char* family) { return family && strcasecmp(family, kFamily) == 0; }

    // Opens path; index < 0 picks the Ming TW face of a collection, else face 0.
    bool OpenFile(const char* path, int index)
    {
        FT_Face face = nullptr;
        if (index < 0) {
            // Face 0 is opened first because it tells how many faces the file has. It is kept when
            // it matches or when no face does, so a font of another family named by ROVGAME_FONT
            // still works.
            if (FT_New_Face(library_, path, 0, &face) != 0) return false;
            const long faces = face->num_faces;
            int chosen = 0;
            for (long i = 0; i < faces; ++i) {
                FT_Face probe = nullptr;
                if (i == 0) {
                    if (FamilyMatches(face->family_name)) break;
                    continue;
                }
                if (FT_New_Face(library_, path, i, &probe) != 0) continue;
                const bool match = FamilyMatches(probe->family_name);
                FT_Done_Face(probe);
                if (match) {
                    chosen = (int)i;
                    break;
                }
            }
            if (chosen != 0) {
                FT_Done_Face(face);
                face = nullptr;
                if (FT_New_Face(library_, path, chosen, &face) != 0) return false;
            }
            index = chosen;
        } else if (FT_New_Face(library_, path, index, &face) != 0) {
            return false;
        }
        // A face with neither outlines nor bitmap strikes can draw nothing. Checking before face_
        // is assigned means that a rejected file leaves the object unchanged and Open can try the
        // next one.
        if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes == 0) {
            FT_Done_Face(face);
            return false;
        }
        // Big5ToCodepoint yields Unicode, so FT_Get_Char_Index has to look in the Unicode charmap.
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        face_ = face;
        faceIndex_ = index;
        snprintf(path_, sizeof path_, "%s", path);
        return true;
    }

    bool OpenFromFontconfig()
    {
        if (!FcInit()) return false;
        bool opened = false;
        FcPattern* pattern = FcNameParse((const FcChar8*)kFamily);
        if (pattern) {
            // Fontconfig expects both substitutions to be applied to a pattern before FcFontMatch.
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            FcPattern* match = FcFontMatch(nullptr, pattern, &result);
            if (match) {
                FcChar8* file = nullptr;
                FcChar8* family = nullptr;
                int index = 0;
                bool named = false;
                // A font can carry several family names, for instance one per language, so all of
                // them are compared.
                for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i)
                    if (FamilyMatches((const char*)family)) named = true;
                // fontconfig always answers; only the face asked for will do.
                if (named && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
                    // file points into match, so the face is opened, and its path copied, before
                    // the pattern is destroyed.
                    opened = OpenFile((const char*)file, index);
                }
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
        // Only the look-up uses fontconfig; its caches go with it.
        FcFini();
        return opened;
    }

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    int faceIndex_ = 0;
    int size_ = 0;
    int baseline_ = 0;
    char path_[1024] = {};
};

FreeTypeSource* gFreeType = nullptr;
bool gFreeTypeTried = false;

// Opens the converter on first use and closes it when the object is destroyed. The tried flag
// keeps a failed iconv_open from being repeated for each character.
struct Big5Converter {
    iconv_t cd = (iconv_t)-1;
    bool tried = false;
    ~Big5Converter()
    {
        if (cd != (iconv_t)-1) iconv_close(cd);
    }
    iconv_t Get()
    {
        if (!tried) {
            tried = true;
            // Naming the byte order keeps a byte order mark out of the output and lets the four
            // bytes be assembled the same way on any machine.
            cd = iconv_open("UTF-32LE", "CP950");
            if (cd == (iconv_t)-1) cd = iconv_open("UTF-32LE", "BIG5");
        }
        return cd;
    }
};
Big5Converter gBig5;

}   // namespace

uint32_t Big5ToCodepoint(uint8_t first, uint8_t second)
{
    if (first < 0x80) return first;
    if (second == 0) return 0;
    iconv_t cd = gBig5.Get();
    if (cd == (iconv_t)-1) return 0;
    char in[2] = {(char)first, (char)second};
    // There is room for two code points, so a pair that converts to more than one shows up as a
    // length other than 4 and is refused below.
    unsigned char out[8] = {};
    char* inp = in;
    char* outp = (char*)out;
    size_t inLeft = 2, outLeft = sizeof out;
    // The descriptor is shared by all calls. The reset before and after each conversion keeps
    // state left by a bad pair from affecting the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (r == (size_t)-1 || inLeft != 0 || sizeof out - outLeft != 4) return 0;
    const uint32_t cp = (uint32_t)out[0] | (uint32_t)out[1] << 8 | (uint32_t)out[2] << 16 | (uint32_t)out[3] << 24;
    // Private-use answers are the user-defined area: no face has them.
    if (cp >= 0xE000 && cp <= 0xF8FF) return 0;
    return cp;
}

GlyphSource* FreeTypeGlyphSource()
{
    if (!gFreeTypeTried) {
        // Set before the attempt, so a failure is reported once and later calls return null
        // without searching again.
        gFreeTypeTried = true;
        auto* source = new FreeTypeSource();
        if (source->Open()) {
            gFreeType = source;
        } else {
            delete source;
            fprintf(stderr, "font: no face for \"%s\" (set ROVGAME_FONT); text stays blank\n", kFamily);
        }
    }
    return gFreeType;
}

const char* GlyphFacePath(int* faceIndex)
{
    // Asking does not open the source. Before FreeTypeGlyphSource has succeeded the result is null
    // and *faceIndex is not written.
    if (!gFreeType) return nullptr;
    return gFreeType->Path(faceIndex);
}

// While an override is set, the FreeType source is not opened from here.
GlyphSource* GetGlyphSource() { return gOverride ? gOverride : FreeTypeGlyphSource(); }

void SetGlyphSource(GlyphSource* source) { gOverride = source; }
