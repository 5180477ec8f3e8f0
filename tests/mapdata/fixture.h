// A temporary install folder for the map data files, the message boxes the
// loaders show recorded.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "datakit/bytes.h"
#include "datakit/mapfiles.h"
#include "map_boxes.h"
#include "platform/win.h"
#include "shell/Registry.h"
#include "temp_folder.h"

// Sets up a temporary install folder with a data subfolder, makes InstallRoot point to it and
// records message boxes in MapBoxes. The destructor undoes the hook and the root before it deletes
// the folder. Both are globals, so two instances must not be alive at once. The helpers below
// patch and read little-endian fields in file images.
struct Install {
    std::string path;
    Install()
    {
        path = MakeTempDir("mapdata-");
        mkdir((path + "/data").c_str(), 0755);
        std::snprintf(InstallRoot, sizeof InstallRoot, "%s/", path.c_str());
        MapBoxes().clear();
        SetMessageBoxHook(RecordMapBox);
    }
    ~Install()
    {
        SetMessageBoxHook(nullptr);
        InstallRoot[0] = 0;
        std::error_code ec;
        // The error_code form reports a failed removal without throwing out of the destructor.
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
    bool Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        return datakit::WriteFile(File(name), bytes);
    }
};

// The bytes must already exist: nothing is resized or range-checked.
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
