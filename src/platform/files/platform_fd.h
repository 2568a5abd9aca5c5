// Helpers on open file descriptors shared by the path and place operations of the files layer.
#pragma once

#include "platform/files/platform_files.h"

#include <cstdint>
#include <string>

struct stat;

// Reads the whole ordinary file open on fd (PlatformFiles_ReadWhole's contract); closes fd. A
// descriptor that names anything but an ordinary file is refused.
[[nodiscard]] bool PlatformFd_ReadWhole(int fd, PlatformFileBuffer allocate, void* context, uint64_t* size);

// What name in the folder open on folder is. With a root (resolved, not empty) a link is followed only
// when it leads inside the root, and is described as itself otherwise; without one links are followed.
// False when nothing is there.
bool PlatformFd_StatInside(int folder, const char* name, const std::string& realRoot, struct stat* info);

// Removes the folder name of the folder open on parent with everything in it; a link is refused.
bool PlatformFd_RemoveFolderAt(int parent, const char* name);
