// The skills page: the chosen member's learned skills, six rows of three, the
// highlighted skill's icon, description and cost, and its use on the party.
#include "menu/GeMenuPages.h"

#include <cstdio>

#include "fight/FightHooks.h"
#include "fight/SGItems.h"
#include "ge/DataFile.h"
#include "ge/GeBridge.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGDataBase.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"
#include "menu/GeItemPages.h"
#include "menu/GeMainMenu.h"
#include "shell/InputActions.h"

namespace {

constexpr int kScriptAutomatic = 7788;   // the member acts on its own
constexpr int kScriptNoSkills = 7793;
constexpr int kScriptCannotUse = 7794;
constexpr int kSkillCostFrame = 350;
constexpr int kSkillCostName = 351;
constexpr int kSkillCostValue = 352;
constexpr int kLastMpCost = 397;       // EngineWords
constexpr int kPartyTargetKinds = 3;   // below: one member is chosen

int32_t& Var(int i) { return MainMenuVars[i]; }

// The list stays allocated between frames; the pointer is returned by reference so that
// RebuildSkillList can create it on first use.
RecordList*& SkillList() { return MenuPointers.skillList; }

// Compares the four bytes at offset 0 of each entry, where RebuildSkillList stores the id. A null
// list counts as not containing it.
bool Listed(RecordList* list, int32_t id) { return list && list->Find(0, (uint32_t)id, 4) != nullptr; }

// Each learned skill once, largest id first; a record learned twice is
// dropped from the member.
void RebuildSkillList(GeObject* m)
{
    if (!SkillList()) SkillList() = new RecordList;
    RecordList* list = SkillList();
    list->Clear();
    // The member's list is edited directly, so the same list has to go back through RestoreRefList
    // after the loop.
    RecordList* taken = ExtractRefList(m->record, 1, 0);
    for (uint32_t i = 0; taken && i < taken->Count();) {
        RecordNode* n = taken->At(i);
        const PropertyRecord* p = n && n->record && n->size >= sizeof(PropertyRecord)
                                      ? static_cast<const PropertyRecord*>(n->record)
                                      : nullptr;
        // Null or undersized records are dropped along with duplicates. Removal moves the next
        // entry into slot i, so i must not advance here or that entry would be skipped.
        if (!p || Listed(list, p->value)) {
            taken->RemoveAt(i);
            continue;
        }
        if (RecordNode* e = RecordList::NewNode(4)) {
            *static_cast<int32_t*>(e->record) = p->value;
            list->Insert(e, RECORD_LAST);
        }
        ++i;
    }
    RestoreRefList(m, taken);
    list->SortDescending(0, 4);
}

// Tests the cost with the current StoryCostRules, whereas the page displays PlainCost, so the
// number shown can differ from the one tested here.
bool SkillChoosable(GeObject* m, int32_t id)
{
    if (TestItemFlag1(id)) return false;
    if (GetItemProperty(id, ITEM_SCRIPT_MENU) == kNoScript) return false;
    return AttributeValue(m, ATTR_MP) >= GetSkillCost(id);
}

// The cost without the story's conditions.
int32_t PlainCost(int32_t id)
{
    // StoryCostRules is global, so it is cleared only for this one call and then put back.
    const int rules = StoryCostRules;
    StoryCostRules = 0;
    const int32_t cost = GetSkillCost(id);
    StoryCostRules = rules;
    return cost;
}

}   // namespace

// Value of the first property whose group has PROP_GROUP_ITEM in its low 16 bits, or 0 when there
// is none. DrawSkillsPage reads a result below 3, so also 0, as a skill for one chosen member.
int32_t DefFirstValue(int32_t id)
{
    RecordList* list = nullptr;
    if (GeObject* o = FindItemObject(id)) list = o->record;
    else list = GeGetRecord(0, id);
    for (uint32_t i = 0, n = list ? list->Count() : 0; i < n; ++i) {
        RecordNode* node = list->At(i);
        if (!node || !node->record || node->size < sizeof(PropertyRecord)) continue;
        const PropertyRecord* p = static_cast<const PropertyRecord*>(node->record);
        if ((p->group & 0xFFFF) == PROP_GROUP_ITEM) return p->value;
    }
    return 0;
}

// Redraws the page, then lets a confirm advance the sub-state: 2 to 3 (choose a skill), 3 to 4
// (choose a target), 4 back to 2 after use. The sub-state is read once at the top, so a call
// handles one step.
void DrawSkillsPage(int rebuild)
{
    GeObject* m = PartyMember(Var(MMV_MEMBER));
    if (!m) return;
    const bool confirm = IsConfirmAction() != 0;
    int sub = Var(MMV_SUBSTATE);
    if (confirm && sub == 2 && ObjFlag(m, FS_AUTOMATIC)) {
        MainMenuPage = PAGE_SKILLS;
        Var(MMV_CURSOR) = Var(MMV_CURSOR2) = Var(MMV_SUBSTATE) = 0;
        if (ScriptFinished(0)) SelectScript(kScriptAutomatic);
        return;
    }
    DrawPartyBar(sub == 4 ? 1 : 0);
    // Without a confirm, the existing list is reused. Nothing here compares members, so a caller
    // that changes MMV_MEMBER must pass rebuild nonzero.
    if (confirm || rebuild || !SkillList() || SkillList()->Count() == 0) RebuildSkillList(m);
    RecordList* list = SkillList();
    const int count = ListCount(list);
    if (count == 0) {
        // While a script is still running the page stays open and empty; the return to the top
        // page waits for it to finish.
        if (ScriptFinished(0)) {
            MainMenuPage = PAGE_TOP;
            Var(MMV_CURSOR) = 1;
            Var(MMV_CURSOR2) = Var(MMV_SUBSTATE) = 0;
            SelectScript(kScriptNoSkills);
        }
        return;
    }
    int cursor = Var(MMV_CURSOR);
    cursor = cursor >= count ? count - 1 : (cursor < 0 ? 0 : cursor);
    Var(MMV_CURSOR) = cursor;
    // With 18 entries to a page, cursor 20 gives first 18 and row 2.
    const int first = kListRows * (cursor / kListRows);
    // A last page may hold fewer skills, so the old labels are removed or they would remain beside
    // the new ones.
    if (first != Var(MMV_FIRST_ROW))
        for (int k = 0; k < 20; ++k) RemoveGeObject(0, kSkillRowLabel + k);
    Var(MMV_FIRST_ROW) = first;
    ShowMenuObject(kPageArrowFirst + PageArrows(count, kListRows, cursor));
    for (int k = 0; k < kListRows && first + k < count; ++k) {
        const int32_t id = ListId(list, first + k);
        const bool choosable = SkillChoosable(m, id);
        Var(MMV_ROW_FIRST + k) = choosable ? 1 : 0;
        PutMenuLabel(kSkillRowLabel + k, 186 * (k % 3) + 74, 32 * (k / 3) + 186, ItemName(id), choosable ? 74 : 75);
    }
    const int row = cursor - first;
    const int32_t id = ListId(list, cursor);
    Var(MMV_HIGHLIGHT_ID) = id;
    MenuPointers.blinkLabel = kSkillRowLabel + row;
    Var(MMV_ROW_CHOOSABLE) = Var(MMV_ROW_FIRST + row);
    ShowMenuObject(kSkillIconFirst + SkillIconIndex(id));
    // All three lines are blanked first, since a shorter description would leave old text in the
    // rest.
    for (int j = 0; j < 3; ++j) PutMenuLabel(kDescriptionLabel + j, 184, 42 + 24 * j, "", 74);
    SplitTextLabels(ItemDescription(id), 28, 0, kDescriptionLabel);
    const int32_t cost = PlainCost(id);
    EngineWords.word[kLastMpCost] = cost;
    ShowMenuObject(kSkillCostFrame);
    PutMenuLabel(kSkillCostName, 400, 150, "真氣值", 70);
    char text[16];
    std::snprintf(text, sizeof text, "%d", (int)cost);
    PutMenuLabel(kSkillCostValue, 480, 150, text, 70);

    if (!confirm) return;
    switch (sub) {
    case 2: Var(MMV_SUBSTATE) = 3; break;
    case 3:
        if (!Var(MMV_ROW_CHOOSABLE)) {
            if (ScriptFinished(0)) SelectScript(kScriptCannotUse);
            break;
        }
        // The nested DrawSkillsPage call rereads the sub-state as 4 and, if confirm still holds,
        // goes straight to the use step with party member 0 as target. Both words must therefore
        // be set first.
        Var(MMV_CURSOR2) = 0;
        Var(MMV_SUBSTATE) = 4;
        // A skill on the whole party is used at once.
        if (DefFirstValue(id) < kPartyTargetKinds) DrawPartyBar(1);
        else DrawSkillsPage(0);
        break;
    case 4: {
        GeObject* target = PartyMember(Var(MMV_CURSOR2));
        // UseItem is passed only the user and the skill, so source and target are set in these
        // globals beforehand.
        FightSrcID = m->id;
        FightDesID = target ? target->id : -1;
        UseItem(m, id, ITEM_SCRIPT_MENU);
        Var(MMV_SUBSTATE) = 2;
        DrawMainMenu();
        break;
    }
    default: break;
    }
}
