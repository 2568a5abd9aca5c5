// Folder searches and file attributes, in the terms of the engine's file built-ins.
//
// Attribute bits: 0x01 read-only (the owner may not write), 0x02 hidden (the name begins with '.'),
// 0x04 system (a device, pipe or socket), 0x10 directory, 0x20 archive (an ordinary file). Links are
// followed. Paths are UTF-8; '\' also separates folders.
#pragma once

#include <cstdint>

// The attributes of what path names; -1 when nothing is there.
int32_t PlatformFiles_GetAttributes(const char* path);

// Calls visit(name, attributes, user) for every entry of the pattern's folder whose name matches the
// pattern's last part, where '*' stands for any run of characters and '?' for any one, and "*.*" for
// every name; "." and ".." are visited too. False when the folder cannot be read.
using PlatformFindVisit = void (*)(const char* name, int32_t attributes, void* user);
bool PlatformFiles_FindMatches(const char* pattern, PlatformFindVisit visit, void* user);
