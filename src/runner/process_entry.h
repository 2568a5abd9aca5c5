// Process entry: runs the engine from the command line to shut-down and answers the exit code.
#pragma once

// The game file is "data.win" in the program's folder or the one given with -game. With a game file
// the game is loaded (runner_startup.h): a failed load answers 1; a loaded game answers 0 at once
// with -headless, else when its window is closed. Without a game file, -headless answers 0 at once
// and otherwise the window runs alone until it is closed.
int Process_Main(int argc, char** argv);
