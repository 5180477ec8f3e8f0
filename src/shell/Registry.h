// Settings: "Env.dat" in the install folder, the install command line, the
// default keys and the cache budgets.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t PATH_CAPACITY = 1024;   // every path setting holds at most 1,023 characters
constexpr size_t ENV_MAX_BYTES = 4096;   // the reader takes no more of "Env.dat"

// Ends with a backslash; every data, save, music and video path starts with it.
extern char InstallRoot[PATH_CAPACITY];
extern char ContentPath[PATH_CAPACITY];
extern uint8_t InstallKind;        // 2
extern int KeyBindings[32];        // DIK scan codes by button slot
extern int EffectVolume;           // 0..11, 6
extern int MusicVolume;            // 0..11, 6
extern int MapCacheMB;             // 60
extern int TextDelayBase;          // 0
extern int SpareSetting;           // 11
extern uint16_t DisplayMasks[3];   // 0x7C00, 0x03E0, 0x001F

// The key slots in the order "Env.dat" stores them (bytes 4..19).
extern const int EnvKeyOrder[16];

// 1 when "Env.dat" was written (the program then ends), 0 for a null or empty
// line, -1 when it could not be written (the reason is on stderr; the program
// ends with a failure status).
int InstallFromCommandLine(const char* cmdLine);

// Reads "Env.dat" from InstallRoot. 1 for a file in the current form, 0 when it
// is missing or was converted. Both path outputs hold PATH_CAPACITY bytes.
int ReadEnv(uint8_t* installKind, char* installPath, char* secondPath, int* effectVolume, int* musicVolume,
            int* cacheMB, uint32_t* number, int* flag72, int* textDelay, int* spare);
// Rewrites an existing "Env.dat" in the current form; nothing when it is missing.
int WriteEnv(const char* installPath, const char* secondPath, int effectVolume, int musicVolume, int cacheMB,
             uint32_t number, int flag72, int textDelay, int spare);
// Creates "Env.dat" when it is missing, then WriteEnv.
int CreateEnv(const char* installPath, const char* secondPath, int effectVolume, int musicVolume, int cacheMB,
              uint32_t number, int flag72, int textDelay, int spare);
void SetDefaultKeys();
int SizeMemoryPools(const char* name);
// The sprite-frame budget for a machine with that much physical memory.
uint32_t SpriteBudgetFor(uint64_t physicalBytes);

// The bytes WriteEnv makes of what the file held (up to ENV_MAX_BYTES of
// "old"): out receives up to ENV_MAX_BYTES bytes; returns the count, and
// *converted tells whether "old" was of the older form (or empty).
size_t BuildEnvBytes(const uint8_t* old, size_t oldSize, const char* installPath, const char* secondPath,
                     int effectVolume, int musicVolume, int cacheMB, uint32_t number, int flag72, int textDelay,
                     int spare, uint8_t* out, bool* converted);

// "%sEnv.dat" with InstallRoot (the name is found ignoring case).
void EnvPath(char* out, size_t outSize);
