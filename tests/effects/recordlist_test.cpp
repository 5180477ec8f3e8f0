// The record list: indices and the cursor, keys, insertion, removal, sorting.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ge/SGData.h"
#include "shell/memory.h"

namespace {

// A node whose record holds the given bytes.
RecordNode* NodeWith(const std::vector<uint8_t>& bytes)
{
    RecordNode* n = RecordList::NewNode((uint32_t)bytes.size());
    if (!bytes.empty()) std::memcpy(n->record, bytes.data(), bytes.size());
    return n;
}

// A node of two little-endian u32 values (A at 0, B at 4).
RecordNode* Pair(uint32_t a, uint32_t b)
{
    std::vector<uint8_t> v(8);
    std::memcpy(&v[0], &a, 4);
    std::memcpy(&v[4], &b, 4);
    return NodeWith(v);
}

uint32_t U32(RecordNode* n, int at)
{
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(n->record) + at, 4);
    return v;
}

// The A values of the list in index order.
std::vector<uint32_t> Keys(RecordList& l, int at = 0)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < l.Count(); ++i) out.push_back(U32(l.At(i), at));
    return out;
}

class Records : public ::testing::Test {
protected:
    int32_t liveBefore = 0;
    void SetUp() override { liveBefore = MemLiveCount(); }
    void TearDown() override { EXPECT_EQ(MemLiveCount(), liveBefore) << "blocks left behind"; }
};

TEST_F(Records, NewNodesAndEmptyLists)
{
    RecordNode* n = RecordList::NewNode(12);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->size, 12u);
    ASSERT_NE(n->record, nullptr);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(static_cast<uint8_t*>(n->record)[i], 0);
    EXPECT_EQ(n->aux, nullptr);
    EXPECT_EQ(n->lower, nullptr);
    EXPECT_EQ(n->higher, nullptr);
    RecordList::FreeNode(n, true);
    RecordNode* z = RecordList::NewNode(0);
    EXPECT_EQ(z->record, nullptr);
    EXPECT_EQ(z->size, 0u);
    RecordList::FreeNode(z, true);

    RecordList l;
    EXPECT_EQ(l.Count(), 0u);
    EXPECT_EQ(l.Cursor(), 0u);
    EXPECT_EQ(l.At(0), nullptr);
    EXPECT_EQ(l.At(RECORD_LAST), nullptr);
    EXPECT_EQ(l.DetachAt(RECORD_LAST), nullptr);
    l.RemoveAt(0);
    EXPECT_EQ(l.Find(0, 0, 1), nullptr);
}

TEST_F(Records, AtClampsToTheLastAndMovesTheCursor)
{
    RecordList l;
    for (uint32_t i = 0; i < 6; ++i) l.Insert(Pair(i, 0), RECORD_LAST);
    EXPECT_EQ(U32(l.At(RECORD_LAST), 0), 5u);
    EXPECT_EQ(l.Cursor(), 5u);
    EXPECT_EQ(U32(l.At(6), 0), 5u);
    EXPECT_EQ(U32(l.At(11), 0), 5u);
    EXPECT_EQ(U32(l.At(2), 0), 2u);
    EXPECT_EQ(l.Cursor(), 2u);
    EXPECT_EQ(l.Head(), l.At(0));
}

TEST_F(Records, InsertPositions)
{
    RecordList l;
    l.Insert(Pair(1, 0), RECORD_LAST);   // into an empty list
    l.Insert(Pair(2, 0), RECORD_LAST);
    l.Insert(Pair(3, 0), 1 + 3);   // past the count appends
    l.Insert(Pair(0, 0), 0);       // front shifts the rest up
    EXPECT_EQ(l.Cursor(), 0u);
    l.Insert(Pair(9, 0), 2);   // in front of the node at 2
    EXPECT_EQ(l.Cursor(), 2u);
    EXPECT_EQ(Keys(l), (std::vector<uint32_t>{0, 1, 9, 2, 3}));
    // The links run both ways.
    std::vector<uint32_t> back;
    for (RecordNode* n = l.At(RECORD_LAST); n; n = n->lower) back.push_back(U32(n, 0));
    EXPECT_EQ(back, (std::vector<uint32_t>{3, 2, 9, 1, 0}));
}

TEST_F(Records, Find2WidthsAndShortRecords)
{
    RecordList l;
    // bytes: 0..3 a u32, 4 a byte, 5..6 a u16
    auto rec = [](uint32_t a, uint8_t b, uint16_t c) {
        std::vector<uint8_t> v(7);
        std::memcpy(&v[0], &a, 4);
        v[4] = b;
        std::memcpy(&v[5], &c, 2);
        return NodeWith(v);
    };
    l.Insert(NodeWith({0xFF}), RECORD_LAST);   // too short for any key but one byte at 0
    l.Insert(rec(0x01020304, 0xFF, 0xBEEF), RECORD_LAST);
    l.Insert(rec(0xFFFFFFFF, 7, 0x1234), RECORD_LAST);
    l.Insert(rec(0xFFFFFFFF, 7, 0x1234), RECORD_LAST);

    EXPECT_EQ(l.Find2(0, 0x01020304, 4, 5, 0xBEEF, 2), l.At(1));
    EXPECT_EQ(l.Cursor(), 1u);
    // A 1-byte key reads 0..255, never -1.
    EXPECT_EQ(l.Find2(4, 0xFFFFFFFF, 1, 0, 0x01020304, 4), nullptr);
    EXPECT_EQ(l.Find2(4, 255, 1, 0, 0x01020304, 4), l.At(1));
    // 4-byte keys compare unsigned; the first match wins and moves the cursor.
    EXPECT_EQ(l.Find2(0, 0xFFFFFFFF, 4, 4, 7, 1), l.At(2));
    EXPECT_EQ(l.Cursor(), 2u);
    // Widths other than 1, 2 and 4 read one byte: byte 5 is 0xEF of 0xBEEF.
    EXPECT_EQ(l.Find2(5, 0xEF, 3, 0, 4, 1), l.At(1));
    EXPECT_EQ(l.Find2(5, 0xEF, 0, 0, 4, 7), l.At(1));
    // The 1-byte record takes part only where both keys fit.
    EXPECT_EQ(l.Find(0, 0xFF, 1), l.At(0));
    EXPECT_EQ(l.Find2(0, 0xFF, 1, 1, 0, 1), nullptr);
    // A key ending exactly at the record's end fits; one byte further does not.
    EXPECT_EQ(l.Find2(5, 0xBEEF, 2, 0, 4, 1), l.At(1));
    EXPECT_EQ(l.Find2(6, 0xBE, 2, 0, 4, 1), nullptr);
}

TEST_F(Records, DetachAtAndTheCursorAfterRemovals)
{
    RecordList l;
    for (uint32_t i = 0; i < 10; ++i) l.Insert(Pair(i, 0), RECORD_LAST);
    RecordNode* seven = l.Find(0, 7, 4);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(l.Cursor(), 7u);
    RecordNode* d = l.DetachAt(l.Cursor());
    EXPECT_EQ(d, seven);
    EXPECT_EQ(d->lower, nullptr);
    EXPECT_EQ(d->higher, nullptr);
    EXPECT_EQ(l.Count(), 9u);
    EXPECT_EQ(l.Cursor(), 7u);   // the former node 8 now holds index 7
    EXPECT_EQ(U32(l.At(7), 0), 8u);
    RecordList::FreeNode(d, true);

    RecordNode* last = l.DetachAt(RECORD_LAST);
    EXPECT_EQ(U32(last, 0), 9u);
    EXPECT_EQ(l.Cursor(), 0u);
    RecordList::FreeNode(last, true);

    RecordNode* front = l.DetachAt(0);
    EXPECT_EQ(U32(front, 0), 0u);
    EXPECT_EQ(l.Cursor(), 0u);
    EXPECT_EQ(U32(l.At(0), 0), 1u);
    RecordList::FreeNode(front, true);
    EXPECT_EQ(Keys(l), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 8}));

    // RemoveAt(3) of six nodes: cursor 3 on the former node 4; RemoveAt(-1): cursor 0.
    RecordList m;
    for (uint32_t i = 0; i < 6; ++i) m.Insert(Pair(i, 0), RECORD_LAST);
    m.RemoveAt(3);
    EXPECT_EQ(m.Cursor(), 3u);
    EXPECT_EQ(U32(m.At(3), 0), 4u);
    m.RemoveAt(RECORD_LAST);
    EXPECT_EQ(m.Cursor(), 0u);
    EXPECT_EQ(Keys(m), (std::vector<uint32_t>{0, 1, 2, 4}));

    RecordNode* byKey = m.DetachByKey(0, 2, 4);
    ASSERT_NE(byKey, nullptr);
    EXPECT_EQ(U32(byKey, 0), 2u);
    RecordList::FreeNode(byKey, true);
    m.RemoveByKey(0, 0, 4);
    EXPECT_EQ(Keys(m), (std::vector<uint32_t>{1, 4}));
    m.RemoveByKey(0, 77, 4);
    EXPECT_EQ(m.Count(), 2u);
}

TEST_F(Records, SortsAreStableAndUnsigned)
{
    RecordList l;
    const uint32_t keys[] = {5, 3, 5, 1, 0xFFFFFFFF};
    for (uint32_t i = 0; i < 5; ++i) l.Insert(Pair(keys[i], i), RECORD_LAST);
    l.SortAscending(0, 4);
    EXPECT_EQ(Keys(l), (std::vector<uint32_t>{1, 3, 5, 5, 0xFFFFFFFF}));
    EXPECT_EQ(U32(l.At(2), 4), 0u);   // the two 5s keep their order
    EXPECT_EQ(U32(l.At(3), 4), 2u);
    l.SortDescending(0, 4);
    EXPECT_EQ(Keys(l), (std::vector<uint32_t>{0xFFFFFFFF, 5, 5, 3, 1}));
    EXPECT_EQ(U32(l.At(1), 4), 0u);

    RecordList r;
    const uint32_t ab[][2] = {{7, 2}, {7, 1}, {3, 9}, {7, 0}};
    for (auto& p : ab) r.Insert(Pair(p[0], p[1]), RECORD_LAST);
    r.SortRunsAscending(0, 4, 4, 4);
    EXPECT_EQ(Keys(r, 0), (std::vector<uint32_t>{7, 7, 3, 7}));
    EXPECT_EQ(Keys(r, 4), (std::vector<uint32_t>{1, 2, 9, 0}));
    r.SortRunsDescending(0, 4, 4, 4);
    EXPECT_EQ(Keys(r, 4), (std::vector<uint32_t>{2, 1, 9, 0}));

    // A key that does not fit the first record leaves the order alone.
    l.SortAscending(6, 4);
    EXPECT_EQ(Keys(l), (std::vector<uint32_t>{0xFFFFFFFF, 5, 5, 3, 1}));
}

void NotAHeapBlock() {}

TEST_F(Records, ClearsAndAuxPointers)
{
    RecordList* l = new RecordList();
    for (int i = 0; i < 3; ++i) {
        RecordNode* n = RecordList::NewNode(4);
        n->aux = MEM_ALLOC(16);   // owned: freed with the node
        l->Insert(n, RECORD_LAST);
    }
    RecordNode* removed = RecordList::NewNode(4);
    removed->aux = MEM_ALLOC(8);
    l->Insert(removed, 1);
    l->RemoveAt(1);   // record, aux and node
    delete l;         // the destructor clears the rest

    RecordList keep;
    for (int i = 0; i < 3; ++i) {
        RecordNode* n = RecordList::NewNode(4);
        n->aux = reinterpret_cast<void*>(&NotAHeapBlock);
        keep.Insert(n, RECORD_LAST);
    }
    keep.ClearKeepAux();   // never hands a function to MemFree
    EXPECT_EQ(keep.Count(), 0u);

    RecordList detach;
    void* records[2];
    for (auto& rec : records) {
        RecordNode* n = RecordList::NewNode(4);
        rec = n->record;
        detach.Insert(n, RECORD_LAST);
    }
    detach.ClearDetach();   // the records stay with whoever kept them
    EXPECT_EQ(detach.Count(), 0u);
    for (void* rec : records) MEM_FREE(rec);
}

TEST_F(Records, KeyValueHelpers)
{
    const uint8_t b[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(ReadKeyValue(b, 1), 0x11u);
    EXPECT_EQ(ReadKeyValue(b, 2), 0x2211u);
    EXPECT_EQ(ReadKeyValue(b, 3), 0x2211u);
    EXPECT_EQ(ReadKeyValue(b, 4), 0x44332211u);
    EXPECT_EQ(ReadKeyValue(b, 0), 0x44332211u);
    uint8_t d[4] = {0, 0, 0, 0};
    CopyKeyValue(d, b, 3);
    EXPECT_EQ(d[1], 0x22);
    EXPECT_EQ(d[2], 0);
    CopyKeyValue(d, b, 9);
    EXPECT_EQ(d[3], 0x44);
    uint8_t e[1] = {7};
    CopyKeyValue(e, b, 0);
    EXPECT_EQ(e[0], 7);
}

}   // namespace
