// The start-up of a game run: loading the game data file and what the load needs around it, and the
// stop of what the start-up started.
//
// Steps (each quoted line goes to the loader console before its step): RunnerLoadGame; "Get
// Resolution" and the header pass; unless headless, "Create Window" (the header's size) and "Init
// Graphics"; the main walk of the game data with the readers of objects, time lines and rooms (the
// room templates of an earlier run released first); then "Variable_Global_Init()" on the release
// console and the global variables' set-up.
//
// Every load failure is the end of the run with exit code 1: no game file or an unreadable one, a
// header pass or a main walk that fails ("Failed to load the game" on the debug console). When the
// failure is a fault of the file (an unresolved name, data that runs past its chunk), its text is
// shown as a run-time error: the "Code Error" dialog unless -noerrors or -headless, and the console
// line. Main thread only.
#pragma once

struct PlatformWindow;

// The module initialisers: the out-of-memory report raises a script error on this thread, the clock,
// the checksum table and the built-in variables. Answers true; a script exception that escapes them
// is reported as unhandled, which ends the process.
bool Runner_InitModules();

// Runs the start-up; answers 0 when the game is loaded, else the exit code of the run. A script
// exception that escapes a step is reported as unhandled and ends the process.
int Runner_StartUp();

// "Create Window" and "Init Graphics" on the loader console: opens the main window with the game
// header's size (1280 x 720 when it gives none) and starts the graphics on it. False, with one line
// on the release console, when either fails.
bool Runner_OpenMainWindow();

// The main window the start-up opened, or null (headless, or not started).
PlatformWindow* Runner_GetMainWindow();

// Stops what the start-up started: the collector's thread, the graphics and the main window. Safe to
// call when the start-up stopped early, and more than once.
void Runner_StopStartUp();
