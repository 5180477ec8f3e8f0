// Role slots, footprints and scene rows.
#include "map/RoleSlots.h"
#include <cstring>
#include "graphics/myact.h"
#include "shell/memory.h"
#include "shell/misc.h"

// The guid searches start at slot 1 and stop before RoleCount, so the starting count of 1 means
// that no role is found.
RoleSlot RoleSlots[kRoleSlotCount];
int RoleCount = 1;
int HeroSlot = 0;
uint32_t PlayerGuid = 0;

RoleSlot** SceneRows[kSceneLayers] = {};
int SceneRowCount = 0;

// The three tables share one index. Index 3 is (-1, 0), west, with facing code 2. Adding 4 modulo
// 8 gives the opposite step, so index 7 is (1, 0).
const int StepDx[8] = {1, 0, -1, -1, -1, 0, 1, 1};
const int StepDy[8] = {1, 1, 1, 0, -1, -1, -1, 0};
const int StepFacing[8] = {5, 1, 6, 2, 4, 0, 7, 3};

namespace {

// Without a grid every cell counts as outside, so CellAt gives null and callers need no separate
// test for a loaded map.
bool InMap(int column, int row)
{
    return gMap.CellGrid && column >= 0 && row >= 0 && column < gMap.width && row < gMap.height;
}

uint32_t* CellAt(int column, int row)
{
    return InMap(column, row) ? gMap.CellGrid + (size_t)row * (size_t)gMap.width + (size_t)column : nullptr;
}

uint32_t FootprintBits(const RoleSlot& s)
{
    uint32_t bits = CELL_ROLE;
    if (s.flags & ROLE_SOLID) bits |= CELL_SOLID;
    if (s.flags & ROLE_BLOCKS_PATHS) bits |= CELL_PATH_BLOCK;
    // PlayerGuid is 32 bits wide and is cut to 16 bits here before the compare with the slot's
    // guid.
    if (s.guid == (uint16_t)PlayerGuid) bits |= CELL_HERO;
    return bits;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kRoleSlotCount; }

// One border cell: blocked when inside the map with a mask bit. Outside the
// map it blocks only walking (a wall mask), so nobody leaves the grid while
// touch tests never see a hero there.
bool Blocked(int column, int row, uint32_t mask)
{
    const uint32_t* c = CellAt(column, row);
    // MASK_HERO_MOVE contains CELL_WALL, so the map's edge stops the hero. A test for CELL_HERO
    // alone gets false out there.
    if (!c) return (mask & CELL_WALL) != 0;
    return (*c & mask) != 0;
}

bool RowBlocked(int row, int first, int count, uint32_t mask)
{
    for (int i = 0; i < count; ++i)
        if (Blocked(first + i, row, mask)) return true;
    return false;
}

bool ColumnBlocked(int column, int first, int count, uint32_t mask)
{
    for (int i = 0; i < count; ++i)
        if (Blocked(column, first + i, mask)) return true;
    return false;
}

// Bounds the footprint loops whatever the act record says: 0 becomes 1 and 9 becomes 6.
int ClampSize(int n) { return n < 1 ? 1 : n > 6 ? 6 : n; }

}   // namespace

int SlotIndexOf(const RoleSlot* slot)
{
    if (!slot || slot < RoleSlots || slot >= RoleSlots + kRoleSlotCount) return -1;
    return (int)(slot - RoleSlots);
}

// Removed roles are passed over, so a later slot with the same guid can still be found. Among live
// duplicates the lowest slot wins.
int FindLiveRoleSlot(uint16_t guid)
{
    int count = RoleCount < kRoleSlotCount ? RoleCount : kRoleSlotCount;
    for (int i = 1; i < count; ++i)
        if (RoleSlots[i].guid == guid && !(RoleSlots[i].flags & ROLE_REMOVED)) return i;
    return -1;
}

int FindRoleSlot(uint16_t guid, int* out)
{
    int found;
    // Both of these guids stand for the hero and succeed without a search. For other guids that
    // are not found, out receives -1.
    if (guid == 0xFFFE || guid == 0xFFF1) {
        if (out) *out = HeroSlot;
        return 1;
    }
    found = FindLiveRoleSlot(guid);
    if (out) *out = found;
    return found != -1 ? 1 : 0;
}

uint16_t GetRoleGuid(int slot) { return ValidSlot(slot) ? RoleSlots[slot].guid : 0; }

bool SlotCell(const RoleSlot& slot, int* column, int* row)
{
    if (!slot.cell || !gMap.CellGrid || gMap.width <= 0 || gMap.height <= 0) return false;
    size_t cells = (size_t)gMap.width * (size_t)gMap.height;
    if (slot.cell < gMap.CellGrid || slot.cell >= gMap.CellGrid + cells) return false;
    // Reverses CellAt: in a map 100 cells wide, index 1234 is column 34, row 12. The range test
    // above must come first, and on failure the outputs stay untouched.
    size_t index = (size_t)(slot.cell - gMap.CellGrid);
    *column = (int)(index % (size_t)gMap.width);
    *row = (int)(index / (size_t)gMap.width);
    return true;
}

void SetSlotCellFromPosition(RoleSlot& slot) { slot.cell = CellAt(slot.x >> 4, slot.y >> 4); }

void MoveSlotCell(RoleSlot& slot, int dx, int dy)
{
    int column, row;
    // A slot without a usable cell is placed from its x and y alone; dx and dy are not added in
    // that case.
    if (!SlotCell(slot, &column, &row)) {
        SetSlotCellFromPosition(slot);
        return;
    }
    slot.cell = CellAt(column + dx, row + dy);
}

int FootprintWidth(const RoleSlot& slot) { return slot.act ? ClampSize((int)slot.act->whWidth) : 1; }

int FootprintHeight(const RoleSlot& slot) { return slot.act ? ClampSize((int)slot.act->whHeight) : 1; }

// Marks the cells under the role as it stands now; cells beyond the map's edge are skipped.
// ClearFootprint works out the same rectangle from the slot, so call it before the cell or the
// act's size changes, or old marks stay behind.
void SetFootprint(int slot)
{
    if (!ValidSlot(slot)) return;
    RoleSlot& s = RoleSlots[slot];
    int column, row;
    if (!SlotCell(s, &column, &row)) return;
    uint32_t bits = FootprintBits(s);
    int w = FootprintWidth(s), h = FootprintHeight(s);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (uint32_t* c = CellAt(column + i, row + j)) *c |= bits;
}

void ClearFootprint(int slot)
{
    if (!ValidSlot(slot)) return;
    RoleSlot& s = RoleSlots[slot];
    int column, row;
    if (!SlotCell(s, &column, &row)) return;
    // The solid and path bits go whatever the role's flags say now, so a flag switched off since
    // SetFootprint leaves no mark. The hero bit is taken away only for the player's own slot.
    uint32_t bits = CELL_ROLE | CELL_SOLID | CELL_PATH_BLOCK;
    if (s.guid == (uint16_t)PlayerGuid) bits |= CELL_HERO;
    int w = FootprintWidth(s), h = FootprintHeight(s);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (uint32_t* c = CellAt(column + i, row + j)) *c &= ~bits;
}

// Tests only cells around the footprint, never those under it, so a role is not stopped by its own
// marks. A diagonal tests the cells newly entered by that step: a 2 x 2 footprint at (5, 5) going
// north-west checks (4, 4), (5, 4) and (4, 5).
int TestFootprintBlockAt(int x, int y, int w, int h, uint32_t mask)
{
    w = ClampSize(w);
    h = ClampSize(h);
    int b = 0;
    if (RowBlocked(y - 1, x, w, mask)) b |= BLOCK_N;
    if (RowBlocked(y + h, x, w, mask)) b |= BLOCK_S;
    if (ColumnBlocked(x - 1, y, h, mask)) b |= BLOCK_W;
    if (ColumnBlocked(x + w, y, h, mask)) b |= BLOCK_E;
    if (RowBlocked(y - 1, x - 1, w, mask) || ColumnBlocked(x - 1, y - 1, h, mask)) b |= BLOCK_NW;
    if (RowBlocked(y - 1, x + 1, w, mask) || ColumnBlocked(x + w, y - 1, h, mask)) b |= BLOCK_NE;
    if (RowBlocked(y + h, x + 1, w, mask) || ColumnBlocked(x + w, y + 1, h, mask)) b |= BLOCK_SE;
    if (RowBlocked(y + h, x - 1, w, mask) || ColumnBlocked(x - 1, y + 1, h, mask)) b |= BLOCK_SW;
    return b;
}

int TestFootprintBlock(const uint32_t* cell, int w, int h, uint32_t mask)
{
    // The empty slot only carries the pointer into SlotCell, which turns it into column and row.
    // Nothing is written through the cast pointer.
    RoleSlot probe{};
    probe.cell = const_cast<uint32_t*>(cell);
    int column, row;
    if (!SlotCell(probe, &column, &row)) return 0xFF;   // no cell: every side counts as blocked
    return TestFootprintBlockAt(column, row, w, h, mask);
}

// ---- Scene rows -----------------------------------------------------------------

void FreeSceneRows()
{
    // Only the arrays of heads are freed. The listed slots live in RoleSlots and are not touched.
    for (auto& layer : SceneRows) {
        MEM_FREE(layer);
        layer = nullptr;
    }
    SceneRowCount = 0;
}

void ResetSceneRows(int height)
{
    FreeSceneRows();
    if (height < 0) height = 0;
    // The limits keep the count positive and small enough for an int. A height of 50 gives 90
    // heads, 20 spare ones at each end.
    if (height > 0x10000) height = 0x10000;
    int count = height + 2 * kSceneRowMargin;
    for (auto& layer : SceneRows) {
        // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
        layer = (RoleSlot**)MEM_ALLOC_ZERO(sizeof(RoleSlot*) * (size_t)count);
        // All layers exist or none does. The count is set only after the last allocation, so a
        // failed reset leaves 0 and the insert and remove calls do nothing.
        if (!layer) {
            FreeSceneRows();
            return;
        }
    }
    SceneRowCount = count;
}

void AllocSceneRows() { ResetSceneRows(gMap.height); }

// Rows far outside share the end heads: row -30 goes to index 0. SceneRowCount must be above 0, or
// the result is -1; callers here check that first.
int SceneRowIndex(int row)
{
    int index = row + kSceneRowMargin;
    if (index < 0) index = 0;
    if (index >= SceneRowCount) index = SceneRowCount - 1;
    return index;
}

// A slot has a single next pointer, so it can be in only one list at a time. Take it out of its
// old list before filing it, because linking overwrites that pointer.
void InsertSceneObject(int slot, int layer)
{
    if (!ValidSlot(slot) || layer < 0 || layer >= kSceneLayers || !SceneRows[layer] || SceneRowCount <= 0) return;
    RoleSlot* s = &RoleSlots[slot];
    RoleSlot** head = &SceneRows[layer][SceneRowIndex(s->y >> 4)];
    RoleSlot* h = *head;
    if (!h) {
        s->next = nullptr;
        *head = s;
        return;
    }
    if (!h->next) {
        if (s->y < h->y || h->guid < s->guid) {
            s->next = h;
            *head = s;
        } else {
            s->next = nullptr;
            h->next = s;
        }
        return;
    }
    if (s->y >= h->y && s->guid >= h->guid) {
        s->next = h;
        *head = s;
        return;
    }
    RoleSlot* cur = h;
    for (; cur->next; cur = cur->next) {
        // Looks for a gap where guids fall from entry to entry. With guids 9 and 4 at the same y,
        // guid 6 goes between them. If no gap fits, the slot goes to the end.
        if (cur->y <= s->y && s->guid <= cur->guid && cur->next->guid <= s->guid) {
            s->next = cur->next;
            cur->next = s;
            return;
        }
    }
    s->next = nullptr;
    cur->next = s;
}

void RemoveSceneObject(int slot, int layer)
{
    if (!ValidSlot(slot) || layer < 0 || layer >= kSceneLayers || !SceneRows[layer] || SceneRowCount <= 0) return;
    RoleSlot* s = &RoleSlots[slot];
    // Only the row of the current y is searched, so remove the slot before y moves to another row.
    // Walking by link lets the head and later entries be unlinked in the same way.
    RoleSlot** link = &SceneRows[layer][SceneRowIndex(s->y >> 4)];
    for (; *link; link = &(*link)->next) {
        if (*link == s) {
            *link = s->next;
            s->next = nullptr;
            return;
        }
    }
}

// Finds a role by guid in whatever row it was filed, which still works after its y has changed.
// With detach 1 the unlinked slot is returned; otherwise it is filed again and the result is null,
// the same as when nothing is found.
RoleSlot* RefileSceneObject(uint16_t guid, int layer, int startRow, int detach)
{
    if (layer < 0 || layer >= kSceneLayers || !SceneRows[layer] || SceneRowCount <= 0) return nullptr;
    int first = startRow + kSceneRowMargin;
    if (first < 0) first = 0;
    int last = gMap.height + kSceneRowMargin;   // rows up to height - 1
    if (last > SceneRowCount) last = SceneRowCount;
    for (int index = first; index < last; ++index) {
        for (RoleSlot** link = &SceneRows[layer][index]; *link; link = &(*link)->next) {
            RoleSlot* s = *link;
            if (s->guid != guid) continue;
            *link = s->next;
            s->next = nullptr;
            if (detach == 1) return s;
            // The mask gives 0 to 3 but there are three layers, so 3 wraps to layer 0. The new row
            // comes from the current y.
            InsertSceneObject(SlotIndexOf(s), (int)(s->flags & ROLE_LAYER_MASK) % kSceneLayers);
            return nullptr;
        }
    }
    return nullptr;
}

// ---- Placing and freeing -----------------------------------------------------------

void newRoleInit(int slot)
{
    if (!ValidSlot(slot)) return;
    RoleSlot& s = RoleSlots[slot];
    if (s.act) {
        s.act->frameCounter = 0;
        if (!StepAct(s.act)) ShowActError("Act Err(Misc:newRoleInit)", s.guid, s.act);
    }
    // Light and tint are read afresh from the cell below, so the old bits must go first or they
    // would mix with the new ones.
    s.flags &= ~(ROLE_LIT | ROLE_TINT_MASK);
    SetSlotCellFromPosition(s);
    if ((s.flags & ROLE_SHADED) && s.cell) {
        if (*s.cell & CELL_LIT) s.flags |= ROLE_LIT;
        // Cell bits 12-15 become role bits 20-23: a cell value of 0x3000 gives tint 3 and role
        // bits 0x00300000.
        uint32_t tint = (*s.cell & CELL_TINT_MASK) >> 12;
        if (tint) s.flags |= tint << 20;
    }
    // Needs the cell set above. Hidden and inactive roles leave no mark on the grid.
    if ((s.flags & ROLE_ACTIVE) && !(s.flags & ROLE_HIDDEN)) SetFootprint(slot);
}

void FreeRoleSlots()
{
    // The loop includes its upper bound, so the limit is the last valid index.
    int count = RoleCount < kRoleSlotCount - 1 ? RoleCount : kRoleSlotCount - 1;
    for (int i = 0; i <= count; ++i) {
        MEM_FREE(RoleSlots[i].text);
        MEM_FREE(RoleSlots[i].act);
    }
    // Zeroing also drops the freed text and act pointers, so a later call does not meet them
    // again.
    std::memset(RoleSlots, 0, sizeof RoleSlots);
}
