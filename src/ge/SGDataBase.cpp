// The GE data loader: indexing, "GeIndex.dat", the record parser, the record
// cache and parameter access. Every word of a data file is untrusted: reads
// stop at the file's end, and a record without its end keyword or a text
// without its "%%" is rejected.
#include "ge/SGDataBase.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fs.h"

// Prefix that FilePath puts before each file name as it stands. No separator is added, so the
// folder text has to end with one.
char GeDataFolder[1024];
// Names by file number. An empty slot counts as unset and is filled in by DefaultNames.
char GeFileNames[GE_FILE_COUNT][GE_FILE_NAME_SIZE];
// Receiver of all error texts; while it is null they are dropped. Report passes a buffer on its
// own stack, so a hook that wants the text after returning must copy it.
void (*GeErrorHook)(const char* text) = nullptr;

namespace {

// Bytes per stored parameter, indexed by width class: class 0 keeps whole words, class 1 two
// bytes, class 2 one byte.
constexpr int kWidthTable[3] = {4, 2, 1};

struct LoaderState {
    RecordList* modes[GE_MODE_COUNT] = {};
    RecordList* keywords = nullptr;
    DataFile* files[GE_FILE_COUNT] = {};
    // False for as long as the data files are being indexed. GeParseRecord then keeps each
    // parameter as four bytes, collects keywords and checks parameter counts; once it is true,
    // parameters are narrowed to their class width.
    bool initialised = false;
    // This field and the next two are written while indexing and printed by PositionMessage.
    int indexingFile = 0;   // for the position messages
    int recordOrdinal = 0;
    uint32_t lastId = 0;
};
LoaderState L;

// Kept in order of use: GeGetRecord moves each hit to the front and evicts from the back. The aux
// records are C++ objects, so they go through DropRecord and their nodes are freed with freeAux
// false.
RecordList* Cache = nullptr;   // nodes {u32 mode, u32 id}, aux the GeRecord

struct PinInfo {
    int count = 0;
    bool dropped = false;   // no longer in the cache: freed by the last unpin
};
// Keyed by record address, not by mode and id. A record evicted while pinned can therefore live on
// beside a fresh copy that a later GeGetRecord loads.
std::unordered_map<GeRecord*, PinInfo> Pins;

void Report(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    GeReportError(text);
}

// The top byte is cast before shifting because it could otherwise shift into the sign bit of an
// int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// Buffered reads of one file's bytes, by absolute position.
class FileBytes {
public:
    explicit FileBytes(DataFile* f) : file(f) {}
    // False past the end of the file or on a read failure.
    bool Byte(uint64_t pos, uint8_t* out)
    {
        if (pos >= file->size) return false;
        // Refills only when pos lies outside the buffered window [start, start + have). With have
        // at 0 the window is empty, so every position leads to a refill.
        if (pos < start || pos >= start + have) {
            if (!Fill(pos)) return false;
        }
        *out = buf[pos - start];
        return true;
    }
    // Built from single bytes, so a word may straddle two buffer fills. On failure *out is left
    // untouched.
    bool Word(uint64_t pos, uint32_t* out)
    {
        uint8_t b[4];
        for (int i = 0; i < 4; ++i)
            if (!Byte(pos + (uint64_t)i, &b[i])) return false;
        *out = Le32(b);
        return true;
    }

private:
    bool Fill(uint64_t pos)
    {
        // Byte has already checked pos < size, so the subtraction cannot wrap. Near the end the
        // window shrinks: in a file of 20000 bytes a fill at 16384 asks for 3616.
        uint32_t n = (uint32_t)std::min<uint64_t>(sizeof buf, file->size - pos);
        if (n == 0) return false;
        uint32_t count = n;
        if (!file->ReadAt(buf, (uint32_t)pos, &count) || count != n) {
            // The failed read may have overwritten part of buf, so the old window must not be used
            // again.
            have = 0;
            return false;
        }
        start = pos;
        have = n;
        return true;
    }
    DataFile* file;
    uint64_t start = 0;
    uint32_t have = 0;
    uint8_t buf[16384];
};

// Hands out a node only if its record has the full size asked for, so callers can copy into it
// after a null check alone.
RecordNode* NewRecordNode(uint32_t size)
{
    RecordNode* n = RecordList::NewNode(size);
    if (n && n->size != size) {
        RecordList::FreeNode(n, false);
        return nullptr;
    }
    return n;
}

// Compares the low 16 bits only: of several keywords that share them, the first one met is stored,
// as its full 32-bit word.
void RememberKeyword(uint32_t keyword)
{
    if (!L.keywords) L.keywords = new RecordList;
    if (L.keywords->Find(0, keyword & 0xFFFF, 2)) return;
    RecordNode* n = NewRecordNode(4);
    if (!n) return;
    std::memcpy(n->record, &keyword, 4);
    L.keywords->Insert(n, RECORD_LAST);
}

void PositionMessage(bool bangsFirst)
{
    if (bangsFirst)
        Report("ge error:GeData%d.dat,第%d組!!,上筆資料編號%d", L.indexingFile, L.recordOrdinal, (int)L.lastId);
    else Report("ge error:GeData%d.dat,第%d組,上筆資料編號%d!!", L.indexingFile, L.recordOrdinal, (int)L.lastId);
}

// Mode entries hold the keyword at byte 0 and the id at byte 4, both four bytes wide.
void SortModeList(RecordList* list)
{
    if (list) list->SortRunsAscending(0, 4, 4, 4);
}

void SortKeywords()
{
    if (L.keywords) L.keywords->SortAscending(0, 2);
}

// Leaves every list pointer null, which BuildIndex and RememberKeyword take as the sign to create
// a new list.
void FreeIndexLists()
{
    for (auto& m : L.modes) {
        delete m;
        m = nullptr;
    }
    delete L.keywords;
    L.keywords = nullptr;
}

// Fills empty slots only, so names chosen by GeSetDataFolder are kept.
void DefaultNames()
{
    for (int i = 0; i < GE_FILE_COUNT; ++i)
        if (!GeFileNames[i][0]) std::snprintf(GeFileNames[i], GE_FILE_NAME_SIZE, "GeData%d.dat", i);
}

std::string FilePath(const char* name) { return std::string(GeDataFolder) + name; }

// Opens file n when it is closed; reports an existing file that fails to open.
void OpenDataFile(int n)
{
    // The DataFile object stays in its slot even if opening fails, so users of L.files must test
    // IsOpen as well as null.
    if (!L.files[n]) L.files[n] = new DataFile;
    DataFile* f = L.files[n];
    if (f->IsOpen()) return;
    std::string path = FilePath(GeFileNames[n]);
    if (!f->Open(path.c_str()) && plat::FileExists(path.c_str()))
        Report("ge error:GeData錯誤=>檔案%s錯誤%d", GeFileNames[n], (int)f->lastError);
}

// ---- "GeIndex.dat" --------------------------------------------------------------------------

class IndexReader {
public:
    // Sequential reader: pos moves only after a complete read, so it stays within the file and
    // Left cannot wrap.
    explicit IndexReader(DataFile* f) : file(f) {}
    bool Int(int32_t* v)
    {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        *v = (int32_t)Le32(b);
        return true;
    }
    bool Bytes(void* out, uint32_t n)
    {
        if (n == 0) return true;
        uint32_t count = n;
        if (!file->ReadAt(out, pos, &count) || count != n) return false;
        pos += n;
        return true;
    }
    uint32_t Left() const { return file->size - pos; }

private:
    DataFile* file;
    uint32_t pos = 0;
};

// One section: k entries, each an int32 size (which must be `size`) followed
// by that many bytes. The first entry's size stands for all of them.
bool ReadSection(IndexReader& r, uint32_t size, std::vector<uint8_t>* out)
{
    int32_t k;
    // An empty section is just its zero count, with no size word after it; out is then left as it
    // was.
    if (!r.Int(&k) || k < 0) return false;
    if (k == 0) return true;
    int32_t first;
    if (!r.Int(&first) || (uint32_t)first != size) return false;
    // The rest of the section is one block: the first entry's bytes, then
    // (size word, entry) pairs.
    uint64_t block = (uint64_t)size + (uint64_t)(k - 1) * (4 + size);
    if (block > r.Left()) return false;
    std::vector<uint8_t> raw(block);
    if (!r.Bytes(raw.data(), (uint32_t)block)) return false;
    out->resize((size_t)k * size);
    std::memcpy(out->data(), raw.data(), size);
    for (int32_t i = 1; i < k; ++i) {
        // Start of entry i's size word. For size 16, entry 2 has its size word at 16 + 20 = 36 and
        // its data at 40.
        const uint8_t* p = raw.data() + size + (size_t)(i - 1) * (4 + size);
        if (Le32(p) != size) return false;
        std::memcpy(out->data() + (size_t)i * size, p + 4, size);
    }
    return true;
}

// Reads the index; the loader's lists change only when the whole file is valid.
bool ReadIndexFile(DataFile* f)
{
    IndexReader r(f);
    std::vector<uint8_t> keywords;
    if (!ReadSection(r, 4, &keywords)) return false;
    int32_t m;
    // The mode count indexes the fixed arrays below, so it is bounded before use.
    if (!r.Int(&m) || m < 0 || m > GE_MODE_COUNT) return false;
    std::vector<uint8_t> modes[GE_MODE_COUNT];
    for (int32_t i = 0; i < m; ++i) {
        if (!ReadSection(r, 16, &modes[i])) return false;
        // Byte 12 of an entry is its file number, which GeLoadRecord later uses to index L.files.
        for (size_t e = 0; e < modes[i].size(); e += 16)
            if (Le32(&modes[i][e + 12]) >= (uint32_t)GE_FILE_COUNT) return false;
    }
    for (size_t i = 0; i < keywords.size(); i += 4)
        if (!GeIsKeyword(Le32(&keywords[i]))) return false;

    // Everything has been read and checked by now. From here on the old lists are deleted and
    // replaced, for the first m modes only.
    delete L.keywords;
    L.keywords = new RecordList;
    for (size_t i = 0; i < keywords.size(); i += 4) {
        RecordNode* n = NewRecordNode(4);
        if (!n) break;
        std::memcpy(n->record, &keywords[i], 4);
        L.keywords->Insert(n, RECORD_LAST);
    }
    for (int32_t i = 0; i < m; ++i) {
        delete L.modes[i];
        L.modes[i] = new RecordList;
        for (size_t e = 0; e < modes[i].size(); e += 16) {
            RecordNode* n = NewRecordNode(16);
            if (!n) break;
            std::memcpy(n->record, &modes[i][e], 16);
            L.modes[i]->Insert(n, RECORD_LAST);
        }
        SortModeList(L.modes[i]);
    }
    SortKeywords();
    return true;
}

// A missing or empty index is passed over silently; a damaged one is reported. Either way false
// makes GeInit build the index from the data files.
bool TryIndexFile()
{
    DataFile index;
    std::string path = FilePath("GeIndex.dat");
    if (!index.Open(path.c_str()) || index.size == 0) return false;
    if (ReadIndexFile(&index)) return true;
    GeReportError("ge error:GeIndex.dat is damaged; indexing the data files");
    return false;
}

// ---- Indexing by parsing --------------------------------------------------------------------

void IndexFile(int n, std::vector<GeIndexEntry>* out)
{
    DataFile* f = L.files[n];
    // The size test also keeps the subtraction in the loop condition below from wrapping.
    if (!f || !f->IsOpen() || f->lastError != 0 || f->size <= GE_HEAD_BYTES) return;
    L.recordOrdinal = 0;
    // Offsets are counted from the end of the file's head, which GeParseRecord adds back.
    uint32_t offset = 0;
    while (offset < f->size - GE_HEAD_BYTES) {
        uint32_t length = 0;
        GeRecord* rec = GeParseRecord(f, offset, &length);
        // A record that does not parse ends this file's index: its offset is
        // never parsed again, and nothing after it can be framed.
        if (!rec) break;
        RecordNode* head = rec->At(0);
        GeIndexEntry e{};
        e.keyword = GeNodeKeyword(head);
        // Indexing runs before the loader is initialised, so the first parameter is still a whole
        // word at byte 4 and can be taken as the id. A head without parameters keeps id 0.
        if (head && head->size >= 8) std::memcpy(&e.id, (uint8_t*)head->record + 4, 4);
        e.offset = offset;
        e.file = (uint32_t)n;
        out->push_back(e);
        L.lastId = e.id;
        ++L.recordOrdinal;
        GeDeleteRecord(rec);
        if (length == 0) break;
        // length covers the record through its end keyword, so the next record starts right there.
        offset += length;
        if (offset < length) break;   // wrapped
    }
}

// Works in two passes: first all files are opened and parsed into per-file entries, then the
// entries go into the mode lists in file order. The duplicate check depends on that order.
void BuildIndex()
{
    std::vector<GeIndexEntry> entries[GE_FILE_COUNT];
    for (int n = 0; n < GE_FILE_COUNT; ++n) {
        OpenDataFile(n);
        L.indexingFile = n;
        IndexFile(n, &entries[n]);
    }
    for (int n = 0; n < GE_FILE_COUNT; ++n) {
        for (const GeIndexEntry& e : entries[n]) {
            // The mode is bits 12 to 15 of the head keyword: a low half of 0x3000 goes to mode 3.
            int mode = (e.keyword & 0xFFFF) ? (int)((e.keyword >> 12) & 15) : 0;
            if (!L.modes[mode]) L.modes[mode] = new RecordList;
            RecordNode* node = NewRecordNode(16);
            if (!node) continue;
            std::memcpy(node->record, &e, 16);
            L.modes[mode]->Insert(node, RECORD_LAST);
        }
    }
    // Duplicate ids: the first in file order stays.
    for (int mode = 0; mode < GE_MODE_COUNT; ++mode) {
        RecordList* list = L.modes[mode];
        if (!list) continue;
        // Ids need to be unique within one mode only, so each mode starts with an empty set.
        std::unordered_set<uint32_t> seen;
        uint32_t i = 0;
        while (i < list->Count()) {
            RecordNode* node = list->At(i);
            uint32_t id;
            std::memcpy(&id, (uint8_t*)node->record + 4, 4);
            if (seen.insert(id).second) {
                ++i;
                continue;
            }
            Report("ge error:GeData錯誤=>Mode%d有重複的編號%d!!", mode, (int)id);
            // i is not advanced, because the next node moves into the removed index.
            list->RemoveAt(i);
        }
        // Sorting has to wait until duplicates are gone; sorted earlier, the list would no longer
        // show which entry came first in the files.
        SortModeList(list);
    }
    SortKeywords();
}

// Bytes per parameter in a parsed record: four during indexing and for a bad width class,
// otherwise the class width. GeUnpackParams picks its divisor by the same rule, so the two must
// change together.
uint32_t ParamWidthStored(uint32_t keyword)
{
    if (!L.initialised) return 4;
    int w = GeParamWidth(keyword);
    return w ? (uint32_t)w : 4;
}

}   // namespace

// ---- Keyword fields -------------------------------------------------------------------------

bool GeIsTextCommand(uint32_t k)
{
    // The end keyword is excluded explicitly, since treating it as text would make the parser look
    // for "%%" beyond the record. Commands from 0xF000 up with width class 0 carry ordinary
    // parameters.
    return GeIsKeyword(k) && (k & 0xFFFF) >= 0xF000 && GeWidthClass(k) != 0 && k != GE_END;
}

// Accepts only words that can open a record, with the low 12 bits zero: a low half of 0x5000 gives
// 5, while 0x5001 gives -1.
int GeHeaderMode(uint32_t word)
{
    if (!GeIsKeyword(word)) return -1;
    if ((word & 0xFFFF) == 0) return 0;
    if ((word & 0xFFF) == 0) return (int)((word >> 12) & 15);
    return -1;
}

// Unlike GeHeaderMode this takes any keyword, so a low half of 0x5001 gives 5.
int GeKeywordMode(uint32_t word)
{
    if (!GeIsKeyword(word)) return -1;
    if ((word & 0xFFFF) == 0) return 0;
    return (int)((word >> 12) & 15);
}

// Returns 0 for a class outside the table; callers treat that as a bad width and fall back to
// whole words.
int GeParamWidth(uint32_t keyword)
{
    int c = GeWidthClass(keyword);
    return c < 3 ? kWidthTable[c] : 0;
}

// ---- File set -------------------------------------------------------------------------------

void GeSetDataFolder(const char* folder)
{
    // Files that are already open stay open, because OpenDataFile skips them. A new folder reaches
    // them only after GeCloseFiles.
    std::snprintf(GeDataFolder, sizeof GeDataFolder, "%s", folder ? folder : "");
    static const char* const kFight[2][4] = {{"gfight.dat", "gfighta.dat", "gfightb.dat", "gfightc.dat"},
                                             {"gfight1.dat", "gfight2.dat", "gfight3.dat", "gfight4.dat"}};
    static const char* const kRest[6] = {"ghero.dat", "gmon.dat", "glevel.dat", "gitem.dat", "gmagic.dat", "gmap.dat"};
    DataFile probe;
    // The presence of gfight.dat decides which of the two name sets fills slots 0 to 3; slots 4 to
    // 9 are the same in both.
    int set = probe.Exists(FilePath("gfight.dat").c_str()) ? 0 : 1;
    for (int i = 0; i < 4; ++i) std::snprintf(GeFileNames[i], GE_FILE_NAME_SIZE, "%s", kFight[set][i]);
    for (int i = 0; i < 6; ++i) std::snprintf(GeFileNames[4 + i], GE_FILE_NAME_SIZE, "%s", kRest[i]);
}

void GeInit()
{
    // With the index already in place, a further call only fills in empty names and opens files
    // that are closed.
    if (L.initialised) {
        DefaultNames();
        for (int n = 0; n < GE_FILE_COUNT; ++n) OpenDataFile(n);
        return;
    }
    // This path returns without opening any data file. GeLoadRecord finds no open file until a
    // further GeInit call opens them.
    if (TryIndexFile()) {
        L.initialised = true;
        return;
    }
    DefaultNames();
    // BuildIndex appends to whatever lists exist, so leftovers must go first.
    FreeIndexLists();
    BuildIndex();
    // Set only after BuildIndex, which relies on the parser's indexing behaviour while this is
    // false.
    L.initialised = true;
}

void GeCloseFiles()
{
    for (auto& f : L.files) {
        delete f;
        f = nullptr;
    }
}

bool GeLoaderInitialised() { return L.initialised; }
RecordList* GeKeywordList() { return L.keywords; }
RecordList* GeModeList(int mode) { return (mode >= 0 && mode < GE_MODE_COUNT) ? L.modes[mode] : nullptr; }
DataFile* GeFile(int n) { return (n >= 0 && n < GE_FILE_COUNT) ? L.files[n] : nullptr; }

// Drops the index but leaves open files and cached records alone. The next GeInit indexes again.
void GeReleaseIndex()
{
    FreeIndexLists();
    L.initialised = false;
    L.indexingFile = L.recordOrdinal = 0;
    L.lastId = 0;
}

// ---- Parsing --------------------------------------------------------------------------------

GeRecord* GeParseRecord(DataFile* file, uint32_t offset, uint32_t* length)
{
    if (length) *length = 0;
    if (!file || !file->IsOpen() || file->size <= GE_HEAD_BYTES) return nullptr;
    FileBytes bytes(file);
    // Positions are 64-bit, so an offset near the 32-bit limit runs past the file's end and fails
    // there instead of wrapping to its start.
    const uint64_t base = (uint64_t)GE_HEAD_BYTES + offset;
    uint64_t pos = 0;
    GeRecord* rec = new GeRecord;
    auto reject = [&]() -> GeRecord* {
        delete rec;
        return nullptr;
    };
    std::vector<uint32_t> params;
    std::vector<uint8_t> text;

    uint32_t keyword;
    if (!bytes.Word(base + pos, &keyword)) return reject();
    for (;;) {
        if (!GeIsKeyword(keyword)) {
            GeReportError("ge error:GeData錯誤=>開頭不是關鍵字!!");
            PositionMessage(false);
            return reject();
        }
        if (rec->Count() == 0) {
            // A record must open with a mode header, a keyword whose low 12 bits are zero.
            if (keyword & 0xFFF) {
                GeReportError("ge error:GeData錯誤=>開頭關鍵字不正確!!");
                PositionMessage(true);
                return reject();
            }
            if (keyword == GE_END) {
                GeReportError("ge error:GeData錯誤=>開頭不能為結尾關鍵字!!");
                PositionMessage(true);
                return reject();
            }
        }
        // Counts the keyword just accepted. A header with two parameters followed by the end
        // keyword takes pos to 4, 12 and then 16, which becomes the length.
        pos += 4;
        if (!L.initialised) RememberKeyword(keyword);

        RecordNode* node = nullptr;
        uint32_t next = 0;
        bool haveNext = false;
        if (GeIsTextCommand(keyword)) {
            text.clear();
            for (;;) {
                uint8_t b, c;
                if (!bytes.Byte(base + pos, &b)) return reject();   // no "%%" before the end
                // A single '%' is ordinary text; only two in a row end it, and neither is stored.
                if (b == '%') {
                    if (!bytes.Byte(base + pos + 1, &c)) return reject();
                    if (c == '%') {
                        pos += 2;
                        break;
                    }
                }
                text.push_back(b);
                ++pos;
            }
            // Keyword, text and two spare bytes. The record is created zero-filled, so the text
            // ends in two zero bytes: "AB" takes 4 + 2 + 2 = 8.
            node = NewRecordNode((uint32_t)(4 + text.size() + 2));
            if (!node) return reject();
            std::memcpy(node->record, &keyword, 4);
            if (!text.empty()) std::memcpy((uint8_t*)node->record + 4, text.data(), text.size());
        } else {
            params.clear();
            // The end keyword takes no parameters. Reading on would run into the next record, or
            // past the end of the file for the last one.
            if (keyword != GE_END) {
                for (;;) {
                    uint32_t w;
                    if (!bytes.Word(base + pos, &w)) return reject();   // no end keyword
                    // Parameters have no count in the file; the next keyword ends them. It is kept
                    // in next and pos stays on it, so that the top of the loop counts its four
                    // bytes.
                    if (GeIsKeyword(w)) {
                        next = w;
                        haveNext = true;
                        break;
                    }
                    params.push_back(w);
                    pos += 4;
                }
            }
            if (!L.initialised && keyword != GE_END) {
                int declared = GeDeclaredCount(keyword);
                // A declared count of 15 switches this check off. A mismatch is only reported: the
                // record keeps the parameters that were actually found.
                if (declared != 15 && params.size() > (size_t)declared) {
                    Report("ge error:GeData錯誤!!,指令%x參數超過", keyword);
                    PositionMessage(true);
                } else if (declared != 15 && params.size() < (size_t)declared) {
                    Report("ge error:GeData錯誤!!,指令%x參數不夠", keyword);
                    PositionMessage(true);
                }
            }
            uint32_t width = ParamWidthStored(keyword);
            node = NewRecordNode((uint32_t)(4 + params.size() * width));
            if (!node) return reject();
            uint8_t* p = (uint8_t*)node->record;
            std::memcpy(p, &keyword, 4);
            for (size_t i = 0; i < params.size(); ++i) {
                uint32_t v = params[i];
                // Stores the low bytes first and drops the rest: 0x00012345 at width 2 becomes 45
                // 23.
                for (uint32_t b = 0; b < width; ++b) p[4 + i * width + b] = (uint8_t)(v >> (8 * b));
            }
        }
        rec->Insert(node, RECORD_LAST);
        if (keyword == GE_END) {
            if (length) *length = (uint32_t)pos;
            // Puts the cursor back on the head node after the appends.
            rec->At(0);
            return rec;
        }
        // Keeps the record's length within the 32 bits of *length.
        if (pos > 0xFFFFFFFFull - GE_HEAD_BYTES) return reject();
        if (haveNext) {
            keyword = next;
        } else if (!bytes.Word(base + pos, &keyword)) {
            return reject();
        }
    }
}

void GeDeleteRecord(GeRecord* record) { delete record; }

// ---- Loading and the cache ------------------------------------------------------------------

GeRecord* GeLoadRecord(int mode, int id, uint32_t* consumed)
{
    if (consumed) *consumed = 0;
    if (mode < 0 || mode >= GE_MODE_COUNT || !L.modes[mode]) return nullptr;
    RecordNode* entryNode = L.modes[mode]->Find(4, (uint32_t)id, 4);
    if (!entryNode || entryNode->size < 16) return nullptr;
    GeIndexEntry e;
    std::memcpy(&e, entryNode->record, 16);
    if (e.file >= (uint32_t)GE_FILE_COUNT) return nullptr;
    DataFile* f = L.files[e.file];
    if (!f || !f->IsOpen() || f->lastError != 0) return nullptr;
    GeRecord* rec = GeParseRecord(f, e.offset, consumed);
    if (!rec) {
        Report("ge error:GeData錯誤=>mode%d,id%d的物件資料不存在!!", mode, id);
        return nullptr;
    }
    rec->At(0);
    return rec;
}

namespace {

// A record leaves the cache: freed unless someone holds a pin on it.
void DropRecord(GeRecord* rec)
{
    if (!rec) return;
    auto it = Pins.find(rec);
    if (it != Pins.end() && it->second.count > 0) {
        // The pin holder still uses the record, so freeing it is left to the last GeUnpinRecord.
        it->second.dropped = true;
        return;
    }
    if (it != Pins.end()) Pins.erase(it);
    GeDeleteRecord(rec);
}

}   // namespace

// The cache keeps ownership of the result. A later call may evict and free it, so a caller that
// holds it across other loads must pin it.
GeRecord* GeGetRecord(int mode, int id)
{
    if (!Cache) Cache = new RecordList;
    RecordNode* node = Cache->Find2(0, (uint32_t)mode, 4, 4, (uint32_t)id, 4);
    if (node) {
        // Find2 leaves the cursor on the node it found, so Cursor gives its index. Detaching it
        // and inserting at 0 below marks it as most recently used.
        node = Cache->DetachAt(Cache->Cursor());
    } else {
        GeRecord* rec = GeLoadRecord(mode, id, nullptr);
        // Failed loads are not cached, so asking again parses again.
        if (!rec) return nullptr;
        node = NewRecordNode(8);
        if (!node) {
            GeDeleteRecord(rec);
            return nullptr;
        }
        uint32_t key[2] = {(uint32_t)mode, (uint32_t)id};
        std::memcpy(node->record, key, 8);
        node->aux = rec;
        // Evicts before the insert, so the count does not exceed GE_CACHE_SIZE afterwards. Nothing
        // is evicted when the load fails.
        while (Cache->Count() >= (uint32_t)GE_CACHE_SIZE) {
            RecordNode* last = Cache->DetachAt(RECORD_LAST);
            if (!last) break;
            DropRecord(static_cast<GeRecord*>(last->aux));
            RecordList::FreeNode(last, false);
        }
    }
    Cache->Insert(node, 0);
    return static_cast<GeRecord*>(node->aux);
}

// Empties the cache but keeps the list object for reuse. Pinned records outlive this until their
// last unpin.
void GeFreeCache()
{
    if (!Cache) return;
    while (RecordNode* n = Cache->DetachAt(0)) {
        DropRecord(static_cast<GeRecord*>(n->aux));
        RecordList::FreeNode(n, false);
    }
}

uint32_t GeCacheCount() { return Cache ? Cache->Count() : 0; }

// Pins are counted, so each call needs its own GeUnpinRecord.
void GePinRecord(GeRecord* record)
{
    if (record) ++Pins[record].count;
}

void GeUnpinRecord(GeRecord* record)
{
    auto it = record ? Pins.find(record) : Pins.end();
    if (it == Pins.end()) return;
    if (--it->second.count > 0) return;
    bool dropped = it->second.dropped;
    // The entry goes before the record is deleted, so no stale count remains for a later record at
    // the same address.
    Pins.erase(it);
    if (dropped) GeDeleteRecord(record);
}

// ---- Parameters -----------------------------------------------------------------------------

uint32_t GeNodeKeyword(const RecordNode* node)
{
    if (!node || !node->record || node->size < 4) return 0;
    uint32_t k;
    std::memcpy(&k, node->record, 4);
    return k;
}

// The block points into the node's record and copies nothing, so it is valid only while that
// record lives. The size and count messages do not stop the unpacking.
void GeUnpackParams(RecordNode* node, GeParamBlock* block)
{
    if (!node || !node->record || !block) return;
    if (node->size > 0xFFFF) GeReportError("ge error:GeData錯誤=>記憶體過大!!");
    uint32_t keyword = GeNodeKeyword(node);
    block->size = node->size;
    block->width = (uint32_t)GeParamWidth(keyword);
    // Parameters of a bad width class are kept as whole words.
    uint32_t stored = (L.initialised && block->width) ? block->width : 4;
    // The keyword's four bytes come off first: a record of 10 bytes at width 2 holds (10 - 4) / 2
    // = 3 parameters.
    block->count = node->size >= 4 ? (node->size - 4) / stored : 0;
    block->data = static_cast<const uint8_t*>(node->record) + 4;
    if ((keyword & 0xFFFF) < 0xF000 && block->count > 20) GeReportError("ge error:GeData錯誤=>參數數目超過20個!!");
}

int GeParam(int i, const GeParamBlock* block)
{
    if (!block || block->count == 0 || !block->data) return 0;
    // Out-of-range indexes are clamped, not refused: with three parameters, index 7 reads the last
    // and -1 the first. Only an empty block gives 0.
    if (i < 0) i = 0;
    if ((uint32_t)i > block->count - 1) i = (int)(block->count - 1);
    const uint8_t* p = block->data + (size_t)i * block->width;
    // Narrow parameters are zero-extended, whole words are signed: FF FF at width 2 reads 65535,
    // FF FF FF FF at width 4 reads -1. A bad width also returns -1, after a message.
    switch (block->width) {
    case 1: return p[0];
    case 2: return p[0] | (p[1] << 8);
    case 4: return (int32_t)Le32(p);
    default: GeReportError("ge error:讀取參數型態錯誤!!"); return -1;
    }
}

void GeReportError(const char* text)
{
    if (GeErrorHook && text) GeErrorHook(text);
}
