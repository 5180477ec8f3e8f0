/*
 * Turns an EnvSettings into the bytes of the settings file and writes them out; the order of the
 * calls is the file format, so a moved field shifts all that follow.
 */
#include "datakit/env.h"

#include "datakit/bytes.h"

namespace datakit {

std::vector<uint8_t> EnvBytes(const EnvSettings& s, bool olderForm)
{
    Bytes b;
    if (!olderForm) b.u32(0xFFFFFFFFu);
    b.raw(s.keys, 16);
    b.u32(s.number);
    b.u8(s.effectVolume);
    b.u8(s.musicVolume);
    b.u8(s.cacheMB);
    b.u8(s.flag72);
    b.u8(s.textDelay);
    b.u8(s.spare);
    for (uint16_t m : s.masks) b.u16(m);
    b.zeros(10);
    b.str(s.installPath);
    b.u8(0);
    b.str(s.secondPath);
    b.u8(0);
    b.u8(s.installKind);
    // The current form writes this byte whatever withRunMarker says.
    if (!olderForm || s.withRunMarker) b.u8(s.runMarker);
    return b.data;
}

bool WriteEnvFile(const std::string& path, const EnvSettings& s, bool olderForm)
{
    return WriteFile(path, EnvBytes(s, olderForm));
}

}   // namespace datakit
