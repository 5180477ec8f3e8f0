// The fight layer's items and inventory that the talk system's item tests ask.
#pragma once

// 1 when the party owns the item (its owned-item object exists).
int FindItemObject(int item);
// 1 when a party member has the item equipped (any of the six slots, or with
// ownSlot also its own equipment slot).
int PartyHasEquipped(int item, int ownSlot);
// Copies of the item owned, equipped ones counted.
int CountItem(int item);
