// The graphics core's readers on the chunk walk of the game data file (the texture groups "TGIN", the
// texture pages with the rewrite of the texture-page entries "TXTR", the embedded images with the
// fallback texture "EMBI") and the texture load manager's page files through the save area (the save
// area first, then the game's folder, read on the manager's job workers when it has them).
#pragma once

void Runner_InstallGraphicsHooks();
