// The working folder: the folder of the game data file, read by the folder variables.
#pragma once

// The folder with its trailing separator; null until set.
extern char* g_WorkingFolder;

// Sets g_WorkingFolder once from the game file's path: the path up to and including its last '/'
// or, when it holds none, its last '\'. Does nothing when the folder is set. A path without a
// separator, or whose only separator is its first character, gives an empty folder; any other is
// logged between two rows of '#' on the loader console.
void IO_SetWorkingFolder(const char* gameFilePath);
