// Temporary folders for the tests, under /tmp.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh folder /tmp/<prefix>XXXXXX; "" when it cannot be made.
inline std::string MakeTempDir(const char* prefix)
{
    std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// A fresh folder that goes with everything in it when the object does.
struct TempFolder {
    std::string path;
    explicit TempFolder(const char* prefix = "rovtest-") : path(MakeTempDir(prefix)) {}
    ~TempFolder()
    {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& name) const { return path + "/" + name; }
};
