// The save and load pages and the title page of the in-game menu.
#include "menu/GeSlotPages.h"

#include <cstdio>
#include <cstring>

#include "fight/SGFightTools.h"
#include "ge/DataFile.h"
#include "ge/GeBridge.h"
#include "ge/GeHooks.h"
#include "ge/GeScript.h"
#include "ge/SGAll.h"
#include "ge/SGDraw2D.h"
#include "ge/SGObj.h"
#include "ge/ge.h"
#include "menu/GeMainMenu.h"
#include "menu/GeSaveLoad.h"
#include "menu/MenuPages.h"
#include "menu/SaveFile.h"
#include "platform/win.h"
#include "shell/InputActions.h"
#include "shell/main.h"
#include "shell/misc.h"

namespace {

constexpr int kMenuKind = 0;
constexpr int kPortraitAct = 10003;
constexpr int kSlotsPerScreen = 5;
constexpr int kLastSlot = kSaveSlots - 1;
constexpr int kCardPortraits = 3;
constexpr int kSlotNumberStyle = 71;
constexpr uint32_t kSavedSoundWaitMs = 3000;   // the saved sound is waited for no longer than this

// Second cursor of the save page: 0 just opened, 1 choosing, 2 / 3 the
// overwrite question with yes / no lit.
constexpr int kChoosing = 1, kAskYes = 2, kAskNo = 3;

// Texts of a card whose file is not a save this page can load.
const char kOtherLayoutText[] = "地圖畫面的存檔";
const char kDamagedText[] = "損壞的存檔";

int32_t& Var(int i) { return MainMenuVars[i]; }
void Sound(int var) { GePlaySound(MainMenuVars[var]); }

GeObject* Object(int id) { return FindGeObject(kMenuKind, id); }

// An id without an object is skipped by Show, Hide and Place, so callers can name ids without
// looking them up first.
void Show(int id)
{
    if (GeObject* o = Object(id)) ClearObjFlag(o, OBJ_HIDDEN);
}

void Hide(int id)
{
    if (GeObject* o = Object(id)) SetObjFlag(o, OBJ_HIDDEN);
}

void Place(int id, int x, int y)
{
    if (GeObject* o = Object(id)) {
        o->x = x;
        o->y = y;
    }
}

// The label's whole buffer cleared, then the text.
void SetText(int id, const char* text, int style = -1)
{
    DrawLabel* l = GetLabelData(Object(id));
    if (!l || !l->text || l->textSize <= 0) return;
    // The default style of -1 leaves the label's own style in place.
    if (style >= 0) l->style = style;
    std::memset(l->text, 0, (size_t)l->textSize);
    std::snprintf(l->text, (size_t)l->textSize, "%s", text);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The title page keeps its entry in the same menu variable, so the value is forced into the slot
// range on each read.
int Cursor() { return Clamp(Var(MMV_CURSOR), 0, kLastSlot); }
// Integer division gives the first slot of the cursor's screen: cursor 13 gives 10, and the cards
// show slots 10 to 14.
int ScreenFirst() { return kSlotsPerScreen * (Cursor() / kSlotsPerScreen); }

// The cursor's row is marked by the one missing shade: cursor 13 hides object 573 and shows 570,
// 571, 572 and 574. Moves within a screen need just this, while DrawCards reads the save files
// again.
void ShowShades()
{
    for (int j = 0; j < kSlotsPerScreen; ++j) {
        if (j == Cursor() % kSlotsPerScreen) Hide(570 + j);
        else Show(570 + j);
    }
}

void DrawCards()
{
    for (int j = 0; j < kSlotsPerScreen; ++j) DrawSlotCard(ScreenFirst() + j, j);
    ShowShades();
}

// Slots holding any file: those a save would overwrite.
bool SlotTaken(int slot) { return SlotFileExists(slot); }

// The label moves left 4 pixels for each byte of the text, which centres it on x 318 when a byte
// is 8 pixels wide. A 10-byte name starts at 278.
void MapNameLabel(int row, const char* text)
{
    const int id = 502 + 10 * row;
    const int length = (int)strnlen(text, kSlotMapNameSize);
    SetText(id, text);
    Place(id, 318 - 4 * length, 96 * row + 78);
    Show(id);
}

}   // namespace

void DrawSlotCard(int slot, int row)
{
    // Any other row would reach ids with a different use: row 5 would start at 550, where the
    // objects shown beside the slot numbers begin.
    if (row < 0 || row >= kSlotsPerScreen) return;
    const int b = 500 + 10 * row, y = 96 * row;
    char text[64];
    // Portraits are created anew below, so those of the card drawn before go first; a smaller
    // party would otherwise keep some of them.
    for (int k = 0; k < kCardPortraits; ++k) RemoveGeObject(kMenuKind, b + 6 + k);

    static uint8_t block[kSaveSlotBlockSize];
    std::memset(block, 0, sizeof block);
    const bool exists = slot >= 0 && slot < kSaveSlots && SlotFileExists(slot);
    // With 0 as its last argument ReadSaveFile fills just this block and leaves the running game
    // alone. The body is not parsed, so a card can be drawn for a file that CheckSaveFile later
    // refuses.
    const bool read = exists && ReadSaveFile(slot, block, 0) == 1;
    if (read) {
        Show(b);
        MapNameLabel(row, reinterpret_cast<const char*>(block + SLOT_MAP_NAME));
        // The pixels are already in the display layout, since ReadSaveFile converts them. The size
        // test keeps the copy inside an image smaller than a thumbnail.
        if (DrawImage* image = GetImageData(Object(b + 9))) {
            if (image->pixels && image->bytes >= kThumbnailPixels * 2)
                for (int i = 0; i < kThumbnailPixels; ++i) image->pixels[i] = LoadLe16(block + SLOT_THUMBNAIL + 2 * i);
        }
        Place(b + 9, 277, y + 16);
        Show(b + 9);

        int32_t level = 0;
        // The level comes from word 1 of the first record whose word 6 is not 0; when no record
        // passes, the card shows 0.
        for (int i = 0; i < kSlotHeroes; ++i) {
            const uint8_t* record = SlotCharacterRecord(block, i);
            if (CharacterWord(record, 6) != 0) {
                level = CharacterWord(record, 1);
                break;
            }
        }
        std::snprintf(text, sizeof text, "%d", level);
        SetText(b + 3, text);
        Place(b + 3, 540, y + 20);

        int shown = 0;
        for (int i = 0; i < kSlotPartySize && shown < kCardPortraits; ++i) {
            int32_t id = BlockWord(block, SLOT_PARTY + 4 * i);
            // Skipped members use up no portrait place, so the portraits close up from the left: x
            // 364, 410, 456.
            if (id == 0 || IdClass(id) != ID_HERO) continue;
            // Member 2009 shares the portrait of 2000, frame 30. Member 2001 has frame 31 unless
            // the saved form is 1 or 2, which select frames 35 and 36.
            if (id == 2009) id = 2000;
            int frame = id - 1970;
            if (id == 2001) {
                const int32_t form = BlockWord(block, SLOT_HERO_2001_FORM);
                if (form == 1) frame = 35;
                else if (form == 2) frame = 36;
            }
            CreateSpriteObject(kMenuKind, b + 6 + shown, kPortraitAct, frame, 364 + 46 * shown, y + 14);
            ++shown;
        }

        std::snprintf(text, sizeof text, "%d", BlockWord(block, SLOT_MONEY));
        SetText(b + 4, text);
        Place(b + 4, 540, y + 44);
        SetText(b + 5, reinterpret_cast<const char*>(block + SLOT_TIME));
        Place(b + 5, 540, y + 66);
        for (int k = 3; k <= 5; ++k) Show(b + k);
    } else {
        Show(b + 1);
        // A file this page cannot load says why, and is never taken for empty.
        if (exists) MapNameLabel(row, SlotLayout(slot) == SaveLayout::MapSide ? kOtherLayoutText : kDamagedText);
    }

    Show(550 + row);
    std::snprintf(text, sizeof text, "%d", slot);
    SetText(560 + row, text, kSlotNumberStyle);
    // A two-digit number starts 4 pixels further left, so it keeps about the same middle as a
    // one-digit one.
    Place(560 + row, slot < 10 ? 598 : 594, y + 20);
    Show(560 + row);
}

void DrawSlotPage(int page)
{
    if (Var(MMV_TITLE_MODE)) Show(499);
    for (int id : {0, 4, 3}) Show(id);
    // Five headings share one position, so just the one of the current page may be shown: 110 for
    // saving, 111 for loading.
    for (int id = 110; id <= 114; ++id) Place(id, 26, 254);
    Show(page == PAGE_SAVE ? 110 : 111);
    // The knobs move one pixel for two steps of volume: a volume of 100 puts a knob at x 157.
    Place(115, 107 + *MusicVolumeWord() / 2, 354);
    Place(116, 107 + *EffectVolumeWord() / 2, 387);
    DrawCards();
}

void SaveOrLoadSlot(int save)
{
    const int slot = Cursor();
    if (save) {
        // The running game must be packed first, because the next call writes SaveSlotBlock as it
        // stands.
        PackGameState();
        if (!WriteSaveFile(slot, SaveSlotBlock)) {
            // The old file is still there; the menu stays on the page.
            ErrorBox("存檔", "存檔失敗：無法寫入第 %d 號存檔。", slot);
            // Leaving the question state matters here: with yes still lit and the script finished,
            // the next input call would start the save again.
            Var(MMV_CURSOR2) = kChoosing;
            DrawMainMenu();
            return;
        }
        const int effect = MainMenuVars[MMV_SOUND_SAVED];
        GePlaySound(effect);
        // The menu loop stands still during this wait, so the sound is ticked by hand. The count
        // ends it after 300 rounds of 10 ms even if the effect never reports its end.
        for (uint32_t waited = 0; !GeIsEffectDone(effect) && waited < kSavedSoundWaitMs; waited += 10) {
            GeSoundTick();
            GeSleep(10);
        }
        // The cards are read again so that the row shows the file just written.
        DrawCards();
        MainMenuPage = PAGE_SAVE;
        DrawMainMenu();
        Var(MMV_SAVED) = 1;
        return;
    }
    Sound(MMV_SOUND_CONFIRM);
    // DrawSlotCard shows this frame for a slot whose block it could read, so a hidden frame means
    // an empty or unreadable slot, and confirming there does nothing more. Slot 13 is row 3,
    // object 530.
    GeObject* frame = Object(500 + 10 * (slot % kSlotsPerScreen));
    if (!frame || ObjFlag(frame, OBJ_HIDDEN)) return;
    // The file is checked whole before the talk state is dropped: a damaged
    // one leaves the running game as it was.
    const char* why = nullptr;
    if (!CheckSaveFile(slot, &why)) {
        ErrorBox("讀取存檔", "無法讀取第 %d 號存檔 (%s)。", slot, why ? why : "");
        return;
    }
    ClearTalkContext(0);
    // The file is read a second time here, so it can still fail after a good check, for instance
    // when it has vanished in between.
    if (!ReadSaveFile(slot, SaveSlotBlock, 1, &why))
        ErrorBox("讀取存檔", "無法讀取第 %d 號存檔 (%s)。", slot, why ? why : "");
}

void SlotPageInput(int page)
{
    int& cursor2 = Var(MMV_CURSOR2);
    // The cursor is locked while the overwrite question is open, so the answer applies to the slot
    // that was asked about.
    if (cursor2 < kAskYes) {
        const int c = Cursor();
        if (IsUpAction() || IsDownAction()) {
            Sound(MMV_SOUND_SLOT);
            const int next = Clamp(c + (IsUpAction() ? -1 : 1), 0, kLastSlot);
            Var(MMV_CURSOR) = next;
            // Moving down onto row 0 or up onto row 4 enters another screen: 9 to 10 redraws the
            // cards, 10 to 11 just moves the shade.
            const bool newScreen = next != c && next % kSlotsPerScreen == (IsUpAction() ? 4 : 0);
            if (newScreen) DrawMainMenu();
            else ShowShades();
        } else if (IsHomeAction() || IsEndAction() || IsPageUpAction() || IsPageDownAction()) {
            int next = c;
            // Home looks for the first slot with a file and falls back to slot 0. End looks for
            // the last one and leaves the cursor alone if slots 1 and up are empty.
            if (IsHomeAction()) {
                next = 0;
                for (int s = 0; s <= kLastSlot; ++s)
                    if (SlotFileExists(s)) {
                        next = s;
                        break;
                    }
            } else if (IsEndAction()) {
                for (int s = kLastSlot; s >= 1; --s)
                    if (SlotFileExists(s)) {
                        next = s;
                        break;
                    }
            } else {
                // A page step keeps the row except at the ends, where it is cut: from slot 3, page
                // up goes to 0.
                next = Clamp(c + (IsPageUpAction() ? -kSlotsPerScreen : kSlotsPerScreen), 0, kLastSlot);
            }
            Var(MMV_CURSOR) = next;
            DrawMainMenu();
        }
    }

    if (page == PAGE_LOAD) {
        if (IsConfirmAction()) SaveOrLoadSlot(0);
        return;
    }
    if (page != PAGE_SAVE) return;

    switch (cursor2) {
    // The first call after opening just changes the state, so the key press that opened the page
    // is not also taken as a choice of slot.
    case 0: cursor2 = kChoosing; break;
    case kChoosing:
        if (IsCancelAction()) {
            cursor2 = 0;
        } else if (IsConfirmAction()) {
            // A free slot is saved at once. A taken one starts the question script, and no is lit
            // first so that a repeated confirm does not overwrite the file.
            if (!SlotTaken(Cursor())) {
                SaveOrLoadSlot(1);
            } else if (ScriptFinished(0)) {
                SelectScript(kOverwriteScript);
                cursor2 = kAskNo;
            }
        }
        break;
    case kAskYes:
    case kAskNo:
        if (IsLeftAction()) cursor2 = kAskYes;
        if (IsRightAction()) cursor2 = kAskNo;
        // The yes images 1117 (lit) and 1118 (unlit) share x 283, the no images 1119 (lit) and
        // 1120 (unlit) share x 386. Their y is kept; all four are hidden before the pair for the
        // current answer is shown.
        Place(1117, 283, Object(1117) ? Object(1117)->y : 0);
        Place(1118, 283, Object(1118) ? Object(1118)->y : 0);
        Place(1120, 386, Object(1120) ? Object(1120)->y : 0);
        Place(1119, 386, Object(1119) ? Object(1119)->y : 0);
        for (int id = 1117; id <= 1120; ++id) Hide(id);
        if (cursor2 == kAskYes) Show(1117), Show(1120);
        else Show(1118), Show(1119);
        // The answer takes effect when the question script has finished; confirm is not tested
        // here.
        if (ScriptFinished(0)) {
            if (cursor2 == kAskYes) SaveOrLoadSlot(1);
            else cursor2 = 0;
        }
        break;
    default: cursor2 = 0; break;
    }
}

void TitlePageConfirm()
{
    const int entry = Clamp(Var(MMV_CURSOR), 0, 2);
    if (entry == 0) {
        RequestMenuPage(PAGE_TOP);
        MainMenuPage = PAGE_TOP;
        Var(MMV_CURSOR) = Var(MMV_CURSOR2) = Var(MMV_SUBSTATE) = 0;
        GameFlags.Set(2);
        return;
    }
    if (entry == 1) {
        MainMenuPage = PAGE_LOAD;
        // The load page uses these same variables, so they are cleared to open it on slot 0.
        Var(MMV_CURSOR) = Var(MMV_CURSOR2) = Var(MMV_SUBSTATE) = 0;
        DrawMainMenu();
        return;
    }
    // The quit question: the sub-state is 1 while it is open, the second
    // cursor 0 with yes lit and 1 with no lit.
    if (Var(MMV_SUBSTATE) != 1) {
        // The first confirm just opens the question, with no lit; a second confirm answers it.
        Var(MMV_SUBSTATE) = 1;
        Var(MMV_CURSOR2) = 1;
        Show(1118);
        Show(1119);
        return;
    }
    if (Var(MMV_CURSOR2) != 0) {
        Var(MMV_SUBSTATE) = 0;
        Var(MMV_CURSOR2) = 0;
        // The save page moves these four images for its own question, so closing this one puts
        // them back at the title page's x 214 and 344.
        for (int id : {1117, 1118}) Place(id, 214, Object(id) ? Object(id)->y : 0), Hide(id);
        for (int id : {1119, 1120}) Place(id, 344, Object(id) ? Object(id)->y : 0), Hide(id);
        return;
    }
    // The quit state is set before the message goes out, because SendMessage runs the window
    // procedure before it returns.
    GeMode = 0;
    QuitFromTitle = 1;
    GameFlags.Clear(0);
    if (MainWindow) SendMessage(MainWindow, WM_DESTROY, 0, 0);
}

// Existence alone counts, so a damaged file or one of the other layout also gives 1.
int AnySlotFileExists()
{
    for (int s = 0; s < kSaveSlots; ++s)
        if (SlotFileExists(s)) return 1;
    return 0;
}
