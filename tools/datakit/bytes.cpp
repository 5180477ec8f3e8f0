/*
 * Puts byte blocks on disk, packs them and makes folders, reporting failure through the return
 * value.
 */
#include "datakit/bytes.h"
#include <cstdio>
#include <filesystem>
#include "map/LzoPack.h"
#include "shell/memory.h"

namespace datakit {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write; it can also fail itself
    // while flushing the last bytes.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> LzoPacked(const std::vector<uint8_t>& raw)
{
    uint32_t n = 0;
    uint8_t* p = LzoPack(raw.data(), (uint32_t)raw.size(), &n);
    std::vector<uint8_t> out;
    if (p) {
        out.assign(p, p + n);
        MEM_FREE(p);
    }
    return out;
}

bool MakeDirs(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec;
}

}   // namespace datakit
