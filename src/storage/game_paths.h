// The program's and the game's folders and the save-area prefix, as the engine names them.
//
// Texts are UTF-8 and owned here; folders end in '/'. Main thread only.
#pragma once

struct RValue;

// The running program's full path; empty when unknown. Read once.
const char* IO_GetProgramPath();

// The folder of the game data file: its path up to the last '/' (or, when it has none, the last
// '\'), followed by '/'; a lone "/" when the path has neither or no game file is known. Computed again
// only when the game file path changes.
const char* IO_GetGameFolder();
// Forgets the game folder computed so far (the end of a run).
void IO_ResetGameFolder();

// The save-area prefix "<application data>/<game name>/": the user's local application data folder,
// or the roaming one when the game's window flag 0x2000 asks for it. The name is one folder inside it:
// its '/' and '\' become '_', as do the dots of a name "." or "..". Empty while the game has no
// name or no such folder is known. Computed once (logged as "SavePrePend = ..." on the loader
// console) and kept.
const char* IO_GetSavePrePend();
// The prefix computed so far, without computing it: safe in a crash handler.
const char* IO_CachedSavePrePend();
// Forgets the cached prefix, for the next game's header (the in-process restart).
void IO_ResetSavePrePend();

// Sets value to a string of the path, with a '/' appended when it ends in neither '/' nor '\'.
void VM_CreateFolderString(RValue* value, const char* path);
