// The fight layer's items and inventory that the talk system's item tests ask:
// FindItemObject, PartyHasEquipped and CountItem.
#pragma once
#include "fight/SGItems.h"
