// Least bodies of the fight layer's services until the fight subsystem lands:
// no item is owned and none is equipped.
#include <cstdint>
#include "fight/fight.h"

// The fighter whose turn it is (none until the fight runs).
int32_t FightSrcID = -1;

int FindItemObject(int) { return 0; }
int PartyHasEquipped(int, int) { return 0; }
int CountItem(int) { return 0; }
