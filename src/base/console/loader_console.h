// The loader console: the third console beside the debug and release consoles, for the start-up steps
// and the loading of the game data file. It discards its output until the command line asks for debug
// output; from then on it writes as a console of the release kind (standard output, the system-log
// copy, the release log file).
#pragma once

#include "base/console/console.h"

tagIConsole& LoaderConsole();
// On: the loader console writes as a release console; off: it discards.
void LoaderConsole_SetVisible(bool visible);
