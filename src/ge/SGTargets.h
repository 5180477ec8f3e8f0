// Target ids and GE variables: a single 32-bit number names a concrete
// object id or a symbolic target (the actor, a random opponent, a side, a
// formation slot, the member with the highest or lowest attribute, an id held
// in a GE variable), resolved into a list of kind-3 objects. The GE script
// variables and their operations live here too.
#pragma once
#include <cstdint>

#include "ge/SGData.h"

struct GeObject;

// Current actor and target (-1 none); owned by the fight.
extern int32_t FightSrcID;
extern int32_t FightDesID;

// Symbolic ids.
constexpr int32_t TARGET_BASE = 0x7EFF1000;
constexpr int32_t TARGET_SYMBOLIC_MIN = 0x7EFF0000;   // ids below are concrete
constexpr int32_t TARGET_SOURCE = 0x7EFF1000;
constexpr int32_t TARGET_DEST = 0x7EFF1001;
constexpr int32_t TARGET_OWN_ANY = 0x7EFF1002;
constexpr int32_t TARGET_OTHER_ANY = 0x7EFF1003;
constexpr int32_t TARGET_OWN_UP = 0x7EFF1004;
constexpr int32_t TARGET_OTHER_UP = 0x7EFF1005;   // the default target
constexpr int32_t TARGET_OWN_DOWN = 0x7EFF1006;
constexpr int32_t TARGET_OTHER_DOWN = 0x7EFF1007;
constexpr int32_t TARGET_LAST_OF_DEST = 0x7EFF1008;
constexpr int32_t TARGET_FIRST_HEALTHY = 0x7EFF1009;
constexpr int32_t TARGET_PARTY_PICK = 0x7EFF100D;
constexpr int32_t TARGET_ENEMY_PICK = 0x7EFF100E;
constexpr int32_t TARGET_FIRST_UP = 0x7EFF100F;   // to 0x7EFF1013
constexpr int32_t TARGET_OWN_SIDE = 0x7EFF1014;
constexpr int32_t TARGET_OTHER_SIDE = 0x7EFF1015;
constexpr int32_t TARGET_OWN_SIDE_UP = 0x7EFF1016;
constexpr int32_t TARGET_OTHER_SIDE_UP = 0x7EFF1017;
constexpr int32_t TARGET_OWN_SIDE_DOWN = 0x7EFF1018;
constexpr int32_t TARGET_OTHER_SIDE_DOWN = 0x7EFF1019;
constexpr int32_t TARGET_SIDE_LAST = 0x7EFF1027;
constexpr int32_t TARGET_SLOT = 0x7EFF1028;      // + slot 0-59
constexpr int32_t TARGET_HIGHEST = 0x7EFF1064;   // + attribute 0-399
constexpr int32_t TARGET_LOWEST = 0x7EFF11F4;    // + attribute 0-399
constexpr int32_t TARGET_VAR = 0x7EFF1384;       // + GE variable
constexpr int32_t GE_VAR_REF = 0x7EFFF000;       // + n, below 0x7EFFFF00
constexpr int32_t PERCENT_ARG = 0x7EFFFF00;      // + percent

// A list whose nodes point at kind-3 objects without owning them (node
// record = the object). Never remove its nodes with RemoveAt/Clear: free it
// with FreeTargetList.
using TargetList = RecordList;
RecordNode* TargetListAppend(TargetList* list, GeObject* object);
GeObject* TargetAt(TargetList* list, uint32_t index);
// The shared list (the last shared resolution), or null.
TargetList* SharedTargetList();

TargetList* ResolveTargets(int32_t* id, int fresh);
void FreeTargetList(TargetList* list);
void FreeSharedTargetList();
GeObject* FindTargetObject(int32_t id);
GeObject* GetActorObject();
GeObject* GetTargetObject();
RecordList* GetSideOf(int32_t id);
GeObject* FindSlotFighter(int n);
int32_t* GetLastTarget(int32_t id);
void MapSmallId(int32_t* id);
void ShowTargetInfo(int32_t v);

// GE variables: 8-byte {u32 id, i32 value} records, one per id.
struct GeVarRecord {
    uint32_t id;
    int32_t value;
};
extern RecordList* GeVars;
void NewGeVar(int32_t id);
void RunVarScript(int32_t id);
// The variable's value word (talk variable n for -n), or null.
int32_t* FindGeVar(int32_t id);
// A GeVarRef becomes the variable's value (0 when missing); others stay.
int32_t DecodeGeVarRef(int32_t value);
void GeVarOp(int op, int32_t var, int32_t value);
int GeVarCompare(int test, int32_t var, int32_t value);
void FreeGeVars();
