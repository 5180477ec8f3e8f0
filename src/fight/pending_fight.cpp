// Least bodies of the fight layer's services until the fight subsystem lands:
// no item is owned and none is equipped.
#include "fight/fight.h"

int FindItemObject(int) { return 0; }
int PartyHasEquipped(int, int) { return 0; }
int CountItem(int) { return 0; }
