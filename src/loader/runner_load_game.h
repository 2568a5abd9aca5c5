// Finding and reading the game data file at start-up, with options.ini and the debug-information
// file beside it.
#pragma once

// First takes the compiled game's link record. Then chooses the game file (the program itself when
// the record carries the game data; else the path of the start-up settings; without one, the
// open-file dialog unless headless), reads and applies options.ini beside it, reads the
// debug-information file, and reads the game file whole into the loader's image (a copy of the
// record's data when it carries them). False when the game cannot be had: no path (headless,
// or the dialog cancelled), or a file that cannot be read ("Unable to find game!!: %s" on the
// release console); the process entry then ends with exit code 1.
bool RunnerLoadGame();
