// A temporary folder for one test, optionally made the current folder.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace shelltest {

// Gives a test its own folder for as long as a TempDir lives, plus helpers that move whole files
// between disk and memory. The constructor makes the folder and may enter it; the destructor goes
// back and deletes the tree. The helpers open files in binary mode, so bytes pass through
// unchanged.
class TempDir {
public:
    explicit TempDir(bool enter = false)
    {
        char tmpl[] = "/tmp/shelltest-XXXXXX";
        char* d = mkdtemp(tmpl);
        path_ = d ? d : "/tmp";
        if (enter) {
            char buf[4096];
            if (getcwd(buf, sizeof buf)) old_ = buf;
            // An empty old_ tells the destructor that there is no folder to return to.
            if (chdir(path_.c_str()) != 0) old_.clear();
        }
    }
    ~TempDir()
    {
        if (!old_.empty() && chdir(old_.c_str()) != 0) {}
        std::error_code ec;
        // Owner rights are added first because remove_all cannot delete the entries of a folder
        // that a test made read-only.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string old_;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::string s = ReadText(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline void WriteText(const std::string& path, const std::string& data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

}   // namespace shelltest
