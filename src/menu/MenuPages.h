// The page drawers and page inputs the menu's state machine calls: party bar,
// status and skills, items and equipment, refining and shop, save, load and
// title pages.
#pragma once
#include <cstdint>

struct GeObject;

// The party bar along the bottom; choosing = 1 lights the frame of member
// MainMenuVars 40 and raises the bar's ids by 5000.
void DrawPartyBar(int choosing);
// Icon 1-9 of a skill, 0 for none.
int SkillIconIndex(int32_t id);
void DrawStatusPage(int refresh);
void DrawSkillsPage(int rebuild);
// kind 1 items (page 4), 2 equipment (page 5).
void DrawItemPage(int kind, int rebuild);
// The input of pages 2, 4, 5 and 10.
void ListPageInput(int page);
void DrawRefineList();
void DrawRefineSlots();
// One frame of the refining result animation (MainMenuVars 57).
void StepRefineResult();
// Cancel on the refining page.
void RefineCancel();
void DrawShopPage(int rebuild);
int ShopEntryCount();
void UndoShopDeal();
// Pages 7 and 8: the five slot cards of the cursor's screen, and their input.
void DrawSlotPage(int page);
void SlotPageInput(int page);
// Confirm on the title page.
void TitlePageConfirm();
int AnySlotFileExists();
// The list routines of the item pages: bit 0 an earlier screen, bit 1 a
// later one; the text cut into labels first id, first id + 1, ... of a kind.
int PageArrows(int count, int perScreen, int position);
void SplitTextLabels(const char* text, int n, int kind, int firstId);
