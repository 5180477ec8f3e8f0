// Act packs and act scripts: the animation state of every actor and the
// interpreter that steps it once a frame.
#pragma once
#include <cstdint>

// The state of one running animation. The owner zeroes it, applies
// ResetActRecord, sets act, qq and dir; StepAct does the rest.
// Not stored in any file, so it is a plain struct sized by sizeof.
struct ActRecord {
    uint32_t act;       // act id (PackId); 0 = none
    uint32_t lastAct;   // act of the previous step
    int32_t qq;         // animation within the act set
    int32_t lastQq;     // qq of the previous step (-1 forces a restart)
    int32_t hotX;       // XY: hot spot; drawn at x - hotX
    int32_t hotY;
    int32_t mode;             // PicPutMode of the frame
    int32_t savedAct;         // kept for the talk script (turning to face); ResetActRecord: -1
    int32_t savedQq;          // ResetActRecord: -1
    uint32_t aeValue;         // AE (the event word)
    uint32_t qeValue;         // QE
    uint32_t whWidth;         // WH: footprint width
    uint32_t whHeight;        // WH: footprint height
    int32_t dir;              // direction, added to qq to pick the entry
    int32_t lastDir;          // dir of the previous step (-1 forces a restart)
    int32_t savedDir;         // ResetActRecord: -1
    uint16_t frameCounter;    // high byte: PA count (LP frame number), low byte kept
    uint16_t position;        // index of the next word in the stream
    int16_t delayCounter;     // steps the current frame is still held
    int16_t delay;            // SD
    uint16_t delayOverride;   // bit 15 set: low 15 bits replace every delay (the speed word)
    int16_t spriteId;         // RF: PackId of the sprite shown
    int16_t frame;            // PA: frame within the sprite
    int16_t roValue;          // RO
    int16_t oaValue;          // OA; cleared whenever opcodes are read
    const uint8_t* stream;    // current entry's opcode stream, fetched every step
    uint32_t streamWords;     // words in that stream (bounds every read)
    uint16_t sound;           // WV: effect to play at this frame; the drawers clear it
    int16_t atValue;          // AT
    int16_t scaleX;           // SC, 1/1024
    int16_t scaleY;
    int16_t oxValue;                        // OX
    int16_t oyValue;                        // OY
    int16_t light;                          // LD (tint word)
    int16_t crFirst, cgFirst, cbFirst;      // CR, CG, CB first operands
    int16_t crSecond, cgSecond, cbSecond;   // second operands; CL clears them
    int16_t axValue;                        // AX
    int16_t ayValue;                        // AY
    int16_t flValues[7];                    // FL
    int16_t loopWord;                       // 0 none; bit 15 running, bit 14 endless, low bits passes left
    uint8_t loopFrom;                       // LP: first frame number of the loop
    uint8_t loopTo;                         // LP: last frame number of the loop
    uint8_t waveAmplitude;                  // TW
    uint8_t wavePhase;                      // kept by the map drawer
    uint8_t alphaLevel;                     // GS
    uint8_t zoomSwitch;                     // always 0
    int32_t finished;                       // O2: a play-once animation has ended
    int32_t hold;                           // always 0 (the freeze word)
    int32_t slowWalk;                       // SM
};

// Opcodes: first letter in the high byte, second in the low byte.
constexpr uint16_t ActOp(char a, char b) { return (uint16_t)(((uint8_t)a << 8) | (uint8_t)b); }
constexpr uint16_t ACT_ED = ActOp('E', 'D');
constexpr uint16_t ACT_OV = ActOp('O', 'V');
constexpr uint16_t ACT_O2 = ActOp('O', '2');

// 1 when stepped (or no act), 0 when the act set or its entry qq + dir cannot be had.
int StepAct(ActRecord* record);

// The entry's opcode stream, or null. words (optional) receives the stream's
// length in 16-bit words: up to the next higher entry offset or the set's end.
const uint8_t* LoadActSetCached(uint32_t act, int32_t entry, uint32_t* words = nullptr);
const uint8_t* LoadActSetDirect(uint32_t act, int32_t entry, uint32_t* words = nullptr);
void SelectActLoader(int cached);
void SetActCacheBudget(uint32_t bytes);
uint32_t GetActCacheBudget();
void CloseActPacks();

// The texts of an act that cannot be stepped, as its callers show them with
// ErrorBox (caption "Act Err(module:step)").
#define ACT_ERROR_TEXT "設定錯誤 GUID[%d]\nact[%d] qq[%d] dir[%d]"
#define ACT_ERROR_TEXT_NO_ROLE "設定錯誤 \nact[%d] qq[%d] dir[%d]"
#define ACT_ERROR_TEXT_PLAYER "設定錯誤\nGUID%d ,act[%d] qq[%d] dir[%d]"
#define ACT_ERROR_TEXT_VIDEO "設定錯誤 act[%d] qq[%d] dir[%d]"
// ErrorBox with ACT_ERROR_TEXT for a map role (guid >= 0) or ACT_ERROR_TEXT_NO_ROLE.
int ShowActError(const char* caption, int guid, const ActRecord* record);
// The same text into dest (at most size bytes, zero-terminated); its length.
int FormatActError(char* dest, int size, int guid, const ActRecord* record);

// The folder the act packs open from; empty means InstallRoot. Our addition,
// so tools and tests can point at a folder of their own.
void SetActFolder(const char* path);

// Cache figures (tests and benchmarks).
uint32_t ActCacheUsedBytes();
int ActCacheBucketCount(int bucket);
int ActPacksOpen();
