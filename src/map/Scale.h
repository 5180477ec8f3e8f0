// Character scale tables of the current map, in 1/1024 (1024 = natural size).
#pragma once
#include <cstddef>
#include <cstdint>

class ScaleTable {
public:
    ScaleTable();
    ~ScaleTable();
    ScaleTable(const ScaleTable&) = delete;
    ScaleTable& operator=(const ScaleTable&) = delete;

    void Reset();
    // An unpacked row section: u32 type, u32 count, entries from +16.
    void LoadRows(const void* data, size_t length);
    // An unpacked zone section: 256 i16 zone scales, then an 8-bit zone map.
    void LoadZones(const void* data, size_t length);
    int IndexAt(int x, int y) const;
    int ScaleOf(int index) const;
    int Mode() const { return mode_; }
    const void* ZoneMap() const { return zoneMap_; }

private:
    int mode_ = 0;   // 0 none, 1 zone, 2 row
    uint32_t* rows_ = nullptr;
    uint32_t rowCount_ = 0;
    uint32_t zoneWords_[256];
    int16_t zoneScales_[256];
    uint8_t* zoneMap_ = nullptr;
    int defaultScale_ = 1024;
};

extern ScaleTable MapScales;

// The scale of a role standing at (x, y); in row mode blended with the row above.
int RoleScaleAt(int x, int y);
