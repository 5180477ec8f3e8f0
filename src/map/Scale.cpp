/*
 * Turns a position on the map into a character scale, with 1024 as the answer wherever no table
 * entry applies. A row section chooses the mode, a zone section brings the zone scales and the
 * zone map, and a look-up then takes two steps, from position to index and from index to scale.
 * RoleScaleAt runs both steps on the shared MapScales. New rows or a new zone map free the old
 * ones first.
 */
#include "map/Scale.h"
#include <cstring>
#include "graphics/arle.h"
#include "graphics/picput.h"
#include "map/SaveDatas.h"
#include "shell/memory.h"

ScaleTable MapScales;

ScaleTable::ScaleTable()
{
    for (int i = 0; i < 256; ++i) {
        zoneWords_[i] = 1024;
        zoneScales_[i] = 1024;
    }
}

ScaleTable::~ScaleTable() { Reset(); }

void ScaleTable::Reset()
{
    mode_ = 0;
    defaultScale_ = 1024;
    MEM_FREE(rows_);
    rows_ = nullptr;
    rowCount_ = 0;
    MEM_FREE(zoneMap_);
    zoneMap_ = nullptr;
    for (int i = 0; i < 256; ++i) {
        zoneWords_[i] = 1024;
        zoneScales_[i] = 1024;
    }
}

void ScaleTable::LoadRows(const void* data, size_t length)
{
    // The mode drops to 0 first and is set again as the last step, so a section that is too short,
    // of another type or out of memory leaves the look-ups on the default scale.
    mode_ = 0;
    ByteView v{static_cast<const uint8_t*>(data), data ? length : 0};
    if (!v.Has(0, 16)) return;
    uint32_t type = v.U32(0);
    if (type == 1) {
        if (!v.Has(16, 1024)) return;
        for (int i = 0; i < 256; ++i) zoneWords_[i] = v.U32(16 + 4u * i);
        mode_ = 1;
    } else if (type == 2) {
        uint32_t count = v.U32(4);
        // The entries must lie inside the section.
        if (!v.Has(16, 4ull * count)) return;
        MEM_FREE(rows_);
        rows_ = nullptr;
        rowCount_ = 0;
        if (count) {
            rows_ = (uint32_t*)MEM_ALLOC(4ull * count);
            if (!rows_) return;
            for (uint32_t i = 0; i < count; ++i) rows_[i] = v.U32(16 + 4ull * i);
        }
        rowCount_ = count;
        mode_ = 2;
    }
}

void ScaleTable::LoadZones(const void* data, size_t length)
{
    MEM_FREE(zoneMap_);
    zoneMap_ = nullptr;
    ByteView v{static_cast<const uint8_t*>(data), data ? length : 0};
    if (!v.Has(0, 512)) return;
    for (int i = 0; i < 256; ++i) zoneScales_[i] = (int16_t)v.U16(2u * i);
    size_t rest = length - 512;
    // The zone map is probed pixel by pixel later: only a sound 8-bit picture is kept.
    if (!rest || !ValidateRle(v.data + 512, rest) || (RleDepth(v.data + 512) & 0x7FFF) != 8) return;
    // The map is copied, so the caller's buffer need not outlive the call.
    zoneMap_ = (uint8_t*)MEM_ALLOC(rest);
    if (zoneMap_) memcpy(zoneMap_, v.data + 512, rest);
}

int ScaleTable::IndexAt(int x, int y) const
{
    switch (mode_) {
    case 1: {
        int value = 0;
        if (zoneMap_ && x >= 0 && y >= 0 && x < RleWidth(zoneMap_) && y < RleHeight(zoneMap_) &&
            ProbeRle(zoneMap_, x, y, &value) && value >= 0 && value < 256)
            return zoneScales_[value];
        return defaultScale_;
    }
    case 2: return y / 16;
    default: return defaultScale_;
    }
}

int ScaleTable::ScaleOf(int index) const
{
    switch (mode_) {
    case 1: return index >= 0 && index < 256 ? zoneScales_[index] : defaultScale_;
    case 2: return index >= 0 && (uint32_t)index < rowCount_ ? (int)rows_[index] : defaultScale_;
    default: return defaultScale_;
    }
}

int RoleScaleAt(int x, int y)
{
    int s = MapScales.ScaleOf(MapScales.IndexAt(x, y));
    // Blends by the depth inside the 16-pixel row. With rows 1 and 2 at 1000 and 1100, y = 40 lies
    // 8 pixels into row 2 and gives 1000 + 100 * 8 / 16 = 1050.
    if (MapScales.Mode() == 2) {
        int o = MapScales.ScaleOf(MapScales.IndexAt(x, y - 16));
        s = o + (int)((int64_t)(s - o) * (y % 16) / 16);
    }
    return s;
}
