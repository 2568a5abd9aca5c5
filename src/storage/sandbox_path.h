// The two allow lists of the file sandbox: paths outside the save area and the game's folder that may
// be read (the read list, consulted by the bundle mapping) or written (the write list, consulted by the
// save mapping). An entry admits exactly its path (compared ignoring case) or, as a prefix entry, every
// path inside its folder (compared byte for byte, at a folder boundary: "/e/Data" admits "/e/Data/x"
// but not "/e/Database" or "/e/data/x"). New entries go to the front; entries are never removed. Main
// thread only.
#pragma once

#include <cstdint>

struct SandboxPathEntry {
    SandboxPathEntry* next;
    char* path;     // owned; '\' turned into '/'
    int32_t prefix; // 1: admits the paths inside it; 0: admits exactly this path
};

struct SandboxPathList {
    SandboxPathEntry* head = nullptr;
};

extern SandboxPathList g_SandboxReadList;
extern SandboxPathList g_SandboxWriteList;

// Prepends an entry holding a copy of path and answers the copy (null for a null path, or, with no
// entry added, when memory refuses the copy).
const char* SandboxPath_AddEntry(SandboxPathList* list, const char* path, bool prefix);
// Whether an entry admits path; the first matching entry ends the walk.
bool SandboxPath_Match(const SandboxPathList* list, const char* path);
// The same over the prefix entries only.
bool SandboxPath_MatchPrefix(const SandboxPathList* list, const char* path);
// Frees every entry of the list.
void SandboxPath_Clear(SandboxPathList* list);
