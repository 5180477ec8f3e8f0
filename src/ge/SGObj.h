// GE objects: everything the GE scene shows or reasons about, kept in 64
// kind lists (record lists whose nodes own their object through an updater),
// with per-kind sort modes, visibility and pending one-shot counts, a pool of
// spare nodes, and the per-frame object pass.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ge/SGData.h"
#include "ge/SGDraw2D.h"

constexpr int kGeKindCount = 64;
constexpr int kObjectPoolLimit = 100;
constexpr int kGeObjectFlagWords = 5;   // 160 flag bits

// Object flag bits of the object manager (fighter bits live with the fight).
enum GeObjectFlag : int {
    OBJ_HIDDEN = 0,
    OBJ_ONE_SHOT = 1,
    OBJ_SHADOW_PASS = 4,
    OBJ_TRAIL = 5,
    OBJ_STARTED = 6,
    OBJ_OFFSET = 7,
    OBJ_NO_SHADOW = 8,
    OBJ_KEEP = 14,
    OBJ_SHADOW_ANYWAY = 15,
    OBJ_TINTED = 16,
    OBJ_SKIP_TICK = 18,
    OBJ_ACT_SEQUENCE = 27,
};

// Update callback results.
constexpr int UPDATE_COMPLETED = 1 << 0;   // slot 0 completed its animation this frame
constexpr int UPDATE_HOLDING = 1 << 3;     // slot 0 holds its last frame

struct GePathPoint {
    int32_t x, y;
};

// One object of the GE scene. id, kind, x and y lead: the kind lists sort by
// the words at byte offsets 0 (id), 8 (x) and 12 (y).
struct GeObject {
    int32_t id;
    int32_t kind;
    int32_t x, y;
    int32_t dx, dy;          // one-frame draw offset
    int32_t width, height;   // first frame of an act in slot 0
    int32_t scale;           // 1/1024
    int32_t turn;
    uint32_t flags[kGeObjectFlagWords];
    int32_t slot;             // formation slot, or the position key of a kept one-shot
    int32_t words[10];        // script words
    RecordList* path;         // GePathPoint records, or null
    RecordList* record;       // the object's GE record (owned), or null
    DrawObject* sprites[4];   // owned
    void* sound;              // owned sound record (MemAlloc), or null
    RecordList* hits;         // nodes whose aux points at other objects (not owned)
};
static_assert(offsetof(GeObject, id) == 0 && offsetof(GeObject, x) == 8 && offsetof(GeObject, y) == 12,
              "the sort keys read id, x and y at these offsets");

using GeUpdateFn = int (*)(GeObject* object);

// The aux of every kind-list node: owns its object.
struct GeObjectUpdater {
    GeObject* object;
    GeUpdateFn callback;
};

struct SceneTintRec {
    int32_t mode;   // 0 only before the first SetSceneTint
    int32_t r, g, b;
};

extern RecordList* KindList[kGeKindCount];
extern int32_t KindSortMode[kGeKindCount];
extern uint64_t KindVisible;
extern int32_t KindPending[kGeKindCount];
extern RecordList* ObjectPool;
extern SceneTintRec SceneTint;

inline bool ObjFlag(const GeObject* o, int bit)
{
    return bit >= 0 && bit < 32 * kGeObjectFlagWords && (o->flags[bit / 32] >> (bit % 32)) & 1u;
}
inline void SetObjFlag(GeObject* o, int bit)
{
    if (bit >= 0 && bit < 32 * kGeObjectFlagWords) o->flags[bit / 32] |= 1u << (bit % 32);
}
inline void ClearObjFlag(GeObject* o, int bit)
{
    if (bit >= 0 && bit < 32 * kGeObjectFlagWords) o->flags[bit / 32] &= ~(1u << (bit % 32));
}
inline bool KindShown(int kind) { return kind >= 0 && kind < kGeKindCount && ((KindVisible >> kind) & 1u); }

GeObject* NewGeObject(int kind);
void FreeGeObject(GeObject* object);
// Appends the object to its kind list (UpdateGeObject when callback is null)
// and re-sorts the kind; the list owns the object from then on. 0 when refused.
int AddGeObject(GeObject* object, GeUpdateFn callback);
void RemoveGeObjectAt(int kind, int index);
void RemoveGeObject(int kind, int id);
RecordNode* FindGeObjectNode(int kind, int id);
GeObject* FindGeObject(int kind, int id);
RecordList* GetKindList(int kind);
// The object of a kind-list node (null for a node without one).
GeObject* NodeObject(const RecordNode* node);
GeObject* GeObjectAt(int kind, uint32_t index);
void SortGeObjectKind(int kind);

int UpdateGeObject(GeObject* object);
void UpdateSceneObjects();
int AllMoversDone();

void InitObjects();
void ReleaseObjects(int all);
// Frees every kind list and the pool (the engine's release and tests).
void FreeAllObjects();

void SetSceneTint(int r, int g, int b);

GeObject* CreateLabelObject(int kind, int id, int bytes, int x, int y);
DrawLabel* GetLabelData(GeObject* object);
GeObject* CreateImageObject(int kind, int id, int bytes, int x, int y);
DrawImage* GetImageData(GeObject* object);

// Moves every object of a kind list, in order, to the end of another list
// (the engine's saved scenes). Nodes keep their updaters.
void MoveKindObjects(RecordList* from, RecordList* to);
// Frees a detached kind-list node: its updater and object.
void DestroyObjectNode(RecordNode* node);
