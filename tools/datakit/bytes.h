// Little-endian byte writer used by every datakit format.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

// clang-format off
struct Bytes {
    std::vector<uint8_t> data;
    void u8(uint8_t v) { data.push_back(v); }
    void u16(uint16_t v) { u8(v & 0xFF); u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    void raw(const void* p, size_t n) { auto* b = static_cast<const uint8_t*>(p); data.insert(data.end(), b, b + n); }
    void str(const std::string& s) { raw(s.data(), s.size()); }
    void zeros(size_t n) { data.insert(data.end(), n, 0); }
    size_t size() const { return data.size(); }
    void put16(size_t at, uint16_t v) { data[at] = v & 0xFF; data[at + 1] = v >> 8; }
    void put32(size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); }
};
// clang-format on

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// raw packed by the engine's own LZO packer; empty when packing fails.
std::vector<uint8_t> LzoPacked(const std::vector<uint8_t>& raw);
bool MakeDirs(const std::string& path);

}   // namespace datakit
