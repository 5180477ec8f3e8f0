// "Env.dat": the settings reader on the file as given (it converts an older or
// empty record in place), then the record builder on the same bytes.
#include <cstring>

#include "datakit/env.h"
#include "fuzz_common.h"
#include "shell/Registry.h"

static fuzz::Seeds FuzzSeeds()
{
    fuzz::Seeds seeds;
    datakit::EnvSettings s;
    s.installPath = "C:\\game\\";
    s.secondPath = "D:\\video\\";
    seeds.push_back(datakit::EnvBytes(s));
    seeds.push_back(datakit::EnvBytes(s, true));
    s.withRunMarker = false;
    seeds.push_back(datakit::EnvBytes(s, true));
    s.installPath = std::string(300, 'p');
    s.secondPath.clear();
    seeds.push_back(datakit::EnvBytes(s));
    seeds.push_back({});
    return seeds;
}
FUZZ_SEEDS_INIT(FuzzSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = fuzz::ScratchDir();
    std::snprintf(InstallRoot, sizeof InstallRoot, "%s", dir.c_str());
    if (!fuzz::PutFile(dir + "Env.dat", data, size)) return 0;

    uint8_t kind = 0;
    static char path[PATH_CAPACITY], second[PATH_CAPACITY];
    int effect, music, cache, flag72, delay, spare;
    uint32_t number;
    ReadEnv(&kind, path, second, &effect, &music, &cache, &number, &flag72, &delay, &spare);
    if (std::memchr(path, 0, sizeof path) == nullptr || std::memchr(second, 0, sizeof second) == nullptr)
        __builtin_trap();   // a path output without its end

    static uint8_t out[ENV_MAX_BYTES];
    bool converted = false;
    size_t n =
        BuildEnvBytes(data, size, path, second, effect, music, cache, number, flag72, delay, spare, out, &converted);
    if (n > ENV_MAX_BYTES) __builtin_trap();
    return 0;
}
