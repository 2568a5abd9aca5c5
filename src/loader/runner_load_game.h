// Finding and reading the game data file at start-up, with options.ini and the debug-information
// file beside it.
#pragma once

// First takes the compiled game's link record. Then chooses the game file (the program itself when
// the record carries the game data; else the path of the start-up settings; without one, the
// open-file dialog unless headless), reads and applies options.ini beside it, reads the
// debug-information file, and reads the game file whole into the loader's image (a copy of the
// record's data when it carries them). Before the file is read, it must be an ordinary file (a pipe
// or device is never opened for reading) whose container size is its size - 8, so that nothing is
// read of what cannot be a game data file. False when the game cannot be had: no path (headless, or
// the dialog cancelled: "Unable to find game!!: " with the default path "data.win" in the program's
// folder), a file that cannot be read ("Unable to find game!!: %s" on the release console), or one
// whose size does not fit: the loader's image is then an empty one whose fault is "Error attempting
// to load wad file with unexpected size %llu szFORM %u\n" (sizes unsigned), for the start-up to show
// as the header pass's run-time error. The process entry then ends with exit code 1.
[[nodiscard]] bool RunnerLoadGame();
