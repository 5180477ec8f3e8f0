// The message boxes the code under test shows, recorded in place of showing
// them (set RecordMapBox with SetMessageBoxHook).
#pragma once
#include <string>
#include <vector>
#include "platform/win.h"

struct MapBox {
    std::string caption, text;
};
inline std::vector<MapBox>& MapBoxes()
{
    static std::vector<MapBox> boxes;
    return boxes;
}
inline int RecordMapBox(const char* text, const char* caption, UINT)
{
    MapBoxes().push_back({caption ? caption : "", text ? text : ""});
    return IDOK;
}
