// Command input of a fight round and the automatic and group commands.
#include "fight/SGFightInput.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "fight/FightHooks.h"
#include "fight/SGFightMenu.h"
#include "fight/SGFightTools.h"
#include "fight/SGItems.h"
#include "ge/GeBridge.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGDataBase.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "ge/SGTargets.h"
#include "ge/ge.h"
#include "graphics/SGRleSys.h"
#include "menu/GeMainMenu.h"
#include "shell/InputActions.h"
#include "shell/misc.h"

// Turns key, pad and menu input into one command and one target for each party member that can
// act, and holds the automatic choices for attacks, skills, fleeing and joint attacks.
// CommandPhaseStep runs while the input state is 2 and hands over to CommandInputStep, which tries
// the hot keys first and then asks the selected member through FightCommandChoice. Choices that
// span several frames live in the FIW_ words and the FightMenu variables. Costs are taken at the
// moment of choice and remembered in TakenByMembers, so that UndoCommand can return them. Group
// commands fill in several members at once and end the round's input.
int ThrowFlag = 0;
int32_t CoinFlagA = 1;

namespace {

constexpr int kActorKind = 3;
constexpr int kFlagMonstersStay = 3;
constexpr int kFlagFled = 4;
constexpr int kFlagJoint = 1010;
constexpr int kFlagFleeAll = 1011;
constexpr int kFlagFirstStrike = 1012;
constexpr int kFlagRepeat = 1014;
constexpr int kWrongTargetScript = 7785;
constexpr int kWrongThrowTargetScript = 7786;
constexpr int32_t kSkill6406 = 6406;

// Letters by their action index (A = 0).
constexpr int kLetterA = 0, kLetterD = 3, kLetterE = 4, kLetterF = 5, kLetterQ = 16, kLetterR = 17, kLetterS = 18,
              kLetterT = 19, kLetterW = 22;

int32_t& W(FightInputWord w) { return InputWord(w); }

GeObject* Member(int i) { return PartyMember(i); }

bool Down(GeObject* o) { return ObjFlag(o, FS_DOWN); }

// Every value is written through the attribute so that a missing one is made.
void SetCommand(GeObject* m, int32_t command) { SetAttribute(m, ATTR_COMMAND, command); }
void SetTarget(GeObject* m, int32_t target) { SetAttribute(m, ATTR_TARGET, target); }

// Adds the first-strike mark to the DEX bonus when it is not there yet.
void MarkFirstStrike(GeObject* m)
{
    int32_t* bonus = GetOrAddAttribute(m, ATTR_DEX_BONUS);
    if (bonus && *bonus < kFirstStrikeMark) *bonus += kFirstStrikeMark;
}

// What a member's command took when it was chosen (MP paid, an item use),
// so that an undo gives back exactly that.
struct Taken {
    int32_t id;
    int32_t mp;
    int32_t item;       // the item whose use was counted, 0 none
    bool firstStrike;   // the first-strike mark was added for it
};
// At most one entry per member id, since RecordTaken overwrites an existing one. The list is
// emptied when a round's input starts, so nothing from an earlier round can be given back.
std::vector<Taken> TakenByMembers;

// The pointer leads into the vector and is valid only until the next push_back or clear; look the
// entry up again after RecordTaken.
Taken* TakenOf(int32_t id)
{
    for (Taken& t : TakenByMembers)
        if (t.id == id) return &t;
    return nullptr;
}
// Replaces the whole entry and resets firstStrike, so the first-strike mark has to be noted after
// this call, as CommandInputStep does.
void RecordTaken(int32_t id, int32_t mp, int32_t item)
{
    if (Taken* t = TakenOf(id)) *t = {id, mp, item, false};
    else TakenByMembers.push_back({id, mp, item, false});
}

// A negative cost gives MP back, which UndoCommand and UseAutoSkills rely on. The subtraction is
// done in 64 bits so that the intermediate value cannot overflow.
void PayMp(GeObject* m, int32_t cost)
{
    int32_t* mp = GetOrAddAttribute(m, ATTR_MP);
    if (mp) *mp = (int32_t)((int64_t)*mp - cost);
}

// The id of a picked fighter, or the default opponent when the side is empty.
int32_t PickedEnemyId()
{
    int32_t* p = PickEnemy(1);
    return p ? *p : TARGET_OTHER_UP;
}

RecordList* SideList(int partySide) { return partySide ? EngineWords.partyList : EngineWords.enemyList; }

// Null for a missing side, an index out of range or an empty node. The sign is tested before the
// cast, because -1 as an unsigned number would be a huge index.
GeObject* SideMember(RecordList* side, int i)
{
    if (!side || i < 0 || (uint32_t)i >= side->Count()) return nullptr;
    RecordNode* n = side->At((uint32_t)i);
    return n ? static_cast<GeObject*>(n->record) : nullptr;
}

// The pointer over a fighter: x + 16, above its scaled height.
void PlacePointer(GeObject* f, bool show)
{
    if (!f) return;
    // Scale is in 1/1024 steps: a height of 96 at scale 512 puts the pointer 48 above y, at scale
    // 1024 it is 96 above. The product is 64-bit so that large values do not overflow.
    const int y = f->y - (int)((int64_t)f->height * f->scale / 1024);
    GeObject* p = CreateSpriteObject(kPointerKind, 0, 10002, 5, f->x + 16, y);
    if (p) {
        if (show) ClearObjFlag(p, OBJ_HIDDEN);
        else SetObjFlag(p, OBJ_HIDDEN);
    }
}
void HidePointer()
{
    if (GeObject* p = FindGeObject(kPointerKind, 0)) SetObjFlag(p, OBJ_HIDDEN);
}

// The caller owns the flag as a static, so each place that reports has its own single message
// instead of one per frame.
void ReportOnce(bool* reported, const char* text)
{
    if (*reported) return;
    *reported = true;
    GeReportError(text);
}

bool HeroOnField(int32_t id) { return FindGeObject(kActorKind, id) != nullptr; }

// Gives -1 for a missing hero as well as for an empty slot, so callers can test an item id without
// checking the hero first.
int32_t SlotItem(GeObject* hero, int slot)
{
    int32_t* item = hero ? GetEquipped(hero, slot) : nullptr;
    return item ? *item : -1;
}

// Clears the highlight of a target choice in progress and leaves it.
void UndoTargetChoice()
{
    const int32_t choice = W(FIW_TARGET_CHOICE);
    if (choice >= 0) return;
    if (GeObject* c = SideMember(SideList(choice == -1), W(FIW_TARGET_CURSOR))) ClearObjFlag(c, FS_HIGHLIGHT);
    W(FIW_TARGET_CHOICE) = 0;
    W(FIW_TARGET_CURSOR) = 0;
}

// The attack of one member against t (automatic choices).
void AttackWith(GeObject* m, int32_t t)
{
    const int32_t action = ChooseAutoAction(m->id);
    SetCommand(m, action);
    // The action is also kept here because RepeatLastRound compares the last command with this
    // attribute to recognise an attack, and a confused member reuses it.
    SetAttribute(m, ATTR_ATTACK_ACTION, action);
    SetTarget(m, t);
}

// One use of an item chosen from the menu: a counted use of an item with
// several uses per item, else the item itself (counting a use of a single-use
// item changes nothing, and the turn only takes back what it lent).
bool CountsUses(int32_t id) { return ItemDefinitionProperty(id, ITEM_USES_PER_ITEM) != nullptr; }
void TakeOneUse(int32_t id) { RemoveItem(id, CountsUses(id) ? 1 : 0); }
// Must use the same test as TakeOneUse; otherwise an undo would return a whole item for a single
// use, or the reverse.
void GiveOneUseBack(int32_t id) { AddItem(id, CountsUses(id) ? 1 : 0); }

// A concrete hero id is no target for an attack.
int32_t NotAHero(int32_t t) { return (t < TARGET_SYMBOLIC_MIN && IdClass(t) == ID_HERO) ? TARGET_OTHER_UP : t; }

}   // namespace

// ---- Tables ----------------------------------------------------------------------

const int32_t* AutoSkillRow(int32_t hero, int* count)
{
    static const int32_t k2000[] = {6605, 6505, 6407, 6406, 6405, 6404, 6403, 6402, 6401};
    static const int32_t k2001[] = {6151, 6555, 6554, 6604, 6504, 6453, 6653, 6603, 6503, 6552,
                                    6602, 6502, 6452, 6652, 6551, 6601, 6501, 6651, 6451};
    static const int32_t k2002[] = {6355, 6355, 6355, 6354, 6353, 6352, 6351};
    static const int32_t k2003[] = {6555, 6555, 6555, 6454, 6654, 6301, 6303, 6302, 6553, 6603, 6305, 6304};
    static const int32_t k2004[] = {6605, 6605, 6505, 6555, 6454, 6654};
    const int32_t* row = nullptr;
    int n = 0;
    switch (hero) {
    case 2000:
    case 2009: row = k2000, n = (int)std::size(k2000); break;
    case 2001: row = k2001, n = (int)std::size(k2001); break;
    case 2002: row = k2002, n = (int)std::size(k2002); break;
    case 2003: row = k2003, n = (int)std::size(k2003); break;
    case 2004: row = k2004, n = (int)std::size(k2004); break;
    default: break;
    }
    if (count) *count = n;
    return row;
}

// Picks an attack action from the hero, the kind of weapon in slot 3 and the FS_ALT_ATTACKS flag.
// CoinFlagA is 0 or 1 and is added to many of the normal actions, choosing between two
// neighbouring ids. The flag is rolled before the hero is looked up, so it changes even when 650
// is returned for a missing hero.
int32_t ChooseAutoAction(int32_t hero)
{
    CoinFlagA = 1;
    const int first = RandomBelow(100);
    // Two rolls decide together: with first = 85, a second roll of 3 gives the limit 87 and clears
    // the flag, while a second roll of 7 gives 83 and leaves it at 1. The variant with 1 is
    // therefore the rarer one.
    if (first < 90 - RandomBelow(11)) CoinFlagA = 0;
    GeObject* o = FindGeObject(kActorKind, hero);
    if (!o) return 650;
    const int c = CoinFlagA;
    const bool alt = ObjFlag(o, FS_ALT_ATTACKS);
    const int32_t weapon = SlotItem(o, 3);
    // An empty slot counts as kind 2. For hero 2002 that falls through to the last pick, 650 + c
    // or plain 650.
    const int kind = weapon > 0 ? WeaponKind(weapon) : 2;
    auto pick = [&](int32_t normal, int32_t other) { return alt ? other : normal; };
    switch (hero) {
    case 2000:
    case 2009: return kind == 1 ? pick(652 + c, 1841) : pick(650 + c, 1840);
    case 2001:
        if (CheckFlag(1701)) return pick(692 + c, 699);
        if (weapon == 3456) return pick(672 + c, 697);
        if (kind == 0) return pick(654, 697);
        if (kind == 1) return pick(654, 1842);
        if (kind == 3) return pick(656 + c, 698);
        return 650;
    case 2002:
        if (kind == 0) return pick(658 + c, 1833);
        if (kind == 1) return pick(660 + c, 1834);
        if (kind == 4) return pick(662 + c, 1835);
        return pick(650 + c, 650);
    case 2003:
        if (kind == 3) return pick(664 + c, 1836);
        if (kind == 1) return pick(666 + c, 1837);
        if (kind == 5) return pick(668, 1838);
        return 650;
    case 2004: return CheckFlag(1701) ? pick(692 + c, 699) : pick(670 + c, 1839);
    default: return 650;
    }
}

// An item in slot 4 decides first; only then do the hero and the others on the field count. For
// hero 2003 the test for both partners has to come first: with 2001 and 2002 present the result is
// 696, with 2001 alone 695, otherwise 682.
int32_t JointAttackScript(GeObject* hero)
{
    if (!hero) return 679;
    switch (SlotItem(hero, 4)) {
    case 3065: return 684;
    case 3066: return 690;
    case 3067: return 687;
    case 3068: return 686;
    case 3069: return 688;
    case 3070: return 685;
    case 3071: return 689;
    case 3075: return 691;
    default: break;
    }
    switch (hero->id) {
    case 2001: return 680;
    case 2002: return HeroOnField(2001) ? 694 : 681;
    case 2003:
        if (HeroOnField(2001) && HeroOnField(2002)) return 696;
        return HeroOnField(2001) ? 695 : 682;
    case 2004: return 683;
    default: return 679;
    }
}

// Tells whether the joint attack takes the whole enemy side instead of one chosen target. Keep the
// ids in step with JointAttackScript: 684, which item 3065 gives, is single, while 685 to 691 from
// the other slot items hit all.
int JointAttackHitsAll(int32_t action)
{
    return action == 682 || (action >= 685 && action <= 691) || action == 695 || action == 696;
}

// The HP that every acting member pays, not only the leader. It looks at the same slot 4 items as
// JointAttackScript, so an item added to one switch needs an entry in the other.
int32_t JointAttackCost(GeObject* hero)
{
    if (!hero) return 9;
    switch (SlotItem(hero, 4)) {
    case 3065: return 15;
    case 3066: return 88;
    case 3067: return 64;
    case 3068: return 68;
    case 3069: return 64;
    case 3070: return 65;
    case 3071: return 66;
    case 3075: return 9;
    default: break;
    }
    switch (hero->id) {
    case 2001: return 10;
    case 2002: return 16;
    case 2003: return 22;
    case 2004: return 10;
    default: return 9;
    }
}

// Counts the members that can act and have more HP than the cost. The cost is that of the selected
// member, so FIW_SELECTED_MEMBER must already name the leader. Callers need a result above 1; a
// party of one gives 0 at once.
int JointAttackMembers()
{
    const int n = PartyCount();
    if (n < 2) return 0;
    const int32_t cost = JointAttackCost(Member(W(FIW_SELECTED_MEMBER)));
    int able = 0;
    for (int i = 0; i < n; ++i) {
        GeObject* m = Member(i);
        if (m && AttributeValue(m, ATTR_HP) > cost && CanAct(m)) ++able;
    }
    return able;
}

// True for a few weapons in slot 3. Attack choices use it to aim at the whole side, and the target
// menu then asks for no single enemy.
int WeaponHitsAll(int32_t hero)
{
    const int32_t w = SlotItem(FindGeObject(kActorKind, hero), 3);
    return (w >= 3351 && w <= 3353) || w == 3410;
}

// Returns the first skill of the hero's row that the fighter knows and can pay for, or 0. The MP
// is already paid on return, so a caller that drops the skill has to put it back, as UseAutoSkills
// does.
int32_t ChooseAutoSkill(int32_t hero)
{
    GeObject* o = FindGeObject(kActorKind, hero);
    if (!o || hero >= 2020) return 0;
    int count = 0;
    const int32_t* row = AutoSkillRow(hero, &count);
    for (int k = 0; k < count; ++k) {
        bool known = false;
        for (uint32_t i = 0, n = o->record ? o->record->Count() : 0; i < n && !known; ++i) {
            RecordNode* node = o->record->At(i);
            auto* p = node ? static_cast<PropertyRecord*>(node->record) : nullptr;
            // A skill is known when the fighter's own record holds a property of the fighter group
            // with number ATTR_SKILL and this id as its value. Several such properties may exist,
            // so all are searched until one matches.
            known = p && (p->group & 0xFFFF) == PROP_GROUP_FIGHTER && p->number == ATTR_SKILL && p->value == row[k];
        }
        if (!known) continue;
        const int32_t cost = GetSkillCost(row[k]);
        if (cost > AttributeValue(o, ATTR_MP)) continue;
        PayMp(o, cost);
        return row[k];
    }
    return 0;
}

// ---- Undo --------------------------------------------------------------------------

void UndoCommand()
{
    // A joint attack ceases to be the round's choice as soon as anything is undone. JointAttack
    // therefore sets this word only after its own undo calls.
    W(FIW_JOINT_CHOSEN) = 0;
    // While a target is being chosen, only that choice is dropped and the same member stays
    // selected. Going back to an earlier member takes another call.
    if (W(FIW_TARGET_CHOICE) < 0) {
        UndoTargetChoice();
        return;
    }
    // Walks back to the nearest earlier member that can act. With member 2 selected and member 1
    // unable to act, member 0 is the one undone. If nobody before can act, the selection ends at 0
    // with nothing given back.
    while (W(FIW_SELECTED_MEMBER) > 0) {
        W(FIW_SELECTED_MEMBER) -= 1;
        GeObject* m = Member(W(FIW_SELECTED_MEMBER));
        if (!m || !CanAct(m)) continue;
        ClearObjFlag(m, FS_DEFENDING);
        ClearObjFlag(m, FS_GUARDED);
        UpdateFighterPose(m);
        // Only what the choice took is given back, once.
        if (Taken* t = TakenOf(m->id)) {
            if (t->item) GiveOneUseBack(t->item);
            // The negative cost adds the MP back: a recorded cost of 18 raises MP by 18.
            if (t->mp) PayMp(m, -t->mp);
            if (t->firstStrike)
                if (int32_t* bonus = GetAttribute(m, ATTR_DEX_BONUS)) *bonus -= kFirstStrikeMark;
            *t = {m->id, 0, 0, false};
        }
        SetCommand(m, kCommandPass);
        return;
    }
}

// The automatic skills are a constant table (AutoSkillRow): nothing to fill.
void FillAutoSkillTable() {}

void ResetCommandPhase()
{
    W(FIW_TARGET_CHOICE) = 0;
    W(FIW_SELECTED_MEMBER) = 0;
    W(FIW_TARGET_CURSOR) = 0;
    TakenByMembers.clear();
}

// ---- Group commands --------------------------------------------------------------

void DefendSelected()
{
    UndoTargetChoice();
    GeObject* m = Member(W(FIW_SELECTED_MEMBER));
    if (!m) return;
    SetTarget(m, m->id);
    int32_t* defend = GetAttribute(m, ATTR_DEFEND_ACTION);
    // A fighter with no defend action of its own passes, but still carries the defending flag set
    // below.
    SetCommand(m, defend ? *defend : kCommandPass);
    MarkFirstStrike(m);
    SetObjFlag(m, FS_DEFENDING);
    UpdateFighterPose(m);
    W(FIW_REPEAT_READY) = 0;
}

// Gives every able member from the selected one on an attack; commands chosen by earlier members
// stay. A target of -1 picks one enemy once, so that those members share it. It leaves kFlagRepeat
// set, which makes CommandPhaseStep attack by itself on its next input step unless the caller
// clears the flag.
void AutoAttackAll(int32_t target)
{
    const int32_t t = target == -1 ? PickedEnemyId() : target;
    GeObject* first = Member(0);
    for (int i = W(FIW_SELECTED_MEMBER), n = PartyCount(); i >= 0 && i < n; ++i) {
        GeObject* m = Member(i);
        if (!m || !CanAct(m)) continue;
        ClearObjFlag(m, FS_DEFENDING);
        int32_t aim = WeaponHitsAll(m->id) ? TARGET_OTHER_SIDE_UP : t;
        if (m == first) {
            // The first party member stays on its previous target while that fighter is still on
            // the field, even with a weapon that hits all. The attribute is looked up separately
            // to tell a missing one from a stored value.
            const int32_t last = AttributeValue(m, ATTR_LAST_TARGET);
            if (GetAttribute(m, ATTR_LAST_TARGET) && last < TARGET_SYMBOLIC_MIN && FindGeObject(kActorKind, last))
                aim = last;
        }
        AttackWith(m, NotAHero(aim));
    }
    GameFlags.Set(kFlagRepeat);
    W(FIW_REPEAT_READY) = 0;
}

// Each able member from the selected one on uses its best affordable skill, and attacks when it
// has none. ChooseAutoSkill pays by itself, so the cost is found by comparing the MP before and
// after.
void UseAutoSkills(int32_t target)
{
    const int32_t t = target == -1 ? PickedEnemyId() : target;
    for (int i = W(FIW_SELECTED_MEMBER), n = PartyCount(); i >= 0 && i < n; ++i) {
        GeObject* m = Member(i);
        if (!m || !CanAct(m)) continue;
        ClearObjFlag(m, FS_DEFENDING);
        const int32_t mpBefore = AttributeValue(m, ATTR_MP);
        const int32_t skill = ChooseAutoSkill(m->id);
        if (skill == 0 || ObjFlag(m, FS_AUTOMATIC)) {
            // With 50 MP before and 32 after, the cost passed is 32 - 50 = -18, which brings the
            // member back to 50.
            if (skill) PayMp(m, AttributeValue(m, ATTR_MP) - mpBefore);   // an automatic member keeps its MP
            AttackWith(m, NotAHero(t));
            continue;
        }
        RecordTaken(m->id, mpBefore - AttributeValue(m, ATTR_MP), 0);
        // The command carries the id on top of a base, kCommandUse or kCommandThrow.
        // RepeatLastRound subtracts the same base to get the id back.
        SetCommand(m, kCommandUse + skill);
        int32_t* type = ItemDefinitionProperty(skill, ITEM_TARGET_TYPE);
        SetTarget(m, type && *type >= 3 ? TARGET_OTHER_SIDE_UP : t);
    }
    W(FIW_REPEAT_READY) = 0;
}

// Gives each able member from index first on either its flee action or the failed one. The party
// is sorted before the loop, so first counts in the sorted order.
void FleeAll(int first)
{
    UndoTargetChoice();
    if (EngineWords.partyList) EngineWords.partyList->SortAscending(0, 4);
    for (int i = first < 0 ? 0 : first, n = PartyCount(); i < n; ++i) {
        GeObject* m = Member(i);
        if (!m || !CanAct(m)) continue;
        ClearObjFlag(m, FS_DEFENDING);
        int32_t* bonus = GetOrAddAttribute(m, ATTR_DEX_BONUS);
        if (bonus && *bonus >= 4000) *bonus += kFirstStrikeMark;
        if (!GetAttribute(m, ATTR_FLEE_ACTION)) SetAttribute(m, ATTR_FLEE_ACTION, kActionPartyFlee);
        // Every member has its own contest against a freshly picked enemy, so some may get away
        // while others fail. With no enemy to be found the member gets away, unless
        // kFlagMonstersStay forbids it before any contest.
        int32_t* pick = PickEnemy(0);
        GeObject* enemy = pick ? FindGeObject(kActorKind, *pick) : nullptr;
        bool away;
        if (GameFlags.Test(kFlagMonstersStay)) away = false;
        else away = !enemy || EscapeContest(m, enemy);
        if (away) {
            SetCommand(m, AttributeValue(m, ATTR_FLEE_ACTION));
            GameFlags.Set(kFlagFled);
        } else {
            SetCommand(m, kActionFailedFlee);
        }
    }
    W(FIW_REPEAT_READY) = 0;
}

// The selected member leads and performs the attack, the others pass, and all who can act pay the
// HP cost. A target of -1 picks an enemy; 0 keeps the target the leader already has, which
// CommandInputStep uses after the player has chosen one.
void JointAttack(int32_t target)
{
    const int32_t leaderIndex = W(FIW_SELECTED_MEMBER);
    // Members who chose earlier get their MP, items and marks back before their commands are
    // replaced. Each call undoes one member, and four calls cover a leader index of up to 4. The
    // undo moves the selection back, so the leader's index is restored before it is used for the
    // cost.
    for (int k = 0; k < 4; ++k) UndoCommand();
    W(FIW_SELECTED_MEMBER) = leaderIndex;
    GeObject* leader = Member(leaderIndex);
    const int32_t t = target == -1 ? PickedEnemyId() : target;
    GameFlags.Set(kFlagJoint);
    const int32_t cost = JointAttackCost(leader);
    for (int i = 0, n = PartyCount(); i < n; ++i) {
        GeObject* m = Member(i);
        if (!m || !CanAct(m)) continue;
        ClearObjFlag(m, FS_DEFENDING);
        int32_t* hp = GetOrAddAttribute(m, ATTR_HP);
        // The payment cannot down anyone: at a cost of 22, 30 HP becomes 8 and 12 HP becomes 1.
        if (hp) *hp = *hp - cost < 1 ? 1 : *hp - cost;
        if (m == leader) {
            MarkFirstStrike(m);
            SetCommand(m, JointAttackScript(m));
            if (t != 0) SetTarget(m, t);
        } else {
            SetCommand(m, kCommandPass);
            int32_t* bonus = GetOrAddAttribute(m, ATTR_DEX_BONUS);
            if (bonus && *bonus > 4999) *bonus -= kFirstStrikeMark;
        }
    }
    // Putting the selection past the last member keeps CommandInputStep from asking anyone else
    // this round.
    W(FIW_SELECTED_MEMBER) = PartyCount();
    W(FIW_JOINT_CHOSEN) = 1;
}

// ---- Target choice ---------------------------------------------------------------

// clang-format off
int32_t ChooseMenuTarget(int partySide, int type) {
    HidePointer();
    if (type == 3) return TARGET_OTHER_SIDE_UP;
    if (type == 4) return TARGET_OTHER_SIDE_DOWN;
    if (type >= 5) return TARGET_OTHER_SIDE;
    RecordList* side = SideList(partySide);
    const int n = side ? (int)side->Count() : 0;
    if (n == 0) return -1;
    int32_t& cursor = W(FIW_TARGET_CURSOR);
    // The cursor is kept between frames and may come from the other side's list, so it is brought
    // into range before use.
    if (cursor < 0 || cursor >= n) cursor = 0;
    // The old highlight goes before the cursor moves; the new one is set further down, so only the
    // fighter under the cursor is lit.
    if (GeObject* c = SideMember(side, cursor)) ClearObjFlag(c, FS_HIGHLIGHT);
    // A side of one needs no confirmation: its fighter is returned at once, whether standing or
    // downed.
    if (n == 1) {
        GeObject* only = SideMember(side, 0);
        return only ? only->id : -1;
    }
    // A missing fighter counts as down, so type 0 skips it.
    auto down = [&](int i) { GeObject* o = SideMember(side, i); return !o || Down(o); };
    auto fits = [&](int i) { return type == 1 ? down(i) : !down(i); };
    auto firstFit = [&]() { for (int i = 0; i < n; ++i) if (fits(i)) return i; return -1; };
    auto lastFit = [&]() { for (int i = n - 1; i >= 0; --i) if (fits(i)) return i; return -1; };
    // A cursor resting on a fighter that does not fit jumps to the first one that does. If none
    // fits it stays, and the check at confirmation refuses it.
    if (type == 0 && down(cursor)) { int f = firstFit(); if (f >= 0) cursor = f; }
    if (type == 1 && !down(cursor)) { int f = firstFit(); if (f >= 0) cursor = f; }
    if (IsLeftAction() || IsUpAction()) {
        if (type == 2) {
            cursor -= 1;
        } else {
            int p = -1;
            // Looks for the nearest earlier fighter that fits and wraps to the last fitting one.
            // With three fighters and the middle one down, type 0 goes from 2 to 0, then from 0
            // back to 2.
            for (int i = cursor - 1; i >= 0 && p < 0; --i) if (fits(i)) p = i;
            if (cursor == 0 || p < 0) p = lastFit();
            if (p >= 0) cursor = p;
        }
    } else if (IsRightAction() || IsDownAction()) {
        if (type == 2) {
            cursor += 1;
        } else if (type == 0) {
            int q = -1;
            for (int i = cursor + 1; i < n && q < 0; ++i) if (fits(i)) q = i;
            if (cursor == n - 1 || q < 0) q = firstFit();
            if (q >= 0) cursor = q;
        } else {
            int q = (cursor != 0 && cursor + 1 < n && down(cursor + 1)) ? cursor + 1 : lastFit();
            if (q >= 0) cursor = q;
        }
    }
    // Type 2 steps by one with no search, so its wrap-around happens here: -1 becomes n - 1 and n
    // becomes 0.
    if (cursor < 0) cursor = n - 1;
    if (cursor >= n) cursor = 0;
    GeObject* c = SideMember(side, cursor);
    if (!c) return -2;
    SetObjFlag(c, FS_HIGHLIGHT);
    PlacePointer(c, partySide != 0);
    if (!IsConfirmAction()) return -2;
    // For a joint attack, a confirm that arrives in FMS_BROWSE does not pick a fighter yet. An
    // attack on all returns the whole side; a single one only moves the step on, and the next
    // confirm picks the target.
    if (GameFlags.Test(kFlagJoint) && FightMenuStep == FMS_BROWSE) {
        if (JointAttackHitsAll(JointAttackScript(Member(W(FIW_SELECTED_MEMBER))))) return TARGET_OTHER_SIDE_UP;
        FightMenuStep = FMS_LIST_OPEN;
        return -2;
    }
    if (type == 2 || (type == 0 && !Down(c)) || (type == 1 && Down(c))) {
        ClearObjFlag(c, FS_HIGHLIGHT);
        return c->id;
    }
    if (FightMenuPage == FMP_ITEM_KINDS && FightMenuCursor == 1) {
        // The message script starts only when none is running, so repeated confirms do not restart
        // it. The menu words are then set back to a single-target item choice, and -2 keeps the
        // choice open.
        if (ScriptFinished(0)) SelectScript(kWrongThrowTargetScript);
        FightMenuPage = FMP_ITEMS;
        FightMenuStep = FMS_THROW_CHOSEN;
    } else {
        if (ScriptFinished(0)) SelectScript(kWrongTargetScript);
        if (FightMenuPage == FMP_ITEM_KINDS && FightMenuCursor == 0) {
            FightMenuPage = FMP_ITEMS;
            FightMenuStep = FMS_TARGET_CHOSEN;
        }
    }
    return -2;
}
// clang-format on

// ---- The selected member's choice ----------------------------------------------

int FightCommandChoice()
{
    const int n = PartyCount();
    int32_t& selected = W(FIW_SELECTED_MEMBER);
    // 1. Cancel.
    if (IsCancelAction()) {
        if (FightMenuStep == FMS_BROWSE || FightMenuStep == FMS_REPEAT || MainMenuVars[MMV_FROM_FIGHT]) {
            if (FightMenuStep == FMS_LIST_OPEN && FightMenuPage == FMP_CROSS && FightMenuCursor == 0)
                FightMenuStep = FMS_BROWSE;
            if (FightMenuPage == FMP_SKILLS || FightMenuPage == FMP_ITEMS || FightMenuPage == FMP_THROW)
                FightMenuStep = FMS_LIST_OPEN;
            UndoCommand();
            // selected refers to the word that UndoCommand has just changed, so the menu moves to
            // the member now being asked again.
            if (FightMenuPage == FMP_CROSS) FightMenuMember = selected;
        } else {
            FightMenuStep = FMS_BROWSE;
        }
        DrawFightMenu();
    }
    // 2. A member that cannot act is passed over.
    GeObject* m = Member(selected);
    if (!m || !CanAct(m)) {
        selected += 1;
        // Tells CommandInputStep to close the menu now; its next step sees the selection past the
        // end and finishes the input.
        if (selected >= n) W(FIW_MORE_MEMBERS) = 0;
        return 0;
    }
    // 3. A confused member attacks whoever is near.
    if (ObjFlag(m, FS_CONFUSED)) {
        // ResolveTargets is run with the confused member as the source; the id goes back to -1
        // afterwards. The list belongs to this code and is freed once the first entry's id has
        // been copied.
        FightSrcID = m->id;
        int32_t t = TARGET_OTHER_UP;
        TargetList* l = ResolveTargets(&t, 1);
        const int32_t resolved = l && l->Count() ? TargetAt(l, 0)->id : TARGET_OTHER_UP;
        if (l) FreeTargetList(l);
        FightSrcID = -1;
        SetCommand(
            m, AttributeValue(m, ATTR_ATTACK_ACTION) ? AttributeValue(m, ATTR_ATTACK_ACTION) : ChooseAutoAction(m->id));
        SetTarget(m, resolved);
        return 1;
    }
    // 4. A target is being chosen.
    if (W(FIW_TARGET_CHOICE) < 0) {
        int type = FightTargetType;
        // A joint attack replaces the menu's target type, because its reach depends on the
        // leader's slot 4 item and on who is on the field.
        if (GameFlags.Test(kFlagJoint)) type = JointAttackHitsAll(JointAttackScript(m)) ? 3 : 0;
        const int32_t e = ChooseMenuTarget(W(FIW_TARGET_CHOICE) == -1, type);
        if (e == -2) return 0;
        FightDesID = e;
        SetTarget(m, e);
        // The page and step tell what the target is for. FMP_CROSS with FMS_THROW_CHOSEN stands
        // for a whole-side skill and FMP_ITEM_KINDS for a whole-side item; the browsing step below
        // sets both. If neither test holds, the command was already set when the choice began, as
        // for an attack.
        const bool skillPick = (FightMenuPage == FMP_SKILLS && FightMenuStep == FMS_TARGET_CHOSEN) ||
                               (FightMenuPage == FMP_CROSS && FightMenuStep == FMS_THROW_CHOSEN);
        const bool itemPick = (FightMenuPage == FMP_ITEM_KINDS && FightMenuCursor < 2) ||
                              (FightMenuPage == FMP_ITEMS && FightMenuStep == FMS_TARGET_CHOSEN) ||
                              (FightMenuPage == FMP_THROW && FightMenuStep == FMS_THROW_CHOSEN);
        if (skillPick) {
            const int32_t cost = GetSkillCost(FightMenuChoice);
            SetCommand(m, kCommandUse + FightMenuChoice);
            PayMp(m, cost);
            RecordTaken(m->id, cost, 0);
        } else if (itemPick) {
            const bool thrown = W(FIW_THROW_PENDING) != 0;
            SetCommand(m, (thrown ? kCommandThrow : kCommandUse) + FightMenuChoice);
            W(FIW_THROW_PENDING) = 0;
            // The use is taken now and recorded, so that UndoCommand can return it if the player
            // goes back.
            TakeOneUse(FightMenuChoice);
            RecordTaken(m->id, 0, FightMenuChoice);
        }
        FightMenuPage = FMP_CROSS;
        FightMenuCursor = 0;
        W(FIW_TARGET_CHOICE) = 0;
        return 1;
    }
    // 5. Browsing.
    if (FightMenuPage == FMP_CROSS && !IsLeftAction() && !IsRightAction() && !IsUpAction() && !IsDownAction())
        PlacePointer(m, true);
    const bool confirm = IsConfirmAction() != 0;
    const int page = FightMenuPage, step = FightMenuStep;
    const bool wholeSide = FightTargetType >= 3;
    if (confirm && (page == FMP_ITEMS || page == FMP_THROW) && (step == FMS_PARTY_TARGET || step == FMS_ENEMY_TARGET)) {
        if (page == FMP_THROW) W(FIW_THROW_PENDING) = 1;
        W(FIW_TARGET_CHOICE) = step == FMS_PARTY_TARGET ? -1 : -2;
        // The flag waits while the target is chosen: CommandInputStep reaches the code that
        // applies it only once this function returns 1, and it does not reset the flags during a
        // target choice.
        if (page == FMP_ITEMS && step == FMS_PARTY_TARGET) GameFlags.Set(kFlagFirstStrike);
        FightMenuStep = page == FMP_THROW ? FMS_THROW_CHOSEN : FMS_TARGET_CHOSEN;
        // A whole side needs no cursor. The next frame gets the symbolic target with no confirm,
        // and these menu values make step 4 see it as an item.
        if (wholeSide) {
            FightMenuPage = FMP_ITEM_KINDS;
            FightMenuCursor = 0;
            FightMenuStep = FMS_BROWSE;
        }
    } else if (confirm && page == FMP_SKILLS && (step == FMS_PARTY_TARGET || step == FMS_ENEMY_TARGET)) {
        W(FIW_TARGET_CHOICE) = step == FMS_PARTY_TARGET ? -1 : -2;
        if (step == FMS_PARTY_TARGET) GameFlags.Set(kFlagFirstStrike);
        FightMenuStep = FMS_TARGET_CHOSEN;
        // The same path for skills: the cross page with this step is what step 4 reads as a
        // whole-side skill.
        if (wholeSide) {
            FightMenuPage = FMP_CROSS;
            FightMenuCursor = 3;
            FightMenuStep = FMS_THROW_CHOSEN;
        }
    } else if (IsDigitAction(1) || (confirm && step == FMS_FLEE)) {
        FightTargetType = 0;
        FightMenuStep = FMS_BROWSE;
        if (!GetAttribute(m, ATTR_FLEE_ACTION)) SetAttribute(m, ATTR_FLEE_ACTION, kActionFailedFlee);
        // Only marks the wish to flee; CommandInputStep then runs FleeAll from this member on.
        GameFlags.Set(kFlagFleeAll);
        return 1;
    } else if (IsDigitAction(2)) {
        FightTargetType = 0;
        SetCommand(m, kActionItemPlain);
        W(FIW_TARGET_CHOICE) = -1;
    } else if (IsDigitAction(3) || (confirm && page == FMP_CROSS && FightMenuCursor == 0 && step == FMS_LIST_OPEN)) {
        FightTargetType = WeaponHitsAll(m->id) ? 3 : 0;
        const int32_t action = ChooseAutoAction(m->id);
        // The attack is set before its target is known. Step 4 adds only the target, since the
        // menu state matches neither a skill nor an item.
        SetCommand(m, action);
        SetAttribute(m, ATTR_ATTACK_ACTION, action);
        W(FIW_TARGET_CHOICE) = -2;
    } else if (IsDigitAction(4) || (confirm && step == FMS_DEFEND)) {
        int32_t* defend = GetAttribute(m, ATTR_DEFEND_ACTION);
        SetCommand(m, defend ? *defend : kCommandPass);
        // The mark goes through the flag instead of being added here, so that CommandInputStep
        // records it and an undo can remove it.
        GameFlags.Set(kFlagFirstStrike);
        SetTarget(m, m->id);
        SetObjFlag(m, FS_DEFENDING);
        UpdateFighterPose(m);
        FightMenuStep = FMS_BROWSE;
        return 1;
    } else if (confirm && step == FMS_REPEAT) {
        // CommandInputStep sees this flag after the return and gives every able member an attack.
        GameFlags.Set(kFlagRepeat);
        FightMenuStep = FMS_BROWSE;
        return 1;
    }
    DrawFightMenu();
    return 0;
}

// ---- Hot keys ----------------------------------------------------------------------

namespace {

// The repeat key: every able member takes back its last command and target.
void RepeatLastRound()
{
    const int n = PartyCount();
    if (W(FIW_REPEAT_READY)) {
        GeObject* leader = nullptr;
        for (int i = 0; i < n && !leader; ++i) {
            GeObject* m = Member(i);
            // In a joint attack everyone but the leader passes, so the first member whose last
            // command is something else was the leader.
            if (m && AttributeValue(m, ATTR_LAST_COMMAND) != kCommandPass && GetAttribute(m, ATTR_LAST_COMMAND))
                leader = m;
        }
        bool able = leader != nullptr;
        const int32_t cost = JointAttackCost(leader);
        for (int i = 0; i < n && able; ++i)
            if (GeObject* m = Member(i)) able = AttributeValue(m, ATTR_HP) >= cost;
        if (able) {
            // The selection has to move to the leader first, because JointAttackMembers takes the
            // cost from the selected member.
            for (int i = 0; i < n; ++i)
                if (Member(i) == leader) W(FIW_SELECTED_MEMBER) = i;
            able = JointAttackMembers() > 1;
        }
        if (able) {
            int32_t t = AttributeValue(leader, ATTR_LAST_TARGET);
            if (t < TARGET_SYMBOLIC_MIN && IdClass(t) == ID_HERO) t = TARGET_OTHER_UP;
            // A stored target of 0 is replaced, as JointAttack would read 0 as keeping the current
            // target.
            JointAttack(t == 0 ? TARGET_OTHER_UP : t);
            SetTarget(leader, t == 0 ? TARGET_OTHER_UP : t);
            return;
        }
        // A joint attack that cannot be redone: everyone attacks instead.
        W(FIW_REPEAT_READY) = 0;
        AutoAttackAll(-1);
        // AutoAttackAll sets this flag; clearing it limits the automatic attack to this round, so
        // the player is asked again in the next.
        GameFlags.Clear(kFlagRepeat);
        return;
    }
    int fleeFirst = -1;
    for (int i = W(FIW_SELECTED_MEMBER); i >= 0 && i < n; ++i) {
        GeObject* m = Member(i);
        if (!m || !CanAct(m)) continue;
        // One able member with no recorded command or target makes the whole party attack,
        // overwriting what this loop has already set.
        if (!GetAttribute(m, ATTR_LAST_COMMAND) || !GetAttribute(m, ATTR_LAST_TARGET)) {
            AutoAttackAll(-1);
            GameFlags.Clear(kFlagRepeat);
            return;
        }
        const int32_t c = AttributeValue(m, ATTR_LAST_COMMAND);
        const int32_t t = AttributeValue(m, ATTR_LAST_TARGET);
        ClearObjFlag(m, FS_DEFENDING);
        // Fleeing is put off until the loop is done, since FleeAll gives commands to all able
        // members from that index on.
        if (c == AttributeValue(m, ATTR_FLEE_ACTION) && GetAttribute(m, ATTR_FLEE_ACTION)) {
            if (fleeFirst < 0) fleeFirst = i;
            continue;
        }
        if (c == AttributeValue(m, ATTR_ATTACK_ACTION) && GetAttribute(m, ATTR_ATTACK_ACTION)) {
            // The attack is chosen afresh instead of copied, so a changed weapon or a new coin
            // roll takes effect.
            AttackWith(m, NotAHero(t));
        } else if (c >= kCommandUse || c < kCommandPass) {
            // Commands from kCommandThrow up are throws, those from kCommandUse up are uses, and
            // the rest after the base is the id. What lies outside both ranges, or gives neither a
            // skill nor an item id, is reported once and becomes an attack.
            const bool thrown = c >= kCommandThrow;
            int32_t id = thrown ? c - kCommandThrow : c - kCommandUse;
            if (c < kCommandPass || c >= kCommandThrow + kCommandUse || (!IsSkillId(id) && !IsItemId(id))) {
                static bool reported = false;
                ReportOnce(&reported, "ge error: unknown last command; the member attacks");
                AttackWith(m, TARGET_OTHER_UP);
            } else if (IsSkillId(id)) {
                const int32_t cost = GetSkillCost(id);
                if (cost > AttributeValue(m, ATTR_MP) || ObjFlag(m, FS_AUTOMATIC)) {
                    AttackWith(m, TARGET_OTHER_UP);
                } else {
                    PayMp(m, cost);
                    RecordTaken(m->id, cost, 0);
                    SetCommand(m, c);
                    // This skill gets the default opponent again, whatever its last target was.
                    SetTarget(m, id == kSkill6406 ? TARGET_OTHER_UP : t);
                }
            } else {
                // A key item is replaced by the first entry of the key item list, and the count
                // and the command below use that id.
                if (IsKeyItem(id) && EngineWords.keyItemList && EngineWords.keyItemList->Count())
                    id = *static_cast<int32_t*>(EngineWords.keyItemList->At(0)->record);
                if (CountItem(id, 0) > 0) {
                    GiveItem(id, -1);
                    SetCommand(m, (thrown ? kCommandThrow : kCommandUse) + id);
                    SetTarget(m, t);
                } else {
                    AttackWith(m, TARGET_OTHER_UP);
                }
            }
        } else {
            // Commands from kCommandPass up to just below kCommandUse carry no id and cost nothing
            // here, so they are copied as they are.
            SetCommand(m, c);
            SetTarget(m, t);
        }
    }
    if (fleeFirst >= 0) FleeAll(fleeFirst);
}

// Opens a list by hot key; an empty one runs its script and stays on the cross.
void OpenListByHotKey(int page, int emptyScript)
{
    // With this word set, a cancel in FightCommandChoice takes the undo branch even when the menu
    // is not at its browsing step.
    MainMenuVars[MMV_FROM_FIGHT] = 1;
    FightMenuPage = page;
    FightMenuCursor = 0;
    FightMenuStep = FMS_LIST_OPEN;
    if (page == FMP_SKILLS) {
        DrawFightMenu();
        return;
    }
    // Built only to see whether there is anything to show; the list is owned here and deleted
    // before the menu is drawn.
    RecordList* l = BuildItemList(1);
    const bool empty = !l || l->Count() == 0;
    delete l;
    if (empty) {
        if (ScriptFinished(0)) SelectScript(emptyScript);
        FightMenuPage = FMP_CROSS;
        FightMenuStep = FMS_BROWSE;
        MainMenuVars[MMV_FROM_FIGHT] = 0;
    }
    DrawFightMenu();
}

}   // namespace

// Returns 1 when the key has settled the round's input for the party, and 0 when no key was
// pressed or the menu should go on. Keys count only on the cross page, so an open list is not
// disturbed.
int FightHotKeys()
{
    if (FightMenuPage != FMP_CROSS) return 0;
    if (IsLetterAction(kLetterA) || IsJoyButtonAction(5)) {
        if (W(FIW_TARGET_CHOICE) < 0) UndoCommand();
        AutoAttackAll(-1);
        return 1;
    }
    // Defending concerns one member only. Returning 0 lets CommandInputStep handle the key itself
    // and then go on to the next member.
    if (IsLetterAction(kLetterD) || IsJoyButtonAction(2)) return 0;
    if (IsLetterAction(kLetterS) || IsJoyButtonAction(6)) {
        MainMenuVars[MMV_FROM_FIGHT] = 1;
        MainMenuPage = PAGE_CLOSED;
        SwitchScene(-3);
        return 0;
    }
    if (IsLetterAction(kLetterW) || IsJoyButtonAction(7)) {
        OpenListByHotKey(FMP_THROW, 7792);
        return 0;
    }
    // Both buttons together mean fleeing, so this test has to come before those for button 9 and
    // button 8 alone, which open lists.
    if ((IsJoyButtonAction(8) && IsJoyButtonAction(9)) || IsLetterAction(kLetterQ)) {
        FleeAll(0);
        return 1;
    }
    if (IsLetterAction(kLetterE) || IsJoyButtonAction(9)) {
        OpenListByHotKey(FMP_ITEMS, 7790);
        return 0;
    }
    if (IsLetterAction(kLetterF) || IsJoyButtonAction(4)) {
        UseAutoSkills(-1);
        return 1;
    }
    if (IsLetterAction(kLetterT) || IsJoyButtonAction(8)) {
        OpenListByHotKey(FMP_SKILLS, 0);
        return 0;
    }
    if (IsLetterAction(kLetterR) || IsJoyButtonAction(3)) {
        RepeatLastRound();
        return 1;
    }
    return 0;
}

// ---- The input step -----------------------------------------------------------------

void CommandPhaseStep()
{
    int32_t& state = EngineWords.word[EW_INPUT_STATE];
    if (state == 2) {
        // With kFlagRepeat set, the party attacks and the input closes in the same step, with no
        // menu shown.
        if (!GameFlags.Test(kFlagRepeat)) {
            CommandInputStep();
        } else {
            AutoAttackAll(-1);
            CloseFightMenu();
            state = 0;
            W(FIW_SELECTED_MEMBER) = 0;
        }
    } else if (state != 0) {
        // No ring menu asks again: the member whose command asked passes.
        static bool reported = false;
        ReportOnce(&reported, "ge error: command input asked again; the member passes");
        state = 0;
    }
}

namespace {
// Command input is over for this round.
void EndCommandInput()
{
    // Carries the joint choice over to the next round, where the repeat key reads it.
    W(FIW_REPEAT_READY) = W(FIW_JOINT_CHOSEN);
    CloseFightMenu();
    EngineWords.word[EW_INPUT_STATE] = 0;
    W(FIW_SELECTED_MEMBER) = 0;
}
}   // namespace

// One frame of command input. Hot keys that settle the round end it at once; otherwise the menu is
// read, the selected member's choice is advanced, and a settled choice either moves to the next
// member, becomes a group command or ends the input.
void CommandInputStep()
{
    int32_t& state = EngineWords.word[EW_INPUT_STATE];
    int32_t& selected = W(FIW_SELECTED_MEMBER);
    // Hot keys are not read while a target is being chosen. This path skips EndCommandInput, so
    // FIW_REPEAT_READY keeps the value the hot key's own command left in it.
    if (W(FIW_TARGET_CHOICE) >= 0 && FightHotKeys() == 1) {
        CloseFightMenu();
        state = 0;
        selected = 0;
        GePlaySound(MainMenuVars[MMV_SOUND_CONFIRM]);
        return;
    }
    W(FIW_MENU_REOPEN) = 0;
    W(FIW_MORE_MEMBERS) = 1;
    const int n = PartyCount();
    if (selected >= n) {
        EndCommandInput();
        return;
    }
    // Runs on each frame in which the first member has nothing chosen yet, so it also applies
    // after an undo back to the start. Every command returns to pass, so a member who is not asked
    // later does not act on an old one.
    if (selected == 0 && W(FIW_TARGET_CHOICE) == 0) {
        W(FIW_MENU_REOPEN) = 1;
        for (int i = 0; i < n; ++i) {
            if (GeObject* m = Member(i)) {
                SetCommand(m, kCommandPass);
                ClearObjFlag(m, FS_DEFENDING);
                ClearObjFlag(m, FS_GUARDED);
            }
        }
        TakenByMembers.clear();
        GameFlags.Clear(kFlagJoint);
        GameFlags.Clear(kFlagFleeAll);
        GameFlags.Clear(kFlagFirstStrike);
    }
    // The menu has to handle the keys first, because FightCommandChoice decides from the page,
    // step and cursor it leaves.
    FightMenuInput();
    int c = FightCommandChoice();
    if (W(FIW_MENU_REOPEN)) OpenFightMenu();
    if (c == 0) {
        // Nothing was settled by the menu, but the defend key settles it: DefendSelected gives the
        // command, and the code goes on as after a finished choice.
        if (IsLetterAction(kLetterD) || IsJoyButtonAction(2)) {
            DefendSelected();
        } else {
            if (W(FIW_MORE_MEMBERS) == 0) CloseFightMenu();
            return;
        }
    }
    if (W(FIW_MORE_MEMBERS) == 0) CloseFightMenu();
    // Must be cleared before the group commands: UndoCommand, which JointAttack calls, would
    // otherwise only cancel the target choice and leave an earlier member's costs unreturned.
    W(FIW_TARGET_CHOICE) = 0;
    if (GameFlags.Test(kFlagRepeat)) {
        for (int i = 0; i < n; ++i) {
            GeObject* m = Member(i);
            if (!m || !CanAct(m)) continue;
            SetTarget(m, PickedEnemyId());
            int32_t* attack = GetAttribute(m, ATTR_ATTACK_ACTION);
            SetCommand(m, attack ? *attack : ChooseAutoAction(m->id));
        }
        selected = n;
    } else if (GameFlags.Test(kFlagJoint) && JointAttackMembers() > 1) {
        // 0 keeps the target just chosen for the leader.
        JointAttack(0);
    } else if (GameFlags.Test(kFlagFleeAll)) {
        FleeAll(selected);
        selected = n;
    }
    if (GameFlags.Test(kFlagFirstStrike)) {
        if (GeObject* m = Member(selected)) {
            const int32_t before = AttributeValue(m, ATTR_DEX_BONUS);
            MarkFirstStrike(m);
            // Recorded only when the mark was really added. A member who already had it keeps it
            // on an undo.
            if (AttributeValue(m, ATTR_DEX_BONUS) != before) {
                if (!TakenOf(m->id)) RecordTaken(m->id, 0, 0);
                // Looked up again because RecordTaken may have grown the vector and moved its
                // entries.
                TakenOf(m->id)->firstStrike = true;
            }
        }
        GameFlags.Clear(kFlagFirstStrike);
    }
    // The next member may be unable to act; FightCommandChoice passes over it on the following
    // frame. After a group command the selection is already at n, so the input ends below.
    if (selected + 1 < n) {
        selected += 1;
        if (W(FIW_MORE_MEMBERS) == 1) {
            FightMenuPage = FMP_CROSS;
            FightMenuCursor = 0;
            FightMenuStep = FMS_BROWSE;
            FightMenuMember = selected;
            DrawFightMenu();
            return;
        }
    }
    EndCommandInput();
}
