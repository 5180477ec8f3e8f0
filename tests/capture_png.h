// Frames the program captured (ROVGAME_CAPTURE), read back as 8-bit RGB rows.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <png.h>

namespace testpng {

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

inline bool ReadPng(const std::string& path, Png* out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    out->width = (int)png_get_image_width(png, info);
    out->height = (int)png_get_image_height(png, info);
    bool ok = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8;
    if (ok) {
        out->rgb.resize((size_t)out->width * out->height * 3);
        for (int y = 0; y < out->height; ++y) png_read_row(png, &out->rgb[(size_t)y * out->width * 3], nullptr);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return ok;
}

// A capture of the whole 640 x 480 frame, and only that.
inline bool ReadFullFrame(const std::string& path, Png* out)
{
    return ReadPng(path, out) && out->width == 640 && out->height == 480;
}

// Pixels that differ between two frames of one size inside [x0, x1) x [y0, y1).
inline int Differing(const Png& a, const Png& b, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            size_t i = ((size_t)y * a.width + x) * 3;
            if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) ++n;
        }
    return n;
}

}   // namespace testpng
