// The fight menu on layer 25: its objects, its pages' keys and drawing, the
// item, throw and skill lists, and the party's status panels.
#include "fight/SGFightMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fight/FightHooks.h"
#include "fight/SGFightInput.h"
#include "fight/SGFightTools.h"
#include "fight/SGItems.h"
#include "ge/GeBridge.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGDataBase.h"
#include "ge/SGObj.h"
#include "ge/SGOpTool1.h"
#include "ge/ge.h"
#include "menu/GeMainMenu.h"
#include "menu/MenuPages.h"
#include "shell/InputActions.h"
#include "shell/misc.h"

// Runs the fight menu as a state machine: page, cursor and step live in globals, key handling
// changes them, and drawing rebuilds the visible picture from them. Opening creates the layer's
// objects hidden, each draw shows what the current page needs, and closing hides them without
// deleting them. The list drawers do more than draw: they build the list, clamp the cursor and
// take the confirm, leaving the chosen id, target type and next step in the globals. The selected
// member and the target choice are shared with the command phase through InputWord.
int FightMenuPage = FMP_CLOSED;
int FightMenuCursor = 0;
int FightMenuMember = 0;
int FightMenuStep = FMS_BROWSE;
// Written when a list entry is confirmed, together with FightTargetType. CloseFightMenu leaves
// both as they are, so the last choice can still be read once the menu is closed.
int32_t FightMenuChoice = 0;
int32_t FightTargetType = 0;

namespace {

constexpr int K = kFightMenuKind;
constexpr int kMenuAct = 10000;
constexpr int kMarkAct = 10002;
constexpr int kLabelBytes = 64;
// Added to a panel's object ids while it is drawn in front. It must stay above the highest base id
// in use (770, the item picture), or a raised panel would collide with other objects of the layer.
constexpr int kPanelRaise = 5000;
constexpr int kPerScreen = 18;
constexpr int kMaxPanels = 4;
// Indexed by the cross cursor: 0 top, 1 right, 2 left, 3 bottom. CrossInput, the four entry
// sprites (ids 0 to 3) and their dimmers (ids 4 to 7) rely on this same order.
constexpr int kCrossX[4] = {58, 103, 12, 58};
constexpr int kCrossY[4] = {344, 381, 381, 417};

// The blinking list entry (a layer-25 label id, -1 none) and whether its
// entry can be used.
int BlinkLabel = -1;
bool BlinkUsable = false;
// The list screen whose labels were built last (-1 none).
int BuiltScreen = -1;
// The menu is redrawn more than once a frame: a list takes a confirm once.
bool ListConfirmTaken = false;
// The confirm that opens a list page is still active when that page is drawn straight afterwards,
// and moves the step from FMS_BROWSE to FMS_LIST_OPEN. Without the latch a second draw in the same
// frame would read the same press as choosing the entry. FightMenuInput clears the latch at its
// start.
bool TakeListConfirm()
{
    if (ListConfirmTaken || !IsConfirmAction()) return false;
    ListConfirmTaken = true;
    return true;
}

// Panels are packed against the right edge: the last one is at 628 - 154 = 474 for any n, and with
// four members the first is at 628 - 616 = 12.
int PanelX(int i, int n) { return 628 - 154 * (n - i); }
int PanelCount() { return PartyCount() < kMaxPanels ? PartyCount() : kMaxPanels; }

// Takes an index into MainMenuVars, where the sound's number is kept, not the sound number itself.
void Sound(int var) { GePlaySound(MainMenuVars[var]); }

GeObject* Obj(int id) { return FindGeObject(K, id); }
void Show(int id)
{
    if (GeObject* o = Obj(id)) ClearObjFlag(o, OBJ_HIDDEN);
}
void Hide(int id)
{
    if (GeObject* o = Obj(id)) SetObjFlag(o, OBJ_HIDDEN);
}

// Creates the sprite hidden; DrawFightMenu later shows it if the page needs it.
void Sprite(int id, int act, int qq, int x, int y)
{
    if (GeObject* o = CreateSpriteObject(K, id, act, qq, x, y)) SetObjFlag(o, OBJ_HIDDEN);
}
// Gives an existing sprite another frame, keeping its place and visibility.
void SetQq(int id, int act, int qq)
{
    GeObject* o = Obj(id);
    if (!o) return;
    int oldAct = -1, oldQq = -1;
    if (o->sprites[0]) GetDrawObjectAct(o->sprites[0], &oldAct, &oldQq);
    if (oldAct == act && oldQq == qq) return;
    const bool hidden = ObjFlag(o, OBJ_HIDDEN);
    CreateSpriteObject(K, id, act, qq, o->x, o->y);
    if (hidden) SetObjFlag(o, OBJ_HIDDEN);
}
// An existing label is kept as it is, so opening the menu again does not create it twice.
void Label(int id, int x, int y)
{
    if (Obj(id)) return;
    if (GeObject* o = CreateLabelObject(K, id, kLabelBytes, x, y)) {
        if (DrawLabel* l = GetLabelData(o)) l->style = 74;
        SetObjFlag(o, OBJ_HIDDEN);
    }
}
// A negative style keeps the label's present one. Setting text also makes the label visible, so a
// caller that wants to empty a label must hide it afterwards, as Description does.
void SetText(GeObject* o, const char* text, int style)
{
    DrawLabel* l = GetLabelData(o);
    if (!l) return;
    if (style >= 0) l->style = style;
    if (l->text && l->textSize > 0) std::snprintf(l->text, (size_t)l->textSize, "%s", text ? text : "");
    ClearObjFlag(o, OBJ_HIDDEN);
}

int32_t& W(FightInputWord w) { return InputWord(w); }

void SetPage(int page, int cursor, int step)
{
    FightMenuPage = page;
    FightMenuCursor = cursor;
    FightMenuStep = step;
}

// Most ids map by a fixed offset, for example 2003 to 10013. 2009 has its own act, and 2001
// changes with two story flags, of which 1701 wins when both are set.
int FaceAct(int32_t id)
{
    if (id == 2009) return 10010;
    if (id == 2001 && CheckFlag(1701)) return 10015;
    if (id == 2001 && CheckFlag(1702)) return 10016;
    return id + 8010;
}

// The member's learned skills, largest id first.
std::vector<int32_t> LearnedSkills(GeObject* m)
{
    std::vector<int32_t> ids;
    for (uint32_t i = 0, n = m && m->record ? m->record->Count() : 0; i < n; ++i) {
        RecordNode* node = m->record->At(i);
        // The size is checked before the cast, so a node too short for a PropertyRecord is skipped
        // rather than read past its end.
        auto* p = node && node->size >= sizeof(PropertyRecord) ? static_cast<PropertyRecord*>(node->record) : nullptr;
        if (p && (p->group & 0xFFFF) == PROP_GROUP_FIGHTER && p->number == ATTR_SKILL && IsSkillId(p->value))
            ids.push_back(p->value);
    }
    std::sort(ids.begin(), ids.end(), [](int32_t a, int32_t b) { return a > b; });
    return ids;
}

bool HasUseScript(int32_t id, int useType)
{
    int32_t* s = ItemDefinitionProperty(id, useType);
    return s && *s != kNoScript;
}
// A missing property reads as 0, which the list drawers treat as no flags set and therefore as a
// choice aimed at the party.
int32_t DefinitionValue(int32_t id, int n)
{
    int32_t* v = ItemDefinitionProperty(id, n);
    return v ? *v : 0;
}

// Falls back from the item object to the data record, and then to an empty string. The result is
// never null, which Description and the snprintf calls depend on.
const char* NameOf(int32_t id, uint32_t code)
{
    if (GeObject* o = FindItemObject(id)) {
        if (const char* s = GetName(o->record, code)) return s;
    }
    const char* s = GetName(GeGetRecord(0, id), code);
    return s ? s : "";
}

// Can the member choose a skill at all (the cross's skills entry)?
bool SkillsOpen(GeObject* m)
{
    if (!m || ObjFlag(m, FS_AUTOMATIC)) return false;
    const std::vector<int32_t> skills = LearnedSkills(m);
    // A member without skills still gets the entry: the page then opens, and DrawFightSkillList
    // answers with script 7793 and returns to the cross.
    if (skills.empty()) return true;
    for (int32_t s : skills)
        if (GetSkillCost(s) <= AttributeValue(m, ATTR_MP)) return true;
    return false;
}

GeObject* Selected() { return PartyMember(W(FIW_SELECTED_MEMBER)); }

// The list keys of pages 1, 4 and 5; the drawers keep the cursor in the list.
bool ListKeys()
{
    int c = FightMenuCursor;
    // The list has three columns, so up and down move by 3. Up in the first row matches no branch
    // here and, with no other key active, reports no change and plays no sound.
    if (IsUpAction() && c > 2) c -= 3;
    else if (IsDownAction()) c += 3;
    else if (IsLeftAction()) c = c > 0 ? c - 1 : 0;
    else if (IsRightAction()) c += 1;
    else if (IsPageUpAction()) c -= kPerScreen;
    else if (IsPageDownAction()) c += kPerScreen;
    else if (IsHomeAction()) c = 0;
    else if (IsEndAction()) c = 0x7FFF;
    else return false;
    FightMenuCursor = c < 0 ? 0 : c;
    Sound(MMV_SOUND_LIST);
    return true;
}

// Cancel of an open list: back to its parent, or to the cross when a hot
// key opened it.
void ListCancel(int parent, int cursor)
{
    Sound(MMV_SOUND_CANCEL);
    if (MainMenuVars[MMV_FROM_FIGHT]) {
        SetPage(FMP_CROSS, 0, FMS_LIST_OPEN);
        FightMenuMember = 0;
        // Cleared on the way out, otherwise the next list opened through the menu would also
        // cancel to the cross instead of to its parent page.
        MainMenuVars[MMV_FROM_FIGHT] = 0;
        return;
    }
    SetPage(parent, cursor, FMS_LIST_OPEN);
}

bool CrossInput()
{
    GeObject* m = Selected();
    // Tested before the target-choice check below, so cancel still takes the step back to
    // FMS_BROWSE while a target is being chosen.
    if (FightMenuStep == FMS_LIST_OPEN && IsCancelAction()) {
        FightMenuStep = FMS_BROWSE;
        Sound(MMV_SOUND_CANCEL);
        return true;
    }
    // The arrows and confirm belong to the target while one is chosen: on
    // the cross they would also pick another command.
    if (W(FIW_TARGET_CHOICE) < 0) return false;
    // Relies on the order of the step values: steps above FMS_DEFEND carry a command already
    // given, and the cross takes no more keys until they are dealt with.
    if (FightMenuStep > FMS_DEFEND) return false;
    const bool joint = JointAttackMembers() > 1;
    const bool skills = SkillsOpen(m);
    bool moved = false;
    if (IsUpAction()) FightMenuCursor = 0, moved = true;
    else if (IsRightAction() && joint) FightMenuCursor = 1, moved = true;
    else if (IsDownAction()) FightMenuCursor = 3, moved = true;
    else if (IsLeftAction() && skills) FightMenuCursor = 2, moved = true;
    if (moved) Sound(MMV_SOUND_TOP_CURSOR);
    if (!IsConfirmAction()) return moved;
    Sound(MMV_SOUND_CONFIRM);
    switch (FightMenuCursor) {
    case 0: FightMenuStep = FMS_LIST_OPEN; break;
    case 1:
        if (joint) {
            // The cost is stored now for the command phase, and -2 asks it for an enemy target.
            // From then on CrossInput leaves arrows and confirm alone until the choice ends.
            W(FIW_JOINT_COST) = JointAttackCost(m);
            GameFlags.Set(1010);
            W(FIW_TARGET_CHOICE) = -2;
        } else if (ScriptFinished(0)) {
            // Without enough members the stored cost and the repeat mark are reset, and script
            // 8008 is started. All of it waits until script slot 0 is free.
            W(FIW_JOINT_COST) = 0;
            W(FIW_REPEAT_READY) = 0;
            SelectScript(8008);
        }
        break;
    case 2:
        // The left arrow does not reach this entry for an automatic member, but the cursor may
        // already be on it, for instance after returning from another page; script 7788 answers
        // instead of the list opening.
        if (m && ObjFlag(m, FS_AUTOMATIC)) {
            if (ScriptFinished(0)) SelectScript(7788);
        } else {
            SetPage(FMP_SKILLS, 0, FMS_BROWSE);
        }
        break;
    default: SetPage(FMP_MORE, 0, FMS_BROWSE); break;
    }
    return true;
}

// Handles keys for both skills and items. Past FMS_LIST_OPEN the entry is already chosen and the
// keys concern its target; before that they move through the list.
bool ListPageInput(int parent, int parentCursor, bool skills)
{
    if (FightMenuStep > FMS_LIST_OPEN) {
        if (IsCancelAction()) {
            FightMenuStep = FMS_BROWSE;
            return true;
        }
        if (IsConfirmAction()) {
            if (skills) {
                // For a skill the confirm changes the page only once the target is chosen; the
                // cross then opens at the bottom entry with FMS_THROW_CHOSEN as its step.
                if (FightMenuStep == FMS_TARGET_CHOSEN) SetPage(FMP_CROSS, 3, FMS_THROW_CHOSEN);
            } else {
                SetPage(FMP_ITEM_KINDS, FightMenuStep == FMS_TARGET_CHOSEN ? 0 : 1, FMS_BROWSE);
            }
            return true;
        }
        return false;
    }
    if (IsCancelAction()) {
        ListCancel(parent, parentCursor);
        return true;
    }
    // A confirm changes nothing here but still returns true: that makes FightMenuInput redraw, and
    // the list drawer is what takes the confirm through TakeListConfirm.
    return ListKeys() || IsConfirmAction();
}

bool MoreInput()
{
    bool changed = false;
    // Up from 0 goes to 4, while down from 3 goes back to 0, so entry 4 is reached by going up
    // from the top.
    if (IsUpAction()) FightMenuCursor = FightMenuCursor <= 0 ? 4 : FightMenuCursor - 1, changed = true;
    if (IsDownAction()) FightMenuCursor = FightMenuCursor >= 3 ? 0 : FightMenuCursor + 1, changed = true;
    if (changed) Sound(MMV_SOUND_LIST);
    if (IsConfirmAction()) {
        Sound(MMV_SOUND_CONFIRM);
        switch (FightMenuCursor) {
        // Defend, repeat and flee are not carried out here. The page returns to the cross and the
        // step value itself is the command, which the caller reads through FightMenuState.
        case 1: SetPage(FMP_CROSS, 2, FMS_DEFEND); break;
        case 2: SetPage(FMP_CROSS, 2, FMS_REPEAT); break;
        case 3: SetPage(FMP_CROSS, 2, FMS_FLEE); break;
        case 4:
            MainMenuPage = -1;
            SwitchScene(-3);
            break;
        default: SetPage(FMP_ITEM_KINDS, 0, FMS_BROWSE); break;
        }
        return true;
    }
    if (IsCancelAction()) {
        Sound(MMV_SOUND_CANCEL);
        SetPage(FMP_CROSS, 3, FMS_LIST_OPEN);
        return true;
    }
    return changed;
}

bool ItemKindsInput()
{
    bool changed = false;
    if (IsUpAction()) FightMenuCursor = FightMenuCursor <= 0 ? 2 : FightMenuCursor - 1, changed = true;
    if (IsDownAction()) FightMenuCursor = FightMenuCursor >= 2 ? 0 : FightMenuCursor + 1, changed = true;
    if (changed) Sound(MMV_SOUND_LIST);
    if (IsConfirmAction()) {
        Sound(MMV_SOUND_CONFIRM);
        // The page starts in FMS_BROWSE because this same confirm is seen again by the list
        // drawer, which uses it up to reach FMS_LIST_OPEN.
        if (FightMenuCursor == 0) SetPage(FMP_ITEMS, 0, FMS_BROWSE);
        else if (FightMenuCursor == 1) SetPage(FMP_THROW, 0, FMS_BROWSE);
        else SwitchScene(-4);
        return true;
    }
    if (IsCancelAction()) {
        Sound(MMV_SOUND_CANCEL);
        SetPage(FMP_MORE, 0, FMS_LIST_OPEN);
        return true;
    }
    return changed;
}

void BlinkEntry()
{
    if (BlinkLabel < 0) return;
    DrawLabel* l = GetLabelData(Obj(BlinkLabel));
    if (!l) return;
    // A usable entry cycles through styles 76 to 79, five frames each: frame 33 gives 33 % 20 =
    // 13, 13 / 5 = 2, so style 78. An unusable one stays at 80.
    l->style = BlinkUsable ? 76 + (EngineFrame % 20) / 5 : 80;
}

// Hides every list entry and description label.
void HideListLabels()
{
    for (int id = 700; id <= 702; ++id) Hide(id);
    for (int id = 710; id <= 727; ++id) Hide(id);
    for (int id = 294; id <= 297; ++id) Hide(id);
    Hide(770);
}

void ShowArrows(int count, int cursor)
{
    // PageArrows picks one of four arrow sprites; a result outside 0 to 3 leaves them all hidden.
    const int arrows = PageArrows(count, kPerScreen, cursor);
    if (arrows >= 0 && arrows <= 3) Show(294 + arrows);
}

void Description(int32_t id, int width, int x)
{
    // Three lines at most: the labels after 702 are the list's. A piece may
    // end a byte early (a two-byte character is not cut), so three pieces
    // always hold 3 (width - 1) bytes; the cut keeps whole characters.
    const char* text = NameOf(id, TEXT_DESCRIPTION);
    char kept[3 * kLabelBytes] = "";
    const size_t room = width > 1 ? 3 * (size_t)(width - 1) : 0;
    const size_t limit = room < sizeof kept - 1 ? room : sizeof kept - 1;
    size_t at = 0;
    while (text[at] && at < limit) {
        // A byte from 0x81 up starts a two-byte character. With width 26 the limit is 75 bytes, so
        // such a character starting at byte 74 is dropped whole instead of being split.
        const size_t w = (unsigned char)text[at] >= 0x81 && text[at + 1] ? 2 : 1;
        if (at + w > limit) break;
        at += w;
    }
    std::memcpy(kept, text, at);
    kept[at] = 0;
    // The old text is emptied first, because a shorter description fills fewer labels and the loop
    // below shows every label that still has text.
    for (int k = 0; k < 3; ++k) {
        SetText(Obj(700 + k), "", -1);
        Hide(700 + k);
    }
    SplitTextLabels(kept, width, K, 700);
    for (int k = 0; k < 3; ++k) {
        if (GeObject* o = Obj(700 + k)) {
            o->x = x;
            o->y = 42 + 24 * k;
            if (DrawLabel* l = GetLabelData(o)) {
                l->style = 74;
                if (l->text && l->text[0]) ClearObjFlag(o, OBJ_HIDDEN);
            }
        }
    }
}

}   // namespace

// ---- Opening and closing -------------------------------------------------------

void OpenFightMenu()
{
    // Opening an open menu does nothing, so the current page, cursor and step survive repeated
    // calls.
    if (FightMenuPage != FMP_CLOSED) return;
    MainMenuVars[MMV_ITEM_USED] = 0;
    KindSortMode[K] = 3;
    // The 1ull keeps the shift in 64 bits, so kinds numbered 32 and above also get their own bit.
    KindVisible |= (1ull << K) | (1ull << kPointerKind);
    SetPage(FMP_CROSS, 0, FMS_BROWSE);
    // Reopened for a later member, its panel is the lit one.
    FightMenuMember = W(FIW_SELECTED_MEMBER);
    BuiltScreen = -1;
    for (int k = 0; k < 4; ++k) {
        Sprite(k, kMarkAct, k, kCrossX[k], kCrossY[k]);
        Sprite(4 + k, kMarkAct, 4, kCrossX[k], kCrossY[k]);
    }
    const int n = PanelCount();
    for (int i = 0; i < n; ++i) {
        GeObject* m = PartyMember(i);
        if (!m) continue;
        const int x = PanelX(i, n);
        // Each panel owns three id ranges: seven from 7 * i + 171, four marks from 4 * i + 210 and
        // two slashes from 2 * i + 353. Member 1 has 178 to 184, 214 to 217, and 355 and 356.
        // RenumberPanel and DrawFightPanels use the same formulas, so they must change together.
        Sprite(7 * i + 171, kMenuAct, 20, x, 382);
        Sprite(7 * i + 172, FaceAct(m->id), GetStatusIcon(m->id), x + 5, 363);
        Sprite(7 * i + 173, kMenuAct, 6, x + 8, 366);
        for (int k = 0; k < 4; ++k) Label(7 * i + 174 + k, x, 429);
        Label(2 * i + 353, x + 112, 429);
        Label(2 * i + 354, x + 105, 446);
        for (int k = 0; k < 4; ++k) Sprite(4 * i + 210 + k, kMarkAct, 30 + k, x + (k % 2 ? 34 : 14), 398);
    }
    Sprite(100, kMenuAct, 32, 0, 0);
    for (int k = 0; k < 5; ++k) Sprite(101 + k, kMarkAct, 10 + k, 15, 94);
    for (int k = 0; k < 3; ++k) Sprite(106 + k, kMarkAct, 16 + k, 70, 158);
    Sprite(283, kMenuAct, 33, 21, -24);
    for (int k = 0; k < 10; ++k) Sprite(284 + k, kMenuAct, 40 + k, 0, 14);
    for (int k = 0; k < 4; ++k) Sprite(294 + k, kMenuAct, 35 + k, 6, 116);
    Sprite(350, kMenuAct, 34, 488, 110);
    Label(351, 542, 150);
    Label(352, 596, 150);
    for (int id = 700; id <= 702; ++id) Label(id, 198, 42 + 24 * (id - 700));
    // Three columns 186 pixels apart and six rows 32 apart: entry 7 goes to column 1, row 2, at x
    // 232 and y 250.
    for (int k = 0; k < kPerScreen; ++k) Label(710 + k, (k % 3) * 186 + 46, (k / 3) * 32 + 186);
    DrawFightMenu();
}

// Objects stay in the layer, merely hidden, and the next opening reuses the labels. The page is
// set to closed first, which turns later DrawFightMenu calls into no-ops.
void CloseFightMenu()
{
    FightMenuPage = FMP_CLOSED;
    FightMenuCursor = 0;
    FightMenuMember = 0;
    FightMenuStep = FMS_BROWSE;
    RecordList* l = GetKindList(K);
    for (uint32_t i = 0, n = l ? l->Count() : 0; i < n; ++i)
        if (GeObject* o = GeObjectAt(K, i)) {
            SetObjFlag(o, OBJ_HIDDEN);
            ClearObjFlag(o, FS_HIGHLIGHT);
        }
    if (GeObject* p = FindGeObject(kPointerKind, 0)) SetObjFlag(p, OBJ_HIDDEN);
    BlinkLabel = -1;
    BuiltScreen = -1;
}

int FightMenuState() { return FightMenuStep; }
int FightShowsItemList() { return FightMenuPage == FMP_ITEMS || FightMenuPage == FMP_THROW; }
// 1 for the item list, 2 for the throw list, 0 for any other page.
int FightItemPage() { return FightMenuPage == FMP_ITEMS ? 1 : (FightMenuPage == FMP_THROW ? 2 : 0); }

// ---- Keys ----------------------------------------------------------------------

// The layout aid (letter L): numpad + and - pick a layer object, the arrows
// move it a pixel.
void LayoutAid()
{
    if (IsLetterAction(11)) MainMenuVars[MMV_NUDGE] = MainMenuVars[MMV_NUDGE] ? 0 : 1;
    if (!MainMenuVars[MMV_NUDGE]) return;
    RecordList* l = GetKindList(K);
    const int count = l ? (int)l->Count() : 0;
    if (count == 0) return;
    int32_t& index = MainMenuVars[MMV_NUDGE_INDEX];
    // The saved index may no longer fit the layer, so object 0 stands in until the index is
    // clamped below.
    GeObject* o = GeObjectAt(K, (uint32_t)(index < 0 || index >= count ? 0 : index));
    if (IsPlusAction() || IsMinusAction()) {
        // The highlight is taken off before the index moves, otherwise the old object would stay
        // lit beside the new one.
        if (o) ClearObjFlag(o, FS_HIGHLIGHT);
        index += IsPlusAction() ? 1 : -1;
    }
    index = index < 0 ? 0 : (index >= count ? count - 1 : index);
    o = GeObjectAt(K, (uint32_t)index);
    if (!o) return;
    SetObjFlag(o, FS_HIGHLIGHT);
    if (IsLeftAction()) o->x -= 1;
    if (IsRightAction()) o->x += 1;
    if (IsUpAction()) o->y -= 1;
    if (IsDownAction()) o->y += 1;
}

// Handles one round of keys and returns 0 on every path; results are read from the menu's globals.
// The latch must be cleared before any page handler runs, since a change redraws the page, and
// that may consume the confirm.
int FightMenuInput()
{
    ListConfirmTaken = false;
    LayoutAid();
    // While the layout aid is on, the arrows move an object, so the page handlers must not see
    // them.
    if (MainMenuVars[MMV_NUDGE]) return 0;
    bool changed = false;
    switch (FightMenuPage) {
    case FMP_CROSS: changed = CrossInput(); break;
    case FMP_SKILLS: changed = ListPageInput(FMP_CROSS, 2, true); break;
    case FMP_MORE: changed = MoreInput(); break;
    case FMP_ITEM_KINDS: changed = ItemKindsInput(); break;
    case FMP_ITEMS: changed = ListPageInput(FMP_ITEM_KINDS, 0, false); break;
    case FMP_THROW: changed = ListPageInput(FMP_ITEM_KINDS, 1, false); break;
    default: return 0;
    }
    if (changed && FightMenuPage != FMP_CLOSED) DrawFightMenu();
    // Runs without a redraw too, so the highlighted entry keeps blinking when no key is active.
    BlinkEntry();
    return 0;
}

// ---- Drawing -------------------------------------------------------------------

void DrawFightMenu()
{
    if (FightMenuPage == FMP_CLOSED) return;
    const bool choosing = W(FIW_TARGET_CHOICE) < 0;
    RecordList* l = GetKindList(K);
    for (uint32_t i = 0, n = l ? l->Count() : 0; i < n; ++i) {
        GeObject* o = GeObjectAt(K, i);
        if (!o) continue;
        ClearObjFlag(o, FS_HIGHLIGHT);
        // While a target is chosen the cross and its dimmers keep the visibility they had, as the
        // branch below does not show them again.
        if (choosing && o->id >= 0 && o->id <= 7) continue;
        SetObjFlag(o, OBJ_HIDDEN);
    }
    GeObject* m = Selected();
    // The cross, raised for a party of four.
    const int raise = PartyCount() >= 4 ? 108 : 0;
    for (int k = 0; k < 4; ++k) {
        if (GeObject* o = Obj(k)) o->x = kCrossX[k], o->y = kCrossY[k] - raise;
        if (GeObject* o = Obj(4 + k)) o->x = kCrossX[k], o->y = kCrossY[k] - raise;
    }
    // Sprites 5 and 6 lie over the joint attack and the skills entry; they take another frame
    // while their entry cannot be chosen.
    SetQq(5, kMarkAct, JointAttackMembers() > 1 ? 4 : 97);
    SetQq(6, kMarkAct, SkillsOpen(m) ? 4 : 99);
    auto cross = [&](bool dimmers, bool hideCursorDimmer) {
        for (int k = 0; k < 4; ++k) Show(k);
        if (dimmers)
            for (int k = 0; k < 4; ++k)
                if (!(hideCursorDimmer && k == FightMenuCursor)) Show(4 + k);
    };
    if (choosing) {
        FightMenuMember = W(FIW_SELECTED_MEMBER);
        DrawFightPanels(1);
        SortGeObjectKind(K);
        // Returning before the page switch keeps the list drawers from running, so the confirm
        // that picks a target is not taken as a list choice as well.
        return;
    }
    switch (FightMenuPage) {
    case FMP_CROSS:
        cross(true, true);
        DrawFightPanels(1);
        break;
    case FMP_SKILLS:
        cross(true, false);
        Show(283);
        Show(350);
        DrawFightSkillList(FightMenuStep == FMS_BROWSE);
        break;
    case FMP_MORE:
        cross(true, false);
        DrawFightPanels(1);
        if (FightMenuCursor < 0 || FightMenuCursor > 4) FightMenuCursor = 0;
        Show(101 + FightMenuCursor);
        break;
    case FMP_ITEM_KINDS:
        if (FightMenuCursor > 2 || FightMenuCursor < 0) FightMenuCursor = 0;
        cross(true, false);
        DrawFightPanels(1);
        Show(101);
        Show(106 + FightMenuCursor);
        break;
    case FMP_ITEMS:
    case FMP_THROW:
        cross(true, false);
        Show(283);
        Show(350);
        DrawFightItemList(FightMenuStep == FMS_BROWSE || MainMenuVars[MMV_FROM_FIGHT]);
        break;
    default: break;
    }
    BlinkEntry();
    SortGeObjectKind(K);
}

void DrawFightItemList(int redraw)
{
    if (!FightShowsItemList()) return;
    const bool throwing = FightMenuPage == FMP_THROW;
    HideListLabels();
    RecordList* list = BuildItemList(1);
    std::vector<int32_t> ids;
    for (uint32_t i = 0, n = list ? list->Count() : 0; i < n; ++i)
        if (RecordNode* node = list->At(i); node && node->record) ids.push_back(*static_cast<int32_t*>(node->record));
    // BuildItemList hands over a list that must be deleted here; the ids were copied out first, so
    // nothing below refers to its nodes.
    delete list;
    // With nothing to list, the menu returns to the item kinds page at the entry it came from, and
    // script 7790 or 7792 starts if slot 0 is free.
    if (ids.empty()) {
        SetPage(FMP_ITEM_KINDS, throwing ? 1 : 0, FMS_BROWSE);
        if (ScriptFinished(0)) SelectScript(throwing ? 7792 : 7790);
        BlinkLabel = -1;
        return;
    }
    const int count = (int)ids.size();
    if (FightMenuCursor >= count) FightMenuCursor = count - 1;
    if (FightMenuCursor < 0) FightMenuCursor = 0;
    // Cursor 20 is on screen 1, which shows entries 18 to 35, and its label is 710 + 20 % 18 =
    // 712.
    const int screen = FightMenuCursor / kPerScreen;
    const int useType = throwing ? ITEM_SCRIPT_THROW : ITEM_SCRIPT_FIGHT;
    if (redraw || screen != BuiltScreen) BuiltScreen = screen;
    for (int k = 0; k < kPerScreen; ++k) {
        const int e = screen * kPerScreen + k;
        GeObject* o = Obj(710 + k);
        if (!o || e >= count) continue;
        char name[kLabelBytes];
        std::snprintf(name, sizeof name, "%-10s", NameOf(ids[e], TEXT_NAME));
        char text[kLabelBytes];
        const int n = CountItem(ids[e], 0);
        // A one-digit count gets an extra space, so it ends in the same column as a two-digit one.
        std::snprintf(text, sizeof text, n > 9 ? "%s x %d" : "%s x  %d", name, n);
        o->x = (k % 3) * 186 + 46;
        o->y = (k / 3) * 32 + 186;
        SetText(o, text, HasUseScript(ids[e], useType) ? 74 : 75);
    }
    ShowArrows(count, FightMenuCursor);
    const int32_t id = ids[FightMenuCursor];
    MainMenuVars[MMV_HIGHLIGHT_ID] = id;
    BlinkLabel = 710 + FightMenuCursor % kPerScreen;
    BlinkUsable = HasUseScript(id, useType);
    MainMenuVars[MMV_BLINK_LABEL] = BlinkLabel;
    MainMenuVars[throwing ? 61 : MMV_LAST_ITEM] = FightMenuCursor;
    Description(id, 26, 198);
    Sprite(770, id, 0, -47, 3);
    Show(770);
    if (!TakeListConfirm()) return;
    FightMenuChoice = id;
    // The entry KeyItemFirst stands for the first id in keyItemList when that list is not empty.
    // The target type and flags below are read from the replaced id, not from the listed one.
    if (id == KeyItemFirst && EngineWords.keyItemList && EngineWords.keyItemList->Count())
        FightMenuChoice = *static_cast<int32_t*>(EngineWords.keyItemList->At(0)->record);
    FightTargetType = DefinitionValue(FightMenuChoice, ITEM_TARGET_TYPE);
    // The first confirm only opens the list; the choice made here is acted on when a later confirm
    // arrives with the step at FMS_LIST_OPEN.
    if (FightMenuStep == FMS_BROWSE) {
        FightMenuStep = FMS_LIST_OPEN;
        return;
    }
    if (FightMenuStep != FMS_LIST_OPEN) return;
    GeObject* m = Selected();
    if (throwing) {
        // Each member writes the thrown item's name to its own message buffer, 2003 to slot 3 for
        // example. Ids outside the buffers, and 2009, share slot 0.
        int slot = m ? m->id - 2000 : 0;
        if (slot < 0 || slot >= kMessageBuffers || (m && m->id == 2009)) slot = 0;
        std::snprintf(MessageBuffers[slot], kMessageBufferBytes, "%s%%Q", NameOf(FightMenuChoice, TEXT_NAME));
        FightMenuStep = FMS_ENEMY_TARGET;
        return;
    }
    if (FightMenuChoice == 3906) {
        // The cursor is stored before the scene changes, because this item leads to another scene
        // instead of to a target.
        MainMenuVars[MMV_REFINE_CURSOR] = FightMenuCursor;
        MainMenuPage = -1;
        SwitchScene(-8);
        return;
    }
    const int32_t type = FightTargetType;
    // Target types 1 and 4 need a fallen party member. With none, script 7787 starts and the step
    // stays, so the list remains open for another choice.
    if ((type == 1 || type == 4) && !AnyPartyDown()) {
        if (ScriptFinished(0)) SelectScript(7787);
        return;
    }
    if (DefinitionValue(FightMenuChoice, ITEM_FLAGS) & ITEM_FLAG_ENEMY) {
        FightMenuStep = FMS_ENEMY_TARGET;
    } else {
        FightMenuStep = FMS_PARTY_TARGET;
        // The party target cursor starts on the member who is giving the command.
        W(FIW_TARGET_CURSOR) = W(FIW_SELECTED_MEMBER);
    }
}

void DrawFightSkillList(int redraw)
{
    (void)redraw;
    GeObject* m = Selected();
    HideListLabels();
    const std::vector<int32_t> skills = LearnedSkills(m);
    if (skills.empty()) {
        // The page is left only when script slot 0 is free, so the message is not lost; until then
        // each draw tries again.
        if (ScriptFinished(0)) {
            SetPage(FMP_CROSS, 2, FMS_BROWSE);
            SelectScript(7793);
        }
        BlinkLabel = -1;
        return;
    }
    const int count = (int)skills.size();
    if (FightMenuCursor >= count) FightMenuCursor = count - 1;
    if (FightMenuCursor < 0) FightMenuCursor = 0;
    const int screen = FightMenuCursor / kPerScreen;
    const int32_t mp = AttributeValue(m, ATTR_MP);
    for (int k = 0; k < kPerScreen; ++k) {
        const int e = screen * kPerScreen + k;
        GeObject* o = Obj(710 + k);
        if (!o || e >= count) continue;
        o->x = (k % 3) * 186 + 74;
        o->y = (k / 3) * 32 + 186;
        const bool usable = GetSkillCost(skills[e]) <= mp && HasUseScript(skills[e], ITEM_SCRIPT_FIGHT);
        SetText(o, NameOf(skills[e], TEXT_NAME), usable ? 74 : 75);
    }
    ShowArrows(count, FightMenuCursor);
    const int32_t id = skills[FightMenuCursor];
    BlinkLabel = 710 + FightMenuCursor % kPerScreen;
    MainMenuVars[MMV_BLINK_LABEL] = BlinkLabel;
    Description(id, 28, 184);
    // The displayed cost is read with the story rules switched off, and the setting is restored at
    // once. The check against the member's MP further down uses the cost with those rules, so the
    // two numbers may differ.
    const int rules = StoryCostRules;
    StoryCostRules = 0;
    const int32_t listed = GetSkillCost(id);
    StoryCostRules = rules;
    EngineWords.word[397] = listed;
    SetText(Obj(351), "真氣值", 70);
    char cost[16];
    std::snprintf(cost, sizeof cost, "%d", listed);
    SetText(Obj(352), cost, 70);
    const int icon = SkillIconIndex(id);
    if (icon >= 0 && icon <= 9) Show(284 + icon);
    const int32_t storyCost = GetSkillCost(id);
    BlinkUsable = storyCost <= mp && HasUseScript(id, ITEM_SCRIPT_FIGHT);
    if (!TakeListConfirm()) return;
    FightMenuChoice = id;
    FightTargetType = DefinitionValue(id, ITEM_TARGET_TYPE);
    if (FightMenuStep == FMS_BROWSE) {
        FightMenuStep = FMS_LIST_OPEN;
        return;
    }
    if (FightMenuStep != FMS_LIST_OPEN) return;
    if (storyCost > mp) {
        // A cost equal to CostForbidden refuses the skill silently; other costs above the member's
        // MP start script 7781.
        if (storyCost != CostForbidden && ScriptFinished(0)) SelectScript(7781);
        return;
    }
    if (!HasUseScript(id, ITEM_SCRIPT_FIGHT)) {
        if (ScriptFinished(0)) SelectScript(7795);
        return;
    }
    if (DefinitionValue(id, ITEM_FLAGS) & ITEM_FLAG_ENEMY) {
        FightMenuStep = FMS_ENEMY_TARGET;
    } else {
        FightMenuStep = FMS_PARTY_TARGET;
        W(FIW_TARGET_CURSOR) = W(FIW_SELECTED_MEMBER);
    }
}

namespace {

// The panel object of a base id under whichever id it has now.
GeObject* PanelObject(int base)
{
    // Panels keep their raised ids between draws, so both forms of the id have to be tried.
    GeObject* o = Obj(base);
    return o ? o : Obj(base + kPanelRaise);
}
// Moves the 13 objects of panel i between base and raised ids; member 1's HP label 181 becomes
// 5181 and back. Repeating the same direction does nothing, since the ids to move from are no
// longer there.
void RenumberPanel(int i, bool front)
{
    std::vector<int> ids;
    for (int k = 0; k < 7; ++k) ids.push_back(7 * i + 171 + k);
    for (int k = 0; k < 4; ++k) ids.push_back(4 * i + 210 + k);
    ids.push_back(2 * i + 353);
    ids.push_back(2 * i + 354);
    for (int base : ids) {
        const int from = front ? base : base + kPanelRaise, to = front ? base + kPanelRaise : base;
        GeObject* o = Obj(from);
        // An id is changed only if the new one is free, so two objects never end up with the same
        // id through this step.
        if (o && !Obj(to)) o->id = to;
    }
}
void NumberLabel(int base, int32_t value, int x, int y, int style, bool rightAligned)
{
    GeObject* o = PanelObject(base);
    if (!o) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    // Digits count as 8 pixels wide, so "250" starts 24 pixels left of x and ends at x, where the
    // slash is drawn. The maximum then starts 8 pixels further right.
    o->x = rightAligned ? x - 8 * (int)std::strlen(text) : x;
    o->y = y;
    SetText(o, text, style);
}

}   // namespace

void DrawFightPanels(int front)
{
    // Sorted first, because panel i, PartyMember(i) and FightMenuMember all go by position in the
    // list.
    if (EngineWords.partyList) EngineWords.partyList->SortAscending(0, 4);
    const int n = PanelCount();
    GeObject* lit = PartyMember(FightMenuMember);
    // When the lit member is missing or down, the light passes to the last member still standing.
    // If none is, FightMenuMember keeps its value.
    if (!lit || ObjFlag(lit, FS_DOWN)) {
        for (int i = n - 1; i >= 0; --i)
            if (GeObject* m = PartyMember(i); m && !ObjFlag(m, FS_DOWN)) {
                FightMenuMember = i;
                break;
            }
    }
    for (int i = 0; i < n; ++i) {
        GeObject* m = PartyMember(i);
        if (!m) continue;
        RenumberPanel(i, front != 0);
        const int x = PanelX(i, n);
        if (GeObject* h = PanelObject(7 * i + 171)) {
            if (front && i == FightMenuMember) ClearObjFlag(h, OBJ_HIDDEN);
            else SetObjFlag(h, OBJ_HIDDEN);
        }
        if (GeObject* face = PanelObject(7 * i + 172)) {
            const int id = face->id;
            const bool hidden = ObjFlag(face, OBJ_HIDDEN);
            // Recreating the face under its current id, base or raised, updates both the
            // story-dependent act and the status frame.
            CreateSpriteObject(K, id, FaceAct(m->id), GetStatusIcon(m->id), face->x, face->y);
            if (hidden) ClearObjFlag(face, OBJ_HIDDEN);
            ClearObjFlag(face, OBJ_HIDDEN);
        }
        if (GeObject* panel = PanelObject(7 * i + 173)) ClearObjFlag(panel, OBJ_HIDDEN);
        int32_t hp = AttributeValue(m, ATTR_HP);
        // Drawing also corrects the fight state here: HP below zero is stored back as 0 and the
        // member is marked down. HP of exactly 0 does not set the mark at this point.
        if (hp < 0) {
            hp = 0;
            SetAttribute(m, ATTR_HP, 0);
            SetObjFlag(m, FS_DOWN);
        }
        NumberLabel(7 * i + 174, hp, x + 112, 429, 72, true);
        SetText(PanelObject(2 * i + 353), "/", 72);
        if (GeObject* s = PanelObject(2 * i + 353)) s->x = x + 112, s->y = 429;
        NumberLabel(7 * i + 175, AttributeValue(m, ATTR_HP_MAX), x + 120, 429, 72, false);
        NumberLabel(7 * i + 176, AttributeValue(m, ATTR_MP), x + 105, 446, 73, true);
        SetText(PanelObject(2 * i + 354), "/", 73);
        if (GeObject* s = PanelObject(2 * i + 354)) s->x = x + 105, s->y = 446;
        NumberLabel(7 * i + 177, AttributeValue(m, ATTR_MP_MAX), x + 113, 446, 73, false);
        // At most two marks, in this order of preference.
        static const int kMarks[4][2] = {
            {FS_CONFUSED, 3}, {FS_AUTOMATIC, 0}, {FS_CANNOT_ACT_B, 1}, {FS_CANNOT_ACT_A, 2}};
        int shown = 0;
        for (const auto& mark : kMarks) {
            GeObject* o = PanelObject(4 * i + 210 + mark[1]);
            if (!o) continue;
            SetObjFlag(o, OBJ_HIDDEN);
            // Marks fill the places at x + 74 and x + 102 in table order. A member who is
            // confused, automatic and also has FS_CANNOT_ACT_B shows the first two; the third
            // stays hidden.
            if (shown < 2 && ObjFlag(m, mark[0])) {
                o->x = x + (shown == 0 ? 74 : 102);
                o->y = 398;
                ClearObjFlag(o, OBJ_HIDDEN);
                ++shown;
            }
        }
    }
    // Sorted last, after the panels' ids have been changed and the faces recreated.
    SortGeObjectKind(K);
}

int GetStatusIcon(int32_t id)
{
    // Pairs of object flag and face frame, in order of priority, which is not purely by number: 34
    // and 32 come before 35 and 33. An object with flags 32 and 35 gets frame 9.
    static const int kOrder[11][2] = {{42, 8}, {41, 1}, {40, 7}, {39, 10}, {38, 11}, {37, 2},
                                      {36, 4}, {34, 6}, {32, 9}, {35, 5},  {33, 3}};
    GeObject* o = FindGeObject(3, id);
    if (!o) return 0;
    for (const auto& e : kOrder)
        if (ObjFlag(o, e[0])) return e[1];
    // Frame 0, also returned for an unknown id, means that no listed status applies.
    return 0;
}
