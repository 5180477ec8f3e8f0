// The record list of the GE library.
#include "ge/SGData.h"

#include <cstring>

#include "shell/memory.h"

namespace {

// Keeps records in a doubly linked list and finds them by position or by an unsigned little-endian
// key at a byte offset. A cursor remembers the last node and its index, so positional access walks
// from there, and both must change together. Insert and Unlink do the relinking and counting, and
// the sorts are built from them by moving nodes through temporary lists. Detaching hands a node to
// the caller, while removing and clearing free it. List searches and sorts treat key widths other
// than 2 and 4 as 1.
int KeyWidth(int width) { return (width == 2 || width == 4) ? width : 1; }

// Assembling single bytes works at unaligned offsets: bytes 34 12 with width 2 give 0x1234.
uint32_t ReadLe(const uint8_t* p, int width)
{
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= (uint32_t)p[i] << (8 * i);
    return v;
}

// Whether a key of that width at that offset lies inside the node's record.
bool KeyFits(const RecordNode* node, uint32_t offset, int width)
{
    if (!node || !node->record) return false;
    // Testing the size first keeps the subtraction from wrapping. A 10-byte record with a 4-byte
    // key allows offsets 0 to 6.
    return node->size >= (uint32_t)width && offset <= node->size - (uint32_t)width;
}

// The node's key; 0 for a record too short to hold it.
uint32_t NodeKey(const RecordNode* node, uint32_t offset, int width)
{
    width = KeyWidth(width);
    if (!KeyFits(node, offset, width)) return 0;
    return ReadLe(static_cast<const uint8_t*>(node->record) + offset, width);
}

// A record too short for the key never matches, even for value 0, unlike NodeKey. The value is not
// cut to the width, so 0x101 cannot match a one-byte key.
bool NodeMatches(const RecordNode* node, uint32_t offset, uint32_t value, int width)
{
    width = KeyWidth(width);
    return KeyFits(node, offset, width) && ReadLe(static_cast<const uint8_t*>(node->record) + offset, width) == value;
}

}   // namespace

// Width 3 reads two bytes, and anything other than 1, 2 or 3 reads four, so the buffer must hold
// that many.
uint32_t ReadKeyValue(const void* p, int width)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (width == 1) return b[0];
    if (width == 2 || width == 3) return ReadLe(b, 2);
    return ReadLe(b, 4);
}

void CopyKeyValue(void* dest, const void* src, int width)
{
    if (width <= 0) return;
    // Width 3 copies two bytes and widths above 4 copy four.
    int n = width == 3 ? 2 : width > 4 ? 4 : width;
    std::memcpy(dest, src, (size_t)n);
}

// Only resets the fields and frees nothing, so nodes still linked would be lost.
void RecordList::Create()
{
    first = nullptr;
    count = 0;
    cursorIndex = 0;
    cursorNode = nullptr;
    freeAux = 1;
}

RecordNode* RecordList::NewNode(uint32_t size)
{
    RecordNode* node = static_cast<RecordNode*>(MEM_ALLOC_ZERO(sizeof(RecordNode)));
    if (!node) return nullptr;
    node->size = 0;
    node->record = nullptr;
    if (size > 0) {
        // MemAlloc takes a signed size; a record beyond that cannot be had.
        if (size <= 0x7FFFFFFFu) node->record = MEM_ALLOC_ZERO(size);
        // When the record cannot be allocated the node is still returned, with size 0 and a null
        // record, so callers must check the record too.
        if (node->record) node->size = size;
    }
    node->aux = nullptr;
    node->lower = node->higher = nullptr;
    return node;
}

// The node must already be out of the list, because its neighbours are not relinked.
void RecordList::FreeNode(RecordNode* node, bool withAux)
{
    if (!node) return;
    if (node->record) MEM_FREE(node->record);
    if (withAux && node->aux) MEM_FREE(node->aux);
    MEM_FREE(node);
}

void RecordList::RepairCursor()
{
    // A cursor past the end or without a node restarts at the first node; in an empty list it
    // stays null.
    if (cursorIndex > count - 1 || !cursorNode) {
        cursorIndex = 0;
        cursorNode = first;
    }
}

// Walks from the cursor in either direction, so going from index 10 to 12 takes two steps. The
// target must be below the count; running off the end clears the cursor and gives null.
RecordNode* RecordList::WalkTo(uint32_t target)
{
    RepairCursor();
    RecordNode* n = cursorNode;
    uint32_t i = cursorIndex;
    while (n && i > target) {
        n = n->lower;
        --i;
    }
    while (n && i < target) {
        n = n->higher;
        ++i;
    }
    cursorNode = n;
    cursorIndex = n ? i : 0;
    return n;
}

RecordNode* RecordList::At(uint32_t index)
{
    if (count == 0) return nullptr;
    // An index past the end means the last node, which is what lets RECORD_LAST work here.
    if (index > count - 1) index = count - 1;
    return WalkTo(index);
}

// Searches from the front, so the lowest matching index wins. The index is written only on a hit,
// and the cursor is not moved to the match; Find does that.
RecordNode* RecordList::FindKey(uint32_t offset, uint32_t value, int width, uint32_t* index)
{
    RepairCursor();
    uint32_t i = 0;
    for (RecordNode* n = first; n; n = n->higher, ++i) {
        if (NodeMatches(n, offset, value, width)) {
            *index = i;
            return n;
        }
    }
    return nullptr;
}

RecordNode* RecordList::Find(uint32_t offset, uint32_t value, int width)
{
    uint32_t i = 0;
    RecordNode* n = FindKey(offset, value, width, &i);
    if (n) {
        cursorNode = n;
        cursorIndex = i;
    }
    return n;
}

RecordNode* RecordList::Find2(uint32_t offsetA, uint32_t valueA, int widthA, uint32_t offsetB, uint32_t valueB,
                              int widthB)
{
    RepairCursor();
    uint32_t i = 0;
    for (RecordNode* n = first; n; n = n->higher, ++i) {
        // Both keys must match in the same record.
        if (NodeMatches(n, offsetA, valueA, widthA) && NodeMatches(n, offsetB, valueB, widthB)) {
            cursorNode = n;
            cursorIndex = i;
            return n;
        }
    }
    return nullptr;
}

// Links the node itself, not a copy, and overwrites its links, so it must not belong to another
// list. An index past the count appends.
void RecordList::Insert(RecordNode* node, uint32_t index)
{
    if (!node) return;
    if (index > count) index = count;
    if (count == 0) {
        node->lower = node->higher = nullptr;
        first = node;
    } else if (index == 0) {
        node->lower = nullptr;
        node->higher = first;
        first->lower = node;
        first = node;
    } else if (index == count) {
        RecordNode* last = WalkTo(count - 1);
        node->lower = last;
        node->higher = nullptr;
        last->higher = node;
    } else {
        // The new node goes in front of the one holding that index: X at 1 in A B C gives A X B C.
        RecordNode* at = WalkTo(index);
        node->lower = at->lower;
        node->higher = at;
        at->lower->higher = node;
        at->lower = node;
    }
    ++count;
    // With the cursor on the new node, a run of appends needs no walking.
    cursorNode = node;
    cursorIndex = index;
}

// Takes the node at index out; the cursor goes to the node now holding that
// index, or to the first node when the last one went.
void RecordList::Unlink(RecordNode* node, uint32_t index)
{
    // The index must be the node's real position, as the cursor takes it over for the following
    // node.
    RecordNode* next = node->higher;
    if (node->lower) node->lower->higher = node->higher;
    else first = node->higher;
    if (node->higher) node->higher->lower = node->lower;
    node->lower = node->higher = nullptr;
    --count;
    if (next) {
        cursorNode = next;
        cursorIndex = index;
    } else {
        cursorNode = first;
        cursorIndex = 0;
    }
}

// The caller owns the returned node. Null from an empty list is what ends the loops that drain a
// list through this method.
RecordNode* RecordList::DetachAt(uint32_t index)
{
    if (count == 0) return nullptr;
    if (index > count - 1) index = count - 1;
    RecordNode* n = WalkTo(index);
    if (!n) return nullptr;
    Unlink(n, index);
    return n;
}

RecordNode* RecordList::DetachByKey(uint32_t offset, uint32_t value, int width)
{
    uint32_t i = 0;
    RecordNode* n = FindKey(offset, value, width, &i);
    if (n) Unlink(n, i);
    return n;
}

// The index is clamped as in DetachAt, so one past the end removes the last node.
void RecordList::RemoveAt(uint32_t index)
{
    RecordNode* n = DetachAt(index);
    FreeNode(n, freeAux != 0);
}

void RecordList::RemoveByKey(uint32_t offset, uint32_t value, int width)
{
    RecordNode* n = DetachByKey(offset, value, width);
    FreeNode(n, freeAux != 0);
}

void RecordList::Sort(uint32_t offset, int width, bool descending)
{
    // Only the first record is checked for room. Later records too short for the key sort as key
    // 0.
    if (count < 2 || !KeyFits(first, offset, KeyWidth(width))) return;
    RecordList scratch;
    while (RecordNode* n = DetachAt(0)) scratch.Insert(n, RECORD_LAST);
    // This also puts freeAux back to 1.
    Create();
    while (scratch.Count() > 0) {
        uint32_t best = 0, i = 0;
        uint32_t bestKey = 0;
        for (RecordNode* n = scratch.first; n; n = n->higher, ++i) {
            uint32_t k = NodeKey(n, offset, width);
            // The strict comparison picks the earliest of equal keys, so ties keep their order.
            // Each pick scans all remaining nodes, so time grows with the square of the count.
            if (i == 0 || (descending ? k > bestKey : k < bestKey)) {
                best = i;
                bestKey = k;
            }
        }
        Insert(scratch.DetachAt(best), RECORD_LAST);
    }
}

void RecordList::SortAscending(uint32_t offset, int width) { Sort(offset, width, false); }
void RecordList::SortDescending(uint32_t offset, int width) { Sort(offset, width, true); }

// Sorts by B only within neighbouring nodes of equal A and never reorders the runs. Ascending, the
// pairs (1,9) (1,3) (2,5) (1,1) become (1,3) (1,9) (2,5) (1,1); for a full two-key order, sort by
// A first.
void RecordList::SortRuns(uint32_t offsetA, int widthA, uint32_t offsetB, int widthB, bool descending)
{
    if (count < 2 || !KeyFits(first, offsetA, KeyWidth(widthA)) || !KeyFits(first, offsetB, KeyWidth(widthA))) return;
    RecordList p, q;
    while (RecordNode* n = DetachAt(0)) p.Insert(n, RECORD_LAST);
    Create();
    // Sorts the collected run, appends it to this list and leaves q empty for the next one.
    auto flush = [&]() {
        q.Sort(offsetB, widthB, descending);
        while (RecordNode* m = q.DetachAt(0)) Insert(m, RECORD_LAST);
    };
    while (RecordNode* n = p.DetachAt(0)) {
        // The finished run must go out before a node with a different A joins q.
        if (q.Count() > 0 && NodeKey(n, offsetA, widthA) != NodeKey(q.At(RECORD_LAST), offsetA, widthA)) flush();
        q.Insert(n, RECORD_LAST);
    }
    // No key change follows the last run, so it is written out here.
    flush();
}

void RecordList::SortRunsAscending(uint32_t offsetA, int widthA, uint32_t offsetB, int widthB)
{
    SortRuns(offsetA, widthA, offsetB, widthB, false);
}
void RecordList::SortRunsDescending(uint32_t offsetA, int widthA, uint32_t offsetB, int widthB)
{
    SortRuns(offsetA, widthA, offsetB, widthB, true);
}

void RecordList::ClearWith(bool freeRecord, bool freeAuxPtr)
{
    RecordNode* n = first;
    while (n) {
        // The link is read before its node is freed.
        RecordNode* next = n->higher;
        if (freeRecord && n->record) MEM_FREE(n->record);
        if (freeAuxPtr && n->aux) MEM_FREE(n->aux);
        MEM_FREE(n);
        n = next;
    }
    Create();
}

// The freeAux choice is read before ClearWith resets it.
void RecordList::Clear() { ClearWith(true, freeAux != 0); }

// Frees nodes and records but leaves the aux blocks to whoever else holds them.
void RecordList::ClearKeepAux()
{
    freeAux = 0;
    ClearWith(true, false);
    freeAux = 1;
}

// Frees the nodes only; records and aux blocks survive, so their pointers must be held elsewhere
// beforehand.
void RecordList::ClearDetach() { ClearWith(false, false); }
