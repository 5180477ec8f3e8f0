// The map engine's save and load screen, drawn straight into the back buffer
// while SaveLoadUiMode is not 0: the story-flag editor (page 0) and the slot
// page (page 1) with its three cards, the overwrite question and the map-side
// save layout.
#include "menu/GameExt.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "audio/audio.h"
#include "ge/ge.h"
#include "graphics/GrpFont.h"
#include "graphics/PixelFormat.h"
#include "graphics/memoryer.h"
#include "graphics/myact.h"
#include "graphics/picput.h"
#include "map/City.h"
#include "map/KeyCole.h"
#include "map/MapArchive.h"
#include "map/PicPaint.h"
#include "map/map.h"
#include "menu/SaveFile.h"
#include "menu/menu.h"
#include "platform/win.h"
#include "shell/DDraw.h"
#include "shell/DInput.h"
#include "shell/File.h"
#include "shell/Registry.h"
#include "shell/main.h"
#include "shell/memory.h"
#include "shell/misc.h"
#include "shell/miscdraw.h"
#include "talk/talk.h"

// Runs a modal save and load screen, one frame for each call of SaveLoadScreen. A frame ages the
// counters, samples the mouse, handles the page and exit keys, passes the input to the flag editor
// or the slot page, and draws if the screen is still open. Both pages share the slot cursor,
// question state and mode globals, and a SaveLoadUiMode of 0 set halfway through a frame stops the
// steps after it. ReadSlotCard and LoadExtSlot read through the same ReadExtFile, so a card and a
// load apply the same checks. SaveExtSlot builds head and body in memory before it writes the
// file.
int SaveLoadUiMode = 0;   // 0 closed, 3 just opened, 1 running
int SaveScreenPage = 0;
int SaveScreenLoad = 0;
int SaveScreenSlot = 0;
int SaveScreenConfirm = CONFIRM_NONE;
int SaveScreenActions = 0;
int SaveKeyPause = 0;
int SaveUpArrow = 0, SaveDownArrow = 0;
int FlagCursor = 0;
SlotCard SlotCards[kSlotCardCount] = {};

namespace {

constexpr int SC_ESC = 0x01, SC_LCTRL = 0x1D, SC_F1 = 0x3B, SC_F2 = 0x3C, SC_RCTRL = 0x9D;
constexpr int kEffectCursor = 263, kEffectRefused = 184, kEffectPage = 194;
// While this runs the mouse is ignored. Without it, a pointer resting on the yes/no question would
// set the answer again on each frame and undo a choice made with the keys.
constexpr int kKeyPause = 120;
// Card boxes start at y 50, 190 and 330. The mouse bands in SlotPageMouse use the same pitch from
// y 40, so the two must change together.
constexpr int kCardPitch = 140;
constexpr int kFramesBeforeAction = 10;
constexpr int kArrowSprite = 9051, kChapterSprite = 9049;
constexpr int kMemberFlag = 30, kChapterFlag = 83;

// The mouse buttons of the screen, as series records (a double press is the
// second press of a quick series).
ButtonRecord MouseLeft{}, MouseRight{};
// The first slot of the screen the cards were read for, -1 none.
int CardScreen = -1;
// The portraits of the cards: member k of card c is PortraitActs[4c + k].
ActRecord PortraitActs[kSlotCardCount * 4];
// The portrait records are reset once only, so their animation carries on from frame to frame.
// After that PreparePortraits changes only qq.
bool PortraitsReady = false;

bool Pressed(const ButtonRecord& b) { return b.held == 1; }
bool DoublePressed(const ButtonRecord& b) { return b.held == 1 && b.state >= 2; }
// Keys with auto-repeat: the first frame of a press, then every frame once held longer than 3.
bool Repeats(int button) { return ButtonState[button].held == 1 || ButtonState[button].held > 3; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// ---- Text -----------------------------------------------------------------------------

int TextWidth(const cGrpFont& font, const char* text) { return (int)std::strlen(text) * font.Advance() / 2; }

// Draws nothing while there is no frame or the font is not ready, so callers need not test either.
void Text(cGrpFont& font, int x, int y, const char* text, uint32_t colour)
{
    if (FramePixels && font.Ready()) font.DrawText(FramePixels, x, y, text, (uint16_t)colour, FONT_PLAIN);
}

// ---- The flag editor ----------------------------------------------------------------

void FlagEditorInput()
{
    if (Repeats(BTN_CONFIRM)) {
        if (CheckFlag(FlagCursor)) ClearFlag(FlagCursor);
        else SetFlag(FlagCursor);
    }
    // The tests run in order and the last one that holds wins: with left and page down both held,
    // the step is 120, not -1.
    int step = 0;
    if (Repeats(BTN_LEFT)) step = -1;
    if (Repeats(BTN_RIGHT)) step = 1;
    if (Repeats(BTN_UP)) step = -6;
    if (Repeats(BTN_DOWN)) step = 6;
    if (Repeats(BTN_PAGE_UP)) step = -kFlagEditorPage;
    if (Repeats(BTN_PAGE_DOWN)) step = kFlagEditorPage;
    int c = FlagCursor + step;
    // Passing an end lands on the opposite end, not on a remainder: flag 3 less 6 gives 8191, and
    // 8190 plus 6 gives 0.
    if (c < 0) c = kFlagEditorFlags - 1;
    else if (c > kFlagEditorFlags - 1) c = 0;
    FlagCursor = c;
}

void DrawFlagEditor()
{
    if (!FramePixels) return;
    // Cleared row by row through RowOffsets, which are byte offsets, because a row of the surface
    // can be longer than the visible width.
    for (int y = 0; y < ScreenHeight; ++y)
        std::memset((uint8_t*)FramePixels + RowOffsets[y], 0, (size_t)ScreenWidth * 2);
    const uint32_t white = MakeColor(31, 31, 31), green = MakeColor(0, 31, 0), black = MakeColor(0, 0, 0);
    // The page is the block of 120 that holds the cursor: flag 250 gives 120 * 2 = 240, so flags
    // 240 to 359 are shown.
    const int first = kFlagEditorPage * (FlagCursor / kFlagEditorPage);
    for (int j = 0; j < 20; ++j) {
        for (int k = 0; k < 6; ++k) {
            const int n = first + 6 * j + k;
            // The last page starts at 8160 and has only 32 flags, so the drawing ends inside its
            // sixth row.
            if (n >= kFlagEditorFlags) return;
            const int x = 100 * k, y = 22 * j + 32;
            char cell[24];
            std::snprintf(cell, sizeof cell, "[%5d:  ]", n);
            const bool here = n == FlagCursor;
            // The back colour belongs to the shared font, so it is set for this one cell and taken
            // off right after. Otherwise the texts drawn next would get the white box too.
            if (here) FontMedium.SetBackColor((uint16_t)white);
            Text(FontMedium, x, y, cell, here ? black : white);
            if (here) FontMedium.SetBackColor(FONT_NO_BACK);
            Text(FontMedium, x + 64, y, CheckFlag(n) ? "@" : " ", green);
        }
    }
}

// ---- Slot cards ---------------------------------------------------------------------

int ScreenFirst() { return 3 * (SaveScreenSlot / 3); }

// Reads three files only when the cursor enters another group of three: cursor 7 needs slots 6 to
// 8. FreeSlotCards resets CardScreen, and that is how other code forces a fresh read.
void ReadVisibleCards()
{
    const int first = ScreenFirst();
    if (first == CardScreen) return;
    FreeSlotCards();
    for (int r = 0; r < kSlotCardCount; ++r) ReadSlotCard(&SlotCards[r], first + r);
    // Must come after FreeSlotCards above, which sets CardScreen to -1. In the other order the
    // files would be read again on each frame.
    CardScreen = first;
}

void PreparePortraits()
{
    if (!PortraitsReady) {
        for (int i = 0; i < kSlotCardCount * 4; ++i) {
            ResetActRecord(&PortraitActs[i]);
            // Record i belongs to card i / 4 and member i % 4, so record 5 is member 1 of card 1
            // and gets act 2.
            PortraitActs[i].act = (uint32_t)(i % 4 + 1);
            PortraitActs[i].dir = 6;
        }
        PortraitsReady = true;
    }
    const int cursorRow = SaveScreenSlot % 3;
    // Set on each frame because the cursor can move: the four portraits of the cursor's card get
    // qq 8, the others 0.
    for (int i = 0; i < kSlotCardCount * 4; ++i) PortraitActs[i].qq = i / 4 == cursorRow ? 8 : 0;
}

void DrawCard(int r)
{
    const SlotCard& card = SlotCards[r];
    const int d = kCardPitch * r;
    const bool here = r == SaveScreenSlot % 3;
    const uint32_t ink = MakeColor(29, 23, 16);
    PaintRect(192, d + 50, 440, 124, 0, 0, 0, here ? PAINT_EIGHTH : PAINT_QUARTER);
    char text[64];
    if (card.state == CARD_READ) {
        Text(FontMedium, 200, d + 52, card.date, ink);
        // The rows are copied whole with no clipping on the right, so the screen must be at least
        // 180 pixels wide. The loop below clips only at the bottom.
        if (card.thumbnail && FramePixels && ScreenWidth >= 20 + kExtThumbWidth) {
            // ScreenPitch counts bytes and a pixel takes two, so half of it is the row length in
            // pixels.
            const int rowLength = ScreenPitch / 2;
            for (int y = 0; y < kExtThumbHeight && d + 52 + y < ScreenHeight; ++y)
                std::memcpy(FramePixels + (size_t)(d + 52 + y) * rowLength + 20,
                            card.thumbnail + (size_t)y * kExtThumbWidth, kExtThumbWidth * 2);
            if (!here) PaintRect(20, d + 52, kExtThumbWidth, kExtThumbHeight, 0, 0, 0, PAINT_GREY);
        }
        // Centred under the 160-pixel thumbnail: a name 64 pixels wide starts at 20 + 96 / 2 = 68.
        Text(FontSmall, 20 + (160 - TextWidth(FontSmall, card.mapName)) / 2, d + 156, card.mapName, ink);
        for (int k = 0; k < 4; ++k) {
            if (!card.present[k]) continue;
            DrawActData(&PortraitActs[4 * r + k], 224 + 72 * k, d + 136);
            std::snprintf(text, sizeof text, "%d級", card.level[k]);
            Text(FontSmall, 224 + 72 * k - TextWidth(FontSmall, text) / 2, d + 140, text, ink);
        }
        // DrawDigits gets an unsigned value here, so a negative amount is drawn as 0 instead of a
        // huge number.
        DrawDigits(622, d + 60, 0, (uint32_t)(card.money < 0 ? 0 : card.money));
        PutSpriteFrame(kChapterSprite + (card.chapter == 3 ? 1 : 0), 0, 602, d + 130);
        Text(FontMedium, 620 - TextWidth(FontMedium, card.playTime), d + 156, card.playTime, ink);
    } else if (card.state == CARD_OTHER_LAYOUT) {
        Text(FontMedium, 436, d + 156, "選單畫面的存檔，此處不能讀取", ink);
    } else if (card.state == CARD_DAMAGED) {
        Text(FontMedium, 508, d + 156, "存檔資料已損壞", ink);
    } else {
        Text(FontMedium, 508, d + 156, "沒有存檔資訊", ink);
    }
    // Drawn last because it shares its corner with the thumbnail, which would cover it.
    std::snprintf(text, sizeof text, "%02d", card.slot);
    Text(FontSmall, 20, d + 52, text, ink);
}

void DrawSlotPage()
{
    if (!FramePixels) return;
    PreparePortraits();
    for (int r = 0; r < kSlotCardCount; ++r) DrawCard(r);
    const uint32_t ink = MakeColor(29, 23, 16);
    if (!SaveScreenLoad && SaveScreenConfirm != CONFIRM_NONE) {
        const int r = SaveScreenSlot % 3;
        Text(FontMedium, 400, kCardPitch * r + 70, "要覆蓋嗎?", ink);
        const int lit = SaveScreenConfirm == CONFIRM_NO ? CONFIRM_NO : CONFIRM_YES;
        // The answer values place the highlight: CONFIRM_YES is 5 and gives x 400, CONFIRM_NO is 6
        // and gives x 444. SlotPageMouse splits the two answers at the same 444, so the enum
        // values cannot change alone.
        PaintRect(180 + 44 * lit, kCardPitch * r + 94, 44, 24, 8, 8, 8, PAINT_ADD);
        Text(FontMedium, 400, kCardPitch * r + 94, "  是  否", ink);
    }
    if (SaveScreenSlot + 2 <= kExtSlotCount - 1) {
        PutSpriteFrame(kArrowSprite, 0, 304, 448);
        if (MouseY > 450 && MouseY < 485) PutSpriteFrame(kArrowSprite, 1, 304, 448 + SaveDownArrow);
    }
    if (SaveScreenSlot - 2 >= 0) {
        PutSpriteFrame(kArrowSprite, 2, 304, 4);
        if (MouseY < 30) PutSpriteFrame(kArrowSprite, 3, 304, 4 - SaveUpArrow);
    }
    // Each drawn frame takes one off. A step sets the offset to 3, so the lit arrow jumps by 3
    // pixels and slides back to its place.
    if (SaveDownArrow > 0) --SaveDownArrow;
    if (SaveUpArrow > 0) --SaveUpArrow;
    // The cursor comes after all else on the page so that it lies on top.
    if (ActRecord* c = CursorAct) {
        if (!StepAct(c)) {
            ShowActError("Act Err(RefrashCursor)", 0, c);
        } else if (const SpriteFrame* f = GetSpriteFrame((uint16_t)c->spriteId, (uint16_t)c->frame); f && f->image) {
            // PicPut takes its image and palette from these globals, so both are set just before
            // the call and nothing is left over from an earlier draw.
            PutSource = f->image;
            PutPalette = nullptr;
            PicPut(MouseX - c->hotX, MouseY - c->hotY, f->width, f->height, (uint32_t)c->mode, 0);
        }
    }
}

// Locks the back buffer, draws the current page and presents it.
void DrawSaveScreen()
{
    // The lock serves to refresh FramePixels, which the page drawing below writes through. If the
    // lock fails, FramePixels keeps its former value.
    if (BackSurface) {
        if (uint16_t* pixels = LockSurface(BackSurface)) {
            FramePixels = pixels;
            UnlockSurface(BackSurface, pixels);
        }
    }
    if (SaveScreenPage == 0) DrawFlagEditor();
    else DrawSlotPage();
    Surface* primary = DDraw.GetSurface(SURFACE_PRIMARY);
    if (primary && BackSurface) primary->Blt(nullptr, BackSurface, nullptr, DDBLT_WAIT);
}

// Closes the screen after a finished save or load; ModalUiOpen stays as it was.
void CloseAfterAction(bool afterSave)
{
    SaveScreenActions = 0;
    SaveLoadUiMode = 0;
    // After a save the page is drawn once more and held for 600 ms, now without the question,
    // which SaveExtSlot has cleared. The cards are freed only afterwards because DrawCard still
    // reads them.
    if (afterSave) {
        DrawSaveScreen();
        Sleep(600);
    }
    FreeSlotCards();
}

// ---- The slot page ------------------------------------------------------------------

void MoveSlotCursor(int to, int effect)
{
    // Steps stop at the ends instead of wrapping: page down from slot 97 goes to 98. A step that
    // changes nothing returns below without a sound.
    to = Clamp(to, 0, kExtSlotCount - 1);
    if (to == SaveScreenSlot) return;
    SaveScreenSlot = to;
    PlayEffect(effect, EffectVolume);
}

void PerformSave()
{
    // The first ten frames are refused without a sound. Confirm counts only on the first frame of
    // a press, so a press made too early has to be repeated.
    if (SaveScreenActions <= kFramesBeforeAction) return;
    SaveScreenConfirm = CONFIRM_PERFORM;
    if (SaveExtSlot(SaveScreenSlot)) CloseAfterAction(true);
}

void PerformLoad()
{
    if (SaveScreenActions <= kFramesBeforeAction) return;
    // Only a card that read back whole may be loaded. The index needs the cards of the cursor's
    // own screen, which ReadVisibleCards supplies.
    if (SlotCards[SaveScreenSlot % 3].state != CARD_READ) {
        PlayEffect(kEffectRefused, EffectVolume);
        return;
    }
    // The file is read again because a card holds only a summary. A failed load leaves the screen
    // open.
    if (LoadExtSlot(SaveScreenSlot)) CloseAfterAction(false);
    else PlayEffect(kEffectRefused, EffectVolume);
}

// Confirm on the cursor's slot: load it, save into it, or ask first.
void ActOnSlot()
{
    if (SaveScreenLoad) {
        PerformLoad();
    } else if (SaveScreenConfirm == CONFIRM_YES) {
        PerformSave();
    } else if (SaveScreenConfirm == CONFIRM_NO) {
        SaveScreenConfirm = CONFIRM_NONE;
    } else if (SlotIsFree(SaveScreenSlot)) {
        // With no existing file to overwrite, the save starts without the question.
        PerformSave();
    } else {
        // The first confirm on a used slot only opens the question, with yes preselected. A second
        // confirm reaches PerformSave.
        SaveScreenConfirm = CONFIRM_YES;
    }
}

void SlotPageMouse()
{
    if (SaveKeyPause != 0) return;
    const int mx = MouseX, my = MouseY, r = SaveScreenSlot % 3;
    const bool asking = !SaveScreenLoad && SaveScreenConfirm != CONFIRM_NONE;
    if (!asking && mx > 16 && mx < 624 && my > 40 && my < 460) {
        if (Pressed(MouseLeft)) {
            // The band under the pointer picks the card: y 200 gives (200 - 40) / 140 = 1, the
            // middle one. The largest y let in is 459, which gives 2, so the result stays on this
            // screen.
            MoveSlotCursor(ScreenFirst() + (my - 40) / kCardPitch, kEffectCursor);
            // The cursor has already moved to the clicked card, so the action applies to the slot
            // under the pointer.
            if (DoublePressed(MouseLeft)) ActOnSlot();
        }
    } else if (asking && mx > 400 && mx < 486 && my > 94 + kCardPitch * r && my < 118 + kCardPitch * r) {
        // Hovering is enough to change the answer; the click below only carries it out.
        SaveScreenConfirm = mx < 444 ? CONFIRM_YES : CONFIRM_NO;
        if (Pressed(MouseLeft)) ActOnSlot();
    }
    if (my < 30) {
        // Replaces the qq of 13 that SaveLoadScreen sets at the start of each frame, so the
        // cursor's special look ends as soon as the pointer leaves the band.
        if (CursorAct) CursorAct->qq = 0;
        if (Pressed(MouseLeft)) MoveSlotCursor(SaveScreenSlot - 3, kEffectPage);
    } else if (my > 450 && my < 485) {
        if (CursorAct) CursorAct->qq = 1;
        if (Pressed(MouseLeft)) MoveSlotCursor(SaveScreenSlot + 3, kEffectPage);
    }
}

void SlotPageKeys()
{
    const bool asking = !SaveScreenLoad && SaveScreenConfirm != CONFIRM_NONE;
    if (Repeats(BTN_LEFT) || Repeats(BTN_UP)) {
        SaveKeyPause = kKeyPause;
        SaveUpArrow = 3;
        // While the question is open the direction keys choose the answer and the slot stays put.
        // The page keys are shut off below for the same reason.
        if (asking) SaveScreenConfirm = CONFIRM_YES;
        else MoveSlotCursor(SaveScreenSlot - 1, kEffectCursor);
    } else if (Repeats(BTN_RIGHT) || Repeats(BTN_DOWN)) {
        SaveKeyPause = kKeyPause;
        SaveDownArrow = 3;
        if (asking) SaveScreenConfirm = CONFIRM_NO;
        else MoveSlotCursor(SaveScreenSlot + 1, kEffectCursor);
    } else if (!asking && Repeats(BTN_PAGE_UP)) {
        SaveKeyPause = kKeyPause;
        MoveSlotCursor(SaveScreenSlot - 3, kEffectPage);
    } else if (!asking && Repeats(BTN_PAGE_DOWN)) {
        SaveKeyPause = kKeyPause;
        MoveSlotCursor(SaveScreenSlot + 3, kEffectPage);
    }
    // Takes the first frame of a press only. With auto-repeat, one long press would open the
    // question and then answer it with yes.
    if (ButtonState[BTN_CONFIRM].held == 1) {
        SaveKeyPause = kKeyPause;
        ActOnSlot();
    } else if (ButtonState[BTN_CANCEL].held == 1 && SaveLoadUiMode) {
        LeaveSaveScreen();
    }
}

void SlotPageStep()
{
    if (SaveScreenSlot < 0 || SaveScreenSlot > kExtSlotCount - 1)
        SaveScreenSlot = Clamp(SaveScreenSlot, 0, kExtSlotCount - 1);
    // Must come before the input, since a confirm looks at the state of the cursor's card.
    ReadVisibleCards();
    SlotPageMouse();
    // A mouse action may have closed the screen and freed the cards, in which case the keys must
    // not act on them.
    if (SaveLoadUiMode) SlotPageKeys();
    // The cursor may have moved to another group, or a failed save or load may have freed the
    // cards. Reading here gives the drawing of this same frame the right ones.
    if (SaveLoadUiMode) ReadVisibleCards();
}

}   // namespace

// ---- Entry points ------------------------------------------------------------------

void ResetSaveScreen()
{
    SaveUpArrow = 0;
    SaveDownArrow = 1;
    SaveScreenConfirm = CONFIRM_NONE;
    SaveKeyPause = 0;
    std::memset(ButtonState, 0, sizeof ButtonState);
}

void FreeSlotCards()
{
    for (int r = 0; r < kSlotCardCount; ++r) {
        // The card owns its thumbnail, so the buffer goes before the record is cleared and the
        // pointer lost.
        MEM_FREE(SlotCards[r].thumbnail);
        SlotCards[r] = SlotCard{};
    }
    CardScreen = -1;
}

void LeaveSaveScreen()
{
    SaveLoadUiMode = 0;
    // The last frame still needs the cards, so they are freed at the end.
    DrawSaveScreen();
    Sleep(150);
    ModalUiOpen = 0;
    FreeSlotCards();
}

void SaveLoadScreen()
{
    if (SaveKeyPause > 1000) SaveKeyPause = 0;
    else if (SaveKeyPause > 0) --SaveKeyPause;
    ++SaveScreenActions;
    if (SaveLoadUiMode == 3) SaveLoadUiMode = 1;
    // The default look for this frame; SlotPageMouse may replace it in the page bands.
    if (CursorAct) CursorAct->qq = 13;

    const int buttons = DInput.ReadMouse(nullptr, nullptr);
    ButtonUpdate(&MouseLeft, buttons & 1);
    ButtonUpdate(&MouseRight, (buttons & 2) ? 1 : 0);

    if (DInput.KeyDown(SC_F1)) {
        Sleep(500);
        SaveScreenPage = 0;
    } else if (DInput.KeyDown(SC_F2)) {
        Sleep(500);
        SaveScreenPage = 1;
    }
    if (Pressed(MouseRight) || DInput.KeyDown(SC_ESC) || DInput.KeyDown(SC_LCTRL) || DInput.KeyDown(SC_RCTRL)) {
        LeaveSaveScreen();
        // The cards are already freed and the last frame is drawn. Going on would read the files
        // again for a closed screen.
        return;
    }
    if (SaveScreenPage == 0) FlagEditorInput();
    else SlotPageStep();
    if (SaveLoadUiMode) DrawSaveScreen();
}

// ---- Files --------------------------------------------------------------------------

int SlotIsFree(int slot)
{
    // A slot out of range counts as free. SaveExtSlot checks the range itself, so nothing is
    // written for it.
    if (slot < 0 || slot >= kExtSlotCount) return 1;
    const std::string path = SaveFilePath(slot);
    cFile f;
    if (!f.Open(path.c_str(), OPEN_EXISTING, GENERIC_READ | GENERIC_WRITE)) return 1;
    f.Close();
    return 0;
}

void BuildSaveFileExtHead(uint8_t* head, int year, int month, int day, int hour, int minute, const uint16_t* thumbnail,
                          const char* mapName)
{
    // The zero fill supplies the end of the map name and its unused bytes, since only the name's
    // own bytes are copied below.
    std::memset(head, 0, EXT_BODY);
    char digits[32];
    // The limits keep each field at its fixed width, so there are exactly twelve digits: 9 March
    // 2001, 07:05 gives 200103090705.
    std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d", Clamp(year, 0, 9999), Clamp(month, 0, 99),
                  Clamp(day, 0, 99), Clamp(hour, 0, 99), Clamp(minute, 0, 99));
    std::memcpy(head + EXT_DATE, digits, kExtDateSize);
    for (int i = 0; i < kExtThumbPixels; ++i) {
        const uint16_t p = thumbnail ? thumbnail[i] : 0;
        // Low byte first whatever the machine's own order: 0x7C1F is stored as 1F 7C. ReadSlotCard
        // reads it back with LoadLe16.
        head[EXT_THUMBNAIL + 2 * i] = (uint8_t)p;
        head[EXT_THUMBNAIL + 2 * i + 1] = (uint8_t)(p >> 8);
    }
    if (mapName) {
        // 31 bytes at most: the name always ends inside its field.
        const size_t n = strnlen(mapName, kExtMapNameSize - 1);
        std::memcpy(head + EXT_MAP_NAME, mapName, n);
    }
}

namespace {

// "YYYY/MM/DD hh:mm" from the twelve digits.
void DateText(const uint8_t* digits, char* out)
{
    // Source offset, target offset and length of the five fields: 200103090705 becomes 2001/03/09
    // 07:05. The pattern copied first supplies the separators and the closing NUL.
    static const int kFrom[5] = {0, 4, 6, 8, 10}, kTo[5] = {0, 5, 8, 11, 14}, kCount[5] = {4, 2, 2, 2, 2};
    std::memcpy(out, "____/__/__ __:__", 17);
    for (int f = 0; f < 5; ++f) std::memcpy(out + kTo[f], digits + kFrom[f], (size_t)kCount[f]);
}

// Flags are packed eight to a byte, lowest bit first: flag 83 is bit 3 of byte 10.
bool FlagIn(const uint8_t* flags, int n) { return (flags[n >> 3] >> (n & 7)) & 1; }

// The whole file of a map-side save, checked; false with *why for a file that
// is not one or does not read back whole.
enum class ExtRead { Ok, NoFile, OtherLayout, Damaged };
ExtRead ReadExtFile(int slot, std::vector<uint8_t>* file, SaveBodyImage* image, const char** why)
{
    *why = nullptr;
    // Here *why stays null, so a caller must test it before printing.
    if (slot < 0 || slot >= kExtSlotCount) return ExtRead::NoFile;
    const std::string path = SaveFilePath(slot);
    if (!ReadWholeFile(path.c_str(), file)) {
        *why = "the file cannot be read";
        return ExtRead::NoFile;
    }
    switch (DetectSaveLayout(file->data(), file->size())) {
    case SaveLayout::Ge: *why = "the file is a save of the game menu"; return ExtRead::OtherLayout;
    case SaveLayout::MapSide: break;
    default: *why = "the file is not a save game"; return ExtRead::Damaged;
    }
    // The size is unsigned, so the subtraction relies on the MapSide answer above meaning a file
    // no shorter than the head.
    if (!ParseSaveBody(file->data() + EXT_BODY, file->size() - EXT_BODY, image, why)) return ExtRead::Damaged;
    return ExtRead::Ok;
}

// The map scene of this frame reduced to 160 x 120, in the stored form.
void TakeExtThumbnail(uint16_t* out)
{
    // Cleared first, so that the early return below leaves a black picture and not random pixels.
    std::memset(out, 0, kExtThumbPixels * 2);
    if (BackSurface) {
        if (uint16_t* pixels = LockSurface(BackSurface)) {
            FramePixels = pixels;
            UnlockSurface(BackSurface, pixels);
        }
    }
    // Draws the map scene into the frame again, so that the picture shows the map and not the save
    // screen.
    RenderScene();
    if (!FramePixels || ScreenWidth < 640 || ScreenHeight < 480) return;
    std::vector<uint16_t> frame((size_t)640 * 480);
    const int rowLength = ScreenPitch / 2;
    // Packs the top-left 640 x 480 pixels without the surface's row padding. A larger screen is
    // cropped, not scaled.
    for (int y = 0; y < 480; ++y) std::memcpy(&frame[(size_t)y * 640], FramePixels + (size_t)y * rowLength, 640 * 2);
    ShrinkToThumbnail(frame.data());
    // ShrinkToThumbnail works in place, so its result is taken from the start of the same buffer.
    std::memcpy(out, frame.data(), kExtThumbPixels * 2);
    // Back from display layout to the stored form; ReadSlotCard makes the opposite change with
    // ConvertPixels.
    ConvertPixelsBack(out, kExtThumbPixels);
}

}   // namespace

int ReadSlotCard(SlotCard* card, int slot)
{
    if (!card) return 0;
    // Frees the picture of an earlier read before the record is overwritten, so a card can be
    // filled again and again.
    MEM_FREE(card->thumbnail);
    *card = SlotCard{};
    card->slot = slot;
    card->state = CARD_NO_FILE;
    std::vector<uint8_t> file;
    SaveBodyImage image;
    const char* why = nullptr;
    switch (ReadExtFile(slot, &file, &image, &why)) {
    case ExtRead::NoFile: return 0;
    case ExtRead::OtherLayout: card->state = CARD_OTHER_LAYOUT; return 0;
    case ExtRead::Damaged: card->state = CARD_DAMAGED; return 0;
    case ExtRead::Ok: break;
    }
    const uint8_t* f = file.data();
    DateText(f + EXT_DATE, card->date);
    card->thumbnail = (uint16_t*)MEM_ALLOC(kExtThumbPixels * 2);
    // If the allocation fails the card still counts as read, and DrawCard leaves the picture out.
    if (card->thumbnail) {
        for (int i = 0; i < kExtThumbPixels; ++i) card->thumbnail[i] = LoadLe16(f + EXT_THUMBNAIL + 2 * i);
        ConvertPixels(card->thumbnail, kExtThumbPixels);
    }
    // One byte less than the field: the card was zeroed, so the name ends inside its array even if
    // the file's field has no NUL.
    std::memcpy(card->mapName, f + EXT_MAP_NAME, kExtMapNameSize - 1);
    for (int k = 0; k < 4; ++k) card->present[k] = FlagIn(image.storyFlags, kMemberFlag + k);
    card->chapter = FlagIn(image.storyFlags, kChapterFlag) ? 3 : 2;
    card->map = (int)(image.map & 0xFFFF);
    // A part the file does not hold leaves its card fields at zero or empty.
    if (image.hasMainState) {
        card->money = image.talkVars[0];
        for (int k = 0; k < 4; ++k) {
            card->level[k] = card->present[k] ? image.party[k][44] : 0;
            for (int w = 0; w < 3; ++w) card->partyWords[k][w] = (int16_t)LoadLe16(image.party[k] + 10 + 2 * w);
        }
    }
    if (image.hasNamesClockPosition) {
        for (int k = 0; k < 4; ++k) std::memcpy(card->names[k], image.names + 32 * k, 31);
        const uint32_t s = image.playSeconds;
        // 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds.
        std::snprintf(card->playTime, sizeof card->playTime, "%02u時%02u分%02u秒", s / 3600, s / 60 % 60, s % 60);
    }
    card->state = CARD_READ;
    return 1;
}

int SaveExtSlot(int slot)
{
    if (slot < 0 || slot >= kExtSlotCount) return 0;
    // The fame file never stops a save.
    WriteFame();
    SaveScreenConfirm = CONFIRM_NONE;
    // Runs before BuildSaveBody so that the body is built after the roles are written back. The
    // hero's pixel position becomes a cell, x 400 giving 25.
    if (HeroSlot >= 0 && HeroSlot < kRoleSlotCount)
        WriteBackRoles(RoleSlots[HeroSlot].x / 16, RoleSlots[HeroSlot].y / 16);

    std::vector<uint8_t> head(EXT_BODY);
    std::vector<uint16_t> thumbnail(kExtThumbPixels);
    TakeExtThumbnail(thumbnail.data());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    BuildSaveFileExtHead(head.data(), local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, thumbnail.data(), gMapState.name);
    std::vector<uint8_t> body;
    bool ok = BuildSaveBody(&body);
    if (ok) {
        const SaveChunk chunks[2] = {{head.data(), head.size()}, {body.data(), body.size()}};
        const std::string path = SaveFilePath(slot);
        // Head and body go out in one call, and only after the body was built successfully.
        ok = WriteFileReplacing(path.c_str(), chunks, 2);
    }
    if (!ok) {
        // The old file is kept; the screen stays open on the slot.
        ErrorBox("存檔失敗", "無法寫入第 %02d 號存檔，原有的存檔沒有改變。", slot);
        // Also makes ReadVisibleCards read the files again, so the open screen shows what is on
        // disk after the failure.
        FreeSlotCards();
        return 0;
    }
    return 1;
}

int LoadExtSlot(int slot)
{
    std::vector<uint8_t> file;
    SaveBodyImage image;
    const char* why = nullptr;
    const ExtRead read = ReadExtFile(slot, &file, &image, &why);
    // The whole file is read and parsed into image before anything of the running game is touched,
    // so a refusal can simply return.
    if (read != ExtRead::Ok) {
        const char* reason = read == ExtRead::OtherLayout ? "這是選單畫面的存檔"
                             : read == ExtRead::NoFile    ? "找不到存檔"
                                                          : "存檔資料已損壞";
        DebugLog("LoadExtSlot ,%d %s", slot, why ? why : "");
        ErrorBox("讀取存檔", "第 %02d 號存檔無法讀取：%s。遊戲沒有改變。", slot, reason);
        FreeSlotCards();
        return 0;
    }
    // From here on the running game is taken apart and there is no way back, so new checks belong
    // above this line.
    if (IsEventMusicOn()) MusicManager::RequestMode(MUSIC_SILENCE_REQUEST, 1, 15);
    ResetMapLists();
    SoundStopHook();
    SaveScreenConfirm = CONFIRM_NONE;
    if (BackSurface) {
        if (uint16_t* pixels = LockSurface(BackSurface)) {
            FramePixels = pixels;
            UnlockSurface(BackSurface, pixels);
        }
    }
    // Shows a black screen while the saved game is put in place, instead of the old save page.
    if (FramePixels)
        for (int y = 0; y < ScreenHeight; ++y)
            std::memset((uint8_t*)FramePixels + RowOffsets[y], 0, (size_t)ScreenWidth * 2);
    Surface* primary = DDraw.GetSurface(SURFACE_PRIMARY);
    if (primary && BackSurface) primary->Blt(nullptr, BackSurface, nullptr, DDBLT_WAIT);

    // Comes before ApplySaveBody, so that the saved state is applied on top of freshly loaded role
    // data and not over that of the game being left.
    LoadRoleDataBlock();
    FreeNameTexts();
    SaveApplyOptions options;
    options.keepLoopBit800 = true;
    options.eventMusicCheck = false;
    ApplySaveBody(image, options);
    return 1;
}
