// The end of a run of the game: the shut-down list and the preparation of an in-process restart.
// Main thread only.
#pragma once

// After the last frame: the input shut-down (IO_End), then the profiler's final report. A script
// exception is reported as at start-up.
void Runner_CloseIO();

// Frees what the run made, in order: the time sources, the built-in function table, the rooms, every instance, the
// carried persistent instances, the per-event object lists, the objects, the sprites, the texture
// pages, embedded images, groups and every texture, the scripts, the extension packages, the built-in
// variables, the asset tags and languages, the game data, the graphics and the main window; then the
// collector's pending work and its roots (the global object, the root container), every data structure,
// a full collection and the collector's generations reset.
void Runner_ShutDown();

// When this run was started with -exit file: the command line becomes -game "<file>" (4,096 bytes at
// most), the error dialog's ignore state is cleared, the exit file is forgotten, the save-area prefix
// is forgotten, and the answer is true (run again). Otherwise false; an exit file whose path does not
// fit that line (4,088 characters or more) or holds a '"' is named on the release console and
// forgotten.
bool Runner_Relaunch();

// The end of a run's globals: the captions released (null), the other globals reset, the game file
// path, the game folder and the working folder freed, a queued game load forgotten, a full collection,
// then the collector's objects kept for reuse freed.
void Run_FreeGlobals();
