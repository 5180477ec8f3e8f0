// Fixtures of the role tests: a path file and a role table assembled here
// byte by byte at the offsets the formats give, placed where the engine
// reads them.
#pragma once
#include <map>
#include <vector>
#include "map/Company.h"
#include "map/PathWalk.h"
#include "map/astar.h"
#include "map/fixture.h"

// Path file 1: 512 bytes, 2,001 u32 offsets (from byte 512), then the scripts
// in entry order.
struct PathFile {
    std::vector<uint8_t> bytes;
    std::map<int, uint32_t> offsets;
    explicit PathFile(const std::map<int, std::vector<uint16_t>>& scripts) : bytes(512 + 4 * 2001, 0)
    {
        for (const auto& [entry, words] : scripts) {
            uint32_t off = (uint32_t)(bytes.size() - 512);
            offsets[entry] = off;
            for (int i = 0; i < 4; ++i) bytes[512 + 4 * entry + i] = (uint8_t)(off >> (8 * i));
            for (uint16_t w : words) {
                bytes.push_back((uint8_t)w);
                bytes.push_back((uint8_t)(w >> 8));
            }
        }
        PathView[0] = bytes.data();
        PathViewSize[0] = (uint32_t)bytes.size();
    }
    ~PathFile()
    {
        PathView[0] = nullptr;
        PathViewSize[0] = 0;
    }
};

// The path offset of word `word` of the first script of path file 1 (entry 1
// comes first), as the two words of a jump target.
inline std::vector<uint16_t> J(uint32_t word)
{
    uint32_t t = 4 * 2001 + 2 * word;
    return {(uint16_t)t, (uint16_t)(t >> 16)};
}

inline std::vector<uint16_t> Words(std::initializer_list<std::vector<uint16_t>> parts)
{
    std::vector<uint16_t> w;
    for (const auto& p : parts) w.insert(w.end(), p.begin(), p.end());
    return w;
}

// A role table of 26-byte records with its end mark, in place of the database's.
struct RoleTableFixture {
    std::vector<uint8_t> bytes;
    uint8_t* savedTable;
    uint32_t savedBytes;
    RoleTableFixture() : savedTable(RoleTable), savedBytes(RoleTableBytes) {}
    uint8_t* Add(uint16_t map, uint16_t guid)
    {
        size_t at = bytes.size();
        bytes.resize(at + kRoleRecordSize, 0);
        StoreLe16(&bytes[at + 0], map);
        StoreLe16(&bytes[at + 2], guid);
        Apply();
        return &bytes[at];
    }
    void Apply()
    {
        RoleTable = bytes.data();
        RoleTableBytes = (uint32_t)bytes.size();
    }
    ~RoleTableFixture()
    {
        RoleTable = savedTable;
        RoleTableBytes = savedBytes;
    }
};

inline void ClearAllWalks()
{
    for (auto& w : PathWalks) ClearWalkPath(&w);
    for (auto& w : CompanyWalks) ClearWalkPath(&w);
}
