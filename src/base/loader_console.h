// The loader console: the third console beside the debug and release consoles. It discards its
// output until the command line asks for debug output, so the start-up and load step lines are only
// visible then.
#pragma once

#include "base/console.h"

tagIConsole& LoaderConsole();
// On: the loader console writes like the debug and release consoles; off: it discards.
void LoaderConsole_SetVisible(bool visible);
