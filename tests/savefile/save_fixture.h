// The demo entered in-process with the GE engine started over it, a save
// folder, and helpers to read and write slot files.
#pragma once
#include <cstring>
#include <fstream>
#include <iterator>

#include "../map/fixture.h"
#include "ge/SGAll.h"
#include "ge/ge.h"
#include "map/LzoPack.h"
#include "menu/GeSaveLoad.h"
#include "menu/SaveFile.h"
#include "shell/RootDlg.h"
#include "shell/memory.h"

namespace savetest {
using namespace datakit;

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

inline uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) { return LoadLe32(b.data() + at); }
inline uint16_t Le16At(const std::vector<uint8_t>& b, size_t at) { return LoadLe16(b.data() + at); }

// The raw bytes of the LZO section at `at` (u32 packed, u32 raw, data); *next
// gets the offset after it.
inline std::vector<uint8_t> Unpack(const std::vector<uint8_t>& b, size_t at, size_t* next)
{
    const uint32_t packed = Le32At(b, at), raw = Le32At(b, at + 4);
    std::vector<uint8_t> out(raw);
    uint32_t got = raw;
    EXPECT_EQ(LzoUnpack(b.data() + at + 8, out.data(), packed, &got), 1);
    EXPECT_EQ(got, raw);
    if (next) *next = at + 8 + packed;
    return out;
}

// An LZO section packed from raw bytes.
inline std::vector<uint8_t> Pack(const std::vector<uint8_t>& raw)
{
    uint32_t packed = 0;
    uint8_t* data = LzoPack(raw.data(), (uint32_t)raw.size(), &packed);
    EXPECT_NE(data, nullptr);
    if (!data) packed = 0;
    std::vector<uint8_t> out(8 + (size_t)packed);
    StoreLe32(out.data(), packed);
    StoreLe32(out.data() + 4, (uint32_t)raw.size());
    if (data) {
        std::memcpy(out.data() + 8, data, packed);
        MEM_FREE(data);
    }
    return out;
}

inline int64_t FakeClock = 1000;
inline int64_t FakeNow() { return FakeClock; }

class SaveGame : public ::testing::Test {
protected:
    DemoGame game;
    std::string saveDir;
    void SetUp() override
    {
        ASSERT_TRUE(game.Start());
        InitEngine();
        saveDir = game.path + "/Save";
        std::filesystem::create_directories(saveDir);
        SetPlayClockSource(FakeNow);
        FakeClock = 1000;
        PlayClockStart = FakeClock;
    }
    void TearDown() override
    {
        SetSaveWriteHook(nullptr);
        SetPlayClockSource(nullptr);
        FreeNameTexts();
        if (GeMode != -1) ReleaseEngine(1);
        ClearSaveSlotBlock();
    }
    std::string SlotPath(int slot) const { return saveDir + "/" + std::to_string(slot) + ".sav"; }
    // The hero moved to a cell of the current map.
    void MoveHero(int cx, int cy)
    {
        RoleSlots[HeroSlot].x = (uint16_t)(cx * 16);
        RoleSlots[HeroSlot].y = (uint16_t)(cy * 16);
    }
    int HeroCellX() const { return RoleSlots[HeroSlot].x / 16; }
    int HeroCellY() const { return RoleSlots[HeroSlot].y / 16; }
};

}   // namespace savetest
