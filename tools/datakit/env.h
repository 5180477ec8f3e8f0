// "Env.dat", the settings record of an install folder, in its current form
// (leading -1, run marker last) and in the older form (no leading marker,
// every field 4 bytes lower).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

struct EnvSettings {
    // Key codes in file order: Up, Down, Left, Right, Space, Return, right Ctrl,
    // Esc, End, right Shift, R, A, G, F1, Page Up, Page Down.
    uint8_t keys[16] = {200, 208, 203, 205, 57, 28, 157, 1, 207, 54, 19, 30, 34, 59, 201, 209};
    uint32_t number = 100;
    uint8_t effectVolume = 6;
    uint8_t musicVolume = 6;
    uint8_t cacheMB = 60;
    uint8_t flag72 = 0;
    uint8_t textDelay = 2;
    uint8_t spare = 10;
    uint16_t masks[3] = {0, 0, 0};
    std::string installPath;
    std::string secondPath;
    uint8_t installKind = 2;
    uint8_t runMarker = 0;
    bool withRunMarker = true;   // the older form may end after the kind byte
};

// The file's bytes: 50 + n + m in the current form, 46 + n + m (45 without
// the run marker) in the older form.
std::vector<uint8_t> EnvBytes(const EnvSettings& s, bool olderForm = false);
bool WriteEnvFile(const std::string& path, const EnvSettings& s, bool olderForm = false);

}   // namespace datakit
