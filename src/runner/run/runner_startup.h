// The module initialisers and the start-up of a run of the game, up to and including its start.
//
// The start-up's steps, each quoted line on the loader console before its step: "Create Error Form";
// the job-worker pool; the banner; RunnerLoadGame; "Get Resolution" and the header pass (which
// registers the built-in families); unless headless, "Create Window" (the header's size) and "Init
// Graphics"; "IO Init"; "Process Messages"; "Splash!" (five frames of "splash.png" when it exists, not
// headless); "Start Frame"; "Part Create Textures"; "Debug Init Remote Interface"; "VM Init"; "Create
// Load Form"; "Do The Work"; the main walk of the game data with the readers of objects, time lines
// and rooms (the room templates of an earlier run released first; "Failed to load the game" on the
// debug console when it fails); then on the release console "Variable_Global_Init()" with the global
// variables' set-up, "PrepareGame()" with the preparation and, when it succeeds, "Run_Start" and the
// start of the game.
//
// Every load failure ends the run with exit code 1: no game file or one that cannot be read, a header
// pass or a main walk that fails. A fault of the file (an unresolved name, data that runs past its
// chunk, an unknown chunk, no chunks at all) is shown as a run-time error: the "Code Error" dialog
// unless -noerrors or -headless, and the console line. A window or graphics that cannot start also
// ends the run with exit code 1. Main thread only.
#pragma once

class JobWorkerPool;

// The module initialisers: the out-of-memory report raises a script error on this thread, the clock,
// the checksum table, the touch-point table cleared and the memory pools on, the temporary folder, the
// drawing's circle table, the window's state, the run-time globals and the frame's state, the built-in
// variables, the pending lists emptied, the camera and view built-ins registered, and a message pump. Answers
// true; a script exception that escapes them is reported as unhandled, which ends the process.
bool Runner_InitModules();

// Runs the start-up. Sets Run_ExitCode to 1 when the game cannot be loaded or shown; the running flag
// is set once the game has started. Skeleton sprites that failed to load end it with one run-time error
// ("Spine Errors Detected: ..."), reported as an unhandled exception.
void Runner_StartUp();

// The pool the start-up made (kept until the process ends), or null.
JobWorkerPool* Runner_GetJobWorkerPool();
// Stops the pool's workers and frees it (the end of the process).
void Runner_StopJobWorkerPool();
