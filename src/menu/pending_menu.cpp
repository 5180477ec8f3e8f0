// Least bodies of the menus' services until the menu subsystem lands.
#include <cstring>
#include "menu/menu.h"
#include "menu/MenuPages.h"
#include "map/KeyCole.h"
#include "graphics/picput.h"

int SaveLoadUiMode = 0;
