// Soft-edged pictures and the one-colour line.
#include "graphics/picput_softedge.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>   // picput_blit.h needs it

#include "graphics/PixelFormat.h"
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "graphics/picput_blit.h"
#include "shell/memory.h"

uint8_t* SoftEdgeMask = nullptr;
SoftEdgeRectangle SoftEdgeRect = {0, 0, 0, 0};
const SoftEdgeRectangle SoftEdgeScreen = {0, 0, 639, 479};

const SoftEdgeCell SoftEdgeKernel[13] = {
    {-2, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, -2}, {0, -1}, {0, 0}, {0, 1}, {0, 2}, {1, -1}, {1, 0}, {1, 1}, {2, 0},
};

namespace {

// The picture's fields PutSoftEdge reads (header: magic, width, height, depth).
inline int PicWidth(const uint8_t* p) { return LoadPixel(p + 2); }
inline int PicHeight(const uint8_t* p) { return LoadPixel(p + 4); }

// Coverage 9..14 as a blend level (the term choices of each weight, shift 1
// first); 15 copies; the rest is not drawn.
inline void CoverPixel(uint16_t* d, uint32_t s, int coverage)
{
    switch (coverage) {
    case 9: *d = (uint16_t)BlendLevelT<2>(s, *d); break;     // D D S D
    case 10: *d = (uint16_t)BlendLevelT<4>(s, *d); break;    // D S D D
    case 11: *d = (uint16_t)BlendLevelT<6>(s, *d); break;    // D S S D
    case 12: *d = (uint16_t)BlendLevelT<9>(s, *d); break;    // S D D S
    case 13: *d = (uint16_t)BlendLevelT<11>(s, *d); break;   // S D S S
    case 14: *d = (uint16_t)BlendLevelT<13>(s, *d); break;   // S S D S
    case 15: *d = (uint16_t)s; break;
    default: break;
    }
}

// The walk of both drawing paths: picture rows [r0, r1) and columns [c0, c1)
// (inside the picture and the screen); picture pixel (i, j) goes to frame
// column x + i of row y + j with mask byte cov[j * w + i].
void WalkSoftEdge(const uint8_t* pic, const uint8_t* cov, int x, int y, int r0, int r1, int c0, int c1)
{
    const int w = PicWidth(pic);
    const uint8_t* p = pic + kRleHeaderBytes;
    for (int row = 0; row < r0; ++row) {
        const uint16_t header = LoadPixel(p);
        const int len = header & 0x7FFF;
        if (header == 0 || len < 4) return;
        p += len;
    }
    uint8_t* frame = reinterpret_cast<uint8_t*>(FramePixels);
    for (int row = r0; row < r1; ++row) {
        const uint16_t header = LoadPixel(p);
        const int len = header & 0x7FFF;
        if (header == 0 || len < 4) return;
        const uint8_t* q = p + 2;
        const uint8_t* const rowEnd = p + len;
        const uint8_t* maskRow = cov + (size_t)row * (size_t)w;
        uint16_t* dest = reinterpret_cast<uint16_t*>(frame + RowOffsets[y + row]) + x;   // column 0 of the picture
        int c = 0;
        while (c < c1 && rowEnd - q >= 2) {
            const uint16_t code = LoadPixel(q);
            q += 2;
            if (code == 0) break;
            int n = code & kRunCountMask;
            if (code & 0xC000) {
                c += n;
                continue;
            }
            const int room = (int)((rowEnd - q) / 2);
            if (n > room) n = room;
            const int a = c > c0 ? c : c0;
            const int b = c + n < c1 ? c + n : c1;
            for (int i = a; i < b; ++i) CoverPixel(dest + i, LoadPixel(q + 2 * (i - c)), maskRow[i]);
            q += 2 * n;
            c += n;
        }
        p += len;
    }
}

// The screen as it applies to the destination: 640 x 480, or less.
SoftEdgeRectangle ClipScreen()
{
    SoftEdgeRectangle s = SoftEdgeScreen;
    const int rows = ScreenHeight < kMaxRows ? ScreenHeight : kMaxRows;
    if (s.right > ScreenWidth - 1) s.right = ScreenWidth - 1;
    if (s.bottom > rows - 1) s.bottom = rows - 1;
    return s;
}

}   // namespace

int SoftEdgeClipTest(int width, int height)
{
    const SoftEdgeRectangle S = ClipScreen();
    const int64_t left = SoftEdgeRect.left, top = SoftEdgeRect.top;
    const int64_t right = SoftEdgeRect.right, bottom = SoftEdgeRect.bottom;
    int result = 2;
    int64_t visCols, cutCols, visRows, cutRows;
    if (right > S.right) {
        visCols = S.right - left + 1;
        if (visCols <= 0) return 0;
        result = 1;
    } else {
        visCols = width;
    }
    if (left < S.left) {
        cutCols = S.left - left;
        visCols -= cutCols;
        result = 1;
        if (visCols <= 0) return 0;
    } else {
        cutCols = 0;
    }
    if (bottom > S.bottom) {
        visRows = S.bottom - top + 1;
        if (visRows <= 0) return 0;
        result = 1;
    } else {
        visRows = height;
    }
    if (top < S.top) {
        cutRows = S.top - top;
        visRows -= cutRows;
        result = 1;
        if (visRows <= 0) return 0;
    } else {
        cutRows = 0;
    }
    SoftEdgeRect = SoftEdgeRectangle{(int)cutCols, (int)cutRows, (int)visCols, (int)visRows};
    return result;
}

int PutSoftEdge(int x, int y, const void* picture)
{
    if (!picture) return -1;
    const uint8_t* pic = static_cast<const uint8_t*>(picture);
    if ((LoadPixel(pic + 6) & 0xFF) != 16) return -2;
    const int w = PicWidth(pic), h = PicHeight(pic);
    SoftEdgeRect = SoftEdgeRectangle{x, y, (int)((int64_t)x + w - 1), (int)((int64_t)y + h - 1)};
    if ((int64_t)x + w - 1 > INT32_MAX || (int64_t)y + h - 1 > INT32_MAX) return -3;
    const int test = SoftEdgeClipTest(w, h);
    if (test == 0) return -3;
    // The mask must be one built for a picture of this size.
    if (!FramePixels || !SoftEdgeMaskFits(SoftEdgeMask, w, h)) return 0;
    const uint8_t* cov = SoftEdgeMask + kSoftEdgeMaskHeadBytes;
    if (test == 2) {
        WalkSoftEdge(pic, cov, x, y, 0, h, 0, w);   // wholly inside
    } else {
        const SoftEdgeRectangle r = SoftEdgeRect;
        WalkSoftEdge(pic, cov, x, y, r.top, r.top + r.bottom, r.left, r.left + r.right);
    }
    return 1;
}

uint8_t* SetSoftEdgeMask(uint8_t* mask)
{
    SoftEdgeMask = mask;
    return mask;
}

const uint8_t* SoftEdgeCoverage(const uint8_t* mask)
{
    if (!mask) return nullptr;
    SoftEdgeMaskHead head;
    std::memcpy(&head, mask, sizeof head);
    return head.magic == kSoftEdgeMaskMagic ? mask + kSoftEdgeMaskHeadBytes : nullptr;
}

bool SoftEdgeMaskFits(const uint8_t* mask, int width, int height)
{
    if (!SoftEdgeCoverage(mask)) return false;
    SoftEdgeMaskHead head;
    std::memcpy(&head, mask, sizeof head);
    return head.width == width && head.height == height;
}

uint8_t* BuildSoftEdgeMask(const void* picture)
{
    if (!picture) return nullptr;
    const uint8_t* pic = static_cast<const uint8_t*>(picture);
    if (LoadPixel(pic) != kRleMagic) return nullptr;
    const int w = PicWidth(pic), h = PicHeight(pic);
    const int64_t cells = (int64_t)w * h;
    if (cells > ((int64_t)64 << 20)) return nullptr;

    // Which pixels are transparent: those the picture's plain copy leaves at the
    // marker. The copy is made here, not through PicPut, so that neither the clip
    // nor the wave can act on it and no frame row limits the width.
    uint8_t* clear = static_cast<uint8_t*>(MemAlloc((int32_t)(cells > 0 ? cells : 1), 0, "picput", __LINE__));
    if (!clear) return nullptr;
    std::memset(clear, 1, (size_t)cells);
    if ((LoadPixel(pic + 6) & 0xFF) == 16) {   // only a 16-bit picture copies pixels
        const uint8_t* p = pic + kRleHeaderBytes;
        for (int row = 0; row < h; ++row) {
            const uint16_t header = LoadPixel(p);
            const int len = header & 0x7FFF;
            if (header == 0 || len < 4) break;
            const uint8_t* q = p + 2;
            const uint8_t* const rowEnd = p + len;
            uint8_t* out = clear + (size_t)row * (size_t)w;
            int c = 0;
            while (c < w && rowEnd - q >= 2) {
                const uint16_t code = LoadPixel(q);
                q += 2;
                if (code == 0) break;
                int n = code & kRunCountMask;
                if (code & 0xC000) {
                    c += n;
                    continue;
                }
                const int room = (int)((rowEnd - q) / 2);
                if (n > room) n = room;
                for (int i = 0; i < n && c + i < w; ++i) out[c + i] = LoadPixel(q + 2 * i) == SoftEdgeMarker;
                q += 2 * n;
                c += n;
            }
            p += len;
        }
    }

    uint8_t* mask = static_cast<uint8_t*>(MemAlloc((int32_t)(kSoftEdgeMaskHeadBytes + cells), 0, "picput", __LINE__));
    if (!mask) {
        MemFree(clear, "picput", __LINE__);
        return nullptr;
    }
    const SoftEdgeMaskHead head{kSoftEdgeMaskMagic, w, h, 0};
    std::memcpy(mask, &head, sizeof head);
    uint8_t* cov = mask + kSoftEdgeMaskHeadBytes;
    // 255, less one for every transparent cell of the diamond inside the
    // picture, plus 16 (all modulo 256): 15 - count.
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            int count = 0;
            for (const SoftEdgeCell& k : SoftEdgeKernel) {
                const int u = i + k.dx, v = j + k.dy;
                if (u >= 0 && u < w && v >= 0 && v < h) count += clear[(size_t)v * w + u];
            }
            cov[(size_t)j * w + i] = (uint8_t)(255 - count + 16);
        }
    }
    MemFree(clear, "picput", __LINE__);
    return mask;
}

int DrawLine(int x0, int y0, int x1, int y1, int rowPixels, uint16_t colour)
{
    if (!FramePixels || rowPixels < 0) return 0;
    const int64_t framePixels = ScreenPitch / 2;
    if (rowPixels == 0) rowPixels = (int)framePixels;
    if (rowPixels < 1) return 0;
    // The whole line lies in the box of its ends; refuse it unless that box is
    // inside the frame (columns within the row and the screen, the last pixel
    // reached no further than the frame's last pixel).
    const int64_t minX = x0 < x1 ? x0 : x1, maxX = x0 < x1 ? x1 : x0;
    const int64_t minY = y0 < y1 ? y0 : y1, maxY = y0 < y1 ? y1 : y0;
    const int64_t rows = ScreenHeight < kMaxRows ? ScreenHeight : kMaxRows;
    const int64_t cols = rowPixels < ScreenWidth ? rowPixels : ScreenWidth;
    if (minX < 0 || minY < 0 || maxX >= cols || rows < 1) return 0;
    if (maxY * rowPixels + maxX > (rows - 1) * framePixels + ScreenWidth - 1) return 0;

    const int dx = x1 > x0 ? x1 - x0 : x0 - x1;
    const int dy = y1 > y0 ? y1 - y0 : y0 - y1;
    const int xStep = x1 >= x0 ? 1 : -1;
    const ptrdiff_t rowStep = y1 >= y0 ? rowPixels : -(ptrdiff_t)rowPixels;
    uint16_t* p = FramePixels + (ptrdiff_t)y0 * rowPixels + x0;
    int err = 0, plotted = 0;
    if (dx > dy) {
        for (int i = 0;; ++i) {
            *p = colour;
            ++plotted;
            if (i == dx) break;
            p += xStep;
            err += dy;
            if (err > 0) {
                err -= dx;
                p += rowStep;
            }
        }
    } else {
        for (int i = 0;; ++i) {
            *p = colour;
            ++plotted;
            if (i == dy) break;
            p += rowStep;
            err += dx;
            if (err > 0) {
                err -= dy;
                p += xStep;
            }
        }
    }
    return plotted;
}
