// Process entry: runs the engine from the command line to shut-down and answers the exit code.
#pragma once

// The program's arguments become the process's command line (command_line.h). Files of the working
// folder whose names hold '@' move into the folders they name (after SIGXFSZ is set to be ignored, so a write
// cut by a file-size limit fails rather than ending the process). Then, once per run of a game file: the
// default game file ("data.win" in the program's folder), the command line parsed, crash reports
// (-minidump, -fullminidump, -headless), the game file path made absolute, the module initialisers,
// the finest timer period, the start-up; the main loop (not with -headless), which per turn takes the
// touch-point snapshot, runs a frame and pumps the window's messages until the game stops running or
// the window closes; the game's end when it stopped; the shut-down. A run started with -exit file runs
// again with that file. At the end the timer period is put back. Memory refused in the steps before the
// start-up ends the process as one refused in the start-up does (start_guard.h).
//
// The exit code: 0, the code game_end gave, or 1 when the game cannot be loaded or shown (the reason
// printed first) or a run-time error ends it. With -headless a loaded game starts (Game Start and the
// first room's Room Start run) and the process ends at once with 0.
int Process_Main(int argc, char** argv);
