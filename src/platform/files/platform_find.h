// Folder searches and file attributes, in the terms of the engine's file built-ins.
//
// Attribute bits: 0x01 read-only (the owner may not write), 0x02 hidden (the name begins with '.'),
// 0x04 system (a device, pipe, socket or a link not followed), 0x10 directory, 0x20 archive (an ordinary
// file). Links are followed, on a place only inside its root. Paths are UTF-8; '\' also separates folders.
#pragma once

#include "platform/files/platform_place.h"

#include <cstdint>

// The attributes of what path names; -1 when nothing is there.
int32_t PlatformFiles_GetAttributes(const char* path);

// Calls visit(name, attributes, user) for every entry of the pattern's folder whose name matches the
// pattern's last part, where '*' stands for any run of characters and '?' for any one, and "*.*" for
// every name; "." and ".." are visited too. False when the folder cannot be read.
using PlatformFindVisit = void (*)(const char* name, int32_t attributes, void* user);
bool PlatformFiles_FindMatches(const char* pattern, PlatformFindVisit visit, void* user);

// The same on a place (platform_place.h): the place's folder is searched with its name as the pattern.
// A link is followed only when it leads inside the place's root, and is described as itself (a system
// entry) otherwise, so nothing outside the root is told.
bool PlatformPlace_FindMatches(const PlatformPlace& place, PlatformFindVisit visit, void* user);
// The attributes of the place's entry, its link followed likewise; -1 when nothing is there.
int32_t PlatformPlace_GetAttributes(const PlatformPlace& place);
