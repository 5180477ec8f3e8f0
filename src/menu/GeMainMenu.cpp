// The in-game menu's state machine: its scene, its pages' switch and cancel
// rules, and the input of the pages it owns.
#include "menu/GeMainMenu.h"
#include "fight/SGFightTools.h"
#include "ge/GeBridge.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "audio/audio.h"
#include "ge/DataFile.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGCanvas.h"
#include "ge/SGObj.h"
#include "ge/ge.h"
#include "menu/GeShopPages.h"
#include "menu/MenuPages.h"
#include "shell/InputActions.h"
#include "shell/misc.h"

// Runs the in-game menu as a state machine driven by scene hooks. OpenMenuPage takes the requested
// page, has BuildMenuScene create the objects and install the hooks, and draws; after that
// MainMenuInput handles cancel, then the current page's keys, and calls DrawMainMenu when
// something changed. A redraw hides all kind-0 objects and lets the page show the ones it needs,
// so objects are reused by fixed id. The page number, cursors and sub-state in MainMenuVars carry
// the state from frame to frame and are shared with the list, shop and slot pages.
int MainMenuPage = PAGE_CLOSED;
int32_t MainMenuVars[kMainMenuVarCount] = {};
// Another name for one entry of MainMenuVars, so a write through either is seen by both.
int32_t& PrizePoints = MainMenuVars[MMV_PRIZE_POINTS];
// The pointers are filled in on demand, and -1 means that no label blinks.
MenuState MenuPointers = {nullptr, nullptr, nullptr, -1};

// Both cursors and the sub-state start over with the page, so a caller wanting another start value
// must set it after this call.
void SetMenuPage(int page, int cursor)
{
    MainMenuPage = page;
    MainMenuVars[MMV_CURSOR] = cursor;
    MainMenuVars[MMV_CURSOR2] = 0;
    MainMenuVars[MMV_SUBSTATE] = 0;
}

void LeaveMainMenu()
{
    SetMenuPage(PAGE_TOP, 0);
    MainMenuVars[MMV_REQUESTED] = PAGE_TOP;
    GameFlags.Set(2);
}

namespace {

constexpr int kMenuKind = 0;
constexpr int kMenuAct = 10000;
constexpr int kMarkAct = 10002;
constexpr int kPlaceholderHero = 2009;
constexpr int kLetterL = 11;
constexpr int kLabelBytes = 64;
constexpr int kMoneyLabelBytes = 8;
constexpr int kThumbnailBytes = 9600;

int32_t& Var(int i) { return MainMenuVars[i]; }
void Sound(int var) { GePlaySound(MainMenuVars[var]); }

void SetPage(int page, int cursor) { SetMenuPage(page, cursor); }

void LeaveMenu() { LeaveMainMenu(); }

void Show(int id)
{
    if (GeObject* o = FindGeObject(kMenuKind, id)) ClearObjFlag(o, OBJ_HIDDEN);
}

// Moves the object without changing whether it is shown.
void Place(int id, int x, int y)
{
    if (GeObject* o = FindGeObject(kMenuKind, id)) {
        o->x = x;
        o->y = y;
    }
}

void SetLabel(GeObject* o, const char* text, int style)
{
    DrawLabel* l = GetLabelData(o);
    if (!l) return;
    if (style >= 0) l->style = style;
    // The text goes straight to the format, so unlike PutMenuLabel this needs a non-null string.
    if (l->text && l->textSize > 0) std::snprintf(l->text, (size_t)l->textSize, "%s", text);
}

}   // namespace

int* MusicVolumeWord()
{
    // The pointer is set to the audio volume on first use, so callers read and change that word
    // itself.
    if (!MenuPointers.musicVolume) MenuPointers.musicVolume = &MusicVolume;
    return MenuPointers.musicVolume;
}
int* EffectVolumeWord()
{
    if (!MenuPointers.effectVolume) MenuPointers.effectVolume = &EffectVolume;
    return MenuPointers.effectVolume;
}

namespace {

void Sprite(int id, int act, int qq, int x, int y) { CreateSpriteObject(kMenuKind, id, act, qq, x, y); }
// Labels start in the menu's text colour (74), the money label in 70.
void Label(int id, int bytes, int x, int y)
{
    // A label that exists keeps its text and style, which lets the member objects be set up again
    // each time the scene is built.
    if (FindGeObject(kMenuKind, id)) return;
    if (DrawLabel* l = GetLabelData(CreateLabelObject(kMenuKind, id, bytes, x, y))) l->style = id == 4 ? 70 : 74;
}

void CreateMenuObjects()
{
    Sprite(0, kMenuAct, 0, 0, 0);
    for (int i = 1; i <= 3; ++i) Sprite(i, kMenuAct, i, 0, 0);
    Label(4, kMoneyLabelBytes, 42, 88);
    Sprite(20, 10004, 0, 30, 40);
    // Frames follow the ids: 21 gets frame 7 and 31 gets frame 17.
    for (int id = 21; id <= 31; ++id) Sprite(id, kMenuAct, id - 21 + 7, 0, 0);
    for (int id = 63; id <= 64; ++id) Sprite(id, kMenuAct, 0, 448, 342);
    Label(65, kLabelBytes, 501, 400);
    for (int id = 70; id <= 83; ++id) Label(id, kLabelBytes, 180, 91);
    Sprite(100, kMenuAct, 30, 0, 0);
    Sprite(101, kMenuAct, 31, 0, 0);
    for (int id = 110; id <= 116; ++id) Sprite(id, kMenuAct, 50 + id - 110, 71, 50);
    for (int id : {117, 118, 119, 120, 1117, 1118, 1119, 1120}) Sprite(id, kMenuAct, 60, 0, 0);
    Sprite(170, kMenuAct, 20, 0, 382);
    // Frames 32 to 49 repeat after 18 ids: 300 gets 49 and 301 starts again at 32.
    for (int id = 283; id <= 305; ++id) Sprite(id, kMenuAct, 32 + (id - 283) % 18, 0, 0);
    for (int id = 310; id <= 325; ++id) Label(id, kLabelBytes, 0, 0);
    Sprite(350, kMenuAct, 21, 0, 0);
    Label(351, kLabelBytes, 0, 0);
    Label(352, kLabelBytes, 0, 0);
    Sprite(499, kMenuAct, 55, 0, 0);
    // Five blocks 96 pixels apart, with ids in steps of ten: block 2 starts at id 520 and y 192.
    for (int j = 0; j < 5; ++j) {
        const int b = 500 + 10 * j, y = 96 * j;
        Sprite(b, kMenuAct, 56, 240, y);
        Sprite(b + 1, kMenuAct, 57, 240, y);
        for (int k = 2; k <= 5; ++k) Label(b + k, kLabelBytes, 540, y + 20);
        if (!FindGeObject(kMenuKind, b + 9)) CreateImageObject(kMenuKind, b + 9, kThumbnailBytes, 277, y + 16);
        Sprite(550 + j, kMarkAct, 59, 571, y + 11);
        Label(560 + j, kLabelBytes, 598, y + 20);
        Sprite(570 + j, kMenuAct, 58, 240, y);
    }
    for (int id = 700; id <= 749; ++id) Label(id, kLabelBytes, 0, 0);
    Sprite(770, kMenuAct, 0, 0, 0);
    for (int id = 1000; id <= 1005; ++id) Sprite(id, kMenuAct, 80 + id - 1000, 0, 0);
    Label(1006, kLabelBytes, 560, 456);
    // Without the developer code the label is written empty, so showing it on the title page
    // displays nothing.
    char version[kLabelBytes] = "";
    if (DeveloperCodeUsed) std::snprintf(version, sizeof version, "VER %dC", kMenuVersion);
    SetLabel(FindGeObject(kMenuKind, 1006), version, -1);
    // One mark for each entry of kAilmentFlags in DrawStatusPage; the offset from 1500 is the
    // index in that table, so both must keep the same order and length.
    for (int k = 0; k <= 12; ++k) Sprite(1500 + k, kMarkAct, 40 + k, 256, 60);
    for (int id = 1600; id <= 1603; ++id) Sprite(id, kMenuAct, 51, 0, 0);
}

// The bar, the small portraits and the status marks of each member.
void CreateMemberObjects()
{
    const int n = PartyCount();
    // At most four members get objects, the same limit DrawPartyBar uses.
    for (int i = 0; i < n && i < 4; ++i) {
        GeObject* m = PartyMember(i);
        if (!m) continue;
        // The blocks are set from the right: with two members they begin at 320 and 474, with four
        // at 12, 166, 320 and 474. DrawPartyBar repeats this formula, so change both together.
        const int g = 628 - (n - i) * 154;
        // Seven ids per member: the first owns 171 to 177, the second 178 to 184.
        Sprite(171 + 7 * i, kMenuAct, 20, g, 382);
        Sprite(172 + 7 * i, m->id + 8010, 0, g + 8, 366);
        Sprite(173 + 7 * i, kMenuAct, 6, g + 8, 366);
        Label(174 + 7 * i, kLabelBytes, g + 112, 429);
        Label(175 + 7 * i, kLabelBytes, g + 120, 429);
        Label(176 + 7 * i, kLabelBytes, g + 105, 446);
        Label(177 + 7 * i, kLabelBytes, g + 113, 446);
        Label(353 + 2 * i, kLabelBytes, g + 112, 429);
        Label(354 + 2 * i, kLabelBytes, g + 105, 446);
        for (int k = 0; k < 4; ++k) Sprite(210 + 4 * i + k, kMarkAct, 30 + k, g + 74, 400);
        // Members 2000 to 2004 use acts 1 to 5 and later ids fall back to 1. Member 2001 has two
        // other looks, and flag 1701 is tested before 1702, so it wins when both are set.
        int act = m->id < 2005 ? m->id - 1999 : 1;
        if (m->id == 2001 && CheckFlag(1701)) act = 308;
        else if (m->id == 2001 && CheckFlag(1702)) act = 307;
        // Two sprites share one place: the status page shows the odd offset for the member under
        // the cursor and the even one for the rest.
        Sprite(32 + 2 * i, act, 5, 34 + 75 * i, 458);
        Sprite(33 + 2 * i, act, 13, 34 + 75 * i, 458);
    }
}

void SortParty()
{
    // Scene building and drawing both sort first, so party positions follow the same order in
    // each.
    if (EngineWords.partyList) EngineWords.partyList->SortAscending(0, 4);
}

void StepWrapped(int var, int count, int delta)
{
    if (count <= 0) return;
    int v = Var(var) + delta;
    // Steps past either end wrap: with a count of 4, 3 + 1 gives 0 and 0 - 1 gives 3. A count of
    // zero or less leaves the variable alone.
    if (v < 0) v = count - 1;
    if (v >= count) v = 0;
    Var(var) = v;
}

// The range must not be empty. Callers see to that: MainMenuInput returns for an empty party,
// ShopInput raises a negative last row to 0, and NudgeInput stops when there are no objects.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool AnyDirection() { return IsUpAction() || IsDownAction() || IsLeftAction() || IsRightAction(); }

// Cancel on pages 1-9 when the page was reached from another one.
void CancelToParent()
{
    const int page = MainMenuPage;
    const int sub = Var(MMV_SUBSTATE);
    switch (page) {
    case PAGE_STATUS: SetPage(PAGE_TOP, 0); break;
    case PAGE_SKILLS:
        // The second argument is the parent's entry for this page, so the cursor returns to where
        // the player came from; skills is entry 1 of the top page.
        if (sub == 1) SetPage(PAGE_TOP, 1);
        else if (sub == 2 || sub == 3) {
            // From the skill list, cancel returns to the member choice with the cursor on the
            // member in use. A single member never had that choice, so it is skipped.
            if (PartyCount() > 1) {
                Var(MMV_SUBSTATE) = 1;
                Var(MMV_CURSOR2) = Var(MMV_MEMBER);
            } else {
                SetPage(PAGE_TOP, 1);
            }
        } else {
            // The remaining sub-states step back to 3 instead of leaving the page.
            Var(MMV_SUBSTATE) = 3;
        }
        break;
    case PAGE_ITEM_KIND: SetPage(PAGE_TOP, 2); break;
    case PAGE_ITEMS:
    case PAGE_EQUIPMENT:
        // From the target or wearer choice, cancel goes back to the list; from the list itself it
        // goes to the kind page.
        if (sub == 2) Var(MMV_SUBSTATE) = 1;
        else SetPage(PAGE_ITEM_KIND, page == PAGE_ITEMS ? 0 : 1);
        break;
    case PAGE_OPTIONS: SetPage(PAGE_TOP, 3); break;
    case PAGE_SAVE:
        // Not while the overwrite question is open.
        if (Var(MMV_CURSOR2) == 0 || Var(MMV_CURSOR2) == 1) SetPage(PAGE_OPTIONS, 0);
        break;
    case PAGE_LOAD: SetPage(PAGE_OPTIONS, 1); break;
    case PAGE_TO_TITLE: SetPage(PAGE_OPTIONS, 4); break;
    case PAGE_REFINE: RefineCancel(); break;
    default: break;
    }
}

// True when the cancel changed anything.
bool HandleCancel()
{
    if (!IsCancelAction()) return false;
    const int page = MainMenuPage;
    // A page opened from the title returns there with entry 1 selected, whatever its usual parent
    // is.
    if (Var(MMV_TITLE_MODE) && page != PAGE_TITLE) {
        MainMenuPage = PAGE_TITLE;
        Var(MMV_CURSOR) = 1;
        Var(MMV_CURSOR2) = 0;
        Var(MMV_SUBSTATE) = 0;
        return true;
    }
    if (Var(MMV_FROM_FIGHT)) {
        // Materials put into the refining slots go back first.
        if (page == PAGE_REFINE) ReturnRefineSlots();
        LeaveMenu();
        Var(MMV_FROM_FIGHT) = 0;
        return true;
    }
    // These fight menu positions open one page directly, so cancel closes the menu instead of
    // showing the top page. The equipment comparison first steps back to its list.
    if ((FightMenuPage == 2 && FightMenuCursor == 4 && page == PAGE_STATUS) ||
        (FightMenuPage == 3 && FightMenuCursor == 2 && page == PAGE_EQUIPMENT)) {
        if (page == PAGE_EQUIPMENT && Var(MMV_SUBSTATE) == 2) Var(MMV_SUBSTATE) = 1;
        else LeaveMenu();
        return true;
    }
    if (page >= PAGE_STATUS && page <= PAGE_REFINE) {
        Sound(MMV_SOUND_CANCEL);
        // A page that was asked for directly was not reached through a parent, so it drops to the
        // top page. Refining is left out because RefineCancel has its own steps.
        if (Var(MMV_REQUESTED) == page && page != PAGE_REFINE) {
            SetPage(PAGE_TOP, 0);
            Var(MMV_REQUESTED) = PAGE_TOP;
        } else {
            CancelToParent();
        }
        return true;
    }
    // In title mode the title page falls through to false, which leaves the cancel key for
    // TitleInput to close its question.
    if ((page == PAGE_TOP || (page >= PAGE_SHOP_BUY && page <= PAGE_TITLE)) && !Var(MMV_TITLE_MODE)) {
        UndoShopDeal();
        LeaveMenu();
        return true;
    }
    return false;
}

bool TopPageInput()
{
    bool changed = false;
    if (IsUpAction() || IsDownAction()) {
        // The entry cursor wraps around, while the member cursor below stops at both ends.
        StepWrapped(MMV_CURSOR, 4, IsUpAction() ? -1 : 1);
        Sound(MMV_SOUND_TOP_CURSOR);
        changed = true;
    }
    if (IsLeftAction() || IsRightAction()) {
        Var(MMV_CURSOR2) = Clamp(Var(MMV_CURSOR2) + (IsLeftAction() ? -1 : 1), 0, PartyCount() - 1);
        changed = true;
    }
    if (IsConfirmAction()) {
        static const int kTargets[4] = {PAGE_STATUS, PAGE_SKILLS, PAGE_ITEM_KIND, PAGE_OPTIONS};
        Sound(MMV_SOUND_CONFIRM);
        // The entry is read after any move made in this same call, so Down together with confirm
        // opens the new entry.
        SetPage(kTargets[Clamp(Var(MMV_CURSOR), 0, 3)], 0);
        changed = true;
    }
    return changed;
}

bool StatusPageInput()
{
    bool changed = false;
    if (IsUpAction() || IsDownAction()) {
        StepWrapped(MMV_CURSOR, 6, IsUpAction() ? -1 : 1);
        Sound(MMV_SOUND_CURSOR);
        changed = true;
    }
    if (IsLeftAction() || IsRightAction()) {
        StepWrapped(MMV_CURSOR2, PartyCount(), IsLeftAction() ? -1 : 1);
        Sound(MMV_SOUND_MEMBER);
        changed = true;
    }
    // Confirm counts as a change, because the status page rewrites its numbers on that key.
    return changed || IsConfirmAction();
}

bool ItemKindInput()
{
    bool changed = false;
    if (IsUpAction() || IsDownAction()) {
        Var(MMV_CURSOR) = Var(MMV_CURSOR) ? 0 : 1;
        Sound(MMV_SOUND_CURSOR);
        changed = true;
    }
    if (IsConfirmAction()) {
        SetPage(Var(MMV_CURSOR) ? PAGE_EQUIPMENT : PAGE_ITEMS, 0);
        changed = true;
    }
    return changed;
}

void ApplyVolume(int entry, int delta)
{
    // Entry 2 is music and any other value means effects. The word is limited first, then handed
    // to the audio setter, so both hold the same value.
    int* word = entry == 2 ? MusicVolumeWord() : EffectVolumeWord();
    *word = Clamp(*word + delta, 0, kVolumeMax);
    if (entry == 2) SetMusicVolume(*word);
    else SetEffectVolume(*word);
}

bool OptionsInput()
{
    bool changed = false;
    if (IsUpAction() || IsDownAction()) {
        StepWrapped(MMV_CURSOR, 5, IsUpAction() ? -1 : 1);
        Sound(MMV_SOUND_CURSOR);
        changed = true;
    }
    // Read after the cursor step, so Left, Right and confirm act on the row now selected.
    const int entry = Var(MMV_CURSOR);
    if ((entry == 2 || entry == 3) && (IsLeftAction() || IsRightAction())) {
        ApplyVolume(entry, IsLeftAction() ? -kVolumeStep : kVolumeStep);
        changed = true;
    }
    if (IsConfirmAction()) {
        if (entry == 0) {
            // While the flag forbids saving, a message script runs and the options page stays.
            if (CheckFlag(kNoSaveFlag)) SelectScript(kSaveRefusedScript);
            else SetPage(PAGE_SAVE, 0);
            changed = true;
        } else if (entry == 1) {
            SetPage(PAGE_LOAD, 0);
            changed = true;
        } else if (entry == 4) {
            SetPage(PAGE_TO_TITLE, 0);
            Var(MMV_CURSOR2) = 1;   // nothing chosen: "no" is lit
            changed = true;
        }
    }
    return changed;
}

// Page 9. True when the page changed; *restarted when the engine restarted.
bool ToTitleInput(bool* restarted)
{
    bool changed = false;
    if (IsLeftAction() || IsRightAction()) {
        Var(MMV_CURSOR2) = IsLeftAction() ? 0 : 1;
        Sound(MMV_SOUND_CURSOR);
        changed = true;
    }
    if (IsConfirmAction()) {
        if (Var(MMV_CURSOR2) == 0) {
            // Restarting removes the ground the menu stands on, so the caller is told through
            // restarted and must not draw.
            InitEngine();
            SwitchScene(-9);
            *restarted = true;
            return true;
        }
        // The answer at cursor 1 goes back to the options page, on the entry that opened this
        // question.
        SetPage(PAGE_OPTIONS, 4);
        changed = true;
    }
    return changed;
}

bool ShopInput()
{
    const int last = ShopEntryCount() - 1;
    int c = Var(MMV_CURSOR);
    bool moved = true;
    if (IsUpAction()) c -= 1;
    else if (IsDownAction()) c += 1;
    else if (IsPageUpAction()) c -= 9;
    else if (IsPageDownAction()) c += 9;
    else if (IsHomeAction()) c = 0;
    else if (IsEndAction()) c = last;
    else moved = false;
    if (moved) {
        // An empty shop has a last row of -1, which is raised to 0 to keep the range valid.
        Var(MMV_CURSOR) = Clamp(c, 0, last < 0 ? 0 : last);
        Sound(MMV_SOUND_LIST);
    }
    // Left and right change the row's units in the drawer; confirm commits.
    return moved || IsLeftAction() || IsRightAction() || IsConfirmAction();
}

// The question of the title page's quit entry is open while the sub-state is 1.
bool TitleInput()
{
    bool changed = false;
    // While the question is open, Up and Down are ignored so that the entry under it cannot
    // change.
    if (Var(MMV_SUBSTATE) == 1 && Var(MMV_CURSOR) == 2) {
        if (IsLeftAction()) Var(MMV_CURSOR2) = 0, changed = true;
        if (IsRightAction()) Var(MMV_CURSOR2) = 1, changed = true;
        if (IsCancelAction()) Var(MMV_SUBSTATE) = 0, changed = true;
    } else if (IsUpAction() || IsDownAction()) {
        StepWrapped(MMV_CURSOR, 3, IsUpAction() ? -1 : 1);
        Sound(MMV_SOUND_LIST);
        changed = true;
    }
    return changed || IsConfirmAction();
}

// True when anything changed; *restarted when the page restarted the engine.
bool PageInput(bool* restarted)
{
    switch (MainMenuPage) {
    case PAGE_TOP: return TopPageInput();
    case PAGE_STATUS: return StatusPageInput();
    case PAGE_SKILLS:
    case PAGE_REFINE: ListPageInput(MainMenuPage); return AnyDirection() || IsConfirmAction();
    case PAGE_ITEMS:
    case PAGE_EQUIPMENT:
        // The drawer's first frame (sub-state 0) also runs without a key, so a
        // confirm after the one that opened the page acts on the list.
        ListPageInput(MainMenuPage);
        return AnyDirection() || IsConfirmAction() || Var(MMV_SUBSTATE) == 0;
    case PAGE_ITEM_KIND: return ItemKindInput();
    case PAGE_OPTIONS: return OptionsInput();
    case PAGE_SAVE:
    // Reporting no change means MainMenuInput does not redraw on account of these keys.
    case PAGE_LOAD: SlotPageInput(MainMenuPage); return false;
    case PAGE_TO_TITLE: return ToTitleInput(restarted);
    case PAGE_SHOP_BUY:
    case PAGE_SHOP_SELL: return ShopInput();
    case PAGE_TITLE: return TitleInput();
    default: return false;
    }
}

}   // namespace

void NudgeSprite(int kind, int index)
{
    RecordList* l = GetKindList(kind);
    // The index is a position in the kind's list, not an object id, and one outside the list does
    // nothing.
    if (!l || index < 0 || (uint32_t)index >= l->Count()) return;
    GeObject* o = GeObjectAt(kind, (uint32_t)index);
    if (!o) return;
    // Confirm turns the step of 1 pixel into 100.
    const int step = IsConfirmAction() ? 100 : 1;
    if (IsLeftAction()) o->x -= step;
    if (IsRightAction()) o->x += step;
    if (IsUpAction()) o->y -= step;
    if (IsDownAction()) o->y += step;
}

namespace {

void NudgeInput()
{
    // The letter key switches the mode on and off. Switching it off clears flag 3 on all menu
    // objects, so no selection mark is left behind.
    if (IsLetterAction(kLetterL)) {
        Var(MMV_NUDGE) = Var(MMV_NUDGE) ? 0 : 1;
        if (!Var(MMV_NUDGE)) {
            RecordList* l = GetKindList(kMenuKind);
            for (uint32_t i = 0, n = l ? l->Count() : 0; i < n; ++i)
                if (GeObject* o = GeObjectAt(kMenuKind, i)) ClearObjFlag(o, 3);
        }
    }
    if (!Var(MMV_NUDGE)) return;
    RecordList* l = GetKindList(kMenuKind);
    const int count = l ? (int)l->Count() : 0;
    if (count == 0) return;
    if (IsPlusAction()) Var(MMV_NUDGE_INDEX) += 1;
    if (IsMinusAction()) Var(MMV_NUDGE_INDEX) -= 1;
    // The object count can change between frames, so the index is limited on each call before it
    // is used.
    Var(MMV_NUDGE_INDEX) = Clamp(Var(MMV_NUDGE_INDEX), 0, count - 1);
    GeObject* o = GeObjectAt(kMenuKind, (uint32_t)Var(MMV_NUDGE_INDEX));
    if (!o) return;
    SetObjFlag(o, 3);
    NudgeSprite(kMenuKind, Var(MMV_NUDGE_INDEX));
}

void BlinkRow()
{
    if (MenuPointers.blinkLabel < 0) return;
    GeObject* o = FindGeObject(kMenuKind, MenuPointers.blinkLabel);
    DrawLabel* l = GetLabelData(o);
    if (!l) return;
    // A choosable row cycles through styles 76 to 79, five frames each: frame 13 gives 78. A row
    // that cannot be chosen stays at 80.
    l->style = Var(MMV_ROW_CHOOSABLE) ? 76 + (EngineFrame % 20) / 5 : 80;
}

void UpdateMoneyLabel()
{
    GeObject* o = FindGeObject(kMenuKind, 4);
    DrawLabel* l = GetLabelData(o);
    if (!l || !l->text || l->textSize <= 0) return;
    std::snprintf(l->text, (size_t)l->textSize, "%d", PartyMoney);
    const int length = (int)std::strlen(l->text);
    // Centres the number in 72 pixels at 9 per character: five digits take 45, half of the
    // remaining 27 is 13, so x is 55. The next line keeps a wider number from starting left of 42.
    int x = 42 + (72 - 9 * length) / 2;
    o->x = x < 42 ? 42 : x;
    o->y = 88;
}

// Page 2 below its list: the member choice.
void SkillsMemberChoice()
{
    const int sub = Var(MMV_SUBSTATE);
    // One call advances one step at most, so the confirm that starts the choice does not also pick
    // a member. With a single member the choice is skipped.
    if (sub == 0 && IsConfirmAction()) {
        if (PartyCount() <= 1) {
            Var(MMV_MEMBER) = 0;
            Var(MMV_SUBSTATE) = 2;
        } else {
            Var(MMV_SUBSTATE) = 1;
        }
    } else if (sub == 1) {
        if (IsLeftAction() || IsRightAction())
            Var(MMV_CURSOR2) = Clamp(Var(MMV_CURSOR2) + (IsLeftAction() ? -1 : 1), 0, PartyCount() - 1);
        if (IsConfirmAction()) {
            Sound(MMV_SOUND_CONFIRM);
            Var(MMV_MEMBER) = Var(MMV_CURSOR2);
            Var(MMV_SUBSTATE) = 2;
        }
    }
}

void DrawPageObjects()
{
    // Page routines below may switch pages, so the page is fixed here for the whole draw.
    const int page = MainMenuPage;
    switch (page) {
    case PAGE_TOP:
        Show(0);
        Show(4);
        // Entry 0 has no highlight sprite here; entries 1 to 3 use the sprite with their own
        // number.
        if (Var(MMV_CURSOR) >= 1 && Var(MMV_CURSOR) <= 3) Show(Var(MMV_CURSOR));
        break;
    case PAGE_STATUS: {
        for (int id = 20; id <= 26; ++id) Show(id);
        // One step of the cursor is 46 pixels: entry 3 lies at y 198.
        Place(27, 360, 60 + 46 * Clamp(Var(MMV_CURSOR), 0, 5));
        Show(27);
        for (int i = 0, n = PartyCount(); i < n && i < 4; ++i) Show(i == Var(MMV_CURSOR2) ? 33 + 2 * i : 32 + 2 * i);
        // Without one of these keys the labels are shown with the text they already hold.
        const bool refresh = AnyDirection() || IsConfirmAction() || IsLetterAction(18) || IsJoyButton6Action();
        DrawStatusPage(refresh ? 1 : 0);
        break;
    }
    case PAGE_SKILLS: {
        Show(283);
        // The sub-state is compared before and after the choice. When this very call settles on a
        // member, the skill list is drawn at once with a rebuild.
        const int before = Var(MMV_SUBSTATE);
        if (before < 2) {
            SkillsMemberChoice();
            if (Var(MMV_SUBSTATE) < 2) DrawPartyBar(1);
            else DrawSkillsPage(1);
        } else {
            DrawSkillsPage(IsConfirmAction() && before == 2 ? 1 : 0);
        }
        break;
    }
    case PAGE_ITEM_KIND:
        Show(283);
        Show(Var(MMV_CURSOR) ? 101 : 100);
        break;
    case PAGE_ITEMS: DrawItemPage(1, 0); break;
    case PAGE_EQUIPMENT: DrawItemPage(2, 0); break;
    case PAGE_OPTIONS:
        Show(0);
        for (int id = 110; id <= 114; ++id) Place(id, 71, 50);
        Show(110 + Clamp(Var(MMV_CURSOR), 0, 4));
        // Two volume units move the slider by one pixel: 100 puts it at x 203.
        Place(115, 153 + *MusicVolumeWord() / 2, 150);
        Place(116, 153 + *EffectVolumeWord() / 2, 183);
        Show(115);
        Show(116);
        break;
    case PAGE_SAVE:
    case PAGE_LOAD: DrawSlotPage(page); break;
    case PAGE_TO_TITLE:
        Show(0);
        for (int id = 114; id <= 116; ++id) Show(id);
        if (Var(MMV_CURSOR2) == 0) Show(117), Show(120);
        else Show(118), Show(119);
        break;
    case PAGE_REFINE:
        if (Var(MMV_SUBSTATE) <= 2) DrawRefineList();
        else DrawRefineSlots();
        break;
    case PAGE_SHOP_BUY:
    case PAGE_SHOP_SELL: DrawShopPage(0); break;
    case PAGE_TITLE:
        // Drawing the title switches title mode on, and from then on cancel on another page leads
        // back here.
        Var(MMV_TITLE_MODE) = 1;
        Show(1000);
        Show(1006);
        Show(1001 + Clamp(Var(MMV_CURSOR), 0, 2));
        if (Var(MMV_CURSOR) == 2 && Var(MMV_SUBSTATE) == 1) {
            if (Var(MMV_CURSOR2) == 0) Show(1117), Show(1120);
            else Show(1118), Show(1119);
        }
        // Confirm is handled after the page is drawn, so it acts on the entry just shown.
        if (IsConfirmAction()) TitlePageConfirm();
        break;
    default: break;
    }
    // The pages not named here get no bar from this line; DrawItemPage, for one, draws its own
    // because it needs the member choice.
    if (page == PAGE_TOP || page == PAGE_ITEM_KIND || page == PAGE_OPTIONS || page == PAGE_TO_TITLE) DrawPartyBar(0);
}

}   // namespace

// ---- The party bar ----

namespace {

constexpr int kRaisedIds = 5000;
constexpr int kBarMembers = 4;

// The bar objects of member i, by their plain ids.
int BarIds(int i, int* ids)
{
    // Thirteen ids per member: 7 + 4 + 2. The second member has 178 to 184, 214 to 217, 355 and
    // 356. The array in MoveBarIds must grow with this list.
    int n = 0;
    for (int k = 0; k < 7; ++k) ids[n++] = 171 + 7 * i + k;
    for (int k = 0; k < 4; ++k) ids[n++] = 210 + 4 * i + k;
    ids[n++] = 353 + 2 * i;
    ids[n++] = 354 + 2 * i;
    return n;
}

// The bar object of a plain id under whichever id it has now.
GeObject* BarObject(int plain, bool choosing)
{
    // The id expected for the current mode is tried first and the other one after it, since
    // MoveBarIds leaves an object alone when its new id is taken.
    GeObject* o = FindGeObject(kMenuKind, choosing ? plain + kRaisedIds : plain);
    return o ? o : FindGeObject(kMenuKind, choosing ? plain : plain + kRaisedIds);
}

void MoveBarIds(int i, bool choosing)
{
    int ids[13];
    const int n = BarIds(i, ids);
    for (int k = 0; k < n; ++k) {
        // While a member is being chosen the bar's ids are 5000 higher: 171 becomes 5171, and it
        // moves back when the choice ends.
        const int from = choosing ? ids[k] : ids[k] + kRaisedIds;
        const int to = choosing ? ids[k] + kRaisedIds : ids[k];
        GeObject* o = FindGeObject(kMenuKind, from);
        // An id already in use is not given out twice.
        if (o && !FindGeObject(kMenuKind, to)) o->id = to;
    }
}

void SetNumberLabel(GeObject* o, int32_t value, int rightEdge, int y, int style)
{
    DrawLabel* l = GetLabelData(o);
    if (!l || !l->text || l->textSize <= 0) return;
    std::snprintf(l->text, (size_t)l->textSize, "%d", value);
    l->style = style;
    // Digits are 8 pixels wide: three digits with the edge at 200 start at 176. A negative edge
    // keeps the x and leaves it for the caller to set.
    o->x = rightEdge < 0 ? o->x : rightEdge - 8 * (int)std::strlen(l->text);
    o->y = y;
    ClearObjFlag(o, OBJ_HIDDEN);
}

}   // namespace

void DrawPartyBar(int choosing)
{
    const bool raised = choosing != 0;
    const int n = PartyCount() < kBarMembers ? PartyCount() : kBarMembers;
    for (int i = 0; i < n; ++i) {
        GeObject* m = PartyMember(i);
        if (!m) continue;
        MoveBarIds(i, raised);
        const int g = 628 - (n - i) * 154;
        // The frame is hidden for each member first, then shown for the one under the cursor while
        // choosing.
        if (GeObject* frame = BarObject(171 + 7 * i, raised)) {
            SetObjFlag(frame, OBJ_HIDDEN);
            ClearObjFlag(frame, 11);
            if (raised && i == Var(MMV_CURSOR2)) ClearObjFlag(frame, OBJ_HIDDEN);
        }
        for (int plain : {172 + 7 * i, 173 + 7 * i})
            if (GeObject* o = BarObject(plain, raised)) ClearObjFlag(o, OBJ_HIDDEN);
        // The first number ends at g + 112, where the slash starts, and the second begins 8 pixels
        // later at g + 120. The lower line does the same from g + 105.
        SetNumberLabel(BarObject(174 + 7 * i, raised), AttributeValue(m, 17), g + 112, 429, 72);
        SetNumberLabel(BarObject(175 + 7 * i, raised), AttributeValue(m, 16), -1, 429, 72);
        SetNumberLabel(BarObject(176 + 7 * i, raised), AttributeValue(m, 23), g + 105, 446, 73);
        SetNumberLabel(BarObject(177 + 7 * i, raised), AttributeValue(m, 22), -1, 446, 73);
        if (GeObject* o = BarObject(175 + 7 * i, raised)) o->x = g + 120;
        if (GeObject* o = BarObject(177 + 7 * i, raised)) o->x = g + 113;
        for (int k = 0; k < 2; ++k) {
            GeObject* slash = BarObject(353 + 2 * i + k, raised);
            SetLabel(slash, "/", k == 0 ? 72 : 73);
            if (slash) {
                slash->x = k == 0 ? g + 112 : g + 105;
                slash->y = k == 0 ? 429 : 446;
                ClearObjFlag(slash, OBJ_HIDDEN);
            }
        }
        // At most two marks, in this order of the member's flags.
        static const int kMarkFlags[4][2] = {{65, 3}, {64, 0}, {67, 1}, {66, 2}};
        int shown = 0;
        // Each pair holds a member flag and the mark's offset from 210 + 4 * i. Every mark is
        // hidden before the test, so an old one disappears; the first match stands at g + 74 and
        // the second at g + 102.
        for (const auto& mark : kMarkFlags) {
            GeObject* o = BarObject(210 + 4 * i + mark[1], raised);
            if (!o) continue;
            SetObjFlag(o, OBJ_HIDDEN);
            if (shown < 2 && ObjFlag(m, mark[0])) {
                o->x = g + 74 + 28 * shown++;
                ClearObjFlag(o, OBJ_HIDDEN);
            }
        }
    }
    // Ids may have changed above, so the kind is put in order once more after the last member.
    SortGeObjectKind(kMenuKind);
}

// ---- The status page ----

namespace {

void StatusLabel(int id, int32_t value, int rightEdge, int y, int style)
{
    GeObject* o = FindGeObject(kMenuKind, id);
    DrawLabel* l = GetLabelData(o);
    if (!l || !l->text || l->textSize <= 0) return;
    std::snprintf(l->text, (size_t)l->textSize, "%d", value);
    if (style >= 0) l->style = style;
    // Right-aligned at 9 pixels per character: 120 with the edge at 180 starts at 153. Visibility
    // is left alone, because DrawStatusPage shows these labels beforehand.
    o->x = rightEdge - 9 * (int)std::strlen(l->text);
    o->y = y;
}

void SlashLabel(int id, int y, int style)
{
    GeObject* o = FindGeObject(kMenuKind, id);
    SetLabel(o, "/", style);
    if (o) o->x = 144, o->y = y;
}

}   // namespace

void DrawStatusPage(int refresh)
{
    GeObject* m = PartyMember(Var(MMV_CURSOR2));
    if (!m) return;
    Show(64);
    for (int id = 70; id <= 83; ++id) Show(id);
    // Ailment icons, left to right in this order of the member's flags.
    static const int kAilmentFlags[13] = {41, 40, 39, 38, 37, 36, 34, 32, 35, 33, 64, 66, 67};
    int shown = 0;
    for (int k = 0; k < 13; ++k) {
        if (!ObjFlag(m, kAilmentFlags[k])) continue;
        // The flag's index selects the sprite and the running count its place, so icons close up
        // without gaps: the first at 256, the second at 282.
        Place(1500 + k, 256 + 26 * shown++, 60);
        Show(1500 + k);
    }
    // Icons and visibility are handled on each draw, since DrawMainMenu has just hidden them; the
    // texts below change only on a refresh.
    if (!refresh) return;
    const int32_t pending = AttributeValue(m, 9);
    StatusLabel(70, AttributeValue(m, 5), 180, 91, -1);
    // A non-zero attribute 9 is shown in place of attribute 11.
    StatusLabel(71, pending != 0 ? pending : AttributeValue(m, 11), 180, 118, -1);
    StatusLabel(72, AttributeValue(m, 10), 180, 136, 7);
    StatusLabel(73, AttributeValue(m, 17), 144, 164, 84);
    SlashLabel(80, 164, 84);
    StatusLabel(81, AttributeValue(m, 16), 180, 164, 84);
    StatusLabel(74, AttributeValue(m, 23), 144, 191, 85);
    SlashLabel(82, 191, 85);
    StatusLabel(83, AttributeValue(m, 22), 180, 191, 85);
    StatusLabel(75, GetAttributeTotal(m, 29), 180, 220, -1);
    StatusLabel(76, GetAttributeTotal(m, 35), 180, 248, -1);
    StatusLabel(77, GetAttributeTotal(m, 41), 180, 276, -1);
    int32_t dex = GetAttributeTotal(m, 47);
    if (dex >= 5000) dex -= 5000;   // the first-strike mark is not shown
    StatusLabel(78, dex, 180, 304, -1);
    StatusLabel(79, GetAttributeTotal(m, 53), 180, 332, -1);
}

int SkillIconIndex(int32_t id)
{
    // Ten consecutive ids share an icon: 6150 to 6159 all divide down to 615 and give 1. A group
    // not listed gives 0.
    switch (id / 10) {
    case 615:
    case 625:
    case 695: return 1;
    case 620:
    case 670: return 2;
    case 635:
    case 640: return 3;
    case 630:
    case 680: return 4;
    case 665: return 5;
    case 660: return 6;
    case 645: return 7;
    case 655: return 8;
    case 650: return 9;
    default: return 0;
    }
}

void RequestMenuPage(int page) { MainMenuVars[MMV_REQUESTED] = page; }

// Answers 1 while a page above 0 is open that differs from the requested one; BuildMenuScene
// installs it as the veto hook.
int MenuVetoesSwitch() { return (MainMenuPage > 0 && MainMenuPage != MainMenuVars[MMV_REQUESTED]) ? 1 : 0; }

void FreeMenuSkillList()
{
    delete MenuPointers.skillList;
    // Cleared after the delete, so closing and reopening the menu cannot free the same list twice.
    MenuPointers.skillList = nullptr;
}

void OpenMenuPage()
{
    KindSortMode[kMenuKind] = 3;
    Var(MMV_NUDGE) = Var(MMV_NUDGE_INDEX) = Var(MMV_ITEM_USED) = 0;
    const int requested = Var(MMV_REQUESTED);
    // With confirm active and the requested page already open, nothing is rebuilt or redrawn.
    if (IsConfirmAction() && MainMenuPage == requested) return;
    // Opening from closed resets the cursors, while a switch between open pages keeps them.
    if (MainMenuPage == PAGE_CLOSED) SetPage(requested, 0);
    else MainMenuPage = requested;
    if (MainMenuPage == PAGE_TITLE && AnySlotFileExists()) Var(MMV_CURSOR) = 1;
    FreeMenuSkillList();
    // The objects must exist before either draw call below looks them up by id.
    BuildMenuScene();
    if (MainMenuPage == PAGE_SHOP_BUY || MainMenuPage == PAGE_SHOP_SELL) DrawShopPage(1);
    DrawMainMenu();
}

void BuildMenuScene()
{
    // MainMenuInput does nothing for an empty party, so a placeholder member is added to keep the
    // menu usable.
    if (!EngineWords.partyList || EngineWords.partyList->Count() == 0) {
        if (!EngineWords.partyList) EngineWords.partyList = new RecordList;
        PlaceActor(kPlaceholderHero, 0);
    }
    SortParty();
    SetSceneFrameHook(nullptr);
    SetSceneIdleHook(MainMenuInput);
    SetSceneSwitchHook(OpenMenuPage);
    SetSceneVetoHook(MenuVetoesSwitch);
    GeMode = 2;
    SetView(0, 0);
    KindVisible = (1ull << 0) | (1ull << 1);
    // The shared objects are created when neither 0 nor 20 is found. The member objects are set up
    // each time, because the party may have changed since.
    if (!FindGeObject(kMenuKind, 0) && !FindGeObject(kMenuKind, 20)) CreateMenuObjects();
    CreateMemberObjects();
    // The pages are laid out on one screen: a canvas of the screen's size
    // shown whole, whatever size the first object's art had.
    if (Canvas.canvasWidth < 640 || Canvas.canvasHeight < 480 || !EngineWords.canvasSurface) CreateCanvas(640, 480);
    SetViewSize(640, 480);
    SetView(0, 0);
    // Equipment is applied again before drawing, so the totals shown match what each member wears.
    for (int i = 0, n = PartyCount(); i < n; ++i)
        if (GeObject* m = PartyMember(i)) ReapplyEquipment(m);
    if (GeObject* first = PartyMember(0)) {
        const int32_t item = AttributeValue(first, 221);
        if (item > 0) Sprite(63, item, 0, 448, 342);
    }
    if (MainMenuPage == PAGE_TITLE) GameFlags.Clear(0);
    else GameFlags.Set(0);
}

void DrawMainMenu()
{
    if (MainMenuPage == PAGE_CLOSED || !EngineWords.partyList) return;
    SortParty();
    RecordList* l = GetKindList(kMenuKind);
    for (uint32_t i = 0, n = l ? l->Count() : 0; i < n; ++i) {
        if (GeObject* o = GeObjectAt(kMenuKind, i)) {
            // Everything starts hidden, so a page only has to show what belongs to it and nothing
            // remains from the previous page.
            SetObjFlag(o, OBJ_HIDDEN);
            ClearObjFlag(o, 3);
        }
    }
    DrawPageObjects();
}

void CloseMainMenu()
{
    MainMenuPage = PAGE_CLOSED;
    // This clears the whole run of entries between the two names, so a variable added between them
    // is reset on closing, and one outside it survives.
    for (int i = MMV_CURSOR; i <= MMV_NUDGE_INDEX; ++i) Var(i) = 0;
    SceneHooks = {};
    FreeMenuSkillList();
    MenuPointers.blinkLabel = -1;
    Var(MMV_BLINK_LABEL) = 0;
}

void MainMenuInput()
{
    if (PartyCount() == 0) return;
    // While a refining result is running it has the frame to itself: neither cancel nor page keys
    // are read.
    if (Var(MMV_REFINE_RUNNING)) {
        StepRefineResult();
        return;
    }
    // Cancel comes first, so the page input after it already works on the page that cancel led to.
    bool changed = HandleCancel();
    bool restarted = false;
    // PageInput stands on the left of the test so that it still runs when cancel has already made
    // a change. In nudge mode it is skipped, leaving the arrows to move objects.
    if (!Var(MMV_NUDGE)) changed = PageInput(&restarted) || changed;
    // A restarted engine has no menu left to draw.
    if (restarted) return;
    if (changed) DrawMainMenu();
    // The redraw sets the row's plain style, so the blinking colour has to be applied after it.
    BlinkRow();
    NudgeInput();
    UpdateMoneyLabel();
}
