// The command line of the process and the game file path it leads to.
//
// The shell has split the command line into argv, so a quoted path with blanks arrives as one token.
// Options are matched exactly (case-sensitive); a token that is no option is ignored. An option whose
// argument is missing at the end of the line is ignored. Main thread only.
#pragma once

// When the program's folder holds "data.win", its path becomes the game file path (replacing any
// earlier one). programFolder ends with '/'; null or empty does nothing.
void Runner_SetDefaultGameFile(const char* programFolder);

// Resets the settings that every parse starts from (the -debug mark, the debug overlay, -inawindow,
// event-code execution on), then applies the options of argv[1 .. argc - 1] in order:
//   -game file          the game file path
//   -debug              only while no game file path is known yet: the -debug mark and the overlay on
//   -trace, -noerrors, -oldexec, -inawindow, -steam, -audiodebug
//   -headless           no main loop, no dialogs; the collector skips forced collections
//   -minidump, -fullminidump, -minidumpdir folder       crash reports
//   -sleepmargin ms     the sleep margin (read as atol), fixed against options.ini
//   -multivb, -novb, -manualvsync                       fixed against options.ini
// A path argument replaces (and frees) an earlier value of its option. The options of other
// subsystems that take arguments (-exit, -dir, -qxdebugpath, -record, -playback, -output,
// -debugoutput, -profiledump file seconds) take them here too, so that no argument is read as an
// option; they have no effect yet.
void Runner_ParseCommandLine(int argc, const char* const* argv);

// Replaces a relative game file path by its absolute form under the current folder.
void Runner_MakeGameFileAbsolute();
