// Least bodies of the fight flow, actor operation and menu services the
// attributes, targets and inventory call, until those modules land. The
// pickers take the first fitting member instead of a random one.
#include "fight/FightHooks.h"

#include "fight/SGFightTools.h"
#include "fight/SGRewards.h"
#include "ge/DataFile.h"
#include "ge/SGObj.h"
#include "ge/SGTargets.h"

int32_t FightSrcID = -1;
int32_t FightDesID = -1;
// The level record being shown: a word of the fight's state.
GeRecord* LevelUpRecord = nullptr;

RecordList* RefineMaterials = nullptr;
RecordList* RefineRules = nullptr;
RecordList* RefineRecipes = nullptr;
RecordList* PrizeList = nullptr;

namespace {
int32_t* PickFrom(RecordList* side, int type)
{
    if (!side || side->Count() == 0) return nullptr;
    if (type > 2 || type < 0) type = 0;
    uint32_t count = side->Count();
    for (uint32_t i = 0; i < count; ++i) {
        RecordNode* n = side->At(i);
        GeObject* o = n ? static_cast<GeObject*>(n->record) : nullptr;
        if (!o) continue;
        bool down = ObjFlag(o, FS_DOWN);
        if (type == 0 || (type == 1 && !down) || (type == 2 && down)) return &o->id;
    }
    return type == 0 ? nullptr : PickFrom(side, 0);
}
bool ActorOnEnemySide() { return FightSrcID != -1 && IdClass(FightSrcID) == ID_MONSTER; }
} // namespace

int32_t* PickPartyMember(int type) { return PickFrom(EngineWords.partyList, type); }
int32_t* PickEnemy(int type) { return PickFrom(EngineWords.enemyList, type); }
int32_t* PickOwnSide(int type) { return ActorOnEnemySide() ? PickEnemy(type) : PickPartyMember(type); }
int32_t* PickOtherSide(int type) { return ActorOnEnemySide() ? PickPartyMember(type) : PickEnemy(type); }
int32_t MeetingScript = 7798;
void QueueMeeting(int32_t, int32_t) {}

// Of the turns module: who can act, a fallen member, the escape contest.
int CanAct(GeObject* f)
{
    return f && !ObjFlag(f, FS_DOWN) && !ObjFlag(f, FS_CANNOT_ACT_A) && !ObjFlag(f, FS_CANNOT_ACT_B) &&
           AttributeValue(f, ATTR_HP) > 0;
}
int AnyPartyDown()
{
    for (uint32_t i = 0, n = EngineWords.partyList ? EngineWords.partyList->Count() : 0; i < n; ++i) {
        GeObject* o = static_cast<GeObject*>(EngineWords.partyList->At(i)->record);
        if (o && ObjFlag(o, FS_DOWN)) return 1;
    }
    return 0;
}
int EscapeContest(GeObject* escaper, GeObject* opponent) { return escaper && !opponent ? 1 : 0; }
