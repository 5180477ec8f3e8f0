// The GE library's record list: a doubly linked list of variable-size byte
// records addressed by index, with a remembered position (the cursor) that
// makes walking it in index order cheap, and search, removal and sorting by a
// little-endian key at a fixed byte offset inside each record.
//
// Nodes and records come from MemAlloc. Each node may carry one aux pointer,
// freed with MemFree when the list deletes the node, unless the list is
// cleared with ClearKeepAux (aux pointers that are functions or objects).
#pragma once
#include <cstdint>

struct RecordNode {
    uint32_t size;        // bytes of the record
    void* record;         // size bytes, zero-filled at creation; null when size is 0
    void* aux;            // companion pointer
    RecordNode* lower;    // neighbour at index - 1 (null at index 0)
    RecordNode* higher;   // neighbour at index + 1 (null at the last node)
};

constexpr uint32_t RECORD_LAST = 0xFFFFFFFFu;   // index -1: the last node

// A key of `width` bytes (1, 2 or 4; any other width reads as 1), little-endian,
// zero-extended. 1 reads a u8, 2 and 3 a u16, 4 and above (and 0) a u32.
uint32_t ReadKeyValue(const void* p, int width);
// Copies 1, 2 or 4 bytes: 3 copies 2, above 4 copies 4, 0 copies nothing.
void CopyKeyValue(void* dest, const void* src, int width);

class RecordList {
public:
    RecordList() { Create(); }
    ~RecordList() { Destroy(); }
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    // Empty list: no nodes, count 0, cursor 0 and unset, freeing aux pointers.
    void Create();
    void Destroy() { Clear(); }

    // A node with a zero-filled record of size bytes (none for 0), no aux, no links.
    static RecordNode* NewNode(uint32_t size);
    // Frees a node that belongs to no list, with its record (and aux when freeAux).
    static void FreeNode(RecordNode* node, bool freeAux);

    uint32_t Count() const { return count; }
    uint32_t Cursor() const { return cursorIndex; }
    RecordNode* Head() { return At(0); }

    // The node at index (-1 or past the last: the last node); null when empty.
    RecordNode* At(uint32_t index);
    RecordNode* Find(uint32_t offset, uint32_t value, int width);
    RecordNode* Find2(uint32_t offsetA, uint32_t valueA, int widthA, uint32_t offsetB, uint32_t valueB, int widthB);
    // Links node in to take that index (0 front; -1 or past the count appends).
    void Insert(RecordNode* node, uint32_t index);
    RecordNode* DetachAt(uint32_t index);
    RecordNode* DetachByKey(uint32_t offset, uint32_t value, int width);
    void RemoveAt(uint32_t index);
    void RemoveByKey(uint32_t offset, uint32_t value, int width);

    void SortAscending(uint32_t offset, int width);
    void SortDescending(uint32_t offset, int width);
    void SortRunsAscending(uint32_t offsetA, int widthA, uint32_t offsetB, int widthB);
    void SortRunsDescending(uint32_t offsetA, int widthA, uint32_t offsetB, int widthB);

    void Clear();          // nodes, records and aux pointers
    void ClearKeepAux();   // nodes and records; aux pointers left alone
    void ClearDetach();    // nodes only; records and aux pointers left alone

private:
    RecordNode* first;
    uint32_t count;
    uint32_t cursorIndex;
    RecordNode* cursorNode;
    int freeAux;

    void RepairCursor();
    RecordNode* WalkTo(uint32_t target);   // target < count; moves the cursor
    RecordNode* FindKey(uint32_t offset, uint32_t value, int width, uint32_t* index);
    void Unlink(RecordNode* node, uint32_t index);
    void Sort(uint32_t offset, int width, bool descending);
    void SortRuns(uint32_t offsetA, int widthA, uint32_t offsetB, int widthB, bool descending);
    void ClearWith(bool freeRecord, bool freeAuxPtr);
};
