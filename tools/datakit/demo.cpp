#include "datakit/demo.h"
#include <cstdio>
#include "datakit/bytes.h"
#include "datakit/env.h"
#include "datakit/sound.h"

namespace datakit {

namespace {

bool Check(bool ok, const std::string& what)
{
    if (!ok) std::fprintf(stderr, "datakit: cannot write %s\n", what.c_str());
    return ok;
}

}  // namespace

bool WriteDemo(const std::string& dir)
{
    std::string root = dir;
    if (root.empty()) root = ".";
    if (root.back() != '/') root += '/';
    if (!Check(MakeDirs(root), root)) return false;

    // The program finds its install folder through "Env.dat" of its current folder.
    EnvSettings env;
    env.installPath = root;
    if (!Check(WriteEnvFile(root + "Env.dat", env), "Env.dat")) return false;

    // A few short effects so the effect player has a bank to open.
    std::vector<SoundBankEntry> sounds;
    for (int n : {1, 2, 140}) {
        SoundBankEntry e;
        e.effect = n;
        e.kind = 1;
        e.bytes = MakeWav(1, 22050, 16, PcmBytes(SinePcm16(2205, 22050, 1, 440.0 + 110.0 * n, 8000), 16));
        sounds.push_back(e);
    }
    if (!Check(WriteSoundBank(root + "all.snd", sounds), "all.snd")) return false;
    return true;
}

}  // namespace datakit
