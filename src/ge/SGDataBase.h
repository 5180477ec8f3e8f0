// The GE data files: ten files of records (items and skills, object
// definitions, event scripts, fight-area tables), the index from (mode, id)
// to a record, the optional pre-built "GeIndex.dat", the record parser, the
// 80-entry record cache and the parameter block of one command.
#pragma once
#include <cstdint>

#include "ge/DataFile.h"
#include "ge/SGData.h"

// A GE keyword is a word in 0x7F000000-0x7FFFFFFF: bits 20-23 the declared
// parameter count (15 any), 16-19 the width class (0: 4 bytes, 1: 2, 2: 1),
// 12-15 the mode, 0-11 the command number (0 in a record header).
constexpr uint32_t GE_END = 0x7F00FFFF;
constexpr uint32_t GE_HEAD_ITEM = 0x7F100000;     // mode 0: items and skills
constexpr uint32_t GE_HEAD_OBJECT = 0x7F101000;   // mode 1: object definitions
constexpr uint32_t GE_HEAD_SCRIPT = 0x7F102000;   // mode 2: event scripts
constexpr uint32_t GE_HEAD_AREA = 0x7F103000;     // mode 3: map fight-area tables

constexpr int GE_FILE_COUNT = 10;
constexpr int GE_MODE_COUNT = 16;
constexpr int GE_FILE_NAME_SIZE = 128;
constexpr uint32_t GE_HEAD_BYTES = 512;   // unread head of every GE data file
constexpr int GE_CACHE_SIZE = 80;

// A parsed record: one node per command in file order, header first and the
// end keyword last. A node's record is the keyword, then the parameters at
// the width of the keyword's class, or for a text the bytes and two zeros.
using GeRecord = RecordList;

// 16 bytes, also the entry format of "GeIndex.dat".
struct GeIndexEntry {
    uint32_t keyword;   // header keyword
    uint32_t id;
    uint32_t offset;   // from byte 512 of the file
    uint32_t file;     // file number 0-9
};
static_assert(sizeof(GeIndexEntry) == 16, "index entries are stored byte for byte");

struct GeParamBlock {
    uint32_t size;         // the node's record size
    uint32_t count;        // parameters: (size - 4) / width
    uint32_t width;        // 1, 2 or 4 (0 for a keyword with a bad width class)
    const uint8_t* data;   // the first parameter (the record + 4); a text command's text
};

inline bool GeIsKeyword(uint32_t w) { return (int32_t)w >= 0x7F000000; }
inline int GeWidthClass(uint32_t k) { return (int)((k >> 16) & 15); }
inline int GeDeclaredCount(uint32_t k) { return (int)((k >> 20) & 15); }
bool GeIsTextCommand(uint32_t k);
int GeHeaderMode(uint32_t word);
int GeKeywordMode(uint32_t word);
// 4, 2 or 1 for classes 0, 1, 2; 0 for any other class.
int GeParamWidth(uint32_t keyword);

// The GE data folder (ending in a path separator) and the ten file names;
// empty names get "GeData%d.dat".
extern char GeDataFolder[1024];
extern char GeFileNames[GE_FILE_COUNT][GE_FILE_NAME_SIZE];
// Sets the folder and the file names the engine uses: files 0-3 are
// "gfight.dat", "gfighta.dat", "gfightb.dat", "gfightc.dat" when "gfight.dat"
// exists, else "gfight1.dat" to "gfight4.dat"; 4-9 the hero, monster, level,
// item, magic and map files. Nothing is created or deleted.
void GeSetDataFolder(const char* folder);

// First call: builds the index (from "GeIndex.dat" when valid, else by
// parsing the files). Later calls open again the data files that are closed.
void GeInit();
void GeCloseFiles();
GeRecord* GeGetRecord(int mode, int id);
// A new record owned by the caller (free it with GeDeleteRecord).
GeRecord* GeLoadRecord(int mode, int id, uint32_t* consumed);
void GeDeleteRecord(GeRecord* record);
void GeFreeCache();
// Parses the record at offset (from byte 512) of file; null when it is
// rejected. *length gets the record's bytes through its end keyword.
GeRecord* GeParseRecord(DataFile* file, uint32_t offset, uint32_t* length);

// A record from GeGetRecord stays valid while pinned, even when the cache
// would drop it; the last unpin of a dropped record frees it.
void GePinRecord(GeRecord* record);
void GeUnpinRecord(GeRecord* record);
class GeRecordPin {
public:
    explicit GeRecordPin(GeRecord* r) : rec(r) { GePinRecord(rec); }
    ~GeRecordPin() { GeUnpinRecord(rec); }
    GeRecordPin(const GeRecordPin&) = delete;
    GeRecordPin& operator=(const GeRecordPin&) = delete;
    GeRecord* get() const { return rec; }

private:
    GeRecord* rec;
};

uint32_t GeNodeKeyword(const RecordNode* node);
void GeUnpackParams(RecordNode* node, GeParamBlock* block);
// Parameter i (clamped to the last) at its width: 1 and 2 bytes unsigned, 4
// signed; 0 without a block or without parameters.
int GeParam(int i, const GeParamBlock* block);

// The sink of every "ge error:" text: accepted and discarded. The hook sees
// them first when set (tests, the developer overlay).
void GeReportError(const char* text);
extern void (*GeErrorHook)(const char* text);

// Loader state, for the interpreter and for tests.
bool GeLoaderInitialised();
RecordList* GeKeywordList();        // 4-byte full keywords, sorted by their low 16 bits
RecordList* GeModeList(int mode);   // GeIndexEntry records; null when never created
DataFile* GeFile(int n);            // null when the slot is empty
uint32_t GeCacheCount();
// Deletes the keyword list and the mode lists and marks the loader uninitialised.
void GeReleaseIndex();
