// The graphics core's readers on the chunk walk of the game data file: the texture groups ("TGIN"), the
// texture pages with the rewrite of the texture-page entries ("TXTR") and the embedded images with the
// fallback texture ("EMBI").
#pragma once

void Runner_InstallGraphicsReaders();
