// Least bodies for pending_release.h.
#include "shell/pending_release.h"

int CloseTalkHandle() { return 1; }
