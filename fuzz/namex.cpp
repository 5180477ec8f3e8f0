// "namex.dat": a text by index through the offset table at byte 512, with and
// without a terminator, into buffers of several sizes.
#include <cstring>

#include "datakit/bytes.h"
#include "fuzz_common.h"
#include "shell/Registry.h"
#include "shell/misc.h"

static fuzz::Seeds FuzzSeeds()
{
    // 512 bytes of head, a table of offsets (from byte 512), then the texts.
    fuzz::Seeds seeds;
    const char* texts[] = {"Hero%Q", "A longer name%Q", "no end", ""};
    datakit::Bytes b;
    b.zeros(512);
    uint32_t at = 4 * 4;
    for (const char* t : texts) {
        b.u32(at);
        at += (uint32_t)std::strlen(t);
    }
    for (const char* t : texts) b.str(t);
    seeds.push_back(b.data);
    datakit::Bytes bad;
    bad.zeros(512);
    bad.u32(0x7FFFFDFF);
    bad.u32(0xFFFFFFFF);
    seeds.push_back(bad.data);
    return seeds;
}
FUZZ_SEEDS_INIT(FuzzSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = fuzz::ScratchDir();
    std::snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
    if (!fuzz::PutFile(dir + "namex.dat", data, size)) return 0;
    // Heap buffers of the exact size, so a write past maxBytes is seen.
    static const int sizes[] = {1, 2, 7, 64};
    for (int index = 0; index < 4; index++) {
        for (int maxBytes : sizes) {
            char* dest = new char[maxBytes];
            int n = ReadNameText(index, maxBytes, dest, "%Q");
            if (n < 0 || n >= maxBytes || dest[n] != 0) __builtin_trap();
            n = ReadNameText(index, maxBytes, dest, nullptr);
            if (n < 0 || n >= maxBytes || dest[n] != 0) __builtin_trap();
            delete[] dest;
        }
    }
    return 0;
}
