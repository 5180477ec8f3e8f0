// The menu's save and load pages (a hundred slots, five to a screen) and the
// title page. The page drawers and inputs the state machine calls are declared
// in MenuPages.h.
#pragma once

// Fills the card objects of one row (0-4) from a slot's file.
void DrawSlotCard(int slot, int row);
// save = 1 saves the cursor's slot, 0 loads it.
void SaveOrLoadSlot(int save);

constexpr int kOverwriteScript = 8007;   // the overwrite question
