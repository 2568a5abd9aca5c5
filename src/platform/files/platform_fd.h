// Helpers on open file descriptors shared by the path and place operations of the files layer.
#pragma once

#include "platform/files/platform_files.h"

#include <cstdint>

// Reads the whole ordinary file open on fd (PlatformFiles_ReadWhole's contract); closes fd. A
// descriptor that names anything but an ordinary file is refused.
bool PlatformFd_ReadWhole(int fd, PlatformFileBuffer allocate, void* context, uint64_t* size);

// Removes the folder name of the folder open on parent with everything in it; a link is refused.
bool PlatformFd_RemoveFolderAt(int parent, const char* name);
