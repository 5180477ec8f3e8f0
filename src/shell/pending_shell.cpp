// Least bodies for pending_shell.h.
#include "shell/pending_shell.h"

WaterRipple* NewWaterRipple(int, int, int, int, int, int) { return nullptr; }
void DeleteWaterRipple(WaterRipple*) {}
