// The small library under the GE layer beside the record list: the data-file
// object, the bit routines for small bit sets inside records, the engine's
// flag bits and shared words, and the decimal-digit helpers of number drawing.
#pragma once
#include <cstdint>

class RecordList;
class Surface;

// A data file opened for reading. The GE layer only reads its data files, so
// Open never creates or truncates anything.
class DataFile {
public:
    DataFile() { Create(); }
    ~DataFile() { Destroy(); }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    void Create();    // closed: no handle, error 0, size 0, empty name
    void Destroy();   // Close, then error 0
    void Close();

    // 1 when path opens for reading (closed again at once); the object's own
    // file is left alone. The last error is set either way.
    int Exists(const char* path);
    // Closes what is open, opens path read-only and records its size; 1 on
    // success (name recorded, error 0), else 0 with the error recorded.
    int Open(const char* path);
    uint32_t Size();   // the open file's size now (0 when closed)
    // 0 without reading when offset + *count passes the recorded size.
    int ReadAt(void* buffer, uint32_t offset, uint32_t* count);
    // 0 when closed, buffer null or *count 0; else *count becomes the bytes read.
    int Read(void* buffer, uint32_t* count);
    int SeekBegin(uint32_t offset);

    bool IsOpen() const { return handle >= 0; }

    int handle;           // descriptor, -1 when closed
    uint32_t lastError;   // errno of the last operation, 0 after a success
    uint32_t size;        // recorded by Open
    char name[256];       // path of the last successful open
};

// Bit n mod 256 of a small bit set: word (n mod 256) / 32, bit n mod 32.
void SetBit(int32_t* bits, int n);
void ClearBit(int32_t* bits, int n);
// The word masked with the bit: non-zero when set (bit 31 gives 0x80000000).
int TestBit(const int32_t* bits, int n);

constexpr int GAME_FLAG_COUNT = 8192;
constexpr int ENGINE_WORD_COUNT = 2048;

// Fixed indices of EngineWords.word. Words that held pointers or embedded
// lists in the original layout have typed fields below; their slots here
// stay unused so the plain words can be copied and saved as they are.
constexpr int EW_DIGIT_GLYPHS = 309;   // -> EngineWordsRec::digitGlyphs
constexpr int EW_PULSE = 318;          // pulse counter of the pulsing tint, 1..44
constexpr int EW_CANVAS = 323;         // -> EngineWordsRec::canvasSurface
constexpr int EW_SCREEN = 324;         // -> EngineWordsRec::screenSurface
constexpr int EW_CANVAS_STATE = 325;
constexpr int EW_CANVAS_IS_TARGET = 326;
constexpr int EW_VIEW_X = 327;
constexpr int EW_VIEW_Y = 328;
constexpr int EW_LOOT_LIST = 331;     // -> EngineWordsRec::lootList
constexpr int EW_FORMATION = 339;     // nine {slot, x, y}: slot n at 339 + 3n
constexpr int EW_FIGHT_STATE = 384;   // 384-443, the fight's words
constexpr int EW_FIGHT_PHASE = 384;
constexpr int EW_PARTY_LIST = 388;   // -> EngineWordsRec::partyList
constexpr int EW_ENEMY_LIST = 389;   // -> EngineWordsRec::enemyList
constexpr int EW_EFFECT_KIND = 394;
constexpr int EW_EFFECT_VALUE = 395;
constexpr int EW_MAP_CELL_X = 399;
constexpr int EW_MAP_CELL_Y = 400;
constexpr int EW_GOLD_WON = 401;
constexpr int EW_INPUT_STATE = 426;
constexpr int EW_KEY_ITEM_LIST = 443;   // -> EngineWordsRec::keyItemList
constexpr int EW_ACTION_TABLES = 450;

// The engine's shared words. word[0..255] are GameFlags (8,192 bits: bit n is
// bit n mod 32 of word n / 32); the rest are the engine's plain 32-bit words
// at their fixed indices. Pointers live beside the words, never inside them.
struct EngineWordsRec {
    int32_t word[ENGINE_WORD_COUNT];

    RecordList* digitGlyphs;   // 309: digit glyphs of the number drawing
    Surface* canvasSurface;    // 323: the scene canvas, null before the first kind-0 object
    Surface* screenSurface;    // 324: the real frame surface, remembered at the first swap
    RecordList* lootList;      // 331: items won in the fight
    RecordList* partyList;     // 388
    RecordList* enemyList;     // 389
    RecordList* keyItemList;   // 443
};
extern EngineWordsRec EngineWords;

// The 8,192 flag bits in the first 256 words of EngineWords. Bit numbers come
// from scripts: one outside 0-8191 is refused (Test answers 0).
struct GameFlagBits {
    static uint32_t Test(int n);   // the word masked with the bit
    static void Set(int n);
    static void Clear(int n);
    static void Put(int n, int set) { set ? Set(n) : Clear(n); }
    static uint32_t* Words();   // EngineWords.word[0..255]
};
inline constexpr GameFlagBits GameFlags{};
constexpr int GAME_FLAG_BYTES = 1024;

// Zeroes the 1,024 bytes of GameFlags.
void ClearGameFlags();

// Characters of value in decimal, a minus sign counted.
int CountDigits(int32_t value);
// The digit 0-9 at position (0 = first character; past the end = the last
// character; a minus sign gives 0).
int DigitAt(int32_t value, int position);
